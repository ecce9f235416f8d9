// The driver's GL entry points as they are registered with the GL dispatch
// library: one record per command name, in slot order.
#pragma once

#include <cstddef>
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

// 1,524 entry points (every slot but 1081) under 2,188 names; glGetProgramivARB
// and glIsProgramARB have a record in two slots each, hence 2,190 records. The
// GL ES 1.x extension commands (glQueryMatrixxOES, glDrawTex*OES, the fixed
// texture-generation and palette commands) are named under their OES names,
// the names GL ES 1.x applications ask eglGetProcAddress for.
constexpr int kGLEntryPointRecordCount = 2194;

struct GLEntryPointTable {
    int32_t count;
    GLEntryPoint records[kGLEntryPointRecordCount];
};

// The table of plain entry points, in slot order with each slot's records
// together. Static and read-only.
const GLEntryPointTable& glEntryPointTable();

// 1,287 performance-event entry points (every slot but 1081 and the ten
// NV_vdpau_interop commands) under 1,896 names, in the plain table's order. A
// record carries up to five names of its slot; names that the dispatch
// library knows as different functions, or that the headers declare with
// other arguments, stand in records of their own, so several records may
// share an entry point.
constexpr int kPerfGLEntryPointRecordCount = 1344;

struct PerfGLEntryPointTable {
    uint64_t count;
    GLEntryPoint records[kPerfGLEntryPointRecordCount];
};

static_assert(offsetof(PerfGLEntryPointTable, records) == offsetof(GLEntryPointTable, records),
              "both tables are read the same way");

// The table registered instead of the plain one in performance-event mode.
const PerfGLEntryPointTable& perfGLEntryPointTable();
// The dispatch slot a record of that table serves (-1 past its end).
int perfGLEntryPointSlot(int record);

// The dispatch library's _glapi_get_context, stored by glapiBindContext
// (current_context.h) before any entry point is registered. The current
// context is read from the library's thread-local variable where it is
// exported; this is the fallback where it is not.
extern void* (*glapiGetContext)(void);
