// Shader and program objects through the core entries, against the
// recording compiler library: what the driver asks the library and in which
// order, what it answers the application, and the objects' lives.
#include <GL/glcorearb.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/shader/compiler_limits.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/api/core_context_fixture.h"
#include "tests/gl/api/recording_compiler.h"
#include "gl/shader/context_modules.h"

namespace {

using apitest::callsFrom;
using apitest::CoreContextTest;
using apitest::g_compilerScript;
using Calls = std::vector<std::string>;

// The generated tessellation-control shader for a patch of N vertices.
std::string passThroughText(unsigned n) {
    return "#version 440\n"
           "\n"
           "layout(vertices=" +
           std::to_string(n) +
           ") out;\n"
           "uniform vec2 inner_tess_level;\n"
           "uniform vec4 outer_tess_level;\n"
           "void main()\n"
           "{\n"
           "gl_TessLevelInner[0] = inner_tess_level.x;\n"
           "gl_TessLevelInner[1] = inner_tess_level.y;\n"
           "gl_TessLevelOuter[0] = outer_tess_level.x;\n"
           "gl_TessLevelOuter[1] = outer_tess_level.y;\n"
           "gl_TessLevelOuter[2] = outer_tess_level.z;\n"
           "gl_TessLevelOuter[3] = outer_tess_level.w;\n"
           "}";
}

class ShaderProgramTest : public CoreContextTest {
protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        ASSERT_NE(gl, nullptr);
        saved_ = g_compilerEntryPoints;
        apitest::bindRecordingCompiler();
        // A forward-compatible context: every hand-over carries core-only 1.
        gl->forwardCompatible = 1;
    }
    void TearDown() override {
        release();  // the recorder sees the objects go
        g_compilerEntryPoints = saved_;
        CoreContextTest::TearDown();
    }

    GLuint createShader(GLenum type) { return proc<PFNGLCREATESHADERPROC>("glCreateShader")(type); }
    GLuint createProgram() { return proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")(); }
    void source(GLuint shader, const char* text) {
        proc<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, &text, nullptr);
    }
    void compile(GLuint shader) { proc<PFNGLCOMPILESHADERPROC>("glCompileShader")(shader); }
    void attach(GLuint program, GLuint shader) { proc<PFNGLATTACHSHADERPROC>("glAttachShader")(program, shader); }
    void detach(GLuint program, GLuint shader) { proc<PFNGLDETACHSHADERPROC>("glDetachShader")(program, shader); }
    void link(GLuint program) { proc<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program); }
    void validate(GLuint program) { proc<PFNGLVALIDATEPROGRAMPROC>("glValidateProgram")(program); }
    void deleteShader(GLuint shader) { proc<PFNGLDELETESHADERPROC>("glDeleteShader")(shader); }
    void deleteProgram(GLuint program) { proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program); }
    GLint shaderiv(GLuint shader, GLenum pname) {
        GLint value = -7;
        proc<PFNGLGETSHADERIVPROC>("glGetShaderiv")(shader, pname, &value);
        return value;
    }
    GLint programiv(GLuint program, GLenum pname) {
        GLint value = -7;
        proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, pname, &value);
        return value;
    }
    std::string programLog(GLuint program) {
        char text[256] = {};
        GLsizei length = -1;
        proc<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog")(program, sizeof text, &length, text);
        return std::string(text, size_t(length < 0 ? 0 : length));
    }
    ProgramObject* program(GLuint name) { return programLookup(gl, name); }
    ShaderObject* shader(GLuint name) { return shaderLookup(gl, name); }
    // A compiled shader of the type.
    GLuint compiled(GLenum type, const char* text = "void main() {}") {
        const GLuint s = createShader(type);
        source(s, text);
        compile(s);
        return s;
    }

private:
    GlslCompilerEntryPoints saved_{};
};

