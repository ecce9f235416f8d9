// The compatibility pixel path against Mesa's llvmpipe in the same run,
// through libgbm and EGL on the simulated GPU: reads of an RGBA8
// framebuffer under the colour scale and bias, a GL_R3_G3_B2 texture given
// and read back in its own 3-3-2 layout, and a GL_COLOR_INDEX image drawn
// into an RGBA framebuffer through the index maps. Each case reads its
// numbers and the GL error; every number must agree within one unit.
// llvmpipe has no imaging subset: a convolution under GL_REDUCE is checked
// against GL's definition of it, and so are colour indices under the index
// shift and offset (llvmpipe's draws leave both out).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glRasterPos2i);
    GL_PROC1(glViewport);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glConvolutionFilter2D);
    GL_PROC1(glConvolutionParameteri);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
};

constexpr int kSize = 4;

struct Case {
    std::string name;
    void (*run)(const Gl& g, PeerValues& out);
};

void push(PeerValues& out, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) out.push_back(b);
}

void pushScaled(PeerValues& out, const std::vector<float>& values) {
    // Floats compared in 1/255 steps, as the byte reads are.
    for (float v : values) out.push_back(std::round(double(v) * 255.0));
}

// A 4 x 4 RGBA8 framebuffer cleared to (0.25, 0.5, 0.125, 1).
void clearTarget(const Gl& g) {
    g.glClearColor(0.25f, 0.5f, 0.125f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
}

const Case kCases[] = {
    {"glReadPixels of RGBA floats under the colour scale and bias",
     [](const Gl& g, PeerValues& out) {
         clearTarget(g);
         g.glPixelTransferf(GL_RED_SCALE, 2.0f);
         g.glPixelTransferf(GL_GREEN_BIAS, 0.25f);
         g.glPixelTransferf(GL_BLUE_SCALE, 0.5f);
         g.glPixelTransferf(GL_ALPHA_BIAS, -0.5f);
         std::vector<float> rgba(kSize * kSize * 4, -1.0f);
         g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, rgba.data());
         pushScaled(out, rgba);
     }},
    {"glReadPixels of RGBA bytes under the colour scale and bias",
     [](const Gl& g, PeerValues& out) {
         clearTarget(g);
         g.glPixelTransferf(GL_RED_SCALE, 2.0f);
         g.glPixelTransferf(GL_GREEN_BIAS, 0.75f);
         g.glPixelTransferf(GL_BLUE_BIAS, 0.125f);
         std::vector<uint8_t> rgba(kSize * kSize * 4, 0xCD);
         g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
         push(out, rgba);
     }},
    {"glReadPixels of luminance under the red scale",
     [](const Gl& g, PeerValues& out) {
         clearTarget(g);
         g.glPixelTransferf(GL_RED_SCALE, 0.5f);
         std::vector<uint8_t> l(kSize * kSize, 0xCD);
         g.glReadPixels(0, 0, kSize, kSize, GL_LUMINANCE, GL_UNSIGNED_BYTE, l.data());
         push(out, l);
     }},
    {"a GL_R3_G3_B2 texture given and read back in 3-3-2",
     [](const Gl& g, PeerValues& out) {
         std::vector<uint8_t> texels(256);
         for (int i = 0; i < 256; ++i) texels[size_t(i)] = uint8_t(i);
         GLuint t = 0;
         g.glGenTextures(1, &t);
         g.glBindTexture(GL_TEXTURE_2D, t);
         g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R3_G3_B2, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, texels.data());
         std::vector<uint8_t> back(256, 0xCD);
         g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, back.data());
         push(out, back);
         g.glDeleteTextures(1, &t);
     }},
    {"glDrawPixels of GL_COLOR_INDEX bytes through the index maps",
     [](const Gl& g, PeerValues& out) {
         g.glClearColor(0, 0, 0, 0);
         g.glClear(GL_COLOR_BUFFER_BIT);
         const float red[4] = {0.0f, 1.0f, 0.25f, 0.5f}, green[4] = {0.5f, 0.0f, 1.0f, 0.25f};
         const float blue[4] = {1.0f, 0.5f, 0.0f, 0.75f}, alpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
         g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
         g.glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 4, green);
         g.glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 4, blue);
         g.glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 4, alpha);
         std::vector<uint8_t> indices(kSize * kSize);
         for (int i = 0; i < kSize * kSize; ++i) indices[size_t(i)] = uint8_t(i % 4);
         g.glRasterPos2i(-1, -1);
         g.glDrawPixels(kSize, kSize, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices.data());
         std::vector<uint8_t> rgba(kSize * kSize * 4, 0xCD);
         g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
         push(out, rgba);
     }},
};

