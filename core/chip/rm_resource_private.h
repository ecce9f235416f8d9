// The private block behind a resource record: where each array sits, worked
// out once so that sizing (rmCalcPrivateResourceSize_v7q) and set-up
// (rmiSetupResourceStructure_v7q) can never disagree. Internal to the
// resource manager.
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"

struct RM_PRIVATE_LAYOUT {
    uint64_t subResources;  // offsets from the start of the record
    uint64_t slices;
    uint64_t allocations;
    uint64_t planePointers;
    uint64_t planeWords;
    uint64_t sync;  // the rest only when not pre-allocated
    uint64_t rtSlot;
    uint64_t stencilSlot;
    uint64_t stencilRecord;  // embedded stencil resource (depth and stencil, no packed format)
    uint64_t stencilSubResources;
    uint64_t stencilSlices;
    uint64_t stencilAllocation;
    uint64_t stencilSync;
    uint64_t stencilOwnSlot;  // the embedded stencil's own slot, or a stencil-only resource's
    uint64_t counter;
    uint64_t size;  // the whole block
    uint32_t subResourceCount;
    uint32_t sliceCount;
    uint32_t allocationCount;
    bool preAllocated;
    bool rtSlotPresent;
    bool stencilSlotPresent;  // depth usage without a packed format
    bool embeddedStencil;
    bool stencilOwnSlotPresent;
    bool counterPresent;
};

// Slice records of a resource: one per subresource, or for several depth
// slices per level the halving chain of the depth (rounded up to a power of
// two when there is more than one level).
uint32_t rmSliceRecordCount(uint32_t subResourceCount, uint32_t depth, bool multipleSubresources);
// Slice records of subresource `index` under the same rule.
uint32_t rmSliceRecordsOf(uint32_t index, uint32_t depth, bool multipleSubresources);

RM_PRIVATE_LAYOUT rmPrivateLayout(uint64_t flags, uint64_t usage, uint32_t subResourceCount, uint32_t depth,
                                  bool multipleSubresources);
// The layout for a record as the client filled it.
RM_PRIVATE_LAYOUT rmPrivateLayoutOf(const RM_RESOURCE_V7Q* resource);

// Allocation usage codes of the first allocation, by what the resource is for.
enum : uint32_t {
    RM_ALLOC_USAGE_RENDER_TARGET = 32,
    RM_ALLOC_USAGE_DEPTH = 33,
    RM_ALLOC_USAGE_STENCIL = 34,
    RM_ALLOC_USAGE_SHADER_RESOURCE = 28,
    RM_ALLOC_USAGE_UAV = 44,
    RM_ALLOC_USAGE_6 = 4,
    RM_ALLOC_USAGE_5 = 3,
    RM_ALLOC_USAGE_COUNTER = 5,
};

// Describes subresource `index` from client memory (pre-allocated resources
// and re-described buffer records).
void rmDescribeFromPackedInfo(RM_RESOURCE_V7Q* resource, uint32_t index, const RM_PREALLOC_PACKED_INFO_V7Q& info);
