// Steps shared by the allocation manager's units (not for its callers).
#pragma once

#include "core/services/am_manager.h"

// The live node of an id, or null (ids start at 1; a deleted node has no
// descriptor copy).
inline AM_ALLOCATION_NODE* amiNode(AM_MANAGER* manager, int32_t id) {
    if (!manager || id <= 0) return nullptr;
    auto* node = static_cast<AM_ALLOCATION_NODE*>(utlArrayListGetAt(manager->nodes, id));
    return node && node->descCopy ? node : nullptr;
}

// Clears a node's data before it goes back to the free list (its links
// belong to the list).
inline void amiClearNode(AM_ALLOCATION_NODE* node) {
    const UTL_ARRAYLIST_LINK links = node->links;
    *node = AM_ALLOCATION_NODE{};
    node->links = links;
}

inline bool amiPooled(uint32_t kind) { return kind < AM_KIND_UNMANAGED; }

// A new node in the list (index 0 is never handed out), or -1. Growing the
// list moves its elements: node pointers taken before are stale.
int32_t amiNewNode(AM_MANAGER* manager);

// Takes a piece of size and alignment from the kind's pools into the node,
// adding a pool when none fits. 0 or CORE_ERR_OUT_OF_MEMORY.
CORE_STATUS amiAllocationFromPool(void* context, AM_MANAGER* manager, uint32_t kind, AM_ALLOCATION_NODE* node,
                                  const MM_ALLOCATION_DESC* request);

// Gives back what one node holds (its piece to the fence heap, or its own
// kernel allocation) and deletes it; the descriptor copy stays with the caller.
void amiReleaseNode(void* context, AM_MANAGER* manager, int32_t id);

// Releases the nodes a node replaced.
void amiReleaseChain(void* context, AM_MANAGER* manager, AM_ALLOCATION_NODE* node);

// Whether every engine that used the node's piece has passed its fence.
bool amiFencesPassed(void* context, const AM_ALLOCATION_NODE* node);

// Waits for the node's fences: a check, 20 more 100 us apart, then checks
// 1 ms apart for about 30 s. 0 or CORE_ERR_STILL_BUSY.
CORE_STATUS amiWaitForFences(void* context, const AM_ALLOCATION_NODE* node);

// A new pool of the kind, sized from the largest request seen so far
// (kind 5: 4 times it, then forgotten; others: 8 times it, kept), between
// 16 KB and 4 MB, with its kernel allocation; kind 0 pools stay mapped.
CORE_STATUS amiCreateAllocationPool(void* context, AM_MANAGER* manager, uint32_t kind,
                                    const MM_ALLOCATION_DESC* request, AM_ALLOCATION_POOL** out);
void amiDestroyAllocationPool(void* context, AM_MANAGER* manager, AM_ALLOCATION_POOL* pool);

// Hands the old node's place in its resource to the node that replaced it.
void amiMoveResourceEntry(AM_MANAGER* manager, AM_ALLOCATION_NODE* from, AM_ALLOCATION_NODE* to, int32_t toId);
