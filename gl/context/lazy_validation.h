// The lazy re-selection of the draw paths: a change that may alter the
// vertex inputs marks the paths stale once, and GL ES 1.x and compatibility
// contexts also put the lazily validating draw entries into their dispatch
// copies, so that the next draw runs the prologue. Every room's setters arm
// it; the entries themselves are the draw path's.
#pragma once

#include "gl/context/gl_context.h"
#include "gl/context/room_hooks.h"

inline void armLazyDrawValidation(GLContext* context) {
    if (context->drawPathsStale) return;
    context->drawPathsStale = 1;
    if (context->api == kApiCompat || context->api == kApiGles1) gRoomHooks.installLazyDrawEntries(context);
}
