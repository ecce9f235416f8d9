// The line-buffer budget of a VPP pass: how wide a source slice can be so
// that the scaler's input lines, the vertical scaler's lines, the
// super-resolution lines and the deinterlacer's field lines all fit the
// 1,535 units of the on-chip line buffer, whether the picture needs several
// slices, and the offset and pitch of every region.
#include "Server/vpm/vpp/vpp_line_buffer.h"

#include <cmath>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/rm_resource.h"

namespace {

constexpr uint32_t kLineBufferUnits = 1535;
constexpr uint32_t kSliceDestinationLimit = 1820;
constexpr uint32_t kDeinterlaceWidthLimit = 324;

struct FormatRow {
    uint32_t unitWidth, granuleRow, lineColumn;
};

FormatRow formatRow(uint32_t code) {
    switch (code) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12: return {16, 2, 0};
    case 5:
    case 6: return {32, 0, 1};
    case 7:
    case 8:
    case 9:
    case 14: return {32, 0, 3};
    default: return {16, 0, 0};
    }
}

// [granule row][rotated + 2 * tiled]
constexpr uint32_t kGranules[3][4] = {{16, 2, 16, 16}, {16, 1, 16, 8}, {8, 1, 8, 8}};
// Source lines the input keeps: [rotated + 2 * tiled][line column]
constexpr uint32_t kSourceLines[4][4] = {
    {4, 4, 0xFFFFFFFF, 5},        // not rotated, linear
    {129, 129, 0xFFFFFFFF, 129},  // rotated, linear
    {16, 16, 32, 32},             // not rotated, tiled
    {16, 32, 32, 64},             // rotated, tiled
};

// trunc(x + 0.99) with the 0.99 added in double precision.
uint32_t ceil99(float x) {
    const double r = double(x) + 0.99;
    return r > 0 ? uint32_t(r) : 0;
}
uint32_t trunc(float x) { return x > 0 ? uint32_t(x) : 0; }
uint32_t even(uint32_t x) { return x & ~1u; }

// What a caller adds to the image: the two paths differ only here.
struct Inputs {
    bool di, frameMode, alpha;
    uint32_t lineBufferWidth, dstSliceWidth;
    bool blitPath;  // the blit path keeps DI in copy mode and refuses HS 1
};

struct Result {
    uint32_t width;
    uint32_t alignMask;
    uint32_t multipass;
    bool failed;
};

