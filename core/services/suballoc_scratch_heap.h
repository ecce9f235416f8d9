// Scratch heap: a general-purpose CPU heap of the core that grows by items,
// each a block of memory carved up by a list heap (16-byte granularity). An
// item that becomes entirely free is released at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/suballoc_list_heap.h"
#include "core/services/utl_link_list.h"

struct UTIL_SCRATCH_HEAP_ITEM {
    CIL2_LINKLIST_NODE ring;
    uint32_t size;
    uint32_t available;  // refreshed from the list heap
    UTL_LIST_HEAP* heap;
    uint8_t* memory;
};

struct UTIL_SCRATCH_HEAP {
    UTIL_SCRATCH_HEAP_ITEM* items;  // head of the item ring (holds no memory)
    uint32_t initialSize;
    uint32_t totalSize;  // bytes of all live items
};

// In front of every block handed out; the magic sits in the word just before
// the caller's bytes so that a free can tell a block of ours.
struct UTIL_SCRATCH_BLOCK_HEADER {
    UTIL_SCRATCH_HEAP_ITEM* item;
    UTL_LIST_HEAP_NODE* node;
    uint32_t length;
    uint32_t magic;
};
static_assert(sizeof(UTIL_SCRATCH_BLOCK_HEADER) == 24);
static_assert(offsetof(UTIL_SCRATCH_BLOCK_HEADER, magic) == 20);

constexpr uint32_t UTIL_SCRATCH_MAGIC = 0x53434850u;  // "PHCS" in memory order

extern "C" {

// The first item has size bytes (none for 0). Null when memory is exhausted.
UTIL_SCRATCH_HEAP* UtilCreateScratchHeap(uint32_t size);
// 0 and a zero-filled block of length bytes, or 1 when no item could hold it.
uint32_t UtilAllocateScratchHeap(UTIL_SCRATCH_HEAP* heap, uint32_t length, void** out);
// 0, or 1 when the pointer is not a live block of a scratch heap.
uint32_t UtilFreeScratchHeap(UTIL_SCRATCH_HEAP* heap, void* block);
uint32_t UtilDestroyScratchHeap(UTIL_SCRATCH_HEAP* heap);  // 0
UTIL_SCRATCH_HEAP_ITEM* UtilCreateScratchHeapItem(uint32_t size);
// Releases the item; 1 when blocks were still handed out of it, else 0.
uint32_t UtilDestroyScratchHeapItem(UTIL_SCRATCH_HEAP_ITEM* item);

}  // extern "C"
