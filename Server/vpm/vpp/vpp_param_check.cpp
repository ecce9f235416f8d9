// The parameter check of a VPP pass and the global fields of its register
// image. The check runs its steps in a fixed order and stops at the first
// refusal; the alignment and the flags it changed before that stay in the
// description.
#include "Server/vpm/vpp/vpp_param_check.h"

#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/hw_format_table.h"

namespace {

// Largest surface and rectangle edge the engine addresses.
constexpr int64_t kMaxExtent = 8192;
// Largest source of an HQVPP pass (4096 x 2304 pixels).
constexpr uint64_t kMaxHqvppPixels = 0x900000;
// Largest source the HQVPP and deinterlacing paths take without a size check.
constexpr uint32_t kSmallSourceWidth = 2560;
constexpr uint32_t kSmallSourceHeight = 1440;

enum Edge { kLeft, kTop, kRight, kBottom };

// What the steps share: the two surfaces and the sizes after alignment,
// the source's in destination orientation.
struct Check {
    VPP_BLT_INFO* b;
    VPP_INTERNAL* in;
    const RM_RESOURCE_V7Q* src;
    const RM_RESOURCE_V7Q* dst;
    int64_t srcW = 0, srcH = 0;
    int64_t dstW = 0, dstH = 0;
};

bool quarterTurn(int32_t rotation) { return rotation == 2 || rotation == 4; }
void roundUpEven(int32_t& v) { v = int32_t((uint32_t(v) + 1) & ~1u); }
void roundDownEven(int32_t& v) { v = int32_t(uint32_t(v) & ~1u); }
int printable(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A refusal that two passes can mend prints only when the caller listens.
uint32_t mendable(const Check& c, uint32_t status, const char* message) {
    if (!c.in->quiet) vpmi9_DebugPrintf("%s", message);
    return status;
}

uint32_t checkFormats(const Check& c) {
    if (VPPSurfaceCode(c.src) && VPPSurfaceCode(c.dst)) return VPP_OK;
    vpmi9_DebugPrintf(":VPP:e:VPPParamCheck:Can't supported src HwFormat(%d) or dst HwFormat(%d).\n",
                      c.src ? int(c.src->Format) : 0, c.dst ? int(c.dst->Format) : 0);
    return VPP_ERR_FAILED;
}

// A surface is compressed exactly when it is not marked uncompressed.
uint32_t checkCompression(const Check& c) {
    auto mismatch = [](const RM_RESOURCE_V7Q* r) { return (vppCompressFormat(r) == 0) != vppForceUncompress(r); };
    if (mismatch(c.src)) {
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: Src Surface CompressMxuFormat(%d) not match with Flags.ForceUncompress(%d).\n",
            int(vppCompressFormat(c.src)), int(vppForceUncompress(c.src)));
        return VPP_ERR_FAILED;
    }
    if (mismatch(c.dst)) {
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: dst Surface CompressMxuFormat(%d) not match with Flags.ForceUncompress(%d).\n",
            int(vppCompressFormat(c.dst)), int(vppForceUncompress(c.dst)));
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}

// Rectangles of subsampled surfaces start and end on the chroma grid.
void alignToChroma(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    const uint32_t sf = c.src->Format, df = c.dst->Format;
    if (vppIs420(sf) || vppIsPacked422(sf)) {
        roundUpEven(b->srcRect[kLeft]);
        roundDownEven(b->srcRect[kRight]);
    }
    if (vppIs420(sf)) {
        roundUpEven(b->srcRect[kTop]);
        roundDownEven(b->srcRect[kBottom]);
    }
    if (vppIsYuvDestination(df)) {
        roundUpEven(b->dstRect[kLeft]);
        roundDownEven(b->dstRect[kRight]);
        if (b->fill.mode) {
            roundUpEven(b->fill.rect[kLeft]);
            roundDownEven(b->fill.rect[kRight]);
        }
    }
    if (vppIs420(df)) {
        roundUpEven(b->dstRect[kTop]);
        roundDownEven(b->dstRect[kBottom]);
        if (b->fill.mode) {
            roundUpEven(b->fill.rect[kTop]);
            roundDownEven(b->fill.rect[kBottom]);
        }
    }
    // Two field surfaces deinterlace in whole chroma line pairs.
    if (b->diEnable && vppIs420(sf) && b->separateFields)
        b->srcRect[kBottom] = int32_t(uint32_t(b->srcRect[kBottom]) & ~3u);
}

uint32_t checkRange(const Check& c) {
    const int32_t* s = c.b->srcRect;
    const int32_t* d = c.b->dstRect;
    const bool inside = s[kLeft] >= 0 && s[kTop] >= 0 && d[kLeft] >= 0 && d[kTop] >= 0 && s[kRight] <= kMaxExtent &&
                        s[kBottom] <= kMaxExtent && d[kRight] <= kMaxExtent && d[kBottom] <= kMaxExtent &&
                        c.src->Width <= kMaxExtent && c.src->Height <= kMaxExtent && c.dst->Width <= kMaxExtent &&
                        c.dst->Height <= kMaxExtent;
    if (inside) return VPP_OK;
    vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: Src&dst Rect range and Src&Dst surface's w&h should in 0-8192.\n");
    return VPP_ERR_FAILED;
}

uint32_t checkSizes(Check& c) {
    const int32_t* s = c.b->srcRect;
    const int32_t* d = c.b->dstRect;
    c.dstW = int64_t(d[kRight]) - d[kLeft];
    c.dstH = int64_t(d[kBottom]) - d[kTop];
    c.srcW = int64_t(s[kRight]) - s[kLeft];
    c.srcH = int64_t(s[kBottom]) - s[kTop];
    if (quarterTurn(c.in->rotation)) std::swap(c.srcW, c.srcH);

    if (c.dstH < 2) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: DstHeight should be equal or bigger than 2.\n");
        return VPP_ERR_FAILED;
    }
    if ((vppIs420(c.src->Format) || vppIsPacked422(c.src->Format)) && c.srcW < 2) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: src YUV420/422 SrcWidth should be equal or bigger than 2.\n");
        return VPP_ERR_FAILED;
    }
    if (c.srcW == 0 || c.srcH == 0 || c.dstW == 0) {
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: After aligned, W/H error: SrcWidth: %d, SrcHeight:%d, DstWidth: %d, DstHeight: "
            "%d.\n",
            printable(c.srcW), printable(c.srcH), printable(c.dstW), printable(c.dstH));
        return VPP_ERR_FAILED;
    }
    if (s[kLeft] >= s[kRight] || s[kTop] >= s[kBottom] || d[kLeft] >= d[kRight] || d[kTop] >= d[kBottom]) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: SrcRect(%d, %d, %d, %d) or DstRect(%d, %d, %d, %d) error.\n", s[kLeft],
                          s[kTop], s[kRight], s[kBottom], d[kLeft], d[kTop], d[kRight], d[kBottom]);
        return VPP_ERR_FAILED;
    }
    if (uint32_t(s[kRight]) > c.src->Width || uint32_t(s[kBottom]) > c.src->Height) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: Src Right(%d)/Bottom(%d) > Width(%d)/Height(%d).\n", s[kRight],
                          s[kBottom], int(c.src->Width), int(c.src->Height));
        return VPP_ERR_FAILED;
    }
    if (uint32_t(d[kRight]) > c.dst->Width || uint32_t(d[kBottom]) > c.dst->Height) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: SclDst Right(%d)/Bottom(%d) > SclDst Width(%d)/Height(%d).\n",
                          d[kRight], d[kBottom], int(c.dst->Width), int(c.dst->Height));
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}

