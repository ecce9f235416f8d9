// glDrawPixels, glCopyPixels and glBitmap after their entry checks. Each
// brings the drawables, framebuffers and state up to date, takes its pixels
// from a bound pixel-unpack buffer when one is bound (mapped for the
// operation, unmapped on every way out), switches the pixel-path table to
// the hook table or the software-raster table, calls the table's entry and
// switches back. Colour DrawPixels and CopyPixels first try the textured
// quad of the GPU meta path.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_clear.h"
#include "gl/context/gl_context.h"
#include "gl/context/pixel_store.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/objects/pixel_validate.h"
#include "gl/context/pending_values.h"
#include "gl/context/room_hooks.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

// Drawables, framebuffers, BeforeRender, then the state when it is dirty;
// false when the default framebuffer is incomplete.
bool commonFrame(GLContext* context, bool validate) {
    const bool complete = gRoomHooks.validateDrawables(context);
    if (validate && context->hwDirty.groups) gRoomHooks.validateState(context, gRoomHooks.drawValidationMask(context));
    return complete && !(context->status & kCtxStatusIncompleteDefaultFramebuffer);
}

// Bytes from the first byte of a client image to one past its last under
// the unpack state: row length, alignment and skips included.
uint64_t clientExtent(GLContext* context, FormatIndex format, int32_t width, int32_t height) {
    PixelImage probe{};
    const PixelStoreRecord& unpack = unpackStateInForce(context);
    probe.width = width;
    probe.height = height;
    probe.depth = 1;
    probe.clientFormat = format;
    probe.rowLength = unpack.rowLength;
    probe.alignment = unpack.alignment;
    probe.skipPixels = unpack.skipPixels;
    probe.skipRows = unpack.skipRows;
    return pixelImageClientSpan(&probe);
}

// Bytes from the first byte of a client bitmap (one bit a pixel, rows of
// whole bytes padded to the alignment) to one past its last byte used;
// UINT64_MAX for a negative store value.
uint64_t bitmapExtent(const PixelStoreRecord& unpack, int32_t width, int32_t height) {
    if (unpack.rowLength < 0 || unpack.skipPixels < 0 || unpack.skipRows < 0) return UINT64_MAX;
    const uint64_t rowPixels = uint64_t(unpack.rowLength > 0 ? unpack.rowLength : width);
    const uint64_t align = unpack.alignment > 0 ? uint64_t(unpack.alignment) : 1;
    const uint64_t rowBytes = ((rowPixels + 7) / 8 + align - 1) / align * align;
    const uint64_t lastRow = (uint64_t(unpack.skipPixels) + uint64_t(width) + 7) / 8;
    return (uint64_t(unpack.skipRows) + uint64_t(height) - 1) * rowBytes + lastRow;
}

// The rule of a bound pixel buffer: the size the rectangle needs from the
// offset, whole elements (four bytes for the packed float depth-stencil
// type). False after GL_INVALID_OPERATION; a named buffer without a record
// is a silent stop (stop set).
bool bufferRule(GLContext* context, PixelBufferMemory& memory, FormatIndex format, int32_t width, int32_t height,
                uint64_t extent, bool* stop) {
    *stop = false;
    if (!memory.bufferNamed()) return true;
    if (!memory.bufferBound()) {
        *stop = true;
        return false;
    }
    const FormatDesc& d = formatDesc(format < kFormatIndexCount ? format : kFormatNone);
    uint64_t required;
    if (d.compression != kCompressionNone) {
        const uint32_t bw = (d.block >> 8) & 0xFF, bh = (d.block >> 16) & 0xFF;
        required =
            uint64_t((width + bw - 1) / (bw ? bw : 1)) * uint64_t((height + bh - 1) / (bh ? bh : 1)) * (d.block & 0xFF);
    } else {
        const uint64_t element = d.elementsPerPixel ? d.bitsPerPixel / 8 / d.elementsPerPixel : 0;
        required = uint64_t(width) * uint64_t(height) * d.elementsPerPixel * element;
    }
    const uint64_t room = memory.room();
    const uint64_t element = d.elementsPerPixel ? d.bitsPerPixel / 8 / d.elementsPerPixel : 0;
    // The whole extent under the unpack state must lie in the buffer too: a
    // padded layout reaches past the plain size.
    const bool tooSmall = room < required || (extent != UINT64_MAX && room < extent) || extent == UINT64_MAX;
    const bool partial = element ? room % element != 0 : room != 0;
    const bool depthStencil = d.elementType == GL_FLOAT_32_UNSIGNED_INT_24_8_REV && room % 4 != 0;
    if (tooSmall || (partial && element) || depthStencil) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    return true;
}

}  // namespace

void* pixelPathEntry(GLContext* context, int slot) {
    void** table = static_cast<void**>(context->pixelPathTable ? context->pixelPathTable : &context->hooks);
    return table[slot];
}

