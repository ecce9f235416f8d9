// The frame of the GPU clears and the writers their slice bodies share.
#include "core/gl/clear_frame.h"

#include <algorithm>
#include <cstring>

#include "core/chip/checkerboard.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_tbr.h"
#include "core/gl/clear_words.h"
#include "core/gl/dbg_command.h"
#include "core/gl/dbg_state.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace rmclear {

namespace {

// The L2 cache the colour clears flush.
constexpr uint32_t kColorL2Cache = 3;

// Fixed-function pairs behind the full flush of a shared surface.
constexpr uint32_t kFfcPairs[] = {0x1160008, 0x117000B, 0x1180002, 0x1190006};

// What the cache flushes of one pending list may write: the tile pass
// ended and begun again around each flush, kick-offs, the wait prefix, the
// flush and its pair.
constexpr uint32_t kCacheListDwords = 5 * RM_TBR_KICKOFF_DWORDS + RM_TBR_BEGIN_DWORDS + RM_TBR_END_DWORDS + 36;
// A begin or end time stamp with its MIU capture and the tile pass around it.
constexpr uint32_t kTimeStampDwords = 98 + RM_TBR_BEGIN_DWORDS + 89;

bool timeStamps(const CIL2Server_v7q* server) { return server->options.BridgeTimeStamp != 0; }

uint32_t pendingListEntries(const CIL2Server_v7q* server) {
    const RM_USAGE_SWITCH_LISTS_V7Q& kept = server->usageSwitch[RM_USAGE_SWITCH_KEPT];
    uint32_t n = kept.l2FlushInvalidate.count + kept.l2FlushOnly.count;
    for (const RM_RESOURCE_LIST_V7Q& l : kept.ffc) n += l.count;
    return n;
}

// A resource another process may also write: every cache is flushed around
// the clear, since that process's use is not tracked here.
bool sharedSurface(const RM_RESOURCE_V7Q* r) { return r && (r->MiscFlags & RM_MISC_FORCE_FLUSH); }

}  // namespace

bool sliceTarget(const RM_CLEAR_ARG_V7Q* arg, const RM_RESOURCE_V7Q* r, uint32_t k, SliceTarget* out) {
    if (!r || !r->pSubResourceInfo) return false;
    const RM_VIEW_V7Q* v = arg->pView;
    SliceTarget t{};
    if (r->Dimension == RESOURCE_DIMENSION_3D) {
        // The slices of a volume are depth slices of one level.
        t.sub = v->FirstSubresource;
        t.slice = v->FirstDepthSlice + arg->FirstSlice + k;
        t.arraySlice = t.slice;
    } else {
        const uint32_t step = r->MipLevels ? r->MipLevels : 1;
        const uint64_t sub = v->FirstSubresource + uint64_t(arg->FirstSlice + uint64_t(k)) * step;
        if (sub >= r->SubResourceCount) return false;
        t.sub = uint32_t(sub);
        t.slice = 0;
        t.arraySlice = t.sub / step;
    }
    if (t.sub >= r->SubResourceCount) return false;
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[t.sub];
    if (!s.pSliceInfo || t.slice >= s.SliceCount) return false;
    if (!allocationOf(r, t.sub)) return false;
    *out = t;
    return true;
}

bool slicesInside(const RM_CLEAR_ARG_V7Q* arg, const RM_RESOURCE_V7Q* r) {
    const uint32_t n = sliceCount(arg);
    SliceTarget t{};
    for (uint32_t k = 0; k < n; ++k)
        if (!sliceTarget(arg, r, k, &t)) return false;
    return true;
}

const MM_ALLOCATION_V7Q* allocationOf(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r || !r->pSubResourceInfo || !r->pAllocation || sub >= r->SubResourceCount) return nullptr;
    const uint32_t index = (r->pSubResourceInfo[sub].SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    return index < r->AllocationCount ? &r->pAllocation[index] : nullptr;
}

bool perSubresourceAllocation(const RM_RESOURCE_V7Q* r) { return (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) != 0; }

uint32_t frameAllowance(CIL2Server_v7q* server, bool first) {
    uint32_t n = hwmGetPendingRegWriteCount(server);
    if (first) n += (pendingListEntries(server) + 2) * kCacheListDwords;
    if (timeStamps(server)) n += 2 * kTimeStampDwords;
    return n;
}

void flushAllCaches(CIL2Server_v7q* server, uint32_t** pos) {
    rmiSendCacheWaitPrefix(server, pos);
    hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_ALL, pos, 0);
    for (uint32_t code : kFfcPairs) hwmSendInternalFenceWaitPair_v7q(server, code, pos);
}

