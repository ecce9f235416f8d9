// The scaler and super-resolution stages on hand-built register images:
// the direction modes, ratios, phases and bilinear steps each size pair
// gives, the pre-downscale corrections, the messages of the configurations
// the scaler cannot run, and the detail-filter weights.
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_scaling.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::debugPrinted;

constexpr uint32_t kNv12 = 7, kYuyv = 5, kArgb = 3;

struct Image {
    Vpp_Global_regs regs{};
    VPP_INTERNAL in{};
    VPP_BLT_INFO info{};
    Image(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, bool bicubic, uint32_t code = kNv12) {
        regs.set(gb_cl_left, 0);
        regs.set(gb_cl_right, sw - 1);
        regs.set(gb_cl_top, 0);
        regs.set(gb_cl_bottom, sh - 1);
        regs.set(gb_scl_dst_width, dw);
        regs.set(gb_scl_dst_height, dh);
        regs.set(gb_src_fmt, code);
        regs.set(gb_src_tile, 1);
        regs.set(gb_src_width, sw);
        in.bicubic = bicubic ? 1 : 0;
        info.internal = &in;
    }
};

class VppScaling : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

TEST_F(VppScaling, DirectionsRatiosPhasesAndSteps) {
    struct Case {
        uint32_t sw, sh, dw, dh;
        bool bicubic;
        uint32_t h, v, mode;
        uint32_t hRatio, vRatio, hPhase, vPhase, hStep, vStep;
    };
    const Case cases[] = {
        // 1.5 to 1 bicubic: 3072 / 2048, phase (1536 - 1024)
        {1920, 1080, 1280, 720, true, 3, 3, 1, 3072, 3072, 512, 512, 0, 0},
        // bicubic upscale by 3 and 2.25: (s 2^18 / d) >> 3, phase 0x8000 - (0x8000 - R) / 2
        {640, 480, 1920, 1080, true, 2, 2, 1, 10922, 14563, 21845, 23666, 0, 0},
        // 2 to 1 bilinear: ratio 4096 (not above 0x1000), step 8192 >> 3
        {1280, 720, 640, 360, false, 3, 3, 0, 4096, 4096, 0, 0, 1024, 1024},
        // 1280 to 300 bilinear: R 8738 above 0x2000, q 3840 >> 1; rows 2 to 1
        {1280, 720, 300, 360, false, 3, 3, 0, 8738, 4096, 0, 0, 1920, 1024},
        // more than 8 to 1 bilinear: the low 11 bits of q
        {2000, 720, 200, 80, false, 3, 3, 0, 20480, 18432, 0, 0, 1638, 1820},
        // exactly 2x bicubic downscale: phase (2048 - 1024)
        {1920, 1080, 960, 540, true, 3, 3, 1, 4096, 4096, 1024, 1024, 0, 0},
        // a bicubic downscale with phase 0 horizontally is written as 1
        {1921, 1080, 1920, 1080, true, 3, 0, 1, 2049, 0, 1, 0, 0, 0},
        // equal sizes: nothing scales and the bicubic request is dropped
        {1280, 720, 1280, 720, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // rows only, bilinear: the horizontal direction stays off
        {720, 576, 720, 480, false, 0, 3, 0, 0, 2457, 0, 0, 0, 1706},
    };
    for (const Case& c : cases) {
        Image im(c.sw, c.sh, c.dw, c.dh, c.bicubic);
        debugPrinted([&] { EXPECT_EQ(SetVPPScaling(&im.regs, &im.info), 0u); });
        const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) +
                                 "x" + std::to_string(c.dh);
        EXPECT_EQ(im.regs.get(gb_en_hscl), c.h) << what;
        EXPECT_EQ(im.regs.get(gb_en_vscl), c.v) << what;
        EXPECT_EQ(im.regs.get(gb_scl_mode), c.mode) << what;
        EXPECT_EQ(im.regs.get(gb_sd_width_ratio), c.hRatio) << what;
        EXPECT_EQ(im.regs.get(gb_sd_height_ratio), c.vRatio) << what;
        EXPECT_EQ(im.regs.get(gb_hs_error), c.hPhase) << what;
        EXPECT_EQ(im.regs.get(gb_vs_error), c.vPhase) << what;
        EXPECT_EQ(im.regs.get(gb_ds_width_ratio), c.hStep) << what;
        EXPECT_EQ(im.regs.get(gb_ds_height_ratio), c.vStep) << what;
        EXPECT_EQ(im.regs.get(gb_scl_bc_delta), 4u) << what;
        EXPECT_EQ(im.regs.get(gb_en_scl_maxmin), 0u) << what;
    }
}

