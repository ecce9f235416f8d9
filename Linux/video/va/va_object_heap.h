// Object-id heaps: every VA object id is its kind's base plus an element index.
#pragma once

#include <cstdint>

struct object_base {
    int32_t id;
    int32_t link;  // next free index while free, -1 at the end, -2 while allocated
};

struct object_heap {
    int32_t element_size;
    int32_t id_base;
    int32_t first_free;
    int32_t count;
    int32_t block_size;
    void** blocks;
    int32_t block_capacity;
    int32_t initialised;
};

constexpr int32_t OBJECT_ALLOCATED = -2;
// Element indexes stay below this bound so ids never reach the next kind's base.
constexpr int32_t OBJECT_HEAP_MAX_COUNT = 0x1000000;

int32_t object_heap_init(object_heap* heap, int32_t objectSize, int32_t idOffset);
int32_t object_heap_grow(object_heap* heap);
int32_t object_heap_allocate(object_heap* heap);
object_base* object_heap_lookup(object_heap* heap, int32_t id);
object_base* object_heap_first(object_heap* heap, int32_t* iterator);
object_base* object_heap_next(object_heap* heap, int32_t* iterator);
void object_heap_free(object_heap* heap, object_base* element);
void object_heap_destroy(object_heap* heap);
