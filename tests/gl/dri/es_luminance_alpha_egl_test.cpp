// Luminance-alpha textures of a GL ES 2.0 context: the chip holds luminance
// and alpha in two channels, the sampler's legacy expansion for the format
// passes them on as red and green and the view's component selection spreads
// them, so a shader reads (L, L, L, A) for bytes, floats and half floats
// (the float forms read (L, L, L, L) before: the expansion spread the
// luminance over green as well).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

// GL ES 2.0's names the core header does not carry.
constexpr GLenum kLuminanceAlpha = 0x190A, kHalfFloatOes = 0x8D61, kRgba4 = 0x8056;

struct Gl {
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glUseProgram);
    GL_PROC1(glVertexAttribPointer);
    GL_PROC1(glEnableVertexAttribArray);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glViewport);
    GL_PROC1(glClear);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGetError);
};

class EsLuminanceAlpha : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session, 4, 4);
        ASSERT_TRUE(window->open(dritest::kEglEs20));
        g = std::make_unique<Gl>();
    }
    void TearDown() override {
        g.reset();
        window.reset();
        dritest::EglSessionTest::TearDown();
    }
    std::unique_ptr<dritest::EglWindow> window;
    std::unique_ptr<Gl> g;
};

TEST_F(EsLuminanceAlpha, ShadersReadLuminanceAndAlphaOfEveryType) {
    GLuint fb = 0, rb = 0;
    g->glGenRenderbuffers(1, &rb);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g->glRenderbufferStorage(GL_RENDERBUFFER, kRgba4, 4, 4);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g->glViewport(0, 0, 4, 4);
    const char* sources[2] = {
        "attribute vec4 p; varying vec2 tc; void main() { gl_Position = p; tc = p.xy * 0.5 + 0.5; }",
        "precision mediump float; uniform sampler2D s; varying vec2 tc;\n"
        "void main() { gl_FragColor = texture2D(s, tc); }"};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint p = g->glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        const GLuint s = g->glCreateShader(types[i]);
        g->glShaderSource(s, 1, &sources[i], nullptr);
        g->glCompileShader(s);
        g->glAttachShader(p, s);
    }
    g->glBindAttribLocation(p, 0, "p");
    g->glLinkProgram(p);
    g->glUseProgram(p);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, xy);
    g->glEnableVertexAttribArray(0);
    // Luminance 0.2, alpha 0.8 (4-bit target channels: 3 and 12 of 15).
    std::vector<uint8_t> bytes;
    std::vector<float> floats;
    std::vector<uint16_t> halves;
    for (int k = 0; k < 16; ++k) {
        bytes.insert(bytes.end(), {51, 204});
        floats.insert(floats.end(), {0.2f, 0.8f});
        halves.insert(halves.end(), {0x3266, 0x3A66});
    }
    const struct {
        const char* what;
        GLenum type;
        const void* data;
    } kCases[] = {
        {"unsigned bytes", GL_UNSIGNED_BYTE, bytes.data()},
        {"floats", GL_FLOAT, floats.data()},
        {"half floats", kHalfFloatOes, halves.data()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(kLuminanceAlpha), 4, 4, 0, kLuminanceAlpha, c.type, c.data);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], 51, 17) << "channel " << k;
        EXPECT_NEAR(px[3], 204, 17) << "alpha";
    }
}

}  // namespace
