// Bitmap packing: each pixel's bit goes to its place in the destination
// row, rows spaced by the row length rounded up to the alignment, after the
// skipped rows and pixels; LSB-first puts the first pixel in bit 0.
#include "gl/pixel/pixel_pack.h"

#include "gl/dri/gl_context.h"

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

void copyCompactImageToClient(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination) {
    if (format != kGlColorIndex || type != kGlBitmap || width <= 0 || height <= 0 || !source || !destination) return;
    const PixelStoreRecord& pack = context->pixelStore.pack;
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
