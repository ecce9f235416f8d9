#include "core/services/suballoc_fence_heap.h"

#include "core/services/core_types.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kPiecesPerBlock = 64;

UTL_FENCE_HEAP_PIECE* pieceOf(CIL2_LINKLIST_NODE* l) { return reinterpret_cast<UTL_FENCE_HEAP_PIECE*>(l); }

// Each engine counts its own fences, so a piece is back only when every
// engine has reached the value saved for that engine; comparing against the
// newest value of any engine would release pieces another engine still uses.
bool engineBack(const UTL_FENCE_HEAP* heap, void* context, void* device, uint32_t engine, uint64_t saved) {
    if (!heap->fenceValue) return true;
    if (context) return int64_t(heap->fenceValue(context, engine) - saved) >= 0;
    if (heap->activeDevice && heap->activeDevice(device, engine) != device) return true;
    return int32_t(uint32_t(heap->fenceValue(device, engine)) - uint32_t(saved)) >= 0;
}

void release(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece) {
    for (UTL_FENCE_HEAP_OVERFLOW* o = piece->overflow; o;) {
        UTL_FENCE_HEAP_OVERFLOW* next = o->next;
        osFreeMem(o);
        o = next;
    }
    utlListHeapFree(heap->heap, piece->range);
    utlMemoryArrayFree(heap->pieces, piece);
}

bool pending(UTL_FENCE_HEAP_PIECE* piece) { return piece->ring.next != &piece->ring; }

}  // namespace

