// The allocation manager and its pools: which pool kind a descriptor goes
// to, pool creation sized by the largest request seen, allocation from a
// kind's ring of pools, and packing that returns empty pools to the kernel.
#include <algorithm>
#include <iterator>

#include "core/services/am_internal.h"
#include "core/services/am_manager.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTag = coreTag("DVY ");
constexpr uint32_t kListCapacity = 512;
constexpr uint32_t kHighPriority = 0xA0000000;
constexpr uint32_t kPackEvery = 64;

// Kinds whose pools always have a ring; 5 and 6 need the map operation, 8 a
// reserved range.
constexpr uint32_t kAlwaysRings = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 7;

// Descriptor bits the pool choice reads.
constexpr uint8_t kByte60CpuVisible = 0x01;
constexpr uint8_t kByte60AccessClass = 0x04;
constexpr uint8_t kByte62Kind7 = 0x02;
constexpr uint8_t kByte69Mapped = 0x04;

void initRing(CIL2_LINKLIST_NODE& head) { head.next = head.prev = &head; }

AM_ALLOCATION_POOL* poolOf(CIL2_LINKLIST_NODE* node) { return reinterpret_cast<AM_ALLOCATION_POOL*>(node); }

AM_ALLOCATION_POOL* newPoolRecord(void* context, AM_MANAGER* manager, uint32_t kind, uint32_t size) {
    void* p = nullptr;
    if (osAllocMem(sizeof(AM_ALLOCATION_POOL), kTag, &p) != OS_OK) return nullptr;
    auto* pool = static_cast<AM_ALLOCATION_POOL*>(p);
    pool->heap = utlFenceHeapCreate(context, size, AM_POOL_GRANULARITY, manager->fenceValue, manager->activeDevice);
    if (!pool->heap) {
        osFreeMem(pool);
        return nullptr;
    }
    pool->kind = kind;
    pool->size = size;
    std::fill(std::begin(pool->positions), std::end(pool->positions), -1);
    return pool;
}

}  // namespace

// A pool for the kind, sized from the largest request seen so far.
CORE_STATUS amiCreateAllocationPool(void* context, AM_MANAGER* manager, uint32_t kind,
                                    const MM_ALLOCATION_DESC* request, AM_ALLOCATION_POOL** out) {
    uint64_t size;
    if (kind == 5) {
        size = uint64_t(manager->largestRequest[kind]) * 4;
        manager->largestRequest[kind] = 0;
    } else {
        size = std::clamp<uint64_t>(uint64_t(manager->largestRequest[kind]) * 8, AM_MIN_POOL_SIZE, AM_MAX_POOL_SIZE);
        manager->largestRequest[kind] = uint32_t(size);
    }
    size = std::clamp<uint64_t>(size, AM_MIN_POOL_SIZE, AM_MAX_POOL_SIZE);

    AM_ALLOCATION_POOL* pool = newPoolRecord(context, manager, kind, uint32_t(size));
    if (!pool) return CORE_ERR_OUT_OF_MEMORY;
    const AM_KM_OPERATIONS& ops = manager->operations;
    MM_ALLOCATION_DESC desc{};
    CORE_STATUS status = ops.createAllocationDesc(context, kind, pool->size, request, &desc);
    if (status == CORE_OK) status = ops.createAllocation(context, &desc, &pool->hAllocation);
    if (status != CORE_OK) {
        utlFenceHeapDestroy(context, pool->heap);
        osFreeMem(pool);
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }
    pool->gpuAddress = desc.gpuAddress;
    if (kind == 0) {
        // These pools live in system memory: mapped once, for good.
        AM_KM_LOCK lock{pool->hAllocation, AM_POOL_LOCK_FLAGS, 0};
        status = ops.lockAllocation(context, &lock);
        pool->cpuBase = lock.cpuAddress;
        pool->mapCount = 1;
    } else if ((kind == 5 || kind == 6) && ops.mapAllocation) {
        AM_KM_LOCK lock{pool->hAllocation, AM_POOL_LOCK_FLAGS, 0};
        status = ops.mapAllocation(context, &lock);
        pool->mapWords[0] = lock.cpuAddress;
        pool->mapCount2 = 1;
    }
    if (status != CORE_OK) {
        pool->mapCount = pool->mapCount2 = 0;
        amiDestroyAllocationPool(context, manager, pool);
        return coreFailed(status) ? status : CORE_ERR_FAILED;
    }
    utlLinkListInsertAfter(&manager->rings[kind], &pool->ring);
    *out = pool;
    return CORE_OK;
}

