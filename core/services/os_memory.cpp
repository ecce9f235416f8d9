// Heap memory of the core: zero-filled blocks from the C library. The tag is
// accepted for the callers' benefit and dropped.
#include <cstdlib>
#include <cstring>

#include "core/services/os.h"

extern "C" {

uint64_t hMemHeap = 0;

namespace {

// Any screen or platform of the process starts or ends the heap on its own
// thread: the word is stored atomically.
void setHeapWord(uint64_t value) { __atomic_store_n(&hMemHeap, value, __ATOMIC_RELAXED); }

}  // namespace

void* osiAllocMem(uint32_t size, uint32_t /*tag*/) { return std::calloc(1, size); }

void osiFreeMem(void* p) { std::free(p); }

void* osiAllocUserMem(uint32_t size, uint32_t /*tag*/) { return std::calloc(1, size); }

void osiFreeUserMem(void* p) { std::free(p); }

uint32_t osAllocMem(uint32_t size, uint32_t tag, void** out) {
    if (size == 0) {
        OS_PRINT(1, "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\n");
        return OS_ERR_INVALID;
    }
    *out = osiAllocMem(size, tag);
    return *out ? OS_OK : OS_ERR_NO_MEMORY;
}

uint32_t osFreeMem(void* p) {
    if (p) osiFreeMem(p);
    return OS_OK;
}

uint32_t osAllocUserMem(uint32_t size, uint32_t tag, void** out) {
    if (size == 0) {
        OS_PRINT(1, "CIL_OS: Invalid SizeInBytes passed to osAllocUserMem\r\n");
        return OS_ERR_INVALID;
    }
    *out = osiAllocUserMem(size, tag);
    return *out ? OS_OK : OS_ERR_NO_MEMORY;
}

uint32_t osFreeUserMem(void* p) {
    if (p) osiFreeUserMem(p);
    return OS_OK;
}

uint32_t osGlobalAlloc(uint32_t /*ignored*/, uint32_t size, uint32_t tag, void** out) {
    return osAllocMem(size, tag, out);
}

uint32_t osGlobalFree(uint32_t /*ignored*/, void* p) { return osFreeMem(p); }

uint32_t osMemReallocSmart(void** array, uint32_t* count, uint32_t add, uint32_t elemSize) {
    // The element count and byte size are 32-bit; a grown array that no longer
    // fits is refused like any other allocation that cannot be had.
    const uint64_t newCount = uint64_t(*count) + add;
    const uint64_t newBytes = newCount * elemSize;
    if (newCount > UINT32_MAX || newBytes > UINT32_MAX) return OS_ERR_NO_MEMORY;

    void* grown = nullptr;
    const uint32_t status = osAllocMem(uint32_t(newBytes), OS_TAG_GENERAL, &grown);
    if (status != OS_OK) return status;
    if (*array) {
        std::memcpy(grown, *array, size_t(*count) * elemSize);
        osFreeMem(*array);
    }
    *array = grown;
    *count = uint32_t(newCount);
    return OS_OK;
}

uint32_t osHeapMemInit(OsHeapMemRecord* record) {
    setHeapWord(1);
    if (record && record->initialised) *record->initialised = 1;
    return OS_OK;
}

void osDetectMemLeak(void) {}

uint32_t osHeapMemFini(void) {
    osDetectMemLeak();
    setHeapWord(0);
    return OS_OK;
}

}  // extern "C"