// Each case on a fresh 4 x 4 RGBA8 framebuffer object with the default
// pixel transfer, its numbers then its error.
void runCases(PeerValues& out) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Case& c : kCases) {
        GLuint fbo = 0, rb = 0;
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        g.glViewport(0, 0, kSize, kSize);
        c.run(g, out);
        out.push_back(double(g.glGetError()));
        for (GLenum p : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) g.glPixelTransferf(p, 1.0f);
        for (GLenum p : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) g.glPixelTransferf(p, 0.0f);
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fbo);
        g.glDeleteRenderbuffers(1, &rb);
        out.push_back(-1);  // the case's end
    }
}

class PixelTransferPeer : public dritest::EglSessionTest {};

TEST_F(PixelTransferPeer, ReadsTransfersAndIndexDrawsMatchLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runCases, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runCases(got);
    // Split both runs at the case ends and compare case by case.
    size_t a = 0, b = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> mine, theirs;
        while (a < got.size() && got[a] != -1) mine.push_back(got[a++]);
        while (b < expected.size() && expected[b] != -1) theirs.push_back(expected[b++]);
        ++a, ++b;
        ASSERT_EQ(mine.size(), theirs.size());
        ASSERT_FALSE(mine.empty());
        EXPECT_EQ(mine.back(), theirs.back()) << "GL error";
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i + 1 < mine.size(); ++i)
            if (std::fabs(mine[i] - theirs[i]) > 1 && !wrong++)
                first = "value " + std::to_string(i) + " is " + std::to_string(mine[i]) + " where llvmpipe has " +
                        std::to_string(theirs[i]);
        EXPECT_EQ(wrong, 0) << first;
    }
}

// GL_REDUCE: a 4 x 4 image convolved by a 3 x 3 filter defines a 2 x 2
// level, whose texel (i, j) is the filter's sum over source texels
// (i..i+2, j..j+2).
TEST_F(PixelTransferPeer, ConvolutionUnderReduceDefinesTheSmallerLevel) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<float> filter(9, 1.0f / 9.0f), image(16 * 4);
    for (int i = 0; i < 16; ++i) {
        image[size_t(4 * i)] = float(i) / 16.0f;
        image[size_t(4 * i + 1)] = 0.5f;
        image[size_t(4 * i + 2)] = float(i % 4) / 4.0f;
        image[size_t(4 * i + 3)] = 1.0f;
    }
    // A luminance filter: red, green and blue take its weights, alpha
    // passes through.
    g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_LUMINANCE, 3, 3, GL_LUMINANCE, GL_FLOAT, filter.data());
    g.glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_REDUCE);
    g.glEnable(GL_CONVOLUTION_2D);
    GLuint t = 0;
    g.glGenTextures(1, &t);
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, image.data());
    g.glDisable(GL_CONVOLUTION_2D);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLint w = 0, h = 0;
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    std::vector<float> back(2 * 2 * 4, -1.0f);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back.data());
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 3; ++x) sum += image[size_t(4 * ((j + y) * 4 + i + x) + ch)] / 9.0f;
                EXPECT_NEAR(back[size_t(4 * (j * 2 + i) + ch)], sum, 1e-5)
                    << "texel " << i << ", " << j << " channel " << ch;
            }
    g.glDeleteTextures(1, &t);
}

// Colour indices of a short type: each index is shifted left by
// GL_INDEX_SHIFT, GL_INDEX_OFFSET is added, and the result masked by the
// I_TO_R map's size picks the red entry.
TEST_F(PixelTransferPeer, ColourIndexDrawsTakeTheShiftAndOffset) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint fbo = 0, rb = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, kSize, kSize);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    const float red[8] = {0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.625f};
    const float one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 8, red);
    for (GLenum m : {GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A}) g.glPixelMapfv(m, 8, one);
    g.glPixelTransferi(GL_INDEX_SHIFT, 1);
    g.glPixelTransferi(GL_INDEX_OFFSET, 2);
    std::vector<uint16_t> indices(kSize * kSize);
    for (int i = 0; i < kSize * kSize; ++i) indices[size_t(i)] = uint16_t(i * 3 + 100);
    g.glRasterPos2i(-1, -1);
    g.glDrawPixels(kSize, kSize, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, indices.data());
    std::vector<uint8_t> rgba(kSize * kSize * 4, 0xCD);
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < kSize * kSize; ++i) {
        const int entry = ((i * 3 + 100) * 2 + 2) & 7;
        EXPECT_NEAR(rgba[size_t(4 * i)], red[entry] * 255.0f, 1) << "pixel " << i;
        EXPECT_EQ(rgba[size_t(4 * i + 1)], 255) << "pixel " << i;
    }
    g.glPixelTransferi(GL_INDEX_SHIFT, 0);
    g.glPixelTransferi(GL_INDEX_OFFSET, 0);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &rb);
}

}  // namespace
