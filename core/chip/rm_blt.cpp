// The blit front end: per-subresource requests, boxes, path choice, and the
// prepare and end-up steps of the 2D and 3D paths.
#include "core/chip/rm_blt.h"

#include <algorithm>
#include <cstdlib>

#include "core/chip/blt3d.h"
#include "core/chip/blt_2d.h"
#include "core/chip/blt_cpu.h"
#include "core/chip/compute_context.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_shadow.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint64_t kCpuOnlyUsage = RM_USAGE_96BPP | RM_USAGE_PACKED_DS | RM_USAGE_SHADOW_OPTION_43;
constexpr uint64_t kGpuOnlyUsage = RM_USAGE_NO_CPU_VISIBLE | RM_USAGE_HEAD_AS_PRIVATE_DATA;

bool srgb(const RM_RESOURCE_V7Q* r) { return (r->Flags & RM_FLAG_SRGB) != 0; }
bool isVolume(const RM_RESOURCE_V7Q* r) { return r->Dimension == RESOURCE_DIMENSION_3D; }

// Formats that copy as they are: equal, or the destination is the source
// without its alpha, with the same sRGB encoding.
bool sameFormats(const RM_RESOURCE_V7Q* s, const RM_RESOURCE_V7Q* d) {
    return (s->Format == d->Format || uint32_t(d->Format) == rmGetHwSurfFormatSuppressAlphaFormat_v7q(s->Format)) &&
           srgb(s) == srgb(d);
}

bool rtSupport(Hw_Surf_Format f) {
    return rmGetHwSurfFormatbRtSupport_v7q(Hw_Surf_Format(rmGetHwSurfFormatMappedDstFormat_v7q(f))) != 0;
}

int32_t width(const CIL2_BOX& b) { return b.right - b.left; }
int32_t height(const CIL2_BOX& b) { return b.bottom - b.top; }

bool hasSubresource(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    return r && r->pSubResourceInfo && sub < r->SubResourceCount;
}

