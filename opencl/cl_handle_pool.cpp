// Handles of OpenCL objects: 1,024 records in a static pool, heap records
// once the pool is full, validation by kind and live count, and the retain
// and release rules. Guarded by the API mutex.
#include <cstdlib>

#include "opencl/cl_api.h"

namespace {

constexpr uint32_t kBitmapWords = CLI_POOL_RECORDS / 32;

struct HeapNode {
    HeapNode* next;
    HeapNode* prev;
    ClObjectHandle record;
};

ClObjectHandle g_pool[CLI_POOL_RECORDS];
uint32_t g_freeBitmap[kBitmapWords];  // 1 = free
HeapNode g_heapList;                  // sentinel of the live heap records
// Heap records given back. A stale handle may still name one, so they stay
// allocated (and failing validation) until the library unloads.
HeapNode* g_retired;

HeapNode* nodeOf(ClObjectHandle* h) {
    return reinterpret_cast<HeapNode*>(reinterpret_cast<char*>(h) - offsetof(HeapNode, record));
}

void emptyHeapList() { g_heapList.next = g_heapList.prev = &g_heapList; }

void unlinkAndRetire(HeapNode* node) {
    node->next->prev = node->prev;
    node->prev->next = node->next;
    node->next = g_retired;
    node->prev = nullptr;
    g_retired = node;
}

ClObjectHandle* takePoolRecord() {
    for (uint32_t w = 0; w < kBitmapWords; ++w) {
        if (!g_freeBitmap[w]) continue;
        const uint32_t b = uint32_t(__builtin_ctz(g_freeBitmap[w]));
        g_freeBitmap[w] &= ~(1u << b);
        ClObjectHandle* h = &g_pool[32 * w + b];
        h->poolSlot = 32 * w + b;
        return h;
    }
    return nullptr;
}

ClObjectHandle* takeHeapRecord() {
    auto* node = static_cast<HeapNode*>(calloc(1, sizeof(HeapNode)));
    if (!node) return nullptr;
    if (!g_heapList.next) emptyHeapList();
    node->prev = g_heapList.prev;
    node->next = &g_heapList;
    g_heapList.prev->next = node;
    g_heapList.prev = node;
    node->record.poolSlot = CLI_HEAP_SLOT;
    return &node->record;
}

void destroy(ClObjectHandle* h) {
    if (h->destructor)
        h->destructor(h);
    else
        cliHandleFree(h);
}

}  // namespace

extern "C" {

int cliHandlePoolInit(void) {
    for (uint32_t& word : g_freeBitmap) word = 0xFFFFFFFF;
    emptyHeapList();
    return 1;
}

ClObjectHandle* cliHandleCreate(void* impl, uint32_t typeBits, void (*destructor)(ClObjectHandle*)) {
    ClObjectHandle* h = takePoolRecord();
    if (!h) h = takeHeapRecord();
    if (!h) return nullptr;
    h->dispatch = cliCurrentDispatch();
    h->typeBits = typeBits;
    h->liveCount = 1;
    h->magic = CLI_HANDLE_MAGIC;
    h->refCount = 1;
    h->generation += 1;
    h->destructor = destructor;
    h->impl = impl;
    return h;
}

void cliHandleFree(ClObjectHandle* h) {
    if (!h) return;
    if (h->poolSlot == CLI_HEAP_SLOT) {
        HeapNode* node = nodeOf(h);
        if (node->prev) unlinkAndRetire(node);  // a retired node has no previous link
        return;
    }
    const uint32_t slot = h->poolSlot;
    // dispatch stays: an ICD loader that is handed this stale handle must
    // still reach the driver, which then reports the kind's error.
    h->liveCount = 0;
    h->magic = 0;
    h->poolSlot = 0;
    h->typeBits = 0;
    h->refCount = 0;
    h->destructor = nullptr;
    h->impl = nullptr;
    if (slot < CLI_POOL_RECORDS) g_freeBitmap[slot / 32] |= 1u << (slot % 32);
}

cl_int cliHandleValidate(const void* handle, uint32_t mask, cl_int error) {
    const auto* h = static_cast<const ClObjectHandle*>(handle);
    if (!h || !(h->typeBits & mask) || h->liveCount <= 0) return cliErrorReturn(error);
    return CL_SUCCESS;
}

ClObjectHandle* cliHandleFindByWord(uint32_t word, uint32_t mask) {
    // The word is compared, never followed: a cut pointer names no record.
    auto matches = [&](ClObjectHandle* h) {
        return uint32_t(reinterpret_cast<uintptr_t>(h)) == word && (h->typeBits & mask) && h->liveCount > 0;
    };
    for (uint32_t slot = 0; slot < CLI_POOL_RECORDS; ++slot)
        if (ClObjectHandle* h = cliHandlePoolRecord(slot); matches(h)) return h;
    for (HeapNode* n = g_heapList.next; n && n != &g_heapList; n = n->next)
        if (matches(&n->record)) return &n->record;
    return nullptr;
}

cl_int cliHandleValidateList(cl_uint count, const void* const* handles, uint32_t mask, cl_int error) {
    for (cl_uint i = 0; i < count; ++i)
        if (const cl_int status = cliHandleValidate(handles ? handles[i] : nullptr, mask, error)) return status;
    return CL_SUCCESS;
}

cl_int cliHandleRetain(void* handle, uint32_t mask, cl_int error) {
    if (const cl_int status = cliHandleValidate(handle, mask, error)) return status;
    auto* h = static_cast<ClObjectHandle*>(handle);
    h->liveCount += 1;
    h->refCount += 1;
    return CL_SUCCESS;
}

cl_int cliHandleRelease(void* handle, uint32_t mask, cl_int error) {
    if (const cl_int status = cliHandleValidate(handle, mask, error)) return status;
    auto* h = static_cast<ClObjectHandle*>(handle);
    // The application's last reference to a queue: the queue finishes its
    // commands and lets go of what they held, the events that hold the queue
    // included, so that it goes once the application has released those too.
    // Our reference keeps it while it does.
    if (h->liveCount == 1 && (h->typeBits & CLI_TYPE_QUEUE) && h->impl)
        cliQueueReleasedByApplication(static_cast<ClCommandQueue*>(h->impl));
    h->liveCount -= 1;
    if (--h->refCount == 0) destroy(h);
    return CL_SUCCESS;
}

void cliHandleRetainInternal(ClObjectHandle* h) { h->refCount += 1; }

void cliHandleReleaseInternal(ClObjectHandle* h) {
    if (--h->refCount == 0) destroy(h);
}

int cliHandlePoolReleaseAll(void) {
    for (ClObjectHandle& h : g_pool)
        while (h.liveCount > 0) cliHandleRelease(&h, h.typeBits, -1);
    if (!g_heapList.next) return 1;
    while (g_heapList.prev != &g_heapList) {
        HeapNode* tail = g_heapList.prev;
        if (tail->record.liveCount <= 0)
            unlinkAndRetire(tail);
        else
            cliHandleRelease(&tail->record, tail->record.typeBits, -1);
    }
    return 1;
}

void cliHandlePoolFreeHeap(void) {
    while (g_retired) {
        HeapNode* next = g_retired->next;
        free(g_retired);
        g_retired = next;
    }
    if (!g_heapList.next) return;
    while (g_heapList.next != &g_heapList) {
        HeapNode* node = g_heapList.next;
        g_heapList.next = node->next;
        free(node);
    }
    emptyHeapList();
}

ClObjectHandle* cliHandlePoolRecord(uint32_t slot) { return slot < CLI_POOL_RECORDS ? &g_pool[slot] : nullptr; }

}  // extern "C"
