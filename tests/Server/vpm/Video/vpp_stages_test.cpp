// The surface, line-buffer default, range-map, fill, blend, deinterlace and
// limit stages of a VPP pass on hand-built surfaces: the register words or
// fields each writes.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/server/server_v7q.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::Blit;
using vpptest::debugPrinted;
using vpptest::Surface;

class VppStages : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

void expectImage(const Vpp_Global_regs& regs, const Vpp_Global_regs& expected, const char* what) {
    for (uint32_t i = 0; i < VPP_REG_COUNT; ++i)
        EXPECT_EQ(regs.reg[i], expected.reg[i]) << what << ": register " << i << " (byte " << 4 * i << ")";
}

TEST_F(VppStages, SourceGeometry) {
    struct Case {
        uint32_t format;
        bool tiled;
        uint32_t width, height;
        int32_t rotation;
        bool separateFields;
        uint32_t srcWidth, srcHeight, code;
    };
    const Case cases[] = {
        {HSF_NV12, false, 1366, 767, 1, false, 1376, 768, 7},            // linear: 32 columns, even rows
        {HSF_NV12, true, 1920, 1080, 1, true, 1920, 1088, 7},            // two field surfaces: 32-row groups
        {HSF_NV12, true, 1920, 1090, 1, true, 1920, 1120, 7},            // (1090 + 30) down to 32
        {HSF_NV12, true, 1920, 1090, 1, false, 1920, 1104, 7},           // whole 16-row tiles
        {HSF_P010, true, 1918, 1080, 3, false, 1920, 1088, 14},          // a half turn reads whole 32-column groups
        {HSF_P010, false, 1918, 1081, 1, false, 1920, 1082, 14},         //
        {HSF_YUYV, true, 720, 482, 2, false, 720, 488, 5},               // tiled, quarter turn: 8-row groups
        {HSF_YUYV, true, 720, 482, 1, false, 720, 482, 5},               //
        {HSF_UYVY, true, 722, 482, 4, false, 736, 482, 6},               // three-quarter turn: 32 columns
        {HSF_B8G8R8A8_UNORM, false, 1366, 767, 1, false, 1376, 767, 3},  // RGB rows as they are
        {HSF_B8G8R8A8_UNORM, true, 1366, 767, 3, false, 1376, 768, 3},   //
        {HSF_R10G10B10A2_UNORM, true, 100, 50, 1, false, 100, 50, 11},   //
    };
    for (const Case& c : cases) {
        Surface src(c.format, c.width, c.height, c.tiled, false, 4096);
        Surface dst(HSF_B8G8R8A8_UNORM, 1920, 1088);
        Blit b(src, dst);
        b.in.rotation = c.rotation;
        b.info.separateFields = c.separateFields;
        Vpp_Global_regs regs{};
        ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);
        const std::string what = std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " rotation " + std::to_string(c.rotation);
        EXPECT_EQ(regs.get(gb_src_width), c.srcWidth) << what;
        EXPECT_EQ(regs.get(gb_src_height), c.srcHeight) << what;
        EXPECT_EQ(regs.get(gb_src_fmt), c.code) << what;
        EXPECT_EQ(regs.get(gb_src_tile), c.tiled ? 1u : 0u) << what;
        EXPECT_EQ(regs.get(gb_src_pitch), 128u) << what;  // 4096 bytes in 32-byte units
        EXPECT_EQ(regs.get(gb_src_en_alpha), VPPFormatHasAlpha(c.format) ? 1u : 0u) << what;
    }
}

