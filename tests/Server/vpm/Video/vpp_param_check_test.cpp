// The parameter check of a VPP pass on hand-built descriptions: each
// refusal with its status and message, the decisions it writes back (mode,
// alignment, pre-downscaling, bicubic, super-resolution), and the global
// fields InitVPPGlobal writes for the passes it accepts.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_param_check.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::Blit;
using vpptest::debugPrinted;
using vpptest::Surface;

constexpr uint32_t kFailed = 0x80000008;

class VppParamCheck : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }

    uint32_t check(Blit& b, std::string* out) {
        uint32_t status = 0;
        *out = debugPrinted([&] { status = VPPParamCheck(nullptr, &b.info); });
        return status;
    }
};

TEST_F(VppParamCheck, Refusals) {
    struct Case {
        const char* what;
        uint32_t srcFormat, srcW, srcH;
        bool srcTiled;
        uint32_t dstFormat, dstW, dstH;
        std::function<void(Blit&, Surface& src, Surface& dst, Surface& other)> change;
        uint32_t status;
        const char* message;
    };
    const auto none = [](Blit&, Surface&, Surface&, Surface&) {};
    const Case cases[] = {
        {"source format without a code", HSF_YV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080, none, kFailed,
         ":VPP:e:VPPParamCheck:Can't supported src HwFormat(238) or dst HwFormat(89).\n"},
        {"destination format without a code", HSF_NV12, 1920, 1080, false, HSF_B5G6R5_UNORM, 1920, 1080, none, kFailed,
         ":VPP:e:VPPParamCheck:Can't supported src HwFormat(195) or dst HwFormat(153).\n"},
        {"compressed source marked uncompressed", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit&, Surface& s, Surface&, Surface&) { s.r.HwCompressFormat = 9; }, kFailed,
         ":VPP:e:VPPParamCheck: Src Surface CompressMxuFormat(9) not match with Flags.ForceUncompress(1).\n"},
        {"uncompressed destination not marked", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit&, Surface&, Surface& d, Surface&) { d.r.Usage = 0; }, kFailed,
         ":VPP:e:VPPParamCheck: dst Surface CompressMxuFormat(0) not match with Flags.ForceUncompress(0).\n"},
        {"negative source left", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setSrcRect(-2, 0, 100, 100); }, kFailed,
         ":VPP:e:VPPParamCheck: Src&dst Rect range and Src&Dst surface's w&h should in 0-8192.\n"},
        {"destination wider than 8192", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 8200, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setDstRect(0, 0, 1920, 1080); }, kFailed,
         ":VPP:e:VPPParamCheck: Src&dst Rect range and Src&Dst surface's w&h should in 0-8192.\n"},
        {"one destination line", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setDstRect(0, 10, 1920, 11); }, kFailed,
         ":VPP:e:VPPParamCheck: DstHeight should be equal or bigger than 2.\n"},
        {"NV12 source one pixel wide", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setSrcRect(10, 0, 11, 100); }, kFailed,
         ":VPP:e:VPPParamCheck: src YUV420/422 SrcWidth should be equal or bigger than 2.\n"},
        {"empty source", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setSrcRect(5, 0, 5, 100); }, kFailed,
         ":VPP:e:VPPParamCheck: After aligned, W/H error: SrcWidth: 0, SrcHeight:100, DstWidth: 1920, DstHeight: "
         "1080.\n"},
        {"source right before left", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setSrcRect(100, 0, 50, 100); }, kFailed,
         ":VPP:e:VPPParamCheck: SrcRect(100, 0, 50, 100) or DstRect(0, 0, 1920, 1080) error.\n"},
        {"source rectangle past the surface", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setSrcRect(0, 0, 1922, 1080); }, kFailed,
         ":VPP:e:VPPParamCheck: Src Right(1922)/Bottom(1080) > Width(1920)/Height(1080).\n"},
        {"destination rectangle past the surface", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setDstRect(0, 0, 1921, 1080); }, kFailed,
         ":VPP:e:VPPParamCheck: SclDst Right(1921)/Bottom(1080) > SclDst Width(1920)/Height(1080).\n"},
        {"fill rectangle other than the destination", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920,
         1080,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.info.fill.mode = 1;
             b.info.fill.rect[2] = b.info.fill.rect[3] = 100;
         },
         kFailed,
         ":VPP:e:VPPParamCheck: FillColor(0, 0, 100, 100) Rect should be same with DstRect(0, 0, 1920, 1080).\n"},
        {"second destination of another format", HSF_NV12, 1920, 1080, true, HSF_YUYV, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface& other) {
             b.info.diEnable = 1;
             b.info.dst2Resource = &other.r;
         },
         kFailed,
         ":VPP:e:VPPParamCheck: 2 DstSuface not the same. Dst hwFmt(89) tiled(0) cmp(0) w(1920) h(1080) != SclDst "
         "hwFmt(194) tiled(0) cmp(0) w(1920) h(1080).\n"},
        {"rotation code 5", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.in.rotation = 5; }, kFailed,
         ":VPP:e:VPPParamCheck: RotationDegree(5) can't be supported by VPP.\n"},
        {"deinterlacing a 4K source", HSF_NV12, 3840, 2160, true, HSF_B8G8R8A8_UNORM, 3840, 2160,
         [](Blit& b, Surface&, Surface&, Surface&) { b.info.diEnable = 1; }, kFailed,
         ":VPP:e:VPPParamCheck: Src surface size too big, can't do DI. Src w(3840) h(2160).\n"},
        {"HQVPP rotated", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1080, 1920,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.info.hqvppRequest = 1;
             b.in.rotation = 2;
         },
         0xE1090003, ":VPP:e:VPPParamCheck: HQVPP Mode does not support rotation!\n"},
        {"deinterlacing a linear P010 source", HSF_P010, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.info.diEnable = 1; }, kFailed,
         ":VPP:e:VPPParamCheck: Don't support (YUV422 tile) or (P010 Linear) src + HQVPP mode!\n"},
        {"deinterlacing a tiled YUYV source", HSF_YUYV, 1920, 1080, true, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.info.diEnable = 1; }, kFailed,
         ":VPP:e:VPPParamCheck: Don't support (YUV422 tile) or (P010 Linear) src + HQVPP mode!\n"},
        {"HQVPP beyond 4096 x 2304", HSF_NV12, 4096, 2400, true, HSF_B8G8R8A8_UNORM, 4096, 2400,
         [](Blit& b, Surface&, Surface&, Surface&) { b.info.hqvppRequest = 1; }, kFailed,
         ":VPP:e:VPPParamCheck: if VPP_HQVPPMode,SrcWidth(4096)*SrcHeight(2400) should less than 4096*2304 .\n"},
        {"P010 rotated", HSF_P010, 1920, 1080, true, HSF_B8G8R8A8_UNORM, 1080, 1920,
         [](Blit& b, Surface&, Surface&, Surface&) { b.in.rotation = 4; }, 0xE1090002,
         ":VPP:e:VPPParamCheck: Src P010 does not support rotation!\n"},
        {"YUV adjustment of an RGB source", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_NV12, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.info.yuvAdjust.enable = 1; }, kFailed,
         ":VPP:e:VPPParamCheck: YUVadjust cannot support src hw format: 89.\n"},
        {"two deinterlaced frames into NV12", HSF_NV12, 1920, 1080, true, HSF_NV12, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.info.diEnable = 1;
             b.info.twoFrameOutput = 1;
         },
         kFailed, ":VPP:e:VPPParamCheck: DI cannot support 2frame output if dst is NV12/P010.\n"},
        {"upscaling 100 to 2001", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 2048, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.setSrcRect(0, 0, 100, 1080);
             b.setDstRect(0, 0, 2001, 1080);
         },
         0xE1090001,
         ":VPP:e:VPPParamCheck: scaling ratio is beyond supported(max/min) ratio! DstWidth:2001, maxWidth:2000, "
         "minWidth:7, DstHeight:1080, maxHeight:21600, minHeight:68\n"},
        {"1920 down to 100 in one pass", HSF_NV12, 1920, 1080, false, HSF_NV12, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) { b.setDstRect(0, 0, 100, 1080); }, 0xE1090001,
         ":VPP:e:VPPParamCheck: scaling ratio is beyond supported(max/min) ratio! DstWidth:100, maxWidth:38400, "
         "minWidth:120, DstHeight:1080, maxHeight:21600, minHeight:68\n"},
        {"bicubic from three columns", HSF_B8G8R8A8_UNORM, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.setSrcRect(0, 0, 3, 100);
             b.setDstRect(0, 0, 6, 100);
         },
         kFailed,
         ":VPP:e:VPPParamCheck: when Bi-Cubic scaling. SrcWidth(3) & SrcHeight(100) should not less than 4.\n"},
        {"deinterlacing 18 lines by 2", HSF_NV12, 1920, 1080, false, HSF_B8G8R8A8_UNORM, 1920, 1080,
         [](Blit& b, Surface&, Surface&, Surface&) {
             b.info.diEnable = 1;
             b.in.ds24LevelY = 1;
             b.setSrcRect(0, 0, 1920, 18);
             b.setDstRect(0, 0, 1920, 18);
         },
         kFailed, ":VPP:e:VPPParamCheck: when DI enabled. SrcHeight(18) / DS24(1) should not less than 10.\n"},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, c.srcW, c.srcH, c.srcTiled);
        Surface dst(c.dstFormat, c.dstW, c.dstH);
        Surface other(HSF_B8G8R8A8_UNORM, 1920, 1080);
        Blit b(src, dst);
        c.change(b, src, dst, other);
        std::string out;
        EXPECT_EQ(check(b, &out), c.status) << c.what;
        EXPECT_EQ(out, c.message) << c.what;
    }
}

