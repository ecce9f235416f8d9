// GL error recording. A context keeps the first error since the last
// glGetError; an entry function checks its arguments only when the context
// asks for it.
#pragma once

#include <cstdint>

#include "gl/dispatch/current_context.h"
#include "gl/context/gl_context.h"

enum : uint32_t {
    kGLNoError = 0,
    kGLInvalidEnum = 0x500,
    kGLInvalidValue = 0x501,
    kGLInvalidOperation = 0x502,
    kGLStackOverflow = 0x503,
    kGLStackUnderflow = 0x504,
    kGLOutOfMemory = 0x505,
    kGLInvalidFramebufferOperation = 0x506,
};

// Records code in the calling thread's current context unless an error is
// already pending; does nothing without a current context.
void glRecordError(uint32_t code);
// Records code in the given context unless an error is already pending.
void glRecordErrorIn(GLContext* context, uint32_t code);
// The pending error of the context, which is then cleared. This and the
// argument test below are inline: one is the whole of glGetError, the other
// the first question of every checking entry, and a call costs more than
// either.
inline uint32_t glTakeError(GLContext* context) {
    const uint32_t code = context->pendingError;
    context->pendingError = kGLNoError;
    return code;
}
// The whole of glGetError: between glBegin and glEnd (compatibility
// contexts) the query is itself an error, answers 0 and leaves
// GL_INVALID_OPERATION pending, or the error already pending; elsewhere the
// pending error taken.
inline uint32_t glTakeErrorOutsideBeginEnd(GLContext* context) {
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return kGLNoError;
    }
    return glTakeError(context);
}
// Whether entry functions of the context check their arguments.
inline bool glChecksArguments(const GLContext* context) {
    return context->validateArguments && !(context->contextFlags & kCtxFlagNoError);
}
// The calling thread's current context, from the dispatch library; null when
// none is current or the library is not bound. Entry functions receive the
// context instead (gl/dispatch/entry_function.h).
inline GLContext* glCurrentContext() { return glapiCurrentContext(); }
