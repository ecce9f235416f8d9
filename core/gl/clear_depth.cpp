// The GPU clear of a depth-stencil view: a depth part and a stencil part,
// each a fast clear of its surface's compression state or clear rectangles
// drawn by the depth or stencil test, inside the frame every clear shares.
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
#include "core/gl/dbg_state.h"
#include "core/server/server_v7q.h"

namespace {

using namespace rmclear;

// Own-space sizes of a depth-stencil slice.
constexpr uint32_t kBaseDwords = 10;
constexpr uint32_t kDepthDrawDwords = 533;
constexpr uint32_t kDepthFastDwords = 54;
constexpr uint32_t kDepthFastHangPatchDwords = 204;
constexpr uint32_t kStencilDrawDwords = 513;
constexpr uint32_t kStencilFastDwords = 46;
constexpr uint32_t kStencilFastHangPatchDwords = 196;
constexpr uint32_t kAutoClearDwords = 300;
constexpr uint32_t kChunkDwords = 6;

// Depth-stencil view words the clears copy (rmCreateDepthStencilView_v7q).
constexpr uint32_t kDsvBufferInfo = 3;
constexpr uint32_t kDsvMipInfo = 5;  // header, value, mask
constexpr uint32_t kDsvSize = 12;
constexpr uint32_t kDsvStencilSlot = 20;
// Depth buffer information: the resource's first compression flag.
constexpr uint32_t kBufferInfoCompressionFlag = 1u << 20;

enum : uint32_t { kDepth = 0, kStencil = 1 };

uint32_t partDwords(CIL2Server_v7q* server, const Part& part, uint32_t which) {
    if (part.way == Way::None) return 0;
    const bool hang = server->options.AUTOCLEAR_HANGPATCH != 0;
    uint32_t n;
    if (part.way == Way::Draw)
        n = which == kDepth ? kDepthDrawDwords : kStencilDrawDwords;
    else if (part.way == Way::Auto && hang)
        n = which == kDepth ? kDepthFastHangPatchDwords : kStencilFastHangPatchDwords;
    else
        n = which == kDepth ? kDepthFastDwords : kStencilFastDwords;
    if (part.way == Way::Auto) n += kAutoClearDwords;
    // Range fills of a surface larger than one command reaches.
    if (part.way == Way::Range) n += part.range->ChunkCount * kChunkDwords;
    return n;
}

uint32_t sliceDwords(CIL2Server_v7q* server, const Part* parts, bool first, bool last) {
    uint32_t n =
        kBaseDwords + partDwords(server, parts[kDepth], kDepth) + partDwords(server, parts[kStencil], kStencil);
    if (rmTbrActive(server->renderPath)) n += RM_TBR_END_DWORDS;
    if (usesPipe(parts[kDepth].way) || usesPipe(parts[kStencil].way))
        n += (first ? RM_PIPE_SAVE_DWORDS : 0) + (last ? RM_PIPE_RESTORE_DWORDS : 0);
    return n + frameAllowance(server, first);
}

uint32_t msaaWord(const RM_RESOURCE_V7Q* viewed, const RM_RESOURCE_V7Q* part) {
    return viewed->MsaaMode << 3 | part->MsaaMode;
}

void putPreparedWords(const RM_VIEW_V7Q* v, uint32_t** pos) {
    for (uint32_t i = 0; i < 3; ++i) *(*pos)++ = v->Descriptor[kDsvMipInfo + i];
}

// The registers the depth and stencil parts both set before their own.
uint32_t commonSetUp(CIL2Server_v7q* server, const RM_VIEW_V7Q* v, uint32_t** pos) {
    const uint32_t check = setCheckBoardAndTile(server, nullptr, Hw_Surf_Format{}, v, pos);
    putDrawState(pos);
    return check;
}

void putTarget(uint32_t** pos) {
    uint32_t*& p = *pos;
    *p++ = clrw::kTargetControl;
    *p++ = clrw::kDepthClearTargetControl;
    *p++ = clrw::kTargetFormat;
    *p++ = clrw::kDepthClearTargetFormat;
}

void depthSetUp(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, const Part& part, const SliceTarget& t,
                uint32_t** pos) {
    const RM_VIEW_V7Q* v = arg->pView;
    RM_RESOURCE_V7Q* d = part.resource;
    uint32_t*& p = *pos;
    const uint32_t check = commonSetUp(server, v, pos);
    *p++ = clrw::kMsaaControl;
    *p++ = msaaWord(v->pResource, d);
    *p++ = clrw::kSampleControl;
    *p++ = sampleWord(check, d->MsaaMode);
    putTarget(pos);
    syncOnCheckBoard(server, check, pos);
    *p++ = clrw::kDepthAddress;
    putAddressShifted(server, pos, allocationOf(d, t.sub), 0, part.driverId);
    *p++ = clrw::kDepthSize;
    *p++ = v->Descriptor[kDsvSize];
    *p++ = clrw::kDepthBufferInfo;
    *p++ = (v->Descriptor[kDsvBufferInfo] & ~kBufferInfoCompressionFlag) |
           ((d->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? kBufferInfoCompressionFlag : 0);
    putPreparedWords(v, pos);
    hwmEmitPendingRegWrites(server, pos);
    putOtherTargetsOff(pos);
}

void stencilSetUp(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, const Part& part, const SliceTarget& t,
                  uint32_t** pos) {
    const RM_VIEW_V7Q* v = arg->pView;
    RM_RESOURCE_V7Q* s = part.resource;
    uint32_t*& p = *pos;
    const uint32_t check = commonSetUp(server, v, pos);
    const uint32_t mask = arg->StencilWriteMask;
    *p++ = clrw::kStencilMask;
    *p++ = mask << 1 | (mask != 0xFF ? clrw::kStencilPartialMask : 0);
    *p++ = clrw::kMsaaControl;
    *p++ = msaaWord(v->pResource, s);
    *p++ = clrw::kSampleControl;
    *p++ = sampleWord(check, s->MsaaMode);
    putTarget(pos);
    syncOnCheckBoard(server, check, pos);
    *p++ = clrw::kStencilAddress;
    putAddressShifted(server, pos, allocationOf(s, t.sub), 0, part.driverId);
    *p++ = clrw::kDepthSize;
    *p++ = v->Descriptor[kDsvSize];
    putPreparedWords(v, pos);
    *p++ = clrw::kStencilSlot;
    *p++ = v->Descriptor[kDsvStencilSlot];
    hwmEmitPendingRegWrites(server, pos);
    putOtherTargetsOff(pos);
}

void drawSlice(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, const Part& part, uint32_t which,
               const SliceTarget& t, uint32_t value, bool first, uint32_t** pos) {
    uint32_t*& p = *pos;
    *p++ = clrw::kDepthSlices;
    *p++ = t.arraySlice << 12 | 1;
    refreshRenderState(server, pos);
    if (first) syncGpcs(server, pos);
    putClearValue(pos, value);
    const CIL2_RECT rect = clipRect(arg->Rect, part.resource->pSubResourceInfo[t.sub]);
    if (emptyRect(rect)) return;
    const uint32_t command = which == kDepth ? clrw::kRectDepth : clrw::kRectStencil;
    putRect(pos, clrw::rectCommand(command, rectVariantBit(server)), rect);
}

// Flush of the part's cache and the pair that orders its fence.
void closePart(CIL2Server_v7q* server, const Part& part, uint32_t which, uint32_t** pos) {
    if (part.way == Way::Range) {
        hwmSendInternalFenceWaitPair_v7q(server, clrw::kSyncRange, pos);
    } else {
        rmiSendCacheWaitPrefix(server, pos);
        const uint32_t mask = part.way == Way::Auto ? HWM_CACHE_MASK_DEPTH
                              : which == kDepth     ? HWM_CACHE_MASK_FFC_A
                                                    : HWM_CACHE_MASK_FFC_B;
        hwmFlushInvCache_v7q(server, mask, pos, 0);
        hwmSendInternalFenceWaitPair_v7q(server, which == kDepth ? clrw::kSync3DDepth : clrw::kSync3DStencil, pos);
    }
    fencePart(server, part, pos);
}

void closeClear(CIL2Server_v7q* server, const Part* parts, const MM_ALLOCATION_V7Q* area, uint32_t** pos) {
    const DBG_STATE_V7Q* dbg = dbgStateOf(server);
    if (parts[kDepth].way != Way::None && dbg && dbg->forceZsFlushAfterClear) {
        rmiSendCacheWaitPrefix(server, pos);
        hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_FFC_A, pos, 0);
        hwmSendInternalFenceWaitPair_v7q(server, clrw::kSyncDepthFlush, pos);
    }
    for (uint32_t which : {kDepth, kStencil})
        if (parts[which].way != Way::None) closePart(server, parts[which], which, pos);
    putEndOfClear(pos);
    // The client's registers come back whenever they were saved, whichever
    // part ran the pipe.
    if (usesPipe(parts[kDepth].way) || usesPipe(parts[kStencil].way)) rmiRestore3DPipeRegContext(server, area, 1, pos);
    hwmSendInternalFenceReq_v7q(server, &server->clear.sync.requestMask, pos);
}

RM_RESOURCE_V7Q* depthPart(RM_RESOURCE_V7Q* r) { return (r->Usage & RM_USAGE_DEPTH) ? r : nullptr; }
RM_RESOURCE_V7Q* stencilPart(RM_RESOURCE_V7Q* r) {
    if (r->Usage & RM_USAGE_STENCIL) return r;
    return r->ppStencilResource ? *r->ppStencilResource : nullptr;
}

}  // namespace

