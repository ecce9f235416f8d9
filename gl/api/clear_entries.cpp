// Entries of glClear, the clear values, glClearBuffer*, the named-framebuffer
// clears, glViewport and glScissor: each checks its arguments while the
// context asks for checks and calls the context's implementation.
#include "gl/api/clear_entries.h"

#include "gl/api/core/entry_frame.h"
#include "gl/context/gl_clear.h"
#include "gl/context/named_object.h"
#include "gl/state/state_setters.h"
#include "gl/state/gl_clear.h"

namespace {

constexpr GLbitfield kClearBits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
constexpr GLbitfield kAccumBit = 0x200;

// The name of the framebuffer bound for drawing (0: the window).
GLuint drawFramebufferName(const GLContext* context) {
    const auto* object = static_cast<const NamedObject*>(context->drawFramebuffer);
    return object ? object->name : 0;
}

template <typename T>
void clearBuffer(GLContext* context, GLenum buffer, GLint drawbuffer, const T* value, bool accepted) {
    if (entryChecks(context) && !accepted) return refuse(context, kGLInvalidEnum);
    implClearBuffer(context, drawFramebufferName(context), buffer, drawbuffer, value);
}

template <typename T>
void clearNamed(GLContext* context, GLuint framebuffer, GLenum buffer, GLint drawbuffer, const T* value,
                bool accepted) {
    if (entryChecks(context) && !accepted) return refuse(context, kGLInvalidEnum);
    implClearBuffer(context, framebuffer, buffer, drawbuffer, value);
}

bool colorOrStencil(GLenum buffer) { return buffer == GL_COLOR || buffer == GL_STENCIL; }
bool colorOrDepth(GLenum buffer) { return buffer == GL_COLOR || buffer == GL_DEPTH; }

}  // namespace

void glClear_core_body(GLContext* context, GLbitfield mask) {
    const bool checked = entryChecks(context);
    if (checked) {
        if (mask & kAccumBit) return refuse(context, kGLInvalidOperation);
        if (mask & ~kClearBits) return refuse(context, kGLInvalidValue);
    }
    implClear(context, mask);
}

void glClear_es2_body(GLContext* context, GLbitfield mask) {
    const bool checked = entryChecks(context);
    if (checked && (mask & ~kClearBits)) return refuse(context, kGLInvalidValue);
    implClear(context, mask);
}

void glClear_compat_body(GLContext* context, GLbitfield mask) {
    if (insideBeginEnd(context)) return;
    const bool checked = entryChecks(context);
    if (checked) {
        if ((mask & kAccumBit) && context->forwardCompatible) return refuse(context, kGLInvalidOperation);
        if (mask & ~(kClearBits | kAccumBit)) return refuse(context, kGLInvalidValue);
    }
    implClear(context, mask);
}

// The clear values and the scissor box are refused between glBegin and
// glEnd (a compatibility context's open primitive; never in the others).
// The core and GL ES sets are installed only in contexts of their own API,
// which have no open primitive and no software set to mirror the mark to,
// so their glClearColor is the store and the hardware mark alone.
void glClearColor_core_body(GLContext* context, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    implClearColorHardwareMarked(context, red, green, blue, alpha);
}

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glClearColor_core);

void glClearColor_compat_body(GLContext* context, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (insideBeginEnd(context)) return;
    implClearColor(context, red, green, blue, alpha);
}

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glClearColor_compat);

void glClearDepth_core_body(GLContext* context, GLdouble depth) {
    if (insideBeginEnd(context)) return;
    implClearDepth(context, depth);
}

void glClearDepthf_core_body(GLContext* context, GLfloat depth) { implClearDepthf(context, depth); }

void glClearStencil_core_body(GLContext* context, GLint s) {
    if (insideBeginEnd(context)) return;
    implClearStencil(context, s);
}

// The integer clear colours of GL_EXT_texture_integer: the words as given,
// for an integer colour buffer to take.
void glClearColorIiEXT_core_body(GLContext* context, GLint red, GLint green, GLint blue, GLint alpha) {
    if (insideBeginEnd(context)) return;
    implClearColorIi(context, red, green, blue, alpha);
}
void glClearColorIuiEXT_core_body(GLContext* context, GLuint red, GLuint green, GLuint blue, GLuint alpha) {
    if (insideBeginEnd(context)) return;
    implClearColorIui(context, red, green, blue, alpha);
}
void glClearBufferiv_core_body(GLContext* context, GLenum buffer, GLint drawbuffer, const GLint* value) {
    clearBuffer(context, buffer, drawbuffer, value, colorOrStencil(buffer));
}

void glClearBufferuiv_core_body(GLContext* context, GLenum buffer, GLint drawbuffer, const GLuint* value) {
    clearBuffer(context, buffer, drawbuffer, value, buffer == GL_COLOR);
}

void glClearBufferfv_core_body(GLContext* context, GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    clearBuffer(context, buffer, drawbuffer, value, colorOrDepth(buffer));
}

void glClearBufferfi_core_body(GLContext* context, GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    const bool checked = entryChecks(context);
    if (checked) {
        if (buffer != GL_DEPTH_STENCIL) return refuse(context, kGLInvalidEnum);
        if (drawbuffer != 0) return refuse(context, kGLInvalidValue);
    }
    implClearBufferfi(context, buffer, drawbuffer, stencil, depth);
}

void glClearNamedFramebufferiv_core_body(GLContext* context, GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                         const GLint* value) {
    clearNamed(context, framebuffer, buffer, drawbuffer, value, colorOrStencil(buffer));
}

void glClearNamedFramebufferuiv_core_body(GLContext* context, GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                          const GLuint* value) {
    clearNamed(context, framebuffer, buffer, drawbuffer, value, buffer == GL_COLOR);
}

void glClearNamedFramebufferfv_core_body(GLContext* context, GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                         const GLfloat* value) {
    clearNamed(context, framebuffer, buffer, drawbuffer, value, colorOrDepth(buffer));
}

void glClearNamedFramebufferfi_core_body(GLContext* context, GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                         GLfloat depth, GLint stencil) {
    const bool checked = entryChecks(context);
    void* record = ctxLookupFramebuffer(context, framebuffer);
    if (checked) {
        if (framebuffer != 0 && !record) return refuse(context, kGLInvalidOperation);
        if (buffer != GL_DEPTH_STENCIL) return refuse(context, kGLInvalidEnum);
        if (drawbuffer != 0) return refuse(context, kGLInvalidValue);
    } else if (framebuffer != 0 && !record) {
        return;  // nothing to clear under a name without an object
    }
    implClearNamedFramebufferfi(context, framebuffer, buffer, drawbuffer, stencil, record, depth);
}

void glViewport_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height) {
    // Only a compatibility context is ever between glBegin and glEnd.
    if (insideBeginEnd(context)) return;
    const bool checked = entryChecks(context);
    ++context->fixedStateCalls;
    if (checked && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
    implViewport(context, x, y, width, height);
}

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glViewport_core);

void glScissor_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height) {
    if (insideBeginEnd(context)) return;
    const bool checked = entryChecks(context);
    if (checked && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
    implScissor(context, x, y, width, height);
}

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glScissor_core);
