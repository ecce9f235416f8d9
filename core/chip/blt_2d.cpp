// The 2D engine's command sequences: surface copies, immediate-data copies,
// byte-range copies split into rectangles of linear surfaces, and buffer to
// image copies.
#include "core/chip/blt_2d.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/chip/checkerboard.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view_internal.h"
#include "core/chip/stm_small_state.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/server/server_v7q.h"

namespace {

// Patch-slot kinds of the 2D engine's address words.
constexpr uint32_t kSlotSrc = 1;
constexpr uint32_t kSlotDst = 2;
constexpr uint32_t kSlotFreed = 52;

// Register-write headers of the blocks; target 0 is the destination, target 1
// the source.
constexpr uint32_t kDstLayout = cmdRegWrite(hwreg::Rt_Addr, 3);
constexpr uint32_t kDstFormat = cmdRegWrite(hwreg::Rt_Fmt, 3);
constexpr uint32_t kSrcLayout = cmdRegWrite(hwreg::Rt_Addr.at(1), 3);
constexpr uint32_t kSrcFormat = cmdRegWrite(hwreg::Rt_Fmt.at(1), 3);
constexpr uint32_t kRastCtrl = cmdRegWrite(hwreg::Rast_Ctrl);
constexpr uint32_t kZsReqCtrl = cmdRegWrite(hwreg::Zs_Req_Ctrl);
constexpr uint32_t kFfCC = cmdRegWrite(hwreg::Ff_0xCC);
constexpr uint32_t kTasfeCtrl = cmdRegWrite(hwreg::Tasfe_Ctrl);
constexpr uint32_t kTasfeCtrlMisc = cmdRegWrite(hwreg::Tasfe_Ctrl_Misc);
constexpr uint32_t kResolutionCtrl = cmdRegWrite(hwreg::Resolution_Ctrl);
constexpr uint32_t kIuCtrlEx = cmdRegWriteMasked(hwreg::Iu_Ctrl_Ex);
constexpr uint32_t kFf05 = cmdRegWrite(hwreg::Ff_0x05);
constexpr uint32_t kFillRegs = cmdRegWrite(hwreg::Fill_Color, 3);
constexpr uint32_t kFfGlbCtrl = cmdRegWrite(hwreg::Ff_Glb_Ctrl);
static_assert(kDstLayout == 0x43006003 && kDstFormat == 0x4300c003 && kSrcLayout == 0x43006c03 &&
              kSrcFormat == 0x4300cc03 && kRastCtrl == 0x43012001 && kZsReqCtrl == 0x43012801 && kFfCC == 0x43033001 &&
              kTasfeCtrl == 0x42000001 && kTasfeCtrlMisc == 0x42000401 && kResolutionCtrl == 0x43001001 &&
              kIuCtrlEx == 0x43800602 && kFf05 == 0x43001401 && kFillRegs == 0x4302cc03 && kFfGlbCtrl == 0x43000001);

// Tile shapes of compressed surfaces by bits-per-pixel class.
struct Shape {
    uint32_t w, h;
};
constexpr std::array<Shape, 5> kTileShape = {{{16, 16}, {16, 8}, {8, 8}, {8, 4}, {4, 4}}};
constexpr std::array<Shape, 5> kLinearTileShape = {{{256, 1}, {128, 1}, {64, 1}, {32, 1}, {16, 1}}};

uint32_t bppClass(uint32_t bpp) {
    uint32_t g = 1, k = 0;
    while (g < bpp) g <<= 1, ++k;
    return k >= 3 ? std::min<uint32_t>(k - 3, 4) : 0;
}

uint32_t gpcCount(const CIL2Server_v7q* server) {
    uint32_t mask = 0;
    stmGetGpcUsedMask(server, &mask);
    const uint32_t n = uint32_t(__builtin_popcount(mask));
    return n ? n : 1;
}

uint32_t subAllocationIndex(const RM_SUBRESOURCEINFO_V7Q& s) {
    return (s.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
}

MM_ALLOCATION_V7Q* allocationOf(RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r->pAllocation || !r->pSubResourceInfo || sub >= r->SubResourceCount) return nullptr;
    const uint32_t i = subAllocationIndex(r->pSubResourceInfo[sub]);
    return i < std::max<uint32_t>(r->AllocationCount, 1) ? &r->pAllocation[i] : nullptr;
}

// Hardware resource type of render-target words, as the views write it.
uint32_t typeCode(const RM_RESOURCE_V7Q* r) { return rmview::hwResourceType(r, r->Dimension); }

uint32_t format2D(int32_t f) {
    return f >= 0 && uint32_t(f) < HSF_FORMAT_COUNT ? g_HwFormatTable[f].Format2D & 0x1FF : 0;
}

// The surface form describes a compressed resource as itself; everything
// else is addressed as a linear run of rows.
bool surfaceForm(const MM_ALLOCATION_V7Q* a) {
    const RM_RESOURCE_V7Q* r = a ? a->pResource : nullptr;
    if (!r || !a->desc.compressFormat || !r->HwCompressFormat) return false;
    if (rmGetHwSurfFormatbBlockCompressed_v7q(r->Format) || rmGetHwSurfFormatbASTC_v7q(r->Format)) return false;
    if (r->Dimension == RESOURCE_DIMENSION_BUFFER || (r->Usage & RM_USAGE_SHARED_LAYOUT)) return false;
    return !(r->Dimension == RESOURCE_DIMENSION_3D && !rmIsTiled(r));
}

void putAddress(CIL2Server_v7q* server, uint32_t* at, const MM_ALLOCATION_V7Q* a, uint64_t offset, uint32_t kind,
                bool write) {
    *at = uint32_t((a->desc.gpuAddress + offset) >> 8);
    if (server->pService && a->hAllocation) {
        CMARG_ADDALLOCATION arg{a->hAllocation, uint8_t(write ? CM_ALLOCATION_WRITE : 0), SlotBase[kind], kind,
                                offset, at};
        cmAddAllocation(server->pService, &arg);
    }
}

struct Layout {
    uint32_t reg25, reg26, format, size, control;
};

// Registers 24-26 and 48-50 (or their source twins) of one side.
Layout sideLayout(CIL2Server_v7q* server, uint32_t* addressWord, const MM_ALLOCATION_V7Q* a, uint32_t offset,
                  int32_t format, uint32_t width, uint32_t height, uint32_t sub, uint32_t slice, uint8_t flags,
                  bool dst, uint32_t kind) {
    Layout l{};
    const RM_RESOURCE_V7Q* r = a->pResource;
    const bool surface = surfaceForm(a);
    uint32_t type = 2;
    if (surface) {
        putAddress(server, addressWord, a, 0, kind, dst);
        const uint32_t mips = std::max<uint32_t>(r->MipLevels, 1);
        const bool volume = r->Dimension == RESOURCE_DIMENSION_3D;
        l.reg25 = ((volume ? r->Depth : r->ArraySize) & 0xFFF) | ((sub % mips) & 0xF) << 12 |
                  (r->HwCompressFormat & 0x3F) << 16;
        l.reg26 = 1 | ((volume ? slice : sub / mips) & 0x7FF) << 12;
        const bool border = r->bBorder & 1;
        width = border ? r->Pitch0InPixels : r->Width;
        height = border ? r->AlignedHeight0 : r->Height;
        type = typeCode(r);
        if (dst && type == 1 && rmIsTiled(r)) type = 2;
        if (mips > 1) l.control |= 1u << 19;
    } else {
        putAddress(server, addressWord, a, offset, kind, dst);
        l.reg25 = 1;
        l.reg26 = 1;
    }
    l.format = format2D(format) | (uint32_t(a->kernelWord) & 0x3FFFF) << 9;
    l.size = (width & 0x7FFF) | (height & 0x7FFF) << 15;
    l.control |= 1 | ((flags & RM_2D_FLAG_TILED) ? 2u : 0u) | ((flags & RM_2D_FLAG_NO_DECOMPRESS) ? 1u << 8 : 0u) |
                 (type & 0xF) << 20;
    if (r) {
        if (r->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) l.control |= 1u << 29;
        if (dst && (r->MiscFlags & RM_MISC_D_L2_CACHEABLE)) l.control |= 1u << 30;
    }
    if (dst) l.control |= 0xFu << 2;
    return l;
}

bool sameKernelAllocation(const RMARG_2DBLT_V7Q* a) {
    return a->pSrcAlloc && a->pDstAlloc && a->pSrcAlloc->hAllocation &&
           a->pSrcAlloc->hAllocation == a->pDstAlloc->hAllocation;
}

MM_ALLOCATION_V7Q* saveArea(CIL2Server_v7q* server) {
    if (rmTbrActive(server->renderPath)) return &server->pipeRegContext[2];
    return &server->pipeRegContext[server->pipeRegContextSelect ? 1 : 0];
}

// What stm2DSetCheckBoardAndTileSize chose for the copy.
struct Codes {
    uint32_t checkBoard = 0, tileSize = 0;
    bool tileApplies = false;
};

Codes chooseCodes(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a) {
    Codes c;
    STM_CHECKBOARD_V7Q cb{};
    cb.RtCount = 1;
    cb.pRtResource[0] = a->pDstAlloc ? a->pDstAlloc->pResource : nullptr;
    cb.RtFormat[0] = Hw_Surf_Format(a->dstFormat);
    cb.pCheckBoardCode = &c.checkBoard;
    cb.pTileSizeCode = &c.tileSize;
    c.tileApplies = stm2DSetCheckBoardAndTileSize(server, a->width, a->height, &cb) != 0;
    if (c.tileApplies && server->tileSizeForced) c.tileSize = server->options.TileSize;
    return c;
}

// The fixed-function pipe drains before the 2D engine takes over when the
// draws moved its state on since the last drain (or every time when asked).
void drainIfStateMoved(CIL2Server_v7q* server, uint32_t** pos) {
    if (server->fsState != server->fsStateSent || server->options.PerDrawFSdrain) {
        *(*pos)++ = RM_2D_DRAIN_WORD;
        server->fsStateSent = server->fsState;
    }
}

// The start every copy shares: the tile pass ends, the first word is kept,
// the client's 3D pipe registers are saved, the fixed-function pipe drains
// when its state moved on.
uint32_t* beginCopy(CIL2Server_v7q* server, uint32_t** pos, MM_ALLOCATION_V7Q* area) {
    if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, pos);
    uint32_t* first = *pos;
    *(*pos)++ = 0;
    rmiSave3DPipeRegContext(server, area, 0, pos);
    drainIfStateMoved(server, pos);
    return first;
}

