// Views: the descriptor words that the 3D and compute state code copies into
// its commands when a view is bound, worked out once from the view's
// description and its resource.
#include "core/chip/rm_view.h"

#include <algorithm>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_view_internal.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_math.h"

using namespace rmview;

namespace {

// The texture type (word 0) and dimension code (word 4) of a shader
// resource view; buffers are raw, structured or typed.
struct SrvKind {
    uint32_t type = 0, code = 0;
    bool raw = false, structured = false;
};
SrvKind srvKind(const RM_VIEW_V7Q* v, const RM_RESOURCE_V7Q* r) {
    const bool multisampled = (r->Flags & RM_FLAG_MULTISAMPLE) != 0;
    const bool arrayed = v->ArrayCount > 1;
    SrvKind k;
    switch (v->ViewDimension) {
    case RESOURCE_DIMENSION_BUFFER:
        k.raw = (v->ViewFlags & RM_VIEW_FLAG_RAW) && (r->Flags & RM_FLAG_RAW_VIEW);
        k.structured = !k.raw && (r->Flags & RM_FLAG_STRUCTURED);
        k.type = k.raw ? 12 : k.structured ? 13 : 1;
        k.code = k.raw ? 8 : k.structured ? 9 : 0;
        break;
    case RESOURCE_DIMENSION_1D:
    case RESOURCE_DIMENSION_1D_ARRAY:
        if (v->ViewDimension == RESOURCE_DIMENSION_1D_ARRAY || arrayed)
            k.type = 7, k.code = 5;
        else
            k.type = 2, k.code = 1;
        break;
    case RESOURCE_DIMENSION_2D:
    case RESOURCE_DIMENSION_2D_ARRAY:
        if (v->ViewDimension == RESOURCE_DIMENSION_2D_ARRAY || arrayed)
            k.type = multisampled ? 9 : 8, k.code = 6;
        else
            k.type = multisampled ? 4 : 3, k.code = 2;
        break;
    case RESOURCE_DIMENSION_3D: k.type = 5, k.code = 3; break;
    case RESOURCE_DIMENSION_CUBE:
    case RESOURCE_DIMENSION_CUBE_ARRAY:
        if (v->ViewDimension == RESOURCE_DIMENSION_CUBE_ARRAY || arrayed)
            k.type = 10, k.code = 7;
        else
            k.type = 6, k.code = 4;
        break;
    }
    return k;
}
constexpr uint32_t kSrvTypeCubeArray = 10;

// The size the view samples: blocks count in pixels here, pixel pairs in
// pixels across; the planes of two-plane surfaces as the video engine or
// the shaders see them. The view's scale of texture coordinates is set for
// the planes of a tiled NV12 surface.
struct SrvSize {
    uint32_t width, height;
    bool lumaPlane;  // the luma plane of a tiled NV12 video surface
};
SrvSize srvSize(CIL2Server_v7q* server, RM_VIEW_V7Q* v, const RM_RESOURCE_V7Q* r, uint32_t viewBits) {
    const bool block = rmIsBlockCompressResource_v7q(r) != 0;
    SrvSize z{block || (r->Flags & RM_FLAG_YUY2) ? r->PixelWidth : r->Width, block ? r->PixelHeight : r->Height, false};
    if (r->Format == HSF_YUYV && viewBits == 32) z.width /= 2;
    const bool videoUse = rmiIsFormatForVideoUse(server, r) != 0;
    if (hwFormatIsTwoPlane(r->Format) && !videoUse) {
        z.width = r->Pitch0InPixels;
        z.height = r->AlignedHeight0 * 3 / 2;
    } else if (r->Format == HSF_NV12 && viewBits == 16) {
        z.width /= 2;
        z.height /= 2;
    }
    if (r->Format == HSF_NV12 && videoUse && rmIsTiled(r)) {
        // The planes of a tiled video surface are laid out 16 rows at a time.
        z.height = utl::alignUp(z.height, 16);
        if (v->Format == HSF_R8_UNORM || v->Format == HSF_R8G8_UNORM) {
            v->TexCoordScale = r->Height ? float(utl::alignUp(r->Height, 16)) / float(r->Height) : 1.0f;
            z.lumaPlane = v->Format == HSF_R8_UNORM;
        }
    }
    return z;
}

// Word 4's extent: depth, cubes or array slices.
uint32_t srvExtent(const RM_VIEW_V7Q* v, const RM_RESOURCE_V7Q* r, uint32_t border) {
    switch (v->ViewDimension) {
    case RESOURCE_DIMENSION_BUFFER: return 0;
    case RESOURCE_DIMENSION_3D: return ((r->Flags & RM_FLAG_ASTC) ? r->PixelDepth : r->Depth) - border;
    case RESOURCE_DIMENSION_CUBE:
    // Counted in cubes; a cube view of an array whose layer count is no
    // multiple of six still reaches its last layer.
    case RESOURCE_DIMENSION_CUBE_ARRAY: return (r->ArraySize + 5) / 6;
    default: return r->ArraySize;
    }
}

// The format the texture unit samples the view in.
Hw_Surf_Format srvFormat(Hw_Surf_Format format, bool lumaPlane) {
    if (lumaPlane) return HSF_NV12;
    if (format == HSF_R32_TYPELESS) return HSF_R32_UINT;
    if (format == HSF_3DC_UNORM) return HSF_BC5_UNORM;
    return format;
}

}  // namespace