uint32_t checkFill(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    b->srEnable = 0;
    b->vppMode = VPP_MODE_COPY;
    if (std::memcmp(b->fill.rect, b->dstRect, sizeof b->dstRect) == 0) return VPP_OK;
    const int32_t* f = b->fill.rect;
    const int32_t* d = b->dstRect;
    vpmi9_DebugPrintf(
        ":VPP:e:VPPParamCheck: FillColor(%d, %d, %d, %d) Rect should be same with DstRect(%d, %d, %d, %d).\n", f[kLeft],
        f[kTop], f[kRight], f[kBottom], d[kLeft], d[kTop], d[kRight], d[kBottom]);
    return VPP_ERR_FAILED;
}

// Two-frame deinterlacing writes both frames in one layout.
uint32_t checkSecondDestination(const Check& c) {
    const RM_RESOURCE_V7Q* d2 = c.b->dst2Resource;
    if (!c.b->diEnable || !d2) return VPP_OK;
    const RM_RESOURCE_V7Q* d = c.dst;
    if (d2->Format == d->Format && vppTiled(d2) == vppTiled(d) && vppForceUncompress(d2) == vppForceUncompress(d) &&
        d2->Width == d->Width && d2->Height == d->Height)
        return VPP_OK;
    vpmi9_DebugPrintf(
        ":VPP:e:VPPParamCheck: 2 DstSuface not the same. Dst hwFmt(%d) tiled(%d) cmp(%d) w(%d) h(%d) != SclDst "
        "hwFmt(%d) tiled(%d) cmp(%d) w(%d) h(%d).\n",
        int(d2->Format), int(vppTiled(d2)), int(!vppForceUncompress(d2)), int(d2->Width), int(d2->Height),
        int(d->Format), int(vppTiled(d)), int(!vppForceUncompress(d)), int(d->Width), int(d->Height));
    return VPP_ERR_FAILED;
}

