// Creating and destroying video resources: surfaces and decode buffers from
// a Direct3D/DDI-style surface description, on the resource manager.
#include <cstddef>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kResourceTag = coreTag("DVY0");
constexpr size_t kRmOffset = offsetof(VPM_RESOURCE_V7Q, rm);

// Request pools to the resource manager's pools.
uint32_t rmPoolOf(uint32_t pool) {
    switch (pool) {
    case 1: return 1;
    case 2: return 6;
    case 3: return 2;
    case 4: return 4;
    default: return 0;
    }
}

bool isDepthCode(uint32_t code) {
    return code == 74 || code == 75 || code == 79 || code == 83 || code == vpmFourCC("INTZ");
}

// The resource manager's flag words for a request.
struct CreationFlags {
    uint64_t flags = 0;
    uint64_t usage = 0;
    bool renderTarget = false;
    bool callerMemory = false;
    bool surfaceArray = false;
};

CreationFlags creationFlagsOf(const VPM_SURFACE_DESC& d) {
    CreationFlags f;
    f.renderTarget = d.usage & VPM_USAGE_RENDER_TARGET;
    if (f.renderTarget) f.usage |= RM_USAGE_RENDER_TARGET;
    if ((d.usage & VPM_USAGE_VIDEO_ANY) || d.format == vpmFourCC("NV12")) f.flags |= RM_FLAG_VIDEO;
    // Direct mapping needs each surface in an allocation of its own, all laid
    // out alike.
    if (d.usage & VPM_USAGE_DIRECT_MAP) f.usage |= RM_USAGE_VIDEO | RM_USAGE_SHARED_LAYOUT;
    if (isDepthCode(d.format)) f.usage |= RM_USAGE_DEPTH;
    if (d.format == VPM_FORMAT_BITSTREAM) f.usage |= RM_USAGE_PREFER_LINEAR;
    // Video surfaces are compressed only where the request allows it (the
    // front ends leave 0x80 clear for surfaces the CPU maps in place), and a
    // linear video layout is asked for as such.
    if ((d.usage & VPM_USAGE_VIDEO_ANY) && !(d.usage & VPM_USAGE_COMPRESSED)) f.usage |= RM_USAGE_NEVER_COMPRESSED;
    if (d.usage & VPM_USAGE_VIDEO_KIND_2) f.usage |= RM_USAGE_PREFER_LINEAR;
    f.callerMemory = d.pool == 1 && d.size->cpu;
    f.surfaceArray = d.count > 1 && !(d.usage & (VPM_USAGE_VIDEO_KIND_1 | VPM_USAGE_VIDEO_KIND_2));
    return f;
}

// Bytes the surfaces take at their format: a request whose size cannot be
// counted in 32 bits is refused before anything is allocated.
bool sizeFits(const VPM_SURFACE_DESC& d, Hw_Surf_Format format) {
    uint64_t bits = format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0;
    if (bits == 0) bits = 8;
    uint64_t rows = d.size->height;
    if (format == HSF_NV12 || format == HSF_P010) rows = rows * 3 / 2;  // luma and chroma planes
    const uint64_t bytes = (uint64_t(d.size->width) * bits + 7) / 8 * rows * d.count;
    return bytes <= UINT32_MAX;
}

}  // namespace

VPM_RESOURCE_V7Q* vpmAllocateResourceRecord(uint32_t privateSize, uint32_t views) {
    const size_t viewsAt = (kRmOffset + privateSize + 7) & ~size_t(7);
    const uint64_t total =
        views ? viewsAt + uint64_t(views) * (sizeof(RM_VIEW_V7Q*) + rmCalcPrivateRenderTargetViewSize_v7q())
              : kRmOffset + privateSize;
    void* block = nullptr;
    if (total > UINT32_MAX || osAllocMem(uint32_t(total), kResourceTag, &block) != OS_OK) return nullptr;
    auto* res = static_cast<VPM_RESOURCE_V7Q*>(block);
    if (views) res->views = reinterpret_cast<RM_VIEW_V7Q**>(static_cast<uint8_t*>(block) + viewsAt);
    return res;
}

