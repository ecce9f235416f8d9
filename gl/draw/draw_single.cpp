// The single draws: their arguments go to the common paths as one-element
// arrays, with the draw's index range in the DrawCallRecord for the length
// of the call; and the dispatch-table forms the driver's own draws call.
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/draw/draw_commands.h"

void setDrawRange(GLContext* context, const GLint* firsts, const GLsizei* counts) {
    context->drawCall.firsts = firsts;
    context->drawCall.vertexCounts = counts;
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

void drawArraysGeneric(GLenum mode, GLint first, GLsizei count) {
    GLContext* context = glCurrentContext();
    if (!context) return;
    if (context->beginEnd == kBeginEndInside) return glRecordErrorIn(context, kGLInvalidOperation);
    drawArrays(context, mode, first, count);
}

void drawElementsGenericNoCheck(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (GLContext* context = glCurrentContext()) drawElements(context, mode, count, type, indices);
}
