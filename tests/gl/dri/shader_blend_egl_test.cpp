// Blending that the fixed blender cannot carry out, done by the fragment
// code, through libgbm and EGL with the GLSL front end, the shader back end
// and the simulated GPU drawing: an advanced equation, a constant colour on
// a 32-bit float target (which the fixed blender's constant words cannot
// hold), a 16-bit unsigned normalized target, an ARB fragment program, and
// the float alpha and luminance-alpha images the chip keeps in red and
// red-green formats.
// Each draw blends over a target cleared to a known colour, so a colour
// written unblended shows.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

#ifndef GL_MULTIPLY_KHR
#define GL_MULTIPLY_KHR 0x9294
#define GL_SCREEN_KHR 0x9295
#define GL_DIFFERENCE_KHR 0x929E
#endif
#ifndef GL_ALPHA16F_ARB
#define GL_ALPHA32F_ARB 0x8816
#define GL_LUMINANCE_ALPHA32F_ARB 0x8819
#define GL_ALPHA16F_ARB 0x881C
#define GL_LUMINANCE_ALPHA16F_ARB 0x881F
#define GL_INTENSITY16F_ARB 0x881D
#endif
#ifndef GL_CLAMP_FRAGMENT_COLOR
#define GL_CLAMP_VERTEX_COLOR 0x891A
#define GL_CLAMP_FRAGMENT_COLOR 0x891B
#endif
#ifndef GL_FRAGMENT_PROGRAM_ARB
#define GL_FRAGMENT_PROGRAM_ARB 0x8804
#define GL_PROGRAM_FORMAT_ASCII_ARB 0x8875
#endif

namespace {

constexpr int kWidth = 8, kHeight = 8;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glBlendEquation);
    GL_PROC1(glBlendColor);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glUniform4f);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glDrawBuffers);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glBlendFuncSeparate);
    GL_PROC1(glColorMask);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glClampColor);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glGenerateMipmap);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glActiveTexture);
};

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const char* const kFragment =
    "#version 330 core\n"
    "uniform vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

const char* const kAdvancedFragment =
    "#version 330 core\n"
    "#extension GL_KHR_blend_equation_advanced : require\n"
    "layout(blend_support_multiply, blend_support_screen, blend_support_difference) out;\n"
    "uniform vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

// Two outputs, the second a quarter of the first.
const char* const kTwoOutputs =
    "#version 330 core\n"
    "uniform vec4 colour;\n"
    "layout(location = 0) out vec4 first;\n"
    "layout(location = 1) out vec4 second;\n"
    "void main() { first = colour; second = colour * 0.25; }\n";

class ShaderBlendEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    bool use(const char* fragment) {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs) return false;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[1024] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        g->glUseProgram(p);
        program_ = p;
        return ok == 1;
    }
    // A framebuffer object with one renderbuffer of `format`.
    void target(GLenum format) {
        GLuint fb = 0, rb = 0;
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, format, kWidth, kHeight);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    // The centre pixel, as floats, after drawing `colour` over `clear`.
    std::vector<float> draw(const float clear[4], const float colour[4]) {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glUniform4f(g->glGetUniformLocation(program_, "colour"), colour[0], colour[1], colour[2], colour[3]);
        g->glDisable(GL_BLEND);
        g->glClearColor(clear[0], clear[1], clear[2], clear[3]);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glEnable(GL_BLEND);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        float rgba[4] = {-9, -9, -9, -9};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    static void expectNear(const std::vector<float>& got, const std::vector<float>& want, float within) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], within) << "channel " << k;
    }
    GLuint program_ = 0;
};

