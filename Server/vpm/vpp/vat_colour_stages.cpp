// The colour stages of a register-script surface: proc-amp and the two
// colour-space converters, alpha blending, the colour-correction block with
// its transfer curves, the dynamic HDR tone mapper, tint and the hue and
// saturation adjustments, and the deinterlacer's tuning values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "Server/vpm/vpp/vpp_transfer_tables.h"

namespace {

uint64_t fx(uint32_t a, uint32_t b, float x) { return VPPFloatToFixed(a, b, x); }

// VPP surface-format codes that carry YUV, and those without alpha.
bool isYuvCode(uint32_t code) {
    switch (code) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 14: return true;
    default: return false;
    }
}

bool VATFormatNoAlpha(uint32_t code) {
    switch (code) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 14: return true;
    default: return false;
    }
}

// ---- Colour-space converters.

struct CscMatrix {
    float m[3][3];
    float offset[3];  // 8-bit units
};

enum Csc : int { kOff = -1, kRgbTo601, kRgbTo709, k601ToRgb, k709ToRgb, k601To709, k709To601 };

constexpr CscMatrix kCsc[] = {
    {{{0.257f, 0.504f, 0.098f}, {-0.148f, -0.291f, 0.439f}, {0.439f, -0.368f, -0.071f}}, {16.0f, 128.0f, 128.0f}},
    {{{0.183f, 0.614f, 0.062f}, {-0.101f, -0.338f, 0.439f}, {0.439f, -0.399f, -0.04f}}, {16.0f, 128.0f, 128.0f}},
    {{{1.164f, 0.0f, 1.596f}, {1.164f, -0.391f, -0.813f}, {1.164f, 2.018f, 0.0f}}, {-222.912f, 135.488f, -276.928f}},
    {{{1.164f, 0.0f, 1.793f}, {1.164f, -0.213f, -0.534f}, {1.164f, 2.115f, 0.0f}}, {-248.128f, 76.992f, -289.344f}},
    {{{1.0f, -0.11555f, -0.207938f}, {0.0f, 1.01864f, 0.114618f}, {0.0f, 0.075049f, 1.0253271f}},
     {41.406f, -17.057f, -12.848f}},
    {{{1.0f, 0.099312f, 0.1917f}, {0.0f, 0.989854f, -0.110653f}, {0.0f, -0.072453f, 0.98339784f}},
     {-37.249f, 15.462f, 11.398f}},
};

struct Converter {
    RegFieldId en;
    RegFieldId m[9];
    RegFieldId off[3];
};
constexpr Converter kFront = {gb_cscf_en,
                              {gb_cscf_m_00, gb_cscf_m_01, gb_cscf_m_02, gb_cscf_m_10, gb_cscf_m_11, gb_cscf_m_12,
                               gb_cscf_m_20, gb_cscf_m_21, gb_cscf_m_22},
                              {gb_cscf_off_00, gb_cscf_off_01, gb_cscf_off_02}};
constexpr Converter kBack = {gb_cscb_en,
                             {gb_cscb_m_00, gb_cscb_m_01, gb_cscb_m_02, gb_cscb_m_10, gb_cscb_m_11, gb_cscb_m_12,
                              gb_cscb_m_20, gb_cscb_m_21, gb_cscb_m_22},
                             {gb_cscb_off_00, gb_cscb_off_01, gb_cscb_off_02}};

void program(Vpp_Global_regs* regs, const Converter& c, int which) {
    regs->set(c.en, which == kOff ? 0 : 1);
    if (which == kOff) return;
    const CscMatrix& m = kCsc[which];
    for (int k = 0; k < 9; ++k) regs->set(c.m[k], fx(2, 10, m.m[k / 3][k % 3]));
    for (int k = 0; k < 3; ++k) regs->set(c.off[k], fx(11, 8, m.offset[k] * 4.0f));
}

// What the converters do for the spaces S and D: the front and back
// matrices and, where the colour-correction block takes over the
// YUV-to-RGB step, its mode (-1: the block's words stay as they are).
struct CscPlan {
    int front = kOff, back = kOff, mode = -1;
};

