// The device layer's VPP blits on the simulated GPU: the scaling limits of
// one and two passes through the caller's intermediate surface, the blits
// skipped on purpose, the failures that must not pass for success, and the
// colour fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/Linux/video/common/qvdrv_fixture.h"

namespace {

using qvdrvtest::QvdrvTest;

std::vector<Vpp_Global_regs> vppJobs(uint32_t from) {
    std::vector<Vpp_Global_regs> out;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i) {
        const SimGpuSubmission& s = all[i];
        if (s.engine != 9) continue;
        for (uint32_t at = 0; at + VPP_REG_COUNT + 4 <= s.length / 4; ++at) {
            if (s.words[at] != 0x4800007F) continue;
            Vpp_Global_regs r{};
            for (uint32_t k = 0; k < VPP_REG_COUNT; ++k) r.reg[k] = s.words[at + 1 + k + k / 127];
            out.push_back(r);
            break;
        }
    }
    return out;
}

class QvdrvVppTest : public QvdrvTest {
protected:
    void SetUp() override {
        QvdrvTest::SetUp();
        device = open();
        ASSERT_NE(device, nullptr);
        simGpuSetRecording(1);
    }
    void TearDown() override {
        simGpuSetRecording(0);
        for (qvdrv_surface& s : made_) destroy_qvdrv_surface(device, s.resource);
        if (device) destroy_qvdrv_device(device);
        QvdrvTest::TearDown();
    }
    qvdrv_surface make(uint32_t format, uint32_t w, uint32_t h) {
        qvdrv_surface_param param{};
        param.surface.width = w;
        param.surface.height = h;
        param.surface.format = format;
        param.surface.linear_layout = 1;
        param.surface.cpu_visible = 1;
        EXPECT_EQ(create_qvdrv_surface(device, &param), 0);
        made_.push_back(param.surface);
        return param.surface;
    }
    qvdrv_vpp_blt blit(const qvdrv_surface& src, const qvdrv_surface& dst) {
        qvdrv_vpp_blt b{};
        b.src = src.resource;
        b.dst = dst.resource;
        b.src_rect = {0, int32_t(src.width), 0, int32_t(src.height)};
        b.dst_rect = {0, int32_t(dst.width), 0, int32_t(dst.height)};
        b.src_format = src.format;
        b.dst_format = dst.format;
        b.op = QVDRV_VPP_BLIT;
        return b;
    }

    // Rows `first` to `last` of a mapped surface (the NV12 chroma rows
    // follow the luma rows) set to `value`.
    void fillRows(const qvdrv_surface& s, uint32_t first, uint32_t last, uint8_t value) {
        qvdrv_surface_param map{};
        map.surface = s;
        ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
        for (uint32_t y = first; y <= last; ++y)
            std::memset(static_cast<uint8_t*>(map.cpu_address) + uint64_t(y) * map.pitch, value, map.pitch);
        ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
    }
    // The four-byte pixels of a surface, row by row.
    std::vector<uint32_t> pixelsOf(const qvdrv_surface& s) {
        std::vector<uint32_t> out;
        qvdrv_surface_param map{};
        map.surface = s;
        EXPECT_EQ(map_qvdrv_surface(device, &map), 0);
        if (!map.cpu_address) return out;
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                uint32_t v;
                std::memcpy(&v, static_cast<uint8_t*>(map.cpu_address) + uint64_t(y) * map.pitch + 4 * x, 4);
                out.push_back(v);
            }
        EXPECT_EQ(unmap_qvdrv_surface(device, &map), 0);
        return out;
    }
    // Pixels more than one step off `want` in a channel.
    static uint32_t channelsOff(const std::vector<uint32_t>& pixels, uint32_t want) {
        uint32_t off = 0;
        for (uint32_t v : pixels)
            for (int k = 0; k < 32; k += 8) off += std::abs(int((v >> k) & 0xFF) - int((want >> k) & 0xFF)) > 1;
        return off;
    }

    qvdrv_device* device = nullptr;

private:
    std::vector<qvdrv_surface> made_;
};