namespace {

UTL_FENCE_HEAP_PIECE* allocateFromRing(void* context, AM_MANAGER* manager, uint32_t kind, uint32_t size,
                                       uint32_t alignment, AM_ALLOCATION_POOL** pool) {
    CIL2_LINKLIST_NODE* head = &manager->rings[kind];
    for (CIL2_LINKLIST_NODE* n = head->next; n != head; n = n->next) {
        if (UTL_FENCE_HEAP_PIECE* piece = utlFenceHeapAllocate(context, poolOf(n)->heap, size, alignment)) {
            *pool = poolOf(n);
            return piece;
        }
    }
    return nullptr;
}

}  // namespace

int32_t amiNewNode(AM_MANAGER* manager) {
    const int32_t id = utlArrayListNew(manager->nodes);
    if (id < 0) return -1;
    utlArrayListAdd(manager->nodes, id, 1);
    return id;
}

void amiDestroyAllocationPool(void* context, AM_MANAGER* manager, AM_ALLOCATION_POOL* pool) {
    const AM_KM_OPERATIONS& ops = manager->operations;
    if (pool->ring.next) utlLinkListDelete(&pool->ring);
    if (pool->hAllocation) {
        if (pool->mapCount) ops.unlockAllocation(context, pool->hAllocation);
        if (pool->mapCount2 && ops.unmapAllocation) ops.unmapAllocation(context, pool->hAllocation);
        ops.destroyAllocation(context, pool->hAllocation);
    }
    utlFenceHeapDestroy(context, pool->heap);
    osFreeMem(pool);
}

CORE_STATUS amiAllocationFromPool(void* context, AM_MANAGER* manager, uint32_t kind, AM_ALLOCATION_NODE* node,
                                  const MM_ALLOCATION_DESC* request) {
    const uint32_t size = node->size;
    const uint32_t alignment = node->alignment;
    if (!(manager->ringPresent & (1u << kind))) return CORE_ERR_OUT_OF_MEMORY;
    manager->largestRequest[kind] = std::max(manager->largestRequest[kind], size);

    AM_ALLOCATION_POOL* pool = nullptr;
    UTL_FENCE_HEAP_PIECE* piece = allocateFromRing(context, manager, kind, size, alignment, &pool);
    if (!piece) {
        amiPackAllocationPool(context, manager, kind);
        piece = allocateFromRing(context, manager, kind, size, alignment, &pool);
    }
    if (!piece) {
        // The reserved range is all there is of reserved memory.
        if (kind == AM_KIND_RESERVED) return CORE_ERR_OUT_OF_MEMORY;
        if (amiCreateAllocationPool(context, manager, kind, request, &pool) != CORE_OK) return CORE_ERR_OUT_OF_MEMORY;
        piece = utlFenceHeapAllocate(context, pool->heap, size, alignment);
        if (!piece) return CORE_ERR_OUT_OF_MEMORY;
    }
    node->hAllocation = pool->hAllocation;
    node->piece = piece;
    node->pool = pool;
    node->offset = utlFenceHeapGetNodeOffset(pool->heap, piece);
    return CORE_OK;
}

