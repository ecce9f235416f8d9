// The bits of a 32-bit float and the float of 32 bits, as the simulated GPU's
// registers and surfaces hold them (copied, never read through a pointer of
// the other type); the math library's floor, fmax and fmin with the calls
// left out where the answer is plain.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace simgpu {

inline float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t asBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A denormal as the zero of its sign, every other value as it is: the EU's
// float arithmetic reads its sources so unless the stage's configuration
// keeps denormals.
inline uint32_t denormalFlushed(uint32_t bits) { return bits & 0x7F800000u ? bits : bits & 0x80000000u; }
inline float denormalFlushed(float f) { return asFloat(denormalFlushed(asBits(f))); }

// The larger and smaller of two values: ordered, unequal ones compared
// inline; equal ones (which zero) and NaNs as the library answers.
inline float maxOf(float a, float b) { return a > b ? a : b > a ? b : std::fmax(a, b); }
inline float minOf(float a, float b) { return a < b ? a : b < a ? b : std::fmin(a, b); }

// fmin(fmax(v, low), high) of a range low < high: inline unless v lies on
// one of its ends (which zero) or is a NaN; another range as the calls give.
inline float clampBetween(float v, float low, float high) {
    if (low < high) {
        if (v > low && v < high) return v;
        if (v < low) return low;
        if (v > high) return high;
    }
    return std::fmin(std::fmax(v, low), high);
}

// floor, inline where the value has a fraction to drop (below 2^23 in size,
// not a zero); NaN, the infinities, the zeros and larger values as the
// library gives them.
inline float floorOf(float v) {
    if (v > -8388608.0f && v < 8388608.0f && v != 0.0f) {
        const float t = float(int32_t(v));
        return t > v ? t - 1.0f : t;
    }
    return std::floor(v);
}

}  // namespace simgpu
