// Multisampled draws in a GL 4.5 core context, through libgbm and EGL with
// the GLSL front end, the shader back end and the simulated GPU drawing: a
// rectangle whose corner lies inside a pixel, drawn into a 4-sample
// renderbuffer and resolved by glBlitFramebuffer, gives each pixel of its
// edges the share of the standard sample positions it covers (fixed values
// from the positions GL_SAMPLE_POSITION reports), under the sample mask and
// alpha to coverage too; with GL_MULTISAMPLE off, each pixel whose centre
// it covers takes all its samples. Fragment shaders reading gl_SampleID,
// gl_SamplePosition and gl_SampleMaskIn write each sample of a 4-sample
// texture with the values of its own sample, read back one sample at a time
// through texelFetch, also where the framebuffer drawn before had a stencil
// buffer and this one has none; inputs evaluated at a sample or an offset
// (interpolateAtSample, interpolateAtOffset) read their values there, and
// each sample of each layer of a multisample array reads back its own. A
// framebuffer object of one sample multisamples its pixel; early fragment
// tests run before the shader, post-depth coverage shows what they left.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;

const char* const kVertex =
    "#version 330\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 330\n"
    "uniform float alpha;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 1.0, 1.0, alpha); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glRenderbufferStorageMultisample);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glBlitFramebuffer);
    GL_PROC1(glGetMultisamplefv);
    GL_PROC1(glSampleMaski);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1f);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2DMultisample);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glFramebufferTextureLayer);
    GL_PROC1(glFramebufferParameteri);
    GL_PROC1(glGetFramebufferParameteriv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glTexImage3DMultisample);
    GL_PROC1(glGetShaderInfoLog);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glDrawBuffers);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glClearBufferuiv);
    GL_PROC1(glTexStorage2DMultisample);
    GL_PROC1(glTexStorage3DMultisample);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glBindImageTexture);
    GL_PROC1(glMemoryBarrier);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glGetBufferSubData);
};

class MultisampleDrawsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kSize, kSize, 1);
    }
    // A framebuffer of one colour renderbuffer of `samples` samples.
    GLuint framebuffer(GLsizei samples) const {
        GLuint fb = 0, rb = 0;
        g->glGenFramebuffers(1, &fb);
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples)
            g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kSize, kSize);
        else
            g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        return fb;
    }
};

// Window x < 4.7 and y < 6.3 in an 8 x 8 framebuffer: the four samples of
// a pixel lie at (0.375, 0.125), (0.875, 0.375), (0.125, 0.625) and
// (0.625, 0.875) of it, so column 4 keeps three of them (x + 0.875 is past
// 4.7), row 6 one (only y + 0.125 is below 6.3), their corner pixel one.
TEST_F(MultisampleDrawsEgl, AResolvedEdgeKeepsTheSamplesItCovers) {
    const std::array<std::array<float, 2>, 4> positions = {
        {{0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}}};
    const GLuint program = g->program(kVertex, kFragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const GLuint many = framebuffer(4), one = framebuffer(0);
    for (uint32_t k = 0; k < 4; ++k) {
        g->glBindFramebuffer(GL_FRAMEBUFFER, many);
        float at[2] = {-1, -1};
        g->glGetMultisamplefv(GL_SAMPLE_POSITION, k, at);
        EXPECT_EQ(at[0], positions[k][0]) << "sample " << k;
        EXPECT_EQ(at[1], positions[k][1]) << "sample " << k;
    }
    const float right = 4.7f / kSize * 2 - 1, top = 6.3f / kSize * 2 - 1;
    const float xy[] = {-1, -1, right, -1, -1, top, right, -1, right, top, -1, top};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    struct Case {
        const char* what;
        float alpha;
        GLbitfield sampleMask;  // 0: no sample mask
        bool alphaToCoverage;
        bool multisampleOff;  // GL_MULTISAMPLE disabled
        // The resolved red of an inner pixel, of column 4, of row 6 and of
        // their corner; the inner pixel's alpha.
        int inner, column, row, corner, innerAlpha;
    };
    const Case cases[] = {
        {"every sample", 1.0f, 0, false, false, 255, 191, 64, 64, 255},
        // Samples 1 and 2: column 4 loses sample 1, row 6 and the corner
        // keep none of theirs.
        {"sample mask 0x6", 1.0f, 0x6, false, false, 128, 64, 0, 0, 128},
        // An alpha of a quarter keeps one sample of four (sample 0).
        {"alpha to coverage", 0.25f, 0, true, false, 64, 64, 64, 64, 16},
        // Without multisampling a pixel whose centre the rectangle covers
        // takes every sample (column 4's centre 4.5 lies inside, row 6's 6.5
        // outside), the sample mask left aside.
        {"multisampling off", 1.0f, 0x6, false, true, 255, 255, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->glBindFramebuffer(GL_FRAMEBUFFER, many);
        g->glUniform1f(g->glGetUniformLocation(program, "alpha"), c.alpha);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        if (c.sampleMask) {
            g->glEnable(GL_SAMPLE_MASK);
            g->glSampleMaski(0, c.sampleMask);
        }
        if (c.alphaToCoverage) g->glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        if (c.multisampleOff) g->glDisable(GL_MULTISAMPLE);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glEnable(GL_MULTISAMPLE);
        g->glDisable(GL_SAMPLE_MASK);
        g->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, many);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, one);
        g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, one);
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        auto red = [&](int x, int y) { return int(rgba[size_t(y * kSize + x) * 4]); };
        EXPECT_EQ(red(1, 1), c.inner);
        EXPECT_EQ(int(rgba[size_t(1 * kSize + 1) * 4 + 3]), c.innerAlpha);
        for (int y = 0; y < 6; ++y) EXPECT_EQ(red(4, y), c.column) << "column 4, row " << y;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(red(x, 6), c.row) << "row 6, column " << x;
        EXPECT_EQ(red(4, 6), c.corner);
        for (int k = 0; k < kSize; ++k) {
            EXPECT_EQ(red(5, k), 0) << "column 5, row " << k;
            EXPECT_EQ(red(k, 7), 0) << "row 7, column " << k;
        }
    }
}