void waitPrefix(CIL2Server_v7q* server, uint32_t** pos) {
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_PIPE, pos);
    if (server->subKind != CIL2_SUBKIND_OPENCL) {
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_BACK, pos);
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_OUTPUT, pos);
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_COMPUTE_PIPE, pos);
    }
}

void endCopy(CIL2Server_v7q* server, uint32_t** pos, MM_ALLOCATION_V7Q* area, uint32_t* first) {
    waitPrefix(server, pos);
    hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_DEPTH, pos, 0);
    hwmSendInternalFenceWaitPair_v7q(server, 0x01160008, pos);
    *(*pos)++ = HWM_CACHE_L2_FLUSH;
    *(*pos)++ = HWM_CACHE_L2_INVALIDATE;
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_L2, pos);
    *(*pos)++ = HWM_CACHE_UNIT10;
    *(*pos)++ = HWM_CACHE_UNIT20;
    rmiRestore3DPipeRegContext(server, area, 0, pos);
    if (server->pService) {
        CMARG_ADDALLOCATION free{nullptr, 0, SlotBase[kSlotFreed], kSlotFreed, CM_NO_OFFSET, *pos};
        cmFreeSlot(server->pService, &free);
    }
    *first = 0;
}

uint32_t tbrEndDwords(CIL2Server_v7q* server) { return rmInsertTBREndCmd_v7q(server, nullptr); }

uint32_t immediateLimit(const CIL2Server_v7q* server) {
    const uint32_t l = server->immDataLimit;
    return l >= 50 && l <= 1986 ? l - 50 : RM_2D_IMMEDIATE_MAX_DWORDS;
}

void syncFence(RM_RESOURCE_V7Q* r, uint32_t code, HWM_SYNC_FENCE_V7Q* f) {
    f->resource = r ? r->pSyncInfo : nullptr;
    f->code = code;
}

}  // namespace

extern "C" {

uint32_t rmiChooseBuf2dBltFormat(uint32_t bits) {
    switch (bits) {
    case 8: return RM_2D_FORMAT_8;
    case 16: return RM_2D_FORMAT_16;
    case 32: return RM_2D_FORMAT_32;
    default: return 0;
    }
}

void* rmiCreateAndLockAllocation(CIL2Server_v7q* server, uint32_t size, MM_ALLOCATION_V7Q* allocation) {
    if (!server || !allocation) return nullptr;
    *allocation = MM_ALLOCATION_V7Q{};
    MMARG_ALLOC_V7Q arg{};
    arg.size = size;
    arg.flagsA = 130;
    arg.flagsB = 1;
    arg.pool = 4;
    arg.usage = 1;
    arg.allocation = allocation;
    arg.range = MM_RANGE_NONE;
    if (coreFailed(mmAlloc_v7q(server, &arg)) || !allocation->hAllocation) return nullptr;
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    if (coreFailed(mmLock_v7q(server, &lock)) || !lock.cpuAddress) {
        mmFree_v7q(server, allocation);
        return nullptr;
    }
    return reinterpret_cast<void*>(uintptr_t(lock.cpuAddress));
}

void _2DBlt_SetSrcRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLT_REGSETTING_V7Q* b,
                           uint32_t* rect) {
    uint32_t* w = b->word;
    w[8] = kSrcLayout;
    const Layout l = sideLayout(server, &w[9], a->pSrcAlloc, a->srcOffset, a->srcFormat, a->srcWidth, a->srcHeight,
                                a->srcSubresource, a->srcSlice, a->srcFlags, false, kSlotSrc);
    w[10] = l.reg25;
    w[11] = l.reg26;
    w[12] = kSrcFormat;
    w[13] = l.format;
    w[14] = l.size;
    w[15] = l.control;
    if (rect) {
        rect[0] = uint32_t(a->srcX) | uint32_t(a->srcX + int32_t(a->width) - 1) << 16;
        rect[1] = uint32_t(a->srcY) | uint32_t(a->srcY + int32_t(a->height) - 1) << 16;
    }
}