Result budget(Vpp_Global_regs* regs, const Inputs& x) {
    const bool blt = regs->get(gb_blt_mode) != 0;
    const bool bic = regs->get(gb_scl_mode) != 0;
    const uint32_t hs = regs->get(gb_en_hscl);
    const uint32_t vs = regs->get(gb_en_vscl);
    const bool sr = regs->get(gb_en_sr) != 0;
    const bool rotated = regs->get(gb_rotation_mode) & 1;
    const bool tiled = regs->get(gb_src_tile) != 0;
    const uint32_t code = regs->get(gb_src_fmt);
    const uint32_t dsx = regs->get(gb_ds_24_x), dsy = regs->get(gb_ds_24_y);
    const bool di = x.di && (x.blitPath || !blt);
    const float v = x.frameMode && !blt ? 2.0f : 1.0f;
    const uint32_t c = VPPYuvClass(code);
    const bool k4 = c == 2 || (c == 1 && !rotated);
    const uint32_t bpp = VPPBytesPerPixel(VPPCodeToHwFormat(code));

    const uint32_t n = rotated ? regs->get(gb_cl_bottom) + 1 - regs->get(gb_cl_top)
                               : regs->get(gb_cl_right) + 1 - regs->get(gb_cl_left);
    // An empty reduced source has no scale; the terms that use it vanish.
    const float u = (n >> dsx) ? float(regs->get(gb_scl_dst_width)) / float(n >> dsx) : 0.0f;

    const float w15 = c == 2 ? 1.5f : 2.0f;
    const float a25 = c == 2 ? 2.5f : 3.0f;
    const float m = k4 ? 10.0f : c == 2 ? 4.0f : 2.0f;
    const float nTaps = !bic ? 1.0f : vs == 2 ? 4.0f : 3.0f;
    const float o = !x.alpha ? 0.0f : vs == 2 ? 3.0f : 2.0f;
    const float q = sr ? 6.0f : 0.0f, p = sr ? 3.0f : 0.0f;
    const float r = bic ? 30.0f : x.alpha ? 53.34f : 40.0f;

    const FormatRow row = formatRow(code);
    const uint32_t s = row.unitWidth;
    const float vUnits = float(640 / s);
    const uint32_t layout = (rotated ? 1 : 0) + (tiled ? 2 : 0);
    const uint32_t g = kGranules[row.granuleRow][layout];
    const uint32_t t = kSourceLines[layout][row.lineColumn];
    const uint32_t start = rotated ? regs->get(gb_cl_top) : regs->get(gb_cl_left);
    const uint32_t end = rotated ? regs->get(gb_cl_bottom) : regs->get(gb_cl_right);
    const uint32_t aa = ((end >> dsx) & ~(g - 1)) + g - ((start >> dsx) & ~(g - 1));

    float e, ab, fixed, per, bd, be = 0, ac = 0;
    if (!di) {
        e = float(k4 && t < 10 ? 10 : t);
        ab = 2.0f * float(g) * e / float(s);
        fixed = ab + 1;
        per = e;
        bd = e;
    } else {
        const uint32_t least = c == 2 ? (tiled ? 30 : 24) : 12;
        e = float(t > least ? t : least);
        bd = float(ceil99(a25 * e));
        const float aj = float(ceil99(m * (x.frameMode ? w15 : 1.0f)));
        be = float(ceil99(e * w15));
        ab = 3.0f * (2.0f * e * float(g) / float(s));
        ac = float(even(ceil99(2.0f * aj * float(g) / float(s)) + 1));
        fixed = ab + 2 + ac;
        per = aj + bd;
    }
    if (vs) {
        fixed += nTaps;
        if (!bic) {
            per += (r / vUnits) * u * v * nTaps;
        } else {
            fixed += o;
            per += (r / vUnits) * nTaps * v + (10.0f / vUnits) * o * v;
        }
    }
    if (sr) {
        per += v * u * ((10.0f / vUnits) * q + (20.0f / vUnits) * p + (10.0f / vUnits) * p);
        fixed += 2 * p + q + (2 * p + q) * v;
    }
    if (vs) fixed += v * (nTaps + o);

    uint32_t z = trunc((float(kLineBufferUnits) - fixed) / per) * s;
    if (blt) {
        if (z > 8192) z = 8192;
    } else if ((dsy == 1 && 2 * z > 2048) || (dsy == 2 && 4 * z > 4096)) {
        z = 1024;
    }
    if (dsy && !tiled && !rotated) {
        uint32_t l = 0;
        auto pick = [&](uint32_t one, uint32_t two) { l = dsy == 1 ? one : dsy == 2 ? two : 0; };
        if (bpp == 4)
            pick(2048, 512);
        else if (code != 14 && bpp == 2)
            pick(4096, 1024);
        else if (code != 14 && c == 2)
            pick(1920, 480);
        else if (code == 14)
            pick(960, 240);
        l >>= regs->get(gb_seq_id_peaklevel) & 3;
        // No limit is no reason to refuse the picture.
        if (l && l < z && l < aa) z = l;
    }
    if (x.lineBufferWidth) {
        if (z < x.lineBufferWidth) {
            vpmi9_DebugPrintf("****WARNING***** manual line buffer width is oversized !! maximum: %d\n", int(z));
            vpmi9_DebugPrintf("Manual set line buffer's support width will not used! Just use default value.\n");
        } else if (x.lineBufferWidth >= s) {
            z = x.lineBufferWidth;
        } else {
            vpmi9_DebugPrintf(
                "Manual set line-buffer's support width is less than the line buffer minimum width.(%d < %d)\n",
                int(x.lineBufferWidth), int(s));
        }
    }

    uint32_t k = trunc(float(z) / float(s));
    uint32_t w = k * s;
    if (di && w > kDeinterlaceWidthLimit) {
        k = kDeinterlaceWidthLimit / s;
        w = k * s;
    }
    uint32_t multipass = 0;
    if (w < aa || x.dstSliceWidth) {
        multipass = 1;
    } else {
        k = ceil99(float(aa) / float(s));
        w = k * s;
    }
    regs->set(gb_lbuf_size, w);

    const float kf = float(k);
    if (blt && !multipass) {
        uint32_t j = k ? kLineBufferUnits / k : 0;
        if (c == 2) j = even(j);
        regs->set(gb_vpp_in_size, j * k);
    } else {
        regs->set(gb_vpp_in_size, trunc((di ? ab / 3 : ab) + e * kf));
    }
    uint32_t d;
    if (!di) {
        d = even(trunc(ab + kf * e) + 1);
    } else {
        const uint32_t d1 = even(trunc(ab + kf * bd) + 1);
        regs->set(gb_vpp_di_offset, d1);
        regs->set(gb_vpp_diref_in_offset, trunc(2 * ab / 3 + kf * be));
        const uint32_t size = trunc(ac + kf * m);
        regs->set(gb_vpp_di_size, size);
        d = d1 + even(trunc(float(size) * (x.frameMode ? w15 : 1.0f)) + 1);
    }
    if (vs) {
        if (!bic) {
            const uint32_t pitch = even(trunc(float(ceil99(r * kf / vUnits * u)) * v) + 1);
            regs->set(gb_lb_scl_yuv_offset, d);
            regs->set(gb_lb_scl_yuv_pitch, pitch);
            d += even(trunc(float(pitch) * nTaps) + 1);
        } else {
            const uint32_t pitch = even(trunc(float(ceil99(r * kf / vUnits)) * v) + 1);
            const uint32_t alphaPitch = even(trunc(float(ceil99(10.0f * kf / vUnits)) * v) + 1);
            regs->set(gb_lb_scl_yuv_offset, d);
            regs->set(gb_lb_scl_yuv_pitch, pitch);
            d += even(trunc(float(pitch) * nTaps) + 1);
            regs->set(gb_lb_scl_a_offset, d);
            regs->set(gb_lb_scl_a_pitch, alphaPitch);
            d += even(trunc(float(alphaPitch) * o) + 1);
        }
    }
    if (sr) {
        const uint32_t y1 = trunc(float(ceil99(10.0f * kf / vUnits * u)) * v);
        const uint32_t y2 = trunc(float(ceil99(20.0f * kf / vUnits * u)) * v);
        regs->set(gb_lb_sr_y_offset, d);
        regs->set(gb_lb_sr_y_pitch, y1);
        regs->set(gb_lb_sr_uv_offset, d + trunc(float(y1) * q));
        regs->set(gb_lb_sr_uv_pitch, y2);
        regs->set(gb_lb_sr_a_offset, d + trunc(float(y1) * q) + trunc(float(y2) * p));
        regs->set(gb_lb_sr_a_pitch, y1);
    }

    // One slice writes at most 1,820 destination pixels.
    const uint32_t ratio = regs->get(gb_sd_width_ratio);
    bool reduced = false;
    if (hs == 0) {
        if (w > kSliceDestinationLimit) {
            w = kSliceDestinationLimit;
            reduced = true;
        }
    } else if (hs == 2 || hs == 3) {
        const uint32_t shift = hs == 2 ? 15 : 11;
        if (ratio && (uint64_t(w) << shift) / ratio > kSliceDestinationLimit) {
            w = uint32_t((uint64_t(ratio) * kSliceDestinationLimit) >> shift);
            reduced = true;
        }
    } else {
        if (x.blitPath) {
            vpmi9_DebugPrintf(":VPP:e:No such scaling en type.\n");
            return {w, g - 1, multipass, true};
        }
        vpmi9_DebugPrintf("No such scaling en type.\n");
    }
    if (reduced) {
        if (w < aa || x.dstSliceWidth) {
            multipass = 1;
        } else {
            multipass = 0;
            w = ceil99(float(aa) / float(s)) * s;
        }
    }
    return {w, g - 1, multipass, false};
}

}  // namespace