CscPlan planOf(uint32_t s, uint32_t d, bool sr, bool ccm) {
    CscPlan p;
    const bool yuvSource = s == 1 || s == 2;
    if (yuvSource) {
        if (d > 2) return p;
        const bool bt709 = s == 1;
        if (!ccm) {
            if (d == 0) p.back = bt709 ? k709ToRgb : k601ToRgb;
            if (d == 1 && !bt709) p.back = k601To709;
            if (d == 2 && bt709) p.back = k709To601;
        } else {
            if (d == 1) p.back = kRgbTo709;
            if (d == 2) p.back = kRgbTo601;
            p.mode = bt709 ? 1 : 0;
        }
        return p;
    }
    if (s != 0) return p;
    if (d == 1 || d == 2) {
        const int toYuv = d == 1 ? kRgbTo709 : kRgbTo601;
        if (!sr) {
            p.back = toYuv;
        } else if (!ccm) {
            p.front = toYuv;
        } else {
            // The colour-correction block converts BT.601 back to RGB
            // before the back converter encodes the destination.
            p.front = kRgbTo601;
            p.back = toYuv;
            p.mode = 0;
        }
    } else if (d == 0 && sr) {
        p.front = kRgbTo601;
        if (!ccm)
            p.back = k601ToRgb;
        else
            p.mode = 0;
    }
    return p;
}

}  // namespace

void VATCscAdjustSpaces(uint32_t* s, uint32_t* d, uint32_t x) {
    if (x == 15) return;
    if (*s == 1 && (x == 1 || x == 4 || x == 5)) *s = 2;
    if (*d == 1 && (x == 2 || x == 7 || x == 9)) *d = 2;
}

uint32_t VAT_VPP_SetCSC(Vpp_Global_regs* regs, VATStageParams* p, uint32_t colourStandard, uint32_t sr) {
    if (!regs || !p) return 0;
    const uint32_t c = regs->get(gb_src_fmt), d = regs->get(gb_scl_dst_fmt);
    uint32_t s, dst, round;
    float brightness = 0.0f, hue = 0.0f, saturation = 1.0f, contrast = 1.0f;
    if (p->manualCsc) {
        s = p->srcColorSpace;
        dst = p->dstColorSpace;
        round = p->cscRound;
        brightness = p->brightness;
        hue = p->hue;
        saturation = p->saturation;
        contrast = p->contrast;
    } else {
        s = isYuvCode(c) ? 1 : 0;
        dst = isYuvCode(d) ? 1 : 0;
        VATCscAdjustSpaces(&s, &dst, colourStandard);
        round = 1;
    }
    if (isYuvCode(c) != (s != 0))
        fputs("WARNING!!! CSC colorspace setting MISMATCH with SRC format, Please check register setting!!\n ", stderr);
    if (isYuvCode(d) != (dst != 0))
        fputs("WARNING!!! CSC colorspace setting MISMATCH with DST format, Please check register setting!!\n ", stderr);
    regs->set(gb_cscf_round, round);
    regs->set(gb_cscb_round, round);

    const double angle = double(hue) * 0.017453292222222222;
    const float sn = float(std::sin(angle)), cs = float(std::cos(angle));
    const float f = contrast, gm = std::min(saturation * contrast, 15.0f);
    regs->set(gb_hslc_y_a0, fx(4, 8, f));
    regs->set(gb_hslc_uv_a0, fx(4, 10, cs * gm));
    regs->set(gb_hslc_uv_a1, fx(4, 10, sn * gm));
    regs->set(gb_hslc_y_b0, fx(11, 2, (1.0f - f) * 64.0f + brightness));
    regs->set(gb_hslc_u_b0, fx(11, 2, 512.0f - (cs + sn) * 512.0f * gm));
    regs->set(gb_hslc_v_b0, fx(11, 2, 512.0f + (sn - cs) * 512.0f * gm));

    const CscPlan plan = planOf(s, dst, sr != 0, p->ccmPath != 0);
    program(regs, kFront, plan.front);
    program(regs, kBack, plan.back);
    if (plan.mode >= 0) {
        p->yuv2rgbEnable = 1;
        p->yuv2rgbMode = uint32_t(plan.mode);
        if (s == 1) p->cscAux = 1;
        if (s == 2) p->cscAux = 0;
    }
    return 0;
}

