// The line-buffer budget of a VPP pass: how wide a source slice can be so
// that the scaler's input lines, the vertical scaler's lines, the
// super-resolution lines and the deinterlacer's field lines all fit the
// 1,535 units of the on-chip line buffer, whether the picture needs several
// slices, and the offset and pitch of every region.
#include "Server/vpm/vpp/vpp_line_buffer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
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

// The terms of a pass's budget, from its registers and the caller's
// switches.
struct Terms {
    bool blt, bic, sr, rotated, tiled, di, k4;
    uint32_t hs, vs, code, dsy, c, bpp;
    uint32_t s;   // pixels of one line-buffer unit column
    uint32_t g;   // granule: the source width is counted in whole granules
    uint32_t t;   // source lines the input keeps
    uint32_t aa;  // the reduced source width in whole granules
    float v;      // 2 in frame mode (two fields' lines), else 1
    float u;      // horizontal scale of the reduced source
    float w15, a25, m, nTaps, o, q, p, r, vUnits;
};

Terms termsOf(const Vpp_Global_regs* regs, const Inputs& x) {
    Terms t{};
    t.blt = regs->get(gb_blt_mode) != 0;
    t.bic = regs->get(gb_scl_mode) != 0;
    t.hs = regs->get(gb_en_hscl);
    t.vs = regs->get(gb_en_vscl);
    t.sr = regs->get(gb_en_sr) != 0;
    t.rotated = regs->get(gb_rotation_mode) & 1;
    t.tiled = regs->get(gb_src_tile) != 0;
    t.code = regs->get(gb_src_fmt);
    const uint32_t dsx = regs->get(gb_ds_24_x);
    t.dsy = regs->get(gb_ds_24_y);
    t.di = x.di && (x.blitPath || !t.blt);
    t.v = x.frameMode && !t.blt ? 2.0f : 1.0f;
    t.c = VPPYuvClass(t.code);
    t.k4 = t.c == 2 || (t.c == 1 && !t.rotated);
    t.bpp = VPPBytesPerPixel(VPPCodeToHwFormat(t.code));

    const uint32_t n = t.rotated ? regs->get(gb_cl_bottom) + 1 - regs->get(gb_cl_top)
                                 : regs->get(gb_cl_right) + 1 - regs->get(gb_cl_left);
    // An empty reduced source has no scale; the terms that use it vanish.
    t.u = (n >> dsx) ? float(regs->get(gb_scl_dst_width)) / float(n >> dsx) : 0.0f;

    t.w15 = t.c == 2 ? 1.5f : 2.0f;
    t.a25 = t.c == 2 ? 2.5f : 3.0f;
    t.m = t.k4 ? 10.0f : t.c == 2 ? 4.0f : 2.0f;
    t.nTaps = !t.bic ? 1.0f : t.vs == 2 ? 4.0f : 3.0f;
    t.o = !x.alpha ? 0.0f : t.vs == 2 ? 3.0f : 2.0f;
    t.q = t.sr ? 6.0f : 0.0f;
    t.p = t.sr ? 3.0f : 0.0f;
    t.r = t.bic ? 30.0f : x.alpha ? 53.34f : 40.0f;

    const FormatRow row = formatRow(t.code);
    t.s = row.unitWidth;
    t.vUnits = float(640 / t.s);
    const uint32_t layout = (t.rotated ? 1 : 0) + (t.tiled ? 2 : 0);
    t.g = kGranules[row.granuleRow][layout];
    t.t = kSourceLines[layout][row.lineColumn];
    const uint32_t start = t.rotated ? regs->get(gb_cl_top) : regs->get(gb_cl_left);
    const uint32_t end = t.rotated ? regs->get(gb_cl_bottom) : regs->get(gb_cl_right);
    t.aa = ((end >> dsx) & ~(t.g - 1)) + t.g - ((start >> dsx) & ~(t.g - 1));
    return t;
}

