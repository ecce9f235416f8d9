#include "core/services/svc_sync.h"

#include <unistd.h>

#include <limits>

#include "core/services/mm.h"

namespace {

constexpr uint64_t kEngineWaitTimeout = 10000000;
constexpr uint32_t kReadersToo = 0x2;  // access flags bit 1

int fdOf(const __ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    return dev ? dev->fd : -1;
}

// Waits on one fence descriptor and closes it; true when the wait succeeded.
bool waitAndClose(int fenceFd, uint32_t context, uint32_t word, int32_t timeout, uint32_t thirdArgument,
                  uint32_t engine) {
    QV_WAIT_FENCE_FD rec{context, word, timeout, 0, 0};
    const bool ok = kinterface_v2tovi->qvWaitFenceFd(fenceFd, &rec, thirdArgument, engine) == 0;
    close(fenceFd);
    return ok;
}

int32_t clampTimeout(int64_t timeout) {
    if (timeout > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (timeout < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(timeout);
}

}  // namespace

extern "C" {

int svcCreateSyncObject2(__ServiceRec* service, __SvcCreateSyncObjectInfoRec* rec) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !rec) return 0;
    QV_SYNC_OBJECT k{dev->hDevice, 0, rec->type, 0};
    const int status = kinterface_v2tovi->qvCreateSyncObject(dev->fd, &k);
    rec->handle = k.handle;
    rec->value = k.value;
    return status == 0 ? 1 : 0;
}

int svcDestroySyncObject2(__ServiceRec* service, const __SvcDestroySyncObjectInfoRec* rec) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !rec) return 0;
    QV_SYNC_OBJECT k{dev->hDevice, rec->handle, 0, 0};
    return kinterface_v2tovi->qvDestroySyncObject(dev->fd, &k) == 0 ? 1 : 0;
}

int svcSignalSyncObject2(__ServiceRec* service, const __SvcSignalSyncObjectInfoRec* rec) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !rec) return -1;
    QV_SYNC_OBJECT k{dev->hDevice, rec->handle, 0, 0};
    return kinterface_v2tovi->qvSignalSyncObject(dev->fd, &k);
}

void svcWaitSyncObject2(__ServiceRec* service, __SvcWaitSyncObjectInfoRec* info) {
    if (!info) return;
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || info->count == 0) {
        info->status = SVC_WAIT_STATUS_FAILED;
        return;
    }
    const uint32_t context = svc::currentContext(service);
    QV_WAIT_SYNC_OBJECT k{context, info->handles[0], info->timeout, info->values[0], info->mode, 0};
    const int status = kinterface_v2tovi->qvWaitSyncObject(dev->fd, &k, context, service->currentEngine, service);
    info->status = status == 0 ? k.status : SVC_WAIT_STATUS_FAILED;
}

int svcFenceValue2(__ServiceRec* service, __SvcFenceValue* rec) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !rec) return 0;
    QV_SYNC_OBJECT_FENCE_VALUE k{dev->hDevice, rec->operation, rec->handle, {0, 0}, rec->passedWord, rec->value};
    const int status = kinterface_v2tovi->qvSyncObjectFenceValue(dev->fd, &k);
    rec->kernelWords[0] = k.kernelWord[0];
    rec->kernelWords[1] = k.kernelWord[1];
    rec->value = k.value;
    return status == 0 ? 1 : 0;
}

int svcCreateFenceFD(__ServiceRec* service, __SvcCreateFenceFD* rec) {
    if (!rec) return 0;
    rec->fd = -1;
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev) return 0;
    QV_CREATE_FENCE_FD k{dev->hDevice, svc::currentContext(service), rec->type, 0, -1, 0};
    if (kinterface_v2tovi->qvCreateFenceFd(dev->fd, &k) != 0) return 0;
    rec->value = k.value;
    rec->fd = k.fenceFd;
    rec->handle = k.handle;
    return 1;
}

int svcDestroyFenceFD(__ServiceRec*, int fd) {
    close(fd);
    return 1;
}

int svcDupFenceFD(__ServiceRec*, int fd) { return dup(fd); }

int svcWaitFenceFD(__ServiceRec* service, __SvcWaitFenceFD* rec) {
    if (!service || !rec) return 0;
    const uint32_t context = svc::currentContext(service);
    QV_WAIT_FENCE_FD k{context, rec->word, rec->timeout, 0, 0};
    if (kinterface_v2tovi->qvWaitFenceFd(rec->fenceFd, &k, context, service->currentEngine) != 0) return 0;
    rec->result = k.result;
    return 1;
}

