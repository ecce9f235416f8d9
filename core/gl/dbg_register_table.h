// Register and field names a replay script may write by name, and where each
// field sits in the chip's register file.
#pragma once

#include <cstdint>

// One row of the name table. A whole-register row (field "Reg_Uint") matches
// any field name and takes the full word.
struct DBG_REGISTER_FIELD {
    const char* reg;
    const char* field;
    uint32_t mask;      // before shifting; 0xFFFFFFFF for the whole register
    uint32_t shift;
    uint32_t block;
    uint32_t offset;
    uint32_t stride;    // registers between consecutive indexed copies
    uint32_t preShift;  // the value is scaled by this shift before placing
};

constexpr uint32_t DBG_WHOLE_REGISTER = 0xFFFFFFFFu;

// The rows, searched in order.
const DBG_REGISTER_FIELD* dbgRegisterFieldTable(uint32_t* count);

extern "C" {

// 1 when a row matches the names; the outputs are then filled (any may be
// null). The offset is moved on by index times the row's stride for a field,
// and by index for a whole register.
uint32_t hwmFindRegisterField_v7q(const char* reg, const char* field, uint32_t index, uint32_t* mask,
                                  uint32_t* shift, uint32_t* block, uint32_t* offset, uint32_t* preShift);

}  // extern "C"
