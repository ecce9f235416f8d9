// Small computations of the VPP stages: rotation codes, fixed point, format
// classes, slice granules, base addresses, the colour-management curve and
// the check of a completed register image.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"

namespace {

template <typename F>
std::string captured(F body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

const std::string kInfo = "[tovi video info] ";

class VppSupport : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

TEST_F(VppSupport, RotationCodesBothWays) {
    struct Case {
        uint32_t degree;  // chip-layer transform code
        uint64_t mode;    // gb_rotation_mode
    };
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(RotationDegreeCIL22VPP(c.degree), c.mode);
        EXPECT_EQ(RotationDegreeVPP2CIL2(c.mode), c.degree);
    }
    std::string out = captured([] { EXPECT_EQ(RotationDegreeCIL22VPP(0), 0u); });
    EXPECT_EQ(out, "") << "0 is the identity, without a message";
    out = captured([] { EXPECT_EQ(RotationDegreeCIL22VPP(5), 0u); });
    EXPECT_EQ(out, kInfo + ":VPP:e:RotationDegreeCIL22VPP: Unknown CIL2_TRANSFORM degree: 5, set to default 0.\n");
    out = captured([] { EXPECT_EQ(RotationDegreeVPP2CIL2(4), 1u); });
    EXPECT_EQ(out, kInfo + ":VPP:e:RotationDegreeVPP2CIL2: Unknown VPP Rotation mode:4, set to default identity.\n");
}

TEST_F(VppSupport, FloatToFixedTruncatesAndSaturates) {
    struct Case {
        uint32_t a, b;
        float x;
        uint64_t bits;
    };
    const Case cases[] = {
        {4, 8, 1.5f, 384},           // 1.5 x 256
        {4, 8, -1.5f, 7808},         // 8192 - 384: two's complement in 13 bits
        {4, 8, 20.0f, 4095},         // saturates at 2^12 - 1
        {4, 8, 16.0f, 4095},         // the limit itself saturates
        {4, 8, -20.0f, 4096},        // the most negative value
        {4, 8, -16.0f, 4096},        // the limit negated
        {4, 8, -0.001f, 8192},       // -0 once masked to 13 bits
        {4, 8, 0.00390625f, 1},      // one step
        {4, 8, 0.0039f, 0},          // below one step: truncated
        {4, 8, -0.0039f, 8192},      // truncated toward zero
        {0, 16, 0.5f, 32768},        // 1 sign bit, 16 fraction bits
        {0, 16, 0.99999f, 65535},    // 0.99999 x 65536 = 65535.34
        {10, 10, 1.164f, 1191},      // 1.164 x 1024 = 1191.936
        {10, 10, -0.213f, 2096934},  // 2^21 - 218
        {10, 0, 255.9f, 255},        // no fraction bits
        {11, 2, 1e30f, 8191},        // far above the range
        {7, 9, -1e30f, 65536},       // far below it
    };
    for (const Case& c : cases) EXPECT_EQ(VPPFloatToFixed(c.a, c.b, c.x), c.bits) << c.a << "." << c.b << " " << c.x;
    EXPECT_EQ(VPPFloatToFixed(4, 8, nanf("")), 0u);
}

TEST_F(VppSupport, FormatClasses) {
    for (uint32_t f = 0; f < HSF_FORMAT_COUNT; ++f) {
        const bool alpha = f == HSF_R10G10B10A2_UNORM || f == HSF_B10G10R10A2_UNORM || f == HSF_R8G8B8A8_UNORM ||
                           f == HSF_B8G8R8A8_UNORM || f == HSF_AYUV_VIDEO || f == HSF_UYVA1010102_VIDEO;
        EXPECT_EQ(VPPFormatHasAlpha(f), alpha) << f;
    }
    const uint32_t expected[16] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 0, 0, 0, 0, 2, 0};  // by VPP code
    for (uint32_t code = 0; code < 16; ++code) EXPECT_EQ(VPPYuvClass(code), expected[code]) << code;
    EXPECT_EQ(VPPYuvClass(0xFFFFFFFFu), 0u);
}

