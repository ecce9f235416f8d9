// The blit entry of the VPP: one request becomes one pass, or two passes
// through an intermediate surface when one pass cannot scale that far or
// rotate that source. A pass builds its description, runs the register
// stages in order and submits the image; it waits for the chip, so the
// surfaces are free again when it returns.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_colour.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_line_buffer.h"
#include "Server/vpm/vpp/vpp_param_check.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_scaling.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppChipId = 27;
constexpr uint32_t kMemManFlags = 6;
constexpr uint32_t kMemManKind = 2;
// One pass scales down at most 16:1 and up at most 1:20 per direction.
constexpr int64_t kMaxDownscale = 16;
constexpr int64_t kMaxUpscale = 20;

bool quarterTurn(int32_t rotation) { return rotation == 2 || rotation == 4; }

bool isSystemMemory(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    const MM_ALLOCATION_V7Q* a = vppSubAllocation(r, sub);
    return r->Pool == RM_POOL_SYSTEM && (!a || !a->hAllocation);
}

// A linear video-memory copy of a system-memory source; null on failure.
RM_RESOURCE_V7Q* videoMemoryCopy(CIL2Server_v7q* server, RM_RESOURCE_V7Q* src, uint32_t sub) {
    RM_RESOURCE_V7Q* copy = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = src->Format;
    arg.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
    arg.subResourceCount = 1;
    arg.width = src->Width;
    arg.height = src->Height;
    arg.out = &copy;
    if (coreFailed(vpmi9_CreateTempResource_v7q(server, &arg)) || !copy) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: Create Tmp Src resource failed.\n");
        return nullptr;
    }
    if (vpmi9_CPUSysMemtoSurface(server, src, sub, copy, 0) != 0) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: vpmi9_CPUSysMemtoSurface() failed.\n");
        vpmi9_DestroyTempResource_v7q(server, copy);
        return nullptr;
    }
    return copy;
}

uint32_t fail(const char* message) {
    vpmi9_DebugPrintf("%s", message);
    return VPP_ERR_FAILED;
}

// Colour classes and transfer codes of both sides; the colour stages run
// only when they differ or the YUV adjustment is on.
uint32_t colourStages(Vpp_Global_regs* regs, VPP_BLT_INFO* b) {
    VPP_INTERNAL* in = b->internal;
    uint32_t status =
        CalcCCSpace(b->srcResource->Format, b->srcColorSpace, b->srcTransfer, &in->srcColorClass, &in->srcTransfer);
    if (status) return status;
    status =
        CalcCCSpace(b->sclDstResource->Format, b->dstColorSpace, b->dstTransfer, &in->dstColorClass, &in->dstTransfer);
    if (status) return status;
    if (in->srcColorClass != in->dstColorClass || in->srcTransfer != in->dstTransfer || b->yuvAdjust.enable) {
        SetVPPCSC(regs, b);
        if (in->colorManage) SetVPPCCM(regs, b);
    }
    return 0;
}

uint32_t registerStages(CIL2Server_v7q* server, Vpp_Global_regs* regs, VPP_BLT_INFO* b) {
    if (InitVPPGlobal(regs, b)) return fail(":VPP:e:vpm9_Blt_v7q: InitVPPGlobal return fail.\n");
    if (SetVPPSurfaceInfo(regs, b)) return fail(":VPP:e:vpm9_Blt_v7q: SetVPPSurfaceInfo return fail.\n");
    SetVPPLineBufferDefaults(regs, b);
    SetVPPRangeMap(regs, b);
    SetVPPFillColor(regs, b);
    if (b->vppMode != VPP_MODE_COPY) {
        if (SetVPPScaling(regs, b)) return fail(":VPP:e:vpm9_Blt_v7q: SetVPPScaling return fail.\n");
        if (b->srEnable) SetVPPSR(regs, b);
        if (colourStages(regs, b)) return VPP_ERR_FAILED;
        SetVPPBld(regs, b);
    }
    if (SetVPPLineBuffer(regs, b) || b->internal->sliceWidth == 0)
        return fail(":VPP:e:vpm9_Blt_v7q: VPP LineBuffer support width error!\r\n");
    if (SetVPPMultiPass(regs, b)) return fail(":VPP:e:vpm9_Blt_v7q: VPP MultiPass reg set error!\r\n");
    if (VPPLimitTest(regs, b, server)) return fail(":VPP:e:vpm9_Blt_v7q: VPP Limitation test error!\r\n");
    return 0;
}

uint32_t submit(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VPP_Kickoff_Param* param, const Vpp_Global_regs* regs,
                const VPP_BLT_INFO* b) {
    MM_ALLOCATION_V7Q* src = vppSubAllocation(b->srcResource, b->srcSubResource);
    MM_ALLOCATION_V7Q* dst = vppSubAllocation(b->sclDstResource, b->sclDstSubResource);
    const uint32_t start = VPPAddRegisterProgram(param, regs);
    if (start >= VPP_KICKOFF_MAX_WORDS) return VPP_ERR_FAILED;
    VPPReferenceRegister(memMan, start, g_VppRegFields[gb_src_sf_base].reg, src, VPP_SLOT_READ, 0, 0);
    VPPReferenceRegister(memMan, start, g_VppRegFields[gb_scl_dst_sf_base].reg, dst, VPP_SLOT_WRITE, 1, 0);
    param->srcAllocation = src;
    param->dstAllocation = dst;
    param->compressionFlush = !vppForceUncompress(b->sclDstResource);
    return vpm9_Kickoff_v7q(server, memMan, param);
}

