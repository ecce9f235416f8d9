// The entry point of one dispatch slot: what the GL dispatch library calls for
// every name of the slot's command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/dispatch/current_context.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/dispatch/gl_entry_point_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/in_place_entries.h"

constexpr size_t kContextDispatchOffsetAt = offsetof(GLContext, dispatch) + offsetof(ContextDispatch, dispatchOffset);
constexpr size_t kContextCallSerialAt = offsetof(GLContext, callSerial);

// Finds the calling thread's current context and passes the call, arguments
// untouched, to the entry function in slot `Slot` of the context's active
// copy. The lookup is made afresh on every call, so a switch of the active
// copy or a patched slot takes effect at the very next call. It reads the
// dispatch library's thread-local directly (current_context.h), as the entry
// function does after it. No test for a missing context: the screen's table
// is installed only while one is current. Every call jumped to counts itself
// in the context's call serial, which the draw path reads to know that no
// other command came between two draws. The few entry functions
// in_place_entries.h names have their work done here when the slot holds
// them, with the context this lookup found, instead of being jumped to; that
// work (the clear colour's store and mark, the error taken) changes nothing
// a draw reads, so it is not counted, and a draw after it may still replay.
template <int Slot, typename Signature>
struct GLEntryPoint_;

template <int Slot, typename Result, typename... Args>
struct GLEntryPoint_<Slot, Result(Args...)> {
    static_assert(Slot >= 0 && Slot < kDispatchSlotCount, "slot out of range");

    // An entry point that does work in place starts a cache line, so that
    // its whole common path is fetched in as few blocks as the code allows.
    __attribute__((aligned(GLInPlaceEntry<Slot>::kKnown ? 64 : 16))) static Result call(Args... args) {
        // The fixed-distance lookup inline; any other goes out of line, so
        // that this path keeps no stack frame for it.
        const intptr_t offset = glapiContextOffset;
        if (__builtin_expect(offset == 0, 0)) return callLookingUp(args...);
        return pass(glapiContextAt(offset), args...);
    }

private:
    __attribute__((always_inline)) static Result pass(GLContext* current, Args... args) {
        char* context = reinterpret_cast<char*>(current);
        const uint32_t offset = *reinterpret_cast<const uint32_t*>(context + kContextDispatchOffsetAt);
        const DispatchEntry entry =
            *reinterpret_cast<const DispatchEntry*>(context + offset + size_t(Slot) * sizeof(DispatchEntry));
        if constexpr (GLInPlaceEntry<Slot>::kKnown) {
            if (__builtin_expect(entry == GLInPlaceEntry<Slot>::entry(), 1))
                return GLInPlaceEntry<Slot>::work(current, args...);
        }
        ++*reinterpret_cast<uint64_t*>(context + kContextCallSerialAt);
        return reinterpret_cast<Result (*)(Args...)>(entry)(args...);
    }

    __attribute__((noinline, cold)) static Result callLookingUp(Args... args) {
        return pass(glapiCurrentContext(), args...);
    }
};
