// The simulated GPU spreads the vertices of a large draw over host threads:
// what a GL 4.5 core application captures with transform feedback from
// 3,000 points whose vertex code loops a different number of times for
// each vertex is, word for word, what the one-thread road captures, with
// the same instructions counted, also where the first vertex loops not at
// all. Code that writes memory keeps its vertices on one thread.
#include <GL/glcorearb.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr int kPoints = 3000;

// A loop of 40 to 103 steps a vertex, mixing its position into a value
// whose every bit shows a step run out of order or twice.
constexpr const char* kLooping =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "out vec4 mixed;\n"
    "void main() {\n"
    "  float a = position.x, b = position.y;\n"
    "  int steps = 40 + (gl_VertexID * 7) % 64;\n"
    "  for (int i = 0; i < steps; ++i) {\n"
    "    a = a * 0.75 + b * 0.5 + float(i) * 0.125;\n"
    "    b = b * 0.5 - a * 0.25;\n"
    "  }\n"
    "  gl_Position = position;\n"
    "  mixed = vec4(a, b, position.z, float(steps));\n"
    "}\n";
// The same loop, but the first vertex runs none of it: what the first
// vertex costs says nothing of the others.
constexpr const char* kLoopingAfterTheFirst =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "out vec4 mixed;\n"
    "void main() {\n"
    "  float a = position.x, b = position.y;\n"
    "  int steps = gl_VertexID == 0 ? 0 : 40 + (gl_VertexID * 7) % 64;\n"
    "  for (int i = 0; i < steps; ++i) {\n"
    "    a = a * 0.75 + b * 0.5 + float(i) * 0.125;\n"
    "    b = b * 0.5 - a * 0.25;\n"
    "  }\n"
    "  gl_Position = position;\n"
    "  mixed = vec4(a, b, position.z, float(steps));\n"
    "}\n";
// The same with a store into a storage buffer every vertex reaches.
constexpr const char* kStoring =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "layout(std430, binding = 0) buffer Last { uint last[]; };\n"
    "out vec4 mixed;\n"
    "void main() {\n"
    "  float a = position.x, b = position.y;\n"
    "  for (int i = 0; i < 60; ++i) {\n"
    "    a = a * 0.75 + b * 0.5 + float(i) * 0.125;\n"
    "    b = b * 0.5 - a * 0.25;\n"
    "  }\n"
    "  last[gl_VertexID % 4] = uint(gl_VertexID);\n"
    "  gl_Position = position;\n"
    "  mixed = vec4(a, b, position.z, 60.0);\n"
    "}\n";
constexpr const char* kFragment =
    "#version 450 core\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = vec4(1.0); }\n";

struct Gl : dritest::VertexArrayProcs {
    PFNGLCREATESHADERPROC createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC transformFeedbackVaryings =
        glProcOf<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
    PFNGLBINDBUFFERBASEPROC bindBufferBase = glProcOf<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
    PFNGLBEGINTRANSFORMFEEDBACKPROC begin = glProcOf<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback");
    PFNGLENDTRANSFORMFEEDBACKPROC end = glProcOf<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback");
    PFNGLFINISHPROC finish = glProcOf<PFNGLFINISHPROC>("glFinish");
    PFNGLENABLEPROC enable = glProcOf<PFNGLENABLEPROC>("glEnable");
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = glProcOf<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = createShader(type);
        shaderSource(s, 1, &text, nullptr);
        compileShader(s);
        return s;
    }
    // The pair linked, capturing "mixed".
    GLuint program(const char* vertex) const {
        const GLuint p = createProgram();
        attachShader(p, shader(GL_VERTEX_SHADER, vertex));
        attachShader(p, shader(GL_FRAGMENT_SHADER, kFragment));
        const char* const captured[] = {"mixed"};
        transformFeedbackVaryings(p, 1, captured, GL_INTERLEAVED_ATTRIBS);
        linkProgram(p);
        GLint ok = 0;
        getProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

class VertexSpreadEgl : public dritest::EglSessionTest {
protected:
    void TearDown() override {
        simGpuSetThreads(0);
        EglSessionTest::TearDown();
    }
};

struct Captured {
    std::vector<float> values;
    uint64_t instructions = 0;
    bool spread = false;
};

TEST_F(VertexSpreadEgl, VerticesOverSeveralThreadsCaptureTheOneThreadWords) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    std::vector<float> positions(4 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        positions[4 * i] = float(i % 61) / 61.0f - 0.5f;
        positions[4 * i + 1] = float(i % 37) / 37.0f - 0.5f;
        positions[4 * i + 2] = float(i % 11) / 22.0f;
        positions[4 * i + 3] = 1.0f;
    }
    g.buffer(GL_ARRAY_BUFFER, positions.data(), GLsizeiptr(positions.size() * 4));
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    const GLuint captured = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 16 * kPoints);
    const GLuint storage = g.buffer(GL_SHADER_STORAGE_BUFFER, nullptr, 16);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captured);
    g.bindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, storage);
    // The points' pixels would spread on their own: only the vertices run.
    g.enable(GL_RASTERIZER_DISCARD);
    auto capture = [&](GLuint program, uint32_t threads) {
        simGpuSetThreads(threads);
        g.useProgram(program);
        const uint64_t instructions = simGpuExecutedInstructions(), spread = simGpuSpreadRuns();
        g.begin(GL_POINTS);
        g.drawArrays(GL_POINTS, 0, kPoints);
        g.end();
        g.finish();
        Captured c;
        c.instructions = simGpuExecutedInstructions() - instructions;
        c.spread = simGpuSpreadRuns() != spread;
        c.values.assign(4 * kPoints, -1.0f);
        g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 16 * kPoints, c.values.data());
        return c;
    };
    struct Case {
        const char* name;
        const char* vertex;
        bool spreads;
    } cases[] = {{"a loop per vertex", kLooping, true},
                 {"a loop per vertex but the first", kLoopingAfterTheFirst, true},
                 {"a store every vertex makes", kStoring, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint program = g.program(c.vertex);
        ASSERT_NE(program, 0u);
        const Captured one = capture(program, 1);
        const Captured four = capture(program, 4);
        ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        EXPECT_FALSE(one.spread);
        EXPECT_EQ(four.spread, c.spreads);
        EXPECT_GT(one.instructions, 40ull * kPoints);
        EXPECT_EQ(four.instructions, one.instructions);
        EXPECT_NE(one.values[4 * (kPoints - 1)], -1.0f) << "every point is captured";
        EXPECT_EQ(std::memcmp(one.values.data(), four.values.data(), 16 * kPoints), 0);
    }
}

}  // namespace
