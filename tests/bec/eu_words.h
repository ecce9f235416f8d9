// Instruction words and code words built field by field for tests that feed
// final code to the passes over it.
#pragma once

#include <cstdint>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"

namespace bectest {

// An instruction word with the opcode of `op` placed where the opcode key
// reads it.
inline uint64_t opWord(uint32_t op) {
    const uint32_t key = op >> 20;
    uint64_t w = 0;
    if (key >= 0xF80 && key <= 0xF89) {
        euSetField(w, 32, 8, 0xF8);
        euSetField(w, 50, 4, key & 0xF);
    } else if (key >= 0xE00 && key <= 0xE10) {
        euSetField(w, 30, 10, key >> 2);
    } else if ((key & ~0xC0u) == 0x700) {
        euSetField(w, 34, 6, key >> 6);
    } else if ((key >= 0xD00 && key <= 0xDC0) || key == 0xB00 || key == 0xB10) {
        euSetField(w, 31, 9, key >> 3);
    } else {
        euSetField(w, 32, 8, key >> 4);
    }
    return w;
}

struct Fields {
    uint64_t w;
    Fields& set(uint32_t bit, uint32_t width, uint64_t v) {
        euSetField(w, bit, width, v);
        return *this;
    }
    // Destination and the first two sources of the common forms.
    Fields& dst(uint32_t r) { return set(40, 8, r); }
    Fields& a(uint32_t r) { return set(0, 8, r); }
    Fields& b(uint32_t r) { return set(12, 8, r); }
};
inline Fields rec(uint32_t op) { return Fields{opWord(op)}; }

}  // namespace bectest
