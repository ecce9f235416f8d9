// The first draw of an application with GLSL, through libgbm and EGL on the
// simulated machine, with the GLSL front end and the shader back end: a
// vertex shader transforming by a uniform mat4 and a fragment shader writing
// a uniform vec4, compiled, linked and made current, the uniforms written,
// a vertex array over one buffer and glDrawArrays. The GPU's submissions
// hold both stages' code, the uniform values in the stages' constant
// registers, the vertex buffer and the draw packet; a draw after one
// uniform changed sends that uniform alone. The same in a GL ES 3.2
// context with a "#version 300 es" pair, and in a GL ES 2.0 context with a
// "#version 100" pair whose attribute is found by name; a program the back
// end refuses fails its link.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/services/mm.h"
#include "core/services/options_block.h"
#include "core/services/scm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/stm_shader.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::Words;

constexpr uint32_t kVertexCodeCommand = 0x91800000;
constexpr uint32_t kFragmentCodeCommand = 0x94804000;
constexpr uint32_t kVertexConstantBlock = 3;
constexpr uint32_t kPixelConstantBlock = 9;
const Words kDrawPacket = {0x70000640,  // opcode 7, triangles (3 << 9), starts
                           1,           // one draw
                           3, 0};       // three vertices from vertex 0

struct ShaderPair {
    const char* vertex;
    const char* fragment;
};

constexpr ShaderPair kCore = {
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform mat4 transform;\n"
    "void main() { gl_Position = transform * position; }\n",
    "#version 450 core\n"
    "uniform vec4 colour;\n"
    "layout(location = 0) out vec4 fragColour;\n"
    "void main() { fragColour = colour; }\n"};

constexpr ShaderPair kEs = {
    "#version 300 es\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform mat4 transform;\n"
    "void main() { gl_Position = transform * position; }\n",
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 colour;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = colour; }\n"};

