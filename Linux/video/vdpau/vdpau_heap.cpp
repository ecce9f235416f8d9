// The handle table: a growable array of object pointers under one plain
// mutex. The allocation count only grows, so the table also grows whenever
// the count reaches the capacity, even while freed slots exist; the lowest
// free slot is reused only below that point.
#include <cstdlib>
#include <cstring>

#include "Linux/video/vdpau/vdpau_objects.h"
#include "Server/vpm/common/qv_log.h"

vdpau_heap* g_vdpau_heap = nullptr;

namespace {

class HeapLock {
public:
    explicit HeapLock(vdpau_heap* heap) : heap_(heap) { pthread_mutex_lock(&heap_->mutex); }
    ~HeapLock() { pthread_mutex_unlock(&heap_->mutex); }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    vdpau_heap* heap_;
};

// A handle is its slot with the tag bit set; a number without the tag (0,
// a slot number) names no object.
int32_t indexOf(uint32_t handle) { return (handle & VDPAU_HANDLE_TAG) != 0 ? int32_t(handle & ~VDPAU_HANDLE_TAG) : -1; }

}  // namespace

vdpau_heap* vdpau_heap_create(void) {
    auto* heap = static_cast<vdpau_heap*>(calloc(1, sizeof(vdpau_heap)));
    if (heap == nullptr) return nullptr;
    heap->items = static_cast<vdpau_object**>(calloc(VDPAU_HEAP_GROWTH, sizeof(vdpau_object*)));
    if (heap->items == nullptr) {
        free(heap);
        return nullptr;
    }
    pthread_mutex_init(&heap->mutex, nullptr);
    heap->capacity = VDPAU_HEAP_GROWTH;
    heap->allocations = 0;
    return heap;
}

void vdpau_heap_destroy(vdpau_heap* heap) {
    if (heap == nullptr) return;
    free(heap->items);
    pthread_mutex_destroy(&heap->mutex);
    free(heap);
}

int32_t alloc_object_id(vdpau_object* object, uint32_t* handle) {
    vdpau_heap* heap = g_vdpau_heap;
    if (heap == nullptr || handle == nullptr) return -1;
    HeapLock lock(heap);
    int32_t index = -1;
    if (heap->allocations == heap->capacity) {
        const int32_t grown = heap->capacity + VDPAU_HEAP_GROWTH;
        auto* items = static_cast<vdpau_object**>(realloc(heap->items, size_t(grown) * sizeof(vdpau_object*)));
        if (items == nullptr) {
            qv_log_error("realloc heap failed!\n" QV_AT, "alloc_object_id", __LINE__);
            return -1;
        }
        memset(items + heap->capacity, 0, VDPAU_HEAP_GROWTH * sizeof(vdpau_object*));
        index = heap->capacity;
        heap->items = items;
        heap->capacity = grown;
    } else {
        // Live objects never outnumber the allocations, so a slot is free.
        for (int32_t i = 0; i < heap->capacity && index < 0; ++i)
            if (heap->items[i] == nullptr) index = i;
        if (index < 0) return -1;
    }
    heap->items[index] = object;
    *handle = uint32_t(index) | VDPAU_HANDLE_TAG;
    ++heap->allocations;
    return 0;
}

void free_object_id(uint32_t handle) {
    vdpau_heap* heap = g_vdpau_heap;
    if (heap == nullptr) return;
    HeapLock lock(heap);
    const int32_t index = indexOf(handle);
    if (index >= 0 && index < heap->capacity) heap->items[index] = nullptr;
}

int32_t lookup_object(uint32_t handle, vdpau_object** object) {
    vdpau_heap* heap = g_vdpau_heap;
    if (object) *object = nullptr;
    if (heap == nullptr || object == nullptr) return -1;
    HeapLock lock(heap);
    const int32_t index = indexOf(handle);
    if (index < 0 || index >= heap->capacity || heap->items[index] == nullptr) return -1;
    *object = heap->items[index];
    return 0;
}

int32_t next_object(vdpau_object** object, uint32_t* cursor, int32_t first) {
    vdpau_heap* heap = g_vdpau_heap;
    *object = nullptr;
    if (heap == nullptr) {
        *cursor = 0;
        return -1;
    }
    HeapLock lock(heap);
    for (int32_t i = first ? 0 : indexOf(*cursor) + 1; i >= 0 && i < heap->capacity; ++i) {
        if (heap->items[i] != nullptr) {
            *object = heap->items[i];
            *cursor = uint32_t(i) | VDPAU_HANDLE_TAG;
            return 0;
        }
    }
    *cursor = 0;
    return -1;
}
