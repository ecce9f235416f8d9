// Opening shared memory for a new resource. A kernel handle goes through the
// service's open; an allocation of this process is described here instead,
// and held until the caller frees the open information, so that the owner
// dropping its resource meanwhile does not take the memory away under the
// new one.
#include "gl/hw/hw_shared_resource.h"

#include "core/chip/mm_chip.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_device.h"
#include "core/services/svc_resource.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_texture.h"

namespace {

constexpr uint32_t kTagOpen = coreTag("DVYI");
// Bits of the description's first flag byte an opened allocation keeps.
constexpr uint8_t kKeptFlagBits = MM_DESC_TILED | MM_DESC_CPU_VISIBLE;

int openKernelHandle(HwContext* hw, HwSharedOpen* open) {
    __SvcOpenResourceRec rec{};
    rec.hKernel = open->handle;
    rec.override = open->fourthWord;
    rec.width = open->width;
    rec.height = open->height;
    rec.depth = 1;
    if (svcOpenResource(hw->part.service, &rec) != CORE_OK || !rec.info) return 0;
    open->openFlag = rec.openCount;
    open->handle = rec.info->hKernel;
    open->info = rec.info;
    open->allocation = nullptr;
    return 1;
}

int openInPlace(HwContext* hw, HwSharedOpen* open) {
    const MM_ALLOCATION_V7Q& source = open->source[0];
    __SvcAllocation* held = source.hAllocation;
    if (!held || !hw->part.service) return 0;
    void* info = nullptr;
    void* desc = nullptr;
    if (osAllocMem(sizeof(__SvcOpenResourceInfoRec), kTagOpen, &info) != OS_OK ||
        osAllocMem(sizeof(MM_ALLOCATION_DESC), kTagOpen, &desc) != OS_OK) {
        osFreeMem(info);
        return 0;
    }
    auto* d = static_cast<MM_ALLOCATION_DESC*>(desc);
    d->gpuAddress = source.desc.gpuAddress;
    d->alignment = source.desc.alignment;
    d->size = source.desc.size;
    d->format = source.desc.format;
    d->flagBytes[0] = source.desc.flagBytes[0] & kKeptFlagBits;
    mmTakeReference(held);
    auto* record = static_cast<__SvcOpenResourceInfoRec*>(info);
    record->hKernel = mmGetKMHandle(held);
    record->desc = d;
    record->held = held;
    open->openFlag = 1;
    open->handle = hwAllocationShareHandle(held);
    open->info = record;
    open->allocation = held;
    return 1;
}

}  // namespace

int hwOpenSharedResource(HwContext* hw, HwSharedOpen* open) {
    if (!hw || !open) return 0;
    open->info = nullptr;
    open->allocation = nullptr;
    return open->source ? openInPlace(hw, open) : openKernelHandle(hw, open);
}

uint32_t hwAllocationShareHandle(__SvcAllocation* allocation) {
    if (!allocation) return 0;
    allocation->exported = 1;
    return g_VmiMode ? allocation->id : mmGetKMHandle(allocation);
}
