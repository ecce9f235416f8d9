// Border-colour descriptor, built from the chip's own float converters.
#include "core/chip/border_color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/chip/fmt_convert.h"

// The descriptor is copied to the GPU as it sits in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the descriptor layout assumes a little-endian host");

namespace {

enum : uint32_t { R, G, B, A };

inline float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Normalised values of the descriptor always round, never in high-byte form.
inline uint32_t unorm(uint32_t bits, uint32_t width) { return f32_2_norm(bits, width, 1, 1, 0); }
inline uint32_t snorm(uint32_t bits, uint32_t width) { return f32_2_norm(bits, width, 0, 1, 0); }
inline uint32_t uintN(uint32_t bits, uint32_t width) { return f32_2_int(bits, width, 1); }
inline uint32_t sintN(uint32_t bits, uint32_t width) { return f32_2_int(bits, width, 0); }
inline uint32_t float11(uint32_t bits) { return f32_2_float(bits, 6, 5, 0); }
inline uint32_t float10(uint32_t bits) { return f32_2_float(bits, 5, 5, 0); }

// 10-10-10-2 packing: R, G, B at bits 0, 10 and 20, A at bit 30.
template <typename Convert>
uint32_t pack1010102(const uint32_t c[4], Convert convert) {
    return (convert(c[R], 10) & 0x3FF) | (convert(c[G], 10) & 0x3FF) << 10 | (convert(c[B], 10) & 0x3FF) << 20 |
           (convert(c[A], 2) & 0x3) << 30;
}

// 9-9-9 mantissas over one exponent: every channel is scaled by the largest
// channel's exponent before the 9-bit conversion.
uint32_t sharedExponent(const uint32_t c[4]) {
    const uint32_t e = std::max({Get_SharedExp(c[R]), Get_SharedExp(c[G]), Get_SharedExp(c[B])});
    uint32_t packed = e << 27;
    for (uint32_t ch : {R, G, B}) {
        const float scaled = std::ldexp(asFloat(c[ch]), 15 - int(e));  // exact: a power-of-two division
        packed |= (unorm(bitsOf(scaled), 9) & 0x1FF) << (9 * ch);
    }
    return packed;
}

// Video formats sample the border through luma and chroma; the single-precision
// constants and the order of the fused steps are the hardware's.
constexpr uint32_t kU_G = 0x3E946801;  // 0.289856
constexpr uint32_t kU_R = 0xBE172FFD;  // -0.147644
constexpr uint32_t kY_G = 0x3F008D8F;  // 0.50216
constexpr uint32_t kY_R = 0x3E82F640;  // 0.255785
constexpr uint32_t kY_B = 0x3DC7BA23;  // 0.097523
constexpr uint32_t kV_G = 0x3EBB927D;  // 0.366352
constexpr uint32_t kV_B = 0x3D91B60B;  // 0.071148

void lumaChroma(const uint32_t c[4], uint8_t out[8]) {
    const float r = asFloat(c[R]), g = asFloat(c[G]), b = asFloat(c[B]);
    float u = r * asFloat(kU_R);
    u = std::fma(g, -asFloat(kU_G), u);
    u = std::fma(b, 0.4375f, u);
    u = u + 0.5f;
    float y = g * asFloat(kY_G);
    y = std::fma(r, asFloat(kY_R), y);
    y = std::fma(b, asFloat(kY_B), y);
    y = y + 0.0625f;
    float v = r * 0.4375f;
    v = std::fma(g, -asFloat(kV_G), v);
    v = std::fma(b, -asFloat(kV_B), v);
    v = v + 0.5f;
    const uint8_t U = uint8_t(unorm(bitsOf(u), 8));
    const uint8_t Y = uint8_t(unorm(bitsOf(y), 8));
    const uint8_t V = uint8_t(unorm(bitsOf(v), 8));
    const uint8_t bytes[8] = {U, Y, V, Y, Y, U, Y, V};
    std::memcpy(out, bytes, sizeof bytes);
}

}  // namespace