const MM_ALLOCATION_V7Q* beginClear(CIL2Server_v7q* server, const Part* parts, uint32_t count, uint32_t drawType,
                                    bool tileBased, uint32_t** pos) {
    if (timeStamps(server)) hwmBeginTimeStamp_v7q(server, drawType, pos);
    const MM_ALLOCATION_V7Q* area =
        tileBased ? &server->pipeRegContext[2] : &server->pipeRegContext[server->pipeRegContextSelect ? 1 : 0];
    bool pipe = false, shared = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Part& p = parts[i];
        if (p.way == Way::None || !p.resource) continue;
        if (!rmInSystemPool(p.resource))
            rmResourceCacheUsageSwitch_KeepUsage_New(server, p.resource, p.keepUsage, 0, 0, pos);
        pipe = pipe || usesPipe(p.way);
        shared = shared || sharedSurface(p.resource);
    }
    // The kept-usage lists are the clear's cache-handle list.
    rmHandlePendingCaches(server, pos, RM_USAGE_SWITCH_KEPT);
    if (shared) flushAllCaches(server, pos);
    if (pipe) rmiSave3DPipeRegContext(server, area, 1, pos);
    return area;
}

void waitForPart(CIL2Server_v7q* server, const Part& part, bool updateFence, uint32_t** pos) {
    HWM_SYNC_FENCE_V7Q& sync = server->clear.sync;
    sync.resource = part.resource->pSyncInfo;
    sync.code = part.syncCode;
    if (!sync.resource) return;
    hwmUpdateAndSendInternalWait_v7q(server, &sync, pos);
    if (updateFence) hwmUpdateInternalFence_v7q(server, &sync);
}

void fencePart(CIL2Server_v7q* server, const Part& part, uint32_t** pos) {
    HWM_SYNC_FENCE_V7Q& sync = server->clear.sync;
    sync.resource = part.resource->pSyncInfo;
    sync.code = part.syncCode;
    if (sync.resource) hwmUpdateAndSendInternalFence_v7q(server, &sync, pos);
}

void closeSingleClear(CIL2Server_v7q* server, const Part& part, const MM_ALLOCATION_V7Q* area, uint32_t** pos) {
    RM_RESOURCE_V7Q* r = part.resource;
    if (usesPipe(part.way)) {
        rmiSendCacheWaitPrefix(server, pos);
        hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_DEPTH, pos, 0);
        hwmSendInternalFenceWaitPair_v7q(server, 0x1160008, pos);
        rmiRestore3DPipeRegContext(server, area, 1, pos);
    } else {
        hwmSendInternalFenceWaitPair_v7q(server, clrw::kSyncRange, pos);
    }
    putEndOfClear(pos);
    fencePart(server, part, pos);
    if (r->MiscFlags & RM_MISC_D_L2_CACHEABLE) {
        rmFlushL2Cache_v7q(server, r, 0, pos, kColorL2Cache, 0);
        rmInvalidateL2Cache_v7q(server, r, 0, pos, kColorL2Cache);
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_L2, pos);
    }
    if (r->MiscFlags & RM_MISC_FORCE_FLUSH) flushAllCaches(server, pos);
}

void putEndOfClear(uint32_t** pos) {
    *(*pos)++ = clrw::kEndOfClear0;
    *(*pos)++ = clrw::kEndOfClear1;
}

void finishClear(CIL2Server_v7q* server, const RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* const* resources, uint32_t count,
                 uint32_t fastMask, bool own) {
    if (own) {
        // With the caller's space the caller closes its own operation.
        if (server->pService) cmAddSplitPoint(server->pService, 0);
        hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    }
    if (server->clear.apiFlavour == RM_API_FLAVOUR_CLEAR_DONE) server->clear.done = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!resources[i]) continue;
        if (fastMask >> i & 1)
            rmRememberBoundTargetMarks(server, resources[i]);
        else
            rmiClearFastClearedFlags_v7q(view, resources[i]);
    }
}

void putTileSize(CIL2Server_v7q* server, uint32_t tile, uint32_t** pos) {
    cmdPutField(*pos, hwreg::Ff_Glb_Ctrl_Tile_Size, tile);
    cmdPutField(*pos, hwreg::Tasfe_Ctrl_Misc_Tile_Size, tile);
    if (rmTbrActive(server->renderPath)) server->tbrKickoffRequest = 1;
    if (multiSlice(server) && tile != server->tbr.lastTileCodeSent) {
        server->tbr.lastTileCodeSent = tile;
        hwmMultiGPCSync(server, pos);
    }
}

