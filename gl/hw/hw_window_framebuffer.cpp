// The window-system framebuffer's draw state.
//
// The window renders into the buffers of the context's buffer set: the
// loader's buffers opened as GPU resources and the driver's depth and
// stencil. A drawable whose set holds no colour resource (no loader buffer
// yet) renders into one render target of the hardware context's own, of
// the drawable's size and the pixel format of the loader's buffers, made
// when first needed and made again when the size or format changes.
#include <GL/internal/dri_interface.h>

#include <cstdlib>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/os.h"
#include "gl/dri/drawable.h"
#include "gl/hw/hw_drawable_buffers.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_framebuffer.h"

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

// The render-target view of a drawable buffer (a texture-shaped buffer's
// first level of its first face).
RM_VIEW_V7Q* targetOf(const HwDrawableResources* r) {
    if (!r) return nullptr;
    return r->faceLevelViews ? r->faceLevelViews[0] : r->renderTarget;
}

// The drawable's own buffers, when its set has a colour resource: the back
// buffer of a double-buffered drawable, else the draw slot, with the set's
// depth and stencil.
bool fromBufferSet(GLContext* context, const DrawableRecord* draw, HwFramebuffer* fb) {
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    const DrawableBufferState* s = set ? set->state : nullptr;
    if (!s || !s->valid || set->width <= 0 || set->height <= 0) return false;
    const HwDrawableResources* color =
        draw->visual.doubleBuffered ? set->buffers[kBufBackLeft].resources : (s->drawSlot ? *s->drawSlot : nullptr);
    RM_VIEW_V7Q* view = targetOf(color);
    if (!view) return false;
    fb->targets[0] = view;
    fb->drawBufferIndex[0] = 0;
    fb->readView = view;
    fb->width = uint32_t(set->width);
    fb->height = uint32_t(set->height);
    fb->yInverted = (draw->flags & kDrawableYFlipped) ? 1 : 0;
    if (s->hasDepth && s->depth) fb->depthView = s->depth->renderTarget;
    if (s->hasStencil && s->stencil) fb->stencilView = s->stencil->renderTarget;
    return true;
}

}  // namespace

HwFramebuffer* hwfboBuildWindowDrawState(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    DrawableRecord* draw = context ? context->drawDrawable : nullptr;
    if (!hw || !draw || !hw->part.serverUp) return nullptr;
    HwFramebuffer& fb = hw->windowFramebuffer;
    fb = HwFramebuffer{};
    hw->drawFramebuffer = &fb;
    if (fromBufferSet(context, draw, &fb)) return &fb;
    const DriDrawable* d = drawableOf(draw);
    const Hw_Surf_Format format = windowFormat(d ? d->imageFormat : 0);
    if (draw->width <= 0 || draw->height <= 0 || format == HSF_UNKNOWN) return &fb;
    const uint32_t width = uint32_t(draw->width), height = uint32_t(draw->height);
    HwWindowTarget& t = hw->windowTarget;
    CIL2Server_v7q* server = &hw->part.server;
    if (t.view && (t.width != width || t.height != height || t.format != format)) freeTarget(server, &t);
    if (!t.view && !makeTarget(server, &t, width, height, format)) return &fb;
    fb.targets[0] = t.view;
    fb.drawBufferIndex[0] = 0;
    fb.readView = t.view;
    fb.width = width;
    fb.height = height;
    fb.yInverted = (draw->flags & kDrawableYFlipped) ? 1 : 0;
    return &fb;
}

void hwfboMarkAttachmentUsage(HwContext*, void*) {
    // User framebuffers carry no hardware attachments yet.
}

void hwfboUnbindResourceViews(HwContext* hw, RM_RESOURCE_V7Q* const* resources, uint32_t count) {
    if (!hw) return;
    auto gone = [&](RM_VIEW_V7Q*& view) {
        if (!view) return;
        for (uint32_t i = 0; i < count; ++i) {
            if (resources[i] && view->pResource == resources[i]) {
                view = nullptr;
                return;
            }
        }
    };
    HwFramebuffer& fb = hw->windowFramebuffer;
    for (RM_VIEW_V7Q*& target : fb.targets) gone(target);
    gone(fb.depthView);
    gone(fb.stencilView);
    gone(fb.readView);
}

void hwfboFreeWindowTarget(HwContext* hw) {
    if (!hw || !hw->windowTarget.resource) return;
    freeTarget(&hw->part.server, &hw->windowTarget);
}
