// The interface, function-table and function-body tables through which
// interface calls reach function bodies.
#pragma once

#include <cstdint>

struct ScmDataStruct;

// Each grows its table through the client until `index` fits; 1, or 0 when
// the table cannot grow (or the index is past what a program may name).
uint32_t prgReserveInterfaces(ScmDataStruct* ds, uint64_t index);
uint32_t prgReserveFunctionTables(ScmDataStruct* ds, uint64_t index);
uint32_t prgReserveBodies(ScmDataStruct* ds, uint64_t index);

// Ids a program may give interfaces, function tables and bodies.
constexpr uint32_t PRG_MAX_TABLE_INDEX = 0xFFFF;
