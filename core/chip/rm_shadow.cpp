// Shadows, pixel planes and resolves: only companions that already exist are
// served for now, and synchronisation copies the main planes through the
// copy paths. Making a companion needs the resource creation of a shadow
// kind and the resolve blits, which come with the shadow module proper;
// until then a missing companion is reported as not available, so that
// callers take their other paths instead of copying into nothing.
#include "core/chip/rm_shadow.h"

#include "core/chip/blt3d.h"
#include "core/chip/blt_2d.h"
#include "core/chip/blt_cpu.h"
#include "core/chip/rm_blt.h"

namespace {

RM_RESOURCE_V7Q** shadowSlot(RMARG_CREATERESOURCE_V7Q* request) {
    RM_RESOURCE_V7Q* master = request->pMasterResource;
    return (request->RequestFlags & RM_SHADOW_SECOND_SLOT_FLAGS) ? &master->pShadowEx : &master->pShadow;
}

}  // namespace

extern "C" {

CORE_STATUS rmGetShadowResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t sync,
                                    uint32_t** cmd) {
    if (!server || !request || !request->pMasterResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* shadow = *shadowSlot(request);
    if (!shadow) return CORE_ERR_NOT_AVAILABLE;
    request->pResource = shadow;
    if (!sync) return CORE_OK;
    RM_RESOURCE_V7Q* master = request->pMasterResource;
    const uint32_t sub = uint32_t(request->SyncSubresource);
    if (sub >= master->SubResourceCount || !master->pSubResourceInfo) return CORE_ERR_FAILED;
    const RM_SUBRESOURCEINFO_V7Q& info = master->pSubResourceInfo[sub];
    RMARG_BLT_V7Q blt{};
    blt.pSrc = master;
    blt.pDst = shadow;
    blt.srcSubresource = blt.dstSubresource = sub;
    blt.subresourceCount = 1;
    blt.srcBox = CIL2_BOX{0, 0, int32_t(info.Width), int32_t(info.Height), 0, int32_t(info.Depth)};
    blt.dstBox = blt.srcBox;
    blt.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    return rmiSyncShadowWithMasterResource_v7q(server, &blt, cmd);
}

CORE_STATUS rmiSyncShadowWithMasterResource_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    RMARG_BLT_V7Q blt = *arg;
    blt.pathFlags |= RM_BLT_PATH_NO_SHADOW;
    RM_RESOURCE_V7Q* src = blt.pSrc;
    RM_RESOURCE_V7Q* dst = blt.pDst;
    if (src->Dimension == RESOURCE_DIMENSION_BUFFER && dst->Dimension == RESOURCE_DIMENSION_BUFFER) {
        RMARG_BUFFERBLT_V7Q buf{};
        buf.pSrc = src;
        buf.pDst = dst;
        buf.srcSubresource = blt.srcSubresource;
        buf.dstSubresource = blt.dstSubresource;
        buf.size = src->Width;
        return rmiCanBuf2dBlt_v7q(server, &buf) ? rmiBuf2dBlt_v7q(server, &buf, cmd)
                                                : rmiBufferCpuBlt_v7q(server, &buf, cmd);
    }
    const bool volume = src->Dimension == RESOURCE_DIMENSION_3D;
    const auto cpu = [&] { return volume ? rmiVolCpuBlt_v7q(server, &blt, cmd) : rmiCpuBlt_v7q(server, &blt, cmd); };
    const bool visible = (src->MiscFlags & RM_MISC_CPU_VISIBLE) && (dst->MiscFlags & RM_MISC_CPU_VISIBLE);
    if (rmiCanCpuBlt_v7q(server, &blt) && visible && rmiNeedCpuBlt_v7q(server, &blt)) return cpu();
    if (rmiCan2dBlt_v7q(server, &blt) && dst->Pool != RM_POOL_SYSTEM) return rmi2dBlt_v7q(server, &blt, cmd);
    if (rmiCan3dBlt_v7q(server, &blt) && src->Pool != RM_POOL_SYSTEM && dst->Pool != RM_POOL_SYSTEM) {
        RMARG_BLT_V7Q prepared{};
        CORE_STATUS st = rmiPrepare3DBlt_v7q(server, &prepared, &blt, cmd);
        if (coreFailed(st)) return st;
        for (int32_t k = 0; k < blt.dstBox.back - blt.dstBox.front; ++k) {
            prepared.srcSlice = uint32_t(blt.srcBox.front + k);
            prepared.dstSlice = uint32_t(blt.dstBox.front + k);
            st = rmi3DBlt_v7q(server, &prepared, cmd);
            if (coreFailed(st)) return st;
        }
        return rmiEndup3DBlt_v7q(server, &prepared, &blt, cmd);
    }
    return cpu();
}

CORE_STATUS rmGetPixelPlane_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t** cmd) {
    (void)cmd;
    if (!server || !request || !request->pMasterResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* plane = request->pMasterResource->pPixelPlane;
    if (!plane) return CORE_ERR_NOT_AVAILABLE;
    request->pResource = plane;
    return CORE_OK;
}

CORE_STATUS rmResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                     RM_RESOURCE_V7Q* destination, uint32_t** cmd, MSAA_RESOLVE_ARG* msaa) {
    (void)server, (void)resource, (void)subresource, (void)destination, (void)cmd, (void)msaa;
    return CORE_ERR_NOT_AVAILABLE;
}

}  // extern "C"
