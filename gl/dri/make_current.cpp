// Make-current, unbind, posted events and the loader's flush operations.
#include "gl/context/make_current.h"
#include "gl/dlist/display_list_names.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/drawable.h"
#include "gl/hw/drawable_ops.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/gl_context_life.h"
#include "gl/dri/glapi_binding.h"
#include "gl/state/draw_read_buffers.h"
#include "gl/context/pending_values.h"
#include "gl/state/state_setters.h"
#include "gl/shader/context_modules.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/dri/drawable.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/dri/make_current.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr int kSwrastMakeCurrent = 0;
constexpr int kSwrastLoseCurrent = 1;
constexpr uint32_t kAllEvents =
    kEventRevalidate | kEventDiscard | kEventNotify | kEventFrameEnd | kEventResized | kEventBuffersChanged;
constexpr uint64_t kOptionDefaultDrawBuffer = 0x4;
constexpr uint64_t kOptionClientMemoryTracking = 0x10000000;
constexpr uint32_t kGlFront = 0x404;
constexpr uint32_t kGlBack = 0x405;
constexpr uint32_t kGlBackLeft = 0x402;
constexpr uint32_t kGlBackRight = 0x403;

void warn(GLContext* context, const char* text) {
    if (context->services.warning) context->services.warning("%s", text);
}

DrawableRecord* recordOf(__DRIdrawable* d) { return d && d->priv ? d->priv->record : nullptr; }

// The stand-in of a make-current without drawables has no buffers to
// select among; its context keeps the selection for the next real drawable.
bool isScreenDummy(const DrawableRecord* draw) {
    const DriScreen* screen = draw->dri && draw->dri->screen ? draw->dri->screen->priv : nullptr;
    return screen && screen->dummyDrawable && screen->dummyDrawable->record == draw;
}

bool namesBackBuffer(uint32_t buffer) { return buffer == kGlBack || buffer == kGlBackLeft || buffer == kGlBackRight; }

// A context made with a double-buffered config may be bound to a
// single-buffered drawable (an EGL pbuffer) and back: a window-system
// selection made for the other kind, or naming a back buffer the drawable
// lacks, would leave draws and reads with nothing to reach.
bool selectionMissesDrawable(const GLContext* context, bool wasDoubleBuffered) {
    const bool doubleBuffered = context->visual.doubleBuffered != 0;
    if (doubleBuffered != wasDoubleBuffered) return true;
    if (doubleBuffered) return false;
    const uint32_t* draws = context->state.colorBuffer.drawBuffers;
    return (draws && namesBackBuffer(draws[0])) || namesBackBuffer(context->state.pixelMode.readBuffer);
}

void setDispatch(GLContext* context, DispatchTable* copy) {
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, copy);
}

// Drops a context's reference; an older set nobody holds any more is freed
// (the newest stays with the drawable).
void releaseSet(DrawableRecord* drawable, DrawableBufferSet* set) {
    if (!set) return;
    if (--set->refCount <= 0 && drawable && set != drawable->bufferSets) drawableFreeFramebufferRecord(drawable, set);
}

// The drawable's record-update operation: the set's resources leave the
// command stream before its buffers are replaced or freed.
void collect(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* set) {
    if (set && drawable->ops && drawable->ops->collectResources)
        drawable->ops->collectResources(context, drawable, set);
}

// Brings the context's buffer set of one drawable up to the drawable's
// newest size; returns the set the context holds afterwards.
DrawableBufferSet* revalidate(GLContext* context, DrawableRecord* drawable, DrawableBufferSet* held, uint32_t events) {
    DrawableBufferSet* head = drawable->bufferSets;
    const bool sizeMoved = head && (head->width != drawable->width || head->height != drawable->height);
    if (sizeMoved || (drawable->flags & kDrawableResized) || (events & (kEventResized | kEventBuffersChanged))) {
        if (held == head && held && held->refCount == 1) {
            collect(context, drawable, held);
            drawableCheckResize(context, drawable, held);
        } else {
            warn(context, "da spawn: headda is kept and spawn a new da \n");
            DrawableBufferSet* fresh = drawableNewFramebufferRecord(drawable);
            if (fresh) {
                drawableCheckResize(context, drawable, fresh);
                collect(context, drawable, held);
                if (held && held->refCount == 1 && held != fresh)
                    warn(context, "da spawn: multiple resize events were handled once \n");
                releaseSet(drawable, held);
                fresh->refCount = 1;
                held = fresh;
            }
        }
        drawable->flags &= ~kDrawableResized;
    } else if (held != head && head) {
        collect(context, drawable, held);
        releaseSet(drawable, held);
        warn(context, "da spawn: switch to latest da\n");
        held = head;
        ++held->refCount;
    }
    return held;
}

