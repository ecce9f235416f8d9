// Command sequences of the GPU clear ways. Until the sequences are written
// these ways answer "not available" so that no clear is reported done that
// did not happen; callers fall back on the CPU way through the option.
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_view.h"
#include "core/gl/clear_words.h"
#include "core/services/mm.h"

extern "C" {

void rmiWriteFastClearRanges_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                 uint32_t slice, const RM_CLEAR_RANGE_V7Q* range, uint32_t fastValue,
                                 uint32_t kind, uint32_t** pos) {
    if (!server || !resource || !range || !pos || !*pos || !resource->pSubResourceInfo ||
        subresource >= resource->SubResourceCount)
        return;
    const RM_SUBRESOURCEINFO_V7Q& s = resource->pSubResourceInfo[subresource];
    const uint32_t index = (s.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    if (!resource->pAllocation || index >= resource->AllocationCount) return;
    const MM_ALLOCATION_V7Q* a = &resource->pAllocation[index];
    // Tiled ranges count 512-byte blocks, linear ones the chip's page units.
    const uint32_t unit = rmIsTiled(resource) ? clrw::kRangeBlockBytes : rmclear::pageUnit(server);
    uint64_t offset = uint64_t(range->Start) + rmiCalcMipOffset_v7q(resource, subresource, slice);
    for (uint32_t i = 0; i < range->ChunkCount; ++i) {
        const bool last = i + 1 == range->ChunkCount && range->LastChunkLength;
        const uint32_t chunk = last ? range->LastChunkLength : range->ChunkLength;
        *(*pos)++ = clrw::kAddressPair;
        hwmPutAddress(server, pos, a, offset, kind, true);
        *(*pos)++ = clrw::rangeCommand(uint32_t(uint64_t(chunk) * unit / clrw::kRangeBlockBytes));
        *(*pos)++ = uint32_t((a->desc.gpuAddress >> 16) * 128 + offset / clrw::kRangeBlockBytes);
        *(*pos)++ = clrw::rangeValue(fastValue);
        *(*pos)++ = 0;
        offset += uint64_t(unit) * (uint64_t(chunk) + range->Reserved);
    }
}

CORE_STATUS rmiClearCompressionState_v7q(CIL2Server_v7q*, RM_RESOURCE_V7Q*, uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiClearCompressedView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiGpuClearRenderTargetView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t, const RM_CLEAR_RANGE_V7Q*,
                                            uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

CORE_STATUS rmiGpuClearDepthStencilView_v7q(CIL2Server_v7q*, RM_CLEAR_ARG_V7Q*, uint32_t, const RM_CLEAR_RANGE_V7Q*,
                                            uint32_t, const RM_CLEAR_RANGE_V7Q*, uint32_t, uint32_t**) {
    return CORE_ERR_NOT_AVAILABLE;
}

}  // extern "C"
