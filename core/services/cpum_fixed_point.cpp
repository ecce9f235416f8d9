#include "core/services/cpum_fixed_point.h"

#include <cmath>

namespace {

// x * 2^fraction rounded to nearest, ties to even, saturated to
// [minimum, maximum]. Every float times a power of two is exact in double, so
// the rounding below sees the true value.
int32_t toFixed(float x, int32_t fraction, int64_t minimum, int64_t maximum, double negativeLimit) {
    if (std::isnan(x)) return 0;
    const double v = x;
    const double scale = std::ldexp(1.0, fraction);
    if (v > 0 && v >= double(maximum) / scale) return int32_t(maximum);
    if (v < 0 && -v >= negativeLimit) return int32_t(minimum);
    if (std::fabs(v) < std::ldexp(1.0, -(fraction + 1))) return 0;
    const double scaled = v * scale;
    double r = std::floor(scaled);
    const double rest = scaled - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return int32_t(int64_t(r));
}

}  // namespace

extern "C" {

int32_t cpumFloatToFXnDotm(float x, int32_t n, int32_t m) {
    if (n < 1 || m < 0 || n + m > 32) return 0;
    const int64_t top = int64_t(1) << (n + m - 1);
    return toFixed(x, m, -top, top - 1, std::ldexp(1.0, n - 1));
}

int32_t cpumFloatToFX8Dot6(float x) { return cpumFloatToFXnDotm(x, 8, 6); }

int32_t cpumFloatToFX4Dot8(float x) {
    if (std::signbit(x) && !std::isnan(x)) return 0;
    return toFixed(x, 8, 0, 4095, 0.0);
}

}  // extern "C"
