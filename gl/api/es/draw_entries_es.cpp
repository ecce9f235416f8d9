#include "gl/api/es/draw_entries_es.h"

#include "gl/api/core/entry_frame.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/buffer_object.h"

namespace {

// A buffer bound at the point and mapped: an indirect command may not read
// it.
bool mappedAt(GLContext* context, uint32_t kind) {
    const BufferObject* buffer = boundBuffer(context, kind);
    return buffer && buffer->mapped;
}

}  // namespace

void glDrawRangeElements_es2_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                  const void* indices) {
    if (entryChecks(context) && end < start) return refuse(context, kGLInvalidValue);
    drawRangeElements(context, mode, start, end, count, type, indices);
}

void glDrawElementsBaseVertex_es2_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices,
                                       GLint basevertex) {
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
}

void glDrawRangeElementsBaseVertex_es2_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                            GLenum type, const void* indices, GLint basevertex) {
    const GLint first = GLint(start);
    const GLsizei length = GLsizei(end - start + 1);
    if (entryChecks(context) && end < start) return refuse(context, kGLInvalidValue);
    setDrawRange(context, &first, &length);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
    // The pair points into this frame: nothing may read it after the call.
    setDrawRange(context, nullptr, nullptr);
}

void glDrawElementsInstancedBaseVertex_es2_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                const void* indices, GLsizei instancecount, GLint basevertex) {
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, 0);
}

void glMultiDrawElementsBaseVertex_es2_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                            const void* const* indices, GLsizei drawcount, const GLint* basevertex) {
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, count, type, indices, drawcount, 1, basevertex, 0);
}

void glDrawArraysInstancedBaseInstance_es2_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                                GLsizei instancecount, GLuint baseinstance) {
    if (!drawPrepareMode(context, mode)) return;
    drawArraysCommon(context, mode, &first, &count, 1, instancecount, baseinstance);
}

void glDrawElementsInstancedBaseInstance_es2_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                  const void* indices, GLsizei instancecount, GLuint baseinstance) {
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, nullptr, baseinstance);
}

void glDrawElementsInstancedBaseVertexBaseInstance_es2_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                            const void* indices, GLsizei instancecount,
                                                            GLint basevertex, GLuint baseinstance) {
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, baseinstance);
}

void glDrawArraysIndirect_es2_body(GLContext* context, GLenum mode, const void* indirect) {
    if (entryChecks(context) && mappedAt(context, kBufferDrawIndirect)) return refuse(context, kGLInvalidOperation);
    if (!drawPrepareMode(context, mode)) return;
    drawArraysIndirect(context, mode, indirect, 1, 0, false);
}

void glDrawElementsIndirect_es2_body(GLContext* context, GLenum mode, GLenum type, const void* indirect) {
    if (entryChecks(context) && mappedAt(context, kBufferDrawIndirect)) return refuse(context, kGLInvalidOperation);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsIndirect(context, mode, type, indirect, 1, 0, false);
}

// The three group counts at indirect must lie wholly inside the bound
// buffer: compared as indirect > size - 12, which cannot overflow.
void glDispatchComputeIndirect_es2_body(GLContext* context, GLintptr indirect) {
    BufferObject* buffer = boundBuffer(context, kBufferDispatchIndirect);
    if (entryChecks(context)) {
        if (buffer && buffer->mapped) return refuse(context, kGLInvalidOperation);
        if (!buffer) return refuse(context, kGLInvalidOperation);
        if (indirect < 0 || indirect % 4 != 0) return refuse(context, kGLInvalidValue);
        if (indirect > buffer->size - 12) return refuse(context, kGLInvalidOperation);
    }
    dispatchComputeIndirect(context, indirect, buffer, indirect);
}

void glPrimitiveBoundingBox_es2_body(GLContext* context, GLfloat minX, GLfloat minY, GLfloat minZ, GLfloat minW,
                                     GLfloat maxX, GLfloat maxY, GLfloat maxZ, GLfloat maxW) {
    primitiveBoundingBox(context, minX, minY, minZ, minW, maxX, maxY, maxZ, maxW);
}
