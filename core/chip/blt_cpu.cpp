// The CPU copy engines: checks, locks, the choice between one memory copy,
// row copies and pixel copies, depth-stencil packing, and the shadows of
// sides the CPU cannot reach.
#include "core/chip/blt_cpu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_shadow.h"
#include "core/services/cpum_maths.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

// A linear shadow is already the CPU's copy of its master: the lock maps it
// as it is. Giving it a shadow of its own would need a write-back through yet
// another one, without end.
bool linearShadow(const RM_RESOURCE_V7Q* r) {
    return r->pMaster && rmShadowKind(r) == RM_SHADOW_KIND_LINEAR && !rmIsTiled(r) && r->HwCompressFormat == 0;
}
bool cpuReachable(const RM_RESOURCE_V7Q* r) { return rmIsCpuVisible(r) || linearShadow(r); }
// A shadow synchronisation copies between a master and its own shadow. The
// master is not replaced by that shadow (the copy would go from the shadow
// onto itself, and its write-back would start the same synchronisation
// again, without end): the CPU reaches the master's own memory.
bool syncsOwnShadow(const RMARG_BLT_V7Q* a, const RM_RESOURCE_V7Q* side, const RM_RESOURCE_V7Q* other) {
    return (a->pathFlags & RM_BLT_PATH_NO_SHADOW) && side->pShadow && side->pShadow == other;
}
bool packed(const RM_RESOURCE_V7Q* r) { return (r->Usage & RM_USAGE_PACKED_DS) != 0; }
bool is96(const RM_RESOURCE_V7Q* r) { return r->BitCount == 96; }
uint32_t dsLayout(const RM_RESOURCE_V7Q* r) {
    return uint32_t((r->Flags & RM_FLAG_DS_LAYOUT_MASK) >> RM_FLAG_DS_LAYOUT_SHIFT);
}
// Byte of the stencil in a packed depth-stencil pixel.
uint32_t stencilByte(const RM_RESOURCE_V7Q* r) {
    const uint32_t l = dsLayout(r);
    if (l & 2) return 2;
    if (l & 4) return 3;
    if (l & 8) return 4;
    return 0;
}
bool stencilPlane(const RM_RESOURCE_V7Q* r) { return (r->Usage & RM_USAGE_STENCIL) && !packed(r); }
bool depthPlane(const RM_RESOURCE_V7Q* r) {
    return (r->Usage & RM_USAGE_DEPTH) && !packed(r) && !(r->Usage & RM_USAGE_STENCIL);
}

// Formats that copy without conversion.
bool formatsCompatible(const RMARG_BLT_V7Q* a) {
    const Hw_Surf_Format s = a->pSrc->Format, d = a->pDst->Format;
    return s == d || uint32_t(d) == rmGetHwSurfFormatSuppressAlphaFormat_v7q(s) ||
           (a->copyMode & RM_BLT_COPY_ALLOW_REINTERPRET);
}

int32_t rows(const CIL2_BOX& b) { return std::abs(b.bottom - b.top); }
int32_t columns(const CIL2_BOX& b) { return b.right - b.left; }

// The box lies inside the subresource (a flipped box by its rows).
bool boxInside(const CIL2_BOX& b, const RM_SUBRESOURCEINFO_V7Q& s, bool withDepth) {
    const int32_t top = std::min(b.top, b.bottom), bottom = std::max(b.top, b.bottom);
    if (b.left < 0 || top < 0 || b.right < b.left) return false;
    if (uint32_t(b.right) > s.Width || uint32_t(bottom) > s.Height) return false;
    if (withDepth && (b.front < 0 || b.back < b.front || uint32_t(b.back) > s.Depth)) return false;
    return true;
}

bool validSubresource(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    return r && r->pSubResourceInfo && sub < r->SubResourceCount && r->pSubResourceInfo[sub].pSliceInfo;
}

