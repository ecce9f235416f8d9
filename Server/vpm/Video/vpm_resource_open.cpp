// Resources another component shares: opened from the 304 bytes its creator
// hands over, or wrapped around a kernel sharing handle.
#include <cstring>
#include <utility>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "core/chip/rm_view.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_resource.h"

namespace {

constexpr uint32_t kResourceTag = coreTag("DVY0");
constexpr size_t kSharedDescBytes = 44;  // the allocation description at the head of the shared data

// The shared data's pool byte to the resource manager's pool.
uint32_t rmPoolOfShared(uint8_t pool) { return pool == 1 ? 2 : pool == 2 ? 4 : 0; }

bool isVideoFormat(uint32_t format) { return format == HSF_NV12 || format == HSF_P010 || format == HSF_YUYV; }

// One block for the header, the resource manager's record and, for render
// targets, their views.
VPM_RESOURCE_V7Q* allocateRecord(CIL2Server_v7q* server, const RMARG_CALC_V7Q& calc, bool withViews) {
    const uint32_t privateSize = rmCalcPrivateResourceSize_v7q(server, &calc);
    return privateSize ? vpmAllocateResourceRecord(privateSize, withViews ? 1 : 0) : nullptr;
}

void describeSingleSurface(RM_RESOURCE_V7Q& rm, const RMARG_CALC_V7Q& calc, uint32_t width, uint32_t height) {
    rm.Dimension = RESOURCE_DIMENSION_2D;
    rm.Width = width;
    rm.Height = height;
    rm.Depth = 1;
    rm.MipLevels = 1;
    rm.ArraySize = 1;
    rm.SubResourceCount = 1;
    rm.SampleCount = 1;
    rm.Flags = calc.Flags;
    rm.Usage = calc.Usage;
    rm.Format = Hw_Surf_Format(calc.Format);
}

// The usage bits the resource manager decided.
uint32_t sharedUsageOf(const RM_RESOURCE_V7Q& rm) {
    uint32_t usage = VPM_USAGE_SHARED;
    if (rm.Usage & RM_USAGE_RENDER_TARGET) usage |= VPM_USAGE_RENDER_TARGET;
    if (rm.HwCompressFormat) usage |= VPM_USAGE_COMPRESSED;
    return usage;
}

}  // namespace

uint32_t CIL2Device9_v7q::CreateOnSharedBuffer(VPM_RESOURCE_V7Q* res, uint32_t kernelHandle,
                                               const MM_ALLOCATION_V7Q* described) {
    res->shared = mmOpenSharedAllocation(service_, kernelHandle);
    if (!res->shared) return CORE_ERR_FAILED;
    RM_IMPORTED_ALLOCATION_V7Q import{res->shared, described};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = &res->rm;
    create.ImportCount = 1;
    create.pImports = &import;
    return rmCreateResource_v7q(server_, &create);
}

