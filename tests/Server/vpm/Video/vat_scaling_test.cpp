// The register-script path's scaler and slice stages on hand-built images:
// the caller's manual words, the pre-downscale levels worked out from where
// the clip lies, the initial phases, the detail filter's too-small
// destination, and the slices of a wide picture on both paths, with the
// manual slice width and the bounded granule search.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_line_buffer.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hw_format_table.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::debugPrinted;

std::string stderrOf(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

constexpr uint32_t kNv12 = 7, kArgb = 3;

// A clip from (left, top) of w x h source pixels onto dw x dh.
Vpp_Global_regs image(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh, uint32_t code, uint32_t srcW, uint32_t srcH,
                      uint32_t left = 0, uint32_t top = 0) {
    Vpp_Global_regs r{};
    r.set(gb_cl_left, left);
    r.set(gb_cl_right, left + w - 1);
    r.set(gb_cl_top, top);
    r.set(gb_cl_bottom, top + h - 1);
    r.set(gb_scl_dst_width, dw);
    r.set(gb_scl_dst_height, dh);
    r.set(gb_src_fmt, code);
    r.set(gb_src_tile, 1);
    r.set(gb_src_width, srcW);
    r.set(gb_src_height, srcH);
    return r;
}

class VatScaling : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
    VATStageParams p{};
};

TEST_F(VatScaling, ManualWordsGoWhereTheyBelong) {
    uint32_t* m = p.manualScaling;
    m[1] = 700;                   // 180 slice width
    m[2] = 640;                   // 184 slice pixels
    m[5] = 3;                     // 196 horizontal enable
    m[6] = 2;                     // 200 vertical enable
    m[7] = 4096;                  // 204 width ratio
    m[8] = 16384;                 // 208 height ratio
    m[9] = 1024;                  // 212 width step
    m[10] = 1500;                 // 216 height step
    m[11] = 600;                  // 220 first-slice pixels
    m[0] = m[3] = m[4] = 0xdead;  // not read
    p.ds24X = 1;
    p.ds24Y = 2;
    p.hsErrorInit = 0x18000;  // cut to 15 bits: 0
    p.vsErrorInit = 0x8123;   // 0x0123
    p.redundantEdge = 16;
    p.scalingMode = 1;
    Vpp_Global_regs r{};
    EXPECT_EQ(VAT_VPP_SetManualScaling(&r, m, &p), 0u);
    EXPECT_EQ(r.get(gb_slice_width), 700u);
    EXPECT_EQ(r.get(gb_slice_width_1st), 700u);  // the same word
    EXPECT_EQ(r.get(gb_slice_pixel_num), 640u);
    EXPECT_EQ(r.get(gb_slice_pixel_num_1st), 600u);
    EXPECT_EQ(r.get(gb_en_hscl), 3u);
    EXPECT_EQ(r.get(gb_en_vscl), 2u);
    EXPECT_EQ(r.get(gb_sd_width_ratio), 4096u);
    EXPECT_EQ(r.get(gb_sd_height_ratio), 16384u);
    EXPECT_EQ(r.get(gb_ds_width_ratio), 1024u);
    EXPECT_EQ(r.get(gb_ds_height_ratio), 1500u);
    EXPECT_EQ(r.get(gb_ds_24_x), 1u);
    EXPECT_EQ(r.get(gb_ds_24_y), 2u);
    EXPECT_EQ(r.get(gb_hs_error), 0u);
    EXPECT_EQ(r.get(gb_vs_error), 0x123u);
    EXPECT_EQ(r.get(gb_redundant_edge_width), 16u);
    EXPECT_EQ(r.get(gb_scl_mode), 1u);

    // Bicubic with neither direction on is no scaling.
    struct Case {
        uint32_t mode, h, v, sclMode;
    };
    for (const Case& c : {Case{1, 0, 0, 0}, Case{1, 3, 0, 1}, Case{1, 0, 2, 1}, Case{0, 0, 0, 0}, Case{0, 3, 3, 0}}) {
        m[5] = c.h;
        m[6] = c.v;
        p.scalingMode = c.mode;
        VAT_VPP_SetManualScaling(&r, m, &p);
        EXPECT_EQ(r.get(gb_scl_mode), c.sclMode) << c.mode << " " << c.h << " " << c.v;
    }
}