// The server's context kind, switched to 3D for the copy and back after.
class ContextGuard {
public:
    ContextGuard(CIL2Server_v7q* server, uint32_t** cmd) : server_(server), cmd_(cmd), saved_(server->cs.current) {
        stmCsSwitchToContext_v7q(server_, cmd_, STM_CONTEXT_3D);
    }
    ~ContextGuard() { stmCsSwitchToContext_v7q(server_, cmd_, saved_); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    CIL2Server_v7q* server_;
    uint32_t** cmd_;
    uint32_t saved_;
};

// Copies the box of a shadow back into its master.
CORE_STATUS syncBack(CIL2Server_v7q* server, RM_RESOURCE_V7Q* shadow, uint32_t shadowSub, RM_RESOURCE_V7Q* master,
                     uint32_t masterSub, const CIL2_BOX& box, uint32_t** cmd) {
    RMARG_BLT_V7Q sync{};
    sync.pSrc = shadow;
    sync.pDst = master;
    sync.srcSubresource = shadowSub;
    sync.dstSubresource = masterSub;
    sync.subresourceCount = 1;
    sync.srcBox = sync.dstBox = box;
    sync.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    return rmiSyncShadowWithMasterResource_v7q(server, &sync, cmd);
}

void destroyShadow(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, RM_RESOURCE_V7Q* shadow) {
    rmDestroyResource_v7q(server, shadow);
    osFreeMem(shadow);
    if (master->pShadow == shadow) master->pShadow = nullptr;
}

bool pairedForStencil(const RM_RESOURCE_V7Q* r) {
    return (r->ppStencilResource && *r->ppStencilResource) || (r->Usage & RM_USAGE_PACKED_DS);
}
RM_RESOURCE_V7Q* stencilOf(RM_RESOURCE_V7Q* r) {
    return r->ppStencilResource && *r->ppStencilResource ? *r->ppStencilResource : r;
}

uint32_t elementBytes(uint32_t format) {
    if (format == HSF_S8_UINT_D32_FLOAT) return 4;
    return format < HSF_FORMAT_COUNT ? BitCountTable[format] / 8 : 0;
}

enum class Path { None, Cpu, TwoD, ThreeD };

Path choosePath(CIL2Server_v7q* server, const RMARG_BLT_V7Q* req, bool* cpuPossible) {
    const bool canCpu = rmiCanCpuBlt_v7q(server, req) != 0;
    if (cpuPossible) *cpuPossible = canCpu;
    if (canCpu && rmiNeedCpuBlt_v7q(server, req)) return Path::Cpu;
    if (rmiCan2dBlt_v7q(server, req)) return Path::TwoD;
    if (rmiCan3dBlt_v7q(server, req)) return Path::ThreeD;
    if (canCpu) return Path::Cpu;
    return Path::None;
}

// Runs one per-subresource request on the path chosen for it. `stencil`
// marks the second copy of the stencil planes.
CORE_STATUS runPath(CIL2Server_v7q* server, RMARG_BLT_V7Q* req, const RMARG_BLT_V7Q* caller, bool last, bool stencil,
                    CORE_STATUS result, uint32_t** cmd) {
    RMARG_BLT_V7Q prepared{};
    switch (choosePath(server, req, nullptr)) {
    case Path::Cpu:
        if (coreFailed(rmiPrepareCpuBlt_v7q(server, &prepared, req, cmd)))
            prepared.pSrc = req->pSrc, prepared.pDst = req->pDst;
        result = (isVolume(caller->pSrc) || isVolume(caller->pDst)) ? rmiVolCpuBlt_v7q(server, &prepared, cmd)
                                                                    : rmiCpuBlt_v7q(server, &prepared, cmd);
        if (!coreFailed(result)) {
            const CORE_STATUS st = rmiEndupCpuBlt_v7q(server, &prepared, req, last, cmd);
            if (coreFailed(st)) result = st;
        }
        return result;
    case Path::TwoD:
        if (coreFailed(rmiPrepare2dBlt_v7q(server, &prepared, req, cmd)))
            prepared.pSrc = req->pSrc, prepared.pDst = req->pDst;
        result = rmi2dBlt_v7q(server, &prepared, cmd);
        if (!coreFailed(result)) {
            const CORE_STATUS st = rmiEndup2dBlt_v7q(server, &prepared, req, last, cmd);
            if (coreFailed(st)) result = st;
        }
        return result;
    case Path::ThreeD: {
        const CORE_STATUS prep = rmiPrepare3DBlt_v7q(server, &prepared, req, cmd);
        // Without its shadows and formats a pass would read or write the
        // wrong memory: the copy fails instead.
        if (coreFailed(prep) && !stencil) return prep;
        if (coreFailed(prep)) return result;
        uint32_t** passCmd = stencil ? nullptr : cmd;
        const int32_t slices = req->dstBox.back - req->dstBox.front;
        if (slices <= 0) result = prep;
        const int32_t sliceBytes = width(req->dstBox) * height(req->dstBox) * int32_t(elementBytes(prepared.dstFormat));
        const int32_t firstOffset = prepared.srcOffset;
        for (int32_t k = 0; k < slices; ++k) {
            prepared.dstSlice = uint32_t(req->dstBox.front + k);
            if ((req->pathFlags & RM_BLT_PATH_RAW_COPY) && !stencil)
                prepared.srcOffset = firstOffset + k * sliceBytes;
            else
                prepared.srcSlice = uint32_t(req->srcBox.front + k);
            if (stencil) prepared.srcSlice = uint32_t(req->srcBox.front + k);
            result = rmi3DBlt_v7q(server, &prepared, passCmd);
            if (coreFailed(result)) return result;
        }
        const CORE_STATUS st = rmiEndup3DBlt_v7q(server, &prepared, req, cmd);
        if (coreFailed(st)) result = st;
        return result;
    }
    case Path::None: break;
    }
    return result;
}

// A multisampled destination is copied through its pixel plane and written
// back with a 3D pass over the whole plane.
CORE_STATUS writeBack(CIL2Server_v7q* server, RM_RESOURCE_V7Q* dst, uint32_t sub) {
    RMARG_BLT_V7Q wb{};
    wb.pSrc = dst->pPixelPlane;
    wb.pDst = dst;
    wb.srcSubresource = wb.dstSubresource = sub;
    wb.subresourceCount = 1;
    wb.srcBox = wb.dstBox = CIL2_BOX{0, 0, int32_t(dst->Width), int32_t(dst->Height), 0, 1};
    wb.srcFormat = int32_t(dst->Format);
    wb.dstFormat = dst->Format;
    RMARG_BLT_V7Q prepared{};
    CORE_STATUS st = rmiPrepare3DBlt_v7q(server, &prepared, &wb, nullptr);
    if (coreFailed(st)) return st;
    prepared.dstSlice = 0;
    st = rmi3DBlt_v7q(server, &prepared, nullptr);
    if (coreFailed(st)) return st;
    return rmiEndup3DBlt_v7q(server, &prepared, &wb, nullptr);
}

// The caller's request narrowed to one subresource pair and its boxes, the
// boxes counted in blocks for block formats and in whole pixel pairs for
// packed YUV.
RMARG_BLT_V7Q subresourceRequest(const RMARG_BLT_V7Q* arg, uint32_t srcSub, uint32_t dstSub, const CIL2_BOX& srcBox,
                                 const CIL2_BOX& dstBox) {
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    RMARG_BLT_V7Q req{};
    req.pSrc = src;
    req.pDst = dst;
    req.srcSubresource = srcSub;
    req.dstSubresource = dstSub;
    req.subresourceCount = 1;
    req.srcOffset = arg->srcOffset;
    req.reserved = arg->reserved;
    req.filter = arg->filter;
    req.fillColor = arg->fillColor;
    req.copyMode = arg->copyMode;
    req.sampleFlags = arg->sampleFlags;
    req.pathFlags = arg->pathFlags;
    req.passFlags = arg->passFlags;
    req.dstClip = arg->dstClip;
    if (arg->sampleFlags & (RM_BLT_SAMPLE_PARAMS | RM_BLT_SAMPLE_RESHAPE)) req.pParams = arg->pParams;
    req.srcBox = srcBox;
    req.dstBox = dstBox;
    if (rmIsBlockCompressResource_v7q(src)) rmBltBoxToBlocks(src, srcSub, &req.srcBox);
    if (rmIsBlockCompressResource_v7q(dst)) rmBltBoxToBlocks(dst, dstSub, &req.dstBox);
    if (src->Flags & RM_FLAG_YUY2) req.srcBox.left &= ~1, req.srcBox.right = (req.srcBox.right + 1) & ~1;
    if (dst->Flags & RM_FLAG_YUY2) req.dstBox.left &= ~1, req.dstBox.right = (req.dstBox.right + 1) & ~1;
    return req;
}

// Boxes reaching past their subresource take the paths that clamp.
void markOutsideBoxes(RMARG_BLT_V7Q* req) {
    const auto outside = [](const CIL2_BOX& b, const RM_SUBRESOURCEINFO_V7Q& s) {
        return b.left < 0 || b.top < 0 || b.right > int64_t(s.Width) || b.bottom > int64_t(s.Height);
    };
    if (outside(req->srcBox, req->pSrc->pSubResourceInfo[req->srcSubresource]))
        req->pathFlags |= RM_BLT_PATH_SRC_OUTSIDE;
    // A clipped destination is written only by the path that clips.
    if (outside(req->dstBox, req->pDst->pSubResourceInfo[req->dstSubresource]) ||
        (req->passFlags & RM_BLT_PASS_CLIP_DST))
        req->pathFlags |= RM_BLT_PATH_DST_OUTSIDE;
}

// A multisampled source: copied sample for sample into a like destination;
// into another multisampled one through the destination's pixel plane
// (written back after); otherwise read from its resolved pixel plane, or
// resolved while sampled.
CORE_STATUS chooseMultisampleRoad(CIL2Server_v7q* server, RMARG_BLT_V7Q* req, uint32_t** cmd) {
    RM_RESOURCE_V7Q* src = req->pSrc;
    RM_RESOURCE_V7Q* dst = req->pDst;
    if (!(src->Flags & RM_FLAG_MULTISAMPLE)) return CORE_OK;
    if (dst->Flags & RM_FLAG_MULTISAMPLE) {
        if (width(req->srcBox) == width(req->dstBox) &&
            std::abs(height(req->srcBox)) == std::abs(height(req->dstBox)) && src->MsaaMode == dst->MsaaMode) {
            req->pathFlags |= RM_BLT_PATH_MSAA_COPY;
            return CORE_OK;
        }
        req->pathFlags |= RM_BLT_PATH_MSAA_WRITEBACK;
        const CORE_STATUS st =
            rmResolveSubresource_v7q(server, dst, req->dstSubresource, dst->pPixelPlane, cmd, nullptr);
        if (coreFailed(st)) return st;
        if (!dst->pPixelPlane) return CORE_ERR_FAILED;
        req->pDst = dst->pPixelPlane;
    } else if ((src->pSubResourceInfo[req->srcSubresource].SubFlags & RM_SUB_RESOLVED) && src->pPixelPlane) {
        req->pSrc = src->pPixelPlane;
    } else {
        req->sampleFlags |= RM_BLT_SAMPLE_RESOLVE_SOURCE;
    }
    return CORE_OK;
}

// Depth-stencil pairs copy their stencil planes as a second request.
CORE_STATUS copyStencilPlanes(CIL2Server_v7q* server, const RMARG_BLT_V7Q& req, const RMARG_BLT_V7Q* arg, bool last,
                              CORE_STATUS result, uint32_t** cmd) {
    RMARG_BLT_V7Q st = req;
    st.pSrc = stencilOf(req.pSrc);
    st.pDst = stencilOf(req.pDst);
    return runPath(server, &st, arg, last, true, result, cmd);
}

}  // namespace