extern "C" {

UTL_FENCE_HEAP* utlFenceHeapCreate(void* context, uint32_t size, uint32_t granularity, PFN_UTL_FENCE_VALUE fenceValue,
                                   PFN_UTL_ACTIVE_DEVICE activeDevice) {
    void* mem = nullptr;
    if (osAllocMem(sizeof(UTL_FENCE_HEAP), OS_TAG_GENERAL, &mem) != OS_OK) return nullptr;
    UTL_FENCE_HEAP* heap = static_cast<UTL_FENCE_HEAP*>(mem);
    heap->heap = utlListHeapCreate(size, granularity);
    heap->pieces = utlMemoryArrayCreate(sizeof(UTL_FENCE_HEAP_PIECE), kPiecesPerBlock);
    if (!heap->heap || !heap->pieces) {
        utlListHeapDestroy(heap->heap);
        utlMemoryArrayDestroy(heap->pieces);
        osFreeMem(heap);
        return nullptr;
    }
    heap->pending.prev = heap->pending.next = &heap->pending;
    heap->context = context;
    heap->fenceValue = fenceValue;
    heap->activeDevice = activeDevice;
    return heap;
}

void utlFenceHeapDestroy(void* /*context*/, UTL_FENCE_HEAP* heap) {
    if (!heap) return;
    for (CIL2_LINKLIST_NODE* l = heap->pending.next; l != &heap->pending; l = l->next) {
        for (UTL_FENCE_HEAP_OVERFLOW* o = pieceOf(l)->overflow; o;) {
            UTL_FENCE_HEAP_OVERFLOW* next = o->next;
            osFreeMem(o);
            o = next;
        }
    }
    utlListHeapDestroy(heap->heap);
    utlMemoryArrayDestroy(heap->pieces);
    osFreeMem(heap);
}

UTL_FENCE_HEAP_PIECE* utlFenceHeapAllocate(void* context, UTL_FENCE_HEAP* heap, uint32_t size, uint32_t alignment) {
    if (!heap) return nullptr;
    UTL_LIST_HEAP_NODE* range = utlListHeapAllocate(heap->heap, size, alignment);
    if (!range && utlFenceHeapPack(context, heap)) range = utlListHeapAllocate(heap->heap, size, alignment);
    if (!range) return nullptr;
    auto* piece = static_cast<UTL_FENCE_HEAP_PIECE*>(utlMemoryArrayAllocate(heap->pieces));
    if (!piece) {
        utlListHeapFree(heap->heap, range);
        return nullptr;
    }
    piece->ring.prev = piece->ring.next = &piece->ring;
    piece->range = range;
    return piece;
}

void utlFenceHeapFree(void* context, UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece) {
    if (!heap || !piece || pending(piece)) return;
    if (utlFenceHeapIsFenceBack(context, heap, piece)) {
        release(heap, piece);
        return;
    }
    utlLinkListInsertAfter(&heap->pending, &piece->ring);
    ++heap->pendingCount;
}

uint32_t utlFenceHeapSaveFenceValue(void* /*context*/, UTL_FENCE_HEAP_PIECE* piece, uint64_t value, void* device,
                                    uint32_t engine) {
    if (!piece) return CORE_ERR_REFUSED;
    if (engine < UTL_FENCE_HEAP_SLOTS) {
        piece->usedMask |= 1u << engine;
        piece->slots[engine] = {device, engine, value};
        piece->latestValue = value;
        return CORE_OK;
    }
    UTL_FENCE_HEAP_OVERFLOW* o = piece->overflow;
    while (o && o->engine != engine) o = o->next;
    if (!o) {
        void* mem = nullptr;
        if (osAllocMem(sizeof(UTL_FENCE_HEAP_OVERFLOW), OS_TAG_GENERAL, &mem) != OS_OK) return CORE_ERR_OUT_OF_MEMORY;
        o = static_cast<UTL_FENCE_HEAP_OVERFLOW*>(mem);
        o->next = piece->overflow;
        piece->overflow = o;
    }
    o->device = device;
    o->engine = engine;
    o->value = value;
    piece->latestValue = value;
    return CORE_OK;
}

uint32_t utlFenceHeapIsFenceBack(void* context, UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece) {
    if (!heap || !piece) return 1;
    for (uint32_t mask = piece->usedMask; mask; mask &= mask - 1) {
        const UTL_FENCE_HEAP_SLOT& s = piece->slots[__builtin_ctz(mask)];
        if (!engineBack(heap, context, s.device, s.engine, s.value)) return 0;
    }
    for (const UTL_FENCE_HEAP_OVERFLOW* o = piece->overflow; o; o = o->next)
        if (!engineBack(heap, context, o->device, o->engine, o->value)) return 0;
    return 1;
}

uint32_t utlFenceHeapPack(void* context, UTL_FENCE_HEAP* heap) {
    if (!heap) return 0;
    uint32_t released = 0;
    for (CIL2_LINKLIST_NODE* l = heap->pending.next; l != &heap->pending;) {
        CIL2_LINKLIST_NODE* next = l->next;
        UTL_FENCE_HEAP_PIECE* piece = pieceOf(l);
        if (utlFenceHeapIsFenceBack(context, heap, piece)) {
            utlLinkListDelete(&piece->ring);
            release(heap, piece);
            --heap->pendingCount;
            released = 1;
        }
        l = next;
    }
    return released;
}

void* utlFenceHeapGetNodeNextActiveContext(UTL_FENCE_HEAP* /*heap*/, UTL_FENCE_HEAP_PIECE* piece, uint32_t first) {
    if (!piece) return nullptr;
    if (first) {
        piece->iterationMask = piece->usedMask;
        piece->iterationCursor = piece->overflow;
    }
    if (piece->iterationMask) {
        const uint32_t e = __builtin_ctz(piece->iterationMask);
        piece->iterationMask &= piece->iterationMask - 1;
        return piece->slots[e].device;
    }
    if (UTL_FENCE_HEAP_OVERFLOW* o = piece->iterationCursor) {
        piece->iterationCursor = o->next;
        return o->device;
    }
    return nullptr;
}

uint32_t utlFenceHeapGetNodeOffset(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece) {
    return piece && heap ? utlListHeapGetNodeOffset(heap->heap, piece->range) : 0;
}

uint32_t utlFenceHeapGetNodeSize(UTL_FENCE_HEAP* heap, UTL_FENCE_HEAP_PIECE* piece) {
    return piece && heap ? utlListHeapGetNodeSize(heap->heap, piece->range) : 0;
}

uint32_t utlFenceHeapAvailableSize(UTL_FENCE_HEAP* heap) { return heap ? utlListHeapAvailableSize(heap->heap) : 0; }

}  // extern "C"
