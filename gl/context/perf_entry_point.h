// The performance-event entry point of one dispatch slot: what the GL
// dispatch library calls for the slot's names when performance-event mode is
// on. It brackets the plain entry point's jump with a begin and an end event.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/services/svc_perf.h"
#include "gl/dispatch/current_context.h"
#include "gl/context/entry_point.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"

// The render-node descriptor of the device the context's screen opened.
inline int perfEventDevice(const GLContext* context) { return context->services.device->core.fd; }

// Sends begin code `Code` through the device of the context current at the
// call, calls the slot's entry function of the active copy exactly as the
// plain entry point does (which looks the context up again), then sends
// `Code` + 1
// through the same device and returns the command's result whole. No test for
// a missing context, as for the plain entry points.
template <int Slot, uint32_t Code, typename Signature>
struct PerfGLEntryPoint_;

template <int Slot, uint32_t Code, typename Result, typename... Args>
struct PerfGLEntryPoint_<Slot, Code, Result(Args...)> {
    static_assert(Code % 2 == 0 && Code >= 0x2000 && Code <= 0x2A44, "an even begin code of the GL range");

    static Result call(Args... args) {
        const GLContext* eventContext = glapiCurrentContext();
        svcSendCommonPerfEvent(perfEventDevice(eventContext), Code);
        if constexpr (std::is_void_v<Result>) {
            GLEntryPoint_<Slot, Result(Args...)>::call(args...);
            svcSendCommonPerfEvent(perfEventDevice(eventContext), Code + 1);
        } else {
            Result result = GLEntryPoint_<Slot, Result(Args...)>::call(args...);
            svcSendCommonPerfEvent(perfEventDevice(eventContext), Code + 1);
            return result;
        }
    }
};
