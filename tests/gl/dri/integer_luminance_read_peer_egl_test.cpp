// Framebuffer objects whose colour attachment is a luminance, luminance-alpha
// or intensity texture of integers, read back with glReadPixels as integer
// RGBA against Mesa's llvmpipe in the same run: the value comes back in red,
// green and blue are 0, alpha is the image's own or the integer 1; read in
// the luminance integer formats, the value and the alpha alone. Each case
// records the framebuffer's status, the reads' errors and the values read.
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
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

struct Format {
    GLenum internalFormat, format, type;
    bool isSigned;
};

constexpr Format kFormats[] = {
    {GL_LUMINANCE8UI_EXT, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_BYTE, false},
    {GL_LUMINANCE16I_EXT, GL_LUMINANCE_INTEGER_EXT, GL_SHORT, true},
    {GL_LUMINANCE_ALPHA8I_EXT, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_BYTE, true},
    {GL_LUMINANCE_ALPHA32UI_EXT, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_INT, false},
    {GL_INTENSITY8UI_EXT, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_BYTE, false},
    {GL_INTENSITY16I_EXT, GL_LUMINANCE_INTEGER_EXT, GL_SHORT, true},
    {GL_INTENSITY32UI_EXT, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_INT, false},
};

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, 4, 4);
    for (const Format& f : kFormats) {
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internalFormat), 4, 4, 0, f.format, f.type, nullptr);
        rec.error();
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        const GLint value[4] = {5, 4, 3, 2};
        const GLuint uvalue[4] = {5, 4, 3, 2};
        if (f.isSigned)
            g.glClearBufferiv(GL_COLOR, 0, value);
        else
            g.glClearBufferuiv(GL_COLOR, 0, uvalue);
        rec.error();
        GLint read[4] = {-7, -7, -7, -7};
        g.glReadPixels(1, 1, 1, 1, GL_RGBA_INTEGER, f.isSigned ? GL_INT : GL_UNSIGNED_INT, read);
        rec.error();
        for (GLint v : read) rec.value(v);
        // Read in the level's own luminance integer format, as 32-bit
        // integers.
        GLint own[2] = {-7, -7};
        g.glReadPixels(1, 1, 1, 1, f.format, f.isSigned ? GL_INT : GL_UNSIGNED_INT, own);
        rec.error();
        for (GLint v : own) rec.value(v);
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

class IntegerLuminanceReadPeer : public dritest::PeerSequenceTest {};

TEST_F(IntegerLuminanceReadPeer, ReadsGiveTheValueInRedAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
