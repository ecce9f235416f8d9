// glBlitFramebuffer into and out of a texture view whose format differs from
// its storage's (an RGBA8 view of R32F storage), through libgbm and EGL on
// the simulated GPU against Mesa's llvmpipe in the same run: the copies
// read and write the view's format, so what goes in through the view comes
// out unchanged. The sequence records the colours read where a blit landed
// and where it did not.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 16;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glViewport);
    GL_PROC1(glScissor);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXTUREVIEWPROC, glTextureView);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
};

// A framebuffer of one RGBA8 renderbuffer.
GLuint renderbufferFramebuffer(const Gl& g, GLuint* rb) {
    GLuint fb = 0;
    g.glGenRenderbuffers(1, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *rb);
    return fb;
}

void readInto(const Gl& g, dritest::PeerRecorder& rec, GLuint fb, int x, int y) {
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    GLubyte px[4] = {};
    g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (GLubyte c : px) rec.value(c);
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    GLuint rbs[2] = {};
    const GLuint source = renderbufferFramebuffer(g, &rbs[0]);
    g.glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(4, 4, 4, 4);
    g.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glDisable(GL_SCISSOR_TEST);

    GLuint storage = 0, view = 0;
    g.glGenTextures(1, &storage);
    g.glBindTexture(GL_TEXTURE_2D, storage);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, kSize, kSize);
    g.glGenTextures(1, &view);
    g.glTextureView(view, GL_TEXTURE_2D, storage, GL_RGBA8, 0, 1, 0, 1);
    rec.error();
    GLuint viewFb = 0;
    g.glGenFramebuffers(1, &viewFb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, viewFb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view, 0);
    g.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);

    // Into the view: the lower left 8 x 8 of the source, green corner and all.
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, viewFb);
    g.glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    rec.error();
    // Out of the view into a second renderbuffer, whole.
    const GLuint back = renderbufferFramebuffer(g, &rbs[1]);
    g.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, viewFb);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back);
    g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    rec.error();
    for (const int at : {1, 5, 12}) readInto(g, rec, back, at, at);
    rec.error();

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint fbs[3] = {source, viewFb, back};
    g.glDeleteFramebuffers(3, fbs);
    g.glDeleteRenderbuffers(2, rbs);
    const GLuint textures[2] = {view, storage};
    g.glDeleteTextures(2, textures);
}

class TextureViewBlitPeer : public dritest::PeerSequenceTest {};

TEST_F(TextureViewBlitPeer, BlitsReadAndWriteTheViewsFormatAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