TEST_F(VppScaling, ImpossibleConfigurationsAreResolvedWithMessages) {
    const std::string vBilinear =
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Vertical upscaling, switch to bicubic\n";
    const std::string hBilinear =
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Horizontal upscaling, switch to bicubic\n";
    const std::string cannot =
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not not support bilinear Horizontal upscaling and "
        "can not switch to bicubic, disable scaling\n";
    const std::string fewRows =
        ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src height for bicubic, switch to bilinear\n";
    struct Case {
        uint32_t sw, sh, dw, dh;
        bool bicubic;
        uint32_t h, v, mode;
        std::string messages;
    };
    const Case cases[] = {
        // bilinear asked for a vertical upscale: bicubic instead
        {640, 360, 640, 720, false, 0, 2, 1, vBilinear},
        // bilinear asked for a horizontal upscale: bicubic instead
        {640, 360, 1280, 360, false, 2, 0, 1, hBilinear},
        // three rows shrink, columns shrink: bilinear in both directions
        {640, 3, 320, 2, true, 3, 3, 0, fewRows},
        // three rows shrink, columns equal: bilinear rows only
        {640, 3, 640, 2, true, 0, 3, 0, fewRows},
        // three rows shrink, columns grow: the rows are left alone
        {640, 3, 1280, 2, true, 2, 0, 1, fewRows + hBilinear + cannot},
        // bilinear column upscale with three rows shrinking: rows off
        {640, 3, 1280, 2, false, 2, 0, 1, hBilinear + cannot},
        // three rows grow, three columns shrink: columns off, bicubic kept
        {3, 3, 2, 8, true, 0, 2, 1,
         ":VPP:e:SetVPPScaling:!!!!ERROR!!!!Not enough src height for bicubic upscaling, wrong config\n"
         ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src width for bicubic and cannot switch to bilinear, disable "
         "hor scaling\n"},
        // three columns shrink, rows equal: bilinear
        {3, 100, 2, 100, true, 3, 0, 0,
         ":VPP:w:SetVPPScaling:!!!!WARNING!!!!Not enough src width for bicubic, switch to bilinear\n"},
        // three columns grow: reported, scaled all the same
        {3, 100, 9, 100, true, 2, 0, 1,
         ":VPP:e:SetVPPScaling:!!!!ERROR!!!!Not enough src width for bicubic upscaling, exit now, wrong config\n"},
    };
    for (const Case& c : cases) {
        Image im(c.sw, c.sh, c.dw, c.dh, c.bicubic);
        uint32_t status = 1;
        const std::string out = debugPrinted([&] { status = SetVPPScaling(&im.regs, &im.info); });
        const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) +
                                 "x" + std::to_string(c.dh) + (c.bicubic ? " bicubic" : " bilinear");
        EXPECT_EQ(status, 0u) << what;
        EXPECT_EQ(out, c.messages) << what;
        EXPECT_EQ(im.regs.get(gb_en_hscl), c.h) << what;
        EXPECT_EQ(im.regs.get(gb_en_vscl), c.v) << what;
        EXPECT_EQ(im.regs.get(gb_scl_mode), c.mode) << what;
    }
}

