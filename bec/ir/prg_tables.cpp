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
    while (index >= capacity)
        if (scmFailed(irGrowArray(ds->context, &table, &capacity, step, sizeof(Entry)))) return 0;
    return 1;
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