TEST_F(VppStages, DestinationGeometry) {
    struct Case {
        uint32_t format;
        bool tiled;
        uint64_t flags;
        uint32_t height;
        uint32_t code, surfaceHeight;
    };
    const Case cases[] = {
        {HSF_NV12, true, 0, 1080, 7, 1088},                  // tiled 4:2:0: whole 16-row tiles
        {HSF_NV12, true, VPP_NV12_VU_ORDER, 1080, 8, 1088},  // chroma pairs V first
        {HSF_P010, true, 0, 1080, 14, 1088},                 //
        {HSF_NV12, false, 0, 1080, 7, 1080},                 // linear: as it is
        {HSF_YUYV, true, 0, 1080, 5, 1080},                  // other tiled formats: as they are
        {HSF_B8G8R8X8_UNORM, true, 0, 1080, 3, 1080},        //
        {HSF_UYVA1010102_VIDEO, false, 0, 1081, 12, 1081},   //
        {HSF_AYUV_VIDEO, true, 0, 1081, 4, 1081},            //
    };
    for (const Case& c : cases) {
        Surface src(HSF_NV12, 1920, 1080);
        Surface dst(c.format, 1920, c.height, c.tiled, false, 7680);
        dst.r.Flags |= c.flags;
        Blit b(src, dst);
        b.setDstRect(100, 60, 1380, 780);
        Vpp_Global_regs regs{};
        ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);
        const std::string what = std::to_string(c.format) + (c.tiled ? " tiled" : " linear");
        EXPECT_EQ(regs.get(gb_scl_dst_fmt), c.code) << what;
        EXPECT_EQ(regs.get(gb_dst_tile), c.tiled ? 1u : 0u) << what;
        EXPECT_EQ(regs.get(gb_scl_dst_sf_height), c.surfaceHeight) << what;
        EXPECT_EQ(regs.get(gb_dst_sf_width), 1920u) << what;
        EXPECT_EQ(regs.get(gb_scl_dst_pitch), 240u) << what;   // 7680 bytes
        EXPECT_EQ(regs.get(gb_scl_dst_width), 1280u) << what;  // of the rectangle
        EXPECT_EQ(regs.get(gb_scl_dst_height), 720u) << what;
        EXPECT_EQ(regs.get(gb_scl_dst_clipx), 100u) << what;
        EXPECT_EQ(regs.get(gb_scl_dst_clipy), 60u) << what;
        EXPECT_EQ(regs.get(gb_dst_end), 1380u) << what;
    }
}

