// Allocations of the allocation manager: a piece of a pool (or a kernel
// allocation of its own), its descriptor copy, its destruction, and the
// fences that decide when its piece may be handed out again.
#include "core/services/am_internal.h"
#include "core/services/am_manager.h"

namespace {

constexpr uint32_t kPackEveryDestroy = 16;

// Drops the piece's or allocation's mappings that are still open.
void dropLocks(void* context, AM_MANAGER* manager, AM_ALLOCATION_NODE* node) {
    const AM_KM_OPERATIONS& ops = manager->operations;
    if (!amiPooled(node->kind)) {
        for (; node->lockCount; --node->lockCount) ops.unlockAllocation(context, node->hAllocation);
        if (node->mapCount && ops.unmapAllocation) ops.unmapAllocation(context, node->hAllocation);
        node->mapCount = 0;
        return;
    }
    AM_ALLOCATION_POOL* pool = node->pool;
    if (node->lockCount && pool->mapCount) {
        pool->mapCount -= node->lockCount < pool->mapCount ? node->lockCount : pool->mapCount;
        if (pool->mapCount == 0 && pool->hAllocation) {
            ops.unlockAllocation(context, pool->hAllocation);
            pool->cpuBase = 0;
        }
    }
    if (node->mapCount && pool->mapCount2) {
        pool->mapCount2 -= node->mapCount < pool->mapCount2 ? node->mapCount : pool->mapCount2;
        if (pool->mapCount2 == 0 && pool->hAllocation && ops.unmapAllocation) {
            ops.unmapAllocation(context, pool->hAllocation);
            pool->mapWords[0] = 0;
        }
    }
    node->lockCount = node->mapCount = 0;
}

}  // namespace

void amiReleaseNode(void* context, AM_MANAGER* manager, int32_t id) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node) return;
    dropLocks(context, manager, node);
    if (node->descCopy->replacements) --node->descCopy->replacements;
    if (amiPooled(node->kind)) {
        utlFenceHeapFree(context, node->pool->heap, node->piece);
    } else if (node->hAllocation) {
        manager->operations.destroyAllocation(context, node->hAllocation);
    }
    amiClearNode(node);
    utlArrayListDelete(manager->nodes, id);
}

void amiReleaseChain(void* context, AM_MANAGER* manager, AM_ALLOCATION_NODE* node) {
    int32_t next = node->nextInChain;
    node->nextInChain = 0;
    while (next) {
        AM_ALLOCATION_NODE* old = amiNode(manager, next);
        if (!old) break;
        const int32_t after = old->nextInChain;
        amiReleaseNode(context, manager, next);
        next = after;
    }
}

