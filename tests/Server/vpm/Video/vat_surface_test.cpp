// The register-script path's surface stage on hand-built surfaces and slot
// records: the destination inside the window and the output, the source
// rectangle from the scale factors and its cut to the source surface, the
// refusal of rectangles with nothing in them, rotation, compression and fix
// colour; and the CPU copies into and out of an allocation.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vat_state.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::Surface;

std::string stderrOf(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

uint32_t pack(uint32_t lo, uint32_t hi) { return (lo & 0xffff) | hi << 16; }
uint32_t bits(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}
float real(uint32_t w) {
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// One source in slot 0 onto a 1920x1080 output through the whole window.
struct ScriptRun {
    std::unique_ptr<VATVppState> state{new VATVppState{}};
    VATFrameParams frame{};
    VATStageParams params{};
    Vpp_Global_regs regs{};
    ScriptRun(Surface& src, Surface& dst, Surface& sdst) {
        state->dst = &dst.r;
        state->sclDst = &sdst.r;
        state->outputWidth = 1920;
        state->outputHeight = 1080;
        state->slots[0].primary = &src.r;
        window(0, 0, 1920, 1080);
        slot(0, 0, 0, 0, 1920, 1080, 1.0f, 1.0f);
    }
    void window(uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
        frame.slot[VAT_FP_WINDOW_START] = pack(l, t);
        frame.slot[VAT_FP_WINDOW_END] = pack(r, b);
    }
    // Source origin, destination start and end, scales.
    void slot(uint32_t x, uint32_t y, uint32_t l, uint32_t t, uint32_t r, uint32_t b, float hs, float vs) {
        uint32_t* rec = state->slots[0].record;
        rec[VAT_SLOT_SRC_ORIGIN] = pack(x, y);
        rec[VAT_SLOT_DST_START] = pack(l, t);
        rec[VAT_SLOT_DST_END] = pack(r, b);
        rec[VAT_SLOT_HSCALE] = bits(hs);
        rec[VAT_SLOT_VSCALE] = bits(vs);
    }
    uint32_t run(std::string* printed = nullptr) {
        uint32_t status = 0;
        const std::string out = stderrOf(
            [&] { status = VAT_VPP_SetSurfaceInfo(&regs, &params, state.get(), &frame, 0, nullptr, nullptr); });
        if (printed) *printed = out;
        return status;
    }
    // The stored rectangles: source l, t, r, b, destination l, t, r, b.
    std::vector<uint32_t> rects() const {
        std::vector<uint32_t> v;
        for (uint32_t s = VAT_FP_SRC_START; s <= VAT_FP_DST_END; ++s) {
            v.push_back(uint32_t(frame.slot[s]));
            v.push_back(uint32_t(frame.slot[s] >> 32));
        }
        return v;
    }
};

class VatSurface : public testing::Test {
protected:
    void SetUp() override { qv_set_log_level(2); }
};

TEST_F(VatSurface, RectanglesFromTheSlotTheWindowAndTheScales) {
    struct Case {
        const char* what;
        uint32_t srcFormat, srcW, srcH;
        uint32_t x, y, l, t, r, b;
        float hs, vs;
        bool threeField;
        std::vector<uint32_t> rects;
        const char* printed;
    };
    const Case cases[] = {
        {"whole picture",
         HSF_NV12,
         1920,
         1080,
         0,
         0,
         0,
         0,
         1920,
         1080,
         1.0f,
         1.0f,
         false,
         {0, 0, 1920, 1080, 0, 0, 1920, 1080},
         ""},
        // a 4:2:0 source starts on an even column
        {"origin x 3",
         HSF_NV12,
         1920,
         1080,
         3,
         0,
         0,
         0,
         100,
         100,
         1.0f,
         1.0f,
         false,
         {2, 0, 102, 100, 0, 0, 100, 100},
         ""},
        // 1000 destination pixels at scale 2 want 2000 of 1920: the source
        // ends at 1920, the destination at 1920 / 2 + 0.099 = 960
        {"source too narrow",
         HSF_B8G8R8A8_UNORM,
         1920,
         1080,
         0,
         0,
         0,
         0,
         1000,
         100,
         2.0f,
         1.0f,
         false,
         {0, 0, 1920, 100, 0, 0, 960, 100},
         "!!!!WARNING!!!!Src width not enough for dst width, reset clip, check vector config!\n"},
        {"source too short",
         HSF_B8G8R8A8_UNORM,
         1920,
         1080,
         0,
         1000,
         0,
         0,
         100,
         100,
         1.0f,
         1.0f,
         false,
         {0, 1000, 100, 1080, 0, 0, 100, 80},
         "!!!!WARNING!!!!Src height not enough for dst height, reset clip, check vector config!\n"},
        // one line becomes two
        {"one line",
         HSF_B8G8R8A8_UNORM,
         1920,
         1080,
         0,
         0,
         0,
         10,
         100,
         11,
         1.0f,
         1.0f,
         false,
         {0, 0, 100, 2, 0, 10, 100, 12},
         "!!!!WARNING!!!! DST height must larger than or equal to 2 when HDR enable, auto expand to 2 now!\n"},
        // the output's last line: the second line is the one above it,
        // never one past the output
        {"last line",
         HSF_B8G8R8A8_UNORM,
         1920,
         1080,
         0,
         0,
         0,
         1079,
         100,
         1080,
         1.0f,
         1.0f,
         false,
         {0, 0, 100, 2, 0, 1078, 100, 1080},
         "!!!!WARNING!!!! DST height must larger than or equal to 2 when HDR enable, auto expand to 2 now!\n"},
        // the window cuts the slot's rectangle; the output cuts the window
        {"window",
         HSF_B8G8R8A8_UNORM,
         1920,
         1080,
         0,
         0,
         0,
         0,
         4000,
         4000,
         1.0f,
         1.0f,
         false,
         {0, 0, 1920, 1080, 0, 0, 1920, 1080},
         ""},
    };
    for (const Case& c : cases) {
        Surface src(c.srcFormat, c.srcW, c.srcH);
        Surface dst(HSF_B8G8R8A8_UNORM, 1920, 1080), sdst(HSF_B8G8R8A8_UNORM, 1920, 1080);
        ScriptRun run(src, dst, sdst);
        run.slot(c.x, c.y, c.l, c.t, c.r, c.b, c.hs, c.vs);
        std::string printed;
        EXPECT_EQ(run.run(&printed), 0u) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
        EXPECT_EQ(run.rects(), c.rects) << c.what;
        // clip inclusive, destination from the stored rectangle
        EXPECT_EQ(run.regs.get(gb_cl_left), c.rects[0]) << c.what;
        EXPECT_EQ(run.regs.get(gb_cl_top), c.rects[1]) << c.what;
        EXPECT_EQ(run.regs.get(gb_cl_right), c.rects[2] - 1) << c.what;
        EXPECT_EQ(run.regs.get(gb_cl_bottom), c.rects[3] - 1) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_clipx), c.rects[4]) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_clipy), c.rects[5]) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_width), c.rects[6] - c.rects[4]) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_height), c.rects[7] - c.rects[5]) << c.what;
        EXPECT_EQ(run.regs.get(gb_dst_end), c.rects[6]) << c.what;
    }
}

