// Fast clears that rewrite a surface's compression state instead of its
// pixels: the range fills, the chip's auto clear over rectangles of the
// linearised range, and the reset of a subresource's compression state.
#include "core/chip/cmd_words.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_frame.h"
#include "core/gl/clear_words.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

using namespace rmclear;

// The auto clear sees the address space as rows of this many 512-byte
// units; the rectangles it clears are cut from that grid.
constexpr uint32_t kAutoClearGridWidth = 8192;
constexpr uint32_t kAutoClearGridHeight = 4096;
// Render target 0 of the auto clear: its format, size and control words.
constexpr uint32_t kAutoClearSampleWord = 0x2000;
constexpr uint32_t kAutoClearFormat = 0xB2;
constexpr uint32_t kAutoClearSize = 0x08002000;
constexpr uint32_t kAutoClearControl = 0x202000BD;
constexpr uint32_t kAutoClearCompression = 1;
// A reset covers whole 128 KB pieces of compression data.
constexpr uint32_t kResetGranule = 0x20000;
constexpr uint32_t kResetDriverId = 63;

// 512-byte units from the start of the GPU address space: 64 KB pages
// hold 128 of them.
uint32_t unitsOf(const MM_ALLOCATION_V7Q* a, uint64_t offset) {
    return uint32_t((a->desc.gpuAddress >> 16) * 128 + offset / clrw::kRangeBlockBytes);
}

void autoClearSetUp(CIL2Server_v7q* server, uint32_t** pos) {
    uint32_t*& p = *pos;
    putTileSize(server, 0, pos);
    putDrawState(pos);
    *p++ = clrw::kMsaaControl;
    *p++ = 0;
    *p++ = clrw::kSampleControl;
    *p++ = kAutoClearSampleWord;
    *p++ = clrw::kTargetFormatAndSize;
    *p++ = kAutoClearFormat;
    *p++ = kAutoClearSize;
    *p++ = clrw::kTargetControl;
    *p++ = kAutoClearControl;
    *p++ = clrw::kTargetCompression;
    *p++ = kAutoClearCompression;
    syncOnCheckBoard(server, 0, pos);
    *p++ = clrw::kTargetAddress;
    *p++ = 0;
    putOtherTargetsOff(pos);
    *p++ = clrw::kTargetSlice;
    *p++ = 1;
    refreshRenderState(server, pos);
    syncGpcs(server, pos);
}

}  // namespace

extern "C" {

void rmiWriteFastClearRanges_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                 uint32_t slice, const RM_CLEAR_RANGE_V7Q* range, uint32_t fastValue, uint32_t kind,
                                 uint32_t** pos) {
    if (!server || !range || !pos || !*pos) return;
    const MM_ALLOCATION_V7Q* a = allocationOf(resource, subresource);
    if (!a) return;
    // Tiled ranges count 512-byte blocks, linear ones the chip's page units.
    const uint32_t unit = rmIsTiled(resource) ? clrw::kRangeBlockBytes : pageUnit(server);
    uint64_t offset = uint64_t(range->Start) + rmiCalcMipOffset_v7q(resource, subresource, slice);
    for (uint32_t i = 0; i < range->ChunkCount; ++i) {
        const bool last = i + 1 == range->ChunkCount && range->LastChunkLength;
        const uint32_t chunk = last ? range->LastChunkLength : range->ChunkLength;
        *(*pos)++ = clrw::kAddressPair;
        hwmPutAddress(server, pos, a, offset, kind, true);
        *(*pos)++ = clrw::rangeCommand(uint32_t(uint64_t(chunk) * unit / clrw::kRangeBlockBytes));
        *(*pos)++ = unitsOf(a, offset);
        *(*pos)++ = clrw::rangeValue(fastValue);
        *(*pos)++ = 0;
        offset += uint64_t(unit) * (uint64_t(chunk) + range->Reserved);
    }
}

void rmiSetupAutoClear_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t offset, uint32_t size,
                           uint32_t fastValue, uint32_t firstSlice, uint32_t subresource, uint32_t** pos) {
    if (!server || !pos || !*pos) return;
    const MM_ALLOCATION_V7Q* a = allocationOf(resource, subresource);
    if (!a) return;
    if (firstSlice) autoClearSetUp(server, pos);
    // A subresource with an allocation of its own starts at that allocation.
    const uint64_t at = perSubresourceAllocation(resource) ? 0 : offset;
    const uint32_t start = unitsOf(a, at);
    CIL2_RECT rects[3];
    const uint32_t n = rmiCalcRectsForAutoClear(rects, kAutoClearGridWidth, kAutoClearGridHeight, start,
                                                start + size / clrw::kRangeBlockBytes);
    if (server->options.AUTOCLEAR_HANGPATCH) hwmSendDummyExtFenceBeforeAutoClear(server, pos);
    uint32_t*& p = *pos;
    *p++ = clrw::kAutoClearStart;
    for (uint32_t i = 0; i < 4; ++i) *p++ = 0;
    hwmInvalidateBLC_byMask(server, uint32_t(a->desc.gpuAddress >> 16), uint32_t(a->desc.size), pos);
    *p++ = clrw::kAddressPair;
    hwmPutAddress(server, pos, a, 0, kDriverIdColor, true);
    for (uint32_t i = 0; i < n && i < 3; ++i) {
        putClearValue(pos, fastValue | fastValue << 4);
        putRect(pos, clrw::rectCommand(clrw::kRectColorTiled, 0), rects[i]);
    }
}

CORE_STATUS rmiClearCompressionState_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                         uint32_t** pos) {
    if (!server || !resource) return CORE_ERR_FAILED;
    const MM_ALLOCATION_V7Q* a = allocationOf(resource, subresource);
    const uint32_t unit = pageUnit(server);
    if (!a || unit == 0) return CORE_ERR_FAILED;
    const RM_SUBRESOURCEINFO_V7Q& s = resource->pSubResourceInfo[subresource];
    const uint64_t bytes = uint64_t(s.SlicePitch) * (s.SliceCount ? s.SliceCount : 1);
    const uint64_t blocks = (bytes + kResetGranule - 1) / kResetGranule * kResetGranule / unit;
    HwmCmdSpace space(server, pos, 6, 1, 1);
    if (!space.ok()) return CORE_ERR_FAILED;
    const uint64_t offset = rmiCalcMipOffset_v7q(resource, subresource, 0);
    space.put(clrw::kAddressPair);
    hwmPutAddress(server, space.pos(), a, offset, kResetDriverId, true);
    space.put(clrw::rangeCommand(uint32_t(blocks)));
    space.put(unitsOf(a, offset));
    space.put(clrw::kRangeUncompressed);
    space.put(0);
    space.commit(true);
    return CORE_OK;
}

}  // extern "C"