uint32_t VAT_VPP_SetBld(Vpp_Global_regs* regs, VATStageParams* p) {
    if (!regs || !p) return 1;
    const bool as = !VATFormatNoAlpha(regs->get(gb_src_fmt));
    const bool ad = !VATFormatNoAlpha(regs->get(gb_scl_dst_fmt));
    regs->set(gb_mob_blending_en, p->blendEnable);
    bool reset = false;
    if (p->blendEnable) {
        regs->set(gb_mob_blending_rounding, p->blendRounding);
        auto resetModes = [&] {
            p->blendMode = 0;
            p->blendDiuMode = 0;
            reset = true;
        };
        if (as) {
            if (ad || p->blendDiuMode != 0) {
                if (p->blendDiuMode == 1 && p->blendMethod == 1) p->blendMethod = 0;
            } else if (p->blendMode != 0 && p->blendStreamMode == 0) {
                resetModes();
            }
        } else if (p->blendDiuMode == 1) {
            resetModes();
        } else if (p->blendDiuMode == 0 && p->blendMode != 0) {
            const bool carried = p->blendStreamMode != 1 && (ad || p->blendStreamMode != 0);
            if (!carried) resetModes();
        }
        regs->set(gb_mob_blending_method, p->blendMethod);
        regs->set(gb_mob_blending_mode, p->blendMode);
        regs->set(gb_mob_blending_diu_mode, p->blendDiuMode);
        regs->set(gb_mob_blending_stream_mode, p->blendStreamMode);
    } else if (p->dstAlphaMode == 2) {
        p->dstAlphaMode = 0;
        regs->set(gb_mob_dst_alphamode, 0);
        return 1;
    }
    if ((p->dstAlphaMode == 1 && !as) || (p->dstAlphaMode == 2 && !ad)) {
        p->dstAlphaMode = 0;
        regs->set(gb_mob_dst_alphamode, 0);
        reset = true;
    } else {
        regs->set(gb_mob_dst_alphamode, p->dstAlphaMode);
    }
    if (reset) fputs("Warning: Reset alpha mode for lack of alpha channel\n", stderr);
    return 1;
}

namespace {

// ---- Colour correction.

// The linearisation (degamma) and re-encoding (gamma) curves and the HLG
// abscissa are the blit path's tables (vpp_transfer_tables.h): colour
// standard s is transfer code s + 1.
uint32_t transferCode(uint32_t standard) { return standard + 1; }

using Mat3 = float[3][3];
constexpr Mat3 kXyzTo709 = {{3.2406f, -1.5372f, -0.4986f}, {-0.9689f, 1.8758f, 0.0415f}, {0.0557f, -0.204f, 1.057f}};
constexpr Mat3 kXyzTo2020 = {
    {1.71665f, -0.35567f, -0.2534f}, {-0.6667f, 1.6165f, 0.015768f}, {0.01764f, -0.04277f, 0.9421f}};
constexpr Mat3 k2020ToXyz = {
    {0.636958f, 0.144617f, 0.168881f}, {0.2627f, 0.677998f, 0.059302f}, {0.0f, 0.028073f, 1.060985f}};
constexpr Mat3 k709ToXyz = {{0.4124f, 0.3576f, 0.1805f}, {0.2126f, 0.71517f, 0.0722f}, {0.0193f, 0.1192f, 0.9505f}};

// A black-level quotient as the 10-bit integer the engine takes: a NaN
// (no luminance at all) gives 0, 1024 and above 1023.
uint32_t level10(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 1024.0f ? 1023u : uint32_t(v);
}

// The 35 entries of an OOTF table: 0, then (x_k / 1024)^exponent x 1024.
void writeOotf(Vpp_Global_regs* regs, float exponent, RegFieldId low, RegFieldId high, const RegFieldId tail[3]) {
    for (int k = 0; k < 35; ++k) {
        const float v = k == 0 ? 0.0f : std::pow(vppHlgAbscissa()[k] / 1024.0f, exponent) * 1024.0f;
        const uint64_t word = fx(10, 6, v);
        if (k < 16)
            regs->SetVPPRegField(low, k, word);
        else if (k < 32)
            regs->SetVPPRegField(high, k - 16, word);
        else
            regs->set(tail[k - 32], word);
    }
}

bool isBt2020(uint32_t standard) { return standard == 4 || standard == 5; }

}  // namespace

