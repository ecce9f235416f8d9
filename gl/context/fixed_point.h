// GL ES 1.x fixed-point values (s15.16): the conversions every GLfixed
// setter and query shares.
#pragma once

#include <cmath>
#include <cstdint>

// A GLfixed value as a float: the integer rounded to float, times 2^-16
// (exact).
inline float fixedToFloat(int32_t v) { return float(v) * (1.0f / 65536.0f); }

// A float as a GLfixed query result: times 65536, truncated toward zero,
// saturated at the 32-bit limits; NaN gives 0.
inline int32_t floatToFixed(float v) {
    const double x = double(v) * 65536.0;
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}