extern "C" {

uint32_t amiGetAllocationPoolIndex(const AM_MANAGER*, const MM_ALLOCATION_DESC* desc, uint8_t flags) {
    const uint32_t code = desc->memoryAttributes[4] & 0x1F;
    const bool mapped = (desc->requestFlags & kByte69Mapped) != 0;
    const bool high = desc->priority >= kHighPriority;
    uint32_t kind;
    if (code == 2)
        kind = mapped ? 6 : (desc->flagBytes[2] & kByte62Kind7) ? 7 : 0;
    else if (code == 3)
        kind = high ? 4 : 3;
    else if (code == 1)
        kind = mapped ? 5 : high ? 2 : 1;
    else
        kind = AM_KIND_UNMANAGED;

    if (flags & AM_ALLOC_UNMANAGED) kind = AM_KIND_UNMANAGED;
    // CPU-visible local memory is scarce: such requests are not pooled.
    if ((desc->flagBytes[0] & kByte60CpuVisible) && (kind == 1 || kind == 2)) kind = AM_KIND_UNMANAGED;

    const bool reserved = (flags & AM_ALLOC_RESERVED) != 0;
    if (desc->flagBytes[0] & kByte60AccessClass) {
        kind = kind == 7 ? (reserved ? AM_KIND_RESERVED : 7) : AM_KIND_UNMANAGED;
    } else if (reserved && kind != AM_KIND_UNMANAGED) {
        kind = AM_KIND_RESERVED;
    }
    return kind;
}

CORE_STATUS amCreateAllocationManager(void* context, const AM_CREATE_ARG* arg, AM_MANAGER** out) {
    if (!arg || !out) return CORE_ERR_REFUSED;
    const AM_KM_OPERATIONS& ops = arg->operations;
    if (!ops.createAllocationDesc || !ops.createAllocation || !ops.destroyAllocation || !ops.lockAllocation ||
        !ops.unlockAllocation)
        return CORE_ERR_REFUSED;
    *out = nullptr;
    void* p = nullptr;
    if (osAllocMem(sizeof(AM_MANAGER), kTag, &p) != OS_OK) return CORE_ERR_OUT_OF_MEMORY;
    auto* manager = static_cast<AM_MANAGER*>(p);
    manager->context = context;
    manager->operations = ops;
    manager->fenceValue = arg->fenceValue;
    manager->activeDevice = arg->activeDevice;
    manager->reservedBase = arg->reservedBase;
    manager->reservedSize = arg->reservedSize;
    manager->reservedGpuAddress = arg->reservedGpuAddress;
    osInitCriticalSection(&manager->lock);
    for (CIL2_LINKLIST_NODE& ring : manager->rings) initRing(ring);
    manager->ringPresent = kAlwaysRings;
    if (ops.mapAllocation) manager->ringPresent |= 1u << 5 | 1u << 6;

    bool ok = true;
    if (manager->reservedSize) {
        // The reserved range is one pool for good, with nothing of the
        // kernel's behind it to map.
        AM_ALLOCATION_POOL* pool = newPoolRecord(context, manager, AM_KIND_RESERVED, manager->reservedSize);
        if (pool) {
            pool->gpuAddress = manager->reservedGpuAddress;
            utlLinkListInsertAfter(&manager->rings[AM_KIND_RESERVED], &pool->ring);
            manager->reservedPool = pool;
            manager->ringPresent |= 1u << AM_KIND_RESERVED;
        }
        ok = pool != nullptr;
    }
    manager->nodes = utlArrayListCreate(sizeof(AM_ALLOCATION_NODE), kListCapacity);
    manager->resources = utlArrayListCreate(sizeof(AM_RESOURCE), kListCapacity);
    manager->descCopies = utlMemoryArrayCreate(sizeof(AM_DESC_COPY), kListCapacity);
    ok = ok && manager->nodes && manager->resources && manager->descCopies;
    // Id 0 means "none" in both lists.
    ok = ok && utlArrayListReserve(manager->nodes, 0) == 0 && utlArrayListReserve(manager->resources, 0) == 0;
    if (!ok) {
        amDestroyAllocationManager(context, manager);
        return CORE_ERR_OUT_OF_MEMORY;
    }
    *out = manager;
    return CORE_OK;
}

void amDestroyAllocationManager(void* context, AM_MANAGER* manager) {
    if (!manager) return;
    // Whatever the clients left behind goes with the manager.
    if (manager->nodes && manager->descCopies) {
        // Replaced nodes first: they share their descriptor copy with the
        // node that replaced them.
        const uint32_t capacity = manager->nodes->capacity;
        for (uint32_t id = 1; id < capacity; ++id)
            if (AM_ALLOCATION_NODE* node = amiNode(manager, int32_t(id))) amiReleaseChain(context, manager, node);
        for (uint32_t id = 1; id < capacity; ++id)
            if (amiNode(manager, int32_t(id))) amDestroyAllocation(context, manager, int32_t(id));
    }
    if (manager->resources) {
        const uint32_t capacity = manager->resources->capacity;
        for (uint32_t id = 1; id < capacity; ++id) {
            auto* r = static_cast<AM_RESOURCE*>(utlArrayListGetAt(manager->resources, int32_t(id)));
            if (r && r->allocations) {
                utlArrayListDestroy(r->allocations);
                r->allocations = nullptr;
            }
        }
    }
    for (CIL2_LINKLIST_NODE& ring : manager->rings) {
        if (!ring.next) continue;
        while (ring.next != &ring) amiDestroyAllocationPool(context, manager, poolOf(ring.next));
    }
    utlArrayListDestroy(manager->nodes);
    utlArrayListDestroy(manager->resources);
    utlMemoryArrayDestroy(manager->descCopies);
    osDeleteCriticalSection(manager->lock);
    osFreeMem(manager);
}

void amiPackAllocationPool(void* context, AM_MANAGER* manager, uint32_t kind) {
    if (kind >= AM_POOL_KINDS || !(manager->ringPresent & (1u << kind))) return;
    CIL2_LINKLIST_NODE* head = &manager->rings[kind];
    for (CIL2_LINKLIST_NODE* n = head->next; n != head;) {
        AM_ALLOCATION_POOL* pool = poolOf(n);
        n = n->next;
        utlFenceHeapPack(context, pool->heap);
        // The reserved range stays whatever it holds.
        if (kind != AM_KIND_RESERVED && pool->size != 0 && utlFenceHeapAvailableSize(pool->heap) == pool->size)
            amiDestroyAllocationPool(context, manager, pool);
    }
}

void amPackAllocation(void* context, AM_MANAGER* manager) {
    if (!manager || ++manager->packCalls % kPackEvery != 0) return;
    for (uint32_t kind = 0; kind <= 4; ++kind) amiPackAllocationPool(context, manager, kind);
}

}  // extern "C"