// Every surface role of a deinterlacing pass over two field surfaces into
// a compressed destination and a second destination: the whole image.
TEST_F(VppStages, SurfacesOfEveryRole) {
    Surface src(HSF_NV12, 1920, 1080, true, true, 2048);
    Surface srcBot(HSF_NV12, 1920, 1080, true, true, 2048);
    Surface oth(HSF_NV12, 1920, 1080, true, true, 2048), othBot(HSF_NV12, 1920, 1080, true, true, 2048);
    Surface ref(HSF_NV12, 1920, 1080, true, true, 2048), refBot(HSF_NV12, 1920, 1080, true, true, 2048);
    Surface dst(HSF_YUYV, 1920, 1080, true, true, 3840), dst2(HSF_YUYV, 1920, 1080, true, true, 3840);
    src.setAddress(1, 0x12'3456'7800);  // the source is subresource 1
    src.alloc[1].BLSlotIndex = 0x3ABCD;
    oth.setAddress(0, 0x20'0000'0000);
    oth.alloc[0].BLSlotIndex = 0x11111;
    ref.setAddress(0, 0x30'0000'1000);
    ref.alloc[0].BLSlotIndex = 0x22222;
    dst2.setAddress(0, 0x40'0000'0000);
    dst2.alloc[0].BLSlotIndex = 0x33333;
    dst.setAddress(0, 0x50'0000'0000);
    dst.alloc[0].BLSlotIndex = 0x0FFFF;
    srcBot.setAddress(0, 0x60'0000'0000);
    srcBot.alloc[0].BLSlotIndex = 0x1;
    othBot.setAddress(0, 0x70'0000'0000);
    othBot.alloc[0].BLSlotIndex = 0x3FFFF;
    refBot.setAddress(0, 0x80'0000'0000);
    refBot.alloc[0].BLSlotIndex = 0x2;

    Blit b(src, dst);
    b.info.srcSubResource = 1;
    b.info.srcBotResource = &srcBot.r;
    b.info.dst2Resource = &dst2.r;
    b.info.twoFrameOutput = 1;
    b.info.separateFields = 1;
    b.in.othResource = &oth.r;
    b.in.othBotResource = &othBot.r;
    b.in.refResource = &ref.r;
    b.in.refBotResource = &refBot.r;
    b.in.rotation = 1;
    b.setSrcRect(2, 4, 1918, 1076);
    b.setDstRect(16, 8, 1904, 1064);
    Vpp_Global_regs regs{};
    ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);

    Vpp_Global_regs expected{};
    expected.reg[0] = 0x12345678;   // source base: subresource 1's allocation / 256
    expected.reg[1] = 0x20000000;   // other field
    expected.reg[2] = 0x30000010;   // reference
    expected.reg[4] = 0x40000000;   // second destination (two-frame output)
    expected.reg[5] = 0x50000000;   // scaled destination
    expected.reg[6] = 0x00010010;   // destination clip x 16, y 8
    expected.reg[7] = 1080;         // destination surface height
    expected.reg[8] = 0x60000000;   // bottom fields: source,
    expected.reg[9] = 0x70000000;   //   other field,
    expected.reg[10] = 0x80000000;  //   reference
    expected.reg[14] = 1920;        // source width
    expected.reg[15] = 0x0802205C;  // format 7, tiled, height 1088, pitch 64 x 32 bytes
    expected.reg[16] = 0x21E04205;  // format 5, height 1056, pitch 120 x 32 bytes, compressed
    expected.reg[17] = 1888;        // destination width
    expected.reg[19] = 0x00000800;  // source compressed
    expected.reg[23] = 0x00EFA002;  // clip columns 2 .. 1917
    expected.reg[24] = 0x00866004;  // clip rows 4 .. 1075
    expected.reg[34] = 0x000000FF;  // fixed alpha 255
    expected.reg[59] = 0x00004770;  // destination end 1904, tiled
    expected.reg[60] = 0x001E0200;  // compressor on, destination surface width 1920
    expected.reg[64] = 0x4447ABCD;  // slots: source 0x3ABCD, other field's low 14 bits
    expected.reg[65] = 0xCCE22224;  //   other field's high 4, reference 0x22222, second destination's low 10
    expected.reg[66] = 0x00FFFFCC;  //   second destination's high 8, scaled destination 0x0FFFF
    expected.reg[67] = 0xFFFC0001;  //   bottom source 0x1, bottom other field's low 14
    expected.reg[68] = 0x0000002F;  //   bottom other field's high 4, bottom reference 0x2
    expected.reg[77] = 0x00000001;  // fields in separate surfaces
    expectImage(regs, expected, "every role");
}

TEST_F(VppStages, UncompressedSurfacesTakeNoSlots) {
    Surface src(HSF_B8G8R8A8_UNORM, 640, 480), dst(HSF_NV12, 640, 480), dst2(HSF_NV12, 640, 480, false, true);
    src.shareOneAllocation();
    src.setAddress(0, 0x1234500);
    Blit b(src, dst);
    b.info.srcSubResource = 1;      // shares subresource 0's allocation
    b.info.dst2Resource = &dst2.r;  // without two-frame output: no base, but its slot
    Vpp_Global_regs regs{};
    ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);
    EXPECT_EQ(regs.get(gb_src_sf_base), 0x12345u);
    EXPECT_EQ(regs.get(gb_dst_sf_base), 0u);
    EXPECT_EQ(regs.get(gb_src_compress), 0u);
    EXPECT_EQ(regs.get(gb_scl_dst_compress_en), 0u);
    EXPECT_EQ(regs.get(gb_cpt_en), 0u);
    EXPECT_EQ(regs.get(gb_src_bl_slot_idx), 0u);
    EXPECT_EQ(regs.get(gb_dst_bl_slot_idx), 0u);
    EXPECT_EQ(regs.get(gb_src_en_alpha), 1u);
    EXPECT_EQ(regs.get(gb_top_bot_field_div), 0u);

    Blit none(src, dst);
    none.info.sclDstResource = nullptr;
    EXPECT_EQ(SetVPPSurfaceInfo(&regs, &none.info), 0x80000008u);
}

