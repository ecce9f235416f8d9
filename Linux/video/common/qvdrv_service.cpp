// The process-wide table of video OS devices and the video service record:
// opening a device on a descriptor, the kernel contexts, the per-engine
// client fields and the chip device built into the service.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_command.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "core/services/kinterface.h"
#include "core/services/os.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"

namespace {

// The table of open OS devices and the count of the helper's users are
// shared by every display of the process, and displays open, decode and
// close on threads of their own: videoDevicesLock guards the table, the
// count and the core service set-up that the first user does and the last
// undoes.
std::mutex videoDevicesLock;
qvdrv_os_device* videoOSDevices[QVDRV_MAX_OS_DEVICES];
uint32_t ref_count = 0;

void emptyList(CIL2_LINKLIST_NODE* head) {
    head->prev = head;
    head->next = head;
}

// Opens the OS device of the service: a table slot and a core device on
// the descriptor, or a private copy of a GL device's records.
int32_t __videoInitOSDevice(qvdrv_service* service, int32_t fd, const qvdrv_gl_device* gl_device) {
    if (gl_device != nullptr) {
        if (gl_device->info == nullptr || gl_device->adapter == nullptr) {
            qv_log_error("Share with OpenGL Device error!" QV_AT, QV_WHERE);
            return -1;
        }
        service->shared_with_gl = 1;
        free(service->os_device);
        service->os_device = static_cast<qvdrv_os_device*>(calloc(1, sizeof(qvdrv_os_device)));
        if (service->os_device == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
        service->os_device->info = *gl_device->info;
        service->os_device->adapter = *gl_device->adapter;
        service->os_device->owner = service;
        return 0;
    }
    service->shared_with_gl = 0;
    // The slot stays taken from the search to the device's creation, so two
    // displays opening at once never share one.
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    uint32_t slot = 0;
    while (slot < QVDRV_MAX_OS_DEVICES && videoOSDevices[slot] != nullptr) ++slot;
    if (slot == QVDRV_MAX_OS_DEVICES) {
        qv_log_error("videoOSDevices count exceed maximum: %d" QV_AT, int(QVDRV_MAX_OS_DEVICES), QV_WHERE);
        return -1;
    }
    __SvcEnumSubDeviceInfoRec sub{};
    if (!svcEnumSubDeviceWithFd(fd, slot, &sub)) {
        qv_log_error("svcEnumSubDeviceWithFd failed! fd-%d index-%d" QV_AT, fd, int(slot), QV_WHERE);
        return -1;
    }
    auto* os = static_cast<qvdrv_os_device*>(calloc(1, sizeof(qvdrv_os_device)));
    if (os == nullptr) {
        qv_log_error("malloc for videoOSDevice failed!" QV_AT, QV_WHERE);
        return -1;
    }
    videoOSDevices[slot] = os;
    __SvcCreateDeviceInfoRec create{};
    create.clientKind = SVC_CLIENT_VIDEO;
    create.deviceIndex = slot;
    memcpy(create.name, sub.name, sizeof create.name);
    memcpy(create.pciName, sub.pciName, sizeof create.pciName);
    create.device = &os->info;
    create.adapterInfo = &os->adapter;
    create.fd = fd;
    if (!svcCreateDevice(&create)) {
        qv_log_error("svcCreateDevice failed!" QV_AT, QV_WHERE);
        // Every occupied slot has an owning service.
        videoOSDevices[slot] = nullptr;
        free(os);
        return -1;
    }
    os->owner = service;
    service->os_device = os;
    return 0;
}

// Contexts, per-engine client fields, hook and chip device of the service.
int32_t __videoInitOSService(qvdrv_service* service) {
    __ServiceRec* core = &service->core;
    core->device = &service->os_device->info;
    core->engineCount = svcGetGPUNumber(core);
    if (core->engineCount > SVC_MAX_ENGINES) core->engineCount = SVC_MAX_ENGINES;
    core->currentEngine = 0;
    if (!svcCreateContext(core)) {
        qv_log_error("svcCreateContext failed!" QV_AT, QV_WHERE);
        return -1;
    }
    for (uint32_t i = 0; i < core->engineCount; ++i) {
        __SvcEngineRec& engine = core->engine[i];
        emptyList(&engine.singleFreeList);
        emptyList(&engine.batchFreeList);
        engine.client = &service->alloc_lists[i];
        engine.tempSpace = malloc(QVDRV_CLIENT_BUFFER_BYTES);
        if (engine.tempSpace == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    core->bufferHook = qvdrv_notify_hook;
    core->engineResetHook = cmResetExt;
    snprintf(service->path, sizeof service->path, "/tmp/");

    void* memory = aligned_alloc(64, (CalcChipDeviceSize_v7q() + 63) / 64 * 64);
    if (memory == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    memset(memory, 0, CalcChipDeviceSize_v7q());
    // The chip device lies at the start of its memory; the command manager's
    // hooks reach it through the client context from construction on.
    core->clientContext = memory;
    service->chip_device = static_cast<CIL2Device9_v7q*>(memory);
    const VPM_CONSTRUCT_ARG arg{&service->os_device->adapter, core, core->engineCount, memory};
    CIL2Device9_v7q* device = nullptr;
    const uint32_t status = CIL2Device9_v7q::Construct(&arg, &device);
    if (int32_t(status) < 0) {
        qv_log_error("ChipDevice::Create failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

// Closes the service's device and frees its table slot; the caller holds
// videoDevicesLock.
int32_t deInitOSDeviceLocked(qvdrv_service* service) {
    if (service == nullptr || service->core.device == nullptr) return 0;
    __ServiceRec* core = &service->core;
    if (service->chip_device != nullptr) {
        service->chip_device->Destroy();
        service->chip_device->~CIL2Device9_v7q();
        free(service->chip_device);
        service->chip_device = nullptr;
        core->clientContext = nullptr;
    }
    for (uint32_t i = 0; i < core->engineCount && i < SVC_MAX_ENGINES; ++i) {
        free(core->engine[i].tempSpace);
        core->engine[i].tempSpace = nullptr;
        if (service->alloc_lists[i].entries != nullptr) {
            osFreeMem(service->alloc_lists[i].entries);
            service->alloc_lists[i] = {};
        }
    }
    svcDestroyContext(core);
    // Closed once: a device destroyed after the last end of the helper
    // (which closes every device still open) finds nothing left to close.
    core->device = nullptr;
    core->engineMask = 0;
    core->engineCount = 0;
    if (service->shared_with_gl) {
        free(service->os_device);
        service->os_device = nullptr;
        return 0;
    }
    qvdrv_os_device* os = service->os_device;
    for (qvdrv_os_device*& slot : videoOSDevices) {
        if (os != nullptr && slot == os) {
            svcDestroyDevice(&os->info);
            free(os);
            slot = nullptr;
            service->os_device = nullptr;
            return 0;
        }
    }
    qv_log_error("invalid videoOSDevice!" QV_AT, QV_WHERE);
    return 0;
}

}  // namespace

int32_t __videoHelperInitialization(void) {
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    if (ref_count == 0) {
        svcInitialization();
        memset(videoOSDevices, 0, sizeof videoOSDevices);
    }
    ++ref_count;
    qv_log_info("video ref_count goes to %d!\n", int(ref_count));
    return 0;
}

void* __videoHelperDeInitialization(void) {
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    if (ref_count == 0) return nullptr;  // more ends than starts: nothing is open
    if (--ref_count == 0) {
        for (qvdrv_os_device* os : videoOSDevices)
            if (os != nullptr) deInitOSDeviceLocked(os->owner);
        svcDeInitialization();
    }
    qv_log_info("video ref_count goes to %d!\n", int(ref_count));
    return nullptr;
}

int32_t qvdrv_helper_ref_count(void) {
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    return int32_t(ref_count);
}

qvdrv_os_device* qvdrv_os_device_at(uint32_t slot) {
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    return slot < QVDRV_MAX_OS_DEVICES ? videoOSDevices[slot] : nullptr;
}

int32_t __videoHelperInitService(qvdrv_service* service, uint32_t, uint32_t, int32_t fd,
                                 const qvdrv_gl_device* gl_device) {
    if (__videoInitOSDevice(service, fd, gl_device) != 0) {
        qv_log_error("__videoInitOSDevice failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (__videoInitOSService(service) != 0) {
        qv_log_error("__videoInitOSService failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t __videoDeInitOSDevice(qvdrv_service* service) {
    const std::lock_guard<std::mutex> lock(videoDevicesLock);
    return deInitOSDeviceLocked(service);
}

int32_t __videoHelperGetInfo(qvdrv_helper_info* info) {
    if (info == nullptr || info->service == nullptr || info->service->os_device == nullptr) {
        qv_log_error("invalid service!" QV_AT, QV_WHERE);
        return -1;
    }
    const qvdrv_os_device* os = info->service->os_device;
    info->bufmgr = os->info.hBufmgr;
    info->fd = os->info.fd;
    info->device_handle = os->info.hDevice;
    return 0;
}

uint64_t qvdrv_context_faults(qvdrv_service* service) {
    if (service == nullptr || service->core.device == nullptr) return 0;
    const __ServiceRec* core = &service->core;
    const int fd = core->device->fd;
    uint64_t faults = 0;
    for (uint32_t i = 0; i < core->engineCount && i < SVC_MAX_ENGINES; ++i) {
        const uint32_t context = core->engine[i].hContext;
        if (!context) continue;
        QV_QUERY_INFO query{};
        query.type = QV_QUERY_CONTEXT_FAULTS;
        query.argument = context;
        if (kinterface_v2tovi->qvQueryInfo(fd, &query) == 0) faults += query.value;
    }
    return faults;
}

uint32_t qvdrv_notify_hook(__ServiceRec* service, __SvcCmdBufferHookRec* record) {
    auto* device = static_cast<CIL2Device9_v7q*>(service->clientContext);
    if (device == nullptr || record == nullptr) return 0;
    VPM_NOTIFY_ARG arg{record->kind, record->dwords, reinterpret_cast<uint32_t*>(uintptr_t(record->writePos))};
    const uint32_t status = device->Notify(&arg);
    record->dwords = arg.value;
    return status == 0 ? 1 : 0;
}
