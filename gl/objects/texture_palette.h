// Expansion of GL_OES_compressed_paletted_texture images: each index of a
// level is replaced by its palette entry, giving an uncompressed level in
// the format the palette entries are written in.
#pragma once

#include <cstdint>

struct PaletteExpansion {
    uint32_t internalFormat;  // the uncompressed internal format of the level
    uint32_t format;
    uint32_t type;
};

// The expansion of one of the ten paletted formats (GL_PALETTE4_RGB8_OES ..
// GL_PALETTE8_RGB5_A1_OES); false for any other format.
bool paletteExpansionOf(uint32_t paletteFormat, PaletteExpansion* out);

// Writes width x height palette entries, tightly packed, into destination:
// index i is byte i / 2 of indices (its high nibble for even i, its low
// nibble for odd i) for the 4-bit formats, byte i for the 8-bit ones. The
// outputs are set first; a null palette or index array writes nothing.
void expandPaletteImage(uint32_t paletteFormat, int32_t width, int32_t height, const uint8_t* indices,
                        const uint8_t* palette, uint8_t* destination, PaletteExpansion* out);