// A framebuffer object of one sample has a sample buffer: it multisamples
// with that sample at the pixel centre, so the written mask, the sample
// mask and alpha to coverage keep or drop it (GL_MULTISAMPLE off: kept).
TEST_F(MultisampleDrawsEgl, AFramebufferOfOneSampleMultisamplesItsPixel) {
    const char* const fragment =
        "#version 400\n"
        "uniform int mask;\n"
        "uniform float alpha;\n"
        "out vec4 colour;\n"
        "void main() { gl_SampleMask[0] = mask; colour = vec4(1.0, 1.0, 1.0, alpha); }\n";
    const GLuint program = g->program(kVertex, fragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint single = framebuffer(1), resolved = framebuffer(0);
    g->glBindFramebuffer(GL_FRAMEBUFFER, single);
    GLint samples = -1, sampleBuffers = -1;
    g->glGetIntegerv(GL_SAMPLES, &samples);
    g->glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    ASSERT_EQ(samples, 1);
    ASSERT_EQ(sampleBuffers, 1);
    struct Case {
        const char* what;
        int written;  // the mask the shader writes
        float alpha;
        bool alphaToCoverage, sampleMaskZero, multisampleOff;
        int red;  // of every pixel
    };
    const Case cases[] = {
        {"every sample", -1, 1.0f, false, false, false, 255},
        {"a written mask without sample 0", 2, 1.0f, false, false, false, 0},
        {"alpha to coverage of alpha 0", -1, 0.0f, true, false, false, 0},
        {"alpha to coverage of alpha 1", -1, 1.0f, true, false, false, 255},
        {"a sample mask of 0", -1, 1.0f, false, true, false, 0},
        {"multisampling off", 0, 0.0f, true, true, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->glBindFramebuffer(GL_FRAMEBUFFER, single);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glUniform1i(g->glGetUniformLocation(program, "mask"), c.written);
        g->glUniform1f(g->glGetUniformLocation(program, "alpha"), c.alpha);
        if (c.alphaToCoverage) g->glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        if (c.sampleMaskZero) {
            g->glEnable(GL_SAMPLE_MASK);
            g->glSampleMaski(0, 0);
        }
        if (c.multisampleOff) g->glDisable(GL_MULTISAMPLE);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glEnable(GL_MULTISAMPLE);
        g->glDisable(GL_SAMPLE_MASK);
        g->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, single);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kSize * kSize; k += 9) EXPECT_EQ(int(rgba[size_t(k) * 4]), c.red) << "pixel " << k;
    }
}

// The mask a fragment shader writes counts only where the draw
// multisamples: into a single-sample framebuffer, or with GL_MULTISAMPLE
// off, a mask of 0 or of sample 0 alone keeps every sample of the pixel;
// into a 4-sample one it keeps the samples it names. The draws alternate,
// so that each instance of the shader is selected again after the other.
TEST_F(MultisampleDrawsEgl, AWrittenSampleMaskCountsOnlyWhileMultisampling) {
    const char* const fragment =
        "#version 400\n"
        "uniform int mask;\n"
        "out vec4 colour;\n"
        "void main() { gl_SampleMask[0] = mask; colour = vec4(1.0); }\n";
    const GLuint program = g->program(kVertex, fragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint many = framebuffer(4), one = framebuffer(0), resolved = framebuffer(0);
    struct Case {
        const char* what;
        bool multisampled, multisampleOff;
        int mask, red;  // the mask written; the (resolved) red of every pixel
    };
    const Case cases[] = {
        {"single-sample, mask 0", false, false, 0, 255},
        {"4 samples, mask 0", true, false, 0, 0},
        {"single-sample, sample 1 alone", false, false, 2, 255},
        {"4 samples, samples 0 and 2", true, false, 5, 128},
        {"4 samples, multisampling off, mask 0", true, true, 0, 255},
        {"4 samples, multisampling off, sample 0 alone", true, true, 1, 255},
        {"4 samples, sample 3 alone", true, false, 8, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint target = c.multisampled ? many : one;
        g->glBindFramebuffer(GL_FRAMEBUFFER, target);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glUniform1i(g->glGetUniformLocation(program, "mask"), c.mask);
        if (c.multisampleOff) g->glDisable(GL_MULTISAMPLE);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glEnable(GL_MULTISAMPLE);
        GLuint read = target;
        if (c.multisampled) {
            g->glBindFramebuffer(GL_READ_FRAMEBUFFER, many);
            g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            read = resolved;
        }
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kSize * kSize; k += 9) EXPECT_EQ(int(rgba[size_t(k) * 4]), c.red) << "pixel " << k;
    }
}

// gl_SampleMask is no draw buffer's output: a shader that writes it beside
// colour outputs at all eight locations links, and its mask still keeps
// only the samples it names.
TEST_F(MultisampleDrawsEgl, ASampleMaskBesideEightColourOutputsLinksAndCounts) {
    std::string fragment = "#version 400\n";
    for (int k = 0; k < 8; ++k)
        fragment += "layout(location = " + std::to_string(k) + ") out vec4 c" + std::to_string(k) + ";\n";
    fragment += "void main() {\n  gl_SampleMask[0] = 1;\n";
    for (int k = 0; k < 8; ++k) fragment += "  c" + std::to_string(k) + " = vec4(1.0);\n";
    fragment += "}\n";
    const GLuint program = g->program(kVertex, fragment.c_str());
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint many = framebuffer(4), one = framebuffer(0);
    g->glBindFramebuffer(GL_FRAMEBUFFER, many);
    g->glClearColor(0, 0, 0, 0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLES, 0, 6);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, many);
    g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, one);
    g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, one);
    uint8_t rgba[4] = {};
    g->glReadPixels(2, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(int(rgba[0]), 64) << "sample 0 of 4";
}

