// Core-profile entries of the blits and the pixel reads. The blit entries
// only find the two framebuffers (every blit rule is the blit's own).
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/objects/framebuffer_blit.h"
#include "gl/pixel/read_pixels.h"

namespace {

// The record a name stands for in a named command: the window-system
// framebuffer for 0, else the name's object (null when it has none).
FramebufferObject* namedOrWindow(GLContext* context, GLuint name) {
    return name ? namedFramebufferOf(context, name) : windowFramebufferOf(context);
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

void glReadPixels_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, void* pixels) {
    if (!validateReadPixels(context, x, y, width, height, format, type)) return;
    implReadPixels(context, x, y, width, height, format, type, pixels);
}

void glReadnPixels_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, GLsizei bufSize, void* data) {
    if (!validateReadPixels(context, x, y, width, height, format, type)) return;
    implReadnPixels(context, x, y, width, height, format, type, bufSize, data);
}