// The advanced equations on an RGBA8 target, with opaque colours (so the
// premultiplied forms reduce to the equation's function).
TEST_F(ShaderBlendEgl, AdvancedEquationsBlendOnAnRgba8Target) {
    ASSERT_TRUE(use(kAdvancedFragment));
    target(GL_RGBA8);
    const float clear[4] = {0.5f, 1.0f, 0.25f, 1.0f}, colour[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    struct Case {
        const char* what;
        GLenum equation;
        std::vector<float> pixel;
    };
    const Case kCases[] = {
        {"multiply", GL_MULTIPLY_KHR, {0.25f, 0.5f, 0.25f, 1.0f}},
        {"screen", GL_SCREEN_KHR, {0.75f, 1.0f, 1.0f, 1.0f}},
        {"difference", GL_DIFFERENCE_KHR, {0.0f, 0.5f, 0.75f, 1.0f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g->glBlendEquation(c.equation);
        expectNear(draw(clear, colour), c.pixel, 2.0f / 255);
    }
}

// An advanced equation with a second draw buffer that is not GL_NONE
// refuses the draw; with the second GL_NONE, or blending off, it runs.
TEST_F(ShaderBlendEgl, AdvancedEquationsDrawIntoOneOutputOnly) {
    ASSERT_TRUE(use(kAdvancedFragment));
    GLuint fb = 0, rb[2] = {};
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glGenRenderbuffers(2, rb);
    for (int k = 0; k < 2; ++k) {
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_RENDERBUFFER, rb[k]);
    }
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glBlendEquation(GL_MULTIPLY_KHR);
    const GLenum two[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}, oneOfTwo[] = {GL_COLOR_ATTACHMENT0, GL_NONE};
    struct Case {
        const char* what;
        const GLenum* buffers;
        bool blend;
        GLenum error;
    };
    const Case kCases[] = {
        {"two buffers, blended", two, true, GL_INVALID_OPERATION},
        {"two buffers, not blended", two, false, GL_NO_ERROR},
        {"the second buffer none", oneOfTwo, true, GL_NO_ERROR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g->glDrawBuffers(2, c.buffers);
        c.blend ? g->glEnable(GL_BLEND) : g->glDisable(GL_BLEND);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), c.error);
    }
}

// Constant-colour factors on 32-bit float targets: the constant and the
// result outside [0, 1] are kept.
TEST_F(ShaderBlendEgl, ConstantColourBlendsOnThirtyTwoBitFloatTargets) {
    ASSERT_TRUE(use(kFragment));
    const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f}, colour[4] = {1.0f, 0.5f, 0.25f, 0.5f};
    struct Case {
        const char* what;
        GLenum format;
        std::vector<float> pixel;
    };
    // colour x (2, -1, 0.5, 4) + destination x 1; channels a format lacks read 0 and 1.
    const Case kCases[] = {
        {"RGBA32F", GL_RGBA32F, {2.5f, 0.0f, 0.625f, 2.5f}},
        {"RG32F", GL_RG32F, {2.5f, 0.0f, 0.0f, 1.0f}},
        {"R32F", GL_R32F, {2.5f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        target(c.format);
        g->glBlendColor(2.0f, -1.0f, 0.5f, 4.0f);
        // source x constant + destination x 1
        g->glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
        expectNear(draw(clear, colour), c.pixel, 1e-3f);
    }
}

// Two 32-bit float targets, each blended with the constant colour over
// its own destination.
TEST_F(ShaderBlendEgl, EachOfTwoFloatTargetsBlendsWithItsOwnDestination) {
    ASSERT_TRUE(use(kTwoOutputs));
    GLuint fb = 0, rb[2] = {};
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glGenRenderbuffers(2, rb);
    for (int k = 0; k < 2; ++k) {
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, kWidth, kHeight);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_RENDERBUFFER, rb[k]);
    }
    const GLenum both[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    g->glDrawBuffers(2, both);
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g->glBlendColor(2.0f, -1.0f, 0.5f, 4.0f);
    g->glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
    const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f}, colour[4] = {1.0f, 0.5f, 0.25f, 0.5f};
    expectNear(draw(clear, colour), {2.5f, 0.0f, 0.625f, 2.5f}, 1e-3f);
    g->glReadBuffer(GL_COLOR_ATTACHMENT1);
    float rgba[4] = {};
    g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_FLOAT, rgba);
    expectNear({rgba[0], rgba[1], rgba[2], rgba[3]}, {1.0f, 0.375f, 0.53125f, 1.0f}, 1e-3f);
}

// A 16-bit unsigned normalized target (wider than the fixed blender takes):
// source-alpha blending over the cleared colour.
TEST_F(ShaderBlendEgl, SourceAlphaBlendsOnASixteenBitUnormTarget) {
    ASSERT_TRUE(use(kFragment));
    target(GL_RGBA16);
    g->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float clear[4] = {0.0f, 1.0f, 0.5f, 1.0f}, colour[4] = {1.0f, 0.0f, 0.5f, 0.25f};
    expectNear(draw(clear, colour), {0.25f, 0.75f, 0.5f, 0.8125f}, 1e-3f);
}