// An output one line high: the two-line expansion stays inside it.
TEST_F(VatSurface, OneLineOutputKeepsTheExpansionInside) {
    Surface src(HSF_B8G8R8A8_UNORM, 1920, 1080), dst(HSF_B8G8R8A8_UNORM, 1920, 1), sdst(HSF_B8G8R8A8_UNORM, 1920, 1);
    ScriptRun run(src, dst, sdst);
    run.state->outputHeight = 1;
    run.slot(0, 0, 0, 0, 100, 1, 1.0f, 1.0f);
    EXPECT_EQ(run.run(), 0u);
    const std::vector<uint32_t> rects = run.rects();
    EXPECT_EQ(rects[5], 0u) << "destination top";
    EXPECT_EQ(rects[7], 1u) << "destination bottom: the output's one line";
    EXPECT_EQ(run.regs.get(gb_scl_dst_height), 1u);
}

TEST_F(VatSurface, ThreeFieldSourceReadsWholeLineGroups) {
    // Five destination lines of a three-field 4:2:0 source become eight
    // source lines, and the slot's vertical scale 8 / 5.
    Surface src(HSF_NV12, 720, 480, true), dst(HSF_B8G8R8A8_UNORM, 720, 480), sdst(HSF_B8G8R8A8_UNORM, 720, 480);
    Surface bottom(HSF_NV12, 720, 480, true);
    ScriptRun run(src, dst, sdst);
    run.state->slots[0].second = &bottom.r;
    run.frame.slot[VAT_FP_THREE_FIELD] = 1;
    run.slot(0, 0, 0, 0, 720, 5, 1.0f, 1.0f);
    EXPECT_EQ(run.run(), 0u);
    EXPECT_FLOAT_EQ(real(run.state->slots[0].record[VAT_SLOT_VSCALE]), 1.6f);
    EXPECT_EQ(run.rects(), (std::vector<uint32_t>{0, 0, 720, 8, 0, 0, 720, 5}));
    EXPECT_EQ(run.regs.get(gb_top_bot_field_div), 1u);
    EXPECT_EQ(run.regs.get(gb_src_sf_bot_base), VPPAllocAddr256(&bottom.alloc[0]));
    // tiled 4:2:0 fields: whole 32-line groups of the frame
    EXPECT_EQ(run.regs.get(gb_src_height), 480u);
}

