// Span elements are 32-bit words that hold floats or integers: the stages
// move between the two views by bit pattern.
#pragma once

#include <cstdint>
#include <cstring>

inline float floatFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t bitsOfFloat(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Elements of one call: pixels times elements per pixel, 0 for a count of
// zero or less.
inline int64_t spanElements(int32_t pixels, int32_t elements) {
    return pixels > 0 && elements > 0 ? int64_t(pixels) * elements : 0;
}
