// GL_DEPTH_CLAMP through libgbm and EGL on the simulated GPU against Mesa's
// llvmpipe in the same run: triangles, lines and points past the near and
// far planes are drawn with the clamp and clipped without it, their depths
// clamped into the depth range (reversed ones too); a raster position past
// the planes stays valid with the clamp and its image is drawn at the depth
// of the position clamped into the depth range. Each case records whether
// its cell was drawn and the depth left there (llvmpipe leaves a raster
// position's depth unclamped: that one depth is checked on our side only).
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 64;
constexpr int kCell = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC1(glColor3f);
    GL_PROC1(glViewport);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glDepthRange);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glLineWidth);
    GL_PROC1(glPointSize);
    GL_PROC1(glRasterPos3f);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetFloatv);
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

enum class Shape { Quad, Line, Point, Pixels };

// The object z of glOrtho(..., -1, 1) is the negated clip z: 1.5 lies past
// the near plane, -1.5 past the far one.
struct Case {
    Shape shape;
    bool clamp;
    float z;
    double nearValue, farValue;
    GLenum func;
    double ownDepth = -1;  // the depth expected on our side only, where set
};

constexpr Case kCases[] = {
    {Shape::Quad, true, 1.5f, 0.0, 1.0, GL_LESS},
    {Shape::Quad, true, -1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Quad, false, 1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Quad, false, -1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Quad, true, 1.5f, 0.25, 0.75, GL_ALWAYS},
    {Shape::Quad, true, -3.0f, 0.25, 0.75, GL_ALWAYS},
    {Shape::Quad, true, 1.5f, 0.75, 0.25, GL_ALWAYS},
    {Shape::Quad, true, 0.5f, 0.25, 0.75, GL_ALWAYS},
    {Shape::Line, true, 2.0f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Line, false, 2.0f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Line, true, -2.0f, 0.2, 0.6, GL_ALWAYS},
    {Shape::Point, true, 1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Point, false, -1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Point, true, -1.5f, 0.3, 0.9, GL_ALWAYS},
    {Shape::Pixels, true, 1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Pixels, false, 1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Pixels, true, -1.5f, 0.0, 1.0, GL_ALWAYS},
    {Shape::Pixels, false, 0.5f, 0.25, 0.75, GL_ALWAYS},
    {Shape::Pixels, true, -1.5f, 0.25, 0.75, GL_ALWAYS, 750},
};

void draw(const Gl& g, dritest::PeerRecorder& rec, const Case& c, float x, float y) {
    const float x1 = x + kCell, y1 = y + kCell;
    switch (c.shape) {
    case Shape::Quad:
        g.glBegin(GL_QUADS);
        g.glVertex3f(x, y, c.z);
        g.glVertex3f(x1, y, c.z);
        g.glVertex3f(x1, y1, c.z);
        g.glVertex3f(x, y1, c.z);
        g.glEnd();
        break;
    case Shape::Line:
        g.glLineWidth(3.0f);
        g.glBegin(GL_LINES);
        g.glVertex3f(x, y + kCell / 2, c.z);
        g.glVertex3f(x1, y + kCell / 2, c.z);
        g.glEnd();
        g.glLineWidth(1.0f);
        break;
    case Shape::Point:
        g.glPointSize(5.0f);
        g.glBegin(GL_POINTS);
        g.glVertex3f(x + kCell / 2, y + kCell / 2, c.z);
        g.glEnd();
        g.glPointSize(1.0f);
        break;
    case Shape::Pixels: {
        float white[kCell * kCell * 3];
        for (float& v : white) v = 1.0f;
        g.glRasterPos3f(x, y, c.z);
        GLint valid = -1;
        g.glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        rec.value(valid);
        g.glDrawPixels(kCell, kCell, GL_RGB, GL_FLOAT, white);
        break;
    }
    }
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint fb = 0, rb[2] = {};
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    g.glViewport(0, 0, kSize, kSize);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, kSize, 0, kSize, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glClearColor(0, 0, 0, 0);
    g.glClearDepth(0.5);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glColor3f(1, 1, 1);
    g.glEnable(GL_DEPTH_TEST);
    int at = 0;
    for (const Case& c : kCases) {
        const float x = float((at % (kSize / kCell)) * kCell), y = float((at / (kSize / kCell)) * kCell);
        ++at;
        if (c.clamp)
            g.glEnable(GL_DEPTH_CLAMP);
        else
            g.glDisable(GL_DEPTH_CLAMP);
        g.glDepthRange(c.nearValue, c.farValue);
        g.glDepthFunc(c.func);
        draw(g, rec, c, x, y);
        rec.error();
        g.glDepthRange(0, 1);
        float colour[4] = {}, depth = 0;
        const int px = int(x) + kCell / 2, py = int(y) + kCell / 2;
        g.glReadPixels(px, py, 1, 1, GL_RGBA, GL_FLOAT, colour);
        g.glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        rec.value(colour[0]);
        if (c.ownDepth >= 0)
            rec.ruleValue(double(int(depth * 1000 + 0.5f)), c.ownDepth);
        else
            rec.value(double(int(depth * 1000 + 0.5f)));
    }
    g.glDisable(GL_DEPTH_CLAMP);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(2, rb);
}

class DepthClampPeer : public dritest::PeerSequenceTest {};

TEST_F(DepthClampPeer, PrimitivesAndPixelsPastNearAndFarPlanesAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
