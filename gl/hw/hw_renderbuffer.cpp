// A renderbuffer's storage is one 2D resource (multisampled when the
// storage command asked for samples) with one view, made when a framebuffer
// attaches it. New storage releases the old resource and its view, and the
// framebuffers that attach the renderbuffer get a view of the new one.
#include "gl/hw/hw_renderbuffer.h"

#include <cstdio>
#include <GL/glcorearb.h>

#include <cstdlib>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shared_resource.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

constexpr uint32_t kLastFormatIndex = kFormatEmpty;

uint32_t placementOf(const HwContext* hw) {
    const GLDevice* device = hw->part.device;
    return device && device->hw ? uint32_t(device->hw->defaults[0]) : 1;
}

// Calls f on every framebuffer attaching the renderbuffer.
template <typename F>
void eachUser(RenderbufferObject* renderbuffer, F f) {
    for (BufferUserNode* n = renderbuffer->users; n; n = n->next)
        if (n->item) f(static_cast<FramebufferObject*>(n->item));
}

// The resource over an EGL image's memory, laid out as its owner made it;
// false (the block freed) when the memory cannot be opened.
bool createOverImage(HwContext* hw, RenderbufferObject* rb, HwResourceBlock* block) {
    const auto* image = static_cast<const TextureImportRecord*>(rb->eglImageDescription);
    HwSharedOpen open{};
    open.handle = image->handle;
    open.openFlag = 1;
    open.width = image->width;
    open.height = image->height;
    for (int i = 0; i < 4; ++i) open.layout[i] = image->layout[i];
    __SvcAllocation* allocation = nullptr;
    if (hw->part.service && hwOpenSharedResource(hw, &open) && open.info)
        allocation = mmOpenSharedAllocation(hw->part.service, open.info->hKernel);
    if (!allocation) {
        if (open.info) svcFreeOpenResourceInfo(hw->part.service, open.info);
        hwDestroyResourceBlock(&hw->part, block);
        return false;
    }
    RM_RESOURCE_V7Q* r = block->resource;
    const bool tiled = (open.info->desc->flagBytes[0] & MM_DESC_TILED) != 0;
    r->Flags &= ~uint64_t(RM_FLAG_TILED | RM_FLAG_HW_LINEAR_PITCH);
    r->Flags |= RM_FLAG_IMPORTED | (tiled ? RM_FLAG_TILED : RM_FLAG_HW_LINEAR_PITCH);
    MM_ALLOCATION_V7Q described{};
    described.desc = *open.info->desc;
    const RM_IMPORTED_ALLOCATION_V7Q import{allocation, &described};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.ImportCount = 1;
    create.pImports = &import;
    const bool made = rmCreateResource_v7q(&hw->part.server, &create) == CORE_OK;
    svcFreeOpenResourceInfo(hw->part.service, open.info);
    if (!made) {
        mmCloseSharedAllocation(allocation);
        hwDestroyResourceBlock(&hw->part, block);
        return false;
    }
    rb->hw->block = block;
    rb->hw->importedAllocation = allocation;
    return true;
}

bool createResource(HwContext* hw, RenderbufferObject* rb, uint64_t bindBits) {
    const bool multisampled = rb->multisample == 1;
    const uint32_t samples = rb->samples > 0 ? uint32_t(rb->samples) : 1;
    const Hw_Surf_Format format =
        rb->formatIndex <= kLastFormatIndex ? hwDrawableSurfaceFormat(rb->formatIndex) : Hw_Surf_Format(0);
    RMARG_CALC_V7Q calc{};
    calc.Flags = multisampled && samples > 1 ? uint64_t(RM_FLAG_MULTISAMPLE) : 0;
    calc.Usage = bindBits;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_2D;
    calc.Format = format;
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) return false;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = hwMemoryPoolCode(placementOf(hw));
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->Width = uint32_t(rb->width);
    r->Height = uint32_t(rb->height);
    r->Depth = r->ArraySize = r->MipLevels = r->SubResourceCount = 1;
    r->SampleCount = multisampled ? samples : 1;
    r->Flags = calc.Flags;
    r->Usage = bindBits;
    r->Format = format;
    if (rb->fromEglImage && rb->eglImageDescription) return createOverImage(hw, rb, block);
    if (!hwCreateBlockResource(&hw->part, block)) return false;
    rb->hw->block = block;
    return true;
}

