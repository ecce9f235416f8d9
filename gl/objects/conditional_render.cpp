// Conditional rendering ends here; it begins with the query it reads
// (query_objects.cpp).
#include "gl/objects/conditional_render.h"

#include "gl/context/pending_vertices.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/query_object.h"

void implEndConditionalRender(GLContext* context) {
    QueryState* state = context->modules.queries;
    if (!state || !state->conditionalActive) return glRecordErrorIn(context, kGLInvalidOperation);
    flushPendingVertices(context);
    if (context->hooks.EndConditionalRender) context->hooks.EndConditionalRender(context, state->conditionalQuery);
    state->conditionalActive = 0;
    state->conditionalQuery = nullptr;
    state->conditionalMode = 0;
}
