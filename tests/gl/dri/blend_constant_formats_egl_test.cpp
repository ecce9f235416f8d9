// The blend constant on targets of every number type: the chip takes its
// words in the form of the target's format, so each format blends with the
// constant GL gives (32-bit float targets read zeros before), and a draw
// into a target of another format after the constant was set writes the
// constant again in the new form (it kept the words of the first target).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glBlendColor);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform4f);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glDeleteTextures);
};

class BlendConstantFormats : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(dritest::kEglCore45)); }
    void open(const dritest::EglApi& api) {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(api, 8, 8, 1.0f));
        const char* vertex =
            "#version 330 core\n"
            "layout(location = 0) in vec2 position;\n"
            "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
        const char* fragment =
            "#version 330 core\n"
            "uniform vec4 colour;\n"
            "out vec4 result;\n"
            "void main() { result = colour; }\n";
        program = g->program(vertex, fragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // A framebuffer over a new 8 x 8 renderbuffer of the format.
    GLuint target(GLenum format) {
        GLuint rb = 0, fb = 0;
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, format, 8, 8);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << std::hex << format;
        return fb;
    }
    // Draws the colour over the whole target.
    void draw(const float c[4]) {
        g->glUniform4f(g->glGetUniformLocation(program, "colour"), c[0], c[1], c[2], c[3]);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    GLuint program = 0;
};

class BlendConstantLegacyFormats : public BlendConstantFormats {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(dritest::kEglCompat)); }
};

// Destination d, source s, constant k: CONSTANT_COLOR / ONE_MINUS_CONSTANT_COLOR
// gives s k + d (1 - k) per channel.
TEST_F(BlendConstantFormats, EveryFormatBlendsWithTheConstant) {
    const float d[4] = {0.5f, 0.4f, 0.6f, 0.2f}, s[4] = {0.4f, 0.9f, 0.8f, 0.7f}, k[4] = {0.2f, 0.8f, 0.4f, 0.6f};
    struct Case {
        GLenum format;
        const char* name;
        int channels;     // channels stored (the rest read 0, 0, 1)
        float tolerance;  // of the format's precision
    };
    const Case kCases[] = {
        {GL_RGBA8, "GL_RGBA8", 4, 2.5f / 255},
        {GL_RGBA32F, "GL_RGBA32F", 4, 2e-3f},
        {GL_RG32F, "GL_RG32F", 2, 2e-3f},
        {GL_R32F, "GL_R32F", 1, 2e-3f},
        {GL_RGBA16F, "GL_RGBA16F", 4, 2e-3f},
        {GL_RGB10_A2, "GL_RGB10_A2", 3, 2.5f / 255},
        {GL_R11F_G11F_B10F, "GL_R11F_G11F_B10F", 3, 1.5e-2f},
        {GL_RGB565, "GL_RGB565", 3, 2.5f / 31},
        {GL_RGBA4, "GL_RGBA4", 4, 1.5f / 15},
        {GL_RGB5_A1, "GL_RGB5_A1", 3, 1.5f / 31},
        {GL_RG8, "GL_RG8", 2, 2.5f / 255},
        {GL_R8, "GL_R8", 1, 2.5f / 255},
    };
    g->glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
    // The constant is set once, before the first target: every target after
    // it takes its words again.
    g->glBlendColor(k[0], k[1], k[2], k[3]);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const GLuint fb = target(c.format);
        g->glDisable(GL_BLEND);
        draw(d);
        g->glEnable(GL_BLEND);
        draw(s);
        g->glDisable(GL_BLEND);
        float px[4] = {};
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        g->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_FLOAT, px);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(px[ch], s[ch] * k[ch] + d[ch] * (1.0f - k[ch]), c.tolerance) << "channel " << ch;
    }
}

