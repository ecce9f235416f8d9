// The read side of the imaging table transfer. The size of the packed
// result is known before anything is written, so a bounded read refuses a
// small buffer whole instead of writing part of an image.
#include "gl/pixel/imaging_transfer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/pixel/pixel_image.h"

namespace {

constexpr uint32_t kGlMapPersistentBit = 0x40;

uint64_t bytesPerPixel(FormatIndex index) { return (uint64_t(formatDesc(index).bitsPerPixel) + 7) / 8; }

// Integer client components of the table's sizes: its elements can be
// copied as they are.
bool sameComponentSizes(FormatIndex a, FormatIndex b) {
    const FormatDesc& x = formatDesc(a);
    const FormatDesc& y = formatDesc(b);
    if (x.elementType != 0x1404 && x.elementType != 0x1405) return false;  // GL_INT, GL_UNSIGNED_INT
    // Luminance counts read as luminance (or red) integers keep their
    // elements too: the same element count and size is enough.
    return x.bitsPerPixel == y.bitsPerPixel && x.elementsPerPixel == y.elementsPerPixel;
}

BufferObject* boundPackBuffer(GLContext* context, bool* bound) {
    const BufferBindingState* buffers = context->modules.buffers;
    *bound = buffers && buffers->bindings[kBufferPixelPack].name != 0;
    return *bound ? buffers->bindings[kBufferPixelPack].buffer : nullptr;
}

bool refuseRead(GLContext* context) {
    if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
    return false;
}

// Components of a client format enum; 0 for one the imaging reads do not
// take.
uint32_t clientComponents(uint32_t format) {
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return 4;
    default: return 0;
    }
}

FormatIndex clientFormatOf(uint32_t format, uint32_t type, FormatIndex tableFormat, bool rawElements) {
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(format, type, &sized);
    if (!rawElements) return client;
    if (sameComponentSizes(client, tableFormat)) return tableFormat;
    // 32-bit integers of as many components as the table's elements (a
    // luminance pair has no format of its own): the elements as they are.
    const FormatDesc& t = formatDesc(tableFormat);
    if ((type == GL_UNSIGNED_INT || type == GL_INT) && t.bitsPerPixel == 32 * t.elementsPerPixel &&
        clientComponents(format) == t.elementsPerPixel)
        return tableFormat;
    return client;
}

void setUpRead(GLContext* context, PixelImage* image, const void* storage, FormatIndex tableFormat, int32_t width,
               int32_t height, FormatIndex clientFormat) {
    pixelImageReset(image);
    image->width = width;
    image->height = height;
    image->depth = 1;
    image->clientCount = 1;
    image->destCount = 1;
    image->scale = 1.0f;
    image->clientFormat = clientFormat;
    pixelImageDefaultPack(context, image);
    image->destFormat = tableFormat;
    image->destData = static_cast<uint8_t*>(const_cast<void*>(storage));
    image->destRowLength = width;
    image->destImageHeight = height;
    image->readback = 1;
    pixelImageTextureLayout(context, image);
}

}  // namespace

bool imagingTableReadFits(GLContext* context, PixelImage* image, FormatIndex tableFormat, int32_t width, int32_t height,
                          uint32_t format, uint32_t type, const void* client, uint64_t limit, bool rawElements) {
    if (!image || width <= 0 || height <= 0) return true;
    setUpRead(context, image, nullptr, tableFormat, width, height,
              clientFormatOf(format, type, tableFormat, rawElements));
    // The span of the write, measured from the caller's pointer or offset.
    pixelImageClientLayout(context, image);
    const uint64_t span = image->clientStart + uint64_t(height - 1) * uint64_t(image->clientRowStride) +
                          uint64_t(width) * bytesPerPixel(image->clientFormat);
    if (span > limit) return refuseRead(context);
    bool packBound = false;
    const BufferObject* pack = boundPackBuffer(context, &packBound);
    if (!packBound || !pack) return true;
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(client));
    const bool persistent = (pack->storageFlags & kGlMapPersistentBit) && (pack->mapAccessFlags & kGlMapPersistentBit);
    if ((pack->mapped && !persistent) || pack->size < 0 || offset > uint64_t(pack->size) ||
        span > uint64_t(pack->size) - offset)
        return refuseRead(context);
    return true;
}

bool imagingTableRead(GLContext* context, PixelImage* image, const void* storage, FormatIndex tableFormat,
                      int32_t width, int32_t height, uint32_t format, uint32_t type, void* client, uint64_t limit,
                      bool rawElements) {
    if (!image || !storage || width <= 0 || height <= 0) return true;
    if (!imagingTableReadFits(context, image, tableFormat, width, height, format, type, client, limit, rawElements))
        return false;
    setUpRead(context, image, storage, tableFormat, width, height,
              clientFormatOf(format, type, tableFormat, rawElements));
    bool packBound = false;
    BufferObject* pack = boundPackBuffer(context, &packBound);
    if (!packBound) {
        if (!client) return true;
        image->clientAddress = uint64_t(reinterpret_cast<uintptr_t>(client));
        pixelImageClientLayout(context, image);
        pixelImageConvertSimple(context, image, 0);
        return true;
    }
    if (!pack || !context->hooks.MapBuffer) return true;
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(client));
    const int64_t mapOffset = pack->mapOffset, mapLength = pack->mapLength;
    pack->mapOffset = 0;
    pack->mapLength = pack->size;
    if (auto* base = static_cast<uint8_t*>(context->hooks.MapBuffer(context, pack))) {
        image->clientAddress = uint64_t(reinterpret_cast<uintptr_t>(base + offset));
        pixelImageClientLayout(context, image);
        pixelImageConvertSimple(context, image, 0);
    }
    if (context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, pack);
    pack->mapOffset = mapOffset;
    pack->mapLength = mapLength;
    return true;
}