// The pass mode follows the source surface's size, not the rectangle's.
uint32_t chooseMode(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    const bool small = c.src->Width <= kSmallSourceWidth && c.src->Height <= kSmallSourceHeight;
    if (!small && b->diEnable) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: Src surface size too big, can't do DI. Src w(%d) h(%d).\n",
                          int(c.src->Width), int(c.src->Height));
        return VPP_ERR_FAILED;
    }
    b->vppMode = (b->hqvppRequest || b->diEnable) ? VPP_MODE_HQVPP : VPP_MODE_NORMAL;
    return VPP_OK;
}

uint32_t checkHqvpp(const Check& c) {
    if (c.b->vppMode != VPP_MODE_HQVPP) return VPP_OK;
    if (uint32_t(c.in->rotation) > 1)
        return mendable(c, VPP_ERR_HQVPP_ROTATION, ":VPP:e:VPPParamCheck: HQVPP Mode does not support rotation!\n");
    const uint32_t sf = c.src->Format;
    if (c.b->diEnable && ((sf == HSF_P010 && !vppTiled(c.src)) || (vppIsPacked422(sf) && vppTiled(c.src)))) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: Don't support (YUV422 tile) or (P010 Linear) src + HQVPP mode!\n");
        return VPP_ERR_FAILED;
    }
    if (uint64_t(c.src->Width) * c.src->Height > kMaxHqvppPixels) {
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: if VPP_HQVPPMode,SrcWidth(%d)*SrcHeight(%d) should less than 4096*2304 .\n",
            int(c.src->Width), int(c.src->Height));
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}

// Formats the engine converts between by a straight copy.
bool copyablePair(const Check& c) {
    const uint32_t sf = c.src->Format, df = c.dst->Format;
    if (sf == df) return true;
    if (sf == HSF_NV12 && vppIsPacked422(df) && c.srcW > 3800 && c.srcH > 1700) return true;
    return (sf == HSF_B8G8R8X8_UNORM && df == HSF_B8G8R8A8_UNORM) ||
           (sf == HSF_B8G8R8A8_UNORM && df == HSF_B8G8R8X8_UNORM) ||
           (sf == HSF_R8G8B8X8_UNORM && df == HSF_R8G8B8A8_UNORM) ||
           (sf == HSF_R8G8B8A8_UNORM && df == HSF_R8G8B8X8_UNORM);
}

void chooseCopyMode(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    if (b->vppMode != VPP_MODE_NORMAL || b->blend.enable || b->yuvAdjust.enable) return;
    if (c.srcW != c.dstW || c.srcH != c.dstH) return;
    if (b->srcColorSpace != b->dstColorSpace || b->srcTransfer != b->dstTransfer) return;
    if (!copyablePair(c)) return;
    b->vppMode = VPP_MODE_COPY;
    b->srEnable = 0;
}

