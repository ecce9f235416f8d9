// Drawable buffers are stored top row first; the software path counts the
// rows of such drawables from the top too, so the mapping is handed over
// as it is.
#include "gl/hw/hw_lock_drawable.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_tbr.h"
#include "gl/objects/framebuffer_object.h"

namespace {

RM_RESOURCE_V7Q* resourceOf(const DrawableBuffer* buffer) {
    return buffer && buffer->resources ? buffer->resources->resource : nullptr;
}

bool isPackedDepthStencil(uint32_t format) {
    return format == HSF_S8_UINT_D24_UNORM || format == HSF_D24_UNORM_S8_UINT || format == HSF_S8_UINT_D32_FLOAT;
}

// The resource, subresource and slice of a framebuffer object's attachment
// image: a stencil lock of a packed depth-stencil image takes its stencil
// plane. The record learns the image's size and stored format.
RM_RESOURCE_V7Q* attachmentImage(GLContext* context, HwContext* hw, DrawableBuffer* buffer, uint32_t lockKind,
                                 uint32_t* subresource, uint32_t* slice) {
    const RM_VIEW_V7Q* view = hwfboAttachmentView(context, hw, *buffer->attachment, buffer->attachmentIndex);
    // A packed depth-stencil texture has one view, its depth view: the
    // stencil attachment reaches the stencil plane through it.
    const bool throughDepth = (!view || !view->pResource) && lockKind == GL_STENCIL_INDEX &&
                              buffer->attachmentIndex == kFramebufferStencilAttachment;
    if (throughDepth) view = hwfboAttachmentView(context, hw, *buffer->attachment, kFramebufferDepthAttachment);
    if (!view || !view->pResource) return nullptr;
    RM_RESOURCE_V7Q* resource = view->pResource;
    if (throughDepth && !isPackedDepthStencil(resource->Format)) return nullptr;
    *subresource = view->FirstSubresource;
    *slice = resource->Dimension == RESOURCE_DIMENSION_3D ? view->FirstDepthSlice : 0;
    if (lockKind == GL_STENCIL_INDEX && isPackedDepthStencil(resource->Format)) {
        if (!resource->ppStencilResource || !*resource->ppStencilResource) return nullptr;
        resource = *resource->ppStencilResource;
    }
    if (!resource->pSubResourceInfo || *subresource >= resource->SubResourceCount) return nullptr;
    const RM_SUBRESOURCEINFO_V7Q& info = resource->pSubResourceInfo[*subresource];
    if (*slice >= std::max<uint32_t>(info.Depth, 1)) return nullptr;
    buffer->width = int32_t(info.Width);
    buffer->height = int32_t(info.Height);
    buffer->deviceFormat = resource->Format;
    const uint32_t bits = resource->Format < HSF_FORMAT_COUNT ? BitCountTable[resource->Format] : 0;
    buffer->bitsPerPixel = int32_t(bits);
    buffer->bytesPerPixel = int32_t(bits / 8);
    return resource;
}

}  // namespace

int hwLockDrawableBuffer(GLContext* context, DrawableBuffer* buffer, uint32_t lockKind, void** address,
                         int32_t* pitchBytes) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !buffer || !address || !pitchBytes) return 0;
    uint32_t subresource = 0, slice = 0;
    RM_RESOURCE_V7Q* resource =
        buffer->attachment ? attachmentImage(context, hw, buffer, lockKind, &subresource, &slice) : resourceOf(buffer);
    if (!resource) return 0;
    // What the chip was asked to draw into the buffer lands first.
    hwTbrEnd(&hw->part);
    hwFlushAndWaitIdle(&hw->part);
    uint64_t mapped = 0;
    uint32_t rowPitch = 0, slicePitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = resource;
    lock.SubResource = subresource;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &mapped;
    lock.pRowPitch = &rowPitch;
    lock.pSlicePitch = &slicePitch;
    // A single-sampled attachment image is its own pixels: a depth image
    // with a stencil plane is not seen through a resolved copy.
    const bool inPlace = buffer->attachment && resource->SampleCount <= 1;
    if (inPlace) lock.ModeFlags = RM_LOCK_MODE_NO_PIXEL_PLANE;
    if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK || !mapped) return 0;
    if (resource->pSubResourceInfo && subresource < resource->SubResourceCount) {
        if (!rowPitch) rowPitch = resource->pSubResourceInfo[subresource].RowPitch;
        if (!slicePitch) slicePitch = resource->pSubResourceInfo[subresource].SlicePitch;
    }
    buffer->lockedResource = resource;
    buffer->lockedSubresource = subresource;
    if (buffer->attachment) ++buffer->lockCount;
    *address = reinterpret_cast<void*>(uintptr_t(mapped + uint64_t(slice) * slicePitch));
    *pitchBytes = int32_t(rowPitch);
    return 1;
}

void hwUnlockDrawableBuffer(GLContext* context, DrawableBuffer* buffer) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !buffer) return;
    RM_RESOURCE_V7Q* resource = buffer->attachment ? buffer->lockedResource : resourceOf(buffer);
    if (!resource) return;
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = resource;
    unlock.SubResource = buffer->attachment ? buffer->lockedSubresource : 0;
    unlock.AccessFlags = RM_LOCK_WRITE;
    if (buffer->attachment && resource->SampleCount <= 1) unlock.ModeFlags = RM_UNLOCK_MODE_NO_PIXEL_PLANE;
    rmUnlock_v7q(&hw->part.server, &unlock);
    if (buffer->attachment && (buffer->lockCount == 0 || --buffer->lockCount == 0)) buffer->lockedResource = nullptr;
}

void hwFillLockHooks(DriverHookTable* t) {
    t->LockResource = hwLockDrawableBuffer;
    t->UnlockResource = hwUnlockDrawableBuffer;
}
