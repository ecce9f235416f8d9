// The register-script path's colour stages on hand-built images: the
// converters each pair of spaces gets (with and without detail enhancement
// and the colour-correction path), proc-amp, alpha modes the formats cannot
// carry, the colour-correction block from its colour standards and from
// the engine's statistics, the HDR tone mapper, tint and colour management,
// and the deinterlacer's scene-change band.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_transfer_tables.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "chip_device_fixture.h"

namespace {

std::string stderrOf(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

// VPP format codes: NV12 (YUV, no alpha), ARGB (RGB with alpha), a
// 32-bit RGB without alpha.
constexpr uint32_t kNv12 = 7, kArgb = 3, kXrgb = 1;

Vpp_Global_regs formats(uint32_t src, uint32_t dst) {
    Vpp_Global_regs r{};
    r.set(gb_src_fmt, src);
    r.set(gb_scl_dst_fmt, dst);
    return r;
}

// The 20-bit register word of an offset (in 8-bit units) of a converter.
uint32_t offsetWord(float offset) { return uint32_t(VPPFloatToFixed(11, 8, offset * 4.0f) & 0xFFFFF); }
uint32_t coefWord(float c) { return uint32_t(VPPFloatToFixed(2, 10, c) & 0x1FFF); }

TEST(VatCsc, ConvertersForEachPairOfSpaces) {
    // m_00 of each matrix tells which one a converter got.
    const uint32_t rgbTo601 = coefWord(0.257f), rgbTo709 = coefWord(0.183f), toRgb = coefWord(1.164f),
                   bt601To709 = coefWord(1.0f);
    struct Case {
        const char* what;
        uint32_t src, dst, standard, sr, ccm;
        uint32_t frontEn, frontM00, backEn, backM00, backM02;
        int mode;  // yuv2rgbMode the record ends with, -1: left at 7
        int aux;
    };
    const Case cases[] = {
        // NV12 to RGB: BT.709 unless the colour standard says BT.601
        {"709 to RGB", kNv12, kArgb, 15, 0, 0, 0, 0, 1, toRgb, 1836, -1, -1},
        {"601 to RGB", kNv12, kArgb, 1, 0, 0, 0, 0, 1, toRgb, 1634, -1, -1},
        {"709 to 709", kNv12, kNv12, 15, 0, 0, 0, 0, 0, 0, 0, -1, -1},
        {"601 to 709", kNv12, kNv12, 4, 1, 0, 0, 0, 1, bt601To709, coefWord(-0.207938f), -1, -1},
        {"709 to 601", kNv12, kNv12, 7, 0, 0, 0, 0, 1, bt601To709, coefWord(0.1917f), -1, -1},
        {"RGB to 709", kArgb, kNv12, 15, 0, 0, 0, 0, 1, rgbTo709, coefWord(0.062f), -1, -1},
        {"RGB to 709 before SR", kArgb, kNv12, 15, 1, 0, 1, rgbTo709, 0, 0, 0, -1, -1},
        {"RGB to RGB with SR", kArgb, kArgb, 15, 1, 0, 1, rgbTo601, 1, toRgb, 1634, -1, -1},
        {"RGB to RGB", kArgb, kArgb, 15, 0, 0, 0, 0, 0, 0, 0, -1, -1},
        // the colour-correction block takes over the step to RGB
        {"ccm: 709 to RGB", kNv12, kArgb, 15, 0, 1, 0, 0, 0, 0, 0, 1, 1},
        {"ccm: 601 to 709", kNv12, kNv12, 1, 0, 1, 0, 0, 1, rgbTo709, coefWord(0.062f), 0, 0},
        {"ccm: 709 to 601", kNv12, kNv12, 2, 0, 1, 0, 0, 1, rgbTo601, coefWord(0.098f), 1, 1},
        {"ccm: RGB to 709", kArgb, kNv12, 15, 0, 1, 0, 0, 1, rgbTo709, coefWord(0.062f), -1, -1},
        {"ccm: RGB to 709 with SR", kArgb, kNv12, 15, 1, 1, 1, rgbTo601, 1, rgbTo709, coefWord(0.062f), 0, -1},
        {"ccm: RGB to RGB with SR", kArgb, kArgb, 15, 1, 1, 1, rgbTo601, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vpp_Global_regs r = formats(c.src, c.dst);
        r.set(gb_cscf_en, 1);  // an earlier surface's leftovers
        r.set(gb_cscb_en, 1);
        VATStageParams p{};
        p.ccmPath = c.ccm;
        p.yuv2rgbMode = 7;
        p.cscAux = 7;
        std::string printed;
        printed = stderrOf([&] { EXPECT_EQ(VAT_VPP_SetCSC(&r, &p, c.standard, c.sr), 0u); });
        EXPECT_EQ(printed, "");
        EXPECT_EQ(r.get(gb_cscf_en), c.frontEn);
        EXPECT_EQ(r.get(gb_cscb_en), c.backEn);
        if (c.frontEn) {
            EXPECT_EQ(r.get(gb_cscf_m_00), c.frontM00);
        }
        if (c.backEn) {
            EXPECT_EQ(r.get(gb_cscb_m_00), c.backM00);
            EXPECT_EQ(r.get(gb_cscb_m_02), c.backM02);
        }
        EXPECT_EQ(p.yuv2rgbMode, c.mode < 0 ? 7u : uint32_t(c.mode));
        EXPECT_EQ(p.yuv2rgbEnable, c.mode < 0 ? 0u : 1u);
        EXPECT_EQ(p.cscAux, c.aux < 0 ? 7u : uint32_t(c.aux));
        EXPECT_EQ(r.get(gb_cscf_round), 1u);
    }

    // The offsets of BT.709 to RGB, and the proc-amp defaults.
    Vpp_Global_regs r = formats(kNv12, kArgb);
    VATStageParams p{};
    VAT_VPP_SetCSC(&r, &p, 15, 0);
    EXPECT_EQ(r.get(gb_cscb_off_00), offsetWord(-248.128f));
    EXPECT_EQ(r.get(gb_cscb_off_00), 794493u);
    EXPECT_EQ(r.get(gb_cscb_off_01), offsetWord(76.992f));
    EXPECT_EQ(r.get(gb_hslc_y_a0), 256u);
    EXPECT_EQ(r.get(gb_hslc_uv_a0), 1024u);
    EXPECT_EQ(r.get(gb_hslc_uv_a1), 0u);
    EXPECT_EQ(r.get(gb_hslc_y_b0), 0u);
    EXPECT_EQ(r.get(gb_hslc_u_b0), 0u);
    EXPECT_EQ(r.get(gb_hslc_v_b0), 0u);
}

TEST(VatCsc, ManualSpacesAndProcAmp) {
    // BT.709 claimed for an RGB source: reported, and converted as said.
    Vpp_Global_regs r = formats(kArgb, kArgb);
    VATStageParams p{};
    p.manualCsc = 1;
    p.srcColorSpace = 1;
    p.dstColorSpace = 0;
    p.cscRound = 0;
    p.contrast = 2.0f;
    p.saturation = 10.0f;  // 20 is held at 15
    p.hue = 90.0f;
    p.brightness = 16.0f;
    const std::string printed = stderrOf([&] { VAT_VPP_SetCSC(&r, &p, 15, 0); });
    EXPECT_EQ(printed,
              "WARNING!!! CSC colorspace setting MISMATCH with SRC format, Please check register setting!!\n ");
    EXPECT_EQ(r.get(gb_cscb_en), 1u);
    EXPECT_EQ(r.get(gb_cscb_m_02), 1836u);
    EXPECT_EQ(r.get(gb_cscf_round), 0u);
    EXPECT_EQ(r.get(gb_hslc_y_a0), 512u);                                               // 2.0 in (4, 8)
    EXPECT_EQ(r.get(gb_hslc_uv_a1), uint32_t(VPPFloatToFixed(4, 10, 15.0f) & 0x7FFF));  // sin 90 x 15
    EXPECT_EQ(r.get(gb_hslc_y_b0), uint32_t(VPPFloatToFixed(11, 2, -48.0f) & 0x3FFF));  // (1 - 2) x 64 + 16
    // A YUV destination with an RGB space: the other warning.
    Vpp_Global_regs y = formats(kArgb, kNv12);
    p.srcColorSpace = 0;
    EXPECT_EQ(stderrOf([&] { VAT_VPP_SetCSC(&y, &p, 15, 0); }),
              "WARNING!!! CSC colorspace setting MISMATCH with DST format, Please check register setting!!\n ");
}

TEST(VatBlend, ModesTheFormatsCannotCarryAreReset) {
    const std::string warning = "Warning: Reset alpha mode for lack of alpha channel\n";
    struct Case {
        const char* what;
        uint32_t src, dst, enable, method, mode, diu, stream, alphaMode;
        uint32_t method2, mode2, diu2, alphaMode2;
        bool warned;
    };
    const Case cases[] = {
        {"NV12 source, diu mode 1", kNv12, kArgb, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0, true},
        {"NV12 source, other diu mode", kNv12, kArgb, 1, 1, 2, 3, 0, 0, 1, 2, 3, 0, false},
        {"NV12 source, stream mode 0, ARGB target", kNv12, kArgb, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, false},
        {"NV12 source, stream mode 1", kNv12, kArgb, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, true},
        {"NV12 onto NV12, stream mode 0", kNv12, kNv12, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, true},
        {"ARGB source, diu and method 1", kArgb, kArgb, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, false},
        {"ARGB onto NV12, no stream mode", kArgb, kNv12, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, true},
        {"ARGB onto NV12, stream mode", kArgb, kNv12, 1, 0, 3, 0, 1, 0, 0, 3, 0, 0, false},
        {"source alpha kept from NV12", kNv12, kArgb, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, true},
        {"target alpha onto XRGB", kArgb, kXrgb, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, false},
        {"target alpha kept", kArgb, kArgb, 1, 0, 0, 0, 0, 2, 0, 0, 0, 2, false},
        {"source alpha kept", kArgb, kNv12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vpp_Global_regs r = formats(c.src, c.dst);
        VATStageParams p{};
        p.blendEnable = c.enable;
        p.blendMethod = c.method;
        p.blendMode = c.mode;
        p.blendDiuMode = c.diu;
        p.blendStreamMode = c.stream;
        p.dstAlphaMode = c.alphaMode;
        p.blendRounding = 1;
        const std::string printed = stderrOf([&] { EXPECT_EQ(VAT_VPP_SetBld(&r, &p), 1u); });
        EXPECT_EQ(printed, c.warned ? warning : "");
        EXPECT_EQ(p.blendMethod, c.method2);
        EXPECT_EQ(p.blendMode, c.mode2);
        EXPECT_EQ(p.blendDiuMode, c.diu2);
        EXPECT_EQ(p.dstAlphaMode, c.alphaMode2);
        EXPECT_EQ(r.get(gb_mob_dst_alphamode), c.alphaMode2);
        EXPECT_EQ(r.get(gb_mob_blending_en), c.enable);
        if (c.enable) {
            EXPECT_EQ(r.get(gb_mob_blending_mode), c.mode2);
            EXPECT_EQ(r.get(gb_mob_blending_rounding), 1u);
        }
    }
}

// ---- Colour correction.
class VatCcm : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        ASSERT_EQ(memMan.Init(server, 0, 64, 64, 0), 0u);
        ASSERT_EQ(memMan.CreateAllocation(&stats, 4096, 2, 0, 0, 0), CORE_OK);
    }
    void TearDown() override {
        if (stats.hAllocation) memMan.DestroyAllocation(&stats);
        memMan.Destroy();
        ChipDeviceTest::TearDown();
    }
    // The luminance words the engine leaves at bytes 144 and 148.
    void measured(uint32_t peak, uint32_t black) {
        void* mapped = nullptr;
        ASSERT_EQ(memMan.GetBuffer(&stats, &mapped, 0, 0, 0), 0u);
        uint32_t* cpu = static_cast<uint32_t*>(mapped);
        cpu[36] = peak;
        cpu[37] = black;
        memMan.ReleaseBuffer(&stats);
    }
    uint32_t run(VATStageParams& p, bool first, MM_ALLOCATION_V7Q* from = nullptr) {
        r = Vpp_Global_regs{};
        return VAT_VPP_SetCCM(&r, &p, first, server, from ? from : &stats);
    }
    VPM9_MemMan_v7q memMan;
    MM_ALLOCATION_V7Q stats{};
    Vpp_Global_regs r{};
};

TEST_F(VatCcm, ColourStandardsGiveTheTransferFunctions) {
    // No standard on one side: the block is off and nothing else written.
    VATStageParams p{};
    p.yuv2rgbEnable = 1;
    p.yuv2rgbMode = 1;
    p.dstTransfer = 1;
    EXPECT_EQ(run(p, true), 1u);
    EXPECT_EQ(r.get(gb_ccm_en), 0u);
    EXPECT_EQ(r.get(gb_yuv2rgb_en), 1u);
    EXPECT_EQ(r.get(gb_yuv2rgb_mode), 1u);
    EXPECT_EQ(r.get(gb_dg_hcoe), 0u);

    // BT.1886 onto standard 1 on the first frame.
    p.srcTransfer = 3;
    run(p, true);
    EXPECT_EQ(r.get(gb_ccm_en), 1u);
    EXPECT_EQ(r.get(gb_1886_acoef), 62u);
    EXPECT_EQ(r.get(gb_1886_bcoef), 0u);
    EXPECT_EQ(r.get(gb_1886_en), 1u);
    EXPECT_EQ(r.get(gb_hlg_en), 0u);
    EXPECT_EQ(r.get(gb_convert_m_00), 1024u);
    EXPECT_EQ(r.get(gb_convert_m_01), 0u);
    EXPECT_EQ(r.get(gb_dg_hcoe), 1024u);
    // The ends of its linearisation curve and of the re-encoding curve.
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_0, 0), 0u);
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_0, 1), VPPFloatToFixed(6, 10, 2.11572f));
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_1, 13), VPPFloatToFixed(10, 6, 1021.032959f));
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_0, 1), 3u);
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_0, 5), 10u);
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_2, 8), 879u);
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_2, 9), 954u);
    // The curves are the blit path's: BT.1886's second linearisation
    // sample is the 9.77511 the blit path's code 4 begins with, and the
    // re-encoding curve's fourth sample the 7 of the blit path's code 2.
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_0, 2), VPPFloatToFixed(7, 9, 9.77514f));
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_0, 2), VPPFloatToFixed(7, 9, vppDegammaTable(4)[1]));
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_0, 4), 7u);

    // PQ content onto standard 2: the linearisation gain 1024 / 100.
    p.srcTransfer = 4;
    p.dstTransfer = 2;
    run(p, true);
    EXPECT_EQ(r.get(gb_dg_hcoe), 10485u);
    EXPECT_EQ(r.get(gb_dg_lcoe), 0u);
    EXPECT_EQ(r.get(gb_yuv2rgb_mode), 2u);  // BT.2020 primaries
    EXPECT_EQ(p.yuv2rgbMode, 2u);
    EXPECT_EQ(r.get(gb_convert_m_00), 1024u);  // standard 2 is no BT.709 display

    // BT.2020 to BT.709: the gamut product.
    p.dstTransfer = 1;
    run(p, true);
    const float m00 = std::fma(-0.4986f, 0.0f, std::fma(-1.5372f, 0.2627f, 3.2406f * 0.636958f));
    EXPECT_EQ(r.get(gb_convert_m_00), uint32_t(VPPFloatToFixed(3, 10, m00) & 0x3FFF));
    EXPECT_EQ(r.get(gb_dg_hcoe), 1024u);

    // HLG both ways with a peak of 1000: exponents 0.2 and 1 / 1.2.
    p.srcTransfer = 5;
    p.dstTransfer = 5;
    run(p, true);
    EXPECT_EQ(r.get(gb_hlg_en), 3u);
    EXPECT_EQ(r.get(gb_hlg_bcoef), 0u);
    EXPECT_EQ(r.get(gb_hlg_invacoef), 1024u);
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_hlg_tbl_0, 0), 0u);
    const float last = std::pow(895.894531f / 1024.0f, 1.2f - 1.0f) * 1024.0f;
    EXPECT_EQ(r.get(gb_hlg_tbl_22), VPPFloatToFixed(10, 6, last));
    const float inv = std::pow(1.466797f / 1024.0f, 1.0f / 1.2f) * 1024.0f;
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_hlg_invtbl_0, 12), VPPFloatToFixed(10, 6, inv));
}

