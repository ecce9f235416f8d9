// Copies that change the format or the size of the pixels, through libgbm and
// EGL on the simulated GPU, against Mesa's llvmpipe in the same run: an RGBA8
// framebuffer drawn with flat colours is copied (glCopyTexImage2D and
// glCopyTexSubImage2D) into textures of other formats, each sampled into an
// RGBA8 target and read back, and into cube faces and array layers, read
// back whole; it is blitted scaled with linear and with nearest filtering
// into a larger framebuffer; and a packed depth-stencil buffer is copied
// into a 24-bit depth texture. Every byte read must agree within one unit.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 16;
constexpr int kLayers = 3;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glColor4f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glCopyTexSubImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glScissor);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glClearDepth);
    GL_PROC1(glVertex3f);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLCOPYTEXSUBIMAGE3DPROC, glCopyTexSubImage3D);
};

struct FormatCase {
    const char* name;
    GLenum internalFormat;
    // Bits of red, green and blue the GL promises: a driver may keep more
    // (then values are compared at this precision); 0 compares bytes.
    int promisedBits[3] = {0, 0, 0};
};

// GL_LUMINANCE8 and the others by value: the core headers leave them out.
const std::vector<FormatCase>& formats() {
    static const std::vector<FormatCase> table = {
        {"LUMINANCE8", 0x8040}, {"INTENSITY8", 0x804B},  {"ALPHA8", 0x803C},  {"LUMINANCE8_ALPHA8", 0x8045},
        {"RGB565", 0x8D62},     {"RGB5_A1", GL_RGB5_A1}, {"RGBA4", GL_RGBA4}, {"RGB8", GL_RGB8},
        {"R8", 0x8229},         {"RG8", 0x822B},         {"RGBA16F", 0x881A}, {"R3_G3_B2", GL_R3_G3_B2, {3, 3, 2}},
    };
    return table;
}

// Formats copied into the faces of a cube map and the layers of an array.
const std::vector<FormatCase>& layeredFormats() {
    static const std::vector<FormatCase> table = {
        {"RGBA8", GL_RGBA8},
        {"R8", 0x8229},
        {"LUMINANCE8_ALPHA8", 0x8045},
        {"INTENSITY8", 0x804B},
    };
    return table;
}

// Flat colours over the target: a clear, a triangle with its edges off
// the pixel grid and a scissored clear. Each channel of each colour is a
// byte whose neighbours convert alike into every field of two to six bits,
// so that a copy into a narrower format does not turn a rounding the GL
// leaves open into a different step.
void colouredPicture(const Gl& g) {
    auto byte = [](int v) { return float(v) / 255.0f; };
    g.glClearColor(byte(64), byte(133), byte(191), byte(154));
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glBegin(GL_TRIANGLES);
    g.glColor4f(byte(222), byte(33), byte(105), byte(68));
    g.glVertex2f(-0.83f, -0.91f);
    g.glVertex2f(0.48f, -0.37f);
    g.glVertex2f(-0.21f, 0.93f);
    g.glEnd();
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(9, 2, 5, 11);
    g.glClearColor(byte(16), byte(238), byte(170), byte(255));
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glDisable(GL_SCISSOR_TEST);
}

void readInto(const Gl& g, int w, int h, PeerValues& out) {
    std::vector<uint8_t> values(size_t(w) * size_t(h) * 4);
    g.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, values.data());
    for (uint8_t v : values) out.push_back(v);
    out.push_back(g.glGetError());
}

// An RGBA8 framebuffer of w x h, bound for drawing and reading.
struct Target {
    GLuint fbo = 0, colour = 0;
    Target(const Gl& g, int w, int h) {
        g.glGenRenderbuffers(1, &colour);
        g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        g.glGenFramebuffers(1, &fbo);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        g.glViewport(0, 0, w, h);
    }
    void release(const Gl& g) {
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteRenderbuffers(1, &colour);
        g.glDeleteFramebuffers(1, &fbo);
    }
};

// The texture sampled (replacing the fragment colour) over a cleared
// RGBA8 target, then read back.
void sampleTexture(const Gl& g, PeerValues& out) {
    g.glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    dritest::texturedRect(g, -1, -1, 1, 1);
    g.glDisable(GL_TEXTURE_2D);
    readInto(g, kSize, kSize, out);
}

