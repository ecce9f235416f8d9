// The 2D path of a surface copy: one engine copy per slice, with the rows
// staged first where the engine cannot read them as they are.
#include <algorithm>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_2d_internal.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"

using namespace blt2d;

namespace {

// The copy of one slice as the engine takes it, apart from the slices'
// addresses.
RMARG_2DBLT_V7Q describeCopy(const RMARG_BLT_V7Q* arg, bool srcSystem) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const RM_RESOURCE_V7Q* dst = arg->pDst;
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
    // A tiled subresource is addressed by its tile layout, whose extents
    // are its pitch and aligned height: given its own width and height the
    // engine would place its rows by another layout (a tiled array layer
    // of 6 rows then took its rows 4-5 for rows 0-1).
    const auto pitchRows = [](const RM_RESOURCE_V7Q* r) {
        return (r->Flags & RM_FLAG_HW_LINEAR_PITCH) || r->Dimension == RESOURCE_DIMENSION_2D ||
               r->Dimension == RESOURCE_DIMENSION_3D || r->MipLevels > 1 || rmIsTiled(r);
    };
    const bool srcPitch = pitchRows(src) || srcSystem;
    const bool dstPitch = pitchRows(dst) && !rmInSystemPool(dst);
    a.srcWidth = srcPitch ? ss.PitchInPixels : ss.Width;
    a.srcHeight = srcPitch ? ss.AlignedHeight : ss.Height;
    a.dstWidth = dstPitch ? ds.PitchInPixels : ds.Width;
    a.dstHeight = dstPitch ? ds.AlignedHeight : ds.Height;
    return a;
}

// Source slice s and destination slice d of the copy: from CPU memory of a
// system-memory source, else from the source's allocation. False when a
// slice is out of range or has nothing behind it.
bool placeSlices(const RMARG_BLT_V7Q* arg, bool srcSystem, int32_t s, int32_t d, RMARG_2DBLT_V7Q& a) {
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    const RM_SUBRESOURCEINFO_V7Q& ss = src->pSubResourceInfo[arg->srcSubresource];
    const RM_SUBRESOURCEINFO_V7Q& ds = dst->pSubResourceInfo[arg->dstSubresource];
    const uint32_t srcSlice = ss.SliceCount > 1 ? uint32_t(s) : 0;
    const uint32_t dstSlice = ds.SliceCount > 1 ? uint32_t(d) : 0;
    if (s < 0 || d < 0 || (ss.SliceCount > 1 && srcSlice >= ss.SliceCount) ||
        (ds.SliceCount > 1 && dstSlice >= ds.SliceCount))
        return false;
    if (srcSystem) {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(uintptr_t(ss.pSliceInfo[srcSlice].SliceCpuAddress));
        if (!base) return false;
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
    return a.pDstAlloc && (srcSystem || a.pSrcAlloc);
}

}  // namespace

extern "C" {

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
        lock.ModeFlags = uint8_t((rmIsCpuVisible(owner) ? RM_LOCK_MODE_DIRECT : 0) |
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
    const bool srcSystem = rmInSystemPool(src);
    HWM_SYNC_FENCE_V7Q srcSync{}, dstSync{};
    syncFence(src, RM_BLT_SYNC_SRC_READ, &srcSync);
    syncFence(dst, RM_BLT_SYNC_DST_WRITE, &dstSync);
    if (!srcSystem) hwmUpdateInternalWait_v7q(server, &srcSync);
    hwmUpdateAndSendInternalWait_v7q(server, &dstSync, cmd);

    // Slices are copied back to front.
    RMARG_2DBLT_V7Q a = describeCopy(arg, srcSystem);
    CORE_STATUS result = CORE_OK;
    const int32_t srcFront = arg->srcBox.front, srcBack = arg->srcBox.back;
    for (int32_t s = srcBack - 1; s >= srcFront; --s) {
        const int32_t d = (arg->dstBox.back - 1) - (srcBack - 1 - s);
        if (!placeSlices(arg, srcSystem, s, d, a)) return CORE_ERR_FAILED;
        result = rmi2dBltInternal_v7q(server, &a, cmd);
        if (coreFailed(result)) return result;
    }
    return endRequest(server, srcSystem, srcSync, dstSync, cmd, result);
}

}  // extern "C"
