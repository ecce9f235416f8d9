// Entries of glClear, the clear values, glClearBuffer*, the named-framebuffer
// clears, glViewport and glScissor: each checks its arguments while the
// context asks for checks and calls the context's implementation.
#include "gl/api/clear_entries.h"

#include "gl/dri/gl_clear.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/named_object.h"
#include "gl/state/state_setters.h"

namespace {

constexpr GLbitfield kClearBits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
constexpr GLbitfield kAccumBit = 0x200;

// The current context when arguments are to be checked, through `checked`.
GLContext* current(bool* checked) {
    GLContext* context = glCurrentContext();
    *checked = context && glChecksArguments(context);
    return context;
}

// The name of the framebuffer bound for drawing (0: the window).
GLuint drawFramebufferName(const GLContext* context) {
    const auto* object = static_cast<const NamedObject*>(context->drawFramebuffer);
    return object ? object->name : 0;
}

template <typename T>
void clearBuffer(GLenum buffer, GLint drawbuffer, const T* value, bool accepted) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked && !accepted) return glRecordErrorIn(context, kGLInvalidEnum);
    implClearBuffer(context, drawFramebufferName(context), buffer, drawbuffer, value);
}

template <typename T>
void clearNamed(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const T* value, bool accepted) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked && !accepted) return glRecordErrorIn(context, kGLInvalidEnum);
    implClearBuffer(context, framebuffer, buffer, drawbuffer, value);
}

bool colorOrStencil(GLenum buffer) { return buffer == GL_COLOR || buffer == GL_STENCIL; }
bool colorOrDepth(GLenum buffer) { return buffer == GL_COLOR || buffer == GL_DEPTH; }

}  // namespace

void glClear_core(GLbitfield mask) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked) {
        if (mask & kAccumBit) return glRecordErrorIn(context, kGLInvalidOperation);
        if (mask & ~kClearBits) return glRecordErrorIn(context, kGLInvalidValue);
    }
    implClear(context, mask);
}

void glClear_es2(GLbitfield mask) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked && (mask & ~kClearBits)) return glRecordErrorIn(context, kGLInvalidValue);
    implClear(context, mask);
}

void glClear_compat(GLbitfield mask) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked) {
        if ((mask & kAccumBit) && context->forwardCompatible) return glRecordErrorIn(context, kGLInvalidOperation);
        if (mask & ~(kClearBits | kAccumBit)) return glRecordErrorIn(context, kGLInvalidValue);
    }
    implClear(context, mask);
}

void glClearColor_core(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (GLContext* context = glCurrentContext()) implClearColor(context, red, green, blue, alpha);
}

void glClearDepth_core(GLdouble depth) {
    if (GLContext* context = glCurrentContext()) implClearDepth(context, depth);
}

void glClearDepthf_core(GLfloat depth) {
    if (GLContext* context = glCurrentContext()) implClearDepthf(context, depth);
}

void glClearStencil_core(GLint s) {
    if (GLContext* context = glCurrentContext()) implClearStencil(context, s);
}

void glClearBufferiv_core(GLenum buffer, GLint drawbuffer, const GLint* value) {
    clearBuffer(buffer, drawbuffer, value, colorOrStencil(buffer));
}

void glClearBufferuiv_core(GLenum buffer, GLint drawbuffer, const GLuint* value) {
    clearBuffer(buffer, drawbuffer, value, buffer == GL_COLOR);
}

void glClearBufferfv_core(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    clearBuffer(buffer, drawbuffer, value, colorOrDepth(buffer));
}

void glClearBufferfi_core(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked) {
        if (buffer != GL_DEPTH_STENCIL) return glRecordErrorIn(context, kGLInvalidEnum);
        if (drawbuffer != 0) return glRecordErrorIn(context, kGLInvalidValue);
    }
    implClearBufferfi(context, buffer, drawbuffer, stencil, depth);
}

void glClearNamedFramebufferiv_core(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLint* value) {
    clearNamed(framebuffer, buffer, drawbuffer, value, colorOrStencil(buffer));
}

void glClearNamedFramebufferuiv_core(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLuint* value) {
    clearNamed(framebuffer, buffer, drawbuffer, value, buffer == GL_COLOR);
}

void glClearNamedFramebufferfv_core(GLuint framebuffer, GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    clearNamed(framebuffer, buffer, drawbuffer, value, colorOrDepth(buffer));
}

void glClearNamedFramebufferfi_core(GLuint framebuffer, GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    void* record = ctxLookupFramebuffer(context, framebuffer);
    if (checked) {
        if (framebuffer != 0 && !record) return glRecordErrorIn(context, kGLInvalidOperation);
        if (buffer != GL_DEPTH_STENCIL) return glRecordErrorIn(context, kGLInvalidEnum);
        if (drawbuffer != 0) return glRecordErrorIn(context, kGLInvalidValue);
    } else if (framebuffer != 0 && !record) {
        return;  // nothing to clear under a name without an object
    }
    implClearNamedFramebufferfi(context, framebuffer, buffer, drawbuffer, stencil, record, depth);
}

void glViewport_core(GLint x, GLint y, GLsizei width, GLsizei height) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked && (width < 0 || height < 0)) return glRecordErrorIn(context, kGLInvalidValue);
    implViewport(context, x, y, width, height);
}

void glScissor_core(GLint x, GLint y, GLsizei width, GLsizei height) {
    bool checked;
    GLContext* context = current(&checked);
    if (!context) return;
    if (checked && (width < 0 || height < 0)) return glRecordErrorIn(context, kGLInvalidValue);
    implScissor(context, x, y, width, height);
}