// Both subresources mapped for a copy; unlocked when it goes out of scope.
class LockedPair {
public:
    LockedPair(CIL2Server_v7q* server, RM_RESOURCE_V7Q* src, uint32_t srcSub, uint8_t srcMode, RM_RESOURCE_V7Q* dst,
               uint32_t dstSub, uint8_t dstAccess, uint8_t dstMode)
        : server_(server) {
        status = lock(src_, src, srcSub, RM_LOCK_READ_ONLY, srcMode);
        if (coreFailed(status)) return;
        status = lock(dst_, dst, dstSub, dstAccess, dstMode);
        if (coreFailed(status)) unlock(src_);
    }
    ~LockedPair() {
        if (coreFailed(status)) return;
        unlock(dst_);
        unlock(src_);
    }
    LockedPair(const LockedPair&) = delete;
    LockedPair& operator=(const LockedPair&) = delete;

    CORE_STATUS status = CORE_ERR_FAILED;
    BltCpuSide src() const { return side(src_); }
    BltCpuSide dst() const { return side(dst_); }

private:
    struct Held {
        RM_RESOURCE_V7Q* resource = nullptr;  // the one asked for
        RM_RESOURCE_V7Q* mapped = nullptr;    // what the address belongs to (pixel plane or shadow)
        uint32_t sub = 0;
        uint8_t access = 0, mode = 0;
        uint64_t address = 0;
        bool locked = false;
    };

    CORE_STATUS lock(Held& h, RM_RESOURCE_V7Q* r, uint32_t sub, uint8_t access, uint8_t mode) {
        RMARG_LOCK_V7Q arg{};
        arg.pResource = r;
        arg.SubResource = sub;
        arg.AccessFlags = access;
        arg.ModeFlags = mode;
        arg.pAddress = &h.address;
        const CORE_STATUS st = rmLock_v7q(server_, &arg);
        if (coreFailed(st)) return st;
        h.resource = r;
        h.sub = sub;
        h.access = access;
        h.mode = mode;
        h.locked = true;
        // A lock that went through the linear shadow hands out the shadow's
        // memory, which the shadow's own layout addresses.
        RM_RESOURCE_V7Q* m = arg.pResource ? arg.pResource : r;
        if (!(mode & RM_LOCK_MODE_DIRECT) && m->pShadow && validSubresource(m, sub) &&
            m->pSubResourceInfo[sub].ShadowLockCount && validSubresource(m->pShadow, sub))
            m = m->pShadow;
        h.mapped = m;
        if (!h.address || !validSubresource(m, sub)) {
            unlock(h);
            return CORE_ERR_FAILED;
        }
        return CORE_OK;
    }

    void unlock(Held& h) {
        if (!h.locked) return;
        RMARG_UNLOCK_V7Q arg{};
        arg.pResource = h.resource;
        arg.SubResource = h.sub;
        arg.AccessFlags = h.access;
        arg.ModeFlags =
            uint8_t(RM_UNLOCK_MODE_UNMAP_PERSISTENT | (h.mode & (RM_LOCK_MODE_DIRECT | RM_LOCK_MODE_NO_PIXEL_PLANE)));
        rmUnlock_v7q(server_, &arg);
        h.locked = false;
    }

    BltCpuSide side(const Held& h) const {
        return BltCpuSide{reinterpret_cast<uint8_t*>(uintptr_t(h.address)), server_, h.mapped,
                          &h.mapped->pSubResourceInfo[h.sub], h.mapped->BitCount};
    }

    CIL2Server_v7q* server_;
    Held src_, dst_;
};

uint8_t directMode(const RM_RESOURCE_V7Q* r) { return rmIsCpuVisible(r) ? RM_LOCK_MODE_DIRECT : 0; }
// Direct access for a side the CPU reaches as it is, or a master copied to or
// from its own shadow: a lock through the shadow would synchronise it again.
uint8_t directMode(const RMARG_BLT_V7Q* a, const RM_RESOURCE_V7Q* side, const RM_RESOURCE_V7Q* other) {
    return syncsOwnShadow(a, side, other) ? uint8_t(RM_LOCK_MODE_DIRECT) : directMode(side);
}

