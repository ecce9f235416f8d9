// The clear colour's store and mark: the whole of glClearColor in a context
// that keeps no software set (core, GL ES). Inline and kept in this room so
// that glClearColor's entry function and its entry point, which does the
// work in place (in_place_entries.h), compile the same code.
#pragma once

#include <cstdint>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/state_mark.h"

// The colour as given.
inline void storeClearColor(GLContext* context, float red, float green, float blue, float alpha) {
    const float colour[4] = {red, green, blue, alpha};
    static_assert(sizeof colour == sizeof context->state.colorBuffer.clearColor, "four words");
    memcpy(context->state.colorBuffer.clearColor, colour, sizeof colour);
}

// The store and the hardware set's mark, with no mirror to a software set.
inline void implClearColorHardwareMarked(GLContext* context, float red, float green, float blue, float alpha) {
    storeClearColor(context, red, green, blue, alpha);
    stateMarkHardware(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
}