TEST_F(VatSurface, NothingToDrawIsRefusedBeforeAnySize) {
    struct Case {
        const char* what;
        uint32_t x, y, l, t, r, b;
        float hs;
        uint32_t windowLeft, windowRight;
    };
    const Case cases[] = {
        {"empty width", 0, 0, 100, 0, 100, 50, 1.0f, 0, 1920},
        {"inverted", 0, 0, 100, 50, 50, 100, 1.0f, 0, 1920},
        {"inverted window", 0, 0, 0, 0, 100, 100, 1.0f, 100, 50},
        {"outside the output", 0, 0, 2000, 0, 2100, 100, 1.0f, 0, 4000},
        // the cut to the source leaves nothing
        {"source origin past the surface", 1930, 0, 0, 0, 100, 100, 1.0f, 0, 1920},
        {"scale of zero", 0, 0, 0, 0, 100, 100, 0.0f, 0, 1920},
        {"negative scale", 0, 0, 0, 0, 100, 100, -2.0f, 0, 1920},
    };
    for (const Case& c : cases) {
        Surface src(HSF_B8G8R8A8_UNORM, 1920, 1080), dst(HSF_B8G8R8A8_UNORM, 1920, 1080),
            sdst(HSF_B8G8R8A8_UNORM, 1920, 1080);
        ScriptRun run(src, dst, sdst);
        run.window(c.windowLeft, 0, c.windowRight, 1080);
        run.slot(c.x, c.y, c.l, c.t, c.r, c.b, c.hs, 1.0f);
        const Vpp_Global_regs before = run.regs;
        std::string printed;
        EXPECT_EQ(run.run(&printed), VPP_ERR_INVALID) << c.what;
        EXPECT_NE(printed.find("****ERROR*****   SURFACE IS NULL!\n"), std::string::npos) << c.what;
        EXPECT_EQ(memcmp(&before, &run.regs, sizeof before), 0) << c.what << ": nothing written";
    }
}