TEST_F(VppStages, LineBufferDefaults) {
    for (const int32_t mode : {VPP_MODE_NORMAL, VPP_MODE_COPY}) {
        Surface s(HSF_NV12, 64, 64);
        Blit b(s, s);
        b.info.vppMode = mode;
        Vpp_Global_regs regs{};
        SetVPPLineBufferDefaults(&regs, &b.info);
        Vpp_Global_regs expected{};
        // Line-buffer write masks: scaler YUV 1, alpha 3, SR UV 7; bank mode
        // off for a plain copy.
        expected.reg[29] = mode == VPP_MODE_COPY ? 0x001C3040 : 0x011C3040;
        expected.reg[30] = 0x000007CF;  // SR Y write 15, SR alpha write 31
        expected.reg[31] = 0x00030100;  // DI read 0, DI reference read 1, scaler read 3
        expected.reg[32] = 0x0007EFE7;  // scaler YUV read 231, alpha read 239, SR UV read 7
        expected.reg[33] = 0x00019C27;  // SR Y read 39, SR alpha read 103
        expected.reg[61] = 0x00030100;  // arbiter: registers 0, Y diff 1, line buffer 3
        expected.reg[62] = 0x001F0F07;  //   compressor read 7, motion read 15, output 31
        expected.reg[63] = 0x00FF7F3F;  //   motion write 63, HDR read 127, HDR write 255
        expectImage(regs, expected, "line-buffer defaults");
    }
}

TEST_F(VppStages, RangeMapOfDecodedPictures) {
    struct Case {
        const char* what;
        uint32_t srcFormat, othFormat;
        uint32_t srcWord, othWord, refWord;
        uint32_t reg3;
    };
    // Word 0xDA: luma on, luma 5, chroma on, chroma 2 -> source byte 0x5B;
    // 0x0B: chroma on, chroma 3 -> other-field byte 0x70; 0x80: reference
    // luma on.
    const Case cases[] = {
        {"NV12 source, history", HSF_NV12, HSF_NV12, 0xDA, 0x0B, 0x80, 0x0001705B},
        {"P010 source maps YUYV history", HSF_P010, HSF_YUYV, 0xDA, 0x0B, 0, 0x0000705B},
        {"NV12 source, YUYV history", HSF_NV12, HSF_YUYV, 0xDA, 0x0B, 0x80, 0x0000005B},
        {"no word", HSF_NV12, HSF_NV12, 0, 0, 0, 0},
        {"RGB source", HSF_B8G8R8A8_UNORM, HSF_NV12, 0xDA, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, 64, 64), oth(c.othFormat, 64, 64), ref(c.othFormat, 64, 64), dst(HSF_NV12, 64, 64);
        src.setRangeMap(1, c.srcWord);
        oth.setRangeMap(0, c.othWord);
        ref.setRangeMap(1, c.refWord);
        Blit b(src, dst);
        b.info.srcSubResource = 1;
        b.in.othResource = &oth.r;
        b.in.refResource = &ref.r;
        b.in.refSubResource = 1;
        Vpp_Global_regs regs{};
        SetVPPRangeMap(&regs, &b.info);
        Vpp_Global_regs expected{};
        expected.reg[3] = c.reg3;
        expectImage(regs, expected, c.what);
    }
}

TEST_F(VppStages, FillColour) {
    Surface s(HSF_NV12, 64, 64);
    Blit b(s, s);
    Vpp_Global_regs regs{};
    SetVPPFillColor(&regs, &b.info);
    expectImage(regs, Vpp_Global_regs{}, "no fill");
    b.info.fill.mode = 6;  // low two bits: mode 2
    b.info.fill.color = 0x80108010;
    SetVPPFillColor(&regs, &b.info);
    EXPECT_EQ(regs.get(gb_fixcolor_mode), 2u);
    EXPECT_EQ(regs.reg[57], 0x80108010u);
}

