// Fence heap: a list heap whose freed pieces are held back until the GPU has
// passed every fence recorded for them. The allocation manager puts one over
// the address range of each pool allocation, so a piece the GPU may still
// read or write is never handed out again. Takes no lock: callers serialise.
#pragma once

#include <cstdint>

#include "core/services/suballoc_list_heap.h"
#include "core/services/suballoc_memory_array.h"
#include "core/services/utl_link_list.h"

// The current fence value of an engine. Called with the heap user's context,
// or, on the path without a context, with the device that recorded the fence.
typedef uint64_t (*PFN_UTL_FENCE_VALUE)(void* contextOrDevice, uint32_t engine);
// The device now active on an engine, given the device that recorded a fence
// there; a fence recorded by a device that is no longer active is not waited for.
typedef void* (*PFN_UTL_ACTIVE_DEVICE)(void* device, uint32_t engine);

constexpr uint32_t UTL_FENCE_HEAP_SLOTS = 8;  // engines with a slot of their own

struct UTL_FENCE_HEAP_SLOT {
    void* device;
    uint32_t engine;
    uint64_t value;
};

// Engines from UTL_FENCE_HEAP_SLOTS on, newest first.
struct UTL_FENCE_HEAP_OVERFLOW {
    UTL_FENCE_HEAP_OVERFLOW* next;
    void* device;
    uint32_t engine;
    uint64_t value;
};

struct UTL_FENCE_HEAP_PIECE {
    CIL2_LINKLIST_NODE ring;  // on the pending ring while freed but not yet passed
    UTL_LIST_HEAP_NODE* range;
    uint64_t latestValue;  // the last value saved for any engine
    UTL_FENCE_HEAP_SLOT slots[UTL_FENCE_HEAP_SLOTS];
    uint32_t usedMask;       // bit e: slot e holds a fence
    uint32_t iterationMask;  // utlFenceHeapGetNodeNextActiveContext
    UTL_FENCE_HEAP_OVERFLOW* overflow;
    UTL_FENCE_HEAP_OVERFLOW* iterationCursor;
};

struct UTL_FENCE_HEAP {
    UTL_LIST_HEAP* heap;
    uint32_t pendingCount;
    CIL2_LINKLIST_NODE pending;  // ring of pieces freed but not yet passed
    UTL_MEMORY_ARRAY* pieces;
    void* context;
    PFN_UTL_FENCE_VALUE fenceValue;
    PFN_UTL_ACTIVE_DEVICE activeDevice;
};

extern "C" {

UTL_FENCE_HEAP* utlFenceHeapCreate(void* context, uint32_t size, uint32_t granularity, PFN_UTL_FENCE_VALUE fenceValue,
                                   PFN_UTL_ACTIVE_DEVICE activeDevice);
// Pieces still handed out are the caller's to free first.
void utlFenceHeapDestroy(void* context, UTL_FENCE_HEAP* heap);
// Packs once and retries when nothing fits; null when still nothing fits.
UTL_FENCE_HEAP_PIECE* utlFenceHeapAllocate(void* context, UTL_FENCE_HEAP* heap, uint32_t size, uint32_t alignment);
// Releases the piece at once when its fences have passed, else holds it back.
void utlFenceHeapFree(void* context, UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece);
// Records that engine's work up to value uses the piece: 0, or
// CORE_ERR_OUT_OF_MEMORY when an engine beyond the slots cannot be recorded.
uint32_t utlFenceHeapSaveFenceValue(void* context, UTL_FENCE_HEAP_PIECE* piece, uint64_t value, void* device,
                                    uint32_t engine);
// 1 when every engine has passed the value recorded for it (or none is recorded).
uint32_t utlFenceHeapIsFenceBack(void* context, UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece);
// Releases every held-back piece whose fences have passed; 1 when any was.
uint32_t utlFenceHeapPack(void* context, UTL_FENCE_HEAP* heap);
// Walks the devices that recorded fences on the piece (slots in engine order,
// then the overflow list); first non-zero restarts. Null at the end.
void* utlFenceHeapGetNodeNextActiveContext(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece, uint32_t first);
uint32_t utlFenceHeapGetNodeOffset(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece);
uint32_t utlFenceHeapGetNodeSize(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece);
uint32_t utlFenceHeapAvailableSize(UTL_FENCE_HEAP* heap);

}  // extern "C"
