// Sampler-state encoders and the stipple-pattern conversion.
#include "gl/hw/hw_sampler_words.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

namespace {

using Field = HwSamplerField;
constexpr Field kCompare = kHwSamplerCompareFunc;
constexpr Field kAnisotropy = kHwSamplerAnisotropy;
constexpr Field kLodBias = kHwSamplerLodBias;
constexpr Field kWrapS = kHwSamplerWrapS;
constexpr Field kWrapT = kHwSamplerWrapT;
constexpr Field kWrapR = kHwSamplerWrapR;
constexpr Field kMinLod = kHwSamplerMinLod;
constexpr Field kMaxLod = kHwSamplerMaxLod;
constexpr Field kMagFilter = kHwSamplerMagFilter;
constexpr Field kMinFilter = kHwSamplerMinFilter;
constexpr Field kMipFilter = kHwSamplerMipFilter;

void put(uint32_t* words, Field f, uint32_t value) { hwSamplerPut(words, f, value); }

// Unsigned 4.8 fixed point; 16 and above saturate at 0xF00.
uint32_t lodCode(float lod) {
    if (!(lod > 0.0f)) return 0;
    if (lod >= 16.0f) return 0xF00;
    return uint32_t(lod * 256.0f);
}

// Signed fixed point, 5 integer and 8 fraction bits, two's complement.
uint32_t biasCode(float bias) {
    constexpr float kMax = 16.0f - 1.0f / 256.0f;
    if (std::isnan(bias)) bias = 0.0f;
    if (bias > kMax) bias = kMax;
    if (bias < -16.0f) bias = -16.0f;
    return uint32_t(int32_t(bias * 256.0f)) & 0x1FFFu;
}

bool linearMin(uint32_t f) { return f == GL_LINEAR || f == GL_LINEAR_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_LINEAR; }
bool nearestMin(uint32_t f) {
    return f == GL_NEAREST || f == GL_NEAREST_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR;
}

}  // namespace

uint32_t hwEncodeCompareFunc(uint32_t func) { return func >= GL_NEVER && func <= GL_ALWAYS ? func - GL_NEVER : 7; }

uint32_t hwEncodeWrapMode(uint32_t mode) {
    switch (mode) {
    case GL_CLAMP: return 5;
    case GL_CLAMP_TO_BORDER: return 3;
    case GL_CLAMP_TO_EDGE: return 2;
    case GL_MIRRORED_REPEAT: return 1;
    // The chip's one mirrored clamp mirrors once and clamps to the edge:
    // GL_MIRROR_CLAMP_TO_EDGE, and the older GL_MIRROR_CLAMP_EXT as its
    // nearest form.
    case GL_MIRROR_CLAMP_TO_EDGE:
    case GL_MIRROR_CLAMP_EXT: return 4;
    default: return 0;
    }
}

uint32_t hwEncodeMinFilter(uint32_t filter, uint32_t maxAnisotropy) {
    if (maxAnisotropy <= 1) return linearMin(filter) ? 1 : 0;
    if (nearestMin(filter)) return 2;
    return linearMin(filter) ? 3 : 0;
}

uint32_t hwEncodeMipFilter(uint32_t minFilter) {
    if (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_NEAREST) return 1;
    if (minFilter == GL_NEAREST_MIPMAP_LINEAR || minFilter == GL_LINEAR_MIPMAP_LINEAR) return 2;
    return 0;
}

uint32_t hwEncodeMagFilter(uint32_t filter, uint32_t maxAnisotropy) {
    if (maxAnisotropy <= 1) return filter == GL_LINEAR ? 1 : 0;
    if (filter == GL_NEAREST) return 2;
    return filter == GL_LINEAR ? 3 : 0;
}

void hwSetSamplerWords(uint32_t words[kHwSamplerWords], const HwSamplerParams& p) {
    put(words, kCompare, hwEncodeCompareFunc(p.compareFunc));
    // The field holds 1..16 as 0..15.
    const uint32_t aniso = p.maxAnisotropy > 16 ? 16 : p.maxAnisotropy;
    put(words, kAnisotropy, aniso > 1 ? aniso - 1 : 0);
    put(words, kLodBias, biasCode(p.lodBias));
    put(words, kWrapS, hwEncodeWrapMode(p.wrapS));
    put(words, kWrapT, hwEncodeWrapMode(p.wrapT));
    put(words, kWrapR, hwEncodeWrapMode(p.wrapR));
    put(words, kMinLod, lodCode(p.minLod));
    put(words, kMaxLod, lodCode(p.maxLod));
    put(words, kMagFilter, hwEncodeMagFilter(p.magFilter, p.maxAnisotropy));
    put(words, kMinFilter, hwEncodeMinFilter(p.minFilter, p.maxAnisotropy));
    put(words, kMipFilter, hwEncodeMipFilter(p.minFilter));
}

void hwRoundPointSamplerWords(uint32_t words[kHwSamplerWords]) {
    std::memset(words, 0, kHwSamplerWords * sizeof(uint32_t));
    HwSamplerParams p{};
    p.compareFunc = GL_NEVER;
    p.maxAnisotropy = 1;
    p.wrapS = p.wrapT = p.wrapR = GL_CLAMP_TO_EDGE;
    p.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    p.magFilter = GL_NEAREST;
    p.minLod = 0.0f;
    p.maxLod = 1.5f;
    hwSetSamplerWords(words, p);
}

bool hwConvertStipplePattern(const uint32_t pattern[32], uint32_t last[32], uint8_t texels[1024], uint8_t* allOnes) {
    *allOnes = 1;
    bool changed = false;
    for (int i = 31; i >= 0; --i) {
        if (pattern[i] != last[i]) {
            last[i] = pattern[i];
            changed = true;
        }
    }
    uint8_t bytes[128];
    std::memcpy(bytes, pattern, sizeof(bytes));
    for (uint32_t k = 0; k < 128; ++k) {
        for (uint32_t b = 0; b < 8; ++b) {
            const bool set = (bytes[k] >> (7 - b)) & 1u;
            texels[k * 8 + b] = set ? 0xFF : 0x00;
            if (!set) *allOnes = 0;
        }
    }
    return changed;
}
