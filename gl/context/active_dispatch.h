// GL commands the driver issues itself through the context's active
// dispatch copy (it changes at glBegin and glEnd), so that they are checked,
// recorded and batched as the application's own are.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/gl_context.h"

// Slot 0 of the active copy lies dispatchOffset bytes from the context's
// start.
inline DispatchEntry* activeDispatchSlots(GLContext* context) {
    return reinterpret_cast<DispatchEntry*>(reinterpret_cast<uint8_t*>(context) + context->dispatch.dispatchOffset);
}

#define ACTIVE_GL(context, command, ...) \
    reinterpret_cast<glsig::command*>(activeDispatchSlots(context)[glslot::command])(__VA_ARGS__)
