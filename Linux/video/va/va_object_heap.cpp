// Growing, allocating, looking up and freeing elements of an object-id heap.
#include "Linux/video/va/va_object_heap.h"

#include <cstdlib>
#include <cstring>

namespace {

object_base* elementAt(object_heap* heap, int32_t index) {
    auto* block = static_cast<char*>(heap->blocks[index / heap->block_size]);
    return reinterpret_cast<object_base*>(block + (index % heap->block_size) * heap->element_size);
}

}  // namespace

int32_t object_heap_init(object_heap* heap, int32_t objectSize, int32_t idOffset) {
    heap->element_size = objectSize;
    heap->id_base = idOffset & 0x7F000000;
    heap->first_free = -1;
    heap->count = 0;
    heap->block_size = 16;
    heap->blocks = nullptr;
    heap->block_capacity = 0;
    heap->initialised = 1;
    return object_heap_grow(heap);
}

int32_t object_heap_grow(object_heap* heap) {
    const int32_t newCount = heap->count + heap->block_size;
    if (newCount > OBJECT_HEAP_MAX_COUNT) return -1;
    const int32_t blockIndex = newCount / heap->block_size - 1;
    if (blockIndex >= heap->block_capacity) {
        const int32_t capacity = heap->block_capacity + 8;
        void* grown = realloc(heap->blocks, sizeof(void*) * static_cast<size_t>(capacity));
        if (grown == nullptr) return -1;
        heap->blocks = static_cast<void**>(grown);
        heap->block_capacity = capacity;
    }
    void* block = malloc(static_cast<size_t>(heap->block_size) * static_cast<size_t>(heap->element_size));
    if (block == nullptr) return -1;
    heap->blocks[blockIndex] = block;
    const int32_t first = heap->count;
    for (int32_t i = first; i < newCount; ++i) {
        object_base* e = elementAt(heap, i);
        e->id = heap->id_base + i;
        e->link = i + 1 < newCount ? i + 1 : heap->first_free;
    }
    heap->first_free = first;
    heap->count = newCount;
    return 0;
}

int32_t object_heap_allocate(object_heap* heap) {
    if (heap->first_free == -1 && object_heap_grow(heap) != 0) return -1;
    if (heap->first_free < 0) return -1;
    object_base* e = elementAt(heap, heap->first_free);
    heap->first_free = e->link;
    const int32_t id = e->id;
    memset(e, 0, static_cast<size_t>(heap->element_size));
    e->id = id;
    e->link = OBJECT_ALLOCATED;
    return id;
}

object_base* object_heap_lookup(object_heap* heap, int32_t id) {
    if (heap->blocks == nullptr) return nullptr;
    if (id < heap->id_base || id >= heap->id_base + heap->count) return nullptr;
    object_base* e = elementAt(heap, id & 0xFFFFFF);
    return e->link == OBJECT_ALLOCATED ? e : nullptr;
}

object_base* object_heap_first(object_heap* heap, int32_t* iterator) {
    *iterator = -1;
    object_base* e = object_heap_next(heap, iterator);
    if (heap->count == 0) *iterator = 0;
    return e;
}

object_base* object_heap_next(object_heap* heap, int32_t* iterator) {
    for (int32_t i = *iterator + 1; i < heap->count; ++i) {
        object_base* e = elementAt(heap, i);
        if (e->link == OBJECT_ALLOCATED) {
            *iterator = i;
            return e;
        }
    }
    *iterator = heap->count;
    return nullptr;
}

void object_heap_free(object_heap* heap, object_base* element) {
    if (element == nullptr || element->link != OBJECT_ALLOCATED) return;
    element->link = heap->first_free;
    heap->first_free = element->id & 0xFFFFFF;
}

void object_heap_destroy(object_heap* heap) {
    if (heap->initialised == 0) return;
    int32_t it = 0;
    if (heap->count > 0 && object_heap_first(heap, &it) != nullptr) return;
    for (int32_t i = 0; i < heap->count / heap->block_size; ++i) free(heap->blocks[i]);
    free(heap->blocks);
    heap->blocks = nullptr;
    heap->block_capacity = 0;
    heap->first_free = -1;
    heap->count = 0;
}
