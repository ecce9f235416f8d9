// Allocation and destruction of GPU allocations: the records the rest of the
// core holds, made in the kernel or in the device's allocation manager, and
// frees deferred while the current engine's unsubmitted commands still name
// an allocation.
#include <array>
#include <atomic>

#include "core/services/am_manager.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_allocation.h"
#include "core/services/svc_perf.h"
#include "core/services/svc_service.h"

namespace {

constexpr uint32_t kTagService = coreTag("DVYI");
constexpr uint32_t kMaxCachedSlot = 3;  // list slots whose positions the records cache

AM_MANAGER* managerOf(const __ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    return dev ? dev->allocationManager : nullptr;
}

int fdOf(const __ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    return dev ? dev->fd : -1;
}

void initList(CIL2_LINKLIST_NODE& head) {
    if (!head.next || !head.prev) head.next = head.prev = &head;
}

void linkToResource(__SvcResource* resource, __SvcAllocation* a) {
    initList(resource->allocations);
    utlLinkListInsertAfter(&resource->allocations, &a->link);  // appends
    a->resource = resource;
}

void unlink(__SvcAllocation* a) {
    if (a->link.next) utlLinkListDelete(&a->link);
    a->link.next = a->link.prev = nullptr;
    a->resource = nullptr;
}

void clearPositions(__SvcAllocation* a) {
    for (int32_t& p : a->kernelPositions) p = -1;
    for (int32_t& p : a->allocListPositions) p = -1;
}

// The engine whose buffer the free has to wait for, or null when the service
// has no engine to defer to.
__SvcEngineRec* currentEngine(__ServiceRec* service) {
    if (service->currentEngine >= SVC_MAX_ENGINES) return nullptr;
    __SvcEngineRec& e = service->engine[service->currentEngine];
    return e.cmdBuffer ? &e : nullptr;
}

// Whether the engine's unsubmitted commands name the allocation.
bool listedOn(const __ServiceRec* service, const __SvcEngineRec& e, const __SvcAllocation* a) {
    const uint32_t k = service->listSlot;
    if (k <= kMaxCachedSlot) return a->allocListPositions[k] != -1;
    for (uint32_t j = 1; j < e.allocListCount; ++j)
        if (e.allocList[j].allocation == a) return true;
    return false;
}

// The engine whose unsubmitted commands name the allocation, the current
// one first; null when none does. The free waits for that engine's flush
// (and the allocation's fence after it) instead of forcing one.
__SvcEngineRec* engineListing(__ServiceRec* service, const __SvcAllocation* a) {
    __SvcEngineRec* current = currentEngine(service);
    if (current && listedOn(service, *current, a)) return current;
    // Only an allocation some unsubmitted list names has a usage.
    if (a->usage == 0) return nullptr;
    for (uint32_t mask = service->engineMask; mask; mask &= mask - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(mask));
        if (i >= SVC_MAX_ENGINES) break;
        __SvcEngineRec& e = service->engine[i];
        if (&e == current || !e.cmdBuffer) continue;
        for (uint32_t j = 1; j < e.allocListCount; ++j)
            if (e.allocList[j].allocation == a) return &e;
    }
    return nullptr;
}

// The tracking table of the lowest created engine holds the slots command
// writers skip re-emitting; a freed allocation must not stay in it, nor in
// the table of any other context that wrote it (a shared object).
void untrack(__ServiceRec* service, const __SvcAllocation* a) {
    const uint32_t created = service->engineMask;
    if (created != 0) cmClearAllocation(service, uint32_t(__builtin_ctz(created)), a);
    cmForgetAllocation(a);
}

// Ids to destroy, split by where they were made.
struct Doomed {
    std::array<uint32_t, QV_MAX_ALLOCATIONS_PER_CALL> pooled{};
    std::array<uint32_t, QV_MAX_ALLOCATIONS_PER_CALL> kernel{};
    uint32_t pooledCount = 0;
    uint32_t kernelCount = 0;

    bool full() const { return pooledCount == pooled.size() || kernelCount == kernel.size(); }
    void add(const __SvcAllocation* a) {
        if (a->fromPool)
            pooled[pooledCount++] = a->id;
        else
            kernel[kernelCount++] = a->id;
    }
};

CORE_STATUS destroyKernel(__ServiceRec* service, uint32_t resourceWord, const uint32_t* ids, uint32_t count) {
    const bool profiling = svcIsProfilingActive() != 0;
    if (profiling) svcSendmmFreeEnterPerfEvent(fdOf(service), count);
    __SvcDestroyAllocationInfoRec arg{resourceWord, count, ids, 0};
    const int status = __svcDestroyAllocation(service, &arg);
    if (profiling) svcSendmmFreeExitPerfEvent(fdOf(service), uint32_t(status));
    // The kernel reports failure as any non-zero value.
    return status == 0 ? CORE_OK : coreFailed(CORE_STATUS(status)) ? CORE_STATUS(status) : CORE_ERR_FAILED;
}