void revalidateDrawables(GLContext* context, uint32_t events) {
    DrawableRecord* draw = context->drawDrawable;
    if (!draw) return;
    auto* drawSet = static_cast<DrawableBufferSet*>(context->drawBuffers);
    const bool sameRead = context->readBuffers == context->drawBuffers;
    drawSet = revalidate(context, draw, drawSet, events);
    context->drawBuffers = drawSet;
    if (sameRead) {
        context->readBuffers = drawSet;
    } else if (DrawableRecord* read = context->readDrawable; read && read != draw) {
        drawableLock(read);
        context->readBuffers = revalidate(context, read, static_cast<DrawableBufferSet*>(context->readBuffers), events);
        drawableUnlock(read);
    }
    if (context->hooks.DrawableResized) context->hooks.DrawableResized(context);
}

// The vertex cache's replay cursor is process-wide, so one thread at a time
// may record and replay: the one whose current contexts have their caches
// on. A context made current on another thread meanwhile counts as used
// from several threads and drops its cache.
std::mutex g_cacheThreadLock;
size_t g_cacheThread = 0;
uint32_t g_cacheThreadContexts = 0;

bool claimVertexCacheThread(ImmediateState& s) {
    if (s.vcOnCacheThread) return true;
    const size_t self = std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1;
    std::lock_guard<std::mutex> lock(g_cacheThreadLock);
    if (g_cacheThreadContexts && g_cacheThread != self) return false;
    g_cacheThread = self;
    ++g_cacheThreadContexts;
    s.vcOnCacheThread = 1;
    return true;
}

}  // namespace

void releaseVertexCacheThread(ImmediateState& s) {
    if (!s.vcOnCacheThread) return;
    std::lock_guard<std::mutex> lock(g_cacheThreadLock);
    if (g_cacheThreadContexts) --g_cacheThreadContexts;
    s.vcOnCacheThread = 0;
}

namespace {

// The plain immediate-mode entries: the vertex cache is off.
void vertexCacheOff(GLContext* context) {
    dispatchVertexCacheOff(context);
    vcacheReset(context);
    context->imm.vcacheMode = 0;
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = context->vertexCacheEnable = 0;
    context->drawPath[0] |= 0x10;
}

}  // namespace

// ---- Events ---------------------------------------------------------------

void ctxPostEvent(GLContext* context, uint32_t bits, uint32_t argument) {
    if (!context) return;
    uint32_t add = bits;
    if ((bits & kEventFrameEnd) && (argument & 0xff) == 0) add |= kEventMultiThreaded;
    context->pendingEvent.fetch_or(add, std::memory_order_acq_rel);
    if ((bits & kEventFrameEnd) && (argument & 0xff) != 0) {
        // A frame boundary of the vertex cache: a cache that keeps making
        // batches it never replays is switched off.
        if (context->imm.vcacheMode && vcacheFrameEnd(context)) vertexCacheOff(context);
        if (context->beginEnd == kBeginEndOutside && context->imm.layout)
            immResetBatch(context, context->vertexCacheFlags[0]);
    }
}

void ctxProcessEvents(GLContext* context) {
    // Most calls (one per draw) find nothing posted: the drawable's lock is
    // taken only to handle what was. An event posted after this look waits
    // for the next call, as one posted just after the handling would.
    if (!(context->pendingEvent.load(std::memory_order_acquire) & kAllEvents)) return;
    DrawableRecord* draw = context->drawDrawable;
    drawableLock(draw);
    uint32_t events = context->pendingEvent.load(std::memory_order_acquire);
    if (!(events & kAllEvents)) {
        drawableUnlock(draw);
        return;
    }
    // Take the bits handled here; bits posted meanwhile stay for next time.
    events = context->pendingEvent.fetch_and(~kAllEvents, std::memory_order_acq_rel);
    if (events & (kEventResized | kEventRevalidate | kEventBuffersChanged)) revalidateDrawables(context, events);
    if (events & kEventNotify) {
        if (context->hooks.NotifyEvent) context->hooks.NotifyEvent(context);
    }
    if (events & kEventFrameEnd) {
        if ((events & kEventMultiThreaded) && context->vertexCacheFlags[0]) {
            warn(context, "Disable vertex cache for multithreading safe\n");
            vertexCacheOff(context);
            context->pendingEvent.fetch_and(~kEventMultiThreaded, std::memory_order_acq_rel);
        }
        if (context->hooks.NotifyFrameEnd) context->hooks.NotifyFrameEnd(context);
    }
    drawableUnlock(draw);
}

