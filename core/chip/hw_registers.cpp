#include "core/chip/hw_registers.h"

#include <cstddef>
#include <iterator>

namespace {

#define HW_REG_ROW(name, block, offset, stride) &hwreg::name,
#define HW_REG_SKIP(name, block, offset, stride)
#define HW_FIELD_ROW(reg, field, mask, shift, preShift) &hwreg::reg##_##field,
#define HW_FIELD_SKIP(reg, field, mask, shift, preShift)
constexpr const HwRegister* kRegisters[] = {HW_REGISTER_LIST(HW_REG_ROW, HW_FIELD_SKIP)};
constexpr const HwRegisterField* kFields[] = {HW_REGISTER_LIST(HW_REG_SKIP, HW_FIELD_ROW)};
#undef HW_REG_ROW
#undef HW_REG_SKIP
#undef HW_FIELD_ROW
#undef HW_FIELD_SKIP

// The geometry stages share one texture unit: their descriptor registers
// (block 10 from register 256) are each stage's window onto the same
// registers, told apart by the prefix word and the stage's base when written.
constexpr bool sharedStageWindow(const HwRegister& r) { return r.block == 10 && r.offset >= 256; }

// Each register is described once: no two rows name one place.
constexpr bool placesDistinct() {
    for (size_t i = 0; i < std::size(kRegisters); ++i) {
        const HwRegister& a = *kRegisters[i];
        if (a.block == HW_UNPLACED || sharedStageWindow(a)) continue;
        for (size_t j = i + 1; j < std::size(kRegisters); ++j)
            if (a.block == kRegisters[j]->block && a.offset == kRegisters[j]->offset) return false;
    }
    return true;
}
static_assert(placesDistinct(), "a register is described twice");

// A field's bits lie inside its register.
constexpr bool fieldsFit() {
    for (const HwRegisterField* f : kFields)
        if (f->mask != HW_WHOLE_REGISTER && (f->placedMask() >> f->shift) != f->mask) return false;
    return true;
}
static_assert(fieldsFit(), "a field reaches past bit 31");

}  // namespace

const HwRegister* const* hwRegisters(uint32_t* count) {
    if (count) *count = uint32_t(std::size(kRegisters));
    return kRegisters;
}

const HwRegisterField* const* hwRegisterFields(uint32_t* count) {
    if (count) *count = uint32_t(std::size(kFields));
    return kFields;
}
