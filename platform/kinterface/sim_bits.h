// The bits of a 32-bit float and the float of 32 bits, as the simulated GPU's
// registers and surfaces hold them (copied, never read through a pointer of
// the other type).
#pragma once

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

}  // namespace simgpu
