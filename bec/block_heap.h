// The block heap: the memory the IR of one compile is carved from. Large
// arenas come from the process-wide allocator pair; each arena hands out
// 16-byte-aligned blocks by first fit from a sorted, coalescing list of free
// ranges, and goes back to the allocator when its last block is freed.
#pragma once

#include <cstdint>

struct BhLink {
    BhLink* next;
    BhLink* prev;
};

// A chunk of a fixed-size element pool; a pool is the ring of its chunks,
// the first of which is never released.
struct BhPoolChunk {
    BhLink ring;
    uint32_t elementSize;
    uint32_t count;
    uint32_t used;
    void* freeHead;
    uint8_t* firstElement;
    uint64_t totalSize;
};

// A free range {size, start}, or an allocated one {size with padding, start,
// aligned start}.
struct BhRange {
    BhLink ring;
    uint64_t size;
    uint64_t start;
    uint64_t alignedStart;
};

struct BhRangeList {
    uint32_t granule;
    uint32_t allocatedCount;
    uint64_t freeTotal;
    BhLink freeRanges;  // sentinel of the ring, in start order
    BhPoolChunk* nodes;
};

struct BhArena {
    BhLink ring;
    uint64_t freeBytes;
    uint64_t size;
    BhRangeList* ranges;
    uint8_t* memory;
};

struct BhHeap {
    BhArena* arenas;  // sentinel of the arena ring
    uint64_t total;
    uint64_t capacity;
};

// Header in front of every block's payload.
struct BhBlockHeader {
    BhArena* arena;
    BhRange* range;
    uint32_t length;
    uint32_t magic;
};
static_assert(sizeof(BhBlockHeader) == 24, "blocks carry a 24-byte header");

constexpr uint32_t BH_GRANULE = 16;
constexpr uint32_t BH_RANGE_NODES_FIRST_CHUNK = 64;

BhHeap* bhCreate(uint64_t size);
// 0 with *out = length zeroed bytes, or 1 when no arena could hold it.
uint32_t bhAlloc(BhHeap* heap, uint64_t length, void** out);
// The same with the bytes as they are: for a caller that writes each byte
// before it reads it. A large reserve that is never filled is then never
// touched.
uint32_t bhAllocUncleared(BhHeap* heap, uint64_t length, void** out);
// 0, or 1 when the payload is not a block of this heap's kind.
uint32_t bhFree(BhHeap* heap, void* payload);
uint32_t bhDestroy(BhHeap* heap);

BhArena* bhArenaCreate(uint64_t size);
void bhArenaDestroy(BhArena* arena);
BhRangeList* bhRangeListCreate(uint64_t size, uint32_t granule);
BhRange* bhRangeAlloc(BhRangeList* list, uint64_t size, uint32_t alignment);
void bhRangeFree(BhRangeList* list, BhRange* node);
void bhRangeListDestroy(BhRangeList* list);
uint64_t bhRangeFreeTotal(const BhRangeList* list);
uint64_t bhRangeOffset(const BhRange* node);
BhPoolChunk* bhPoolCreateChunk(uint32_t elementSize, uint32_t count);
void* bhPoolAlloc(BhPoolChunk* pool);
void bhPoolFree(BhPoolChunk* pool, void* payload);
void bhPoolDestroy(BhPoolChunk* pool);
void bhListInsertBefore(BhLink* node, BhLink* added);
void bhListUnlink(BhLink* node);
