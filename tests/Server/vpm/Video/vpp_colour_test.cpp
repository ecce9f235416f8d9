// The colour path of a VPP pass on hand-built images: colour classes of
// formats and requested colour spaces, the converter records and colour
// management each class pair selects, the YUV adjustment as fixed point,
// and the colour-management block's matrices and curve switches.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_colour.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hw_format_table.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::debugPrinted;

class VppColour : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

struct Pass {
    Vpp_Global_regs regs{};
    VPP_INTERNAL in{};
    VPP_BLT_INFO info{};
    Pass(uint32_t cs, uint32_t cd, uint32_t ts = 2, uint32_t td = 2, bool sr = false) {
        in.srcColorClass = cs;
        in.dstColorClass = cd;
        in.srcTransfer = ts;
        in.dstTransfer = td;
        info.srEnable = sr;
        info.internal = &in;
    }
};

// The 13-bit coefficient and 20-bit offset fields of a converter, signed.
int32_t s13(uint32_t v) { return int32_t(v << 19) >> 19; }
int32_t s20(uint32_t v) { return int32_t(v << 12) >> 12; }

struct Record {
    int32_t m00, m11, m22, off0, off1;
};
Record front(const Vpp_Global_regs& r) {
    return {s13(r.get(gb_cscf_m_00)), s13(r.get(gb_cscf_m_11)), s13(r.get(gb_cscf_m_22)), s20(r.get(gb_cscf_off_00)),
            s20(r.get(gb_cscf_off_01))};
}
Record back(const Vpp_Global_regs& r) {
    return {s13(r.get(gb_cscb_m_00)), s13(r.get(gb_cscb_m_11)), s13(r.get(gb_cscb_m_22)), s20(r.get(gb_cscb_off_00)),
            s20(r.get(gb_cscb_off_01))};
}

TEST_F(VppColour, ClassesOfFormatsAndColourSpaces) {
    struct Case {
        uint32_t format;
        int32_t space, transfer;
        uint32_t status, colorClass, outTransfer;
    };
    const Case cases[] = {
        {HSF_B8G8R8A8_UNORM, 0, 0, 0, 1, 2},  // RGB full range; transfer 0 counts as 2
        {HSF_R8G8B8X8_UNORM, 4, 3, 0, 4, 3},  // limited-range RGB
        {HSF_R8G8B8A8_UNORM, 9, 5, 0, 1, 5},  // 8-bit RGB has no BT.2020 class
        {HSF_R10G10B10A2_UNORM, 9, 5, 0, 9, 5},
        {HSF_B10G10R10A2_UNORM, 10, 6, 0, 10, 6},
        {HSF_R10G10B10A2_UNORM, 4, 4, 0, 4, 4},
        {HSF_R10G10B10A2_UNORM, 3, 2, 0, 1, 2},
        {HSF_NV12, 0, 0, 0, 2, 2},  // YUV BT.709 limited by default
        {HSF_NV12, 3, 0, 0, 3, 2},
        {HSF_YUYV, 5, 0, 0, 6, 2},
        {HSF_UYVY, 6, 0, 0, 6, 2},
        {HSF_AYUV_VIDEO, 7, 0, 0, 7, 2},
        {HSF_R8G8_B8G8_UNORM, 11, 0, 0, 2, 2},
        {HSF_G8R8_G8B8_UNORM, 3, 0, 0, 3, 2},
        {HSF_P010, 11, 6, 0, 11, 6},
        {HSF_P010, 3, 0, 0, 2, 2},
        {HSF_UYVA1010102_VIDEO, 11, 0, 0, 11, 2},
    };
    for (const Case& c : cases) {
        uint32_t colorClass = 99, transfer = 99;
        EXPECT_EQ(CalcCCSpace(c.format, c.space, c.transfer, &colorClass, &transfer), c.status) << c.format;
        EXPECT_EQ(colorClass, c.colorClass) << c.format << " space " << c.space;
        EXPECT_EQ(transfer, c.outTransfer) << c.format;
    }
    uint32_t colorClass = 99, transfer = 99;
    const std::string out = debugPrinted(
        [&] { EXPECT_EQ(CalcCCSpace(HSF_R16G16B16A16_FLOAT, 0, 0, &colorClass, &transfer), VPP_ERR_FAILED); });
    EXPECT_EQ(out,
              ":VPP:e:CalcCCSpace: VPP could not support format: " + std::to_string(HSF_R16G16B16A16_FLOAT) + ".\n");
    EXPECT_EQ(colorClass, 99u) << "nothing written";
}

