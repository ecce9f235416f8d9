// The draw entries behind the lazy draw validation: each slot holds its
// command's own compatibility entry, except glArrayElement, which gets a
// specialised function for the common fixed-function array layouts.
#include "gl/draw/draw_fast_paths.h"

#include <GL/gl.h>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/gl_context.h"
#include "gl/draw/array_element_fast.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/pending_values.h"
#include "gl/draw/lazy_validate_entries.h"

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

constexpr int kPosition = 0, kNormal = 2, kColor = 3, kTexCoord0 = 8;
constexpr uint32_t bit(int array) { return 1u << array; }

// One layout: its exact set of active arrays, the size each must have (0:
// not in the layout), whether the colour is four unsigned bytes, and the
// function.
struct FastLayout {
    uint32_t arrays;
    uint32_t vertex, normal, colour, texCoord;
    bool colourBytes;
    glsig::glArrayElement* function;
};

constexpr uint32_t V = bit(kPosition), N = bit(kNormal), C = bit(kColor), T = bit(kTexCoord0);

const FastLayout kFastLayouts[] = {
    {V, 2, 0, 0, 0, false, arrayElementFastV2f},
    {V, 3, 0, 0, 0, false, arrayElementFastV3f},
    {V | N, 3, 3, 0, 0, false, arrayElementFastN3fV3f},
    {V | C, 2, 0, 4, 0, true, arrayElementFastC4ubV2f},
    {V | C, 3, 0, 4, 0, true, arrayElementFastC4ubV3f},
    {V | C, 3, 0, 3, 0, false, arrayElementFastC3fV3f},
    {V | N | C, 3, 3, 4, 0, false, arrayElementFastC4fN3fV3f},
    {V | T, 3, 0, 0, 2, false, arrayElementFastT2fV3f},
    {V | T, 4, 0, 0, 4, false, arrayElementFastT4fV4f},
    {V | N | T, 3, 3, 0, 2, false, arrayElementFastN3fT2fV3f},
    {V | C | T, 3, 0, 4, 2, true, arrayElementFastC4ubT2fV3f},
    {V | C | T, 3, 0, 3, 2, false, arrayElementFastC3fT2fV3f},
    {V | N | C | T, 3, 3, 4, 2, false, arrayElementFastC4fN3fT2fV3f},
    {V | N | C | T, 4, 3, 4, 4, false, arrayElementFastC4fN3fT4fV4f},
};

bool arrayIs(const VertexArrayState& state, int array, uint32_t size, uint32_t type) {
    const VertexAttribArray& a = state.attribs[array];
    return size == 0 || (a.size == size && a.type == type);
}

bool matches(const VertexArrayState& state, const FastLayout& layout) {
    return arrayIs(state, kPosition, layout.vertex, GL_FLOAT) && arrayIs(state, kNormal, layout.normal, GL_FLOAT) &&
           arrayIs(state, kColor, layout.colour, layout.colourBytes ? GL_UNSIGNED_BYTE : GL_FLOAT) &&
           arrayIs(state, kTexCoord0, layout.texCoord, GL_FLOAT);
}

// The specialised function for the active arrays, or null. They read client
// memory: arrays in buffer objects stay with the generic function.
glsig::glArrayElement* fastArrayElementFor(const VertexArrayState* state) {
    if (!state || (state->activeMask & state->bufferBackedMask)) return nullptr;
    for (const FastLayout& layout : kFastLayouts)
        if (layout.arrays == state->activeMask && matches(*state, layout)) return layout.function;
    return nullptr;
}

}  // namespace

void selectDrawFastPaths(GLContext* context) {
    for (uint32_t p = 0; p < kDrawFastPathCount; ++p)
        context->drawFastPaths[p] = dispatchTemplateCompat.slots[kSlotOfPath[p]];
    if (glsig::glArrayElement* fast = fastArrayElementFor(currentVertexArray(context)))
        context->drawFastPaths[kFastArrayElement] = reinterpret_cast<DispatchEntry>(fast);
}

void resetDrawDispatchToInstallers(GLContext* context) {
    if (context->api != kApiCompat) return;
    installLazyDrawEntries(context);
    if (VertexArrayContext* arrays = context->modules.vertexArrays) arrays->arrayLayoutChanged = 1;
}
