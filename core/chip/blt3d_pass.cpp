// The 3D blit's per-server set-up (shader tables, template, saved register
// context) and one blit pass.
#include <array>
#include <cstring>

#include "core/chip/blt3d_template.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/hwm_query.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_hwctx.h"
#include "core/chip/stm_small_state.h"
#include "core/services/escape_channel.h"
#include "core/chip/mm_chip.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_v7q.h"

namespace {

using namespace blt3d;

// The escapes that return the kernel's blit pieces.
constexpr uint32_t kEscapeShaderAddresses = 5;
constexpr uint32_t kEscapeRegisterCounts = 6;

// The context area: what the save packet needs around its own words.
constexpr uint8_t kContextAllocFlags = 130;
constexpr uint32_t kContextPool = 2;
constexpr uint32_t kContextSaveDwords = 118;
constexpr uint32_t kContextSavePatches = 8;

// A pass writes at most this much besides the end of a tile pass.
constexpr uint32_t kPassDwords = 1015;
constexpr uint32_t kPassAllocations = 5;
constexpr uint32_t kPassPatches = 27;
constexpr uint32_t kPendingPacketWords = 3;

// Shader table entries besides the pixel shaders.
constexpr uint32_t kEntryVertexShaderReshape = 2;

// Patch slots the blit's surface words used; freed once the draw is done
// so that the next user writes its addresses afresh.
constexpr std::array<uint32_t, 2> kSurfaceSlots = {51, 52};

// The draw type of a blit in the per-draw signatures.
constexpr uint32_t kSignatureDrawType = 47;

// A register of the saved context image changed for the blit: `clear`
// bits go, `set` bits come.
struct ContextPatch {
    uint32_t offset;  // bytes, 4-aligned
    uint32_t clear;
    uint32_t set;
};

// The blit draws with its own fixed-function state: one render target,
// no depth, stencil or blending, plain rasterisation; the rest keeps what
// the initial state stream set.
constexpr std::array<ContextPatch, 45> kContextPatches = {{
    {0xA190, ~0u, 28},
    {0xA1A0, 0, 0x40},
    {0x0C0, 0x1FF, 0x56},
    {0x0CC, 0x1FF, 0x56},
    {0x0C4, 0x3FFFFFFF, 0x7E | 1u << 15},
    {0x0D0, 0x3FFFFFFF, 0x7E | 1u << 15},
    {0x0C8, 0, 0x3D},
    {0x0D4, 0, 0x3D},
    {0x0E0, 1, 0},
    {0x0EC, 1, 0},
    {0x0F8, 1, 0},
    {0x104, 1, 0},
    {0x110, 1, 0},
    {0x11C, 1, 0},
    {0x120, 0x3u << 10, 0},
    {0x010, 0x3F, 0},
    {0x330, 0x1C0, 0},
    {0x2924, 0x1C0, 0},
    {0x120, 0xFFFFu << 13, 0},
    {0x2620, 0x7u << 27, 0},
    {0x3CE0, 0x1FF, 4},
    {0x3CE0, 0, 1u << 9},
    {0x3CE4, 0x1FF, 0xE},
    {0x3CE4, 0, 1u << 9},
    {0x3CE4, 0x7FFu << 10, 16u << 10},
    {0x3AA4, 0x7F, 2},
    {0x3AA4, 0x7u << 9, 0},
    {0x420, 0, 1},
    {0x5000, 0xFC, 2u << 2},
    {0x5000, 0x3u << 14, 1u << 14},
    {0x5000, 0x3Fu << 16, 1u << 16},
    {0x5018, 0x3F, 1},
    {0x424, ~0u, 0x40},
    {0x2624, 1u << 14, 0},
    {0x2624, 0x3F, 1},
    {0x2900, 0x3, 2},
    {0x484, 0xFFF, 1u << 6},
    {0x4C0, ~0u, 0x7F},
    {0x4B4, 0xF, 0},
    {0x2628, 1u << 20, 0},
    {0x180, ~0u, 2},
    {0x292C, 0x3F, 1},
    {0x5A0, 0x1C1 | 0x3Fu << 9, 1 | 1u << 6 | 1u << 9},
    {0x5BC, 0, 1},
    {0x3DE0, 0x3 | 0xFu << 6, 1},
}};
static_assert(kContextPatches.back().offset < STM_HWCTX_IMAGE_BYTES);
// Two more registers name the blit's texture slot (bytes 0 and 1 of each).
constexpr uint32_t kContextSlotWord = 0x3DE4;
constexpr uint32_t kContextSlotWord2 = 0x3DE8;
constexpr ContextPatch kContextLastPatch = {0x3AA0, 0xF | 0x1Fu << 5, 5};

void patchWord(uint8_t* image, const ContextPatch& p) {
    uint32_t w;
    std::memcpy(&w, image + p.offset, 4);
    w = (w & ~p.clear) | p.set;
    std::memcpy(image + p.offset, &w, 4);
}

void patchContextImage(uint8_t* image, uint32_t a) {
    for (const ContextPatch& p : kContextPatches) patchWord(image, p);
    patchWord(image, kContextLastPatch);
    patchWord(image, {kContextSlotWord, 0xFFFF, (a & 0xFF) | 1u << 8});
    patchWord(image, {kContextSlotWord2, 0xFFFF, ((a + 1) & 0xFF) | 1u << 8});
}

CORE_STATUS escape(CIL2Server_v7q* server, uint32_t subCode, void* out, uint32_t size) {
    // The kernel hears of no output size; these two escapes carry none in
    // and tell it the room they give in the size they do carry.
    return hwmChipEscape(server, subCode, nullptr, size, out, size);
}

void putWaitPair(CIL2Server_v7q* server, uint32_t* at, uint32_t code) {
    uint32_t* p = at;
    hwmSendInternalFenceWaitPair_v7q(server, code, &p);
}

// Everything a pass reads of its resources must be there: it writes the
// template before it could notice.
bool validResource(const RM_RESOURCE_V7Q* r, uint32_t sub, uint32_t slice) {
    if (!r || !r->pSubResourceInfo || sub >= r->SubResourceCount) return false;
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[sub];
    const uint32_t index = (s.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    if (!r->pAllocation || index >= r->AllocationCount) return false;
    return s.pSliceInfo && slice < s.SliceCount;
}
bool validRequest(const RMARG_BLT_V7Q* arg) {
    if (!validResource(arg->pSrc, arg->srcSubresource, arg->srcSlice) ||
        !validResource(arg->pDst, arg->dstSubresource, arg->dstSlice))
        return false;
    // The parameter shaders read the caller's record.
    if ((arg->sampleFlags & (RM_BLT_SAMPLE_PARAMS | RM_BLT_SAMPLE_RESHAPE)) == RM_BLT_SAMPLE_PARAMS && !arg->pParams)
        return false;
    return uint32_t(arg->srcFormat) < HSF_FORMAT_COUNT && arg->dstFormat < HSF_FORMAT_COUNT;
}

STM_FS_STATE_V7Q stateOf(const uint32_t* t) {
    return {t[kWordReg2],  t[kWordReg3],  t[kWordReg4],
            t[kWordReg5],  t[kWordReg6],  t[kWordReg7],
            t[kWordReg15], t[kWordReg19], bitsOf(t[kWordReg11], 12, 17)};
}

void flushAll(CIL2Server_v7q* server, uint32_t** p) {
    hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_ALL, p, 0);
    for (uint32_t code : {0x1160008u, 0x117000Bu, 0x1180002u, 0x1190006u})
        hwmSendInternalFenceWaitPair_v7q(server, code, p);
}

// One pass as it is written: the request, the stream position, the
// template's copy in the stream and the fences that bracket the draw.
struct Pass {
    CIL2Server_v7q* server;
    RMARG_BLT_V7Q* arg;
    RM_3DBLT_STATE_V7Q& st;
    uint32_t** p;
    uint32_t renderPath;  // as the pass began
    bool tileBased;
    bool packet;  // a pending packet goes in front of the draw
    const MM_ALLOCATION_V7Q* area = nullptr;
    uint32_t* t = nullptr;
    HWM_SYNC_FENCE_V7Q srcSync{}, dstSync{};
    bool flushAllCaches = false;
};

uint32_t passDwords(CIL2Server_v7q* server, bool tileBased, bool packet) {
    return kPassDwords + rmInsertTBREndCmd_v7q(server, nullptr) + (tileBased ? 1 : 0) +
           (packet ? kPendingPacketWords : 0);
}

// The tile pass ends; the blit waits for earlier users of its source, its
// destination and its own register context.
void waitForEarlierUsers(Pass& b) {
    CIL2Server_v7q* server = b.server;
    if (b.tileBased) rmInsertTBREndCmd_v7q(server, b.p);
    b.srcSync.resource = b.arg->pSrc->pSyncInfo;
    b.srcSync.code = kSyncSourceRead;
    b.dstSync.resource = b.arg->pDst->pSyncInfo;
    b.dstSync.code = kSyncDestinationWrite;
    if (b.srcSync.resource) hwmUpdateInternalWait_v7q(server, &b.srcSync);
    if (b.dstSync.resource) hwmUpdateInternalWait_v7q(server, &b.dstSync);
    hwmUpdateInternalWait_v7q(server, &b.st.contextFence);
    hwmSendInternalWaitReq_v7q(server, b.p);
}

// The client's registers go out, the blit's come in.
void swapInBlitRegisters(Pass& b) {
    *(*b.p)++ = 0;
    b.area = rmPipeRegSaveArea(b.server, b.tileBased);
    rmiSave3DPipeRegContext(b.server, b.area, 0, b.p);
    if (b.server->blt3DContext.hAllocation) rmiRestore3DPipeRegContext(b.server, &b.server->blt3DContext, 0, b.p);
}

// A predicated blit obeys the current predicate. Answers whether the draw
// is predicated.
uint32_t obeyPredicate(Pass& b) {
    CIL2Server_v7q* server = b.server;
    const HWM_PREDICATE_V7Q& pred = server->query.predicate;
    const uint32_t predicated = server->predicationEnabled & 1;
    if (predicated && pred.allocation) {
        if (pred.pendingSync) hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_QUERY_RESULT, b.p);
        *(*b.p)++ = pred.header;
        hwmPutAddress(server, b.p, pred.allocation, pred.offset, HWM_PATCH_KIND_QUERY, false);
        *(*b.p)++ = hwmAddressHighByte(pred.allocation);
    }
    return predicated;
}