TEST_F(VatScaling, PreDownscaleLevelsFromWhereTheClipLies) {
    struct Case {
        const char* what;
        uint32_t w, h, dw, dh, code, srcW, srcH, left, top, rotation;
        bool bicubic, di;
        uint32_t lx, ly, hMode, vMode, sclMode, edge;
    };
    const Case cases[] = {
        // 4 to 1 both ways, every edge on 8 pixels: the reduced picture is
        // the destination, nothing left to scale
        {"1080p to a quarter", 1920, 1080, 480, 270, kNv12, 1920, 1080, 0, 0, 0, true, false, 2, 2, 0, 0, 0, 4},
        // the clip starts on a 4-pixel boundary only: level 1 (chroma of
        // 4:2:0 needs 2^(1+1))
        {"clip at x 4", 1920, 1080, 480, 270, kNv12, 1928, 1080, 4, 0, 0, true, false, 1, 1, 3, 3, 1, 4},
        // read mirrored from the right: the offset from the far edge is
        // 1924 - 1 - 959 = 964, on 4 but not 8
        {"mirrored", 960, 1080, 240, 270, kNv12, 1924, 1080, 0, 0, 2, true, false, 1, 1, 3, 3, 1, 4},
        {"not mirrored", 960, 1080, 240, 270, kNv12, 1924, 1080, 0, 0, 0, true, false, 2, 2, 0, 0, 0, 4},
        // 3 to 1 wide, 2 to 1 high: level 1 both
        {"RGB 3:1 x 2:1", 1440, 720, 480, 360, kArgb, 1440, 720, 0, 0, 0, false, false, 1, 1, 3, 0, 0, 0},
        // deinterlacing: no vertical level, and the two stay apart
        {"deinterlaced", 1920, 1080, 480, 270, kNv12, 1920, 1080, 0, 0, 0, true, true, 2, 0, 0, 3, 1, 16},
        // two lines to one: one line would be left, so no level at all
        {"two lines", 1920, 2, 960, 1, kArgb, 1920, 2, 0, 0, 0, false, false, 0, 0, 3, 3, 0, 0},
        // equal sizes
        {"equal", 720, 480, 720, 480, kNv12, 720, 480, 0, 0, 0, true, false, 0, 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        Vpp_Global_regs r = image(c.w, c.h, c.dw, c.dh, c.code, c.srcW, c.srcH, c.left, c.top);
        r.set(gb_rotation_mode, c.rotation);
        p.scalingMode = c.bicubic ? 1 : 0;
        stderrOf([&] { EXPECT_EQ(VAT_VPP_SetScaling(&r, &p, c.di), 0u); });
        EXPECT_EQ(r.get(gb_ds_24_x), c.lx) << c.what;
        EXPECT_EQ(r.get(gb_ds_24_y), c.ly) << c.what;
        EXPECT_EQ(r.get(gb_en_hscl), c.hMode) << c.what;
        EXPECT_EQ(r.get(gb_en_vscl), c.vMode) << c.what;
        EXPECT_EQ(r.get(gb_scl_mode), c.sclMode) << c.what;
        EXPECT_EQ(r.get(gb_redundant_edge_width), c.edge) << c.what;
    }
}

TEST_F(VatScaling, PhasesStartFromTheCallersOffsets) {
    struct Case {
        const char* what;
        uint32_t w, h, dw, dh, code;
        bool bicubic;
        uint32_t hsInit, vsInit;
        uint32_t hRatio, vRatio, hPhase, vPhase, hStep, vStep;
    };
    const Case cases[] = {
        // bicubic upscale by 3 and 2.25, offset cut to 0: the blit path's
        // ratios and phases
        {"up, offset 0x18000", 640, 480, 1920, 1080, kArgb, true, 0x18000, 0x18000, 10922, 14563, 21845, 23666, 0, 0},
        // bicubic upscale with a phase offset of 100:
        // R = ((640 x 0x8000 - 100) x 8 / 1920) >> 3 = 10922,
        // phase = 100 + 0x8000 - ((0x8000 - R) >> 1) = 21945
        {"up, offset 100", 640, 480, 1920, 1080, kArgb, true, 100, 0, 10922, 14563, 21945, 23666, 0, 0},
        // bilinear downscale 360 to 300 lines with offset 100:
        // R = ((360 x 2048 - 100) x 128 / 300) >> 7 = 2457, phase 100,
        // step (300 x 2^14 / 360) >> 3 = 1706; 500 to 400 wide offset 0
        {"bilinear down", 500, 360, 400, 300, kArgb, false, 0, 100, 2560, 2457, 0, 100, 1638, 1706},
        // the bilinear offset keeps 11 bits: 0x0864 & 0x7ff = 100
        {"bilinear 11 bits", 500, 360, 400, 300, kArgb, false, 0, 0x864, 2560, 2457, 0, 100, 1638, 1706},
        // a direction without scaling keeps the offset (15 bits)
        {"off", 720, 480, 720, 480, kArgb, false, 0x8005, 0x7fff, 0, 0, 5, 0x7fff, 0, 0},
        // bicubic downscale: the phase comes from the ratio alone
        {"bicubic down", 1920, 1080, 1280, 720, kArgb, true, 77, 77, 3072, 3072, 512, 512, 0, 0},
    };
    for (const Case& c : cases) {
        // every ratio is below 2: no pre-downscale level is taken
        Vpp_Global_regs r = image(c.w, c.h, c.dw, c.dh, c.code, c.w, c.h, 0, 0);
        p.scalingMode = c.bicubic ? 1 : 0;
        p.hsErrorInit = c.hsInit;
        p.vsErrorInit = c.vsInit;
        stderrOf([&] { VAT_VPP_SetScaling(&r, &p, 0); });
        EXPECT_EQ(r.get(gb_ds_24_x) + r.get(gb_ds_24_y), 0u) << c.what;
        EXPECT_EQ(r.get(gb_sd_width_ratio), c.hRatio) << c.what;
        EXPECT_EQ(r.get(gb_sd_height_ratio), c.vRatio) << c.what;
        EXPECT_EQ(r.get(gb_hs_error), c.hPhase) << c.what;
        EXPECT_EQ(r.get(gb_vs_error), c.vPhase) << c.what;
        EXPECT_EQ(r.get(gb_ds_width_ratio), c.hStep) << c.what;
        EXPECT_EQ(r.get(gb_ds_height_ratio), c.vStep) << c.what;
    }
}

TEST_F(VatScaling, MessagesAreBareLines) {
    struct Case {
        uint32_t w, h, dw, dh, mode;
        const char* out;
    };
    const Case cases[] = {
        // a bilinear wish for a vertical upscale from three lines
        {100, 3, 100, 6, 0,
         "!!!!WARNING!!!!Not not support bilinear Vertical upscaling, switch to bicubic\n"
         "!!!!ERROR!!!!Not enough src height for bicubic upscaling, wrong config\n"},
        // a scaling mode that is neither bilinear nor bicubic does not get
        // the height error
        {100, 3, 100, 6, 2, "!!!!WARNING!!!!Not not support bilinear Vertical upscaling, switch to bicubic\n"},
        // three lines cannot be downscaled bicubic while the width grows
        {3, 3, 6, 2, 1,
         "!!!!WARNING!!!!Not enough src height for bicubic, switch to bilinear\n"
         "!!!!WARNING!!!!Not not support bilinear Horizontal upscaling, switch to bicubic\n"
         "!!!!WARNING!!!!Not not support bilinear Horizontal upscaling and can not switch to bicubic, disable "
         "scaling\n"
         "!!!!ERROR!!!!Not enough src width for bicubic upscaling, exit now, wrong config\n"},
    };
    for (const Case& c : cases) {
        Vpp_Global_regs r = image(c.w, c.h, c.dw, c.dh, kArgb, c.w, c.h);
        p.scalingMode = c.mode;
        EXPECT_EQ(stderrOf([&] { VAT_VPP_SetScaling(&r, &p, 0); }), c.out);
    }
}

TEST_F(VatScaling, DetailFilterOnTooSmallADestinationStaysOn) {
    // 2x upscale both ways: the blit path's weights
    Vpp_Global_regs r = image(320, 240, 640, 480, kArgb, 320, 240);
    p.scalingMode = 1;
    stderrOf([&] { VAT_VPP_SetScaling(&r, &p, 0); });
    VAT_VPP_SetSR(&r, 1);
    EXPECT_EQ(r.get(gb_en_sr), 1u);
    EXPECT_EQ(r.get(gb_sr_coefweight), 4u);
    EXPECT_EQ(r.get(gb_sr_ctdiffth), 16u);
    VAT_VPP_SetSR(&r, 0);
    EXPECT_EQ(r.get(gb_en_sr), 0u);

    // eight pixels wide: reported as is, the switch stays on and the
    // weights are not written
    Vpp_Global_regs small = image(4, 240, 8, 480, kArgb, 4, 240);
    stderrOf([&] { VAT_VPP_SetScaling(&small, &p, 0); });
    small.set(gb_sr_coefweight, 7);
    EXPECT_EQ(stderrOf([&] { VAT_VPP_SetSR(&small, 1); }), "!!!ERROR:not enough dst for SR!!!!");
    EXPECT_EQ(small.get(gb_en_sr), 1u);
    EXPECT_EQ(small.get(gb_sr_coefweight), 7u);
    EXPECT_EQ(small.get(gb_sr_ctdiffth), 0u);
}

// ---- Slices.

// 3840 NV12 columns bicubic down to 1920: ratio 4096, phase 1024, chroma
// edge 4.
Vpp_Global_regs wideImage() {
    Vpp_Global_regs r = image(3840, 1080, 1920, 1080, kNv12, 3840, 1080);
    r.set(gb_en_hscl, 3);
    r.set(gb_sd_width_ratio, 4096);
    r.set(gb_hs_error, 1024);
    r.set(gb_scl_mode, 1);
    r.set(gb_redundant_edge_width, 4);
    r.set(gb_scl_dst_fmt, kNv12);
    return r;
}

struct Slices {
    uint32_t width, pixels, width1st, pixels1st;
};
Slices slicesOf(const Vpp_Global_regs& r) {
    return {r.get(gb_slice_width), r.get(gb_slice_pixel_num), r.get(gb_slice_width_1st), r.get(gb_slice_pixel_num_1st)};
}
bool operator==(const Slices& a, const Slices& b) {
    return a.width == b.width && a.pixels == b.pixels && a.width1st == b.width1st && a.pixels1st == b.pixels1st;
}
std::ostream& operator<<(std::ostream& o, const Slices& s) {
    return o << s.width << "/" << s.pixels << "/" << s.width1st << "/" << s.pixels1st;
}
constexpr Slices kUntouched{11, 22, 33, 44};
void preset(Vpp_Global_regs& r) {
    r.set(gb_slice_width, kUntouched.width);
    r.set(gb_slice_pixel_num, kUntouched.pixels);
    r.set(gb_slice_width_1st, kUntouched.width1st);
    r.set(gb_slice_pixel_num_1st, kUntouched.pixels1st);
}

class Slicing : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
    vpptest::Surface src{HSF_NV12, 3840, 1080};
    vpptest::Surface dst{HSF_NV12, 1920, 1080};

    // The blit path's planner over the same image.
    uint32_t blit(Vpp_Global_regs& r, uint32_t support, bool multi, uint32_t x0, std::string* printed) {
        vpptest::Blit b(src, dst);
        b.in.sliceWidth = support;
        b.in.sliceAlignMask = 15;
        b.in.multiSlice = multi;
        b.setDstRect(int32_t(x0), 0, 1920, 1080);
        uint32_t status = 0;
        *printed = debugPrinted([&] { status = SetVPPMultiPass(&r, &b.info); });
        return status;
    }
};

