// The device's allocation manager as the memory manager creates it: its
// kernel side is the service layer, so every pool is a real kernel
// allocation the CPU can map. Also the memory-manager hooks this platform
// has no back end for.
#include "core/services/am_manager.h"
#include "core/services/escape_channel.h"
#include "core/services/mm.h"
#include "core/services/reg_registry.h"
#include "core/services/svc_allocation.h"
#include "core/services/svc_service.h"

namespace {

// Pieces inside a pool keep their own alignment only if the pool starts on
// the largest alignment any allocation type asks for.
constexpr uint32_t kPoolAlignment = 0x10000;

__ServiceRec* serviceOf(void* context) { return static_cast<__ServiceRec*>(context); }

CORE_STATUS kernelStatus(int status) {
    if (status == 0) return CORE_OK;
    return coreFailed(CORE_STATUS(status)) ? CORE_STATUS(status) : CORE_ERR_FAILED;
}

CORE_STATUS kmCreateAllocationDesc(void*, uint32_t, uint32_t size, const MM_ALLOCATION_DESC* request,
                                   MM_ALLOCATION_DESC* out) {
    // The pool takes the request's placement (memory attributes, priority,
    // pool and access bits) but nothing that describes one surface.
    *out = request ? *request : MM_ALLOCATION_DESC{};
    out->gpuAddress = 0;
    out->word8 = 0;
    out->alignment = kPoolAlignment;
    out->size = size;
    out->flagBytes[0] &= uint8_t(~MM_DESC_TILED);
    out->flagBytes[1] = 0;  // compression
    out->requestFlags = 0;
    out->format = 0;
    out->width = out->height = out->depth = 0;
    out->resource = out->resource160 = 0;
    for (uint64_t& w : out->layout) w = 0;
    out->compressFormat = 0;
    return CORE_OK;
}

CORE_STATUS kmCreateAllocation(void* context, MM_ALLOCATION_DESC* desc, uint32_t* hAllocation) {
    uint64_t marker = MM_PRIVATE_DATA_MARKER;
    MMARG_ALLOC_ENTRY entry{};
    entry.desc = desc;
    entry.word24 = sizeof(MM_ALLOCATION_DESC);
    MMARG_ALLOC alloc{};
    alloc.privateData = uint64_t(uintptr_t(&marker));
    alloc.privateSize = sizeof(marker);
    alloc.count = 1;
    alloc.entries = &entry;
    __SvcCreateAllocationRetInfoRec ret{};
    const CORE_STATUS status = kernelStatus(__svcCreateAllocation(serviceOf(context), &alloc, &ret));
    *hAllocation = status == CORE_OK ? ret.hAllocations[0] : 0;
    return status;
}

CORE_STATUS kmDestroyAllocation(void* context, uint32_t hAllocation) {
    __SvcDestroyAllocationInfoRec arg{0, 1, &hAllocation, 0};
    return kernelStatus(__svcDestroyAllocation(serviceOf(context), &arg));
}

CORE_STATUS kmLockAllocation(void* context, AM_KM_LOCK* lock) {
    // The service layer maps by the record's kernel handle.
    __SvcAllocation record{};
    record.id = record.hKernel = lock->hAllocation;
    MMARG_LOCK arg{};
    arg.allocation = &record;
    arg.flagsL = uint8_t(lock->flags);
    arg.flagsM = uint8_t(lock->flags >> 8);
    __SvcLockAllocationRetInfoRec ret{};
    const CORE_STATUS status = __svcLockAllocation(serviceOf(context), &arg, &ret);
    lock->cpuAddress = status == CORE_OK ? ret.cpuAddress : 0;
    return status;
}

CORE_STATUS kmUnlockAllocation(void* context, uint32_t hAllocation) {
    __SvcAllocation record{};
    record.id = record.hKernel = hAllocation;
    __SvcAllocation* list[1] = {&record};
    MMARG_UNLOCK arg{1, list};
    return __svcUnlockAllocation(serviceOf(context), &arg);
}

// Escape kind 40, function 1: the reserved video-memory range.
constexpr uint32_t kQueryFunction = 1;
constexpr uint32_t kOpReservedBase = 16;
constexpr uint32_t kOpReservedSize = 17;

uint32_t queryDevice(__ServiceRec* service, uint32_t opcode, CORE_STATUS* status) {
    CIL2_DEVICE_QUERY_ESCAPE payload{kQueryFunction, opcode, 0};
    CIL2ARG_ESCAPE escape{service, 0, &payload, CIL2_ESCAPE_DEVICE_QUERY};
    *status = CIL2Escape(&escape);
    return *status == CORE_OK ? payload.result : 0;
}

}  // namespace

extern "C" {

int mmCreateAllocationManager(__ServiceRec* service) {
    __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev) return 0;
    if (dev->allocationManager) return 1;

    AM_CREATE_ARG arg{};
    arg.operations.createAllocationDesc = kmCreateAllocationDesc;
    arg.operations.createAllocation = kmCreateAllocation;
    arg.operations.destroyAllocation = kmDestroyAllocation;
    arg.operations.lockAllocation = kmLockAllocation;
    arg.operations.unlockAllocation = kmUnlockAllocation;
    arg.fenceValue = mmGetCurrentFence;
    arg.activeDevice = mmGetActiveDevice;

    uint32_t useReserved = 0;
    osRegQueryAndSet(nullptr, 0, 0, "QVDW_D3D_UseReservedVidMM", &useReserved, sizeof(useReserved));
    if (useReserved) {
        // Both answers are needed; a device that gives only one has no range.
        CORE_STATUS baseStatus, sizeStatus;
        const uint32_t base = queryDevice(service, kOpReservedBase, &baseStatus);
        const uint32_t size = queryDevice(service, kOpReservedSize, &sizeStatus);
        if (baseStatus == CORE_OK && sizeStatus == CORE_OK) {
            arg.reservedBase = arg.reservedGpuAddress = base;
            arg.reservedSize = size;
        }
    }
    AM_MANAGER* manager = nullptr;
    if (amCreateAllocationManager(service, &arg, &manager) != CORE_OK) return 0;
    dev->allocationManager = manager;
    return 1;
}

void mmDestroyAllocationManager(__ServiceRec* service) {
    __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !dev->allocationManager) return;
    amDestroyAllocationManager(service, dev->allocationManager);
    dev->allocationManager = nullptr;
}

CORE_STATUS mmInitalize(__ServiceRec*, const MM_V7Q_FENCE_CALLBACKS*, CIL2Server_v7q*) { return CORE_OK; }
CORE_STATUS mmInitalizeDc(__ServiceRec*) { return CORE_OK; }
CORE_STATUS mmDestroy(__ServiceRec*) { return CORE_OK; }
CORE_STATUS mmDestroyDc(__ServiceRec*) { return CORE_OK; }
CORE_STATUS mmMap(__ServiceRec*, void*) { return CORE_OK; }
CORE_STATUS mmUnMap(__ServiceRec*, void*) { return CORE_OK; }
CORE_STATUS mmSync(__ServiceRec*, void*) { return CORE_OK; }
CORE_STATUS mmRegisterEvent(__ServiceRec*, void*) { return CORE_OK; }
CORE_STATUS mmUpdateEvent(__ServiceRec*, void*) { return CORE_OK; }
CORE_STATUS mmRemoveEvent(__ServiceRec*, void*) { return CORE_OK; }

}  // extern "C"