void rmBltLeaveCaches(CIL2Server_v7q* server, RM_RESOURCE_V7Q* first, RM_RESOURCE_V7Q* second, uint32_t** pos) {
    for (RM_RESOURCE_V7Q* r : {first, second})
        if (r && !rmInSystemPool(r)) rmResourceCacheUsageSwitch_KeepUsage_New(server, r, RM_CACHE_USAGE_BLT, 0, 0, pos);
    rmHandlePendingCaches(server, pos, RM_USAGE_SWITCH_KEPT);
}

void rmBltClampEdge(int32_t* nearEdge, int32_t* farEdge, uint32_t size) {
    const int64_t s = size;
    if (s >= *farEdge) return;
    const int64_t over = *farEdge - s;
    *farEdge = int32_t(s);
    *nearEdge = over < *nearEdge ? int32_t(*nearEdge - over) : 0;
}

void rmBltBoxToBlocks(const RM_RESOURCE_V7Q* r, uint32_t sub, CIL2_BOX* b) {
    const auto down = [](int32_t v, uint32_t n) { return n ? int32_t(v / int32_t(n)) : 0; };
    const auto up = [](int32_t v, uint32_t n) { return n ? int32_t((int64_t(v) + n - 1) / int32_t(n)) : 0; };
    b->left = down(b->left, r->BlockWidth);
    b->right = up(b->right, r->BlockWidth);
    if (b->bottom < b->top)
        b->top = up(b->top, r->BlockHeight), b->bottom = down(b->bottom, r->BlockHeight);
    else
        b->top = down(b->top, r->BlockHeight), b->bottom = up(b->bottom, r->BlockHeight);
    b->front = down(b->front, r->BlockDepth);
    b->back = up(b->back, r->BlockDepth);
    if (!hasSubresource(r, sub)) return;
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[sub];
    rmBltClampEdge(&b->left, &b->right, s.Width);
    rmBltClampEdge(&b->top, &b->bottom, s.Height);
    rmBltClampEdge(&b->front, &b->back, s.Depth);
}

