// The provoking-vertex convention lives with the shading state of the live
// GL state; the rasterizer's dirty mark is added with the dirty sets.
#include "gl/dri/gl_context.h"
#include "gl/state/state_setters.h"

void implProvokingVertex(GLContext* context, uint32_t mode) {
    if (context->state.lighting.provokingVertex != mode) context->state.lighting.provokingVertex = mode;
}
