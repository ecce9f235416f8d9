// Choice of the way a view is cleared, and the compression preparation the
// CPU way needs first.
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_shadow.h"
#include "core/gl/clear_view.h"
#include "core/server/server_v7q.h"

namespace {

bool usable(const RM_CLEAR_ARG_V7Q* arg) {
    return arg && arg->pView && arg->pView->pResource && arg->pView->pResource->pSubResourceInfo &&
           arg->pView->FirstSubresource < arg->pView->pResource->SubResourceCount;
}

}  // namespace

extern "C" {

CORE_STATUS rmiResolveOrResetCompression_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, RM_RESOURCE_V7Q* resource,
                                             uint32_t** pos) {
    if (!resource || resource->HwCompressFormat == 0) return CORE_OK;
    const uint32_t sub = arg->pView->FirstSubresource;
    if (sub >= resource->SubResourceCount) return CORE_ERR_FAILED;
    // A whole subresource is about to be overwritten: its compressed
    // content need not be kept, only forgotten.
    if (arg->Flags & RM_CLEAR_WHOLE_SUBRESOURCE) return rmiClearCompressionState_v7q(server, resource, sub, pos);
    return rmiHwCompressResolveSubresource_v7q(server, resource, sub, pos);
}

CORE_STATUS rmiPrepareViewForClear_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t color, uint32_t** pos) {
    if (!server || !usable(arg)) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    if (color)
        return (arg->Flags & RM_CLEAR_PREPARE_COMPRESSED) ? rmiResolveOrResetCompression_v7q(server, arg, r, pos)
                                                          : CORE_OK;
    if (arg->Flags & RM_CLEAR_DEPTH) {
        const CORE_STATUS st = rmiResolveOrResetCompression_v7q(server, arg, r, pos);
        if (coreFailed(st)) return st;
    }
    if ((arg->Flags & RM_CLEAR_STENCIL) && r->ppStencilResource && *r->ppStencilResource)
        return rmiResolveOrResetCompression_v7q(server, arg, *r->ppStencilResource, pos);
    return CORE_OK;
}

CORE_STATUS rmClearRenderTargetView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos) {
    if (!server || !usable(arg)) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pView->pResource;
    arg->Flags &= ~uint32_t(RM_CLEAR_FAST_COLOR);
    if (server->options.UseCPUClearViews || r->Format == HSF_YUYV || r->Format == HSF_NV12 ||
        r->Format == HSF_A4I4_VIDEO) {
        const CORE_STATUS st = rmiPrepareViewForClear_v7q(server, arg, 1, pos);
        if (coreFailed(st)) return st;
        return rmiCpuClearView_v7q(server, arg);
    }
    if ((arg->Flags & RM_CLEAR_BUFFER_1D) && r->Dimension == RESOURCE_DIMENSION_BUFFER)
        return rmiCpuClearView1D_v7q(server, arg);
    if (r->HwCompressFormat && !rmIsTiled(r) && r->Format == HSF_P010)
        return rmiClearCompressedView_v7q(server, arg, pos);

    const Hw_Surf_Format vf = arg->pView->Format;
    const bool viewBits =
        (vf != r->Format || r->Dimension == RESOURCE_DIMENSION_BUFFER) && uint32_t(vf) < HSF_FORMAT_COUNT;
    const uint32_t bits = viewBits ? BitCountTable[vf] : r->BitCount;
    RM_CLEAR_RANGE_V7Q range{};
    uint32_t fast = 0;
    if (rmiCanFastClear_v7q(server, arg, RM_CLEAR_KIND_COLOR, arg->Value, &range, &fast))
        arg->Flags |= RM_CLEAR_FAST_COLOR;
    return rmiGpuClearRenderTargetView_v7q(server, arg, bits, &range, fast, pos);
}

CORE_STATUS rmClearDepthStencilView_v7q(CIL2Server_v7q* server, RM_CLEAR_ARG_V7Q* arg, uint32_t** pos) {
    if (!server || !usable(arg)) return CORE_ERR_FAILED;
    arg->Flags &= ~uint32_t(RM_CLEAR_FAST_DEPTH | RM_CLEAR_FAST_STENCIL);
    if (server->options.UseCPUClearViews) {
        const CORE_STATUS st = rmiPrepareViewForClear_v7q(server, arg, 0, pos);
        if (coreFailed(st)) return st;
        return rmiCpuClearDepthStencilView_v7q(server, arg);
    }
    const uint32_t depth = rmclear::depthBits(arg->pView->Format, arg->Depth);
    RM_CLEAR_RANGE_V7Q depthRange{}, stencilRange{};
    uint32_t depthFast = 0, stencilFast = 0;
    if ((arg->Flags & RM_CLEAR_DEPTH) &&
        rmiCanFastClear_v7q(server, arg, RM_CLEAR_KIND_DEPTH, &depth, &depthRange, &depthFast)) {
        arg->Flags |= RM_CLEAR_FAST_DEPTH;
        arg->Flags &= ~uint32_t(RM_CLEAR_PREPARE_DEPTH);
    }
    const uint32_t stencil = arg->Stencil;
    if ((arg->Flags & RM_CLEAR_STENCIL) &&
        rmiCanFastClear_v7q(server, arg, RM_CLEAR_KIND_STENCIL, &stencil, &stencilRange, &stencilFast))
        arg->Flags |= RM_CLEAR_FAST_STENCIL;
    return rmiGpuClearDepthStencilView_v7q(server, arg, depth, &depthRange, depthFast, &stencilRange, stencilFast, pos);
}

}  // extern "C"
