// The window-system framebuffer's draw and read states.
//
// The draw buffers of the GL context select buffers of the draw drawable's
// buffer set (front, back, right and auxiliary); their current views become
// the window record's targets, packed from position 0. A drawable whose set
// holds no colour resource at all (no loader buffer yet) renders into one
// render target of the hardware context's own, of the drawable's size and
// the pixel format of the loader's buffers, made when first needed and made
// again when the size or format changes.
#include <GL/internal/dri_interface.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/os.h"
#include "gl/context/drawable.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/make_current.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/context/room_hooks.h"

namespace {

// Local video memory: where drawable buffers live.
constexpr uint32_t kDrawablePool = 2;

// The surface format of a loader buffer's DRI image format.
Hw_Surf_Format windowFormat(uint32_t imageFormat) {
    switch (imageFormat) {
    case __DRI_IMAGE_FORMAT_RGB565: return HSF_B5G6R5_UNORM;
    case __DRI_IMAGE_FORMAT_ARGB8888: return HSF_B8G8R8A8_UNORM;
    case __DRI_IMAGE_FORMAT_XRGB8888: return HSF_B8G8R8X8_UNORM;
    default: return HSF_UNKNOWN;
    }
}

void freeTarget(CIL2Server_v7q* server, HwWindowTarget* t) {
    if (t->resource) {
        rmDestroyResource_v7q(server, t->resource);
        osFreeMem(t->resource);
    }
    osFreeMem(t->view);
    *t = HwWindowTarget{};
}

bool makeTarget(CIL2Server_v7q* server, HwWindowTarget* t, uint32_t width, uint32_t height, Hw_Surf_Format format) {
    RMARG_CALC_V7Q calc{0, RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, format,
                        0};
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (bytes == 0 || osAllocMem(bytes, coreTag("DVY0"), &memory) != 0 || !memory) return false;
    auto* r = static_cast<RM_RESOURCE_V7Q*>(memory);
    r->Pool = kDrawablePool;
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->Width = width;
    r->Height = height;
    r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Usage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;
    r->Format = format;
    t->resource = r;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        freeTarget(server, t);
        return false;
    }
    void* viewMemory = nullptr;
    if (osAllocMem(rmCalcPrivateRenderTargetViewSize_v7q(), coreTag("DVY0"), &viewMemory) != 0 || !viewMemory) {
        freeTarget(server, t);
        return false;
    }
    t->view = static_cast<RM_VIEW_V7Q*>(viewMemory);
    t->view->pResource = r;
    t->view->ViewDimension = RESOURCE_DIMENSION_2D;
    t->view->ArrayCount = t->view->MipCount = 1;
    t->view->Format = format;
    RM_CREATEVIEW_ARG_V7Q arg{t->view, 0, 0};
    if (rmCreateRenderTargetView_v7q(server, &arg) != CORE_OK) {
        freeTarget(server, t);
        return false;
    }
    t->width = width;
    t->height = height;
    t->format = format;
    return true;
}

// Buffer-set slots a draw or read buffer enum selects, in order: 0
// front-left, 1 front-right, 2 back-left, 3 back-right, 4-7 auxiliary.
struct SlotList {
    uint8_t count;
    uint8_t slot[4];
};

SlotList slotsOf(uint32_t e, bool stereo) {
    switch (e) {
    case GL_FRONT_LEFT: return {1, {0}};
    case GL_FRONT_RIGHT: return {1, {1}};
    case GL_BACK_LEFT: return {1, {2}};
    case GL_BACK_RIGHT: return {1, {3}};
    case GL_FRONT: return stereo ? SlotList{2, {0, 1}} : SlotList{1, {0}};
    case GL_BACK: return stereo ? SlotList{2, {2, 3}} : SlotList{1, {2}};
    case GL_LEFT: return {2, {0, 2}};
    case GL_RIGHT: return {2, {1, 3}};
    case GL_FRONT_AND_BACK: return {4, {0, 1, 2, 3}};
    default:
        if (e >= GL_AUX0 && e <= GL_AUX3) return {1, {uint8_t(4 + e - GL_AUX0)}};
        return {0, {}};
    }
}

bool selectsFront(uint32_t e) {
    switch (e) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT:
    case GL_LEFT:
    case GL_RIGHT:
    case GL_FRONT_AND_BACK: return true;
    default: return false;
    }
}

