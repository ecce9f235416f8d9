// A colour renderbuffer of a given size bound as the draw and read
// framebuffer, for the draws of a context made without a surface; released
// with the object. GlProcs is a test's own table of GL commands.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace dritest {

template <typename GlProcs>
class FboTarget {
public:
    FboTarget(const GlProcs& gl, GLsizei width, GLsizei height) : gl_(gl) {
        gl.glGenFramebuffers(1, &fb_);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fb_);
        gl.glGenRenderbuffers(1, &rb_);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, rb_);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_);
    }
    ~FboTarget() {
        gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.glDeleteFramebuffers(1, &fb_);
        gl_.glDeleteRenderbuffers(1, &rb_);
    }
    FboTarget(const FboTarget&) = delete;
    FboTarget& operator=(const FboTarget&) = delete;
    bool complete() const { return gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    GLuint name() const { return fb_; }

private:
    const GlProcs& gl_;
    GLuint fb_ = 0, rb_ = 0;
};

}  // namespace dritest
