// Eye-linear texture-coordinate generation through the fixed-function stage,
// through libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the
// same run: a plane with a constant term, given under the identity and
// under a transformed modelview, generating s across a quad drawn over a
// texture of four columns of their own colour. Each case records the errors
// and the colours of a row of pixels.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 16;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glPushMatrix);
    GL_PROC1(glPopMatrix);
    GL_PROC1(glTranslatef);
    GL_PROC1(glScalef);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glTexGeni);
    GL_PROC1(glTexGenfv);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
};

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb = 0, fb = 0, texture = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    g.glViewport(0, 0, kSize, kSize);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, 1, 0, 1, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    const GLubyte columns[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, columns);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    g.glEnable(GL_TEXTURE_2D);
    const GLfloat plane[4] = {1, 0, 0, 0.25f};
    // A draw without generation first: the program and its constants are
    // made before the plane is given.
    g.glBegin(GL_QUADS);
    g.glTexCoord2f(0, 0.5f);
    g.glVertex2f(0, 0);
    g.glVertex2f(1, 0);
    g.glVertex2f(1, 1);
    g.glVertex2f(0, 1);
    g.glEnd();
    rec.error();
    for (int transformed = 0; transformed < 2; ++transformed) {
        g.glClearColor(0, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glPushMatrix();
        if (transformed) {
            // The plane given under this modelview keeps its place in the
            // eye space the quad is drawn in.
            g.glTranslatef(0.5f, 0, 0);
            g.glScalef(0.5f, 1, 1);
        }
        g.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        g.glTexGenfv(GL_S, GL_EYE_PLANE, plane);
        g.glEnable(GL_TEXTURE_GEN_S);
        g.glBegin(GL_QUADS);
        g.glTexCoord2f(0, 0.5f);
        g.glVertex2f(0, 0);
        g.glVertex2f(1, 0);
        g.glVertex2f(1, 1);
        g.glVertex2f(0, 1);
        g.glEnd();
        g.glDisable(GL_TEXTURE_GEN_S);
        g.glPopMatrix();
        rec.error();
        GLubyte row[kSize * 4] = {};
        g.glReadPixels(0, kSize / 2, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
        for (GLubyte v : row) rec.value(v);
    }
    g.glDisable(GL_TEXTURE_2D);
    g.glDeleteTextures(1, &texture);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

class EyeLinearTexgenPeer : public dritest::PeerSequenceTest {};

TEST_F(EyeLinearTexgenPeer, APlaneWithAConstantTermGeneratesAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
