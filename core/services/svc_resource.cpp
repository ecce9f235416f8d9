#include "core/services/svc_resource.h"

#include <cstring>

#include "core/services/mm.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTagService = coreTag("DVYI");

QV_BO* lookup(__ServiceRec* service, uint32_t handle) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !dev->hBufmgr) return nullptr;
    return bufmgr_interface_v2->qvBoLookup(dev->hBufmgr, handle);
}

// The descriptor of an opened buffer, from what the buffer object records.
void describe(const QV_BO& bo, const __SvcOpenResourceRec& rec, MM_ALLOCATION_DESC* d) {
    d->size = bo.size;
    d->alignment = bo.alignment;
    d->width = bo.width;
    d->height = bo.height;
    d->depth = bo.depth;
    d->format = bo.format;
    d->resource = bo.resource;
    d->word20 = bo.kernelWord[3];
    d->syncObject = bo.syncObject;
    d->word176 = bo.word112;
    d->compressFormat = bo.compressFormat;
    if (bo.flags & QV_BO_TILED) d->flagBytes[0] |= MM_DESC_TILED;
    if (bo.flags & QV_BO_CPU_VISIBLE) d->flagBytes[0] |= MM_DESC_CPU_VISIBLE;
    if (bo.flags & QV_BO_FLAG_BIT2) d->flagBytes[4] |= MM_DESC_BYTE64_BIT1;
    if (bo.flags & QV_BO_ADDRESS_VALID) {
        d->gpuAddress = uint32_t(bo.gpuAddress);
        d->word8 = uint32_t(bo.address2);
    }
    if (rec.override) {
        d->width = rec.width;
        d->height = rec.height;
        d->depth = rec.depth;
        d->resource = rec.resourceWord;
        d->flagBytes[0] = uint8_t((d->flagBytes[0] & ~MM_DESC_TILED) | ((rec.flagsWord & 1) ? MM_DESC_TILED : 0));
    }
}

}  // namespace

extern "C" {

uint32_t svcGetHandleFromFd(__ServiceRec* service, int fd) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !dev->hBufmgr) return 0;
    QV_BO* bo = bufmgr_interface_v2->qv_bo_create_from_fd(dev->hBufmgr, fd, 0, 0, 0, 0, 0);
    return bo ? bo->handle : 0;
}

uint32_t svcPutHandle(__ServiceRec* service, uint32_t handle) {
    if (QV_BO* bo = lookup(service, handle)) bufmgr_interface_v2->qvBoPut(bo);
    return 0;
}

QV_BO* svcGetBoFromHandle(__ServiceRec* service, uint32_t handle) { return lookup(service, handle); }

CORE_STATUS svcOpenResource(__ServiceRec* service, __SvcOpenResourceRec* rec) {
    if (!rec) return CORE_ERR_FAILED;
    QV_BO* bo = lookup(service, rec->hKernel);
    if (!bo) return CORE_ERR_FAILED;
    void* info = nullptr;
    void* desc = nullptr;
    if (osAllocMem(sizeof(__SvcOpenResourceInfoRec), kTagService, &info) != OS_OK ||
        osAllocMem(sizeof(MM_ALLOCATION_DESC), kTagService, &desc) != OS_OK) {
        osFreeMem(info);
        return CORE_ERR_OUT_OF_MEMORY;
    }
    if (bufmgr_interface_v2->qvBoQueryInfo(bo) != 0) {
        osFreeMem(desc);
        osFreeMem(info);
        return CORE_ERR_FAILED;
    }
    auto* openInfo = static_cast<__SvcOpenResourceInfoRec*>(info);
    openInfo->desc = static_cast<MM_ALLOCATION_DESC*>(desc);
    openInfo->hKernel = bo->handle;
    describe(*bo, *rec, openInfo->desc);
    rec->hKernel = 0;
    rec->openCount = 1;
    rec->handleWord = 0;
    rec->info = openInfo;
    return CORE_OK;
}

CORE_STATUS svcFreeOpenResourceInfo(__ServiceRec* service, __SvcOpenResourceInfoRec* info) {
    if (!info) return CORE_OK;
    const CORE_STATUS status = info->held ? mmReleaseReference(service, info->held) : CORE_OK;
    osFreeMem(info->desc);
    osFreeMem(info);
    return status;
}

CORE_STATUS svcGetAllocationInfo(__ServiceRec* service, __SvcAllocationInfoRec* info) {
    const QV_BO* bo = info ? lookup(service, info->hKernel) : nullptr;
    if (!bo) {
        OS_PRINT(1, "svcGetAllocationInfo: failed!\n");
        return CORE_ERR_FAILED;
    }
    info->gpuAddressLow = uint32_t(bo->gpuAddress);
    info->flagBit1 = (bo->flags & QV_BO_TILED) ? 1 : 0;
    info->infoWord = bo->infoWord;
    info->depth = bo->depth;
    memcpy(info->kernelWord, bo->kernelWord, sizeof(info->kernelWord));
    return CORE_OK;
}

}  // extern "C"