uint32_t checkLateRefusals(const Check& c) {
    const VPP_BLT_INFO* b = c.b;
    const uint32_t sf = c.src->Format, df = c.dst->Format;
    if (b->vppMode != VPP_MODE_HQVPP && sf == HSF_P010 && uint32_t(c.in->rotation) > 1)
        return mendable(c, VPP_ERR_P010_ROTATION, ":VPP:e:VPPParamCheck: Src P010 does not support rotation!\n");
    if (b->yuvAdjust.enable && sf != HSF_AYUV_VIDEO && sf != HSF_YUYV && sf != HSF_NV12 && sf != HSF_P010 &&
        sf != HSF_R8G8_B8G8_UNORM && sf != HSF_G8R8_G8B8_UNORM && sf != HSF_UYVY) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: YUVadjust cannot support src hw format: %d.\n", int(sf));
        return VPP_ERR_FAILED;
    }
    if (vppIs420(df) && b->diEnable && b->twoFrameOutput) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: DI cannot support 2frame output if dst is NV12/P010.\n");
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}

// Super-resolution works on a moderate upscale of a large enough output.
void decideSuperResolution(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    const float factor = (c.srcW <= 1000 && c.srcH <= 700) ? 1.1f : 1.5f;
    const float rx = float(c.dstW) / float(c.srcW);
    const float ry = float(c.dstH) / float(c.srcH);
    if (c.dstW <= 8 || c.dstH <= 4 || b->blend.enable || rx < factor || ry < factor || rx > 3.0f || ry > 3.0f)
        b->srEnable = 0;
}

// Lowers a pre-downscaling level until both edges of the rectangle lie on
// its grid (one step coarser in a subsampled direction).
uint32_t levelOnGrid(uint32_t level, uint32_t subsampled, int32_t lo, int32_t hi) {
    while (level > 0) {
        const uint32_t grid = 1u << (level + subsampled);
        if (uint32_t(lo) % grid == 0 && uint32_t(hi) % grid == 0) break;
        --level;
    }
    return level;
}

void choosePreDownscale(const Check& c) {
    VPP_BLT_INFO* b = c.b;
    VPP_INTERNAL* in = c.in;
    if (!(c.srcW > c.dstW && c.srcH > c.dstH)) {
        b->ds24 = 0;
        in->ds24LevelX = in->ds24LevelY = 0;
        return;
    }
    const float rx = float(c.srcW) / float(c.dstW);
    const float ry = float(c.srcH) / float(c.dstH);
    if (!b->ds24 && rx > 16.0f && ry > 16.0f) b->ds24 = 1;
    if (!b->ds24 || b->diEnable || rx < 2.0f || ry < 2.0f) {
        in->ds24LevelX = in->ds24LevelY = 0;
        return;
    }
    const uint32_t level = std::min(rx < 4.0f ? 1u : 2u, ry < 4.0f ? 1u : 2u);
    const uint32_t sf = c.src->Format;
    uint32_t subX = 0, subY = 0;
    if (vppIs420(sf)) {
        subX = subY = 1;
    } else if (vppIsPacked422(sf)) {
        (quarterTurn(in->rotation) ? subY : subX) = 1;
    }
    const uint32_t lx = levelOnGrid(level, subX, b->srcRect[kLeft], b->srcRect[kRight]);
    const uint32_t ly = levelOnGrid(level, subY, b->srcRect[kTop], b->srcRect[kBottom]);
    in->ds24LevelX = in->ds24LevelY = std::min(lx, ly);
    if (in->ds24LevelX == 0) b->ds24 = 0;
}

// One pass scales up to 20 times, and down to a sixteenth of what the
// pre-downscaler leaves.
void scalingRange(int64_t src, uint32_t level, int64_t* max, int64_t* min) {
    *max = 20 * src;
    *min = ((src / 16) >> level) + (src % (int64_t(16) << level) ? 1 : 0);
}