extern "C" {

void rmiGetBltBoxFromPreSubresource_v7q(const RM_RESOURCE_V7Q* r, uint32_t sub, CIL2_BOX* box,
                                        const CIL2_BOX* fallbackBox) {
    if (!box) return;
    if (!r || sub == 0 || !hasSubresource(r, sub) ||
        r->pSubResourceInfo[sub].MipLevel != r->pSubResourceInfo[sub - 1].MipLevel + 1) {
        if (fallbackBox) *box = *fallbackBox;
        return;
    }
    const auto halve = [](int32_t* n, int32_t* f) {
        *n >>= 1;
        *f = (*f + 1) >> 1;
        if (*n == *f) *f = *n + 1;
    };
    halve(&box->left, &box->right);
    halve(&box->top, &box->bottom);
    halve(&box->front, &box->back);
    if (rmIsBlockCompressResource_v7q(r)) return;
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[sub];
    rmBltClampEdge(&box->left, &box->right, s.Width);
    rmBltClampEdge(&box->top, &box->bottom, s.Height);
    rmBltClampEdge(&box->front, &box->back, s.Depth);
}

uint32_t rmiCanCpuBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    const RM_RESOURCE_V7Q* s = a->pSrc;
    const RM_RESOURCE_V7Q* d = a->pDst;
    if (!sameFormats(s, d) && !(a->copyMode & RM_BLT_COPY_ALLOW_REINTERPRET)) return 0;
    if (s->MsaaMode || d->MsaaMode) return 0;
    if (width(a->srcBox) != width(a->dstBox) || std::abs(height(a->srcBox)) != std::abs(height(a->dstBox))) return 0;
    if (server->cpuBltVeto) return 0;
    if ((s->Usage | d->Usage) & kGpuOnlyUsage) return 0;
    const uint32_t t = rmBltTransformMode(a->copyMode);
    if (t == 3 || t == 5) return 0;
    if (a->sampleFlags & (RM_BLT_SAMPLE_NO_CPU | RM_BLT_SAMPLE_PARAMS | RM_BLT_SAMPLE_RESHAPE)) return 0;
    if (a->pathFlags & (RM_BLT_PATH_SRC_OUTSIDE | RM_BLT_PATH_DST_OUTSIDE | RM_BLT_PATH_RAW_COPY)) return 0;
    return 1;
}

