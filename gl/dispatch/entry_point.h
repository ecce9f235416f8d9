// The entry point of one dispatch slot: what the GL dispatch library calls for
// every name of the slot's command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/dispatch/gl_entry_point_table.h"
#include "gl/dri/gl_context.h"

constexpr size_t kContextDispatchOffsetAt = offsetof(GLContext, dispatch) + offsetof(ContextDispatch, dispatchOffset);

// Finds the calling thread's current context and passes the call, arguments
// untouched, to the entry function in slot `Slot` of the context's active
// copy. The lookup is made afresh on every call, so a switch of the active
// copy or a patched slot takes effect at the very next call. It reads the
// dispatch library's thread-local directly (current_context.h), as the entry
// function does after it. No test for a missing context: the screen's table
// is installed only while one is current.
template <int Slot, typename Signature>
struct GLEntryPoint_;

template <int Slot, typename Result, typename... Args>
struct GLEntryPoint_<Slot, Result(Args...)> {
    static_assert(Slot >= 0 && Slot < kDispatchSlotCount, "slot out of range");

    static Result call(Args... args) {
        const char* context = reinterpret_cast<const char*>(glapiCurrentContext());
        const uint32_t offset = *reinterpret_cast<const uint32_t*>(context + kContextDispatchOffsetAt);
        const DispatchEntry entry =
            *reinterpret_cast<const DispatchEntry*>(context + offset + size_t(Slot) * sizeof(DispatchEntry));
        return reinterpret_cast<Result (*)(Args...)>(entry)(args...);
    }
};