uint32_t CIL2Device9_v7q::OpenResource(VPM_OPENRESOURCE_ARG* arg) {
    VPM_OPEN_DESC* d = arg ? arg->desc : nullptr;
    if (!d || d->mustBeZero != 0 || !d->info || !d->info->shared ||
        d->info->sharedSize != sizeof(VPM_SHARED_RESOURCE_DATA))
        return CORE_ERR_REFUSED;
    VPM_SHARED_RESOURCE_DATA shared;
    memcpy(&shared, d->info->shared, sizeof shared);

    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_IMPORTED;
    if (isVideoFormat(shared.format)) calc.Flags |= RM_FLAG_VIDEO;
    // An opened surface is always one the device may render into.
    calc.Usage |= RM_USAGE_RENDER_TARGET;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_2D;
    calc.Format = shared.format < HSF_FORMAT_COUNT ? shared.format : uint32_t(HSF_UNKNOWN);
    const bool withViews = true;
    VPM_RESOURCE_V7Q* res = allocateRecord(server_, calc, withViews);
    if (!res) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::OpenResource Out of Memory!!!\r\n");
        return CORE_ERR_OUT_OF_MEMORY;
    }
    uint32_t width = shared.width, height = shared.height;
    RM_RESOURCE_V7Q& rm = res->rm;
    if ((d->flags & 1) && (d->rotation == 2 || d->rotation == 4)) {
        std::swap(width, height);
        rm.bBorder |= 0x10;  // rotated
        rm.ClientWord = d->rotation;
    }
    describeSingleSurface(rm, calc, width, height);
    rm.Pool = rmPoolOfShared(shared.pool);
    res->callerHandle = d->resource;
    res->kernelHandle = d->kernelHandle;
    res->count = d->count;
    res->format = vpmCodeOfHwFormat(shared.format);
    // A creation flag the front end asks for with any of bits 0-4.
    res->requestFlags = (arg->flags & 0x1F) ? uint32_t(VPM_CREATE_NO_VIDEO_CREATE) : 0u;

    // The creator's allocation, as its description says.
    MM_ALLOCATION_V7Q described{};
    memcpy(&described.desc, shared.allocation, kSharedDescBytes);
    described.desc.compressFormat = shared.compression & 1;
    const CORE_STATUS status = CreateOnSharedBuffer(res, d->kernelHandle, &described);
    if (coreFailed(status)) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::OpenResource FAILED resource allocation!!!\r\n");
        rmDestroyResource_v7q(server_, &rm);
        FreeResourceRecord(res);
        return status;
    }
    if (withViews) CreateRenderTargetViews(res);
    res->usage = sharedUsageOf(rm);
    d->resource = res;
    return 0;
}

uint32_t CIL2Device9_v7q::WrapResource(VPM_WRAPRESOURCE_ARG* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    __SvcOpenResourceRec open{};
    open.hKernel = arg->kernelHandle;
    if (coreFailed(svcOpenResource(service_, &open)) || !open.info) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::WrapResource svcOpenResource error!\r\n");
        return 1;
    }
    if (open.openCount == 0) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::WrapResource numAllocation is zero!\r\n");
        svcFreeOpenResourceInfo(service_, open.info);
        return 1;
    }
    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_IMPORTED;
    if (isVideoFormat(arg->hwFormat)) calc.Flags |= RM_FLAG_VIDEO;
    // The exporter's byte-60 bit decides between the two kinds of wrapped buffer.
    if (open.info->desc->flagBytes[0] & MM_DESC_TILED) calc.Usage |= RM_USAGE_RENDER_TARGET;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_2D;
    calc.Format = arg->hwFormat < HSF_FORMAT_COUNT ? arg->hwFormat : uint32_t(HSF_UNKNOWN);
    VPM_RESOURCE_V7Q* res = allocateRecord(server_, calc, false);
    void* owner = nullptr;
    if (!res || osAllocMem(sizeof(__SvcResource), kResourceTag, &owner) != OS_OK) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::WrapResource Out of Memory!!!\r\n");
        osFreeMem(res);
        svcFreeOpenResourceInfo(service_, open.info);
        return CORE_ERR_OUT_OF_MEMORY;
    }
    res->ownerBlock = owner;
    RM_RESOURCE_V7Q& rm = res->rm;
    describeSingleSurface(rm, calc, arg->width, arg->height);
    rm.Pool = 2;
    rm.pOwner = static_cast<__SvcResource*>(owner);

    MM_ALLOCATION_V7Q described{};
    described.desc = *open.info->desc;
    const CORE_STATUS status = CreateOnSharedBuffer(res, open.info->hKernel, &described);
    svcFreeOpenResourceInfo(service_, open.info);
    if (coreFailed(status)) {
        vpmi9_DebugPrintf("CIL2Device9_v7q::WrapResource rmCreateResource_v7q error!\r\n");
        rmDestroyResource_v7q(server_, &rm);
        FreeResourceRecord(res);
        return status;
    }
    res->format = vpmCodeOfHwFormat(arg->hwFormat);
    res->callerHandle = res;
    res->kernelHandle = arg->kernelHandle;
    res->count = 1;
    res->usage = sharedUsageOf(rm);
    if (rm.Flags & RM_FLAG_VIDEO) {
        res->usage |= VPM_USAGE_VIDEO_KIND_1;
        if (VPM_SURFACE_INFO* info = vpmSurfaceInfo(res, 0)) info->surfaceIndex = -1;
    }
    arg->resource = res;
    return 0;
}