uint32_t rmiNeedCpuBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    const RM_RESOURCE_V7Q* s = a->pSrc;
    const RM_RESOURCE_V7Q* d = a->pDst;
    if ((s->Usage | d->Usage) & kCpuOnlyUsage) return 1;
    if (hwFormatIsTwoPlane(s->Format) && !rmiIsFormatForVideoUse(server, s)) return 1;
    if ((hwFormatIsTwoPlane(d->Format) || d->Format == HSF_YUYV) && !rmiIsFormatForVideoUse(server, d)) return 1;
    if (server->options.TexCompression && (s->HwCompressFormat || d->HwCompressFormat)) return 0;
    if (server->options.UseCPUBlt) return 1;
    if (rmInSystemPool(s) && rmInSystemPool(d)) return 1;
    if ((rmInSystemPool(s) && rmCpuFastPlacement(d)) || (rmInSystemPool(d) && rmCpuFastPlacement(s))) return 1;
    return rmInSystemPool(d) && rmIsCpuVisible(s);
}

uint32_t rmiCan2dBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    const RM_RESOURCE_V7Q* s = a->pSrc;
    const RM_RESOURCE_V7Q* d = a->pDst;
    if ((s->Usage | d->Usage) & kCpuOnlyUsage) return 0;
    if (s->MsaaMode || d->MsaaMode) return 0;
    if (!sameFormats(s, d) && !(a->copyMode & RM_BLT_COPY_ALLOW_REINTERPRET)) return 0;
    if (width(a->srcBox) != width(a->dstBox) || height(a->srcBox) != height(a->dstBox) || height(a->srcBox) < 0 ||
        a->srcBox.back - a->srcBox.front != a->dstBox.back - a->dstBox.front)
        return 0;
    if (!rtSupport(s->Format) || !rtSupport(d->Format)) return 0;
    const uint32_t t = rmBltTransformMode(a->copyMode);
    if (t == 3 || t == 5 || t == 6) return 0;
    if (a->sampleFlags & (RM_BLT_SAMPLE_PARAMS | RM_BLT_SAMPLE_RESHAPE)) return 0;
    if (a->pathFlags & (RM_BLT_PATH_RAW_COPY | RM_BLT_PATH_SRC_OUTSIDE | RM_BLT_PATH_DST_OUTSIDE)) return 0;
    return 1;
}