uint32_t VAT_VPP_SetCCM(Vpp_Global_regs* regs, VATStageParams* p, uint32_t firstFrame, CIL2Server_v7q* server,
                        MM_ALLOCATION_V7Q* statistics) {
    if (!regs || !p) return 1;
    regs->set(gb_yuv2rgb_en, p->yuv2rgbEnable);
    if (p->yuv2rgbEnable == 1 && isBt2020(p->srcTransfer)) p->yuv2rgbMode = 2;
    regs->set(gb_yuv2rgb_mode, p->yuv2rgbMode);
    const uint32_t src = p->srcTransfer, dst = p->dstTransfer;
    if (src == 0 || dst == 0) {
        regs->set(gb_ccm_en, 0);
        return 1;
    }
    regs->set(gb_ccm_en, 1);

    // Peak, black and reference luminance: fixed on the first frame or with
    // metadata, else what the engine measured on the last one. The area is
    // zeroed first so a buffer that cannot be read gives no luminance.
    float peak = 1000.0f, black = 0.0f, reference = 100.0f;
    if (!firstFrame && p->metadataMode == 0) {
        uint32_t words[8] = {};
        VATReadAllocation(server, statistics, 128, words, sizeof words);
        peak = reference = float(words[4]);
        black = float(words[5]);
    }
    regs->set(gb_metadata_en, p->metadataMode);

    if (src == 4 && dst != 1 && dst != 4) {
        regs->set(gb_dg_hcoe, fx(10, 10, 1024.0f / reference));
        regs->set(gb_dg_lcoe, fx(10, 10, black / 1024.0f * 10000.0f));
    } else {
        regs->set(gb_dg_hcoe, 1024);
        regs->set(gb_dg_lcoe, 0);
    }

    const float e = 0.41666666f, g = 2.4f;
    const float pe = std::pow(peak, e), be = std::pow(black, e);
    if (src == 3) {
        regs->set(gb_1886_acoef, fx(10, 6, std::pow(pe - be, g) / 1024.0f));
        regs->set(gb_1886_bcoef, fx(10, 6, be / (pe - be)));
    }
    const float hlgGamma = 1.2f + 0.42f * std::log10(peak / 1000.0f);
    if (src == 5) {
        static constexpr RegFieldId kTail[3] = {gb_hlg_tbl_20, gb_hlg_tbl_21, gb_hlg_tbl_22};
        regs->set(gb_hlg_acoef, fx(0, 16, (peak - black) / (peak * 1024.0f)));
        regs->set(gb_hlg_bcoef, level10(black * 1024.0f / peak));
        writeOotf(regs, hlgGamma - 1.0f, gb_hlg_tbl_0, gb_hlg_tbl_1, kTail);
    }

    // Linearisation table: a standard without a curve leaves it at 0.
    const float* curve = vppDegammaTable(transferCode(src));
    for (uint32_t k = 0; k < 30; ++k) {
        const float v = k == 0 || !curve ? 0.0f : curve[k - 1];
        const uint64_t word = k == 1 ? fx(6, 10, v) : k <= 4 ? fx(7, 9, v) : fx(10, 6, v);
        if (k < 16)
            regs->SetVPPRegField(gb_dg_tbl_0, int32_t(k), word);
        else
            regs->SetVPPRegField(gb_dg_tbl_1, int32_t(k - 16), word);
    }

    // Gamut: BT.2020 content on a BT.709 display and back; else identity.
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Mat3* a = nullptr;
    const Mat3* b = nullptr;
    if (isBt2020(src) && dst == 1) {
        a = &kXyzTo709;
        b = &k2020ToXyz;
    } else if (src == 1 && isBt2020(dst)) {
        a = &kXyzTo2020;
        b = &k709ToXyz;
    }
    if (a)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = std::fma((*a)[i][2], (*b)[2][j], std::fma((*a)[i][1], (*b)[1][j], (*a)[i][0] * (*b)[0][j]));
    static constexpr RegFieldId kGamut[9] = {gb_convert_m_00, gb_convert_m_01, gb_convert_m_02,
                                             gb_convert_m_10, gb_convert_m_11, gb_convert_m_12,
                                             gb_convert_m_20, gb_convert_m_21, gb_convert_m_22};
    for (int k = 0; k < 9; ++k) regs->set(kGamut[k], fx(3, 10, m[k / 3][k % 3]));

    if (dst == 3) {
        regs->set(gb_1886_invacoef, fx(6, 10, 1024.0f / std::pow(pe - be, g)));
        regs->set(gb_1886_invbcoef, fx(10, 6, be / (pe - be)));
    }
    if (dst == 5) {
        static constexpr RegFieldId kTail[3] = {gb_hlg_invtbl_20, gb_hlg_invtbl_21, gb_hlg_invtbl_22};
        regs->set(gb_hlg_invacoef, fx(6, 10, peak / (peak - black)));
        regs->set(gb_hlg_invbcoef, level10(black * 1024.0f / peak));
        writeOotf(regs, 1.0f / hlgGamma, gb_hlg_invtbl_0, gb_hlg_invtbl_1, kTail);
    }

    const float* reencode = vppGammaTable(transferCode(dst));
    for (uint32_t k = 0; k < 42; ++k) {
        const uint32_t v = k == 0 || !reencode ? 0 : uint32_t(reencode[k - 1]);
        const RegFieldId column = k < 16 ? gb_g_tbl_0 : k < 32 ? gb_g_tbl_1 : gb_g_tbl_2;
        regs->SetVPPRegField(column, int32_t(k % 16), v);
    }
    regs->set(gb_hlg_en, (src == 5 ? 1 : 0) + (dst == 5 ? 2 : 0));
    regs->set(gb_1886_en, (src == 3 ? 1 : 0) + (dst == 3 ? 2 : 0));
    return 1;
}

