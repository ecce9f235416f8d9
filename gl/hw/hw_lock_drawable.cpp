// Drawable buffers are stored top row first; the software path counts the
// rows of such drawables from the top too, so the mapping is handed over
// as it is.
#include "gl/hw/hw_lock_drawable.h"

#include "core/chip/rm_lock.h"
#include "gl/dri/driver_hook_table.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_drawable_buffers.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_tbr.h"

namespace {

RM_RESOURCE_V7Q* resourceOf(const DrawableBuffer* buffer) {
    return buffer && buffer->resources ? buffer->resources->resource : nullptr;
}

}  // namespace

int hwLockDrawableBuffer(GLContext* context, DrawableBuffer* buffer, uint32_t, void** address, int32_t* pitchBytes) {
    HwContext* hw = hwctxOf(context);
    RM_RESOURCE_V7Q* resource = resourceOf(buffer);
    if (!hw || !resource || !address || !pitchBytes) return 0;
    // What the chip was asked to draw into the buffer lands first.
    hwTbrEnd(&hw->part);
    hwFlushAndWaitIdle(&hw->part);
    uint64_t mapped = 0;
    uint32_t rowPitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = resource;
    lock.SubResource = 0;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &mapped;
    lock.pRowPitch = &rowPitch;
    if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK || !mapped) return 0;
    if (!rowPitch && resource->pSubResourceInfo) rowPitch = resource->pSubResourceInfo[0].RowPitch;
    *address = reinterpret_cast<void*>(uintptr_t(mapped));
    *pitchBytes = int32_t(rowPitch);
    return 1;
}

void hwUnlockDrawableBuffer(GLContext* context, DrawableBuffer* buffer) {
    HwContext* hw = hwctxOf(context);
    RM_RESOURCE_V7Q* resource = resourceOf(buffer);
    if (!hw || !resource) return;
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = resource;
    unlock.SubResource = 0;
    unlock.AccessFlags = RM_LOCK_WRITE;
    rmUnlock_v7q(&hw->part.server, &unlock);
}

void hwFillLockHooks(DriverHookTable* t) {
    t->LockResource = hwLockDrawableBuffer;
    t->UnlockResource = hwUnlockDrawableBuffer;
}
