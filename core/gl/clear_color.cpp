// The GPU clear of a render-target view: per slice a fast clear (range
// fills of the compression state or the chip's auto clear) or clear
// rectangles drawn through render target 0, inside the frame every clear
// shares.
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_tbr.h"
#include "core/gl/clear_frame.h"
#include "core/gl/clear_words.h"
#include "core/gl/dbg_command.h"
#include "core/server/server_v7q.h"

namespace {

using namespace rmclear;

// Own-space sizes of a colour slice.
constexpr uint32_t kDrawDwords = 513;
constexpr uint32_t kFastBaseDwords = 527;
constexpr uint32_t kFastChunkDwords = 6;
constexpr uint32_t kHangPatchDwords = 150;
constexpr uint32_t kNoAutoClearSaving = 300;
constexpr uint32_t kSharedFirstDwords = 76;
constexpr uint32_t kSharedLastDwords = 44;

uint32_t sliceDwords(CIL2Server_v7q* server, const Part& part, bool first, bool last) {
    uint32_t n = kDrawDwords;
    if (fast(part.way)) {
        n = part.range->ChunkCount * kFastChunkDwords + kFastBaseDwords;
        if (part.way == Way::Auto && server->options.AUTOCLEAR_HANGPATCH) n += kHangPatchDwords;
        if (part.way != Way::Auto) n -= kNoAutoClearSaving;
    }
    if (rmTbrActive(server->renderPath)) n += RM_TBR_END_DWORDS;
    if (part.resource->MiscFlags & RM_MISC_FORCE_FLUSH)
        n += (first ? kSharedFirstDwords : 0) + (last ? kSharedLastDwords : 0);
    // The pipe registers saved and restored around the clear.
    if (usesPipe(part.way)) n += (first ? RM_PIPE_SAVE_DWORDS : 0) + (last ? RM_PIPE_RESTORE_DWORDS : 0);
    return n + frameAllowance(server, first);
}

// The render-target control word of the clear: the view's word with the
// write mask, the target enabled, blending, dithering and the raster
// operation off.
uint32_t controlWord(const RM_VIEW_V7Q* v, const RM_RESOURCE_V7Q* r, uint32_t writeMask) {
    uint32_t w = v->Descriptor[13];
    w &= ~(1u << 6 | 1u << 9 | 1u << 10 | 0x1Fu << 24 | hwreg::Rt_Misc_Rt_Write_Mask.placedMask() |
           hwreg::Rt_Misc_D_Read_En.placedMask());
    w |= hwreg::Rt_Misc_Rt_Enable.bits(1) | hwreg::Rt_Misc_Rt_Write_Mask.bits(writeMask);
    if ((v->ViewFlags & RM_VIEW_FLAG_MASKED_WRITE) && writeMask != 0xF) w |= hwreg::Rt_Misc_D_Read_En.bits(1);
    w = (w & ~(1u << 1 | 1u << 29 | 1u << 30)) | (rmIsTiled(r) ? 1u << 1 : 0u) |
        ((r->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u) |
        ((r->MiscFlags & RM_MISC_D_L2_CACHEABLE) ? 1u << 30 : 0u);
    return w;
}

void drawSetUp(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, const SliceTarget& t, uint32_t** pos) {
    const RM_VIEW_V7Q* v = arg->pView;
    RM_RESOURCE_V7Q* r = v->pResource;
    uint32_t*& p = *pos;
    const uint32_t check = setCheckBoardAndTile(server, r, v->Format, nullptr, pos);
    putDrawState(pos);
    *p++ = clrw::kMsaaControl;
    *p++ = r->MsaaMode | r->MsaaMode << 3;
    *p++ = clrw::kSampleControl;
    *p++ = sampleWord(check, r->MsaaMode);
    *p++ = clrw::kTargetFormatAndSize;
    *p++ = v->Descriptor[9];
    *p++ = v->Descriptor[11];
    *p++ = clrw::kTargetControl;
    *p++ = controlWord(v, r, arg->ColorWriteMask & 0xF);
    *p++ = clrw::kTargetCompression;
    *p++ = v->Descriptor[4];
    syncOnCheckBoard(server, check, pos);
    *p++ = clrw::kTargetAddress;
    // A target on an imported image plane starts at the plane.
    const uint64_t offset = r->Dimension == RESOURCE_DIMENSION_BUFFER ? v->FirstElementOffset : rmLinearBaseOffset(r);
    putAddressShifted(server, pos, allocationOf(r, t.sub), offset, kDriverIdColor);
    hwmEmitPendingRegWrites(server, pos);
    putOtherTargetsOff(pos);
}

void drawSlice(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, const SliceTarget& t, const uint32_t* value,
               bool first, uint32_t** pos) {
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    uint32_t*& p = *pos;
    if (perSubresourceAllocation(r)) {
        // Each slice lives at the start of its own allocation.
        *p++ = clrw::kTargetAddress;
        putAddressShifted(server, pos, allocationOf(r, t.sub), 0, kDriverIdColor);
        *p++ = clrw::kTargetSlice;
        *p++ = 1;
    } else {
        *p++ = clrw::kTargetSlice;
        *p++ = t.arraySlice << 12 | 1;
    }
    refreshRenderState(server, pos);
    if (first) syncGpcs(server, pos);
    putClearValue(pos, value[0], value[1], value[2], value[3]);
    const CIL2_RECT rect = clipRect(arg->Rect, r->pSubResourceInfo[t.sub]);
    if (emptyRect(rect)) return;
    const uint32_t command = rmIsTiled(r) ? clrw::kRectColorTiled : clrw::kRectColorLinear;
    putRect(pos, clrw::rectCommand(command, rectVariantBit(server)), rect);
}

void fastSlice(CIL2Server_v7q* server, const Part& part, const SliceTarget& t, bool first, uint32_t** pos) {
    RM_RESOURCE_V7Q* r = part.resource;
    if (part.way == Way::Range) {
        rmiWriteFastClearRanges_v7q(server, r, t.sub, t.slice, part.range, part.fastValue, part.driverId, pos);
        return;
    }
    const uint32_t offset = rmiCalcMipOffset_v7q(r, t.sub, t.slice) + part.range->Start;
    rmiSetupAutoClear_v7q(server, r, offset, r->pSubResourceInfo[t.sub].SlicePitch, part.fastValue, first ? 1 : 0,
                          t.sub, pos);
}

}  // namespace

extern "C" {

CORE_STATUS rmiGpuClearRenderTargetView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t bitCount,
                                            const RM_CLEAR_RANGE_V7Q* range, uint32_t fastValue, uint32_t** pos) {
    if (!server || !arg || !arg->pView || !arg->pView->pResource || !range) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    if (!slicesInside(arg, r)) return CORE_ERR_FAILED;
    const uint32_t count = sliceCount(arg);
    if (count == 0) return CORE_OK;

    Part part;
    part.resource = r;
    part.way = !(arg->Flags & RM_CLEAR_FAST_COLOR) ? Way::Draw : hardwareAutoClear(server) ? Way::Auto : Way::Range;
    part.syncCode = part.way == Way::Draw ? clrw::kSync3DColor : clrw::kSyncRange;
    part.keepUsage = kKeepUsageColor;
    part.driverId = kDriverIdColor;
    part.range = range;
    part.fastValue = fastValue;
    uint32_t value[4];
    rmiPackClearValue(bitCount, value, arg->Value[0] | uint64_t(arg->Value[1]) << 32,
                      arg->Value[2] | uint64_t(arg->Value[3]) << 32);

    const bool own = pos == nullptr;
    const MM_ALLOCATION_V7Q* area = nullptr;
    // The tile pass the clear ends in its first slice.
    const bool tileBased = rmTbrActive(server->renderPath);
    for (uint32_t k = 0; k < count; ++k) {
        const bool first = k == 0, last = k + 1 == count;
        SliceTarget t{};
        sliceTarget(arg, r, k, &t);
        HwmCmdSpace space(server, pos, sliceDwords(server, part, first, last), 3, 25);
        if (!space.ok()) return CORE_ERR_FAILED;
        uint32_t** p = space.pos();
        if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, p);
        if (first) {
            area = beginClear(server, &part, 1, kDrawTypeColor, tileBased, p);
            waitForPart(server, part, false, p);
        }
        if (part.way == Way::Draw) {
            if (first) drawSetUp(server, arg, t, p);
            drawSlice(server, arg, t, value, first, p);
        } else {
            fastSlice(server, part, t, first, p);
            markFastCleared(r, t);
        }
        if (last) closeSingleClear(server, part, area, p);
        if (last && server->options.BridgeTimeStamp) hwmEndTimeStamp_v7q(server, p);
    }
    finishClear(server, arg->pView, &r, 1, fast(part.way) ? 1u : 0u, own);
    return CORE_OK;
}

}  // extern "C"
