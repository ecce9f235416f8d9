// The dispatch table: one entry function per GL command, in one fixed command
// order shared by every table of the driver (templates, the context's working
// copies, the entry points, display-list replay and the driver's own calls).
#pragma once

#include <cstddef>
#include <cstdint>

// An entry function as the table stores it. The function in slot k has the
// exact signature of slot k's command and is called through that type.
using DispatchEntry = void (*)(void);

constexpr int kDispatchSlotCount = 1530;

struct DispatchTable {
    // Set by each template and carried with every copy; nothing reads it.
    uint64_t header;
    DispatchEntry slots[kDispatchSlotCount];
};

static_assert(offsetof(DispatchTable, slots) == 8, "slot 0 follows the header word");
static_assert(sizeof(DispatchTable) == 8 + kDispatchSlotCount * sizeof(void*), "no padding between slots");

// The dispatch members of a GL context, kept together in this order. The
// entry points read only `dispatchOffset`: the byte distance from the start
// of the context to slot 0 of the active copy.
struct ContextDispatch {
    uint32_t dispatchOffset;
    uint32_t savedDispatchOffset;   // restored by glEndList
    DispatchTable dispatchCompat;   // compatibility profile outside glBegin/glEnd
    DispatchTable dispatchBegin;    // between glBegin and glEnd; ES 1.x call table
    DispatchTable dispatchReplay;   // replay of a recorded vertex-cache batch
    DispatchTable dispatchCompile;  // between glNewList and glEndList
    DispatchTable dispatchCore;     // GL 3.x/4.x core profile
    DispatchTable dispatchEs1;      // GL ES 1.x
    DispatchTable dispatchEs2;      // GL ES 2.0-3.2
};

static_assert(offsetof(ContextDispatch, dispatchCompat) == 8, "copies follow the two offsets");