void _2DBlt_SetDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLT_REGSETTING_V7Q* b,
                           uint32_t* dxdy) {
    uint32_t* w = b->word;
    w[0] = kDstLayout;
    const Layout l = sideLayout(server, &w[1], a->pDstAlloc, a->dstOffset, a->dstFormat, a->dstWidth, a->dstHeight,
                                a->dstSubresource, a->dstSlice, a->dstFlags, true, kSlotDst);
    w[2] = l.reg25;
    w[3] = l.reg26;
    w[4] = kDstFormat;
    w[5] = l.format;
    w[6] = l.size;
    w[7] = l.control | (sameKernelAllocation(a) ? 1u << 7 : 0u);
    if (dxdy) *dxdy = rm2dDxDy(a->dstX - a->srcX, a->dstY - a->srcY);
}

void _2DBltImm_SetSrcDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLTIMM_REGSETTING_V7Q* b,
                                 uint32_t* rect) {
    uint32_t* w = b->word;
    w[0] = kDstLayout;
    Layout l = sideLayout(server, &w[1], a->pDstAlloc, a->dstOffset, a->dstFormat, a->dstWidth, a->dstHeight,
                          a->dstSubresource, a->dstSlice, a->dstFlags, true, kSlotDst);
    w[2] = l.reg25;
    w[3] = l.reg26;
    w[4] = kDstFormat;
    w[5] = l.format;
    w[6] = l.size;
    l.control &= ~3u;
    w[7] = l.control | ((a->dstFlags & RM_2D_FLAG_TILED) ? 3u : 1u);
    w[8] = kSrcLayout;
    w[12] = kSrcFormat;
    w[13] = format2D(a->srcFormat);
    if (rect) {
        rect[0] = uint32_t(a->dstX) | uint32_t(a->dstX + int32_t(a->width) - 1) << 16;
        rect[1] = uint32_t(a->dstY) | uint32_t(a->dstY + int32_t(a->height) - 1) << 16;
    }
}

CORE_STATUS rmi2DCopy_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* a, uint32_t** cmd) {
    if (!server || !a || !a->pSrcAlloc || !a->pDstAlloc) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, cmd, RM_2D_COPY_DWORDS + tbrEndDwords(server), 3, 26);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** pos = space.pos();
    MM_ALLOCATION_V7Q* area = saveArea(server);
    const Codes codes = chooseCodes(server, a);
    uint32_t* first = beginCopy(server, pos, area);

    const RM_RESOURCE_V7Q* dstRes = a->pDstAlloc->pResource;
    const int32_t dx = a->dstX - a->srcX, dy = a->dstY - a->srcY;
    const bool sameSurface = a->srcSubresource == a->dstSubresource && a->srcSlice == a->dstSlice &&
                             a->pSrcAlloc->pResource && a->pSrcAlloc->pResource == dstRes;
    bool ordered = sameSurface && uint32_t(std::abs(dx)) < a->width && uint32_t(std::abs(dy)) < a->height;
    if (sameSurface && dstRes && dstRes->HwCompressFormat) {
        const uint32_t k = bppClass(a->dstBitsPerPixel);
        const Shape s = (dstRes->Flags & RM_FLAG_HW_LINEAR_PITCH) ? kLinearTileShape[k] : kTileShape[k];
        if (uint32_t(std::abs(dx)) % s.w || uint32_t(std::abs(dy)) % s.h) ordered = true;
    }

    if (gpcCount(server) != 1) {
        const uint32_t mode = ordered ? 0 : 1;
        bool sync = mode != server->gpc2DMode;
        server->gpc2DMode = mode;
        if (codes.tileApplies && codes.tileSize != server->tbr.lastTileCodeSent) {
            server->tbr.lastTileCodeSent = codes.tileSize;
            server->last2DCheckBoardCode = codes.checkBoard;
            sync = true;
        } else if (codes.checkBoard != server->last2DCheckBoardCode) {
            server->last2DCheckBoardCode = codes.checkBoard;
            sync = true;
        }
        if (sync) hwmMultiGPCSync(server, pos);
    }

    auto* block = reinterpret_cast<RM_2DBLT_REGSETTING_V7Q*>(*pos);
    std::memset(block, 0, sizeof *block);
    *pos += 39;
    uint32_t rect[2], dxdy = 0;
    _2DBlt_SetSrcRegister(server, a, block, rect);
    _2DBlt_SetDstRegister(server, a, block, &dxdy);
    uint32_t* w = block->word;
    w[16] = kRastCtrl;
    w[17] = (codes.checkBoard & 0xF) << 1;
    w[18] = kZsReqCtrl;
    w[19] = a->fill ? 1u << 28 : 0;
    w[20] = kFfCC;
    w[22] = kTasfeCtrl;
    if (codes.tileApplies) {
        w[24] = kTasfeCtrlMisc;
        w[25] = (codes.tileSize & 0xF) << 9;
        w[37] = kFfGlbCtrl;
        w[38] = (codes.tileSize & 0xF) << 2;
    }
    w[26] = kResolutionCtrl;
    w[28] = kIuCtrlEx;
    w[30] = 1;
    w[31] = kFf05;
    w[32] = (sameKernelAllocation(a) ? 1u : 0u) | (a->fill ? 1u << 12 : 0u);
    if (a->fill) {
        w[33] = kFillRegs;
        w[36] = a->fillColor;
    }

    *(*pos)++ = RM_2D_COPY_WORD | (server->predicationEnabled ? RM_2D_PREDICATE_BIT : 0) |
                (ordered ? RM_2D_ORDERED_BIT : 0);
    *(*pos)++ = rect[0];
    *(*pos)++ = rect[1];
    *(*pos)++ = dxdy;
    endCopy(server, pos, area, first);
    space.commit();
    return CORE_OK;
}

CORE_STATUS rmiCopyImm_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* a, uint32_t** cmd) {
    if (!server || !a || !a->pDstAlloc) return CORE_ERR_FAILED;
    if (a->width == 0 || a->height == 0) return CORE_OK;
    if (a->srcBitsPerPixel >= 128 || !a->pSrcData) return CORE_ERR_FAILED;
    const uint64_t rowBytes = uint64_t(a->width) * a->srcBitsPerPixel / 8;
    const uint64_t dataBytes = rowBytes * a->height;
    const uint64_t d = (dataBytes + 3) / 4;
    if (d > immediateLimit(server)) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, cmd, uint32_t(d) + RM_2D_IMM_DWORDS + tbrEndDwords(server), 2, 24);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** pos = space.pos();
    MM_ALLOCATION_V7Q* area = saveArea(server);
    const Codes codes = chooseCodes(server, a);
    uint32_t* first = beginCopy(server, pos, area);

    if (gpcCount(server) != 1) {
        bool sync = server->gpc2DMode != 0;
        server->gpc2DMode = 0;
        if (codes.tileApplies && codes.tileSize != server->tbr.lastTileCodeSent) {
            server->tbr.lastTileCodeSent = codes.tileSize;
            sync = true;
        }
        if (codes.checkBoard != server->last2DCheckBoardCode) {
            server->last2DCheckBoardCode = codes.checkBoard;
            sync = true;
        }
        if (sync) hwmMultiGPCSync(server, pos);
    }

    auto* block = reinterpret_cast<RM_2DBLTIMM_REGSETTING_V7Q*>(*pos);
    std::memset(block, 0, sizeof *block);
    *pos += 31;
    uint32_t rect[2];
    _2DBltImm_SetSrcDstRegister(server, a, block, rect);
    uint32_t* w = block->word;
    w[16] = kRastCtrl;
    w[17] = (codes.checkBoard & 0xF) << 1;
    w[18] = kFfCC;
    w[20] = kTasfeCtrl;
    if (codes.tileApplies) {
        w[22] = kTasfeCtrlMisc;
        w[23] = (codes.tileSize & 0xF) << 9;
        w[29] = kFfGlbCtrl;
        w[30] = (codes.tileSize & 0xF) << 2;
    }
    w[24] = kResolutionCtrl;
    w[26] = kIuCtrlEx;
    w[28] = 1;

    *(*pos)++ = RM_2D_IMMEDIATE_WORD | (server->predicationEnabled ? RM_2D_PREDICATE_BIT : 0) | uint32_t(2 + d);
    *(*pos)++ = rect[0];
    *(*pos)++ = rect[1];
    uint8_t* data = reinterpret_cast<uint8_t*>(*pos);
    if (a->srcOffset == rowBytes) {
        std::memcpy(data, a->pSrcData, dataBytes);
    } else {
        for (uint32_t r = 0; r < a->height; ++r)
            std::memcpy(data + r * rowBytes, a->pSrcData + uint64_t(r) * a->srcOffset, rowBytes);
    }
    std::memset(data + dataBytes, 0, d * 4 - dataBytes);
    *pos += d;
    endCopy(server, pos, area, first);
    space.commit();
    return CORE_OK;
}