RM_UAV_COUNTER_V7Q* rmViewCounter(const RM_VIEW_V7Q* view) {
    if (!view || !(view->ViewFlags & RM_VIEW_FLAG_COUNTER)) return nullptr;
    RM_UAV_COUNTER_V7Q* counter = nullptr;
    std::memcpy(&counter, view->Descriptor, sizeof counter);
    return counter;
}

extern "C" {

uint32_t rmCalcPrivateRenderTargetViewSize_v7q(void) { return RM_RTV_SIZE; }
uint32_t rmCalcPrivateDepthStencilViewSize_v7q(void) { return RM_DSV_SIZE; }
uint32_t rmCalcPrivateShaderResourceViewSize_v7q(void) { return RM_SRV_SIZE; }
uint32_t rmCalcPrivateUnorderedAccessViewSize_v7q(uint32_t withCounter) {
    return withCounter ? RM_UAV_WITH_COUNTER_SIZE : RM_UAV_SIZE;
}

CORE_STATUS rmCreateRenderTargetView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg) {
    Target t{};
    if (!arg || !resolveTarget(server, arg->pView, true, &t)) return CORE_ERR_FAILED;
    RM_VIEW_V7Q* v = arg->pView;
    const RM_RESOURCE_V7Q* r = t.r;
    uint32_t* w = words(v);
    std::memset(w, 0, RM_RTV_WORDS * sizeof *w);

    const uint32_t dim = v->ViewDimension;
    const bool buffer = dim == RESOURCE_DIMENSION_BUFFER;
    const bool volume = dim == RESOURCE_DIMENSION_3D;
    const uint32_t mapped = rmGetHwSurfFormatMappedDstFormat_v7q(v->Format);

    uint64_t address = t.allocation->desc.gpuAddress;
    if (buffer) {
        v->FirstElementOffset = uint32_t(uint64_t(v->FirstElement) * BitCountTable[v->Format] / 8);
        address += v->FirstElementOffset;
    }

    w[0] = ((r->Flags & RM_FLAG_MULTISAMPLE) ? 1u : 0u) | (isPackedChannel(mapped) ? 2u : 0u);
    w[2] = addressWord(address);
    w[4] = ((volume ? r->Depth : r->ArraySize) & 0xFFF) | ((volume ? v->FirstSubresource : t.level) & 0xF) << 12 |
           (r->HwCompressFormat & 0x3F) << 16;
    w[5] = 0xFFFFu | 0x3Fu << 16 | 1u << 30;
    // Per-subresource allocations start at their own slice.
    const uint32_t firstSlice = (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) ? 0 : volume ? v->FirstDepthSlice : t.slice;
    w[7] = (v->ArrayCount & 0xFFF) | (firstSlice & 0x7FF) << 12;
    w[9] = (mapped & 0x1FF) | slotOf(*t.allocation) << 9;

    uint32_t width = r->Width, height = r->Height;
    if (buffer) {
        // An element that does not start on a 256-byte boundary is reached
        // from the rounded-down address: count the elements before it too.
        width = v->ElementCount + ((v->FirstElementOffset & 0xFF) ? v->FirstElement : 0);
        height = 1;
    } else if (hwFormatIsTwoPlane(r->Format) && !rmiIsFormatForVideoUse(server, r)) {
        width = r->Pitch0InPixels;
        height = r->AlignedHeight0 * 3 / 2;
    } else if (!rmIsTiled(r) && r->MipLevels <= 1 && t.sub && BitCountTable[v->Format] >= 8) {
        // The render target addresses linear rows by the width it is given:
        // a level whose rows are padded past its pixels (a 256-byte pitch
        // wider than the row) is given its pitch, or every row after the
        // first would be written at the wrong place.
        const uint32_t across = t.sub->RowPitch / (BitCountTable[v->Format] / 8);
        width = std::max(width, across);
    }
    w[11] = sizeWord(width, height);

    w[13] = (rmIsTiled(r) ? 1u << 1 : 0u) | (r->MipLevels > 1 ? 1u << 19 : 0u) | (hwResourceType(r, dim) & 0xF) << 20 |
            ((r->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 29 : 0u) |
            ((r->MiscFlags & RM_MISC_D_L2_CACHEABLE) ? 1u << 30 : 0u);
    w[14] = 1u << 1 | 0x1Fu << 19 | 3u << 29;
    return CORE_OK;
}

CORE_STATUS rmCreateDepthStencilView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg) {
    Target t{};
    if (!arg || !resolveTarget(server, arg->pView, false, &t)) return CORE_ERR_FAILED;
    RM_VIEW_V7Q* v = arg->pView;
    RM_RESOURCE_V7Q* r = t.r;
    uint32_t* w = words(v);
    std::memset(w, 0, RM_DSV_WORDS * sizeof *w);

    // The depth part is the resource when it is a depth surface; the stencil
    // part is the resource itself (packed formats, stencil surfaces) or the
    // separate stencil plane made with it.
    const RM_RESOURCE_V7Q* depth = (r->Usage & RM_USAGE_DEPTH) ? r : nullptr;
    const RM_RESOURCE_V7Q* stencil = (r->Usage & RM_USAGE_STENCIL) ? r
                                     : r->ppStencilResource        ? *r->ppStencilResource
                                                                   : nullptr;
    if (depth && !depth->pAllocation) depth = nullptr;
    if (stencil && !stencil->pAllocation) stencil = nullptr;

    // Eight register-write packets follow word 1.
    constexpr uint32_t kDepthBufferInfo = cmdRegWriteMasked(hwreg::Depth_Buffer_Info);
    constexpr uint32_t kDepthMipInfo = cmdRegWriteMasked(hwreg::Depth_Mip_Info);
    constexpr uint32_t kDepthClear = cmdRegWriteMasked(hwreg::Zs_Req_Ctrl);
    constexpr uint32_t kDepthSize = cmdRegWrite(hwreg::Depth_Size);
    constexpr uint32_t kDepthAddress = cmdRegWrite(hwreg::Depth_Address);
    constexpr uint32_t kStencilAddress = cmdRegWrite(hwreg::Stencil_Address);
    constexpr uint32_t kDepthSlices = cmdRegWrite(hwreg::Depth_Slices);
    constexpr uint32_t kStencilSlot = cmdRegWrite(hwreg::Stencil_Slot);
    static_assert(kDepthBufferInfo == 0x43002602 && kDepthMipInfo == 0x43001E02 && kDepthClear == 0x43012A02 &&
                  kDepthSize == 0x43002001 && kDepthAddress == 0x43002801 && kStencilAddress == 0x43002C01 &&
                  kDepthSlices == 0x43001801 && kStencilSlot == 0x43003001);

    w[0] = (r->Flags & RM_FLAG_MULTISAMPLE) ? 1u : 0u;
    w[1] = 19;
    w[2] = kDepthBufferInfo;
    w[5] = kDepthMipInfo;
    w[8] = kDepthClear;
    w[11] = kDepthSize;
    w[17] = kDepthSlices;
    if (!depth && !stencil) return CORE_OK;

    const bool multisampled = r->MsaaMode != HW_MSAA_1X;
    const RM_RESOURCE_V7Q* sized = stencil ? stencil : depth;
    const RM_RESOURCE_V7Q* extent = depth ? depth : stencil;
    uint32_t info = ((sized->Dimension == RESOURCE_DIMENSION_3D ? sized->Depth : sized->ArraySize) & 0xFFF) |
                    (depthKind(v->Format) << 18) | ((r->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 20 : 0u) |
                    ((r->MiscFlags & RM_MISC_BIT40) ? 1u << 21 : 0u);
    uint32_t mask = 3u << 20;
    uint32_t mip =
        (r->MipLevels > 1 ? 1u : 0u) | (t.level & 0xF) << 1 | (hwResourceType(r, v->ViewDimension) & 0xF) << 23;
    uint32_t mipMask = 0x1Fu | 0xFu << 23;
    if (depth) {
        info |= (depth->HwCompressFormat & 0x3F) << 12 | ((multisampled && depth->HwCompressFormat) ? 1u << 30 : 0u);
        mask |= 0xFFFFFu | 1u << 30;
        mip |= slotOf(depth->pAllocation[0]) << 5;
        mipMask |= 0x3FFFFu << 5;
        w[13] = kDepthAddress;
        w[14] = addressWord(depth->pAllocation[0].desc.gpuAddress);
    }
    if (stencil) {
        info |=
            (stencil->HwCompressFormat & 0x3F) << 22 | ((multisampled && stencil->HwCompressFormat) ? 1u << 31 : 0u);
        mask |= 0xFFFu | 0x3Fu << 22 | 1u << 31;
        w[15] = kStencilAddress;
        w[16] = addressWord(stencil->pAllocation[0].desc.gpuAddress);
        w[19] = kStencilSlot;
        w[20] = slotOf(stencil->pAllocation[0]);
    }
    w[3] = info;
    w[4] = mask;
    w[6] = mip;
    w[7] = mipMask;
    w[12] = sizeWord(extent->Width, extent->Height);
    w[18] = (v->ArrayCount & 0xFFF) | (t.slice & 0x7FF) << 12;
    return CORE_OK;
}

CORE_STATUS rmCreateShaderResourceView_v7q(CIL2Server_v7q* server, RM_CREATEVIEW_ARG_V7Q* arg) {
    Target t{};
    if (!arg || !resolveTarget(server, arg->pView, false, &t)) return CORE_ERR_FAILED;
    RM_VIEW_V7Q* v = arg->pView;
    const RM_RESOURCE_V7Q* r = t.r;
    uint32_t* w = words(v);
    std::memset(w, 0, RM_SRV_WORDS * sizeof *w);

    const uint32_t viewBits = BitCountTable[v->Format];
    const uint32_t border = (r->bBorder & 1) ? 2 : 0;
    const SrvKind kind = srvKind(v, r);
    const bool isBuffer = v->ViewDimension == RESOURCE_DIMENSION_BUFFER;
    const SrvSize size = srvSize(server, v, r, viewBits);

    w[0] = kind.type;
    w[1] = viewBits;
    w[2] = addressWord(t.allocation->desc.gpuAddress);
    if (isBuffer) {
        const uint32_t n = v->FirstElement + v->ElementCount - border;
        w[3] = (n & 0x7FFF) | ((n >> 15) & 0x7FFF) << 15;
    } else {
        w[3] = sizeWord(size.width - border, isOneD(v->ViewDimension) ? 1 : size.height - border);
    }
    const Hw_Surf_Format format = srvFormat(v->Format, size.lumaPlane);
    w[4] = (srvExtent(v, r, border) & 0xFFF) | (uint32_t(format) & 0x1FF) << 12 | (r->MsaaMode & 7) << 21 |
           (kind.code & 0xF) << 24;

    if (isBuffer && server && server->subKind != CIL2_SUBKIND_OPENCL) {
        w[5] = v->FirstElement;
    } else {
        const uint32_t firstSlice = kind.type == kSrvTypeCubeArray ? t.slice / 6 : t.slice;
        const uint32_t lastSlice = firstSlice + v->ArrayCount - 1;
        w[5] = (r->MipLevels > 1 ? 1u : 0u) | ((!isBuffer && !rmIsTiled(r)) ? 1u << 1 : 0u) | (t.level & 0xF) << 2 |
               ((t.level + v->MipCount - 1) & 0xF) << 6 | (firstSlice & 0x7FF) << 10 | (lastSlice & 0x7FF) << 21;
        // The luma plane is sampled as the whole surface: no slice range.
        if (size.lumaPlane) w[5] &= 0x3FF;
    }
    w[6] = slotOf(*t.allocation) | (kind.structured ? (r->StructureStride & 0xFFF) << 18 : 0u) |
           ((r->bBorder & 1) ? 1u << 31 : 0u);

    // Component selection, four 3-bit fields: identity, except that a 3DC
    // view (sampled as BC5) swaps its two channels and fills the other two.
    constexpr uint32_t kIdentitySwizzle = 0 | 1 << 3 | 2 << 6 | 3 << 9;
    constexpr uint32_t k3dcSwizzle = 1 | 0 << 3 | 5 << 6 | 5 << 9;
    w[7] =
        (v->Format == HSF_3DC_UNORM ? k3dcSwizzle : kIdentitySwizzle) | (r->HwCompressFormat & 0x3F) << 12 | 1u << 19;
    // Cubes over array layers that do not come in whole cubes (a view of
    // some layers of an array): the layer a cube array starts at within
    // its first cube (bits 20-22), as its first slice counts whole cubes,
    // and the layers the resource's last cube lacks (bits 23-25), as its
    // extent does. Both 0 for a cube texture.
    if (kind.code == 4 || kind.code == 7) {
        const uint32_t within = kind.type == kSrvTypeCubeArray ? t.slice % 6 : 0;
        const uint32_t lacking = (6 - r->ArraySize % 6) % 6;
        w[7] |= within << 20 | lacking << 23;
    }
    return CORE_OK;
}

CORE_STATUS rmSetDownSampleView_v7q(CIL2Server_v7q* server, RM_DOWNSAMPLE_VIEW_V7Q* view) {
    (void)server, (void)view;
    return CORE_OK;
}

uint32_t rmiIsNv12SplitUse(const RM_VIEW_V7Q* view) {
    if (!view || !view->pResource || view->pResource->Format != HSF_NV12) return 0;
    if (view->Format != HSF_R8_UNORM && view->Format != HSF_R8G8_UNORM) return 0;
    return rmIsTiled(view->pResource) ? 1 : 0;
}

}  // extern "C"

void rmRememberBoundTargetMarks(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    if (!server || !r) return;
    RM_CLEAR_STATE_V7Q& c = server->clear;
    const RM_BOUND_TARGETS_V7Q& b = server->boundTargets;
    for (uint32_t i = 0; i < RM_BOUND_RT_SLOTS; ++i) {
        if (!b.color[i] || b.color[i]->pResource != r) continue;
        c.fastClearedViews[i] = b.color[i];
        c.fastClearedTargets |= uint8_t(1u << i);
    }
    for (const RM_VIEW_V7Q* v : {b.depth, b.stencil}) {
        const RM_RESOURCE_V7Q* own = v ? v->pResource : nullptr;
        const RM_RESOURCE_V7Q* companion = own && own->ppStencilResource ? *own->ppStencilResource : nullptr;
        if (own && (own == r || companion == r)) c.depthFastCleared = 1;
    }
}