TEST_F(Slicing, WidePictureOnBothPaths) {
    struct Case {
        const char* what;
        uint32_t support, x0;
        bool multi;
        Slices out;
    };
    const Case cases[] = {
        // edges L = 4 + 2 x 4, 948 left; granule 16 of 65536 source units
        // each: 29 granules, 929 source pixels, 464 destination pixels;
        // slice width 4 + 4 + 929
        {"from x 0", 960, 0, true, {937, 464, 937, 464}},
        // x 100: the first slice ends on the next 256-byte column: 364
        // destination pixels, 200 source pixels fewer
        {"from x 100", 960, 100, true, {937, 464, 737, 364}},
        // one slice: the whole reduced source and destination
        {"one slice", 960, 0, false, {3840, 1920, 3840, 1920}},
    };
    for (const Case& c : cases) {
        Vpp_Global_regs script = wideImage();
        Vpp_Global_regs viaBlit = wideImage();
        std::string printed;
        EXPECT_EQ(
            stderrOf([&] { EXPECT_EQ(VAT_VPP_SetMultiPass(&script, c.support, 0, c.multi, 15, c.x0, HSF_NV12), 0u); }),
            "");
        EXPECT_EQ(slicesOf(script), c.out) << c.what;
        EXPECT_EQ(blit(viaBlit, c.support, c.multi, c.x0, &printed), 0u) << c.what;
        EXPECT_EQ(slicesOf(viaBlit), c.out) << c.what;
        EXPECT_EQ(printed, "") << c.what;
    }
}