// The refusals two passes can mend print nothing when the caller asks for
// quiet; the others still print.
TEST_F(VppParamCheck, QuietCheckPrintsOnlyWhatTwoPassesCannotMend) {
    Surface src(HSF_NV12, 1920, 1080), dst(HSF_B8G8R8A8_UNORM, 1080, 1920);
    Blit hqvpp(src, dst);
    hqvpp.in.quiet = 1;
    hqvpp.info.hqvppRequest = 1;
    hqvpp.in.rotation = 2;
    std::string out;
    EXPECT_EQ(check(hqvpp, &out), 0xE1090003u);
    EXPECT_EQ(out, "");

    Surface p010(HSF_P010, 1920, 1080, true);
    Blit rotated(p010, dst);
    rotated.in.quiet = 1;
    rotated.in.rotation = 2;
    EXPECT_EQ(check(rotated, &out), 0xE1090002u);
    EXPECT_EQ(out, "");

    Surface wide(HSF_B8G8R8A8_UNORM, 1920, 1080);
    Blit ratio(wide, wide);
    ratio.in.quiet = 1;
    ratio.setDstRect(0, 0, 100, 1080);
    EXPECT_EQ(check(ratio, &out), 0xE1090001u);
    EXPECT_EQ(out, "");

    Blit bad(src, dst);
    bad.in.quiet = 1;
    bad.in.rotation = 9;
    EXPECT_EQ(check(bad, &out), kFailed);
    EXPECT_EQ(out, ":VPP:e:VPPParamCheck: RotationDegree(9) can't be supported by VPP.\n");
}

