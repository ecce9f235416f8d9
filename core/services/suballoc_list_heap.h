// List heap: manages offsets inside a range it does not own (a pool
// allocation's address range, a scratch item's memory). Free ranges are kept
// sorted by offset and merged with their neighbours on free; allocation is
// first fit. Takes no lock: callers serialise.
#pragma once

#include <cstdint>

#include "core/services/suballoc_memory_array.h"
#include "core/services/utl_link_list.h"

// A range: free while it is on the heap's list, else a piece handed out.
struct UTL_LIST_HEAP_NODE {
    CIL2_LINKLIST_NODE links;
    uint32_t size;  // bytes, the alignment padding included
    uint32_t startOffset;
    uint32_t alignedOffset;  // where the caller's bytes start
};

struct UTL_LIST_HEAP {
    uint32_t granularity;         // a power of two; sizes are whole units of it
    uint32_t count;               // pieces handed out
    uint32_t available;           // free bytes
    CIL2_LINKLIST_NODE freeList;  // head of the free ranges, sorted by offset
    UTL_MEMORY_ARRAY* nodes;
};

extern "C" {

// Null when the granularity is not a power of two or memory is exhausted.
UTL_LIST_HEAP* utlListHeapCreate(uint32_t size, uint32_t granularity);
void utlListHeapDestroy(UTL_LIST_HEAP* heap);
// A piece of size bytes (rounded up to the granularity) whose aligned offset
// is a multiple of max(granularity, alignment); null when none fits.
UTL_LIST_HEAP_NODE* utlListHeapAllocate(UTL_LIST_HEAP* heap, uint32_t size, uint32_t alignment);
// Null is ignored, and so is a node whose range is already free.
void utlListHeapFree(UTL_LIST_HEAP* heap, UTL_LIST_HEAP_NODE* node);
uint32_t utlListHeapAvailableSize(UTL_LIST_HEAP* heap);  // 0 for null
uint32_t utlListHeapGetNodeOffset(UTL_LIST_HEAP* heap, UTL_LIST_HEAP_NODE* node);
uint32_t utlListHeapGetNodeSize(UTL_LIST_HEAP* heap, UTL_LIST_HEAP_NODE* node);

}  // extern "C"
