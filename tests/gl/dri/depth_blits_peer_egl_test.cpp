// Depth and stencil blits between framebuffer objects of different depth
// and stencil formats, through libgbm and EGL on the simulated GPU against
// Mesa's llvmpipe in the same run: a plain depth buffer and the depth of a
// packed depth-stencil buffer of the same depth blit into each other, and
// depth buffers of other sizes refuse the blit. Each pair records the
// blit's error and the depth read back inside and outside the drawn square.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC1(glViewport);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glDrawBuffer);
    GL_PROC1(glReadBuffer);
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
};

bool packed(GLenum format) { return format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8; }

// A framebuffer object with only a depth (or depth-stencil) renderbuffer.
GLuint depthOnly(const Gl& g, GLenum format, GLuint* renderbuffer) {
    GLuint fb = 0;
    g.glGenRenderbuffers(1, renderbuffer);
    g.glBindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
    g.glRenderbufferStorage(GL_RENDERBUFFER, format, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, packed(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, *renderbuffer);
    g.glDrawBuffer(GL_NONE);
    g.glReadBuffer(GL_NONE);
    return fb;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    const struct {
        GLenum from, to;
    } pairs[] = {
        {GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8},   {GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT24},
        {GL_DEPTH_COMPONENT32F, GL_DEPTH32F_STENCIL8}, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24},
        {GL_DEPTH_COMPONENT16, GL_DEPTH24_STENCIL8},   {GL_DEPTH_COMPONENT24, GL_DEPTH32F_STENCIL8},
    };
    g.glViewport(0, 0, kSize, kSize);
    for (const auto& p : pairs) {
        GLuint rb[2] = {}, fb[2] = {};
        fb[0] = depthOnly(g, p.from, &rb[0]);
        fb[1] = depthOnly(g, p.to, &rb[1]);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb[1]);
        g.glClearDepth(1.0);
        g.glClear(GL_DEPTH_BUFFER_BIT);
        // The source: cleared far, a square drawn at depth 0.75 over its
        // left half.
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb[0]);
        g.glClear(GL_DEPTH_BUFFER_BIT);
        g.glEnable(GL_DEPTH_TEST);
        g.glBegin(GL_QUADS);
        g.glVertex3f(-1, -1, 0.5f);
        g.glVertex3f(0, -1, 0.5f);
        g.glVertex3f(0, 1, 0.5f);
        g.glVertex3f(-1, 1, 0.5f);
        g.glEnd();
        g.glDisable(GL_DEPTH_TEST);
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[1]);
        g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        rec.error();
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb[1]);
        float depth[2] = {};
        g.glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
        g.glReadPixels(kSize - 2, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
        for (float d : depth) rec.value(double(int(d * 1000 + 0.5f)));
        rec.error();
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(2, fb);
        g.glDeleteRenderbuffers(2, rb);
    }
}

class DepthBlitsPeer : public dritest::PeerSequenceTest {};

TEST_F(DepthBlitsPeer, PlainAndPackedDepthOfOneSizeBlitIntoEachOtherAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