// Depth and stencil bytes that move instead of whole pixels.
struct Packing {
    bool on = false;
    BltCpuUnit unit{};
};

Packing packingOf(const RM_RESOURCE_V7Q* src, const RM_RESOURCE_V7Q* dst) {
    Packing p;
    const bool s8d24 = src->Format == HSF_S8_UINT_D24_UNORM || dst->Format == HSF_S8_UINT_D24_UNORM;
    if (packed(dst) && stencilPlane(src)) {
        p.on = true;
        p.unit = BltCpuUnit{1, 0, s8d24 ? 0 : stencilByte(dst), 0};
    } else if (packed(src) && stencilPlane(dst)) {
        p.on = true;
        p.unit = BltCpuUnit{1, src->Format == HSF_S8_UINT_D24_UNORM ? 0 : stencilByte(src), 0, 0};
    } else if (packed(src) && depthPlane(dst) && (dsLayout(dst) & 1)) {
        p.on = true;
        p.unit = BltCpuUnit{stencilByte(src), src->Format == HSF_S8_UINT_D24_UNORM ? 1u : 0u, 0, 0};
    } else if (packed(dst) && depthPlane(src) && (dsLayout(src) & 1)) {
        p.on = true;
        p.unit = BltCpuUnit{stencilByte(dst), 0, dst->Format == HSF_S8_UINT_D24_UNORM ? 1u : 0u, 0};
    }
    return p;
}

// Formats whose pixels pair up into one wider unit for the copy, and the
// unit's bits.
uint32_t pairedUnitBits(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* src, const RM_RESOURCE_V7Q* dst) {
    if (src->Format != dst->Format) return 0;
    if (src->Format == HSF_YUYV && !rmiIsFormatForVideoUse(server, src)) return 32;
    if ((src->Format == HSF_Y216_VIDEO || src->Format == HSF_Y210_VIDEO) && rmChipCode(server) == 10) return 64;
    return 0;
}

void destroyShadow(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, RM_RESOURCE_V7Q* shadow) {
    if (!master || !shadow || master == shadow) return;
    rmDestroyResource_v7q(server, shadow);
    osFreeMem(shadow);
    if (master->pShadow == shadow) master->pShadow = nullptr;
}

// Copies the destination's shadow back into its master.
CORE_STATUS writeBackShadow(CIL2Server_v7q* server, RM_RESOURCE_V7Q* shadow, RM_RESOURCE_V7Q* master, uint32_t sub,
                            const CIL2_BOX& box, uint32_t** cmd) {
    RMARG_BLT_V7Q sync{};
    sync.pSrc = shadow;
    sync.pDst = master;
    sync.srcSubresource = sync.dstSubresource = sub;
    sync.subresourceCount = 1;
    sync.srcBox = sync.dstBox = box;
    sync.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    return rmiSyncShadowWithMasterResource_v7q(server, &sync, cmd);
}

// Destroys the shadows a prepared copy took in place of its two resources.
template <typename Arg>
void releaseShadows(CIL2Server_v7q* server, const Arg* prepared, const Arg* arg) {
    if (prepared->pDst != arg->pDst) destroyShadow(server, arg->pDst, prepared->pDst);
    if (prepared->pSrc != arg->pSrc) destroyShadow(server, arg->pSrc, prepared->pSrc);
}

}  // namespace