uint32_t rmiCan3dBlt_v7q(CIL2Server_v7q* server, const RMARG_BLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    if ((a->pSrc->Usage | a->pDst->Usage) & kCpuOnlyUsage) return 0;
    return rtSupport(a->pDst->Format) ? 1 : 0;
}

CORE_STATUS rmiPrepare2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                uint32_t** cmd) {
    if (!server || !prepared || !arg || !arg->pDst) return CORE_ERR_FAILED;
    *prepared = *arg;
    if (!rmInSystemPool(arg->pDst)) return CORE_OK;
    return rmGetShadowOfKind(server, arg->pDst, arg->dstSubresource, RM_SHADOW_KIND_LINEAR, 0, 0, cmd, &prepared->pDst);
}

CORE_STATUS rmiEndup2dBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg, uint32_t last,
                              uint32_t** cmd) {
    if (!server || !prepared || !arg) return CORE_ERR_FAILED;
    if (prepared->pDst == arg->pDst) return CORE_OK;
    const CORE_STATUS st =
        syncBack(server, prepared->pDst, arg->dstSubresource, arg->pDst, arg->dstSubresource, arg->dstBox, cmd);
    if (!coreFailed(st) && last) destroyShadow(server, arg->pDst, prepared->pDst);
    return st;
}