// GL_SAMPLE_ALPHA_TO_ONE replaces the alpha of every colour the fragment
// writes before it is blended (glBlendFunc(GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA) then keeps the colour whole) and stores 1, in each
// target draw buffer 0 or a later one names, also where draw buffer 0 is
// GL_NONE; where draw buffer 0 holds integers it leaves every alpha alone.
TEST_F(MultisampleDrawsEgl, AlphaToOneReplacesTheAlphaOfEveryTarget) {
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint resolved = framebuffer(0);
    struct Case {
        const char* what;
        bool integerZero, zeroNone, alphaToOne;
        int red1, alpha1, blue2, alpha2;  // resolved targets 1 and 2
    };
    const Case cases[] = {
        {"alpha-to-one", false, false, true, 255, 255, 255, 255},
        {"alpha-to-one, draw buffer 0 GL_NONE", false, true, true, 255, 255, 255, 255},
        {"alpha-to-one, integer draw buffer 0", true, false, true, 128, 64, 64, 16},
        {"blended as it is", false, false, false, 128, 64, 64, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fragment =
            std::string("#version 330\n") +
            (c.integerZero ? "layout(location = 0) out uvec4 c0;\n" : "layout(location = 0) out vec4 c0;\n") +
            "layout(location = 1) out vec4 c1;\n"
            "layout(location = 2) out vec4 c2;\n"
            "void main() {\n" +
            (c.integerZero ? "  c0 = uvec4(7u);\n" : "  c0 = vec4(1.0, 1.0, 1.0, 0.5);\n") +
            "  c1 = vec4(1.0, 0.0, 0.0, 0.5);\n"
            "  c2 = vec4(0.0, 0.0, 1.0, 0.25);\n"
            "}\n";
        const GLuint program = g->program(kVertex, fragment.c_str());
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        GLuint fb = 0, rb[3] = {};
        g->glGenFramebuffers(1, &fb);
        g->glGenRenderbuffers(3, rb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        for (int i = 0; i < 3; ++i) {
            g->glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
            g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, i == 0 && c.integerZero ? GL_RGBA8UI : GL_RGBA8,
                                                kSize, kSize);
            g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_RENDERBUFFER, rb[i]);
        }
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const GLenum buffers[3] = {GLenum(c.zeroNone ? GL_NONE : GL_COLOR_ATTACHMENT0), GL_COLOR_ATTACHMENT1,
                                   GL_COLOR_ATTACHMENT2};
        g->glDrawBuffers(3, buffers);
        const GLuint zero[4] = {};
        g->glClearColor(0, 0, 0, 0);
        if (c.integerZero) {
            g->glClearBufferuiv(GL_COLOR, 0, zero);
            const GLenum later[3] = {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
            g->glDrawBuffers(3, later);
            g->glClear(GL_COLOR_BUFFER_BIT);
            g->glDrawBuffers(3, buffers);
        } else {
            g->glClear(GL_COLOR_BUFFER_BIT);
        }
        g->glEnable(GL_BLEND);
        g->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (c.alphaToOne) g->glEnable(GL_SAMPLE_ALPHA_TO_ONE);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glDisable(GL_SAMPLE_ALPHA_TO_ONE);
        g->glDisable(GL_BLEND);
        int got[2][4] = {};
        for (int i = 1; i < 3; ++i) {
            g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
            g->glReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(i));
            g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            g->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
            g->glReadBuffer(GL_COLOR_ATTACHMENT0);
            uint8_t rgba[4] = {};
            g->glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            for (int k = 0; k < 4; ++k) got[i - 1][k] = rgba[k];
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(got[0][0], c.red1);
        EXPECT_EQ(got[0][3], c.alpha1);
        EXPECT_EQ(got[1][2], c.blue2);
        EXPECT_EQ(got[1][3], c.alpha2);
    }
}

// Alpha to coverage takes colour output 0's alpha also where draw buffer 0
// is GL_NONE: an alpha of a quarter keeps one sample of four of the colour
// drawn into attachment 1 through draw buffer 1.
TEST_F(MultisampleDrawsEgl, AlphaToCoverageTakesOutputZeroWithoutItsDrawBuffer) {
    const char* const fragment =
        "#version 330\n"
        "layout(location = 0) out vec4 c0;\n"
        "layout(location = 1) out vec4 c1;\n"
        "void main() { c0 = vec4(1.0, 1.0, 1.0, 0.25); c1 = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const GLuint program = g->program(kVertex, fragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint resolved = framebuffer(0);
    GLuint fb = 0, rb[2] = {};
    g->glGenFramebuffers(1, &fb);
    g->glGenRenderbuffers(2, rb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    for (int i = 0; i < 2; ++i) {
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
        g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kSize, kSize);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_RENDERBUFFER, rb[i]);
    }
    const GLenum buffers[2] = {GL_NONE, GL_COLOR_ATTACHMENT1};
    g->glDrawBuffers(2, buffers);
    g->glClearColor(0, 0, 0, 0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    g->glDrawArrays(GL_TRIANGLES, 0, 6);
    g->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    g->glReadBuffer(GL_COLOR_ATTACHMENT1);
    g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    g->glReadBuffer(GL_COLOR_ATTACHMENT0);
    uint8_t rgba[4] = {};
    g->glReadPixels(4, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(int(rgba[1]), 64) << "one sample of four";
    EXPECT_EQ(int(rgba[3]), 64);
}

// Image stores and loads of a multisample image reach the sample they name,
// where texelFetch finds it again, in a 2D image and in layer 1 of an array:
// each sample of each pixel holds (x, y, sample, layer + 1).
TEST_F(MultisampleDrawsEgl, ImageAccessesReachTheSampleTheyName) {
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    GLuint out = 0, fb = 0;
    g->glGenTextures(1, &out);
    g->glBindTexture(GL_TEXTURE_2D, out);
    g->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kSize, kSize);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
    for (const bool array : {false, true}) {
        SCOPED_TRACE(array ? "2D multisample array, layer 1" : "2D multisample");
        const std::string type = array ? "image2DMSArray" : "image2DMS";
        const std::string at = array ? "ivec3(p, 1)" : "p";
        const std::string store = "#version 430\nlayout(rgba32f) uniform " + type +
                                  " img;\nout vec4 o;\nvoid main() {\n  ivec2 p = ivec2(gl_FragCoord.xy);\n"
                                  "  for (int s = 0; s < 4; ++s) imageStore(img, " +
                                  at + ", s, vec4(p, s, " + (array ? "2.0" : "1.0") + "));\n  o = vec4(0.0);\n}\n";
        // Loaded through the image, then fetched through a sampler.
        const std::string load = "#version 430\nlayout(rgba32f) uniform " + type +
                                 " img;\nuniform int which;\nout vec4 o;\n"
                                 "void main() { o = imageLoad(img, " +
                                 std::string(array ? "ivec3(ivec2(gl_FragCoord.xy), 1)" : "ivec2(gl_FragCoord.xy)") +
                                 ", which); }\n";
        const std::string fetch = std::string("#version 430\nuniform ") + (array ? "sampler2DMSArray" : "sampler2DMS") +
                                  " ms;\nuniform int which;\nout vec4 o;\nvoid main() { o = texelFetch(ms, " +
                                  (array ? "ivec3(ivec2(gl_FragCoord.xy), 1)" : "ivec2(gl_FragCoord.xy)") +
                                  ", which); }\n";
        GLuint tex = 0;
        g->glGenTextures(1, &tex);
        const GLenum target = array ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
        g->glBindTexture(target, tex);
        if (array)
            g->glTexStorage3DMultisample(target, 4, GL_RGBA32F, kSize, kSize, 2, GL_TRUE);
        else
            g->glTexStorage2DMultisample(target, 4, GL_RGBA32F, kSize, kSize, GL_TRUE);
        g->glBindImageTexture(0, tex, 0, array ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
        const GLuint writer = g->program(kVertex, store.c_str());
        ASSERT_NE(writer, 0u);
        g->glViewport(0, 0, kSize, kSize);
        g->glUseProgram(writer);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glMemoryBarrier(GL_ALL_BARRIER_BITS);
        for (const std::string* reader : {&load, &fetch}) {
            const GLuint program = g->program(kVertex, reader->c_str());
            ASSERT_NE(program, 0u);
            g->glUseProgram(program);
            for (int s = 0; s < 4; ++s) {
                g->glUniform1i(g->glGetUniformLocation(program, "which"), s);
                g->glDrawArrays(GL_TRIANGLES, 0, 6);
                std::vector<float> rgba(kSize * kSize * 4);
                g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, rgba.data());
                for (int k = 0; k < kSize * kSize; k += 5) {
                    const float want[4] = {float(k % kSize), float(k / kSize), float(s), array ? 2.0f : 1.0f};
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(rgba[size_t(k) * 4 + size_t(c)], want[c])
                            << (reader == &load ? "imageLoad" : "texelFetch") << ", sample " << s << ", pixel " << k
                            << ", component " << c;
                }
            }
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The vertex shader's main after its declarations: the window position of
// the 8 x 8 target as the varying `at`.
const char* const kVertexAt =
    "void main() { at = (position * 0.5 + 0.5) * 8.0; gl_Position = vec4(position, 0.0, 1.0); }\n";

// Reads sample `sample` of a multisample texture at each pixel.
const char* const kFetch =
    "#version 330\n"
    "uniform sampler2DMS ms;\n"
    "uniform int which;\n"
    "out vec4 colour;\n"
    "void main() { colour = texelFetch(ms, ivec2(gl_FragCoord.xy), which); }\n";

// Each sample of a 4-sample texture holds what the shader read for it: at
// an inner pixel and at column 4 of the rectangle of the test above (which
// covers samples 0, 2 and 3 there; sample 1 keeps the clear colour, 0).
TEST_F(MultisampleDrawsEgl, SampleInputsReadTheirOwnSample) {
    struct Case {
        const char* what;
        const char* body;  // the fragment shader's main
        // Red and green of samples 0-3 of the inner pixel and of column 4.
        std::array<std::array<int, 2>, 4> inner, column;
        const char* qualifier = "";   // of the window position varying `at`
        bool multisampleOff = false;  // GL_MULTISAMPLE disabled for the draw
    };
    const Case cases[] = {
        {"gl_SampleID",
         "colour = vec4(float(gl_SampleID) / 4.0, 0.0, 0.0, 1.0);",
         {{{0, 0}, {64, 0}, {128, 0}, {191, 0}}},
         {{{0, 0}, {0, 0}, {128, 0}, {191, 0}}}},
        // The shader's own sample mask keeps samples 0 and 2 where the
        // pixel covers them.
        {"gl_SampleMask",
         "gl_SampleMask[0] = gl_FragCoord.x > 0.0 ? 0x5 : 0; colour = vec4(1.0, 0.5, 0.0, 1.0);",
         {{{255, 128}, {0, 0}, {255, 128}, {0, 0}}},
         {{{255, 128}, {0, 0}, {255, 128}, {0, 0}}}},
        // Per sample: each invocation's mask drops sample 2.
        {"gl_SampleMask per sample",
         "gl_SampleMask[0] = gl_SampleID == 2 ? 0 : -1; colour = vec4(float(gl_SampleID) / 4.0, 1.0, 0.0, 1.0);",
         {{{0, 255}, {64, 255}, {0, 0}, {191, 255}}},
         {{{0, 255}, {0, 0}, {0, 0}, {191, 255}}}},
        // Half the position within the pixel: the centre (0.25) where the
        // pixel is covered whole; column 4's covered samples 0, 2 and 3 have
        // their centroid at (0.375, 0.5417).
        {"a centroid input",
         "colour = vec4(fract(at) * 0.5, 0.0, 1.0);",
         {{{64, 64}, {64, 64}, {64, 64}, {64, 64}}},
         {{{48, 69}, {0, 0}, {48, 69}, {48, 69}}},
         "centroid"},
        {"an input at the centre",
         "colour = vec4(fract(at) * 0.5, 0.0, 1.0);",
         {{{64, 64}, {64, 64}, {64, 64}, {64, 64}}},
         {{{64, 64}, {0, 0}, {64, 64}, {64, 64}}}},
        // Read per sample: at each sample's own position.
        {"an input per sample",
         "colour = vec4(fract(at) * 0.5, 0.0, 1.0);",
         {{{48, 16}, {112, 48}, {16, 80}, {80, 112}}},
         {{{48, 16}, {0, 0}, {16, 80}, {80, 112}}},
         "sample"},
        // Evaluated at sample 2 (0.125, 0.625) wherever the pixel stage
        // runs: at the pixel rate every covered sample takes the value.
        {"interpolateAtSample",
         "colour = vec4(fract(interpolateAtSample(at, 2)) * 0.5, 0.0, 1.0);",
         {{{16, 80}, {16, 80}, {16, 80}, {16, 80}}},
         {{{16, 80}, {0, 0}, {16, 80}, {16, 80}}}},
        // A sample chosen at run time: column 1 evaluates at sample 1
        // (0.875, 0.375), column 4 at sample 0 (0.375, 0.125).
        {"interpolateAtSample at a run-time sample",
         "colour = vec4(fract(interpolateAtSample(at, int(at.x) & 3)) * 0.5, 0.0, 1.0);",
         {{{112, 48}, {112, 48}, {112, 48}, {112, 48}}},
         {{{48, 16}, {0, 0}, {48, 16}, {48, 16}}}},
        // A quarter pixel right of and below the centre: (0.75, 0.25).
        {"interpolateAtOffset",
         "colour = vec4(fract(interpolateAtOffset(at, vec2(0.25, -0.25))) * 0.5, 0.0, 1.0);",
         {{{96, 32}, {96, 32}, {96, 32}, {96, 32}}},
         {{{96, 32}, {0, 0}, {96, 32}, {96, 32}}}},

        // The standard positions (0.375, 0.125), (0.875, 0.375), (0.125,
        // 0.625), (0.625, 0.875).
        {"gl_SamplePosition",
         "colour = vec4(gl_SamplePosition, 0.0, 1.0);",
         {{{96, 32}, {223, 96}, {32, 159}, {159, 223}}},
         {{{96, 32}, {0, 0}, {32, 159}, {159, 223}}}},
        // At the pixel rate every sample the pixel covers: 15 inside, 13
        // (samples 0, 2, 3) at column 4.
        {"gl_SampleMaskIn",
         "colour = vec4(float(gl_SampleMaskIn[0]) / 15.0, 0.0, 0.0, 1.0);",
         {{{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
         {{{221, 0}, {0, 0}, {221, 0}, {221, 0}}}},
        // A walk to the mask's lowest sample: it ends in the quads' helper
        // invocations (the pixels past the rectangle's edges) too, and the
        // draw runs whole.
        {"a walk of gl_SampleMaskIn",
         "int m = gl_SampleMaskIn[0]; int lowest = 0;"
         " while ((m & 1) == 0) { m >>= 1; ++lowest; }"
         " colour = vec4(float(lowest) / 4.0, 1.0, 0.0, 1.0);",
         {{{0, 255}, {0, 255}, {0, 255}, {0, 255}}},
         {{{0, 255}, {0, 0}, {0, 255}, {0, 255}}}},
        // Per sample (gl_SampleID is read) only the sample's own bit.
        {"gl_SampleMaskIn per sample",
         "colour = vec4(float(gl_SampleMaskIn[0]) / 15.0, float(gl_SampleID) / 4.0, 0.0, 1.0);",
         {{{17, 0}, {34, 64}, {68, 128}, {136, 191}}},
         {{{17, 0}, {0, 0}, {68, 128}, {136, 191}}}},
        // Without multisample rasterisation the pixel is one sample: bit 0
        // alone, in every sample of a pixel whose centre is covered (column
        // 4's 4.5 too).
        {"gl_SampleMaskIn with GL_MULTISAMPLE off",
         "colour = vec4(float(gl_SampleMaskIn[0]) / 15.0, 0.0, 0.0, 1.0);",
         {{{17, 0}, {17, 0}, {17, 0}, {17, 0}}},
         {{{17, 0}, {17, 0}, {17, 0}, {17, 0}}},
         "",
         true},
    };
    GLuint texture = 0, fb = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, kSize, kSize, GL_TRUE);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const GLuint one = framebuffer(0);
    const GLuint fetch = g->program(kVertex, kFetch);
    ASSERT_NE(fetch, 0u);
    const float right = 4.7f / kSize * 2 - 1, top = 6.3f / kSize * 2 - 1;
    const float xy[] = {-1, -1, right, -1, -1, top, right, -1, right, top, -1, top,
                        -1, -1, 1,     -1, -1, 1,   1,     -1, 1,     1,   -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fragment = std::string("#version 400\nout vec4 colour;\n") + c.qualifier +
                                     " in vec2 at;\nvoid main() { " + c.body + " }\n";
        const std::string vertex = std::string("#version 400\nlayout(location = 0) in vec2 position;\n") + c.qualifier +
                                   " out vec2 at;\n" + kVertexAt;
        const GLuint program = g->program(vertex.c_str(), fragment.c_str());
        if (!program) {
            // What the compiler or the link says.
            const GLuint fs = g->glCreateShader(GL_FRAGMENT_SHADER);
            const char* text = fragment.c_str();
            g->glShaderSource(fs, 1, &text, nullptr);
            g->glCompileShader(fs);
            char log[512] = {};
            g->glGetShaderInfoLog(fs, sizeof log, nullptr, log);
            const GLuint p = g->glCreateProgram();
            g->glAttachShader(p, g->shader(GL_VERTEX_SHADER, vertex.c_str()));
            g->glAttachShader(p, fs);
            g->glLinkProgram(p);
            char linkLog[512] = {};
            g->glGetProgramInfoLog(p, sizeof linkLog, nullptr, linkLog);
            FAIL() << log << linkLog;
        }
        g->glUseProgram(program);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        if (c.multisampleOff) g->glDisable(GL_MULTISAMPLE);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glEnable(GL_MULTISAMPLE);
        g->glUseProgram(fetch);
        g->glUniform1i(g->glGetUniformLocation(fetch, "ms"), 0);
        g->glBindFramebuffer(GL_FRAMEBUFFER, one);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("sample " + std::to_string(k));
            g->glUniform1i(g->glGetUniformLocation(fetch, "which"), k);
            g->glDrawArrays(GL_TRIANGLES, 6, 6);
            std::vector<uint8_t> rgba(kSize * kSize * 4);
            g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            auto at = [&](int x, int y, int channel) { return int(rgba[size_t(y * kSize + x) * 4 + channel]); };
            EXPECT_EQ(at(1, 1, 0), c.inner[k][0]);
            EXPECT_EQ(at(1, 1, 1), c.inner[k][1]);
            EXPECT_EQ(at(4, 1, 0), c.column[k][0]);
            EXPECT_EQ(at(4, 1, 1), c.column[k][1]);
            EXPECT_EQ(at(6, 1, 0), 0) << "outside the rectangle";
        }
    }
}

// textureSamples gives each multisample texture's own sample count, read
// from the texture bound to the sampler's unit (4 and 2 samples, swapped
// between the units for a second draw).
TEST_F(MultisampleDrawsEgl, TextureSamplesGivesTheBoundTexturesSampleCount) {
    const char* const fragment =
        "#version 450\n"
        "layout(binding = 0) uniform sampler2DMS a;\n"
        "layout(binding = 1) uniform sampler2DMS b;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(float(textureSamples(a)) / 8.0, float(textureSamples(b)) / 8.0, 0.0, 1.0); }\n";
    const GLuint program = g->program(kVertex, fragment);
    ASSERT_NE(program, 0u);
    GLuint textures[2] = {};
    g->glGenTextures(2, textures);
    const GLsizei samples[2] = {4, 2};
    for (int k = 0; k < 2; ++k) {
        g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[k]);
        g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples[k], GL_RGBA8, kSize, kSize, GL_TRUE);
    }
    const GLuint one = framebuffer(0);
    g->glBindFramebuffer(GL_FRAMEBUFFER, one);
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glUseProgram(program);
    for (int swap = 0; swap < 2; ++swap) {
        SCOPED_TRACE(swap ? "swapped" : "in order");
        for (int unit = 0; unit < 2; ++unit) {
            g->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[unit ^ swap]);
        }
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        uint8_t rgba[4] = {};
        g->glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(int(rgba[0]), swap ? 64 : 128);
        EXPECT_EQ(int(rgba[1]), swap ? 128 : 64);
    }
    g->glActiveTexture(GL_TEXTURE0);
}

// layout(early_fragment_tests): the depth test runs before the shader, so
// a pixel whose samples all fail it runs no shader (its memory writes are
// not made) and the depth the shader writes is not used;
// layout(post_depth_coverage): gl_SampleMaskIn holds the samples left after
// the test. Samples 0 and 1 (or all four) of each pixel of a 4-sample
// framebuffer hold a depth nearer than the quad drawn then, whose shader
// writes a depth nearer than both.
TEST_F(MultisampleDrawsEgl, EarlyFragmentTestsRunBeforeTheShader) {
    const char* const vertex =
        "#version 330\n"
        "layout(location = 0) in vec2 position;\n"
        "uniform float z;\n"
        "void main() { gl_Position = vec4(position, z, 1.0); }\n";
    const char* const occluder =
        "#version 400\n"
        "uniform int mask;\n"
        "out vec4 colour;\n"
        "void main() { gl_SampleMask[0] = mask; colour = vec4(0.0); }\n";
    const GLuint first = g->program(vertex, occluder);
    ASSERT_NE(first, 0u);
    struct Case {
        const char* what;
        const char* layout;
        int occluded;  // the samples the first quad keeps nearer
        // Shader invocations (each of the 8 pixels the quad's diagonal
        // crosses runs once for each triangle), the coverage every pixel's
        // invocations saw together, the resolved green.
        uint32_t invocations, seen;
        int green;
    };
    const Case cases[] = {
        {"early tests with post-depth coverage", "layout(early_fragment_tests) in;\nlayout(post_depth_coverage) in;\n",
         0x3, 72, 0xC, 128},
        {"early tests", "layout(early_fragment_tests) in;\n", 0x3, 72, 0xF, 128},
        {"early tests, every sample hidden", "layout(early_fragment_tests) in;\n", 0xF, 0, 0, 0},
        // Tested after the shader, with its depth: every sample passes.
        {"late tests", "", 0xF, 72, 0xF, 255},
    };
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint resolved = framebuffer(0);
    GLuint fb = 0, rb[2] = {};
    g->glGenFramebuffers(1, &fb);
    g->glGenRenderbuffers(2, rb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kSize, kSize);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, kSize, kSize);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const uint32_t zeros[1 + kSize * kSize] = {};
    const GLuint seen = g->buffer(GL_SHADER_STORAGE_BUFFER, sizeof zeros, zeros);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, seen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fragment = std::string("#version 430\n#extension GL_ARB_post_depth_coverage : enable\n") +
                                     c.layout +
                                     "layout(std430, binding = 0) buffer Seen { uint count; uint masks[64]; };\n"
                                     "out vec4 colour;\n"
                                     "void main() {\n"
                                     "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
                                     "    atomicAdd(count, 1u);\n"
                                     "    atomicOr(masks[p.y * 8 + p.x], uint(gl_SampleMaskIn[0]));\n"
                                     "    gl_FragDepth = 0.0;\n"
                                     "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
                                     "}\n";
        const GLuint second = g->program(vertex, fragment.c_str());
        ASSERT_NE(second, 0u);
        g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
        g->glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zeros, zeros, GL_DYNAMIC_DRAW);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g->glEnable(GL_DEPTH_TEST);
        g->glDepthFunc(GL_LESS);
        g->glUseProgram(first);
        g->glUniform1i(g->glGetUniformLocation(first, "mask"), c.occluded);
        g->glUniform1f(g->glGetUniformLocation(first, "z"), -0.5f);  // depth 0.25
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glUseProgram(second);
        g->glUniform1f(g->glGetUniformLocation(second, "z"), 0.0f);  // depth 0.5
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        g->glDisable(GL_DEPTH_TEST);
        g->glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        uint32_t got[1 + kSize * kSize] = {};
        g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
        g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof got, got);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
        uint8_t rgba[4] = {};
        g->glReadPixels(5, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(got[0], c.invocations);
        for (int k = 0; k < kSize * kSize; k += 7) EXPECT_EQ(got[1 + k], c.seen) << "pixel " << k;
        EXPECT_EQ(int(rgba[1]), c.green);
    }
}

