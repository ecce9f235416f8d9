// The scaler of a register-script surface: either the caller's own words, or
// the pre-downscale levels worked out from where the clip lies on the
// source and the scaler the blit path programs from there.
#include <cstdio>

#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_scaling.h"
#include "Server/vpm/vpp/vpp_support.h"

namespace {

// Word indexes of the manual scaling group (byte offset - 176) / 4.
enum : uint32_t {
    kSliceWidth = 1,
    kSlicePixels = 2,
    kHEnable = 5,
    kVEnable = 6,
    kWidthRatio = 7,
    kHeightRatio = 8,
    kWidthStep = 9,
    kHeightStep = 10,
    kFirstSlicePixels = 11,
};

// One axis of the source as the pre-downscaler sees it.
struct Axis {
    uint32_t offset;     // where the clip starts, counted from the edge the engine reads from
    uint32_t clipStart;  // clip start and end + 1 on the source
    uint32_t clipEnd;
    uint32_t extent;      // source pixels across this destination direction
    uint32_t dst;         // destination pixels
    uint32_t subsampled;  // chroma halves this axis
};

// Levels 1 and 2 count when the reduced picture still lies on whole chroma
// samples at every edge and the ratio leaves at least that much to shrink.
uint32_t levelOf(const Axis& a) {
    uint32_t n = 0;
    for (uint32_t k = 1; k <= 2; ++k) {
        const uint32_t m = (1u << (a.subsampled + k)) - 1;
        const bool aligned =
            (a.offset & m) == 0 && ((a.offset + a.extent) & m) == 0 && (a.clipStart & m) == 0 && (a.clipEnd & m) == 0;
        if (aligned && a.dst && float(a.extent) / float(a.dst) >= float(1u << k)) ++n;
    }
    return n;
}

}  // namespace

uint32_t VAT_VPP_SetManualScaling(Vpp_Global_regs* regs, const uint32_t* m, const VATStageParams* p) {
    if (!regs || !m || !p) return 0;
    regs->set(gb_ds_24_y, p->ds24Y);
    regs->set(gb_ds_24_x, p->ds24X);
    regs->set(gb_vs_error, p->vsErrorInit & 0x7fff);
    regs->set(gb_hs_error, p->hsErrorInit & 0x7fff);
    regs->set(gb_redundant_edge_width, p->redundantEdge);
    regs->set(gb_slice_width, m[kSliceWidth]);
    regs->set(gb_slice_pixel_num, m[kSlicePixels]);
    regs->set(gb_en_hscl, m[kHEnable]);
    regs->set(gb_en_vscl, m[kVEnable]);
    regs->set(gb_sd_width_ratio, m[kWidthRatio]);
    regs->set(gb_sd_height_ratio, m[kHeightRatio]);
    regs->set(gb_slice_pixel_num_1st, m[kFirstSlicePixels]);
    regs->set(gb_slice_width_1st, m[kSliceWidth]);
    // Bicubic with neither direction scaling is no scaling at all.
    const bool idle = p->scalingMode == 1 && m[kHEnable] == 0 && m[kVEnable] == 0;
    regs->set(gb_scl_mode, idle ? 0 : p->scalingMode);
    regs->set(gb_ds_width_ratio, m[kWidthStep]);
    regs->set(gb_ds_height_ratio, m[kHeightStep]);
    return 0;
}

uint32_t VAT_VPP_SetScaling(Vpp_Global_regs* regs, const VATStageParams* p, uint32_t deinterlace) {
    if (!regs || !p) return 0;
    const uint32_t rotation = regs->get(gb_rotation_mode);
    const bool r0 = rotation & 1, r1 = (rotation >> 1) & 1;
    const bool rotated = r0;
    const uint32_t left = regs->get(gb_cl_left), right = regs->get(gb_cl_right);
    const uint32_t top = regs->get(gb_cl_top), bottom = regs->get(gb_cl_bottom);
    const uint32_t srcWidth = regs->get(gb_src_width), srcHeight = regs->get(gb_src_height);
    uint32_t hs = right + 1 - left, vs = bottom + 1 - top;
    if (rotated) {
        const uint32_t t = hs;
        hs = vs;
        vs = t;
    }
    // A mirrored axis is read from its far end.
    const uint32_t xPos = r1 ? right : left;
    const uint32_t yPos = r0 != r1 ? bottom : top;
    const uint32_t yuv = VPPYuvClass(regs->get(gb_src_fmt));

    uint32_t ly = 0;
    if (!deinterlace) {
        const uint32_t pos = rotated ? xPos : yPos;
        const uint32_t size = rotated ? srcWidth : srcHeight;
        Axis a{};
        a.offset = r1 ? size - 1 - pos : pos;
        a.clipStart = rotated ? left : top;
        a.clipEnd = rotated ? right + 1 : bottom + 1;
        a.extent = vs;
        a.dst = regs->get(gb_scl_dst_height);
        a.subsampled = yuv == 2 || (yuv == 1 && rotated);
        ly = levelOf(a);
    }
    uint32_t lx;
    {
        const uint32_t pos = rotated ? yPos : xPos;
        const uint32_t size = rotated ? srcHeight : srcWidth;
        Axis a{};
        a.offset = r0 == r1 ? pos : size - 1 - pos;
        a.clipStart = rotated ? top : left;
        a.clipEnd = rotated ? bottom + 1 : right + 1;
        a.extent = hs;
        a.dst = regs->get(gb_scl_dst_width);
        a.subsampled = yuv == 2 || (yuv == 1 && !rotated);
        lx = levelOf(a);
    }
    if (!deinterlace && lx != ly) lx = ly = lx < ly ? lx : ly;
    // One line left would leave the vertical scaler nothing to filter.
    if ((vs >> ly) == 1) lx = ly = 0;

    VppScalerRequest rq{};
    rq.levelX = lx;
    rq.levelY = ly;
    rq.bicubic = p->scalingMode == 1;
    rq.deinterlace = deinterlace != 0;
    rq.script = true;
    rq.hsErrorInit = p->hsErrorInit;
    rq.vsErrorInit = p->vsErrorInit;
    rq.checkUpscaleHeight = p->scalingMode <= 1;
    VPPProgramScaler(regs, rq);
    return 0;
}

void VAT_VPP_SetSR(Vpp_Global_regs* regs, uint32_t requested) {
    if (regs) VPPProgramSR(regs, requested != 0, true);
}
