// Float converters that reproduce the chip's own conversions bit for bit.
#include "core/chip/fmt_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kMantissa = 0x007FFFFFu;
constexpr uint32_t kHiddenOne = 0x00800000u;

inline uint32_t exponentField(uint32_t bits) { return (bits >> 23) & 0xFF; }
inline bool isNaN(uint32_t bits) { return (bits & ~kSign) > 0x7F800000u; }
inline bool isNegative(uint32_t bits) { return (bits & kSign) != 0; }
inline float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint64_t lowMask(uint32_t b) { return b >= 64 ? ~0ull : (1ull << b) - 1; }

// x scaled to x * 2^48 for 0 <= x < 1, computed from the bits alone.
inline uint64_t unitScaled48(uint32_t bits) {
    const uint32_t shift = 126 - exponentField(bits);
    if (shift >= 64) return 0;
    return (uint64_t((bits & kMantissa) | kHiddenOne) << 24) >> shift;
}

// Truncation toward zero of a finite double already known to be in range.
inline int64_t truncated(double x) { return static_cast<int64_t>(x); }

}  // namespace

extern "C" {

uint32_t f_2_u24(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (isNegative(bits)) return 0;
    if (exponentField(bits) > 126) return 0xFFFFFF;
    const uint64_t v = unitScaled48(bits);
    return uint32_t((v + (1ull << 23) - (v >> 24)) >> 24);
}

uint32_t f_2_u16(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (isNegative(bits)) return 0;
    if (exponentField(bits) > 126) return 0xFFFF;
    const uint64_t v = unitScaled48(bits);
    return uint32_t((v + (1ull << 31) - (v >> 16)) >> 32);
}

uint32_t f32_2_norm(uint32_t bits, uint32_t b, uint32_t isUnsigned, uint32_t round, uint32_t highByte) {
    // The high-byte form scales for b - 8 bits, so it needs more than 8.
    if (b == 0 || b > 32 || (highByte && b <= 8)) return 0;
    const bool negative = isNegative(bits);
    if (isUnsigned && negative) return 0;
    const uint32_t E = exponentField(bits);
    const uint32_t m = isUnsigned ? b : b - 1;

    if (E > 126) {  // magnitude 1.0 or more, infinities, NaN
        if (isNaN(bits)) return 0;
        const uint32_t lb = highByte ? b - 8 : b;
        const uint32_t shift = highByte ? 8 : 0;
        if (isUnsigned) return uint32_t(lowMask(lb) << shift);
        if (!negative) return uint32_t(lowMask(lb - 1) << shift);
        return uint32_t(((1ull << (lb - 1)) | 1) << shift);
    }
    if (E + m < 126) return 0;

    const uint64_t f = (bits & kMantissa) | kHiddenOne;
    const uint64_t g = m >= 20 ? f << (m - 20) : f >> (20 - m);
    const uint64_t half = round ? 1ull << (129 - E) : 0;
    const uint64_t unit = highByte ? f >> 12 : f >> 20;
    uint64_t result = (half + g - unit) >> (130 - E);
    if (!isUnsigned && negative) result = (0 - result) & lowMask(b);
    return uint32_t(result);
}

uint32_t f32_2_int(uint32_t bits, uint32_t b, uint32_t isUnsigned) {
    if (b == 0 || b > 32 || isNaN(bits)) return 0;
    const double x = asFloat(bits);
    if (isUnsigned) {
        const double hi = double(lowMask(b));
        if (x <= 0.0) return 0;
        if (x >= hi) return uint32_t(lowMask(b));
        return uint32_t(uint64_t(truncated(x)) & lowMask(b));
    }
    const double lo = -std::ldexp(1.0, int(b) - 1);
    const double hi = std::ldexp(1.0, int(b) - 1) - 1.0;
    // The 8-bit signed form keeps a sign-extended 16-bit value.
    const uint64_t mask = b == 8 ? 0xFFFF : lowMask(b);
    if (x <= lo) return b == 8 ? 0xFF80 : uint32_t(1ull << (b - 1));
    if (x >= hi) return uint32_t(lowMask(b - 1));
    return uint32_t(uint64_t(truncated(x)) & mask);
}

uint32_t f32_2_float(uint32_t bits, uint32_t m, uint32_t n, uint32_t isSigned) {
    if (m == 0 || m > 23 || n == 0 || n > 8) return 0;
    const uint32_t E = exponentField(bits);
    if (bits == 0 || E == 0) return 0;
    const int32_t g = int32_t((1u << (n - 1)) - 1) + (int32_t(E) - 127);
    if (g < 0) return 0;
    const uint32_t allOnes = (1u << n) - 1;
    uint32_t result;
    if (uint32_t(g) < allOnes)
        result = uint32_t(g) << m | (bits & kMantissa) >> (23 - m);
    else
        result = allOnes << m | (isNaN(bits) ? 1u : 0u);
    if (isSigned && isNegative(bits)) result |= 1u << (m + n);
    return result;
}

uint32_t f32_2_Byte_sRGB(uint32_t bits) {
    if (isNaN(bits)) return 0;
    const double x = asFloat(bits);
    double v;
    if (x <= 0.0031308) {
        if (isNegative(bits)) return 0;
        v = x * 12.92;
    } else {
        v = std::fma(1.055, std::pow(std::min(x, 1.0), 0.41666666), -0.055);
    }
    // The encoded value is held in single precision before it is scaled,
    // which is what makes 1.0 come out as 255 rather than 254.
    const float encoded = float(v);
    return uint32_t(encoded * 255.0f) & 0xFF;
}

uint32_t Get_SharedExp(uint32_t bits) {
    const int32_t e = int32_t(exponentField(bits)) - 111;
    return uint32_t(std::clamp(e, 0, 31));
}

}  // extern "C"
