// The scaler and super-resolution stages. Both read what the surface stage
// and the global set-up already wrote into the image (clip, destination
// size, rotation, source format) plus the parameter check's pre-downscale
// levels and bicubic decision; configurations the scaler cannot run are
// resolved here with a message rather than refused.
#include "Server/vpm/vpp/vpp_scaling.h"

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"

namespace {

enum : uint32_t { kOff = 0, kUp = 2, kDown = 3 };

// Bicubic needs four source taps: below that the filter has nothing to
// work with.
constexpr uint32_t kBicubicTaps = 3;

// Source over destination in the scaler's 2^18 fixed point.
uint32_t fixedRatio(uint32_t s, uint32_t d) { return d ? uint32_t((uint64_t(s) << 18) / d) : 0; }

void warnVerticalBilinearUp() {
    vpmi9_DebugPrintf(
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Vertical upscaling, switch to "
        "bicubic\n");
}
void warnHorizontalBilinearUp() {
    vpmi9_DebugPrintf(
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Horizontal upscaling, switch to "
        "bicubic\n");
}
void warnCannotSwitch() {
    vpmi9_DebugPrintf(
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Horizontal upscaling and can not "
        "switch to bicubic, disable scaling\n");
}
void errorNarrowUpscale() {
    vpmi9_DebugPrintf(
        ":VPP:e:SetVPPScaling:!!!!ERROR!!!!Not enough src width for bicubic upscaling, exit now, wrong "
        "config\n");
}

// Pre-downscale level of one direction after the bicubic corrections: a
// level that would leave too few taps, or hardly more than the destination
// to downscale from, is relaxed.
uint32_t relaxLevel(uint32_t level, uint32_t extent, uint32_t dst) {
    if (dst >= extent) return level;
    while (level > 0) {
        const uint32_t reduced = extent >> level;
        if (reduced > kBicubicTaps && reduced > dst + 2) break;
        --level;
    }
    return level;
}

struct Direction {
    uint32_t ratio = 0, phase = 0, step = 0;
};

Direction program(uint32_t mode, bool bicubic, bool horizontal, uint32_t s, uint32_t d) {
    Direction out;
    if (mode == kOff) return out;
    if (mode == kUp && !bicubic) {
        vpmi9_DebugPrintf(":VPP:e:SetVPPScaling:!!!ERROR:not support bilinear upscaling!!!!");
        return out;
    }
    const uint32_t fixed = fixedRatio(s, d);
    if (mode == kUp) {
        out.ratio = (fixed >> 3) & 0x7fff;
        out.phase = (0x8000 - ((0x8000 - out.ratio) >> 1)) & 0x7fff;
        return out;
    }
    out.ratio = (fixed >> 7) & 0xffff;
    if (bicubic) {
        out.phase = ((out.ratio >> 1) - 1024) & 0x3fff;
        if (horizontal && out.phase == 0) out.phase = 1;
        return out;
    }
    // The bilinear step is d / s at the finest of 2^11 .. 2^14 that keeps
    // it within 11 bits.
    const uint32_t q = s ? uint32_t((uint64_t(d) << 14) / s) : 0;
    if (out.ratio > 0x4000)
        out.step = q & 0x7ff;
    else if (out.ratio > 0x2000)
        out.step = (q & 0x3fff) >> 1;
    else if (out.ratio > 0x1000)
        out.step = (q & 0x3fff) >> 2;
    else
        out.step = (q & 0x3fff) >> 3;
    return out;
}

}  // namespace