TEST_F(VppSupport, SliceGranules) {
    struct Case {
        uint32_t code;
        uint32_t firstLinear, firstTiled, laterLinear, laterTiled;
    };
    const Case cases[] = {
        {1, 128, 8, 16, 4}, {5, 128, 8, 16, 4}, {14, 128, 8, 16, 4},  // 2-byte pixels
        {2, 64, 8, 8, 4},   {3, 64, 8, 8, 4},   {4, 64, 8, 8, 4},     // 4-byte pixels
        {10, 64, 8, 8, 4},  {11, 64, 8, 8, 4},  {12, 64, 8, 8, 4},    //
        {7, 16, 16, 32, 8},                                           // NV12
        {6, 16, 16, 8, 8},  {8, 16, 16, 8, 8},  {9, 16, 16, 8, 8},    // every other code
        {13, 16, 16, 8, 8}, {0, 16, 16, 8, 8},  {15, 16, 16, 8, 8},   //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VPPSliceGranule(c.code, true, false, false), c.firstLinear) << c.code;
        EXPECT_EQ(VPPSliceGranule(c.code, true, false, true), c.firstTiled) << c.code;
        EXPECT_EQ(VPPSliceGranule(c.code, false, false, false), c.laterLinear) << c.code;
        EXPECT_EQ(VPPSliceGranule(c.code, false, false, true), c.laterTiled) << c.code;
        EXPECT_EQ(VPPSliceGranule(c.code, true, true, true), 2u) << c.code;
        EXPECT_EQ(VPPSliceGranule(c.code, false, true, false), 2u) << c.code;
    }
}

TEST_F(VppSupport, BaseAddressesInUnitsOf256Bytes) {
    struct Case {
        uint64_t address;
        uint32_t reg;
    };
    const Case cases[] = {
        {0x12345600, 0x00123456},       // below 4 GB
        {0x1'0000'0000, 0x01000000},    // 4 GB
        {0xAB'CDEF'0100, 0xABCDEF01},   // bits 39:32 and 31:8
        {0xFF'FFFF'FFFF, 0xFFFFFFFF},   // the highest 40-bit address
        {0x1FF'0000'0000, 0xFF000000},  // bit 40 lies outside the address
        {0x1'0000'00FF, 0x01000000},    // the low byte is dropped
    };
    for (const Case& c : cases) {
        MM_ALLOCATION_V7Q a{};
        a.desc.gpuAddress = c.address;
        EXPECT_EQ(VPPAllocAddr256(&a), c.reg) << std::hex << c.address;
    }
    EXPECT_EQ(VPPAllocAddr256(nullptr), 0u);
}

