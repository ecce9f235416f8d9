// The provoking-vertex convention lives with the shading state of the live
// GL state.
#include "gl/context/gl_context.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

void implProvokingVertex(GLContext* context, uint32_t mode) {
    if (context->state.lighting.provokingVertex == mode) return;
    context->state.lighting.provokingVertex = mode;
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, uint32_t(LIGHTING_PROVOKING_VERTEX));
}