// The units the regions take: a fixed part and a part per unit column of
// slice width (e input lines, bd and be deinterlacer lines, ab and ac the
// granule-rounded tails).
struct Cost {
    float e, ab, fixed, per, bd, be, ac;
};

Cost costOf(const Terms& t, const Inputs& x) {
    Cost k{};
    if (!t.di) {
        k.e = float(t.k4 && t.t < 10 ? 10 : t.t);
        k.ab = 2.0f * float(t.g) * k.e / float(t.s);
        k.fixed = k.ab + 1;
        k.per = k.e;
        k.bd = k.e;
    } else {
        const uint32_t least = t.c == 2 ? (t.tiled ? 30 : 24) : 12;
        k.e = float(t.t > least ? t.t : least);
        k.bd = float(ceil99(t.a25 * k.e));
        const float aj = float(ceil99(t.m * (x.frameMode ? t.w15 : 1.0f)));
        k.be = float(ceil99(k.e * t.w15));
        k.ab = 3.0f * (2.0f * k.e * float(t.g) / float(t.s));
        k.ac = float(even(ceil99(2.0f * aj * float(t.g) / float(t.s)) + 1));
        k.fixed = k.ab + 2 + k.ac;
        k.per = aj + k.bd;
    }
    if (t.vs) {
        k.fixed += t.nTaps;
        if (!t.bic) {
            k.per += (t.r / t.vUnits) * t.u * t.v * t.nTaps;
        } else {
            k.fixed += t.o;
            k.per += (t.r / t.vUnits) * t.nTaps * t.v + (10.0f / t.vUnits) * t.o * t.v;
        }
    }
    if (t.sr) {
        k.per += t.v * t.u * ((10.0f / t.vUnits) * t.q + (20.0f / t.vUnits) * t.p + (10.0f / t.vUnits) * t.p);
        k.fixed += 2 * t.p + t.q + (2 * t.p + t.q) * t.v;
    }
    if (t.vs) k.fixed += t.v * (t.nTaps + t.o);
    return k;
}

// The widest source slice the units allow, within the limits of the
// reduced layouts, or the caller's width when it fits.
uint32_t widestSlice(const Vpp_Global_regs* regs, const Terms& t, const Cost& k, const Inputs& x) {
    uint32_t z = trunc((float(kLineBufferUnits) - k.fixed) / k.per) * t.s;
    if (t.blt) {
        if (z > 8192) z = 8192;
    } else if ((t.dsy == 1 && 2 * z > 2048) || (t.dsy == 2 && 4 * z > 4096)) {
        z = 1024;
    }
    if (t.dsy && !t.tiled && !t.rotated) {
        uint32_t l = 0;
        auto pick = [&](uint32_t one, uint32_t two) { l = t.dsy == 1 ? one : t.dsy == 2 ? two : 0; };
        if (t.bpp == 4)
            pick(2048, 512);
        else if (t.code != 14 && t.bpp == 2)
            pick(4096, 1024);
        else if (t.code != 14 && t.c == 2)
            pick(1920, 480);
        else if (t.code == 14)
            pick(960, 240);
        l >>= regs->get(gb_seq_id_peaklevel) & 3;
        // No limit is no reason to refuse the picture.
        if (l && l < z && l < t.aa) z = l;
    }
    if (!x.lineBufferWidth) return z;
    if (z < x.lineBufferWidth) {
        vpmi9_DebugPrintf("****WARNING***** manual line buffer width is oversized !! maximum: %d\n", int(z));
        vpmi9_DebugPrintf("Manual set line buffer's support width will not used! Just use default value.\n");
    } else if (x.lineBufferWidth >= t.s) {
        z = x.lineBufferWidth;
    } else {
        vpmi9_DebugPrintf(
            "Manual set line-buffer's support width is less than the line buffer minimum width.(%d < %d)\n",
            int(x.lineBufferWidth), int(t.s));
    }
    return z;
}

