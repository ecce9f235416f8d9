// The compatibility pixel path against Mesa's llvmpipe in the same run,
// through libgbm and EGL on the simulated GPU: reads of an RGBA8
// framebuffer under the colour scale and bias, a GL_R3_G3_B2 texture given
// and read back in its own 3-3-2 layout, and a GL_COLOR_INDEX image drawn
// into an RGBA framebuffer through the index maps. Each case reads its
// numbers and the GL error; every number must agree within one unit.
// llvmpipe has no imaging subset: a convolution under GL_REDUCE is checked
// against GL's definition of it, and so are colour indices under the index
// shift and offset (llvmpipe's draws leave both out). Signed and 32-bit
// alpha and luminance client data goes through every road that takes or
// gives client pixels on both.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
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
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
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

// Client data of one (format, type) pair of a single component: sixteen
// values across the type's range (signed types take negative ones too) and
// what one value of the type means, to read values back in 1/255 steps.
struct ClientPair {
    GLenum format, type;
    const char* what;
};

const ClientPair kClientPairs[] = {
    {GL_ALPHA, GL_BYTE, "GL_ALPHA, GL_BYTE"},
    {GL_ALPHA, GL_SHORT, "GL_ALPHA, GL_SHORT"},
    {GL_ALPHA, GL_INT, "GL_ALPHA, GL_INT"},
    {GL_ALPHA, GL_UNSIGNED_INT, "GL_ALPHA, GL_UNSIGNED_INT"},
    {GL_LUMINANCE, GL_UNSIGNED_INT, "GL_LUMINANCE, GL_UNSIGNED_INT"},
    {GL_ALPHA, GL_UNSIGNED_SHORT, "GL_ALPHA, GL_UNSIGNED_SHORT"},
    {GL_LUMINANCE, GL_INT, "GL_LUMINANCE, GL_INT"},
    {GL_LUMINANCE, GL_BYTE, "GL_LUMINANCE, GL_BYTE"},
};

// The values of the signed types; the unsigned types take their size less
// 3%, so that nothing reads back as exactly 1 (see the pattern below).
constexpr float kClientValues[kSize * kSize] = {-1.0f, -0.5f, -0.01f, 0.0f, 0.1f,  0.25f, 0.4f,  0.5f,
                                                0.6f,  0.75f, 0.9f,   1.0f, 0.33f, 0.66f, 0.05f, 0.95f};

// Ends each road's numbers (signed reads can give -1).
constexpr double kRoadEnd = -1e9;

bool typeSigned(GLenum type) { return type == GL_BYTE || type == GL_SHORT || type == GL_INT; }

size_t typeBytes(GLenum type) {
    return type == GL_BYTE || type == GL_UNSIGNED_BYTE ? 1 : type == GL_SHORT || type == GL_UNSIGNED_SHORT ? 2 : 4;
}

double typeMax(GLenum type) {
    switch (type) {
    case GL_BYTE: return 127.0;
    case GL_UNSIGNED_BYTE: return 255.0;
    case GL_SHORT: return 32767.0;
    case GL_UNSIGNED_SHORT: return 65535.0;
    case GL_INT: return 2147483647.0;
    default: return 4294967295.0;
    }
}

// The sixteen values in the type's own layout.
std::vector<uint8_t> clientData(GLenum type) {
    const size_t bytes = typeBytes(type);
    std::vector<uint8_t> data(kSize * kSize * bytes);
    for (int i = 0; i < kSize * kSize; ++i) {
        const double v = typeSigned(type) ? kClientValues[i] : std::fabs(kClientValues[i]) * 0.97;
        const double scaled = std::round(v * typeMax(type));
        uint8_t* at = data.data() + size_t(i) * bytes;
        if (type == GL_BYTE) *reinterpret_cast<int8_t*>(at) = int8_t(scaled);
        if (type == GL_SHORT) *reinterpret_cast<int16_t*>(at) = int16_t(scaled);
        if (type == GL_UNSIGNED_SHORT) *reinterpret_cast<uint16_t*>(at) = uint16_t(scaled);
        if (type == GL_INT) *reinterpret_cast<int32_t*>(at) = int32_t(scaled);
        if (type == GL_UNSIGNED_INT) *reinterpret_cast<uint32_t*>(at) = uint32_t(scaled);
    }
    return data;
}

// Values of the type read back, in 1/255 steps of what they mean.
void pushClient(PeerValues& out, GLenum type, const std::vector<uint8_t>& data) {
    const size_t bytes = typeBytes(type);
    for (size_t at = 0; at + bytes <= data.size(); at += bytes) {
        double v = 0;
        const uint8_t* p = data.data() + at;
        if (type == GL_BYTE) v = *reinterpret_cast<const int8_t*>(p);
        if (type == GL_SHORT) v = *reinterpret_cast<const int16_t*>(p);
        if (type == GL_UNSIGNED_SHORT) v = *reinterpret_cast<const uint16_t*>(p);
        if (type == GL_INT) v = *reinterpret_cast<const int32_t*>(p);
        if (type == GL_UNSIGNED_INT) v = *reinterpret_cast<const uint32_t*>(p);
        out.push_back(std::round(v / typeMax(type) * 255.0));
    }
}