void ctxSetVertexCacheOff(GLContext* context, int32_t flag) {
    context->vertexCacheOff = flag;
    if (!flag) return;
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = context->vertexCacheFlags[2] = 0;
    context->vertexCacheEnable = 0;
    dispatchVertexCacheOff(context);
    vcacheReset(context);
    context->imm.vcacheMode = 0;
}

void ctxDrawableConfigChanged(GLContext* context) {
    if (context->drawDrawable) context->visual = context->drawDrawable->visual;
    if (context->hooks.DisplayChanged) context->hooks.DisplayChanged(context);
    stateMarkAllDirty(context);
}

// ---- Drawables of a context -----------------------------------------------

bool ctxHasDrawDrawable(const GLContext* context) {
    return context->drawDrawable && !isScreenDummy(context->drawDrawable);
}

void ctxBindDrawables(GLContext* context, DrawableRecord* draw, DrawableRecord* read) {
    context->drawDrawable = draw;
    context->readDrawable = read;
    if (!context->attachments) {
        context->attachments = calloc(256, sizeof(void*));
        if (context->attachments) context->attachmentCapacity = 256;
    }
    drawableLock(draw);
    auto* set = draw ? draw->bufferSets : nullptr;
    if (set) ++set->refCount;
    context->drawBuffers = set;
    drawableUnlock(draw);
    if (read && read != draw) {
        drawableLock(read);
        auto* readSet = read->bufferSets;
        if (readSet) ++readSet->refCount;
        context->readBuffers = readSet;
        drawableUnlock(read);
    } else {
        context->readBuffers = set;
    }
}

void ctxUnbindDrawables(GLContext* context) {
    DrawableRecord* draw = context->drawDrawable;
    DrawableRecord* read = context->readDrawable;
    drawableLock(draw);
    releaseSet(draw, static_cast<DrawableBufferSet*>(context->drawBuffers));
    context->drawBuffers = nullptr;
    drawableUnlock(draw);
    if (read && read != draw) {
        drawableLock(read);
        releaseSet(read, static_cast<DrawableBufferSet*>(context->readBuffers));
        drawableUnlock(read);
    }
    context->readBuffers = nullptr;
    context->drawDrawable = context->readDrawable = nullptr;
}

// ---- Make-current and lose-current ----------------------------------------

bool ctxMakeCurrent(GLContext* context, void** immediateBuffers) {
    if (!*immediateBuffers) {
        *immediateBuffers = calloc(1, sizeof(ImmediateBufferRecord));
        if (!*immediateBuffers) return false;
    }
    auto* buffers = static_cast<ImmediateBufferRecord*>(*immediateBuffers);
    DrawableRecord* draw = context->drawDrawable;
    const bool wasDoubleBuffered = context->visual.doubleBuffered != 0;
    if (draw) context->visual = draw->visual;
    if (draw && !isScreenDummy(draw) && selectionMissesDrawable(context, wasDoubleBuffered))
        implWindowBuffersFollowVisual(context);
    if (context->driverOptions & kOptionDefaultDrawBuffer) {
        const uint32_t buffer = context->visual.doubleBuffered ? kGlBack : kGlFront;
        context->state.defaultBuffers.drawBuffer = buffer;
        context->state.defaultBuffers.readBuffer = buffer;
    }
    if ((context->status & kCtxStatusFirstMakeCurrent) && draw) {
        implViewportDefault(context, 0, 0, draw->width, draw->height);
        implScissorDefault(context, 0, 0, draw->width, draw->height);
        context->status &= ~kCtxStatusFirstMakeCurrent;
    }
    stateMarkAllDirty(context);
    // A draw after this is never the same draw as one before it.
    ++context->callSerial;
    if (!context->hooks.MakeCurrent || !context->hooks.MakeCurrent(context, &buffers->binding)) return false;
    // The glBegin/glEnd buffer lives from the first make-current to the
    // context's destruction; a missing area is reported as out of memory.
    immAllocBuffers(context, reinterpret_cast<ImmediateBuffer**>(&buffers->areas));
    immBindBuffers(context, static_cast<ImmediateBuffer*>(buffers->areas));
    using SwrastCurrent = int (*)(GLContext*, void*, int);
    if (auto make = reinterpret_cast<SwrastCurrent>(context->swrastTable[kSwrastMakeCurrent]))
        if (!make(context, nullptr, 0)) return false;
    ContextDispatch& d = context->dispatch;
    switch (context->api) {
    case kApiGles1: setDispatch(context, &d.dispatchEs1); break;
    case kApiGles2: setDispatch(context, &d.dispatchEs2); break;
    case kApiCompat:
        setDispatch(context, &d.dispatchCompat);
        context->execDispatch = &d.dispatchCompat;
        break;
    default:
        setDispatch(context, &d.dispatchCore);
        context->execDispatch = &d.dispatchCore;
        break;
    }
    uint32_t events = kEventRevalidate;
    if (context->vertexCacheFlags[0] && !claimVertexCacheThread(context->imm))
        events |= kEventFrameEnd | kEventMultiThreaded;
    context->pendingEvent.fetch_or(events, std::memory_order_acq_rel);
    ctxProcessEvents(context);
    // The vertex cache names client memory by the client page table only
    // where the options allow it and a table is there.
    if ((context->driverOptions & kOptionClientMemoryTracking) && clientPageTable.root)
        context->status &= ~kCtxStatusNoClientMemoryTracking;
    else
        context->status |= kCtxStatusNoClientMemoryTracking;
    if (context->workaroundCode == 18) context->vertexCacheFlags[2] = 1;
    // The GLSL library is process-wide: it always holds the limits and
    // language of the context current last.
    if (context->modules.programs) initGlslCompiler(context);
    return true;
}

