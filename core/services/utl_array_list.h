// Array list: elements at stable indices inside one growable array, each in
// one of two circular doubly linked lists threaded through the array (the
// used list and the free list). The allocation manager keeps its nodes and
// resources here and the hardware manager its pools and counter lists, so an
// index handed out stays valid while the array grows.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

// Every element starts with these two index links; the caller's data follows.
struct UTL_ARRAYLIST_LINK {
    int32_t prev;
    int32_t next;
};
static_assert(sizeof(UTL_ARRAYLIST_LINK) == 8);

struct UTL_ARRAYLIST {
    uint8_t* elements;     // capacity x elementSize bytes
    uint32_t capacity;     // elements in the array
    uint32_t elementSize;  // bytes per element, links included
    uint32_t count;        // elements in the used list
    int32_t freeHead;      // -1 when the free list is empty
    int32_t usedHead;      // -1 when the used list is empty
};

extern "C" {

// elementSize must hold the two links (at least 8); capacity at least 1.
// Returns null on bad arguments or when memory is exhausted.
UTL_ARRAYLIST* utlArrayListCreate(uint32_t elementSize, uint32_t capacity);
void utlArrayListDestroy(UTL_ARRAYLIST* list);

// Takes an element off the free list (doubling the array first when it is
// empty), clears it and leaves it detached; -1 when growing fails.
int32_t utlArrayListNew(UTL_ARRAYLIST* list);
// Puts a detached element into the used list: atEnd 0 makes it the head,
// non-zero the last element. Returns the new count (unchanged when the
// element is outside the array or not detached).
uint32_t utlArrayListAdd(UTL_ARRAYLIST* list, int32_t index, int atEnd);
// Links a detached element right after element `after` of the used list.
uint32_t utlArrayListInsert(UTL_ARRAYLIST* list, int32_t index, int32_t after);
// Moves a used element to the front of the free list (it is reused first);
// its data stays until then. Returns the used head.
int32_t utlArrayListDelete(UTL_ARRAYLIST* list, int32_t index);
// Takes a given free element into the front of the used list; -1 when the
// index is outside the array or the element is not free.
int32_t utlArrayListReserve(UTL_ARRAYLIST* list, int32_t index);
void utlArrayListDeleteAll(UTL_ARRAYLIST* list);

void* utlArrayListGetAt(UTL_ARRAYLIST* list, int32_t index);  // null outside the array
int32_t utlArrayListGetHead(UTL_ARRAYLIST* list);
uint32_t utlArrayListGetCount(UTL_ARRAYLIST* list);
// The next link; the used list is circular, so a walk ends back at the head.
int32_t utlArrayListGetNext(UTL_ARRAYLIST* list, int32_t index);
// First used element whose bytes after the links equal data (elementSize - 8
// bytes); -1 when none.
int32_t utlArrayListLookFor(UTL_ARRAYLIST* list, const void* data);

// Grows the array to newCapacity elements (a smaller or equal capacity does
// nothing): 0, or CORE_ERR_OUT_OF_MEMORY.
uint32_t utliArrayListSetSize(UTL_ARRAYLIST* list, uint32_t newCapacity);

}  // extern "C"
