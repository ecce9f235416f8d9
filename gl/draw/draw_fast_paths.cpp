// The draw entries behind the lazy draw validation. Every slot holds its
// command's own compatibility entry: no specialised routine for an array
// layout is built, so the choice does not depend on the layout yet.
#include "gl/draw/draw_fast_paths.h"

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/dri/gl_context.h"

namespace {

constexpr int kSlotOfPath[kDrawFastPathCount] = {
    glslot::glArrayElement,
    glslot::glDrawArrays,
    glslot::glDrawElements,
    glslot::glDrawRangeElements,
    glslot::glDrawArraysInstancedARB,
    glslot::glDrawElementsInstancedARB,
    glslot::glDrawElementsBaseVertex,
    glslot::glDrawRangeElementsBaseVertex,
    glslot::glDrawElementsInstancedBaseVertex,
};

static_assert(sizeof(GLContext::drawFastPaths) / sizeof(DispatchEntry) == kDrawFastPathCount,
              "one fast-path slot per lazily validated command");

}  // namespace

void selectDrawFastPaths(GLContext* context) {
    for (uint32_t p = 0; p < kDrawFastPathCount; ++p)
        context->drawFastPaths[p] = dispatchTemplateCompat.slots[kSlotOfPath[p]];
}

void resetDrawDispatchToInstallers(GLContext*) {}