TEST_F(VppParamCheck, RectanglesMeetTheChromaGrid) {
    struct Case {
        uint32_t srcFormat, dstFormat;
        int32_t fill;
        int32_t src[4], dst[4];
        int32_t srcAfter[4], dstAfter[4];
    };
    const Case cases[] = {
        // 4:2:0 source: every edge even; RGB destination as given.
        {HSF_NV12, HSF_B8G8R8A8_UNORM, 0, {1, 1, 101, 51}, {3, 3, 99, 49}, {2, 2, 100, 50}, {3, 3, 99, 49}},
        // packed 4:2:2 source: columns only.
        {HSF_YUYV, HSF_B8G8R8A8_UNORM, 0, {1, 1, 101, 51}, {3, 3, 99, 49}, {2, 1, 100, 51}, {3, 3, 99, 49}},
        // RGB to packed 4:2:2: destination columns.
        {HSF_B8G8R8A8_UNORM, HSF_UYVY, 0, {1, 1, 101, 51}, {3, 3, 99, 49}, {1, 1, 101, 51}, {4, 3, 98, 49}},
        // RGB to P010: every destination edge.
        {HSF_B8G8R8A8_UNORM, HSF_P010, 0, {1, 1, 101, 51}, {3, 3, 99, 49}, {1, 1, 101, 51}, {4, 4, 98, 48}},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, 256, 256), dst(c.dstFormat, 256, 256);
        Blit b(src, dst);
        b.setSrcRect(c.src[0], c.src[1], c.src[2], c.src[3]);
        b.setDstRect(c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
        std::string out;
        check(b, &out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.info.srcRect[i], c.srcAfter[i]) << c.srcFormat << " edge " << i;
            EXPECT_EQ(b.info.dstRect[i], c.dstAfter[i]) << c.dstFormat << " edge " << i;
        }
    }
    // A fill into NV12 aligns the fill rectangle with the destination and
    // then passes whatever the later steps would say (here a rotation no
    // pass knows).
    Surface src(HSF_NV12, 256, 256), dst(HSF_NV12, 256, 256);
    Blit fill(src, dst);
    fill.setDstRect(1, 1, 101, 51);
    fill.info.fill.mode = 1;
    const int32_t odd[4] = {1, 1, 101, 51};
    std::memcpy(fill.info.fill.rect, odd, sizeof odd);
    fill.in.rotation = 7;
    fill.info.srEnable = 1;
    std::string out;
    EXPECT_EQ(check(fill, &out), 0u) << out;
    const int32_t even[4] = {2, 2, 100, 50};
    EXPECT_EQ(std::memcmp(fill.info.fill.rect, even, sizeof even), 0);
    EXPECT_EQ(fill.info.vppMode, VPP_MODE_COPY);
    EXPECT_EQ(fill.info.srEnable, 0);

    // Two field surfaces of a deinterlaced 4:2:0 source: whole line quads.
    Blit fields(src, dst);
    fields.info.diEnable = 1;
    fields.info.separateFields = 1;
    fields.setSrcRect(0, 0, 256, 254);
    check(fields, &out);
    EXPECT_EQ(fields.info.srcRect[3], 252);
}

