// The rows of uniform storage a stage's code reads directly, through the
// GLSL front end, the driver's uniform writes and the simulated GPU: plain
// scalars of a stage whose uniforms, one a row, would pass those rows share
// rows and read the values written to them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 4, kHeight = 4;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1f);
    GL_PROC1(glUniform1ui);
    GL_PROC1(glUniform4f);
};

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

class UniformRowsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    GLint at(GLuint p, const char* name) {
        const GLint l = g->glGetUniformLocation(p, name);
        EXPECT_GE(l, 0) << name;
        return l;
    }
};

// 250 vec4 rows and seven scalars: 257 rows one a row, 252 with the scalars
// four to a row. Each scalar reads its own value, and so does the array's
// last element at a run-time index.
TEST_F(UniformRowsEgl, ScalarsShareRowsWhereTheStageWouldPassItsRows) {
    const char* const fragment =
        "#version 400 core\n"
        "uniform vec4 big[250];\n"
        "uniform float a, b, c;\n"
        "uniform int k;\n"
        "uniform uint u;\n"
        "uniform bool on;\n"
        "uniform float d;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "    colour = vec4(a + b + (on ? 2.0 : 0.0), c * float(u), big[k].y + d, 255.0) / 255.0;\n"
        "}\n";
    const GLuint p = g->program(kVertex, fragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    g->glUniform1f(at(p, "a"), 10.0f);
    g->glUniform1f(at(p, "b"), 20.0f);
    g->glUniform1f(at(p, "c"), 7.0f);
    g->glUniform1i(at(p, "k"), 249);
    g->glUniform1ui(at(p, "u"), 9u);
    g->glUniform1i(at(p, "on"), 1);
    g->glUniform1f(at(p, "d"), 100.0f);
    g->glUniform4f(at(p, "big[249]"), 0.0f, 55.0f, 0.0f, 0.0f);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    uint8_t px[4] = {};
    g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{32, 63, 155}));
}

}  // namespace