// The GL commands the tests call, as an application gets them.
struct Gl : dritest::VertexArrayProcs {
    PFNGLCREATESHADERPROC createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLGETSHADERIVPROC getShaderiv = glProcOf<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    PFNGLCREATEPROGRAMPROC createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation = glProcOf<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv = glProcOf<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
    PFNGLUNIFORM4FPROC uniform4f = glProcOf<PFNGLUNIFORM4FPROC>("glUniform4f");
    PFNGLGETATTRIBLOCATIONPROC attribLocation = glProcOf<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = createShader(type);
        shaderSource(s, 1, &text, nullptr);
        compileShader(s);
        GLint ok = 0;
        getShaderiv(s, GL_COMPILE_STATUS, &ok);
        return ok ? s : 0;
    }
    // A linked program of the pair; 0 when a step failed.
    GLuint program(const ShaderPair& pair) const {
        const GLuint vs = shader(GL_VERTEX_SHADER, pair.vertex);
        const GLuint fs = shader(GL_FRAGMENT_SHADER, pair.fragment);
        if (!vs || !fs) return 0;
        const GLuint p = createProgram();
        attachShader(p, vs);
        attachShader(p, fs);
        linkProgram(p);
        GLint ok = 0;
        getProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

uint32_t handleOf(const RM_RESOURCE_V7Q* resource) {
    return resource && resource->pAllocation ? mmGetKMHandle(resource->pAllocation->hAllocation) : 0;
}
bool lists(const SimGpuSubmission& s, uint32_t handle) {
    for (uint32_t i = 0; i < s.allocationCount; ++i)
        if (s.allocations[i].hAllocation == handle) return true;
    return false;
}

HwShader* stageShader(GLContext* gl, GLuint name, uint32_t stage) {
    const ProgramObject* program = programLookup(gl, name);
    HwProgram* record = program ? hwProgramOf(program) : nullptr;
    return record ? hwProgramShader(record, stage) : nullptr;
}

uint32_t handleOfBuffer(GLContext* gl, GLuint name) {
    const BufferObject* b = bufferLookup(gl, name);
    const auto* hw = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    return hw && hw->resource ? handleOf(hw->resource->resource) : 0;
}

// The submissions hold both of the program's stages (the code-change
// command and the code buffers) and, in one of them, the draw packet with
// the vertex buffer listed: that one, or null.
const SimGpuSubmission* stagesAndDrawSent(GLContext* gl, GLuint program, GLuint vertices, const dritest::Sent& sent) {
    const HwShader* vs = stageShader(gl, program, kHwStageVertex);
    const HwShader* fs = stageShader(gl, program, kHwStageFragment);
    if (!(vs && vs->instance && fs && fs->instance)) {
        ADD_FAILURE() << "the program has no code for both stages";
        return nullptr;
    }
    const Words all = sent.words();
    const auto listed = sent.allocations();
    for (const auto& stage : {std::make_pair(vs, kVertexCodeCommand), std::make_pair(fs, kFragmentCodeCommand)}) {
        EXPECT_GE(std::count(all.begin(), all.end(), stage.second), 1);
        EXPECT_EQ(listed.count(handleOf(stage.first->instance->pCodeResource)), 1u);
        EXPECT_GT(stage.first->instance->desc.codeSize, 0u);
    }
    const SimGpuSubmission* draw = dritest::holding(sent, kDrawPacket);
    if (!draw) {
        ADD_FAILURE() << "no submission holds the draw packet";
        return nullptr;
    }
    EXPECT_TRUE(lists(*draw, handleOfBuffer(gl, vertices)));
    return draw;
}

// The constant register of a uniform's first row in a stage: its storage
// row, the front end keeping every uniform in storage slot 0.
uint32_t uniformRegister(GLContext* gl, GLuint name, const char* uniform, uint32_t stage) {
    const ProgramLinkInfo* info = programLookup(gl, name)->linkInfo;
    for (uint32_t i = 0; i < info->uniformCount; ++i)
        if (strcmp(info->uniforms[i].name, uniform) == 0) return info->uniforms[i].stageStartComponent[stage] / 4;
    return ~0u;
}

class GlslFirstDrawEgl : public dritest::EglSessionTest, public ::testing::WithParamInterface<int> {};

// The whole road, in a core (parameter 0) and a GL ES 3.2 context (1).
TEST_P(GlslFirstDrawEgl, BothStagesTheirUniformsAndTheDrawReachTheGpu) {
    const bool es = GetParam() == 1;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(es ? dritest::kEglEs32 : dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const uint32_t start = simGpuSubmissionCount();

    const GLuint vertices = g.triangle();
    const GLuint program = g.program(es ? kEs : kCore);
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    const GLint transform = g.uniformLocation(program, "transform");
    const GLint colour = g.uniformLocation(program, "colour");
    ASSERT_GE(transform, 0);
    ASSERT_GE(colour, 0);
    const GLfloat matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
    g.uniformMatrix4fv(transform, 1, GL_FALSE, matrix);
    g.uniform4f(colour, 1, 0.5f, 0, 1);
    g.viewport(0, 0, 64, 32);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const dritest::Sent sent = dritest::sentSince(start);
    const SimGpuSubmission* draw = stagesAndDrawSent(gl, program, vertices, sent);
    ASSERT_NE(draw, nullptr);
    const int64_t packet = dritest::findWords(*draw, kDrawPacket);
    // The matrix's four columns in the vertex stage's registers, the colour
    // in the pixel stage's, before the packet.
    const uint32_t first = uniformRegister(gl, program, "transform", 0);
    for (uint32_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(dritest::constantAt(*draw, kVertexConstantBlock, first + c, packet),
                  dritest::floats({matrix[4 * c], matrix[4 * c + 1], matrix[4 * c + 2], matrix[4 * c + 3]}));
    }
    const uint32_t colourRegister = uniformRegister(gl, program, "colour", 1);
    EXPECT_EQ(dritest::constantAt(*draw, kPixelConstantBlock, colourRegister, packet),
              dritest::floats({1, 0.5f, 0, 1}));

    // A new colour: the next draw sends it and no vertex-stage constant.
    g.uniform4f(colour, 0, 0, 1, 1);
    const uint32_t mark = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.flush();
    const dritest::Sent again = dritest::sentSince(mark);
    draw = dritest::holding(again, kDrawPacket);
    ASSERT_NE(draw, nullptr);
    const int64_t second = dritest::findWords(*draw, kDrawPacket);
    EXPECT_EQ(dritest::constantAt(*draw, kPixelConstantBlock, colourRegister, second), dritest::floats({0, 0, 1, 1}));
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_TRUE(dritest::constantAt(*draw, kVertexConstantBlock, first + c, second).empty());
}

INSTANTIATE_TEST_SUITE_P(CoreAndEs, GlslFirstDrawEgl, ::testing::Values(0, 1));

// GL ES 3.1's separate programs: a vertex and a fragment program made with
// glCreateShaderProgramv and bound to one pipeline draw with the code the
// pipeline merges them into, the vertex program's uniform in the vertex
// stage's registers.
using GlslPipelineDrawEgl = dritest::EglSessionTest;

TEST_F(GlslPipelineDrawEgl, TwoSeparableProgramsOfOnePipelineDraw) {
    dritest::EglWindow window(*session);
    const dritest::EglApi es31{
        "GL ES 3.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1}};
    ASSERT_TRUE(window.open(es31));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    auto shaderProgram = glProcOf<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv");
    auto genPipelines = glProcOf<PFNGLGENPROGRAMPIPELINESPROC>("glGenProgramPipelines");
    auto bindPipeline = glProcOf<PFNGLBINDPROGRAMPIPELINEPROC>("glBindProgramPipeline");
    auto useStages = glProcOf<PFNGLUSEPROGRAMSTAGESPROC>("glUseProgramStages");
    auto programUniform4f = glProcOf<PFNGLPROGRAMUNIFORM4FPROC>("glProgramUniform4f");
    ASSERT_TRUE(shaderProgram && genPipelines && bindPipeline && useStages && programUniform4f);
    constexpr const char* kVertex =
        "#version 310 es\n"
        "layout(location = 0) in vec4 position;\n"
        "uniform vec4 offset;\n"
        "void main() { gl_Position = position + offset; }\n";
    constexpr const char* kFragment =
        "#version 310 es\n"
        "precision mediump float;\n"
        "layout(location = 0) out vec4 fragColour;\n"
        "uniform vec4 tint;\n"
        "void main() { fragColour = tint; }\n";
    const uint32_t start = simGpuSubmissionCount();
    const GLuint vertices = g.triangle();
    const GLuint vertex = shaderProgram(GL_VERTEX_SHADER, 1, &kVertex);
    const GLuint fragment = shaderProgram(GL_FRAGMENT_SHADER, 1, &kFragment);
    GLint linked[2] = {};
    g.getProgramiv(vertex, GL_LINK_STATUS, &linked[0]);
    g.getProgramiv(fragment, GL_LINK_STATUS, &linked[1]);
    ASSERT_TRUE(linked[0] && linked[1]);
    GLuint pipeline = 0;
    genPipelines(1, &pipeline);
    useStages(pipeline, GL_VERTEX_SHADER_BIT, vertex);
    useStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
    bindPipeline(pipeline);
    programUniform4f(vertex, g.uniformLocation(vertex, "offset"), 0.5f, 0, 0, 0);
    programUniform4f(fragment, g.uniformLocation(fragment, "tint"), 0, 1, 0.5f, 1);
    g.viewport(0, 0, 64, 32);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    // The pipeline's draws run the program it merges the two stages into.
    const ProgramPipelineObject* bound = boundPipeline(gl);
    ASSERT_TRUE(bound && !bound->usesSingleProgram && bound->mergedProgramName);
    const GLuint merged = bound->mergedProgramName;
    const dritest::Sent sent = dritest::sentSince(start);
    const SimGpuSubmission* draw = stagesAndDrawSent(gl, merged, vertices, sent);
    ASSERT_NE(draw, nullptr);
    const int64_t packet = dritest::findWords(*draw, kDrawPacket);
    EXPECT_EQ(dritest::constantAt(*draw, kVertexConstantBlock, uniformRegister(gl, merged, "offset", 0), packet),
              dritest::floats({0.5f, 0, 0, 0}));
    // Each stage reads its uniforms where the program owning their storage
    // keeps them, whatever the other stage declares.
    const uint32_t tint = uniformRegister(gl, merged, "tint", 1);
    EXPECT_EQ(tint, uniformRegister(gl, fragment, "tint", 1));
    EXPECT_EQ(dritest::constantAt(*draw, kPixelConstantBlock, tint, packet), dritest::floats({0, 1, 0.5f, 1}));
}

// A stage program linked again is a new stage: the pipeline's next draw
// links its merged program again, and a draw with no stage linked anew
// reuses what was built. Each link of a program counts once.
TEST_F(GlslPipelineDrawEgl, AStageProgramLinkedAgainIsMergedAgainAtTheNextDraw) {
    dritest::EglWindow window(*session);
    const dritest::EglApi es31{
        "GL ES 3.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1}};
    ASSERT_TRUE(window.open(es31));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    auto genPipelines = glProcOf<PFNGLGENPROGRAMPIPELINESPROC>("glGenProgramPipelines");
    auto bindPipeline = glProcOf<PFNGLBINDPROGRAMPIPELINEPROC>("glBindProgramPipeline");
    auto useStages = glProcOf<PFNGLUSEPROGRAMSTAGESPROC>("glUseProgramStages");
    auto programParameteri = glProcOf<PFNGLPROGRAMPARAMETERIPROC>("glProgramParameteri");
    ASSERT_TRUE(genPipelines && bindPipeline && useStages && programParameteri);
    constexpr const char* kVertex =
        "#version 310 es\n"
        "layout(location = 0) in vec4 position;\n"
        "void main() { gl_Position = position; }\n";
    constexpr const char* kFragment =
        "#version 310 es\n"
        "precision mediump float;\n"
        "layout(location = 0) out vec4 fragColour;\n"
        "void main() { fragColour = vec4(1.0); }\n";
    // Separable programs that keep their shaders, so that they link again.
    auto separable = [&](GLenum type, const char* text) {
        const GLuint shader = g.shader(type, text);
        const GLuint program = g.createProgram();
        programParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
        g.attachShader(program, shader);
        g.linkProgram(program);
        GLint ok = 0;
        g.getProgramiv(program, GL_LINK_STATUS, &ok);
        return ok ? program : 0u;
    };
    g.triangle();
    const GLuint vertex = separable(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = separable(GL_FRAGMENT_SHADER, kFragment);
    ASSERT_TRUE(vertex && fragment);
    const ProgramObject* vertexRecord = programLookup(gl, vertex);
    ASSERT_NE(vertexRecord, nullptr);
    EXPECT_EQ(vertexRecord->linkCount, 1u);
    GLuint pipeline = 0;
    genPipelines(1, &pipeline);
    useStages(pipeline, GL_VERTEX_SHADER_BIT, vertex);
    useStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
    bindPipeline(pipeline);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    const ProgramPipelineObject* bound = boundPipeline(gl);
    ASSERT_TRUE(bound && !bound->usesSingleProgram && bound->mergedProgram);
    const ProgramObject* merged = bound->mergedProgram;
    EXPECT_EQ(merged->linkCount, 1u);
    struct Step {
        const char* what;
        bool relinkVertex;
        uint32_t vertexLinks, mergedLinks;
    };
    const Step steps[] = {
        {"a draw with no stage linked again", false, 1, 1},
        {"the vertex program linked again", true, 2, 2},
        {"a draw after it", false, 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.relinkVertex) g.linkProgram(vertex);
        g.drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(vertexRecord->linkCount, step.vertexLinks);
        EXPECT_EQ(bound->seenLinkCount[kStageVertex], step.vertexLinks);
        EXPECT_EQ(merged->linkCount, step.mergedLinks);
    }
    ASSERT_TRUE(window.swap());
}

// GL ES 2.0's own road: a "#version 100" pair, the attribute found by name
// and fed from a buffer through the default vertex array, one uniform.
constexpr ShaderPair kEs100 = {
    "#version 100\n"
    "attribute vec4 position;\n"
    "void main() { gl_Position = position; }\n",
    "#version 100\n"
    "precision mediump float;\n"
    "uniform vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n"};

using GlslEs2FirstDrawEgl = dritest::EglSessionTest;

TEST_F(GlslEs2FirstDrawEgl, AVersion100ProgramDrawsFromABufferThroughTheDefaultVertexArray) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglEs20));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->major, 2);
    const Gl g;
    const uint32_t start = simGpuSubmissionCount();

    const GLuint program = g.program(kEs100);
    ASSERT_NE(program, 0u);
    const GLint position = g.attribLocation(program, "position");
    ASSERT_GE(position, 0);
    const GLfloat corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    GLuint vertices = 0;
    g.genBuffers(1, &vertices);
    g.bindBuffer(GL_ARRAY_BUFFER, vertices);
    g.bufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    g.attribPointer(GLuint(position), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(GLuint(position));
    g.useProgram(program);
    const GLint colour = g.uniformLocation(program, "colour");
    ASSERT_GE(colour, 0);
    g.uniform4f(colour, 0.25f, 0.5f, 0.75f, 1);
    g.viewport(0, 0, 64, 32);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const dritest::Sent sent = dritest::sentSince(start);
    const SimGpuSubmission* draw = stagesAndDrawSent(gl, program, vertices, sent);
    ASSERT_NE(draw, nullptr);
    const int64_t packet = dritest::findWords(*draw, kDrawPacket);
    EXPECT_EQ(dritest::constantAt(*draw, kPixelConstantBlock, uniformRegister(gl, program, "colour", 1), packet),
              dritest::floats({0.25f, 0.5f, 0.75f, 1}));
}

}  // namespace

namespace {

// The client record GL hands the back end carries the settings' option word
// and bytes: with the defaults the back end writes the issue delays, and the
// stages' final code has DEC fields (bits 61-63 of
// a code word's low half): 1 where the next word may issue at once, 0 where
// the word waits a cycle for a result. Each stage has a chain of
// fixed-latency steps with nothing between them that the schedulers could
// put in the gap (results of the long-latency units are waited for by CHECK
// words, not by delays, and independent work may hide every delay), so some
// word must wait.
constexpr ShaderPair kDependent = {
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform mat4 transform;\n"
    "void main() { vec4 p = transform * position; gl_Position = p * inversesqrt(dot(p, p)); }\n",
    "#version 450 core\n"
    "uniform vec4 colour;\n"
    "layout(location = 0) out vec4 fragColour;\n"
    "void main() {\n"
    "    float s = colour.x * colour.y + colour.z;\n"
    "    s = s * s + colour.w;\n"
    "    s = s * s - colour.x;\n"
    "    vec4 c = colour / colour.w;\n"
    "    fragColour = pow(abs(c), vec4(2.2)) + vec4(normalize(c.xyz), 1.0) + s * s;\n"
    "}\n"};

struct DelayWords {
    uint32_t words = 0, withDec = 0;
};

DelayWords delayWordsOf(const STM_SHADER_INSTANCE_V7Q* s) {
    DelayWords d;
    const auto* code = static_cast<const uint8_t*>(s->desc.code);
    for (uint64_t k = 0; code && k + 16 <= s->desc.codeSize; k += 16) {
        uint64_t lo;
        std::memcpy(&lo, code + k, 8);
        ++d.words;
        if (lo >> 61) ++d.withDec;
    }
    return d;
}

// The machine of the test with the low half of the option word set to a
// value of the test's (dead-code elimination, bit 4), as a user sets it.
class GlslDefaultOptionsEgl : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        const char* was = std::getenv(kSetting);
        hadSetting = was != nullptr;
        if (was) kept = was;
        setenv(kSetting, "16", 1);
        EglSessionTest::SetUp();
    }
    void TearDown() override {
        EglSessionTest::TearDown();
        if (hadSetting)
            setenv(kSetting, kept.c_str(), 1);
        else
            unsetenv(kSetting);
    }
    static constexpr const char* kSetting = "QVDW_Compiler_Opt_L";
    std::string kept;
    bool hadSetting = false;
};

