// The chip layer's allocations: one descriptor per usage request, one record
// (MM_ALLOCATION_V7Q) per allocation, embedded in its owner.
#include "core/chip/rm_resource.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_sync.h"

namespace {

// The server's special segments are numbered from 1 in the low word of
// their descriptions; 0 names none.
uint32_t segmentFlags(const CIL2Server_v7q* server, const MM_ALLOCATION_DESC& desc) {
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t segment = uint32_t(server->segmentDesc[i]);
        if (segment >= 1 && segment <= 32 && (desc.attributeCode[0] & (1u << (segment - 1)))) flags |= 1u << i;
    }
    return flags;
}

CORE_STATUS lockUnlock(__ServiceRec* service, __SvcAllocation* a) {
    MMARG_LOCK lock{};
    lock.allocation = a;
    lock.flagsL = MM_LOCK_L_SYNC;
    CORE_STATUS status = mmLock(service, &lock);
    if (coreFailed(status)) return status;
    MMARG_UNLOCK unlock{1, &a};
    return mmUnlock(service, &unlock);
}

}  // namespace

extern "C" {

CORE_STATUS mmAlloc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg) {
    if (!server || !arg) return CORE_ERR_REFUSED;
    RM_RESOURCE_V7Q* resource = arg->resource;
    MM_ALLOCATION_V7Q* target = arg->allocation ? arg->allocation : resource ? resource->pAllocation : nullptr;
    if (!target || !server->pService) return CORE_ERR_REFUSED;

    // No simulation model here hands out address ranges per allocation.
    MMARG_ALLOC_V7Q request = *arg;
    request.range = MM_RANGE_NONE;
    MM_ALLOCATION_DESC desc;
    CORE_STATUS status = mmCreateAllocationDesc_v7q(server, &request, &desc);
    if (status != CORE_OK) return status;

    const bool wantsWord = (desc.requestFlags & MM_DESC_REQUEST_RETURN_WORD) != 0;
    uint64_t marker = MM_PRIVATE_DATA_MARKER;
    MMARG_ALLOC_ENTRY entry{};
    entry.firstWord = wantsWord ? 1 : 0;
    entry.desc = &desc;
    entry.word24 = sizeof(MM_ALLOCATION_DESC);
    MMARG_ALLOC alloc{};
    alloc.resource = resource ? resource->pOwner : nullptr;
    alloc.privateData = uint64_t(uintptr_t(&marker));
    alloc.privateSize = sizeof(marker);
    alloc.count = 1;
    alloc.entries = &entry;
    status = mmAlloc(server->pService, &alloc);
    if (status != CORE_OK) return status;

    target->desc = desc;
    target->hAllocation = entry.existing;
    target->usage = arg->usage;
    target->pResource = resource;
    target->segmentFlags = segmentFlags(server, desc);
    target->kernelWord = wantsWord ? desc.gpuAddress : 0;
    cmAllocationAttachBufferFd(entry.existing, -1);
    return status;
}

CORE_STATUS mmFree_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation) {
    if (!allocation || !allocation->hAllocation) return CORE_OK;
    if (!server || !server->pService) return CORE_ERR_REFUSED;
    __SvcAllocation* a = allocation->hAllocation;
    MMARG_FREE arg{nullptr, 1, &a};
    const CORE_STATUS status = mmFree(server->pService, &arg);
    allocation->hAllocation = nullptr;
    return status;
}

CORE_STATUS mmLock_v7q(CIL2Server_v7q* server, MMARG_LOCK* arg) {
    return mmLock(server ? server->pService : nullptr, arg);
}

CORE_STATUS mmUnlock_v7q(CIL2Server_v7q* server, MMARG_UNLOCK* arg) {
    return mmUnlock(server ? server->pService : nullptr, arg);
}

CORE_STATUS mmSync_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q** allocations, uint32_t count) {
    if (!server || (count && !allocations)) return CORE_ERR_REFUSED;
    CORE_STATUS status = CORE_OK;
    for (uint32_t i = 0; i < count; ++i) {
        MM_ALLOCATION_V7Q* record = allocations[i];
        if (!record || !record->hAllocation) continue;
        status = lockUnlock(server->pService, record->hAllocation);
        if (coreFailed(status)) break;
    }
    return status;
}

// The chip layer's fences go through the hardware manager on this platform;
// the memory manager is handed callbacks that have nothing to do.
uint32_t mmCreateFence_v7q(CIL2Server_v7q*, void*) { return 0; }
uint32_t mmSendFence_v7q(CIL2Server_v7q*, void*) { return 0; }
uint32_t mmIsFenceBack_v7q(CIL2Server_v7q*, void*) { return 0; }
uint32_t mmGetCurrentFence_v7q(CIL2Server_v7q*, void*) { return 0; }
uint32_t mmDestroyFence_v7q(CIL2Server_v7q*, void*) { return 0; }

CORE_STATUS mmInit_v7q(CIL2Server_v7q* server) {
    if (!server || !server->pService) return CORE_OK;
    static const MM_V7Q_FENCE_CALLBACKS callbacks{mmCreateFence_v7q, mmSendFence_v7q, mmIsFenceBack_v7q,
                                                  mmGetCurrentFence_v7q, mmDestroyFence_v7q};
    return mmInitalize(server->pService, &callbacks, server);
}

}  // extern "C"
