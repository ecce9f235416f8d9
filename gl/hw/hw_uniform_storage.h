// The GPU copy of a program's uniform storage: one linear buffer resource
// of the storage's size (DriverHookTable::AllocUniformStorage and
// FreeUniformStorage).
#pragma once

#include <cstdint>

struct GLContext;
struct HwResourceBlock;
struct DriverHookTable;

struct UniformStorageHw {
    HwResourceBlock* resource;  // null when the core refused the resource
    uint32_t size;              // bytes; 0 when the core refused the resource
};

// The record as the hook's handle; 0 only when the record itself cannot be
// allocated. A refused resource (or a size past 32 bits) leaves a record
// with no resource and size 0.
uint64_t hwCreateUniformStorage(GLContext* context, uint64_t bytes);
void hwFreeUniformStorage(GLContext* context, uint64_t handle);
// The record behind a handle of hwCreateUniformStorage.
inline UniformStorageHw* hwUniformStorageRecord(uint64_t handle) {
    return reinterpret_cast<UniformStorageHw*>(uintptr_t(handle));
}
// Writes the two entries into the table.
void hwFillUniformStorageHooks(DriverHookTable* table);