// The debug signature of the draw; the forced cache mode is off for the
// blit.
void writeDebugAndCacheMode(Pass& b) {
    CIL2Server_v7q* server = b.server;
    if (server->options.PerDrawSignatureDump) {
        server->counters.signatureTrigger = 0;
        hwmIssuePerDrawSignature_v7q(server, kSignatureDrawType, b.p);
    }
    if (server->options.ForceCacheMode) {
        // Register 10/0x01 bit 8 is the forced mode; the state word mirrors it.
        server->cacheModeState &= ~0x100u;
        hwmDrain3DPipe(server, b.p);
        for (uint32_t w : {cmdRegWriteMasked(hwreg::Tu_Cache_Mode), 0u, 0x100u}) *(*b.p)++ = w;
    }
}

// The pixel shader of the request, and the reshaping vertex shader for the
// shaders that need it.
void selectShaders(Pass& b) {
    RM_3DBLT_STATE_V7Q& st = b.st;
    uint32_t* const t = b.t;
    const uint32_t index = _3DBlt_GetPSCodeIndex_v7q(b.server, b.arg, t);
    _3DBlt_SetPsConstantBuffer_v7q(t, index, b.arg);
    _3DBlt_SetRegAccordPsIndex_v7q(t, index, b.arg);
    t[kWordPsAddress] = uint32_t(st.shaderAddress[index]);
    t[kWordPsAddress + 1] = uint32_t(st.shaderAddress[index] >> 32);
    t[kWordPsRegisterCount] = setBits(t[kWordPsRegisterCount], 0, 15, st.registerCount[index] >> 4);
    if (index == kShaderReshapeWide || index == kShaderReshapeTall || index == kShaderRaw) {
        t[kWordVsAddress] = uint32_t(st.shaderAddress[kEntryVertexShaderReshape]);
        t[kWordVsAddress + 1] = uint32_t(st.shaderAddress[kEntryVertexShaderReshape] >> 32);
        t[kWordVsRegisterCount] =
            setBits(t[kWordVsRegisterCount], 0, 15, st.registerCount[kEntryVertexShaderReshape] >> 4);
    }
}

