// Core-profile entries of the blits, the invalidate commands and the pixel
// reads. The blit entries only find the two framebuffers (every blit rule is
// the blit's own); the invalidate entries check the target and region and
// have the attachment list checked, and do nothing more, so with checks off
// they do nothing at all.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/objects/framebuffer_blit.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/pixel/read_pixels.h"

namespace {

// The record a name stands for in a named command: the window-system
// framebuffer for 0, else the name's object (null when it has none).
FramebufferObject* namedOrWindow(GLContext* context, GLuint name) {
    return name ? namedFramebufferOf(context, name) : windowFramebufferOf(context);
}

// The region is checked, not used: nothing is discarded.
void invalidateBound(GLContext* context, GLenum target, GLsizei count, const GLenum* attachments, GLsizei width,
                     GLsizei height, bool region) {
    if (!entryChecks(context)) return;
    FramebufferObject* framebuffer = boundFramebufferOf(context, target);
    if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
    if (region && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
    invalidateFramebuffer(context, framebuffer, count, attachments);
}

void invalidateNamed(GLContext* context, GLuint name, GLsizei count, const GLenum* attachments, GLsizei width,
                     GLsizei height, bool region) {
    if (!entryChecks(context)) return;
    FramebufferObject* framebuffer = namedOrWindow(context, name);
    if (name && !framebuffer) return refuse(context, kGLInvalidOperation);
    if (region && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
    invalidateFramebuffer(context, framebuffer, count, attachments);
}

}  // namespace

void glBlitFramebuffer_core_body(GLContext* context, GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                                 GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
    implBlitFramebuffer(context, static_cast<FramebufferObject*>(context->readFramebuffer),
                        static_cast<FramebufferObject*>(context->drawFramebuffer), srcX0, srcY0, srcX1, srcY1, dstX0,
                        dstY0, dstX1, dstY1, mask, filter);
}

void glBlitNamedFramebuffer_core_body(GLContext* context, GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0,
                                      GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                                      GLint dstY1, GLbitfield mask, GLenum filter) {
    FramebufferObject* read = namedOrWindow(context, readFramebuffer);
    FramebufferObject* draw = namedOrWindow(context, drawFramebuffer);
    // Unchecked, a name without an object blits nothing.
    if (!read || !draw) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    implBlitFramebuffer(context, read, draw, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void glInvalidateFramebuffer_core_body(GLContext* context, GLenum target, GLsizei numAttachments,
                                       const GLenum* attachments) {
    invalidateBound(context, target, numAttachments, attachments, -1, -1, false);
}

void glInvalidateSubFramebuffer_core_body(GLContext* context, GLenum target, GLsizei numAttachments,
                                          const GLenum* attachments, GLint, GLint, GLsizei width, GLsizei height) {
    invalidateBound(context, target, numAttachments, attachments, width, height, true);
}

void glInvalidateNamedFramebufferData_core_body(GLContext* context, GLuint framebuffer, GLsizei numAttachments,
                                                const GLenum* attachments) {
    invalidateNamed(context, framebuffer, numAttachments, attachments, -1, -1, false);
}

void glInvalidateNamedFramebufferSubData_core_body(GLContext* context, GLuint framebuffer, GLsizei numAttachments,
                                                   const GLenum* attachments, GLint, GLint, GLsizei width,
                                                   GLsizei height) {
    invalidateNamed(context, framebuffer, numAttachments, attachments, width, height, true);
}

void glReadPixels_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, void* pixels) {
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(context, format, type, &sized);
    if (!validateReadPixels(context, x, y, width, height, format, type, client)) return;
    implReadPixels(context, x, y, width, height, format, type, client, pixels);
}

void glReadnPixels_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, GLsizei bufSize, void* data) {
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(context, format, type, &sized);
    if (!validateReadPixels(context, x, y, width, height, format, type, client)) return;
    implReadnPixels(context, x, y, width, height, format, type, client, bufSize, data);
}
