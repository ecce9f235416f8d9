// A linear buffer copied into an image, or an image read back into a
// linear buffer, by the 2D engine: one row of the buffer per copy command.
// The buffer is a surface of one row that each copy re-points at the row's
// 256-byte base; the rest of the row's position is the copy's x offset.
#include <algorithm>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_2d_internal.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_small_state.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"

using namespace blt2d;

namespace {

// One copy between a buffer and an image as checked: the image
// subresource, the box in elements and where the buffer's rows start.
struct Copy {
    bool toBuffer;  // the image is read, the buffer written
    RM_RESOURCE_V7Q* buf;
    RM_RESOURCE_V7Q* img;
    uint32_t sub;
    uint32_t e;  // bytes per element
    bool volume;
    const RM_SUBRESOURCEINFO_V7Q* is;
    uint32_t width, rows, slices;
    uint64_t bufferBase;            // byte of the buffer's allocation the first row starts at
    uint64_t rowPitch, slicePitch;  // of the buffer's rows
    MM_ALLOCATION_V7Q* imgAlloc;
    MM_ALLOCATION_V7Q* bufAlloc;
    bool linear;  // the image is addressed as linear rows
    // Elements of the buffer's one-row surface: the widest row position
    // any copy reaches (its x offset inside the 256-byte base included).
    uint32_t bufferRowElements;
};

// Checks the request and makes its box whole blocks (block formats) or
// whole pixel pairs (YUY2). The buffer must hold every row the copy reads.
// CORE_ERR_REFUSED: a row would start inside an element, which the engine
// cannot address (the caller may move the rows to whole elements first);
// CORE_ERR_FAILED: any other request that cannot be carried out.
CORE_STATUS checkRequest(RM_BLT_BUFFER_IMAGE* arg, Copy* c) {
    RM_RESOURCE_V7Q* buf = arg->pSrc;
    RM_RESOURCE_V7Q* img = arg->pDst;
    if (!buf || !arg->pBox || !buf->pAllocation || !img->pAllocation || !buf->pSubResourceInfo ||
        !img->pSubResourceInfo)
        return CORE_ERR_FAILED;
    c->buf = buf;
    c->img = img;
    c->e = rmBltBufferImageElementBytes(img);
    const uint32_t mips = std::max<uint32_t>(img->MipLevels, 1);
    c->sub = arg->mipLevel + arg->arraySlice * mips;
    if (c->sub >= img->SubResourceCount || c->e == 0) return CORE_ERR_FAILED;
    CIL2_BOX& box = *arg->pBox;
    if (rmIsBlockCompressResource_v7q(img)) rmBltBoxToBlocks(img, c->sub, &box);
    if (img->Flags & RM_FLAG_YUY2) box.left &= ~1, box.right = (box.right + 1) & ~1;
    c->is = &img->pSubResourceInfo[c->sub];
    const RM_SUBRESOURCEINFO_V7Q& is = *c->is;
    if (box.left < 0 || box.top < 0 || box.front < 0 || box.right <= box.left || box.bottom <= box.top ||
        box.back <= box.front || uint32_t(box.right) > is.Width || uint32_t(box.bottom) > is.Height)
        return CORE_ERR_FAILED;
    c->width = uint32_t(box.right - box.left);
    c->rows = uint32_t(box.bottom - box.top);
    c->slices = uint32_t(box.back - box.front);
    c->bufferBase = uint64_t(arg->srcOffset) + buf->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
    // Rows and slices apart by at least their bytes, the last row's end
    // inside the buffer.
    const uint64_t rowBytes = uint64_t(c->width) * c->e;
    c->rowPitch = arg->bufferRowPitch ? arg->bufferRowPitch : rowBytes;
    c->slicePitch = arg->bufferSlicePitch ? arg->bufferSlicePitch : c->rowPitch * c->rows;
    if (c->rowPitch < rowBytes || c->slicePitch < c->rowPitch * (c->rows - 1) + rowBytes) return CORE_ERR_FAILED;
    const uint64_t end =
        uint64_t(arg->srcOffset) + c->slicePitch * (c->slices - 1) + c->rowPitch * (c->rows - 1) + rowBytes;
    if (end > buf->Width) return CORE_ERR_FAILED;
    // A row's 256-byte base and its x offset in elements must meet the row's
    // first byte: every row must start a whole number of elements into its
    // base (for elements that divide 256: on a whole element of the buffer).
    if (256 % c->e == 0) {
        if (c->bufferBase % c->e || (c->rows > 1 && c->rowPitch % c->e) || (c->slices > 1 && c->slicePitch % c->e))
            return CORE_ERR_REFUSED;
    } else {
        for (uint32_t z = 0; z < c->slices; ++z)
            for (uint32_t r = 0; r < c->rows; ++r)
                if ((c->bufferBase + r * c->rowPitch + z * c->slicePitch) % 256 % c->e != 0) return CORE_ERR_REFUSED;
    }
    c->bufferRowElements = std::min<uint32_t>(c->width + 255 / c->e, 0x7FFF);
    c->volume = img->Dimension == RESOURCE_DIMENSION_3D;
    const bool slicesFit = c->volume ? uint32_t(box.back) <= std::max<uint32_t>(is.SliceCount, 1) : c->slices == 1;
    return slicesFit ? CORE_OK : CORE_ERR_FAILED;
}

// Both resources leave the caches of their last use.
void leaveOtherCaches(CIL2Server_v7q* server, uint32_t** pos, const Copy& c) {
    rmBltLeaveCaches(server, c.buf, c.img, pos);
}

// The engine takes over: the client's registers saved, the fixed-function
// pipe drained when its state moved, the GPCs in order, and outside a tile
// pass every cache written back.
void takeOverEngine(CIL2Server_v7q* server, uint32_t** pos, MM_ALLOCATION_V7Q* area) {
    rmiSave3DPipeRegContext(server, area, 0, pos);
    drainIfStateMoved(server, pos);
    if (stmGpcCount(server) != 1 && server->gpc2DMode == 1) {
        server->gpc2DMode = 0;
        hwmMultiGPCSync(server, pos);
    }
    if (!rmTbrActive(server->renderPath)) {
        waitPrefix(server, pos);
        hwmFlushInvCache_v7q(server, HWM_CACHE_MASK_ALL, pos, 0);
        for (uint32_t code : {0x01160008u, 0x0117000Bu, 0x01180002u, 0x01190006u})
            hwmSendInternalFenceWaitPair_v7q(server, code, pos);
    }
}

uint64_t sliceAddress(const Copy& c, uint32_t z) { return uint64_t(c.is->pSliceInfo[c.volume ? z : 0].SliceOffset); }

// The image's half of the register block (layout header first), as the
// destination (target 0) or the source (target 1).
void writeImageSide(CIL2Server_v7q* server, uint32_t* w, const Copy& c, const RM_BLT_BUFFER_IMAGE* arg,
                    uint32_t mapped) {
    const RM_RESOURCE_V7Q* img = c.img;
    const CIL2_BOX& box = *arg->pBox;
    const RM_SUBRESOURCEINFO_V7Q& is = *c.is;
    const uint32_t slot = c.toBuffer ? kSlotSrc : kSlotDst;
    w[0] = c.toBuffer ? kSrcLayout : kDstLayout;
    if (c.linear) {
        hwmSetSurfaceAddress(server, &w[1], c.imgAlloc, sliceAddress(c, uint32_t(box.front)), slot, !c.toBuffer);
        w[2] = 1;
        w[3] = 1;
        w[6] = (is.PitchInPixels & 0x7FFF) | (is.AlignedHeight & 0x7FFF) << 15;
    } else {
        hwmSetSurfaceAddress(server, &w[1], c.imgAlloc, 0, slot, !c.toBuffer);
        w[2] = ((c.volume ? img->Depth : img->ArraySize) & 0xFFF) | (arg->mipLevel & 0xF) << 12 |
               (img->HwCompressFormat & 0x3F) << 16;
        w[3] = 1 | ((c.volume ? uint32_t(box.front) : arg->arraySlice) & 0x7FF) << 12;
        w[6] = (img->Width & 0x7FFF) | (img->Height & 0x7FFF) << 15;
    }
    w[4] = c.toBuffer ? kSrcFormat : kDstFormat;
    w[5] = mapped | (uint32_t(c.imgAlloc->kernelWord) & 0x3FFFF) << 9;
    const uint32_t imgType = (c.volume && !rmIsTiled(img)) ? 2 : typeCode(img);
    w[7] = 1 | (c.toBuffer ? 0u : 0x3Cu) | (rmIsTiled(img) ? 2u : 0u) | (img->HwCompressFormat ? 0u : 1u << 8) |
           (img->MipLevels > 1 ? 1u << 19 : 0u) | (imgType & 0xF) << 20 |
           ((img->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u);
}

// The buffer's half: a surface of one row at the 256-byte base of the
// first row, as the source (target 1) or the destination (target 0).
void writeBufferSide(CIL2Server_v7q* server, uint32_t* w, const Copy& c, uint32_t mapped) {
    const RM_RESOURCE_V7Q* buf = c.buf;
    w[0] = c.toBuffer ? kDstLayout : kSrcLayout;
    hwmSetSurfaceAddress(server, &w[1], c.bufAlloc, c.bufferBase & ~uint64_t(0xFF), c.toBuffer ? kSlotDst : kSlotSrc,
                         c.toBuffer);
    w[2] = ((buf->Dimension == RESOURCE_DIMENSION_3D ? buf->Depth : buf->ArraySize) & 0xFFF) |
           (buf->HwCompressFormat & 0x3F) << 16;
    w[3] = 1;
    w[4] = c.toBuffer ? kDstFormat : kSrcFormat;
    w[5] = mapped | (uint32_t(c.bufAlloc->kernelWord) & 0x3FFFF) << 9;
    w[6] = c.bufferRowElements | 1u << 15;
    w[7] = 1 | (c.toBuffer ? 0x3Cu : 0u) | (rmIsTiled(buf) ? 2u : 0u) | (buf->HwCompressFormat ? 0u : 1u << 8) |
           (buf->MipLevels > 1 ? 1u << 19 : 0u) | (typeCode(buf) & 0xF) << 20 |
           ((buf->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u);
}

// The register block: the destination as target 0, the source as target 1.
void writeRegisterBlock(CIL2Server_v7q* server, uint32_t** pos, const Copy& c, const RM_BLT_BUFFER_IMAGE* arg) {
    const uint32_t mapped = rmGetHwSurfFormatMappedDstFormat_v7q(c.img->Format) & 0x1FF;
    auto* block = reinterpret_cast<RM_2DBLT_REGSETTING_V7Q*>(*pos);
    std::memset(block, 0, sizeof *block);
    *pos += 39;
    uint32_t* w = block->word;
    writeImageSide(server, c.toBuffer ? &w[8] : &w[0], c, arg, mapped);
    writeBufferSide(server, c.toBuffer ? &w[0] : &w[8], c, mapped);
    w[16] = kRastCtrl;
    w[20] = kFfCC;
    w[22] = kTasfeCtrl;
    w[26] = kResolutionCtrl;
    w[31] = kZsReqCtrl;
    w[32] =
        (!rmIsTiled(c.img) && !rmIsTiled(c.buf) && format2D(int32_t(c.buf->Format)) == format2D(int32_t(c.img->Format)))
            ? 1u << 9
            : 0u;
}

// One copy command per buffer row; each slice after the first moves the
// image's target to its slice first. Into the image, the copy reads the
// buffer's row at its x offset and moves it to the box's row; out of it,
// the copy reads the box's row and moves it to the buffer row's x offset.
void writeRowCopies(CIL2Server_v7q* server, uint32_t** pos, const Copy& c, const RM_BLT_BUFFER_IMAGE* arg) {
    const CIL2_BOX& box = *arg->pBox;
    const uint32_t command =
        RM_2D_COPY_WORD | RM_2D_ORDERED_BIT | (server->predicationEnabled ? RM_2D_PREDICATE_BIT : 0);
    const uint32_t imageTarget = c.toBuffer ? 1 : 0, bufferTarget = c.toBuffer ? 0 : 1;
    for (uint32_t z = 0; z < c.slices; ++z) {
        if (z > 0) {
            const uint32_t slice = uint32_t(box.front) + z;
            if (c.linear) {
                *(*pos)++ = cmdRegWrite(hwreg::Rt_Addr.at(imageTarget));
                hwmSetSurfaceAddress(server, *pos, c.imgAlloc, sliceAddress(c, slice), c.toBuffer ? kSlotSrc : kSlotDst,
                                     !c.toBuffer);
                ++*pos;
            } else {
                *(*pos)++ = cmdRegWrite(hwreg::Rt_Slice.at(imageTarget));
                *(*pos)++ = 1 | (c.volume ? slice : arg->arraySlice) << 12;
            }
        }
        for (uint32_t r = 0; r < c.rows; ++r) {
            const uint64_t p = c.bufferBase + uint64_t(r) * c.rowPitch + uint64_t(z) * c.slicePitch;
            *(*pos)++ = cmdRegWrite(hwreg::Rt_Addr.at(bufferTarget));
            hwmSetSurfaceAddress(server, *pos, c.bufAlloc, p & ~uint64_t(0xFF), c.toBuffer ? kSlotDst : kSlotSrc,
                                 c.toBuffer);
            ++*pos;
            const uint32_t x0 = uint32_t(p % 256) / c.e;
            const int32_t y = box.top + int32_t(r);
            *(*pos)++ = command;
            if (c.toBuffer) {
                *(*pos)++ = uint32_t(box.left) | uint32_t(box.right - 1) << 16;
                *(*pos)++ = uint32_t(y) | uint32_t(y) << 16;
                *(*pos)++ = rm2dDxDy(int32_t(x0) - box.left, -y);
            } else {
                *(*pos)++ = x0 | (x0 + c.width - 1) << 16;
                *(*pos)++ = 0;
                *(*pos)++ = rm2dDxDy(box.left - int32_t(x0), y);
            }
        }
    }
}

// The engine hands back: waits behind the pipes, depth caches out, the
// client's registers back, the surface slot free for the next user.
void handBackEngine(CIL2Server_v7q* server, uint32_t** pos, MM_ALLOCATION_V7Q* area) {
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
}

// Both directions: the request checked, then the engine's sequence.
CORE_STATUS copyBufferImage(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd, bool toBuffer) {
    Copy c{};
    c.toBuffer = toBuffer;
    if (const CORE_STATUS checked = checkRequest(arg, &c); checked != CORE_OK) return checked;

    HwmCmdSpace space(server, cmd, c.rows * c.slices * 8 + 1106 + tbrEndDwords(server), 2, 24);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** pos = space.pos();
    MM_ALLOCATION_V7Q* area = saveArea(server);
    if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, pos);
    uint32_t* first = *pos;
    *(*pos)++ = 0;
    leaveOtherCaches(server, pos, c);

    c.imgAlloc = allocationOf(c.img, c.sub);
    c.bufAlloc = &c.buf->pAllocation[0];
    if (!c.imgAlloc) return CORE_ERR_FAILED;
    c.linear = rmGetHwSurfFormatbBlockCompressed_v7q(c.img->Format) || rmGetHwSurfFormatbASTC_v7q(c.img->Format) ||
               (c.volume && !rmIsTiled(c.img)) || c.imgAlloc->desc.compressFormat == 0;
    takeOverEngine(server, pos, area);
    writeRegisterBlock(server, pos, c, arg);
    writeRowCopies(server, pos, c, arg);
    handBackEngine(server, pos, area);
    *first = 0;
    const bool own = space.own();
    space.commit();
    if (own) hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW);
    return CORE_OK;
}

}  // namespace

extern "C" {

CORE_STATUS rmBltBufferToImage(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pDst) return CORE_OK;
    return copyBufferImage(server, arg, cmd, false);
}

uint32_t rmBltBufferImageElementBytes(const RM_RESOURCE_V7Q* img) {
    if (!img || uint32_t(img->Format) >= HSF_FORMAT_COUNT) return 0;
    return img->Format == HSF_S8_UINT_D32_FLOAT ? 4 : BitCountTable[img->Format] / 8;
}

CORE_STATUS rmBltImageToBuffer(CIL2Server_v7q* server, RM_BLT_BUFFER_IMAGE* arg, uint32_t** cmd) {
    // Nothing to read from is a request that cannot be carried out.
    if (!server || !arg || !arg->pDst) return CORE_ERR_FAILED;
    return copyBufferImage(server, arg, cmd, true);
}

}  // extern "C"