TEST_F(GlslDefaultOptionsEgl, TheSettingsReachTheBackEndAndItWritesIssueDelays) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->scmClient.optionWord, compilerOptionWord(hw->part.server.options));
    EXPECT_EQ(hw->scmClient.optionWord, 16 | (kCompilerOptionDefault & ~0xFFFFFFFFull));
    EXPECT_EQ(hw->scmClient.optionValues[SCM_OPTION_ISSUE_DELAYS], 1u);
    EXPECT_EQ(hw->scmClient.optionValues[SCM_OPTION_HW_DEPENDENCY_CHECK], 0u);

    const Gl g;
    g.triangle();
    const GLuint program = g.program(kDependent);
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    g.viewport(0, 0, 64, 32);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());
    for (const uint32_t stage : {kHwStageVertex, kHwStageFragment}) {
        SCOPED_TRACE(stage);
        const HwShader* shader = stageShader(gl, program, stage);
        ASSERT_TRUE(shader && shader->instance);
        const DelayWords d = delayWordsOf(shader->instance);
        EXPECT_GT(d.words, 0u);
        EXPECT_GT(d.withDec, 0u) << "no DEC field in " << d.words << " code words";
        EXPECT_LT(d.withDec, d.words) << "no word waits for a result";
    }
}

}  // namespace

namespace {

// Accepted by the front end, once refused by the back end, which kept no
// array in private memory: a local array too large for the registers, read
// at an index known only at run time. The GLSL library now picks such
// elements behind tests of the index, so the back end takes the program
// and spills to private memory, which the simulated GPU does not carry out
// yet; the test waits for a program the back end still refuses.
constexpr ShaderPair kPrivateArray = {
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform int k;\n"
    "void main() {\n"
    "    float a[512];\n"
    "    for (int i = 0; i < 512; ++i) a[i] = float(i);\n"
    "    gl_Position = position * a[k];\n"
    "}\n",
    kCore.fragment};

using GlslRefusedEgl = dritest::EglSessionTest;

// A program the back end refuses fails its link (the back end's refusal is
// its log), so no draw of it reaches the GPU.
TEST_F(GlslRefusedEgl, DISABLED_AProgramTheBackEndRefusesFailsItsLink) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    EXPECT_EQ(g.program(kPrivateArray), 0u);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

}  // namespace
