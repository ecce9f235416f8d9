// Clears done by the CPU through a lock of each subresource: for surfaces
// the GPU ways cannot reach (video formats) or when the option asks for it.
#include <algorithm>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_view.h"
#include "core/server/server_v7q.h"

namespace {

// One locked subresource; unlocked when it goes out of scope.
class LockedSub {
public:
    LockedSub(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t sub) : server_(server), r_(r), sub_(sub) {
        uint64_t address = 0;
        RMARG_LOCK_V7Q arg{};
        arg.pResource = r;
        arg.SubResource = sub;
        arg.AccessFlags = RM_LOCK_WRITE;
        // A surface the CPU can reach and that holds no compressed data is
        // filled in place, in its own (possibly tiled and swizzled) layout;
        // the others go through the linear shadow.
        if ((r->MiscFlags & RM_MISC_CPU_VISIBLE) && r->HwCompressFormat == 0) arg.ModeFlags = RM_LOCK_MODE_DIRECT;
        modeFlags_ = arg.ModeFlags;
        arg.pAddress = &address;
        status = rmLock_v7q(server, &arg);
        if (coreFailed(status)) return;
        locked_ = true;
        // A lock through the linear shadow hands out the shadow's memory,
        // addressed by the shadow's own layout.
        mapped = arg.pResource ? arg.pResource : r;
        if (mapped->pShadow && sub < mapped->SubResourceCount && mapped->pSubResourceInfo[sub].ShadowLockCount &&
            sub < mapped->pShadow->SubResourceCount)
            mapped = mapped->pShadow;
        base = reinterpret_cast<uint8_t*>(uintptr_t(address));
        if (!base || sub >= mapped->SubResourceCount || !mapped->pSubResourceInfo) status = CORE_ERR_FAILED;
    }
    ~LockedSub() {
        if (!locked_) return;
        RMARG_UNLOCK_V7Q arg{};
        arg.pResource = r_;
        arg.SubResource = sub_;
        arg.AccessFlags = RM_LOCK_WRITE;
        arg.ModeFlags =
            uint8_t(RM_UNLOCK_MODE_UNMAP_PERSISTENT | (modeFlags_ & RM_LOCK_MODE_DIRECT ? RM_UNLOCK_MODE_DIRECT : 0));
        rmUnlock_v7q(server_, &arg);
    }
    LockedSub(const LockedSub&) = delete;
    LockedSub& operator=(const LockedSub&) = delete;