TEST_F(VatCcm, LaterFramesTakeTheMeasuredLuminance) {
    VATStageParams p{};
    p.srcTransfer = 4;
    p.dstTransfer = 2;
    measured(400, 2);
    run(p, false);
    EXPECT_EQ(r.get(gb_dg_hcoe), uint32_t(VPPFloatToFixed(10, 10, 1024.0f / 400.0f)));
    EXPECT_EQ(r.get(gb_dg_lcoe), uint32_t(VPPFloatToFixed(10, 10, 2.0f / 1024.0f * 10000.0f)));
    // With metadata, or on the first frame, the fixed range holds.
    p.metadataMode = 1;
    run(p, false);
    EXPECT_EQ(r.get(gb_dg_hcoe), 10485u);
    EXPECT_EQ(r.get(gb_metadata_en), 1u);
    // A buffer that cannot be read: no luminance, the gain saturates.
    p.metadataMode = 0;
    MM_ALLOCATION_V7Q none{};
    run(p, false, &none);
    EXPECT_EQ(r.get(gb_dg_hcoe), 0xFFFFFu);
    EXPECT_EQ(r.get(gb_dg_lcoe), 0u);
    p.srcTransfer = 5;
    run(p, false, &none);
    EXPECT_EQ(r.get(gb_hlg_bcoef), 0u);  // 0 / 0
}

