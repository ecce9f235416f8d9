// The chip's registers as records: one constant per register and per named
// field, made from the single description in hw_register_list.h. Writers
// name registers by these constants (hwreg::Rast_Ctrl,
// hwreg::Rast_Ctrl_Check_Board) and encode them with the helpers of
// cmd_words.h; the debug command interpreter walks the field rows by name.
#pragma once

#include <cstdint>

#include "core/chip/hw_register_list.h"

struct HwRegister {
    const char* name;  // the chip's name, "Reg_..."; null for a register built from numbers
    uint32_t block;
    uint32_t offset;
    uint32_t stride;  // registers between consecutive indexed copies

    // The register's copy `index` (a descriptor slot, a render target, a
    // viewport, a stage).
    constexpr HwRegister at(uint32_t index) const { return {name, block, offset + index * stride, stride}; }
    // The register `n` places on in the block, whatever its stride.
    constexpr HwRegister next(uint32_t n) const { return {nullptr, block, offset + n, 1}; }
};

constexpr uint32_t HW_WHOLE_REGISTER = 0xFFFFFFFFu;
// Mask of a field whose bits are not known: a write of it places nothing.
constexpr uint32_t HW_UNKNOWN = 0;
// Block of a register whose place is not known.
constexpr uint32_t HW_UNPLACED = 0xFFFFFFFFu;

struct HwRegisterField {
    const HwRegister* reg;
    const char* name;
    uint32_t mask;  // before shifting; HW_WHOLE_REGISTER for a whole-register row
    uint32_t shift;
    uint32_t preShift;  // the script's value is scaled by this shift before placing

    // v placed in the field.
    constexpr uint32_t bits(uint32_t v) const { return (v & mask) << shift; }
    // The field's bits in the register.
    constexpr uint32_t placedMask() const { return mask << shift; }
    // Whether a write of the field can be placed: its bits and its
    // register's place are known.
    constexpr bool placed() const { return mask != HW_UNKNOWN && reg->block != HW_UNPLACED; }
};

namespace hwreg {

#define HW_REG_CONSTANT(name, block, offset, stride) \
    inline constexpr HwRegister name{"Reg_" #name, block, offset, stride};
#define HW_FIELD_CONSTANT(reg, field, mask, shift, preShift) \
    inline constexpr HwRegisterField reg##_##field{&reg, #field, mask, shift, preShift};
HW_REGISTER_LIST(HW_REG_CONSTANT, HW_FIELD_CONSTANT)
#undef HW_REG_CONSTANT
#undef HW_FIELD_CONSTANT

}  // namespace hwreg

// Every register in description order.
const HwRegister* const* hwRegisters(uint32_t* count);
// The named fields in description order: the rows the debug command
// interpreter searches.
const HwRegisterField* const* hwRegisterFields(uint32_t* count);
