// Memory array: fixed-size elements handed out from a ring of blocks. When
// every block is full a block twice the size of the last one joins the ring;
// a block other than the first is released as soon as it is unused. Used for
// the allocation manager's descriptor copies and for the range and piece
// records of the list and fence heaps. Takes no lock: callers serialise.
#pragma once

#include <cstdint>

#include "core/services/utl_link_list.h"

// One block of the ring; the array is its first block. The elements follow
// the header, each behind an 8-byte link word (next free element while free,
// the owning block while handed out).
struct UTL_MEMORY_ARRAY {
    CIL2_LINKLIST_NODE ring;
    uint8_t* storage;      // first element's link word
    uint32_t elementSize;  // as asked for
    uint32_t elementCount;
    uint32_t usedCount;
    uint32_t totalBytes;  // of the whole block
    uint8_t* freeHead;    // link word of the first free element, or null
};

extern "C" {

// Null when a size is 0 or memory is exhausted.
UTL_MEMORY_ARRAY* utlMemoryArrayCreate(uint32_t elementSize, uint32_t count);
// A zero-filled element, or null when no block could be added.
void* utlMemoryArrayAllocate(UTL_MEMORY_ARRAY* array);
// Null is ignored, and so is an element that is not handed out by this array.
void utlMemoryArrayFree(UTL_MEMORY_ARRAY* array, void* element);
void utlMemoryArrayDestroy(UTL_MEMORY_ARRAY* array);

}  // extern "C"