bool ctxLoseCurrent(GLContext* context, void** immediateBuffers) {
    void* binding = nullptr;
    if (immediateBuffers) {
        ctxFlushVertices(context);
        if (auto* buffers = static_cast<ImmediateBufferRecord*>(*immediateBuffers)) binding = &buffers->binding;
    }
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    ctxProcessEvents(context);
    releaseVertexCacheThread(context->imm);
    if (!context->hooks.LoseCurrent || !context->hooks.LoseCurrent(context, binding, immediateBuffers ? 1 : 0))
        return false;
    // With the vertex cache's hardware copies released, the lists' compiled
    // vertex blocks let theirs go too.
    resetDisplayListState(context);
    freeListVertexCaches(context);
    using SwrastCurrent = int (*)(GLContext*, void*, int);
    if (auto lose = reinterpret_cast<SwrastCurrent>(context->swrastTable[kSwrastLoseCurrent]))
        return lose(context, nullptr, immediateBuffers ? 1 : 0) != 0;
    return true;
}

// ---- The screen's dummy drawable ------------------------------------------

DrawableRecord* driScreenDummyDrawable(__DRIscreen* screen) {
    DriScreen* s = screen->priv;
    if (!s) return nullptr;
    if (s->dummyDrawable) return s->dummyDrawable->record;
    auto* handle = static_cast<__DRIdrawable*>(calloc(1, sizeof(__DRIdrawable)));
    if (!handle) return nullptr;
    handle->screen = screen;
    handle->refCount = 1;
    const VisualConfig visual = drawableDefaultVisual();
    if (!driCreateBuffer(screen, handle, &visual, false)) {
        free(handle);
        return nullptr;
    }
    handle->stamp = 1;
    s->dummyDrawable = handle->priv;
    return handle->priv->record;
}

void driFreeScreenDummyDrawable(DriScreen* screen) {
    if (!screen || !screen->dummyDrawable) return;
    __DRIdrawable* handle = screen->dummyDrawable->record->dri;
    driDestroyBuffer(handle);
    free(handle);
    screen->dummyDrawable = nullptr;
}

// ---- The driver record's operations ---------------------------------------