// glLinkProgram asks the library in a fixed order: a generated
// tessellation-control shader first when the program tessellates without
// one, the link's settings, the link, the stage binaries vertex, fragment,
// tessellation control, tessellation evaluation (geometry and compute
// follow when present), then the binding information; the hardware build
// then fetches the executables.
TEST_F(ShaderProgramTest, LinkAsksTheLibraryInItsOrder) {
    const GLuint vs = compiled(GL_VERTEX_SHADER);            // library handle 101
    const GLuint tes = compiled(GL_TESS_EVALUATION_SHADER);  // 102
    const GLuint fs = compiled(GL_FRAGMENT_SHADER);          // 103
    const GLuint p = createProgram();                        // 104
    for (GLuint s : {vs, tes, fs}) attach(p, s);
    gl->state.patch.vertices = 4;
    link(p);
    const Calls expected = {
        "OGL_Compiler_CreateShader(4)",  // tessellation control -> 105
        "OGL_Compiler_SetShaderFake(105)",
        "OGL_Compiler_SetShaderSource(105, \"" + passThroughText(4) + "\", 1, 0)",
        "OGL_Compiler_CompileShader(105, 1, 0)",
        "OGL_Compiler_ProgramAttachShader(104, 105)",
        "OGL_Compiler_SetXfbVaryings(104, 0, null, 0)",  // no varyings, interleaved
        "OGL_Compiler_SetProgramSeparable(104, 0)",
        "OGL_Compiler_SetProgramInterfaceMatch(104, 0)",
        "OGL_Compiler_LinkProgram(104, 1, 0, ptr)",  // the program's link information
        "OGL_Compiler_GetShaderBinaryLength(101)",   // vertex
        "OGL_Compiler_GetShaderBinary(101, 8, ptr)",
        "OGL_Compiler_GetShaderBinaryLength(103)",  // fragment
        "OGL_Compiler_GetShaderBinary(103, 8, ptr)",
        "OGL_Compiler_GetShaderBinaryLength(105)",  // tessellation control
        "OGL_Compiler_GetShaderBinary(105, 8, ptr)",
        "OGL_Compiler_GetShaderBinaryLength(102)",  // tessellation evaluation
        "OGL_Compiler_GetShaderBinary(102, 8, ptr)",
        "OGL_Compiler_GetTesShaderPrimType(102, ptr)",
        "OGL_Compiler_GetBindingInfo(104, ptr)",
        "OGL_Compiler_GetBinVertexExecutable(104)",  // the hardware build checks what the back end takes
    };
    EXPECT_EQ(callsFrom("OGL_Compiler_CreateShader(4)"), expected);
    EXPECT_EQ(programiv(p, GL_LINK_STATUS), 1);
    EXPECT_EQ(programiv(p, GL_ATTACHED_SHADERS), 4);  // the generated shader counts
    EXPECT_EQ(program(p)->linkInfo->uniformCount, 3u);
    ASSERT_EQ(program(p)->vertexBinary.size, 8u);
    EXPECT_EQ(program(p)->vertexBinary.data[7], 0xB1);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // A separable program with the same shaders gets no generated shader.
    const GLuint separable = createProgram();  // 106
    for (GLuint s : {vs, tes, fs}) attach(separable, s);
    program(separable)->separable = 1;
    g_compilerScript.calls.clear();
    link(separable);
    EXPECT_TRUE(callsFrom("OGL_Compiler_CreateShader").empty());
    EXPECT_EQ(callsFrom("OGL_Compiler_SetProgramSeparable"),
              Calls({"OGL_Compiler_SetProgramSeparable(106, 1)", "OGL_Compiler_SetProgramInterfaceMatch(106, 0)",
                     "OGL_Compiler_LinkProgram(106, 1, 0, ptr)", "OGL_Compiler_GetShaderBinaryLength(101)",
                     "OGL_Compiler_GetShaderBinary(101, 8, ptr)", "OGL_Compiler_GetShaderBinaryLength(103)",
                     "OGL_Compiler_GetShaderBinary(103, 8, ptr)", "OGL_Compiler_GetShaderBinaryLength(102)",
                     "OGL_Compiler_GetShaderBinary(102, 8, ptr)", "OGL_Compiler_GetTesShaderPrimType(102, ptr)",
                     "OGL_Compiler_GetBindingInfo(106, ptr)"}));  // no hardware build: a pipeline makes it
    EXPECT_EQ(programiv(separable, GL_ATTACHED_SHADERS), 3);
}

// A stage binary that grows is replaced only once its successor exists:
// without memory the link fails with GL_OUT_OF_MEMORY and the last good
// binary stays.
TEST_F(ShaderProgramTest, StageBinaryGrowthWithoutMemoryKeepsTheOldBinary) {
    const GLuint p = createProgram();
    attach(p, compiled(GL_VERTEX_SHADER));
    link(p);
    ASSERT_EQ(programiv(p, GL_LINK_STATUS), 1);
    uint8_t* const old = program(p)->vertexBinary.data;
    g_compilerScript.binaryLength = 12345;
    apitest::g_failCallocBytes = 12345;
    link(p);
    EXPECT_EQ(apitest::g_failCallocBytes, 0u);  // the buffer was asked for
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(programiv(p, GL_LINK_STATUS), 0);
    EXPECT_EQ(program(p)->linkInfo->uniformCount, 0u);
    EXPECT_EQ(program(p)->vertexBinary.data, old);
    EXPECT_EQ(program(p)->vertexBinary.size, 8u);
    EXPECT_EQ(old[0], 0xB1);
    link(p);  // with memory again
    EXPECT_EQ(programiv(p, GL_LINK_STATUS), 1);
    EXPECT_EQ(program(p)->vertexBinary.size, 12345u);
}

