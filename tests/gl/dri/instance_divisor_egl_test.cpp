// Instanced arrays through libgbm and EGL with the GLSL front end, the shader
// back end and the simulated GPU drawing: an attribute's divisor changed
// between two draws, nothing else changed, steps the attribute by the new
// divisor (the second draw must not keep the streams of the first).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 64, kHeight = 16, kInstances = 4;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glVertexAttribDivisor);
    GL_PROC1(glDrawArraysInstanced);
    GL_PROC1(glVertexBindingDivisor);
};

class InstanceDivisorEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    // The red channel of each instance's square: instance i covers the i-th
    // quarter of the window.
    std::vector<int> reds() {
        std::vector<int> out;
        for (int i = 0; i < kInstances; ++i) {
            uint8_t rgba[4] = {};
            g->glReadPixels(kWidth / kInstances * i + kWidth / kInstances / 2, kHeight / 2, 1, 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, rgba);
            out.push_back(rgba[0]);
        }
        return out;
    }
};

TEST_F(InstanceDivisorEgl, AChangedDivisorStepsTheAttributeAnew) {
    const GLuint program = g->program(
        "#version 330\n"
        "layout(location = 0) in vec2 corner;\n"
        "layout(location = 1) in float shade;\n"
        "out float s;\n"
        "void main() {\n"
        "  s = shade;\n"
        "  gl_Position = vec4((corner.x + float(gl_InstanceID)) * 0.5 - 1.0, corner.y, 0.0, 1.0);\n"
        "}\n",
        "#version 330\n"
        "in float s;\n"
        "out vec4 o;\n"
        "void main() { o = vec4(s, 0.0, 0.0, 1.0); }\n");
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const float corners[] = {0.0f, -1.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof corners, corners);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    // Shades 0.2, 0.4, 0.6, 0.8 by the attribute's element.
    const float shades[] = {0.2f, 0.4f, 0.6f, 0.8f};
    g->buffer(GL_ARRAY_BUFFER, sizeof shades, shades);
    g->glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(1);
    const struct {
        GLuint divisor;
        bool byBinding;  // set through the binding point rather than the attribute
        std::vector<int> expected;
    } draws[] = {
        {1, false, {51, 102, 153, 204}}, {2, false, {51, 51, 102, 102}}, {3, false, {51, 51, 51, 102}},
        {1, true, {51, 102, 153, 204}},  {4, true, {51, 51, 51, 51}},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(testing::Message() << "divisor " << d.divisor << (d.byBinding ? " of the binding" : ""));
        if (d.byBinding)
            g->glVertexBindingDivisor(1, d.divisor);
        else
            g->glVertexAttribDivisor(1, d.divisor);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, kInstances);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        EXPECT_EQ(reds(), d.expected);
    }
}

}  // namespace
