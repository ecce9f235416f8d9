// The component conversions of the attribute commands recorded into display
// lists: every form is stored as single-precision floats once, when it is
// recorded, so that replay hands the stored values to a vector command.
#pragma once

#include <cstdint>

#include "gl/context/ctx_process_init.h"

namespace dlconv {

// Plain values: no scaling.
inline float plain(float v) { return v; }
inline float plain(double v) { return float(v); }
inline float plain(int32_t v) { return float(v); }
inline float plain(uint32_t v) { return float(v); }
inline float plain(int16_t v) { return float(v); }
inline float plain(uint16_t v) { return float(v); }
inline float plain(int8_t v) { return float(v); }
inline float plain(uint8_t v) { return float(v); }

// Normalised values: the integer range maps to [-1, 1] or [0, 1]. The
// products are the single-precision ones (the 32-bit forms go through
// double), so that replay gives what the immediate command gives.
inline float normalized(float v) { return v; }
inline float normalized(double v) { return float(v); }
inline float normalized(int8_t v) {
    const float p = float(v) * (1.0f / 127.0f);
    return p > -1.0f ? p : -1.0f;
}
inline float normalized(int16_t v) {
    const float p = float(v) * (1.0f / 32767.0f);
    return p > -1.0f ? p : -1.0f;
}
inline float normalized(int32_t v) {
    const double p = double(float(v)) * (1.0 / 2147483647.0);
    return p > -1.0 ? float(p) : -1.0f;
}
inline float normalized(uint8_t v) { return conversionTables().ubyteToFloat[v]; }
inline float normalized(uint16_t v) { return float(v) * (1.0f / 65535.0f); }
inline float normalized(uint32_t v) { return float(double(float(v)) * (1.0 / 4294967295.0)); }

// A colour byte replayed through glColor4ubv: unsigned bytes as they are; a
// signed byte c as 2c + 1 (0 as 1/255, 127 as 1.0). A negative signed byte
// has no unsigned form; it is stored as 0, the nearest value.
inline uint8_t colorByte(uint8_t v) { return v; }
inline uint8_t colorByte(int8_t v) { return v < 0 ? 0 : uint8_t(2 * v + 1); }

}  // namespace dlconv