CORE_STATUS rmi2dBltInternal_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* a, uint32_t** cmd) {
    if (!server || !a) return CORE_ERR_FAILED;
    const bool immediate = a->srcFlags & RM_2D_FLAG_IMMEDIATE;
    RM_RESOURCE_V7Q* owner = a->pSrcAlloc ? a->pSrcAlloc->pResource : nullptr;
    bool stageNow = false;
    if (immediate) {
        if (rmiCopyImm_v7q(server, a, cmd) == CORE_OK) return CORE_OK;
    } else if (a->pSrcAlloc) {
        // The engine reads linear rows only on 256-byte pitches.
        stageNow = !(a->srcFlags & RM_2D_FLAG_TILED) && owner && owner->pSubResourceInfo &&
                   owner->pSubResourceInfo[0].RowPitch % 256 != 0;
        if (!stageNow && rmi2DCopy_v7q(server, a, cmd) == CORE_OK) return CORE_OK;
    } else {
        return CORE_ERR_FAILED;
    }

    // Staging: the rows go into an allocation of 256-byte rows first.
    const uint8_t* src = nullptr;
    uint64_t pitch = 0;
    bool locked = false;
    RMARG_LOCK_V7Q lock{};
    uint64_t address = 0;
    if (owner && !immediate) {
        lock.pResource = owner;
        lock.SubResource = a->srcSubresource;
        lock.AccessFlags = RM_LOCK_READ_ONLY;
        lock.ModeFlags = uint8_t(((owner->MiscFlags & RM_MISC_CPU_VISIBLE) ? RM_LOCK_MODE_DIRECT : 0) |
                                 ((owner->Flags & RM_FLAG_MULTISAMPLE) ? RM_LOCK_MODE_NO_PIXEL_PLANE : 0));
        lock.pAddress = &address;
        if (coreFailed(rmLock_v7q(server, &lock)) || !address || a->srcSubresource >= owner->SubResourceCount)
            return CORE_ERR_FAILED;
        locked = true;
        const RM_SUBRESOURCEINFO_V7Q& s = owner->pSubResourceInfo[a->srcSubresource];
        pitch = s.RowPitch;
        src = reinterpret_cast<const uint8_t*>(uintptr_t(address)) + (a->srcOffset - s.pSliceInfo[0].SliceOffset) +
              uint64_t(a->srcX) * a->srcBitsPerPixel / 8 + uint64_t(a->srcY) * pitch;
    } else if (immediate && a->pSrcData) {
        src = a->pSrcData;
        pitch = a->srcOffset;
    }
    const auto unlock = [&] {
        if (!locked) return;
        RMARG_UNLOCK_V7Q u{owner, a->srcSubresource, RM_LOCK_READ_ONLY, lock.ModeFlags, 0};
        rmUnlock_v7q(server, &u);
    };
    if (!src) {
        unlock();
        return CORE_ERR_FAILED;
    }
    const uint64_t rowBytes = uint64_t(a->width) * a->srcBitsPerPixel / 8;
    const uint64_t p = ((uint64_t(a->width) * a->srcBitsPerPixel + 7) / 8 + 255) & ~uint64_t(255);
    MM_ALLOCATION_V7Q staging{};
    auto* dst = static_cast<uint8_t*>(rmiCreateAndLockAllocation(server, uint32_t(p * a->height), &staging));
    if (!dst) {
        unlock();
        return CORE_ERR_FAILED;
    }
    for (uint32_t r = 0; r < a->height; ++r) std::memcpy(dst + r * p, src + r * pitch, rowBytes);
    unlock();
    RMARG_2DBLT_V7Q staged = *a;
    staged.pSrcAlloc = &staging;
    staged.pSrcData = nullptr;
    staged.srcOffset = 0;
    staged.srcFlags = uint8_t(a->srcFlags & ~(RM_2D_FLAG_IMMEDIATE | RM_2D_FLAG_TILED));
    staged.srcX = staged.srcY = 0;
    staged.srcWidth = uint32_t(p * 8 / std::max<uint32_t>(a->srcBitsPerPixel, 1));
    staged.srcHeight = a->height;
    __SvcAllocation* h = staging.hAllocation;
    MMARG_UNLOCK un{1, &h};
    mmUnlock_v7q(server, &un);
    const CORE_STATUS copied = rmi2DCopy_v7q(server, &staged, cmd);
    const CORE_STATUS freed = mmFree_v7q(server, &staging);
    return coreFailed(copied) ? copied : freed;
}

