#include "core/services/suballoc_memory_array.h"

#include <cstring>

#include "core/services/os.h"

namespace {

constexpr uint32_t kLinkBytes = 8;

// Elements sit at an 8-byte stride so that every caller record stays aligned.
uint32_t slotBytes(uint32_t elementSize) { return ((elementSize + 7u) & ~7u) + kLinkBytes; }

uint8_t*& linkOf(uint8_t* slot) { return *reinterpret_cast<uint8_t**>(slot); }

UTL_MEMORY_ARRAY* blockOf(CIL2_LINKLIST_NODE* node) { return reinterpret_cast<UTL_MEMORY_ARRAY*>(node); }

UTL_MEMORY_ARRAY* newBlock(uint32_t elementSize, uint32_t count) {
    const uint64_t bytes = sizeof(UTL_MEMORY_ARRAY) + uint64_t(count) * slotBytes(elementSize);
    if (elementSize == 0 || count == 0 || bytes > UINT32_MAX) return nullptr;
    void* mem = nullptr;
    if (osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &mem) != OS_OK) return nullptr;
    UTL_MEMORY_ARRAY* b = static_cast<UTL_MEMORY_ARRAY*>(mem);
    b->ring.prev = b->ring.next = &b->ring;
    b->storage = reinterpret_cast<uint8_t*>(b + 1);
    b->elementSize = elementSize;
    b->elementCount = count;
    b->totalBytes = uint32_t(bytes);
    // Free list in address order.
    const uint32_t slot = slotBytes(elementSize);
    for (uint32_t i = 0; i + 1 < count; ++i) linkOf(b->storage + size_t(i) * slot) = b->storage + size_t(i + 1) * slot;
    b->freeHead = b->storage;
    return b;
}

}  // namespace

extern "C" {

UTL_MEMORY_ARRAY* utlMemoryArrayCreate(uint32_t elementSize, uint32_t count) { return newBlock(elementSize, count); }

void* utlMemoryArrayAllocate(UTL_MEMORY_ARRAY* array) {
    if (!array) return nullptr;
    UTL_MEMORY_ARRAY* b = array;
    while (!b->freeHead) {
        UTL_MEMORY_ARRAY* next = blockOf(b->ring.next);
        if (next == array) {
            const uint64_t count = uint64_t(b->elementCount) * 2;
            UTL_MEMORY_ARRAY* grown = count > UINT32_MAX ? nullptr : newBlock(array->elementSize, uint32_t(count));
            if (!grown) return nullptr;
            utlLinkListInsert(&b->ring, &grown->ring);
            next = grown;
        }
        b = next;
    }
    uint8_t* slot = b->freeHead;
    b->freeHead = linkOf(slot);
    linkOf(slot) = reinterpret_cast<uint8_t*>(b);  // marks it handed out
    ++b->usedCount;
    void* element = slot + kLinkBytes;
    std::memset(element, 0, b->elementSize);
    return element;
}

void utlMemoryArrayFree(UTL_MEMORY_ARRAY* array, void* element) {
    if (!array || !element) return;
    uint8_t* slot = static_cast<uint8_t*>(element) - kLinkBytes;
    const uint32_t stride = slotBytes(array->elementSize);
    UTL_MEMORY_ARRAY* b = array;
    do {
        const uint8_t* end = b->storage + size_t(b->elementCount) * stride;
        if (slot >= b->storage && slot < end) {
            // Only a slot boundary of an element this block handed out; a stray
            // or repeated free would otherwise thread one element in twice.
            if ((slot - b->storage) % stride != 0 || linkOf(slot) != reinterpret_cast<uint8_t*>(b)) return;
            linkOf(slot) = b->freeHead;
            b->freeHead = slot;
            if (--b->usedCount == 0 && b != array) {
                utlLinkListDelete(&b->ring);
                osFreeMem(b);
            }
            return;
        }
        b = blockOf(b->ring.next);
    } while (b != array);
}

void utlMemoryArrayDestroy(UTL_MEMORY_ARRAY* array) {
    if (!array) return;
    while (array->ring.next != &array->ring) {
        UTL_MEMORY_ARRAY* b = blockOf(array->ring.next);
        utlLinkListDelete(&b->ring);
        osFreeMem(b);
    }
    osFreeMem(array);
}

}  // extern "C"