TEST_F(VppParamCheck, PassModes) {
    struct Case {
        const char* what;
        uint32_t srcFormat, srcW, srcH, dstFormat, dstW, dstH;
        std::function<void(Blit&)> change;
        int32_t mode;
    };
    const auto none = [](Blit&) {};
    const Case cases[] = {
        {"same format, same size", HSF_NV12, 1920, 1080, HSF_NV12, 1920, 1080, none, VPP_MODE_COPY},
        {"NV12 to YUYV at 3840 x 2160", HSF_NV12, 3840, 2160, HSF_YUYV, 3840, 2160, none, VPP_MODE_COPY},
        {"NV12 to YUYV at 3800 x 2160", HSF_NV12, 3800, 2160, HSF_YUYV, 3800, 2160, none, VPP_MODE_NORMAL},
        {"BGRX to BGRA", HSF_B8G8R8X8_UNORM, 640, 480, HSF_B8G8R8A8_UNORM, 640, 480, none, VPP_MODE_COPY},
        {"RGBA to RGBX", HSF_R8G8B8A8_UNORM, 640, 480, HSF_R8G8B8X8_UNORM, 640, 480, none, VPP_MODE_COPY},
        {"BGRA to RGBA converts", HSF_B8G8R8A8_UNORM, 640, 480, HSF_R8G8B8A8_UNORM, 640, 480, none, VPP_MODE_NORMAL},
        {"copy with blending", HSF_NV12, 640, 480, HSF_NV12, 640, 480, [](Blit& b) { b.info.blend.enable = 1; },
         VPP_MODE_NORMAL},
        {"copy across colour spaces", HSF_NV12, 640, 480, HSF_NV12, 640, 480, [](Blit& b) { b.info.srcColorSpace = 3; },
         VPP_MODE_NORMAL},
        {"copy with YUV adjustment", HSF_NV12, 640, 480, HSF_NV12, 640, 480,
         [](Blit& b) { b.info.yuvAdjust.enable = 1; }, VPP_MODE_NORMAL},
        {"scaled", HSF_NV12, 640, 480, HSF_NV12, 1280, 720, none, VPP_MODE_NORMAL},
        {"HQVPP asked", HSF_NV12, 640, 480, HSF_NV12, 640, 480, [](Blit& b) { b.info.hqvppRequest = 1; },
         VPP_MODE_HQVPP},
        {"deinterlacing", HSF_NV12, 1920, 1080, HSF_YUYV, 1920, 1080, [](Blit& b) { b.info.diEnable = 1; },
         VPP_MODE_HQVPP},
        {"HQVPP on a large source", HSF_NV12, 3840, 2160, HSF_NV12, 3840, 2160,
         [](Blit& b) { b.info.hqvppRequest = 1; }, VPP_MODE_HQVPP},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, c.srcW, c.srcH, true), dst(c.dstFormat, c.dstW, c.dstH);
        Blit b(src, dst);
        b.info.srEnable = 1;
        c.change(b);
        std::string out;
        EXPECT_EQ(check(b, &out), 0u) << c.what << ": " << out;
        EXPECT_EQ(b.info.vppMode, c.mode) << c.what;
        if (c.mode == VPP_MODE_COPY) {
            EXPECT_EQ(b.info.srEnable, 0) << c.what;
        }
    }
}