CORE_STATUS rmi2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    if (arg->srcSubresource >= src->SubResourceCount || arg->dstSubresource >= dst->SubResourceCount ||
        !src->pSubResourceInfo || !dst->pSubResourceInfo)
        return CORE_ERR_FAILED;
    const bool srcSystem = src->Pool == RM_POOL_SYSTEM;
    HWM_SYNC_FENCE_V7Q srcSync{}, dstSync{};
    syncFence(src, RM_BLT_SYNC_SRC_READ, &srcSync);
    syncFence(dst, RM_BLT_SYNC_DST_WRITE, &dstSync);
    if (!srcSystem) hwmUpdateInternalWait_v7q(server, &srcSync);
    hwmUpdateAndSendInternalWait_v7q(server, &dstSync, cmd);

    const RM_SUBRESOURCEINFO_V7Q& ss = src->pSubResourceInfo[arg->srcSubresource];
    const RM_SUBRESOURCEINFO_V7Q& ds = dst->pSubResourceInfo[arg->dstSubresource];
    RMARG_2DBLT_V7Q a{};
    a.srcX = arg->srcBox.left;
    a.srcY = arg->srcBox.top;
    a.dstX = arg->dstBox.left;
    a.dstY = arg->dstBox.top;
    a.width = uint32_t(arg->srcBox.right - arg->srcBox.left);
    a.height = uint32_t(arg->srcBox.bottom - arg->srcBox.top);
    a.srcBitsPerPixel = src->BitCount;
    a.dstBitsPerPixel = dst->BitCount;
    a.srcFormat = int32_t((arg->copyMode & RM_BLT_COPY_ALLOW_REINTERPRET) ? dst->Format : src->Format);
    a.dstFormat = int32_t(dst->Format);
    a.srcSubresource = arg->srcSubresource;
    a.dstSubresource = arg->dstSubresource;
    const auto flagsOf = [](const RM_RESOURCE_V7Q* r) {
        return uint8_t((rmIsTiled(r) ? RM_2D_FLAG_TILED : 0) |
                       (r->Dimension == RESOURCE_DIMENSION_2D ? RM_2D_FLAG_DIM_2D : 0) |
                       (r->Dimension == RESOURCE_DIMENSION_3D ? RM_2D_FLAG_DIM_3D : 0));
    };
    a.srcFlags = flagsOf(src);
    a.dstFlags = flagsOf(dst);
    if (!dst->HwCompressFormat || (arg->sampleFlags & RM_BLT_SAMPLE_COMPRESS_RESOLVE)) {
        a.dstFlags |= RM_2D_FLAG_NO_DECOMPRESS;
        if (src == dst) a.srcFlags |= RM_2D_FLAG_NO_DECOMPRESS;
    }
    a.fill = (arg->copyMode & RM_BLT_COPY_FILL) ? 1 : 0;
    a.fillColor = arg->fillColor;
    const auto pitchRows = [](const RM_RESOURCE_V7Q* r) {
        return (r->Flags & RM_FLAG_HW_LINEAR_PITCH) || r->Dimension == RESOURCE_DIMENSION_2D ||
               r->Dimension == RESOURCE_DIMENSION_3D || r->MipLevels > 1;
    };
    const bool srcPitch = pitchRows(src) || srcSystem;
    const bool dstPitch = pitchRows(dst) && dst->Pool != RM_POOL_SYSTEM;
    a.srcWidth = srcPitch ? ss.PitchInPixels : ss.Width;
    a.srcHeight = srcPitch ? ss.AlignedHeight : ss.Height;
    a.dstWidth = dstPitch ? ds.PitchInPixels : ds.Width;
    a.dstHeight = dstPitch ? ds.AlignedHeight : ds.Height;

    CORE_STATUS result = CORE_OK;
    const int32_t srcFront = arg->srcBox.front, srcBack = arg->srcBox.back;
    for (int32_t s = srcBack - 1; s >= srcFront; --s) {
        const int32_t d = (arg->dstBox.back - 1) - (srcBack - 1 - s);
        const uint32_t srcSlice = ss.SliceCount > 1 ? uint32_t(s) : 0;
        const uint32_t dstSlice = ds.SliceCount > 1 ? uint32_t(d) : 0;
        if (s < 0 || d < 0 || (ss.SliceCount > 1 && srcSlice >= ss.SliceCount) ||
            (ds.SliceCount > 1 && dstSlice >= ds.SliceCount))
            return CORE_ERR_FAILED;
        if (srcSystem) {
            const uint8_t* base = reinterpret_cast<const uint8_t*>(uintptr_t(ss.pSliceInfo[srcSlice].SliceCpuAddress));
            if (!base) return CORE_ERR_FAILED;
            a.pSrcAlloc = nullptr;
            a.pSrcData = base + uint64_t(arg->srcBox.left) * src->BitCount / 8 + uint64_t(arg->srcBox.top) * ss.RowPitch;
            a.srcOffset = ss.RowPitch;
            a.srcX = a.srcY = 0;
            a.srcFlags |= RM_2D_FLAG_IMMEDIATE;
        } else {
            a.pSrcAlloc = allocationOf(src, arg->srcSubresource);
            a.srcOffset = src->Dimension == RESOURCE_DIMENSION_BUFFER && dst->Dimension == RESOURCE_DIMENSION_3D
                              ? uint32_t(s) * ss.SlicePitch
                              : ss.pSliceInfo[srcSlice].SliceOffset;
            a.srcSlice = uint32_t(s);
        }
        a.pDstAlloc = allocationOf(dst, arg->dstSubresource);
        a.dstOffset = dst->Dimension == RESOURCE_DIMENSION_BUFFER && src->Dimension == RESOURCE_DIMENSION_3D
                          ? uint32_t(d) * ds.SlicePitch
                          : ds.pSliceInfo[dstSlice].SliceOffset;
        a.dstSlice = uint32_t(d);
        if (!a.pDstAlloc || (!srcSystem && !a.pSrcAlloc)) return CORE_ERR_FAILED;
        result = rmi2dBltInternal_v7q(server, &a, cmd);
        if (coreFailed(result)) return result;
    }
    if (!srcSystem) hwmUpdateInternalFence_v7q(server, &srcSync);
    hwmUpdateInternalFence_v7q(server, &dstSync);
    uint32_t mask = srcSync.requestMask | dstSync.requestMask;
    hwmSendInternalFenceReq_v7q(server, &mask, cmd);
    if (server->pService) cmAddSplitPoint(server->pService, 0);
    if (!cmd) hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    return result;
}

CORE_STATUS rmiBuf2dBltSameShape_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* a, uint32_t startByte,
                                     uint32_t byteCount, uint32_t** cmd) {
    if (!server || !a) return CORE_ERR_FAILED;
    const bool immediate = a->srcFlags & RM_2D_FLAG_IMMEDIATE;
    const uint32_t e = std::max<uint32_t>(a->dstBitsPerPixel / 8, 1);
    HwmCmdSpace space(server, cmd, immediate ? (byteCount + 3) / 4 + 1023 : 1050, 9, 75);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** pos = space.pos();
    a->srcWidth = a->dstWidth = a->srcHeight = a->dstHeight = RM_2D_BUFFER_ROW;
    const uint64_t rowBytes = uint64_t(RM_2D_BUFFER_ROW) * e;
    uint64_t left = byteCount / e;
    const auto copy = [&](uint32_t x, uint32_t w, uint32_t h) {
        a->srcX = a->dstX = int32_t(x);
        a->srcY = a->dstY = 0;
        a->width = w;
        a->height = h;
        if (immediate) {
            // Immediate rows are packed: the pitch is the rectangle's row.
            a->srcOffset = w * e;
            return rmiCopyImm_v7q(server, a, pos);
        }
        return rmi2DCopy_v7q(server, a, pos);
    };
    const auto advance = [&](uint64_t bytes) {
        a->dstOffset += uint32_t(bytes);
        if (immediate)
            a->pSrcData += bytes;
        else
            a->srcOffset += uint32_t(bytes);
    };
    CORE_STATUS result = CORE_OK;
    const uint32_t first = startByte / e;
    if (first > 0 && left > 0) {
        const uint32_t w = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - first));
        result = copy(first, w, 1);
        left -= w;
        if (coreFailed(result) || left == 0) {
            space.commit();
            return result;
        }
        // The next row starts at the row after this one.
        a->dstOffset += uint32_t(rowBytes);
        if (immediate)
            a->pSrcData += uint64_t(w) * e;
        else
            a->srcOffset += uint32_t(rowBytes);
    }
    while (left > 0) {
        const uint64_t fullRows = left / RM_2D_BUFFER_ROW;
        if (fullRows > 0) {
            const uint32_t h = uint32_t(std::min<uint64_t>(fullRows, RM_2D_BUFFER_ROW));
            result = copy(0, RM_2D_BUFFER_ROW, h);
            if (coreFailed(result)) break;
            left -= uint64_t(h) * RM_2D_BUFFER_ROW;
            advance(uint64_t(h) * rowBytes);
            continue;
        }
        result = copy(0, uint32_t(left), 1);
        left = 0;
    }
    space.commit();
    return result;
}