HwDrawableResources* slotRecord(const DrawableBufferState* s, uint32_t slot) {
    if (slot == 0) return s->drawSlot ? *s->drawSlot : s->front;
    if (slot < 8 && s->slots[slot - 1]) return *s->slots[slot - 1];
    return nullptr;
}

// The view a drawable buffer renders through: a texture-shaped buffer of a
// drawable bound as a texture renders into the bound face and level (the
// first of each while the binding names none), any other buffer through
// its one view.
RM_VIEW_V7Q* currentView(const DrawableRecord* d, const HwDrawableResources* r) {
    if (!r) return nullptr;
    const bool boundTexture = (d->flags & kDrawableTexture) || (d->texBinding && d->texBinding->bound);
    if (r->faceLevelViews && (boundTexture || !r->renderTarget)) return r->faceLevelViews[0];
    return r->renderTarget;
}

const DrawableBufferState* stateOf(const void* buffers) {
    const auto* set = static_cast<const DrawableBufferSet*>(buffers);
    return set ? set->state : nullptr;
}

void postRevalidate(GLContext* context) { gRoomHooks.postEvent(context, kEventBuffersChanged, 0); }

void setStatusBit(GLContext* context, uint32_t bit, bool on) {
    const bool was = (context->status & bit) != 0;
    if (on == was) return;
    if (on)
        context->status |= bit;
    else
        context->status &= ~bit;
    postRevalidate(context);
}

// The context's draw-buffer enums and their count.
uint32_t drawBufferEnums(const GLContext* context, uint32_t out[kHwColorTargets]) {
    const uint32_t* list = context->state.colorBuffer.drawBuffers;
    if (!list) return 0;
    const uint32_t limit = std::min(std::max(context->limits.maxDrawBuffers, 1u), kHwColorTargets);
    uint32_t count = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        out[i] = list[i];
        if (list[i]) count = i + 1;
    }
    return count;
}

// The driver's own window target when the set has no colour resource.
RM_VIEW_V7Q* fallbackTarget(HwContext* hw, const DrawableRecord* draw) {
    const DriDrawable* d = gRoomHooks.driDrawableOf(draw);
    const Hw_Surf_Format format = windowFormat(d ? d->imageFormat : 0);
    if (draw->width <= 0 || draw->height <= 0 || format == HSF_UNKNOWN) return nullptr;
    const uint32_t width = uint32_t(draw->width), height = uint32_t(draw->height);
    HwWindowTarget& t = hw->windowTarget;
    CIL2Server_v7q* server = &hw->part.server;
    if (t.view && (t.width != width || t.height != height || t.format != format)) {
        // The old target leaves the bound set before it goes.
        RM_VIEW_V7Q* gone[1] = {t.view};
        hwfboUnbindResourceViews(nullptr, hw, gone, nullptr, 1);
        freeTarget(server, &t);
    }
    if (!t.view && !makeTarget(server, &t, width, height, format)) return nullptr;
    return t.view;
}

bool hasColourResource(const DrawableBufferState* s) {
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const HwDrawableResources* r = slotRecord(s, slot);
        if (r && (r->renderTarget || r->faceLevelViews)) return true;
    }
    return false;
}

}  // namespace

