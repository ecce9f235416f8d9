// Bit-exact float converters for constant colours and depth values that the
// chip takes pre-converted (border colours, clear values). They work on the
// IEEE-754 single-precision bit pattern so that every caller gets the same
// bits the hardware would produce; results sit in the low bits of the word.
#pragma once

#include <cstdint>

extern "C" {

// Unsigned normalised 24- and 16-bit values of x in [0, 1]: round(x * (2^n - 1))
// in integer arithmetic, which may come out one high where the exact value
// lies within 2^-n below a rounding step. Anything with the sign bit set gives
// 0; anything whose exponent says 1.0 or more (infinity and positive NaN
// included) gives the maximum.
uint32_t f_2_u24(float x);
uint32_t f_2_u16(float x);

// b-bit UNORM (isUnsigned) or SNORM value: about floor(x * (2^m - 1) + 0.5)
// with m = b (UNORM) or b - 1 (SNORM), in fixed point. round adds the one half;
// highByte scales for b - 8 bits and shifts the result left by 8. Magnitudes of
// 1.0 and more clamp (SNORM to -(2^(b-1) - 1) at the low end); NaN gives 0.
// Widths outside 1..32, and highByte with b <= 8, give 0.
uint32_t f32_2_norm(uint32_t bits, uint32_t b, uint32_t isUnsigned, uint32_t round, uint32_t highByte);

// b-bit integer, truncated toward zero and clamped; NaN gives 0. Signed
// results are masked to b bits, except b = 8, which keeps 16 bits (0xFF80 for
// the minimum). Widths outside 1..32 give 0.
uint32_t f32_2_int(uint32_t bits, uint32_t b, uint32_t isUnsigned);

// Small float with m mantissa and n exponent bits (half: 10, 5; 11-bit: 6, 5;
// 10-bit: 5, 5). The mantissa is truncated, too large values and infinities
// become infinity, NaN keeps a mantissa of 1, zeros and denormals give 0.
// The sign is kept only by the signed forms. Formats with m outside 1..23 or
// n outside 1..8 give 0.
uint32_t f32_2_float(uint32_t bits, uint32_t m, uint32_t n, uint32_t isSigned);

// 8-bit sRGB encoding of a linear value; inputs above 1.0 give 255, negative
// values and NaN give 0.
uint32_t f32_2_Byte_sRGB(uint32_t bits);

// Shared exponent (bias 15) of the 9-9-9-5 form: exponent field - 111, 0..31.
uint32_t Get_SharedExp(uint32_t bits);

}  // extern "C"