TEST_F(VatCcm, StandardsWithoutCurvesLeaveTheTablesEmpty) {
    // Colour standards above 5 have no curves: the tables stay 0 instead
    // of being read from past the five curves.
    VATStageParams p{};
    p.srcTransfer = 200;
    p.dstTransfer = 9;
    EXPECT_EQ(run(p, true), 1u);
    EXPECT_EQ(r.get(gb_ccm_en), 1u);
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(r.GetVPPRegTableEntry(gb_dg_tbl_0, k), 0u);
        EXPECT_EQ(r.GetVPPRegTableEntry(gb_g_tbl_1, k), 0u);
    }
    EXPECT_EQ(r.get(gb_1886_en), 0u);
}

TEST(VatHdr, ToneMapperFromTheDestination) {
    Vpp_Global_regs r{};
    r.set(gb_scl_dst_width, 1920);
    r.set(gb_scl_dst_height, 1080);
    r.set(gb_src_fmt, kNv12);
    VATStageParams p{};
    VAT_VPP_SetHDR(&r, &p, 0, 1920, 1080, 0, nullptr);
    EXPECT_EQ(r.get(gb_hdr_en), 0u);
    EXPECT_EQ(r.get(gb_hdr_shft), 0u);  // off: nothing more

    p.hdrCurveEnable = 1;  // the curve alone programs the whole mapper
    VAT_VPP_SetHDR(&r, &p, 0, 1920, 1080, 1, nullptr);
    EXPECT_EQ(r.get(gb_hdr_curve_en), 1u);
    EXPECT_EQ(r.get(gb_hdr_pixcntforstat), 1920u * 1080 - 1);
    EXPECT_EQ(r.get(gb_hdr_shft), 9u);
    EXPECT_EQ(r.get(gb_hdr_pixlowratio), 632u);
    EXPECT_EQ(r.get(gb_hdr_blackratio), 6075u);
    EXPECT_EQ(r.get(gb_hdr_pixhiratio), (129600u * 3) >> 10);
    EXPECT_EQ(r.get(gb_hdr_sc_en), 1u);
    EXPECT_EQ(r.get(gb_hdr_meanchangeth), ((1920u * 1080 * 40) >> 8 >> 2) >> 1);
    EXPECT_EQ(r.get(gb_hdr_cliplmt), 1u);
    EXPECT_EQ(r.get(gb_hdr_yluthi_01), 15u);
    EXPECT_EQ(r.get(gb_hdr_yluthi_02), 41u);
    EXPECT_EQ(r.get(gb_hdr_yluthi_1f), 1023u);
    EXPECT_EQ(r.get(gb_hdr_ylutlow_01), 34u);

    // The other curve set; a 16 x 16 destination is too small for scene
    // changes.
    r.set(gb_scl_dst_width, 16);
    r.set(gb_scl_dst_height, 16);
    VAT_VPP_SetHDR(&r, &p, 1, 16, 16, 0, nullptr);
    EXPECT_EQ(r.get(gb_hdr_sc_en), 0u);
    EXPECT_EQ(r.get(gb_hdr_yluthi_02), 97u);
    EXPECT_EQ(r.get(gb_hdr_ylutlow_1e), 981u);
    EXPECT_EQ(r.get(gb_hdr_maxfmean), 64u);
}

