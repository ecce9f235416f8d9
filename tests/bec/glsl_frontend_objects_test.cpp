// The front end's objects and binaries through the names the driver binds:
// logs and their lengths, the binary round trips pipelines and program
// binaries rely on, and the golden IL of small programs.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "glsl_frontend_fixture.h"
#include "il_text.h"
#include "parse_fixture.h"

namespace {

using namespace glsltest;

constexpr char kVertexText[] =
    "uniform mat4 mvp;\n"
    "attribute vec4 p;\n"
    "void main() { gl_Position = mvp * p; }\n";
constexpr char kFragmentText[] =
    "uniform vec4 c;\n"
    "void main() { gl_FragColor = c * 2.0; }\n";

std::vector<std::string> ilLines(const std::vector<uint32_t>& stream) {
    bectest::Parsed parsed(stream);
    EXPECT_EQ(parsed.status, SCM_OK);
    std::vector<std::string> out;
    for (IlInstr* i : parsed.il()) out.push_back(bectest::ilInstrText(i));
    return out;
}

TEST(GlslFrontEndObjects, SmallProgramsGiveTheGoldenIl) {
    Program p(kVertexText, kFragmentText);
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    // mvp in rows 0-3, c in row 4: both stages declare the five rows.
    EXPECT_EQ(ilLines(p.vertex), (std::vector<std::string>{
                                     "dcl_constant_buffer cb5",  // constant buffer 0, five rows
                                     "dcl_input v0",             // p at location 0
                                     "dcl_output_siv o0",        // the position
                                     "dcl_temps",
                                     "mul r0, cb0, v0.x",  // column 0 times p.x
                                     "mad r1, cb1, v0.y, r0",
                                     "mad r2, cb2, v0.z, r1",
                                     "mad r3, cb3, v0.w, r2",
                                     "mov r4, r3",  // into gl_Position's temporary
                                     "mov o0, r4",  // copied out at the end
                                     "ret",
                                 }));
    EXPECT_EQ(ilLines(p.fragment), (std::vector<std::string>{
                                       "dcl_constant_buffer cb5",
                                       "dcl_output o0",  // gl_FragColor
                                       "dcl_temps",
                                       "mul r0, cb4, l(1073741824)",  // c * 2.0
                                       "mov r1, r0",
                                       "mov o0, r1",
                                       "ret",
                                   }));
}

TEST(GlslFrontEndObjects, LogsCountTheirTerminator) {
    const GlslLibrary& g = library();
    const OglCompilerHandle s = g.OGL_Compiler_CreateShader(kFragment);
    EXPECT_EQ(g.OGL_Compiler_GetInfoLogLength(s, 0), 0u);  // never compiled
    g.OGL_Compiler_SetShaderSource(s, "void main() { gl_FragColor = x; }\n", 0, 0);
    EXPECT_EQ(g.OGL_Compiler_GetShaderSourceLength(s), 34u);  // no terminator
    EXPECT_EQ(g.OGL_Compiler_CompileShader(s, 0, 0), 0u);
    const std::string log = g.OGL_Compiler_GetInfoLog(s, 0);
    EXPECT_EQ(g.OGL_Compiler_GetInfoLogLength(s, 0), log.size() + 1);
    EXPECT_NE(log.find("'x' : undeclared identifier"), std::string::npos) << log;
    // A program never linked has no log and no binding information.
    const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
    EXPECT_EQ(g.OGL_Compiler_GetInfoLogLength(program, 1), 0u);
    ProgramLinkInfo info{};
    EXPECT_FALSE(g.OGL_Compiler_GetBindingInfo(program, &info));
    EXPECT_FALSE(g.OGL_Compiler_ValidateProgram(program));
    g.OGL_Compiler_SetInfoLog(program, "set by the driver");
    EXPECT_EQ(g.OGL_Compiler_GetInfoLogLength(program, 1), 18u);
    // Unknown handles answer nothing and are noted as the last error.
    EXPECT_EQ(g.OGL_Compiler_GetInfoLog(12345678, 0), nullptr);
    EXPECT_EQ(g.OGL_Compiler_GetLastError(), 1u);
    EXPECT_EQ(g.OGL_Compiler_GetLastError(), 0u);
    g.OGL_Compiler_DeleteProgram(program);
    g.OGL_Compiler_DeleteShader(s);
}

// The driver reads a log after the library's lock is let go: a compile of
// the same shader meanwhile (another context on another thread) must not
// free or change the text it was handed.
TEST(GlslFrontEndObjects, AHandedOutLogOutlivesTheNextCompile) {
    const GlslLibrary& g = library();
    const OglCompilerHandle s = g.OGL_Compiler_CreateShader(kFragment);
    g.OGL_Compiler_SetShaderSource(s, "void main() { gl_FragColor = undeclaredFirst; }\n", 0, 0);
    EXPECT_EQ(g.OGL_Compiler_CompileShader(s, 0, 0), 0u);
    const char* handed = g.OGL_Compiler_GetInfoLog(s, 0);
    ASSERT_NE(handed, nullptr);
    const std::string first = handed;
    ASSERT_NE(first.find("undeclaredFirst"), std::string::npos) << first;

    g.OGL_Compiler_SetShaderSource(s, "void main() { gl_FragColor = other; }\n", 0, 0);
    EXPECT_EQ(g.OGL_Compiler_CompileShader(s, 0, 0), 0u);
    EXPECT_EQ(std::string(handed), first);
    const std::string second = g.OGL_Compiler_GetInfoLog(s, 0);
    EXPECT_NE(second.find("'other'"), std::string::npos) << second;

    const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
    g.OGL_Compiler_SetInfoLog(program, "the first text the driver set, long enough for the heap");
    const char* programLog = g.OGL_Compiler_GetInfoLog(program, 1);
    g.OGL_Compiler_SetInfoLog(program, "another");
    EXPECT_STREQ(programLog, "the first text the driver set, long enough for the heap");
    EXPECT_STREQ(g.OGL_Compiler_GetInfoLog(program, 1), "another");
    g.OGL_Compiler_DeleteProgram(program);
    g.OGL_Compiler_DeleteShader(s);
}

// A stage binary taken from a linked program's shader rebuilds the shader
// elsewhere (pipelines do this); a program binary restores the program.
TEST(GlslFrontEndObjects, BinariesRoundTrip) {
    const GlslLibrary& g = library();
    Program p(kVertexText, kFragmentText);
    ASSERT_EQ(p.linkStatus, 1u);
    const uint32_t n = g.OGL_Compiler_GetShaderBinaryLength(p.vs);
    ASSERT_GT(n, 0u);
    std::vector<uint8_t> binary(n);
    g.OGL_Compiler_GetShaderBinary(p.vs, n, binary.data());
    const OglCompilerHandle copy = g.OGL_Compiler_CreateShader(kVertex);
    EXPECT_TRUE(g.OGL_Compiler_SetShaderBinary(copy, n, binary.data()));
    EXPECT_EQ(std::string(g.OGL_Compiler_GetShaderSource(copy)), kVertexText);
    // A binary of another stage, a cut one and a corrupted one are refused.
    const OglCompilerHandle fragment = g.OGL_Compiler_CreateShader(kFragment);
    EXPECT_FALSE(g.OGL_Compiler_SetShaderBinary(fragment, n, binary.data()));
    EXPECT_FALSE(g.OGL_Compiler_SetShaderBinary(copy, n - 1, binary.data()));
    binary[0] ^= 1;
    EXPECT_FALSE(g.OGL_Compiler_SetShaderBinary(copy, n, binary.data()));
    EXPECT_FALSE(g.OGL_Compiler_SetShaderBinary(copy, 0, nullptr));

    const uint32_t m = g.OGL_Compiler_GetProgramBinaryLength(p.program);
    ASSERT_GT(m, 0u);
    std::vector<uint8_t> blob(m);
    g.OGL_Compiler_GetProgramBinary(p.program, m, blob.data());
    const OglCompilerHandle restored = g.OGL_Compiler_CreateProgram();
    ASSERT_TRUE(g.OGL_Compiler_SetProgramBinary(restored, m, blob.data()));
    ProgramLinkInfo info{};
    ASSERT_TRUE(g.OGL_Compiler_GetBindingInfo(restored, &info));
    EXPECT_EQ(info.uniformCount, 2u);  // mvp and c
    EXPECT_EQ(stageTokens(g.OGL_Compiler_GetBinVertexExecutable(restored)), p.vertex);
    EXPECT_EQ(stageTokens(g.OGL_Compiler_GetBinFragmentExecutable(restored)), p.fragment);
    blob.pop_back();
    EXPECT_FALSE(g.OGL_Compiler_SetProgramBinary(restored, m - 1, blob.data()));
    for (OglCompilerHandle h : {copy, fragment}) g.OGL_Compiler_DeleteShader(h);
    g.OGL_Compiler_DeleteProgram(restored);
}

// Contexts on several threads compile and link at once; Finalize (a context
// going away) leaves every object alive.
TEST(GlslFrontEndObjects, ThreadsShareTheLibrary) {
    std::vector<std::thread> threads;
    std::vector<int> linked(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &linked] {
            for (int k = 0; k < 3; ++k) {
                Program p(kVertexText, kFragmentText);
                linked[t] += p.linkStatus && !p.vertex.empty() ? 1 : 0;
                library().OGL_Compiler_Finalize();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(linked, (std::vector<int>{3, 3, 3, 3}));
}

}  // namespace
