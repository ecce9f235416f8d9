// Binding a context to a thread and to its drawables, releasing it, the
// events other threads post to a context, and the loader's flush
// operations.
#pragma once

#include <cstdint>

#include "gl/context/dri_records.h"

struct GLContext;
struct DrawableRecord;

// Pending event bits of a context.
enum : uint32_t {
    kEventRevalidate = 0x1,
    kEventDiscard = 0x2,
    kEventNotify = 0x4,
    kEventFrameEnd = 0x8,
    kEventResized = 0x80,
    kEventBuffersChanged = 0x100,
    kEventMultiThreaded = 0x80000000u,
};

// Status bit of a front-buffer flush in progress.
constexpr uint32_t kFlushDrawable = 0x1;
constexpr uint32_t kFlushContext = 0x2;

void ctxFlushVertices(GLContext* context);
