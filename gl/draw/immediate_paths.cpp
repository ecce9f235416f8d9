// The immediate-mode draw paths and the vertex cache as the draw submission
// reaches them. No immediate batch is collected and the vertex cache is
// never switched on yet: the paths read every attribute and the cache has
// no record to give.
#include "gl/dri/gl_context.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vertex_array.h"

void immValidateDrawPaths(GLContext* context) { context->programInputMask = ~0u; }

VcacheRecord* vcacheNewRecord(GLContext*) { return nullptr; }

// No batch is recorded yet: a restart only forgets the one in progress.
void immResetBatch(GLContext* context, uint32_t) {
    if (VertexArrayContext* arrays = context->modules.vertexArrays) arrays->vcacheBatch = VcacheBatchState{};
}