TEST_F(VppParamCheck, PreDownscaleAndFilterChoices) {
    struct Case {
        const char* what;
        uint32_t srcFormat;
        int32_t src[4];
        int32_t dstW, dstH;
        int32_t rotation;
        uint32_t status;
        int32_t ds24;
        uint32_t levelX, levelY;
        int32_t bicubic;
    };
    const Case cases[] = {
        {"4096 to 200: ratio 20.48", HSF_B8G8R8A8_UNORM, {0, 0, 4096, 4096}, 200, 200, 1, 0, 1, 2, 2, 0},
        {"left edge 2: one level", HSF_B8G8R8A8_UNORM, {2, 0, 4096, 4096}, 200, 200, 1, 0, 1, 1, 1, 0},
        {"left edge 2, 127 wide: under 128",
         HSF_B8G8R8A8_UNORM,
         {2, 0, 4096, 4096},
         127,
         200,
         1,
         0xE1090001,
         1,
         1,
         1,
         0},
        // Without a level one pass goes no lower than a sixteenth: 256 columns.
        {"left edge 1: no level", HSF_B8G8R8A8_UNORM, {1, 0, 4096, 4096}, 250, 250, 1, 0xE1090001, 0, 0, 0, 0},
        {"NV12 edges on 4: the chroma grid halves", HSF_NV12, {4, 0, 4096, 4096}, 200, 200, 1, 0, 1, 1, 1, 0},
        {"ratio 8: no pre-downscaling", HSF_B8G8R8A8_UNORM, {0, 0, 1600, 800}, 200, 100, 1, 0, 0, 0, 0, 0},
        {"downscale by 1.5: bicubic", HSF_B8G8R8A8_UNORM, {0, 0, 1920, 1080}, 1280, 720, 1, 0, 0, 0, 0, 1},
        {"downscale by 2.5: bilinear", HSF_B8G8R8A8_UNORM, {0, 0, 1600, 900}, 640, 360, 1, 0, 0, 0, 0, 0},
        {"two rows less: bilinear", HSF_B8G8R8A8_UNORM, {0, 0, 1920, 1082}, 1280, 1080, 1, 0, 0, 0, 0, 0},
        {"upscale: bicubic", HSF_B8G8R8A8_UNORM, {0, 0, 640, 480}, 1920, 1080, 1, 0, 0, 0, 0, 1},
        {"up in x, down in y: bicubic", HSF_B8G8R8A8_UNORM, {0, 0, 640, 1080}, 1280, 100, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, 4096, 4096), dst(HSF_B8G8R8A8_UNORM, 2048, 2048);
        Blit b(src, dst);
        b.setSrcRect(c.src[0], c.src[1], c.src[2], c.src[3]);
        b.setDstRect(0, 0, c.dstW, c.dstH);
        b.in.rotation = c.rotation;
        b.in.quiet = 1;
        std::string out;
        EXPECT_EQ(check(b, &out), c.status) << c.what << ": " << out;
        EXPECT_EQ(b.info.ds24, c.ds24) << c.what;
        EXPECT_EQ(b.in.ds24LevelX, c.levelX) << c.what;
        EXPECT_EQ(b.in.ds24LevelY, c.levelY) << c.what;
        EXPECT_EQ(b.in.bicubic, c.bicubic) << c.what;
    }
}