namespace {

// ---- HDR tone mapper.

// Fields named by a stem and a two-digit hexadecimal index.
void setNumbered(Vpp_Global_regs* regs, const char* stem, uint32_t first, const uint16_t* values, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        char name[48];
        snprintf(name, sizeof name, "%s%02x", stem, first + k);
        regs->SetVPPRegField(VPPRegFieldIdByName(name), 0, values[k]);
    }
}

constexpr uint16_t kToneHigh[2][30] = {
    {41,  71,  102, 135, 169, 204, 240, 275, 311, 347, 384, 420, 457, 493,  529,
     566, 603, 639, 676, 712, 748, 783, 818, 853, 887, 920, 952, 981, 1007, 1023},
    {97,  180, 259, 329, 392, 449, 500, 546, 588, 627, 663, 696, 727,  756,  783,
     808, 831, 853, 874, 892, 910, 927, 942, 957, 970, 983, 994, 1004, 1014, 1023},
};
constexpr uint16_t kToneLow[2][32] = {
    {0,   34,  70,  107, 144, 181, 219, 256, 293, 331, 368, 405, 441, 478, 515,  551,
     587, 623, 658, 693, 727, 761, 794, 827, 858, 889, 919, 947, 972, 996, 1014, 1023},
    {0,   107, 185, 246, 297, 341, 380, 414, 445, 474, 501, 526, 549, 572, 593, 614,
     634, 654, 675, 694, 715, 736, 757, 779, 802, 827, 853, 881, 911, 944, 981, 1023},
};