extern "C" {

CORE_STATUS rmiPrepareCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                 uint32_t** cmd) {
    if (!server || !prepared || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    *prepared = *arg;
    if (rmBltTransformMode(arg->copyMode) == RM_BLT_TRANSFORM_FLIP_Y)
        std::swap(prepared->srcBox.top, prepared->srcBox.bottom);
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    if (cpuReachable(src) || syncsOwnShadow(arg, src, dst)) {
        if (src->HwCompressFormat) {
            const CORE_STATUS st = rmResolveSubresource_v7q(server, src, arg->srcSubresource, nullptr, cmd, nullptr);
            if (coreFailed(st)) return st;
        }
    } else {
        const CORE_STATUS st = rmiGetLinearShadow_v7q(server, src, arg->srcSubresource, 1, cmd, &prepared->pSrc);
        if (coreFailed(st)) return st;
    }
    if (cpuReachable(dst) || syncsOwnShadow(arg, dst, src)) {
        if (dst->HwCompressFormat)
            return rmResolveSubresource_v7q(server, dst, arg->dstSubresource, nullptr, cmd, nullptr);
        return CORE_OK;
    }
    // The shadow goes back whole pixels at a time: when the copy writes only
    // the depth or only the stencil bytes of a packed destination, the
    // shadow first takes the master's pixels so that the other part survives.
    const uint32_t fill = packingOf(src, dst).on && packed(dst) ? 1 : 0;
    return rmiGetLinearShadow_v7q(server, dst, arg->dstSubresource, fill, cmd, &prepared->pDst);
}

CORE_STATUS rmiEndupCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                               uint32_t destroy, uint32_t** cmd) {
    if (!server || !prepared || !arg) return CORE_ERR_FAILED;
    CORE_STATUS st = CORE_OK;
    if (prepared->pDst != arg->pDst) {
        st = writeBackShadow(server, prepared->pDst, arg->pDst, arg->dstSubresource, prepared->dstBox, cmd);
        if (coreFailed(st)) return st;
    }
    if (!destroy) return st;
    releaseShadows(server, prepared, arg);
    return st;
}

