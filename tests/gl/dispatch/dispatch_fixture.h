// A GL context made current through the real GL dispatch library
// (libglapi.so.0), with the driver's entry points registered and installed
// the way screen initialisation does it, and with recording functions in
// every slot of the context's active copy.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/entry_point.h"
#include "gl/dispatch/gl_entry_point_table.h"
#include "gl/context/gl_context.h"

// The dispatch library's functions the tests use.
struct GlapiLibrary {
    void* handle = nullptr;
    unsigned (*getDispatchTableSize)(void) = nullptr;
    int (*addDispatch)(const char* const*, const char*) = nullptr;
    void* (*getContext)(void) = nullptr;
    void (*setContext)(void*) = nullptr;
    void (*setDispatch)(void*) = nullptr;
    void* (*newNopTable)(unsigned) = nullptr;
    void* (*getProcAddress)(const char*) = nullptr;
    int (*getProcOffset)(const char*) = nullptr;

    static GlapiLibrary& get();
};

// Registration of every record of the GLEntryPointTable and the library table
// built from it, once per process as the driver does.
struct EntryRegistration {
    std::vector<int> offsets;           // one per record
    std::vector<std::string> newNames;  // names the library did not know before
    void** table = nullptr;             // the library's dispatch table with our entries

    static const EntryRegistration& get();
};

// The slot of every record, from its entry point.
int recordSlot(int record);

// Records the slot that a call reached.
extern int g_reachedSlot;

// Calls an entry-point function of slot `slot`'s signature with zero
// arguments.
void callWithSlotSignature(int slot, void* function);
// The same with every pointer argument pointing at `buffer` (values zero).
void callWithSlotSignature(int slot, void* function, void* buffer);

// The recording entry function of every slot.
DispatchEntry recordingEntry(int slot);

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Byte distance from the context to slot 0 of a copy.
    uint32_t offsetOf(const DispatchTable& copy) const {
        return uint32_t(reinterpret_cast<const char*>(&copy.slots[0]) - reinterpret_cast<const char*>(context_));
    }
    void* proc(const char* name) const { return GlapiLibrary::get().getProcAddress(name); }

    GLContext* context_ = nullptr;
};

// Captures the arguments of one call and answers with a chosen result.
template <int Slot, typename Signature>
struct Capture;

template <int Slot, typename Result, typename... Args>
struct Capture<Slot, Result(Args...)> {
    static inline std::tuple<Args...> args{};
    static inline Result result{};
    static Result call(Args... a) {
        args = std::make_tuple(a...);
        return result;
    }
};

template <int Slot, typename... Args>
struct Capture<Slot, void(Args...)> {
    static inline std::tuple<Args...> args{};
    static void call(Args... a) { args = std::make_tuple(a...); }
};