// Alpha-only and luminance-alpha float images kept in red and red-green
// formats: the fragment's alpha lands in the channel that holds it, its
// write mask is the alpha's, and blending takes the alpha factors and the
// constant's alpha for it.
class AlphaChannelTargetsEgl : public ShaderBlendEgl {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    void textureTarget(GLenum format) {
        GLuint fb = 0, tex = 0;
        g->glGenTextures(1, &tex);
        g->glBindTexture(GL_TEXTURE_2D, tex);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
};

TEST_F(AlphaChannelTargetsEgl, AlphaLandsInItsChannelUnblendedMaskedAndBlended) {
    ASSERT_TRUE(use(kFragment));
    const float clear[4] = {0.125f, 0.25f, 0.375f, 0.5f}, colour[4] = {0.75f, 0.625f, 0.875f, 0.25f};
    struct Format {
        const char* what;
        GLenum format;
        bool luminance;
    };
    const Format kFormats[] = {
        {"ALPHA16F", GL_ALPHA16F_ARB, false},
        {"ALPHA32F", GL_ALPHA32F_ARB, false},
        {"LUMINANCE_ALPHA16F", GL_LUMINANCE_ALPHA16F_ARB, true},
        {"LUMINANCE_ALPHA32F", GL_LUMINANCE_ALPHA32F_ARB, true},
    };
    // How each draw blends (or masks), and the luminance and alpha it leaves.
    struct Case {
        const char* what;
        bool blend, maskAlpha;
        GLenum srcRgb, dstRgb, srcAlpha, dstAlpha;
        float luminance, alpha;
    };
    const Case kCases[] = {
        {"unblended", false, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 0.75f, 0.25f},
        {"alpha masked", false, true, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 0.75f, 0.5f},
        // The colour's factors would keep the source; the alpha's keep the destination.
        {"separate factors", true, false, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE, 0.75f, 0.5f},
        // The constant's alpha (0.5), not its red (2): 0.25 x 0.5 + 0.5.
        {"constant colour", true, false, GL_ONE, GL_ONE, GL_CONSTANT_COLOR, GL_ONE, 0.875f, 0.625f},
        // The destination's alpha (0.5) for both: 0.75 x 0.5 + 0.125 x 0.5.
        {"destination alpha", true, false, GL_DST_ALPHA, GL_DST_ALPHA, GL_DST_ALPHA, GL_DST_ALPHA, 0.4375f, 0.375f},
    };
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.what);
        textureTarget(f.format);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            g->glBlendColor(2.0f, 3.0f, 4.0f, 0.5f);
            g->glBlendFuncSeparate(c.srcRgb, c.dstRgb, c.srcAlpha, c.dstAlpha);
            g->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
            g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
            g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            g->glEnableVertexAttribArray(0);
            g->glUniform4f(g->glGetUniformLocation(program_, "colour"), colour[0], colour[1], colour[2], colour[3]);
            g->glDisable(GL_BLEND);
            g->glClearColor(clear[0], clear[1], clear[2], clear[3]);
            g->glClear(GL_COLOR_BUFFER_BIT);
            if (c.blend) g->glEnable(GL_BLEND);
            if (c.maskAlpha) g->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
            g->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            float rgba[4] = {-9, -9, -9, -9};
            g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_FLOAT, rgba);
            // An alpha image reads black; a luminance-alpha one its luminance as red.
            const float luminance = f.luminance ? c.luminance : 0.0f;
            expectNear({rgba[0], rgba[1], rgba[2], rgba[3]}, {luminance, 0.0f, 0.0f, c.alpha}, 2e-3f);
            // The level reads back alike (the float alpha and luminance
            // formats read back as their unsized families do).
            std::vector<float> level(4 * kWidth * kHeight, -9.0f);
            g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, level.data());
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            const float* texel = &level[4 * (kWidth * (kHeight / 2) + kWidth / 2)];
            expectNear({texel[0], texel[1], texel[2], texel[3]}, {luminance, 0.0f, 0.0f, c.alpha}, 2e-3f);
        }
    }
}

