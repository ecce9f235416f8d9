// Rectangle textures sampled at texel coordinates: the shader divides the
// coordinates by the texture's size and the texture unit multiplies them
// back, keeping 8 bits below the texel, so that an integer coordinate reads
// the texel it names (11 / 129 * 129 is 10.99999 in floats, which read
// texel 10 before).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
};

class RectangleTexelCoordinates : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, 8, 8, 1.0f));
    }
};

// A rectangle texture of distinct texels read at the integer coordinate of
// each texel's left edge with the nearest filter: the texel named, for
// every column of a width whose reciprocal is inexact.
TEST_F(RectangleTexelCoordinates, AnIntegerCoordinateReadsTheTexelItNames) {
    constexpr int kWidth = 129;
    GLuint rb = 0, fb = 0;
    g->glGenRenderbuffers(1, &rb);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, 1);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g->glViewport(0, 0, kWidth, 1);
    std::vector<uint32_t> texels(kWidth * 2);
    for (int k = 0; k < kWidth * 2; ++k) texels[size_t(k)] = uint32_t(k % kWidth) | 0xFF000000u;
    GLuint t = 0;
    g->glGenTextures(1, &t);
    g->glBindTexture(GL_TEXTURE_RECTANGLE, t);
    g->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const char* vertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 330 core\n"
        "uniform sampler2DRect s;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(s, vec2(floor(gl_FragCoord.x), 1.0)); }\n";
    const GLuint p = g->program(vertex, fragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> px(size_t(4 * kWidth));
    g->glReadPixels(0, 0, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(int(px[size_t(4 * x)]), x) << "column " << x;
}

}  // namespace
