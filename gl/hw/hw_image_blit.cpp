// A blit image resource is made over the shared memory each time the DRI
// layer blits, and destroyed right after: it owns nothing of the memory but
// the record the open made.
#include "gl/hw/hw_image_blit.h"

#include <GL/gl.h>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "gl/context/dri_image.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shared_resource.h"
#include "gl/hw/hw_texture.h"
#include "gl/context/room_hooks.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

// Shared images live in the pool of memory other processes reach.
constexpr uint32_t kSharedImagePool = 6;
constexpr uint64_t kImageUsage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;

// The view of the attachment kind in the current draw framebuffer.
const RM_VIEW_V7Q* drawViewOf(const HwContext* hw, uint32_t kind) {
    const HwFramebuffer* fb = hw->drawFramebuffer;
    if (!fb) return nullptr;
    switch (kind) {
    case GL_COLOR: return fb->targets[0];
    case GL_DEPTH: return fb->depthView;
    default: return fb->stencilView;
    }
}

}  // namespace

HwResourceBlock* hwImportImageResource(GLContext* context, uint32_t handle) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hw->part.service || !handle) return nullptr;
    HwSharedOpen open{};
    open.handle = handle;
    if (!hwOpenSharedResource(hw, &open) || !open.info) return nullptr;
    const MM_ALLOCATION_DESC& shared = *open.info->desc;
    const Hw_Surf_Format format = hwDrawableSurfaceFormat(gRoomHooks.imageFormatIndexToGl(shared.format));
    const bool tiled = (shared.flagBytes[0] & MM_DESC_TILED) != 0;
    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_IMPORTED | (tiled ? uint64_t(RM_FLAG_TILED) : 0);
    calc.Usage = kImageUsage;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_2D;
    calc.Format = format;
    __SvcAllocation* allocation =
        format != HSF_UNKNOWN ? mmOpenSharedAllocation(hw->part.service, open.info->hKernel) : nullptr;
    HwResourceBlock* block =
        allocation && shared.width && shared.height ? hwAllocResourceBlock(&hw->part, &calc) : nullptr;
    bool made = false;
    if (block) {
        RM_RESOURCE_V7Q* r = block->resource;
        r->Pool = kSharedImagePool;
        r->Dimension = RESOURCE_DIMENSION_2D;
        r->Width = shared.width;
        r->Height = shared.height;
        r->Depth = 1;
        r->MipLevels = 1;
        r->ArraySize = 1;
        r->SubResourceCount = 1;
        r->SampleCount = 1;
        r->Flags = calc.Flags;
        r->Usage = kImageUsage;
        r->Format = format;
        block->handle = open.handle;
        MM_ALLOCATION_V7Q described{};
        described.desc = shared;
        const RM_IMPORTED_ALLOCATION_V7Q import{allocation, &described};
        RMARG_CREATERESOURCE_V7Q create{};
        create.pResource = r;
        create.ImportCount = 1;
        create.pImports = &import;
        made = rmCreateResource_v7q(&hw->part.server, &create) == CORE_OK;
        if (!made) hwDestroyResourceBlock(&hw->part, block);
    }
    svcFreeOpenResourceInfo(hw->part.service, open.info);
    if (!made) {
        if (allocation) mmCloseSharedAllocation(allocation);
        return nullptr;
    }
    return block;
}

void hwDestroyImageResource(GLContext* context, HwResourceBlock* image) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !image) return;
    // The shared memory is the resource's first allocation; destroying an
    // imported resource leaves it to the importer.
    const RM_RESOURCE_V7Q* r = image->resource;
    __SvcAllocation* allocation = r->pAllocation && r->AllocationCount ? r->pAllocation[0].hAllocation : nullptr;
    hwDestroyResourceBlock(&hw->part, image);
    if (allocation) mmCloseSharedAllocation(allocation);
}

void hwBlitImage(GLContext* context, HwResourceBlock* destination, HwResourceBlock* source, int32_t dstX, int32_t dstY,
                 int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !destination || !source) return;
    RMARG_BLT_V7Q blt{};
    blt.pSrc = source->resource;
    blt.srcSubresource = 0;
    blt.pDst = destination->resource;
    blt.dstSubresource = 0;
    blt.subresourceCount = 1;
    blt.srcBox = {srcX, srcY, srcX + srcWidth, srcY + srcHeight, 0, 1};
    blt.dstBox = {dstX, dstY, dstX + dstWidth, dstY + dstHeight, 0, 1};
    rmBlt_v7q(&hw->part.server, &blt, nullptr);
}

void hwMapRenderbufferForCpu(GLContext* context, HwResourceBlock* renderbuffer, uint32_t kind, void** address,
                             uint32_t* rowPitch) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !renderbuffer || (kind != GL_COLOR && kind != GL_DEPTH && kind != GL_STENCIL)) return;
    const RM_VIEW_V7Q* view = drawViewOf(hw, kind);
    uint64_t mapped = 0;
    uint32_t slicePitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = renderbuffer->resource;
    lock.SubResource = view ? view->FirstSubresource : 0;
    lock.pAddress = &mapped;
    lock.pRowPitch = rowPitch;
    lock.pSlicePitch = &slicePitch;
    if (rmLock_v7q(&hw->part.server, &lock) == CORE_OK && address)
        *address = reinterpret_cast<void*>(uintptr_t(mapped));
}

void hwUnmapRenderbufferForCpu(GLContext* context, HwResourceBlock* renderbuffer) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !renderbuffer) return;
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = renderbuffer->resource;
    unlock.SubResource = 0;
    rmUnlock_v7q(&hw->part.server, &unlock);
}

void hwFillImageBlitHooks(DriverHookTable* t) {
    t->CreateImageBlitResource = hwImportImageResource;
    t->DestroyImageBlitResource = hwDestroyImageResource;
    t->BlitImage = hwBlitImage;
}
