// Textures whose levels carry a one-texel border, through libgbm and EGL on
// the simulated GPU against Mesa's llvmpipe in the same run. llvmpipe keeps
// no border (it drops it when the level is defined), so what both must agree
// on is the inside as it is sampled: each texel of it drawn onto one pixel,
// the edge pixels included, from a level copied out of the framebuffer and
// from a chain of levels defined with their borders. What the border itself
// holds is this driver's rule alone.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kInner = 8;           // the inside of level 0
constexpr int kFrame = kInner + 2;  // with its border
constexpr int kView = 3 * kFrame;   // the framebuffer's side

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glColor4f);
    GL_PROC1(glRectf);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
};

// A framebuffer of kView square pixels, one pixel per unit.
struct Target {
    const Gl& g;
    GLuint rb = 0, fb = 0;
    explicit Target(const Gl& gl) : g(gl) {
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kView, kView);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        g.glReadBuffer(GL_COLOR_ATTACHMENT0);
        g.glViewport(0, 0, kView, kView);
        g.glMatrixMode(GL_PROJECTION);
        g.glLoadIdentity();
        g.glOrtho(0, kView, 0, kView, -1, 1);
        g.glMatrixMode(GL_MODELVIEW);
        g.glLoadIdentity();
    }
    ~Target() {
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(1, &rb);
    }
};

// The bound texture drawn (GL_REPLACE) as a `side` pixel square at (x, y)
// over texture coordinates [0, 1], then every pixel of it recorded.
void drawAndRecord(const Gl& g, dritest::PeerRecorder& rec, int x, int y, int side) {
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    g.glEnable(GL_TEXTURE_2D);
    g.glBegin(GL_QUADS);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        g.glTexCoord2f(c[0], c[1]);
        g.glVertex2f(float(x) + c[0] * float(side), float(y) + c[1] * float(side));
    }
    g.glEnd();
    g.glDisable(GL_TEXTURE_2D);
    rec.error();
    GLubyte pixels[kInner * kInner * 4] = {};
    g.glReadPixels(x, y, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (int at = 0; at < side * side * 4; ++at) rec.value(pixels[at]);
}

// Where the bordered square is copied from: at the origin, and away from
// it so the read offset shows.
constexpr int kOrigins[][2] = {{0, 0}, {3, 5}};

// Four quadrants of their own colour inside a frame of the clear colour
// one pixel wide, the frame's corner at (x, y); glCopyTexImage2D takes the
// frame as the border. Then the inside drawn texel for pixel.
void copiedLevel(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    const Target target(g);
    for (const auto& origin : kOrigins) {
        g.glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        const float colours[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}};
        for (int q = 0; q < 4; ++q) {
            const float left = float(origin[0] + 1 + (q % 2) * kInner / 2);
            const float bottom = float(origin[1] + 1 + (q / 2) * kInner / 2);
            g.glColor4f(colours[q][0], colours[q][1], colours[q][2], colours[q][3]);
            g.glRectf(left, bottom, left + kInner / 2, bottom + kInner / 2);
        }
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, origin[0], origin[1], kFrame, kFrame, 1);
        rec.error();
        // The level keeps its border here: sizes with it, and the border
        // texels (glGetTexImage returns them with the inside) the frame's.
        GLint width = 0, border = 0;
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &border);
        rec.ruleValue(width, kFrame);
        rec.ruleValue(border, 1);
        if (!rec.onPeer) {
            GLubyte texels[kFrame * kFrame * 4] = {};
            g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            for (int at : {0, kFrame - 1, kFrame * kFrame - 1, kFrame * (kFrame - 1) + 3})
                rec.ruleValue(texels[at * 4], 127);
            rec.ruleValue(texels[(kFrame + 1) * 4], 255);
        }
        drawAndRecord(g, rec, kView - kInner, kView - kInner, kInner);
        g.glDeleteTextures(1, &texture);
    }
}

// Chains of bordered levels: the inside of level 0 a power of two, and one
// that is not (its levels laid out from the border rounding of its size,
// not from the power of two above it). Each inside of its own colour with
// texels that vary across it, the border another colour; each level drawn
// where the filter picks it, texel for pixel.
constexpr int kChainTops[] = {kInner, 6};

void levelChains(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    const Target target(g);
    for (const int top : kChainTops) {
        g.glClearColor(0, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        int levels = 0;
        for (int inner = top; inner >= 1; inner = inner > 1 ? inner / 2 : 0, ++levels) {
            const int side = inner + 2;
            GLubyte texels[kFrame * kFrame * 4] = {};
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    GLubyte* t = &texels[(y * side + x) * 4];
                    const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
                    t[0] = edge ? 200 : GLubyte(40 * levels + 10);
                    t[1] = edge ? 200 : GLubyte(20 * x);
                    t[2] = edge ? 200 : GLubyte(20 * y);
                    t[3] = 255;
                }
            g.glTexImage2D(GL_TEXTURE_2D, levels, GL_RGBA8, side, side, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            rec.error();
        }
        for (int level = 0, inner = top; level < levels; ++level, inner /= 2)
            drawAndRecord(g, rec, 2 * level, kView - inner, inner);
        g.glDeleteTextures(1, &texture);
    }
}

class BorderedTexturePeer : public dritest::PeerSequenceTest {};

TEST_F(BorderedTexturePeer, ALevelCopiedWithItsBorderSamplesItsInsideAsOnLlvmpipe) { compareWithLlvmpipe(copiedLevel); }

TEST_F(BorderedTexturePeer, AChainOfBorderedLevelsSamplesEachInsideAsOnLlvmpipe) { compareWithLlvmpipe(levelChains); }

}  // namespace