// The extent of the intermediate surface in one direction.
int64_t intermediateExtent(int64_t s, int64_t d) {
    if (s > d) return s > kMaxDownscale * d ? (s + kMaxDownscale - 1) / kMaxDownscale : d;
    return d > kMaxUpscale * s ? (d + kMaxUpscale - 1) / kMaxUpscale : s;
}

bool evenWidthFormat(uint32_t f) {
    return f == HSF_YUYV || f == HSF_NV12 || f == HSF_P010 || f == HSF_R8G8_B8G8_UNORM || f == HSF_G8R8_G8B8_UNORM ||
           f == HSF_UYVY;
}

}  // namespace

// The description of a pass, exactly as the request asks.
void vppDescribeBlt(const VPP_BLT_REQUEST& q, VPP_BLT_INFO* b, VPP_INTERNAL* in) {
    b->srcResource = q.srcResource;
    b->srcSubResource = q.srcSubResource;
    b->sclDstResource = q.dstResource;
    b->sclDstSubResource = q.dstSubResource;
    b->srcColorSpace = q.srcColorSpace;
    b->srcTransfer = q.srcTransfer;
    b->dstColorSpace = q.dstColorSpace;
    b->dstTransfer = q.dstTransfer;
    memcpy(b->srcRect, q.srcRect, sizeof b->srcRect);
    memcpy(b->dstRect, q.dstRect, sizeof b->dstRect);
    b->fill = q.fill;
    b->yuvAdjust = q.yuvAdjust;
    b->blend = q.blend;
    b->srEnable = q.srEnable;
    b->internal = in;
    in->bicubic = q.bicubic;
    in->rotation = q.rotation;
}

uint32_t vpm9_BltPass_v7q(CIL2Server_v7q* server, const VPP_BLT_REQUEST* request) {
    if (!server || !request) return VPP_ERR_FAILED;
    const uint32_t chipId = server->pHWMInfo ? server->pHWMInfo->chipId : 0;
    if (chipId != kVppChipId) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: ChipId: %d cannot support.\n", int(chipId));
        return VPP_ERR_FAILED;
    }
    if (!request->srcResource || !request->dstResource)
        return fail(":VPP:e:vpm9_Blt_v7q: Src or Dst surfaces are NULL.\r\n");
    if (request->srcSubResource >= request->srcResource->SubResourceCount ||
        request->dstSubResource >= request->dstResource->SubResourceCount)
        return fail(":VPP:e:vpm9_Blt_v7q: Src or Dst Subresources not valid.\r\n");

    VPP_BLT_REQUEST q = *request;
    RM_RESOURCE_V7Q* tempSource = nullptr;
    if (isSystemMemory(q.srcResource, q.srcSubResource)) {
        tempSource = videoMemoryCopy(server, q.srcResource, q.srcSubResource);
        if (!tempSource) return VPP_ERR_FAILED;
        q.srcResource = tempSource;
        q.srcSubResource = 0;
    }
    uint32_t status = VPP_ERR_FAILED;
    {
        VppRecord<VPM9_MemMan_v7q> memMan;
        VppRecord<VPP_Kickoff_Param> param;
        VppRecord<VPP_BLT_INFO> info;
        VppRecord<VPP_INTERNAL> internal;
        VppRecord<Vpp_Global_regs> regs;
        if (!memMan) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: VPM9_MemMan_vnt alloc FAILED.\n");
        } else if (memMan->Init(server, kMemManFlags, q.srcResource->Width, q.srcResource->Height, kMemManKind)) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: VPM9_MemMan_vnt create FAILED.\n");
            memMan.reset();
        } else if (!param) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: VPP_Kickoff_Param alloc FAILED.\n");
        } else if (!info) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: VPP_BLT_INFO alloc FAILED.\n");
        } else if (!internal) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: VPP_INTERNAL alloc FAILED.\n");
        } else if (!regs) {
            vpmi9_DebugPrintf(":VPP:e:vpm9_Blt_v7q: Vpp_Global_regs alloc FAILED.\n");
        } else {
            vppDescribeBlt(q, info.get(), internal.get());
            status = registerStages(server, regs.get(), info.get());
            if (status == 0) status = submit(server, memMan.get(), param.get(), regs.get(), info.get());
            if (status != 0) status = VPP_ERR_FAILED;
        }
        if (memMan) memMan->Destroy();
    }
    vpmi9_DestroyTempResource_v7q(server, tempSource);
    return status;
}