// A framebuffer without a stencil buffer drawn after one with a packed
// depth-stencil buffer (cleared, so its stencil state is set): no stencil
// test against the earlier buffer's stencil keeps the draw from its
// samples. Each sample of a 2-sample integer texture then holds its own
// number plus one, checked sample by sample as the fetch loop reads them;
// a single-sample framebuffer without a stencil buffer is drawn whole too.
TEST_F(MultisampleDrawsEgl, AFramebufferWithoutStencilIsNotTestedAgainstTheLastStencil) {
    const char* const numbered =
        "#version 400\n"
        "out ivec4 colour;\n"
        "void main() { colour = ivec4(0, gl_SampleID + 1, 0, 1); }\n";
    const char* const check =
        "#version 400\n"
        "uniform isampler2DMS ms;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "    bool pass = true;\n"
        "    int i = 0;\n"
        "    do {\n"
        "        if (texelFetch(ms, ivec2(gl_FragCoord.xy), i).g != i + 1) pass = false;\n"
        "        i++;\n"
        "    } while (i < 2);\n"
        "    colour = pass ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const char* const green =
        "#version 400\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const GLuint numberedProgram = g->program(kVertex, numbered), checkProgram = g->program(kVertex, check),
                 greenProgram = g->program(kVertex, green);
    ASSERT_TRUE(numberedProgram && checkProgram && greenProgram);
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    // The framebuffer with the stencil: cleared and drawn into.
    const GLuint stencilled = framebuffer(2);
    GLuint depthStencil = 0;
    g->glGenRenderbuffers(1, &depthStencil);
    g->glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 2, GL_DEPTH24_STENCIL8, kSize, kSize);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g->glUseProgram(greenProgram);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    // The integer texture's framebuffer, without a stencil buffer.
    GLuint texture = 0, fb = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8I, kSize, kSize, GL_TRUE);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g->glUseProgram(numberedProgram);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    auto greenPixels = [&] {
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int n = 0;
        for (int k = 0; k < kSize * kSize; ++k) n += rgba[size_t(k) * 4] == 0 && rgba[size_t(k) * 4 + 1] == 255;
        return n;
    };
    const GLuint one = framebuffer(0);
    g->glBindFramebuffer(GL_FRAMEBUFFER, one);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glUseProgram(checkProgram);
    g->glUniform1i(g->glGetUniformLocation(checkProgram, "ms"), 0);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(greenPixels(), kSize * kSize) << "the samples of the integer texture";
    // Back to the stencilled framebuffer, then a single-sample one without
    // a stencil buffer.
    g->glBindFramebuffer(GL_FRAMEBUFFER, stencilled);
    g->glUseProgram(greenProgram);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    g->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(0));
    g->glClearColor(0, 0, 0, 0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(greenPixels(), kSize * kSize) << "a single-sample framebuffer";
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// Each sample of each layer of a 2-sample array texture, written one layer
// and one sample at a time under the sample mask, holds its own layer and
// sample; texelFetch of the array reads them back, the layer and the sample
// each from its own argument.
TEST_F(MultisampleDrawsEgl, AnArrayFetchReadsTheSampleOfItsLayer) {
    const char* const numbered =
        "#version 400\n"
        "uniform int layer, which;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(float(layer) / 4.0, float(which) / 4.0, 0.0, 1.0); }\n";
    const char* const fetch =
        "#version 400\n"
        "uniform sampler2DMSArray ms;\n"
        "uniform int layer, which;\n"
        "out vec4 colour;\n"
        "void main() { colour = texelFetch(ms, ivec3(ivec2(gl_FragCoord.xy), layer), which); }\n";
    const GLuint write = g->program(kVertex, numbered), read = g->program(kVertex, fetch);
    ASSERT_TRUE(write && read);
    constexpr int kLayers = 3, kSamples = 2;
    GLuint texture = 0, fb = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, texture);
    g->glTexImage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, kSamples, GL_RGBA8, kSize, kSize, kLayers, GL_TRUE);
    g->glGenFramebuffers(1, &fb);
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glUseProgram(write);
    g->glEnable(GL_SAMPLE_MASK);
    for (int layer = 0; layer < kLayers; ++layer) {
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        for (int sample = 0; sample < kSamples; ++sample) {
            g->glSampleMaski(0, 1u << sample);
            g->glUniform1i(g->glGetUniformLocation(write, "layer"), layer);
            g->glUniform1i(g->glGetUniformLocation(write, "which"), sample);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
    g->glDisable(GL_SAMPLE_MASK);
    const GLuint one = framebuffer(0);
    g->glUseProgram(read);
    g->glUniform1i(g->glGetUniformLocation(read, "ms"), 0);
    for (int layer = 0; layer < kLayers; ++layer) {
        for (int sample = 0; sample < kSamples; ++sample) {
            SCOPED_TRACE("layer " + std::to_string(layer) + ", sample " + std::to_string(sample));
            g->glBindFramebuffer(GL_FRAMEBUFFER, one);
            g->glUniform1i(g->glGetUniformLocation(read, "layer"), layer);
            g->glUniform1i(g->glGetUniformLocation(read, "which"), sample);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
            uint8_t rgba[4] = {};
            g->glReadPixels(5, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(int(rgba[0]), layer * 64);
            EXPECT_EQ(int(rgba[1]), sample * 64);
        }
    }
}

// A framebuffer object answers GL_SAMPLES and GL_SAMPLE_BUFFERS with the
// samples it draws with, through glGetFramebufferParameteriv as through
// glGetIntegerv: its attachment's, or without attachments its default
// sample count rounded up to a count the chip has.
TEST_F(MultisampleDrawsEgl, AFramebufferObjectReportsTheSamplesItDrawsWith) {
    struct Case {
        const char* what;
        GLsizei attached;  // samples of a colour renderbuffer; -1: none attached
        GLint defaultSamples;
        GLint samples;
    };
    const Case cases[] = {
        {"a 4-sample renderbuffer", 4, 0, 4},
        {"a single-sample renderbuffer", 0, 0, 0},
        {"no attachment, 2 samples by default", -1, 2, 2},
        {"no attachment, 3 samples by default", -1, 3, 4},
        {"no attachment, 1 sample by default", -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint fb = 0;
        if (c.attached >= 0) {
            fb = framebuffer(c.attached);
        } else {
            g->glGenFramebuffers(1, &fb);
            g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
            g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, kSize);
            g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, kSize);
            g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_SAMPLES, c.defaultSamples);
            ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        }
        GLint samples = -1, buffers = -1, state = -1, stateBuffers = -1;
        g->glGetFramebufferParameteriv(GL_FRAMEBUFFER, GL_SAMPLES, &samples);
        g->glGetFramebufferParameteriv(GL_FRAMEBUFFER, GL_SAMPLE_BUFFERS, &buffers);
        g->glGetIntegerv(GL_SAMPLES, &state);
        g->glGetIntegerv(GL_SAMPLE_BUFFERS, &stateBuffers);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(buffers, c.samples ? 1 : 0);
        EXPECT_EQ(state, c.samples);
        EXPECT_EQ(stateBuffers, c.samples ? 1 : 0);
    }
}