uint32_t floorLog2(uint64_t v) {
    uint32_t n = 0;
    while (v >>= 1) ++n;
    return n;
}

}  // namespace

void VAT_VPP_SetHDR(Vpp_Global_regs* regs, const VATStageParams* p, uint32_t curveSet, uint32_t width, uint32_t height,
                    uint32_t deinterlace, const MM_ALLOCATION_V7Q* intermediate) {
    if (!regs || !p) return;
    const uint64_t dw = regs->get(gb_scl_dst_width), dh = regs->get(gb_scl_dst_height);
    const uint32_t format = regs->get(gb_src_fmt);
    const uint64_t f = ((dw + 3) >> 2) * ((dh + 3) >> 2);
    int64_t m = (int64_t(width) * int64_t(height) * 40) >> 8;
    if (format != 10 && format != 11 && format != 12 && format != 14) m >>= 2;
    if (deinterlace) m >>= 1;
    const uint32_t log2f = f ? floorLog2(f) : 0;
    const uint32_t shift = log2f >= 8 ? log2f - 7 : 0;

    regs->set(gb_hdr_en, p->hdrEnable);
    regs->set(gb_hdr_curve_en, p->hdrCurveEnable);
    if (!p->hdrEnable && !p->hdrCurveEnable) return;
    const uint32_t set = curveSet ? 1 : 0;
    regs->set(gb_hdr_pixcntforstat, dw * dh - 1);
    regs->set(gb_hdr_shft, shift);
    regs->set(gb_hdr_manualclipmode, 0);
    regs->set(gb_hdr_smallsize, 1);
    const VppFieldValue common[] = {
        {gb_hdr_maxmean, 512},
        {gb_hdr_maxpeakwg, 115},
        {gb_hdr_minpeakwg, 10},
        {gb_hdr_minstretchrange, 768},
        {gb_hdr_frmwg, 0},
        {gb_hdr_minfiltspd, 1},
        {gb_hdr_deltameanth, 40},
        {gb_hdr_binmedhimax, 192},
        {gb_hdr_yluthi_00, 0},
        {gb_hdr_cliplmt, set ? 0u : 1u},
        {gb_hdr_maxfmean, set ? 64u : 192u},
        {gb_hdr_maxpeakcnt, set ? 64u : 128u},
        {gb_hdr_yluthi_01, set ? 33u : 15u},
    };
    regs->setAll(common);
    const uint64_t q = set ? 1 : 3;
    setNumbered(regs, "gb_hdr_yluthi_", 2, kToneHigh[set], 30);
    setNumbered(regs, "gb_hdr_ylutlow_", 0, kToneLow[set], 32);
    regs->set(gb_hdr_sc_en, dw * dh > 256 ? 1 : 0);
    regs->set(gb_hdr_meanchangeth, uint64_t(m));
    regs->set(gb_hdr_pixlowratio, (f * 5) >> 10);
    regs->set(gb_hdr_pixhiratio, (f * q) >> 10);
    regs->set(gb_hdr_blackratio, (f * 6) >> 7);
    regs->set(gb_hdr_noiseratio, (f * 10) >> 10);
    regs->set(gb_hdr_binmedsdt, 128);
    regs->set(gb_hdr_yluthiwginit, 64);
    regs->set(gb_hdr_int_base, VPPAllocAddr256(intermediate));
}

namespace {

// A grid value as the 11-bit word of the colour-management table.
uint32_t cmlutWord(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2.0f) return 2047;
    if (v <= -2.0f) return 0;
    if (v >= 0.0f) return uint32_t(v * 1024.0f);
    return (0u - uint32_t(-v * 1024.0f)) & 0x7FF;
}

constexpr uint16_t kSaturationSteps[21] = {1895, 1925, 1946, 1974, 2006, 2038, 16, 36, 51, 60, 64,
                                           65,   62,   56,   49,   40,   30,   21, 12, 5,  0};

}  // namespace