uint32_t vpm9_Blt_v7q(CIL2Server_v7q* server, const VPP_BLT_REQUEST* request) {
    if (!server || !request) return VPP_ERR_FAILED;
    // What the parameter check says of the request as one pass would see it.
    uint32_t check = 0;
    VPP_BLT_INFO info{};
    VPP_INTERNAL internal{};
    vppDescribeBlt(*request, &info, &internal);
    internal.quiet = 1;
    if (request->srcResource && request->dstResource) check = VPPParamCheck(nullptr, &info);
    if (check == 0) return vpm9_BltPass_v7q(server, request);
    if (check != VPP_ERR_SCALING_RATIO && check != VPP_ERR_P010_ROTATION) return check;

    int64_t sw = info.srcRect[2] - info.srcRect[0], sh = info.srcRect[3] - info.srcRect[1];
    int64_t dw = info.dstRect[2] - info.dstRect[0], dh = info.dstRect[3] - info.dstRect[1];
    if (quarterTurn(request->rotation)) {
        if (check == VPP_ERR_P010_ROTATION)
            std::swap(dw, dh);
        else
            std::swap(sw, sh);
    }
    int64_t w = intermediateExtent(sw, dw), h = intermediateExtent(sh, dh);
    const uint32_t dstFormat = request->dstResource->Format;
    if (evenWidthFormat(dstFormat)) w = (w + 1) & ~int64_t(1);
    if (vppIs420(dstFormat)) h = (h + 1) & ~int64_t(1);

    RM_RESOURCE_V7Q* temp = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = check == VPP_ERR_P010_ROTATION && dstFormat == HSF_P010 ? uint32_t(HSF_UYVA1010102_VIDEO) : dstFormat;
    arg.flags = RM_FLAG_VIDEO | (vppTiled(request->dstResource) ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
    arg.subResourceCount = 1;
    arg.width = uint32_t(std::max<int64_t>(w, 1));
    arg.height = uint32_t(std::max<int64_t>(h, 1));
    arg.out = &temp;
    if (coreFailed(vpmi9_CreateTempResource_v7q(server, &arg)) || !temp)
        return fail(":VPP:e:vpm9_Blt_v7q: pTmpDstResource alloc fail.\n");

    VPP_BLT_REQUEST first = *request;
    first.dstResource = temp;
    first.dstSubResource = 0;
    const int32_t whole[4] = {0, 0, int32_t(arg.width), int32_t(arg.height)};
    memcpy(first.dstRect, whole, sizeof whole);
    if (check == VPP_ERR_P010_ROTATION) first.rotation = 0;
    uint32_t status = check;
    if (vpm9_BltPass_v7q(server, &first) == 0) {
        VPP_BLT_REQUEST second{};
        second.srcResource = temp;
        memcpy(second.srcRect, whole, sizeof whole);
        second.dstResource = request->dstResource;
        second.dstSubResource = request->dstSubResource;
        memcpy(second.dstRect, request->dstRect, sizeof second.dstRect);
        second.srcColorSpace = second.dstColorSpace = request->dstColorSpace;
        second.srcTransfer = second.dstTransfer = request->dstTransfer;
        if (check == VPP_ERR_P010_ROTATION) second.rotation = request->rotation;
        status = vpm9_BltPass_v7q(server, &second);
    }
    vpmi9_DestroyTempResource_v7q(server, temp);
    return status;
}

uint32_t vpmi9_D3DFormatToHwFormat(uint32_t code, uint32_t* hwFormat, uint32_t* vuOrder) {
    struct Row {
        uint32_t code;
        uint32_t format;
        int32_t vuOrder;  // -1: left as it is
    };
    static constexpr Row kRows[] = {
        {21, HSF_B8G8R8A8_UNORM, -1},
        {vpmFourCC("BGRA"), HSF_B8G8R8A8_UNORM, -1},
        {22, HSF_B8G8R8X8_UNORM, -1},
        {23, HSF_B5G6R5_UNORM, -1},
        {31, HSF_R10G10B10A2_UNORM, -1},
        {32, HSF_R8G8B8A8_UNORM, -1},
        {vpmFourCC("RGBA"), HSF_R8G8B8A8_UNORM, -1},
        {33, HSF_R8G8B8X8_UNORM, -1},
        {35, HSF_B10G10R10A2_UNORM, -1},
        {52, HSF_L4A4_UNORM, -1},
        {vpmFourCC("P010"), HSF_P010, -1},
        {vpmFourCC("NV12"), HSF_NV12, 0},
        {vpmFourCC("NV21"), HSF_NV12, 1},
        {vpmFourCC("YV12"), HSF_NV12, -1},
        {vpmFourCC("YUY2"), HSF_YUYV, -1},
        {vpmFourCC("UYVA"), HSF_UYVA1010102_VIDEO, -1},
        {vpmFourCC("AYUV"), HSF_AYUV_VIDEO, -1},
        {vpmFourCC("UYVY"), HSF_UYVY, -1},
    };
    uint32_t format = HSF_UNKNOWN;
    for (const Row& row : kRows)
        if (row.code == code) {
            format = row.format;
            if (row.vuOrder >= 0 && vuOrder) *vuOrder = uint32_t(row.vuOrder);
            break;
        }
    if (hwFormat) *hwFormat = format;
    return format;
}