bool driMakeCurrent(__DRIcontext* dri, __DRIdrawable* draw, __DRIdrawable* read) {
    DriContext* record = dri ? dri->priv : nullptr;
    GLContext* context = record ? record->context : nullptr;
    if (!context) return false;
    // Both drawables or neither: a half binding is refused before anything
    // changes.
    if ((draw == nullptr) != (read == nullptr)) return false;
    DrawableRecord* drawRecord = nullptr;
    DrawableRecord* readRecord = nullptr;
    if (draw) {
        drawRecord = recordOf(draw);
        readRecord = recordOf(read);
        if (!drawRecord || !readRecord) return false;
        dri->drawStamp = int32_t(draw->stamp) - 1;
        dri->readStamp = int32_t(read->stamp) - 1;
    } else {
        drawRecord = readRecord = driScreenDummyDrawable(dri->screen);
        if (!drawRecord) return false;
    }
    if (draw) {
        driGetDrawableBuffers(draw);
        if (read != draw) driGetDrawableBuffers(read);
    }
    ctxBindDrawables(context, drawRecord, readRecord);
    ++drawRecord->refCount;
    if (readRecord != drawRecord) ++readRecord->refCount;
    const GlapiFunctions& api = glapiFunctions();
    if (!ctxMakeCurrent(context, &record->immediateBuffers)) {
        api.setContext(nullptr);
        --drawRecord->refCount;
        if (readRecord != drawRecord) --readRecord->refCount;
        ctxUnbindDrawables(context);
        return false;
    }
    api.setContext(context);
    ContextDispatch& d = context->dispatch;
    switch (record->driApi) {
    case __DRI_API_OPENGL:
        setDispatch(context, &d.dispatchCompat);
        context->execDispatch = &d.dispatchCompat;
        break;
    case __DRI_API_GLES: setDispatch(context, &d.dispatchEs1); break;
    case __DRI_API_GLES2:
    case __DRI_API_GLES3: setDispatch(context, &d.dispatchEs2); break;
    case __DRI_API_OPENGL_CORE:
        setDispatch(context, &d.dispatchCore);
        context->execDispatch = &d.dispatchCore;
        break;
    default: return false;
    }
    DriScreen* s = dri->screen->priv;
    api.setDispatch(s ? reinterpret_cast<_glapi_table*>(s->dispatchTable) : nullptr);
    return true;
}

bool driUnbindContext(__DRIcontext* dri) {
    DriContext* record = dri ? dri->priv : nullptr;
    GLContext* context = record ? record->context : nullptr;
    if (!context) return false;
    const bool lost = ctxLoseCurrent(context, &record->immediateBuffers);
    if (lost) {
        const GlapiFunctions& api = glapiFunctions();
        api.setContext(nullptr);
        api.setDispatch(nullptr);
    }
    DrawableRecord* draw = context->drawDrawable;
    DrawableRecord* read = context->readDrawable;
    if (draw) --draw->refCount;
    if (read && read != draw) --read->refCount;
    ctxUnbindDrawables(context);
    return lost;
}

// ---- Flush ----------------------------------------------------------------

namespace {
// The loader's throttle reason of the flush that precedes a swap.
constexpr int kThrottleSwapBuffers = 0;
}  // namespace

void driFlushWithFlags(__DRIcontext* dri, __DRIdrawable* drawable, unsigned flags, int throttleReason) {
    DriContext* record = dri ? dri->priv : nullptr;
    GLContext* context = record ? record->context : nullptr;
    if (!context) return;
    if (!(flags & kFlushDrawable)) {
        if ((flags & kFlushContext) && context->hooks.Flush) context->hooks.Flush(context);
        return;
    }
    DrawableRecord* r = recordOf(drawable);
    auto* set = static_cast<DrawableBufferSet*>(context->drawBuffers);
    const bool multisampled = r && r->visual.sampleBuffers && r->visual.samples > 1 && r->ops;
    // A multisampled window shows its resolved samples: resolve into the
    // loader's back buffer before the loader swaps.
    if (multisampled && r->visual.doubleBuffered && r->ops->prepareSwap)
        r->ops->prepareSwap(context, r, set, kPresentBack, 1);
    ctxFlushVertices(context);
    if (context->hooks.Flush) context->hooks.Flush(context);
    if (multisampled && !(context->status & kCtxStatusFrontFlushInProgress) && throttleReason == 0 && r->ops->exchange)
        r->ops->exchange(context, r, set);
    // The loader's flush before it shows the back buffer ends a frame of the
    // vertex cache.
    if (throttleReason == kThrottleSwapBuffers) ctxPostEvent(context, kEventFrameEnd, 1);
}

void driFlush(__DRIdrawable* drawable) {
    if (drawable) driFlushWithFlags(drawable->context, drawable, kFlushDrawable, 0);
}

void driSwapBuffers(__DRIdrawable* drawable) {
    DrawableRecord* r = recordOf(drawable);
    if (!r || !r->ops || !r->ops->present) return;
    __DRIcontext* dri = drawable->context;
    GLContext* context = dri && dri->priv ? dri->priv->context : nullptr;
    if (context && context->drawDrawable != r) context = nullptr;
    // What the context drew reaches the back buffer first; the swap ends a
    // frame of the vertex cache.
    if (context) driFlushWithFlags(dri, drawable, kFlushDrawable, kThrottleSwapBuffers);
    r->ops->present(context, r, kPresentBack, 0);
}

void driInvalidate(__DRIdrawable* drawable) {
    if (drawable) ++drawable->stamp;
}