TEST_F(VatSurface, RotationModeAndFrameMode) {
    struct Case {
        const char* what;
        uint32_t format, rotation, di, fd, frameMode;
        uint32_t status, frameModeAfter;
        const char* printed;
    };
    const Case cases[] = {
        {"turn with deinterlacing", HSF_NV12, 1, 1, 0, 1, VPP_ERR_FAILED, 1,
         "\nHQVPP-Mode or P010-src-fmt does not support rotation!\n\n"},
        {"turned P010", HSF_P010, 3, 0, 0, 0, VPP_ERR_FAILED, 0,
         "\nHQVPP-Mode or P010-src-fmt does not support rotation!\n\n"},
        {"turn", HSF_NV12, 1, 0, 0, 1, 0, 0, ""},
        {"deinterlacing keeps the frame mode", HSF_NV12, 0, 1, 0, 1, 0, 1, ""},
        {"plain pass drops it", HSF_NV12, 0, 0, 0, 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Surface src(c.format, 1080, 1080), dst(HSF_NV12, 1920, 1080), sdst(HSF_NV12, 1920, 1080);
        ScriptRun run(src, dst, sdst);
        run.slot(0, 0, 0, 0, 1080, 1080, 1.0f, 1.0f);
        run.frame.slot[VAT_FP_ROTATION] = c.rotation;
        run.frame.slot[VAT_FP_DEINTERLACE] = c.di;
        run.frame.slot[VAT_FP_FILM_DETECT] = c.fd;
        run.frame.slot[VAT_FP_FRAME_MODE] = c.frameMode;
        std::string printed;
        EXPECT_EQ(run.run(&printed), c.status) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
        EXPECT_EQ(run.frame.slot[VAT_FP_FRAME_MODE], c.frameModeAfter) << c.what;
        if (!c.status) {
            EXPECT_EQ(run.regs.get(gb_rotation_mode), c.rotation) << c.what;
        }
    }
}

TEST_F(VatSurface, CompressionAndFixColour) {
    struct Case {
        const char* what;
        uint32_t dstFormat;
        bool compressed, blt;
        uint32_t fixColorWord;
        uint32_t mode, ldrd;
        const char* printed;
    };
    const Case cases[] = {
        // a compressed 4:2:2 or RGB destination fills with mode 2
        {"compressed YUYV", HSF_YUYV, true, false, 0, 2, 0, ""},
        {"compressed RGB", HSF_B8G8R8A8_UNORM, true, false, 0, 2, 0, ""},
        {"compressed NV12", HSF_NV12, true, false, 0, 0, 0, ""},
        {"uncompressed RGB", HSF_B8G8R8A8_UNORM, false, false, 3, 0, 0, ""},
        // mode 1 only for a same-format plain blit
        {"mode 1 outside a blit", HSF_B8G8R8A8_UNORM, false, false, 5, 0, 1,
         "Fix color mode 1 should keep src-format = dst-format and only used in BLT mode.\n"},
        {"mode 1 in a blit", HSF_B8G8R8A8_UNORM, false, true, 1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        Surface src(HSF_B8G8R8A8_UNORM, 640, 480, false, true), dst(c.dstFormat, 640, 480, false, c.compressed),
            sdst(c.dstFormat, 640, 480, false, c.compressed);
        ScriptRun run(src, dst, sdst);
        run.slot(0, 0, 0, 0, 640, 480, 1.0f, 1.0f);
        run.params.fixColorWord = c.fixColorWord;
        run.params.fixColorValue = 0x12345678;
        run.frame.slot[VAT_FP_BLT] = c.blt;
        run.frame.slot[VAT_FP_COMPRESSION_PATH] = 1;
        std::string printed;
        EXPECT_EQ(run.run(&printed), 0u) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
        EXPECT_EQ(run.regs.get(gb_fixcolor_mode), c.mode) << c.what;
        EXPECT_EQ(run.regs.get(gb_fixcolor_value), 0x12345678u) << c.what;
        EXPECT_EQ(run.regs.get(gb_ldrd_compress), c.ldrd) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_compress_en), c.compressed ? 1u : 0u) << c.what;
        EXPECT_EQ(run.regs.get(gb_cpt_en), c.compressed ? 1u : 0u) << c.what;
        EXPECT_EQ(run.regs.get(gb_scl_dst_bl_slot_idx), c.compressed ? 0x100u : 0u) << c.what;
        EXPECT_EQ(run.regs.get(gb_src_compress), 1u) << c.what;
        EXPECT_EQ(run.regs.get(gb_src_bl_slot_idx), 0x100u) << c.what;
        EXPECT_EQ(run.regs.get(gb_blt_mode), c.blt ? 1u : 0u) << c.what;
        EXPECT_EQ(run.regs.get(gb_mob_fixalpha), 128u) << c.what;
        EXPECT_EQ(run.regs.get(gb_src_en_alpha), 1u) << c.what;  // B8G8R8A8 carries alpha
    }
}

