// The immediate-mode draw paths and the vertex cache as the draw submission
// reaches them. The vertex cache is never switched on: it has no record to
// give. The paths read every attribute.
#include "gl/dri/gl_context.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vertex_array.h"

void immValidateDrawPaths(GLContext* context) { context->programInputMask = ~0u; }

VcacheRecord* vcacheNewRecord(GLContext*) { return nullptr; }
