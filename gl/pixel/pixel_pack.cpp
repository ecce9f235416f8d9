// Bitmap packing: each pixel's bit goes to its place in the destination
// row, rows spaced by the row length rounded up to the alignment, after the
// skipped rows and pixels; LSB-first puts the first pixel in bit 0.
#include "gl/pixel/pixel_pack.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"

namespace {

constexpr uint32_t kGlColorIndex = 0x1900;
constexpr uint32_t kGlBitmap = 0x1A00;

struct BitmapLayout {
    uint64_t stride;     // bytes from one row to the next
    uint64_t firstBit;   // bit offset of the first pixel in a row
    uint64_t skipBytes;  // bytes before the first row
};

BitmapLayout bitmapLayout(const PixelStoreRecord& pack, int32_t width) {
    const uint64_t rowPixels = pack.rowLength > 0 ? uint64_t(pack.rowLength) : uint64_t(width);
    const uint64_t alignment = pack.alignment > 0 ? uint64_t(pack.alignment) : 1;
    const uint64_t rowBytes = (rowPixels + 7) / 8;
    BitmapLayout layout;
    layout.stride = (rowBytes + alignment - 1) / alignment * alignment;
    layout.firstBit = pack.skipPixels > 0 ? uint64_t(pack.skipPixels) : 0;
    layout.skipBytes = (pack.skipRows > 0 ? uint64_t(pack.skipRows) : 0) * layout.stride;
    return layout;
}

}  // namespace

uint64_t packedImageBytes(const GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type) {
    if (format != kGlColorIndex || type != kGlBitmap || width <= 0 || height <= 0) return 0;
    const BitmapLayout layout = bitmapLayout(context->pixelStore.pack, width);
    return layout.skipBytes + uint64_t(height - 1) * layout.stride + (layout.firstBit + uint64_t(width) + 7) / 8;
}

uint64_t packedImageSkipBytes(const GLContext* context, int32_t width) {
    return width > 0 ? bitmapLayout(context->pixelStore.pack, width).skipBytes : 0;
}

namespace {

// Other types: compact rows of width x pixel bytes go to rows of the pack
// layout, each element's bytes reversed under swap bytes.
void copyCompactRows(const PixelStoreRecord& pack, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     const uint8_t* in, uint8_t* out) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(format, type, &sized);
    const FormatDesc& d = formatDesc(index < kFormatIndexCount ? index : kFormatNone);
    if (!d.elementsPerPixel) return;
    const int64_t element = d.bitsPerPixel / (8 * d.elementsPerPixel);
    if (element == 0) return;
    const int64_t pixel = element * d.elementsPerPixel, rowBytes = int64_t(width) * pixel;
    const int64_t alignment = pack.alignment > 0 ? pack.alignment : 1;
    const int64_t stride =
        ((pack.rowLength > 0 ? pack.rowLength : width) * pixel + alignment - 1) / alignment * alignment;
    uint8_t* first =
        out + (pack.skipRows > 0 ? pack.skipRows : 0) * stride + (pack.skipPixels > 0 ? pack.skipPixels : 0) * pixel;
    for (int64_t row = 0; row < height; ++row) {
        uint8_t* to = first + row * stride;
        const uint8_t* from = in + row * rowBytes;
        if (!pack.swapBytes || element == 1) {
            memcpy(to, from, size_t(rowBytes));
            continue;
        }
        for (int64_t at = 0; at < rowBytes; at += element)
            for (int64_t b = 0; b < element; ++b) to[at + b] = from[at + element - 1 - b];
    }
}

}  // namespace

void copyCompactImageToClient(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination) {
    if (width <= 0 || height <= 0 || !source || !destination) return;
    // While a display list executes the image is written tightly.
    PixelStoreRecord tight{};
    tight.alignment = 1;
    const PixelStoreRecord& pack = context->executingList ? tight : context->pixelStore.pack;
    if (type != kGlBitmap)
        return copyCompactRows(pack, width, height, format, type, static_cast<const uint8_t*>(source),
                               static_cast<uint8_t*>(destination));
    if (format != kGlColorIndex) return;
    const BitmapLayout layout = bitmapLayout(pack, width);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination) + layout.skipBytes;
    const uint32_t sourceRowBytes = (uint32_t(width) + 7) / 8;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = out + uint64_t(row) * layout.stride;
        for (int32_t x = 0; x < width; ++x) {
            const bool on = (in[uint32_t(row) * sourceRowBytes + uint32_t(x) / 8] >> (7 - x % 8)) & 1;
            const uint64_t bit = layout.firstBit + uint64_t(x);
            const uint8_t mask = uint8_t(pack.lsbFirst ? 1u << (bit % 8) : 0x80u >> (bit % 8));
            uint8_t& byte = line[bit / 8];
            byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
        }
    }
}