TEST_F(VppScaling, PreDownscaleLevelsSourceWidthAndEdge) {
    struct Case {
        uint32_t sw, sh, dw, dh;
        bool bicubic, linear, di;
        uint32_t lx, ly;    // the parameter check's levels
        uint32_t code;      // source format code
        uint32_t rotation;  // gb_rotation_mode
        uint32_t outX, outY, srcWidth, edge, hRatio;
    };
    const Case cases[] = {
        // 4x down both ways at level 2: kept; ratio of the reduced 960 to 480
        {3840, 2160, 480, 270, true, false, false, 2, 2, kNv12, 0, 2, 2, 3840, 4, 4096},
        // reduced width only 2 above the destination: level 1 drops to 0,
        // then both levels follow the smaller one
        {1924, 1080, 961, 270, true, false, false, 1, 2, kNv12, 0, 0, 0, 1924, 4, 4100},
        // with deinterlacing the two levels stay apart (rows: 270 is no
        // more than 2 above the destination, 540 is)
        {1924, 1080, 961, 270, true, false, true, 1, 2, kNv12, 0, 0, 1, 1924, 16, 4100},
        // bilinear keeps its levels as they are
        {1924, 1080, 961, 270, false, false, false, 1, 2, kNv12, 0, 1, 2, 1924, 4, 2050},
        // a linear source read at level 1 fetches whole 32-pixel groups of
        // the halved width: (1000 >> 1 = 500 -> 512) << 1
        {1000, 1000, 250, 250, false, true, false, 1, 1, kNv12, 0, 1, 1, 1024, 4, 4096},
        // 4:2:2 turned a quarter: no chroma edge; sizes exchanged
        {720, 480, 480, 720, true, false, false, 0, 0, kYuyv, 1, 0, 0, 720, 0, 0},
        // 4:2:2 unturned and RGB
        {720, 480, 720, 480, true, false, false, 0, 0, kYuyv, 0, 0, 0, 720, 4, 0},
        {720, 480, 720, 480, true, false, true, 0, 0, kArgb, 0, 0, 0, 720, 12, 0},
    };
    for (const Case& c : cases) {
        Image im(c.sw, c.sh, c.dw, c.dh, c.bicubic, c.code);
        im.regs.set(gb_src_tile, c.linear ? 0 : 1);
        im.regs.set(gb_rotation_mode, c.rotation);
        im.in.ds24LevelX = c.lx;
        im.in.ds24LevelY = c.ly;
        im.info.diEnable = c.di;
        debugPrinted([&] { EXPECT_EQ(SetVPPScaling(&im.regs, &im.info), 0u); });
        const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " levels " + std::to_string(c.lx) +
                                 "/" + std::to_string(c.ly);
        EXPECT_EQ(im.regs.get(gb_ds_24_x), c.outX) << what;
        EXPECT_EQ(im.regs.get(gb_ds_24_y), c.outY) << what;
        EXPECT_EQ(im.regs.get(gb_src_width), c.srcWidth) << what;
        EXPECT_EQ(im.regs.get(gb_redundant_edge_width), c.edge) << what;
        EXPECT_EQ(im.regs.get(gb_sd_width_ratio), c.hRatio) << what;
        // the parameter check's decisions stay as they were
        EXPECT_EQ(im.in.ds24LevelX, c.lx) << what;
        EXPECT_EQ(im.in.ds24LevelY, c.ly) << what;
    }
}

TEST_F(VppScaling, SuperResolutionWeights) {
    struct Case {
        uint32_t sw, sh, dw, dh;
        bool sr;
        uint32_t status, en, pixelType, ctBlend, weight, other, strength, ctDiff;
    };
    const Case cases[] = {
        // 2x up both ways: r 0x4000 exceeds four thresholds
        {640, 360, 1280, 720, true, 0, 1, 1, 1, 4, 4, 4, 16},
        // 3x up: r 0x2aaa under every threshold
        {640, 360, 1920, 1080, true, 0, 1, 1, 1, 0, 8, 4, 16},
        // 1.25x up: r 0x6666, every threshold, blend strength 2
        {1024, 576, 1280, 720, true, 0, 1, 1, 1, 8, 0, 2, 16},
        // columns only: r counts as 0x8000, strength 1
        {640, 720, 1280, 720, true, 0, 1, 1, 1, 8, 0, 1, 16},
        // no scaling: the detail filter alone
        {640, 360, 640, 360, true, 0, 1, 0, 0, 4, 4, 4, 16},
        // a downscale turns it off
        {1280, 720, 640, 720, true, 0, 0, 0, 0, 0, 0, 4, 0},
        // not asked for
        {640, 360, 1280, 720, false, 0, 0, 0, 0, 0, 0, 4, 0},
        // a destination of 8 columns is too small
        {4, 8, 8, 16, true, VPP_ERR_FAILED, 0, 0, 0, 0, 0, 4, 0},
    };
    for (const Case& c : cases) {
        Image im(c.sw, c.sh, c.dw, c.dh, true);
        im.info.srEnable = c.sr;
        uint32_t status = 1;
        const std::string out = debugPrinted([&] {
            SetVPPScaling(&im.regs, &im.info);
            status = SetVPPSR(&im.regs, &im.info);
        });
        const std::string what = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) +
                                 "x" + std::to_string(c.dh);
        EXPECT_EQ(status, c.status) << what;
        EXPECT_EQ(out.find(":VPP:e: Not enough w/h size for SR, disable it!\n") != std::string::npos, c.status != 0)
            << what;
        EXPECT_EQ(im.regs.get(gb_en_sr), c.en) << what;
        EXPECT_EQ(im.regs.get(gb_en_pixeltype), c.pixelType) << what;
        EXPECT_EQ(im.regs.get(gb_sr_enctblend), c.ctBlend) << what;
        EXPECT_EQ(im.regs.get(gb_sr_coefweight), c.weight) << what;
        EXPECT_EQ(im.regs.get(gb_sr_coefweightother), c.other) << what;
        EXPECT_EQ(im.regs.get(gb_sr_blendstrength), c.strength) << what;
        EXPECT_EQ(im.regs.get(gb_sr_blendweight), 4u) << what;
        EXPECT_EQ(im.regs.get(gb_sr_ctdiffth), c.ctDiff) << what;
    }
}

}  // namespace
