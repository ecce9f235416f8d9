#include "core/services/suballoc_list_heap.h"

#include "core/services/os.h"

namespace {

constexpr uint32_t kNodesPerBlock = 64;

UTL_LIST_HEAP_NODE* nodeOf(CIL2_LINKLIST_NODE* l) { return reinterpret_cast<UTL_LIST_HEAP_NODE*>(l); }

uint64_t endOf(const UTL_LIST_HEAP_NODE* n) { return uint64_t(n->startOffset) + n->size; }

}  // namespace

extern "C" {

UTL_LIST_HEAP* utlListHeapCreate(uint32_t size, uint32_t granularity) {
    if (granularity == 0 || (granularity & (granularity - 1)) != 0) return nullptr;
    void* mem = nullptr;
    if (osAllocMem(sizeof(UTL_LIST_HEAP), OS_TAG_GENERAL, &mem) != OS_OK) return nullptr;
    UTL_LIST_HEAP* heap = static_cast<UTL_LIST_HEAP*>(mem);
    heap->granularity = granularity;
    heap->freeList.prev = heap->freeList.next = &heap->freeList;
    heap->nodes = utlMemoryArrayCreate(sizeof(UTL_LIST_HEAP_NODE), kNodesPerBlock);
    if (!heap->nodes) {
        osFreeMem(heap);
        return nullptr;
    }
    if (size) {
        auto* all = static_cast<UTL_LIST_HEAP_NODE*>(utlMemoryArrayAllocate(heap->nodes));
        all->size = size;
        utlLinkListInsertAfter(&heap->freeList, &all->links);
        heap->available = size;
    }
    return heap;
}

void utlListHeapDestroy(UTL_LIST_HEAP* heap) {
    if (!heap) return;
    utlMemoryArrayDestroy(heap->nodes);
    osFreeMem(heap);
}

UTL_LIST_HEAP_NODE* utlListHeapAllocate(UTL_LIST_HEAP* heap, uint32_t size, uint32_t alignment) {
    if (!heap || size == 0) return nullptr;
    const uint64_t g = heap->granularity;
    const uint64_t bytes = (uint64_t(size) + g - 1) / g * g;
    const uint64_t step = alignment > g ? alignment : g;
    if (heap->available < bytes) return nullptr;

    for (CIL2_LINKLIST_NODE* l = heap->freeList.next; l != &heap->freeList; l = l->next) {
        UTL_LIST_HEAP_NODE* range = nodeOf(l);
        const uint64_t padding = (step - range->startOffset % step) % step;
        const uint64_t needed = bytes + padding;
        if (range->size < needed) continue;

        UTL_LIST_HEAP_NODE* node;
        if (range->size == needed) {
            utlLinkListDelete(&range->links);  // the whole range goes to the caller
            node = range;
        } else {
            node = static_cast<UTL_LIST_HEAP_NODE*>(utlMemoryArrayAllocate(heap->nodes));
            if (!node) return nullptr;
            node->links.prev = node->links.next = &node->links;
            node->size = uint32_t(needed);
            node->startOffset = range->startOffset;
            range->startOffset += uint32_t(needed);
            range->size -= uint32_t(needed);
        }
        node->alignedOffset = uint32_t(node->startOffset + padding);
        heap->available -= uint32_t(needed);
        ++heap->count;
        return node;
    }
    return nullptr;
}

void utlListHeapFree(UTL_LIST_HEAP* heap, UTL_LIST_HEAP_NODE* node) {
    if (!heap || !node) return;
    // The free ranges around the node: the last one before it and the first after.
    UTL_LIST_HEAP_NODE* before = nullptr;
    UTL_LIST_HEAP_NODE* after = nullptr;
    for (CIL2_LINKLIST_NODE* l = heap->freeList.next; l != &heap->freeList; l = l->next) {
        if (nodeOf(l) == node) return;  // already on the free list
        if (nodeOf(l)->startOffset > node->startOffset) {
            after = nodeOf(l);
            break;
        }
        before = nodeOf(l);
    }
    // A range that overlaps free space was freed before; taking it again
    // would count its bytes twice.
    if ((before && endOf(before) > node->startOffset) || (after && endOf(node) > after->startOffset)) return;

    heap->available += node->size;
    --heap->count;
    const bool joinBefore = before && endOf(before) == node->startOffset;
    const bool joinAfter = after && endOf(node) == after->startOffset;
    if (joinBefore && joinAfter) {
        before->size += node->size + after->size;
        utlLinkListDelete(&after->links);
        utlMemoryArrayFree(heap->nodes, after);
        utlMemoryArrayFree(heap->nodes, node);
    } else if (joinBefore) {
        before->size += node->size;
        utlMemoryArrayFree(heap->nodes, node);
    } else if (joinAfter) {
        after->startOffset = node->startOffset;
        after->size += node->size;
        utlMemoryArrayFree(heap->nodes, node);
    } else {
        utlLinkListInsertAfter(after ? &after->links : &heap->freeList, &node->links);
    }
}

uint32_t utlListHeapAvailableSize(UTL_LIST_HEAP* heap) { return heap ? heap->available : 0; }

uint32_t utlListHeapGetNodeOffset(UTL_LIST_HEAP* /*heap*/, UTL_LIST_HEAP_NODE* node) {
    return node ? node->alignedOffset : 0;
}

uint32_t utlListHeapGetNodeSize(UTL_LIST_HEAP* /*heap*/, UTL_LIST_HEAP_NODE* node) { return node ? node->size : 0; }

}  // extern "C"
