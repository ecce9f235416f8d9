// Growth of the interface tables.
#include "bec/ir/prg_tables.h"

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

template <typename Entry>
uint32_t reserve(ScmDataStruct* ds, Entry*& table, uint32_t& capacity, uint32_t step, uint64_t index) {
    // Ids come from the program: one past what a program may name is refused
    // rather than handed to the client as a request for gigabytes.
    if (index > PRG_MAX_TABLE_INDEX) return 0;
    if (index < capacity) return 1;
    // The steps a loop of single steps would take, asked for at once: the
    // capacity ends the same, and a large id costs one copy, not thousands.
    const uint64_t steps = (index - capacity) / step + 1;
    return scmFailed(irGrowArray(ds->context, &table, &capacity, uint32_t(steps * step), sizeof(Entry))) ? 0 : 1;
}

}  // namespace

uint32_t prgReserveInterfaces(ScmDataStruct* ds, uint64_t index) {
    IrProgram* p = ds->program;
    return reserve(ds, p->interfaces, p->interfaceCapacity, 8, index);
}

uint32_t prgReserveFunctionTables(ScmDataStruct* ds, uint64_t index) {
    IrProgram* p = ds->program;
    return reserve(ds, p->functionTables, p->functionTableCapacity, 8, index);
}

uint32_t prgReserveBodies(ScmDataStruct* ds, uint64_t index) {
    IrProgram* p = ds->program;
    return reserve(ds, p->bodies, p->bodyCapacity, 16, index);
}