extern "C" {

void stmGenerateBCSharpForGivenFormat_v7q(STM_BORDERCOLOR_DESC_V7Q* desc, const uint32_t c[4]) {
    if (!desc || !c) return;
    STM_BORDERCOLOR_DESC_V7Q d{};
    std::memcpy(d.Float32, c, sizeof d.Float32);  // bit for bit, NaN payloads included
    for (uint32_t ch = 0; ch < 4; ++ch) {
        d.Uint32[ch] = uintN(c[ch], 32);
        d.Sint32[ch] = sintN(c[ch], 32);
        d.Half[ch] = uint16_t(f32_2_float(c[ch], 10, 5, 1));
        d.Unorm16[ch] = uint16_t(unorm(c[ch], 16));
        d.Snorm16[ch] = uint16_t(snorm(c[ch], 16));
        d.Uint16[ch] = uint16_t(uintN(c[ch], 16));
        d.Sint16[ch] = uint16_t(sintN(c[ch], 16));
        d.Unorm8[ch] = uint8_t(unorm(c[ch], 8));
        d.Snorm8[ch] = uint8_t(snorm(c[ch], 8));
        d.Uint8[ch] = uint8_t(uintN(c[ch], 8));
        d.Sint8[ch] = uint8_t(sintN(c[ch], 8));
    }
    std::memcpy(d.Unorm16Again, d.Unorm16, sizeof d.Unorm16);
    d.Unorm24R = unorm(c[R], 24);
    d.Unorm1010102 = pack1010102(c, unorm);
    d.Snorm1010102 = pack1010102(c, snorm);
    d.Uint1010102 = pack1010102(c, uintN);
    d.Sint1010102 = pack1010102(c, sintN);
    d.SrgbRGBA[0] = uint8_t(f32_2_Byte_sRGB(c[R]));
    d.SrgbRGBA[1] = uint8_t(f32_2_Byte_sRGB(c[G]));
    d.SrgbRGBA[2] = uint8_t(f32_2_Byte_sRGB(c[B]));
    d.SrgbRGBA[3] = d.Unorm8[A];
    d.Float111110 = float11(c[R]) | float11(c[G]) << 11 | float10(c[B]) << 22;
    d.Float101111 = float10(c[B]) | float11(c[G]) << 10 | float11(c[R]) << 21;
    d.SharedExp999E5 = sharedExponent(c);
    lumaChroma(c, d.Yuv);
    d.SrgbBGRA[0] = d.SrgbRGBA[2];
    d.SrgbBGRA[1] = d.SrgbRGBA[1];
    d.SrgbBGRA[2] = d.SrgbRGBA[0];
    d.SrgbBGRA[3] = d.Unorm8[A];
    d.Unorm16RA_Snorm16RA[0] = d.Unorm16[R];
    d.Unorm16RA_Snorm16RA[1] = d.Unorm16[A];
    d.Unorm16RA_Snorm16RA[2] = d.Snorm16[R];
    d.Unorm16RA_Snorm16RA[3] = d.Snorm16[A];
    d.Unorm8RA_Snorm8RA[0] = d.Unorm8[R];
    d.Unorm8RA_Snorm8RA[1] = d.Unorm8[A];
    d.Unorm8RA_Snorm8RA[2] = d.Snorm8[R];
    d.Unorm8RA_Snorm8RA[3] = d.Snorm8[A];
    *desc = d;
}

void stmGenerateBCSharp_v7q(STM_BORDERCOLOR_DESC_V7Q* desc, const STM_BORDERCOLOR_STATEKEY_V7Q* key) {
    if (!desc || !key) return;
    uint32_t bits[4];
    std::memcpy(bits, key->Color, sizeof bits);
    stmGenerateBCSharpForGivenFormat_v7q(desc, bits);
}

}  // extern "C"
