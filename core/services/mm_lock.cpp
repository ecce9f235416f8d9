// CPU access to GPU allocations: lock (map) and unlock, idle waits, and the
// small queries on an allocation record.
#include "core/services/am_manager.h"
#include "core/services/escape_channel.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_allocation.h"
#include "core/services/svc_perf.h"
#include "core/services/svc_service.h"

namespace {

int fdOf(const __ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    return dev ? dev->fd : -1;
}

// Interface escape that reports where the kernel patches an allocation.
constexpr uint32_t kPatchInfoInterface = 44;

}  // namespace

extern "C" {

CORE_STATUS mmLock(__ServiceRec* service, MMARG_LOCK* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    __SvcAllocation* a = arg->allocation;
    if (!service || !a) {
        arg->cpuAddress = 0;
        arg->replaced = 0;
        return CORE_ERR_REFUSED;
    }
    CORE_STATUS status;
    uint32_t id = a->id;
    uint64_t cpu = 0;
    if (a->fromPool) {
        MM_AM_LOCK_RESULT ret{};
        status = mmiLockAmAllocation(service, arg, &ret);
        id = ret.id;
        cpu = ret.cpuAddress;
    } else {
        const bool profiling = svcIsProfilingActive() != 0;
        if (profiling) svcSendmmLockEnterPerfEvent(fdOf(service), a->id);
        __SvcLockAllocationRetInfoRec ret{};
        status = __svcLockAllocation(service, arg, &ret);
        if (profiling) svcSendmmLockExitPerfEvent(fdOf(service), status);
        cpu = ret.cpuAddress;
    }
    if (coreFailed(status)) {
        OS_PRINT(1, "mmLock : lock failed ! RetStatus = 0x%x\n", status);
        arg->cpuAddress = 0;
        arg->replaced = 0;
        return status;
    }
    arg->cpuAddress = cpu;
    arg->replaced = 0;
    if ((arg->flagsL & MM_LOCK_L_REPLACE) && id != a->id) {
        // New memory stands for the allocation: every list position cached
        // for the old one is stale.
        arg->replaced = 1;
        a->id = id;
        if (!a->fromPool) a->hKernel = id;
        for (int32_t& p : a->kernelPositions) p = -1;
        for (int32_t& p : a->allocListPositions) p = -1;
    }
    return status;
}

CORE_STATUS mmUnlock(__ServiceRec* service, MMARG_UNLOCK* arg) {
    if (!service || !arg || arg->count == 0 || !arg->allocations || !arg->allocations[0]) return CORE_ERR_REFUSED;
    CORE_STATUS status;
    __SvcAllocation* first = arg->allocations[0];
    if (first->fromPool) {
        status = mmiUnlockAmAllocation(service, arg);
    } else {
        const bool profiling = svcIsProfilingActive() != 0;
        if (profiling) svcSendmmUnLockEnterPerfEvent(fdOf(service), first->id);
        status = __svcUnlockAllocation(service, arg);
        if (profiling) svcSendmmUnLockExitPerfEvent(fdOf(service), status);
    }
    if (coreFailed(status)) OS_PRINT(1, "mmUnlock : unlock failed ! RetStatus = 0x%x\n", status);
    return status;
}

CORE_STATUS mmWaitAllocationIdle(__ServiceRec* service, const __SvcWaitAllocationIdleInfoRec* arg) {
    return __svcWaitAllocationIdle(service, arg);
}

uint32_t mmGetKMHandle(const __SvcAllocation* allocation) { return allocation ? allocation->hKernel : 0; }

uint64_t mmGetReservedPhyAddr(const __SvcAllocation* allocation) {
    return allocation ? allocation->reservedAddress : 0;
}

uint64_t mmGetAllocationPhysicalAddress(const __SvcAllocation* allocation) {
    return allocation ? allocation->reservedAddress : 0;
}

uint32_t mmGetAllocationRTHandle(__ServiceRec*, const __SvcAllocation* allocation, uint32_t) {
    return allocation ? allocation->id : 0;
}

CORE_STATUS mmGetAllocationPatchInfo(__ServiceRec* service, const __SvcAllocation* allocation, uint32_t* a,
                                     uint32_t* b) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (!service || !allocation) return CORE_ERR_REFUSED;
    CIL2ARG_ESCAPE2 escape{};
    escape.service = service;
    escape.interfaceNumber = kPatchInfoInterface;
    escape.input = allocation->hKernel;
    const CORE_STATUS status = CIL2Escape2(&escape);
    // The kernel interface does not serve this escape on every platform; an
    // answer that never came is no patch offset.
    if (a && status == CORE_OK) *a = uint32_t(escape.output);
    if (b) *b = allocation->baseOffset;
    return status;
}

}  // extern "C"
