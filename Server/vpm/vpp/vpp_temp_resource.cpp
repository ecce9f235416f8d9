// Temporary surfaces of the VPP: intermediate surfaces of two-pass blits,
// colour streams of clears, and the surfaces the decode and encode devices
// ask for. The caller owns what it gets and gives it back with
// vpmi9_DestroyTempResource_v7q.
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kRecordTag = coreTag("DVY0");
constexpr uint32_t kVppChipId = 27;
constexpr uint32_t kVideoMemory = 2;
// The resource manager's flag bits a temporary surface sets beside the
// caller's: one layout for all subresources of a surface array, the
// reserved-memory request for the formats the VPP writes, and the bit that
// goes with RM_FLAG_VIDEO.
constexpr uint64_t kUsageVideoCompanion = 1ull << 17;

bool vppWrittenFormat(uint32_t format) {
    switch (format) {
    case HSF_UYVY:
    case HSF_B8G8R8X8_UNORM:
    case HSF_R8G8_B8G8_UNORM:
    case HSF_G8R8_G8B8_UNORM:
    case HSF_AYUV_VIDEO:
    case HSF_YUYV:
    case HSF_NV12:
    case HSF_P010:
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_R8G8B8A8_UNORM: return true;
    default: return false;
    }
}

uint32_t chipIdOf(const CIL2Server_v7q* server) { return server->pHWMInfo ? server->pHWMInfo->chipId : 0; }

}  // namespace

uint32_t vpmi9_CreateTempResource_v7q(CIL2Server_v7q* server, VPP_TEMP_RESOURCE_ARG* request) {
    if (!server || !request || !request->out || request->subResourceCount == 0) return VPP_ERR_FAILED;
    if (request->format == HSF_YUY2 && chipIdOf(server) == kVppChipId) {
        vpmi9_DebugPrintf("vpmi9_CreateTempResource_v7q: Create HwFormat should not be HSF_YUY2!\r\n");
        return VPP_ERR_FAILED;
    }
    uint64_t flags = request->flags;
    uint64_t usage = request->usage;
    if (request->subResourceCount > 1 && !(usage & RM_USAGE_VIDEO)) usage |= RM_USAGE_SHARED_LAYOUT;
    if (vppWrittenFormat(request->format)) usage |= RM_USAGE_MM_ALLOC_FLAG;
    if (flags & RM_FLAG_VIDEO) usage |= kUsageVideoCompanion;
    if (server->options.VideoCompression == 0 || request->format == HSF_B10G10R10A2_UNORM || request->forceUncompressed)
        usage |= RM_USAGE_UNCOMPRESSED;

    RMARG_CALC_V7Q calc{};
    calc.Flags = flags;
    calc.Usage = usage;
    calc.SubResourceCount = request->subResourceCount;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_2D;
    calc.Format = request->format;
    calc.bMultipleSubresources = request->subResourceCount > 1;
    const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* block = nullptr;
    if (size == 0 || osAllocMem(size, kRecordTag, &block) != OS_OK || !block) {
        vpmi9_DebugPrintf("vpmi9_CreateTempResource_v7q Out of Memory!!!\r\n");
        return VPP_ERR_OUT_OF_MEMORY;
    }
    auto* r = static_cast<RM_RESOURCE_V7Q*>(block);
    r->Pool = request->memoryKind ? request->memoryKind : kVideoMemory;
    r->Dimension = RESOURCE_DIMENSION_2D;
    r->ArraySize = request->subResourceCount;
    r->SubResourceCount = request->subResourceCount;
    r->MipLevels = 1;
    r->Depth = 1;
    r->SampleCount = 1;
    r->Width = request->width;
    r->Height = request->height;
    r->Flags = flags;
    r->Usage = usage;
    r->Format = Hw_Surf_Format(request->format);

    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    const CORE_STATUS status = rmCreateResource_v7q(server, &create);
    if (coreFailed(status)) {
        rmDestroyResource_v7q(server, r);
        osFreeMem(block);
        return status;
    }
    // Creation decided the compression; a surface asked to stay
    // uncompressed keeps none of its subresources compressible.
    const bool compressed = r->HwCompressFormat != 0;
    r->Usage = compressed ? r->Usage & ~RM_USAGE_UNCOMPRESSED : r->Usage | RM_USAGE_UNCOMPRESSED;
    for (uint32_t i = 0; r->pSubResourceInfo && i < r->SubResourceCount; ++i) {
        uint8_t& sub = r->pSubResourceInfo[i].SubFlags;
        if (compressed) sub |= RM_SUB_COMPRESSIBLE;
        if (request->forceUncompressed) sub &= uint8_t(~RM_SUB_COMPRESSIBLE);
    }
    *request->out = r;
    return status;
}

void vpmi9_DestroyTempResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource) {
    if (!resource) return;
    rmDestroyResource_v7q(server, resource);
    osFreeMem(resource);
}

uint32_t vpmi9_SurfaceClass(const RM_RESOURCE_V7Q* resource, uint32_t colorClass) {
    if (colorClass >= 1 && colorClass <= 11) return colorClass;
    if (!resource) return 1;
    switch (resource->Format) {
    case HSF_AYUV_VIDEO:
    case HSF_YUYV:
    case HSF_NV12:
    case HSF_UYVY: return resource->Height < 720 ? 3 : 2;  // BT.601 below HD
    case HSF_P010: return 11;
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM: return 10;
    default: return 1;
    }
}
