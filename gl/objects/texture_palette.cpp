// Paletted images are never kept in their indexed form: every level is
// expanded on the CPU and defined as an ordinary uncompressed image.
#include "gl/objects/texture_palette.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/objects/texture_image_validation.h"

#ifndef GL_PALETTE4_RGB8_OES
#define GL_PALETTE4_RGB8_OES 0x8B90
#endif

namespace {

// Row k holds the expansion of GL_PALETTE4_RGB8_OES + k; the 8-bit formats
// repeat the 4-bit ones.
constexpr PaletteExpansion kExpansions[] = {
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
};

}  // namespace

bool paletteExpansionOf(uint32_t paletteFormat, PaletteExpansion* out) {
    const uint32_t row = paletteFormat - GL_PALETTE4_RGB8_OES;
    if (row >= 10) return false;
    *out = kExpansions[row % 5];
    return true;
}

void expandPaletteImage(uint32_t paletteFormat, int32_t width, int32_t height, const uint8_t* indices,
                        const uint8_t* palette, uint8_t* destination, PaletteExpansion* out) {
    uint32_t bits = 0, entryBytes = 0;
    if (!paletteExpansionOf(paletteFormat, out) || !paletteFormatInfo(paletteFormat, &bits, &entryBytes)) return;
    if (!palette || !indices || width <= 0 || height <= 0) return;
    const size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t index;
        if (bits == 4)
            index = (i & 1) ? indices[i / 2] & 0x0F : indices[i / 2] >> 4;
        else
            index = indices[i];
        std::memcpy(destination + i * entryBytes, palette + size_t(index) * entryBytes, entryBytes);
    }
}
