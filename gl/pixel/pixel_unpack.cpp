// Client image unpacking. The pixel-store state is not kept yet, so images
// are read under its defaults: rows aligned to 4 bytes, no skips, bytes
// and bits in order.
#include "gl/pixel/pixel_unpack.h"

#include <cstring>

namespace {
constexpr uint32_t kGlColorIndex = 0x1900;
constexpr uint32_t kGlBitmap = 0x1A00;
}  // namespace

void copyClientImage2DCompact(GLContext*, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination) {
    if (format != kGlColorIndex || type != kGlBitmap || width <= 0 || height <= 0 || !source) return;
    const uint32_t rowBytes = (uint32_t(width) + 7) / 8;
    const uint32_t stride = (rowBytes + 3) & ~3u;
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    for (int32_t row = 0; row < height; ++row) std::memcpy(out + row * rowBytes, in + row * stride, rowBytes);
}
