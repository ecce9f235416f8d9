// Decoders of the texture block formats: 4 x 4 texels from one block, the
// block's bytes as the format stores them. The GL pixel path reads images
// back through them and the simulated GPU's texture unit samples with them.
// Every decoder is a pure function of its block and the constant tables: no
// allocation, no state, no failure (a block of a reserved mode reads as the
// format's error value, said per decoder).
#pragma once

#include <cstdint>

#include "core/services/bptc_common.h"

// S3TC (BC1 to BC3): all 16 texels, row-major, RGB or RGBA bytes.
void dxt1DecodeRgbBlock(const uint8_t* block, uint8_t* texels);
void dxt1DecodeRgbaBlock(const uint8_t* block, uint8_t* texels);
void dxt3DecodeBlock(const uint8_t* block, uint8_t* texels);
void dxt5DecodeBlock(const uint8_t* block, uint8_t* texels);
// The four colours (RGBA bytes) of an S3TC colour block's endpoints: the
// four-colour form, or three colours and transparent black.
void s3tcColourPalette(uint16_t c0, uint16_t c1, bool fourColours, int palette[4][4]);

// RGTC (BC4, BC5; also LATC): all 16 texels, row-major, one or two bytes a
// texel.
void rgtcDecodeRedBlock(const uint8_t* block, uint8_t* texels);
void rgtcDecodeSignedRedBlock(const uint8_t* block, int8_t* texels);
void rgtcDecodeRedGreenBlock(const uint8_t* block, uint8_t* texels);
void rgtcDecodeSignedRedGreenBlock(const uint8_t* block, int8_t* texels);

// BPTC float (BC6H): sixteen texels (row-major, alpha 1.0). A block of a
// reserved mode writes nothing.
void bc6hDecodeBlock(uint8_t isSigned, const uint8_t* block, Texel4f out[16]);

// BPTC (BC7): sixteen RGBA byte texels, row-major. A block of the reserved
// mode (no mode bit set) reads as transparent black.
void bc7DecodeBlock(const uint8_t* block, uint8_t texels[64]);

// ETC2 and EAC (8 bytes a part, big-endian words as the format gives them):
// the colour part (ETC1's individual and differential modes and ETC2's T,
// H and planar modes) as RGBA bytes; with `punchthrough` the differential
// bit instead selects the opaque form, and index 2 of a non-opaque block is
// transparent black. The EAC alpha part writes byte 3 of each RGBA texel;
// the 11-bit parts write 16 values, each the 11-bit result scaled to 16
// bits (unsigned) or to -32767..32767 (signed).
void etc2DecodeColourBlock(const uint8_t* block, bool punchthrough, uint8_t texels[64]);
void eacDecodeAlphaBlock(const uint8_t* block, uint8_t texels[64]);
void eacDecodeUnsigned11Block(const uint8_t* block, uint16_t values[16]);
void eacDecodeSigned11Block(const uint8_t* block, int16_t values[16]);
