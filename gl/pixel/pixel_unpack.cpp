// Compact copies of client images. The client side is read under the
// unpack pixel-store state (alignment, row length, skips, swap, LSB first;
// image skips and image height play no part), or under the tight set while
// a display list executes, which is how its stored copies are read back.
#include "gl/pixel/pixel_unpack.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"

namespace {

// Components of a bitmap image's format; 0 for formats without them.
uint32_t bitmapComponents(uint32_t format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA:
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER: return 4;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB_INTEGER:
    case GL_BGR_INTEGER: return 3;
    case GL_LUMINANCE_ALPHA:
    case GL_RG:
    case GL_RG_INTEGER:
    case GL_RG16: return 2;
    case GL_ABGR_EXT:
    case GL_ALPHA_INTEGER: return 0;
    default: break;
    }
    uint8_t sized = 0;
    const bool known = format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX ||
                       formatIndexFromFormatType(format, GL_UNSIGNED_BYTE, &sized) != kFormatNone ||
                       formatIndexFromFormatType(format, GL_FLOAT, &sized) != kFormatNone;
    return known ? 1 : 0;
}

// Element bytes and elements per pixel of a pair's FormatIndex.
void pairLayout(uint32_t format, uint32_t type, uint32_t* element, uint32_t* elements) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(format, type, &sized);
    const FormatDesc& d = formatDesc(index < kFormatIndexCount ? index : kFormatNone);
    *elements = d.elementsPerPixel;
    *element = d.elementsPerPixel ? d.bitsPerPixel / (8 * d.elementsPerPixel) : 0;
}

struct Store {
    int64_t alignment, rowLength, skipPixels, skipRows;
    bool swapBytes, lsbFirst;
};

Store unpackStore(const GLContext* context) {
    if (context->executingList) return {1, 0, 0, 0, false, false};
    const PixelStoreRecord& u = context->pixelStore.unpack;
    return {u.alignment > 0 ? u.alignment : 1, u.rowLength,      u.skipPixels > 0 ? u.skipPixels : 0,
            u.skipRows > 0 ? u.skipRows : 0,   u.swapBytes != 0, u.lsbFirst != 0};
}

uint8_t reverseBits(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int64_t roundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

uint32_t imageByteSize(int32_t width, int32_t height, uint32_t format, uint32_t type) {
    if (width <= 0 || height <= 0) return 0;
    uint64_t bytes;
    if (type == GL_BITMAP) {
        bytes = (uint64_t(width) + 7) / 8 * uint64_t(height) * bitmapComponents(format);
    } else {
        uint32_t element = 0, elements = 0;
        pairLayout(format, type, &element, &elements);
        bytes = uint64_t(element) * elements * uint64_t(width) * uint64_t(height);
    }
    // A size that does not fit the result is no size: no copy is made.
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

uint32_t imageByteSize3D(int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type) {
    if (depth <= 0) return 0;
    const uint64_t bytes = uint64_t(depth) * imageByteSize(width, height, format, type);
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

void copyClientImageCompact(GLContext* context, int32_t width, int32_t height, int32_t depth, uint32_t format,
                            uint32_t type, const void* source, void* destination) {
    if (width <= 0 || height <= 0 || depth <= 0 || !source || !destination) return;
    const Store s = unpackStore(context);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    if (type == GL_BITMAP) {
        const int64_t n = bitmapComponents(format);
        if (n == 0) return;
        const int64_t rowBits = (s.rowLength > 0 ? s.rowLength : width) * n;
        const int64_t stride = roundUp((rowBits + 7) / 8, s.alignment);
        const int64_t firstBit = s.skipPixels * n;
        const int64_t bits = int64_t(width) * n, outRow = (bits + 7) / 8;
        for (int64_t row = 0; row < height; ++row) {
            const uint8_t* line = in + (s.skipRows + row) * stride;
            uint8_t* to = out + row * outRow;
            memset(to, 0, size_t(outRow));
            for (int64_t k = 0; k < bits; ++k) {
                const int64_t bit = firstBit + k;
                uint8_t byte = line[bit / 8];
                if (s.lsbFirst) byte = reverseBits(byte);
                if ((byte >> (7 - bit % 8)) & 1) to[k / 8] = uint8_t(to[k / 8] | (0x80 >> (k % 8)));
            }
        }
        return;
    }
    uint32_t element = 0, elements = 0;
    pairLayout(format, type, &element, &elements);
    if (elements == 0 || element == 0) return;
    const int64_t pixel = int64_t(element) * elements, rowBytes = int64_t(width) * pixel;
    const int64_t stride = roundUp((s.rowLength > 0 ? s.rowLength : width) * pixel, s.alignment);
    const uint8_t* first = in + s.skipRows * stride + s.skipPixels * pixel;
    for (int64_t image = 0; image < depth; ++image) {
        const uint8_t* from = first + image * height * stride;
        uint8_t* to = out + image * height * rowBytes;
        if (stride == rowBytes) {
            memcpy(to, from, size_t(rowBytes * height));
        } else {
            for (int64_t row = 0; row < height; ++row)
                memcpy(to + row * rowBytes, from + row * stride, size_t(rowBytes));
        }
        if (s.swapBytes && element > 1)
            for (int64_t at = 0; at < rowBytes * height; at += element)
                for (uint32_t b = 0; b < element / 2; ++b) {
                    const uint8_t t = to[at + b];
                    to[at + b] = to[at + element - 1 - b];
                    to[at + element - 1 - b] = t;
                }
    }
}

void copyClientImage2DCompact(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination) {
    copyClientImageCompact(context, width, height, 1, format, type, source, destination);
}

void reversePolygonStippleBits(GLContext* context) {
    for (uint8_t& b : context->state.polygonStipple.pattern) b = reverseBits(b);
}
