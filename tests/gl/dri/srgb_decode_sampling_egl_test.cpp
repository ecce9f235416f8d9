// The sRGB decode of sampled textures through libgbm and EGL with the GLSL
// front end, the shader back end and the simulated GPU drawing: an sRGB
// texture's colour is decoded, its alpha kept, unless the texture or the
// sampler object bound to its unit skips the decode (the stored bytes are
// then read as they are, through the linear format of the same layout);
// the decode answers GL_DECODE_EXT until it is set, on textures and on
// sampler objects.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cmath>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 4;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glGenSamplers);
    GL_PROC1(glBindSampler);
    GL_PROC1(glSamplerParameteri);
    GL_PROC1(glGetSamplerParameteriv);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
};

const char* const kVertex =
    "#version 330\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const char* const kFragment =
    "#version 330\n"
    "uniform sampler2D image;\n"
    "out vec4 result;\n"
    "void main() { result = texture(image, vec2(0.5)); }\n";

// sRGB byte to linear, as GL decodes it.
float decoded(int byte) {
    const float c = float(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

class SrgbSamplingEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kSize, kSize, 1);
        const GLuint program = g->program(kVertex, kFragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        GLuint fb = 0, rb = 0;
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA16, kSize, kSize);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // A texture of the format holding one texel of `bytes` (RGBA).
    GLuint texture(GLenum format, const unsigned char bytes[4]) {
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return t;
    }
    void expectPixel(float r, float gr, float b, float a) {
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        float rgba[4] = {-9, -9, -9, -9};
        g->glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        const float want[4] = {r, gr, b, a};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rgba[k], want[k], 2.0f / 255) << "channel " << k;
    }
};

TEST_F(SrgbSamplingEgl, ColourDecodedAlphaKeptUnlessTheTextureSkipsIt) {
    const unsigned char bytes[4] = {148, 60, 200, 100};
    struct Case {
        const char* what;
        GLenum format;
        float alpha;
    };
    const Case kCases[] = {
        {"SRGB8", GL_SRGB8, 1.0f},
        {"SRGB8_ALPHA8", GL_SRGB8_ALPHA8, 100.0f / 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        texture(c.format, bytes);
        GLint decode = 0;
        g->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
        EXPECT_EQ(decode, GL_DECODE_EXT);
        expectPixel(decoded(148), decoded(60), decoded(200), c.alpha);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        expectPixel(148.0f / 255, 60.0f / 255, 200.0f / 255, c.alpha);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
        expectPixel(decoded(148), decoded(60), decoded(200), c.alpha);
    }
}

// A sampler object's decode rules the unit it is bound to, its default
// GL_DECODE_EXT.
TEST_F(SrgbSamplingEgl, SamplerObjectSkipsTheDecode) {
    const unsigned char bytes[4] = {148, 148, 148, 255};
    texture(GL_SRGB8_ALPHA8, bytes);
    GLuint sampler = 0;
    g->glGenSamplers(1, &sampler);
    GLint decode = 0;
    g->glGetSamplerParameteriv(sampler, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
    EXPECT_EQ(decode, GL_DECODE_EXT);
    g->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glBindSampler(0, sampler);
    const float l = decoded(148), raw = 148.0f / 255;
    expectPixel(l, l, l, 1.0f);
    g->glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    expectPixel(raw, raw, raw, 1.0f);
    g->glBindSampler(0, 0);
    expectPixel(l, l, l, 1.0f);
}

}  // namespace