TEST_F(VppStages, Blending) {
    struct Case {
        int32_t enable, type, perPixel, dstAlphaMode;
        uint32_t srcFormat, dstFormat;
        // expected fields
        uint32_t en, mode, stream, diu, method, alphaMode;
        bool message;
    };
    const uint32_t A = HSF_B8G8R8A8_UNORM, X = HSF_B8G8R8X8_UNORM, Y = HSF_AYUV_VIDEO, N = HSF_NV12;
    const Case cases[] = {
        {1, 1, 1, 1, A, A, 1, 2, 1, 0, 1, 1, false},  // type 1: source alpha
        {1, 2, 1, 2, A, A, 1, 2, 0, 0, 1, 2, false},  // type 2: destination alpha
        {1, 3, 0, 0, Y, N, 1, 1, 1, 0, 0, 0, false},  // type 3
        {1, 4, 1, 0, N, A, 1, 1, 0, 0, 1, 0, false},  // type 4
        {1, 5, 1, 0, A, N, 1, 0, 0, 1, 0, 0, false},  // type 5: no method bit
        {1, 6, 1, 0, A, N, 1, 1, 0, 1, 0, 0, false},  // type 6: no method bit
        {1, 0, 1, 0, N, N, 1, 0, 0, 0, 1, 0, false},  // type 0: no blend modes, no alpha needed
        {1, 7, 0, 0, N, N, 1, 0, 0, 0, 0, 0, false},  // unknown type: as 0
        {1, 2, 0, 0, A, X, 0, 0, 0, 0, 0, 0, true},   // destination without alpha: off
        {1, 1, 1, 0, X, A, 0, 0, 1, 0, 1, 0, true},   // source without alpha: off, stream mode stays
        {1, 1, 0, 0, N, N, 1, 2, 1, 0, 0, 0, false},  // by the planar alpha: no source alpha needed
        {1, 3, 0, 0, X, N, 1, 1, 1, 0, 0, 0, false},  //
        {1, 5, 1, 0, N, A, 0, 0, 0, 0, 0, 0, true},   //
        {1, 1, 1, 2, A, X, 1, 2, 1, 0, 1, 0, false},  // alpha mode 2 needs a destination alpha
        {0, 1, 1, 1, A, A, 0, 0, 0, 0, 0, 1, false},  // blending off: alpha mode only
        {0, 1, 1, 1, N, A, 0, 0, 0, 0, 0, 0, false},  // mode 1 needs a source alpha
        {0, 3, 1, 7, A, A, 0, 0, 0, 0, 0, 3, false},  // low two bits
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, 64, 64), dst(c.dstFormat, 64, 64);
        Blit b(src, dst);
        b.info.blend = {c.enable, c.perPixel, c.type, c.dstAlphaMode, 0x1C0};
        Vpp_Global_regs regs{};
        uint32_t status = 1;
        const std::string out = debugPrinted([&] { status = SetVPPBld(&regs, &b.info); });
        const std::string what = "type " + std::to_string(c.type) + " " + std::to_string(c.srcFormat) + " over " +
                                 std::to_string(c.dstFormat);
        EXPECT_EQ(status, 0u) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_en), c.en) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_mode), c.mode) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_stream_mode), c.stream) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_diu_mode), c.diu) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_method), c.method) << what;
        EXPECT_EQ(regs.get(gb_mob_dst_alphamode), c.alphaMode) << what;
        EXPECT_EQ(regs.get(gb_mob_blending_rounding), c.enable ? 1u : 0u) << what;
        EXPECT_EQ(regs.get(gb_mob_bldalpha), c.enable ? 0xC0u : 0u) << what;
        EXPECT_EQ(out, c.message
                           ? ":VPP:e:SetVPPBld: Blend mode can't match with the src/dst surface, blend disabled.\n"
                           : "")
            << what;
    }
}

