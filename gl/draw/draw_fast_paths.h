// The draw entries the lazily validated draw commands of a compatibility
// context go back to: one slot per command, chosen for the enabled array
// layout.
#pragma once

#include <cstdint>

struct GLContext;

// The nine slots of GLContext::drawFastPaths.
enum DrawFastPath : uint32_t {
    kFastArrayElement = 0,
    kFastDrawArrays,
    kFastDrawElements,
    kFastDrawRangeElements,
    kFastDrawArraysInstanced,
    kFastDrawElementsInstanced,
    kFastDrawElementsBaseVertex,
    kFastDrawRangeElementsBaseVertex,
    kFastDrawElementsInstancedBaseVertex,
    kDrawFastPathCount,
};

// Fills the nine slots: each holds its command's compatibility entry, and
// glArrayElement's a specialised function when the active arrays are one of
// the common fixed-function layouts in client memory.
void selectDrawFastPaths(GLContext* context);
// After a change of the array layout: a compatibility context's draw
// dispatch entries go back to their lazy installers, and array draws
// compiled into display lists take a fresh layout.
void resetDrawDispatchToInstallers(GLContext* context);
