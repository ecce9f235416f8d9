// Entry functions whose work the entry point of their slot does in place.
// For the cheapest commands called in long runs (the clear colour set
// again and again, the error polled) the jump from the entry point to the
// entry function and the entry function's second lookup of the context
// cost about as much as the command itself. So when the slot of the active
// copy holds one of the entry functions named here, the entry point runs
// that function's work on the context it found instead of jumping; any
// other function in the slot (another API set's entry, a display list's
// compile entry, a function a test or the driver put there) is jumped to
// as always. The work is the same inline function the entry function's
// body calls, so both roads run one code.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/clear_color.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

// The entry functions, named by the loader face (gl/dri/room_hooks.cpp),
// which sees the rooms that define them. Hidden, so that an entry point
// compares its slot with one load relative to the code.
struct InPlaceEntries {
    DispatchEntry clearColor;  // glClearColor of the core and GL ES sets (glClearColor_core)
    DispatchEntry getError;    // glGetError of every set (glGetError_core)
};
extern const InPlaceEntries gInPlaceEntries __attribute__((visibility("hidden")));

template <int Slot>
struct GLInPlaceEntry {
    static constexpr bool kKnown = false;
};

template <>
struct GLInPlaceEntry<glslot::glClearColor> {
    static constexpr bool kKnown = true;
    static DispatchEntry entry() { return gInPlaceEntries.clearColor; }
    __attribute__((always_inline)) static void work(GLContext* context, float red, float green, float blue,
                                                    float alpha) {
        implClearColorHardwareMarked(context, red, green, blue, alpha);
    }
};

template <>
struct GLInPlaceEntry<glslot::glGetError> {
    static constexpr bool kKnown = true;
    static DispatchEntry entry() { return gInPlaceEntries.getError; }
    __attribute__((always_inline)) static uint32_t work(GLContext* context) {
        return glTakeErrorOutsideBeginEnd(context);
    }
};