TEST_F(VppSupport, BezierCurve) {
    const float one[1] = {0.7f};
    for (const float t : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(BernsteinEval(1, one, t), 0.7f);
    EXPECT_EQ(BernsteinEval(0, one, 0.5f), 0.0f);
    const float flat[7] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    for (int k = 0; k <= 8; ++k) EXPECT_FLOAT_EQ(BernsteinEval(7, flat, float(k) * 0.125f), 0.4f) << k;
    // The end points are the first and the last control point exactly.
    const float ramp[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    EXPECT_EQ(BernsteinEval(7, ramp, 0.0f), 0.1f);
    EXPECT_EQ(BernsteinEval(7, ramp, 1.0f), 0.7f);
    // A straight line of control points gives the line: 0.1 + 0.6 t.
    EXPECT_FLOAT_EQ(BernsteinEval(7, ramp, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(BernsteinEval(7, ramp, 0.25f), 0.25f);
}

TEST_F(VppSupport, ColourManagementGrid) {
    float out[81];
    const float none[6] = {-1, -1, -1, -1, -1, -1};
    BuildCmLutGrid(none, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    const float gains[6] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    BuildCmLutGrid(gains, out);
    // Row r holds r times the sample 0.1625, cut at 1.0; as the stages write
    // them, 11-bit fixed point with 10 fraction bits.
    const float rows[9] = {0.0f, 0.1625f, 0.325f, 0.4875f, 0.65f, 0.8125f, 0.975f, 1.0f, 1.0f};
    for (int r = 0; r < 9; ++r) {
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[r * 9 + k], rows[r], 1e-6f) << r << "," << k;
    }
    EXPECT_EQ(out[7 * 9], 1.0f);
    EXPECT_EQ(out[80], 1.0f);
}

// A register image as the register-script run leaves it, and the check's
// verdict and corrections.
TEST_F(VppSupport, RegisterCheck) {
    struct Case {
        const char* what;
        bool di, keep;
        uint32_t srcFmt, srcTile, dstFmt, lbuf, rotation, clipRows, ds24y;
        uint32_t cpt, dstCompress, blend, fixcolor, signat;
        // expected
        uint32_t status, cptAfter, fixcolorAfter, signatAfter;
        std::string out;
    };
    const std::string kLines = "!!ERROR!! Source height must larger than or equal to 10 for DI and DNS!!\n";
    const std::string k422 = "Don't support YUV422 tile src + HQVPP mode!\n";
    const std::string kLbuf = "Clip width or slice width can't less than 32 in HQVPP mode!\n";
    constexpr uint32_t kFailed = 0x80000008;
    // di, keep | srcFmt, srcTile, dstFmt, lbuf, rotation, clipRows, ds24y | cpt, dstCompress, blend,
    // fixcolor, signat | status, cpt, fixcolor, signat after | output
    const Case cases[] = {
        {"plain pass", false, false, 7, 1, 3, 16, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"no DI: never fails", false, false, 5, 1, 7, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"18 lines by 2 with DI", true, false, 7, 1, 3, 64, 0, 18, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLines},
        {"10 lines with DI", true, false, 7, 1, 3, 64, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"rotated: columns count", true, false, 7, 1, 3, 64, 1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLines},
        {"compressor without compression", false, false, 7, 1, 3, 0, 0, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"compressor kept", false, true, 7, 1, 3, 0, 0, 20, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, ""},
        {"blend into compressed", false, false, 7, 1, 3, 0, 0, 20, 0, 0, 1, 1, 2, 0, 0, 1, 0, 0, ""},
        {"fill mode 2 uncompressed", false, false, 7, 1, 3, 0, 0, 20, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, ""},
        {"signature io 3 to NV12", false, false, 7, 1, 7, 0, 0, 20, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, ""},
        {"signature io 3 to P010", false, false, 7, 1, 14, 0, 0, 20, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, ""},
        {"signature io 3 to RGB", false, false, 7, 1, 3, 0, 0, 20, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, ""},
        {"tiled YUYV with DI", true, false, 5, 1, 7, 64, 0, 100, 0, 0, 0, 0, 0, 3, kFailed, 0, 0, 3, k422},
        {"tiled UYVY with DI", true, false, 6, 1, 3, 64, 0, 100, 0, 0, 0, 0, 0, 0, kFailed, 0, 0, 0, k422},
        {"linear YUYV with DI", true, false, 5, 0, 3, 64, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"linear P010 with DI", true, false, 14, 0, 3, 64, 0, 100, 0, 0, 0, 0, 0, 0, kFailed, 0, 0, 0, k422},
        {"tiled P010 with DI", true, false, 14, 1, 3, 64, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"short line buffer with DI", true, false, 7, 1, 3, 31, 0, 100, 0, 0, 0, 0, 0, 0, kFailed, 0, 0, 0, kLbuf},
        {"line buffer 32 with DI", true, false, 7, 1, 3, 32, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Vpp_Global_regs regs{};
        regs.set(gb_src_fmt, c.srcFmt);
        regs.set(gb_src_tile, c.srcTile);
        regs.set(gb_scl_dst_fmt, c.dstFmt);
        regs.set(gb_lbuf_size, c.lbuf);
        regs.set(gb_rotation_mode, c.rotation);
        regs.set(gb_ds_24_y, c.ds24y);
        // Rows 2 .. 2 + clipRows - 1; columns the same for the rotated case.
        regs.set(gb_cl_top, 2);
        regs.set(gb_cl_bottom, c.rotation & 1 ? 500 : 1 + c.clipRows);
        regs.set(gb_cl_left, 4);
        regs.set(gb_cl_right, c.rotation & 1 ? 3 + c.clipRows / 20 : 1000);
        regs.set(gb_cpt_en, c.cpt);
        regs.set(gb_scl_dst_compress_en, c.dstCompress);
        regs.set(gb_mob_blending_en, c.blend);
        regs.set(gb_fixcolor_mode, c.fixcolor);
        regs.set(gb_signat_sel_io, c.signat);
        uint32_t status = 0;
        const std::string out = captured([&] { status = VPPRegCheck(&regs, c.di, c.keep); });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(regs.get(gb_cpt_en), c.cptAfter) << c.what;
        EXPECT_EQ(regs.get(gb_fixcolor_mode), c.fixcolorAfter) << c.what;
        EXPECT_EQ(regs.get(gb_signat_sel_io), c.signatAfter) << c.what;
    }
}

}  // namespace