TEST_F(VatSurface, OtherFieldReferenceAndRangeMaps) {
    Surface src(HSF_NV12, 720, 480), oth(HSF_NV12, 720, 480), ref(HSF_NV12, 720, 480), dst(HSF_NV12, 720, 480),
        sdst(HSF_NV12, 720, 480, true);
    src.setAddress(0, 0x1'0000'1000);
    oth.setAddress(0, 0x2'0000'2000);
    ref.setAddress(0, 0x3'0000'3000);
    ScriptRun run(src, dst, sdst);
    run.slot(0, 0, 0, 0, 720, 480, 1.0f, 1.0f);
    run.state->slots[16].primary = &oth.r;
    run.state->slots[18].primary = &ref.r;
    run.frame.slot[VAT_FP_SRC_RANGE] = 0x80 | 0x50 | 0x08 | 0x03;  // y on, 5; uv on, 3
    run.frame.slot[VAT_FP_OTH_RANGE] = 0x08 | 0x07;
    run.frame.slot[VAT_FP_REF_RANGE] = 0xF0;
    run.params.alphaOff = 1;
    EXPECT_EQ(run.run(), 0u);
    EXPECT_EQ(run.regs.get(gb_src_sf_base), 0x1000010u);
    EXPECT_EQ(run.regs.get(gb_oth_sf_base), 0x2000020u);
    EXPECT_EQ(run.regs.get(gb_ref_sf_base), 0x3000030u);
    const uint32_t maps[] = {run.regs.get(gb_src_range_map_y_en),  run.regs.get(gb_src_range_map_y),
                             run.regs.get(gb_src_range_map_uv_en), run.regs.get(gb_src_range_map_uv),
                             run.regs.get(gb_oth_range_map_y_en),  run.regs.get(gb_oth_range_map_y),
                             run.regs.get(gb_oth_range_map_uv_en), run.regs.get(gb_oth_range_map_uv),
                             run.regs.get(gb_ref_range_map_y_en),  run.regs.get(gb_ref_range_map_y),
                             run.regs.get(gb_ref_range_map_uv_en), run.regs.get(gb_ref_range_map_uv)};
    EXPECT_EQ(std::vector<uint32_t>(std::begin(maps), std::end(maps)),
              (std::vector<uint32_t>{1, 5, 1, 3, 0, 0, 1, 7, 1, 7, 0, 0}));
    EXPECT_EQ(run.regs.get(gb_src_fmt), 7u);
    EXPECT_EQ(run.regs.get(gb_scl_dst_fmt), 7u);
    EXPECT_EQ(run.regs.get(gb_src_en_alpha), 0u);
    EXPECT_EQ(run.regs.get(gb_src_width), 736u);  // linear: whole 32-pixel groups
    EXPECT_EQ(run.regs.get(gb_src_pitch), 768u >> 5);
    EXPECT_EQ(run.regs.get(gb_dst_tile), 1u);
    EXPECT_EQ(run.regs.get(gb_scl_dst_sf_height), 480u);

    // Slot 3 has no reference 18 slots on (there are 21): nothing read
    // past the last slot.
    ScriptRun late(src, dst, sdst);
    late.slot(0, 0, 0, 0, 720, 480, 1.0f, 1.0f);
    late.state->slots[3] = late.state->slots[0];
    late.state->slots[3 + 16].primary = &oth.r;
    VATFrameParams frame{};
    frame.slot[VAT_FP_WINDOW_START] = 0;
    frame.slot[VAT_FP_WINDOW_END] = pack(1920, 1080);
    EXPECT_EQ(VAT_VPP_SetSurfaceInfo(&late.regs, &late.params, late.state.get(), &frame, 3, nullptr, nullptr), 0u);
    EXPECT_EQ(late.regs.get(gb_oth_sf_base), 0x2000020u);
    EXPECT_EQ(late.regs.get(gb_ref_sf_base), 0u);
}

