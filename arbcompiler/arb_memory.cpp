#include "arbcompiler/arb_memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

uint32_t arbAllocMem(size_t size, uint32_t /*tag*/, void** out) {
    if (size == 0) return 1;
    void* p = std::calloc(1, size);
    if (!p) return 3;
    *out = p;
    return 0;
}

uint32_t arbFreeMem(void* p) {
    std::free(p);
    return 0;
}

uint32_t arbReallocMem(void* p, size_t oldSize, size_t newSize, void** out) {
    void* block = nullptr;
    if (arbAllocMem(newSize, kArbMemTag, &block) != 0) {
        *out = nullptr;
        return 0;
    }
    if (p) std::memcpy(block, p, oldSize < newSize ? oldSize : newSize);
    arbFreeMem(p);
    *out = block;
    return 0;
}

uint32_t arbGrowArray(void** array, uint32_t* capacity, uint32_t growBy, size_t elementSize) {
    size_t newSize = (size_t(*capacity) + growBy) * elementSize;
    void* block = nullptr;
    if (newSize == 0 || arbAllocMem(newSize, kArbMemTag, &block) != 0) return 7;
    if (*array) std::memcpy(block, *array, size_t(*capacity) * elementSize);
    arbFreeMem(*array);
    *array = block;
    *capacity += growBy;
    return 0;
}

// Blocks carry their size in a prefix so that a grow can copy them. The size
// takes 4 bytes; the prefix is as long as the strictest alignment so that the
// scanner records placed in these blocks stay aligned.
constexpr size_t kScanPrefix = alignof(std::max_align_t);

void* arbScanAlloc(size_t size) {
    if (size > UINT32_MAX - kScanPrefix) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, size + kScanPrefix));
    if (!raw) return nullptr;
    uint32_t s = uint32_t(size);
    std::memcpy(raw, &s, 4);
    return raw + kScanPrefix;
}

void arbScanFree(void* p) {
    if (p) std::free(static_cast<unsigned char*>(p) - kScanPrefix);
}

void* arbScanRealloc(void* p, size_t size) {
    void* block = arbScanAlloc(size);
    if (!block) return nullptr;
    if (p) {
        uint32_t old;
        std::memcpy(&old, static_cast<unsigned char*>(p) - kScanPrefix, 4);
        std::memcpy(block, p, old < size ? old : size);
        arbScanFree(p);
    }
    return block;
}

int arbScanIsInteractive() { return 0; }
