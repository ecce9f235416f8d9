// The factors that turn normalised integer attribute values into floats,
// given bit for bit so that every path multiplies by the same value.
#pragma once

#include <cstdint>
#include <cstring>

namespace immnorm {

template <typename To, typename From>
To bitsAs(From from) {
    static_assert(sizeof(To) == sizeof(From), "same width");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

inline const float kSignedByteFactor = bitsAs<float>(uint32_t(0x3C010204));             // 1/127
inline const float kSignedShortFactor = bitsAs<float>(uint32_t(0x38000100));            // 1/32767
inline const float kUnsignedShortFactor = bitsAs<float>(uint32_t(0x37800080));          // 1/65535
inline const double kSignedIntFactor = bitsAs<double>(uint64_t(0x3E00000000200000));    // 1/2147483647
inline const double kUnsignedIntFactor = bitsAs<double>(uint64_t(0x3DF0000000100000));  // 1/4294967295

}  // namespace immnorm