TEST_F(VppStages, DeinterlacerTuningAndSwitches) {
    Surface src(HSF_NV12, 720, 480, true), dst(HSF_YUYV, 720, 480), dst2(HSF_YUYV, 720, 480);
    MM_ALLOCATION_V7Q motion{};
    motion.desc.gpuAddress = 0x2'0000'4000;
    Blit b(src, dst);
    b.info.diEnable = 1;
    b.info.hqvppRequest = 1;
    b.info.fieldOrder = 1;
    b.info.dst2Resource = &dst2.r;
    b.info.twoFrameOutput = 1;
    b.in.diMotionBuffer = &motion;
    b.in.firstFrame = 1;
    b.in.diWarmUp = 1;
    b.in.diContextIndex = 3;
    Vpp_Global_regs regs{};
    ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);
    const Vpp_Global_regs surfaces = regs;
    ASSERT_EQ(SetVPPDI(&regs, &b.info), 0u);

    // The scene-change window is the middle half of the 480 rows; its
    // threshold 242 rows x 720 columns x 138 / 512.
    EXPECT_EQ(regs.get(gb_scene_change_top), 120u);
    EXPECT_EQ(regs.get(gb_scene_change_bottom), 361u);
    EXPECT_EQ(regs.get(gb_scene_change_th), 46963u);
    EXPECT_EQ(regs.get(gb_mtd_col_hist_base), 0x2000040u);
    // Switches: register 103 holds DI, film detect, motion detect, two-frame
    // output, forced LCID, top field first, reset, HQVPP and the context.
    EXPECT_EQ(regs.reg[103], 0x000007DFu);
    EXPECT_EQ(regs.get(gb_reset_hdr), 1u);
    // A few tuning words written out: registers 71, 95 and 101.
    EXPECT_EQ(regs.reg[71], 26u | 8000u << 13);
    EXPECT_EQ(regs.reg[95], 80u | 10u << 8 | 8u << 12 | 2u << 17 | 32u << 21 | 1u << 31);
    EXPECT_EQ(regs.reg[101], 300u | 1500u << 9 | 10u << 20 | 2u << 29);
    // Untouched: the fields of the group without a tuning value, and every
    // register the surface stage wrote keeps its value.
    for (const RegFieldId id : {gb_fd_wait_frame, gb_scenechange_md_mode, gb_di_isfeather_th, gb_di_th, gb_md_th2,
                                gb_md_th2_en, gb_fd_force_di, gb_disable_lcid_blend, gb_single_sel_oth})
        EXPECT_EQ(regs.get(id), 0u) << VPPRegFieldName(id);
    for (uint32_t r = 0; r < 71; ++r) EXPECT_EQ(regs.reg[r], surfaces.reg[r]) << r;
    EXPECT_EQ(regs.get(gb_top_bot_field_div), 0u);

    // Without a second destination, motion buffer, history or HQVPP.
    Blit plain(src, dst);
    plain.info.diEnable = 1;
    Vpp_Global_regs again{};
    SetVPPDI(&again, &plain.info);
    EXPECT_EQ(again.reg[103], 0x00000105u);  // DI, motion detect, HQVPP mode
    EXPECT_EQ(again.get(gb_mtd_col_hist_base), 0u);
}

TEST_F(VppStages, SceneChangeWindowWithPreDownscaleAndClip) {
    struct Case {
        uint32_t height, ds24x, ds24y;
        uint32_t top, bottom, left, right;  // clip, inclusive
        uint32_t windowTop, windowBottom, threshold;
    };
    const Case cases[] = {
        {480, 0, 0, 0, 479, 0, 719, 120, 361, 46963},     // full clip
        {1080, 1, 1, 0, 1079, 0, 1919, 135, 405, 70121},  // by 2: 540 rows, 271 x 960 x 138 / 512
        {480, 0, 0, 0, 99, 0, 99, 120, 361, 2695},        // clip above the window: its 100 rows
        {480, 0, 0, 200, 479, 10, 109, 120, 361, 4366},   // rows 200 .. 361 of 100 columns
    };
    for (const Case& c : cases) {
        Surface src(HSF_NV12, 1920, c.height, true), dst(HSF_NV12, 1920, c.height);
        Blit b(src, dst);
        b.info.diEnable = 1;
        Vpp_Global_regs regs{};
        regs.set(gb_ds_24_x, c.ds24x);
        regs.set(gb_ds_24_y, c.ds24y);
        regs.set(gb_cl_top, c.top);
        regs.set(gb_cl_bottom, c.bottom);
        regs.set(gb_cl_left, c.left);
        regs.set(gb_cl_right, c.right);
        SetVPPDI(&regs, &b.info);
        EXPECT_EQ(regs.get(gb_scene_change_top), c.windowTop) << c.height;
        EXPECT_EQ(regs.get(gb_scene_change_bottom), c.windowBottom) << c.height;
        EXPECT_EQ(regs.get(gb_scene_change_th), c.threshold) << c.height << " rows " << c.top << ".." << c.bottom;
    }
}

