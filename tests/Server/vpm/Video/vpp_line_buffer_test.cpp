// The line-buffer budget of a VPP pass on hand-built images: support width,
// slice alignment and the several-slice decision for the sizes, formats
// and modes that move them, the input size of plain copies, the manual
// widths of the register-script path, and the blit path's refusal.
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_line_buffer.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hw_format_table.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::debugPrinted;

class VppLineBuffer : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

constexpr uint32_t kArgb = 3, kNv12 = 7;

struct Image {
    Vpp_Global_regs regs{};
    Image(uint32_t code, bool tiled, uint32_t left, uint32_t right, uint32_t dstWidth) {
        regs.set(gb_src_fmt, code);
        regs.set(gb_src_tile, tiled);
        regs.set(gb_cl_left, left);
        regs.set(gb_cl_right, right);
        regs.set(gb_cl_top, 0);
        regs.set(gb_cl_bottom, 1079);
        regs.set(gb_scl_dst_width, dstWidth);
    }
};

TEST_F(VppLineBuffer, SupportWidthAndSlices) {
    struct Case {
        const char* what;
        uint32_t code;
        bool tiled, blt, di;
        uint32_t right, dstSliceWidth;
        uint32_t width, mask, multipass, lbufSize, inSize;
    };
    const Case cases[] = {
        // RGB 1920 wide: the whole source fits (1920), then one slice may
        // write only 1,820 pixels, so the picture is cut after all
        {"rgb 1920", kArgb, false, false, false, 1919, 0, 1820, 7, 1, 1920, 484},
        {"rgb 1280", kArgb, false, false, false, 1279, 0, 1280, 7, 0, 1280, 324},
        // a manual destination slice width forces slices
        {"rgb 1280 sliced", kArgb, false, false, false, 1279, 64, 1820, 7, 1, 6112, 1532},
        // deinterlacing: never above 324, in 32-pixel units
        {"nv12 di", kNv12, true, false, true, 1919, 0, 320, 15, 1, 320, 352},
        // a plain copy of NV12: input size (1535 / 60 = 25, even 24) x 60
        {"nv12 copy", kNv12, false, true, false, 1919, 0, 1820, 15, 1, 1920, 1440},
    };
    for (const Case& c : cases) {
        Image im(c.code, c.tiled, 0, c.right, c.right + 1);
        im.regs.set(gb_blt_mode, c.blt);
        VATStageParams params{};
        params.dstSliceWidth = c.dstSliceWidth;
        uint64_t multipass = 9, mask = 9;
        uint32_t width = 0;
        debugPrinted(
            [&] { width = VPPCalcLineBuffer(&im.regs, &params, HSF_B8G8R8X8_UNORM, &multipass, &mask, c.di, 0); });
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(mask, c.mask) << c.what;
        EXPECT_EQ(multipass, c.multipass) << c.what;
        EXPECT_EQ(im.regs.get(gb_lbuf_size), c.lbufSize) << c.what;
        EXPECT_EQ(im.regs.get(gb_vpp_in_size), c.inSize) << c.what;
    }
}

TEST_F(VppLineBuffer, ManualWidthsOfTheScriptPath) {
    struct Case {
        uint32_t lineBufferWidth;
        uint32_t width;
        std::string messages;
    };
    const Case cases[] = {
        {8, 320, "Manual set line-buffer's support width is less than the line buffer minimum width.(8 < 32)\n"},
        {64, 64, ""},
        {100000, 320,
         "****WARNING***** manual line buffer width is oversized !! maximum: 4864\n"
         "Manual set line buffer's support width will not used! Just use default value.\n"},
    };
    for (const Case& c : cases) {
        // 320 wide NV12: the computed width is the whole source
        Image im(kNv12, false, 0, 319, 320);
        VATStageParams params{};
        params.lineBufferWidth = c.lineBufferWidth;
        uint64_t multipass = 9, mask = 9;
        uint32_t width = 0;
        const std::string out =
            debugPrinted([&] { width = VPPCalcLineBuffer(&im.regs, &params, HSF_NV12, &multipass, &mask, 0, 0); });
        EXPECT_EQ(out, c.messages) << c.lineBufferWidth;
        EXPECT_EQ(width, c.width) << c.lineBufferWidth;
        EXPECT_EQ(multipass, c.width < 320 ? 1u : 0u) << c.lineBufferWidth;
    }
}

TEST_F(VppLineBuffer, UnknownScalerEnableOnBothPaths) {
    Image im(kArgb, false, 0, 1279, 1280);
    im.regs.set(gb_en_hscl, 1);
    uint32_t width = 0;
    std::string out =
        debugPrinted([&] { width = VPPCalcLineBuffer(&im.regs, nullptr, HSF_NV12, nullptr, nullptr, 0, 0); });
    EXPECT_EQ(out, "No such scaling en type.\n");
    EXPECT_EQ(width, 1280u) << "the script path goes on with the width";

    vpptest::Surface src(HSF_B8G8R8A8_UNORM, 1280, 720);
    vpptest::Surface dst(HSF_B8G8R8A8_UNORM, 1280, 720);
    vpptest::Blit b(src, dst);
    b.in.sliceWidth = 77;
    uint32_t status = 0;
    out = debugPrinted([&] { status = SetVPPLineBuffer(&im.regs, &b.info); });
    EXPECT_EQ(status, VPP_ERR_FAILED);
    EXPECT_EQ(out, ":VPP:e:No such scaling en type.\n");
    EXPECT_EQ(b.in.sliceWidth, 77u) << "no width stored";

    im.regs.set(gb_en_hscl, 0);
    EXPECT_EQ(SetVPPLineBuffer(&im.regs, &b.info), 0u);
    EXPECT_EQ(b.in.sliceWidth, 1280u);
    EXPECT_EQ(b.in.sliceAlignMask, 7u);
    EXPECT_EQ(b.in.multiSlice, 0u);
}

}  // namespace