// Every attachment naming the renderbuffer gets a view of its resource.
void reattach(GLContext* context, RenderbufferObject* rb) {
    eachUser(rb, [&](FramebufferObject* fb) {
        for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
            const FramebufferAttachment& a = fb->attachments[i];
            if (a.type == GL_RENDERBUFFER && a.object == rb && !rb->hw->view)
                hwfboAttachRenderbuffer(context, fb, i, rb);
        }
    });
}

void release(GLContext* context, HwContext* hw, RenderbufferObject* rb) {
    HwRenderbuffer* record = rb->hw;
    if (!record) return;
    hwRenderbufferDetach(context, rb);
    hwFreeView(record->view);
    record->view = nullptr;
    if (record->block) hwDestroyResourceBlock(&hw->part, record->block);
    record->block = nullptr;
    if (record->importedAllocation) {
        mmCloseSharedAllocation(record->importedAllocation);
        record->importedAllocation = nullptr;
    }
}

}  // namespace

HwRenderbufferKind hwRenderbufferClassify(uint32_t formatIndex, uint64_t* bindBits) {
    *bindBits = 0;
    if (formatIndex > kLastFormatIndex) return kHwRenderbufferNone;
    const FormatDesc& d = formatDesc(formatIndex);
    if (d.stencil.bits && d.depth.bits) {
        *bindBits = RM_USAGE_DEPTH | RM_USAGE_STENCIL;
        return kHwRenderbufferDepthStencil;
    }
    if (d.stencil.bits) {
        *bindBits = RM_USAGE_STENCIL;
        return kHwRenderbufferStencil;
    }
    if (d.depth.bits) {
        *bindBits = RM_USAGE_DEPTH;
        return kHwRenderbufferDepth;
    }
    if (d.red.bits || d.alpha.bits || d.luminance.bits || d.intensity.bits) {
        *bindBits = RM_USAGE_RENDER_TARGET;
        return kHwRenderbufferColor;
    }
    return kHwRenderbufferNone;
}

HwRenderbuffer* hwRenderbufferCreate(GLContext*, RenderbufferObject* renderbuffer) {
    if (!renderbuffer) return nullptr;
    if (!renderbuffer->hw) renderbuffer->hw = static_cast<HwRenderbuffer*>(std::calloc(1, sizeof(HwRenderbuffer)));
    return renderbuffer->hw;
}

int hwRenderbufferStorage(GLContext* context, RenderbufferObject* rb) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !rb || !hwRenderbufferCreate(context, rb)) return 0;
    if (rb->hw->block) release(context, hw, rb);
    uint64_t bindBits = 0;
    if (hwRenderbufferClassify(rb->formatIndex, &bindBits) == kHwRenderbufferNone) return 0;
    // An empty renderbuffer has no storage to make.
    if (rb->width <= 0 || rb->height <= 0) return 1;
    if (!createResource(hw, rb, bindBits)) return 0;
    reattach(context, rb);
    return 1;
}

void hwRenderbufferFree(GLContext* context, RenderbufferObject* rb) {
    if (!rb || !rb->hw) return;
    if (HwContext* hw = hwctxOf(context)) release(context, hw, rb);
    std::free(rb->hw);
    rb->hw = nullptr;
}

void hwRenderbufferDetach(GLContext* context, RenderbufferObject* rb) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !rb || !rb->hw || !rb->hw->view || !rb->hw->block) return;
    const uint64_t usage = rb->hw->block->resource->Usage;
    if (!(usage & (RM_USAGE_RENDER_TARGET | RM_USAGE_DEPTH | RM_USAGE_STENCIL))) return;
    RM_VIEW_V7Q* const views[1] = {rb->hw->view};
    eachUser(rb, [&](FramebufferObject* fb) { hwfboUnbindResourceViews(context, hw, views, fb, 1); });
}

void hwFillRenderbufferHooks(DriverHookTable* t) {
    t->CreateRenderbufferPrivate = [](GLContext* context, void* object) {
        hwRenderbufferCreate(context, static_cast<RenderbufferObject*>(object));
    };
    t->FreeRenderbufferPrivate = [](GLContext* context, void* object) {
        hwRenderbufferFree(context, static_cast<RenderbufferObject*>(object));
    };
    t->RenderbufferStorage = hwRenderbufferStorage;
    t->RenderbufferReleaseTargets = [](GLContext* context, void* object) {
        hwRenderbufferDetach(context, static_cast<RenderbufferObject*>(object));
    };
}
