// sRGB colour buffers through libgbm and EGL on the simulated GPU, against
// Mesa's llvmpipe in the same run: clears, draws and glBlitFramebuffer
// between sRGB and linear buffers with GL_FRAMEBUFFER_SRGB off (the stored
// bits are copied as they are, a clear colour is stored unencoded) and on
// (a blit decodes what it reads from an sRGB buffer and encodes what it
// writes into one), the buffer's GL_FRAMEBUFFER_SRGB_CAPABLE answer, and
// textures of the unsized GL_RGBA given signed bytes (stored unsigned, as a
// colour buffer and as texels). Every byte read must agree within two units
// (a unit of an sRGB byte is about two of a linear one at the bright end),
// answers and errors exactly; the faults this catches are tens of units.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSource = 8;  // the source is kSource square
constexpr int kWide = 16;   // the destination kWide by kSource

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glColor4f);
    GL_PROC1(glGetBooleanv);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
};

// A framebuffer with one colour buffer: a renderbuffer, or a texture of the
// given internal format, client format and type.
struct Target {
    GLuint fbo = 0, renderbuffer = 0, texture = 0;
};

Target renderbufferTarget(const Gl& g, GLenum format, int width, int height) {
    Target t;
    g.glGenRenderbuffers(1, &t.renderbuffer);
    g.glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer);
    g.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    g.glGenFramebuffers(1, &t.fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.renderbuffer);
    return t;
}

Target textureTarget(const Gl& g, GLint internalFormat, GLenum type, int width, int height) {
    Target t;
    g.glGenTextures(1, &t.texture);
    g.glBindTexture(GL_TEXTURE_2D, t.texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    g.glGenFramebuffers(1, &t.fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
}

void release(const Gl& g, const Target& t) {
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &t.fbo);
    if (t.renderbuffer) g.glDeleteRenderbuffers(1, &t.renderbuffer);
    if (t.texture) g.glDeleteTextures(1, &t.texture);
}

void setSrgb(const Gl& g, bool on) { on ? g.glEnable(GL_FRAMEBUFFER_SRGB) : g.glDisable(GL_FRAMEBUFFER_SRGB); }

// The bytes of a width x height rectangle of the bound read framebuffer.
void readBytes(const Gl& g, int width, int height, dritest::PeerRecorder& rec) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    g.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (uint8_t b : bytes) rec.value(b);
    rec.error();
}

// A triangle of three colours over part of the target: a gradient of small
// and large values through the sRGB curve.
void gradient(const Gl& g) {
    g.glBegin(GL_TRIANGLES);
    g.glColor4f(0.02f, 0.9f, 0.3f, 0.7f);
    g.glVertex2f(-1, -1);
    g.glColor4f(0.6f, 0.004f, 1, 0.2f);
    g.glVertex2f(1, -0.6f);
    g.glColor4f(0.25f, 0.45f, 0.07f, 1);
    g.glVertex2f(-0.4f, 1);
    g.glEnd();
}

struct BlitCase {
    GLenum source, destination;
};
const BlitCase kBlits[] = {
    {GL_RGBA8, GL_SRGB8_ALPHA8},
    {GL_SRGB8_ALPHA8, GL_RGBA8},
    {GL_SRGB8_ALPHA8, GL_SRGB8_ALPHA8},
};

// With GL_FRAMEBUFFER_SRGB off and on: the source cleared and drawn into,
// then blitted into the left half of the destination as it is and scaled
// (linear filtering) into its right half.
void blits(const Gl& g, dritest::PeerRecorder& rec) {
    for (int on = 0; on < 2; ++on) {
        for (const BlitCase& c : kBlits) {
            const Target src = renderbufferTarget(g, c.source, kSource, kSource);
            setSrgb(g, on);
            g.glViewport(0, 0, kSource, kSource);
            g.glClearColor(0.2f, 0.55f, 0.8f, 0.6f);
            g.glClear(GL_COLOR_BUFFER_BIT);
            readBytes(g, 1, 1, rec);
            // Asked once the framebuffer has been drawn to; recorded as 0
            // or 255, past the tolerance of the bytes.
            GLboolean capable = GL_TRUE;
            g.glGetBooleanv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &capable);
            rec.value(capable ? 255 : 0);
            gradient(g);
            const Target dst = renderbufferTarget(g, c.destination, kWide, kSource);
            g.glClearColor(0, 0, 0, 0);
            g.glClear(GL_COLOR_BUFFER_BIT);
            g.glBindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
            g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
            g.glBlitFramebuffer(0, 0, kSource, kSource, 0, 0, kSource, kSource, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            g.glBlitFramebuffer(2, 2, 6, 6, kSource, 0, kWide, kSource, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            rec.error();
            g.glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
            readBytes(g, kWide, kSource, rec);
            release(g, dst);
            release(g, src);
        }
    }
    g.glDisable(GL_FRAMEBUFFER_SRGB);
}

// A GL_SRGB8 texture (an sRGB buffer without alpha) cleared with
// GL_FRAMEBUFFER_SRGB on and off.
void clearWithoutAlpha(const Gl& g, dritest::PeerRecorder& rec) {
    for (int on = 0; on < 2; ++on) {
        const Target t = textureTarget(g, GL_SRGB8, GL_UNSIGNED_BYTE, kSource, kSource);
        rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        setSrgb(g, on);
        g.glClearColor(0.3f, 0.1f, 0.9f, 0.2f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        readBytes(g, 1, 1, rec);
        release(g, t);
    }
    g.glDisable(GL_FRAMEBUFFER_SRGB);
}

// The unsized GL_RGBA given signed bytes: negative texels read back as
// zero, and as a colour buffer it keeps every step of 1/255.
void unsizedSignedBytes(const Gl& g, dritest::PeerRecorder& rec) {
    const int8_t texels[4] = {-100, 50, 127, -1};
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_BYTE, texels);
    float back[4] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back);
    for (float f : back) rec.value(std::round(double(f) * 255.0));
    rec.error();
    g.glDeleteTextures(1, &texture);

    const Target t = textureTarget(g, GL_RGBA, GL_BYTE, kSource, kSource);
    g.glViewport(0, 0, kSource, kSource);
    g.glClearColor(1 / 255.0f, 3 / 255.0f, 0.5f, 0.9f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    gradient(g);
    readBytes(g, kSource, kSource, rec);
    release(g, t);
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    blits(g, rec);
    clearWithoutAlpha(g, rec);
    unsizedSignedBytes(g, rec);
}

class SrgbBuffersPeer : public dritest::EglSessionTest {};

TEST_F(SrgbBuffersPeer, ClearsDrawsAndBlitsStoreWhatLlvmpipeStores) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(sequence, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    dritest::recordedLines().clear();
    sequence(got);
    ASSERT_EQ(got.size(), expected.size());
    // One failure for each run of values that differ, with its first.
    bool previousDiffers = false;
    for (size_t at = 0; at < got.size(); ++at) {
        const bool differs = std::fabs(got[at] - expected[at]) > 2;
        if (differs && !previousDiffers)
            ADD_FAILURE() << "line " << dritest::recordedLines()[at] << ", value " << at << ": " << got[at]
                          << " where llvmpipe has " << expected[at];
        previousDiffers = differs;
    }
}

}  // namespace
