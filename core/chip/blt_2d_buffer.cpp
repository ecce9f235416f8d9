// The 2D path of a byte-range copy between buffers: the ranges are copied
// as rectangles of linear surfaces of 16384-element rows, and CPU data
// travels in the command buffer or through a staging allocation.
#include <algorithm>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_2d_internal.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_blt.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"

using namespace blt2d;

namespace {

// A piece of a byte-range copy: a 256-byte aligned base and an x offset of
// the low 8 bits on each side.
struct Piece {
    uint32_t srcBase, dstBase, srcX, dstX;  // bytes
    uint64_t size;
    uint32_t bits;
};

Piece pieceAt(uint32_t srcByte, uint32_t dstByte, uint64_t size, uint32_t bits) {
    return Piece{srcByte & ~0xFFu, dstByte & ~0xFFu, srcByte & 0xFF, dstByte & 0xFF, size, bits};
}

// Ranges whose two ends sit alike in their dwords copy their middle as
// 32-bit elements, the bytes before and after it as 8-bit ones; any other
// range copies as bytes. Answers the number of pieces.
uint32_t splitIntoPieces(const RMARG_BUF2DBLT_V7Q* arg, Piece (&pieces)[3]) {
    const uint32_t c = arg->dstOffset & 0xFF, d = arg->srcOffset & 0xFF;
    const uint64_t n = arg->size;
    uint32_t count = 0;
    if (((c ^ d) % 4) == 0 && n > RM_2D_BUFFER_ROW) {
        // Bytes up to the destination's next dword, and past its last one.
        const uint64_t head = (d % 4) ? std::min<uint64_t>(n, (4 - c % 4) % 4) : 0;
        const uint64_t tail = std::min<uint64_t>((c + n) % 4, n - head);
        if (head) pieces[count++] = pieceAt(arg->srcOffset, arg->dstOffset, head, 8);
        if (tail)
            pieces[count++] =
                pieceAt(uint32_t(arg->srcOffset + n - tail), uint32_t(arg->dstOffset + n - tail), tail, 8);
        pieces[count++] =
            pieceAt(uint32_t(arg->srcOffset + head), uint32_t(arg->dstOffset + head), n - head - tail, 32);
    } else {
        pieces[count++] = pieceAt(arg->srcOffset, arg->dstOffset, n, 8);
    }
    return count;
}

// One piece as rectangles of the two linear surfaces: the same x on both
// sides copies row for row; otherwise the first partial rows line the
// source up with a row start, and whole source rows then land across two
// destination rows.
CORE_STATUS copyPiece(CIL2Server_v7q* server, const RMARG_BUF2DBLT_V7Q* arg, const Piece& p, uint32_t** cmd) {
    const uint32_t e = p.bits / 8;
    RMARG_2DBLT_V7Q a{};
    a.pSrcAlloc = arg->pSrcAlloc;
    a.pDstAlloc = arg->pDstAlloc;
    a.srcOffset = p.srcBase;
    a.dstOffset = p.dstBase;
    a.srcBitsPerPixel = a.dstBitsPerPixel = p.bits;
    a.srcFormat = a.dstFormat = int32_t(rmiChooseBuf2dBltFormat(p.bits));
    a.srcWidth = a.dstWidth = a.srcHeight = a.dstHeight = RM_2D_BUFFER_ROW;
    if (p.srcX == p.dstX) return rmiBuf2dBltSameShape_v7q(server, &a, p.srcX, uint32_t(p.size), cmd);
    CORE_STATUS result = CORE_OK;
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
        if (coreFailed(result) || left == 0) return result;
        a.srcOffset += uint32_t(rowBytes);
        l += w;
    } else if (m > 0 && m < l) {
        const uint32_t w1 = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - l));
        result = copy(m, 0, l, 0, w1, 1);
        if (coreFailed(result)) return result;
        if (left == 0) return result;
        a.dstOffset += uint32_t(rowBytes);
        const uint32_t w2 = uint32_t(std::min<uint64_t>(left, RM_2D_BUFFER_ROW - m - w1));
        result = copy(m + w1, 0, 0, 0, w2, 1);
        if (coreFailed(result)) return result;
        if (left == 0) return result;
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
    return result;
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

CORE_STATUS rmiBuf2dBltSameShape_v7q(CIL2Server_v7q* server, RMARG_2DBLT_V7Q* a, uint32_t startByte, uint32_t byteCount,
                                     uint32_t** cmd) {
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
    const uint32_t limit =
        quarter < 150 ? RM_2D_IMMEDIATE_MAX_DWORDS : std::min<uint32_t>(quarter - 150, RM_2D_IMMEDIATE_MAX_DWORDS);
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
    Piece pieces[3];
    const uint32_t count = splitIntoPieces(arg, pieces);
    CORE_STATUS result = CORE_OK;
    for (uint32_t i = 0; i < count; ++i) {
        if (pieces[i].size == 0) continue;
        result = copyPiece(server, arg, pieces[i], cmd);
        if (coreFailed(result)) return result;
    }
    return result;
}

CORE_STATUS rmiBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    // A system-memory source the CPU reaches travels in the command buffer;
    // one made without caller memory (it has no CPU address of its own) is
    // read by the engine from its allocation like any other.
    const bool srcSystem = rmInSystemPool(src) && src->pSubResourceInfo && src->pSubResourceInfo[0].pSliceInfo &&
                           src->pSubResourceInfo[0].pSliceInfo[0].SliceCpuAddress;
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
        b.flags = RM_2D_FLAG_IMMEDIATE;
        b.pSrcData =
            reinterpret_cast<const uint8_t*>(uintptr_t(src->pSubResourceInfo[0].pSliceInfo[0].SliceCpuAddress)) +
            arg->srcOffset;
    } else {
        hwmUpdateInternalWait_v7q(server, &srcSync);
        hwmUpdateAndSendInternalWait_v7q(server, &dstSync, cmd);
        b.pSrcAlloc = hwFormatIsTwoPlane(src->Format) ? allocationOf(src, arg->srcSubresource) : allocationOf(src, 0);
    }
    if (!b.pDstAlloc || (!srcSystem && !b.pSrcAlloc)) return CORE_ERR_FAILED;
    const CORE_STATUS result = rmiBuf2dBltInternal_v7q(server, &b, cmd);
    return endRequest(server, srcSystem, srcSync, dstSync, cmd, result);
}

}  // extern "C"