// ---- The CPU copies, through the chip device's memory manager.
class VatAllocationCopy : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        ASSERT_EQ(memMan.Init(server, 0, 64, 64, 0), 0u);
        ASSERT_EQ(memMan.CreateAllocation(&ysum, 4096, 2, 0, 0, 0), CORE_OK);
    }
    void TearDown() override {
        if (ysum.hAllocation) memMan.DestroyAllocation(&ysum);
        memMan.Destroy();
        ChipDeviceTest::TearDown();
    }
    VPM9_MemMan_v7q memMan;
    MM_ALLOCATION_V7Q ysum{};
};

TEST_F(VatAllocationCopy, WriteReadAndTheYSumStart) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t back[8] = {};
    VATWriteAllocation(server, &ysum, 8, bytes);
    EXPECT_EQ(VATReadAllocation(server, &ysum, 0, back, 8), 1u);
    EXPECT_EQ(memcmp(back, bytes, 8), 0);
    EXPECT_EQ(VATReadAllocation(server, &ysum, 4, back, 4), 1u);
    EXPECT_EQ(back[0], 5);

    // 256 bytes or more, or none: nothing copied.
    const std::vector<uint8_t> big(256, 0xEE);
    VATWriteAllocation(server, &ysum, 256, big.data());
    VATWriteAllocation(server, &ysum, 0, big.data());
    EXPECT_EQ(VATReadAllocation(server, &ysum, 0, back, 8), 1u);
    EXPECT_EQ(memcmp(back, bytes, 8), 0);
    // Past the allocation's end: refused.
    EXPECT_EQ(VATReadAllocation(server, &ysum, uint32_t(ysum.desc.size) - 4, back, 8), 0u);
    MM_ALLOCATION_V7Q none{};
    EXPECT_EQ(VATReadAllocation(server, &none, 0, back, 8), 0u);

    // The surface stage starts the Y-sum buffer from the caller's bytes
    // when HDR is on.
    Surface src(HSF_NV12, 640, 480), dst(HSF_NV12, 640, 480), sdst(HSF_NV12, 640, 480);
    ScriptRun run(src, dst, sdst);
    run.slot(0, 0, 0, 0, 640, 480, 1.0f, 1.0f);
    const uint8_t init[8] = {9, 9, 9, 9, 0, 0, 0, 1};
    memcpy(run.params.ysumInit, init, 8);
    run.params.hdrEnable = 1;
    EXPECT_EQ(VAT_VPP_SetSurfaceInfo(&run.regs, &run.params, run.state.get(), &run.frame, 0, &ysum, server), 0u);
    EXPECT_EQ(VATReadAllocation(server, &ysum, 0, back, 8), 1u);
    EXPECT_EQ(memcmp(back, init, 8), 0);
    EXPECT_EQ(run.regs.get(gb_ysum_mem_base), VPPAllocAddr256(&ysum));
}

}  // namespace