uint32_t setCheckBoardAndTile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* rt, Hw_Surf_Format rtFormat,
                              const RM_VIEW_V7Q* depthView, uint32_t** pos) {
    uint32_t checkBoard = 0, tile = 0;
    STM_CHECKBOARD_V7Q cb{};
    if (rt) {
        cb.RtCount = 1;
        cb.pRtResource[0] = rt;
        cb.RtFormat[0] = rtFormat;
    }
    cb.pDepthStencilView = depthView;
    cb.pCheckBoardCode = &checkBoard;
    cb.pTileSizeCode = &tile;
    if (stmSetCheckBoardAndTileSize(server, &cb)) putTileSize(server, tile, pos);
    return checkBoard == STM_CHECKBOARD_NONE ? 0 : checkBoard;
}

void syncOnCheckBoard(CIL2Server_v7q* server, uint32_t checkBoard, uint32_t** pos) {
    if (!multiSlice(server) || checkBoard == server->clear.lastCheckBoardCode) return;
    server->clear.lastCheckBoardCode = checkBoard;
    hwmMultiGPCSync(server, pos);
}

void putDrawState(uint32_t** pos) {
    cmdPutField(*pos, hwreg::Iu_Ctrl_Ex_Eu_Blending_En, 0);
    *(*pos)++ = cmdRegWrite(hwreg::Zs_Req_Ctrl);
    *(*pos)++ = hwreg::Zs_Req_Ctrl_D_Alloc_En.bits(1);
}

void putOtherTargetsOff(uint32_t** pos) {
    for (uint32_t i = 1; i < 8; ++i) {
        *(*pos)++ = cmdRegWrite(hwreg::Rt_Misc.at(i));
        *(*pos)++ = 0;
    }
}

uint32_t sampleWord(uint32_t checkBoard, uint32_t msaaMode) {
    const uint32_t mode = msaaMode < 5 ? msaaMode : 4;
    return hwreg::Rast_Ctrl_Check_Board.bits(checkBoard) | hwreg::Rast_Ctrl_Msaa_En.bits(mode != 0 ? 1 : 0) |
           hwreg::Rast_Ctrl_Msaa_Mask.bits(clrw::kSampleMask[mode]);
}

void refreshRenderState(CIL2Server_v7q* server, uint32_t** pos) {
    RM_CLEAR_STATE_V7Q& c = server->clear;
    if (!c.refreshForced && std::memcmp(&c.refreshed, &server->tbr.views, sizeof c.refreshed) == 0) return;
    *(*pos)++ = clrw::kRenderStateRefresh;
    c.refreshed = server->tbr.views;
    c.refreshForced = 0;
}

bool multiSlice(const CIL2Server_v7q* server) { return server->sliceMask != 1; }

void syncGpcs(CIL2Server_v7q* server, uint32_t** pos) {
    if (multiSlice(server)) hwmMultiGPCSync(server, pos);
}

void putClearValue(uint32_t** pos, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
    uint32_t*& p = *pos;
    *p++ = clrw::kClearValueBlock;
    *p++ = v0;
    *p++ = v1;
    *p++ = v2;
    *p++ = v3;
}

void putRect(uint32_t** pos, uint32_t command, const CIL2_RECT& rect) {
    *(*pos)++ = command;
    *(*pos)++ = clrw::rectR1(rect);
    *(*pos)++ = clrw::rectR2(rect);
}

void putAddressShifted(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* a, uint64_t offset,
                       uint32_t kind) {
    hwmSetSurfaceAddress(server, (*pos)++, a, offset, kind, true);
}

CIL2_RECT clipRect(const CIL2_RECT& r, const RM_SUBRESOURCEINFO_V7Q& s) {
    const auto c = [](int32_t v, uint32_t hi) { return int32_t(std::clamp<int64_t>(v, 0, hi)); };
    return CIL2_RECT{c(r.left, s.Width), c(r.top, s.Height), c(r.right, s.Width), c(r.bottom, s.Height)};
}

bool emptyRect(const CIL2_RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void markFastCleared(RM_RESOURCE_V7Q* r, const SliceTarget& t) {
    RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[t.sub];
    s.pSliceInfo[t.slice].ClearState |= RM_SLICE_FAST_CLEARED;
    // New content: a resolved copy made before is behind it.
    s.SubFlags = uint8_t((s.SubFlags | RM_SUB_FAST_CLEARED) & ~RM_SUB_RESOLVED);
}

}  // namespace rmclear