uint32_t VAT_VPP_SetColorAdjust(Vpp_Global_regs* regs, const VATStageParams* p) {
    if (!regs || !p) return 1;
    regs->set(gb_tint_en, p->tintEnable);
    if (p->tintEnable) regs->set(gb_tint_hoffset, p->customTintOffset ? fx(9, 0, p->tintHue / 360.0f * 1024.0f) : 28);
    regs->set(gb_cmlut_en, p->cmLutEnable);
    if (p->cmLutEnable) {
        float gains[6];
        for (float& gain : gains) gain = 0.3f;
        if (p->customHueGains) memcpy(gains, p->hueGains, sizeof gains);
        float v[81];
        BuildCmLutGrid(gains, v);
        for (int32_t i = 0; i < 40; ++i) {
            regs->SetVPPRegField(gb_cmlut0, i, cmlutWord(v[i]));
            regs->SetVPPRegField(gb_cmlut1, i, cmlutWord(v[i + 41]));
        }
        regs->SetVPPRegField(gb_cmlut0, 40, fx(1, 10, v[40]));
    }
    regs->set(gb_hadj_en, p->hadjEnable);
    const VppFieldValue hue[] = {
        {gb_hrange_gl, 512}, {gb_hrange_gh, 853},  {gb_g_range, 170}, {gb_g_axis, 682}, {gb_g_coef, 6},
        {gb_hrange_rl, 682}, {gb_hrange_rh, 1023}, {gb_r_range, 170}, {gb_r_axis, 853}, {gb_r_coef, 6},
    };
    regs->setAll(hue);
    regs->set(gb_sadj_en, p->sadjEnable);
    setNumbered(regs, "gb_sadj_inc", 0, kSaturationSteps, 21);
    return 1;
}