uint32_t CIL2Device9_v7q::CreateResource(VPM_CREATERESOURCE_ARG* arg) {
    VPM_SURFACE_DESC* d = arg ? arg->desc : nullptr;
    const Hw_Surf_Format format = d && d->size ? vpmHwFormatOfCode(d->format) : HSF_UNKNOWN;
    if (!d || !d->size || d->format == 0 || d->count == 0 || format == HSF_UNKNOWN || d->size->width == 0 ||
        d->size->height == 0 || !sizeFits(*d, format)) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::CreateResource invalid parameter!!!\r\n");
        return CORE_ERR_REFUSED;
    }
    const CreationFlags f = creationFlagsOf(*d);
    RMARG_CALC_V7Q calc{};
    calc.Flags = f.flags;
    calc.Usage = f.usage;
    calc.SubResourceCount = d->count;
    calc.Depth = 1;
    calc.Dimension = d->count > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
    calc.Format = format;
    calc.bMultipleSubresources = d->count > 1;
    const uint32_t privateSize = rmCalcPrivateResourceSize_v7q(server_, &calc);
    if (privateSize == 0) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::CreateResource invalid parameter!!!\r\n");
        return CORE_ERR_REFUSED;
    }
    const bool withViews = f.renderTarget && !f.callerMemory;
    VPM_RESOURCE_V7Q* res = vpmAllocateResourceRecord(privateSize, withViews ? d->count : 0);
    if (!res) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::CreateResource Out of Memory!!!\r\n");
        return CORE_ERR_OUT_OF_MEMORY;
    }
    res->callerHandle = d->resource;
    res->usage = d->usage;
    res->format = d->format;
    res->count = d->count;
    res->requestFlags = arg->flags;

    RM_RESOURCE_V7Q& rm = res->rm;
    rm.Pool = rmPoolOf(d->pool);
    rm.Dimension = _RESOURCE_DIMENSION(calc.Dimension);
    rm.Width = d->size->width;
    rm.Height = d->size->height;
    rm.Depth = 1;
    rm.MipLevels = 1;
    rm.ArraySize = d->count;
    rm.SubResourceCount = d->count;
    rm.SampleCount = 1;
    rm.ClientWord = d->extra;
    rm.Flags = f.flags;
    rm.Usage = f.usage;
    rm.Format = format;

    RM_PREALLOC_PACKED_INFO_V7Q callerMemory{};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = &rm;
    if (f.callerMemory) {
        callerMemory = {d->size->width, d->size->height, 1, uint64_t(uintptr_t(d->size->cpu)), d->size->pitch, 0};
        create.pPackedInfo = &callerMemory;
    }
    // While the resource manager lays a video surface out it prefers the
    // linear layout.
    const bool videoCreate = !(arg->flags & VPM_CREATE_NO_VIDEO_CREATE);
    server_->VideoCreateWord = videoCreate ? 1 : 0;
    const CORE_STATUS status = rmCreateResource_v7q(server_, &create);
    if (coreFailed(status)) {
        server_->VideoCreateWord = 0;
        vpmi9_DebugPrintf("CIL2Device9_v7q::CreateResource FAILED resource allocation!!!\r\n");
        DestroyResource(res);
        return status;
    }
    if (videoCreate) server_->VideoCreateWord = 0;

    if (rm.HwCompressFormat) res->usage |= VPM_USAGE_COMPRESSED;
    if (d->usage & VPM_USAGE_VIDEO_KIND_1)
        for (uint32_t i = 0; i < d->count; ++i)
            if (VPM_SURFACE_INFO* info = vpmSurfaceInfo(res, i)) info->surfaceIndex = -1;
    if (withViews) {
        const uint32_t viewStatus = CreateRenderTargetViews(res);
        if (coreFailed(viewStatus)) {
            DestroyResource(res);
            return viewStatus;
        }
    }
    d->resource = res;
    return 0;
}

uint32_t CIL2Device9_v7q::CreateRenderTargetViews(VPM_RESOURCE_V7Q* res) {
    const uint32_t viewSize = rmCalcPrivateRenderTargetViewSize_v7q();
    auto* views = reinterpret_cast<uint8_t*>(res->views + res->count);
    for (uint32_t i = 0; i < res->count; ++i) {
        auto* view = reinterpret_cast<RM_VIEW_V7Q*>(views + size_t(i) * viewSize);
        view->pResource = &res->rm;
        view->ViewDimension = res->count > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
        view->Format = res->rm.Format;
        view->FirstSubresource = i;
        view->ArrayCount = 1;
        view->MipCount = 1;
        RM_CREATEVIEW_ARG_V7Q arg{view, 0, 0};
        const CORE_STATUS status = rmCreateRenderTargetView_v7q(server_, &arg);
        if (coreFailed(status)) return status;
        res->views[i] = view;
    }
    return 0;
}

uint32_t CIL2Device9_v7q::DestroyResource(VPM_RESOURCE_V7Q* res) {
    if (!res) return CORE_ERR_REFUSED;
    // Work still queued on the surface goes first.
    if (res->rm.Pool != RM_POOL_SYSTEM) cmFlush(service_, 0);
    const CORE_STATUS status = rmDestroyResource_v7q(server_, &res->rm);
    FreeResourceRecord(res);
    return status;
}

void CIL2Device9_v7q::FreeResourceRecord(VPM_RESOURCE_V7Q* res) {
    mmCloseSharedAllocation(res->shared);
    osFreeMem(res->ownerBlock);
    osFreeMem(res);
}