// Every road that takes or gives client pixels of each pair, on a 4 x 4
// RGBA8 framebuffer object: glDrawPixels (read back as RGBA bytes),
// glReadPixels of a drawn pattern, glTexImage2D of the pair into a texture
// of the pair's own unsized format and of GL_INTENSITY, read back through
// glGetTexImage in the pair, and the unpack and pack buffer size checks (a
// buffer one byte short of the image is GL_INVALID_OPERATION). Each road's
// numbers, then its error, then a case end.
void runClientPairs(PeerValues& out) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint fbo = 0, rb = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, kSize, kSize);
    auto end = [&] {
        out.push_back(double(g.glGetError()));
        out.push_back(kRoadEnd);
    };
    for (const ClientPair& c : kClientPairs) {
        const std::vector<uint8_t> data = clientData(c.type);
        const size_t bytes = data.size();
        // glDrawPixels
        g.glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glRasterPos2i(-1, -1);
        g.glDrawPixels(kSize, kSize, c.format, c.type, data.data());
        std::vector<uint8_t> rgba(kSize * kSize * 4, 0xCD);
        g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        push(out, rgba);
        end();
        // glReadPixels of a pattern: red and alpha vary, green and blue 0
        // (a luminance read is their sum). Red stays below 1: llvmpipe
        // packs a luminance of 1 into 32-bit types as 0 (unsigned) and the
        // most negative value (signed); the pixel path's own check below
        // holds the GL value.
        for (int i = 0; i < kSize * kSize; ++i) {
            rgba[size_t(4 * i)] = uint8_t(i * 16);
            rgba[size_t(4 * i + 1)] = rgba[size_t(4 * i + 2)] = 0;
            rgba[size_t(4 * i + 3)] = uint8_t(255 - i * 13);
        }
        g.glDrawPixels(kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> back(bytes, 0xCD);
        g.glReadPixels(0, 0, kSize, kSize, c.format, c.type, back.data());
        pushClient(out, c.type, back);
        end();
        // glTexImage2D and glGetTexImage, in the pair's format and as
        // intensity
        for (GLenum internal : {c.format, GLenum(GL_INTENSITY)}) {
            GLuint t = 0;
            g.glGenTextures(1, &t);
            g.glBindTexture(GL_TEXTURE_2D, t);
            g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), kSize, kSize, 0, c.format, c.type, data.data());
            std::fill(back.begin(), back.end(), 0xCD);
            g.glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.type, back.data());
            pushClient(out, c.type, back);
            std::vector<uint8_t> texels(kSize * kSize * 4, 0xCD);
            g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            push(out, texels);
            g.glDeleteTextures(1, &t);
            end();
        }
        // The unpack and pack buffer size checks: one byte short, then the
        // image's size.
        GLuint buffer = 0, t = 0;
        g.glGenBuffers(1, &buffer);
        g.glGenTextures(1, &t);
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        for (size_t size : {bytes - 1, bytes}) {
            g.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(size), data.data(), GL_STATIC_DRAW);
            g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.format), kSize, kSize, 0, c.format, c.type, nullptr);
            end();
        }
        g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        g.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        for (size_t size : {bytes - 1, bytes}) {
            g.glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size), nullptr, GL_STATIC_READ);
            g.glReadPixels(0, 0, kSize, kSize, c.format, c.type, nullptr);
            end();
        }
        g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        g.glDeleteTextures(1, &t);
        g.glDeleteBuffers(1, &buffer);
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &rb);
}

constexpr const char* kClientRoads[] = {
    "glDrawPixels",
    "glReadPixels",
    "glTexImage2D+glGetTexImage",
    "as GL_INTENSITY",
    "unpack buffer one short",
    "unpack buffer of the image",
    "pack buffer one short",
    "pack buffer of the image",
};

// Signed and 32-bit client data of alpha and luminance is read and written
// in its own layout (signed values normalised to [-1, 1], 32-bit values to
// [0, 1]), as llvmpipe does, and a texture of the unsized format stores it.
TEST_F(PixelTransferPeer, SignedAndWideClientAlphaAndLuminanceMatchLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runClientPairs, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runClientPairs(got);
    size_t a = 0, b = 0;
    for (const ClientPair& c : kClientPairs)
        for (const char* road : kClientRoads) {
            SCOPED_TRACE(std::string(c.what) + ": " + road);
            std::vector<double> mine, theirs;
            while (a < got.size() && got[a] != kRoadEnd) mine.push_back(got[a++]);
            while (b < expected.size() && expected[b] != kRoadEnd) theirs.push_back(expected[b++]);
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
    EXPECT_EQ(a, got.size());

    // A luminance or alpha of 1 packs into the 32-bit types as their
    // largest value.
    const Gl g;
    GLuint fbo = 0, rb = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    uint32_t word = 0;
    for (GLenum format : {GL_LUMINANCE, GL_ALPHA}) {
        SCOPED_TRACE(format == GL_ALPHA ? "alpha" : "luminance");
        g.glReadPixels(0, 0, 1, 1, format, GL_UNSIGNED_INT, &word);
        EXPECT_EQ(word, 0xFFFFFFFFu);
        g.glReadPixels(0, 0, 1, 1, format, GL_INT, &word);
        EXPECT_EQ(word, 0x7FFFFFFFu);
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &rb);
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