CORE_STATUS rmiBuf2dBltImmData_v7q(CIL2Server_v7q* server, RMARG_BUF2DBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pDstAlloc || !arg->pSrcData) return CORE_ERR_FAILED;
    if (arg->size == 0) return CORE_OK;
    const uint32_t low = arg->dstOffset & 0xFF;
    const uint32_t base = arg->dstOffset - low;
    const uint32_t bits = ((arg->size | low) & 1) ? 8 : ((arg->size | low) & 2) ? 16 : 32;
    RMARG_2DBLT_V7Q a{};
    a.pDstAlloc = arg->pDstAlloc;
    a.dstOffset = base;
    a.srcBitsPerPixel = a.dstBitsPerPixel = bits;
    a.srcFormat = a.dstFormat = int32_t(rmiChooseBuf2dBltFormat(bits));
    const uint64_t words = (arg->size + 3) / 4;
    const uint32_t quarter = server->immDataLimit / 4;
    const uint32_t limit = quarter < 150 ? RM_2D_IMMEDIATE_MAX_DWORDS
                                         : std::min<uint32_t>(quarter - 150, RM_2D_IMMEDIATE_MAX_DWORDS);
    if (arg->chunked) {
        CORE_STATUS result = CORE_OK;
        for (uint64_t done = 0; done < arg->size; done += RM_2D_IMMEDIATE_PIECE) {
            const uint32_t piece = uint32_t(std::min<uint64_t>(RM_2D_IMMEDIATE_PIECE, arg->size - done));
            RMARG_BUF2DBLT_V7Q part = *arg;
            part.pSrcData = arg->pSrcData + done;
            part.dstOffset = arg->dstOffset + uint32_t(done);
            part.size = piece;
            part.chunked = 0;
            result = rmiBuf2dBltImmData_v7q(server, &part, cmd);
            if (coreFailed(result)) return result;
        }
        return result;
    }
    if (words > limit) {
        MM_ALLOCATION_V7Q staging{};
        auto* p = static_cast<uint8_t*>(rmiCreateAndLockAllocation(server, uint32_t(low + arg->size), &staging));
        if (!p) return CORE_ERR_FAILED;
        std::memcpy(p + low, arg->pSrcData, arg->size);
        __SvcAllocation* h = staging.hAllocation;
        MMARG_UNLOCK un{1, &h};
        mmUnlock_v7q(server, &un);
        a.pSrcAlloc = &staging;
        a.srcOffset = 0;
        const CORE_STATUS copied = rmiBuf2dBltSameShape_v7q(server, &a, low, uint32_t(arg->size), cmd);
        const CORE_STATUS freed = mmFree_v7q(server, &staging);
        return coreFailed(copied) ? copied : freed;
    }
    a.srcFlags = RM_2D_FLAG_IMMEDIATE;
    a.pSrcData = arg->pSrcData;
    return rmiBuf2dBltSameShape_v7q(server, &a, low, uint32_t(arg->size), cmd);
}

CORE_STATUS rmiBuf2dBltInternal_v7q(CIL2Server_v7q* server, RMARG_BUF2DBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg) return CORE_ERR_FAILED;
    if (arg->flags & RM_2D_FLAG_IMMEDIATE) return rmiBuf2dBltImmData_v7q(server, arg, cmd);
    if (!arg->pSrcAlloc || !arg->pDstAlloc) return CORE_ERR_FAILED;
    if (arg->size == 0) return CORE_OK;
    // Positions: a 256-byte aligned base and an x offset of the low 8 bits.
    struct Piece {
        uint32_t srcBase, dstBase, srcX, dstX;  // bytes
        uint64_t size;
        uint32_t bits;
    };
    const auto piece = [&](uint32_t srcByte, uint32_t dstByte, uint64_t size, uint32_t bits) {
        return Piece{srcByte & ~0xFFu, dstByte & ~0xFFu, srcByte & 0xFF, dstByte & 0xFF, size, bits};
    };
    const uint32_t c = arg->dstOffset & 0xFF, d = arg->srcOffset & 0xFF;
    const uint64_t n = arg->size;
    Piece pieces[3];
    uint32_t count = 0;
    if (((c ^ d) % 4) == 0 && n > RM_2D_BUFFER_ROW) {
        // Bytes up to the destination's next dword, and past its last one.
        const uint64_t head = (d % 4) ? std::min<uint64_t>(n, (4 - c % 4) % 4) : 0;
        const uint64_t tail = std::min<uint64_t>((c + n) % 4, n - head);
        if (head) pieces[count++] = piece(arg->srcOffset, arg->dstOffset, head, 8);
        if (tail)
            pieces[count++] = piece(uint32_t(arg->srcOffset + n - tail), uint32_t(arg->dstOffset + n - tail), tail, 8);
        pieces[count++] = piece(uint32_t(arg->srcOffset + head), uint32_t(arg->dstOffset + head), n - head - tail, 32);
    } else {
        pieces[count++] = piece(arg->srcOffset, arg->dstOffset, n, 8);
    }

    CORE_STATUS result = CORE_OK;
    for (uint32_t i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        if (p.size == 0) continue;
        const uint32_t e = p.bits / 8;
        RMARG_2DBLT_V7Q a{};
        a.pSrcAlloc = arg->pSrcAlloc;
        a.pDstAlloc = arg->pDstAlloc;
        a.srcOffset = p.srcBase;
        a.dstOffset = p.dstBase;
        a.srcBitsPerPixel = a.dstBitsPerPixel = p.bits;
        a.srcFormat = a.dstFormat = int32_t(rmiChooseBuf2dBltFormat(p.bits));
        a.srcWidth = a.dstWidth = a.srcHeight = a.dstHeight = RM_2D_BUFFER_ROW;
        if (p.srcX == p.dstX) {
            result = rmiBuf2dBltSameShape_v7q(server, &a, p.srcX, uint32_t(p.size), cmd);
            if (coreFailed(result)) return result;
            continue;
        }
        uint64_t left = p.size / e;
        uint32_t l = p.dstX / e, m = p.srcX / e;
        const uint64_t rowBytes = uint64_t(RM_2D_BUFFER_ROW) * e;
        const auto copy = [&](uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t w, uint32_t h) {
            a.srcX = int32_t(sx);
            a.srcY = int32_t(sy);
            a.dstX = int32_t(dx);
            a.dstY = int32_t(dy);
            a.width = w;
            a.height = h;
            const CORE_STATUS st = rmi2dBltInternal_v7q(server, &a, cmd);
            left -= uint64_t(w) * h;
            return st;
        };
        if (l < m) {
            const uint32_t w = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - m));
            result = copy(m, 0, l, 0, w, 1);
            if (coreFailed(result) || left == 0) {
                if (coreFailed(result)) return result;
                continue;
            }
            a.srcOffset += uint32_t(rowBytes);
            l += w;
        } else if (m > 0 && m < l) {
            const uint32_t w1 = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - l));
            result = copy(m, 0, l, 0, w1, 1);
            if (coreFailed(result)) return result;
            if (left == 0) continue;
            a.dstOffset += uint32_t(rowBytes);
            const uint32_t w2 = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - m - w1));
            result = copy(m + w1, 0, 0, 0, w2, 1);
            if (coreFailed(result)) return result;
            if (left == 0) continue;
            a.srcOffset += uint32_t(rowBytes);
            l = w2;
        }
        // The source now starts a row; whole source rows land across two
        // destination rows. Bands of 16384 rows keep every rectangle inside
        // the surfaces.
        while (left > 0) {
            const uint64_t bandElements = std::min<uint64_t>(left, uint64_t(RM_2D_BUFFER_ROW - 1) * RM_2D_BUFFER_ROW);
            const uint32_t u = uint32_t((bandElements + RM_2D_BUFFER_ROW - 1) / RM_2D_BUFFER_ROW);
            const uint32_t r = uint32_t(bandElements - uint64_t(RM_2D_BUFFER_ROW) * (u - 1));
            const uint32_t t = RM_2D_BUFFER_ROW - l;
            const uint32_t w = std::min(r, t);
            const uint64_t target = left - bandElements;
            result = copy(0, 0, l, 0, w, u);
            if (coreFailed(result)) return result;
            if (left > target) {
                if (w == t) {
                    result = copy(t, 0, 0, 1, uint32_t(std::min<uint64_t>(left - target, l)), std::max(u - 1, 1u));
                    if (coreFailed(result)) return result;
                    if (left > target) result = copy(t, u - 1, 0, u, uint32_t(left - target), 1);
                } else {
                    if (u > 1) result = copy(t, 0, 0, 1, uint32_t(std::min<uint64_t>(left - target, l)), u - 1);
                    if (coreFailed(result)) return result;
                    if (left > target && u > 1)
                        result = copy(r, 0, l + r, 0, uint32_t(std::min<uint64_t>(left - target, t - r)), u - 1);
                }
                if (coreFailed(result)) return result;
            }
            a.srcOffset += uint32_t(uint64_t(u) * rowBytes);
            a.dstOffset += uint32_t(uint64_t(u) * rowBytes);
        }
    }
    return result;
}

