// Float to fixed-point conversions for hardware state words (viewport, depth
// range, LOD bias, ...). Results round to nearest with ties to even and
// saturate to the format; callers mask them to the field width.
#pragma once

#include <cstdint>

extern "C" {

// Signed, n integer bits including the sign and m fraction bits. NaN gives 0.
// Formats outside n >= 1, m >= 0, n + m <= 32 give 0.
int32_t cpumFloatToFXnDotm(float x, int32_t n, int32_t m);
int32_t cpumFloatToFX8Dot6(float x);  // -8192 .. 8191
int32_t cpumFloatToFX4Dot8(float x);  // unsigned 0 .. 4095; every negative input (even -0) gives 0

}  // extern "C"
