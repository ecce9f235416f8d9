// The scaler and super-resolution stages. Both read what the surface stage
// and the global set-up already wrote into the image (clip, destination
// size, rotation, source format) plus the parameter check's pre-downscale
// levels and bicubic decision; configurations the scaler cannot run are
// resolved here with a message rather than refused.
#include "Server/vpm/vpp/vpp_scaling.h"

#include <cstdio>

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

// The blit path prints through the video debug print with its prefix; the
// register-script path prints the bare text on the driver's message stream.
class Say {
public:
    explicit Say(bool script) : script_(script) {}
    void warn(const char* text) const { put('w', text, true); }
    void error(const char* text, bool line = true) const { put('e', text, line); }

private:
    void put(char kind, const char* text, bool line) const {
        if (script_)
            fprintf(stderr, "%s%s", text, line ? "\n" : "");
        else
            vpmi9_DebugPrintf(":VPP:%c:SetVPPScaling:%s%s", kind, text, line ? "\n" : "");
    }
    bool script_;
};

constexpr const char* kVerticalBilinearUp =
    "!!!!WARNING!!!!Not not support bilinear Vertical upscaling, switch to bicubic";
constexpr const char* kHorizontalBilinearUp =
    "!!!!WARNING!!!!Not not support bilinear Horizontal upscaling, switch to bicubic";
constexpr const char* kCannotSwitch =
    "!!!!WARNING!!!!Not not support bilinear Horizontal upscaling and can not switch to bicubic, disable scaling";
constexpr const char* kNarrowUpscale =
    "!!!!ERROR!!!!Not enough src width for bicubic upscaling, exit now, wrong config";

// Pre-downscale level of one direction after the bicubic corrections: a
// level that would leave too few taps, or hardly more than the destination
// to downscale from, is relaxed. keepExact: a level that lands exactly on
// the destination is kept (the scaler then has nothing left to do); the
// blit path relaxes it too and lets the bicubic filter do the last step.
uint32_t relaxLevel(uint32_t level, uint32_t extent, uint32_t dst, bool keepExact) {
    if (dst >= extent) return level;
    while (level > 0) {
        const uint32_t reduced = extent >> level;
        if (reduced > kBicubicTaps && (reduced > dst + 2 || (keepExact && reduced == dst))) break;
        --level;
    }
    return level;
}

struct Direction {
    uint32_t ratio = 0, phase = 0, step = 0;
};

// The bilinear step is d / s at the finest of 2^11 .. 2^14 that keeps it
// within 11 bits.
uint32_t bilinearStep(uint32_t ratio, uint32_t s, uint32_t d) {
    const uint32_t q = s ? uint32_t((uint64_t(d) << 14) / s) : 0;
    if (ratio > 0x4000) return q & 0x7ff;
    if (ratio > 0x2000) return (q & 0x3fff) >> 1;
    if (ratio > 0x1000) return (q & 0x3fff) >> 2;
    return (q & 0x3fff) >> 3;
}

// init: the register-script path's initial phase (the blit path starts
// every direction at phase 0).
Direction program(const Say& say, uint32_t mode, bool bicubic, bool horizontal, uint32_t s, uint32_t d, uint32_t init) {
    Direction out;
    if (mode == kOff) {
        out.phase = init & 0x7fff;
        return out;
    }
    if (mode == kUp && !bicubic) {
        say.error("!!!ERROR:not support bilinear upscaling!!!!", false);
        return out;
    }
    if (mode == kUp) {
        const int64_t ph = init & 0x7fff;
        out.ratio = d ? uint32_t(((int64_t(s) * 0x8000 - ph) * 8 / d) >> 3) & 0x7fff : 0;
        out.phase = uint32_t(ph + 0x8000 - ((0x8000 - out.ratio) >> 1)) & 0x7fff;
        return out;
    }
    if (bicubic) {
        out.ratio = (fixedRatio(s, d) >> 7) & 0xffff;
        out.phase = ((out.ratio >> 1) - 1024) & 0x3fff;
        if (horizontal && out.phase == 0) out.phase = 1;
        return out;
    }
    const int64_t ph = init & 0x7ff;
    out.ratio = d ? uint32_t(((int64_t(s) * 2048 - ph) * 128 / d) >> 7) & 0xffff : 0;
    out.phase = uint32_t(ph);
    out.step = bilinearStep(out.ratio, s, d);
    return out;
}

}  // namespace

