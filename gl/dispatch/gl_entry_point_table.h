// The driver's GL entry points as they are registered with the GL dispatch
// library: one record per command name, in slot order.
#pragma once

#include <cstdint>

// One record of an entry-point table. `names` lists the command names that
// `entry` is registered under, ended by the first null pointer; the list is
// handed to _glapi_add_dispatch as it stands, so the eighth pointer is always
// null.
struct GLEntryPoint {
    void (*entry)(void);
    const char* names[8];
};

static_assert(sizeof(GLEntryPoint) == 9 * sizeof(void*), "entry pointer then eight name pointers");

// 1,297 entry points (every slot but 1081) under 1,901 names; glGetProgramivARB
// and glIsProgramARB have a record in two slots each, hence 1,903 records.
constexpr int kGLEntryPointRecordCount = 1903;

struct GLEntryPointTable {
    int32_t count;
    GLEntryPoint records[kGLEntryPointRecordCount];
};

// The table of plain entry points, in slot order with each slot's records
// together. Static and read-only.
const GLEntryPointTable& glEntryPointTable();

// The dispatch library's _glapi_get_context, stored by glapiBindContext
// (current_context.h) before any entry point is registered. The current
// context is read from the library's thread-local variable where it is
// exported; this is the fallback where it is not.
extern void* (*glapiGetContext)(void);
