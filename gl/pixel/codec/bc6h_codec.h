// BPTC float (BC6H) blocks: 16 bytes for 4 x 4 RGB texels of half-float
// precision, signed or unsigned.
#pragma once

#include <cstdint>

#include "gl/pixel/codec/bptc_common.h"

// Sixteen texels (row-major, alpha 1.0) from one block. A block of a
// reserved mode writes nothing.
void bc6hDecodeBlock(uint8_t isSigned, const uint8_t* block, Texel4f out[16]);

// One block from 16 RGBA texels in block order (alpha is not read). The
// search is deterministic: the same texels always give the same block.
void bc6h_encode_block(uint8_t signedFormat, const float* texels, uint8_t* block);
