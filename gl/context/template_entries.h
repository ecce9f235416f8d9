// The entries the generated templates give whole families of slots, one
// instance per signature: each takes exactly the slot's arguments and returns
// the slot's result type.
#pragma once

#include <cstdint>

#include "gl/context/gl_error.h"

// An own entry that is not written yet: does nothing, records no error,
// prints nothing and returns zero.
template <typename Signature>
struct StandInEntry;
template <typename Result, typename... Args>
struct StandInEntry<Result(Args...)> {
    static Result call(Args...) { return Result(); }
};

// Returns at once (zero for the few commands with a result that a compile
// set leaves out of its lists).
template <typename Signature>
struct NoEffectEntry;
template <typename Result, typename... Args>
struct NoEffectEntry<Result(Args...)> {
    static Result call(Args...) { return Result(); }
};

// Returns the constant.
template <typename Signature, int64_t Value>
struct ConstantEntry;
template <typename Result, typename... Args, int64_t Value>
struct ConstantEntry<Result(Args...), Value> {
    static Result call(Args...) { return static_cast<Result>(Value); }
};

// Records GL_INVALID_OPERATION in the current context, whether or not
// argument checking is on.
template <typename Signature>
struct InvalidOperationEntry;
template <typename... Args>
struct InvalidOperationEntry<void(Args...)> {
    static void call(Args...) { glRecordError(kGLInvalidOperation); }
};

// The nameless slot: fetches the current context and does nothing else.
template <typename Signature>
struct FetchContextEntry;
template <>
struct FetchContextEntry<void()> {
    static void call() { (void)glCurrentContext(); }
};
