// The allocation manager's resources: which allocations belong together, so
// that a resource's allocations can be destroyed in one request.
#include "core/services/am_internal.h"
#include "core/services/am_manager.h"

namespace {

constexpr uint32_t kEntriesPerChunk = 8;

AM_RESOURCE* resourceOf(AM_MANAGER* manager, int32_t id) {
    if (!manager || id <= 0) return nullptr;
    auto* r = static_cast<AM_RESOURCE*>(utlArrayListGetAt(manager->resources, id));
    return r && r->allocations ? r : nullptr;
}

AM_RESOURCE_ENTRY* entryOf(AM_RESOURCE* r, int32_t position) {
    return position > 0 ? static_cast<AM_RESOURCE_ENTRY*>(utlArrayListGetAt(r->allocations, position)) : nullptr;
}

}  // namespace

void amiMoveResourceEntry(AM_MANAGER* manager, AM_ALLOCATION_NODE* from, AM_ALLOCATION_NODE* to, int32_t toId) {
    to->resource = from->resource;
    to->resourcePosition = from->resourcePosition;
    from->resource = from->resourcePosition = 0;
    if (AM_RESOURCE* r = resourceOf(manager, to->resource))
        if (AM_RESOURCE_ENTRY* entry = entryOf(r, to->resourcePosition)) entry->id = toId;
}

extern "C" {

CORE_STATUS amCreateResource(void*, AM_MANAGER* manager, int32_t* id) {
    if (!manager || !id) return CORE_ERR_REFUSED;
    UTL_ARRAYLIST* entries = utlArrayListCreate(sizeof(AM_RESOURCE_ENTRY), kEntriesPerChunk);
    if (!entries) return CORE_ERR_OUT_OF_MEMORY;
    // Position 0 of a resource's list means "in no resource".
    const int32_t index = utlArrayListNew(manager->resources);
    if (index < 0 || utlArrayListReserve(entries, 0) != 0) {
        if (index >= 0) utlArrayListDelete(manager->resources, index);
        utlArrayListDestroy(entries);
        return CORE_ERR_OUT_OF_MEMORY;
    }
    utlArrayListAdd(manager->resources, index, 1);
    static_cast<AM_RESOURCE*>(utlArrayListGetAt(manager->resources, index))->allocations = entries;
    *id = index;
    return CORE_OK;
}

CORE_STATUS amAddAllocationToResource(void*, AM_MANAGER* manager, int32_t resource, int32_t id) {
    AM_RESOURCE* r = resourceOf(manager, resource);
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!r || !node || node->resource) return CORE_ERR_REFUSED;
    const int32_t position = utlArrayListNew(r->allocations);
    if (position < 0) return CORE_ERR_OUT_OF_MEMORY;
    utlArrayListAdd(r->allocations, position, 1);
    entryOf(r, position)->id = id;
    node->resource = resource;
    node->resourcePosition = position;
    return CORE_OK;
}

CORE_STATUS amRemoveAllocationFromResource(void*, AM_MANAGER* manager, int32_t resource, int32_t id) {
    AM_RESOURCE* r = resourceOf(manager, resource);
    AM_ALLOCATION_NODE* node = amiNode(manager, id);
    if (!r || !node || node->resource != resource) return CORE_ERR_REFUSED;
    if (AM_RESOURCE_ENTRY* entry = entryOf(r, node->resourcePosition)) {
        entry->id = 0;
        utlArrayListDelete(r->allocations, node->resourcePosition);
    }
    node->resource = node->resourcePosition = 0;
    return CORE_OK;
}

CORE_STATUS amGetAllocationListInResource(void*, AM_MANAGER* manager, int32_t resource, uint32_t* count, int32_t* ids) {
    AM_RESOURCE* r = resourceOf(manager, resource);
    if (!r || !count) return CORE_ERR_REFUSED;
    // The reserved position 0 is counted by the list but holds no allocation.
    const uint32_t n = utlArrayListGetCount(r->allocations) - 1;
    if (*count < n || (n && !ids)) {
        *count = n;
        return CORE_ERR_OUT_OF_MEMORY;
    }
    uint32_t k = 0;
    const int32_t head = utlArrayListGetHead(r->allocations);
    int32_t i = head;
    do {
        if (i > 0) ids[k++] = entryOf(r, i)->id;
        i = utlArrayListGetNext(r->allocations, i);
    } while (i != head && i >= 0 && k < n);
    *count = k;
    return CORE_OK;
}

int32_t amGetResourceForAllocation(AM_MANAGER* manager, int32_t id) {
    const AM_ALLOCATION_NODE* node = amiNode(manager, id);
    return node ? node->resource : 0;
}

CORE_STATUS amDestroyResource(void*, AM_MANAGER* manager, int32_t resource) {
    AM_RESOURCE* r = resourceOf(manager, resource);
    if (!r) return CORE_ERR_REFUSED;
    if (utlArrayListGetCount(r->allocations) > 1) return CORE_ERR_FAILED;
    utlArrayListDestroy(r->allocations);
    r->allocations = nullptr;
    utlArrayListDelete(manager->resources, resource);
    return CORE_OK;
}

}  // extern "C"
