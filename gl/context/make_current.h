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

// The driver record's MakeCurrent and UnbindContext. MakeCurrent needs both
// drawables or neither; with exactly one it refuses and changes nothing.
bool driMakeCurrent(__DRIcontext* context, __DRIdrawable* draw, __DRIdrawable* read);
bool driUnbindContext(__DRIcontext* context);

// The context operations behind them.
bool ctxMakeCurrent(GLContext* context, void** immediateBuffers);
bool ctxLoseCurrent(GLContext* context, void** immediateBuffers);
void ctxBindDrawables(GLContext* context, DrawableRecord* draw, DrawableRecord* read);
// Whether the context draws to a window-system drawable: false without a
// current binding and for the screen's stand-in of a make-current without
// drawables.
bool ctxHasDrawDrawable(const GLContext* context);
void ctxUnbindDrawables(GLContext* context);
// May be called from any thread: the event word is atomic.
void ctxPostEvent(GLContext* context, uint32_t bits, uint32_t argument);
// Runs the pending events on the owning thread (make-current, before
// clears and draws, lose-current).
void ctxProcessEvents(GLContext* context);
void ctxSetVertexCacheOff(GLContext* context, int32_t flag);
void ctxDrawableConfigChanged(GLContext* context);
void ctxFlushVertices(GLContext* context);

// "DRI2_Flush".
void driFlush(__DRIdrawable* drawable);
// The driver record's SwapBuffers: flushes the drawable's context (when it
// draws into it) and presents the back buffer.
void driSwapBuffers(__DRIdrawable* drawable);
void driInvalidate(__DRIdrawable* drawable);
void driFlushWithFlags(__DRIcontext* context, __DRIdrawable* drawable, unsigned flags, int throttleReason);

// The screen's drawable for make-current without drawables (made on first
// use); freed with the screen.
DrawableRecord* driScreenDummyDrawable(__DRIscreen* screen);
void driFreeScreenDummyDrawable(struct DriScreen* screen);