TEST_F(Slicing, ManualSliceWidth) {
    // 101 becomes 102 for a 4:2:0 destination; it needs
    // 1 + ((4096 x 102 + 1024) >> 11) = 205 source pixels: slice 4 + 4 + 205
    Vpp_Global_regs r = wideImage();
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(VAT_VPP_SetMultiPass(&r, 960, 101, 1, 15, 0, HSF_NV12), 0u); }),
              "Align dst-slice-width by manual set: 101 -> 102.\n");
    EXPECT_EQ(slicesOf(r), (Slices{213, 102, 213, 102}));

    // 500 destination pixels need 1001 source pixels, a slice holds 929
    Vpp_Global_regs big = wideImage();
    preset(big);
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(VAT_VPP_SetMultiPass(&big, 960, 500, 1, 15, 0, HSF_NV12), 0u); }),
              "There isn't enough src-slice-width(929 < 1001) for manual dst-slice-width(500)!!\n");
    EXPECT_EQ(slicesOf(big), kUntouched);
}

TEST_F(Slicing, NothingFitsTheSupportWidth) {
    struct Case {
        const char* what;
        uint32_t support;
        const char* script;
        const char* blit;
    };
    const Case cases[] = {
        // below the edges alone (12): the difference would wrap
        {"below the edges", 11, "Support width is too small.\nNo dst-slice fits the support width(11)!!\n",
         ":VPP:e:Support width is too small.\n"},
        // one pixel over the edges: no granule's source fits it; the
        // register-script path gives up after its third granule, the blit
        // path after its fourth
        {"no granule", 13, "No dst-slice fits the support width(13)!!\n",
         "VPP:e: counter=4 -> need check linebuffer.\n:VPP:e:No dst-slice fits the support width(13).\n"},
    };
    for (const Case& c : cases) {
        Vpp_Global_regs script = wideImage();
        Vpp_Global_regs viaBlit = wideImage();
        preset(script);
        preset(viaBlit);
        EXPECT_EQ(stderrOf([&] {
                      EXPECT_EQ(VAT_VPP_SetMultiPass(&script, c.support, 0, 1, 15, 0, HSF_NV12), VPP_ERR_FAILED);
                  }),
                  c.script)
            << c.what;
        std::string printed;
        EXPECT_EQ(blit(viaBlit, c.support, true, 0, &printed), VPP_ERR_FAILED) << c.what;
        EXPECT_EQ(printed, c.blit) << c.what;
        EXPECT_EQ(slicesOf(script), kUntouched) << c.what;
        EXPECT_EQ(slicesOf(viaBlit), kUntouched) << c.what;
    }
}