void setVerticesAndSurfaces(Pass& b) {
    uint32_t* const t = b.t;
    _3DBlt_HwFormatFilterable_v7q(b.arg);
    _3DBlt_SetVertexStream_v7q(b.arg, t);
    rmi3DBltSetSrc_v7q(b.server, b.arg, t);
    rmi3DBltSetDst_v7q(b.server, b.arg, t);
    _3DBlt_SetPSOutbuf_v7q(t, b.arg);
    t[kWord406] =
        b.tileBased ? setBits(t[kWord406] | 1u, 1, 1, b.renderPath == RM_RENDER_PATH_TBR ? 1 : 0) : t[kWord406] & ~1u;
}

void writePerPassRegisters(uint32_t* t) {
    t[kWordPerPassA] = cmdRegWriteMasked(hwreg::Fs_Cfg);
    t[kWordPerPassA + 1] = 0;
    t[kWordPerPassA + 2] = 24;
    t[kWordPerPassA + 3] = cmdRegWriteMasked(hwreg::Ps_0x01);
    t[kWordPerPassA + 4] = 0;
    t[kWordPerPassA + 5] = 0x600;
}

// The synchronisation inside the template, in stream order.
void syncInsideTemplate(Pass& b) {
    CIL2Server_v7q* server = b.server;
    uint32_t* const t = b.t;
    const bool multiGpc = stmGpcCount(server) != 1;
    if (multiGpc && server->gpc2DMode != 0) {
        // The draw must not overtake 2D copies spread over every GPC.
        uint32_t* s = t + kSlotGpcSyncBefore;
        hwmMultiGPCSync(server, &s);
        server->gpc2DMode = 0;
    }
    t[kWordCacheWords] = server->hwCommandHeader[HWM_HDR_F6A];
    t[kWordCacheWords + 1] = server->hwCommandHeader[HWM_HDR_I6A];
    putWaitPair(server, t + kWordDstWritePair, kSyncDestinationWritePair);
    constexpr std::array<uint32_t, 5> kTailCodes = {HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT, HWM_SYNC_3D_PIPE,
                                                    HWM_SYNC_COMPUTE_PIPE, HWM_SYNC_COPY_READ};
    for (uint32_t i = 0; i < kTailCodes.size(); ++i) putWaitPair(server, t + kWordTailPairs + 5 * i, kTailCodes[i]);
    t[kWordL2Words] = HWM_CACHE_L2_FLUSH;
    t[kWordL2Words + 1] = HWM_CACHE_L2_INVALIDATE;
    putWaitPair(server, t + kWordL2Pair, HWM_SYNC_L2);
    b.flushAllCaches = b.arg->passFlags & RM_BLT_PASS_FLUSH_ALL;
    if (b.flushAllCaches) {
        uint32_t* s = t + kSlotFlushAll;
        flushAll(server, &s);
    }
    if (multiGpc && server->gpc2DMode != 1) {
        uint32_t* s = t + kSlotGpcSyncAfter;
        hwmMultiGPCSync(server, &s);
        server->gpc2DMode = 1;
    }
}

