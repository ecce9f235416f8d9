// Drawable operations: the table, the buffers a drawable's set is made of
// (driver-made or the loader's), the buffer state, and the operations
// around a swap.
#include "gl/hw/drawable_ops.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_shadow.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/svc_stubs.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_tbr.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlTexture3D = 0x806F;
constexpr uint32_t kGlTextureCubeMap = 0x8513;
constexpr uint32_t kGlTextureRectangle = 0x84F5;
constexpr uint32_t kGlTexture2DMultisample = 0x9100;

// Query-buffers flags and their answer slots.
constexpr uint32_t kQueryFront = 0x1;
constexpr uint32_t kQueryBack = 0x4;
constexpr uint32_t kNewFront = 0x1;
constexpr uint32_t kNewBack = 0x4;

bool multisampled(const DrawableRecord* d) { return d->visual.sampleBuffers && d->visual.samples > 1; }

// Fields of the visual this driver leaves 0.
bool secondBackBuffer(const DrawableRecord* d) { return d->visual.secondBackBuffer != 0; }
bool copyOnSwap(const DrawableRecord* d) { return d->visual.copyOnSwap != 0; }

uint16_t textureKindOf(const DrawableRecord* d) {
    const DrawableTexBinding* t = d->texBinding;
    if (!t) return kHwTextureKindNone;
    switch (t->target) {
    case kGlTexture2D: return kHwTextureKind2D;
    case kGlTexture3D: return kHwTextureKind3D;
    case kGlTextureRectangle: return kHwTextureKindRectangle;
    case kGlTextureCubeMap: return kHwTextureKindCube;
    case kGlTexture2DMultisample:
        return d->mode == kDrawableOffscreen ? kHwTextureKind2DMultisample : kHwTextureKindNone;
    default: return kHwTextureKindNone;
    }
}

bool textureBound(const DrawableRecord* d) { return d->texBinding && d->texBinding->bound; }

// Makes one buffer of the set.
bool createBuffer(GLContext* context, DrawableRecord* d, DrawableBuffer* buffer, uint32_t kind, uint8_t display,
                  uint32_t loaderName = 0) {
    HwDrawableBufferRequest q{};
    q.buffer = buffer;
    q.kind = kind;
    q.usageWord = d->usageWord;
    q.loaderName = loaderName;
    if (d->services.screenNumber) d->services.screenNumber(d, q.screenWords);
    q.subDevice = d->subDevice;
    q.device = d->device;
    q.samples = uint32_t(d->visual.samples);
    // An image the loader names holds one sample a pixel: a multisampled
    // drawable's own buffers resolve into it.
    q.sampleBuffers = loaderName ? 0 : uint32_t(d->visual.sampleBuffers);
    q.display = display;
    if (kind == kHwBufferTextureColor) {
        q.textureKind = textureKindOf(d);
        q.levelCount = uint16_t(
            drawableTextureLevels(buffer->width, buffer->height, d->texBinding ? d->texBinding->internalFormat : 0));
    }
    return hwCreateDrawableBuffers(context, &q, &d->refCount) != 0;
}

void releaseBuffer(GLContext* context, DrawableRecord* d, DrawableBuffer* buffer, uint32_t kind) {
    const HwDrawableBufferRelease release{buffer, kind, d->device};
    hwDestroyDrawableBuffers(context, &release);
}

// The colour buffers of window drawables are displayed; the rest are not.
uint32_t colorKindOf(const DrawableRecord* d) {
    if (d->mode == kDrawableOffscreen) return textureBound(d) ? kHwBufferTextureColor : kHwBufferColor;
    return kHwBufferColor;
}

RM_RESOURCE_V7Q* resourceOf(const HwDrawableResources* r) { return r ? r->resource : nullptr; }

HwPart* partFor(GLContext* context, DrawableRecord* d) {
    if (HwContext* hw = context ? hwctxOf(context) : nullptr; hw && hw->part.serverUp && hw->part.service)
        return &hw->part;
    return hwDrawablePart(d->device);
}

