// Block heap: arenas, coalescing range lists and the node pool behind them.
#include "bec/block_heap.h"

#include <cstring>

#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kMagic = scmTag('P', 'H', 'C', 'S');
// Room that always fits a block of length n in a fresh arena: the header and
// the rounding to the granule.
constexpr uint64_t kArenaSlack = 56;

void* heapAllocate(uint64_t size) {
    // Before any compile has set the process pair, the library's own
    // defaults serve.
    ScmAllocateFn allocate = scmProcessAllocate();
    if (!allocate) allocate = scmDefaultAllocate;
    void* p = nullptr;
    if (size > SIZE_MAX || allocate(size, SCM_TAG_HEAP, &p) != 0) return nullptr;
    return p;
}

void heapRelease(void* p) {
    if (!p) return;
    if (ScmReleaseFn release = scmProcessRelease())
        release(p);
    else
        scmDefaultFree(p);
}

void initRing(BhLink* l) { l->next = l->prev = l; }

uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Slot of a pool element: a link pointer, then the payload.
constexpr uint64_t kElementLink = sizeof(void*);
uint64_t slotSize(uint32_t elementSize) { return kElementLink + roundUp(elementSize, sizeof(void*)); }

BhRange* rangeOf(BhLink* l) { return reinterpret_cast<BhRange*>(l); }
BhArena* arenaOf(BhLink* l) { return reinterpret_cast<BhArena*>(l); }
BhPoolChunk* chunkOf(BhLink* l) { return reinterpret_cast<BhPoolChunk*>(l); }

bool chunkHolds(const BhPoolChunk* c, const void* payload) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    return p >= c->firstElement && p < c->firstElement + uint64_t(c->count) * slotSize(c->elementSize);
}

}  // namespace

void bhListInsertBefore(BhLink* node, BhLink* added) {
    added->prev = node->prev;
    added->next = node;
    node->prev->next = added;
    node->prev = added;
}

void bhListUnlink(BhLink* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    initRing(node);
}

// ---- Element pool.

BhPoolChunk* bhPoolCreateChunk(uint32_t elementSize, uint32_t count) {
    if (count == 0) return nullptr;
    const uint64_t slot = slotSize(elementSize);
    const uint64_t total = sizeof(BhPoolChunk) + slot * count;
    auto* c = static_cast<BhPoolChunk*>(heapAllocate(total));
    if (!c) return nullptr;
    initRing(&c->ring);
    c->elementSize = elementSize;
    c->count = count;
    c->used = 0;
    c->firstElement = reinterpret_cast<uint8_t*>(c + 1);
    c->totalSize = total;
    // Free list in address order.
    c->freeHead = nullptr;
    for (uint32_t i = count; i-- > 0;) {
        void** element = reinterpret_cast<void**>(c->firstElement + i * slot);
        *element = c->freeHead;
        c->freeHead = element;
    }
    return c;
}

void* bhPoolAlloc(BhPoolChunk* pool) {
    BhPoolChunk* c = pool;
    BhPoolChunk* last = pool;
    do {
        if (c->freeHead) break;
        last = c;
        c = chunkOf(c->ring.next);
    } while (c != pool);
    if (!c->freeHead) {
        if (last->count > UINT32_MAX / 2) return nullptr;
        c = bhPoolCreateChunk(pool->elementSize, last->count * 2);
        if (!c) return nullptr;
        bhListInsertBefore(&last->ring, &c->ring);
    }
    void** element = static_cast<void**>(c->freeHead);
    c->freeHead = *element;
    ++c->used;
    uint8_t* payload = reinterpret_cast<uint8_t*>(element) + kElementLink;
    std::memset(payload, 0, c->elementSize);
    return payload;
}

void bhPoolFree(BhPoolChunk* pool, void* payload) {
    BhPoolChunk* c = pool;
    while (!chunkHolds(c, payload)) {
        c = chunkOf(c->ring.next);
        if (c == pool) return;  // not an element of this pool
    }
    void** element = reinterpret_cast<void**>(static_cast<uint8_t*>(payload) - kElementLink);
    *element = c->freeHead;
    c->freeHead = element;
    --c->used;
    if (c != pool && c->used == 0) {
        bhListUnlink(&c->ring);
        heapRelease(c);
    }
}

