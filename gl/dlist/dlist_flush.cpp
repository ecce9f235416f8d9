#include "gl/dlist/dlist_flush.h"

#include "gl/context/gl_context.h"

// Executed lists hold back no vertex blocks yet, so there is nothing to draw
// and no last vertex to restore the current values from; the context still
// leaves the pending state, or every state change would come back here.
void dlist_flush_vertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending) context->beginEnd = kBeginEndOutside;
}