// The stream goes on past the template; a pending packet goes in front of
// the draw, which moves behind it.
void placePendingPacket(Pass& b) {
    uint32_t* const t = b.t;
    *b.p = t + RM_3DBLT_TEMPLATE_WORDS;
    if (!b.packet) return;
    RM_3DBLT_PENDING_PACKET_V7Q& pending = b.st.pendingPacket;
    std::memcpy(t + RM_3DBLT_TEMPLATE_WORDS, t + kWordDraw, kPendingPacketWords * 4);
    std::memcpy(t + kWordDraw, pending.words, kPendingPacketWords * 4);
    *b.p += kPendingPacketWords;
    pending.pending = 0;
}

void fenceBehindDraw(Pass& b) {
    CIL2Server_v7q* server = b.server;
    hwmUpdateInternalFence_v7q(server, &b.srcSync);
    hwmUpdateInternalFence_v7q(server, &b.dstSync);
    hwmUpdateInternalFence_v7q(server, &b.st.contextFence);
    uint32_t requests = b.srcSync.requestMask | b.dstSync.requestMask | b.st.contextFence.requestMask |
                        server->hwmFence.ownRequest.requestMask;
    b.st.contextFence.requestMask = 0;
    server->hwmFence.ownRequest.requestMask = 0;
    hwmSendInternalFenceReq_v7q(server, &requests, b.p);
    if (b.flushAllCaches) flushAll(server, b.p);
}

