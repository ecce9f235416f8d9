#include "core/services/cpum_fixed_point.h"

#include <cmath>
#include <cstring>

namespace {

// 2^e for the exponents the formats reach (|e| well inside the normal
// range), built from its bits: exactly what ldexp(1.0, e) gives.
double powerOfTwo(int32_t e) {
    const uint64_t bits = uint64_t(1023 + e) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// x * 2^fraction rounded to nearest, ties to even, saturated to
// [minimum, maximum]. Every float times a power of two is exact in double, so
// the rounding below sees the true value; inside the limits the result fits
// 32 bits, so its parity is that of its integer.
int32_t toFixed(float x, int32_t fraction, int64_t minimum, int64_t maximum, double negativeLimit) {
    if (std::isnan(x)) return 0;
    const double v = x;
    const double scale = powerOfTwo(fraction);
    if (v > 0 && v >= double(maximum) / scale) return int32_t(maximum);
    if (v < 0 && -v >= negativeLimit) return int32_t(minimum);
    if (std::fabs(v) < powerOfTwo(-(fraction + 1))) return 0;
    const double scaled = v * scale;
    const double r = std::floor(scaled);
    const double rest = scaled - r;
    int64_t whole = int64_t(r);
    if (rest > 0.5 || (rest == 0.5 && (whole & 1) != 0)) ++whole;
    return int32_t(whole);
}

}  // namespace

extern "C" {

int32_t cpumFloatToFXnDotm(float x, int32_t n, int32_t m) {
    if (n < 1 || m < 0 || n + m > 32) return 0;
    const int64_t top = int64_t(1) << (n + m - 1);
    return toFixed(x, m, -top, top - 1, powerOfTwo(n - 1));
}

int32_t cpumFloatToFX8Dot6(float x) { return cpumFloatToFXnDotm(x, 8, 6); }

int32_t cpumFloatToFX4Dot8(float x) {
    if (std::signbit(x) && !std::isnan(x)) return 0;
    return toFixed(x, 8, 0, 4095, 0.0);
}

}  // extern "C"
