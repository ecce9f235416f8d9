// Declared locations of uniforms no stage reads stay theirs: writes to them
// are ignored without an error (as those to -1 are), the locations past
// them are no uniform's, and the uniform itself is no resource. The active
// uniform beside them keeps its location and its value reaches the draw.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1f);
    GL_PROC1(glUniform4f);
    GL_PROC1(glUniform1fv);
    GL_PROC1(glProgramUniform1i);
    GL_PROC1(glGetUniformLocation);
};

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 430 core\n"
    "layout(location = 0) uniform vec4 colour;\n"
    "layout(location = 2) uniform int unused;\n"
    "layout(location = 4) uniform float unusedArray[3];\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

class ReservedUniformLocationsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kSize, kSize, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
};

TEST_F(ReservedUniformLocationsEgl, WritesToAnInactiveUniformsLocationsAreIgnored) {
    const GLuint p = g->program(kVertex, kFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    EXPECT_EQ(g->glGetUniformLocation(p, "colour"), 0);
    EXPECT_EQ(g->glGetUniformLocation(p, "unused"), -1);
    EXPECT_EQ(g->glGetUniformLocation(p, "unusedArray"), -1);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    struct Write {
        const char* what;
        void (*call)(Gl&, GLuint);
        bool reserved;
    };
    const Write writes[] = {
        {"glUniform1i(2)", [](Gl& gl, GLuint) { gl.glUniform1i(2, 1); }, true},
        {"glUniform1f(2)", [](Gl& gl, GLuint) { gl.glUniform1f(2, 1.0f); }, true},
        {"glProgramUniform1i(2)", [](Gl& gl, GLuint q) { gl.glProgramUniform1i(q, 2, 1); }, true},
        {"glUniform1i(4)", [](Gl& gl, GLuint) { gl.glUniform1i(4, 1); }, true},
        {"glUniform1fv(6)",
         [](Gl& gl, GLuint) {
             const float value = 1.0f;
             gl.glUniform1fv(6, 1, &value);
         },
         true},
        {"glUniform1i(1)", [](Gl& gl, GLuint) { gl.glUniform1i(1, 1); }, false},
        {"glUniform1i(3)", [](Gl& gl, GLuint) { gl.glUniform1i(3, 1); }, false},
        {"glUniform1f(7)", [](Gl& gl, GLuint) { gl.glUniform1f(7, 1.0f); }, false},
    };
    for (const Write& w : writes) {
        w.call(*g, p);
        const GLenum error = g->glGetError();
        if (w.reserved)
            EXPECT_EQ(error, GLenum(GL_NO_ERROR)) << w.what;
        else
            EXPECT_NE(error, GLenum(GL_NO_ERROR)) << w.what;
    }
    g->glUniform4f(0, 0.0f, 1.0f, 0.0f, 1.0f);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int i = 0; i < kSize * kSize; ++i) {
        EXPECT_EQ(px[size_t(i) * 4], 0) << "pixel " << i;
        EXPECT_EQ(px[size_t(i) * 4 + 1], 255) << "pixel " << i;
    }
}

}  // namespace