TEST(VatColourAdjust, TintGridAndCurves) {
    Vpp_Global_regs r{};
    VATStageParams p{};
    p.tintEnable = 1;
    EXPECT_EQ(VAT_VPP_SetColorAdjust(&r, &p), 1u);
    EXPECT_EQ(r.get(gb_tint_hoffset), 28u);
    p.customTintOffset = 1;
    p.tintHue = 90.0f;
    VAT_VPP_SetColorAdjust(&r, &p);
    EXPECT_EQ(r.get(gb_tint_hoffset), 256u);

    // Colour management with six gains of 0.3, and the same grid from
    // custom gains that say so.
    p.cmLutEnable = 1;
    VAT_VPP_SetColorAdjust(&r, &p);
    float v[81];
    const float gains[6] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    BuildCmLutGrid(gains, v);
    auto word = [](float x) { return x >= 0 ? uint32_t(x * 1024.0f) : (0u - uint32_t(-x * 1024.0f)) & 0x7FF; };
    for (int32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(r.GetVPPRegTableEntry(gb_cmlut0, i), word(v[i])) << i;
        ASSERT_EQ(r.GetVPPRegTableEntry(gb_cmlut1, i), word(v[i + 41])) << i;
    }
    EXPECT_EQ(r.GetVPPRegTableEntry(gb_cmlut0, 40), VPPFloatToFixed(1, 10, v[40]) & 0x7FF);
    // Gains that push the grid past 2 give the largest word.
    p.customHueGains = 1;
    for (float& g : p.hueGains) g = 9.0f;
    VAT_VPP_SetColorAdjust(&r, &p);
    const float big[6] = {9, 9, 9, 9, 9, 9};
    BuildCmLutGrid(big, v);
    for (int32_t i = 0; i < 40; ++i)
        if (v[i] >= 2.0f) {
            EXPECT_EQ(r.GetVPPRegTableEntry(gb_cmlut0, i), 2047u) << i;
        }

    EXPECT_EQ(r.get(gb_hrange_rh), 1023u);
    EXPECT_EQ(r.get(gb_sadj_inc00), 1895u);
    EXPECT_EQ(r.get(gb_sadj_inc0a), 64u);
    EXPECT_EQ(r.get(gb_sadj_inc13), 5u);
    EXPECT_EQ(r.get(gb_sadj_inc14), 0u);
}

