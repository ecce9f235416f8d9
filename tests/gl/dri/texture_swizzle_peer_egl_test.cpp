// Texture swizzles through libgbm and EGL on the simulated GPU, against
// Mesa's llvmpipe in the same run: a swizzle set one channel at a time or
// all at once, kept when the texture is specified again at another size
// (its storage made anew) and when it is bound again, and applied to the
// border colour; the border colours of formats held in other rows. Each case draws the texture (replacing the fragment
// colour) and reads back one texel of the image and one of the border.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameteriv);
    GL_PROC1(glTexParameterfv);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
};

constexpr int kSize = 8;

// The texture over the left half of the target with coordinates in [0, 1],
// over the right half with coordinates past the edge (the border).
void draw(const Gl& g) {
    g.glBegin(GL_QUADS);
    g.glTexCoord2f(0, 0);
    g.glVertex2f(-1, -1);
    g.glTexCoord2f(1, 0);
    g.glVertex2f(0, -1);
    g.glTexCoord2f(1, 1);
    g.glVertex2f(0, 1);
    g.glTexCoord2f(0, 1);
    g.glVertex2f(-1, 1);
    g.glTexCoord2f(2, 2);
    g.glVertex2f(0, -1);
    g.glTexCoord2f(3, 2);
    g.glVertex2f(1, -1);
    g.glTexCoord2f(3, 3);
    g.glVertex2f(1, 1);
    g.glTexCoord2f(2, 3);
    g.glVertex2f(0, 1);
    g.glEnd();
}

void probe(const Gl& g, dritest::PeerRecorder& rec) {
    g.glClear(GL_COLOR_BUFFER_BIT);
    draw(g);
    uint8_t texel[4] = {}, border[4] = {};
    g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    g.glReadPixels(kSize - 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, border);
    for (uint8_t v : texel) rec.value(v);
    for (uint8_t v : border) rec.value(v);
    rec.error();
}

void image(const Gl& g, GLenum internalFormat, int size) {
    static const uint8_t kTexel[4] = {200, 100, 50, 150};
    uint8_t texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) texels[4 * i + c] = kTexel[c];
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint fbo = 0, colour = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0, 0, 0, 0);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float borderColour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (GLenum format : {GLenum(GL_RGBA8), GLenum(GL_RGB8)}) {
        GLuint textures[2] = {};
        g.glGenTextures(2, textures);
        g.glBindTexture(GL_TEXTURE_2D, textures[0]);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        g.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColour);
        image(g, format, 4);
        // Red alone, then all four.
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        probe(g, rec);
        const GLint all[4] = {GL_GREEN, GL_ALPHA, GL_RED, GL_ONE};
        g.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, all);
        probe(g, rec);
        // Specified again at another size: the storage is made anew.
        image(g, format, 2);
        probe(g, rec);
        // Another texture bound between, then this one again.
        g.glBindTexture(GL_TEXTURE_2D, textures[1]);
        image(g, format, 4);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        probe(g, rec);
        g.glBindTexture(GL_TEXTURE_2D, textures[0]);
        probe(g, rec);
        g.glDeleteTextures(2, textures);
    }
    g.glDisable(GL_TEXTURE_2D);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &colour);
}

class TextureSwizzlePeer : public dritest::PeerSequenceTest {};

TEST_F(TextureSwizzlePeer, SwizzlesOutliveNewStorageAndRebindsAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

// The border colour of formats the chip holds in other rows (alpha in a red
// or a depth row, luminance and intensity in a depth row) and of depth
// textures under each depth texture mode: the border pixel of each.
void borders(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint fbo = 0, colour = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kSize, kSize);
    g.glClearColor(0, 0, 0, 0);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float borderColour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    // A compared depth border (the reference is the coordinate's r, 0):
    // the border's red compared as a stored depth is.
    const struct {
        GLenum internalFormat, format, depthMode, compareFunc;
    } cases[] = {
        {GL_ALPHA16, GL_RGBA, 0, 0},
        {GL_ALPHA16F_ARB, GL_RGBA, 0, 0},
        {GL_ALPHA32F_ARB, GL_RGBA, 0, 0},
        {GL_LUMINANCE32F_ARB, GL_RGBA, 0, 0},
        {GL_INTENSITY32F_ARB, GL_RGBA, 0, 0},
        {GL_LUMINANCE_ALPHA16F_ARB, GL_RGBA, 0, 0},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_LUMINANCE, 0},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_INTENSITY, 0},
        {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_ALPHA, 0},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT, GL_RED, 0},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_LUMINANCE, GL_LEQUAL},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_LUMINANCE, GL_GREATER},
    };
    const float texels[4 * 4 * 4] = {};
    for (const auto& c : cases) {
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        g.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColour);
        if (c.depthMode) g.glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GLint(c.depthMode));
        if (c.compareFunc) {
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GLint(c.compareFunc));
        }
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), 4, 4, 0, c.format, GL_FLOAT, texels);
        rec.error();
        g.glClear(GL_COLOR_BUFFER_BIT);
        draw(g);
        uint8_t border[4] = {};
        g.glReadPixels(kSize - 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, border);
        for (uint8_t v : border) rec.value(v);
        g.glDeleteTextures(1, &texture);
    }
    rec.error();
    g.glDisable(GL_TEXTURE_2D);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &colour);
}

TEST_F(TextureSwizzlePeer, BordersOfFormatsHeldInOtherRowsAsOnLlvmpipe) { compareWithLlvmpipe(borders); }

// A generic compressed sRGB level is kept in a format with alpha: the alpha
// it lacks reads 1 through a swizzle, at the border too (the border
// colour's alpha read there before). Green selects the alpha.
class TextureSwizzle : public dritest::EglSessionTest {};

TEST_F(TextureSwizzle, AFormatWithoutAlphaReadsOneThroughTheSwizzle) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint fbo = 0, colour = 0, texture = 0;
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kSize, kSize);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float borderColour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    g.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColour);
    image(g, GL_COMPRESSED_SRGB, 4);
    const GLint swizzle[4] = {GL_RED, GL_ALPHA, GL_BLUE, GL_ALPHA};
    g.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    g.glClear(GL_COLOR_BUFFER_BIT);
    draw(g);
    uint8_t texel[4] = {}, border[4] = {};
    g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    g.glReadPixels(kSize - 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, border);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(texel[1], 255);
    EXPECT_EQ(texel[3], 255);
    EXPECT_EQ(border[1], 255);
    EXPECT_EQ(border[3], 255);
    g.glDisable(GL_TEXTURE_2D);
    g.glDeleteTextures(1, &texture);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
    g.glDeleteRenderbuffers(1, &colour);
}

}  // namespace