// The limits: 18:1 in one pass, 37:1 in two through an intermediate surface
// of 19 times the source (up) or a 19th of it (down); beyond, an up-scale is
// centred on what two passes reach and a down-scale is not drawn.
TEST_F(QvdrvVppTest, ScalingLimitsAndTheIntermediateSurface) {
    struct Case {
        const char* what;
        uint32_t sw, dw;
        uint32_t twoPass;
        uint32_t intermediate;  // 0: no intermediate
        bool drawn;
        int32_t left;  // the destination's left edge afterwards
    };
    const Case cases[] = {
        {"up 19", 10, 190, 1, 190, true, 0},
        {"up 19 without two passes", 10, 190, 0, 190, true, 0},  // centred on 190: unchanged
        {"up 40", 10, 400, 1, 190, true, 105},                   // centred on 190
        {"down 38", 380, 10, 1, 0, false, 0},
        {"down 20", 400, 20, 1, 21, true, 0},
        {"down 20 without two passes", 400, 20, 0, 0, false, 0},
        {"up 18", 10, 180, 1, 0, true, 0},
        {"2 pixels wide", 64, 2, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvdrv_surface src = make(QVDRV_FORMAT_A8R8G8B8, c.sw, c.sw);
        qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, c.dw, c.dw);
        qvdrv_vpp_blt b = blit(src, dst);
        b.two_pass = c.twoPass;
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(execute_video_process_device(device, &b), 0);
        const std::vector<Vpp_Global_regs> jobs = vppJobs(before);
        EXPECT_EQ(!jobs.empty(), c.drawn);
        EXPECT_EQ(b.dst_rect.left, c.left);
        if (c.intermediate) {
            ASSERT_NE(b.scale_surface.resource, nullptr);
            EXPECT_EQ(b.scale_surface.width, c.intermediate);
            ASSERT_GE(jobs.size(), 2u);
            EXPECT_EQ(jobs.front().get(gb_scl_dst_width), c.intermediate) << "the first pass";
            EXPECT_EQ(jobs.back().get(gb_scl_dst_width), c.dw - 2 * uint32_t(c.left)) << "the second pass";
            // A second blit of the same size keeps the cached surface.
            VPM_RESOURCE_V7Q* cached = b.scale_surface.resource;
            b.dst_rect = {0, int32_t(c.dw), 0, int32_t(c.dw)};
            EXPECT_EQ(execute_video_process_device(device, &b), 0);
            EXPECT_EQ(b.scale_surface.resource, cached);
            destroy_qvdrv_surface(device, b.scale_surface.resource);
        } else {
            EXPECT_EQ(b.scale_surface.resource, nullptr);
        }
    }
}

// The pixels of a scaled blit of four-byte surfaces, up and down, in one
// pass and in two: green, blue and alpha of one value stay that value, each
// in its place, and a ramp of red across the picture stays a rising ramp
// from near its first value to near its last.
TEST_F(QvdrvVppTest, ScaledFourBytePicturesKeepTheirColours) {
    struct Case {
        const char* what;
        uint32_t sw, dw;
        uint32_t twoPass;
    };
    const Case cases[] = {{"up 3", 10, 30, 0}, {"down 2", 40, 20, 0}, {"up 30", 4, 120, 1}, {"down 24", 240, 10, 1}};
    const uint8_t colour[4] = {0, 0x92, 0xD4, 0x67};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvdrv_surface src = make(QVDRV_FORMAT_A8R8G8B8, c.sw, c.sw);
        qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, c.dw, c.dw);
        auto pixels = [&](const qvdrv_surface& s, auto fn) {
            qvdrv_surface_param map{};
            map.surface = s;
            ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
            auto* bytes = static_cast<uint8_t*>(map.cpu_address);
            for (uint32_t y = 0; y < s.height; ++y)
                for (uint32_t x = 0; x < s.width; ++x) fn(x, y, bytes + uint64_t(y) * map.pitch + 4 * x);
            ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
        };
        const auto ramp = [&](uint32_t x) { return uint8_t(x * 200 / (c.sw - 1)); };
        pixels(src, [&](uint32_t x, uint32_t, uint8_t* p) {
            std::copy(colour, colour + 4, p);
            p[0] = ramp(x);
        });
        pixels(dst, [&](uint32_t, uint32_t, uint8_t* p) { std::fill(p, p + 4, uint8_t(0xEE)); });
        qvdrv_vpp_blt b = blit(src, dst);
        b.two_pass = c.twoPass;
        ASSERT_EQ(execute_video_process_device(device, &b), 0);
        uint32_t wrong = 0, falling = 0;
        int last = 0;
        pixels(dst, [&](uint32_t x, uint32_t y, uint8_t* p) {
            for (int k = 1; k < 4; ++k) wrong += std::abs(int(p[k]) - int(colour[k])) > 1;
            // The cubic filter's overshoot at the ramp's ends, of two
            // passes, may step back by one.
            if (x > 0) falling += p[0] + 1 < last;
            last = p[0];
            if (y == 0 && x == 0) {
                EXPECT_LE(p[0], ramp(c.sw / 8 + 1)) << "the ramp's start";
            }
            if (y == 0 && x == c.dw - 1) {
                EXPECT_GE(p[0], ramp(c.sw - 2 - c.sw / 8)) << "the ramp's end";
            }
        });
        EXPECT_EQ(wrong, 0u) << "channels off their value";
        EXPECT_EQ(falling, 0u) << "pixels darker than their left neighbour";
        if (b.scale_surface.resource) destroy_qvdrv_surface(device, b.scale_surface.resource);
    }
}

