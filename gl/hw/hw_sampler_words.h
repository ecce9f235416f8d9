// The chip's 16-byte sampler state as the GL layer keeps it, the encoders
// that turn GL sampler parameters into its field codes, and the conversion
// of the GL polygon-stipple pattern into the texels the stipple texture
// holds.
#pragma once

#include <cstdint>

constexpr uint32_t kHwSamplerWords = 4;

// Field codes of GL parameters.
uint32_t hwEncodeCompareFunc(uint32_t func);
uint32_t hwEncodeWrapMode(uint32_t mode);
uint32_t hwEncodeMinFilter(uint32_t filter, uint32_t maxAnisotropy);
uint32_t hwEncodeMipFilter(uint32_t minFilter);
uint32_t hwEncodeMagFilter(uint32_t filter, uint32_t maxAnisotropy);

// The GL parameters one sampler state is made from.
struct HwSamplerParams {
    uint32_t compareFunc;
    uint32_t maxAnisotropy;  // 0 and 1 both mean none
    float lodBias;
    uint32_t wrapS, wrapT, wrapR;
    uint32_t minFilter, magFilter;
    float minLod, maxLod;
};

// Sets the fields these parameters own in a sampler state; the fields other
// stages own (legacy expansion, the seamless-cube bit) are left as they are.
void hwSetSamplerWords(uint32_t words[kHwSamplerWords], const HwSamplerParams& params);

// The device's round-point sampler: clamped to the edge, linear between
// levels, nearest up close, levels 0 to 1.5.
void hwRoundPointSamplerWords(uint32_t words[kHwSamplerWords]);

// Converts a 32 x 32 polygon-stipple pattern (32 words, 4 bytes per row in
// memory order, most significant bit first) into one byte per texel (255
// for a set bit), and brings `last` up to date with it. Answers whether the
// pattern differs from `last`; `allOnes` is set when no bit is clear.
bool hwConvertStipplePattern(const uint32_t pattern[32], uint32_t last[32], uint8_t texels[1024], uint8_t* allOnes);