CORE_STATUS rmiCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    (void)cmd;
    if (!server || !arg || !validSubresource(arg->pSrc, arg->srcSubresource) ||
        !validSubresource(arg->pDst, arg->dstSubresource))
        return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* srcRes = arg->pSrc;
    RM_RESOURCE_V7Q* dstRes = arg->pDst;
    const CIL2_BOX& sb = arg->srcBox;
    const CIL2_BOX& db = arg->dstBox;
    if (columns(db) != columns(sb) || rows(db) != rows(sb) || !formatsCompatible(arg)) return CORE_ERR_FAILED;
    // A box reaching past its subresource would make the copy write or read
    // outside the mapping.
    if (!boxInside(sb, srcRes->pSubResourceInfo[arg->srcSubresource], false) ||
        !boxInside(db, dstRes->pSubResourceInfo[arg->dstSubresource], false))
        return CORE_ERR_FAILED;

    const bool bothMsaa = srcRes->MsaaMode && dstRes->MsaaMode;
    const Packing packing = packingOf(srcRes, dstRes);
    const uint8_t srcMode = uint8_t(directMode(arg, srcRes, dstRes) | (bothMsaa ? RM_LOCK_MODE_NO_PIXEL_PLANE : 0));
    // A compressed depth plane that receives packed data is not written in place.
    const bool compressedDepthTarget = packing.on && dstRes->HwCompressFormat && !packed(dstRes);
    const bool dstDirect = !compressedDepthTarget || syncsOwnShadow(arg, dstRes, srcRes);
    const uint8_t dstMode =
        uint8_t((dstDirect ? directMode(arg, dstRes, srcRes) : 0) | (bothMsaa ? RM_LOCK_MODE_NO_PIXEL_PLANE : 0));
    const uint8_t dstAccess =
        uint8_t(RM_LOCK_WRITE | (dstRes->pSubResourceInfo[0].PendingSyncCount ? RM_LOCK_NO_FLUSH : 0));
    LockedPair locks(server, srcRes, arg->srcSubresource, srcMode, dstRes, arg->dstSubresource, dstAccess, dstMode);
    if (coreFailed(locks.status)) return locks.status;
    BltCpuSide src = locks.src(), dst = locks.dst();
    const RM_SUBRESOURCEINFO_V7Q& ss = *src.sub;
    const RM_SUBRESOURCEINFO_V7Q& ds = *dst.sub;

    const bool srcFlip = sb.bottom < sb.top, dstFlip = db.bottom < db.top;
    const bool forceAlpha = (arg->sampleFlags & RM_BLT_SAMPLE_FORCE_ALPHA) != 0;
    const bool full = sb.left == 0 && db.left == 0 && std::min(sb.top, sb.bottom) == 0 &&
                      std::min(db.top, db.bottom) == 0 && uint32_t(columns(sb)) == ss.Width &&
                      uint32_t(columns(db)) == ds.Width && uint32_t(rows(sb)) == ss.Height &&
                      uint32_t(rows(db)) == ds.Height;
    const bool srcTiled = rmIsTiled(src.resource), dstTiled = rmIsTiled(dst.resource);
    const uint32_t bits = (is96(src.resource) || is96(dst.resource)) ? 96 : std::min(src.bitCount, dst.bitCount);

    const uint32_t width = uint32_t(columns(sb)), height = uint32_t(rows(sb));
    // A flipped side is walked from its top edge (the larger row) upwards.
    BltCpuRect rect{uint32_t(sb.left), uint32_t(sb.top), uint32_t(db.left),           uint32_t(db.top), width, height,
                    srcFlip,           dstFlip,          1u << src.resource->MsaaMode};

    if (!packing.on && !srcFlip && !dstFlip && !forceAlpha && full && ss.SlicePitch == ds.SlicePitch &&
        ss.RowPitch == ds.RowPitch && src.bitCount == dst.bitCount && srcTiled == dstTiled) {
        cpumCopyBytes(dst.base, src.base, ss.SlicePitch);
    } else if (!srcTiled && !dstTiled && src.bitCount == dst.bitCount && !packing.on && !forceAlpha) {
        bltCpuCopyRows(src, dst, rect, 0, 0);
        if (src.resource->Format == HSF_NV12 && dst.resource->Format == HSF_NV12 &&
            rmiIsFormatForVideoUse(server, src.resource) && rmiIsFormatForVideoUse(server, dst.resource)) {
            // The chroma rows below the luma: half as many, interleaved U and V.
            BltCpuRect chroma = rect;
            chroma.height = height / 2;
            chroma.srcY = ss.Height + rect.srcY / 2;
            chroma.dstY = ds.Height + rect.dstY / 2;
            if (uint64_t(chroma.srcY + chroma.height) * ss.RowPitch <= ss.SlicePitch &&
                uint64_t(chroma.dstY + chroma.height) * ds.RowPitch <= ds.SlicePitch)
                bltCpuCopyRows(src, dst, chroma, 0, 0);
        }
    } else if (packing.on) {
        bltCpuCopyUnits(src, 0, dst, 0, rect, packing.unit);
    } else {
        const uint32_t pairBits = pairedUnitBits(server, src.resource, dst.resource);
        BltCpuUnit unit{bits / 8, 0, 0, forceAlpha ? bits : 0};
        if (pairBits) {
            // Pixel pairs addressed as one unit: their x counts in pairs.
            src.bitCount = dst.bitCount = pairBits;
            unit.bytes = pairBits / 8;
            rect.srcX /= 2;
            rect.dstX /= 2;
            rect.width = (rect.width + 1) / 2;
        }
        bltCpuCopyUnits(src, 0, dst, 0, rect, unit);
    }
    return CORE_OK;
}