TEST(VatDiDefaults, SceneChangeBandAndThreshold) {
    struct Case {
        const char* what;
        uint32_t height, left, right, top, bottom, dsx, dsy;
        uint32_t bandTop, bandBottom, threshold;
    };
    const Case cases[] = {
        {"whole 1080p clip", 1080, 0, 1919, 0, 1079, 0, 0, 270, 811, 542u * 1920 * 138 / 512},
        {"clip above the band", 1080, 0, 99, 0, 99, 0, 0, 270, 811, 100u * 100 * 138 / 512},
        {"pre-downscaled by 2", 1080, 0, 1919, 0, 1079, 1, 1, 135, 405, 271u * 960 * 138 / 512},
        // 8,192 x 8,192 passes what 32 bits carry: held at the field's top
        {"largest clip", 8192, 0, 8191, 0, 8191, 0, 0, 2048, 6145 & 0xFFF, 0x7FFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vpp_Global_regs r{};
        r.set(gb_cl_left, c.left);
        r.set(gb_cl_right, c.right);
        r.set(gb_cl_top, c.top);
        r.set(gb_cl_bottom, c.bottom);
        r.set(gb_ds_24_x, c.dsx);
        r.set(gb_ds_24_y, c.dsy);
        EXPECT_EQ(VAT_VPP_SetDIDefaults(&r, c.height, nullptr), 0u);
        EXPECT_EQ(r.get(gb_scene_change_top), c.bandTop);
        EXPECT_EQ(r.get(gb_scene_change_bottom), c.bandBottom);
        EXPECT_EQ(r.get(gb_scene_change_th), c.threshold);
        EXPECT_EQ(r.get(gb_md_th), 6000u);
        EXPECT_EQ(r.get(gb_di_scroll_th), 64000u);
        EXPECT_EQ(r.get(gb_2v2_frame_cnt_th), 100u);
    }
}

}  // namespace