int svcWaitBufferFence(__ServiceRec* service, const __SvcWaitBufferFence* rec) {
    if (!service || !rec) return 0;
    const uint32_t context = svc::currentContext(service);
    const uint32_t engine = service->currentEngine;
    int fenceFd = -1;
    if (kinterface_v2tovi->qvGetBufferWriteFenceFd(rec->bufferFd, &fenceFd) != 0) return 0;
    if (fenceFd != -1 && !waitAndClose(fenceFd, context, rec->word, rec->timeout, engine, engine)) return 0;
    if (rec->readOnly) return 1;
    fenceFd = -1;
    if (kinterface_v2tovi->qvGetBufferReadFenceFd(rec->bufferFd, &fenceFd) != 0) return 0;
    if (fenceFd == -1) return 1;
    return waitAndClose(fenceFd, context, rec->word, rec->timeout, context, engine) ? 1 : 0;
}

int svcSetBufferFence(__ServiceRec*, const __SvcSetBufferFence* rec) {
    if (!rec) return 0;
    const QV_BUFFER_FENCE k{rec->fenceFd};
    const int status = rec->write ? kinterface_v2tovi->qvSetBufferWriteFence(rec->bufferFd, &k)
                                  : kinterface_v2tovi->qvSetBufferReadFence(rec->bufferFd, &k);
    return status == 0 ? 1 : 0;
}

CORE_STATUS cmSetWaitObjectFence(__ServiceRec* service, uint32_t handle, uint32_t engine, uint64_t value) {
    if (handle == 0) return CORE_OK;
    const int fd = fdOf(service);
    if (fd < 0 || engine >= SVC_MAX_ENGINES) return CORE_ERR_FAILED;
    const uint32_t context = service->engine[engine].hContext;
    QV_WAIT_SYNC_OBJECT k{context, handle, kEngineWaitTimeout, value, 0, 0};
    if (kinterface_v2tovi->qvWaitSyncObject(fd, &k, context, engine, service) != 0) return CORE_ERR_FAILED;
    return k.status == QV_WAIT_STATUS_SIGNALED ? CORE_OK : CORE_ERR_FAILED;
}

CORE_STATUS cmContextSyncWait(__ServiceRec*, void*) { return CORE_OK; }

void cmAllocationAttachBufferFd(__SvcAllocation* allocation, int32_t fd) {
    if (allocation) allocation->dmaBufFd = fd;
}

int cmAllocationNeedSync(const __SvcAllocation* allocation) {
    if (!allocation) return 0;
    if (allocation->dmaBufFd >= 0) return 1;
    return allocation->hSyncObject != 0 ? 1 : 0;
}

CORE_STATUS cmWaitAllocationAccessFinished(__ServiceRec* service, __SvcAllocation* allocation, uint32_t mode,
                                           uint32_t flags, int64_t timeout) {
    if (!allocation) return CORE_OK;
    if (allocation->dmaBufFd >= 0) {
        const __SvcWaitBufferFence rec{allocation->dmaBufFd, mode, clampTimeout(timeout),
                                       (flags & kReadersToo) ? 0u : 1u};
        return svcWaitBufferFence(service, &rec) ? CORE_OK : CORE_ERR_FAILED;
    }
    if (allocation->hSyncObject == 0) return CORE_OK;

    __SvcFenceValue current{SVC_FENCE_VALUE_GET, allocation->hSyncObject, 0, {0, 0}, 0};
    if (!svcFenceValue2(service, &current)) return CORE_ERR_FAILED;
    allocation->fenceValue = current.value;

    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = mode;
    wait.handles[0] = allocation->hSyncObject;
    wait.values[0] = current.value;
    wait.timeout = uint64_t(timeout);
    svcWaitSyncObject2(service, &wait);
    return wait.status == QV_WAIT_STATUS_SIGNALED ? CORE_OK : CORE_ERR_FAILED;
}

CORE_STATUS cmInsertAllocationAccessFinishedPoint(__ServiceRec* service, __SvcAllocation* allocation, uint32_t flags,
                                                  CM_ACCESS_POINT_CALLBACK callback, void* userData) {
    if (!allocation) return CORE_OK;
    if (allocation->dmaBufFd < 0) {
        if (allocation->hSyncObject == 0) return CORE_OK;
        const uint64_t value = ++allocation->fenceValue;
        if (callback && callback(allocation->hSyncObject, allocation->callbackWord, value, userData) != 0)
            return CORE_ERR_FAILED;
        __SvcFenceValue set{SVC_FENCE_VALUE_SET, allocation->hSyncObject, value, {0, 0}, 0};
        return svcFenceValue2(service, &set) ? CORE_OK : CORE_ERR_FAILED;
    }

    __SvcCreateFenceFD fence{CM_ACCESS_FENCE_TYPE, -1, 0, 0};
    if (!svcCreateFenceFD(service, &fence)) return CORE_ERR_FAILED;
    const __SvcSetBufferFence attach{allocation->dmaBufFd, fence.fd, (flags & kReadersToo) ? 0u : 1u};
    CORE_STATUS status = CORE_ERR_FAILED;
    if (svcSetBufferFence(service, &attach) &&
        (!callback || callback(fence.handle, fence.value, CM_ACCESS_FENCE_TYPE, userData) == 0))
        status = CORE_OK;
    close(fence.fd);
    return status;
}

}  // extern "C"