// Destroys what was collected; the resource word names the allocations'
// resource when all of them went, else 0.
CORE_STATUS destroy(__ServiceRec* service, Doomed& d, uint32_t resourceWord, bool wholeResource) {
    CORE_STATUS status = CORE_OK;
    if (d.pooledCount) {
        // A resource whose allocations all go takes its manager resource with it.
        status = wholeResource && resourceWord ? mmiDestroyAmAllocation(service, resourceWord, 0, nullptr)
                                               : mmiDestroyAmAllocation(service, 0, d.pooledCount, d.pooled.data());
    }
    if (d.kernelCount) {
        const CORE_STATUS s = destroyKernel(service, resourceWord, d.kernel.data(), d.kernelCount);
        if (s != CORE_OK) status = s;
    }
    if (coreFailed(status)) OS_PRINT(1, "mmFree : destroy allocation failed!\n");
    d.pooledCount = d.kernelCount = 0;
    return status;
}

// `tracked`: the allocations may still be in the tracking tables; a free
// that was deferred left them there no more.
CORE_STATUS freeResource(__ServiceRec* service, MMARG_FREE* arg, bool tracked) {
    __SvcResource* resource = arg->resource;
    initList(resource->allocations);
    CIL2_LINKLIST_NODE* const head = &resource->allocations;
    if (tracked)
        for (CIL2_LINKLIST_NODE* n = head->next; n != head; n = n->next) untrack(service, mmAllocationOf(n));

    for (CIL2_LINKLIST_NODE* n = head->next; n != head; n = n->next) {
        if (__SvcEngineRec* e = engineListing(service, mmAllocationOf(n))) {
            void* p = nullptr;
            if (osAllocMem(sizeof(MM_DEFERRED_FREE), kTagService, &p) != OS_OK) {
                OS_PRINT(1, "mmFree : alloc memory for __SvcResource pointer failed !\n");
                return CORE_ERR_OUT_OF_MEMORY;
            }
            MM_DEFERRED_FREE* deferred = static_cast<MM_DEFERRED_FREE*>(p);
            // The client may drop its resource record once this returns: the
            // allocations move into the deferred request's own.
            deferred->resource.resourceWord = resource->resourceWord;
            initList(deferred->resource.allocations);
            while (head->next != head) {
                __SvcAllocation* a = mmAllocationOf(head->next);
                unlink(a);
                linkToResource(&deferred->resource, a);
            }
            resource->resourceWord = 0;
            deferred->request = MMARG_FREE{&deferred->resource, arg->count, nullptr};
            initList(e->singleFreeList);
            utlLinkListInsertAfter(&e->singleFreeList, &deferred->link);
            return CORE_OK;
        }
    }

    // Allocations something else still holds a reference to outlive the
    // resource: they leave its list (the client drops the record once this
    // returns) and the last holder's release destroys them. The others go.
    const uint32_t resourceWord = resource->resourceWord;
    Doomed doomed;
    CORE_STATUS status = CORE_OK;
    bool allGone = true;
    for (CIL2_LINKLIST_NODE* n = head->next; n != head;) {
        __SvcAllocation* a = mmAllocationOf(n);
        n = n->next;
        if (a->extraReferences > 0) {
            --a->extraReferences;
            unlink(a);
            allGone = false;
            continue;
        }
        if (doomed.full()) status = destroy(service, doomed, resourceWord, false);
        doomed.add(a);
        unlink(a);
        osFreeMem(a);
    }
    const CORE_STATUS s = destroy(service, doomed, allGone ? resourceWord : 0, allGone);
    if (s != CORE_OK) status = s;
    if (allGone) resource->resourceWord = 0;
    return status;
}

CORE_STATUS freeList(__ServiceRec* service, MMARG_FREE* arg, bool tracked) {
    Doomed doomed;
    CORE_STATUS status = CORE_OK;
    for (uint32_t i = 0; i < arg->count; ++i) {
        __SvcAllocation* a = arg->allocations[i];
        if (!a) continue;
        if (tracked) untrack(service, a);
        if (__SvcEngineRec* e = engineListing(service, a)) {
            unlink(a);
            initList(e->batchFreeList);
            utlLinkListInsertAfter(&e->batchFreeList, &a->link);
            continue;
        }
        if (a->extraReferences > 0) {
            --a->extraReferences;
            continue;
        }
        if (doomed.full()) status = destroy(service, doomed, 0, false);
        doomed.add(a);
        unlink(a);
        osFreeMem(a);
    }
    const CORE_STATUS s = destroy(service, doomed, 0, false);
    return s != CORE_OK ? s : status;
}

// Fills a new record from what the creation returned.
void fillRecord(__SvcAllocation* a, const MMARG_ALLOC* arg, const MM_ALLOCATION_DESC* desc) {
    clearPositions(a);
    a->pKernelPositions = a->kernelPositions;
    a->dmaBufFd = -1;
    a->writeStamp = mmFirstWriteStamp();
    a->descWord = desc ? desc->attributeCode[0] : 0;
    if (desc && (desc->requestFlags & MM_DESC_REQUEST_CPU_POINTER)) {
        // Client memory: the descriptor carries its CPU address.
        a->hasCpuPointer = 1;
        a->cpuPointer = desc->word8;
    }
    if (arg->resource) linkToResource(arg->resource, a);
}

}  // namespace

