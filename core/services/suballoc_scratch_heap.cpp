#include "core/services/suballoc_scratch_heap.h"

#include <cstring>

#include "core/services/os.h"

namespace {

constexpr uint32_t kGranularity = 16;
// Room a new item needs beyond the caller's bytes: the block header and
// what rounding to the granularity can add.
constexpr uint32_t kItemSlack = 56;

UTIL_SCRATCH_HEAP_ITEM* itemOf(CIL2_LINKLIST_NODE* l) { return reinterpret_cast<UTIL_SCRATCH_HEAP_ITEM*>(l); }

}  // namespace

extern "C" {

UTIL_SCRATCH_HEAP_ITEM* UtilCreateScratchHeapItem(uint32_t size) {
    if (size == 0) return nullptr;
    void* rec = nullptr;
    void* memory = nullptr;
    if (osAllocMem(sizeof(UTIL_SCRATCH_HEAP_ITEM), OS_TAG_GENERAL, &rec) != OS_OK) return nullptr;
    UTIL_SCRATCH_HEAP_ITEM* item = static_cast<UTIL_SCRATCH_HEAP_ITEM*>(rec);
    item->heap = utlListHeapCreate(size, kGranularity);
    if (!item->heap || osAllocMem(size, OS_TAG_GENERAL, &memory) != OS_OK) {
        utlListHeapDestroy(item->heap);
        osFreeMem(item);
        return nullptr;
    }
    item->ring.prev = item->ring.next = &item->ring;
    item->size = size;
    item->available = size;
    item->memory = static_cast<uint8_t*>(memory);
    return item;
}

uint32_t UtilDestroyScratchHeapItem(UTIL_SCRATCH_HEAP_ITEM* item) {
    if (!item) return 0;
    const uint32_t inUse = item->heap && item->heap->count ? 1 : 0;
    utlListHeapDestroy(item->heap);
    osFreeMem(item->memory);
    osFreeMem(item);
    return inUse;
}

UTIL_SCRATCH_HEAP* UtilCreateScratchHeap(uint32_t size) {
    void* rec = nullptr;
    void* head = nullptr;
    if (osAllocMem(sizeof(UTIL_SCRATCH_HEAP), OS_TAG_GENERAL, &rec) != OS_OK) return nullptr;
    if (osAllocMem(sizeof(UTIL_SCRATCH_HEAP_ITEM), OS_TAG_GENERAL, &head) != OS_OK) {
        osFreeMem(rec);
        return nullptr;
    }
    UTIL_SCRATCH_HEAP* heap = static_cast<UTIL_SCRATCH_HEAP*>(rec);
    heap->items = static_cast<UTIL_SCRATCH_HEAP_ITEM*>(head);
    heap->items->ring.prev = heap->items->ring.next = &heap->items->ring;
    heap->initialSize = size;
    if (size) {
        UTIL_SCRATCH_HEAP_ITEM* first = UtilCreateScratchHeapItem(size);
        if (!first) {
            osFreeMem(head);
            osFreeMem(rec);
            return nullptr;
        }
        utlLinkListInsertAfter(&heap->items->ring, &first->ring);
        heap->totalSize = size;
    }
    return heap;
}

uint32_t UtilAllocateScratchHeap(UTIL_SCRATCH_HEAP* heap, uint32_t length, void** out) {
    if (!heap || !out) return 1;
    const uint64_t needed = uint64_t(length) + sizeof(UTIL_SCRATCH_BLOCK_HEADER);
    if (needed > UINT32_MAX) return 1;

    UTIL_SCRATCH_HEAP_ITEM* item = nullptr;
    UTL_LIST_HEAP_NODE* node = nullptr;
    CIL2_LINKLIST_NODE* head = &heap->items->ring;
    for (CIL2_LINKLIST_NODE* l = head->next; l != head && !node; l = l->next) {
        item = itemOf(l);
        item->available = utlListHeapAvailableSize(item->heap);
        if (item->available >= needed) node = utlListHeapAllocate(item->heap, uint32_t(needed), kGranularity);
    }
    if (!node) {
        const uint64_t doubled = uint64_t(heap->totalSize) * 2;
        const uint64_t least = uint64_t(length) + kItemSlack;
        const uint64_t size = doubled > least ? doubled : least;
        if (size > UINT32_MAX) return 1;
        item = UtilCreateScratchHeapItem(uint32_t(size));
        if (!item) return 1;
        node = utlListHeapAllocate(item->heap, uint32_t(needed), kGranularity);
        if (!node) {
            UtilDestroyScratchHeapItem(item);
            return 1;
        }
        utlLinkListInsertAfter(head, &item->ring);
        heap->totalSize += uint32_t(size);
    }
    item->available = utlListHeapAvailableSize(item->heap);

    auto* header =
        reinterpret_cast<UTIL_SCRATCH_BLOCK_HEADER*>(item->memory + utlListHeapGetNodeOffset(item->heap, node));
    header->item = item;
    header->node = node;
    header->length = length;
    header->magic = UTIL_SCRATCH_MAGIC;
    std::memset(header + 1, 0, length);
    *out = header + 1;
    return 0;
}

uint32_t UtilFreeScratchHeap(UTIL_SCRATCH_HEAP* heap, void* block) {
    if (!heap || !block) return 1;
    auto* header = static_cast<UTIL_SCRATCH_BLOCK_HEADER*>(block) - 1;
    if (header->magic != UTIL_SCRATCH_MAGIC) return 1;
    header->magic = 0;  // a second free of the same block is refused
    UTIL_SCRATCH_HEAP_ITEM* item = header->item;
    utlListHeapFree(item->heap, header->node);
    item->available = utlListHeapAvailableSize(item->heap);
    if (item->heap->count == 0) {
        utlLinkListDelete(&item->ring);
        // Live bytes only: an item released here must not make the next one
        // twice as large again, or alternating use would double it each time.
        heap->totalSize -= item->size;
        UtilDestroyScratchHeapItem(item);
    }
    return 0;
}

uint32_t UtilDestroyScratchHeap(UTIL_SCRATCH_HEAP* heap) {
    if (!heap) return 0;
    CIL2_LINKLIST_NODE* head = &heap->items->ring;
    while (head->next != head) {
        UTIL_SCRATCH_HEAP_ITEM* item = itemOf(head->next);
        utlLinkListDelete(&item->ring);
        UtilDestroyScratchHeapItem(item);
    }
    osFreeMem(heap->items);
    osFreeMem(heap);
    return 0;
}

}  // extern "C"
