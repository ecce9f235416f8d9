// The calling thread's current context, read straight from the dispatch
// library's thread-local variable: the lookup every entry point and entry
// function makes, a couple of loads with no call into the library.
#pragma once

#include <cstdint>

struct GLContext;

// Where the library keeps the variable in its static thread-local block
// (its module is marked for static TLS, as Debian's libglapi is), the
// variable sits at this one distance from every thread's thread pointer;
// 0 otherwise. Set by glapiBindContext. Hidden in the declaration too, so
// that every lookup reads it with one load relative to the code, instead of
// fetching its address first as for a variable another module might define.
extern intptr_t glapiContextOffset __attribute__((visibility("hidden")));

// This thread's address of the library's current-context variable, found on
// the thread's first lookup (or when the thread binds the library); null
// until then and whenever the library does not export the variable.
// Initial-exec so that reading it needs no call.
extern __thread void** glapiThreadContextSlot __attribute__((tls_model("initial-exec")));

// The lookup when the variable has no fixed distance and this thread has no
// slot yet: finds the slot, or falls back on the library's
// _glapi_get_context when the variable is not exported.
GLContext* glapiCurrentContextSlow();

// The lookup where the variable lies at a fixed distance from the thread
// pointer: `offset` is glapiContextOffset, not zero. Two loads, as the
// library's own code reads the variable.
__attribute__((always_inline)) inline GLContext* glapiContextAt(intptr_t offset) {
    return *reinterpret_cast<GLContext* const*>(static_cast<char*>(__builtin_thread_pointer()) + offset);
}

// Always inlined: the generated units instantiate an entry point for every
// slot, and past the compiler's growth limit for one unit a plain inline
// function becomes a call that spills the command's arguments around it.
__attribute__((always_inline)) inline GLContext* glapiCurrentContext() {
    if (const intptr_t offset = glapiContextOffset; __builtin_expect(offset != 0, 1)) return glapiContextAt(offset);
    if (void** slot = glapiThreadContextSlot; __builtin_expect(slot != nullptr, 1))
        return static_cast<GLContext*>(*slot);
    return glapiCurrentContextSlow();
}

// Points the lookup at a loaded dispatch library (null: the process's global
// scope) and its _glapi_get_context. Called once, before any entry point is
// registered; a later call must name the same library, since threads keep
// the slot they found.
void glapiBindContext(void* library, void* (*getContext)(void));