void pixelOpBegin(GLContext* context, int32_t mode, uint32_t format, int32_t width, int32_t height) {
    void* software = context->swrastTable;
    switch (mode) {
    case kPixelOpRead: context->pixelPathTable = &context->hooks; break;
    case kPixelOpBitmap:
        context->pixelPathTable = context->renderMode == GL_RENDER ? static_cast<void*>(&context->hooks) : software;
        break;
    case kPixelOpDraw:
    case kPixelOpCopy: context->pixelPathTable = software; break;
    default: break;
    }
    if (context->hooks.PixelOpBegin) context->hooks.PixelOpBegin(context, mode, format, width, height);
}

void pixelOpEnd(GLContext* context, int32_t mode) {
    if (PixelImage* image = contextPixelImage(context)) pixelImageDropRead(image);
    context->pixelPathTable = &context->hooks;
    if (context->hooks.PixelOpEnd) context->hooks.PixelOpEnd(context, mode);
}

bool readDirectAllowed(GLContext* context) {
    return pixelImagingAtDefaults(context) && context->pixelStore.pack.swapBytes == 0;
}

void implDrawPixels(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                    const void* pixels) {
    if (!validateDrawPixelsFormat(context, width, height, format, type)) return;
    if (!context->state.current.rasterPosValid || context->state.enables.rasterizerDiscard) return;
    int32_t fbWidth = 0, fbHeight = 0;
    pixelDrawFramebufferSize(context, &fbWidth, &fbHeight);
    if (fbWidth <= 0 || fbHeight <= 0) return;
    commitPendingCurrentState(context);
    stencilSelectEffectiveBackState(&context->state);
    const bool depthWrites = context->state.depth.writeMask != 0;
    const bool stencilWrites = context->state.stencil.effective[0].writeMask != 0;
    if ((format == GL_DEPTH_COMPONENT && !depthWrites) || (format == GL_STENCIL_INDEX && !stencilWrites) ||
        (format == GL_DEPTH_STENCIL && !depthWrites && !stencilWrites))
        return;
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(format, type, &sized);
    PixelBufferMemory memory(context, pixels, kBufferPixelUnpack);
    bool stop = false;
    if (!bufferRule(context, memory, index, width, height, clientExtent(context, index, width, height), &stop)) return;
    const void* data = memory.bufferBound() ? memory.start() : pixels;
    if (memory.bufferBound() && !data) return;
    if (pixelMetaPathAllowed(context, kPixelOpDraw) && format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX &&
        format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL && context->renderMode == GL_RENDER &&
        drawPixelsAsTexturedQuad(context, 0, 0, width, height, format, type, data, 1))
        return;
    if (!commonFrame(context, true)) return;
    PixelImage* image = contextPixelImage(context);
    if (!image) return;
    pixelImageReset(image);
    pixelOpBegin(context, kPixelOpDraw, format, width, height);
    if (auto entry = reinterpret_cast<PixelPathDrawPixels>(pixelPathEntry(context, kPixelPathDrawPixels)))
        entry(context, width, height, format, type, data);
    pixelOpEnd(context, kPixelOpDraw);
}

void implCopyPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t copyType,
                    uint32_t format) {
    if (!context->state.current.rasterPosValid || context->state.enables.rasterizerDiscard) return;
    int32_t readWidth = 0, readHeight = 0;
    pixelReadFramebufferSize(context, &readWidth, &readHeight);
    if (readWidth <= 0 || readHeight <= 0) return;
    commitPendingCurrentState(context);
    const bool depthWrites = context->state.depth.writeMask != 0;
    const bool stencilWrites = context->state.stencil.effective[0].writeMask != 0;
    if ((format == GL_DEPTH_COMPONENT && !depthWrites) || (format == GL_STENCIL_INDEX && !stencilWrites) ||
        (format == GL_DEPTH_STENCIL && !depthWrites && !stencilWrites))
        return;
    if (context->state.pixelMode.readBuffer == GL_FRONT_LEFT) context->status |= kCtxStatusFrontBufferRead;
    const int32_t w = width < readWidth ? width : readWidth, h = height < readHeight ? height : readHeight;
    if (pixelMetaPathAllowed(context, kPixelOpCopy) && format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX &&
        format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL && context->renderMode == GL_RENDER &&
        drawPixelsAsTexturedQuad(context, x, y, w, h, format, copyType, nullptr, 0))
        return;
    if (!commonFrame(context, true)) return;
    if (PixelImage* image = contextPixelImage(context)) pixelImageReset(image);
    pixelOpBegin(context, kPixelOpCopy, format, w, h);
    if (auto entry = reinterpret_cast<PixelPathCopyPixels>(pixelPathEntry(context, kPixelPathCopyPixels)))
        entry(context, x, y, w, h, format);
    pixelOpEnd(context, kPixelOpCopy);
}

void implBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap, float xorig, float yorig,
                float xmove, float ymove) {
    // The unpack buffer is handed over as it is, not mapped: the bitmap
    // under the unpack state must lie inside it, and it must not be mapped.
    const uint32_t name = unpackBufferNameInForce(context);
    BufferObject* unpack = name ? bufferLookup(context, name) : nullptr;
    if (unpack && width > 0 && height > 0) {
        const uint64_t extent = bitmapExtent(unpackStateInForce(context), width, height);
        const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(bitmap));
        const bool persistent = (unpack->storageFlags & GL_MAP_PERSISTENT_BIT) != 0;
        if ((unpack->mapped && !persistent) || unpack->size < 0 || extent == UINT64_MAX ||
            offset > uint64_t(unpack->size) || extent > uint64_t(unpack->size) - offset)
            return glRecordErrorIn(context, kGLInvalidOperation);
    }
    if (!context->state.current.rasterPosValid || context->state.enables.rasterizerDiscard) return;
    // The draw framebuffer's size: a framebuffer object's own (a context
    // without a window still draws bitmaps into one), else the drawable's.
    int32_t fbWidth = 0, fbHeight = 0;
    pixelDrawFramebufferSize(context, &fbWidth, &fbHeight);
    if (fbWidth == 0 || fbHeight == 0) return;
    commitPendingCurrentState(context);
    if (!commonFrame(context, true)) return;
    pixelOpBegin(context, kPixelOpBitmap, GL_RGBA, 0, 0);
    if (name == 0 || unpack) {
        if (auto entry = reinterpret_cast<PixelPathBitmap>(pixelPathEntry(context, kPixelPathBitmap)))
            entry(context, width, height, bitmap, unpack, xorig, yorig, xmove, ymove);
    }
    pixelOpEnd(context, kPixelOpBitmap);
    float* pos = context->state.current.rasterPos;
    pos[0] += xmove;
    pos[1] += pixelDrawInverted(context) ? -ymove : ymove;
}

bool pixelImageReadFramebuffer(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width,
                               int32_t height, uint32_t format) {
    image->width = width;
    image->height = height;
    image->srcY = 0.0f;
    image->depth = 1;
    image->rowStep = 1;
    auto entry = reinterpret_cast<PixelPathReadPixels>(pixelPathEntry(context, kPixelPathReadPixels));
    const int read = width > 0 && height > 0 && entry
                         ? entry(context, x, y, width, height, format, GL_UNSIGNED_BYTE, kFormatNone, nullptr, nullptr)
                         : 0;
    // The entry stages only the part of the rectangle inside the read
    // surface and says where it lies (srcX, srcY) and its size; the source
    // is the whole rectangle, so a staged part is placed in a zeroed copy
    // of it. srcY is a memory source's row offset from here on.
    const int32_t sx = int32_t(image->srcX), sy = int32_t(image->srcY);
    const int32_t sw = image->destRowLength, sh = image->destImageHeight;
    const uint32_t bytes = image->readFormat < kFormatEmpty ? formatDesc(image->readFormat).bitsPerPixel / 8 : 0;
    image->srcX = float(x);
    image->srcY = 0.0f;
    const bool inside = int64_t(sx) >= x && int64_t(sy) >= y && int64_t(sx) + sw <= int64_t(x) + width &&
                        int64_t(sy) + sh <= int64_t(y) + height;
    if (!read || !image->readData || bytes == 0 || sw <= 0 || sh <= 0 || !inside ||
        int64_t(image->readRowBytes) < int64_t(sw) * bytes) {
        // Nothing to convert: the caller's conversion runs no row.
        pixelImageDropRead(image);
        image->srcData = nullptr;
        image->width = image->height = 0;
        return false;
    }
    const size_t rowBytes = size_t(width) * bytes;
    if (sx != x || sy != y || sw != width || sh != height || size_t(image->readRowBytes) != rowBytes) {
        auto* whole = static_cast<uint8_t*>(calloc(size_t(height), rowBytes));
        if (!whole) {
            glRecordErrorIn(context, kGLOutOfMemory);
            pixelImageDropRead(image);
            image->srcData = nullptr;
            image->width = image->height = 0;
            return false;
        }
        for (int32_t row = 0; row < sh; ++row)
            memcpy(whole + size_t(row + sy - y) * rowBytes + size_t(sx - x) * bytes,
                   image->readData + size_t(row) * size_t(image->readRowBytes), size_t(sw) * bytes);
        pixelImageDropRead(image);
        image->readData = whole;
        image->readRowBytes = int32_t(rowBytes);
        image->readAlignment = 1;
    }
    image->srcData = image->readData;
    image->srcFormat = image->readFormat;
    image->srcStore.alignment = image->readAlignment;
    image->srcStore.skipPixels = image->srcStore.skipRows = image->srcStore.skipImages = 0;
    image->srcStore.rowLength = width;
    image->srcStore.imageHeight = height;
    return true;
}