// The client's 3D state words go into the template; the pipe drains when
// the fixed-function state it last saw differs from the blit's.
void keepClientFixedFunctionState(Pass& b) {
    CIL2Server_v7q* server = b.server;
    uint32_t* const t = b.t;
    const STM_FS_STATE_V7Q recorded = server->fsState;
    if ((t[kWordReg4] & 0xFFFF) < (recorded.reg4 & 0xFFFF)) {
        t[kWordReg4] = recorded.reg4;
        t[kWordReg5] = recorded.reg5;
        t[kWordReg6] = recorded.reg6;
        t[kWordReg7] = recorded.reg7;
    }
    t[kWordReg19Header] = cmdRegWriteMasked(hwreg::Eu_0x13);
    t[kWordReg19] = recorded.reg19;
    t[kWordReg19Mask] |= 0x3FFFFFF;
    t[kWordReg15Header] = cmdRegWriteMasked(hwreg::Eu_0x0F);
    t[kWordReg15] = recorded.reg15;
    t[kWordReg15Mask] |= 0xFC0;
    const STM_FS_STATE_V7Q blit = stateOf(t);
    if (blit != server->fsStateSent || server->options.PerDrawFSdrain) {
        t[kWordDrain] = kDrainWord;
        server->fsStateSent = blit;
    }
    server->fsState = recorded;
}

// The tail: caches out behind the pipes, the client's registers back, the
// surface slots free for the next user.
void writeTail(Pass& b) {
    CIL2Server_v7q* server = b.server;
    uint32_t** p = b.p;
    for (uint32_t code : {HWM_SYNC_3D_PIPE, HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT, HWM_SYNC_COMPUTE_PIPE}) {
        if (code != HWM_SYNC_3D_PIPE && server->subKind == CIL2_SUBKIND_OPENCL) continue;
        hwmSendInternalFenceWaitPair_v7q(server, code, p);
    }
    hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_DEPTH, p, 0);
    hwmSendInternalFenceWaitPair_v7q(server, 0x1160008, p);
    *(*p)++ = HWM_CACHE_L2_FLUSH;
    *(*p)++ = HWM_CACHE_L2_INVALIDATE;
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_L2, p);
    for (uint32_t i = 0; i < 4; ++i) *(*p)++ = b.t[kWordCacheTail + i];
    rmiRestore3DPipeRegContext(server, b.area, 0, p);
    if (server->pService) {
        for (uint32_t kind : kSurfaceSlots) {
            CMARG_ADDALLOCATION slot{nullptr, 0, SlotBase[kind], kind, CM_NO_OFFSET, *p};
            cmFreeSlot(server->pService, &slot);
        }
    }
}

}  // namespace

extern "C" {

CORE_STATUS rmInit3DBlt_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_ERR_FAILED;
    RM_3DBLT_STATE_V7Q& st = server->blt3d;
    uint64_t addresses[RM_3DBLT_SHADER_ENTRIES] = {};
    uint32_t counts[RM_3DBLT_SHADER_ENTRIES] = {};
    static_assert(sizeof addresses == 144 && sizeof counts == 72, "the kernel fills the two tables whole");
    CORE_STATUS status = escape(server, kEscapeShaderAddresses, addresses, sizeof addresses);
    if (!coreFailed(status)) status = escape(server, kEscapeRegisterCounts, counts, sizeof counts);
    if (coreFailed(status)) {
        st.built = 0;
        return status;
    }
    std::memcpy(st.shaderAddress, addresses, sizeof addresses);
    std::memcpy(st.registerCount, counts, sizeof counts);
    Init3DBltCmd_v7q(st.cmd, st.shaderAddress, st.registerCount, st.textureSlot);
    st.contextFence = HWM_SYNC_FENCE_V7Q{};
    st.contextFence.code = HWM_SYNC_3D_PIPE;
    st.built = 1;
    return CORE_OK;
}