CORE_STATUS rmiBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    const bool srcSystem = src->Pool == RM_POOL_SYSTEM;
    // Neither range may reach past its buffer.
    if (uint64_t(arg->srcOffset) + arg->size > src->Width || uint64_t(arg->dstOffset) + arg->size > dst->Width)
        return CORE_ERR_FAILED;
    HWM_SYNC_FENCE_V7Q srcSync{}, dstSync{};
    syncFence(src, RM_BLT_SYNC_SRC_READ, &srcSync);
    syncFence(dst, RM_BLT_SYNC_DST_WRITE, &dstSync);
    RMARG_BUF2DBLT_V7Q b{};
    b.srcOffset = arg->srcOffset;
    b.dstOffset = arg->dstOffset;
    b.size = arg->size;
    b.chunked = arg->force2D;
    const bool planes = hwFormatIsTwoPlane(dst->Format);
    b.pDstAlloc = planes ? allocationOf(dst, arg->dstSubresource) : allocationOf(dst, 0);
    if (srcSystem) {
        hwmUpdateAndSendInternalWait_v7q(server, &dstSync, cmd);
        if (!src->pSubResourceInfo || !src->pSubResourceInfo[0].pSliceInfo) return CORE_ERR_FAILED;
        b.flags = RM_2D_FLAG_IMMEDIATE;
        b.pSrcData = reinterpret_cast<const uint8_t*>(uintptr_t(src->pSubResourceInfo[0].pSliceInfo[0].SliceCpuAddress));
        if (!b.pSrcData) return CORE_ERR_FAILED;
        b.pSrcData += arg->srcOffset;
    } else {
        hwmUpdateInternalWait_v7q(server, &srcSync);
        hwmUpdateAndSendInternalWait_v7q(server, &dstSync, cmd);
        b.pSrcAlloc = hwFormatIsTwoPlane(src->Format) ? allocationOf(src, arg->srcSubresource)
                                                                           : allocationOf(src, 0);
    }
    if (!b.pDstAlloc || (!srcSystem && !b.pSrcAlloc)) return CORE_ERR_FAILED;
    const CORE_STATUS result = rmiBuf2dBltInternal_v7q(server, &b, cmd);
    if (!srcSystem) hwmUpdateInternalFence_v7q(server, &srcSync);
    hwmUpdateInternalFence_v7q(server, &dstSync);
    uint32_t mask = srcSync.requestMask | dstSync.requestMask;
    hwmSendInternalFenceReq_v7q(server, &mask, cmd);
    if (server->pService) cmAddSplitPoint(server->pService, 0);
    if (!cmd) hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    return result;
}

CORE_STATUS rmBltImageToBuffer(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd) {
    (void)server, (void)arg, (void)cmd;
    return CORE_OK;
}

}  // extern "C"

