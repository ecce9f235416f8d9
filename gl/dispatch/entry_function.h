// Entry functions that receive the current context. The body of an entry is
// written with the context as its first parameter and the command's own
// parameters after it; `glEntry<body>` is the function with the command's
// exact signature that goes into the dispatch slots: it looks the context up
// once, from the same thread-local the entry point read, and hands it on.
//
//     // header
//     GL_ENTRY_FUNCTION(glViewport, glViewport_core);
//     // source
//     void glViewport_core_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height) { ... }
//     // template
//     put(table, glslot::glViewport, glViewport_core);
#pragma once

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/dispatch_signatures.h"

template <typename Signature>
struct GLEntryBodyOf_;

template <typename Result, typename... Args>
struct GLEntryBodyOf_<Result(Args...)> {
    using type = Result(GLContext*, Args...);
};

// The type of the body of an entry of signature `Signature`.
template <typename Signature>
using GLEntryBody = typename GLEntryBodyOf_<Signature>::type;

template <auto Body>
struct GLEntryFunction_;

// Without a current context (a driver call made outside any context) the
// command has no effect and returns zero.
template <typename Result, typename... Args, Result (*Body)(GLContext*, Args...)>
struct GLEntryFunction_<Body> {
    static Result call(Args... args) {
        GLContext* context = glapiCurrentContext();
        if (__builtin_expect(context == nullptr, 0)) return Result();
        return Body(context, args...);
    }
};

template <auto Body>
inline constexpr auto glEntry = &GLEntryFunction_<Body>::call;

// Declares `entry`, the entry function of `command`, and its body
// `entry_body`, which the source file defines. `entry` is a constant
// function pointer: call it, store it (no `&`), compare it.
#define GL_ENTRY_FUNCTION(command, entry)     \
    GLEntryBody<glsig::command> entry##_body; \
    inline constexpr glsig::command* entry = glEntry<entry##_body>

// An entry on the hottest paths has its entry function made in its body's
// own unit, where the compiler builds the body (and what that unit can see
// of the setter) into the function the slots hold, instead of jumping on to
// it. The header declares it with GL_HOT_ENTRY_FUNCTION; the body's source
// names it once, after the body, with GL_HOT_ENTRY_FUNCTION_MADE_HERE. No
// other unit makes a copy, so a missing second line fails at link time.
#define GL_HOT_ENTRY_FUNCTION(command, entry)              \
    GLEntryBody<glsig::command> entry##_body;              \
    extern template struct GLEntryFunction_<entry##_body>; \
    inline constexpr glsig::command* entry = glEntry<entry##_body>
#define GL_HOT_ENTRY_FUNCTION_MADE_HERE(entry) template struct GLEntryFunction_<entry##_body>
