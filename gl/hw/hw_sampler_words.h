// The chip's 16-byte sampler state as the GL layer keeps it, the encoders
// that turn GL sampler parameters into its field codes, and the conversion
// of the GL polygon-stipple pattern into the texels the stipple texture
// holds.
#pragma once

#include <cstdint>

constexpr uint32_t kHwSamplerWords = 4;

// Where each field lives, as bit offsets into the 16 bytes (little endian).
struct HwSamplerField {
    uint32_t bit, width;
};
constexpr HwSamplerField kHwSamplerFloatByte{0, 8};  // the texture's compare-fail value x 255
constexpr HwSamplerField kHwSamplerCompareFunc{8, 3};
constexpr HwSamplerField kHwSamplerExpansion{20, 3};  // legacy expansion of alpha, luminance, intensity
constexpr HwSamplerField kHwSamplerAnisotropy{23, 4};
constexpr HwSamplerField kHwSamplerCompareMode{28, 2};
constexpr HwSamplerField kHwSamplerFixedBit{30, 1};
constexpr HwSamplerField kHwSamplerLodBias{32, 13};
constexpr HwSamplerField kHwSamplerWrapS{48, 3};
constexpr HwSamplerField kHwSamplerWrapT{51, 3};
constexpr HwSamplerField kHwSamplerWrapR{54, 3};
constexpr HwSamplerField kHwSamplerCube{57, 1};
constexpr HwSamplerField kHwSamplerMinLod{96, 12};
constexpr HwSamplerField kHwSamplerMaxLod{108, 12};
constexpr HwSamplerField kHwSamplerMagFilter{122, 2};
constexpr HwSamplerField kHwSamplerMinFilter{124, 2};
constexpr HwSamplerField kHwSamplerMipFilter{126, 2};

// No field crosses a 32-bit word, so each is set within one word.
constexpr bool hwSamplerFieldInOneWord(HwSamplerField f) { return f.bit / 32 == (f.bit + f.width - 1) / 32; }
static_assert(hwSamplerFieldInOneWord(kHwSamplerCompareFunc) && hwSamplerFieldInOneWord(kHwSamplerAnisotropy) &&
                  hwSamplerFieldInOneWord(kHwSamplerLodBias) && hwSamplerFieldInOneWord(kHwSamplerWrapS) &&
                  hwSamplerFieldInOneWord(kHwSamplerWrapT) && hwSamplerFieldInOneWord(kHwSamplerWrapR) &&
                  hwSamplerFieldInOneWord(kHwSamplerMinLod) && hwSamplerFieldInOneWord(kHwSamplerMaxLod) &&
                  hwSamplerFieldInOneWord(kHwSamplerMagFilter) && hwSamplerFieldInOneWord(kHwSamplerMinFilter) &&
                  hwSamplerFieldInOneWord(kHwSamplerMipFilter) && hwSamplerFieldInOneWord(kHwSamplerCube),
              "sampler fields stay inside one word");

inline void hwSamplerPut(uint32_t* words, HwSamplerField f, uint32_t value) {
    const uint32_t mask = uint32_t(((1ull << f.width) - 1u) << (f.bit % 32));
    uint32_t& w = words[f.bit / 32];
    w = (w & ~mask) | ((value << (f.bit % 32)) & mask);
}
inline uint32_t hwSamplerGet(const uint32_t* words, HwSamplerField f) {
    return uint32_t((words[f.bit / 32] >> (f.bit % 32)) & ((1ull << f.width) - 1u));
}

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
