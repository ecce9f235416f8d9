// The deinterlacing blit of the video-process device. Field pictures of one
// stream come in order; the device keeps the past and next fields, runs the
// deinterlacer over them and the new picture, and restarts the history when
// the field order changes, a reset is asked for, the source changes size or
// tiling, or a blit of another stream came in between.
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
#include "Server/vpm/common/qv_memory.h"
#include "core/services/mm.h"
#include "core/services/svc_context.h"

namespace {

// A VC-1 picture's range-map word goes with its copy into a history
// surface: the deinterlacer reads the history pictures as the source, and
// each expands its range by the word it carries (none: nothing copied).
void copyRangeMap(const RM_RESOURCE_V7Q* from, uint32_t fromSub, const RM_RESOURCE_V7Q* to, uint32_t toSub) {
    const uint32_t word = vppRangeMapWord(from, fromSub);
    if (word == 0) return;
    if (VPM_SURFACE_INFO* info = vpmSurfaceInfo(to, toSub)) info->vc1RangeMap = word;
}

constexpr uint32_t kVppChipId = 27;
constexpr uint32_t kMotionBufferBytes = 0x60000;
constexpr uint32_t kMotionSlots = 4;
constexpr uint32_t kYSumBytes = 1024;

uint32_t fail(const char* message) {
    vpmi9_DebugPrintf("%s", message);
    return VPP_ERR_FAILED;
}

bool deinterlaceFormat(uint32_t f) {
    return f == HSF_YUYV || f == HSF_NV12 || f == HSF_P010 || f == HSF_R8G8_B8G8_UNORM || f == HSF_G8R8_G8B8_UNORM ||
           f == HSF_UYVY;
}

bool quarterTurn(int32_t rotation) { return rotation == 2 || rotation == 4; }

int64_t intermediateExtent(int64_t s, int64_t d) {
    if (s > d) return s > 16 * d ? (s + 15) / 16 : d;
    return d > 20 * s ? (d + 19) / 20 : s;
}

// The description of a deinterlacing pass: the request's, without blending
// or bicubic scaling, with a colour adjustment only when one is switched on.
void describe(const VPP_BLT_REQUEST& q, VPP_BLT_INFO* b, VPP_INTERNAL* in) {
    vppDescribeBlt(q, b, in);
    b->blend = VPP_BLEND{};
    in->bicubic = 0;
    if (q.yuvAdjust.enable)
        b->yuvAdjust.enable = 1;
    else
        b->yuvAdjust = VPP_YUV_ADJUST{};
}

// A history surface like the source: one subresource, its size and tiling.
RM_RESOURCE_V7Q* historySurface(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* src) {
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = src->Format;
    arg.flags = RM_FLAG_VIDEO | (vppTiled(src) ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
    arg.subResourceCount = 1;
    arg.width = src->Width;
    arg.height = src->Height;
    arg.out = &out;
    if (coreFailed(vpmi9_CreateTempResource_v7q(server, &arg))) return nullptr;
    return out;
}

bool likeSource(const RM_RESOURCE_V7Q* h, const RM_RESOURCE_V7Q* src) {
    return h && h->Width == src->Width && h->Height == src->Height && vppTiled(h) == vppTiled(src);
}

}  // namespace

int32_t CIL2VideoProcess9_v7q::CreateDIMTDResource(int32_t slot) {
    if (!memMan_ || slot < 0 || slot >= int32_t(kMotionSlots)) return int32_t(VPP_ERR_FAILED);
    return int32_t(memMan_->CreateAllocation(&workBuffers_[slot], kMotionBufferBytes, 2, 0, 1, 0));
}

uint32_t CIL2VideoProcess9_v7q::PrepareYSumBuffer(int32_t stream) {
    if (!memMan_ || stream < 0 || stream >= int32_t(kMotionSlots)) return VPP_ERR_INVALID;
    MM_ALLOCATION_V7Q* record = &workBuffers_[kMotionSlots + uint32_t(stream)];
    if (vat_.diHistory[stream] == 0 && record->hAllocation) memMan_->DestroyAllocation(record);
    if (record->hAllocation) return 0;
    return memMan_->CreateAllocation(record, kYSumBytes, 2, 0, 1, 0);
}

uint32_t CIL2VideoProcess9_v7q::UploadToAllocation(MM_ALLOCATION_V7Q* allocation, const void* source, uint32_t length) {
    if (!server_ || !server_->pService || !allocation || !allocation->hAllocation ||
        uint64_t(length) > allocation->desc.size || (length && !source))
        return VPP_ERR_INVALID;
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;  // a CPU write mapping
    const CORE_STATUS status = mmLock(server_->pService, &lock);
    if (coreFailed(status)) return status;
    if (length) memory_copy(reinterpret_cast<void*>(uintptr_t(lock.cpuAddress)), source, length);
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock(server_->pService, &unlock);
    return status;
}

void CIL2VideoProcess9_v7q::ReleaseDeinterlaceState() {
    if (memMan_)
        for (MM_ALLOCATION_V7Q& a : workBuffers_) memMan_->DestroyAllocation(&a);
    if (server_) {
        vpmi9_DestroyTempResource_v7q(server_, pastResource_);
        vpmi9_DestroyTempResource_v7q(server_, nextResource_);
        vpmi9_DestroyTempResource_v7q(server_, diTemp_);
        if (diContextHandle_ && server_->pService) svcDestroyDiContext(server_->pService, diContextHandle_);
    }
    pastResource_ = nextResource_ = diTemp_ = nullptr;
    diContextHandle_ = diContextStored_ = diContextTried_ = 0;
    diFrameCount_ = 0;
}

uint32_t CIL2VideoProcess9_v7q::DecodeRTProcessBltWithTemp(VPP_DI_BLT_REQUEST* request) {
    if (!request || !server_) return VPP_ERR_FAILED;
    const VPP_BLT_REQUEST& q = request->blt;
    if (request->dst2Resource == q.dstResource && request->dst2SubResource == q.dstSubResource && request->twoFrameMode)
        return 0;
    uint32_t check = 0;
    VPP_BLT_INFO info{};
    VPP_INTERNAL internal{};
    describe(q, &info, &internal);
    internal.quiet = 1;
    internal.firstFrame = 1;
    info.hqvppRequest = info.diEnable = request->fieldFlags ? 1 : 0;
    info.fieldOrder = request->fieldFlags & 1;
    if (q.srcResource && q.dstResource) check = VPPParamCheck(nullptr, &info);
    if (check == 0) return DecodeRTProcessBlt(request);
    if (check != VPP_ERR_SCALING_RATIO && check != VPP_ERR_P010_ROTATION && check != VPP_ERR_HQVPP_ROTATION)
        return check;

    const bool rotationPass = check != VPP_ERR_SCALING_RATIO;
    int64_t sw = info.srcRect[2] - info.srcRect[0], sh = info.srcRect[3] - info.srcRect[1];
    int64_t dw = info.dstRect[2] - info.dstRect[0], dh = info.dstRect[3] - info.dstRect[1];
    if (quarterTurn(q.rotation)) {
        if (rotationPass)
            std::swap(dw, dh);
        else
            std::swap(sw, sh);
    }
    int64_t w = intermediateExtent(sw, dw), h = intermediateExtent(sh, dh);
    const uint32_t dstFormat = q.dstResource->Format;
    if (deinterlaceFormat(dstFormat)) w = (w + 1) & ~int64_t(1);
    if (vppIs420(dstFormat)) h = (h + 1) & ~int64_t(1);
    const uint32_t format = rotationPass && dstFormat == HSF_P010 ? uint32_t(HSF_UYVA1010102_VIDEO) : dstFormat;
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    if (!diTemp_ || int64_t(diTemp_->Width) < w || int64_t(diTemp_->Height) < h || diTemp_->Format != format) {
        vpmi9_DestroyTempResource_v7q(server_, diTemp_);
        diTemp_ = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = format;
        arg.flags = RM_FLAG_VIDEO | (vppTiled(q.dstResource) ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
        arg.subResourceCount = 2;
        arg.width = uint32_t(w);
        arg.height = uint32_t(h);
        arg.out = &diTemp_;
        if (coreFailed(vpmi9_CreateTempResource_v7q(server_, &arg)) || !diTemp_) {
            diTemp_ = nullptr;
            return fail(":VPP:e:DecodeRTProcessBlt: pTmpDstResource alloc fail.\n");
        }
    }
    const int32_t whole[4] = {0, 0, int32_t(w), int32_t(h)};
    VPP_DI_BLT_REQUEST first = *request;
    first.blt.dstResource = diTemp_;
    first.blt.dstSubResource = 0;
    memcpy(first.blt.dstRect, whole, sizeof whole);
    first.dst2Resource = diTemp_;
    first.dst2SubResource = 1;
    if (rotationPass) first.blt.rotation = 0;
    if (DecodeRTProcessBlt(&first) != 0) return check;

    VPP_BLT_REQUEST second{};
    second.srcResource = diTemp_;
    memcpy(second.srcRect, whole, sizeof whole);
    second.dstResource = q.dstResource;
    second.dstSubResource = q.dstSubResource;
    memcpy(second.dstRect, q.dstRect, sizeof second.dstRect);
    second.srcColorSpace = second.dstColorSpace = q.dstColorSpace;
    second.srcTransfer = second.dstTransfer = q.dstTransfer;
    if (rotationPass) second.rotation = q.rotation;
    if (vpm9_BltPass_v7q(server_, &second) != 0) return check;
    if (request->dst2Resource &&
        (request->dst2Resource != q.dstResource || request->dst2SubResource != q.dstSubResource)) {
        VPP_BLT_REQUEST third = second;
        third.srcSubResource = 1;
        third.dstResource = request->dst2Resource;
        third.dstSubResource = request->dst2SubResource;
        return vpm9_BltPass_v7q(server_, &third);
    }
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::DecodeRTProcessBlt(VPP_DI_BLT_REQUEST* request) {
    const uint32_t chipId = server_ && server_->pHWMInfo ? server_->pHWMInfo->chipId : 0;
    if (chipId != kVppChipId) {
        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: ChipId: %d cannot support.\n", int(chipId));
        return VPP_ERR_FAILED;
    }
    VPP_BLT_REQUEST& q = request->blt;
    if (!q.srcResource || !q.dstResource) return fail(":VPP:e:DecodeRTProcessBlt: src or dst surface are NULL.\n");
    if (q.srcSubResource >= q.srcResource->SubResourceCount || q.dstSubResource >= q.dstResource->SubResourceCount)
        return fail(":VPP:e:DecodeRTProcessBlt: src or dst subresource not valid.\n");
    RM_RESOURCE_V7Q* src = q.srcResource;
    if (!deinterlaceFormat(src->Format)) {
        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: Src format %d can't support with DI, just blt to dst.\n",
                          int(src->Format));
        return vpm9_Blt_v7q(server_, &q);
    }

    // Whether the history goes on.
    bool restart = false;
    const uint32_t order = request->fieldFlags & 1;
    if (order == fieldOrderBit_) {
        if ((diFrameCount_ && qvRunning_ != lastDeinterlacedQv_ + 1) || request->historyReset) restart = true;
    } else {
        if (diFrameCount_) vpmi9_DebugPrintf(":VPP:w:DecodeRTProcessBlt: Field First Flag changed in DI processing.\n");
        fieldOrderBit_ = order;
        restart = true;
    }
    if (restart) diFrameCount_ = 0;

    uint32_t result = 0;
    VppRecord<VPP_BLT_INFO> info;
    VppRecord<VPP_INTERNAL> internal;
    if (!info) {
        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: VPP_BLT_INFO alloc fail.\n");
    } else if (!internal) {
        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: VPP_INTERNAL alloc fail.\n");
    } else {
        VPP_BLT_INFO* b = info.get();
        VPP_INTERNAL* in = internal.get();
        describe(q, b, in);
        in->firstFrame = diFrameCount_ == 0;
        bool go = true;
        if (request->dst2Resource) {
            const bool same = request->dst2Resource == q.dstResource && request->dst2SubResource == q.dstSubResource;
            if (same && request->twoFrameMode) {
                vpmi9_DebugPrintf(
                    ":VPP:e:DecodeRTProcessBlt: pDst2Resource == pDstResource, and b2FrameMode enabled.\n");
                go = false;
            } else if (!same) {
                b->dst2Resource = request->dst2Resource;
                b->dst2SubResource = request->dst2SubResource;
                b->twoFrameOutput = int32_t(request->twoFrameMode);
                if (!request->twoFrameMode)
                    vpmi9_DebugPrintf(
                        ":VPP:w:DecodeRTProcessBlt: It has pDst2Resource, but b2FrameMode not enabled.\n");
            }
        }
        b->fieldOrder = int32_t(order);
        if (go && request->fieldFlags) {
            b->hqvppRequest = b->diEnable = 1;
            if (!diContextTried_) {
                diContextTried_ = 1;
                uint32_t index = 0, handle = 0;
                if (server_->pService) svcCreateDiContext(server_->pService, &index, &handle);
                if (handle == 0) {
                    vpmi9_DebugPrintf(":VPP:w:DecodeRTProcessBlt: get fdIndex error, disable DI.\n");
                    b->diEnable = 0;
                } else {
                    diContextHandle_ = handle;
                    diContextStored_ = index + 1;
                    in->diContextIndex = index;
                }
            } else if (diContextStored_ == 0) {
                b->hqvppRequest = b->diEnable = 0;
            } else {
                in->diContextIndex = diContextStored_ - 1;
            }
            if (b->diEnable) {
                if (!likeSource(pastResource_, src) || !likeSource(nextResource_, src) ||
                    pastResource_->Format != src->Format) {
                    vpmi9_DestroyTempResource_v7q(server_, pastResource_);
                    vpmi9_DestroyTempResource_v7q(server_, nextResource_);
                    nextResource_ = nullptr;
                    pastResource_ = historySurface(server_, src);
                    if (!pastResource_) {
                        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: m_pPastResource alloc fail.\n");
                        result = 1;
                        go = false;
                    } else if (!(nextResource_ = historySurface(server_, src))) {
                        vpmi9_DebugPrintf(":VPP:e:DecodeRTProcessBlt: m_pNextResource alloc fail.\n");
                        result = 1;
                        go = false;
                    }
                    restart = true;
                    in->firstFrame = 1;
                }
                if (go && restart) {
                    pastSub_ = nextSub_ = 0;
                    MM_ALLOCATION_V7Q* from = vppSubAllocation(src, q.srcSubResource);
                    VPPVideoCopy(server_, memMan_, nullptr, from, vppSubAllocation(pastResource_, 0));
                    VPPVideoCopy(server_, memMan_, nullptr, from, vppSubAllocation(nextResource_, 0));
                    copyRangeMap(src, q.srcSubResource, pastResource_, 0);
                    copyRangeMap(src, q.srcSubResource, nextResource_, 0);
                }
                if (go) {
                    in->othResource = pastResource_;
                    in->othSubResource = pastSub_;
                    in->refResource = src;
                    in->refSubResource = q.srcSubResource;
                    b->srcResource = nextResource_;
                    b->srcSubResource = nextSub_;
                    in->diWarmUp = restart || diFrameCount_ < 2 ? 1 : 0;
                }
            }
        }
        if (go) {
            b->blend = q.blend;
            result = DeInterlaceBlt(b);
            if (diFrameCount_ && request->fieldFlags && pastResource_ && nextResource_) {
                if (pastResource_->Format == src->Format && vppTiled(pastResource_) == vppTiled(src)) {
                    VPPVideoCopy(server_, memMan_, nullptr, vppSubAllocation(src, q.srcSubResource),
                                 vppSubAllocation(pastResource_, pastSub_));
                    copyRangeMap(src, q.srcSubResource, pastResource_, pastSub_);
                    std::swap(pastResource_, nextResource_);
                    std::swap(pastSub_, nextSub_);
                }
            }
            if (in->diContextIndex < kMotionSlots) diUsed_[in->diContextIndex] = 1;
        }
    }
    ++diFrameCount_;
    return result;
}

uint32_t CIL2VideoProcess9_v7q::DeInterlaceBlt(VPP_BLT_INFO* b) {
    void* block = nullptr;
    if (!regs_ && osAllocMem(sizeof(Vpp_Global_regs), VPP_RECORD_TAG, &block) == OS_OK)
        regs_ = static_cast<Vpp_Global_regs*>(block);
    block = nullptr;
    if (!kickoff_ && osAllocMem(sizeof(VPP_Kickoff_Param), VPP_RECORD_TAG, &block) == OS_OK)
        kickoff_ = static_cast<VPP_Kickoff_Param*>(block);
    if (!regs_ || !kickoff_ || !memMan_) return VPP_ERR_OUT_OF_MEMORY;
    memset(kickoff_, 0, sizeof *kickoff_);
    memset(static_cast<void*>(regs_), 0, sizeof *regs_);
    Vpp_Global_regs* regs = regs_;
    VPP_INTERNAL* in = b->internal;
    if (InitVPPGlobal(regs, b)) return fail(":VPP:e:DeInterlaceBlt: InitVPPGlobal return fail.\n");
    if (const uint32_t status = SetVPPSurfaceInfo(regs, b)) {
        vpmi9_DebugPrintf(":VPP:e:DeInterlaceBlt: SetVPPSurfaceInfo return fail.\n");
        return status;
    }
    SetVPPLineBufferDefaults(regs, b);
    SetVPPRangeMap(regs, b);
    SetVPPFillColor(regs, b);
    if (SetVPPScaling(regs, b)) return fail(":VPP:e:DeInterlaceBlt: SetVPPScaling return fail.\n");
    SetVPPDIClip(regs, b);
    if (b->srEnable) SetVPPSR(regs, b);
    if (CalcCCSpace(b->srcResource->Format, b->srcColorSpace, b->srcTransfer, &in->srcColorClass, &in->srcTransfer) ||
        CalcCCSpace(b->sclDstResource->Format, b->dstColorSpace, b->dstTransfer, &in->dstColorClass, &in->dstTransfer))
        return VPP_ERR_FAILED;
    if (in->srcColorClass != in->dstColorClass || in->srcTransfer != in->dstTransfer || b->yuvAdjust.enable) {
        SetVPPCSC(regs, b);
        if (in->colorManage) SetVPPCCM(regs, b);
    }
    SetVPPBld(regs, b);
    if (b->hqvppRequest || b->diEnable) {
        const uint32_t slot = in->diContextIndex < kMotionSlots ? in->diContextIndex : 0;
        if (!workBuffers_[slot].hAllocation && CreateDIMTDResource(int32_t(slot)) < 0)
            return fail(":VPP:e:DeInterlaceBlt: CreateDIMTDResource return fail.\n");
        in->diMotionBuffer = &workBuffers_[slot];
        SetVPPDI(regs, b);
    }
    if (SetVPPLineBuffer(regs, b)) return fail(":VPP:e:DeInterlaceBlt: SetVPPLineBuffer return fail.\n");
    if (SetVPPMultiPass(regs, b)) return fail(":VPP:e:DeInterlaceBlt: SetVPPMultiPass return fail.\n");
    if (VPPLimitTest(regs, b, server_)) return fail(":VPP:e:DeInterlaceBlt: VPP Limitation test error!\r\n");

    MM_ALLOCATION_V7Q* src = vppSubAllocation(b->srcResource, b->srcSubResource);
    MM_ALLOCATION_V7Q* dst = vppSubAllocation(b->sclDstResource, b->sclDstSubResource);
    MM_ALLOCATION_V7Q* dst2 = b->dst2Resource ? vppSubAllocation(b->dst2Resource, b->dst2SubResource) : nullptr;
    const uint32_t start = VPPAddRegisterProgram(kickoff_, regs);
    if (start >= VPP_KICKOFF_MAX_WORDS) return VPP_ERR_FAILED;
    auto reference = [&](uint32_t field, MM_ALLOCATION_V7Q* a, uint32_t kind, uint32_t write) {
        if (a) VPPReferenceRegister(memMan_, start, g_VppRegFields[field].reg, a, kind, write, 0);
    };
    reference(gb_src_sf_base, src, VPP_SLOT_READ, 0);
    if (in->othResource)
        reference(gb_oth_sf_base, vppSubAllocation(in->othResource, in->othSubResource), VPP_SLOT_READ, 0);
    if (in->refResource)
        reference(gb_ref_sf_base, vppSubAllocation(in->refResource, in->refSubResource), VPP_SLOT_READ, 0);
    reference(gb_dst_sf_base, dst2, VPP_SLOT_WRITE, 1);
    reference(gb_scl_dst_sf_base, dst, VPP_SLOT_WRITE, 1);
    if (in->diMotionBuffer && (b->hqvppRequest || b->diEnable))
        reference(gb_mtd_col_hist_base, in->diMotionBuffer, VPP_SLOT_WRITE, 1);
    kickoff_->srcAllocation = src;
    kickoff_->dstAllocation = dst;
    kickoff_->dst2Allocation = dst2;
    kickoff_->compressionFlush = !vppForceUncompress(b->sclDstResource);
    return vpm9_Kickoff_v7q(server_, memMan_, kickoff_);
}
