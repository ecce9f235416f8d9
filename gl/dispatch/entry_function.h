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
        // The fixed-distance lookup inline; any other goes out of line, so
        // that this path keeps no stack frame for it.
        const intptr_t offset = glapiContextOffset;
        if (__builtin_expect(offset == 0, 0)) return callLookingUp(args...);
        GLContext* context = glapiContextAt(offset);
        if (__builtin_expect(context == nullptr, 0)) return Result();
        return Body(context, args...);
    }

private:
    __attribute__((noinline, cold)) static Result callLookingUp(Args... args) {
        GLContext* context = glapiCurrentContext();
        if (context == nullptr) return Result();
        return Body(context, args...);
    }
};

template <auto Body>
inline constexpr auto glEntry = &GLEntryFunction_<Body>::call;

// The entry function of an entry on the hottest paths. It is reached only
// with a current context: through the entry points, which found one before
// they read the slot, and through the driver's own calls and display-list
// replay, which run inside a command. So where the fixed-distance lookup
// serves it does not test the context; the other lookups keep the test.
template <auto Body>
struct GLHotEntryFunction_;

template <typename Result, typename... Args, Result (*Body)(GLContext*, Args...)>
struct GLHotEntryFunction_<Body> {
    static Result call(Args... args) {
        const intptr_t offset = glapiContextOffset;
        if (__builtin_expect(offset == 0, 0)) return callLookingUp(args...);
        return Body(glapiContextAt(offset), args...);
    }

private:
    __attribute__((noinline, cold)) static Result callLookingUp(Args... args) {
        GLContext* context = glapiCurrentContext();
        if (context == nullptr) return Result();
        return Body(context, args...);
    }
};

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
#define GL_HOT_ENTRY_FUNCTION(command, entry)                 \
    GLEntryBody<glsig::command> entry##_body;                 \
    extern template struct GLHotEntryFunction_<entry##_body>; \
    inline constexpr glsig::command* entry = &GLHotEntryFunction_<entry##_body>::call
#define GL_HOT_ENTRY_FUNCTION_MADE_HERE(entry) template struct GLHotEntryFunction_<entry##_body>