// One format: the picture copied whole into a new level, then (into a
// second texture of the format, made white by an upload: white converts
// exactly into every format) a part of it copied into the middle; each
// sampled.
void runFormat(const Gl& g, const FormatCase& c, PeerValues& out) {
    Target target(g, kSize, kSize);
    colouredPicture(g);
    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    for (GLuint t : textures) {
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 0, 0, kSize, kSize, 0);
    out.push_back(g.glGetError());
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    std::vector<uint8_t> white(size_t(kSize) * kSize * 4, 0xFF);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 3, 5, 2, 1, 9, 7);
    out.push_back(g.glGetError());
    for (GLuint t : textures) {
        g.glBindTexture(GL_TEXTURE_2D, t);
        sampleTexture(g, out);
    }
    g.glDeleteTextures(2, textures);
    target.release(g);
}

// The picture blitted scaled (and, in the second blit, mirrored) into a
// larger framebuffer with each filter.
void runBlits(const Gl& g, PeerValues& out) {
    Target source(g, kSize, kSize);
    colouredPicture(g);
    constexpr int kWide = 2 * kSize + 5, kHigh = kSize + 7;
    Target wide(g, kWide, kHigh);
    for (GLenum filter : {GL_LINEAR, GL_NEAREST}) {
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, source.fbo);
        g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kWide, kHigh, GL_COLOR_BUFFER_BIT, filter);
        out.push_back(g.glGetError());
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.fbo);
        readInto(g, kWide, kHigh, out);
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, source.fbo);
        g.glBlitFramebuffer(2, 1, 12, 15, kWide - 1, 3, 4, kHigh - 2, GL_COLOR_BUFFER_BIT, filter);
        out.push_back(g.glGetError());
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.fbo);
        readInto(g, kWide, kHigh, out);
    }
    wide.release(g);
    source.release(g);
}

// The texels of a level as RGBA bytes, then the error.
void readLevel(const Gl& g, GLenum target, PeerValues& out) {
    std::vector<uint8_t> values(size_t(kSize) * kSize * 4 * kLayers);
    g.glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, values.data());
    for (uint8_t v : values) out.push_back(v);
    out.push_back(g.glGetError());
}

// The picture copied into every face of a cube map, and into every layer
// of a 2D array, of each format; each level read back whole.
void runLayers(const Gl& g, const FormatCase& c, PeerValues& out) {
    // Wider than the copies, which start one column further each.
    Target target(g, kSize + 8, kSize);
    colouredPicture(g);
    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    g.glBindTexture(GL_TEXTURE_CUBE_MAP, textures[0]);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        g.glCopyTexImage2D(face, 0, c.internalFormat, int(face - GL_TEXTURE_CUBE_MAP_POSITIVE_X), 0, kSize, kSize, 0);
        out.push_back(g.glGetError());
    }
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        std::vector<uint8_t> values(size_t(kSize) * kSize * 4);
        g.glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, values.data());
        for (uint8_t v : values) out.push_back(v);
        out.push_back(g.glGetError());
    }
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, textures[1]);
    g.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(c.internalFormat), kSize, kSize, kLayers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    for (int layer = 0; layer < kLayers; ++layer)
        g.glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, layer, 0, kSize, kSize);
    out.push_back(g.glGetError());
    readLevel(g, GL_TEXTURE_2D_ARRAY, out);
    g.glDeleteTextures(2, textures);
    target.release(g);
}

// A depth picture (cleared, then a tilted triangle over part of it) copied
// from a packed depth-stencil buffer into a 24-bit depth texture and read
// back as floats, scaled to 255.
void runDepth(const Gl& g, PeerValues& out) {
    Target target(g, kSize, kSize);
    GLuint depth = 0, texture = 0;
    g.glGenRenderbuffers(1, &depth);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    g.glClearDepth(0.75);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_ALWAYS);
    g.glBegin(GL_TRIANGLES);
    g.glVertex3f(-0.83f, -0.91f, -0.6f);
    g.glVertex3f(0.48f, -0.37f, 0.1f);
    g.glVertex3f(-0.21f, 0.93f, 0.5f);
    g.glEnd();
    g.glDisable(GL_DEPTH_TEST);
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, kSize, kSize, 0);
    out.push_back(g.glGetError());
    std::vector<float> values(size_t(kSize) * kSize);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    for (float v : values) out.push_back(double(v) * 255.0);
    out.push_back(g.glGetError());
    g.glDeleteTextures(1, &texture);
    g.glDeleteRenderbuffers(1, &depth);
    target.release(g);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const FormatCase& c : formats()) runFormat(g, c, out);
    runBlits(g, out);
    for (const FormatCase& c : layeredFormats()) runLayers(g, c, out);
    runDepth(g, out);
}