CORE_STATUS rmInit3DBltContextState_v7q(CIL2Server_v7q* server, uint32_t** cmd) {
    if (!server) return CORE_ERR_FAILED;
    // A second creation would leak the area the first one made.
    if (server->blt3DContext.hAllocation) return CORE_OK;
    MMARG_ALLOC_V7Q arg{};
    arg.size = RM_3DBLT_CONTEXT_BYTES;
    arg.flagsA = kContextAllocFlags;
    arg.pool = kContextPool;
    arg.usage = HWM_DRIVERID_3D_PIPE_REG_CONTEXT;
    arg.allocation = &server->blt3DContext;
    arg.range = MM_RANGE_NONE;
    CORE_STATUS status = mmAlloc_v7q(server, &arg);
    if (coreFailed(status)) {
        server->blt3DContext = MM_ALLOCATION_V7Q{};
        return status;
    }
    {
        HwmCmdSpace space(server, cmd, kContextSaveDwords, 1, kContextSavePatches);
        if (space.ok()) {
            stmSaveHwContext_v7q(server, &server->blt3DContext, 0, space.pos(), 0);
            hwmSendInternalWait_v7q(server, &server->blt3d.contextFence, space.pos());
        }
    }
    // The image must hold the saved state before the CPU patches it.
    hwmWaitChipIdle_v7q(server, 0);

    MMARG_LOCK lock{};
    lock.allocation = server->blt3DContext.hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    status = mmLock_v7q(server, &lock);
    if (!coreFailed(status) && lock.cpuAddress)
        patchContextImage(reinterpret_cast<uint8_t*>(uintptr_t(lock.cpuAddress)), server->blt3d.textureSlot);
    if (!coreFailed(status)) {
        __SvcAllocation* handle = server->blt3DContext.hAllocation;
        MMARG_UNLOCK unlock{1, &handle};
        mmUnlock_v7q(server, &unlock);
        if (!lock.cpuAddress) status = CORE_ERR_FAILED;
    }
    if (coreFailed(status)) {
        // An unpatched image would make every blit draw with the client's
        // state: no context is better than that one.
        mmFree_v7q(server, &server->blt3DContext);
        server->blt3DContext = MM_ALLOCATION_V7Q{};
        return status;
    }
    return CORE_OK;
}

CORE_STATUS rmi3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg) return CORE_ERR_FAILED;
    RM_3DBLT_STATE_V7Q& st = server->blt3d;
    if (!st.built) return CORE_ERR_NOT_AVAILABLE;
    if (!validRequest(arg)) return CORE_ERR_FAILED;

    const uint32_t renderPath = server->renderPath;
    const bool tileBased = rmTbrActive(renderPath);
    const bool packet = st.pendingPacket.pending && st.pendingPacket.armed;
    HwmCmdSpace space(server, cmd, passDwords(server, tileBased, packet), kPassAllocations, kPassPatches);
    if (!space.ok()) return CORE_ERR_FAILED;
    Pass b{server, arg, st, space.pos(), renderPath, tileBased, packet};

    waitForEarlierUsers(b);
    swapInBlitRegisters(b);
    const uint32_t predicated = obeyPredicate(b);
    writeDebugAndCacheMode(b);

    // The template, filled in place.
    b.t = *b.p;
    std::memcpy(b.t, st.cmd, sizeof st.cmd);
    b.t[kWordDraw] = kDrawCommand | predicated;
    selectShaders(b);
    setVerticesAndSurfaces(b);
    writePerPassRegisters(b.t);
    syncInsideTemplate(b);
    placePendingPacket(b);

    fenceBehindDraw(b);
    keepClientFixedFunctionState(b);
    writeTail(b);

    // An own reservation is submitted at once.
    if (space.own()) {
        space.commit(true);
        hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    }
    if (server->options.BridgeTimeStamp) hwmDumpTimeStampList_v7q(server);
    return CORE_OK;
}

}  // extern "C"