TEST_F(VppColour, ConvertersAndColourManagementOfClassPairs) {
    struct Case {
        uint32_t cs, cd, ts, td;
        bool sr;
        int front, back;  // records, -1 off
        uint32_t cmIn, cmOut;
        bool srAfter;
    };
    const Case cases[] = {
        {2, 1, 2, 2, false, -1, 23, 0, 0, false},   // NV12 to RGB: back record 23 only
        {1, 1, 2, 2, true, 2, 20, 0, 0, true},      // RGB to RGB with SR: through YUV and back
        {2, 9, 2, 2, false, 12, -1, 3, 9, false},   // BT.709 YUV to BT.2020 RGB
        {1, 2, 2, 2, false, -1, 0, 0, 0, false},    // RGB to YUV
        {4, 1, 2, 2, false, 3, -1, 0, 0, false},    // limited to full range RGB
        {11, 1, 2, 2, true, 5, -1, 9, 1, false},    // a BT.2020 source turns SR off
        {10, 11, 2, 2, false, 4, -1, 0, 0, false},  // within the wide gamut: no management
        {1, 3, 2, 5, false, 2, 2, 3, 1, false},     // transfer codes differ: through management
        {4, 1, 2, 4, false, 3, -1, 1, 1, false},    //
        {4, 1, 2, 4, true, 10, -1, 3, 1, true},     // the same with SR
        {9, 9, 5, 6, false, -1, -1, 9, 9, false},   // HDR to HDR curve
        {1, 4, 2, 2, true, 2, 27, 0, 0, true},      //
    };
    for (const Case& c : cases) {
        Pass p(c.cs, c.cd, c.ts, c.td, c.sr);
        const std::string what = std::to_string(c.cs) + " -> " + std::to_string(c.cd) + " transfer " +
                                 std::to_string(c.ts) + "/" + std::to_string(c.td) + (c.sr ? " SR" : "");
        p.regs.set(gb_en_sr, 1);
        EXPECT_EQ(SetVPPCSC(&p.regs, &p.info), 0u) << what;
        EXPECT_EQ(p.regs.get(gb_cscf_en), c.front >= 0 ? 1u : 0u) << what;
        EXPECT_EQ(p.regs.get(gb_cscb_en), c.back >= 0 ? 1u : 0u) << what;
        EXPECT_EQ(p.in.colorManage, c.cmIn != 0) << what;
        EXPECT_EQ(p.in.cmInClass, c.cmIn) << what;
        EXPECT_EQ(p.in.cmOutClass, c.cmOut) << what;
        EXPECT_EQ(p.info.srEnable != 0, c.srAfter) << what;
        EXPECT_EQ(p.regs.get(gb_en_sr), c.srAfter ? 1u : 0u) << what;
        EXPECT_EQ(p.regs.get(gb_cscf_round), 1u) << what;
        EXPECT_EQ(p.regs.get(gb_cscb_round), 1u) << what;
    }
    // Record contents as written: diagonal and first two offsets.
    struct RecordCase {
        uint32_t cs, cd;
        bool sr;
        bool isFront;
        Record expected;
    };
    const RecordCase records[] = {
        {2, 1, false, false, {1191, -218, 0, -254083, 78839}},    // record 23
        {1, 1, true, true, {263, -297, -72, 16384, 131072}},      // record 2
        {1, 1, true, false, {1191, -400, 0, -228261, 138739}},    // record 20
        {2, 9, false, true, {1024, 1013, 1006, -38142, 15833}},   // record 12
        {4, 1, false, true, {1192, 1192, 1192, -19077, -19077}},  // record 3
    };
    for (const RecordCase& r : records) {
        Pass p(r.cs, r.cd, 2, 2, r.sr);
        SetVPPCSC(&p.regs, &p.info);
        const Record got = r.isFront ? front(p.regs) : back(p.regs);
        const std::string what = std::to_string(r.cs) + " -> " + std::to_string(r.cd);
        EXPECT_EQ(got.m00, r.expected.m00) << what;
        EXPECT_EQ(got.m11, r.expected.m11) << what;
        EXPECT_EQ(got.m22, r.expected.m22) << what;
        EXPECT_EQ(got.off0, r.expected.off0) << what;
        EXPECT_EQ(got.off1, r.expected.off1) << what;
    }
}