// Links that fail whatever else happened: the library's tables are cleared,
// so no program reads as linked without them, and no GL error is recorded.
// A program whose hardware build the shader back end refused (the
// hardware layer names the stage) fails with that refusal as its log.
TEST_F(ShaderProgramTest, FailedLinksClearTheLibraryTables) {
    const HookPrepareProgram prepare = gl->hooks.PrepareProgram;
    const struct {
        const char* what;
        std::vector<GLenum> shaders;
        const char* refused;  // the library call that answers false, if any
        bool backEndRefuses;  // the hardware build refuses the fragment stage
        const char* log;
    } cases[] = {
        {"compute with a fragment shader", {GL_COMPUTE_SHADER, GL_FRAGMENT_SHADER}, nullptr, false, "program log"},
        {"compute with a vertex shader", {GL_VERTEX_SHADER, GL_COMPUTE_SHADER}, nullptr, false, "program log"},
        {"the library refuses the link",
         {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER},
         "OGL_Compiler_LinkProgram",
         false,
         "program log"},
        {"no binding information",
         {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER},
         "OGL_Compiler_GetBindingInfo",
         false,
         "program log"},
        {"the back end refuses the fragment shader",
         {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER},
         nullptr,
         true,
         "error: the shader back end cannot compile the fragment shader for this GPU\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_compilerScript.answers.clear();
        gl->hooks.PrepareProgram = c.backEndRefuses ? [](GLContext*, ProgramObject* p, intptr_t, uint8_t*) -> intptr_t {
            p->backEndRefusedType = GL_FRAGMENT_SHADER;
            return 0;
        }
        : prepare;
        const GLuint p = createProgram();
        for (GLenum type : c.shaders) attach(p, compiled(type));
        if (c.refused) g_compilerScript.answers[c.refused] = 0;
        link(p);
        EXPECT_EQ(programiv(p, GL_LINK_STATUS), 0);
        EXPECT_EQ(program(p)->linkInfo->uniformCount, 0u);  // the library wrote 3
        EXPECT_EQ(programiv(p, GL_INFO_LOG_LENGTH), int(strlen(c.log) + 1));
        EXPECT_EQ(programLog(p), c.log);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    gl->hooks.PrepareProgram = prepare;
    // Compute alone links.
    g_compilerScript.answers.clear();
    const GLuint p = createProgram();
    attach(p, compiled(GL_COMPUTE_SHADER));
    link(p);
    EXPECT_EQ(programiv(p, GL_LINK_STATUS), 1);
}

// Under source deduplication (board 30) unchanged text is not handed over
// again and an identical compiled shader of the same type is copied, not
// compiled; other types compile on their own.
TEST_F(ShaderProgramTest, DeduplicationCompilesOneTextOncePerType) {
    gl->workaroundCode = 30;
    const char* const text = "void main() { gl_Position = vec4(0); }";
    const std::string handed = std::string("\"") + text + "\", 1, 0)";
    const GLuint a = createShader(GL_VERTEX_SHADER);  // 101
    source(a, text);
    source(a, text);  // unchanged: not handed over again
    compile(a);
    compile(a);                                           // compiled, source unchanged: not compiled again
    const GLuint b = compiled(GL_VERTEX_SHADER, text);    // 102
    const GLuint f = compiled(GL_FRAGMENT_SHADER, text);  // 103
    EXPECT_EQ(g_compilerScript.calls, Calls({
                                          "OGL_Compiler_CreateShader(0)", "OGL_Compiler_SetShaderSource(101, " + handed,
                                          "OGL_Compiler_CompileShader(101, 1, 0)", "OGL_Compiler_CreateShader(0)",
                                          "OGL_Compiler_SetShaderSource(102, " + handed,
                                          "OGL_Compiler_CopyShaderObject(101, 102)",  // one copy of the twin
                                          "OGL_Compiler_CreateShader(2)", "OGL_Compiler_SetShaderSource(103, " + handed,
                                          "OGL_Compiler_CompileShader(103, 1, 0)",  // another stage compiles
                                      }));
    EXPECT_EQ(shaderiv(b, GL_COMPILE_STATUS), 1);
    EXPECT_EQ(shaderiv(f, GL_COMPILE_STATUS), 1);
    EXPECT_EQ(shader(b)->sourceChanged, 0);

    // A refused source under deduplication is GL_INVALID_OPERATION; without
    // it GL_OUT_OF_MEMORY. Neither changes the checksum.
    const GLuint c = createShader(GL_VERTEX_SHADER);
    source(c, text);
    const uint32_t checksum = shader(c)->sourceChecksum;
    EXPECT_NE(checksum, 0u);
    g_compilerScript.answers["OGL_Compiler_SetShaderSource"] = 0;
    source(c, "void main() {}");
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(shader(c)->sourceChecksum, checksum);
    gl->workaroundCode = 31;
    source(c, "void main() {}");
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(shader(c)->sourceChecksum, checksum);
}

// The source handed to the library: the strings joined by their lengths.
TEST_F(ShaderProgramTest, SourceJoinsTheStringsByTheirLengths) {
    const char* const strings[] = {"void ", "main()", nullptr, " {}xyz"};
    const struct {
        const char* what;
        int count;
        std::vector<GLint> lengths;  // empty: no length array
        const char* text;
    } cases[] = {
        {"whole strings", 2, {}, "void main()"},
        {"negative lengths take the whole string", 2, {-1, -5}, "void main()"},
        {"length 0 contributes nothing", 2, {5, 0}, "void "},
        {"a null string contributes nothing", 4, {-1, 6, 3, 3}, "void main() {}"},
        {"a length past the terminator stops there", 1, {40}, "void "},
        {"count 0 hands over the empty text", 0, {}, ""},
    };
    auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const GLuint s = createShader(GL_VERTEX_SHADER);  // 101
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_compilerScript.calls.clear();
        shaderSource(s, c.count, strings, c.lengths.empty() ? nullptr : c.lengths.data());
        EXPECT_EQ(g_compilerScript.calls,
                  Calls({"OGL_Compiler_SetShaderSource(101, \"" + std::string(c.text) + "\", 1, 0)"}));
        EXPECT_EQ(shaderiv(s, GL_SHADER_SOURCE_LENGTH), c.text[0] ? int(strlen(c.text) + 1) : 0);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    // Lengths that add up past what GL_SHADER_SOURCE_LENGTH can report (or
    // past 32 bits): GL_OUT_OF_MEMORY, the shader keeps its source and no
    // string is read.
    const GLint huge[] = {0x7FFFFFFF, 0x7FFFFFFF, 2};
    g_compilerScript.calls.clear();
    shaderSource(s, 2, strings, huge);
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    shaderSource(s, 1, strings, huge);
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    // Four lengths whose sum passes 2^32 by 3: summed in 32 bits it would
    // look like a three-byte text.
    const char* const four[] = {"void ", "main()", "ab", "xyz"};
    const GLint wraps[] = {0x7FFFFFFF, 0x7FFFFFFF, 2, 3};
    shaderSource(s, 4, four, wraps);
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(callsFrom("OGL_Compiler_SetShaderSource"), Calls());
    EXPECT_EQ(shaderiv(s, GL_SHADER_SOURCE_LENGTH), 0);  // still the empty text of the last case
}

// The logs and the source read back: n characters and a terminator, never a
// byte beyond the buffer, nothing at all without room.
TEST_F(ShaderProgramTest, LogsAndSourceFitTheirBuffers) {
    const GLuint s = createShader(GL_FRAGMENT_SHADER);
    source(s, "abcdef");
    char text[16];
    GLsizei length = -1;
    auto infoLog = proc<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    auto shaderSource = proc<PFNGLGETSHADERSOURCEPROC>("glGetShaderSource");
    // Before a compile the log is empty.
    infoLog(s, sizeof text, &length, text);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(shaderiv(s, GL_INFO_LOG_LENGTH), 0);
    compile(s);
    EXPECT_EQ(shaderiv(s, GL_INFO_LOG_LENGTH), int(strlen("0:1: shader log") + 1));
    const struct {
        GLsizei bufSize;
        const char* log;     // the shader's log as answered
        const char* source;  // the source as answered
        GLsizei logLength, sourceLength;
    } cases[] = {
        {16, "0:1: shader log", "abcdef", 15, 6},  // the library's own text
        {5, "0:1:", "abcd", 4, 4},
        {1, "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufSize);
        memset(text, 'Z', sizeof text);
        infoLog(s, c.bufSize, &length, text);
        EXPECT_STREQ(text, c.log);
        EXPECT_EQ(length, c.logLength);
        EXPECT_EQ(text[c.bufSize - 1], '\0');
        memset(text, 'Z', sizeof text);
        shaderSource(s, c.bufSize, &length, text);
        EXPECT_STREQ(text, c.source);
        EXPECT_EQ(length, c.sourceLength);
    }
    // No room at all: with checking off a size of 0 or below arrives, and
    // nothing is written.
    gl->validateArguments = 0;
    for (GLsizei bufSize : {0, -1}) {
        memset(text, 'Z', sizeof text);
        length = -1;
        infoLog(s, bufSize, &length, text);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(text[0], 'Z');
        length = -1;
        shaderSource(s, bufSize, &length, text);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(text[0], 'Z');
    }
    gl->validateArguments = 1;
    infoLog(s, -1, &length, text);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
}

// Attachments: deletion while attached, growth of the array, reuse of free
// slots, the conflicts of desktop GL and GL ES, and a refused attach.
TEST_F(ShaderProgramTest, AttachmentsKeepShadersAndCountsRight) {
    const GLuint p = createProgram();
    const GLuint vs = compiled(GL_VERTEX_SHADER);
    attach(p, vs);
    deleteShader(vs);
    EXPECT_EQ(shaderiv(vs, GL_DELETE_STATUS), 1);  // alive while attached
    EXPECT_TRUE(proc<PFNGLISSHADERPROC>("glIsShader")(vs));
    detach(p, vs);
    EXPECT_FALSE(proc<PFNGLISSHADERPROC>("glIsShader")(vs));  // the last detach freed it
    EXPECT_EQ(callsFrom("OGL_Compiler_DeleteShader").size(), 1u);

    // 33 shaders grow the array to 64 slots; a detached slot is reused.
    std::vector<GLuint> shaders;
    for (int i = 0; i < 33; ++i) {
        shaders.push_back(createShader(GL_FRAGMENT_SHADER));
        attach(p, shaders.back());
    }
    EXPECT_EQ(program(p)->shaderCapacity, 64u);
    EXPECT_EQ(programiv(p, GL_ATTACHED_SHADERS), 33);
    detach(p, shaders[5]);
    attach(p, shaders[5]);
    EXPECT_EQ(program(p)->attachedShaders[5], shader(shaders[5]));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // Desktop GL refuses only the same shader twice; GL ES a second shader
    // of a stage.
    const GLuint q = createProgram();
    const GLuint v1 = createShader(GL_VERTEX_SHADER), v2 = createShader(GL_VERTEX_SHADER);
    attach(q, v1);
    attach(q, v2);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    attach(q, v1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    const GLuint es = createProgram();
    attach(es, v1);
    gl->api = kApiGles2;
    implAttachShader(gl, program(es), shader(v2));
    gl->api = kApiCore;
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(programiv(es, GL_ATTACHED_SHADERS), 1);

    // The library refuses an attach: GL_OUT_OF_MEMORY and no trace of it,
    // so a later detach is refused instead of undercounting the shader.
    g_compilerScript.answers["OGL_Compiler_ProgramAttachShader"] = 0;
    const uint32_t before = shader(v2)->attachCount;
    attach(es, v2);
    EXPECT_EQ(takeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(programiv(es, GL_ATTACHED_SHADERS), 1);
    EXPECT_EQ(shader(v2)->attachCount, before);
    detach(es, v2);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(shader(v2)->attachCount, before);

    // Deleting the program detaches its shaders; a deleted one goes with it.
    deleteShader(shaders[0]);
    deleteProgram(p);
    EXPECT_FALSE(proc<PFNGLISPROGRAMPROC>("glIsProgram")(p));
    EXPECT_FALSE(proc<PFNGLISSHADERPROC>("glIsShader")(shaders[0]));
    EXPECT_TRUE(proc<PFNGLISSHADERPROC>("glIsShader")(shaders[1]));
    EXPECT_EQ(shader(shaders[1])->attachCount, 0u);
}

// The entries' checks: names, kinds, and the gate.
TEST_F(ShaderProgramTest, EntriesCheckNamesAndKinds) {
    const GLuint s = createShader(GL_VERTEX_SHADER);
    const GLuint p = createProgram();
    const struct {
        const char* what;
        std::function<void()> call;
        GLenum error;
    } cases[] = {
        {"glCreateShader of a texture target", [&] { EXPECT_EQ(createShader(GL_TEXTURE_2D), 0u); }, GL_INVALID_ENUM},
        {"glCompileShader(0)", [&] { compile(0); }, GL_INVALID_VALUE},
        {"glCompileShader of a program", [&] { compile(p); }, GL_INVALID_OPERATION},
        {"glDeleteShader(0)", [&] { deleteShader(0); }, GL_NO_ERROR},
        {"glDeleteProgram(0)", [&] { deleteProgram(0); }, GL_NO_ERROR},
        {"glDeleteShader of a name never made", [&] { deleteShader(999); }, GL_INVALID_VALUE},
        {"glAttachShader with the names swapped", [&] { attach(s, p); }, GL_INVALID_OPERATION},
        {"glDetachShader of a shader not attached", [&] { detach(p, s); }, GL_INVALID_OPERATION},
        {"glLinkProgram of a shader", [&] { link(s); }, GL_INVALID_OPERATION},
        {"glGetProgramiv of a name never made", [&] { EXPECT_EQ(programiv(999, GL_LINK_STATUS), -7); }, GL_NO_ERROR},
        {"glGetProgramiv of a shader", [&] { EXPECT_EQ(programiv(s, GL_LINK_STATUS), -7); }, GL_INVALID_OPERATION},
        {"glGetShaderiv of an unknown pname", [&] { EXPECT_EQ(shaderiv(s, GL_LINK_STATUS), -7); }, GL_INVALID_ENUM},
        {"glGetProgramiv of an unknown pname", [&] { EXPECT_EQ(programiv(p, GL_SHADER_TYPE), -7); }, GL_INVALID_ENUM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(takeError(), c.error);
    }
    EXPECT_EQ(shaderiv(s, GL_SHADER_TYPE), GL_VERTEX_SHADER);
    EXPECT_EQ(createShader(GL_COMPUTE_SHADER) != 0, true);
}

// glGetProgramiv's stage queries need a linked program with the stage while
// checking is on; with checking off they read what the last link left,
// except the tessellation mode, which is refused either way.
TEST_F(ShaderProgramTest, ProgramQueriesFollowTheGate) {
    const GLuint p = createProgram();
    program(p)->separable = 1;
    const struct {
        GLenum pname;
        GLint checking;   // answer with checking on (-7: refused)
        GLint unchecked;  // answer with checking off (-7: refused)
        GLenum error;     // recorded with checking on
    } cases[] = {
        {GL_PROGRAM_SEPARABLE, 0, 0, GL_NO_ERROR},  // never linked
        {GL_INFO_LOG_LENGTH, 0, 0, GL_NO_ERROR},
        {GL_VALIDATE_STATUS, 1, 1, GL_NO_ERROR},
        {GL_TRANSFORM_FEEDBACK_BUFFER_MODE, GL_INTERLEAVED_ATTRIBS, GL_INTERLEAVED_ATTRIBS, GL_NO_ERROR},
        {GL_GEOMETRY_VERTICES_OUT, -7, 0, GL_INVALID_OPERATION},
        {GL_GEOMETRY_INPUT_TYPE, -7, 0, GL_INVALID_OPERATION},
        {GL_TESS_GEN_SPACING, -7, GL_EQUAL, GL_INVALID_OPERATION},
        {GL_TESS_GEN_MODE, -7, -7, GL_INVALID_OPERATION},
        {GL_PROGRAM_BINARY_LENGTH, 0, 0, GL_NO_ERROR},
        {GL_SHADER_TYPE, -7, -7, GL_INVALID_ENUM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pname);
        gl->validateArguments = 1;
        EXPECT_EQ(programiv(p, c.pname), c.checking);
        EXPECT_EQ(takeError(), c.error);
        gl->validateArguments = 0;
        EXPECT_EQ(programiv(p, c.pname), c.unchecked);
        EXPECT_EQ(takeError(), c.pname == GL_TESS_GEN_MODE ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR));
    }
    gl->validateArguments = 1;
    attach(p, compiled(GL_VERTEX_SHADER));
    link(p);
    EXPECT_EQ(programiv(p, GL_PROGRAM_SEPARABLE), 1);
}

// glValidateProgram's verdicts and the texts it leaves in the log.
TEST_F(ShaderProgramTest, ValidationLeavesItsVerdictInTheLog) {
    const GLuint p = createProgram();  // 101
    attach(p, compiled(GL_VERTEX_SHADER));
    link(p);
    g_compilerScript.answers["OGL_Compiler_ValidateProgram"] = 0;
    validate(p);
    EXPECT_EQ(programiv(p, GL_VALIDATE_STATUS), 0);
    EXPECT_EQ(programLog(p), "program log");  // the library's
    g_compilerScript.answers.clear();
    validate(p);  // the default hook has no hardware code
    EXPECT_EQ(programiv(p, GL_VALIDATE_STATUS), 0);
    EXPECT_EQ(programLog(p), "Validation failed : can't creat proper hardware code!\n");
    gl->hooks.ProgramHasHardwareCode = [](GLContext*, ProgramObject*) -> intptr_t { return 1; };
    validate(p);
    EXPECT_EQ(programiv(p, GL_VALIDATE_STATUS), 1);
    EXPECT_EQ(programLog(p), "Validation successful.\n");
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

// glCreateShaderProgramv whose source does not compile: a program that is
// not linked, not separable, with the shader's log as its own.
TEST_F(ShaderProgramTest, ShaderProgramOfBadSourceCarriesTheShaderLog) {
    g_compilerScript.answers["OGL_Compiler_CompileShader"] = 0;
    const char* text = "not glsl";
    const GLuint p = proc<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv")(GL_FRAGMENT_SHADER, 1, &text);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(programiv(p, GL_LINK_STATUS), 0);
    EXPECT_EQ(program(p)->separable, 0);
    EXPECT_TRUE(callsFrom("OGL_Compiler_LinkProgram").empty());
    EXPECT_EQ(g_compilerScript.setLogs[program(p)->compilerProgram], "0:1: shader log");
    EXPECT_EQ(programiv(p, GL_ATTACHED_SHADERS), 0);
    EXPECT_EQ(callsFrom("OGL_Compiler_DeleteShader").size(), 1u);  // the shader is gone
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

// The limits record: made at every make-current, zeroed first, the flag
// bytes by API, board and version.
TEST_F(ShaderProgramTest, LimitsRecordCarriesTheContextsLimitsAndFlags) {
    initGlslCompiler(gl);
    const OglCompilerLimits& r = g_compilerScript.lastLimits;
    EXPECT_EQ(r.version, 8u);
    EXPECT_EQ(r.maxVertexAttribs, gl->limits.maxVertexAttribs);
    EXPECT_EQ(r.maxPatchVertices, gl->limits.maxPatchVertices);
    EXPECT_EQ(r.maxTextureLodBias, float(gl->limits.maxTextureLodBias));
    EXPECT_EQ(r.reserved, 0u);
    EXPECT_EQ(r.unusedFlags[0] | r.unusedFlags[1], 0);
    EXPECT_EQ(r.flagsA, 0x08);  // desktop GL

    const struct {
        int32_t api, board, major, minor;
        uint8_t a, b;
    } flags[] = {
        {kApiCore, 31, 4, 5, 0x08, 0x00},    // desktop
        {kApiCompat, 31, 2, 1, 0x08, 0x00},  // desktop
        {kApiGles2, 31, 3, 2, 0x00, 0x00},   // GL ES
        {kApiGles1, 2, 1, 1, 0x00, 0x04},    // board 2
        {kApiCore, 3, 4, 5, 0x08, 0x04},     // board 3
        {kApiCore, 5, 4, 5, 0x48, 0x02},     // board 5
        {kApiCore, 7, 2, 1, 0x48, 0x02},     // board 7, version 2
        {kApiCore, 7, 3, 3, 0x4A, 0x03},     // board 7 above version 2
        {kApiCore, 8, 2, 1, 0x48, 0x02},     // board 8, version 2
        {kApiCore, 8, 4, 5, 0x6A, 0x02},     // board 8 above version 2
        {kApiCore, 8, 3, 2, 0x62, 0x02},     // board 8, 3.2: not desktop
        {kApiCore, 9, 3, 2, 0x00, 0x00},     // board 9, 3.2
        {kApiCore, 9, 3, 3, 0x08, 0x00},     // board 9, 3.3
        {kApiCore, 22, 4, 5, 0x08, 0x08},    // board 22
        {kApiGles2, 24, 3, 2, 0x20, 0x00},   // board 24
        {kApiCore, 26, 4, 5, 0x28, 0x00},    // board 26
        {kApiCore, 28, 4, 5, 0x08, 0x10},    // board 28
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(::testing::Message()
                     << "api " << f.api << " board " << f.board << " " << f.major << "." << f.minor);
        uint8_t a = 0xFF, b = 0xFF;
        compilerLanguageFlags(f.api, f.board, f.major, f.minor, &a, &b);
        EXPECT_EQ(a, f.a);
        EXPECT_EQ(b, f.b);
    }
}

TEST(ShaderText, PassThroughTessControlFollowsThePatchSize) {
    auto* context = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    ASSERT_NE(context, nullptr);
    for (unsigned n : {3u, 32u}) {
        context->state.patch.vertices = n;
        char text[kPassThroughTessControlBytes];
        buildPassThroughTessControlShader(context, text);
        EXPECT_EQ(std::string(text), passThroughText(n));
    }
    free(context);
}

// The library's codes and the GL enums.
TEST(ShaderCodeTables, TypesPrimitivesAndTessellation) {
    // glslTypeToEnum over 0..115, in rows of the library's numbering.
    const uint32_t types[124] = {
        GL_INT,
        GL_INT_VEC2,
        GL_INT_VEC3,
        GL_INT_VEC4,
        GL_BOOL,
        GL_BOOL_VEC2,
        GL_BOOL_VEC3,
        GL_BOOL_VEC4,  // 0-7
        GL_FLOAT,
        GL_FLOAT_VEC2,
        GL_FLOAT_VEC3,
        GL_FLOAT_VEC4,
        GL_FLOAT_MAT2,
        GL_FLOAT_MAT3,
        GL_FLOAT_MAT4,  // 8-14
        GL_FLOAT_MAT2x3,
        GL_FLOAT_MAT2x4,
        GL_FLOAT_MAT3x2,
        GL_FLOAT_MAT3x4,
        GL_FLOAT_MAT4x2,
        GL_FLOAT_MAT4x3,  // 15-20
        GL_UNSIGNED_INT,
        GL_UNSIGNED_INT_VEC2,
        GL_UNSIGNED_INT_VEC3,
        GL_UNSIGNED_INT_VEC4,  // 21-24
        GL_DOUBLE,
        GL_DOUBLE_VEC2,
        GL_DOUBLE_VEC3,
        GL_DOUBLE_VEC4,
        GL_DOUBLE_MAT2,
        GL_DOUBLE_MAT3,  // 25-30
        GL_DOUBLE_MAT4,
        GL_DOUBLE_MAT2x3,
        GL_DOUBLE_MAT2x4,
        GL_DOUBLE_MAT3x2,
        GL_DOUBLE_MAT3x4,  // 31-35
        GL_DOUBLE_MAT4x2,
        GL_DOUBLE_MAT4x3,  // 36-37
        GL_SAMPLER_1D,
        GL_SAMPLER_2D,
        GL_SAMPLER_3D,
        GL_SAMPLER_CUBE,
        GL_SAMPLER_2D_RECT,  // 38-42
        GL_SAMPLER_2D_RECT_SHADOW,
        GL_SAMPLER_1D_SHADOW,
        GL_SAMPLER_2D_SHADOW,
        GL_SAMPLER_1D_ARRAY,  // 43-46
        GL_SAMPLER_2D_ARRAY,
        GL_SAMPLER_CUBE_MAP_ARRAY,
        GL_SAMPLER_1D_ARRAY_SHADOW,  // 47-49
        GL_SAMPLER_2D_ARRAY_SHADOW,
        GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW,
        GL_SAMPLER_CUBE_SHADOW,  // 50-52
        GL_SAMPLER_BUFFER,
        GL_INT_SAMPLER_1D,
        GL_INT_SAMPLER_2D,
        GL_INT_SAMPLER_3D,
        GL_INT_SAMPLER_CUBE,  // 53-57
        GL_INT_SAMPLER_2D_RECT,
        GL_INT_SAMPLER_1D_ARRAY,
        GL_INT_SAMPLER_2D_ARRAY,  // 58-60
        GL_INT_SAMPLER_CUBE_MAP_ARRAY,
        0,
        GL_INT_SAMPLER_BUFFER,  // 61-63
        GL_UNSIGNED_INT_SAMPLER_1D,
        GL_UNSIGNED_INT_SAMPLER_2D,
        GL_UNSIGNED_INT_SAMPLER_3D,  // 64-66
        GL_UNSIGNED_INT_SAMPLER_CUBE,
        GL_UNSIGNED_INT_SAMPLER_2D_RECT,
        GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,  // 67-69
        GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
        GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY,
        0,  // 70-72
        GL_UNSIGNED_INT_SAMPLER_BUFFER,
        GL_SAMPLER_2D_MULTISAMPLE,
        GL_SAMPLER_2D_MULTISAMPLE_ARRAY,  // 73-75
        GL_INT_SAMPLER_2D_MULTISAMPLE,
        GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,  // 76-77
        GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE,
        GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
        0,
        0,  // 78-81
        GL_IMAGE_1D,
        GL_IMAGE_2D,
        GL_IMAGE_3D,
        GL_IMAGE_CUBE,
        GL_IMAGE_2D_RECT,
        GL_IMAGE_1D_ARRAY,  // 82-87
        GL_IMAGE_2D_ARRAY,
        GL_IMAGE_CUBE_MAP_ARRAY,
        GL_IMAGE_2D_MULTISAMPLE,
        GL_IMAGE_2D_MULTISAMPLE_ARRAY,  // 88-91
        GL_IMAGE_BUFFER,
        GL_INT_IMAGE_1D,
        GL_INT_IMAGE_2D,
        GL_INT_IMAGE_3D,
        GL_INT_IMAGE_CUBE,  // 92-96
        GL_INT_IMAGE_2D_RECT,
        GL_INT_IMAGE_1D_ARRAY,
        GL_INT_IMAGE_2D_ARRAY,
        GL_INT_IMAGE_CUBE_MAP_ARRAY,  // 97-100
        GL_INT_IMAGE_2D_MULTISAMPLE,
        GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY,
        GL_INT_IMAGE_BUFFER,  // 101-103
        GL_UNSIGNED_INT_IMAGE_1D,
        GL_UNSIGNED_INT_IMAGE_2D,
        GL_UNSIGNED_INT_IMAGE_3D,  // 104-106
        GL_UNSIGNED_INT_IMAGE_CUBE,
        GL_UNSIGNED_INT_IMAGE_2D_RECT,
        GL_UNSIGNED_INT_IMAGE_1D_ARRAY,  // 107-109
        GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
        GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY,  // 110-111
        GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE,
        GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY,  // 112-113
        GL_UNSIGNED_INT_IMAGE_BUFFER,                // 114
        GL_INT64_ARB,
        GL_INT64_VEC2_ARB,
        GL_INT64_VEC3_ARB,
        GL_INT64_VEC4_ARB,  // 115-118
        GL_UNSIGNED_INT64_ARB,
        GL_UNSIGNED_INT64_VEC2_ARB,
        GL_UNSIGNED_INT64_VEC3_ARB,
        GL_UNSIGNED_INT64_VEC4_ARB,  // 119-122
        0,                           // 123
    };
    for (uint32_t code = 0; code < 124; ++code) EXPECT_EQ(glslTypeToEnum(code), types[code]) << code;

    // Library geometry primitives 0..11 and GL primitives 0..14.
    const uint32_t prims[12] = {0,
                                GL_LINE_STRIP,
                                GL_TRIANGLE_STRIP,
                                GL_LINES,
                                GL_LINE_LOOP,
                                GL_LINES_ADJACENCY,
                                GL_LINE_STRIP_ADJACENCY,
                                GL_TRIANGLES,
                                GL_TRIANGLE_FAN,
                                GL_TRIANGLES_ADJACENCY,
                                GL_TRIANGLE_STRIP_ADJACENCY,
                                0};
    for (uint32_t code = 0; code < 12; ++code) EXPECT_EQ(compilerPrimToGlEnum(code), prims[code]) << code;
    const uint32_t codes[15] = {0, 3, 4, 1, 7, 2, 8, 0, 0, 0, 5, 6, 9, 10, 0};
    for (uint32_t prim = 0; prim < 15; ++prim) EXPECT_EQ(glPrimToCompilerPrim(prim), codes[prim]) << prim;

    // Tessellation fields 0..4: mode, spacing, vertex order, point mode.
    const uint32_t tess[5][4] = {
        {0, GL_EQUAL, GL_CCW, 0},
        {GL_QUADS, GL_EQUAL, GL_CW, GL_POINT},
        {GL_TRIANGLES, GL_FRACTIONAL_ODD, GL_CCW, 0},
        {GL_ISOLINES, GL_FRACTIONAL_EVEN, 0, 0},
        {0, 0, 0, 0},
    };
    for (uint32_t v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(tessModeToEnum(v), tess[v][0]);
        EXPECT_EQ(tessSpacingToEnum(v), tess[v][1]);
        EXPECT_EQ(tessVertexOrderToEnum(v), tess[v][2]);
        EXPECT_EQ(tessPointModeToEnum(v), tess[v][3]);
    }
}

}  // namespace
