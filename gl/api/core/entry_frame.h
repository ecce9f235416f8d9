// The frame every core-profile entry function follows. The entry function
// that goes into the slots (`GL_ENTRY_FUNCTION`, gl/dispatch/entry_function.h)
// looks the calling thread's context up once and hands it to the entry's
// body; a call without a current context has no effect and returns zero (the
// core set is reached only through a current context's table, but the GL ES
// sets reuse core entries). The body then:
//
//  1. checks the arguments only while `entryChecks` says so: the context's
//     argument-checking byte is set and its no-error flag clear, read afresh
//     at every ask (a body checking in groups may ask again);
//  2. at the first failing check calls `refuse` (or `refuseWith` for a
//     command with a result, which then returns zero) and returns at once:
//     no implementation call, no state change, no flush of pending vertices;
//     the context keeps the first error until glGetError;
//  3. otherwise calls the implementation, context first.
//
// Checks a command makes whatever the gate are made outside `entryChecks`.
//
//     GL_ENTRY_FUNCTION(glViewport, glViewport_core);
//     void glViewport_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height) {
//         if (entryChecks(context) && (width < 0 || height < 0)) return refuse(context, kGLInvalidValue);
//         implViewport(context, x, y, width, height);
//     }
#pragma once

#include <cstdint>

#include "gl/dispatch/entry_function.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

inline bool entryChecks(const GLContext* context) { return glChecksArguments(context); }

inline void refuse(GLContext* context, uint32_t code) { glRecordErrorIn(context, code); }

// Commands not allowed between glBegin and glEnd: GL_INVALID_OPERATION
// there (true), nothing recorded elsewhere.
inline bool insideBeginEnd(GLContext* context) {
    if (context->beginEnd != kBeginEndInside) return false;
    refuse(context, kGLInvalidOperation);
    return true;
}

template <typename Result>
Result refuseWith(GLContext* context, uint32_t code) {
    refuse(context, code);
    return Result();
}

// The body of a command the core profile removed: GL_INVALID_OPERATION
// whether or not the context's checks are on. Such an entry fetches no
// context of its own (it is a plain function, not a GL_ENTRY_FUNCTION); the
// error recording finds the current one.
inline void refuseRemovedCommand() { glRecordError(kGLInvalidOperation); }
