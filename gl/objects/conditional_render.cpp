// Conditional rendering ends here; it begins with the query it reads
// (query_objects.cpp).
#include "gl/objects/conditional_render.h"

#include "gl/dlist/dlist_flush.h"
#include "gl/draw/vcache_flush.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/query_object.h"

void implEndConditionalRender(GLContext* context) {
    QueryState* state = context->modules.queries;
    if (!state || !state->conditionalActive) return glRecordErrorIn(context, kGLInvalidOperation);
    if (context->beginEnd == kBeginEndListVerticesPending)
        dlist_flush_vertices(context);
    else if (context->beginEnd == kBeginEndVcachePending)
        vcacheFlushVertices(context);
    if (context->hooks.EndConditionalRender) context->hooks.EndConditionalRender(context, state->conditionalQuery);
    state->conditionalActive = 0;
    state->conditionalQuery = nullptr;
    state->conditionalMode = 0;
}