void bhPoolDestroy(BhPoolChunk* pool) {
    if (!pool) return;
    while (pool->ring.next != &pool->ring) {
        BhLink* l = pool->ring.next;
        bhListUnlink(l);
        heapRelease(chunkOf(l));
    }
    heapRelease(pool);
}

// ---- Range list.

BhRangeList* bhRangeListCreate(uint64_t size, uint32_t granule) {
    auto* list = static_cast<BhRangeList*>(heapAllocate(sizeof(BhRangeList)));
    if (!list) return nullptr;
    list->granule = granule;
    list->allocatedCount = 0;
    list->freeTotal = size;
    initRing(&list->freeRanges);
    list->nodes = bhPoolCreateChunk(sizeof(BhRange), BH_RANGE_NODES_FIRST_CHUNK);
    BhRange* whole = list->nodes ? static_cast<BhRange*>(bhPoolAlloc(list->nodes)) : nullptr;
    if (!whole) {
        bhPoolDestroy(list->nodes);
        heapRelease(list);
        return nullptr;
    }
    whole->size = size;
    whole->start = 0;
    bhListInsertBefore(&list->freeRanges, &whole->ring);
    return list;
}

BhRange* bhRangeAlloc(BhRangeList* list, uint64_t size, uint32_t alignment) {
    const uint64_t need = roundUp(size, list->granule);
    const uint64_t a = alignment > list->granule ? alignment : list->granule;
    if (need > list->freeTotal) return nullptr;
    for (BhLink* l = list->freeRanges.next; l != &list->freeRanges; l = l->next) {
        BhRange* r = rangeOf(l);
        const uint64_t pad = r->start % a ? a - r->start % a : 0;
        if (pad + need > r->size) continue;
        const uint64_t start = r->start;
        BhRange* taken;
        if (pad + need == r->size) {
            bhListUnlink(&r->ring);
            taken = r;
        } else {
            taken = static_cast<BhRange*>(bhPoolAlloc(list->nodes));
            if (!taken) return nullptr;
            initRing(&taken->ring);
            r->size -= pad + need;
            r->start += pad + need;
        }
        taken->size = pad + need;
        taken->start = start;
        taken->alignedStart = start + pad;
        ++list->allocatedCount;
        list->freeTotal -= pad + need;
        return taken;
    }
    return nullptr;
}

void bhRangeFree(BhRangeList* list, BhRange* node) {
    --list->allocatedCount;
    list->freeTotal += node->size;
    const uint64_t end = node->start + node->size;
    BhRange* before = nullptr;
    BhRange* after = nullptr;
    BhLink* l = list->freeRanges.next;
    for (; l != &list->freeRanges && rangeOf(l)->start <= end; l = l->next) {
        BhRange* r = rangeOf(l);
        if (r->start + r->size == node->start) before = r;
        if (r->start == end) after = r;
    }
    if (before && after) {
        before->size += node->size + after->size;
        bhListUnlink(&after->ring);
        bhPoolFree(list->nodes, after);
        bhPoolFree(list->nodes, node);
    } else if (before) {
        before->size += node->size;
        bhPoolFree(list->nodes, node);
    } else if (after) {
        after->size += node->size;
        after->start = node->start;
        bhPoolFree(list->nodes, node);
    } else {
        // l is the first range that starts past the freed one, or the sentinel.
        node->alignedStart = 0;
        bhListInsertBefore(l, &node->ring);
    }
}

void bhRangeListDestroy(BhRangeList* list) {
    if (!list) return;
    bhPoolDestroy(list->nodes);
    heapRelease(list);
}

uint64_t bhRangeFreeTotal(const BhRangeList* list) { return list ? list->freeTotal : 0; }

uint64_t bhRangeOffset(const BhRange* node) { return node->alignedStart; }

// ---- Arenas and the heap.

BhArena* bhArenaCreate(uint64_t size) {
    auto* arena = static_cast<BhArena*>(heapAllocate(sizeof(BhArena)));
    if (!arena) return nullptr;
    initRing(&arena->ring);
    arena->ranges = bhRangeListCreate(size, BH_GRANULE);
    arena->memory = arena->ranges ? static_cast<uint8_t*>(heapAllocate(size)) : nullptr;
    if (!arena->memory) {
        bhRangeListDestroy(arena->ranges);
        heapRelease(arena);
        return nullptr;
    }
    arena->size = size;
    arena->freeBytes = size;
    return arena;
}