TEST_F(VppColour, EqualClassesLeaveTheConvertersAndRangesFollowTheDestination) {
    Pass same(2, 2);
    same.regs.set(gb_cscf_en, 1);  // whatever an earlier stage left
    EXPECT_EQ(SetVPPCSC(&same.regs, &same.info), 0u);
    EXPECT_EQ(same.regs.get(gb_cscf_en), 1u) << "untouched";
    EXPECT_EQ(same.regs.get(gb_mob_range_min), 0u) << "the stage ended before the ranges";
    EXPECT_EQ(same.in.colorManage, 0);

    struct Case {
        uint32_t cd, min, maxRy, maxGbUv;
    };
    const Case cases[] = {{2, 1, 2, 1},  {3, 1, 2, 1}, {11, 1, 2, 1}, {4, 1, 2, 2},
                          {10, 1, 2, 2}, {1, 0, 0, 0}, {9, 0, 0, 0}};
    for (const Case& c : cases) {
        Pass p(c.cd == 1 ? 2 : 1, c.cd);
        SetVPPCSC(&p.regs, &p.info);
        EXPECT_EQ(p.regs.get(gb_mob_range_min), c.min) << c.cd;
        EXPECT_EQ(p.regs.get(gb_mob_range_maxry), c.maxRy) << c.cd;
        EXPECT_EQ(p.regs.get(gb_mob_range_maxgbuv), c.maxGbUv) << c.cd;
    }
}

TEST_F(VppColour, YuvAdjustAsFixedPoint) {
    struct Case {
        float brightness, hue, saturation, contrast;
        uint32_t yA0, yB0, uvA0, uvA1, uB0, vB0;
    };
    const Case cases[] = {
        // neutral: exactly the values of no adjustment
        {0, 0, 1, 1, 0x100, 0, 0x400, 0, 0, 0},
        // saturation 2: uv gain 2.0, u offset -512 in 14 bits
        {0, 0, 2, 1, 0x100, 0, 2048, 0, 14336, 14336},
        // contrast 10, saturation 10: k capped at 15, offsets saturate
        {0, 0, 10, 10, 0xA00, 0x3700, 15360, 0, 8192, 8192},
        // brightness 16, contrast 0.5: y offset 16 + 32 = 48 (x4)
        {16, 0, 1, 0.5f, 0x80, 192, 512, 0, 1024, 1024},
        // hue 90 degrees: the u gain moves to the cross term (sin 1.0 as a
        // float), the v offset to 512 + 512
        {0, 90, 1, 1, 0x100, 0, 0, 1024, 0, 4096},
    };
    for (const Case& c : cases) {
        Pass p(2, 2);
        p.info.yuvAdjust = {1, c.brightness, c.hue, c.saturation, c.contrast};
        EXPECT_EQ(SetVPPCSC(&p.regs, &p.info), 0u);
        const std::string what = "b " + std::to_string(c.brightness) + " h " + std::to_string(c.hue) + " s " +
                                 std::to_string(c.saturation) + " c " + std::to_string(c.contrast);
        EXPECT_EQ(p.regs.get(gb_hslc_y_a0), c.yA0) << what;
        EXPECT_EQ(p.regs.get(gb_hslc_y_b0), c.yB0) << what;
        EXPECT_EQ(p.regs.get(gb_hslc_uv_a0), c.uvA0) << what;
        EXPECT_EQ(p.regs.get(gb_hslc_uv_a1), c.uvA1) << what;
        EXPECT_EQ(p.regs.get(gb_hslc_u_b0), c.uB0) << what;
        EXPECT_EQ(p.regs.get(gb_hslc_v_b0), c.vB0) << what;
    }
    Pass off(2, 2);
    SetVPPCSC(&off.regs, &off.info);
    EXPECT_EQ(off.regs.get(gb_hslc_y_a0), 0x100u);
    EXPECT_EQ(off.regs.get(gb_hslc_uv_a0), 0x400u);
}

