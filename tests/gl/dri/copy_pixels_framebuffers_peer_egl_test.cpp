// glCopyPixels of depth and stencil between framebuffer objects, through
// libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the same
// run: the copy reads the read framebuffer's images (a renderbuffer or a
// level of a depth-stencil texture) and writes the draw framebuffer's, and
// a copy inside one framebuffer reads and writes its own. Each case records
// the depth and stencil left where the copy landed and beside it.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glViewport);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glClear);
    GL_PROC1(glScissor);
    GL_PROC1(glDrawBuffer);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glReadPixels);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC(PFNGLWINDOWPOS2IPROC, glWindowPos2i);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
};

enum class Source { Renderbuffer, TextureLevel, SameFramebuffer };

struct Case {
    Source source;
    GLenum type;  // of glCopyPixels
};

constexpr Case kCases[] = {
    {Source::Renderbuffer, GL_STENCIL},  {Source::Renderbuffer, GL_DEPTH}, {Source::Renderbuffer, GL_DEPTH_STENCIL},
    {Source::TextureLevel, GL_STENCIL},  {Source::TextureLevel, GL_DEPTH}, {Source::SameFramebuffer, GL_STENCIL},
    {Source::SameFramebuffer, GL_DEPTH},
};

// The draw framebuffer: colour and depth-stencil renderbuffers, cleared to
// depth 1 and stencil 0.
GLuint destination(const Gl& g, GLuint* rb) {
    GLuint fb = 0;
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    g.glClearDepth(1.0);
    g.glClearStencil(0);
    g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return fb;
}

// The read framebuffer: a depth-stencil renderbuffer, or level 1 of a
// depth-stencil texture, 16 x 16, cleared to depth 0.25 and stencil 5.
GLuint source(const Gl& g, Source kind, GLuint* rb, GLuint* texture) {
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    if (kind == Source::Renderbuffer) {
        g.glGenRenderbuffers(1, rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, *rb);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *rb);
    } else {
        g.glGenTextures(1, texture);
        g.glBindTexture(GL_TEXTURE_2D, *texture);
        for (int level = 0, size = 32; size >= 1; ++level, size /= 2)
            g.glTexImage2D(GL_TEXTURE_2D, level, GL_DEPTH24_STENCIL8, size, size, 0, GL_DEPTH_STENCIL,
                           GL_UNSIGNED_INT_24_8, nullptr);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, *texture, 1);
    }
    g.glDrawBuffer(GL_NONE);
    g.glReadBuffer(GL_NONE);
    g.glClearDepth(0.25);
    g.glClearStencil(5);
    g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return fb;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    for (const Case& c : kCases) {
        GLuint drawRb[2] = {}, readRb = 0, texture = 0;
        const GLuint draw = destination(g, drawRb);
        GLuint read = draw;
        if (c.source == Source::SameFramebuffer) {
            // The lower left 8 x 8 of the draw framebuffer itself.
            g.glEnable(GL_SCISSOR_TEST);
            g.glScissor(0, 0, 8, 8);
            g.glClearDepth(0.25);
            g.glClearStencil(5);
            g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            g.glDisable(GL_SCISSOR_TEST);
        } else {
            read = source(g, c.source, &readRb, &texture);
        }
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_ALWAYS);
        g.glWindowPos2i(16, 16);
        g.glCopyPixels(0, 0, 8, 8, c.type);
        rec.error();
        g.glDisable(GL_DEPTH_TEST);
        g.glBindFramebuffer(GL_FRAMEBUFFER, draw);
        for (int x : {18, 26}) {
            float depth = 0;
            GLubyte stencil = 0;
            g.glReadPixels(x, 18, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            g.glReadPixels(x, 18, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
            rec.value(double(int(depth * 1000 + 0.5f)));
            rec.value(stencil);
        }
        rec.error();
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (read != draw) g.glDeleteFramebuffers(1, &read);
        g.glDeleteFramebuffers(1, &draw);
        g.glDeleteRenderbuffers(2, drawRb);
        if (readRb) g.glDeleteRenderbuffers(1, &readRb);
        if (texture) g.glDeleteTextures(1, &texture);
    }
}

// The errors of copies whose read framebuffer cannot be read pixel by pixel:
// a complete multisampled one (an invalid operation), an incomplete one (an
// invalid framebuffer operation, whatever its samples), and a single-sampled
// one beside them, which copies.
void unreadableSources(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint drawRb[2] = {};
    const GLuint draw = destination(g, drawRb);
    struct Source {
        GLsizei samples;
        bool complete;
    };
    for (const Source& s : {Source{4, true}, Source{4, false}, Source{0, false}, Source{0, true}}) {
        GLuint rb = 0, fb = 0;
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples, GL_RGBA8, 16, 16);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        // Without the attachment the framebuffer is incomplete.
        if (s.complete) g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        rec.error();
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        g.glWindowPos2i(0, 0);
        g.glCopyPixels(0, 0, 8, 8, GL_COLOR);
        rec.error();
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(1, &rb);
    }
    g.glDeleteFramebuffers(1, &draw);
    g.glDeleteRenderbuffers(2, drawRb);
}

class CopyPixelsFramebuffersPeer : public dritest::PeerSequenceTest {};

TEST_F(CopyPixelsFramebuffersPeer, DepthAndStencilCopiesReadTheReadFramebufferAsOnLlvmpipe) {
    compareWithLlvmpipe(sequence);
}

TEST_F(CopyPixelsFramebuffersPeer, UnreadableReadFramebuffersAreRefusedAsOnLlvmpipe) {
    compareWithLlvmpipe(unreadableSources);
}

}  // namespace
