// One 128-bit EU instruction word and the bit-field access every pass uses.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "oclasm/isa_fields.h"

namespace oclasm {

// The high half comes first in memory; the program binary stores the low half
// first, so the writer converts (see the binary writer).
struct UINT128 {
    uint64_t high = 0;  // word bits 64-127
    uint64_t low = 0;   // word bits 0-63

    bool operator==(const UINT128& o) const { return high == o.high && low == o.low; }
    bool operator!=(const UINT128& o) const { return !(*this == o); }
    bool empty() const { return high == 0 && low == 0; }
};
static_assert(sizeof(UINT128) == 16, "two 64-bit halves");
static_assert(offsetof(UINT128, high) == 0 && offsetof(UINT128, low) == 8, "high half first in memory");

constexpr uint64_t bitMask(uint64_t width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }

// Writes the low `width` bits of value into bits pos.. of x; returns value << pos.
inline uint64_t SET_VALUE(uint64_t value, uint64_t& x, uint64_t pos, uint64_t width) {
    if (width == 0) return 0;
    uint64_t m = bitMask(width) << pos;
    x = (x & ~m) | ((value << pos) & m);
    return value << pos;
}

// The table-driven callers pass positions and widths from the field table; a
// transcription error that ran past bit 127 would corrupt a neighbour, so debug
// builds stop on it.
inline uint64_t GET_VALUE_V7Q(UINT128 word, uint64_t pos, uint64_t width) {
    assert(pos + width <= 128 && width < 64);
    if (width == 0) return 0;
    if (pos + width <= 64) return (word.low >> pos) & bitMask(width);
    if (pos >= 64) return (word.high >> (pos - 64)) & bitMask(width);
    return ((word.low >> pos) & bitMask(64 - pos)) | ((word.high & bitMask(pos + width - 64)) << (64 - pos));
}

inline void SET_VALUE_V7Q(uint64_t value, UINT128& word, uint64_t pos, uint64_t width) {
    assert(pos + width <= 128 && width < 64);
    if (width == 0) return;
    if (pos + width <= 64) {
        SET_VALUE(value, word.low, pos, width);
    } else if (pos >= 64) {
        SET_VALUE(value, word.high, pos - 64, width);
    } else {
        SET_VALUE(value & bitMask(64 - pos), word.low, pos, 64 - pos);
        SET_VALUE((value >> (64 - pos)) & bitMask(pos + width - 64), word.high, 0, pos + width - 64);
    }
}

// The same write, under the name the combining pass uses when it carries a
// field of one instruction into the word of another.
inline void PACK_VALUE_V7Q(uint64_t value, UINT128& word, uint64_t pos, uint64_t width) {
    SET_VALUE_V7Q(value, word, pos, width);
}

inline uint64_t getField(const UINT128& w, EuField f) { return GET_VALUE_V7Q(w, f.pos, f.width); }
inline void setField(UINT128& w, EuField f, uint64_t v) { SET_VALUE_V7Q(v, w, f.pos, f.width); }

}  // namespace oclasm