TEST_F(VppStages, DeinterlaceClipTrimsToTheColumnsRead) {
    struct Case {
        const char* what;
        int32_t di;
        uint32_t hscl, bicubic, ratio, phase, dstWidth, ds24x, rotation, srcCode;
        uint32_t left, right, top, bottom;  // clip before
        uint32_t rightAfter, topAfter;
    };
    const Case cases[] = {
        // upscale 720 to 1920: ((E - 0x4000 + 1919 R) >> 15) + 2 = 721, at most 720: unchanged
        {"upscale", 1, 2, 1, 12288, 22528, 1920, 0, 0, 7, 0, 719, 0, 479, 719, 0},
        // upscale reading fewer columns: ((21845 - 16384 + 1919 x 10922) >> 15) + 2 = 641
        {"upscale, 641 of 700", 1, 2, 1, 10922, 21845, 1920, 0, 0, 3, 0, 699, 0, 479, 640, 0},
        // even for 4:2:0: 641 -> 642
        {"upscale, NV12", 1, 2, 1, 10922, 21845, 1920, 0, 0, 7, 0, 699, 0, 479, 641, 0},
        // bicubic downscale 1.5: t = 512 + 0x400 + 1279 x 3072 = 3930624; (t >> 11) + 1 + 1 = 1921 -> 1920
        {"bicubic down", 1, 3, 1, 3072, 512, 1280, 0, 0, 7, 0, 1919, 0, 1079, 1919, 0},
        // the same into 1000 columns: t = 3070464 + 1536 = 3070464; 1499 + 1 + 1 = 1501 -> 1502 (4:2:0)
        {"bicubic down, trimmed", 1, 3, 1, 3072, 512, 1000, 0, 0, 7, 0, 1919, 0, 1079, 1501, 0},
        // bilinear by 2: max(ceil((0 + 4096 x 960) / 2048), 961) = 1920: unchanged
        {"bilinear down", 1, 3, 0, 4096, 0, 960, 0, 0, 3, 0, 1919, 0, 1079, 1919, 0},
        // bilinear 960 (by 2) into 900: at least D + 1 = 901 of 960, 1802 before the pre-downscaler
        {"bilinear, by 2", 1, 3, 0, 2048, 0, 900, 1, 0, 3, 0, 1919, 0, 1079, 1801, 0},
        // no horizontal scaling, or no DI: nothing
        {"no scaling", 1, 0, 0, 0, 0, 1920, 0, 0, 7, 0, 1919, 0, 1079, 1919, 0},
        {"DI off", 0, 3, 1, 3072, 512, 1000, 0, 0, 7, 0, 1919, 0, 1079, 1919, 0},
        // a quarter turn trims rows, from the top
        {"rotated", 1, 3, 1, 3072, 512, 1000, 0, 1, 7, 0, 1079, 0, 1919, 1079, 418},
    };
    for (const Case& c : cases) {
        Surface src(HSF_NV12, 1920, 1920, true), dst(HSF_NV12, 1920, 1920);
        Blit b(src, dst);
        b.info.diEnable = c.di;
        Vpp_Global_regs regs{};
        regs.set(gb_en_hscl, c.hscl);
        regs.set(gb_scl_mode, c.bicubic);
        regs.set(gb_sd_width_ratio, c.ratio);
        regs.set(gb_hs_error, c.phase);
        regs.set(gb_scl_dst_width, c.dstWidth);
        regs.set(gb_ds_24_x, c.ds24x);
        regs.set(gb_rotation_mode, c.rotation);
        regs.set(gb_src_fmt, c.srcCode);
        regs.set(gb_cl_left, c.left);
        regs.set(gb_cl_right, c.right);
        regs.set(gb_cl_top, c.top);
        regs.set(gb_cl_bottom, c.bottom);
        EXPECT_EQ(SetVPPDIClip(&regs, &b.info), 0u) << c.what;
        EXPECT_EQ(regs.get(gb_cl_right), c.rightAfter) << c.what;
        EXPECT_EQ(regs.get(gb_cl_top), c.topAfter) << c.what;
        EXPECT_EQ(regs.get(gb_cl_left), c.left) << c.what;
        EXPECT_EQ(regs.get(gb_cl_bottom), c.bottom) << c.what;
    }
}