void VPPProgramScaler(Vpp_Global_regs* regs, const VppScalerRequest& rq) {
    const Say say(rq.script);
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
    uint32_t lx = rq.levelX;
    uint32_t ly = rq.levelY;
    bool bicubic = rq.bicubic;

    // A linear source read through the pre-downscaler fetches whole
    // 32-pixel groups of the reduced width.
    if (regs->get(gb_src_tile) == 0 && lx > 0)
        regs->set(gb_src_width, ((((regs->get(gb_src_width) >> lx) + 31) & ~31u) << lx) & 0x3fff);

    if ((lx || ly) && bicubic) {
        lx = relaxLevel(lx, width, dw, rq.script);
        ly = relaxLevel(ly, height, dh, rq.script);
        if (!rq.deinterlace && lx != ly) lx = ly = lx < ly ? lx : ly;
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
            say.warn(kVerticalBilinearUp);
            bicubic = true;
        }
        if (vs <= kBicubicTaps && rq.checkUpscaleHeight)
            say.error("!!!!ERROR!!!!Not enough src height for bicubic upscaling, wrong config");
    }
    if (v == kDown && bicubic && vs <= kBicubicTaps) {
        say.warn("!!!!WARNING!!!!Not enough src height for bicubic, switch to bilinear");
        if (hs > dw) {
            h = kDown;
            bicubic = false;
        } else if (hs == dw) {
            h = kOff;
            bicubic = false;
        } else {
            // Bilinear cannot upscale and bicubic cannot downscale three
            // lines: the horizontal upscale wins.
            say.warn(kHorizontalBilinearUp);
            say.warn(kCannotSwitch);
            if (hs <= kBicubicTaps) say.error(kNarrowUpscale);
            v = kOff;
            h = kUp;
        }
    } else if (hs > dw) {
        h = kDown;
        if (bicubic && hs <= kBicubicTaps) {
            if (v == kUp) {
                say.warn(
                    "!!!!WARNING!!!!Not enough src width for bicubic and cannot switch to bilinear, disable hor "
                    "scaling");
                h = kOff;
            } else {
                say.warn("!!!!WARNING!!!!Not enough src width for bicubic, switch to bilinear");
                bicubic = false;
            }
        }
    } else if (hs == dw) {
        h = kOff;
        if (v == kOff) bicubic = false;
    } else {
        h = kUp;
        if (!bicubic) {
            say.warn(kHorizontalBilinearUp);
            if (v == kDown && vs <= kBicubicTaps) {
                say.warn(kCannotSwitch);
                v = kOff;
            }
            bicubic = true;
        }
        if (hs <= kBicubicTaps) say.error(kNarrowUpscale);
    }

    regs->set(gb_en_hscl, h);
    regs->set(gb_en_vscl, v);
    regs->set(gb_scl_mode, bicubic ? 1 : 0);
    const Direction hd = program(say, h, bicubic, true, hs, dw, rq.hsErrorInit);
    const Direction vd = program(say, v, bicubic, false, vs, dh, rq.vsErrorInit);
    regs->set(gb_sd_width_ratio, hd.ratio);
    regs->set(gb_sd_height_ratio, vd.ratio);
    regs->set(gb_hs_error, hd.phase);
    regs->set(gb_vs_error, vd.phase);
    regs->set(gb_ds_width_ratio, hd.step);
    regs->set(gb_ds_height_ratio, vd.step);

    const uint32_t yuv = VPPYuvClass(regs->get(gb_src_fmt));
    uint32_t edge = rq.deinterlace ? 12 : 0;
    if (yuv == 2 || (yuv == 1 && !quarterTurn)) edge += 4;
    regs->set(gb_redundant_edge_width, edge);
    regs->set(gb_scl_bc_delta, 4);
    regs->set(gb_en_scl_maxmin, 0);
}

uint32_t SetVPPScaling(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit) return 0;
    const VPP_INTERNAL* in = blit->internal;
    VppScalerRequest rq{};
    rq.levelX = in ? in->ds24LevelX : 0;
    rq.levelY = in ? in->ds24LevelY : 0;
    rq.bicubic = in && in->bicubic == 1;
    rq.deinterlace = blit->diEnable != 0;
    rq.checkUpscaleHeight = true;
    VPPProgramScaler(regs, rq);
    return 0;
}

uint32_t VPPProgramSR(Vpp_Global_regs* regs, bool requested, bool script) {
    const uint32_t h = regs->get(gb_en_hscl);
    const uint32_t v = regs->get(gb_en_vscl);
    uint32_t r = regs->get(gb_sd_width_ratio);
    if (regs->get(gb_sd_height_ratio) > r) r = regs->get(gb_sd_height_ratio);
    if (v == kOff || h == kOff) r = 0x8000;

    regs->set(gb_sr_blendweight, 4);
    regs->set(gb_sr_blendstrength, 4);
    if (h == kDown || v == kDown || !requested) {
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
        // The register-script path only reports it; the switch stays on.
        if (script) {
            fprintf(stderr, "!!!ERROR:not enough dst for SR!!!!");
            return VPP_ERR_FAILED;
        }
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

uint32_t SetVPPSR(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit) return VPP_ERR_FAILED;
    return VPPProgramSR(regs, blit->srEnable != 0, false);
}