extern "C" {

CORE_STATUS amCreateAllocation(void* context, AM_MANAGER* manager, AM_ALLOC_ARG* arg) {
    if (!manager || !arg || !arg->desc) return CORE_ERR_REFUSED;
    MM_ALLOCATION_DESC* desc = arg->desc;
    uint32_t kind = amiGetAllocationPoolIndex(manager, desc, arg->flags);
    if (amiPooled(kind) && !(manager->ringPresent & (1u << kind)) && kind != AM_KIND_RESERVED) kind = AM_KIND_UNMANAGED;

    auto* copy = static_cast<AM_DESC_COPY*>(utlMemoryArrayAllocate(manager->descCopies));
    if (!copy) return CORE_ERR_OUT_OF_MEMORY;
    copy->desc = *desc;
    const int32_t id = amiNewNode(manager);
    if (id < 0) {
        utlMemoryArrayFree(manager->descCopies, copy);
        return CORE_ERR_OUT_OF_MEMORY;
    }
    auto* node = static_cast<AM_ALLOCATION_NODE*>(utlArrayListGetAt(manager->nodes, id));
    node->descCopy = copy;
    node->size = desc->size;
    node->alignment = desc->alignment;

    CORE_STATUS status = CORE_ERR_OUT_OF_MEMORY;
    if (kind == AM_KIND_RESERVED) {
        status = amiAllocationFromPool(context, manager, kind, node, desc);
        // Without room in reserved memory the request gets a kernel allocation of its own.
        if (status != CORE_OK) kind = AM_KIND_UNMANAGED;
    } else if (amiPooled(kind)) {
        status = amiAllocationFromPool(context, manager, kind, node, desc);
    }
    if (kind == AM_KIND_UNMANAGED) {
        status = manager->operations.createAllocation(context, &copy->desc, &node->hAllocation);
        if (status != CORE_OK && !coreFailed(status)) status = CORE_ERR_FAILED;
        node->offset = 0;
    }
    node->kind = kind;
    if (status != CORE_OK) {
        amiClearNode(node);
        utlArrayListDelete(manager->nodes, id);
        utlMemoryArrayFree(manager->descCopies, copy);
        return status;
    }

    arg->id = id;
    arg->hAllocation = node->hAllocation;
    arg->offset = node->offset;
    arg->reserved = kind == AM_KIND_RESERVED;
    arg->reservedGpuAddress = arg->reserved ? manager->reservedGpuAddress + node->offset : 0;
    if (amiPooled(kind)) {
        arg->positions = node->pool->positions;
        arg->poolSize = node->pool->size;
        desc->gpuAddress = node->pool->gpuAddress + node->offset;
    } else {
        arg->positions = nullptr;
        arg->poolSize = 0;
        desc->gpuAddress = copy->desc.gpuAddress;
    }
    return CORE_OK;
}

CORE_STATUS amDestroyAllocation(void* context, AM_MANAGER* manager, int32_t id) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node) return CORE_ERR_REFUSED;
    if (node->resource) amRemoveAllocationFromResource(context, manager, node->resource, id);
    node = amiNode(manager, id);
    const uint32_t kind = node->kind;
    AM_DESC_COPY* copy = node->descCopy;
    amiReleaseChain(context, manager, node);
    amiReleaseNode(context, manager, id);
    utlMemoryArrayFree(manager->descCopies, copy);
    if (amiPooled(kind) && ++manager->destroyCount % kPackEveryDestroy == 0)
        amiPackAllocationPool(context, manager, kind);
    return CORE_OK;
}

void amSaveFenceID(void* context, AM_MANAGER* manager, int32_t id, uint64_t value, uint32_t engine) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node) return;
    if (amiPooled(node->kind)) utlFenceHeapSaveFenceValue(context, node->piece, value, context, engine);
    // The newest piece now carries a fence of its own; the pieces it
    // replaced are released to their pools, which hold them back until
    // their own fences pass.
    amiReleaseChain(context, manager, node);
}

void amSaveFenceIDGDI(void* context, AM_MANAGER* manager, int32_t id, uint64_t value) {
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (node && amiPooled(node->kind)) utlFenceHeapSaveFenceValue(context, node->piece, value, context, 0);
}

CORE_STATUS amGetAllocationInfo(AM_MANAGER* manager, int32_t id, AM_ALLOCATION_INFO* info) {
    const AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!node || !info) return CORE_ERR_REFUSED;
    info->hAllocation = node->hAllocation;
    if (amiPooled(node->kind)) {
        info->offset = node->offset;
        info->positions = node->pool->positions;
    } else {
        info->offset = 0;
        info->positions = nullptr;
    }
    return CORE_OK;
}

uint32_t amGetAllocationSize(AM_MANAGER* manager, int32_t id) {
    const AM_ALLOCATION_NODE* node = amiNode(manager, id);
    return node ? node->size : 0;
}

uint32_t amIsAllocationUnManaged(AM_MANAGER* manager, int32_t id) {
    const AM_ALLOCATION_NODE* node = amiNode(manager, id);
    return node && node->kind == AM_KIND_UNMANAGED ? 1 : 0;
}

}  // extern "C"