TEST_F(VppParamCheck, SuperResolutionOnlyForModerateUpscales) {
    struct Case {
        int32_t srcW, srcH, dstW, dstH;
        bool blend;
        int32_t sr;
    };
    const Case cases[] = {
        {640, 480, 1280, 960, false, 1},    // 2x
        {640, 480, 690, 520, false, 0},     // under 1.1
        {720, 576, 800, 640, false, 1},     // 1.11: small sources from 1.1
        {1280, 720, 1600, 1000, false, 0},  // 1.25: larger sources from 1.5
        {1280, 720, 1920, 1080, false, 1},  // 1.5
        {640, 480, 1940, 1080, false, 0},   // above 3 in x
        {640, 480, 1280, 960, true, 0},     // blending
        {4, 4, 8, 8, false, 0},             // too small an output
    };
    for (const Case& c : cases) {
        Surface src(HSF_B8G8R8A8_UNORM, 1920, 1080), dst(HSF_B8G8R8A8_UNORM, 2048, 2048);
        Blit b(src, dst);
        b.setSrcRect(0, 0, c.srcW, c.srcH);
        b.setDstRect(0, 0, c.dstW, c.dstH);
        b.info.srEnable = 1;
        b.info.blend.enable = c.blend;
        std::string out;
        EXPECT_EQ(check(b, &out), 0u) << c.dstW << ": " << out;
        EXPECT_EQ(b.info.srEnable, c.sr) << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
    }
}

// The registers InitVPPGlobal writes, whole words, everything else 0.
TEST_F(VppParamCheck, GlobalSetUp) {
    struct Case {
        const char* what;
        uint32_t srcFormat, dstFormat, dstW, dstH;
        int32_t rotation;
        uint32_t status;
        uint32_t reg19, reg35, reg36;
    };
    const Case cases[] = {
        // rotation mode 1 (bits 10:9), x upsample (bit 14), ds4 lsb2force
        // (bit 21), y upsample (bit 24); neutral YUV adjustment a0 terms.
        {"normal, quarter turn", HSF_NV12, HSF_B8G8R8A8_UNORM, 1080, 1920, 2, 0, 0x01204200, 0x100, 0x400},
        // blt mode (bit 0), no YUV adjustment terms in a copy.
        {"plain copy", HSF_NV12, HSF_NV12, 1920, 1080, 1, 0, 0x01204001, 0, 0},
        // half turn: mode 2.
        {"normal, half turn", HSF_NV12, HSF_B8G8R8A8_UNORM, 1920, 1080, 3, 0, 0x01204400, 0x100, 0x400},
        // any refusal: 0x80000008 and a cleared image.
        {"refused", HSF_P010, HSF_B8G8R8A8_UNORM, 1080, 1920, 2, kFailed, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, 1920, 1080, true), dst(c.dstFormat, c.dstW, c.dstH);
        Blit b(src, dst);
        b.in.rotation = c.rotation;
        Vpp_Global_regs regs;
        std::memset(&regs, 0xA5, sizeof regs);
        uint32_t status = 0;
        debugPrinted([&] { status = InitVPPGlobal(&regs, &b.info); });
        EXPECT_EQ(status, c.status) << c.what;
        Vpp_Global_regs expected{};
        expected.reg[19] = c.reg19;
        expected.reg[35] = c.reg35;
        expected.reg[36] = c.reg36;
        for (uint32_t i = 0; i < VPP_REG_COUNT; ++i) EXPECT_EQ(regs.reg[i], expected.reg[i]) << c.what << " reg " << i;
    }
}

}  // namespace
