// The argument checks every profile's indirect multi-draw entries make before
// the draw path: the command stride, the draw count, and the count word of
// the parameter buffer.
#pragma once

#include "gl/api/core/entry_frame.h"
#include "gl/objects/buffer_object.h"

// A stride of indirect commands: 0 (tightly packed) or a multiple of 4.
inline bool strideAccepted(GLsizei stride) { return stride % 4 == 0; }

// The checks glMultiDraw*Indirect make before the draw path.
inline bool multiIndirectAccepted(GLContext* context, GLsizei drawcount, GLsizei stride) {
    if (!entryChecks(context)) return true;
    if (!strideAccepted(stride) || drawcount < 0) return refuse(context, kGLInvalidValue), false;
    return true;
}

// The checks glMultiDraw*IndirectCount make: the count is read as one
// 32-bit word at drawcount of the parameter buffer, which must lie wholly
// inside it. Compared in 64 bits without forming drawcount + 4.
inline bool indirectCountAccepted(GLContext* context, GLintptr drawcount, GLsizei maxdrawcount, GLsizei stride) {
    if (!entryChecks(context)) return true;
    const BufferObject* buffer = boundBuffer(context, kBufferParameter);
    if (!buffer) return refuse(context, kGLInvalidOperation), false;
    if (drawcount < 0 || drawcount % 4 != 0) return refuse(context, kGLInvalidValue), false;
    if (drawcount > buffer->size - 4) return refuse(context, kGLInvalidOperation), false;
    if (!strideAccepted(stride) || maxdrawcount < 0) return refuse(context, kGLInvalidValue), false;
    return true;
}
