// Kernel allocations through the buffer manager: create, destroy, map and
// unmap, idle waits, and the memory segment queries. The memory manager is
// the only caller of the allocation operations.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "core/services/svc_service.h"

// Kernel handles of a creation, in entry order.
struct __SvcCreateAllocationRetInfoRec {
    uint32_t resource;  // the kernel resource word (made when the request shared one that did not exist)
    uint32_t hAllocations[QV_MAX_ALLOCATIONS_PER_CALL];
};

struct __SvcDestroyAllocationInfoRec {
    uint32_t resource;
    uint32_t count;
    const uint32_t* handles;
    uint32_t flags;
};

struct __SvcLockAllocationRetInfoRec {
    uint32_t pitch;
    uint64_t cpuAddress;
};

struct __SvcWaitAllocationIdleInfoRec {
    uint32_t flags;
    const __SvcAllocation* allocation;
};

struct __SvcSegmentInfoRec {
    uint32_t segment;  // in
    int32_t freeSize;  // out
};

extern "C" {

// At most QV_MAX_ALLOCATIONS_PER_CALL entries (more are refused with
// CORE_ERR_REFUSED before the kernel is asked); the kernel's status.
int __svcCreateAllocation(__ServiceRec* service, const MMARG_ALLOC* alloc, __SvcCreateAllocationRetInfoRec* ret);
int __svcDestroyAllocation(__ServiceRec* service, const __SvcDestroyAllocationInfoRec* arg);
// Maps the allocation for the CPU. A do-not-wait map that fails flushes the
// service's commands and tries once more. 0 or CORE_ERR_FAILED.
CORE_STATUS __svcLockAllocation(__ServiceRec* service, const MMARG_LOCK* lock, __SvcLockAllocationRetInfoRec* ret);
CORE_STATUS __svcUnlockAllocation(__ServiceRec* service, const MMARG_UNLOCK* unlock);
CORE_STATUS __svcWaitAllocationIdle(__ServiceRec* service, const __SvcWaitAllocationIdleInfoRec* arg);

// 0 with the free size, or CORE_ERR_FAILED (failing query, unknown segment).
CORE_STATUS svcGetSegmentFreeSize(__ServiceRec* service, __SvcSegmentInfoRec* rec);
// 1 when the kernel maps 4 KB pages swizzled, else 0.
uint32_t svcSupportPageSwizzle(__ServiceRec* service);

// Kernel operations of an allocation manager whose pools the kernel does not
// back on this platform: each does nothing and returns 0.
uint32_t amiKMCreateAllocationDesc(void* context, void* arg);
uint32_t amiKMCreateAllocation(void* context, void* arg);
uint32_t amiKMDestroyAllocation(void* context, void* arg);
uint32_t amiKMLockAllocation(void* context, void* arg);
uint32_t amiKMUnLockAllocation(void* context, void* arg);

}  // extern "C"
