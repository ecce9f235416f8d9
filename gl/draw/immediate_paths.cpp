// The immediate-mode draw paths as the draw submission reaches them. The
// paths read every attribute.
#include "gl/dri/gl_context.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vertex_array.h"
#include "gl/immediate/vcache_fast_entries.h"

void immValidateDrawPaths(GLContext* context) {
    context->programInputMask = ~0u;
    // Without the normal among the inputs the specialised glVertex3fv has
    // nothing to carry.
    if (!(context->programInputMask >> 2 & 1)) vcacheUndoNormalSpecialisation(context);
}