CORE_STATUS rmiPrepare3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                                uint32_t** cmd) {
    if (!server || !prepared || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    *prepared = *arg;
    if (!(arg->pathFlags & RM_BLT_PATH_NO_SHADOW)) {
        if (rmInSystemPool(arg->pSrc)) {
            const bool single = arg->srcSubresource == 0;
            const CORE_STATUS st = rmGetShadowOfKind(server, arg->pSrc, arg->srcSubresource,
                                                     single ? RM_SHADOW_KIND_LINEAR : RM_SHADOW_KIND_TILED,
                                                     single ? RM_CREATE_ONE_SUBRESOURCE : 0, 1, cmd, &prepared->pSrc);
            if (coreFailed(st)) return st;
        }
        if (rmInSystemPool(arg->pDst)) {
            const CORE_STATUS st = rmGetShadowOfKind(
                server, arg->pDst, arg->dstSubresource,
                rmIsTiled(arg->pDst) ? RM_SHADOW_KIND_TILED : RM_SHADOW_KIND_LINEAR, 0, 0, cmd, &prepared->pDst);
            if (coreFailed(st)) return st;
        }
    }
    const RM_RESOURCE_V7Q* s = prepared->pSrc;
    const RM_RESOURCE_V7Q* d = prepared->pDst;
    if (arg->pathFlags & RM_BLT_PATH_RAW_COPY) {
        const uint32_t mapped = rmGetHwSurfFormatMappedDstFormat_v7q(d->Format);
        prepared->srcFormat = int32_t(mapped);
        prepared->dstFormat = mapped;
    } else {
        prepared->srcFormat = int32_t(s->Format);
        prepared->dstFormat = d->Format;
    }
    if (s->Flags & RM_FLAG_USE_MAPPED_FORMAT)
        prepared->srcFormat = int32_t(prepared->dstFormat);
    else if ((d->Flags & RM_FLAG_USE_MAPPED_FORMAT) || (arg->copyMode & RM_BLT_COPY_ALLOW_REINTERPRET))
        prepared->dstFormat = uint32_t(prepared->srcFormat);
    if (arg->passFlags & RM_BLT_PASS_KEEP_SRGB_BITS) {
        prepared->srcFormat = int32_t(hwFormatWithoutSrgb(uint32_t(prepared->srcFormat)));
        prepared->dstFormat = hwFormatWithoutSrgb(prepared->dstFormat);
    }
    if (prepared->srcFormat == 23 && prepared->dstFormat == 23) prepared->passFlags |= RM_BLT_PASS_SHADER_BIT4;
    return CORE_OK;
}

CORE_STATUS rmiEndup3DBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* prepared, const RMARG_BLT_V7Q* arg,
                              uint32_t** cmd) {
    if (!server || !prepared || !arg) return CORE_ERR_FAILED;
    if ((arg->pathFlags & RM_BLT_PATH_NO_SHADOW) || prepared->pDst == arg->pDst) return CORE_OK;
    return syncBack(server, prepared->pDst, prepared->dstSubresource, arg->pDst, arg->dstSubresource, arg->dstBox, cmd);
}

CORE_STATUS rmBlt_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    // Draws after the copy synchronise the GPCs again.
    server->gpcDrawSynced = 0;
    ContextGuard context(server, cmd);
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    const bool bothPaired = pairedForStencil(src) && pairedForStencil(dst);
    rmBltLeaveCaches(server, src, dst, cmd);

    CORE_STATUS result = CORE_OK;
    CIL2_BOX srcBox = arg->srcBox, dstBox = arg->dstBox;
    for (uint32_t i = 0; i < arg->subresourceCount; ++i) {
        const uint32_t srcSub = arg->srcSubresource + i, dstSub = arg->dstSubresource + i;
        // A request naming subresources its resources do not have copies nothing more.
        if (!hasSubresource(src, srcSub) || !hasSubresource(dst, dstSub)) return CORE_ERR_FAILED;
        const bool last = i + 1 == arg->subresourceCount;
        if (i > 0) {
            rmiGetBltBoxFromPreSubresource_v7q(src, srcSub, &srcBox, &arg->srcBox);
            rmiGetBltBoxFromPreSubresource_v7q(dst, dstSub, &dstBox, &arg->dstBox);
        }
        RMARG_BLT_V7Q req = subresourceRequest(arg, srcSub, dstSub, srcBox, dstBox);
        markOutsideBoxes(&req);
        const CORE_STATUS road = chooseMultisampleRoad(server, &req, cmd);
        if (coreFailed(road)) return road;

        result = runPath(server, &req, arg, last, false, result, cmd);
        if (coreFailed(result)) return result;
        rmEndFastClearedContent(dst->pSubResourceInfo[dstSub]);

        if (req.pathFlags & RM_BLT_PATH_MSAA_WRITEBACK) {
            result = writeBack(server, dst, dstSub);
            if (coreFailed(result)) return result;
        }
        if (bothPaired && !(arg->passFlags & RM_BLT_PASS_NO_STENCIL_COPY)) {
            result = copyStencilPlanes(server, req, arg, last, result, cmd);
            if (coreFailed(result)) return result;
        }
    }
    if (server->counters.signatureMode == 2 && ((src->Usage & RM_USAGE_RENDER_TARGET) || (src->Flags & RM_FLAG_UAV)))
        hwmIssueSignature_v7q(server, nullptr);
    return result;
}

}  // extern "C"
