#include "core/gl/dbg_register_table.h"

#include <cstring>

extern "C" uint32_t hwmFindRegisterField_v7q(const char* reg, const char* field, uint32_t index, uint32_t* mask,
                                             uint32_t* shift, uint32_t* block, uint32_t* offset, uint32_t* preShift) {
    if (!reg || !field) return 0;
    uint32_t count = 0;
    const HwRegisterField* const* rows = hwRegisterFields(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const HwRegisterField& row = *rows[i];
        if (std::strcmp(row.reg->name, reg) != 0) continue;
        const bool whole = row.mask == HW_WHOLE_REGISTER;
        if (!whole && std::strcmp(row.name, field) != 0) continue;
        if (mask) *mask = row.placed() ? row.mask : HW_UNKNOWN;
        if (shift) *shift = row.shift;
        if (block) *block = row.reg->block;
        if (offset) *offset = row.reg->offset + (whole ? index : index * row.reg->stride);
        if (preShift) *preShift = row.preShift;
        return 1;
    }
    return 0;
}
