// The memory manager's road through the device's allocation manager:
// creation, destruction, locks and unlocks of pooled allocations, each inside
// the manager's critical section.
#include <array>

#include "core/services/am_manager.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_service.h"

namespace {

AM_MANAGER* managerOf(const __ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    return dev ? dev->allocationManager : nullptr;
}

// The manager's critical section for the length of a scope.
class ManagerLock {
public:
    explicit ManagerLock(AM_MANAGER* manager) : manager_(manager) { osEnterCriticalSection(manager_->lock); }
    ~ManagerLock() { osLeaveCriticalSection(manager_->lock); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

private:
    AM_MANAGER* manager_;
};

// A request larger than the biggest pool has an allocation of its own.
bool unmanaged(const MMARG_ALLOC* alloc, const MM_ALLOCATION_DESC* desc) {
    return alloc->forcePool != 0 || desc->size > AM_MAX_POOL_SIZE;
}

}  // namespace

extern "C" {

CORE_STATUS mmiCreateAmAllocation(__ServiceRec* service, const MMARG_ALLOC* alloc, MM_AM_CREATE_RESULT* ret) {
    AM_MANAGER* manager = managerOf(service);
    if (!manager || !alloc || !ret || alloc->count > AM_MAX_LIST || (alloc->count && !alloc->entries))
        return CORE_ERR_REFUSED;
    ManagerLock lock(manager);
    uint32_t made = 0;
    // Nothing of a failed request stays behind.
    auto undo = [&] {
        for (uint32_t j = 0; j < made; ++j) amDestroyAllocation(service, manager, ret->entries[j].id);
    };
    for (uint32_t i = 0; i < alloc->count; ++i) {
        MM_ALLOCATION_DESC* desc = alloc->entries[i].desc;
        if (!desc) {
            undo();
            return CORE_ERR_REFUSED;
        }
        AM_ALLOC_ARG arg{};
        arg.desc = desc;
        if (unmanaged(alloc, desc)) arg.flags |= AM_ALLOC_UNMANAGED;
        if ((alloc->flags & MM_ALLOC_FLAG_RESERVED) && manager->reservedSize) arg.flags |= AM_ALLOC_RESERVED;
        const CORE_STATUS status = amCreateAllocation(service, manager, &arg);
        if (coreFailed(status)) {
            undo();
            return status;
        }
        MM_AM_CREATE_RESULT::Entry& r = ret->entries[made++];
        r.id = arg.id;
        r.hAllocation = arg.hAllocation;
        r.offset = arg.offset;
        r.positions = arg.positions;
        r.reserved = arg.reserved;
        r.reservedGpuAddress = arg.reservedGpuAddress;
    }
    ret->resource = 0;
    if (__SvcResource* resource = alloc->resource) {
        bool created = false;
        if (resource->resourceWord == 0) {
            int32_t id = 0;
            const CORE_STATUS status = amCreateResource(service, manager, &id);
            if (status != CORE_OK) {
                undo();
                return status;
            }
            resource->resourceWord = uint32_t(id);
            created = true;
        }
        for (uint32_t j = 0; j < made; ++j) {
            const CORE_STATUS status =
                amAddAllocationToResource(service, manager, int32_t(resource->resourceWord), ret->entries[j].id);
            if (status != CORE_OK) {
                undo();
                if (created) {
                    amDestroyResource(service, manager, int32_t(resource->resourceWord));
                    resource->resourceWord = 0;
                }
                return status;
            }
        }
        ret->resource = resource->resourceWord;
    }
    return CORE_OK;
}

CORE_STATUS mmiDestroyAmAllocation(__ServiceRec* service, uint32_t resource, uint32_t count, const uint32_t* ids) {
    AM_MANAGER* manager = managerOf(service);
    if (!manager) return CORE_ERR_REFUSED;
    ManagerLock lock(manager);
    std::array<int32_t, AM_MAX_LIST> list;
    uint32_t n = 0;
    if (resource) {
        n = AM_MAX_LIST;
        const CORE_STATUS status = amGetAllocationListInResource(service, manager, int32_t(resource), &n, list.data());
        if (status != CORE_OK) return status;
    } else {
        if (count > AM_MAX_LIST || (count && !ids)) return CORE_ERR_REFUSED;
        for (uint32_t i = 0; i < count; ++i) list[n++] = int32_t(ids[i]);
    }
    CORE_STATUS status = CORE_OK;
    for (uint32_t i = 0; i < n && !coreFailed(status); ++i) {
        const int32_t owner = resource ? int32_t(resource) : amGetResourceForAllocation(manager, list[i]);
        if (owner) amRemoveAllocationFromResource(service, manager, owner, list[i]);
        status = amDestroyAllocation(service, manager, list[i]);
    }
    if (resource && !coreFailed(status)) status = amDestroyResource(service, manager, int32_t(resource));
    return status;
}

CORE_STATUS mmiLockAmAllocation(__ServiceRec* service, MMARG_LOCK* lock, MM_AM_LOCK_RESULT* ret) {
    AM_MANAGER* manager = managerOf(service);
    __SvcAllocation* a = lock ? lock->allocation : nullptr;
    if (!manager || !a || !ret) return CORE_ERR_REFUSED;
    const bool discard = (lock->flagsL & MM_LOCK_L_REPLACE) != 0;
    const int32_t resource = a->resource ? int32_t(a->resource->resourceWord) : 0;

    osEnterCriticalSection(manager->lock);
    // A replacing lock may hand the allocation a new id: it leaves its
    // resource meanwhile and joins it again under the id it ends with.
    if (discard && resource) amRemoveAllocationFromResource(service, manager, resource, int32_t(a->id));
    AM_LOCK_ARG arg{};
    arg.id = int32_t(a->id);
    arg.flags = lock->flagsL;
    arg.flags2 = lock->flagsM;
    CORE_STATUS status = amLockAllocation(service, manager, &arg);
    if (coreFailed(status) && discard) {
        // The flush saves the fences that release earlier replacements.
        osLeaveCriticalSection(manager->lock);
        cmFlush(service, 0);
        osEnterCriticalSection(manager->lock);
        arg = AM_LOCK_ARG{};
        arg.id = int32_t(a->id);
        arg.flags = lock->flagsL;
        arg.flags2 = uint8_t(lock->flagsM | AM_LOCK2_FREE_AT_ONCE);
        status = amLockAllocation(service, manager, &arg);
    }
    if (coreFailed(status)) {
        OS_PRINT(1, "mmiLockAmAllocation: lock allocation failed ! RetStatus = 0x%x\n", status);
        arg.id = int32_t(a->id);
        ret->cpuAddress = 0;
    } else {
        a->hKernel = arg.hAllocation;
        a->baseOffset = arg.offset;
        a->pKernelPositions = arg.positions ? arg.positions : a->kernelPositions;
        a->reserved = arg.reserved;
        ret->cpuAddress = arg.cpuAddress;
    }
    ret->id = uint32_t(arg.id);
    if (discard && resource) amAddAllocationToResource(service, manager, resource, arg.id);
    osLeaveCriticalSection(manager->lock);
    return status;
}

CORE_STATUS mmiUnlockAmAllocation(__ServiceRec* service, const MMARG_UNLOCK* unlock) {
    AM_MANAGER* manager = managerOf(service);
    if (!manager || !unlock || (unlock->count && !unlock->allocations)) return CORE_ERR_REFUSED;
    ManagerLock lock(manager);
    CORE_STATUS status = CORE_OK;
    for (uint32_t i = 0; i < unlock->count && !coreFailed(status); ++i)
        if (unlock->allocations[i]) status = amUnlockAllocation(service, manager, int32_t(unlock->allocations[i]->id));
    return status;
}

}  // extern "C"