// One program drawn into a 4-sample texture, then a 2-sample one, then the
// 4-sample one again: each draw evaluates at the positions of the samples
// of the framebuffer it draws into (the positions follow the sample count),
// and per-sample shading runs for each of that framebuffer's samples.
TEST_F(MultisampleDrawsEgl, SampleCountSwitchesKeepTheirOwnPositions) {
    const char* const fragment =
        "#version 400\n"
        "in vec2 at;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(fract(interpolateAtSample(at, 1)) * 0.5, float(gl_SampleID) / 4.0, 1.0); }\n";
    const std::string vertex =
        std::string("#version 400\nlayout(location = 0) in vec2 position;\nout vec2 at;\n") + kVertexAt;
    const GLuint program = g->program(vertex.c_str(), fragment);
    const GLuint fetch = g->program(kVertex, kFetch);
    ASSERT_TRUE(program && fetch);
    GLuint textures[2] = {}, fbs[2] = {};
    const GLsizei counts[2] = {4, 2};
    g->glGenTextures(2, textures);
    g->glGenFramebuffers(2, fbs);
    for (int k = 0; k < 2; ++k) {
        g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[k]);
        g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, counts[k], GL_RGBA8, kSize, kSize, GL_TRUE);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fbs[k]);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, textures[k], 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint one = framebuffer(0);
    // Sample 1 lies at (0.875, 0.375) of four and (0.75, 0.75) of two.
    struct Expected {
        int red, green;
    };
    const Expected at1[2] = {{112, 48}, {96, 96}};
    for (int k : {0, 1, 0}) {
        SCOPED_TRACE(std::to_string(counts[k]) + " samples");
        g->glUseProgram(program);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fbs[k]);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        g->glUseProgram(fetch);
        g->glUniform1i(g->glGetUniformLocation(fetch, "ms"), 0);
        g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[k]);
        g->glBindFramebuffer(GL_FRAMEBUFFER, one);
        for (int sample = 0; sample < counts[k]; ++sample) {
            SCOPED_TRACE("sample " + std::to_string(sample));
            g->glUniform1i(g->glGetUniformLocation(fetch, "which"), sample);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
            uint8_t rgba[4] = {};
            g->glReadPixels(2, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(int(rgba[0]), at1[k].red);
            EXPECT_EQ(int(rgba[1]), at1[k].green);
            EXPECT_EQ(int(rgba[2]), std::min(sample * 64, 191));
        }
    }
}

