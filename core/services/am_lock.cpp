// CPU access to the allocation manager's allocations. A pooled piece is
// reached through its pool's mapping; before the CPU touches it, the GPU must
// have passed the fences recorded for it, unless the caller lets the lock
// replace the piece with fresh memory.
#include "core/services/am_internal.h"
#include "core/services/am_manager.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kShortChecks = 20;
constexpr uint32_t kShortSleepUs = 100;
constexpr uint32_t kLongSleeps = 29998;  // about 30 s of 1 ms sleeps
constexpr uint32_t kLongSleepUs = 1000;

// Gives the node a fresh piece of its kind in place of the busy one.
CORE_STATUS replacePiece(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg) {
    AM_ALLOCATION_NODE* node = amiNode(manager, arg->id);
    AM_DESC_COPY* copy = node->descCopy;
    if (copy->desc.replaceLimit != 0 && copy->desc.replaceLimit < copy->replacements) return CORE_ERR_STILL_BUSY;
    const int32_t oldId = arg->id;
    const int32_t newId = amiNewNode(manager);
    if (newId < 0) return CORE_ERR_OUT_OF_MEMORY;
    node = amiNode(manager, oldId);  // the list may have moved
    auto* fresh = static_cast<AM_ALLOCATION_NODE*>(utlArrayListGetAt(manager->nodes, newId));
    fresh->kind = node->kind;
    fresh->size = node->size;
    fresh->alignment = node->alignment;
    fresh->descCopy = copy;
    CORE_STATUS status = amiAllocationFromPool(context, manager, fresh->kind, fresh, &copy->desc);
    if (status != CORE_OK && fresh->kind == AM_KIND_RESERVED) {
        // Reserved memory ran out: the kind the descriptor would have had without it.
        const uint32_t kind = amiGetAllocationPoolIndex(manager, &copy->desc, 0);
        if (amiPooled(kind) && kind != AM_KIND_RESERVED) {
            fresh->kind = kind;
            status = amiAllocationFromPool(context, manager, kind, fresh, &copy->desc);
        }
    }
    if (status != CORE_OK) {
        amiClearNode(fresh);
        utlArrayListDelete(manager->nodes, newId);
        return status;
    }
    ++copy->replacements;
    amiMoveResourceEntry(manager, node, fresh, newId);
    if (arg->flags2 & AM_LOCK2_FREE_AT_ONCE) {
        amiReleaseNode(context, manager, oldId);
    } else {
        // The old piece goes once the new one's fence is saved at a flush.
        fresh->nextInChain = oldId;
    }
    arg->id = newId;
    return CORE_OK;
}

// Kind 9: the kernel maps the allocation; a discarding map may answer with
// a new kernel allocation, which takes the node's place.
CORE_STATUS lockUnmanaged(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg, CORE_STATUS (*op)(void*, AM_KM_LOCK*),
                          bool map) {
    if (!op) return CORE_ERR_NOT_AVAILABLE;
    AM_ALLOCATION_NODE* node = amiNode(manager, arg->id);
    AM_KM_LOCK lock{node->hAllocation, uint32_t(arg->flags) | uint32_t(arg->flags2) << 8, 0};
    const CORE_STATUS status = op(context, &lock);
    if (status != CORE_OK) return coreFailed(status) ? status : CORE_ERR_FAILED;
    if ((arg->flags & AM_LOCK_DISCARD) && lock.hAllocation != node->hAllocation) {
        const int32_t oldId = arg->id;
        const int32_t newId = amiNewNode(manager);
        if (newId < 0) return CORE_ERR_OUT_OF_MEMORY;
        node = amiNode(manager, oldId);
        auto* fresh = static_cast<AM_ALLOCATION_NODE*>(utlArrayListGetAt(manager->nodes, newId));
        fresh->kind = AM_KIND_UNMANAGED;
        fresh->hAllocation = lock.hAllocation;
        fresh->size = node->size;
        fresh->alignment = node->alignment;
        fresh->descCopy = node->descCopy;
        amiMoveResourceEntry(manager, node, fresh, newId);
        ++node->descCopy->replacements;
        if (arg->flags2 & AM_LOCK2_FREE_AT_ONCE)
            amiReleaseNode(context, manager, oldId);
        else
            fresh->nextInChain = oldId;
        arg->id = newId;
        node = fresh;
    }
    if (map)
        ++node->mapCount;
    else
        ++node->lockCount;
    node->cpuAddress = lock.cpuAddress;
    arg->hAllocation = node->hAllocation;
    arg->offset = 0;
    arg->positions = nullptr;
    arg->cpuAddress = lock.cpuAddress;
    arg->reserved = 0;
    return CORE_OK;
}

// The pooled piece's CPU address through its pool's mapping (the lock
// mapping, or with map set the second one).
CORE_STATUS mapPiece(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg, bool map) {
    AM_ALLOCATION_NODE* node = amiNode(manager, arg->id);
    AM_ALLOCATION_POOL* pool = node->pool;
    const AM_KM_OPERATIONS& ops = manager->operations;
    arg->reserved = node->kind == AM_KIND_RESERVED;
    // The reserved range is video memory the kernel gave no CPU view of.
    if (!pool->hAllocation) return CORE_ERR_FAILED;
    uint32_t& count = map ? pool->mapCount2 : pool->mapCount;
    uint64_t& base = map ? pool->mapWords[0] : pool->cpuBase;
    if (count == 0) {
        CORE_STATUS (*op)(void*, AM_KM_LOCK*) = map ? ops.mapAllocation : ops.lockAllocation;
        if (!op) return CORE_ERR_NOT_AVAILABLE;
        AM_KM_LOCK lock{pool->hAllocation, AM_POOL_LOCK_FLAGS, 0};
        const CORE_STATUS status = op(context, &lock);
        if (status != CORE_OK) return coreFailed(status) ? status : CORE_ERR_FAILED;
        base = lock.cpuAddress;
    }
    ++count;
    if (map)
        ++node->mapCount;
    else
        ++node->lockCount;
    node->cpuAddress = base + node->offset;
    arg->hAllocation = pool->hAllocation;
    arg->offset = node->offset;
    arg->positions = pool->positions;
    arg->cpuAddress = node->cpuAddress;
    return CORE_OK;
}