// An NV12 picture of one colour converted into RGB at its own size and
// scaled up and down on the way: every pixel of the scaled pictures is the
// unscaled picture's colour.
TEST_F(QvdrvVppTest, AScaledConversionIntoRgbKeepsTheColour) {
    // Y, U and V all 0x60: the luma rows and the chroma rows behind them.
    qvdrv_surface src = make(QVDRV_FORMAT_NV12, 32, 32);
    fillRows(src, 0, 32 * 3 / 2 - 1, 0x60);
    uint32_t want = 0;
    for (uint32_t size : {32u, 96u, 20u}) {
        SCOPED_TRACE(size);
        qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, size, size);
        fillRows(dst, 0, size - 1, 0xEE);
        qvdrv_vpp_blt b = blit(src, dst);
        ASSERT_EQ(execute_video_process_device(device, &b), 0);
        const std::vector<uint32_t> pixels = pixelsOf(dst);
        ASSERT_FALSE(pixels.empty());
        if (size == 32) {
            want = pixels[0];
            ASSERT_NE(want, 0xEEEEEEEEu) << "the unscaled conversion wrote nothing";
        }
        EXPECT_EQ(channelsOff(pixels, want), 0u) << "channels off the unscaled colour " << std::hex << want;
    }
}

// A deinterlace of the top field into RGB, at the picture's size and scaled:
// the bottom field's rows (another luma) are the average of the top field's
// rows around them, so every pixel is the top field's colour; a two-frame
// deinterlace gives the bottom field's frame second.
TEST_F(QvdrvVppTest, AScaledDeinterlaceIntoRgbShowsTheBobOfTheField) {
    const VPM_GUID bob = {0x335AA36E, 0x7884, 0x43A4, {0x9C, 0x91, 0x7F, 0x87, 0xFA, 0xF3, 0xE3, 0x7E}};
    qvdrv_vpp_param vpp{nullptr, &bob, 640, 480};
    ASSERT_EQ(create_video_process_device(device, &vpp), 0);
    qvdrv_surface src = make(QVDRV_FORMAT_NV12, 32, 32);
    fillRows(src, 0, 32 * 3 / 2 - 1, 0x80);
    for (uint32_t y = 0; y < 32; y += 2) fillRows(src, y, y, 0x50);
    uint32_t want = 0;
    for (uint32_t size : {32u, 64u, 24u}) {
        SCOPED_TRACE(size);
        qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, size, size);
        fillRows(dst, 0, size - 1, 0xEE);
        qvdrv_vpp_blt b = blit(src, dst);
        b.vpp_device = vpp.vpp_device;
        b.op = QVDRV_VPP_DEINTERLACE_ONE;
        b.field = 1;
        ASSERT_EQ(execute_video_process_device(device, &b), 0);
        const std::vector<uint32_t> pixels = pixelsOf(dst);
        ASSERT_FALSE(pixels.empty());
        if (size == 32) {
            want = pixels[0];
            ASSERT_NE(want, 0xEEEEEEEEu) << "the unscaled deinterlace wrote nothing";
        }
        EXPECT_EQ(channelsOff(pixels, want), 0u) << "channels off the top field's colour " << std::hex << want;
    }
    // Both fields, each into a destination of its own: the second shows the
    // bottom field's colour.
    uint32_t wantBottom = 0;
    for (uint32_t size : {32u, 48u}) {
        SCOPED_TRACE(size);
        qvdrv_surface first = make(QVDRV_FORMAT_A8R8G8B8, size, size);
        qvdrv_surface second = make(QVDRV_FORMAT_A8R8G8B8, size, size);
        fillRows(first, 0, size - 1, 0xEE);
        fillRows(second, 0, size - 1, 0xEE);
        qvdrv_vpp_blt b = blit(src, first);
        b.vpp_device = vpp.vpp_device;
        b.dst2 = second.resource;
        b.op = QVDRV_VPP_DEINTERLACE_TWO;
        b.field = 1;
        ASSERT_EQ(execute_video_process_device(device, &b), 0);
        const std::vector<uint32_t> top = pixelsOf(first), bottom = pixelsOf(second);
        ASSERT_FALSE(top.empty() || bottom.empty());
        if (size == 32) {
            wantBottom = bottom[0];
            ASSERT_NE(wantBottom, 0xEEEEEEEEu) << "the unscaled deinterlace wrote no second frame";
            ASSERT_NE(wantBottom, want) << "the fields' colours differ";
        }
        EXPECT_EQ(channelsOff(top, want), 0u) << "the first frame is the top field's";
        EXPECT_EQ(channelsOff(bottom, wantBottom), 0u) << "the second frame is the bottom field's";
    }
    EXPECT_EQ(destroy_video_process_device(device, vpp.vpp_device), 0);
}