// Multisample textures whose extents are not tiles of their sample count
// (160 x 160 of 4 samples of 4 bytes, 160 x 96 of 2 samples of 16 bytes) read back
// every sample where the draw put it, the tiles past the first row and
// column too.
TEST_F(MultisampleDrawsEgl, TexturesOfAnyExtentReadBackWhatWasDrawn) {
    const char* const fragment =
        "#version 330\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(0.25, fract(gl_FragCoord.x / 8.0), fract(gl_FragCoord.y / 8.0), 1.0); }\n";
    const char* const fetch =
        "#version 330\n"
        "uniform sampler2DMS ms;\n"
        "uniform int which;\n"
        "out vec4 colour;\n"
        "void main() { colour = texelFetch(ms, ivec2(gl_FragCoord.xy), which); }\n";
    const GLuint draw = g->program(kVertex, fragment), read = g->program(kVertex, fetch);
    ASSERT_TRUE(draw && read);
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    struct Case {
        GLsizei samples;
        GLenum format;
        GLsizei width, height;
    };
    for (const Case& c : {Case{4, GL_RGBA8, 160, 160}, Case{2, GL_RGBA32F, 160, 96}}) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples, " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        GLuint texture = 0, fb = 0, rb = 0, one = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
        g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, c.samples, c.format, c.width, c.height, GL_TRUE);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glViewport(0, 0, c.width, c.height);
        g->glUseProgram(draw);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, c.width, c.height);
        g->glGenFramebuffers(1, &one);
        g->glBindFramebuffer(GL_FRAMEBUFFER, one);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        g->glUseProgram(read);
        g->glUniform1i(g->glGetUniformLocation(read, "ms"), 0);
        std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
        for (int sample = 0; sample < c.samples; ++sample) {
            SCOPED_TRACE("sample " + std::to_string(sample));
            g->glUniform1i(g->glGetUniformLocation(read, "which"), sample);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
            g->glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            int wrong = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint8_t* p = &rgba[(size_t(y) * c.width + x) * 4];
                    // The fraction of (x + 0.5) / 8 and of (y + 0.5) / 8.
                    const int green = int(std::lround((x % 8 + 0.5) / 8.0 * 255)),
                              blue = int(std::lround((y % 8 + 0.5) / 8.0 * 255));
                    if (p[0] != 64 || std::abs(p[1] - green) > 1 || std::abs(p[2] - blue) > 1 || p[3] != 255) {
                        if (!wrong++) firstX = x, firstY = y;
                    }
                }
            EXPECT_EQ(wrong, 0) << "first at " << firstX << ", " << firstY;
        }
        g->glViewport(0, 0, kSize, kSize);
    }
}

