// Constant evaluation on IEEE-754 single-precision patterns.
#include "bec/ir/ir_const_eval.h"

#include <cmath>
#include <cstring>

#include "bec/scm_status.h"

namespace {

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float floatOf(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

uint32_t exponentOf(uint32_t b) { return (b >> 23) & 0xFF; }
bool isNanBits(uint32_t b) { return exponentOf(b) == 0xFF && (b & 0x7FFFFF); }
bool isInfOrNan(uint32_t b) { return exponentOf(b) == 0xFF; }

// Ln 2 as the single-precision constant the EU divides by.
constexpr uint32_t kLn2 = 0x3F317218;

// A rounded value through a saturating 32-bit integer and back; zero is +0.
float viaInt(double rounded) {
    int32_t i;
    if (rounded <= -2147483648.0)
        i = INT32_MIN;
    else if (rounded >= 2147483647.0)
        i = INT32_MAX;
    else
        i = int32_t(rounded);
    return i == 0 ? 0.0f : float(i);
}

}  // namespace

uint32_t irIsNan(float x) { return isNanBits(bitsOf(x)) ? 1 : 0; }

int32_t irFloatToInt(float x) {
    if (irIsNan(x)) return 0;
    if (x <= -2147483648.0f) return INT32_MIN;
    if (x >= 2147483648.0f) return INT32_MAX;
    return int32_t(x);
}

uint32_t irFloatToUint(float x) {
    if (irIsNan(x) || x < 0.0f) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return uint32_t(x);
}

float irRoundNearest(float x) {
    if (isInfOrNan(bitsOf(x))) return x;
    // The half is added in single precision, as the EU adds it.
    const float shifted = (x >= 0.0f) ? x + 0.5f : x - 0.5f;
    return viaInt(std::trunc(double(shifted)));
}

float irRoundZero(float x) { return isInfOrNan(bitsOf(x)) ? x : viaInt(std::trunc(double(x))); }
float irCeil(float x) { return isInfOrNan(bitsOf(x)) ? x : viaInt(std::ceil(double(x))); }
float irFloor(float x) { return isInfOrNan(bitsOf(x)) ? x : viaInt(std::floor(double(x))); }

uint32_t irExp2(uint32_t b) {
    if (b == 0x7F800000u) return b;
    if (b == 0xFF800000u) return 0;
    if (isNanBits(b)) return b;
    return bitsOf(std::pow(2.0f, floatOf(b)));
}

uint32_t irSqrt(uint32_t b) {
    if (isNanBits(b)) return b;
    return bitsOf(std::sqrt(floatOf(b)));
}

uint32_t irLog2(uint32_t b) {
    if (isNanBits(b)) return b;
    return bitsOf(std::log(floatOf(b)) / floatOf(kLn2));
}

uint32_t irFlushDenorm(uint32_t b) {
    if (exponentOf(b) == 0 && (b & 0x7FFFFF)) return b & 0x80000000u;
    return b;
}

uint32_t irFloatToHalf(uint32_t b) {
    const uint32_t s = (b >> 16) & 0x8000;
    const uint32_t e = exponentOf(b);
    if (isNanBits(b)) return 0x7FFF;
    if (e == 0xFF) return s | 0x7C00;
    if (e > 142) return s | 0x7BFF;
    if (e <= 111) return s;
    return s | (e - 112) << 10 | ((b >> 13) & 0x3FF);
}

uint32_t irHalfToFloat(uint32_t h) {
    const uint32_t s = (h & 0x8000) << 16;
    const uint32_t e = (h >> 10) & 0x1F, f = h & 0x3FF;
    if (e >= 1 && e <= 30) return s | (e + 112) << 23 | f << 13;
    if (e == 0 && f == 0) return s;
    if (e == 0) {
        uint32_t n = 9;
        while (!(f >> n)) --n;
        return s | (n + 103) << 23 | ((f << (23 - n)) & 0x7FFFFF);
    }
    return f == 0 ? s | 0x7F800000u : 0x7FFFFFFFu;
}

SCM_EXPORT uint32_t scmFloatToS16E7_v7q(uint32_t b) {
    const uint32_t s = (b >> 8) & 0x800000;
    const uint32_t e = exponentOf(b);
    if (isNanBits(b)) return 0x7FFFFF;
    if (e == 0xFF) return s | 0x7F0000;
    if (e > 190) return s | 0x7EFFFF;
    if (e >= 49) return s | ((e - 64) & 0x7F) << 16 | ((b >> 7) & 0xFFFF);
    return s;
}

SCM_EXPORT uint32_t scmInt32ToInt16_v7q(uint32_t v, int isSigned) {
    if (!isSigned) return v < 0x10000 ? v : 0xFFFF;
    const int32_t i = int32_t(v);
    if (i >= 0) return i < 0x8000 ? v : 0x7FFF;
    return i >= -32768 ? (v & 0xFFFF) : 0x8000;
}
