// BPTC float (BC6H) blocks: 16 bytes for 4 x 4 RGB texels of half-float
// precision, signed or unsigned.
#pragma once

#include <cstdint>

#include "core/services/bptc_common.h"
#include "core/services/texture_block_decode.h"

// The decoder is the core services' (texture_block_decode.h).

// One block from 16 RGBA texels in block order (alpha is not read). The
// search is deterministic: the same texels always give the same block.
void bc6h_encode_block(uint8_t signedFormat, const float* texels, uint8_t* block);
