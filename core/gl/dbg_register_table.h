// Register and field names a replay script may write by name: a view of the
// chip layer's register description (core/chip/hw_register_list.h), whose
// named fields are the rows searched here.
#pragma once

#include <cstdint>

#include "core/chip/hw_registers.h"

extern "C" {

// 1 when a row matches the names; the outputs are then filled (any may be
// null). A whole-register row (field "Reg_Uint") matches any field name and
// gives the mask HW_WHOLE_REGISTER. The offset is moved on by index times
// the register's stride for a field, and by index for a whole register.
// A row whose bits or register the driver does not know gives the mask
// HW_UNKNOWN (0): there is nothing to write.
uint32_t hwmFindRegisterField_v7q(const char* reg, const char* field, uint32_t index, uint32_t* mask, uint32_t* shift,
                                  uint32_t* block, uint32_t* offset, uint32_t* preShift);

}  // extern "C"
