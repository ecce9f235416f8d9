// Draw-buffer lists of a framebuffer object, through libgbm and EGL on the
// simulated GPU against Mesa's llvmpipe in the same run: glDrawBuffers and
// glNamedFramebufferDrawBuffers refuse the window-system names, those of one
// buffer (GL_FRONT_LEFT .. GL_BACK_RIGHT, the auxiliary buffers) with
// GL_INVALID_OPERATION and those of several (GL_FRONT, GL_BACK, GL_LEFT,
// GL_RIGHT, GL_FRONT_AND_BACK) or of nothing with GL_INVALID_ENUM, alone and
// after a colour attachment; each case records the error and the first two
// draw buffers left.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers);
};

constexpr GLenum kBuffers[] = {GL_FRONT,
                               GL_BACK,
                               GL_LEFT,
                               GL_RIGHT,
                               GL_FRONT_AND_BACK,
                               GL_FRONT_LEFT,
                               GL_FRONT_RIGHT,
                               GL_BACK_LEFT,
                               GL_BACK_RIGHT,
                               GL_AUX0,
                               GL_COLOR_ATTACHMENT1,
                               GL_NONE,
                               0x1234,
                               GL_COLOR_ATTACHMENT0 + 31};

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint fb = 0;
    g.glCreateFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
    auto drawBuffers = [&] {
        for (GLenum which : {GL_DRAW_BUFFER0, GL_DRAW_BUFFER1}) {
            GLint value = -1;
            g.glGetIntegerv(which, &value);
            rec.value(value);
        }
    };
    for (GLenum buffer : kBuffers) {
        const GLenum pair[2] = {GL_COLOR_ATTACHMENT0, buffer};
        g.glNamedFramebufferDrawBuffers(fb, 1, &buffer);
        rec.error();
        g.glNamedFramebufferDrawBuffers(fb, 2, pair);
        rec.error();
        drawBuffers();
        g.glDrawBuffers(1, &buffer);
        rec.error();
        drawBuffers();
    }
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
}

class DrawBufferListsPeer : public dritest::PeerSequenceTest {};

TEST_F(DrawBufferListsPeer, WindowNamesInAFramebufferObjectsListAreRefusedAsOnLlvmpipe) {
    compareWithLlvmpipe(sequence);
}

}  // namespace