// Failures that leave the destination unwritten report them: an
// intermediate surface that cannot be made, and a final blit the VPP
// refuses.
TEST_F(QvdrvVppTest, FailuresAreReported) {
    qvdrv_surface src = make(QVDRV_FORMAT_A8R8G8B8, 10, 10);
    qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, 190, 190);
    qvdrv_vpp_blt b = blit(src, dst);
    b.two_pass = 1;
    b.dst_format = 0;  // no surface of this format can be made
    EXPECT_EQ(execute_video_process_device(device, &b), -1);
    qvdrv_surface l8 = make(50, 64, 64);  // the VPP does not write L8
    qvdrv_vpp_blt refused = blit(src, l8);
    EXPECT_EQ(execute_video_process_device(device, &refused), -1);
}

// A first pass the chip refuses (here its source rectangle runs past the
// source) leaves the intermediate surface unwritten: the second pass, which
// would show it, is not run and the failure is reported.
TEST_F(QvdrvVppTest, AFailedFirstPassEndsATwoPassBlit) {
    qvdrv_surface src = make(QVDRV_FORMAT_A8R8G8B8, 10, 10);
    qvdrv_surface dst = make(QVDRV_FORMAT_A8R8G8B8, 400, 190);
    qvdrv_vpp_blt b = blit(src, dst);
    b.src_rect.right = 20;  // 20:1 across: two passes
    b.two_pass = 1;
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(execute_video_process_device(device, &b), -1);
    EXPECT_TRUE(vppJobs(before).empty());
    ASSERT_NE(b.scale_surface.resource, nullptr) << "the intermediate was made";
    destroy_qvdrv_surface(device, b.scale_surface.resource);
}

// Colour fills in the surface's format: black of NV12 is Y 16, U 128,
// V 128, which the YUYV colour stream carries as Cr Y Cb Y.
TEST_F(QvdrvVppTest, ColourFills) {
    const VPM_GUID bob = {0x335AA36E, 0x7884, 0x43A4, {0x9C, 0x91, 0x7F, 0x87, 0xFA, 0xF3, 0xE3, 0x7E}};
    qvdrv_vpp_param vpp{nullptr, &bob, 640, 480};
    ASSERT_EQ(create_video_process_device(device, &vpp), 0);
    struct Case {
        uint32_t format, kind, colour;
        uint32_t value;  // the fill value of the first job
    };
    const Case cases[] = {
        {QVDRV_FORMAT_NV12, QVDRV_FILL_BLACK, 0, 0x80108010},
        {QVDRV_FORMAT_NV12, QVDRV_FILL_COLOUR, 0x00EB8080, 0x80EB80EB},  // white: A Y U V
        {QVDRV_FORMAT_A8R8G8B8, QVDRV_FILL_BLACK, 0, 0xFF000000},
        {QVDRV_FORMAT_A8R8G8B8, QVDRV_FILL_COLOUR, 0x80102030, 0x80102030},
    };
    for (const Case& c : cases) {
        qvdrv_surface s = make(c.format, 64, 32);
        qvdrv_vpp_blt b{};
        b.vpp_device = vpp.vpp_device;
        b.src = b.dst = s.resource;
        b.src_rect = b.dst_rect = {0, 64, 0, 32};
        b.src_format = b.dst_format = c.format;
        b.op = QVDRV_VPP_FILL;
        b.fill_kind = c.kind;
        b.colour = c.colour;
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(execute_video_process_device(device, &b), 0);
        const std::vector<Vpp_Global_regs> jobs = vppJobs(before);
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(jobs[0].get(gb_fixcolor_mode), 1u);
        EXPECT_EQ(jobs[0].get(gb_fixcolor_value), c.value) << std::hex << c.format;
    }
    EXPECT_EQ(destroy_video_process_device(device, vpp.vpp_device), 0);
}

}  // namespace
