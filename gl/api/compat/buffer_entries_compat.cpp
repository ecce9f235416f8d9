#include "gl/api/compat/buffer_entries_compat.h"

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/objects/buffer_object.h"

void glBindBuffer_compat_body(GLContext* context, GLenum target, GLuint buffer) {
    if (insideBeginEnd(context)) return;
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (kind == kBufferNoBinding) return entryChecks(context) ? refuse(context, kGLInvalidEnum) : void();
    compatFlushPendingVertices(context);
    implBindBuffer(context, target, buffer, kind);
}
