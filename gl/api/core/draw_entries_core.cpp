// Core entries of the draw and compute-dispatch commands. They test little
// themselves: mode range, counts, index type, mapped buffers, the vertex
// array object, the framebuffer, the program and most indirect-buffer rules
// are the draw path's. What they do test is how each command treats the
// legacy modes (quads, quad strips, polygons), range order, strides and the
// indirect buffers the draw path does not look at.
//
// The legacy modes meet four rules. glDrawArrays passes them while the
// compatibility flag is set (every context creation sets it), whatever the
// gate; glDrawElements and glDrawRangeElements refuse them while checks are
// on; the base-vertex, base-instance and single indirect forms refuse them
// always, before any other test; the other forms leave them to the draw
// path, which refuses only modes above GL_PATCHES.
#include "gl/api/core/core_entries.h"
#include "gl/api/core/entry_frame.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/draw_commands.h"
#include "gl/api/indirect_draw_rules.h"
#include "gl/objects/buffer_object.h"
#include "gl/state/state_setters.h"

namespace {

constexpr GLenum kFirstLegacyMode = GL_QUADS;

bool legacyMode(GLenum mode) { return mode - kFirstLegacyMode <= GL_POLYGON - kFirstLegacyMode; }

bool compatibilityFlag(const GLContext* context) { return extIsEnabled(context, "GL_ARB_compatibility") != 0; }

}  // namespace

void glDrawArrays_core_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    if (legacyMode(mode) && !compatibilityFlag(context)) return refuse(context, kGLInvalidEnum);
    drawArrays(context, mode, first, count);
}

void glDrawElements_core_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (entryChecks(context) && legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    drawElements(context, mode, count, type, indices);
}

void glDrawRangeElements_core_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                   GLenum type, const void* indices) {
    if (entryChecks(context)) {
        if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
        if (start > end) return refuse(context, kGLInvalidValue);
    }
    drawRangeElements(context, mode, start, end, count, type, indices);
}

void glDrawArraysInstanced_core_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                     GLsizei instancecount) {
    drawArraysCommon(context, mode, &first, &count, 1, instancecount, 0);
}

void glDrawElementsInstanced_core_body(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices,
                                       GLsizei instancecount) {
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, nullptr, 0);
}

void glMultiDrawArrays_core_body(GLContext* context, GLenum mode, const GLint* first, const GLsizei* count,
                                 GLsizei drawcount) {
    if (!drawPrepareMode(context, mode)) return;
    drawArraysCommon(context, mode, first, count, drawcount, 1, 0);
}

void glMultiDrawElements_core_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                   const void* const* indices, GLsizei drawcount) {
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, count, type, indices, drawcount, 1, nullptr, 0);
}

void glDrawElementsBaseVertex_core_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                        const void* indices, GLint basevertex) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
}

void glDrawRangeElementsBaseVertex_core_body(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count,
                                             GLenum type, const void* indices, GLint basevertex) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    const GLint first = GLint(start);
    const GLsizei length = GLsizei(end - start + 1);
    if (entryChecks(context) && start > end) return refuse(context, kGLInvalidValue);
    setDrawRange(context, &first, &length);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, &basevertex, 0);
    // The pair points into this frame: nothing may read it after the call.
    setDrawRange(context, nullptr, nullptr);
}

void glDrawElementsInstancedBaseVertex_core_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                 const void* indices, GLsizei instancecount, GLint basevertex) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, 0);
}

void glMultiDrawElementsBaseVertex_core_body(GLContext* context, GLenum mode, const GLsizei* count, GLenum type,
                                             const void* const* indices, GLsizei drawcount, const GLint* basevertex) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, count, type, indices, drawcount, 1, basevertex, 0);
}

void glDrawArraysInstancedBaseInstance_core_body(GLContext* context, GLenum mode, GLint first, GLsizei count,
                                                 GLsizei instancecount, GLuint baseinstance) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    if (!drawPrepareMode(context, mode)) return;
    drawArraysCommon(context, mode, &first, &count, 1, instancecount, baseinstance);
}