// Names the values of a run in order, so that a difference can be told.
struct Part {
    std::string name;
    size_t count;   // values, the error after them included
    int width = 0;  // pixels per row of a read; 0 for an error alone
    const int* promisedBits = nullptr;
    int channels = 4;
};

// A byte at the precision of a channel of `bits`.
double promised(double v, int bits) {
    const double steps = double((1 << bits) - 1);
    return double(int(v / 255.0 * steps + 0.5));
}

std::vector<Part> layout() {
    std::vector<Part> parts;
    const size_t read = size_t(kSize) * kSize * 4 + 1;
    for (const FormatCase& c : formats()) {
        const std::string name = c.name;
        parts.push_back({name + ": error of glCopyTexImage2D", 1});
        parts.push_back({name + ": error of glCopyTexSubImage2D", 1});
        parts.push_back({name + ": sampled after glCopyTexImage2D", read, kSize, c.promisedBits});
        parts.push_back({name + ": sampled after glCopyTexSubImage2D", read, kSize, c.promisedBits});
    }
    constexpr int kWide = 2 * kSize + 5, kHigh = kSize + 7;
    for (const char* filter : {"linear", "nearest"})
        for (const char* blit : {"scaled", "scaled and mirrored"}) {
            parts.push_back({std::string(filter) + " blit " + blit + ": error", 1});
            parts.push_back({std::string(filter) + " blit " + blit, size_t(kWide) * kHigh * 4 + 1, kWide});
        }
    for (const FormatCase& c : layeredFormats()) {
        const std::string name = c.name;
        for (int face = 0; face < 6; ++face)
            parts.push_back({name + ": error of the copy into cube face " + std::to_string(face), 1});
        for (int face = 0; face < 6; ++face)
            parts.push_back({name + ": cube face " + std::to_string(face), read, kSize});
        parts.push_back({name + ": error of the copies into array layers", 1});
        parts.push_back({name + ": array layers", size_t(kSize) * kSize * 4 * kLayers + 1, kSize});
    }
    parts.push_back({"error of the copy into a 24-bit depth texture", 1});
    parts.push_back({"depth copied from a depth-stencil buffer", size_t(kSize) * kSize + 1, kSize, nullptr, 1});
    return parts;
}

std::vector<std::string> compare(const PeerValues& got, const PeerValues& expected) {
    const std::vector<Part> parts = layout();
    size_t total = 0;
    for (const Part& p : parts) total += p.count;
    if (got.size() != expected.size() || got.size() != total)
        return {"runs left " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
                " values, not " + std::to_string(total)};
    std::vector<std::string> problems;
    size_t at = 0;
    for (const Part& p : parts) {
        const size_t values = p.width ? p.count - 1 : 0;
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i < values; ++i) {
            double a = got[at + i], b = expected[at + i];
            const size_t n = size_t(p.channels);
            if (p.promisedBits && i % n < 3 && p.promisedBits[i % n])
                a = promised(a, p.promisedBits[i % n]), b = promised(b, p.promisedBits[i % n]);
            if (a - b <= 1 && b - a <= 1) continue;
            if (!wrong++)
                first = "pixel (" + std::to_string(i / n % size_t(p.width)) + ", " +
                        std::to_string(i / n / size_t(p.width)) + ") channel " + std::to_string(i % n) + " is " +
                        std::to_string(a) + " where llvmpipe has " + std::to_string(b);
        }
        if (wrong) problems.push_back(p.name + ": " + std::to_string(wrong) + " values differ; first " + first);
        const size_t error = at + p.count - 1;
        if (got[error] != expected[error])
            problems.push_back(p.name + ": error " + std::to_string(unsigned(got[error])) + ", llvmpipe's " +
                               std::to_string(unsigned(expected[error])));
        at += p.count;
    }
    return problems;
}

class CopyConversionsPeer : public dritest::EglSessionTest {};

TEST_F(CopyConversionsPeer, ConvertingCopiesAndScaledBlitsMatchLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTable(got);
    for (const std::string& problem : compare(got, expected)) ADD_FAILURE() << problem;
}

}  // namespace
