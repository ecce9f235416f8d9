// A growable list of instruction pointers that a pass keeps while it runs,
// grown through the client's callbacks; new slots are cleared.
#pragma once

#include <cstdint>
#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

struct OptInstrList {
    IrInstr** items = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

inline int32_t optListReserve(ScmDataStruct* ds, OptInstrList* l, uint32_t growth) {
    if (l->count < l->capacity) return SCM_OK;
    const uint32_t old = l->capacity;
    if (!l->items) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(growth) * sizeof(IrInstr*), &mem))) return SCM_E_OUTOFMEMORY;
        l->items = static_cast<IrInstr**>(mem);
        l->capacity = growth;
    } else if (scmFailed(irGrowArray(ds->context, &l->items, &l->capacity, growth, sizeof(IrInstr*)))) {
        return SCM_E_OUTOFMEMORY;
    }
    std::memset(l->items + old, 0, uint64_t(l->capacity - old) * sizeof(IrInstr*));
    return SCM_OK;
}
inline int32_t optListAppend(ScmDataStruct* ds, OptInstrList* l, IrInstr* i, uint32_t growth) {
    if (scmFailed(optListReserve(ds, l, growth))) return SCM_E_OUTOFMEMORY;
    l->items[l->count++] = i;
    return SCM_OK;
}
// The index of the instruction in the list, or all ones.
inline uint32_t optListFind(const OptInstrList& l, const IrInstr* i) {
    for (uint32_t k = 0; k < l.count; ++k)
        if (l.items[k] == i) return k;
    return IR_NONE;
}
inline void optListFree(ScmDataStruct* ds, OptInstrList* l) {
    irFree(ds->context, l->items);
    *l = OptInstrList{};
}
