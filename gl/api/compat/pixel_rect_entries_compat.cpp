// glDrawPixels checks nothing itself (its implementation does); glCopyPixels
// checks the framebuffers, the size and its copy type, which names the
// format copied; glBitmap its size; glAccum the accumulation buffer, then
// the operation.
#include "gl/api/compat/pixel_rect_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/pixel_rect.h"

namespace {

FramebufferObject* userFramebuffer(void* framebuffer) {
    auto* fb = static_cast<FramebufferObject*>(framebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

bool drawDrawableReady(const GLContext* context) {
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    return context->drawDrawable && set && set->state && set->state->valid;
}

// The framebuffer checks of glCopyPixels: false after an error, or with
// `quiet` set when an integer colour buffer is read (nothing is copied).
bool copyFramebuffersReady(GLContext* context, bool* quiet) {
    *quiet = false;
    FramebufferObject* read = userFramebuffer(context->readFramebuffer);
    FramebufferObject* draw = userFramebuffer(context->drawFramebuffer);
    if (read) {
        if (!checkFramebufferCompleteness(context, read)) return refuse(context, kGLInvalidFramebufferOperation), false;
        // A complete multisampled framebuffer has no single pixels to copy.
        if (read->sampleBuffers == 1) return refuse(context, kGLInvalidOperation), false;
        for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i)
            if (read->attachments[i].object && read->attachments[i].integer) {
                *quiet = true;
                return false;
            }
    } else if (!drawDrawableReady(context)) {
        return refuse(context, kGLInvalidFramebufferOperation), false;
    }
    if (draw ? !checkFramebufferCompleteness(context, draw) : !drawDrawableReady(context))
        return refuse(context, kGLInvalidFramebufferOperation), false;
    return true;
}

// True when the framebuffer has a depth (or stencil) buffer.
bool hasBuffer(const GLContext* context, void* framebuffer, uint32_t attachment) {
    if (const FramebufferObject* fb = userFramebuffer(framebuffer))
        return fb->attachments[attachment].object != nullptr;
    return attachment == kFramebufferDepthAttachment ? context->visual.depthBits > 0 : context->visual.stencilBits > 0;
}

// The format a copy type names; 0 for another type.
uint32_t copyFormat(const GLContext* context, uint32_t type) {
    switch (type) {
    case GL_COLOR: return context->visual.rgbaMode ? GL_RGBA : GL_COLOR_INDEX;
    case GL_DEPTH: return GL_DEPTH_COMPONENT;
    case GL_STENCIL: return GL_STENCIL_INDEX;
    case GL_DEPTH_STENCIL: return GL_DEPTH_STENCIL;
    default: return 0;
    }
}

}  // namespace

void glDrawPixels_compat_body(GLContext* context, GLsizei width, GLsizei height, GLenum format, GLenum type,
                              const void* pixels) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    implDrawPixels(context, width, height, format, type, pixels);
}

void glCopyPixels_compat_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
    if (insideBeginEnd(context)) return;
    const uint32_t format = copyFormat(context, type);
    if (entryChecks(context)) {
        bool quiet = false;
        if (!copyFramebuffersReady(context, &quiet)) return;
        if (width < 0 || height < 0) return refuse(context, kGLInvalidValue);
        if (format == 0) return refuse(context, kGLInvalidEnum);
        // Both framebuffers must hold the buffer copied: an object's own
        // attachments, the window's visual.
        const bool depth = hasBuffer(context, context->readFramebuffer, kFramebufferDepthAttachment) &&
                           hasBuffer(context, context->drawFramebuffer, kFramebufferDepthAttachment);
        const bool stencil = hasBuffer(context, context->readFramebuffer, kFramebufferStencilAttachment) &&
                             hasBuffer(context, context->drawFramebuffer, kFramebufferStencilAttachment);
        if ((type == GL_DEPTH && !depth) || (type == GL_STENCIL && !stencil) ||
            (type == GL_DEPTH_STENCIL && (!depth || !stencil)))
            return refuse(context, kGLInvalidOperation);
    }
    // An unknown type names no format: nothing is copied, checked or not.
    if (format == 0 || width < 0 || height < 0) return;
    compatFlushPendingVertices(context);
    implCopyPixels(context, x, y, width, height, type, format);
}

void glBitmap_compat_body(GLContext* context, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                          GLfloat xmove, GLfloat ymove, const GLubyte* bitmap) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
    compatFlushPendingVertices(context);
    implBitmap(context, width, height, bitmap, xorig, yorig, xmove, ymove);
}

void glAccum_compat_body(GLContext* context, GLenum op, GLfloat value) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (!context->visual.hasAccumBuffer) return refuse(context, kGLInvalidOperation);
        if (op < GL_ACCUM || op > GL_ADD) return refuse(context, kGLInvalidEnum);
    }
    compatFlushPendingVertices(context);
    implAccum(context, op, value);
}