// The offsets and pitches of the regions for a slice of k unit columns:
// input, deinterlacer, vertical scaler, super resolution, one after the
// other.
void writeRegions(Vpp_Global_regs* regs, const Terms& t, const Cost& k, uint32_t columns, uint32_t multipass,
                  const Inputs& x) {
    const float kf = float(columns);
    if (t.blt && !multipass) {
        uint32_t j = columns ? kLineBufferUnits / columns : 0;
        if (t.c == 2) j = even(j);
        regs->set(gb_vpp_in_size, j * columns);
    } else {
        regs->set(gb_vpp_in_size, trunc((t.di ? k.ab / 3 : k.ab) + k.e * kf));
    }
    uint32_t d;
    if (!t.di) {
        d = even(trunc(k.ab + kf * k.e) + 1);
    } else {
        const uint32_t d1 = even(trunc(k.ab + kf * k.bd) + 1);
        regs->set(gb_vpp_di_offset, d1);
        regs->set(gb_vpp_diref_in_offset, trunc(2 * k.ab / 3 + kf * k.be));
        const uint32_t size = trunc(k.ac + kf * t.m);
        regs->set(gb_vpp_di_size, size);
        d = d1 + even(trunc(float(size) * (x.frameMode ? t.w15 : 1.0f)) + 1);
    }
    if (t.vs) {
        const float perLine = !t.bic ? t.r * kf / t.vUnits * t.u : t.r * kf / t.vUnits;
        const uint32_t pitch = even(trunc(float(ceil99(perLine)) * t.v) + 1);
        regs->set(gb_lb_scl_yuv_offset, d);
        regs->set(gb_lb_scl_yuv_pitch, pitch);
        d += even(trunc(float(pitch) * t.nTaps) + 1);
        if (t.bic) {
            const uint32_t alphaPitch = even(trunc(float(ceil99(10.0f * kf / t.vUnits)) * t.v) + 1);
            regs->set(gb_lb_scl_a_offset, d);
            regs->set(gb_lb_scl_a_pitch, alphaPitch);
            d += even(trunc(float(alphaPitch) * t.o) + 1);
        }
    }
    if (t.sr) {
        const uint32_t y1 = trunc(float(ceil99(10.0f * kf / t.vUnits * t.u)) * t.v);
        const uint32_t y2 = trunc(float(ceil99(20.0f * kf / t.vUnits * t.u)) * t.v);
        regs->set(gb_lb_sr_y_offset, d);
        regs->set(gb_lb_sr_y_pitch, y1);
        regs->set(gb_lb_sr_uv_offset, d + trunc(float(y1) * t.q));
        regs->set(gb_lb_sr_uv_pitch, y2);
        regs->set(gb_lb_sr_a_offset, d + trunc(float(y1) * t.q) + trunc(float(y2) * t.p));
        regs->set(gb_lb_sr_a_pitch, y1);
    }
}

// One slice writes at most 1,820 destination pixels: the slice width cut
// for that, and whether the picture then needs several slices. False for a
// horizontal scaling mode the blit path does not know.
bool limitDestination(const Vpp_Global_regs* regs, const Terms& t, const Inputs& x, uint32_t* w, uint32_t* multipass) {
    const uint32_t ratio = regs->get(gb_sd_width_ratio);
    bool reduced = false;
    if (t.hs == 0) {
        if (*w > kSliceDestinationLimit) {
            *w = kSliceDestinationLimit;
            reduced = true;
        }
    } else if (t.hs == 2 || t.hs == 3) {
        const uint32_t shift = t.hs == 2 ? 15 : 11;
        if (ratio && (uint64_t(*w) << shift) / ratio > kSliceDestinationLimit) {
            *w = uint32_t((uint64_t(ratio) * kSliceDestinationLimit) >> shift);
            reduced = true;
        }
    } else {
        if (x.blitPath) {
            vpmi9_DebugPrintf(":VPP:e:No such scaling en type.\n");
            return false;
        }
        vpmi9_DebugPrintf("No such scaling en type.\n");
    }
    if (!reduced) return true;
    if (*w < t.aa || x.dstSliceWidth) {
        *multipass = 1;
    } else {
        *multipass = 0;
        *w = ceil99(float(t.aa) / float(t.s)) * t.s;
    }
    return true;
}