CORE_STATUS rmiVolCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    (void)cmd;
    if (!server || !arg || !validSubresource(arg->pSrc, arg->srcSubresource) ||
        !validSubresource(arg->pDst, arg->dstSubresource))
        return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* srcRes = arg->pSrc;
    RM_RESOURCE_V7Q* dstRes = arg->pDst;
    const CIL2_BOX& sb = arg->srcBox;
    const CIL2_BOX& db = arg->dstBox;
    if (sb.bottom < sb.top || db.bottom < db.top || columns(sb) != columns(db) || rows(sb) != rows(db) ||
        sb.back - sb.front != db.back - db.front ||
        !boxInside(sb, srcRes->pSubResourceInfo[arg->srcSubresource], true) ||
        !boxInside(db, dstRes->pSubResourceInfo[arg->dstSubresource], true))
        return CORE_ERR_FAILED;

    LockedPair locks(server, srcRes, arg->srcSubresource, directMode(arg, srcRes, dstRes), dstRes, arg->dstSubresource,
                     RM_LOCK_WRITE, directMode(arg, dstRes, srcRes));
    if (coreFailed(locks.status)) return locks.status;
    const BltCpuSide src = locks.src(), dst = locks.dst();
    const RM_SUBRESOURCEINFO_V7Q& ss = *src.sub;
    const RM_SUBRESOURCEINFO_V7Q& ds = *dst.sub;
    const bool forceAlpha = (arg->sampleFlags & RM_BLT_SAMPLE_FORCE_ALPHA) != 0;
    const bool srcTiled = rmIsTiled(src.resource), dstTiled = rmIsTiled(dst.resource);
    const bool sameBits = src.bitCount == dst.bitCount;
    // Each pixel moves the bits both sides hold, never more than the source has.
    const uint32_t bits = (is96(src.resource) || is96(dst.resource)) ? 96 : std::min(src.bitCount, dst.bitCount);
    const uint32_t width = uint32_t(columns(sb)), height = uint32_t(rows(sb));
    const uint32_t depth = uint32_t(sb.back - sb.front);
    const bool planeWhole = sb.left == 0 && db.left == 0 && sb.top == 0 && db.top == 0 && width == ss.Width &&
                            width == ds.Width && height == ss.Height && height == ds.Height;
    const bool sameLayout =
        sameBits && srcTiled == dstTiled && ss.RowPitch == ds.RowPitch && ss.SlicePitch == ds.SlicePitch;

    if (planeWhole && !forceAlpha && sameLayout && sb.front == 0 && db.front == 0 && depth == ss.Depth &&
        depth == ds.Depth) {
        cpumCopyBytes(dst.base, src.base, uint64_t(ss.SlicePitch) * depth);
        return CORE_OK;
    }
    for (uint32_t i = 0; i < depth; ++i) {
        const uint64_t so = uint64_t(sb.front + i) * ss.SlicePitch;
        const uint64_t dof = uint64_t(db.front + i) * ds.SlicePitch;
        if (planeWhole && !forceAlpha && sameLayout) {
            cpumCopyBytes(dst.base + dof, src.base + so, ss.SlicePitch);
            continue;
        }
        const BltCpuRect rect{
            uint32_t(sb.left), uint32_t(sb.top), uint32_t(db.left), uint32_t(db.top), width, height, false, false, 1};
        if (srcTiled || dstTiled || !sameBits || forceAlpha)
            bltCpuCopyUnits(src, so, dst, dof, rect, BltCpuUnit{bits / 8, 0, 0, forceAlpha ? bits : 0});
        else
            bltCpuCopyRows(src, dst, rect, so, dof);
    }
    return CORE_OK;
}

CORE_STATUS rmiPrepareBufCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared,
                                    const RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !prepared || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    *prepared = *arg;
    if (!cpuReachable(arg->pSrc)) {
        const CORE_STATUS st = rmiGetLinearShadow_v7q(server, arg->pSrc, arg->srcSubresource, 1, cmd, &prepared->pSrc);
        if (coreFailed(st)) return st;
    }
    if (!cpuReachable(arg->pDst)) {
        const CORE_STATUS st = rmiGetLinearShadow_v7q(server, arg->pDst, arg->dstSubresource, 1, cmd, &prepared->pDst);
        if (coreFailed(st)) return st;
    }
    return CORE_OK;
}

