// Pixel reads from the read framebuffer. The hardware layer stages the
// rectangle (clipped to the read surface) in the surface's own format; the
// pack conversion then writes it into client memory or the pixel-pack
// buffer under the pack state, each pixel where the full rectangle puts it.
#include "gl/pixel/read_pixels.h"

#include <cstdlib>

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/objects/texture_upload.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_store.h"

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

namespace {

// Frees the staged copy however the read ends.
struct StagedCopy {
    PixelImage* image;
    ~StagedCopy() {
        if (!image) return;
        std::free(image->readData);
        image->readData = nullptr;
    }
};

// bufSize < 0: no bound from the caller.
void readPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                int64_t bufSize, void* pixels) {
    if (width <= 0 || height <= 0) return;
    PixelImage* d = contextPixelImage(context);
    if (!d) return;
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(format, type, &sized);
    if (client == kFormatNone) return;
    if (context->hooks.BeforeRender) context->hooks.BeforeRender(context);

    // The client's extent under the pack state, checked against the caller's
    // bound and the pack buffer before anything is read.
    PixelBufferMemory destination(context, pixels);
    initReadbackDestDesc(context, d, width, height, 1, client, 0);
    dropClientImages(d, nullptr);
    const uint64_t span = pixelImageClientSpan(d);
    if (span == UINT64_MAX || (bufSize >= 0 && span > uint64_t(bufSize)) ||
        (destination.bufferBound() && span > destination.room()))
        return refuse(context, kGLInvalidOperation), void();
    if (destination.bufferBound()) {
        const BufferObject* buffer =
            context->modules.buffers ? bufferLookup(context, context->modules.buffers->bindings[kBufferPixelPack].name)
                                     : nullptr;
        if (buffer && buffer->mapped &&
            !((buffer->storageFlags & GL_MAP_PERSISTENT_BIT) && (buffer->mapAccessFlags & GL_MAP_PERSISTENT_BIT)))
            return refuse(context, kGLInvalidOperation), void();
    }

    pixelImageReset(d);
    StagedCopy staged{d};
    uint8_t direct = 0;
    if (!context->hooks.ReadPixels ||
        !context->hooks.ReadPixels(context, x, y, width, height, format, type, client, pixels, &direct))
        return refuse(context, kGLInvalidOperation), void();
    // The staged rectangle: where it lies and its size.
    const int32_t sx = int32_t(d->srcX), sy = int32_t(d->srcY);
    const int32_t sw = d->destRowLength, sh = d->destImageHeight;
    const FormatIndex stagedFormat = d->readFormat;
    uint8_t* stagedData = d->readData;
    if (sw <= 0 || sh <= 0 || !stagedData || stagedFormat == kFormatNone) return;
    uint8_t* start = destination.start();
    if (!start) return;

    // The staged pixels go where the whole rectangle puts them: the pack
    // state gets the offset into the rectangle and its row length for the
    // conversion, and is put back after it.
    PixelStoreRecord& pack = context->pixelStore.pack;
    const PixelStoreRecord saved = pack;
    if (pack.rowLength <= 0) pack.rowLength = width;
    pack.skipPixels += sx - x;
    pack.skipRows += sy - y;
    initReadbackDestDesc(context, d, sw, sh, 1, client, uint64_t(uintptr_t(start)));
    dropClientImages(d, nullptr);
    d->destData = stagedData;
    d->destControl = 0;
    d->destCount = 1;
    d->destX = d->destY = d->destZ = 0;
    d->destFormat = stagedFormat;
    d->destElementBytes = formatDesc(stagedFormat).elementBytes;
    d->destRowLength = sw;
    d->destImageHeight = sh;
    d->dimensionality = 2;
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, formatIsIntegerForUpload(stagedFormat) ? 0 : 1);
    pack = saved;
}

}  // namespace

void implReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                    uint32_t type, void* pixels) {
    readPixels(context, x, y, width, height, format, type, -1, pixels);
}

void implReadnPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, int32_t bufSize, void* data) {
    readPixels(context, x, y, width, height, format, type, bufSize < 0 ? 0 : bufSize, data);
}
