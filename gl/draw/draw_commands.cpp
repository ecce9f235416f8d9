// The common, indirect and compute draw paths the entry functions reach.
// What lies behind them (array bindings, draw validation, the hardware draw)
// is not in yet: until it is, they have no effect and record nothing, and
// the mode prologue makes only its mode test.
#include "gl/draw/draw_commands.h"

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/draw/immediate_buffer.h"
#include "gl/draw/vertex_array.h"

namespace {
constexpr GLenum kLastMode = GL_PATCHES;
}

bool drawPrepareMode(GLContext* context, GLenum mode) {
    if (mode > kLastMode) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    if (context->drawPathsStale) {
        immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    return true;
}

void drawArraysCommon(GLContext*, GLenum, const GLint*, const GLsizei*, GLsizei, GLsizei, GLuint) {}

void drawArraysIndirect(GLContext*, GLenum, const void*, GLsizei, GLsizei, bool) {}

void drawElementsCommon(GLContext*, GLenum, const GLsizei*, GLenum, const void* const*, GLsizei, GLsizei, const GLint*,
                        GLuint) {}

void drawElementsIndirect(GLContext*, GLenum, GLenum, const void*, GLsizei, GLsizei, bool) {}

void multiDrawArraysIndirect(GLContext*, GLenum, const void*, GLsizei, GLsizei) {}

void multiDrawElementsIndirect(GLContext*, GLenum, GLenum, const void*, GLsizei, GLsizei) {}

void multiDrawArraysIndirectCount(GLContext*, GLenum, const void*, GLintptr, GLsizei, GLsizei) {}

void multiDrawElementsIndirectCount(GLContext*, GLenum, GLenum, const void*, GLintptr, GLsizei, GLsizei) {}

void dispatchCompute(GLContext*, GLuint, GLuint, GLuint) {}

void dispatchComputeIndirect(GLContext*, GLintptr, BufferObject*, GLintptr) {}

void primitiveRestartIndex(GLContext*, GLuint) {}

void unlockArrays(GLContext* context) {
    if (VertexArrayState* state = context->modules.vertexArrays) state->arraysLocked = 0;
}
