// Core-profile entries of framebuffer and renderbuffer names and bindings.
// Binding a name that was never generated is refused whatever the gate (an
// unchecked bind would otherwise make an object under a name the table
// never handed out); deleting and testing names check nothing.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"

void glGenFramebuffers_core_body(GLContext* context, GLsizei n, GLuint* framebuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenFramebuffers(context, n, framebuffers);
}

void glGenRenderbuffers_core_body(GLContext* context, GLsizei n, GLuint* renderbuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenRenderbuffers(context, n, renderbuffers);
}

void glCreateFramebuffers_core_body(GLContext* context, GLsizei n, GLuint* framebuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implCreateFramebuffers(context, n, framebuffers);
}

void glCreateRenderbuffers_core_body(GLContext* context, GLsizei n, GLuint* renderbuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implCreateRenderbuffers(context, n, renderbuffers);
}

void glDeleteFramebuffers_core_body(GLContext* context, GLsizei n, const GLuint* framebuffers) {
    implDeleteFramebuffers(context, n, framebuffers);
}

void glDeleteRenderbuffers_core_body(GLContext* context, GLsizei n, const GLuint* renderbuffers) {
    implDeleteRenderbuffers(context, n, renderbuffers);
}

GLboolean glIsFramebuffer_core_body(GLContext* context, GLuint framebuffer) {
    return implIsFramebuffer(context, framebuffer) ? GL_TRUE : GL_FALSE;
}

GLboolean glIsRenderbuffer_core_body(GLContext* context, GLuint renderbuffer) {
    return implIsRenderbuffer(context, renderbuffer) ? GL_TRUE : GL_FALSE;
}

void glBindFramebuffer_core_body(GLContext* context, GLenum target, GLuint framebuffer) {
    if (framebuffer != 0 && !nameGeneratedIn(context, context->names.framebuffers, framebuffer))
        return refuse(context, kGLInvalidOperation);
    if (!framebufferBindingOf(context, target)) {
        // Unchecked, an unknown target binds nothing.
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    implBindFramebuffer(context, target, framebuffer);
}

void glBindRenderbuffer_core_body(GLContext* context, GLenum target, GLuint renderbuffer) {
    if (renderbuffer != 0 && !nameGeneratedIn(context, context->names.renderbuffers, renderbuffer))
        return refuse(context, kGLInvalidOperation);
    if (entryChecks(context) && target != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
    implBindRenderbuffer(context, target, renderbuffer);
}
