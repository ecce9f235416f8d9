// Compatibility-profile draw entries. The draw path checks modes, counts,
// types and buffers; these check only what it does not (range order,
// indirect strides and the parameter buffer), refuse every draw between
// glBegin and glEnd whatever the gate, and flush held-back vertices after
// their checks, so that a refused draw leaves them pending.
#include "gl/api/compat/draw_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/core/core_entries.h"
#include "gl/api/core/entry_frame.h"
#include "gl/draw/draw_commands.h"
#include "gl/immediate/vcache_array_draws.h"
#include "gl/api/indirect_draw_rules.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"

void glDrawArrays_compat_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (insideBeginEnd(context)) return;
    if (vcacheDrawArrays(context, mode, first, count)) return;
    flushPendingVertices(context);
    drawArrays(context, mode, first, count);
}

void glDrawElements_compat_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (insideBeginEnd(context)) return;
    if (vcacheDrawElements(context, mode, count, type, indices)) return;
    flushPendingVertices(context);
    drawElements(context, mode, count, type, indices);
}

void glDrawRangeElements_compat_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                     GLenum type, const void* indices) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && start > end) return refuse(context, kGLInvalidValue);
    flushPendingVertices(context);
    drawRangeElements(context, mode, start, end, count, type, indices);
}

void glDrawRangeElementsBaseVertex_compat_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                               GLenum type, const void* indices, GLint basevertex) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && start > end) return refuse(context, kGLInvalidValue);
    flushPendingVertices(context);
    const GLint first = GLint(start);
    const GLsizei length = GLsizei(end - start + 1);
    setDrawRange(context, &first, &length);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
    // The pair points into this frame: nothing may read it after the call.
    setDrawRange(context, nullptr, nullptr);
}

void glMultiDrawArrays_compat_body(GLContext* context, GLenum mode, const GLint* first, const GLsizei* count,
                                   GLsizei drawcount) {
    if (insideBeginEnd(context) || !drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawArraysCommon(context, mode, first, count, drawcount, 1, 0);
}

void glMultiDrawElements_compat_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                     const void* const* indices, GLsizei drawcount) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawElementsCommon(context, mode, count, type, indices, drawcount, 1, nullptr, 0);
}

void glMultiDrawElementsBaseVertex_compat_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                               const void* const* indices, GLsizei drawcount, const GLint* basevertex) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawElementsCommon(context, mode, count, type, indices, drawcount, 1, basevertex, 0);
}

void glDrawArraysInstancedARB_compat_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                          GLsizei instancecount) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    drawArraysCommon(context, mode, &first, &count, 1, instancecount, 0);
}

void glDrawElementsInstancedARB_compat_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                            const void* indices, GLsizei instancecount) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    flushPendingVertices(context);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, nullptr, 0);
}

void glDrawElementsBaseVertex_compat_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                          const void* indices, GLint basevertex) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    flushPendingVertices(context);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
}

void glDrawElementsInstancedBaseVertex_compat_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                   const void* indices, GLsizei instancecount, GLint basevertex) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    flushPendingVertices(context);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, 0);
}

void glDrawArraysInstancedBaseInstance_compat_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                                   GLsizei instancecount, GLuint baseinstance) {
    if (insideBeginEnd(context) || !drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawArraysCommon(context, mode, &first, &count, 1, instancecount, baseinstance);
}

void glDrawElementsInstancedBaseInstance_compat_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                     const void* indices, GLsizei instancecount, GLuint baseinstance) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, nullptr, baseinstance);
}

void glDrawElementsInstancedBaseVertexBaseInstance_compat_body(GLContext* context, GLenum mode, GLsizei count,
                                                               GLenum type, const void* indices, GLsizei instancecount,
                                                               GLint basevertex, GLuint baseinstance) {
    if (insideBeginEnd(context)) return;
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, baseinstance);
}

void glDrawArraysIndirect_compat_body(GLContext* context, GLenum mode, const void* indirect) {
    if (insideBeginEnd(context) || !drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawArraysIndirect(context, mode, indirect, 1, 0, false);
}

void glDrawElementsIndirect_compat_body(GLContext* context, GLenum mode, GLenum type, const void* indirect) {
    if (insideBeginEnd(context) || !drawPrepareMode(context, mode)) return;
    flushPendingVertices(context);
    drawElementsIndirect(context, mode, type, indirect, 1, 0, false);
}

void glMultiDrawArraysIndirect_compat_body(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount,
                                           GLsizei stride) {
    if (insideBeginEnd(context) || !multiIndirectAccepted(context, drawcount, stride)) return;
    flushPendingVertices(context);
    multiDrawArraysIndirect(context, mode, indirect, drawcount, stride);
}

void glMultiDrawElementsIndirect_compat_body(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                             GLsizei drawcount, GLsizei stride) {
    if (insideBeginEnd(context) || !multiIndirectAccepted(context, drawcount, stride)) return;
    flushPendingVertices(context);
    multiDrawElementsIndirect(context, mode, type, indirect, drawcount, stride);
}

void glMultiDrawArraysIndirectCount_compat_body(GLContext* context, GLenum mode, const void* indirect,
                                                GLintptr drawcount, GLsizei maxdrawcount, GLsizei stride) {
    if (insideBeginEnd(context) || !indirectCountAccepted(context, drawcount, maxdrawcount, stride)) return;
    flushPendingVertices(context);
    multiDrawArraysIndirectCount(context, mode, indirect, drawcount, maxdrawcount, stride);
}

void glMultiDrawElementsIndirectCount_compat_body(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                                  GLintptr drawcount, GLsizei maxdrawcount, GLsizei stride) {
    if (insideBeginEnd(context) || !indirectCountAccepted(context, drawcount, maxdrawcount, stride)) return;
    flushPendingVertices(context);
    multiDrawElementsIndirectCount(context, mode, type, indirect, drawcount, maxdrawcount, stride);
}

void glPrimitiveRestartIndex_compat_body(GLContext* context, GLuint index) {
    if (!insideBeginEnd(context)) primitiveRestartIndex(context, index);
}

void glLockArraysEXT_compat_body(GLContext* context, GLint first, GLsizei count) {
    if (!insideBeginEnd(context)) lockArrays(context, first, count);
}

void glUnlockArraysEXT_compat_body(GLContext* context) {
    if (!insideBeginEnd(context)) unlockArrays(context);
}

// Works between glBegin and glEnd (it issues a vertex there) and flushes
// nothing: it adds to the pending vertices.
void glArrayElement_compat_body(GLContext* context, GLint i) { arrayElement(context, i); }

// The core entries' checks and stores, refused between glBegin and glEnd.
void glPatchParameteri_compat_body(GLContext* context, GLenum pname, GLint value) {
    if (!insideBeginEnd(context)) glPatchParameteri_core_body(context, pname, value);
}

void glPatchParameterfv_compat_body(GLContext* context, GLenum pname, const GLfloat* values) {
    if (!insideBeginEnd(context)) glPatchParameterfv_core_body(context, pname, values);
}