// The set a present of the drawable works on: the context's when the
// context draws into the drawable, else the newest.
DrawableBufferSet* presentedSet(GLContext* context, DrawableRecord* d) {
    if (context && context->drawDrawable == d && context->drawBuffers)
        return static_cast<DrawableBufferSet*>(context->drawBuffers);
    return d->bufferSets;
}

// Copies the whole of one colour buffer onto another.
void blitWhole(HwPart* part, RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst, int32_t width, int32_t height) {
    if (!part || !src || !dst || src == dst) return;
    RMARG_BLT_V7Q blt{};
    blt.pSrc = src;
    blt.pDst = dst;
    blt.subresourceCount = 1;
    blt.srcBox = {0, 0, width, height, 0, 1};
    blt.dstBox = blt.srcBox;
    blt.filter = 1;
    rmBlt_v7q(&part->server, &blt, nullptr);
}

// Resolves the multisampled subresource of a buffer; true when the
// resolve had work to do (its resolved mark was clear).
bool resolve(HwPart* part, RM_RESOURCE_V7Q* r) {
    if (!part || !r || !(r->Flags & RM_FLAG_MULTISAMPLE) || !r->pSubResourceInfo) return false;
    const bool stale = !(r->pSubResourceInfo[0].SubFlags & RM_SUB_RESOLVED);
    rmResolveSubresource_v7q(&part->server, r, 0, nullptr, nullptr, nullptr);
    return stale;
}

// ---- Small operations -------------------------------------------------------

void freeOpRecord(DrawableRecord* d) {
    if (d->ops) {
        free(d->ops->record);
        d->ops->record = nullptr;
    }
}

int allocBufferState(DrawableRecord*, DrawableBufferSet* set) {
    if (!set->state) set->state = static_cast<DrawableBufferState*>(calloc(1, sizeof(DrawableBufferState)));
    return set->state ? 1 : 0;
}

void freeBufferState(DrawableRecord*, DrawableBufferSet* set) {
    free(set->state);
    set->state = nullptr;
}

void opNoop(DrawableRecord*) {}

uint32_t takeValue(DrawableRecord* d) {
    DrawableOpRecord* r = d->ops ? d->ops->record : nullptr;
    if (!r) return 0;
    return std::exchange(r->value, 0u);
}

void setPresentRegion(DrawableRecord* d, const void* rects, uint32_t count) {
    if (DrawableOpRecord* r = d->ops ? d->ops->record : nullptr) {
        r->regionRects = rects;
        r->regionCount = count;
        r->pending = 1;
    }
}

void clearPresentRegion(DrawableRecord* d) {
    if (DrawableOpRecord* r = d->ops ? d->ops->record : nullptr) r->pending = 0;
}

void deleteBufferRegion(GLContext*, void*) {}

__ServiceRec* deviceService(const DrawableRecord* d) {
    return d->device && d->device->hw ? d->device->hw->gpuContext : nullptr;
}

int setDisplayMode(GLContext*, DrawableRecord* d, DrawableBufferSet* set) {
    RM_RESOURCE_V7Q* front = set && set->state ? resourceOf(set->state->front) : nullptr;
    const uint32_t handle = front && front->pAllocation ? mmGetKMHandle(front->pAllocation[0].hAllocation) : 0;
    if (svcSetDisplayMode(deviceService(d), handle, uint32_t(set ? set->width : 0), uint32_t(set ? set->height : 0)) !=
        0)
        return 0;
    d->flipping = 1;
    return 1;
}

int setExclusiveDisplay(DrawableRecord* d, int on) {
    return svcSetExclusiveDisplay(deviceService(d), uint32_t(on != 0)) == 0 ? 1 : 0;
}

int toggleExclusive(GLContext* context, DrawableRecord* d, DrawableBufferSet* set) {
    if (!d->flipAllowed || d->mode != kDrawableWindow || !d->flipCapable) {
        if (!setExclusiveDisplay(d, 0)) return 0;
        d->flipping = 0;
        return 1;
    }
    if (!setExclusiveDisplay(d, 1)) return 0;
    return setDisplayMode(context, d, set);
}