TEST_F(VppColour, ColourManagementBlock) {
    struct Case {
        uint32_t ci, co, ts, td;
        uint32_t status;
        int32_t m00, m01, m22;  // gamut matrix, signed
        uint32_t yuv2rgb, hcoe, en1886, acoef1886, invacoef1886, hlg, hlgA, hlgInvA;
    };
    const Case cases[] = {
        {3, 9, 2, 2, 0, 642, 337, 917, 1, 1024, 0, 0, 0, 0, 0, 0},      // BT.709 to BT.2020
        {9, 1, 2, 2, 0, 1700, -601, 1145, 0, 1024, 0, 0, 0, 0, 0, 0},   // BT.2020 to BT.709
        {3, 1, 2, 5, 0, 1024, 0, 1024, 1, 10, 0, 0, 0, 0, 0, 0},        // SDR to PQ: scale 0.01
        {1, 1, 4, 6, 0, 1024, 0, 1024, 0, 102, 3, 62, 1048, 0, 0, 0},   // BT.1886 source
        {9, 9, 6, 5, 0, 1024, 0, 1024, 0, 102, 0, 0, 0, 3, 64, 1024},   // HLG source
        {9, 9, 5, 6, 0, 1024, 0, 1024, 0, 10240, 0, 0, 0, 0, 0, 0},     // PQ to HLG: scale 10
        {3, 1, 2, 2, VPP_ERR_FAILED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // nothing to manage
    };
    for (const Case& c : cases) {
        Pass p(1, 1, c.ts, c.td);
        p.in.cmInClass = c.ci;
        p.in.cmOutClass = c.co;
        const std::string what = std::to_string(c.ci) + " -> " + std::to_string(c.co) + " transfer " +
                                 std::to_string(c.ts) + "/" + std::to_string(c.td);
        EXPECT_EQ(SetVPPCCM(&p.regs, &p.info), c.status) << what;
        if (c.status) {
            const Vpp_Global_regs empty{};
            for (uint32_t i = 0; i < VPP_REG_COUNT; ++i) EXPECT_EQ(p.regs.reg[i], empty.reg[i]) << what << " " << i;
            continue;
        }
        auto s14 = [](uint32_t v) { return int32_t(v << 18) >> 18; };
        EXPECT_EQ(s14(p.regs.get(gb_convert_m_00)), c.m00) << what;
        EXPECT_EQ(s14(p.regs.get(gb_convert_m_01)), c.m01) << what;
        EXPECT_EQ(s14(p.regs.get(gb_convert_m_22)), c.m22) << what;
        EXPECT_EQ(p.regs.get(gb_ccm_en), 1u) << what;
        EXPECT_EQ(p.regs.get(gb_yuv2rgb_en), c.yuv2rgb) << what;
        EXPECT_EQ(p.regs.get(gb_dg_hcoe), c.hcoe) << what;
        EXPECT_EQ(p.regs.get(gb_1886_en), c.en1886) << what;
        EXPECT_EQ(p.regs.get(gb_1886_acoef), c.acoef1886) << what;
        EXPECT_EQ(p.regs.get(gb_1886_invacoef), c.invacoef1886) << what;
        EXPECT_EQ(p.regs.get(gb_hlg_en), c.hlg) << what;
        EXPECT_EQ(p.regs.get(gb_hlg_acoef), c.hlgA) << what;
        EXPECT_EQ(p.regs.get(gb_hlg_invacoef), c.hlgInvA) << what;
    }
}

// The curve tables of the block: degamma entries (two 16-bit halves per
// register, the first entry with 10 fraction bits, the next three with 9,
// the rest with 6), gamma entries (three 10-bit fields per register) and
// the hybrid log-gamma tables of an HLG source.
TEST_F(VppColour, TransferTablesOfTheBlock) {
    struct Entry {
        RegFieldId field;
        int32_t index;
        uint64_t value;
        const char* what;
    };
    struct Case {
        uint32_t ts, td;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {2,
         5,  // SDR (a 2.2 power) shown on PQ
         {{gb_dg_tbl_0, 0, 0, "degamma entry 0"},
          {gb_dg_tbl_0, 1, 3626, "3.541563 (the engine's first value) with 10 fraction bits"},
          {gb_dg_tbl_0, 2, 7374, "14.4036 with 9"},
          {gb_dg_tbl_0, 5, 5821, "90.9576 with 6"},
          {gb_dg_tbl_1, 13, 65361, "entry 29: 1021.279907, the engine's last value"},
          {gb_g_tbl_0, 1, 30, "PQ gamma entries 1 and 2: 30, 46"},
          {gb_g_tbl_0, 2, 46, "PQ gamma entry 2"},
          {gb_g_tbl_1, 0, 322, "entry 16"},
          {gb_g_tbl_2, 8, 988, "entry 40"},
          {gb_g_tbl_2, 9, 1007, "entry 41"},
          {gb_hlg_tbl_0, 1, 0, "no HLG table"}}},
        {5,
         2,  // PQ shown on SDR: its own degamma table, clipped at white
         {{gb_dg_tbl_0, 1, 1697, "1.65736: PQ light, 100 cd/m2 as white"},
          {gb_dg_tbl_0, 8, 65535, "white (1024, saturated) from entry 8"},
          {gb_g_tbl_2, 8, 879, "2.2 gamma entries 40 and 41: 879, 954"},
          {gb_g_tbl_2, 9, 954, "entry 41"}}},
        {6,
         2,  // HLG shown on SDR: the rebuilt degamma table and both HLG tables
         {{gb_dg_tbl_0, 1, 14164, "HLG entry 1 (1.976107) x 7"},
          {gb_dg_tbl_0, 9, 46400, "725"},
          {gb_dg_tbl_0, 10, 48320, "755"},
          {gb_dg_tbl_0, 15, 57024, "891"},
          {gb_dg_tbl_1, 5, 62720, "entry 21: 980"},
          {gb_dg_tbl_1, 13, 65535, "entry 29: 1024, saturated"},
          {gb_hlg_tbl_0, 0, 0, "HLG entry 0"},
          {gb_hlg_tbl_0, 1, 4705, "pow(2 / 1024 / 1024, 0.2) x 1024"},
          {gb_hlg_tbl_0, 2, 5651, "first sample"},
          {gb_hlg_tbl_0, 5, 8649, "the fourth sample, 0.041016 of the engine's abscissa"},
          {gb_hlg_tbl_22, 0, 63807, "entry 34: the 33rd sample, 895.895"},
          {gb_hlg_invtbl_0, 1, 1, "inverse entry 1"},
          {gb_hlg_invtbl_22, 0, 58628, "inverse entry 34"}}},
    };
    for (const Case& c : cases) {
        Pass p(1, 1, c.ts, c.td);
        p.in.cmInClass = p.in.cmOutClass = 1;
        ASSERT_EQ(SetVPPCCM(&p.regs, &p.info), 0u);
        for (const Entry& e : c.entries)
            EXPECT_EQ(p.regs.GetVPPRegTableEntry(e.field, e.index), e.value)
                << "transfer " << c.ts << " to " << c.td << ": " << e.what;
    }
}

}  // namespace
