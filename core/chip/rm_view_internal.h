// Helpers shared by the view builders (rm_view.cpp, rm_view_uav.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/mm_chip.h"

namespace rmview {

inline bool knownDimension(uint32_t d) { return d >= RESOURCE_DIMENSION_BUFFER && d <= RESOURCE_DIMENSION_1D_ARRAY; }
inline bool isOneD(uint32_t d) { return d == RESOURCE_DIMENSION_1D || d == RESOURCE_DIMENSION_1D_ARRAY; }

// Hardware resource type of the render-target and depth-stencil words, by
// view dimension (entry 0 unused). Buffers, 1D and 2D views depend on the
// resource as well: see hwResourceType.
constexpr std::array<uint8_t, 9> kResourceTypeMap = {0, 0, 1, 2, 3, 6, 6, 6, 5};

inline uint32_t hwResourceType(const RM_RESOURCE_V7Q* r, uint32_t dim) {
    switch (dim) {
    case RESOURCE_DIMENSION_BUFFER: return (r->Flags & RM_FLAG_STRUCTURED) ? 9 : 0;
    case RESOURCE_DIMENSION_1D: return r->ArraySize > 1 ? 5 : 1;
    case RESOURCE_DIMENSION_2D: return r->ArraySize > 1 ? 6 : 2;
    default: return kResourceTypeMap[dim];
    }
}

// Formats whose render-target writes take the packed-channel path: the
// 10-10-10-2, 11-11-10, 5-6-5, 5-5-5-1 and 4-4-4-4 layouts.
constexpr std::array<uint16_t, 18> kPackedChannelFormats = {55, 56,  62,  67,  68,  71,  74,  77,  82,
                                                            83, 153, 154, 156, 157, 158, 160, 162, 163};

inline bool isPackedChannel(uint32_t mapped) {
    for (uint16_t f : kPackedChannelFormats)
        if (f == mapped) return true;
    return false;
}

// Depth kind of the depth-stencil words by view format: 32-bit float depth
// 2, 24-bit depth 1.
inline uint32_t depthKind(uint32_t format) {
    switch (format) {
    case 49:
    case 119:
    case 404: return 2;
    case 134:
    case 402:
    case 403: return 1;
    default: return 0;
    }
}

// The 32-bit GPU address word of a descriptor: bits 8-39 of the address.
inline uint32_t addressWord(uint64_t gpuAddress) { return uint32_t(gpuAddress >> 8); }
inline uint32_t slotOf(const MM_ALLOCATION_V7Q& a) { return a.BLSlotIndex & 0x3FFFF; }
inline uint32_t sizeWord(uint32_t width, uint32_t height) { return (width & 0x7FFF) | (height & 0x7FFF) << 15; }

// What every view reads of its resource: the first subresource, its level
// and slice, and the allocation the view addresses.
struct Target {
    RM_RESOURCE_V7Q* r;
    const RM_SUBRESOURCEINFO_V7Q* sub;
    const MM_ALLOCATION_V7Q* allocation;
    uint32_t level;
    uint32_t slice;
};

// Checks the description against its resource. Render-target views address
// the allocation of their first subresource, the others allocation 0.
inline bool resolveTarget(const CIL2Server_v7q* server, const RM_VIEW_V7Q* v, bool ownAllocation, Target* t) {
    if (!server || !v || !v->pResource || !knownDimension(v->ViewDimension) || uint32_t(v->Format) >= HSF_FORMAT_COUNT)
        return false;
    RM_RESOURCE_V7Q* r = v->pResource;
    if (!r->pSubResourceInfo || !r->pAllocation || v->FirstSubresource >= r->SubResourceCount) return false;
    const RM_SUBRESOURCEINFO_V7Q& sub = r->pSubResourceInfo[v->FirstSubresource];
    const uint32_t index = ownAllocation ? (sub.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT : 0;
    if (index >= r->AllocationCount && index != 0) return false;
    t->r = r;
    t->sub = &sub;
    t->allocation = &r->pAllocation[index];
    t->level = r->MipLevels ? v->FirstSubresource % r->MipLevels : 0;
    t->slice = r->MipLevels ? v->FirstSubresource / r->MipLevels : 0;
    return true;
}

inline uint32_t* words(RM_VIEW_V7Q* v) { return v->Descriptor; }

}  // namespace rmview