void presentFront(GLContext*, DrawableRecord* d, DrawableBufferSet*) {
    if (!d->flipping || d->services.presentThroughLoader) return;
    __ServiceRec* service = deviceService(d);
    if (!svcNeedRestoreFrontBuffer(service)) return;
    GLDeviceHw* hw = d->device ? d->device->hw : nullptr;
    if (hw) pthread_mutex_lock(&hw->deviceLock.mutex);
    svcGetPrimarySurface(service, nullptr);
    d->flipping = 0;
    if (hw) pthread_mutex_unlock(&hw->deviceLock.mutex);
}

// The shared present: the shared buffer of this system is never opened (no
// display server hands one out), so only its copy-free road remains.
int presentShared(GLContext* context, DrawableRecord* d, int target, int swapFlag, int open, uint64_t) {
    if (open) return 1;
    return drawablePresent(context, d, target, swapFlag);
}

// After a swap presented by flipping the shown buffer changes place.
void postPresentExchange(DrawableRecord* d, DrawableBufferSet* set) {
    // The core's swap-exchange switch is off in this system.
    constexpr bool kSwapExchange = false;
    if (!d->flipping && !(kSwapExchange && !copyOnSwap(d))) return;
    if (d->refCount > 2) return;
    DrawableBuffer* b = set->buffers;
    if (secondBackBuffer(d)) {
        HwDrawableResources* oldBack = b[kBufBackLeft].resources;
        b[kBufBackLeft].resources = b[kBufBackRight].resources;
        b[kBufBackRight].resources = b[kBufDraw].resources;
        b[kBufDraw].resources = oldBack;
    } else if (d->visual.doubleBuffered) {
        std::swap(b[kBufBackLeft].resources, b[kBufDraw].resources);
    }
}

// Re-creates the driver-made buffers of a loader drawable.
void recreate(GLContext* context, DrawableRecord* d, DrawableBufferSet* set, int index, uint32_t kind) {
    DrawableBuffer* b = &set->buffers[index];
    releaseBuffer(context, d, b, kind);
    if (set->width > 0 && set->height > 0) createBuffer(context, d, b, kind, 0);
}

// A depth, stencil or accumulation buffer that cannot be made for an empty
// size takes the visual's flag with it.
void recreateAncillary(GLContext* context, DrawableRecord* d, DrawableBufferSet* set) {
    const struct {
        int32_t* flag;
        int index;
        uint32_t kind;
    } rows[] = {
        {&d->visual.hasDepthBuffer, kBufDepth, kHwBufferDepth},
        {&d->visual.hasStencilBuffer, kBufStencil, kHwBufferStencil},
        {&d->visual.hasAccumBuffer, kBufAccum, kHwBufferColorPair},
    };
    for (const auto& row : rows) {
        if (!*row.flag) continue;
        DrawableBuffer* b = &set->buffers[row.index];
        releaseBuffer(context, d, b, row.kind);
        if (set->width <= 0 || set->height <= 0 || !createBuffer(context, d, b, row.kind, 0)) *row.flag = 0;
    }
}

}  // namespace

