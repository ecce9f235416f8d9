// BPTC (BC7) blocks: 16 bytes for 4 x 4 RGBA texels of 8-bit unsigned
// normalised precision (the sRGB form stores the same bytes).
#pragma once

#include <cstdint>

#include "core/services/texture_block_decode.h"

// The decoder is the core services' (texture_block_decode.h).

// One block from 16 RGBA byte texels in block order; the width and height
// of the source (the block encoders' common signature) are not read, the
// texels being whole. The search is deterministic.
void bc7EncodeBlock(int width, int height, const uint8_t* source, uint8_t* block);
