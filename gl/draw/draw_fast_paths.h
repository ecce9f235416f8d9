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

// Fills the nine slots. No layout has a specialised routine yet, so each
// slot holds its command's compatibility entry.
void selectDrawFastPaths(GLContext* context);
// The draw dispatch entries go back to their lazy installers.
void resetDrawDispatchToInstallers(GLContext* context);