void bhArenaDestroy(BhArena* arena) {
    if (!arena) return;
    heapRelease(arena->memory);
    bhRangeListDestroy(arena->ranges);
    heapRelease(arena);
}

BhHeap* bhCreate(uint64_t size) {
    auto* heap = static_cast<BhHeap*>(heapAllocate(sizeof(BhHeap)));
    if (!heap) return nullptr;
    heap->arenas = static_cast<BhArena*>(heapAllocate(sizeof(BhArena)));
    BhArena* first = heap->arenas ? bhArenaCreate(size) : nullptr;
    if (!first) {
        heapRelease(heap->arenas);
        heapRelease(heap);
        return nullptr;
    }
    initRing(&heap->arenas->ring);
    bhListInsertBefore(&heap->arenas->ring, &first->ring);
    heap->total = heap->capacity = size;
    return heap;
}

namespace {

uint32_t allocate(BhHeap* heap, uint64_t length, bool clear, void** out) {
    // The header keeps the length in 32 bits; sums are taken in 64 bits so a
    // huge request cannot wrap into a small one.
    if (length > UINT32_MAX) return 1;
    const uint64_t need = length + sizeof(BhBlockHeader);
    BhArena* arena = nullptr;
    BhRange* range = nullptr;
    BhLink* sentinel = &heap->arenas->ring;
    for (BhLink* l = sentinel->next; l != sentinel && !range; l = l->next) {
        arena = arenaOf(l);
        arena->freeBytes = bhRangeFreeTotal(arena->ranges);
        if (arena->freeBytes >= need) range = bhRangeAlloc(arena->ranges, need, BH_GRANULE);
    }
    if (!range) {
        const uint64_t doubled = heap->capacity > UINT64_MAX / 2 ? UINT64_MAX : 2 * heap->capacity;
        const uint64_t size = doubled > length + kArenaSlack ? doubled : length + kArenaSlack;
        arena = bhArenaCreate(size);
        if (!arena) return 1;
        bhListInsertBefore(sentinel, &arena->ring);
        heap->capacity += size;
        range = bhRangeAlloc(arena->ranges, need, BH_GRANULE);
        if (!range) return 1;
    }
    arena->freeBytes = bhRangeFreeTotal(arena->ranges);
    auto* header = reinterpret_cast<BhBlockHeader*>(arena->memory + bhRangeOffset(range));
    header->arena = arena;
    header->range = range;
    header->length = uint32_t(length);
    header->magic = kMagic;
    if (clear) std::memset(header + 1, 0, length);
    *out = header + 1;
    return 0;
}

}  // namespace

uint32_t bhAlloc(BhHeap* heap, uint64_t length, void** out) { return allocate(heap, length, true, out); }

uint32_t bhAllocUncleared(BhHeap* heap, uint64_t length, void** out) { return allocate(heap, length, false, out); }

uint32_t bhFree(BhHeap*, void* payload) {
    auto* header = static_cast<BhBlockHeader*>(payload) - 1;
    uint32_t magic;
    std::memcpy(&magic, &header->magic, sizeof magic);
    if (magic != kMagic) return 1;
    BhArena* arena = header->arena;
    header->magic = 0;  // a second free of the same block is refused
    bhRangeFree(arena->ranges, header->range);
    arena->freeBytes = bhRangeFreeTotal(arena->ranges);
    if (arena->freeBytes == arena->size) {
        bhListUnlink(&arena->ring);
        bhArenaDestroy(arena);
    }
    return 0;
}

uint32_t bhDestroy(BhHeap* heap) {
    if (!heap) return 0;
    BhLink* sentinel = &heap->arenas->ring;
    while (sentinel->next != sentinel) {
        BhLink* l = sentinel->next;
        bhListUnlink(l);
        bhArenaDestroy(arenaOf(l));
    }
    heapRelease(heap->arenas);
    heapRelease(heap);
    return 0;
}