TEST_F(VppStages, LimitTest) {
    struct Case {
        const char* what;
        uint32_t adapterWord;
        uint32_t dstFormat;
        bool dstCompressed;
        uint32_t multiSlice;
        uint32_t cpt, dstCompress, blend, fixcolor, signat, lbuf;
        int32_t di;
        uint32_t status, cptAfter, fixcolorAfter, signatAfter;
        bool message;
    };
    const uint32_t P = HSF_P010, A = HSF_B8G8R8A8_UNORM;
    const Case cases[] = {
        {"plain", 0, A, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"compressor without compression", 0, A, false, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"compressed destination with blending", 0, A, true, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, false},
        {"compressed destination, compressor stays", 0, A, true, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, false},
        {"sliced compressed P010, adapter word 1", 1, P, true, 1, 1, 1, 0, 2, 0, 0, 0, 0, 0, 2, 0, false},
        {"sliced compressed P010, adapter word 0", 0, P, true, 1, 1, 1, 0, 2, 0, 0, 0, 0, 1, 0, 0, false},
        {"one-slice compressed P010, adapter word 1", 1, P, true, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, false},
        {"fill mode 2 with the compressor", 0, A, true, 0, 1, 1, 0, 2, 0, 0, 0, 0, 1, 0, 0, false},
        {"fill mode 1 with the compressor", 0, A, true, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, false},
        {"signature io 3 into P010", 0, P, false, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, false},
        {"signature io 3 into RGB", 0, A, false, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, false},
        {"DI with 31-pixel line buffer", 0, A, false, 0, 0, 0, 0, 0, 0, 31, 1, 0x80000008, 0, 0, 0, true},
        {"DI with 32-pixel line buffer", 0, A, false, 0, 0, 0, 0, 0, 0, 32, 1, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Surface src(HSF_NV12, 64, 64), dst(c.dstFormat, 64, 64, false, c.dstCompressed);
        Blit b(src, dst);
        b.info.diEnable = c.di;
        b.in.multiSlice = c.multiSlice;
        CIL2Server_v7q server{};
        server.adapterWord = c.adapterWord;
        Vpp_Global_regs regs{};
        ASSERT_EQ(SetVPPSurfaceInfo(&regs, &b.info), 0u);
        regs.set(gb_cpt_en, c.cpt);
        regs.set(gb_scl_dst_compress_en, c.dstCompress);
        regs.set(gb_mob_blending_en, c.blend);
        regs.set(gb_fixcolor_mode, c.fixcolor);
        regs.set(gb_signat_sel_io, c.signat);
        regs.set(gb_lbuf_size, c.lbuf);
        uint32_t status = 1;
        const std::string out = debugPrinted([&] { status = VPPLimitTest(&regs, &b.info, &server); });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(regs.get(gb_cpt_en), c.cptAfter) << c.what;
        EXPECT_EQ(regs.get(gb_fixcolor_mode), c.fixcolorAfter) << c.what;
        EXPECT_EQ(regs.get(gb_signat_sel_io), c.signatAfter) << c.what;
        EXPECT_EQ(out, c.message ? ":VPP:e:Clip width or slice width can't less than 32 in HQVPP mode!\n" : "")
            << c.what;
    }
}

}  // namespace