CORE_STATUS lockOrMap(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg, bool map) {
    AM_ALLOCATION_NODE* node = amiNode(manager, arg ? arg->id : 0);
    if (!node) return CORE_ERR_REFUSED;
    const AM_KM_OPERATIONS& ops = manager->operations;
    if (!amiPooled(node->kind))
        return lockUnmanaged(context, manager, arg, map ? ops.mapAllocation : ops.lockAllocation, map);

    if (arg->flags & AM_LOCK_DISCARD) {
        if (!((arg->flags2 & AM_LOCK2_FREE_AT_ONCE) && amiFencesPassed(context, node))) {
            const CORE_STATUS status = replacePiece(context, manager, arg);
            if (status != CORE_OK) return status;
        }
    } else if (arg->flags & AM_LOCK_NO_WAIT) {
        if (!amiFencesPassed(context, node) && !(arg->flags & AM_LOCK_ACCEPT_BUSY)) return CORE_ERR_STILL_BUSY;
    } else {
        const CORE_STATUS status = amiWaitForFences(context, node);
        if (status != CORE_OK) return status;
    }
    return mapPiece(context, manager, arg, map);
}

CORE_STATUS unlockOrUnmap(void* context, AM_MANAGER* manager, int32_t id, bool map) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node) return CORE_ERR_REFUSED;
    const AM_KM_OPERATIONS& ops = manager->operations;
    uint32_t& nodeCount = map ? node->mapCount : node->lockCount;
    // An unlock without a lock has nothing to undo.
    if (nodeCount == 0) return CORE_OK;
    if (!amiPooled(node->kind)) {
        CORE_STATUS (*op)(void*, uint32_t) = map ? ops.unmapAllocation : ops.unlockAllocation;
        if (!op) return CORE_ERR_NOT_AVAILABLE;
        const CORE_STATUS status = op(context, node->hAllocation);
        if (status != CORE_OK) return coreFailed(status) ? status : CORE_ERR_FAILED;
        if (--nodeCount == 0) node->cpuAddress = 0;
        return CORE_OK;
    }
    AM_ALLOCATION_POOL* pool = node->pool;
    uint32_t& count = map ? pool->mapCount2 : pool->mapCount;
    if (count == 1) {
        // The last user of the pool's mapping: unmap first, so that a
        // failure leaves everything as it was.
        CORE_STATUS (*op)(void*, uint32_t) = map ? ops.unmapAllocation : ops.unlockAllocation;
        if (op) {
            const CORE_STATUS status = op(context, pool->hAllocation);
            if (status != CORE_OK) return coreFailed(status) ? status : CORE_ERR_FAILED;
        }
        (map ? pool->mapWords[0] : pool->cpuBase) = 0;
    }
    if (count) --count;
    --nodeCount;
    node->cpuAddress = 0;
    return CORE_OK;
}

}  // namespace

bool amiFencesPassed(void* context, const AM_ALLOCATION_NODE* node) {
    if (!amiPooled(node->kind) || !node->piece) return true;
    return utlFenceHeapIsFenceBack(context, node->pool->heap, node->piece) != 0;
}

CORE_STATUS amiWaitForFences(void* context, const AM_ALLOCATION_NODE* node) {
    if (amiFencesPassed(context, node)) return CORE_OK;
    for (uint32_t i = 0; i < kShortChecks; ++i) {
        osUSleep(kShortSleepUs);
        if (amiFencesPassed(context, node)) return CORE_OK;
    }
    for (uint32_t i = 0; i < kLongSleeps; ++i) {
        osUSleep(kLongSleepUs);
        if (amiFencesPassed(context, node)) return CORE_OK;
    }
    return CORE_ERR_STILL_BUSY;
}

extern "C" {

CORE_STATUS amLockAllocation(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg) {
    return lockOrMap(context, manager, arg, false);
}

CORE_STATUS amUnlockAllocation(void* context, AM_MANAGER* manager, int32_t id) {
    return unlockOrUnmap(context, manager, id, false);
}

CORE_STATUS amMapAllocation(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg) {
    return lockOrMap(context, manager, arg, true);
}

CORE_STATUS amUnMapAllocation(void* context, AM_MANAGER* manager, int32_t id) {
    return unlockOrUnmap(context, manager, id, true);
}

CORE_STATUS amSyncAllocation(void* context, AM_MANAGER* manager, int32_t id) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node) return CORE_ERR_REFUSED;
    if (amiPooled(node->kind)) return amiWaitForFences(context, node);
    if (!manager->operations.syncAllocation) return CORE_OK;
    const CORE_STATUS status = manager->operations.syncAllocation(context, node->hAllocation);
    return status == CORE_OK || coreFailed(status) ? status : CORE_ERR_FAILED;
}

}  // extern "C"