uint32_t VAT_VPP_SetDIDefaults(Vpp_Global_regs* regs, uint32_t height, const MM_ALLOCATION_V7Q* motion) {
    if (!regs) return 0;
    static constexpr VppFieldValue kTuning[] = {
        {gb_di_enable_staticflag, 1},
        {gb_use_mv_judge, 1},
        {gb_use_allmv, 1},
        {gb_mv_diff_th, 1},
        {gb_direction_judge_th, 80},
        {gb_md_th, 6000},
        {gb_md_low_th, 3200},
        {gb_lcid_diff_th, 32},
        {gb_disable_lcid_blend, 0},
        {gb_fd_force_di, 0},
        {gb_di_blend_coef, 2},
        {gb_di_intra_th, 26},
        {gb_di_isfeather_th, 0},
        {gb_di_intra_diff_th, 6400},
        {gb_di_scroll_th, 64000},
        {gb_di_force_eela_th, 8000},
        {gb_sobel_th, 80},
        {gb_sobel_force_value, 200},
        {gb_edge_flag_th, 160},
        {gb_di_feather_edge_cnt_x1, 30},
        {gb_di_feather_edge_cnt_x2, 20},
        {gb_di_feather_edge_cnt_y1, 7},
        {gb_di_feather_edge_cnt_k, 64},
        {gb_di_iad_md_x1, 38400},
        {gb_di_iad_md_x2, 3200},
        {gb_di_iad_md_y1, 19200},
        {gb_fd_detect_counter_initial, 10},
        {gb_fd_strong_counter_initial, 4},
        {gb_fd_wait_frame, 0},
        {gb_2v2_failed_counter_th, 8},
        {gb_2v2_failed_counter_th2, 16},
        {gb_di_iad_md_k, 512},
        {gb_di_iad_line_md_x1, 38400},
        {gb_di_iad_line_md_x2, 9600},
        {gb_di_iad_line_md_y1, 1280},
        {gb_di_iad_line_md_k, 34},
        {gb_point_degree_var_x1, 450},
        {gb_point_degree_var_x2, 1800},
        {gb_point_degree_var_y1, 20},
        {gb_point_degree_var_k, 46},
        {gb_di_mtd_featherdetect_en, 1},
        {gb_di_mtd_featherpara, 5},
        {gb_di_mtd_edgevalthr, 11},
        {gb_di_mtd_staticpara, 15},
        {gb_di_mtd_maxminthr, 2},
        {gb_di_mtd_md_th, 40},
        {gb_di_sr_grad_th, 760},
        {gb_di_sr_rev_diff_th, 240},
        {gb_di_sr_line_diff_th, 400},
        {gb_di_iad_md_ave_th, 640},
        {gb_di_md_area_th0, 1600},
        {gb_di_md_area_th1, 3200},
        {gb_di_md_area_coef0, 4},
        {gb_di_md_area_coef1, 8},
        {gb_di_md_adj_coef0, 64},
        {gb_di_md_adj_coef1, 24},
        {gb_di_iad_ave_adj_th0, 240},
        {gb_di_iad_ave_adj_th1, 20},
        {gb_di_iad_ave_adj_val, 7680},
        {gb_di_iad_ave_adj_coef, 8},
        {gb_2v2_md_succeed_counter_th, 16},
        {gb_2v2_sad_succeed_counter_th, 16},
        {gb_fd_md_th, 80},
        {gb_fd_md_th2, 60},
        {gb_2v2_th_delta, 80},
        {gb_2v2_th_ratio, 10},
        {gb_2v2_md_failed_counter_th, 2},
        {gb_2v2_sad_counter_th, 8},
        {gb_fd_counter_th, 3},
        {gb_2v2_sad_failed_range, 2},
        {gb_fd_bad_copy_th_1, 10},
        {gb_fd_bad_copy_th_2, 100},
        {gb_fd_bad_copy_th_3, 2},
        {gb_fd_bad_copy_th_4, 4},
        {gb_fd_quit_2v2_th_1, 300},
        {gb_fd_quit_2v2_th_2, 4},
        {gb_fd_quit_2v2_th_3, 10},
        {gb_fd_quit_2v2_th_4, 200},
        {gb_fd_quit_2v2_th_5, 4},
        {gb_fd_2v2_md_th_1, 300},
        {gb_fd_2v2_md_th_2, 1500},
        {gb_fd_2v2_md_th_3, 7},
        {gb_fd_2v2_md_th_4, 10},
        {gb_fd_2v2_md_th_5, 3},
        {gb_fd_2v2_sad_clr_th_1, 100},
        {gb_fd_2v2_sad_clr_th_2, 3},
        {gb_fd_2v2_sad_clr_th_3, 7},
        {gb_fd_bad_merge_th_1, 400},
        {gb_fd_bad_merge_th_2, 2},
        {gb_fd_sc_quit_2v2_th, 2},
        {gb_2v2_count_mode, 1},
        {gb_2v2_frame_cnt_th, 100},
        {gb_scenechange_md_mode, 0},
    };
    regs->setAll(kTuning);
    regs->set(gb_mtd_col_hist_base, VPPAllocAddr256(motion));

    // The scene-change band is the middle half of the (pre-downscaled)
    // picture; its threshold scales with how much of the clip lies in it.
    const uint32_t dsx = regs->get(gb_ds_24_x), dsy = regs->get(gb_ds_24_y);
    const int64_t hd = int64_t(height >> dsy);
    const int64_t top = hd >> 2, bottom = ((3 * hd) >> 2) | 1;
    regs->set(gb_scene_change_top, uint64_t(top));
    regs->set(gb_scene_change_bottom, uint64_t(bottom));
    const int64_t t = regs->get(gb_cl_top) >> dsy, b = regs->get(gb_cl_bottom) >> dsy;
    const int64_t rows = b < top || bottom < t ? b - t + 1 : std::min(bottom, b) - std::max(top, t) + 1;
    const int64_t columns = int64_t(regs->get(gb_cl_right) >> dsx) - int64_t(regs->get(gb_cl_left) >> dsx) + 1;
    // In 64 bits and held to what the field carries: a large clip would
    // overflow the 32-bit product and wrap into a small threshold.
    const int64_t fieldMax = (int64_t(1) << 23) - 1;
    const int64_t threshold = std::clamp<int64_t>(rows * columns * 138 / 512, 0, fieldMax);
    regs->set(gb_scene_change_th, uint64_t(threshold));
    return 0;
}