uint32_t SetVPPScaling(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit) return 0;
    const VPP_INTERNAL* in = blit->internal;
    const bool quarterTurn = regs->get(gb_rotation_mode) & 1;
    uint32_t width = regs->get(gb_cl_right) + 1 - regs->get(gb_cl_left);
    uint32_t height = regs->get(gb_cl_bottom) + 1 - regs->get(gb_cl_top);
    if (quarterTurn) {
        const uint32_t t = width;
        width = height;
        height = t;
    }
    const uint32_t dw = regs->get(gb_scl_dst_width);
    const uint32_t dh = regs->get(gb_scl_dst_height);
    uint32_t lx = in ? in->ds24LevelX : 0;
    uint32_t ly = in ? in->ds24LevelY : 0;
    bool bicubic = in && in->bicubic == 1;

    // A linear source read through the pre-downscaler fetches whole
    // 32-pixel groups of the reduced width.
    if (regs->get(gb_src_tile) == 0 && lx > 0)
        regs->set(gb_src_width, ((((regs->get(gb_src_width) >> lx) + 31) & ~31u) << lx) & 0x3fff);

    if ((lx || ly) && bicubic) {
        lx = relaxLevel(lx, width, dw);
        ly = relaxLevel(ly, height, dh);
        if (!blit->diEnable && lx != ly) lx = ly = lx < ly ? lx : ly;
    }
    regs->set(gb_ds_24_x, lx);
    regs->set(gb_ds_24_y, ly);
    const uint32_t hs = width >> lx;
    const uint32_t vs = height >> ly;

    uint32_t v, h;
    if (vs > dh) {
        v = kDown;
    } else if (vs == dh) {
        v = kOff;
    } else {
        v = kUp;
        if (!bicubic) {
            warnVerticalBilinearUp();
            bicubic = true;
        }
        if (vs <= kBicubicTaps)
            vpmi9_DebugPrintf(
                ":VPP:e:SetVPPScaling:!!!!ERROR!!!!Not enough src height for bicubic upscaling, wrong "
                "config\n");
    }
    if (v == kDown && bicubic && vs <= kBicubicTaps) {
        vpmi9_DebugPrintf(
            ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src height for bicubic, switch to "
            "bilinear\n");
        if (hs > dw) {
            h = kDown;
            bicubic = false;
        } else if (hs == dw) {
            h = kOff;
            bicubic = false;
        } else {
            // Bilinear cannot upscale and bicubic cannot downscale three
            // lines: the horizontal upscale wins.
            warnHorizontalBilinearUp();
            warnCannotSwitch();
            if (hs <= kBicubicTaps) errorNarrowUpscale();
            v = kOff;
            h = kUp;
        }
    } else if (hs > dw) {
        h = kDown;
        if (bicubic && hs <= kBicubicTaps) {
            if (v == kUp) {
                vpmi9_DebugPrintf(
                    ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src width for bicubic and cannot "
                    "switch to bilinear, disable hor scaling\n");
                h = kOff;
            } else {
                vpmi9_DebugPrintf(
                    ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src width for bicubic, switch to "
                    "bilinear\n");
                bicubic = false;
            }
        }
    } else if (hs == dw) {
        h = kOff;
        if (v == kOff) bicubic = false;
    } else {
        h = kUp;
        if (!bicubic) {
            warnHorizontalBilinearUp();
            if (v == kDown && vs <= kBicubicTaps) {
                warnCannotSwitch();
                v = kOff;
            }
            bicubic = true;
        }
        if (hs <= kBicubicTaps) errorNarrowUpscale();
    }

    regs->set(gb_en_hscl, h);
    regs->set(gb_en_vscl, v);
    regs->set(gb_scl_mode, bicubic ? 1 : 0);
    const Direction hd = program(h, bicubic, true, hs, dw);
    const Direction vd = program(v, bicubic, false, vs, dh);
    regs->set(gb_sd_width_ratio, hd.ratio);
    regs->set(gb_sd_height_ratio, vd.ratio);
    regs->set(gb_hs_error, hd.phase);
    regs->set(gb_vs_error, vd.phase);
    regs->set(gb_ds_width_ratio, hd.step);
    regs->set(gb_ds_height_ratio, vd.step);

    const uint32_t yuv = VPPYuvClass(regs->get(gb_src_fmt));
    uint32_t edge = blit->diEnable ? 12 : 0;
    if (yuv == 2 || (yuv == 1 && !quarterTurn)) edge += 4;
    regs->set(gb_redundant_edge_width, edge);
    regs->set(gb_scl_bc_delta, 4);
    regs->set(gb_en_scl_maxmin, 0);
    return 0;
}

uint32_t SetVPPSR(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit) return VPP_ERR_FAILED;
    const uint32_t h = regs->get(gb_en_hscl);
    const uint32_t v = regs->get(gb_en_vscl);
    uint32_t r = regs->get(gb_sd_width_ratio);
    if (regs->get(gb_sd_height_ratio) > r) r = regs->get(gb_sd_height_ratio);
    if (v == kOff || h == kOff) r = 0x8000;

    regs->set(gb_sr_blendweight, 4);
    regs->set(gb_sr_blendstrength, 4);
    if (h == kDown || v == kDown || !blit->srEnable) {
        regs->set(gb_en_sr, 0);
        regs->set(gb_sr_ctdiffth, 0);
        regs->set(gb_en_pixeltype, 0);
        regs->set(gb_sr_enctblend, 0);
        regs->set(gb_sr_coefweight, 0);
        regs->set(gb_sr_coefweightother, 0);
        return 0;
    }
    regs->set(gb_en_sr, 1);
    if (regs->get(gb_scl_dst_width) <= 8 || regs->get(gb_scl_dst_height) <= 4) {
        vpmi9_DebugPrintf(":VPP:e: Not enough w/h size for SR, disable it!\n");
        regs->set(gb_en_sr, 0);
        return VPP_ERR_FAILED;
    }
    if (h == kOff && v == kOff) {
        regs->set(gb_sr_enctblend, 0);
        regs->set(gb_en_pixeltype, 0);
        regs->set(gb_sr_coefweight, 4);
        regs->set(gb_sr_coefweightother, 4);
    } else {
        regs->set(gb_en_pixeltype, 1);
        regs->set(gb_sr_enctblend, 1);
        // The smaller the upscale, the more weight the detail filter gets.
        uint32_t n = 0;
        for (uint32_t t = 0x3000; t <= 0x4c00; t += 0x400)
            if (r > t) ++n;
        regs->set(gb_sr_coefweight, n);
        regs->set(gb_sr_coefweightother, 8 - n);
        if (r > 0x7000)
            regs->set(gb_sr_blendstrength, 1);
        else if (r > 0x6000)
            regs->set(gb_sr_blendstrength, 2);
        else if (r > 0x5000)
            regs->set(gb_sr_blendstrength, 3);
    }
    regs->set(gb_sr_ctdiffth, 16);
    return 0;
}