extern "C" CORE_STATUS rmBltBufferToImage(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pDst) return CORE_OK;
    RM_RESOURCE_V7Q* buf = arg->pSrc;
    RM_RESOURCE_V7Q* img = arg->pDst;
    if (!buf || !arg->pBox || !buf->pAllocation || !img->pAllocation || !buf->pSubResourceInfo ||
        !img->pSubResourceInfo)
        return CORE_ERR_FAILED;
    const uint32_t e = img->Format == HSF_S8_UINT_D32_FLOAT ? 4 : BitCountTable[img->Format] / 8;
    const uint32_t mips = std::max<uint32_t>(img->MipLevels, 1);
    const uint32_t sub = arg->mipLevel + arg->arraySlice * mips;
    if (sub >= img->SubResourceCount || e == 0) return CORE_ERR_FAILED;
    CIL2_BOX& box = *arg->pBox;
    if (rmIsBlockCompressResource_v7q(img)) rmBltBoxToBlocks(img, sub, &box);
    if (img->Flags & RM_FLAG_YUY2) box.left &= ~1, box.right = (box.right + 1) & ~1;
    const RM_SUBRESOURCEINFO_V7Q& is = img->pSubResourceInfo[sub];
    if (box.left < 0 || box.top < 0 || box.front < 0 || box.right <= box.left || box.bottom <= box.top ||
        box.back <= box.front || uint32_t(box.right) > is.Width || uint32_t(box.bottom) > is.Height)
        return CORE_ERR_FAILED;
    const uint32_t width = uint32_t(box.right - box.left), rows = uint32_t(box.bottom - box.top);
    const uint32_t slices = uint32_t(box.back - box.front);
    // The buffer must hold every row the copy reads.
    const uint64_t bufferBase = uint64_t(arg->srcOffset) + buf->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
    if (uint64_t(arg->srcOffset) + uint64_t(width) * rows * slices * e > buf->Width) return CORE_ERR_FAILED;
    const bool volume = img->Dimension == RESOURCE_DIMENSION_3D;
    if (volume ? uint32_t(box.back) > std::max<uint32_t>(is.SliceCount, 1) : slices != 1) return CORE_ERR_FAILED;

    HwmCmdSpace space(server, cmd, rows * slices * 8 + 1106 + tbrEndDwords(server), 2, 24);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** pos = space.pos();
    MM_ALLOCATION_V7Q* area = saveArea(server);
    if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, pos);
    uint32_t* first = *pos;
    *(*pos)++ = 0;
    for (RM_RESOURCE_V7Q* r : {buf, img})
        if (r->Pool != RM_POOL_SYSTEM) rmResourceCacheUsageSwitch_KeepUsage_New(server, r, RM_CACHE_USAGE_BLT, 0, 0, pos);
    RM_USAGE_SWITCH_LISTS_V7Q& kept = server->usageSwitch[RM_USAGE_SWITCH_KEPT];
    RM_RESOURCE_LIST_V7Q* lists[RM_CACHE_LISTS] = {&kept.ffc[0], &kept.ffc[1], &kept.ffc[2], &kept.l2FlushInvalidate,
                                                   &kept.l2FlushOnly};
    CACHE_HANDLELIST handles{};
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) handles.list[i] = {lists[i]->resource, lists[i]->count};
    rmHandleCacheBeforeDraw(server, pos, &handles);
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) lists[i]->count = handles.list[i].count;

    MM_ALLOCATION_V7Q* imgAlloc = allocationOf(img, sub);
    MM_ALLOCATION_V7Q* bufAlloc = &buf->pAllocation[0];
    if (!imgAlloc) return CORE_ERR_FAILED;
    const bool linear = rmGetHwSurfFormatbBlockCompressed_v7q(img->Format) || rmGetHwSurfFormatbASTC_v7q(img->Format) ||
                        (volume && !rmIsTiled(img)) || imgAlloc->desc.compressFormat == 0;
    rmiSave3DPipeRegContext(server, area, 0, pos);
    drainIfStateMoved(server, pos);
    if (gpcCount(server) != 1 && server->gpc2DMode == 1) {
        server->gpc2DMode = 0;
        hwmMultiGPCSync(server, pos);
    }
    if (!rmTbrActive(server->renderPath)) {
        waitPrefix(server, pos);
        hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_ALL, pos, 0);
        for (uint32_t code : {0x01160008u, 0x0117000Bu, 0x01180002u, 0x01190006u})
            hwmSendInternalFenceWaitPair_v7q(server, code, pos);
    }

    const uint32_t mapped = rmGetHwSurfFormatMappedDstFormat_v7q(img->Format) & 0x1FF;
    auto* block = reinterpret_cast<RM_2DBLT_REGSETTING_V7Q*>(*pos);
    std::memset(block, 0, sizeof *block);
    *pos += 39;
    uint32_t* w = block->word;
    const auto sliceAddress = [&](uint32_t z) {
        const uint32_t k = volume ? z : 0;
        return uint64_t(is.pSliceInfo[k].SliceOffset);
    };
    w[0] = kDstLayout;
    if (linear) {
        putAddress(server, &w[1], imgAlloc, sliceAddress(uint32_t(box.front)), kSlotDst, true);
        w[2] = 1;
        w[3] = 1;
        w[6] = (is.PitchInPixels & 0x7FFF) | (is.AlignedHeight & 0x7FFF) << 15;
    } else {
        putAddress(server, &w[1], imgAlloc, 0, kSlotDst, true);
        w[2] = ((volume ? img->Depth : img->ArraySize) & 0xFFF) | (arg->mipLevel & 0xF) << 12 |
               (img->HwCompressFormat & 0x3F) << 16;
        w[3] = 1 | ((volume ? uint32_t(box.front) : arg->arraySlice) & 0x7FF) << 12;
        w[6] = (img->Width & 0x7FFF) | (img->Height & 0x7FFF) << 15;
    }
    w[4] = kDstFormat;
    w[5] = mapped | (uint32_t(imgAlloc->kernelWord) & 0x3FFFF) << 9;
    const uint32_t imgType = (volume && !rmIsTiled(img)) ? 2 : typeCode(img);
    w[7] = 1 | 0x3C | (rmIsTiled(img) ? 2u : 0u) | (img->HwCompressFormat ? 0u : 1u << 8) |
           (img->MipLevels > 1 ? 1u << 19 : 0u) | (imgType & 0xF) << 20 |
           ((img->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u);
    w[8] = kSrcLayout;
    putAddress(server, &w[9], bufAlloc, bufferBase & ~uint64_t(0xFF), kSlotSrc, false);
    w[10] = ((buf->Dimension == RESOURCE_DIMENSION_3D ? buf->Depth : buf->ArraySize) & 0xFFF) |
            (buf->HwCompressFormat & 0x3F) << 16;
    w[11] = 1;
    w[12] = kSrcFormat;
    w[13] = mapped | (uint32_t(bufAlloc->kernelWord) & 0x3FFFF) << 9;
    w[14] = (img->Width & 0x7FFF) | 1u << 15;
    w[15] = 1 | (rmIsTiled(buf) ? 2u : 0u) | (buf->HwCompressFormat ? 0u : 1u << 8) |
            (buf->MipLevels > 1 ? 1u << 19 : 0u) | (typeCode(buf) & 0xF) << 20 |
            ((buf->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u);
    w[16] = kRastCtrl;
    w[20] = kFfCC;
    w[22] = kTasfeCtrl;
    w[26] = kResolutionCtrl;
    w[31] = kZsReqCtrl;
    w[32] = (!rmIsTiled(img) && !rmIsTiled(buf) && format2D(int32_t(buf->Format)) == format2D(int32_t(img->Format)))
                ? 1u << 9
                : 0u;

    const uint32_t command = RM_2D_COPY_WORD | RM_2D_ORDERED_BIT | (server->predicationEnabled ? RM_2D_PREDICATE_BIT : 0);
    for (uint32_t z = 0; z < slices; ++z) {
        if (z > 0) {
            const uint32_t slice = uint32_t(box.front) + z;
            if (linear) {
                *(*pos)++ = cmdRegWrite(hwreg::Rt_Addr);
                putAddress(server, *pos, imgAlloc, sliceAddress(slice), kSlotDst, true);
                ++*pos;
            } else {
                *(*pos)++ = cmdRegWrite(hwreg::Rt_Slice);
                *(*pos)++ = 1 | (volume ? slice : arg->arraySlice) << 12;
            }
        }
        for (uint32_t r = 0; r < rows; ++r) {
            const uint64_t p = bufferBase + (uint64_t(r) + uint64_t(z) * rows) * width * e;
            *(*pos)++ = cmdRegWrite(hwreg::Rt_Addr.at(1));
            putAddress(server, *pos, bufAlloc, p & ~uint64_t(0xFF), kSlotSrc, false);
            ++*pos;
            const uint32_t x0 = uint32_t(p % 256) / e;
            *(*pos)++ = command;
            *(*pos)++ = x0 | (x0 + width - 1) << 16;
            *(*pos)++ = 0;
            *(*pos)++ = rm2dDxDy(box.left - int32_t(x0), box.top + int32_t(r));
        }
    }
    waitPrefix(server, pos);
    hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_DEPTH, pos, 0);
    hwmSendInternalFenceWaitPair_v7q(server, 0x01160008, pos);
    *(*pos)++ = HWM_CACHE_UNIT10;
    *(*pos)++ = HWM_CACHE_UNIT20;
    rmiRestore3DPipeRegContext(server, area, 0, pos);
    if (server->pService) {
        CMARG_ADDALLOCATION free{nullptr, 0, SlotBase[kSlotFreed], kSlotFreed, CM_NO_OFFSET, *pos};
        cmFreeSlot(server->pService, &free);
    }
    *first = 0;
    const bool own = space.own();
    space.commit();
    if (own) hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    return CORE_OK;
}
