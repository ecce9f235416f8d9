// Pixel reads from the read framebuffer. The hardware layer stages the
// rectangle (clipped to the read surface) in the surface's own format; the
// pack conversion then writes it into client memory or the pixel-pack
// buffer under the pack state, each pixel where the full rectangle puts it.
#include "gl/pixel/read_pixels.h"

#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pixel_store.h"
#include "gl/context/room_hooks.h"
#include "gl/context/pending_values.h"
#include "gl/context/gl_clear.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

bool refuse(GLContext* context, uint32_t code) {
    if (glChecksArguments(context)) glRecordErrorIn(context, code);
    return false;
}

}  // namespace

namespace {

// Ends the pixel operation (the staged copy freed, the hook table
// selected again) however the read ends.
struct ReadOperation {
    GLContext* context;
    ~ReadOperation() { pixelOpEnd(context, kPixelOpRead); }
};

// bufSize < 0: no bound from the caller.
void readPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                FormatIndex client, int64_t bufSize, void* pixels) {
    if (width <= 0 || height <= 0) return;
    int32_t fbWidth = 0, fbHeight = 0;
    pixelReadFramebufferSize(context, &fbWidth, &fbHeight);
    if (fbWidth <= 0 || fbHeight <= 0) return;
    PixelImage* d = contextPixelImage(context);
    if (!d) return;
    commitPendingCurrentState(context);
    // A read of the whole framebuffer closes what was drawn into it for the
    // vertex cache: what it saw only once before is not kept.
    if (width >= fbWidth && height >= fbHeight) gRoomHooks.vcacheForgetSeenBatches(context);
    if (context->state.pixelMode.readBuffer == GL_FRONT_LEFT) context->status |= kCtxStatusFrontBufferRead;
    const bool complete = gRoomHooks.validateDrawables(context);
    if (client == kFormatNone) return;
    // No more than the framebuffer holds is read; the pixels read still
    // land where the whole rectangle puts them, at its row length.
    const int32_t rectWidth = width, rectHeight = height;
    width = width < fbWidth ? width : fbWidth;
    height = height < fbHeight ? height : fbHeight;

    // The client's extent under the pack state, checked against the caller's
    // bound and the pack buffer before anything is read.
    PixelBufferMemory destination(context, pixels);
    if (destination.bufferNamed() && !destination.bufferBound()) return;
    initReadbackDestDesc(context, d, width, height, 1, client, 0);
    dropClientImages(d, nullptr);
    const uint64_t span = pixelImageClientSpan(d);
    if (span == UINT64_MAX || (bufSize >= 0 && span > uint64_t(bufSize)) ||
        (destination.bufferBound() && span > destination.room()))
        return refuse(context, kGLInvalidOperation), void();
    // What is left of a pack buffer from the offset holds whole elements
    // (four bytes for the packed float depth-stencil type).
    if (destination.bufferBound()) {
        const FormatDesc& desc = formatDesc(client);
        const uint64_t element = desc.elementsPerPixel ? desc.bitsPerPixel / 8 / desc.elementsPerPixel : 0;
        if ((element && destination.room() % element) ||
            (desc.elementType == GL_FLOAT_32_UNSIGNED_INT_24_8_REV && destination.room() % 4))
            return refuse(context, kGLInvalidOperation), void();
    }
    if (destination.bufferBound()) {
        const BufferObject* buffer = destination.buffer();
        if (buffer->mapped &&
            !((buffer->storageFlags & GL_MAP_PERSISTENT_BIT) && (buffer->mapAccessFlags & GL_MAP_PERSISTENT_BIT)))
            return refuse(context, kGLInvalidOperation), void();
    }
    if (!complete) return;
    // A rectangle wholly left of or below the framebuffer reads nothing.
    if (int64_t(x) + rectWidth <= 0 || int64_t(y) + rectHeight <= 0) return;

    pixelImageReset(d);
    // The conversion below runs before anything else reads: the rows the
    // hardware layer keeps may be converted where they lie.
    d->readMayBorrow = 1;
    readPixelsResolve(context);
    pixelOpBegin(context, kPixelOpRead, format, width, height);
    ReadOperation operation{context};
    uint8_t direct = 0;
    auto entry = reinterpret_cast<PixelPathReadPixels>(pixelPathEntry(context, kPixelPathReadPixels));
    if (!entry || !entry(context, x, y, rectWidth, rectHeight, format, type, client, pixels,
                         readDirectAllowed(context) ? &direct : nullptr))
        return refuse(context, kGLInvalidOperation), void();
    uint8_t* start = destination.start();
    if (start) gRoomHooks.convertStagedPixels(context, d, x, y, rectWidth, format, type, client, start);
}

}  // namespace

void implReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                    uint32_t type, FormatIndex client, void* pixels) {
    flushPendingVertices(context);
    readPixels(context, x, y, width, height, format, type, client, -1, pixels);
}

void implReadnPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, FormatIndex client, int32_t bufSize, void* data) {
    flushPendingVertices(context);
    readPixels(context, x, y, width, height, format, type, client, bufSize < 0 ? 0 : bufSize, data);
}
