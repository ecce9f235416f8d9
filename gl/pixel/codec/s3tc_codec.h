// S3TC (BC1 to BC3) blocks: DXT1 (opaque or with 1-bit alpha), DXT3
// (explicit 4-bit alpha) and DXT5 (interpolated alpha), each with a colour
// block of two 5:6:5 endpoints and 2-bit indices.
#pragma once

#include <cstdint>

#include "core/services/texture_block_decode.h"

// Encoders: the width x height texels that exist (1 to 4 each), packed row
// after row, RGBA bytes (RGB for dxt1EncodeRgbBlock3).
void dxt1EncodeRgbBlock(int width, int height, const uint8_t* source, uint8_t* block);
void dxt1EncodeRgbBlock3(int width, int height, const uint8_t* source, uint8_t* block);
void dxt1EncodeRgbaBlock(int width, int height, const uint8_t* source, uint8_t* block);
void dxt3EncodeBlock(int width, int height, const uint8_t* source, uint8_t* block);
void dxt5EncodeBlock(int width, int height, const uint8_t* source, uint8_t* block);
// The decoders are the core services' (texture_block_decode.h).