void glDrawElementsInstancedBaseInstance_core_body(GLContext* context, GLenum mode, GLsizei count, GLenum type,
                                                   const void* indices, GLsizei instancecount, GLuint baseinstance) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, nullptr, baseinstance);
}

void glDrawElementsInstancedBaseVertexBaseInstance_core_body(GLContext* context, GLenum mode, GLsizei count,
                                                             GLenum type, const void* indices, GLsizei instancecount,
                                                             GLint basevertex, GLuint baseinstance) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    setDrawRange(context, nullptr, nullptr);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsCommon(context, mode, &count, type, &indices, 1, instancecount, &basevertex, baseinstance);
}

void glDrawArraysIndirect_core_body(GLContext* context, GLenum mode, const void* indirect) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    if (!drawPrepareMode(context, mode)) return;
    drawArraysIndirect(context, mode, indirect, 1, 0, false);
}

void glDrawElementsIndirect_core_body(GLContext* context, GLenum mode, GLenum type, const void* indirect) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    if (!drawPrepareMode(context, mode)) return;
    drawElementsIndirect(context, mode, type, indirect, 1, 0, false);
}

void glMultiDrawArraysIndirect_core_body(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount,
                                         GLsizei stride) {
    if (!multiIndirectAccepted(context, drawcount, stride)) return;
    multiDrawArraysIndirect(context, mode, indirect, drawcount, stride);
}

void glMultiDrawElementsIndirect_core_body(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                           GLsizei drawcount, GLsizei stride) {
    if (!multiIndirectAccepted(context, drawcount, stride)) return;
    multiDrawElementsIndirect(context, mode, type, indirect, drawcount, stride);
}

void glMultiDrawArraysIndirectCount_core_body(GLContext* context, GLenum mode, const void* indirect, GLintptr drawcount,
                                              GLsizei maxdrawcount, GLsizei stride) {
    if (!indirectCountAccepted(context, drawcount, maxdrawcount, stride)) return;
    multiDrawArraysIndirectCount(context, mode, indirect, drawcount, maxdrawcount, stride);
}

void glMultiDrawElementsIndirectCount_core_body(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                                GLintptr drawcount, GLsizei maxdrawcount, GLsizei stride) {
    if (!indirectCountAccepted(context, drawcount, maxdrawcount, stride)) return;
    multiDrawElementsIndirectCount(context, mode, type, indirect, drawcount, maxdrawcount, stride);
}

void glDispatchCompute_core_body(GLContext* context, GLuint x, GLuint y, GLuint z) {
    if (entryChecks(context)) {
        const GLLimits& limits = context->limits;
        if (x > limits.maxComputeWorkGroupCountX || y > limits.maxComputeWorkGroupCountY ||
            z > limits.maxComputeWorkGroupCountZ)
            return refuse(context, kGLInvalidValue);
    }
    dispatchCompute(context, x, y, z);
}

// The 12-byte command at indirect must lie wholly inside the bound buffer:
// compared as indirect > size - 12, which cannot overflow.
void glDispatchComputeIndirect_core_body(GLContext* context, GLintptr indirect) {
    BufferObject* buffer = boundBuffer(context, kBufferDispatchIndirect);
    if (entryChecks(context)) {
        if (!buffer) return refuse(context, kGLInvalidOperation);
        if (indirect < 0 || indirect % 4 != 0) return refuse(context, kGLInvalidValue);
        if (indirect > buffer->size - 12) return refuse(context, kGLInvalidOperation);
    }
    dispatchComputeIndirect(context, indirect, buffer, indirect);
}

void glPrimitiveRestartIndex_core_body(GLContext* context, GLuint index) { primitiveRestartIndex(context, index); }

void glProvokingVertex_core_body(GLContext* context, GLenum mode) {
    if (entryChecks(context) && mode != GL_FIRST_VERTEX_CONVENTION && mode != GL_LAST_VERTEX_CONVENTION)
        return refuse(context, kGLInvalidEnum);
    implProvokingVertex(context, mode);
}