// A program's colour on float targets while GL_CLAMP_FRAGMENT_COLOR is on:
// clamped to [0, 1] before it is stored, and before it is blended (the
// blend's result and the constant colour stay unclamped); with it off the
// colour goes as given.
TEST_F(AlphaChannelTargetsEgl, ProgramColoursAreClampedOnFloatTargetsWhileFragmentClampingIsOn) {
    ASSERT_TRUE(use(kFragment));
    const float clear[4] = {0.25f, 0.25f, 0.25f, 0.25f}, colour[4] = {2.0f, -1.0f, 0.5f, 3.0f};
    struct Case {
        const char* what;
        GLenum format, clamp;
        bool blend;
        GLenum source;  // the source factor of a blend over the destination times one (zero for the constant)
        std::vector<float> pixel;
    };
    const Case kCases[] = {
        {"RGBA32F clamped", GL_RGBA32F, GL_TRUE, false, GL_ONE, {1.0f, 0.0f, 0.5f, 1.0f}},
        {"RGBA32F unclamped", GL_RGBA32F, GL_FALSE, false, GL_ONE, {2.0f, -1.0f, 0.5f, 3.0f}},
        {"RGBA16F clamped", GL_RGBA16F, GL_TRUE, false, GL_ONE, {1.0f, 0.0f, 0.5f, 1.0f}},
        {"RGBA32F clamped, then added", GL_RGBA32F, GL_TRUE, true, GL_ONE, {1.25f, 0.25f, 0.75f, 1.25f}},
        {"RGBA16F clamped, then added", GL_RGBA16F, GL_TRUE, true, GL_ONE, {1.25f, 0.25f, 0.75f, 1.25f}},
        {"ALPHA32F clamped", GL_ALPHA32F_ARB, GL_TRUE, false, GL_ONE, {0.0f, 0.0f, 0.0f, 1.0f}},
        // The constant (2, -1, 0.5, 4) keeps its range on a float target.
        {"RGBA32F clamped, times the constant",
         GL_RGBA32F,
         GL_TRUE,
         true,
         GL_CONSTANT_COLOR,
         {2.0f, 0.0f, 0.25f, 4.0f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        textureTarget(c.format);
        g->glClampColor(GL_CLAMP_FRAGMENT_COLOR, c.clamp);
        g->glBlendColor(2.0f, -1.0f, 0.5f, 4.0f);
        g->glBlendFunc(c.source, c.source == GL_ONE ? GL_ONE : GL_ZERO);
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glUniform4f(g->glGetUniformLocation(program_, "colour"), colour[0], colour[1], colour[2], colour[3]);
        g->glDisable(GL_BLEND);
        g->glClearColor(clear[0], clear[1], clear[2], clear[3]);
        g->glClear(GL_COLOR_BUFFER_BIT);
        if (c.blend) g->glEnable(GL_BLEND);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        float rgba[4] = {-9, -9, -9, -9};
        g->glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        expectNear({rgba[0], rgba[1], rgba[2], rgba[3]}, c.pixel, 2e-3f);
    }
}

// The 16-bit float intensity format defines its level (it had no row in the
// sized formats) and reads back its intensity.
TEST_F(AlphaChannelTargetsEgl, SixteenBitFloatIntensityDefinesItsLevel) {
    GLuint tex = 0;
    g->glGenTextures(1, &tex);
    g->glBindTexture(GL_TEXTURE_2D, tex);
    const float texel[4] = {0.75f, 0.5f, 0.25f, 0.125f};
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_INTENSITY16F_ARB, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    GLint format = 0, width = 0;
    g->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    g->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(format, GL_INTENSITY16F_ARB);
    EXPECT_EQ(width, 1);
    float back[4] = {-9, -9, -9, -9};
    g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, back);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_NEAR(back[0], 0.75f, 1e-3f);
}

// Colour targets of GL ES 3.2.
class EsColourTargetsEgl : public ShaderBlendEgl {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglEs32, kWidth, kHeight, 1);
    }
};

// The GL ES 3.00 vertex code of the colour-target tests: the position at
// attribute 0.
constexpr const char* kEsPositionVertex =
    "#version 300 es\nlayout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// GL ES blends no 32-bit float target without GL_EXT_float_blend, which the
// driver does not list: a draw that blends into one is refused, one that
// blends into a 16-bit float target or leaves blending off runs.
TEST_F(EsColourTargetsEgl, BlendingIntoThirtyTwoBitFloatIsRefused) {
    const GLuint p = g->program(kEsPositionVertex,
                                "#version 300 es\nprecision highp float;\nout vec4 result;\n"
                                "void main() { result = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const struct {
        GLenum format;
        bool blend;
        GLenum error;
    } kCases[] = {
        {GL_RGBA32F, true, GL_INVALID_OPERATION},
        {GL_R32F, true, GL_INVALID_OPERATION},
        {GL_RGBA32F, false, GL_NO_ERROR},
        {GL_RGBA16F, true, GL_NO_ERROR},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " blend " << c.blend);
        target(c.format);
        if (c.blend)
            g->glEnable(GL_BLEND);
        else
            g->glDisable(GL_BLEND);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), c.error);
    }
}