Result budget(Vpp_Global_regs* regs, const Inputs& x) {
    const Terms t = termsOf(regs, x);
    const Cost k = costOf(t, x);
    const uint32_t z = widestSlice(regs, t, k, x);
    uint32_t columns = trunc(float(z) / float(t.s));
    uint32_t w = columns * t.s;
    if (t.di && w > kDeinterlaceWidthLimit) {
        columns = kDeinterlaceWidthLimit / t.s;
        w = columns * t.s;
    }
    uint32_t multipass = 0;
    if (w < t.aa || x.dstSliceWidth) {
        multipass = 1;
    } else {
        columns = ceil99(float(t.aa) / float(t.s));
        w = columns * t.s;
    }
    regs->set(gb_lbuf_size, w);
    writeRegions(regs, t, k, columns, multipass, x);
    const bool ok = limitDestination(regs, t, x, &w, &multipass);
    return {w, t.g - 1, multipass, !ok};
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

namespace {

// What the slice planner reads of the image, in destination orientation.
struct SliceInputs {
    uint32_t hs, vs;      // source extent after the pre-downscale
    uint32_t start, end;  // clip edges across the destination width
    uint32_t dstWidth, hsEnable, ratio, edge, hsError;
    bool bicubic, sr, blt;
    uint32_t srcClass;
};

SliceInputs sliceInputs(const Vpp_Global_regs* regs) {
    SliceInputs x{};
    const bool rotated = regs->get(gb_rotation_mode) & 1;
    uint32_t w = regs->get(gb_cl_right) - regs->get(gb_cl_left) + 1;
    uint32_t h = regs->get(gb_cl_bottom) - regs->get(gb_cl_top) + 1;
    if (rotated) std::swap(w, h);
    x.hs = w >> regs->get(gb_ds_24_x);
    x.vs = h >> regs->get(gb_ds_24_y);
    x.start = rotated ? regs->get(gb_cl_top) : regs->get(gb_cl_left);
    x.end = rotated ? regs->get(gb_cl_bottom) : regs->get(gb_cl_right);
    x.dstWidth = regs->get(gb_scl_dst_width);
    x.hsEnable = regs->get(gb_en_hscl);
    x.ratio = regs->get(gb_sd_width_ratio);
    x.edge = regs->get(gb_redundant_edge_width);
    x.hsError = regs->get(gb_hs_error);
    x.bicubic = regs->get(gb_scl_mode) != 0;
    x.sr = regs->get(gb_en_sr) != 0;
    x.blt = regs->get(gb_blt_mode) != 0;
    x.srcClass = VPPYuvClass(regs->get(gb_src_fmt));
    return x;
}

constexpr uint32_t kHsUp = 2;
constexpr uint32_t kHsDown = 3;
// From the fourth attempt on the planner asks for the same granule again:
// when that one does not fit, no later one will. The register-script path
// asks for the third attempt's granule, its smallest, last.
constexpr uint32_t kLastGranuleAttempt = 4;
constexpr uint32_t kLastScriptAttempt = 3;

// What the slice planner is given besides the image.
struct SliceRequest {
    bool script;  // register-script path: its messages, bounds and manual width
    uint32_t supportWidth;
    uint64_t alignMask;
    bool multipass;
    uint32_t manualWidth;  // destination pixels of a slice, 0 automatic
    uint32_t dstStartX;
    uint32_t dstHwFormat;
    uint32_t dstCode;
};

void scriptSay(const char* text) { fputs(text, stderr); }

// Nothing cut: the granule search found no slice the support width holds.
uint32_t noSliceFits(const SliceRequest& rq) {
    if (rq.script)
        fprintf(stderr, "No dst-slice fits the support width(%u)!!\n", rq.supportWidth);
    else
        vpmi9_DebugPrintf(":VPP:e:No dst-slice fits the support width(%u).\n", rq.supportWidth);
    return VPP_ERR_FAILED;
}

uint32_t planSlices(Vpp_Global_regs* regs, const SliceRequest& rq) {
    const SliceInputs x = sliceInputs(regs);
    if (!rq.multipass) {
        regs->set(gb_slice_width, x.hs);
        regs->set(gb_slice_width_1st, x.hs);
        regs->set(gb_slice_pixel_num, x.dstWidth);
        regs->set(gb_slice_pixel_num_1st, x.dstWidth);
        return 0;
    }
    if (x.vs == 1) {
        if (rq.script) {
            scriptSay("!!!!!WARNING!!!!! scaling not support src height=1 when multipass mode");
            return 0;
        }
        vpmi9_DebugPrintf(":VPP:e: Scaling not support src height=1 when multipass mode");
        return VPP_ERR_FAILED;
    }
    const uint32_t srOverlap = x.sr ? 6 : 0;
    const uint32_t D = x.hsEnable ? (x.bicubic ? 4 : 2) + srOverlap : srOverlap;
    const uint32_t F = x.hsEnable == kHsUp ? 15 : 11;
    const uint32_t f4 = x.hsEnable ? 1 : 0;
    const bool M = x.hsEnable == kHsUp && x.bicubic;
    const uint64_t N = x.ratio ? x.ratio : 2048;
    const uint32_t L = D + 2 * x.edge;
    const uint32_t a = rq.supportWidth;
    // Below the edges alone no slice has room for a pixel: the difference
    // would wrap.
    if (a < L) {
        if (!rq.script) {
            vpmi9_DebugPrintf(":VPP:e:Support width is too small.\n");
            return VPP_ERR_FAILED;
        }
        scriptSay("Support width is too small.\n");
        return noSliceFits(rq);
    }
    const uint64_t diff = a - L;

    const uint32_t e = rq.dstHwFormat;
    const bool dstTiled = regs->get(gb_dst_tile) != 0;
    const uint32_t attempts = rq.script ? kLastScriptAttempt : kLastGranuleAttempt;
    uint64_t R = 0, width = 0;
    for (uint32_t k = 1;; ++k) {
        if (!rq.script && k == kLastGranuleAttempt) vpmi9_DebugPrintf("VPP:e: counter=4 -> need check linebuffer.\n");
        R = VPPSliceGranule(rq.dstCode, k == 1, k == 3, dstTiled);
        width = N * R;
        const uint64_t need = f4 + ((M ? width : x.hsError + width) >> F);
        if (need <= diff && (diff >= 2 * need || need >= D + x.edge)) break;
        if (k >= attempts) return noSliceFits(rq);
    }
    const uint64_t S0 = M ? 0 : x.hsError;
    // The most granules whose source still fits the available width.
    const uint64_t room = ((diff - f4 + 1) << F) - 1;
    const uint64_t V = room >= S0 + width ? (room - S0) / width : 1;
    const uint64_t src = ((S0 + V * width) >> F) + f4;
    R *= V;
    uint64_t Q = D + x.edge + src;
    if (rq.manualWidth) {
        uint64_t b = rq.manualWidth;
        const uint32_t dstClass = VPPYuvClass(regs->get(gb_scl_dst_fmt));
        // Subsampled destinations are cut on whole chroma pairs.
        if ((dstClass == 1 || dstClass == 2) && (b & 1)) {
            fprintf(stderr, "Align dst-slice-width by manual set: %d -> %d.\n", int(b), int(b + 1));
            ++b;
        }
        const uint64_t need = f4 + ((N * b + S0) >> F);
        if (need >= src) {
            fprintf(stderr, "There isn't enough src-slice-width(%d < %d) for manual dst-slice-width(%d)!!\n", int(src),
                    int(need), int(b));
            return 0;
        }
        Q = D + x.edge + need;
        R = b;
    }

    const uint32_t bpp = VPPBytesPerPixel(e);
    const uint64_t x0 = rq.dstStartX;
    const uint64_t p = bpp ? x0 % (256 / bpp) : x0;
    const uint64_t X = x.hsEnable == kHsDown ? (x.ratio * p) >> 11 : x.hsEnable == kHsUp ? (x.ratio * p) >> 15 : p;
    const bool evenSlices = x.blt && x.srcClass != 0;
    const uint64_t Qa = evenSlices ? Q & ~uint64_t(1) : Q;
    uint64_t Y = R - p, first = Qa;
    if ((Y > 4 && dstTiled && e == HSF_P010) || p >= R) {
        Y = R;
    } else {
        if (X < Qa) first = Qa - X;
        if (first == 1) {
            Y = R;
            first = Qa;
        }
        if (M && first < 4) {
            Y += p;
            first = Qa;
        }
        if (evenSlices && ((Y | first) & 1)) {
            Y = R;
            first = Qa;
        }
    }
    uint64_t y1 = x.dstWidth, yn = x.dstWidth;
    if ((rq.alignMask | (x.start + first - 1)) < x.end) {
        y1 = Y;
        yn = R;
    }

    const uint64_t u = x.hsError, o = x.ratio;
    uint64_t m1 = (u + o * (y1 - 1)) >> F, mn = (u + o * (yn - 1)) >> F, extra = 0;
    if (x.hsEnable == kHsDown) {
        if (x.bicubic) {
            m1 += 1;
            mn += 1;
            extra = 2;
        } else {
            m1 = (u + o * y1) >> F;
            mn = (u + o * yn) >> F;
        }
    } else if (x.hsEnable == kHsUp) {
        m1 = x.bicubic ? m1 + 1 : m1 - 1;
        mn = x.bicubic ? mn + 1 : mn - 1;
        extra = 3;
    } else {
        m1 = y1;
        mn = yn;
    }
    const uint64_t te = x.edge + srOverlap + extra;
    if (te >= mn) {
        if (!rq.script) {
            vpmi9_DebugPrintf(
                ":VPP:e:valid src-slice-width(%d) <= redundant edge(%d), the clipstart of second slice will be "
                "negative!!\n",
                int(mn), int(te));
            return VPP_ERR_FAILED;
        }
        fprintf(stderr,
                "valid src-slice-width(%d) <= redundant edge(%d), the clipstart of second slice will be negative!!\n",
                int(mn), int(te));
    } else if (te >= m1) {
        y1 = yn;
        first = Qa;
    }
    regs->set(gb_slice_width, Qa);
    regs->set(gb_slice_pixel_num, yn);
    regs->set(gb_slice_width_1st, first);
    regs->set(gb_slice_pixel_num_1st, y1);
    return 0;
}

}  // namespace

uint32_t SetVPPMultiPass(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit || !blit->internal || !blit->sclDstResource) return VPP_ERR_FAILED;
    const VPP_INTERNAL* in = blit->internal;
    SliceRequest rq{};
    rq.supportWidth = in->sliceWidth;
    rq.alignMask = in->sliceAlignMask;
    rq.multipass = in->multiSlice != 0;
    rq.dstStartX = uint32_t(blit->dstRect[0]);
    rq.dstHwFormat = blit->sclDstResource->Format;
    rq.dstCode = VPPSurfaceCode(blit->sclDstResource);
    return planSlices(regs, rq);
}

uint32_t VAT_VPP_SetMultiPass(Vpp_Global_regs* regs, uint32_t supportWidth, uint32_t dstSliceWidth, uint64_t multipass,
                              uint64_t alignMask, uint32_t dstStartX, uint32_t sclDstHwFormat) {
    if (!regs) return VPP_ERR_FAILED;
    SliceRequest rq{};
    rq.script = true;
    rq.supportWidth = supportWidth;
    rq.alignMask = alignMask;
    rq.multipass = multipass != 0;
    rq.manualWidth = dstSliceWidth;
    rq.dstStartX = dstStartX;
    rq.dstHwFormat = sclDstHwFormat;
    rq.dstCode = VPPScriptFormatCode(sclDstHwFormat, false);
    return planSlices(regs, rq);
}
