// The 2D engine's two copy commands: a surface copy and a copy of pixel
// data carried in the command buffer. Each saves the 3D pipe register
// context, programs one block of 2D registers, issues the copy, drains and
// flushes, and restores the context. Also the steps the other 2D units
// share.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_2d_internal.h"
#include "core/chip/checkerboard.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view_internal.h"
#include "core/chip/stm_small_state.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"

namespace blt2d {

MM_ALLOCATION_V7Q* allocationOf(RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r->pAllocation || !r->pSubResourceInfo || sub >= r->SubResourceCount) return nullptr;
    const uint32_t i = (r->pSubResourceInfo[sub].SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    return i < std::max<uint32_t>(r->AllocationCount, 1) ? &r->pAllocation[i] : nullptr;
}

uint32_t typeCode(const RM_RESOURCE_V7Q* r) { return rmview::hwResourceType(r, r->Dimension); }

uint32_t format2D(int32_t f) {
    return f >= 0 && uint32_t(f) < HSF_FORMAT_COUNT ? g_HwFormatTable[f].Format2D & 0x1FF : 0;
}

MM_ALLOCATION_V7Q* saveArea(CIL2Server_v7q* server) {
    return rmPipeRegSaveArea(server, rmTbrActive(server->renderPath));
}

void drainIfStateMoved(CIL2Server_v7q* server, uint32_t** pos) {
    if (server->fsState != server->fsStateSent || server->options.PerDrawFSdrain) {
        *(*pos)++ = RM_2D_DRAIN_WORD;
        server->fsStateSent = server->fsState;
    }
}

void waitPrefix(CIL2Server_v7q* server, uint32_t** pos) {
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_PIPE, pos);
    if (server->subKind != CIL2_SUBKIND_OPENCL) {
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_BACK, pos);
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_OUTPUT, pos);
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_COMPUTE_PIPE, pos);
    }
}

uint32_t tbrEndDwords(CIL2Server_v7q* server) { return rmInsertTBREndCmd_v7q(server, nullptr); }

void syncFence(RM_RESOURCE_V7Q* r, uint32_t code, HWM_SYNC_FENCE_V7Q* f) {
    f->resource = r ? r->pSyncInfo : nullptr;
    f->code = code;
}

CORE_STATUS endRequest(CIL2Server_v7q* server, bool srcSystem, HWM_SYNC_FENCE_V7Q& srcSync, HWM_SYNC_FENCE_V7Q& dstSync,
                       uint32_t** cmd, CORE_STATUS result) {
    if (!srcSystem) hwmUpdateInternalFence_v7q(server, &srcSync);
    hwmUpdateInternalFence_v7q(server, &dstSync);
    uint32_t mask = srcSync.requestMask | dstSync.requestMask;
    hwmSendInternalFenceReq_v7q(server, &mask, cmd);
    if (server->pService) cmAddSplitPoint(server->pService, 0);
    if (!cmd) hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    return result;
}

}  // namespace blt2d

namespace {

using namespace blt2d;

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

// The surface form describes a compressed resource as itself; everything
// else is addressed as a linear run of rows.
bool surfaceForm(const MM_ALLOCATION_V7Q* a) {
    const RM_RESOURCE_V7Q* r = a ? a->pResource : nullptr;
    if (!r || !a->desc.compressFormat || !r->HwCompressFormat) return false;
    if (rmGetHwSurfFormatbBlockCompressed_v7q(r->Format) || rmGetHwSurfFormatbASTC_v7q(r->Format)) return false;
    if (r->Dimension == RESOURCE_DIMENSION_BUFFER || (r->Usage & RM_USAGE_SHARED_LAYOUT)) return false;
    return !(r->Dimension == RESOURCE_DIMENSION_3D && !rmIsTiled(r));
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
        hwmSetSurfaceAddress(server, addressWord, a, 0, kind, dst);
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
        hwmSetSurfaceAddress(server, addressWord, a, offset, kind, dst);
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

// The eight words of one side of a register block: layout header, address,
// the two layout words, format header, format, size and control.
void putSide(CIL2Server_v7q* server, uint32_t* w, const RMARG_2DBLT_V7Q* a, bool dst) {
    w[0] = dst ? kDstLayout : kSrcLayout;
    const Layout l = dst ? sideLayout(server, &w[1], a->pDstAlloc, a->dstOffset, a->dstFormat, a->dstWidth,
                                      a->dstHeight, a->dstSubresource, a->dstSlice, a->dstFlags, true, kSlotDst)
                         : sideLayout(server, &w[1], a->pSrcAlloc, a->srcOffset, a->srcFormat, a->srcWidth,
                                      a->srcHeight, a->srcSubresource, a->srcSlice, a->srcFlags, false, kSlotSrc);
    w[2] = l.reg25;
    w[3] = l.reg26;
    w[4] = dst ? kDstFormat : kSrcFormat;
    w[5] = l.format;
    w[6] = l.size;
    w[7] = l.control;
}

bool sameKernelAllocation(const RMARG_2DBLT_V7Q* a) {
    return a->pSrcAlloc && a->pDstAlloc && a->pSrcAlloc->hAllocation &&
           a->pSrcAlloc->hAllocation == a->pDstAlloc->hAllocation;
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

uint32_t immediateLimit(const CIL2Server_v7q* server) {
    const uint32_t l = server->immDataLimit;
    return l >= 50 && l <= 1986 ? l - 50 : RM_2D_IMMEDIATE_MAX_DWORDS;
}

}  // namespace

extern "C" {

void _2DBlt_SetSrcRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLT_REGSETTING_V7Q* b,
                           uint32_t* rect) {
    putSide(server, b->word + 8, a, false);
    if (rect) {
        rect[0] = uint32_t(a->srcX) | uint32_t(a->srcX + int32_t(a->width) - 1) << 16;
        rect[1] = uint32_t(a->srcY) | uint32_t(a->srcY + int32_t(a->height) - 1) << 16;
    }
}

void _2DBlt_SetDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLT_REGSETTING_V7Q* b,
                           uint32_t* dxdy) {
    uint32_t* w = b->word;
    putSide(server, w, a, true);
    if (sameKernelAllocation(a)) w[7] |= 1u << 7;
    if (dxdy) *dxdy = rm2dDxDy(a->dstX - a->srcX, a->dstY - a->srcY);
}

void _2DBltImm_SetSrcDstRegister(CIL2Server_v7q* server, const RMARG_2DBLT_V7Q* a, RM_2DBLTIMM_REGSETTING_V7Q* b,
                                 uint32_t* rect) {
    uint32_t* w = b->word;
    putSide(server, w, a, true);
    w[7] = (w[7] & ~3u) | ((a->dstFlags & RM_2D_FLAG_TILED) ? 3u : 1u);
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

    if (stmGpcCount(server) != 1) {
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

    *(*pos)++ =
        RM_2D_COPY_WORD | (server->predicationEnabled ? RM_2D_PREDICATE_BIT : 0) | (ordered ? RM_2D_ORDERED_BIT : 0);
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

    if (stmGpcCount(server) != 1) {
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

}  // extern "C"