// A multisample texture defined again while it is attached (another sample
// count each time) is what the framebuffer draws into: every sample the
// draw covers holds its colour, read back through texelFetch.
TEST_F(MultisampleDrawsEgl, ATextureDefinedAgainWhileAttachedIsDrawnInto) {
    const char* const fetch =
        "#version 330\n"
        "uniform sampler2DMS ms;\n"
        "uniform int which;\n"
        "out vec4 colour;\n"
        "void main() { colour = texelFetch(ms, ivec2(gl_FragCoord.xy), which); }\n";
    const GLuint draw = g->program(kVertex, kFragment), read = g->program(kVertex, fetch);
    ASSERT_TRUE(draw && read);
    const float xy[] = {-1, -1, 3, -1, -1, 3};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    GLuint texture = 0, fb = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8, kSize, kSize, GL_TRUE);
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    const GLuint one = framebuffer(0);
    GLint most = 0;
    g->glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &most);
    ASSERT_GE(most, 4);
    for (GLsizei samples : {2, 4, GLsizei(most), 2}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        g->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
        g->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, kSize, kSize, GL_TRUE);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        GLint drawnWith = 0;
        g->glGetIntegerv(GL_SAMPLES, &drawnWith);
        EXPECT_EQ(drawnWith, samples);
        g->glClearColor(0, 0, 0, 0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glUseProgram(draw);
        g->glUniform1f(g->glGetUniformLocation(draw, "alpha"), 0.5f);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        g->glUseProgram(read);
        g->glUniform1i(g->glGetUniformLocation(read, "ms"), 0);
        g->glBindFramebuffer(GL_FRAMEBUFFER, one);
        for (int sample = 0; sample < samples; ++sample) {
            SCOPED_TRACE("sample " + std::to_string(sample));
            g->glUniform1i(g->glGetUniformLocation(read, "which"), sample);
            g->glDrawArrays(GL_TRIANGLES, 0, 3);
            uint8_t rgba[4] = {};
            g->glReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(int(rgba[0]), 255);
            EXPECT_EQ(int(rgba[3]), 128);
        }
    }
}

}  // namespace