extern "C" {

uint64_t mmFirstWriteStamp(void) {
    // Records are made on any thread that has a device.
    static std::atomic<uint64_t> records{0};
    return (records.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

CORE_STATUS mmAlloc(__ServiceRec* service, MMARG_ALLOC* arg) {
    if (!service || !arg || (arg->count && !arg->entries) || arg->count > QV_MAX_ALLOCATIONS_PER_CALL)
        return CORE_ERR_REFUSED;

    // The entries that need a record and an allocation, in request order.
    std::array<MMARG_ALLOC_ENTRY, QV_MAX_ALLOCATIONS_PER_CALL> fresh;
    std::array<uint32_t, QV_MAX_ALLOCATIONS_PER_CALL> index;
    std::array<__SvcAllocation*, QV_MAX_ALLOCATIONS_PER_CALL> records{};
    uint32_t n = 0;
    auto releaseRecords = [&] {
        for (uint32_t j = 0; j < n; ++j) osFreeMem(records[j]);
    };
    for (uint32_t i = 0; i < arg->count; ++i) {
        if (arg->entries[i].existing) continue;
        void* p = nullptr;
        if (osAllocMem(sizeof(__SvcAllocation), kTagService, &p) != OS_OK) {
            OS_PRINT(1, "mmAlloc : alloc memory for __SvcAllocation pointer failed !\n");
            releaseRecords();
            return CORE_ERR_OUT_OF_MEMORY;
        }
        records[n] = static_cast<__SvcAllocation*>(p);
        fresh[n] = arg->entries[i];
        index[n++] = i;
    }
    // Entries that already have their allocation (opened imports) need nothing more.
    if (n == 0) return CORE_OK;

    MMARG_ALLOC request = *arg;
    request.count = n;
    request.entries = fresh.data();
    CORE_STATUS status;
    if (managerOf(service)) {
        MM_AM_CREATE_RESULT ret;
        status = mmiCreateAmAllocation(service, &request, &ret);
        if (status != CORE_OK) {
            OS_PRINT(1, "mmAlloc : create allocation failed !\n");
            releaseRecords();
            return status;
        }
        for (uint32_t j = 0; j < n; ++j) {
            __SvcAllocation* a = records[j];
            const MM_AM_CREATE_RESULT::Entry& r = ret.entries[j];
            fillRecord(a, arg, fresh[j].desc);
            a->id = uint32_t(r.id);
            a->fromPool = 1;
            a->hKernel = r.hAllocation;
            a->baseOffset = r.offset;
            if (r.positions) a->pKernelPositions = r.positions;
            a->reserved = r.reserved;
            a->reservedAddress = r.reservedGpuAddress;
            arg->entries[index[j]].existing = a;
        }
        return CORE_OK;
    }

    __SvcCreateAllocationRetInfoRec ret{};
    const bool profiling = svcIsProfilingActive() != 0;
    if (profiling) svcSendmmAllocEnterPerfEvent(fdOf(service));
    const int kernelStatus = __svcCreateAllocation(service, &request, &ret);
    if (profiling) svcSendmmAllocExitPerfEvent(fdOf(service), uint32_t(kernelStatus));
    if (kernelStatus != 0) {
        OS_PRINT(1, "mmAlloc : create allocation failed !\n");
        releaseRecords();
        // The kernel reports failure as any non-zero value.
        status = CORE_STATUS(kernelStatus);
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }
    if (arg->resource) arg->resource->resourceWord = ret.resource;
    for (uint32_t j = 0; j < n; ++j) {
        __SvcAllocation* a = records[j];
        fillRecord(a, arg, fresh[j].desc);
        a->id = a->hKernel = ret.hAllocations[j];
        arg->entries[index[j]].existing = a;
    }
    return CORE_OK;
}

CORE_STATUS mmFree(__ServiceRec* service, MMARG_FREE* arg) {
    if (!service || !arg) return CORE_ERR_REFUSED;
    if (arg->resource) return freeResource(service, arg, true);
    if (arg->count && !arg->allocations) return CORE_ERR_REFUSED;
    return freeList(service, arg, true);
}

CORE_STATUS mmFreeDeferred(__ServiceRec* service, MMARG_FREE* arg) {
    if (!service || !arg) return CORE_ERR_REFUSED;
    if (arg->resource) return freeResource(service, arg, false);
    if (arg->count && !arg->allocations) return CORE_ERR_REFUSED;
    return freeList(service, arg, false);
}

void mmTakeReference(__SvcAllocation* allocation) {
    if (allocation) ++allocation->extraReferences;
}

CORE_STATUS mmReleaseReference(__ServiceRec* service, __SvcAllocation* allocation) {
    if (!service || !allocation) return CORE_ERR_REFUSED;
    if (allocation->extraReferences > 0) {
        --allocation->extraReferences;
        return CORE_OK;
    }
    // Nobody else holds it and its resource already let it go: this holder
    // was the last.
    if (allocation->resource) return CORE_ERR_FAILED;
    MMARG_FREE arg{nullptr, 1, &allocation};
    return freeList(service, &arg, true);
}

}  // extern "C"
