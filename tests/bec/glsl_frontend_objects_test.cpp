// The front end's objects and binaries through the names the driver binds:
// logs and their lengths, the binary round trips pipelines and program
// binaries rely on, and the golden IL of small programs.
#include <algorithm>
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
    // Each stage lays out its own uniforms: mvp in the vertex stage's rows
    // 0-3, c in the fragment stage's row 0.
    EXPECT_EQ(ilLines(p.vertex), (std::vector<std::string>{
                                     "dcl_constant_buffer cb4",  // constant buffer 0, four rows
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
                                       "dcl_constant_buffer cb1",
                                       "dcl_output o0",  // gl_FragColor
                                       "dcl_temps",
                                       "mul r0, cb0, l(1073741824)",  // c * 2.0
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

// A link takes the compile's reading of a shader where it would read the
// text alike: each program of the same shader objects, and a link after
// the limits changed, gives what shaders compiled for it alone give.
TEST(GlslFrontEndObjects, LinksOfOneCompileGiveWhatFreshCompilesGive) {
    const GlslLibrary& g = library();
    const std::string vs = "#version 120\nvoid main() { gl_Position = vec4(float(gl_MaxClipPlanes)); }\n";
    const std::string fs = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    OglCompilerLimits eight{};
    eight.version = 8;
    eight.maxClipDistances = 8;
    std::vector<uint32_t> fresh[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(g.OGL_Compiler_Initialize(k ? &eight : nullptr), 1u);
        Program p(vs, fs);
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        fresh[k] = p.vertex;
    }
    ASSERT_NE(fresh[0], fresh[1]) << "the limit should show in the vertex code";

    ASSERT_EQ(g.OGL_Compiler_Initialize(nullptr), 1u);
    OglCompilerHandle shaders[2] = {g.OGL_Compiler_CreateShader(kVertex), g.OGL_Compiler_CreateShader(kFragment)};
    const std::string* texts[2] = {&vs, &fs};
    for (int k = 0; k < 2; ++k) {
        g.OGL_Compiler_SetShaderSource(shaders[k], texts[k]->c_str(), 0, 0);
        ASSERT_EQ(g.OGL_Compiler_CompileShader(shaders[k], 0, 0), 1u);
    }
    auto linkedVertex = [&] {
        const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_ProgramAttachShader(program, h);
        EXPECT_EQ(g.OGL_Compiler_LinkProgram(program, 0, 0, nullptr), 1u) << infoLog(program, 1);
        std::vector<uint32_t> words = stageTokens(g.OGL_Compiler_GetBinVertexExecutable(program));
        g.OGL_Compiler_DeleteProgram(program);
        return words;
    };
    EXPECT_EQ(linkedVertex(), fresh[0]);  // the compile's reading
    EXPECT_EQ(linkedVertex(), fresh[0]);  // read again: the first link used the reading up
    ASSERT_EQ(g.OGL_Compiler_CompileShader(shaders[0], 0, 0), 1u);
    ASSERT_EQ(g.OGL_Compiler_Initialize(&eight), 1u);
    EXPECT_EQ(linkedVertex(), fresh[1]);  // the reading was of other limits
    ASSERT_EQ(g.OGL_Compiler_Initialize(nullptr), 1u);
    // Many compiles later the library has let the reading go.
    ASSERT_EQ(g.OGL_Compiler_CompileShader(shaders[0], 0, 0), 1u);
    std::vector<OglCompilerHandle> others;
    for (int k = 0; k < 40; ++k) {
        others.push_back(g.OGL_Compiler_CreateShader(kVertex));
        g.OGL_Compiler_SetShaderSource(others.back(), vs.c_str(), 0, 0);
        ASSERT_EQ(g.OGL_Compiler_CompileShader(others.back(), 0, 0), 1u);
    }
    EXPECT_EQ(linkedVertex(), fresh[0]);
    for (OglCompilerHandle h : others) g.OGL_Compiler_DeleteShader(h);
    for (OglCompilerHandle h : shaders) g.OGL_Compiler_DeleteShader(h);
}

// A program built again gives what its first build gave, and one input
// changed between two builds gives what a build under that input alone
// gives: the library gives an earlier outcome again only where every input
// is the same.
TEST(GlslFrontEndObjects, ARebuiltProgramGivesWhatItsFirstBuildGave) {
    const GlslLibrary& g = library();
    // Each differs from the defaults in the one limit named (the texel
    // offsets are limits where zero is a value; the block bindings and the
    // capture's components are the library's own, not glslang's).
    OglCompilerLimits smallOffsets{}, fewBlockBindings{}, eightClipPlanes{};
    for (OglCompilerLimits* l : {&smallOffsets, &fewBlockBindings, &eightClipPlanes}) {
        l->version = 8;
        l->minProgramTexelOffset = -8;
        l->maxProgramTexelOffset = 7;
        l->maxUniformBufferBindings = 84;
        l->maxTransformFeedbackSeparateComponents = 4;
    }
    smallOffsets.maxProgramTexelOffset = 5;
    fewBlockBindings.maxUniformBufferBindings = 36;
    eightClipPlanes.maxClipDistances = 8;
    const char* const missing[] = {"notAnOutput"};
    struct Case {
        const char* what;
        std::string vs, fs;
        const OglCompilerLimits* limits;  // the changed build's limits
        bool es;                          // the changed build's ES flag
        void (*bind)(const GlslLibrary&, OglCompilerHandle, const char* const*);
    };
    const std::string plainVs = "#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const std::string plainFs = "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(0.5); }\n";
    const Case cases[] = {
        {"an attribute's location", plainVs, plainFs, nullptr, false,
         [](const GlslLibrary& l, OglCompilerHandle p, const char* const*) {
             l.OGL_Compiler_BindAttribLocation(p, 3, "p");
         }},
        {"an output's colour", plainVs, plainFs, nullptr, false,
         [](const GlslLibrary& l, OglCompilerHandle p, const char* const*) {
             l.OGL_Compiler_BindFragDataLocation(p, 2, "colour");
         }},
        {"the captured outputs", plainVs, plainFs, nullptr, false,
         [](const GlslLibrary& l, OglCompilerHandle p, const char* const* names) {
             l.OGL_Compiler_SetXfbVaryings(p, 1, names, 0);
         }},
        {"the texel offsets a compile checks", plainVs,
         "#version 130\nuniform sampler2D s;\nout vec4 colour;\n"
         "void main() { colour = textureOffset(s, vec2(0.5), ivec2(6)); }\n",
         &smallOffsets, false, nullptr},
        {"the block bindings a compile checks", plainVs,
         "#version 420\nlayout(binding = 40) uniform B { vec4 c; };\nout vec4 colour;\n"
         "void main() { colour = c; }\n",
         &fewBlockBindings, false, nullptr},
        {"the limits a link reads", "#version 120\nvoid main() { gl_Position = vec4(float(gl_MaxClipPlanes)); }\n",
         "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", &eightClipPlanes, false, nullptr},
        {"the ES flag", "void main() { gl_Position = vec4(0.0); }\n",
         "void main() { float x = 0.5; gl_FragColor = vec4(x); }\n", nullptr, true, nullptr},
    };
    struct Outcome {
        uint32_t vsStatus, fsStatus, linkStatus;
        std::string vsLog, fsLog, linkLog;
        std::vector<uint32_t> vertex, fragment;
        bool operator==(const Outcome& o) const {
            return vsStatus == o.vsStatus && fsStatus == o.fsStatus && linkStatus == o.linkStatus && vsLog == o.vsLog &&
                   fsLog == o.fsLog && linkLog == o.linkLog && vertex == o.vertex && fragment == o.fragment;
        }
    };
    // `alone`: a comment that makes the texts differ from every other
    // build's, so that nothing of an earlier build can be given again.
    auto build = [&](const Case& c, bool changed, const std::string& alone = {}) {
        EXPECT_EQ(g.OGL_Compiler_Initialize(changed ? c.limits : nullptr), 1u);
        const bool es = changed && c.es;
        const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
        if (changed && c.bind) c.bind(g, program, missing);
        const OglCompilerHandle vs = g.OGL_Compiler_CreateShader(kVertex), fs = g.OGL_Compiler_CreateShader(kFragment);
        Outcome o;
        g.OGL_Compiler_SetShaderSource(vs, (c.vs + alone).c_str(), 0, es);
        g.OGL_Compiler_SetShaderSource(fs, (c.fs + alone).c_str(), 0, es);
        o.vsStatus = g.OGL_Compiler_CompileShader(vs, 0, es);
        o.fsStatus = g.OGL_Compiler_CompileShader(fs, 0, es);
        o.vsLog = infoLog(vs, 0);
        o.fsLog = infoLog(fs, 0);
        g.OGL_Compiler_ProgramAttachShader(program, vs);
        g.OGL_Compiler_ProgramAttachShader(program, fs);
        o.linkStatus = g.OGL_Compiler_LinkProgram(program, 0, es, nullptr);
        o.linkLog = infoLog(program, 1);
        if (o.linkStatus) {
            o.vertex = stageTokens(g.OGL_Compiler_GetBinVertexExecutable(program));
            o.fragment = stageTokens(g.OGL_Compiler_GetBinFragmentExecutable(program));
            // Attribute locations show in the binding information only.
            ProgramLinkInfo info{};
            if (g.OGL_Compiler_GetBindingInfo(program, &info))
                for (uint32_t k = 0; k < info.attributeCount; ++k)
                    o.linkLog +=
                        " " + std::string(info.attributes[k].name) + "@" + std::to_string(info.attributes[k].location);
        }
        g.OGL_Compiler_DeleteProgram(program);
        g.OGL_Compiler_DeleteShader(vs);
        g.OGL_Compiler_DeleteShader(fs);
        return o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome plain = build(c, false, "// plain, alone\n"), changed = build(c, true, "// changed, alone\n");
        EXPECT_FALSE(plain == changed) << "the change should show";
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(build(c, false) == plain) << round;
            EXPECT_TRUE(build(c, true) == changed) << round;
        }
    }
    ASSERT_EQ(g.OGL_Compiler_Initialize(nullptr), 1u);
}

// A geometry shader of GL_ARB_geometry_shader4 learns its primitives from
// the program's parameters at the link, which its compile does not know:
// its link reads it again under them.
TEST(GlslFrontEndObjects, AGeometryShader4LinkReadsTheProgramsParameters) {
    const GlslLibrary& g = library();
    const std::string texts[3] = {"#version 120\nvoid main() { gl_Position = vec4(0.0); }\n",
                                  "#version 120\n#extension GL_ARB_geometry_shader4 : enable\n"
                                  "void main() {\n  for (int i = 0; i < gl_VerticesIn; i++) { gl_Position = "
                                  "gl_PositionIn[i]; EmitVertex(); }\n}\n",
                                  "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"};
    const uint32_t stages[3] = {kVertex, kGeometry, kFragment};
    auto compiled = [&] {
        std::vector<OglCompilerHandle> shaders;
        for (int k = 0; k < 3; ++k) {
            shaders.push_back(g.OGL_Compiler_CreateShader(stages[k]));
            g.OGL_Compiler_SetShaderSource(shaders.back(), texts[k].c_str(), 0, 0);
            EXPECT_EQ(g.OGL_Compiler_CompileShader(shaders.back(), 0, 0), 1u) << infoLog(shaders.back(), 0);
        }
        return shaders;
    };
    // The geometry code of a link with the input primitive given (the
    // driver's codes: 0 points, 9 triangles with adjacency).
    auto linkedGeometry = [&](const std::vector<OglCompilerHandle>& shaders, int32_t input) {
        const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
        g.OGL_Compiler_ProgramParameteri(program, 0, 6);
        g.OGL_Compiler_ProgramParameteri(program, 1, input);
        g.OGL_Compiler_ProgramParameteri(program, 2, 0);
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_ProgramAttachShader(program, h);
        EXPECT_EQ(g.OGL_Compiler_LinkProgram(program, 0, 0, nullptr), 1u) << infoLog(program, 1);
        std::vector<uint32_t> words = stageTokens(g.OGL_Compiler_GetBinGeometryExecutable(program));
        g.OGL_Compiler_DeleteProgram(program);
        return words;
    };
    std::vector<uint32_t> fresh[2];
    for (int k = 0; k < 2; ++k) {
        const std::vector<OglCompilerHandle> shaders = compiled();
        fresh[k] = linkedGeometry(shaders, k ? 9 : 0);
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_DeleteShader(h);
    }
    ASSERT_FALSE(fresh[0].empty());
    ASSERT_NE(fresh[0], fresh[1]) << "the input primitive should show in the geometry code";
    for (int k = 0; k < 2; ++k) {
        // Compiled once, linked under each: the same code as alone.
        const std::vector<OglCompilerHandle> shaders = compiled();
        EXPECT_EQ(linkedGeometry(shaders, k ? 9 : 0), fresh[k]);
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_DeleteShader(h);
    }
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

// The primitives a geometry or evaluation shader declares, which the driver
// keeps with a program's stage binary and hands to a pipeline's copy of
// the stage; what it sets stands until the shader compiles again.
TEST(GlslFrontEndObjects, PrimitiveWordsFollowTheDeclarations) {
    const GlslLibrary& g = library();
    const auto compiled = [&](uint32_t stage, const char* text) {
        const OglCompilerHandle h = g.OGL_Compiler_CreateShader(stage);
        g.OGL_Compiler_SetShaderSource(h, text, 0, 0);
        EXPECT_TRUE(g.OGL_Compiler_CompileShader(h, 0, 0)) << infoLog(h, 0);
        return h;
    };
    const auto geometry = [&](OglCompilerHandle h) {
        std::vector<uint32_t> w(5, 99);
        g.OGL_Compiler_GetGsShaderPrimType(h, w.data());
        return w;
    };
    const auto tessellation = [&](OglCompilerHandle h) {
        std::vector<uint32_t> w(3, 99);
        g.OGL_Compiler_GetTesShaderPrimType(h, w.data());
        return w;
    };
    const OglCompilerHandle gs = compiled(kGeometry,
                                          "#version 400\nlayout(triangles_adjacency, invocations = 2) in;\n"
                                          "layout(points, max_vertices = 5) out;\nvoid main() { EmitVertex(); }\n");
    EXPECT_EQ(geometry(gs), (std::vector<uint32_t>{9, 0, 5, 2, 0}));  // adjacent triangles in, points out
    const uint32_t set[5] = {3, 1, 7, 1, 0};
    g.OGL_Compiler_SetGsShaderPrimType(gs, set);
    EXPECT_EQ(geometry(gs), (std::vector<uint32_t>{3, 1, 7, 1, 0}));
    ASSERT_TRUE(g.OGL_Compiler_CompileShader(gs, 0, 0));
    EXPECT_EQ(geometry(gs), (std::vector<uint32_t>{9, 0, 5, 2, 0}));

    const OglCompilerHandle tes =
        compiled(kTessEvaluation,
                 "#version 400\nlayout(isolines, fractional_odd_spacing, cw, point_mode) in;\n"
                 "void main() { gl_Position = vec4(gl_TessCoord, 1.0); }\n");
    EXPECT_EQ(tessellation(tes), (std::vector<uint32_t>{3, 2, 1 | 1 << 4}));
    const uint32_t quads[3] = {1, 1, 2};
    g.OGL_Compiler_SetTesShaderPrimType(tes, quads);
    EXPECT_EQ(tessellation(tes), (std::vector<uint32_t>{1, 1, 2}));

    // Other stages and unknown handles declare nothing.
    const OglCompilerHandle vs = compiled(kVertex, kVertexText);
    EXPECT_EQ(geometry(vs), std::vector<uint32_t>(5, 0));
    EXPECT_EQ(tessellation(vs), std::vector<uint32_t>(3, 0));
    EXPECT_EQ(geometry(0x7fffffff), std::vector<uint32_t>(5, 0));
    for (OglCompilerHandle h : {gs, tes, vs}) g.OGL_Compiler_DeleteShader(h);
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
namespace {

// Word k of the stream's instruction n (0 = its opcode token).
uint32_t word(const std::vector<uint32_t>& stream, size_t n, size_t k) {
    size_t at = 2;
    for (size_t i = 0; i < n; ++i) at += stream[at] >> 24 & 0x7F;
    return stream[at + k];
}

// Buffers, shared memory and the invocation ids of a compute shader:
// members are read and written at their byte offsets, one word per
// component where a swizzle picks them.
TEST(GlslFrontEndObjects, ComputeShadersGiveTheGoldenIl) {
    const char* cs =
        "#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\n"
        "layout(std430, binding = 1) buffer B { uint n; vec4 v[]; };\n"
        "shared float s[64];\n"
        "void main() {\n"
        "  s[gl_LocalInvocationIndex] = v[gl_GlobalInvocationID.x].y;\n"
        "  barrier();\n"
        "  v[gl_WorkGroupID.x].xz = vec2(s[0], 1.0);\n"
        "  atomicAdd(n, 2u);\n"
        "}\n";
    StagedProgram c({{kCompute, cs}});
    ASSERT_EQ(c.linkStatus, 1u) << c.linkLog << c.compileLog;
    EXPECT_EQ(c.streams[2][0], 0x50050u);  // a model 5.0 compute program
    EXPECT_EQ(ilLines(c.streams[2]), (std::vector<std::string>{
                                         "dcl_uav_raw ?0",                          // B, view 0
                                         "dcl_tgsm_raw ?0",                         // s, shared memory 0
                                         "dcl_thread_group",                        // 8 x 8 x 1
                                         "dcl_input ?0.xyz",                        // the global id
                                         "dcl_input ?0.xyz",                        // the group id
                                         "dcl_input ?0.x",                          // the flattened id in the group
                                         "dcl_temps",                               //
                                         "imul null, r0.x, ?0.x, l(16)",            // v's element: 16 bytes
                                         "iadd r2.x, r0.x, l(20)",                  // v at 16, y 4 more
                                         "ld_raw r1.x, r2.x, ?0",                   //
                                         "imul null, r3.x, ?0.x, l(4)",             // s's element
                                         "store_raw ?0.x, r3.x, r1.x",              //
                                         "sync",                                    // barrier()
                                         "ld_raw r0.x, l(0), ?0",                   // s[0]
                                         "mov r1.x, r0.x",                          //
                                         "mov r1.y, l(1065353216)",                 // 1.0
                                         "imul null, r2.x, ?0.x, l(16)",            //
                                         "iadd r3.x, r2.x, l(16)",                  // .x
                                         "store_raw ?0.x, r3.x, r1.x",              //
                                         "mov r4.x, r1.y",                          // 1.0 to the front
                                         "iadd r5.x, r2.x, l(24)",                  // .z
                                         "store_raw ?0.x, r5.x, r4.x",              // one word, w kept
                                         "imm_atomic_iadd r0.x, ?0.x, l(0), l(2)",  // n at 0
                                         "ret",
                                     }));
    EXPECT_EQ(word(c.streams[2], 2, 1), 8u);  // the group's size
    EXPECT_EQ(word(c.streams[2], 2, 2), 8u);
    EXPECT_EQ(word(c.streams[2], 2, 3), 1u);
    EXPECT_EQ(word(c.streams[2], 1, 3), 256u);  // 64 floats of shared memory
    // barrier(): the group's threads and its shared memory.
    EXPECT_EQ(word(c.streams[2], 12, 0) >> 11 & 0xF, 3u);
}

// A uniform block is a constant buffer of its own: a row-major matrix's
// column comes word by word, an array element indexed at run time
// relative to its first element.
TEST(GlslFrontEndObjects, UniformBlocksGiveTheGoldenIl) {
    const char* vs =
        "#version 330\nlayout(std140) uniform U { mat4 m; layout(row_major) mat2 r; vec2 a[3]; } u;\n"
        "uniform int k;\nin vec4 p;\n"
        "void main() { gl_Position = u.m * p + vec4(u.a[k], u.r[1]); }\n";
    StagedProgram v({{kVertex, vs}, {kFragment, "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"}});
    ASSERT_EQ(v.linkStatus, 1u) << v.linkLog << v.compileLog;
    EXPECT_EQ(ilLines(v.streams[0]), (std::vector<std::string>{
                                         "dcl_constant_buffer cb1",  // the default block: k
                                         "dcl_constant_buffer cb9",  // U: 9 elements
                                         "dcl_input v0",
                                         "dcl_output_siv o0",
                                         "dcl_temps",
                                         "mul r0, cb0, v0.x",  // u.m, elements 0-3 of U's buffer
                                         "mad r1, cb1, v0.y, r0",
                                         "mad r2, cb2, v0.z, r1",
                                         "mad r3, cb3, v0.w, r2",
                                         "mov r4.x, cb0.x",  // k
                                         "mov r5.x, cb4.y",  // u.r[1]: word 1 of rows 64 and 80
                                         "mov r5.y, cb5.y",
                                         "mov r6.x, cb6.x",  // u.a[k]: element 6 + k
                                         "mov r6.y, cb6.y",
                                         "mov r6.z, r5.x",
                                         "mov r6.w, r5.y",
                                         "add r7, r3, r6",
                                         "mov r8, r7",
                                         "mov o0, r8",
                                         "ret",
                                     }));
    EXPECT_EQ(word(v.streams[0], 1, 2), 1u);  // U is constant buffer 1
    // u.a[k].x: cb1[r4.x + 6], the element relative to k's copy.
    EXPECT_EQ(word(v.streams[0], 12, 3), 0x06208006u);
    EXPECT_EQ(word(v.streams[0], 12, 4), 1u);
    EXPECT_EQ(word(v.streams[0], 12, 5), 6u);
    EXPECT_EQ(word(v.streams[0], 12, 6), 0x0010000au);
    EXPECT_EQ(word(v.streams[0], 12, 7), 4u);
}

// A geometry shader reads the vertices of its primitive as the first index
// of its inputs, and writes its outputs at every vertex it emits.
TEST(GlslFrontEndObjects, GeometryShadersGiveTheGoldenIl) {
    const char* gs =
        "#version 330\nlayout(triangles) in;\nlayout(line_strip, max_vertices = 4) out;\n"
        "in vec2 t[];\nout vec2 w;\n"
        "void main() {\n"
        "  for (int i = 0; i < 3; ++i) { w = t[i]; gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
        "  EndPrimitive();\n"
        "}\n";
    StagedProgram g({{kVertex, "#version 330\nin vec4 p;\nout vec2 t;\nvoid main() { t = p.xy; gl_Position = p; }\n"},
                     {kGeometry, gs},
                     {kFragment, "#version 330\nin vec2 w;\nout vec4 c;\nvoid main() { c = vec4(w, 0.0, 1.0); }\n"}});
    ASSERT_EQ(g.linkStatus, 1u) << g.linkLog << g.compileLog;
    EXPECT_EQ(g.streams[3][0], 0x20040u);  // a model 4.0 geometry program
    EXPECT_EQ(ilLines(g.streams[3]), (std::vector<std::string>{
                                         "dcl_gs_input_primitive",            // triangles
                                         "dcl_gs_output_primitive_topology",  // a line strip
                                         "dcl_max_output_vertex_count",       // 4
                                         "dcl_input v0",                      // v[3][0]: the positions
                                         "dcl_input v1.xy",                   // v[3][1]: t, the vertex shader's o1
                                         "dcl_output_siv o0",
                                         "dcl_output o2.xy",  // w takes the register after t
                                         "dcl_temps",
                                         "mov r0.x, l(0)",
                                         "loop",
                                         "ilt r1.x, r0.x, l(3)",
                                         "breakc r1.x",
                                         // Variables met first in the loop take registers of
                                         // their own.
                                         "mov r2.xy, v1.xyxx",  // t[i]: v[r0.x][1]
                                         "mov r3, v0",          // gl_in[i].gl_Position: v[r0.x][0]
                                         "mov o2.xy, r2",       // the outputs as they stand ...
                                         "mov o0, r3",
                                         "emit",  // ... then the vertex
                                         "mov r1.x, r0.x",
                                         "iadd r6.x, r1.x, l(1)",
                                         "mov r0.x, r6.x",
                                         "endloop",
                                         "cut",
                                         "ret",
                                     }));
    EXPECT_EQ(word(g.streams[3], 0, 0) >> 11 & 0x3F, 3u);  // triangle
    EXPECT_EQ(word(g.streams[3], 1, 0) >> 11 & 0x7F, 3u);  // line strip
    EXPECT_EQ(word(g.streams[3], 2, 1), 4u);
    EXPECT_EQ(word(g.streams[3], 3, 2), 3u);  // three vertices
    // v[r0.x + 0][1]: two indices, the first relative to the loop counter.
    EXPECT_EQ(word(g.streams[3], 12, 3), 0x00e01046u);
    EXPECT_EQ(word(g.streams[3], 12, 4), 0u);
    EXPECT_EQ(word(g.streams[3], 12, 5), 0x0010000au);
    EXPECT_EQ(word(g.streams[3], 12, 6), 0u);
    EXPECT_EQ(word(g.streams[3], 12, 7), 1u);
    EXPECT_EQ(g.streams[1][0], 0x40u);
    EXPECT_EQ(ilLines(g.streams[1])[0], "dcl_input_ps v2.xy");  // the fragment shader reads w
}

// A control shader becomes a hull program of two phases: the control
// points' (each writes its own per-vertex outputs) and the patch's, which
// runs main once per output vertex, reads the other vertices' outputs from
// copies of the code before barrier() and writes the levels (with the
// isoline domain's system values) and the patch outputs.
TEST(GlslFrontEndObjects, TessellationShadersGiveTheGoldenIl) {
    const char* tcs =
        "#version 400\nlayout(vertices = 2) out;\nin vec2 t[];\nout vec2 u[];\npatch out float p;\n"
        "void main() {\n"
        "  u[gl_InvocationID] = t[gl_InvocationID];\n"
        "  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
        "  barrier();\n"
        "  p = u[0].x + u[1].y;\n"
        "  gl_TessLevelOuter[0] = 4.0; gl_TessLevelOuter[1] = p;\n"
        "}\n";
    const char* tes =
        "#version 400\nlayout(isolines) in;\nin vec2 u[];\npatch in float p;\nout vec2 w;\n"
        "void main() { w = mix(u[0], u[1], gl_TessCoord.x) * gl_TessLevelOuter[0] + p;"
        " gl_Position = gl_in[0].gl_Position + vec4(gl_TessCoord, 0.0); }\n";
    StagedProgram g({{kVertex, "#version 400\nin vec4 p;\nout vec2 t;\nvoid main() { t = p.xy; gl_Position = p; }\n"},
                     {kTessControl, tcs},
                     {kTessEvaluation, tes},
                     {kFragment, "#version 400\nin vec2 w;\nout vec4 c;\nvoid main() { c = vec4(w, 0.0, 1.0); }\n"}});
    ASSERT_EQ(g.linkStatus, 1u) << g.linkLog << g.compileLog;
    EXPECT_EQ(g.streams[4][0], 0x30050u);  // a model 5.0 hull program
    EXPECT_EQ(ilLines(g.streams[4]), (std::vector<std::string>{
                                         "hs_decls",
                                         "dcl_input_control_point_count",   // 32: gl_in's size
                                         "dcl_output_control_point_count",  // 2
                                         "dcl_tess_domain",                 // isolines
                                         "dcl_tess_partitioning",
                                         "dcl_tess_output_primitive",
                                         "hs_control_point_phase",
                                         "dcl_input ?0.x",  // vOutputControlPointID
                                         "dcl_input v0",    // v[32][0]: the positions
                                         "dcl_input v1.xy",
                                         "dcl_output o0",  // no system value: a control point
                                         "dcl_output o2.xy",
                                         "dcl_temps",
                                         "mov r0.x, ?0.x",
                                         "mov r1.xy, v1.xyxx",  // t[gl_InvocationID]
                                         "mov r33.x, ?0.x",
                                         "mov r34, v0",
                                         "mov o2.xy, r1",
                                         "mov o0, r34",
                                         "ret",  // what follows barrier() computes only the patch
                                         "hs_fork_phase",
                                         "dcl_input ?0",         // vicp[32][0]
                                         "dcl_input ?1.xy",      // vicp[32][1]
                                         "dcl_output o0.zw",     // the outer levels no system value names
                                         "dcl_output_siv o0.y",  // line detail
                                         "dcl_output_siv o0.x",  // line density
                                         "dcl_output o1.xy",     // the inner levels
                                         "dcl_output o2.x",      // p
                                         "dcl_temps",
                                         "dcl_indexable_temp x4",
                                         "dcl_indexable_temp x2",
                                         "mov x0.x, l(0)",  // the levels start at zero
                                         "mov x1.x, l(0)",
                                         "mov x2.x, l(0)",
                                         "mov x3.x, l(0)",
                                         "mov x0.x, l(0)",
                                         "mov x1.x, l(0)",
                                         // What each vertex wrote before barrier(), for the
                                         // reads of the other's u: vertex 0, then vertex 1
                                         // (temporaries of the phase's own, from r0).
                                         "mov r0.x, l(0)",
                                         "mov r1.xy, ?1.xyxx",
                                         "mov r33.x, l(0)",
                                         "mov r34, ?0",
                                         "mov r33.x, l(1)",
                                         "mov r37.xy, ?1.xyxx",
                                         "mov r69.x, l(1)",
                                         "mov r70, ?0",
                                         // The pass of vertex 0 computes its own u again, as the
                                         // patch reads it (the output control points stay
                                         // unread); the other's comes from its copy.
                                         "mov r69.x, l(0)",
                                         "mov r73.xy, ?1.xyxx",
                                         "add r69.x, r73.x, r37.y",
                                         "mov r74.x, r69.x",
                                         "mov x0.x, l(1082130432)",  // 4.0
                                         "mov x1.x, r74.x",
                                         "mov r69.x, l(1)",  // vertex 1
                                         "mov r75.xy, ?1.xyxx",
                                         "add r69.x, r1.x, r75.y",
                                         "mov r74.x, r69.x",  // into the p vertex 0 left
                                         "mov x0.x, l(1082130432)",
                                         "mov x1.x, r74.x",
                                         "mov o0.x, x0",  // each level a component of its register
                                         "mov o0.y, x1.xxyz",
                                         "mov o0.z, x2.xxxy",
                                         "mov o0.w, x3.x",
                                         "mov o1.x, x0",  // the inner levels' array
                                         "mov o1.y, x1.xxyz",
                                         "mov o2.x, r74",
                                         "ret",
                                     }));
    EXPECT_EQ(word(g.streams[4], 1, 0) >> 11 & 0x3F, 32u);
    EXPECT_EQ(word(g.streams[4], 2, 0) >> 11 & 0x3F, 2u);
    EXPECT_EQ(word(g.streams[4], 3, 0) >> 11 & 0x3, 1u);  // isolines
    EXPECT_EQ(word(g.streams[4], 5, 0) >> 11 & 0x7, 2u);  // lines out
    EXPECT_EQ(word(g.streams[4], 24, 3), 21u);            // o0.y: the line detail
    EXPECT_EQ(word(g.streams[4], 25, 3), 22u);            // o0.x: the line density
    const std::vector<std::string> domain = ilLines(g.streams[5]);
    ASSERT_GE(domain.size(), 15u);
    EXPECT_EQ(g.streams[5][0], 0x40050u);
    EXPECT_EQ(std::vector<std::string>(domain.begin(), domain.begin() + 15),
              (std::vector<std::string>{
                  "dcl_input_control_point_count",  // 2
                  "dcl_tess_domain",
                  "dcl_input ?0.xy",       // vDomain: an isoline's coordinate has two components
                  "dcl_input_siv vpc0.x",  // the outer levels: components of vpc0
                  "dcl_input_siv vpc0.y",
                  "dcl_input vpc0.z",
                  "dcl_input vpc0.w",
                  "dcl_input ?0",      // vicp[2][0]
                  "dcl_input ?2.xy",   // vicp[2][2]: u
                  "dcl_input vpc2.x",  // p
                  "dcl_output_siv o0",
                  "dcl_output o3.xy",  // w after t and u
                  "dcl_temps",
                  "mov r0.xy, ?0.xyxx",  // gl_TessCoord, its third coordinate 0
                  "mov r0.z, l(0)",
              }));
}

// An element of an array of blocks or images chosen at run time: each
// element is a buffer or view of its own, read or changed behind a test of
// the index, the result zero until one matches.
TEST(GlslFrontEndObjects, BlocksAndImagesIndexedAtRunTimeTestEachElement) {
    StagedProgram g({{kVertex,
                      "#version 430\nuniform U { vec4 u; } ub[2];\nbuffer S { uint n; } sb[2];\n"
                      "uniform int k;\nvoid main() { gl_Position = ub[k].u; atomicAdd(sb[k + 1].n, 1u); }\n"},
                     {kFragment, "#version 430\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"}});
    ASSERT_EQ(g.linkStatus, 1u) << g.linkLog << g.compileLog;
    const std::vector<std::string> il = ilLines(g.streams[0]);
    const std::vector<std::string> expected = {
        "mov r1, l(0)",
        "ieq r2.x, r0.x, l(0)",
        "if r2.x",
        "mov r1, cb0",
        "endif",  // ub[0]: cb1
        "ieq r3.x, r0.x, l(1)",
        "if r3.x",
        "mov r1, cb0",
        "endif",  // ub[1]: cb2
    };
    auto at = std::search(il.begin(), il.end(), expected.begin(), expected.end());
    EXPECT_NE(at, il.end());
    EXPECT_EQ(std::count(il.begin(), il.end(), "imm_atomic_iadd r7.x, ?0.x, l(0), l(1)"), 1);  // sb[0]: u0
    EXPECT_EQ(std::count(il.begin(), il.end(), "imm_atomic_iadd r9.x, ?1.x, l(0), l(1)"), 1);  // sb[1]: u1
    // The constant buffers of both elements are declared.
    EXPECT_EQ(word(g.streams[0], 1, 2), 1u);
    EXPECT_EQ(word(g.streams[0], 2, 2), 2u);

    // So is an element of an image array (its views after the uniform's
    // storage slot).
    StagedProgram c({{kCompute,
                      "#version 430\nlayout(local_size_x = 1) in;\n"
                      "layout(r32ui) uniform uimage2D images[2];\nuniform int k;\n"
                      "void main() { imageAtomicAdd(images[k], ivec2(0), 1u); }\n"}});
    ASSERT_EQ(c.linkStatus, 1u) << c.linkLog << c.compileLog;
    const std::vector<std::string> cs = ilLines(c.streams[2]);
    EXPECT_EQ(std::count(cs.begin(), cs.end(), "dcl_uav_typed ?1"), 1);
    EXPECT_EQ(std::count(cs.begin(), cs.end(), "dcl_uav_typed ?2"), 1);
    EXPECT_EQ(std::count(cs.begin(), cs.end(), "imm_atomic_iadd r3.x, ?1.x, l(0), l(1)"), 1);  // images[0]: u1
    EXPECT_EQ(std::count(cs.begin(), cs.end(), "imm_atomic_iadd r5.x, ?2.x, l(0), l(1)"), 1);  // images[1]: u2
    EXPECT_EQ(std::count(cs.begin(), cs.end(), "if r2.x") + std::count(cs.begin(), cs.end(), "if r4.x"), 2);
}

// A column of a matrix in a uniform array, both chosen at run time: the
// element's rows (i * 3) and the column add up in one index register that
// addresses the constant buffer. Before, the link refused the nested index.
TEST(GlslFrontEndObjects, NestedRunTimeIndicesOfUniformsAddUp) {
    Program p(
        "#version 110\nuniform mat3 m[3];\nuniform int i;\nuniform int j;\n"
        "void main() { gl_Position = vec4(m[i][j], 1.0); }\n",
        "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
    const std::vector<std::string> il = ilLines(p.vertex);
    const std::vector<std::string> expected = {
        "imul null, r0.x, cb9.x, l(3)",  // i's rows: m takes rows 0-8, i row 9
        "mov r1.x, cb10.x",              // j
        "iadd r2.x, r0.x, r1.x",         // the index of m[i][j]'s row
    };
    EXPECT_NE(std::search(il.begin(), il.end(), expected.begin(), expected.end()), il.end());
}

// The offset forms of the texture functions carry their texel offsets in an
// extended opcode token after the sample or load's opcode token (u, v and w
// in four signed bits from bit 9); a rectangle fetch's offset follows its
// coordinates, with no level before it, and the bias of textureOffset
// follows the offset. Before, every offset form failed the link.
TEST(GlslFrontEndObjects, TexelOffsetsRideOnTheirInstructions) {
    Program p("#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
              "#version 140\nuniform sampler2D s;\nuniform isampler2D t;\nuniform usampler2DRect r;\n"
              "out vec4 o;\n"
              "void main() { vec2 c = gl_FragCoord.xy;\n"
              "  o = textureOffset(s, c, ivec2(-8, 7)) + textureOffset(s, c, ivec2(1, 0), 2.0)\n"
              "    + vec4(texelFetchOffset(t, ivec2(c), 1, ivec2(3, -2))) + vec4(texelFetchOffset(r, ivec2(c), "
              "ivec2(-1, 1)))\n"
              "    + textureLodOffset(s, c, 1.5, ivec2(0, 2)) + textureGradOffset(s, c, c, c, ivec2(2, 2))\n"
              "    + textureProjOffset(s, vec4(c, 0.5, 2.0), ivec2(4, 4)); }\n");
    ASSERT_EQ(p.linkStatus, 1u) << p.fsLog << p.linkLog;
    // Each instruction with an extended opcode token: its opcode and that token.
    std::vector<std::pair<uint32_t, uint32_t>> extended;
    const std::vector<uint32_t>& w = p.fragment;
    for (size_t at = 2; at < w.size();) {
        const uint32_t length = (w[at] >> 24) & 0x7F;
        if (!length) break;
        if ((w[at] & 0x80000000u) && at + 1 < w.size()) extended.emplace_back(w[at] & 0x7FF, w[at + 1]);
        at += length;
    }
    EXPECT_EQ(extended, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {69, 0x0F001},  // sample, (-8, 7)
                            {74, 0x00201},  // sample_b, (1, 0)
                            {45, 0x1C601},  // ld, (3, -2)
                            {45, 0x03E01},  // ld of the rectangle, (-1, 1)
                            {72, 0x04001},  // sample_l, (0, 2)
                            {73, 0x04401},  // sample_d, (2, 2)
                            {69, 0x08801},  // sample of the projected coordinates, (4, 4)
                        }));
    // A depth compare's offset rides on the compare-at-level form (opcode
    // 529) at a level of its own and on the compare-with-bias form (530)
    // with a bias.
    for (const auto& [read, opcode] :
         std::vector<std::pair<const char*, uint32_t>>{{"textureOffset(d, vec3(0.5), ivec2(1), 1.0)", 530},
                                                       {"textureLodOffset(d, vec3(0.5), 1.0, ivec2(1))", 529}}) {
        SCOPED_TRACE(read);
        Program p("#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
                  std::string("#version 130\nuniform sampler2DShadow d;\nuniform sampler2DArray a;\n"
                              "out vec4 o;\nvoid main() { o = vec4(") +
                      read + "); }\n");
        ASSERT_EQ(p.linkStatus, 1u) << p.linkLog;
        bool found = false;
        for (size_t at = 2; at < p.fragment.size(); at += std::max<uint32_t>(1, (p.fragment[at] >> 24) & 0x7F))
            if ((p.fragment[at] & 0x7FF) == opcode && (p.fragment[at] >> 31) && at + 1 < p.fragment.size() &&
                p.fragment[at + 1] == 0x02201)
                found = true;
        EXPECT_TRUE(found) << "no depth compare " << opcode << " with the offset (1, 1)";
    }
}

// A multisample image's sample follows the coordinates in the address of
// its loads, stores and atomics; its view is declared multisample. The
// views follow the uniform's storage slot.
TEST(GlslFrontEndObjects, MultisampleImagesAddressTheSampleAfterTheCoordinates) {
    StagedProgram c({{kCompute,
                      "#version 430\nlayout(local_size_x = 1) in;\n"
                      "layout(rgba8) uniform image2DMS img;\nlayout(r32ui) uniform uimage2DMSArray counts;\n"
                      "uniform int s;\n"
                      "void main() { imageStore(img, ivec2(1, 2), s, imageLoad(img, ivec2(3, 4), 2));\n"
                      "  imageAtomicAdd(counts, ivec3(5, 6, 7), s, 1u); }\n"}});
    ASSERT_EQ(c.linkStatus, 1u) << c.linkLog << c.compileLog;
    const std::vector<std::string> cs = ilLines(c.streams[2]);
    const std::vector<std::string> expected = {
        "mov r0.xy, l(1,2)",
        "mov r0.z, cb0.x",
        "mov r1.xy, l(3,4)",
        "mov r1.z, l(2)",
        "ld_uav_typed r2, r1.xyzz, ?1",
        "store_uav_typed ?1, r0.xyzz, r2",
        "mov r0.xyz, l(5,6,7)",
        "mov r0.w, cb0.x",
        "imm_atomic_iadd r1.x, ?2.x, r0, l(1)",
    };
    EXPECT_NE(std::search(cs.begin(), cs.end(), expected.begin(), expected.end()), cs.end());
}

// An element of a sampler array chosen at run time: the index picks the
// element's slot (the first element's when none matches), and each slot is
// read behind a test of the picked one.
TEST(GlslFrontEndObjects, SamplerArraysIndexedAtRunTimeTestEachElement) {
    StagedProgram g({{kVertex, "#version 430\nin vec4 p;\nvoid main() { gl_Position = p; }\n"},
                     {kFragment,
                      "#version 430\nuniform samplerBuffer s[2];\nuniform int k;\nout vec4 c;\n"
                      "void main() { c = texelFetch(s[k], 3); }\n"}});
    ASSERT_EQ(g.linkStatus, 1u) << g.linkLog << g.compileLog;
    const std::vector<std::string> il = ilLines(g.streams[1]);
    const std::vector<std::string> expected = {
        "mov r0.x, cb0.x",
        "mov r1.x, l(0)",
        "ieq r2.x, r0.x, l(1)",
        "movc r1.x, r2.x, l(1), r1.x",
        "mov r3, l(0)",
        "ieq r4.x, r1.x, l(0)",
        "if r4.x",
        "mov r6.x, l(3)",
        "mov r6.y, l(0)",
        "mov r6.z, l(0)",
        "mov r6.w, l(0)",
        "ld r5, r6, t0",
        "mov r3, r5",
        "endif",
        "ieq r7.x, r1.x, l(1)",
        "if r7.x",
        "mov r9.x, l(3)",
        "mov r9.y, l(0)",
        "mov r9.z, l(0)",
        "mov r9.w, l(0)",
        "ld r8, r9, t1",
        "mov r3, r8",
        "endif",
    };
    EXPECT_NE(std::search(il.begin(), il.end(), expected.begin(), expected.end()), il.end());
    EXPECT_EQ(std::count(il.begin(), il.end(), "dcl_resource t0"), 1);
    EXPECT_EQ(std::count(il.begin(), il.end(), "dcl_resource t1"), 1);
}

// A sample of a sampler picked at run time names its resource by the
// picked slot (the relative part of the index) with the resource's
// dimension in an extended token, for the back end to pick the slot.
TEST(GlslFrontEndObjects, PickedSamplersAreSampledThroughARelativeResource) {
    StagedProgram g({{kVertex, "#version 430\nin vec4 p;\nvoid main() { gl_Position = p; }\n"},
                     {kFragment,
                      "#version 430\nuniform sampler2D s[3];\nuniform int k;\nout vec4 c;\n"
                      "void main() { c = texture(s[k], vec2(0.5)); }\n"}});
    ASSERT_EQ(g.linkStatus, 1u) << g.linkLog << g.compileLog;
    const std::vector<std::string> il = ilLines(g.streams[1]);
    for (const char* slot : {"dcl_resource t0", "dcl_resource t1", "dcl_resource t2"})
        EXPECT_EQ(std::count(il.begin(), il.end(), slot), 1) << slot;
    // The index picks the slot: element 0's, else the one it names.
    const std::vector<std::string> picks = {"mov r1.x, l(0)", "ieq r2.x, r0.x, l(1)", "movc r1.x, r2.x, l(1), r1.x",
                                            "ieq r3.x, r0.x, l(2)", "movc r1.x, r3.x, l(2), r1.x"};
    EXPECT_NE(std::search(il.begin(), il.end(), picks.begin(), picks.end()), il.end());
    bectest::Parsed parsed(g.streams[1]);
    ASSERT_EQ(parsed.status, SCM_OK);
    const IlInstr* sample = nullptr;
    for (IlInstr* i : parsed.il())
        if (i->ilOpcode == 197) sample = i;
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->ilSrc[1].reg, 0u);
    EXPECT_NE(sample->ilSrc[1].flags & 0x0E, 0);
    EXPECT_EQ(sample->ilSrc[7].reg, 1u);  // r1.x
    EXPECT_EQ(sample->ilSrc[7].swizzle[0] & 3, 0);
    EXPECT_NE(sample->ilExtFlags & 0x10, 0);
    EXPECT_EQ(sample->ilResourceDim, 3);  // two-dimensional
}

}  // namespace