uint32_t checkScaling(const Check& c) {
    VPP_INTERNAL* in = c.in;
    if (c.srcW == c.dstW && c.srcH == c.dstH) return VPP_OK;
    in->bicubic = 1;
    if (c.srcW >= c.dstW && c.srcH >= c.dstH) {
        const float rx = float(c.srcW) / float(c.dstW);
        const float ry = float(c.srcH) / float(c.dstH);
        if (rx > 2.0f || ry > 2.0f || c.srcW < 4 || c.srcH < 4 || c.srcW - c.dstW < 3 || c.srcH - c.dstH < 3)
            in->bicubic = 0;
    }
    choosePreDownscale(c);
    int64_t maxW, minW, maxH, minH;
    scalingRange(c.srcW, in->ds24LevelX, &maxW, &minW);
    scalingRange(c.srcH, in->ds24LevelY, &maxH, &minH);
    if (c.dstW <= maxW && c.dstW >= minW && c.dstH <= maxH && c.dstH >= minH) return VPP_OK;
    if (!in->quiet)
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: scaling ratio is beyond supported(max/min) ratio! DstWidth:%d, maxWidth:%d, "
            "minWidth:%d, DstHeight:%d, maxHeight:%d, minHeight:%d\n",
            printable(c.dstW), printable(maxW), printable(minW), printable(c.dstH), printable(maxH), printable(minH));
    return VPP_ERR_SCALING_RATIO;
}

uint32_t checkFilterInputs(const Check& c) {
    if (c.in->bicubic && (c.srcW < 4 || c.srcH < 4)) {
        vpmi9_DebugPrintf(
            ":VPP:e:VPPParamCheck: when Bi-Cubic scaling. SrcWidth(%d) & SrcHeight(%d) should not less than 4.\n",
            printable(c.srcW), printable(c.srcH));
        return VPP_ERR_FAILED;
    }
    if (c.b->diEnable && (c.srcH >> c.in->ds24LevelY) <= 9) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: when DI enabled. SrcHeight(%d) / DS24(%d) should not less than 10.\n",
                          printable(c.srcH), int(c.in->ds24LevelY));
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}

}  // namespace

uint32_t VPPParamCheck(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* blit) {
    if (!blit || !blit->internal) return VPP_ERR_FAILED;
    Check c{blit, blit->internal, blit->srcResource, blit->sclDstResource};
    uint32_t status = checkFormats(c);
    if (status) return status;
    if ((status = checkCompression(c))) return status;
    alignToChroma(c);
    if ((status = checkRange(c)) || (status = checkSizes(c))) return status;
    // A colour fill needs nothing of the later steps.
    if (blit->fill.mode == 1) return checkFill(c);
    if ((status = checkSecondDestination(c))) return status;
    if (uint32_t(c.in->rotation) > 4) {
        vpmi9_DebugPrintf(":VPP:e:VPPParamCheck: RotationDegree(%d) can't be supported by VPP.\n", c.in->rotation);
        return VPP_ERR_FAILED;
    }
    if ((status = chooseMode(c)) || (status = checkHqvpp(c))) return status;
    chooseCopyMode(c);
    if ((status = checkLateRefusals(c))) return status;
    decideSuperResolution(c);
    if ((status = checkScaling(c))) return status;
    return checkFilterInputs(c);
}

uint32_t InitVPPGlobal(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    std::memset(regs, 0, sizeof *regs);
    if (VPPParamCheck(regs, blit) != VPP_OK) return VPP_ERR_FAILED;
    const VPP_INTERNAL* in = blit->internal;
    regs->set(gb_blt_mode, blit->vppMode == VPP_MODE_COPY ? 1 : 0);
    regs->set(gb_rotation_mode, RotationDegreeCIL22VPP(uint32_t(in->rotation)) & 3);
    if (in->ds4Word == 0) regs->set(gb_ds4_lsb2force, 1);
    if (blit->vppMode != VPP_MODE_COPY) {
        // Neutral YUV-adjust coefficients: unit gain, no offset.
        regs->set(gb_hslc_y_a0, 0x100);
        regs->set(gb_hslc_uv_a0, 0x400);
    }
    regs->set(gb_x_upsample_mode, 1);
    regs->set(gb_y_upsample_mode, 1);
    return VPP_OK;
}
