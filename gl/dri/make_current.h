// The loader face's operations on the records of gl/context/make_current.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/make_current.h"

// The driver record's MakeCurrent and UnbindContext. MakeCurrent needs both
// drawables or neither; with exactly one it refuses and changes nothing.
bool driMakeCurrent(__DRIcontext* context, __DRIdrawable* draw, __DRIdrawable* read);
bool driUnbindContext(__DRIcontext* context);

// The context operations behind them.
bool ctxMakeCurrent(GLContext* context, void** immediateBuffers);
bool ctxLoseCurrent(GLContext* context, void** immediateBuffers);
// A context that leaves its thread (lost or destroyed while current) stops
// counting among the contexts of the thread whose vertex caches may replay.
struct ImmediateState;
void releaseVertexCacheThread(ImmediateState& s);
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