// GL_EXT_render_snorm: the 8-bit signed normalised formats but RGB8_SNORM
// are colour targets in GL ES (negative values kept: GL ES clamps no
// fragment colour), read back as GL_RGBA and GL_BYTE, copied
// into textures of their format and sampled from there; so their textures
// take generated mipmaps.
TEST_F(EsColourTargetsEgl, SignedNormalisedTargetsRenderAndReadBack) {
    const GLuint vs = g->shader(GL_VERTEX_SHADER, kEsPositionVertex);
    const GLuint fs = g->shader(GL_FRAGMENT_SHADER,
                                "#version 300 es\nprecision highp float;\nout vec4 result;\n"
                                "void main() { result = vec4(1.0, -1.0, 0.5, 1.0); }\n");
    ASSERT_TRUE(vs && fs);
    const GLuint p = g->glCreateProgram();
    g->glAttachShader(p, vs);
    g->glAttachShader(p, fs);
    g->glLinkProgram(p);
    g->glUseProgram(p);
    const GLuint sfs = g->shader(GL_FRAGMENT_SHADER,
                                 "#version 300 es\nprecision highp float;\nuniform sampler2D s;\nout vec4 result;\n"
                                 "void main() { result = texture(s, vec2(0.5)); }\n");
    const GLuint sampling = g->glCreateProgram();
    g->glAttachShader(sampling, vs);
    g->glAttachShader(sampling, sfs);
    g->glLinkProgram(sampling);
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const struct {
        GLenum format;
        std::vector<int> read;
    } kCases[] = {
        {GL_R8_SNORM, {127, 0, 0, 127}},
        {GL_RG8_SNORM, {127, -127, 0, 127}},
        {GL_RGBA8_SNORM, {127, -127, 64, 127}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        target(c.format);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        GLbyte rgba[4] = {9, 9, 9, 9};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_BYTE, rgba);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ((std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]}), c.read);
        // A copy into a texture of the format holds the same.
        GLuint copy = 0, fb = 0;
        g->glGenTextures(1, &copy);
        g->glBindTexture(GL_TEXTURE_2D, copy);
        g->glCopyTexImage2D(GL_TEXTURE_2D, 0, c.format, 0, 0, kWidth, kHeight, 0);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy, 0);
        GLbyte copied[4] = {9, 9, 9, 9};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_BYTE, copied);
        EXPECT_EQ((std::vector<int>{copied[0], copied[1], copied[2], copied[3]}), c.read);
        // Sampled into a texture of the format, attached as the target
        // (cleared first, so the draw is seen to land).
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glUseProgram(sampling);
        GLuint drawn = 0, drawnFb = 0;
        g->glGenTextures(1, &drawn);
        g->glActiveTexture(GL_TEXTURE1);
        g->glBindTexture(GL_TEXTURE_2D, drawn);
        g->glTexStorage2D(GL_TEXTURE_2D, 1, c.format, kWidth, kHeight);
        g->glActiveTexture(GL_TEXTURE0);
        g->glGenFramebuffers(1, &drawnFb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, drawnFb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawn, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
        g->glClear(GL_COLOR_BUFFER_BIT);
        GLbyte cleared[4] = {9, 9, 9, 9};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_BYTE, cleared);
        EXPECT_EQ(cleared[0], 0);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        GLbyte sampled[4] = {9, 9, 9, 9};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_BYTE, sampled);
        EXPECT_EQ((std::vector<int>{sampled[0], sampled[1], sampled[2], sampled[3]}), c.read);
        g->glUseProgram(p);
    }
    // RGB8_SNORM stays a texture format only.
    GLuint rb = 0;
    g->glGenRenderbuffers(1, &rb);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8_SNORM, kWidth, kHeight);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_ENUM));
    for (const auto& [format, error] : {std::pair<GLenum, GLenum>{GL_RGBA8_SNORM, GL_NO_ERROR},
                                        {GL_R8_SNORM, GL_NO_ERROR},
                                        {GL_RGB8_SNORM, GL_INVALID_OPERATION}}) {
        GLuint texture = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_2D, texture);
        g->glTexStorage2D(GL_TEXTURE_2D, 4, format, kWidth, kHeight);
        g->glGenerateMipmap(GL_TEXTURE_2D);
        EXPECT_EQ(g->glGetError(), error) << std::hex << format;
    }
}

}  // namespace