CORE_STATUS rmiEndupBufCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared, const RMARG_BUFFERBLT_V7Q* arg,
                                  uint32_t destroy, uint32_t** cmd) {
    if (!server || !prepared || !arg) return CORE_ERR_FAILED;
    CORE_STATUS st = CORE_OK;
    if (prepared->pDst != arg->pDst) {
        st = writeBackShadow(server, prepared->pDst, arg->pDst, arg->dstSubresource,
                             CIL2_BOX{0, 0, int32_t(prepared->pDst->Width), 1, 0, 1}, cmd);
    }
    if (!destroy) return st;
    releaseShadows(server, prepared, arg);
    return st;
}

CORE_STATUS rmiBufferCpuBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    (void)cmd;
    if (!server || !arg || !validSubresource(arg->pSrc, arg->srcSubresource) ||
        !validSubresource(arg->pDst, arg->dstSubresource))
        return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* srcRes = arg->pSrc;
    RM_RESOURCE_V7Q* dstRes = arg->pDst;
    const auto structured = [](const RM_RESOURCE_V7Q* r) { return (r->Flags & RM_FLAG_STRUCTURED) != 0; };
    const auto tiledStructured = [&](const RM_RESOURCE_V7Q* r) { return structured(r) && rmIsTiled(r); };
    const auto byteOffset = [&](const RM_RESOURCE_V7Q* r, uint32_t o) {
        return structured(r) ? uint64_t(o) * r->StructureStride : uint64_t(o);
    };
    const bool element = tiledStructured(srcRes) || tiledStructured(dstRes);
    const RM_RESOURCE_V7Q* tiledSide = tiledStructured(dstRes) ? dstRes : srcRes;
    const uint32_t d = element ? tiledSide->StructureStride : 0;
    // The element copy moves whole dwords.
    if (element && (d == 0 || d % 4)) return CORE_ERR_FAILED;
    const uint32_t o = (d + 3) & ~3u;
    const uint64_t count = element ? arg->size / d : 0;
    const uint64_t groupedElements = element ? (uint64_t(tiledSide->Width) / d + 31) / 32 * 32 : 0;
    // Neither side may be read or written past its end.
    const auto fits = [&](const RM_RESOURCE_V7Q* r, uint32_t off) {
        if (!element) return byteOffset(r, off) + arg->size <= r->Width;
        if (tiledStructured(r)) return uint64_t(off) + count <= groupedElements;
        return byteOffset(r, off) + count * d <= r->Width;
    };
    if (!fits(srcRes, arg->srcOffset) || !fits(dstRes, arg->dstOffset)) return CORE_ERR_FAILED;

    const uint8_t dstAccess =
        uint8_t(RM_LOCK_WRITE | (dstRes->pSubResourceInfo[0].PendingSyncCount ? RM_LOCK_NO_FLUSH : 0));
    LockedPair locks(server, srcRes, arg->srcSubresource, directMode(srcRes), dstRes, arg->dstSubresource, dstAccess,
                     directMode(dstRes));
    if (coreFailed(locks.status)) return locks.status;
    uint8_t* src = locks.src().base;
    uint8_t* dst = locks.dst().base;
    if (!element) {
        cpumCopyBytes(dst + byteOffset(dstRes, arg->dstOffset), src + byteOffset(srcRes, arg->srcOffset), arg->size);
        return CORE_OK;
    }
    const auto place = [&](const RM_RESOURCE_V7Q* r, uint32_t off, uint64_t g, uint32_t b) -> uint64_t {
        if (tiledStructured(r)) return bltStructuredAddress(o, uint32_t(off + g), b);
        return byteOffset(r, off) + g * d + 4ull * b;
    };
    for (uint64_t g = 0; g < count; ++g)
        for (uint32_t b = 0; b < d / 4; ++b)
            std::memcpy(dst + place(dstRes, arg->dstOffset, g, b), src + place(srcRes, arg->srcOffset, g, b), 4);
    return CORE_OK;
}

}  // extern "C"