// Float luminance and intensity textures as targets of a compatibility
// context: the chip writes them through a view of another format (a 32-bit
// depth format whose written form is a 32-bit float), whose constant takes
// the written format's form (it read zeros before).
TEST_F(BlendConstantLegacyFormats, FloatLuminanceTargetsBlendWithTheConstant) {
    const float d[4] = {0.5f, 0.4f, 0.6f, 0.2f}, s[4] = {0.4f, 0.9f, 0.8f, 0.7f}, k[4] = {0.2f, 0.8f, 0.4f, 0.6f};
    const struct {
        GLenum format;
        const char* name;
    } kCases[] = {{0x8818, "GL_LUMINANCE32F_ARB"}, {0x8817, "GL_INTENSITY32F_ARB"}};
    g->glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
    g->glBlendColor(k[0], k[1], k[2], k[3]);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GLuint t = 0, fb = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.format), 8, 8, 0, GL_RGBA, GL_FLOAT, nullptr);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glDisable(GL_BLEND);
        draw(d);
        g->glEnable(GL_BLEND);
        draw(s);
        g->glDisable(GL_BLEND);
        float px[4] = {};
        g->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_FLOAT, px);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_NEAR(px[0], s[0] * k[0] + d[0] * (1.0f - k[0]), 2e-3f);
    }
}

// Alpha, luminance and luminance-alpha textures as targets of a
// compatibility context: the alpha they keep blends by the alpha factors
// and the constant's alpha, the luminance by the colour factors and the
// constant's red; a target without alpha has a destination alpha of 1.
TEST_F(BlendConstantLegacyFormats, AlphaAndLuminanceTargetsBlendTheirOwnChannels) {
    const float d[4] = {0.5f, 0.4f, 0.6f, 0.2f}, s[4] = {0.4f, 0.9f, 0.8f, 0.7f}, k[4] = {0.2f, 0.8f, 0.4f, 0.6f};
    const struct {
        GLenum format;
        const char* name;
        bool luminance, alpha;
    } kFormats[] = {{0x803C, "GL_ALPHA8", false, true},
                    {0x8040, "GL_LUMINANCE8", true, false},
                    {0x8045, "GL_LUMINANCE8_ALPHA8", true, true}};
    // Source and destination factors, and what they give for the red and
    // the alpha channel (the red with no destination alpha apart).
    const struct {
        GLenum source, destination;
        float red, alpha, redWithoutAlpha;
    } kFuncs[] = {
        {GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, s[0] * k[0] + d[0] * (1 - k[0]),
         s[3] * k[3] + d[3] * (1 - k[3]), s[0] * k[0] + d[0] * (1 - k[0])},
        {GL_SRC_COLOR, GL_ZERO, s[0] * s[0], s[3] * s[3], s[0] * s[0]},
        {GL_DST_COLOR, GL_ZERO, s[0] * d[0], s[3] * d[3], s[0] * d[0]},
        {GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, s[0] * d[3] + d[0] * (1 - d[3]), s[3] * d[3] + d[3] * (1 - d[3]), s[0]},
    };
    g->glBlendColor(k[0], k[1], k[2], k[3]);
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        GLuint t = 0, fb = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.format), 8, 8, 0, GL_RGBA, GL_FLOAT, nullptr);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        for (const auto& b : kFuncs) {
            SCOPED_TRACE(::testing::Message() << std::hex << "factors 0x" << b.source << ", 0x" << b.destination);
            g->glDisable(GL_BLEND);
            draw(d);
            g->glEnable(GL_BLEND);
            g->glBlendFunc(b.source, b.destination);
            draw(s);
            g->glDisable(GL_BLEND);
            float px[4] = {};
            g->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_FLOAT, px);
            ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            if (f.luminance) {
                EXPECT_NEAR(px[0], f.alpha ? b.red : b.redWithoutAlpha, 2.5f / 255) << "luminance";
            }
            if (f.alpha) {
                EXPECT_NEAR(px[3], b.alpha, 2.5f / 255) << "alpha";
            }
        }
        g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g->glDeleteFramebuffers(1, &fb);
        g->glDeleteTextures(1, &t);
    }
}

}  // namespace
