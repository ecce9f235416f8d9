// Instances whose vertices are all alike, through libgbm and EGL with the
// GLSL front end, the shader back end and the simulated GPU drawing: each
// instance draws over the one before it, so what the window holds and what
// an occlusion query counts are those of every instance drawn in turn,
// whether the draw overwrites (opaque colour), blends, takes a logic
// operation or counts in memory from its pixel code.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glDrawArraysInstanced);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform4f);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glLogicOp);
    GL_PROC1(glGenQueries);
    GL_PROC1(glDeleteQueries);
    GL_PROC1(glBeginQuery);
    GL_PROC1(glEndQuery);
    GL_PROC1(glGetQueryObjectuiv);
    GL_PROC1(glGetBufferSubData);
};

class InstanceRepeatEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    int red() {
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }
};

const char* const kVertex =
    "#version 420\n"
    "layout(location = 0) in vec2 corner;\n"
    "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 420\n"
    "uniform vec4 colour;\n"
    "out vec4 o;\n"
    "void main() { o = colour; }\n";
const char* const kCountingFragment =
    "#version 420\n"
    "layout(binding = 0, offset = 0) uniform atomic_uint drawn;\n"
    "uniform vec4 colour;\n"
    "out vec4 o;\n"
    "void main() { atomicCounterIncrement(drawn); o = colour; }\n";

TEST_F(InstanceRepeatEgl, AlikeInstancesDrawAsEachDrawnInTurn) {
    const float corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof corners, corners);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const uint32_t zero = 0;
    const GLuint counter = g->buffer(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, &zero);
    g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counter);
    const struct {
        const char* what;
        const char* fragment;
        GLsizei instances;
        std::function<void(Gl&)> on, off;
        int red;
    } cases[] = {
        {"opaque", kFragment, 5, [](Gl&) {}, [](Gl&) {}, 51},
        {"added", kFragment, 3,
         [](Gl& gl) {
             gl.glEnable(GL_BLEND);
             gl.glBlendFunc(GL_ONE, GL_ONE);
         },
         [](Gl& gl) { gl.glDisable(GL_BLEND); }, 153},
        {"xor", kFragment, 2,
         [](Gl& gl) {
             gl.glEnable(GL_COLOR_LOGIC_OP);
             gl.glLogicOp(GL_XOR);
         },
         [](Gl& gl) { gl.glDisable(GL_COLOR_LOGIC_OP); }, 0},
        {"counted in memory", kCountingFragment, 4, [](Gl&) {}, [](Gl&) {}, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint program = g->program(kVertex, c.fragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        g->glUniform4f(g->glGetUniformLocation(program, "colour"), 0.2f, 0.0f, 0.0f, 1.0f);
        g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
        g->glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, &zero, GL_DYNAMIC_DRAW);
        g->glClear(GL_COLOR_BUFFER_BIT);
        c.on(*g);
        GLuint query = 0;
        g->glGenQueries(1, &query);
        g->glBeginQuery(GL_SAMPLES_PASSED, query);
        g->glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, c.instances);
        g->glEndQuery(GL_SAMPLES_PASSED);
        c.off(*g);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        GLuint passed = 0;
        g->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
        g->glDeleteQueries(1, &query);
        EXPECT_EQ(passed, GLuint(c.instances * kWidth * kHeight));
        EXPECT_EQ(red(), c.red);
        if (c.fragment == kCountingFragment) {
            uint32_t drawn = 0;
            g->glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof drawn, &drawn);
            EXPECT_EQ(drawn, uint32_t(c.instances * kWidth * kHeight));
        }
    }
}

}  // namespace
