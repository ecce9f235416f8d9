// Small writers of register words at the hardware context's command write
// pointer, shared by the per-draw emitters. A caller asks hwCmdRoom for the
// whole group first; these only store and advance.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "gl/hw/hw_context.h"

inline void hwPut(HwContext* hw, uint32_t word) { *hw->cmdCur++ = word; }

// One register, one value.
inline void hwPutReg(HwContext* hw, const HwRegister& reg, uint32_t value) {
    hwPut(hw, cmdRegWrite(reg));
    hwPut(hw, value);
}

// The mask's bits of one register.
inline void hwPutMasked(HwContext* hw, const HwRegister& reg, uint32_t value, uint32_t mask) {
    hwPut(hw, cmdRegWriteMasked(reg));
    hwPut(hw, value);
    hwPut(hw, mask);
}

inline uint32_t hwFloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Words of each form.
constexpr uint32_t kHwRegWords = 2;
constexpr uint32_t kHwMaskedWords = 3;