extern "C" {

CORE_STATUS rmiGpuClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t depthBits,
                                            const RM_CLEAR_RANGE_V7Q* depthRange, uint32_t depthFast,
                                            const RM_CLEAR_RANGE_V7Q* stencilRange, uint32_t stencilFast,
                                            uint32_t** pos) {
    if (!server || !arg || !arg->pView || !arg->pView->pResource || !depthRange || !stencilRange)
        return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    const bool autoClear = hardwareAutoClear(server);
    // What each part is: its surface, its flags, its codes.
    const struct {
        uint32_t clearFlag, fastFlag, drawSync, keepUsage, driverId;
        RM_RESOURCE_V7Q* resource;
        const RM_CLEAR_RANGE_V7Q* range;
        uint32_t fastValue;
    } kinds[2] = {
        {RM_CLEAR_DEPTH, RM_CLEAR_FAST_DEPTH, clrw::kSync3DDepth, kKeepUsageDepth, kDriverIdDepth, depthPart(r),
         depthRange, depthFast},
        {RM_CLEAR_STENCIL, RM_CLEAR_FAST_STENCIL, clrw::kSync3DStencil, kKeepUsageStencil, kDriverIdStencil,
         stencilPart(r), stencilRange, stencilFast},
    };
    Part parts[2];
    for (uint32_t which : {kDepth, kStencil}) {
        const auto& k = kinds[which];
        if (!(arg->Flags & k.clearFlag)) continue;
        if (!k.resource) return CORE_ERR_FAILED;
        Part& part = parts[which];
        part.resource = k.resource;
        part.way = !(arg->Flags & k.fastFlag) ? Way::Draw : autoClear ? Way::Auto : Way::Range;
        part.syncCode = part.way == Way::Draw ? k.drawSync : clrw::kSyncRange;
        part.keepUsage = k.keepUsage;
        part.driverId = k.driverId;
        part.range = k.range;
        part.fastValue = k.fastValue;
    }
    for (const Part& p : parts)
        if (p.way != Way::None && !slicesInside(arg, p.resource)) return CORE_ERR_FAILED;
    const uint32_t count = sliceCount(arg);
    if (count == 0 || (parts[kDepth].way == Way::None && parts[kStencil].way == Way::None)) return CORE_OK;

    if ((arg->Flags & RM_CLEAR_PREPARE_DEPTH) && parts[kDepth].way == Way::Draw) {
        const CORE_STATUS st = rmiResolveOrResetCompression_v7q(server, arg, parts[kDepth].resource, pos);
        if (coreFailed(st)) return st;
    }

    // Both parts run the pipe: each re-programs render target 0 and the
    // depth registers for itself in every slice, or the second slice of
    // the first part would draw with the other part's registers.
    const bool bothPipe = usesPipe(parts[kDepth].way) && usesPipe(parts[kStencil].way);
    const uint32_t values[2] = {depthBits, arg->Stencil};
    const bool own = pos == nullptr;
    const MM_ALLOCATION_V7Q* area = nullptr;
    // The tile pass the clear ends in its first slice.
    const bool tileBased = rmTbrActive(server->renderPath);
    for (uint32_t k = 0; k < count; ++k) {
        const bool first = k == 0, last = k + 1 == count;
        HwmCmdSpace space(server, pos, sliceDwords(server, parts, first, last), 5, 34);
        if (!space.ok()) return CORE_ERR_FAILED;
        uint32_t** p = space.pos();
        if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, p);
        if (first) {
            area = beginClear(server, parts, 2, kDrawTypeDepthStencil, tileBased, p);
            for (const Part& part : parts)
                if (part.way != Way::None) waitForPart(server, part, part.way == Way::Draw, p);
        }
        bool autoSetUp = first;
        for (uint32_t which : {kDepth, kStencil}) {
            const Part& part = parts[which];
            if (part.way == Way::None) continue;
            SliceTarget t{};
            sliceTarget(arg, part.resource, k, &t);
            switch (part.way) {
            case Way::Draw:
                if (first || bothPipe) (which == kDepth ? depthSetUp : stencilSetUp)(server, arg, part, t, p);
                drawSlice(server, arg, part, which, t, values[which], first, p);
                break;
            case Way::Range:
                rmiWriteFastClearRanges_v7q(server, part.resource, t.sub, t.slice, part.range, part.fastValue,
                                            part.driverId, p);
                markFastCleared(part.resource, t);
                break;
            default:
                rmiSetupAutoClear_v7q(server, part.resource,
                                      rmiCalcMipOffset_v7q(part.resource, t.sub, t.slice) + part.range->Start,
                                      part.resource->pSubResourceInfo[t.sub].SlicePitch, part.fastValue,
                                      autoSetUp || bothPipe ? 1 : 0, t.sub, p);
                autoSetUp = false;
                markFastCleared(part.resource, t);
                break;
            }
        }
        if (last) closeClear(server, parts, area, p);
        if (last && server->options.BridgeTimeStamp) hwmEndTimeStamp_v7q(server, p);
    }
    RM_RESOURCE_V7Q* cleared[2] = {parts[kDepth].resource, parts[kStencil].resource};
    const bool fastDepth = fast(parts[kDepth].way), fastStencil = fast(parts[kStencil].way);
    if (cleared[0] == cleared[1]) {
        // One surface holds both: fast-cleared only when no part drew into it.
        const bool drawn = parts[kDepth].way == Way::Draw || parts[kStencil].way == Way::Draw;
        finishClear(server, arg->pView, cleared, 1, drawn ? 0u : 1u, own);
    } else {
        finishClear(server, arg->pView, cleared, 2, (fastDepth ? 1u : 0u) | (fastStencil ? 2u : 0u), own);
    }
    return CORE_OK;
}

}  // extern "C"
