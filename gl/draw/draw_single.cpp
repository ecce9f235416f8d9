// The single draws: their arguments go to the common paths as one-element
// arrays, with the draw-in-progress pair of the vertex-array state set for
// the length of the call.
#include "gl/dri/gl_context.h"
#include "gl/draw/draw_commands.h"
#include "gl/draw/vertex_array.h"

void setDrawRange(GLContext* context, const GLint* firsts, const GLsizei* counts) {
    if (VertexArrayState* state = context->modules.vertexArrays) {
        state->drawFirsts = firsts;
        state->drawCounts = counts;
    }
}

void drawArrays(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    drawArraysCommon(context, mode, &first, &count, 1, 1, 0);
}

void drawElements(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices) {
    setDrawRange(context, nullptr, nullptr);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, nullptr, 0);
}

void drawRangeElements(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                       const void* indices) {
    const GLint first = GLint(start);
    const GLsizei length = GLsizei(end - start + 1);
    setDrawRange(context, &first, &length);
    drawElementsCommon(context, mode, &count, type, &indices, 1, 1, nullptr, 0);
    // The two point into this frame: nothing may read them after it.
    setDrawRange(context, nullptr, nullptr);
}
