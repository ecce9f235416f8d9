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
// The compatibility profile's client format, which the core header lacks.
constexpr GLenum kLuminanceAlpha = 0x190A;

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
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glScissor);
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
        target = fb;
    }
    GLuint target = 0;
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

// A decode switched between two draws that go to the GPU together reaches
// the later draw alone: each column of the target is drawn in turn, the
// decode switched before each, and all are read back at the end.
TEST_F(SrgbSamplingEgl, DecodeSwitchedBetweenQueuedDrawsReachesEachDraw) {
    const unsigned char bytes[4] = {148, 148, 148, 255};
    texture(GL_SRGB8_ALPHA8, bytes);
    GLuint sampler = 0;
    g->glGenSamplers(1, &sampler);
    g->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glEnable(GL_SCISSOR_TEST);
    const float l = decoded(148), raw = 148.0f / 255;
    struct Column {
        bool samplerBound;
        GLint decode;  // of the texture, or of the sampler when bound
        float want;
    };
    const Column kColumns[kSize] = {
        {false, GL_DECODE_EXT, l},
        {false, GL_SKIP_DECODE_EXT, raw},
        {true, GL_SKIP_DECODE_EXT, raw},
        {true, GL_DECODE_EXT, l},
    };
    for (int x = 0; x < kSize; ++x) {
        const Column& c = kColumns[x];
        g->glBindSampler(0, c.samplerBound ? sampler : 0);
        if (c.samplerBound)
            g->glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, c.decode);
        else
            g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, c.decode);
        g->glScissor(x, 0, 1, kSize);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    g->glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    float rgba[kSize * 4] = {};
    g->glReadPixels(0, kSize / 2, kSize, 1, GL_RGBA, GL_FLOAT, rgba);
    for (int x = 0; x < kSize; ++x) EXPECT_NEAR(rgba[x * 4], kColumns[x].want, 2.0f / 255) << "column " << x;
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

// sRGB luminance images are decoded as every sRGB image is: each texel
// before the filter mixes them (halfway between a black and a white texel
// reads 0.5, not the decode of the mixed byte), luminance in red, green and
// blue, alpha 1 without an alpha of their own, and the texture's swizzle
// picks among those channels.
TEST_F(SrgbSamplingEgl, LuminanceDecodedBeforeFiltering) {
    struct Case {
        const char* what;
        GLenum internalFormat;
        bool alpha;
    };
    const Case kCases[] = {
        {"SLUMINANCE8", GL_SLUMINANCE8_EXT, false},
        {"SLUMINANCE8_ALPHA8", GL_SLUMINANCE8_ALPHA8_EXT, true},
        {"SLUMINANCE", GL_SLUMINANCE_EXT, false},
        {"SLUMINANCE_ALPHA", GL_SLUMINANCE_ALPHA_EXT, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        const unsigned char one[2] = {148, 100};
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 1, 1, 0, kLuminanceAlpha, GL_UNSIGNED_BYTE, one);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float a = c.alpha ? 100.0f / 255 : 1.0f;
        expectPixel(decoded(148), decoded(148), decoded(148), a);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ALPHA);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_GREEN);
        expectPixel(a, decoded(148), decoded(148), decoded(148));
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_RED);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ALPHA);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        expectPixel(148.0f / 255, 148.0f / 255, 148.0f / 255, a);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);

        const unsigned char two[4] = {0, 255, 255, 255};
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 2, 1, 0, kLuminanceAlpha, GL_UNSIGNED_BYTE, two);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        expectPixel(0.5f, 0.5f, 0.5f, 1.0f);

        // Read back as GL keeps a luminance image: the luminance alone.
        unsigned char back[4] = {9, 9, 9, 9};
        g->glGetTexImage(GL_TEXTURE_2D, 0, kLuminanceAlpha, GL_UNSIGNED_BYTE, back);
        EXPECT_EQ(back[0], 0);
        EXPECT_EQ(back[1], 255);
        EXPECT_EQ(back[2], 255);
        EXPECT_EQ(back[3], 255);

        // An RGBA image keeps its red as luminance: read back as RGBA, the
        // luminance comes back in red alone.
        const unsigned char rgba[4] = {148, 60, 200, 100};
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        unsigned char again[4] = {9, 9, 9, 9};
        g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, again);
        EXPECT_EQ(again[0], 148);
        EXPECT_EQ(again[1], 0);
        EXPECT_EQ(again[2], 0);
        EXPECT_EQ(again[3], c.alpha ? 100 : 255);
        g->glDeleteTextures(1, &t);
    }
}

// GL renders no sRGB luminance format: a framebuffer object of one is
// incomplete, as its drawn green and blue would be read as luminance.
TEST_F(SrgbSamplingEgl, LuminanceIsNotColourRenderable) {
    for (GLenum internalFormat :
         {GL_SLUMINANCE8_EXT, GL_SLUMINANCE8_ALPHA8_EXT, GL_SLUMINANCE_EXT, GL_SLUMINANCE_ALPHA_EXT}) {
        SCOPED_TRACE(internalFormat);
        GLuint t = 0, fb = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kSize, kSize, 0, kLuminanceAlpha, GL_UNSIGNED_BYTE,
                        nullptr);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
        g->glBindFramebuffer(GL_FRAMEBUFFER, target);
        g->glDeleteTextures(1, &t);
    }
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
