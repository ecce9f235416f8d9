// Pixel reads from the read framebuffer. The format and type checks against
// the read buffer and the conversion into client memory or the pixel-pack
// buffer are not written yet: a read that passes the checks writes nothing.
#include "gl/pixel/read_pixels.h"

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"

namespace {

// The window-system framebuffer is complete while the context reads from a
// drawable whose buffers are in place (a context made current without a
// surface has none); a framebuffer object as its completeness check says.
bool readFramebufferComplete(GLContext* context) {
    auto* framebuffer = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (!framebuffer || framebuffer->head.name == 0) {
        const auto* set = static_cast<const DrawableBufferSet*>(context->readBuffers);
        return context->readDrawable && set && set->state && set->state->valid;
    }
    return checkFramebufferCompleteness(context, framebuffer) != 0;
}

bool refuse(GLContext* context, uint32_t code) {
    if (glChecksArguments(context)) glRecordErrorIn(context, code);
    return false;
}

}  // namespace

bool validateReadPixels(GLContext* context, int32_t, int32_t, int32_t width, int32_t height, uint32_t, uint32_t) {
    if (!readFramebufferComplete(context)) return refuse(context, kGLInvalidFramebufferOperation);
    if (width < 0 || height < 0) return refuse(context, kGLInvalidValue);
    return true;
}

void implReadPixels(GLContext*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) {}

void implReadnPixels(GLContext*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, void*) {}
