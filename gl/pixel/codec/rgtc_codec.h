// RGTC (BC4, BC5) blocks, also serving LATC: 8 bytes per channel, two
// endpoint bytes and a 3-bit index per texel, read as eight levels (first
// endpoint above the second) or six levels plus the fixed minimum and
// maximum.
#pragma once

#include <cstdint>

#include "core/services/bptc_common.h"
#include "core/services/texture_block_decode.h"
#include "gl/pixel/codec/endpoint_fit.h"

// Encoders: the width x height texels that exist (1 to 4 each), packed row
// after row, 1 byte a texel (red) or 2 (red, green).
void rgtcEncodeRedBlock(int width, int height, const uint8_t* source, uint8_t* block);
void rgtcEncodeSignedRedBlock(int width, int height, const int8_t* source, uint8_t* block);
void rgtcEncodeRedGreenBlock(int width, int height, const uint8_t* source, uint8_t* block);
void rgtcEncodeSignedRedGreenBlock(int width, int height, const int8_t* source, uint8_t* block);
// The decoders are the core services' (texture_block_decode.h).

// The block writer of one channel (also the DXT5 alpha): positions gives
// the job value each of the 16 positions holds, -1 for none.
void rgtcWriteChannelBlock(const ChannelFitJob* job, const int32_t positions[16], bool isSigned, uint8_t* block);

// The float codec: sixteen Texel4f in and out, its own endpoint search.
uint32_t rgtcGetIndex(const uint8_t* block, int i);
void rgtcSetIndex(uint8_t* block, int i, uint32_t index);
float rgtcFloatLevel(const uint8_t* block, uint32_t index);
float rgtcFloatLevelSigned(const uint8_t* block, uint32_t index);
void rgtcFloatDecodeRedBlock(Texel4f texels[16], const uint8_t* block);
void rgtcFloatDecodeSignedRedBlock(Texel4f texels[16], const uint8_t* block);
void rgtcFloatDecodeRedGreenBlock(const uint8_t* block, Texel4f texels[16]);
void rgtcFloatDecodeSignedRedGreenBlock(const uint8_t* block, Texel4f texels[16]);
void rgtcFloatEncodeRedBlock(const Texel4f texels[16], uint8_t* block);
void rgtcFloatEncodeSignedRedBlock(const Texel4f texels[16], uint8_t* block);
void rgtcFloatEncodeRedGreenBlock(const Texel4f texels[16], uint8_t* block);
void rgtcFloatEncodeSignedRedGreenBlock(const Texel4f texels[16], uint8_t* block);
void rgtcFloatFitEndpoints(bool isSigned, float* low, float* high, const float values[16], int levels);
int8_t floatToSnorm8(float value);