void hwfboBuildWindowDrawState(GLContext* context, FramebufferObject* framebuffer) {
    HwContext* hw = hwctxOf(context);
    DrawableRecord* draw = context ? context->drawDrawable : nullptr;
    if (!hw || !draw || !hw->part.serverUp) return;
    HwFramebuffer* record = &hw->windowFramebuffer;
    RM_VIEW_V7Q* views[kHwColorTargets] = {};
    uint32_t j = 0;
    bool front = false;
    const DrawableBufferState* s = stateOf(context->drawBuffers);
    const bool valid = s && s->valid;
    if (valid) {
        uint32_t enums[kHwColorTargets] = {};
        const uint32_t count = drawBufferEnums(context, enums);
        const bool stereo = draw->visual.stereo != 0;
        for (uint32_t i = 0; i < count; ++i) {
            const SlotList slots = slotsOf(enums[i], stereo);
            for (uint32_t k = 0; k < slots.count; ++k) {
                const HwDrawableResources* r = slotRecord(s, slots.slot[k]);
                if (!r) continue;
                // The chip has eight targets; further buffers are not drawn.
                if (j == kHwColorTargets) break;
                views[j] = currentView(draw, r);
                record->drawBufferIndex[j] = i;
                ++j;
            }
            if (selectsFront(enums[i])) front = true;
        }
        if (j == 0 && count > 0 && !hasColourResource(s)) {
            views[0] = fallbackTarget(hw, draw);
            record->drawBufferIndex[0] = 0;
            if (views[0]) j = 1;
        }
        context->state.multipleRenderTargets = j > 1;
    }
    if (front) {
        setStatusBit(context, kCtxStatusFrontBufferRendering, true);
    } else if (context->status & kCtxStatusFrontBufferRendering) {
        if (draw->frontBufferDirty) {
            hwFlushAndWaitIdle(&hw->part);
            if (context->services.flushFrontBuffer) context->services.flushFrontBuffer(context);
            draw->frontBufferDirty = 0;
        }
        setStatusBit(context, kCtxStatusFrontBufferRendering, false);
    }
    RM_VIEW_V7Q* depth = valid && s->hasDepth && s->depth ? s->depth->renderTarget : nullptr;
    RM_VIEW_V7Q* stencil = valid && s->hasStencil && s->stencil ? s->stencil->renderTarget : nullptr;
    const uint8_t yInverted = (draw->flags & kDrawableYFlipped) ? 1 : 0;
    hwSetDrawFramebuffer(context, hw, yInverted, 0, 0 /* no visual of this driver renders in a float mode */, 0, views,
                         depth, stencil, record, 0, framebuffer);
}

void hwfboBuildWindowReadState(GLContext* context, FramebufferObject* framebuffer) {
    HwContext* hw = hwctxOf(context);
    DrawableRecord* read = context ? context->readDrawable : nullptr;
    if (!hw || !read || !hw->part.serverUp) return;
    HwFramebuffer* record = &hw->windowFramebuffer;
    const DrawableBufferState* s = stateOf(context->readBuffers);
    RM_VIEW_V7Q* readView = nullptr;
    if (s && s->valid) {
        const uint32_t r = context->state.pixelMode.readBuffer;
        int slot = -1;
        bool frontGroup = false;
        switch (r) {
        case GL_FRONT_LEFT:
        case GL_FRONT:
        case GL_LEFT:
        case GL_FRONT_AND_BACK:
            slot = 0;
            frontGroup = true;
            break;
        case GL_FRONT_RIGHT:
        case GL_RIGHT:
            slot = 1;
            frontGroup = true;
            break;
        case GL_BACK_LEFT:
        case GL_BACK: slot = 2; break;
        case GL_BACK_RIGHT: slot = 3; break;
        default:
            if (r >= GL_AUX0 && r <= GL_AUX3) slot = int(4 + r - GL_AUX0);
            break;
        }
        if (slot >= 0) readView = currentView(read, slotRecord(s, uint32_t(slot)));
        if (!readView && slot >= 0 && !hasColourResource(s)) readView = hw->windowTarget.view;
        // Only a read buffer that turns into a front one asks for the
        // drawables to be looked at again: this runs after every
        // revalidation, so asking each time would revalidate (and wait for
        // the GPU) at every draw of a single-buffered drawable.
        setStatusBit(context, kCtxStatusFrontBufferRead, frontGroup);
    }
    RM_VIEW_V7Q* depth = s && s->valid && s->hasDepth && s->depth ? s->depth->renderTarget : nullptr;
    RM_VIEW_V7Q* stencil = s && s->valid && s->hasStencil && s->stencil ? s->stencil->renderTarget : nullptr;
    const uint8_t yInverted = (read->flags & kDrawableYFlipped) ? 1 : 0;
    record->depthView = depth;
    record->stencilView = stencil;
    record->readView = readView;
    record->yInverted = yInverted;
    record->packedDepthStencil = 0;
    record->integerTargets = 0;
    hwSetReadFramebuffer(context, hw, yInverted, 0, 0, 0, readView, depth, stencil, record, framebuffer);
}

HwDrawableResources* hwfboWindowColourBuffer(const void* buffers, uint32_t buffer) {
    const DrawableBufferState* s = stateOf(buffers);
    if (!s || !s->valid) return nullptr;
    switch (buffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT: return slotRecord(s, 0);
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_BACK:
    case GL_LEFT:
    case GL_RIGHT: return slotRecord(s, 2);
    default: return nullptr;
    }
}

void hwfboFreeWindowTarget(HwContext* hw) {
    if (!hw || !hw->windowTarget.resource) return;
    freeTarget(&hw->part.server, &hw->windowTarget);
}