uint32_t VPPCalcLineBuffer(Vpp_Global_regs* regs, const VATStageParams* params, uint32_t srcHwFormat,
                           uint64_t* multipass, uint64_t* alignMask, uint32_t deinterlace, uint32_t frameMode) {
    if (!regs) return 0;
    Inputs x{};
    x.di = deinterlace != 0;
    x.frameMode = frameMode != 0;
    x.alpha = !(params && params->alphaOff) && VPPFormatHasAlpha(srcHwFormat);
    x.lineBufferWidth = params ? params->lineBufferWidth : 0;
    x.dstSliceWidth = params ? params->dstSliceWidth : 0;
    const Result r = budget(regs, x);
    if (multipass) *multipass = r.multipass;
    if (alignMask) *alignMask = r.alignMask;
    return r.width;
}

uint32_t SetVPPLineBuffer(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit || !blit->internal || !blit->srcResource) return VPP_ERR_FAILED;
    Inputs x{};
    x.di = blit->diEnable != 0;
    x.frameMode = blit->twoFrameOutput != 0;
    x.alpha = VPPFormatHasAlpha(blit->srcResource->Format);
    x.blitPath = true;
    const Result r = budget(regs, x);
    if (r.failed) return VPP_ERR_FAILED;
    blit->internal->sliceWidth = r.width;
    blit->internal->sliceAlignMask = r.alignMask;
    blit->internal->multiSlice = r.multipass;
    return 0;
}

uint32_t SetVPPMultiPass(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