    CORE_STATUS status = CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* mapped = nullptr;
    uint8_t* base = nullptr;

private:
    CIL2Server_v7q* server_;
    RM_RESOURCE_V7Q* r_;
    uint32_t sub_;
    uint8_t modeFlags_ = 0;
    bool locked_ = false;
};

struct Span {
    uint32_t left, top, right, bottom;
};

Span clip(const RM_CLEAR_ARG_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& s) {
    if (arg->Flags & RM_CLEAR_WHOLE_SUBRESOURCE) return Span{0, 0, s.Width, s.Height};
    auto c = [](int32_t v, uint32_t hi) { return uint32_t(std::clamp<int64_t>(v, 0, hi)); };
    Span r{c(arg->Rect.left, s.Width), c(arg->Rect.top, s.Height), c(arg->Rect.right, s.Width),
           c(arg->Rect.bottom, s.Height)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Calls fill(texel address) for every sample of the clipped rectangle in
// every depth slice of the locked subresource.
template <typename Fill>
void forEachTexel(CIL2Server_v7q* server, const LockedSub& lk, uint32_t sub, const RM_CLEAR_ARG_V7Q* arg,
                  uint32_t bitCount, Fill fill) {
    RM_RESOURCE_V7Q* m = lk.mapped;
    const RM_SUBRESOURCEINFO_V7Q& s = m->pSubResourceInfo[sub];
    const Span span = clip(arg, s);
    const uint32_t samples = 1u << std::min<uint32_t>(m->MsaaMode, 4);
    const uint32_t slices = std::max<uint32_t>(s.SliceCount, 1);
    const uint32_t first = s.pSliceInfo ? s.pSliceInfo[0].SliceOffset : 0;
    // The mapping starts at the first slice; tiled surfaces mapped in place
    // are addressed through the kernel's page swizzle.
    uint8_t* const allocationBase = lk.base - first;
    for (uint32_t d = 0; d < slices; ++d) {
        const RM_SLICEINFO_V7Q* slice = s.pSliceInfo ? &s.pSliceInfo[d] : nullptr;
        const uint32_t sliceOffset = slice ? slice->SliceOffset : 0;
        for (uint32_t y = span.top; y < span.bottom; ++y)
            for (uint32_t x = span.left; x < span.right; ++x)
                for (uint32_t k = 0; k < samples; ++k)
                    fill(allocationBase +
                         rmiCal4KByteSwizzleOffset(
                             server, m, sliceOffset + rmiCalcAddrOffset_v7q(server, m, &s, slice, bitCount, x, y, k)));
    }
}

uint32_t bitCountOf(const RM_CLEAR_ARG_V7Q* arg) {
    const RM_RESOURCE_V7Q* r = arg->pView->pResource;
    const Hw_Surf_Format vf = arg->pView->Format;
    if ((vf != r->Format || r->Dimension == RESOURCE_DIMENSION_BUFFER) && uint32_t(vf) < HSF_FORMAT_COUNT)
        return BitCountTable[vf];
    return r->BitCount;
}

// The subresources a request names: one per array slice.
template <typename Body>
CORE_STATUS forEachSlice(const RM_CLEAR_ARG_V7Q* arg, const RM_RESOURCE_V7Q* r, Body body) {
    const uint32_t step = r->MipLevels ? r->MipLevels : 1;
    const uint32_t count = rmclear::sliceCount(arg);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t sub = arg->pView->FirstSubresource + uint64_t(arg->FirstSlice + k) * step;
        if (sub >= r->SubResourceCount) return CORE_ERR_FAILED;
        const CORE_STATUS st = body(uint32_t(sub));
        if (coreFailed(st)) return st;
    }
    return CORE_OK;
}

// Structured buffers are stored as rows, one element a row: the value goes
// into every 4-byte word of the view's elements. Tiled ones keep 32
// elements side by side, word by word.
CORE_STATUS fillRows(const LockedSub& lk, const RM_VIEW_V7Q* view, uint32_t value) {
    const RM_RESOURCE_V7Q* m = lk.mapped;
    const uint32_t pitch = (view->pResource->StructureStride + 3) & ~3u;
    if (pitch == 0) return CORE_ERR_FAILED;
    const uint32_t words = pitch / 4;
    const uint64_t rows = view->ElementCount ? view->ElementCount : view->pResource->Width / pitch;
    const MM_ALLOCATION_V7Q* a = m->pAllocation;
    const uint64_t room = a ? a->desc.size : 0;
    const bool grouped = rmIsTiled(m);
    for (uint64_t i = view->FirstElement; i < view->FirstElement + rows; ++i)
        for (uint32_t j = 0; j < words; ++j) {
            const uint64_t at = grouped ? ((i % 32) * 4) | ((i / 32 * pitch + j * 4) * 32) : i * pitch + 4 * j;
            if (at + 4 > room) return CORE_ERR_FAILED;
            std::memcpy(lk.base + at, &value, 4);
        }
    return CORE_OK;
}

// One texel of the clear value: the four 32-bit channels of a 128-bit texel
// each under its write-mask bit, any narrower texel whole.
void writeTexel(uint8_t* p, const uint32_t v[4], uint32_t bytes, uint32_t mask) {
    if (bytes == 16) {
        for (uint32_t c = 0; c < 4; ++c)
            if (mask & (1u << c)) std::memcpy(p + 4 * c, &v[c], 4);
    } else {
        std::memcpy(p, v, bytes);
    }
}

// A view of a plain buffer: its elements start FirstElementOffset bytes
// into the buffer, and the rectangle counts elements from there, as the GPU
// way's target address and rectangle do. The whole-subresource flag says
// the rectangle covers the view, not the buffer.
CORE_STATUS fillElements(const LockedSub& lk, const RM_CLEAR_ARG_V7Q* arg, uint32_t bytes, const uint32_t v[4]) {
    const MM_ALLOCATION_V7Q* a = lk.mapped->pAllocation;
    const uint64_t room = a ? a->desc.size : 0;
    const uint64_t first = arg->pView->FirstElementOffset;
    const uint64_t left = uint64_t(std::max(arg->Rect.left, 0));
    const uint64_t right = uint64_t(std::max(arg->Rect.right, 0));
    const uint32_t mask = arg->ColorWriteMask & 0xF;
    for (uint64_t i = left; i < right; ++i) {
        const uint64_t at = first + i * bytes;
        if (at + bytes > room) return CORE_ERR_FAILED;
        writeTexel(lk.base + at, v, bytes, mask);
    }
    return CORE_OK;
}

bool rowStored(const RM_RESOURCE_V7Q* r) {
    return r->Dimension == RESOURCE_DIMENSION_BUFFER && (r->Flags & RM_FLAG_STRUCTURED) && r->StructureStride;
}

bool usable(const RM_CLEAR_ARG_V7Q* arg) {
    return arg && arg->pView && arg->pView->pResource && arg->pView->pResource->pSubResourceInfo;
}

}  // namespace

extern "C" {

CORE_STATUS rmiCpuClearView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg) {
    if (!server || !usable(arg)) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    uint32_t bits = bitCountOf(arg);
    uint32_t v[4];
    switch (bits) {
    case 8: v[0] = v[1] = v[2] = v[3] = arg->Value[0] & 0xFF; break;
    case 16: v[0] = v[1] = v[2] = v[3] = arg->Value[0] & 0xFFFF; break;
    case 32: v[0] = v[1] = v[2] = v[3] = arg->Value[0]; break;
    case 64:
        v[0] = v[2] = arg->Value[0];
        v[1] = v[3] = arg->Value[1];
        break;
    case 96:
    case 128: std::memcpy(v, arg->Value, sizeof v); break;
    default: return CORE_ERR_FAILED;
    }
    if (arg->pView->Format == HSF_YUYV && r->Format == HSF_YUYV && !rmiIsFormatForVideoUse(server, r)) {
        // Pixel pairs: the clear value's chroma and luma bytes swap places.
        const uint32_t w = arg->Value[0];
        const uint32_t p = ((w >> 16) & 0xFF) | (w & 0x00FFFF00u) | ((w & 0xFF) << 24);
        v[0] = v[1] = v[2] = v[3] = p;
        bits = 32;
    }
    if (rowStored(r)) {
        LockedSub lk(server, r, 0);
        if (coreFailed(lk.status)) return lk.status;
        return fillRows(lk, arg->pView, v[0]);
    }
    const uint32_t bytes = bits / 8;
    if (r->Dimension == RESOURCE_DIMENSION_BUFFER) {
        LockedSub lk(server, r, 0);
        if (coreFailed(lk.status)) return lk.status;
        return fillElements(lk, arg, bytes, v);
    }
    const uint32_t mask = arg->ColorWriteMask & 0xF;
    const CORE_STATUS st = forEachSlice(arg, r, [&](uint32_t sub) {
        LockedSub lk(server, r, sub);
        if (coreFailed(lk.status)) return lk.status;
        forEachTexel(server, lk, sub, arg, bits, [&](uint8_t* p) { writeTexel(p, v, bytes, mask); });
        return CORE_OK;
    });
    rmiClearFastClearedFlags_v7q(arg->pView, r);
    return st;
}

CORE_STATUS rmiCpuClearView1D_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg) {
    // A buffer view is one row of elements: the same fill over its range.
    return rmiCpuClearView_v7q(server, arg);
}

