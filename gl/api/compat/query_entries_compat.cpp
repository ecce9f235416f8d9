#include "gl/api/compat/query_entries_compat.h"

#include "gl/api/core/query_entries_core.h"

void glBeginQuery_compat_body(GLContext* context, GLenum target, GLuint id) {
    if (insideBeginEnd(context)) return;
    beginQueryEntry(context, target, 0, id, false, false, compatFlushPendingVertices);
}

void glBeginQueryIndexed_compat_body(GLContext* context, GLenum target, GLuint index, GLuint id) {
    if (insideBeginEnd(context)) return;
    const bool fromGl45 = context->major > 4 || (context->major == 4 && context->minor >= 5);
    beginQueryEntry(context, target, index, id, true, fromGl45, compatFlushPendingVertices);
}