uint32_t drawableTextureLevels(int32_t width, int32_t height, uint32_t internalFormat) {
    if (internalFormat == 0) return 1;
    uint32_t levels = 1;
    int32_t w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// ---- Buffers ---------------------------------------------------------------

int drawableAllocBuffers(GLContext* context, DrawableRecord* d, DrawableBufferSet* set) {
    if (!set || set->width <= 0 || set->height <= 0) return 1;
    const bool offscreen = d->mode == kDrawableOffscreen;
    const uint32_t color = colorKindOf(d);
    const uint8_t flip = offscreen ? 0 : d->flipAllowed;
    DrawableBuffer* b = set->buffers;
    bool ok = createBuffer(context, d, &b[kBufFrontLeft], offscreen ? color : kHwBufferPrimaryColor, 1);
    if (d->visual.stereo)
        ok &= createBuffer(context, d, &b[kBufFrontRight], offscreen ? color : kHwBufferPrimaryColor, flip);
    if (d->visual.doubleBuffered) {
        ok &= createBuffer(context, d, &b[kBufBackLeft], color, flip);
        if (d->visual.stereo) {
            b[kBufBackRight].formatIndex = set->color.index;
            b[kBufBackRight].deviceFormat = set->color.device;
            ok &= createBuffer(context, d, &b[kBufBackRight], color, flip);
        }
    }
    if (secondBackBuffer(d)) ok &= createBuffer(context, d, &b[kBufBackRight], color, flip);
    for (int i = 0; i < d->visual.auxBuffers && i < kAuxBufferCount; ++i)
        ok &= createBuffer(context, d, &b[kBufAux0 + i], color, 0);
    if (!offscreen) ok &= createBuffer(context, d, &b[kBufDraw], kHwBufferColor, flip);
    if (d->visual.hasDepthBuffer) ok &= createBuffer(context, d, &b[kBufDepth], kHwBufferDepth, 0);
    if (d->visual.hasStencilBuffer) ok &= createBuffer(context, d, &b[kBufStencil], kHwBufferStencil, 0);
    if (d->visual.hasAccumBuffer) ok &= createBuffer(context, d, &b[kBufAccum], kHwBufferColorPair, 0);
    drawableFillBufferState(d, set);
    return ok ? 1 : 0;
}

void drawableDestroyBuffers(GLContext* context, DrawableRecord* d, DrawableBufferSet* set) {
    if (!set) return;
    if (d->ops && d->ops->presentFront) d->ops->presentFront(context, d, set);
    const bool offscreen = d->mode == kDrawableOffscreen;
    DrawableBuffer* b = set->buffers;
    // Every buffer that holds resources is released, valid state or not,
    // so that a set whose state was never filled leaks nothing.
    for (int i = kBufFrontLeft; i < kBufAccum; ++i) {
        if (i == kBufDraw) continue;
        const uint32_t kind = offscreen ? colorKindOf(d) : i <= kBufFrontRight ? kHwBufferPrimaryColor : kHwBufferColor;
        releaseBuffer(context, d, &b[i], kind);
    }
    for (DrawableBuffer& loader : set->loaderBuffers) releaseBuffer(context, d, &loader, kHwBufferColor);
    set->sharedOpened = 0;
    releaseBuffer(context, d, &set->shared, kHwBufferPrimaryColor);
    releaseBuffer(context, d, &b[kBufDraw], kHwBufferColor);
    releaseBuffer(context, d, &b[kBufDepth], kHwBufferDepth);
    releaseBuffer(context, d, &b[kBufStencil], kHwBufferStencil);
    releaseBuffer(context, d, &b[kBufAccum], kHwBufferColorPair);
    if (set->state) *set->state = DrawableBufferState{};
}

void drawableFillBufferState(DrawableRecord* d, DrawableBufferSet* set) {
    DrawableBufferState* s = set ? set->state : nullptr;
    if (!s) return;
    *s = DrawableBufferState{};
    DrawableBuffer* b = set->buffers;
    s->valid = 1;
    s->front = b[kBufFrontLeft].resources;
    const bool ownDraw = d->loaderBuffers || d->mode == kDrawableOffscreen;
    s->drawSlot = ownDraw ? &b[kBufFrontLeft].resources : &b[kBufDraw].resources;
    for (int i = 0; i < 7; ++i) s->slots[i] = &b[kBufFrontRight + i].resources;
    if (d->visual.hasDepthBuffer) {
        s->hasDepth = 1;
        s->depth = b[kBufDepth].resources;
    }
    if (d->visual.hasStencilBuffer) {
        s->hasStencil = 1;
        s->stencil = b[kBufStencil].resources;
    }
}

// ---- The loader's buffers ------------------------------------------------------

void drawablePresentAlt(GLContext* context, DrawableRecord* d, DrawableBufferSet* set, int sizeChanged) {
    if (!set) return;
    const bool msaa = multisampled(d);
    const bool texture = textureBound(d);
    uint32_t mask = kQueryFront;
    if (d->visual.doubleBuffered) {
        const bool front = (context && (context->status & 0x30)) || texture;
        mask = front ? kQueryFront | kQueryBack : kQueryBack;
    }
    uint32_t names[4] = {};
    if (d->services.queryBuffers) d->services.queryBuffers(d, mask, names);
    const uint32_t kind = texture ? kHwBufferTextureColor : kHwBufferColor;
    const bool sized = set->width > 0 && set->height > 0;
    DrawableBuffer* records = msaa ? set->loaderBuffers : set->buffers;
    for (int index : {kBufFrontLeft, kBufBackLeft}) {
        DrawableBuffer* b = &records[index];
        releaseBuffer(context, d, b, kind);
        if (!names[index] || !sized) continue;
        b->width = set->width;
        b->height = set->height;
        b->formatIndex = set->color.index;
        b->deviceFormat = set->color.device;
        if (createBuffer(context, d, b, kind, 1, names[index]) && texture)
            d->texBinding->formatIndex = set->color.device;
    }
    // Buffer 0 is texture-shaped exactly when the drawable is bound as a
    // texture; a binding that moved re-makes the driver's colour buffers.
    const HwDrawableResources* front = set->buffers[kBufFrontLeft].resources;
    const bool bindingMoved = front && texture != (front->faceLevelViews != nullptr);
    if (sizeChanged || bindingMoved) {
        if (d->visual.stereo) recreate(context, d, set, kBufFrontRight, kHwBufferColor);
        if ((d->visual.doubleBuffered && d->visual.stereo) || secondBackBuffer(d))
            recreate(context, d, set, kBufBackRight, kHwBufferColor);
        if (sizeChanged) {
            for (int i = 0; i < d->visual.auxBuffers && i < kAuxBufferCount; ++i)
                recreate(context, d, set, kBufAux0 + i, kHwBufferColor);
            recreateAncillary(context, d, set);
        }
    }
    if (msaa) {
        const uint32_t added = d->services.takeNewBufferFlags ? d->services.takeNewBufferFlags(d) : 0;
        const bool front = sizeChanged ? names[kBufFrontLeft] != 0 : (added & kNewFront) != 0;
        const bool back = sizeChanged ? names[kBufBackLeft] != 0 : (added & kNewBack) != 0;
        if (front) {
            recreate(context, d, set, kBufFrontLeft, kHwBufferColor);
            // What the loader's front buffer shows starts the draw buffer.
            if (set->state && set->state->drawSlot)
                blitWhole(partFor(context, d), resourceOf(set->loaderBuffers[kBufFrontLeft].resources),
                          resourceOf(set->buffers[kBufFrontLeft].resources), set->width, set->height);
        }
        if (back) recreate(context, d, set, kBufBackLeft, kHwBufferColor);
    }
    drawableFillBufferState(d, set);
}

// ---- Swap --------------------------------------------------------------------

void drawablePrepareSwap(GLContext* context, DrawableRecord* d, DrawableBufferSet* set, int which, int force) {
    if (!set || !set->state || (which != kPresentFront && which != kPresentBack)) return;
    HwDrawableResources* source = which == kPresentFront ? *set->state->drawSlot : set->buffers[kBufBackLeft].resources;
    DrawableBuffer& target = set->loaderBuffers[which];
    HwPart* part = partFor(context, d);
    const bool stale = multisampled(d) && resolve(part, resourceOf(source));
    if (force || stale) blitWhole(part, resourceOf(source), resourceOf(target.resources), set->width, set->height);
}

void drawableExchangeBuffers(GLContext*, DrawableRecord* d, DrawableBufferSet* set) {
    if (!set || !multisampled(d)) return;
    DrawableBuffer* b = set->buffers;
    if (!b[kBufFrontLeft].resources || !b[kBufBackLeft].resources) return;
    std::swap(b[kBufFrontLeft].resources, b[kBufBackLeft].resources);
    drawableFillBufferState(d, set);
}

int drawablePresent(GLContext* context, DrawableRecord* d, int target, int swapFlag) {
    if (!d) return 1;
    if (swapFlag == 0) ++d->presentCount;
    d->drawBufferDirty = 0;
    DrawableBufferSet* set = presentedSet(context, d);
    if (!set || set->width <= 0 || set->height <= 0 || !set->state) return 1;
    HwContext* hw = context ? hwctxOf(context) : nullptr;
    GLDeviceHw* deviceHw = !hw && d->device ? d->device->hw : nullptr;
    if (deviceHw) pthread_mutex_lock(&deviceHw->deviceLock.mutex);
    HwPart* part = partFor(context, d);
    int result = 1;
    if (part) {
        hwTbrEnd(part);
        DrawableBuffer* b = set->buffers;
        const bool front = target == kPresentFront;
        HwDrawableResources* shown = d->presentFromFront ? *set->state->drawSlot : b[kBufBackLeft].resources;
        resolve(part, resourceOf(shown));
        if (d->mode == kDrawableOffscreen) {
            if (!front)
                blitWhole(part, resourceOf(b[kBufBackLeft].resources), resourceOf(*set->state->drawSlot), set->width,
                          set->height);
            hwFlushAndWaitIdle(part);
            result = 0;
        } else {
            const uint8_t keptFlipping = d->flipping;
            const bool flip = d->flipAllowed && !front && d->flipCapable && d->services.presentThroughLoader;
            RM_RESOURCE_V7Q* source = resourceOf(front ? *set->state->drawSlot : b[kBufBackLeft].resources);
            RM_RESOURCE_V7Q* destination = resourceOf(set->state->front);
            __SvcPresentInfoRec info{};
            info.hSrcKernel = source && source->pAllocation ? mmGetKMHandle(source->pAllocation[0].hAllocation) : 0;
            info.hDstKernel =
                destination && destination->pAllocation ? mmGetKMHandle(destination->pAllocation[0].hAllocation) : 0;
            if (d->services.screenNumber) d->services.screenNumber(d, info.screenWords);
            info.width = uint32_t(set->width);
            info.height = uint32_t(set->height);
            if (const DrawableOpRecord* op = d->ops ? d->ops->record : nullptr; op && op->pending) {
                info.regionRects = op->regionRects;
                info.regionCount = op->regionCount;
                info.flags |= SVC_PRESENT_REGION;
            }
            info.flags |= flip ? SVC_PRESENT_FLIP : SVC_PRESENT_COPY;
            if (flip && d->device) {
                info.swapInterval = d->device->defaultSwapInterval == int32_t(0x80000000)
                                        ? d->device->fallbackSwapInterval
                                        : d->device->defaultSwapInterval;
            }
            info.monitorOverlap = d->monitorOverlap;
            hwFlushAndWaitIdle(part);
            if (swapFlag == 0 && d->services.presentThroughLoader) {
                int32_t out[4] = {0, 0, 0, -1};
                if (d->services.presentThroughLoader(d, info.hSrcKernel, out, 0)) {
                    d->flipping = uint8_t(out[0] != 0);
                    postPresentExchange(d, set);
                }
                result = 0;
            } else {
                if (!flip && d->services.beforePresent) d->services.beforePresent(d);
                const int answer = svcPresent(part->service, &info);
                if (d->services.afterPresent) d->services.afterPresent(d);
                result = answer == 0 ? 1 : 0;
                if (swapFlag == 0)
                    postPresentExchange(d, set);
                else
                    d->flipping = keptFlipping;
            }
        }
    }
    if (deviceHw) pthread_mutex_unlock(&deviceHw->deviceLock.mutex);
    return result;
}

// ---- Before buffers are replaced -------------------------------------------------

void hwfboCollectDrawableResources(GLContext* context, DrawableRecord* d, DrawableBufferSet* set) {
    if (!set) return;
    DrawableBuffer* b = set->buffers;
    HwDrawableResources* gathered[7] = {};
    int n = 0;
    gathered[n++] = b[kBufFrontLeft].resources;
    if (d->mode == kDrawableWindow) gathered[n++] = b[kBufDraw].resources;
    if (d->visual.doubleBuffered) gathered[n++] = b[kBufBackLeft].resources;
    if (secondBackBuffer(d)) gathered[n++] = b[kBufBackRight].resources;
    gathered[n++] = b[kBufDepth].resources;
    gathered[n++] = b[kBufStencil].resources;
    gathered[n++] = b[kBufAccum].resources;
    // The context's window framebuffer stops naming them.
    if (HwContext* hw = context ? hwctxOf(context) : nullptr; hw && context->drawBuffers == set) {
        RM_VIEW_V7Q* views[3 * 7] = {};
        uint32_t count = 0;
        for (HwDrawableResources* r : gathered) {
            if (!r) continue;
            views[count++] = r->renderTarget;
            views[count++] = r->faceLevelViews ? r->faceLevelViews[0] : nullptr;
            views[count++] = r->secondRenderTarget;
        }
        hwfboUnbindResourceViews(context, hw, views, nullptr, count);
    }
    HwPart* part = partFor(context, d);
    if (!part || !part->service) return;
    // The command buffer must not patch addresses of memory about to go.
    for (HwDrawableResources* r : gathered) {
        for (RM_RESOURCE_V7Q* res : {resourceOf(r), r ? r->second : nullptr}) {
            if (!res || !res->pAllocation) continue;
            for (uint32_t a = 0; a < res->AllocationCount; ++a)
                if (res->pAllocation[a].hAllocation)
                    cmClearAllocation(part->service, 0, res->pAllocation[a].hAllocation);
        }
    }
    hwFlushAndWaitIdle(part);
}

// ---- The table ------------------------------------------------------------------

int drawableInitOps(DrawableRecord* d, int share) {
    if (!d) return 0;
    if (!d->ops) {
        d->ops = static_cast<DrawableOps*>(calloc(1, sizeof(DrawableOps)));
        if (!d->ops) return 0;
    }
    DrawableOps* ops = d->ops;
    if (!ops->record) {
        ops->record = static_cast<DrawableOpRecord*>(calloc(1, sizeof(DrawableOpRecord)));
        if (!ops->record) return 0;
    }
    ops->freeOpRecord = freeOpRecord;
    ops->allocBufferState = allocBufferState;
    ops->freeBufferState = freeBufferState;
    ops->collectResources = hwfboCollectDrawableResources;
    ops->allocBuffers = drawableAllocBuffers;
    ops->destroyBuffers = drawableDestroyBuffers;
    ops->noop = opNoop;
    ops->updateFromLoader = d->loaderBuffers ? drawablePresentAlt : nullptr;
    ops->prepareSwap = d->loaderBuffers ? drawablePrepareSwap : nullptr;
    ops->presentFront = presentFront;
    ops->takeValue = takeValue;
    ops->setPresentRegion = setPresentRegion;
    ops->clearPresentRegion = clearPresentRegion;
    ops->deleteBufferRegion = deleteBufferRegion;
    ops->setDisplayMode = setDisplayMode;
    ops->setExclusiveDisplay = setExclusiveDisplay;
    ops->toggleExclusive = toggleExclusive;
    ops->presentShared = presentShared;
    ops->present = drawablePresent;
    ops->cleared = nullptr;
    ops->exchange = d->loaderBuffers ? drawableExchangeBuffers : nullptr;
    ops->createExtraResource = hwCreateDrawableSurface;
    ops->destroyExtraResource = hwDestroyDrawableSurface;
    if (share) svcGetDrawableShareData(deviceService(d), &ops->record->value);
    return 1;
}

void drawableFreeOps(DrawableRecord* d) {
    if (!d || !d->ops) return;
    if (d->ops->freeOpRecord) d->ops->freeOpRecord(d);
    free(d->ops->record);
    free(d->ops);
    d->ops = nullptr;
}