CORE_STATUS rmiCpuClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg) {
    if (!server || !usable(arg)) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    const Hw_Surf_Format vf = arg->pView->Format;
    if (arg->Flags & RM_CLEAR_DEPTH) {
        // The packed depth-stencil formats keep the other byte of their
        // texel: only the depth bytes are written, where the depth test
        // reads them. HSF_S8_UINT_D24_UNORM holds its depth in the low 24
        // bits as HSF_D24_UNORM does (its stencil is the companion plane);
        // HSF_D24_UNORM_S8_UINT has the stencil byte below the depth.
        // HSF_S8_UINT_D32_FLOAT starts with the float depth.
        const uint32_t d = rmclear::depthBits(vf, arg->Depth);
        uint32_t bytes = 0, shift = 0;
        switch (vf) {
        case HSF_D32_FLOAT:
        case HSF_S8_UINT_D32_FLOAT: bytes = 4; break;
        case HSF_D24_UNORM: bytes = 4; break;
        case HSF_D16_UNORM: bytes = 2; break;
        case HSF_S8_UINT_D24_UNORM: bytes = 3; break;
        case HSF_D24_UNORM_S8_UINT:
            bytes = 3;
            shift = 1;
            break;
        default: return CORE_ERR_FAILED;
        }
        const CORE_STATUS st = forEachSlice(arg, r, [&](uint32_t sub) {
            LockedSub lk(server, r, sub);
            if (coreFailed(lk.status)) return lk.status;
            forEachTexel(server, lk, sub, arg, lk.mapped->BitCount,
                         [&](uint8_t* p) { std::memcpy(p + shift, &d, bytes); });
            return CORE_OK;
        });
        if (coreFailed(st)) return st;
    }
    if (arg->Flags & RM_CLEAR_STENCIL) {
        RM_RESOURCE_V7Q* s = r->ppStencilResource ? *r->ppStencilResource : nullptr;
        if (!s || !s->pSubResourceInfo) return CORE_ERR_FAILED;
        const uint8_t m = arg->StencilWriteMask, val = arg->Stencil;
        const CORE_STATUS st = forEachSlice(arg, s, [&](uint32_t sub) {
            LockedSub lk(server, s, sub);
            if (coreFailed(lk.status)) return lk.status;
            forEachTexel(server, lk, sub, arg, 8, [&](uint8_t* p) { *p = uint8_t((val & m) | (*p & ~m)); });
            return CORE_OK;
        });
        rmiClearFastClearedFlags_v7q(arg->pView, s);
        if (coreFailed(st)) return st;
    }
    rmiClearFastClearedFlags_v7q(arg->pView, r);
    return CORE_OK;
}

}  // extern "C"