TEST_F(Slicing, WhatOnlyOnePathRefuses) {
    // Two source lines after a level-1 pre-downscale: one line per slice.
    Vpp_Global_regs script = wideImage();
    script.set(gb_cl_bottom, 1);
    script.set(gb_ds_24_y, 1);
    Vpp_Global_regs viaBlit = script;
    preset(script);
    preset(viaBlit);
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(VAT_VPP_SetMultiPass(&script, 960, 0, 1, 15, 0, HSF_NV12), 0u); }),
              "!!!!!WARNING!!!!! scaling not support src height=1 when multipass mode");
    EXPECT_EQ(slicesOf(script), kUntouched);
    std::string printed;
    EXPECT_EQ(blit(viaBlit, 960, true, 0, &printed), VPP_ERR_FAILED);
    EXPECT_EQ(printed, ":VPP:e: Scaling not support src height=1 when multipass mode");
    EXPECT_EQ(slicesOf(viaBlit), kUntouched);

    // No horizontal scaling with a 16-pixel edge: a slice of 8 source
    // pixels is all the support width of 40 holds, below the edge. The
    // register-script path reports it and still writes the slices; the
    // blit refuses.
    Vpp_Global_regs narrow = image(3840, 1080, 3840, 1080, kNv12, 3840, 1080);
    narrow.set(gb_redundant_edge_width, 16);
    narrow.set(gb_scl_dst_fmt, kNv12);
    Vpp_Global_regs narrowBlit = narrow;
    preset(narrowBlit);
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(VAT_VPP_SetMultiPass(&narrow, 40, 0, 1, 15, 0, HSF_NV12), 0u); }),
              "valid src-slice-width(8) <= redundant edge(16), the clipstart of second slice will be negative!!\n");
    EXPECT_EQ(slicesOf(narrow), (Slices{24, 8, 24, 8}));
    EXPECT_EQ(blit(narrowBlit, 40, true, 0, &printed), VPP_ERR_FAILED);
    EXPECT_EQ(printed,
              ":VPP:e:valid src-slice-width(8) <= redundant edge(16), the clipstart of second slice will be "
              "negative!!\n");
    EXPECT_EQ(slicesOf(narrowBlit), kUntouched);
}

}  // namespace
