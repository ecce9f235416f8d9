// Device-level syncs for EGL: kernel fences, native fence descriptors and
// OpenCL events. Without a context the device's own GPU context serves.
#include "gl/hw/hw_device_sync.h"

#include <time.h>

#include <cstdlib>

#include "core/chip/mm_chip.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/services/svc_sync.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_sync.h"

namespace {

constexpr uint64_t kSyncObjectType = 3;
constexpr uint64_t kFenceFdType = 11;
constexpr uint64_t kFenceFdValue = 11;
constexpr uint32_t kQueuedWait = 1;
constexpr uint64_t kServerWaitTimeout = 30000000;

__ServiceRec* serviceOf(GLContext* context) {
    if (HwContext* hw = hwctxOf(context)) return hw->part.service;
    return nullptr;
}

__ServiceRec* serviceFor(GLContext* context, GLDevice* device) {
    if (__ServiceRec* s = serviceOf(context)) return s;
    return device && device->hw ? device->hw->gpuContext : nullptr;
}

// Flushes and waits the chip idle, then the object is signalled from the CPU.
bool signalNow(GLContext* context, __ServiceRec* service, uint32_t handle) {
    if (HwContext* hw = hwctxOf(context)) hwFlushAndWaitIdle(&hw->part);
    const __SvcSignalSyncObjectInfoRec signal{1, handle};
    return svcSignalSyncObject2(service, &signal) == 0;
}

uint32_t waitStatus(__ServiceRec* service, uint32_t handle, uint64_t value, uint64_t timeout, uint32_t mode) {
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = mode;
    wait.handles[0] = handle;
    wait.values[0] = value;
    wait.timeout = timeout;
    svcWaitSyncObject2(service, &wait);
    return wait.status;
}

uint64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

bool readCounter(__ServiceRec* service, MM_ALLOCATION_V7Q* counter, uint64_t* value) {
    if (!counter || !counter->hAllocation) return false;
    MMARG_LOCK lock{};
    lock.allocation = counter->hAllocation;
    if (mmLock(service, &lock) != CORE_OK || !lock.cpuAddress) return false;
    *value = *reinterpret_cast<const volatile uint64_t*>(uintptr_t(lock.cpuAddress));
    __SvcAllocation* locked = counter->hAllocation;
    MMARG_UNLOCK unlock{1, &locked};
    mmUnlock(service, &unlock);
    return true;
}

// Waits for an OpenCL event: on its kernel object, or by reading its
// counter until it passes the target count or the time-out runs out.
uint32_t clEventWait(__ServiceRec* service, const DevSyncClEvent* event, uint64_t timeout) {
    if (!event) return 0;
    if (event->handle) {
        switch (waitStatus(service, event->handle, event->value, timeout, 0)) {
        case QV_WAIT_STATUS_SIGNALED: return kEglConditionSatisfied;
        case QV_WAIT_STATUS_TIMEOUT: return kEglTimeoutExpired;
        default: return 0;
        }
    }
    const uint64_t start = nowNs();
    for (;;) {
        uint64_t value = 0;
        if (!readCounter(service, event->counter, &value)) return 0;
        if (value > event->targetCount) return kEglConditionSatisfied;
        if (nowNs() - start >= timeout) return kEglTimeoutExpired;
        const timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int devSyncCreate(GLContext* context, DevSyncRecord* sync) {
    if (!sync) return 0;
    GLDevice* device = context ? context->services.device : nullptr;
    __ServiceRec* service = serviceFor(context, device);
    switch (sync->type) {
    case kEglSyncFence: {
        if (!service) return 0;
        auto* record = static_cast<HwSync*>(calloc(1, sizeof(HwSync)));
        if (!record) return 0;
        __SvcCreateSyncObjectInfoRec create{kSyncObjectType, 0, 0};
        if (svcCreateSyncObject2(service, &create) != 1) {
            free(record);
            return 0;
        }
        record->handle = create.handle;
        record->signalAddress = create.value;
        record->signalValue = 1;
        record->fd = -1;
        HwContext* hw = hwctxOf(context);
        const bool signalled =
            record->signalAddress && hw
                ? hwSyncInsertSignal(context, hw, record->handle, record->signalAddress, record->signalValue) != 0
                : signalNow(context, service, record->handle);
        // A fence nothing will signal is refused rather than handed out.
        if (!signalled) {
            const __SvcDestroySyncObjectInfoRec destroy{record->handle};
            svcDestroySyncObject2(service, &destroy);
            free(record);
            return 0;
        }
        sync->hwSync = record;
        return 1;
    }
    case kEglSyncNativeFence: {
        auto* record = static_cast<HwSync*>(calloc(1, sizeof(HwSync)));
        if (!record) return 0;
        if (sync->fdAttribute >= 0) {
            // Only wraps the descriptor it was given.
            record->fd = sync->fdAttribute;
            sync->hwSync = record;
            return 1;
        }
        __SvcCreateFenceFD create{kFenceFdType, -1, 0, 0};
        if (!service || svcCreateFenceFD(service, &create) != 1 || create.fd < 0) {
            // No descriptor: nothing is left behind, and the sync is refused.
            free(record);
            return 0;
        }
        record->handle = create.handle;
        record->signalAddress = create.value;
        record->signalValue = kFenceFdValue;
        record->fd = create.fd;
        if (HwContext* hw = hwctxOf(context); hw && record->signalAddress) {
            if (!hwSyncInsertSignal(context, hw, record->handle, record->signalAddress, record->signalValue)) {
                svcDestroyFenceFD(service, record->fd);
                free(record);
                return 0;
            }
            hwFlushAndWaitIdle(&hw->part);
        }
        sync->hwSync = record;
        return 1;
    }
    case kEglSyncClEvent: sync->hwSync = nullptr; return 1;
    default: return 0;
    }
}

int devSyncDestroy(GLContext* context, DevSyncRecord* sync) {
    if (!sync) return 1;
    GLDevice* device = context ? context->services.device : nullptr;
    __ServiceRec* service = serviceFor(context, device);
    HwSync* record = sync->hwSync;
    if (!record) return 1;
    if (sync->type == kEglSyncFence) {
        if (service && record->handle) {
            const __SvcDestroySyncObjectInfoRec destroy{record->handle};
            svcDestroySyncObject2(service, &destroy);
        }
    } else if (sync->type == kEglSyncNativeFence) {
        if (record->fd >= 0) svcDestroyFenceFD(service, record->fd);
    } else {
        return 1;
    }
    free(record);
    sync->hwSync = nullptr;
    return 1;
}

uint32_t devSyncClientWait(GLContext* context, DevSyncWaitRequest* request) {
    if (!request || !request->sync) return 0;
    GLDevice* device = context ? context->services.device : nullptr;
    __ServiceRec* service = serviceFor(context, device);
    if (!service) return 0;
    if (request->flags & 1) cmFlush(service, 0);
    DevSyncRecord* sync = request->sync;
    if (sync->type == kEglSyncClEvent) return clEventWait(service, sync->clEvent, request->timeout);
    const HwSync* record = sync->hwSync;
    if (!record) return 0;
    switch (waitStatus(service, record->handle, record->signalValue, request->timeout, 0)) {
    case QV_WAIT_STATUS_SIGNALED: return kEglSignaled;
    case QV_WAIT_STATUS_TIMEOUT: return kEglUnsignaled;
    default: return 0;
    }
}

int devSyncServerWait(GLContext* context, DevSyncRecord* sync) {
    __ServiceRec* service = serviceOf(context);
    if (!sync || !service) return 1;
    if (sync->type == kEglSyncNativeFence) {
        if (sync->hwSync && sync->hwSync->fd >= 0) {
            __SvcWaitFenceFD wait{sync->hwSync->fd, 0, int32_t(kServerWaitTimeout), 0};
            svcWaitFenceFD(service, &wait);
        }
        return 1;
    }
    if (sync->type == kEglSyncClEvent) {
        if (sync->clEvent && sync->clEvent->handle)
            waitStatus(service, sync->clEvent->handle, sync->clEvent->value, kServerWaitTimeout, kQueuedWait);
        return 1;
    }
    if (sync->hwSync)
        waitStatus(service, sync->hwSync->handle, sync->hwSync->signalValue, kServerWaitTimeout, kQueuedWait);
    return 1;
}

int devSyncDupFd(GLContext* context, DevSyncRecord* sync) {
    if (!sync || !sync->hwSync || sync->hwSync->fd < 0) return -1;
    GLDevice* device = context ? context->services.device : nullptr;
    return svcDupFenceFD(serviceFor(context, device), sync->hwSync->fd);
}

void hwFillDeviceSyncOps(GLDevice* device) {
    if (!device) return;
    device->sharedObjectOps[0] = reinterpret_cast<void*>(&devSyncCreate);
    device->sharedObjectOps[1] = reinterpret_cast<void*>(&devSyncDestroy);
    device->sharedObjectOps[2] = reinterpret_cast<void*>(&devSyncClientWait);
    device->sharedObjectOps[3] = reinterpret_cast<void*>(&devSyncServerWait);
    device->sharedObjectOps[4] = reinterpret_cast<void*>(&devSyncDupFd);
}
