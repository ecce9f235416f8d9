#include "core/services/svc_context.h"

#include <cstring>

#include "core/services/cm.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTagService = coreTag("DVYI");

template <typename T>
bool allocate(T** out, uint32_t bytes) {
    void* p = nullptr;
    if (osAllocMem(bytes, kTagService, &p) != OS_OK || !p) return false;
    *out = static_cast<T*>(p);
    return true;
}

template <typename T>
void release(T*& p) {
    osFreeMem(p);
    p = nullptr;
}

// The buffers of one engine, preset as the command manager expects them
// before its first reset. osAllocMem clears every block.
bool setUpEngine(__SvcEngineRec& e) {
    if (!allocate(&e.cmdBuffer, SVC_CMD_BUFFER_DWORDS * 4)) return false;
    e.writePos = e.cmdBuffer;
    e.sizeInDW = SVC_CMD_BUFFER_DWORDS;
    e.spaceLeftInDW = SVC_CMD_BUFFER_DWORDS;
    e.requestedInDW = 0;

    if (!allocate(&e.kernelList, SVC_KERNEL_LIST_ENTRIES * sizeof(QV_ALLOCATION_LIST_ENTRY))) return false;
    e.kernelListCapacity = SVC_KERNEL_LIST_ENTRIES;
    e.kernelListCount = 1;  // entry 0 is never used
    e.kernelListFree = SVC_KERNEL_LIST_ENTRIES - 1;

    if (!allocate(&e.patchList, SVC_PATCH_LIST_ENTRIES * sizeof(QV_PATCH_ENTRY))) return false;
    e.patchListCapacity = SVC_PATCH_LIST_ENTRIES;
    e.patchListCount = 0;
    e.patchListFree = SVC_PATCH_LIST_ENTRIES;

    if (!allocate(&e.syncList, SVC_SYNC_LIST_ENTRIES * sizeof(QV_SYNC_ENTRY))) return false;
    e.syncListCapacity = SVC_SYNC_LIST_ENTRIES;
    e.syncListCount = 0;
    e.syncListFree = SVC_SYNC_LIST_ENTRIES;

    if (!allocate(&e.allocList, SVC_ALLOC_LIST_ENTRIES * sizeof(__SvcAllocListEntry))) return false;
    e.allocListCount = 1;  // entry 0 is never used
    if (!allocate(&e.patchAllocIndex, SVC_PATCH_LIST_ENTRIES * sizeof(uint32_t))) return false;
    e.endWord = 0;
    return true;
}

}  // namespace

extern "C" {

int svcCreateContext(__ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || service->engineCount > SVC_MAX_ENGINES) return 0;
    const uint32_t wanted = service->engineMask ? service->engineMask : ~0u;
    service->engineMask = 0;
    for (uint32_t i = 0; i < service->engineCount; ++i) {
        if (!(wanted & svc::engineBit(i))) continue;
        QV_CREATE_CONTEXT rec{dev->hDevice, i, 0};
        if (kinterface_v2tovi->qvCreateContext(dev->fd, &rec) != 0) return 0;
        __SvcEngineRec& e = service->engine[i];
        e.hContext = rec.context;
        service->engineMask |= svc::engineBit(i);
        if (!setUpEngine(e)) return 0;
    }
    cmSetGPUSelection(service, svc::engineBit(service->defaultEngine));
    service->clearedByCreate[0] = service->clearedByCreate[1] = 0;
    return 1;
}

void svcDestroyContext(__ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev) return;
    for (uint32_t i = 0; i < service->engineCount && i < SVC_MAX_ENGINES; ++i) {
        if (!(service->engineMask & svc::engineBit(i))) continue;
        __SvcEngineRec& e = service->engine[i];
        QV_DESTROY_CONTEXT rec{dev->hDevice, e.hContext};
        kinterface_v2tovi->qvDestroyContext(dev->fd, &rec);
        release(e.allocList);
        release(e.patchAllocIndex);
        release(e.cmdBuffer);
        e.writePos = nullptr;
        release(e.patchList);
        release(e.kernelList);
        release(e.syncList);
    }
}

int svcCreateDiContext(__ServiceRec* service, uint32_t* index, uint32_t* handle) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    QV_DI_CONTEXT rec{};
    bool ok = false;
    if (dev) {
        rec.device = dev->hDevice;
        rec.deviceOrHandle = dev->hDevice;
        ok = kinterface_v2tovi->qvCreateDiContext(dev->fd, &rec, 0) == 0 && rec.handle != 0 && rec.index < 4;
    }
    if (index) *index = ok ? rec.index : 4;
    if (handle) *handle = ok ? rec.handle : 0;
    return ok ? 1 : 0;
}

void svcDestroyDiContext(__ServiceRec* service, uint32_t handle) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || handle == 0) return;
    QV_DI_CONTEXT rec{};
    rec.device = dev->hDevice;
    rec.deviceOrHandle = handle;
    kinterface_v2tovi->qvDestroyDiContext(dev->fd, &rec);
}

void svcBindServiceGPUContext(__ServiceRec* service, uint32_t priority) {
    if (!service) return;
    uint32_t engine;
    if (service->singleEngine) {
        engine = service->defaultEngine;
    } else if (priority == SVC_GPU_CONTEXT_PRIORITY_HIGH) {
        engine = service->highPriorityEngine;
    } else if (priority == 0 || priority == SVC_GPU_CONTEXT_PRIORITY_NORMAL ||
               priority == SVC_GPU_CONTEXT_PRIORITY_LOW) {
        engine = service->defaultEngine;
    } else {
        return;
    }
    cmSetGPUSelection(service, svc::engineBit(engine));
}

int svcGetHwContext(__ServiceRec*, void*) {
    OS_PRINT(1, " %s() always return false!\n", "svcGetHwContext");
    return 0;
}

}  // extern "C"

namespace {

using HwCtxBufferOp = int (*)(int, QV_HW_CONTEXT_BUFFER*, uint32_t, uint32_t, void*);

int hwCtxBuffer(__ServiceRec* service, const __SvcHwCtxBufferInfoRec* info, HwCtxBufferOp op) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !info) return 0;
    const uint32_t context = svc::currentContext(service);
    QV_HW_CONTEXT_BUFFER rec{dev->hDevice, context, info->buffer};
    return op(dev->fd, &rec, context, service->currentEngine, service) == 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int svcAddHWCtxBuffer(__ServiceRec* service, const __SvcHwCtxBufferInfoRec* info) {
    return hwCtxBuffer(service, info, kinterface_v2tovi->qvAddHwCtxBuffer);
}

int svcRemoveHWCtxBuffer(__ServiceRec* service, const __SvcHwCtxBufferInfoRec* info) {
    return hwCtxBuffer(service, info, kinterface_v2tovi->qvRemoveHwCtxBuffer);
}

}  // extern "C"
