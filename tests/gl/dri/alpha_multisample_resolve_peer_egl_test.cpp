// Multisampled alpha-only renderbuffers (and others beside them) drawn and
// cleared, resolved into single-sampled ones of the same format by
// glBlitFramebuffer, and read back, against Mesa's llvmpipe in the same run.
// Each case records the framebuffers' status, the errors and the alpha of
// three pixels: the cleared one, one under a blended quad and one under an
// opaque quad.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glReadPixels);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glColor4f);
    GL_PROC1(glRectf);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
};

constexpr GLenum kFormats[] = {GL_ALPHA8, GL_ALPHA12, GL_ALPHA16, GL_RGBA16, GL_LUMINANCE16_ALPHA16};
constexpr GLsizei kSamples[] = {2, 4};

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    constexpr GLsizei kSize = 16;
    for (bool texture : {false, true})
        for (GLsizei samples : kSamples) {
            for (GLenum format : kFormats) {
                GLuint rb[2] = {}, fb[2] = {}, tex = 0;
                g.glGenRenderbuffers(2, rb);
                g.glGenFramebuffers(2, fb);
                g.glGenTextures(1, &tex);
                for (int i = 0; i < 2; ++i) {
                    g.glBindFramebuffer(GL_FRAMEBUFFER, fb[i]);
                    if (i == 1 && texture) {
                        g.glBindTexture(GL_TEXTURE_2D, tex);
                        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                       nullptr);
                        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
                    } else {
                        g.glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
                        g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, i == 0 ? samples : 0, format, kSize, kSize);
                        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[i]);
                    }
                    rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
                }
                rec.error();
                g.glBindFramebuffer(GL_FRAMEBUFFER, fb[0]);
                g.glViewport(0, 0, kSize, kSize);
                g.glClearColor(0.0f, 0.0f, 0.0f, 0.25f);
                g.glClear(GL_COLOR_BUFFER_BIT);
                // An opaque quad over the left half, a blended one over the top.
                g.glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
                g.glRectf(-1.0f, -1.0f, 0.0f, 1.0f);
                g.glEnable(GL_BLEND);
                g.glBlendFunc(GL_ONE, GL_ONE);
                g.glColor4f(0.0f, 0.0f, 0.0f, 0.125f);
                g.glRectf(-1.0f, 0.0f, 1.0f, 1.0f);
                g.glDisable(GL_BLEND);
                rec.error();
                g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[0]);
                g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[1]);
                g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                rec.error();
                g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[1]);
                const GLint points[][2] = {{12, 4}, {4, 4}, {12, 12}, {4, 12}};
                for (const auto& p : points) {
                    GLubyte alpha = 0x5A;
                    g.glReadPixels(p[0], p[1], 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, &alpha);
                    rec.value(alpha);
                }
                rec.error();
                g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
                g.glDeleteFramebuffers(2, fb);
                g.glDeleteRenderbuffers(2, rb);
                g.glDeleteTextures(1, &tex);
            }
        }
}

class AlphaMultisampleResolvePeer : public dritest::PeerSequenceTest {};

TEST_F(AlphaMultisampleResolvePeer, ResolvedAlphaMatchesLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
