// Format helpers of the VPP: the lookups, the tiled addressing the CPU
// readers use (its own cases, and against the chip layer's placement of
// tiled surfaces), the CPU copy of a system-memory surface and the RGB form
// of a YUV background pixel.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "chip_device_fixture.h"
#include "core/chip/rm_resource_layout.h"
#include "tests/core/chip/rm_test_fixture.h"
#include "tests/core/resource_desc.h"
#include "vpp_surface_fixture.h"

namespace {

using vpptest::debugPrinted;

TEST(VppFormat, Lookups) {
    struct Row {
        uint32_t format;
        uint32_t bytes;       // VPPBytesPerPixel
        uint32_t code;        // blit path (VPPHwFormatToCode)
        uint32_t scriptCode;  // register-script path
    };
    const Row rows[] = {
        {HSF_NV12, 1, 7, 7},
        {HSF_P010, 2, 14, 14},
        {HSF_YUYV, 2, 5, 5},
        {HSF_G8R8_G8B8_UNORM, 2, 5, 5},
        {HSF_UYVY, 2, 6, 6},
        {HSF_R8G8_B8G8_UNORM, 2, 6, 6},
        {HSF_B5G6R5_UNORM, 2, 0, 1},  // the register-script path alone knows 5-6-5
        {HSF_AYUV_VIDEO, 4, 4, 4},
        {HSF_R8G8B8A8_UNORM, 4, 2, 2},
        {HSF_R8G8B8X8_UNORM, 4, 2, 0},  // X formats: the blit path only
        {HSF_B8G8R8A8_UNORM, 4, 3, 3},
        {HSF_B8G8R8X8_UNORM, 4, 3, 0},
        {HSF_R10G10B10A2_UNORM, 4, 11, 11},
        {HSF_B10G10R10A2_UNORM, 4, 10, 10},
        {HSF_UYVA1010102_VIDEO, 4, 12, 12},
        {HSF_YUY2, 0, 0, 0},  // formats the VPP does not know
        {HSF_YV12, 0, 0, 0},
        {HSF_L4A4_UNORM, 0, 0, 0},
        {HSF_R8_UNORM, 0, 0, 0},
        {HSF_UNKNOWN, 0, 0, 0},
        {HSF_FORMAT_COUNT + 5, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(VPPBytesPerPixel(r.format), r.bytes) << r.format;
        EXPECT_EQ(VPPHwFormatToCode(r.format, false), r.code) << r.format;
        EXPECT_EQ(VPPScriptFormatCode(r.format, false), r.scriptCode) << r.format;
    }
    // NV12 with its chroma pairs V first: code 8 on both paths.
    EXPECT_EQ(VPPHwFormatToCode(HSF_NV12, true), 8u);
    EXPECT_EQ(VPPScriptFormatCode(HSF_NV12, true), 8u);
    EXPECT_EQ(VPPHwFormatToCode(HSF_P010, true), 14u);

    const uint32_t formats[16] = {HSF_B8G8R8A8_UNORM,
                                  HSF_B8G8R8A8_UNORM,
                                  HSF_R8G8B8A8_UNORM,
                                  HSF_B8G8R8A8_UNORM,
                                  HSF_AYUV_VIDEO,
                                  HSF_YUYV,
                                  HSF_UYVY,
                                  HSF_NV12,
                                  HSF_NV12,
                                  HSF_B8G8R8A8_UNORM,
                                  HSF_B10G10R10A2_UNORM,
                                  HSF_R10G10B10A2_UNORM,
                                  HSF_UYVA1010102_VIDEO,
                                  HSF_B8G8R8A8_UNORM,
                                  HSF_P010,
                                  HSF_B8G8R8A8_UNORM};
    for (uint32_t code = 0; code < 16; ++code) EXPECT_EQ(VPPCodeToHwFormat(code), formats[code]) << code;
    EXPECT_EQ(VPPCodeToHwFormat(0xFFFFFFFFu), uint32_t(HSF_B8G8R8A8_UNORM));

    const uint32_t logs[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {255, 7}, {256, 8}, {0xFFFFFFFFu, 31}};
    for (const auto& l : logs) EXPECT_EQ(VPPLog2(l[0]), l[1]) << l[0];
}

TEST(VppTiledOffset, PlacesInsideAndAcrossTiles) {
    struct Case {
        uint32_t x, y, s, W, H, f;
        bool whole;
        uint64_t offset;
    };
    const Case cases[] = {
        // NV12 luma of a 1920-wide surface (H = 1088): tile 1, element 0x472 of (44, 5).
        {300, 5, 0, 1920, 1088, 0, true, 0x10472},
        // Its chroma (rows from 1088, H = 1080): tile row 4 of 8 tiles, bit 4 of x in bit 7.
        {16, 1088, 0, 1920, 1080, 0, true, 0x202080},
        // The same element read as a luma row keeps the plain interleave: x bit 4 in bit 8.
        {16, 1088, 0, 1920, 1100, 0, true, 0x202100},
        // Two-byte elements: a tile is 256 x 128.
        {256, 0, 0, 1920, 1088, 1, false, 0x10000},
        {0, 128, 0, 1920, 1088, 1, false, 8 * 0x10000},
        {1, 1, 0, 1920, 1088, 1, false, 3 * 2},
        // Four-byte elements: 128 x 128, bits 3 and 4 of the index exchanged.
        {4, 0, 0, 1920, 1088, 2, false, 32},
        {0, 2, 0, 1920, 1088, 2, false, 64},
        {128, 0, 0, 1920, 1088, 2, false, 0x10000},
        // The next slice starts after all tiles of a slice: 8 x 5 tiles of 256 x 256.
        {0, 0, 1, 1920, 1088, 0, true, 40 * 0x10000},
        // A surface smaller than a tile: blocks of 2^n x 2^n stacked along x.
        {0, 0, 0, 64, 16, 0, false, 0},
        {16, 0, 0, 64, 16, 0, false, 256},  // second 16 x 16 block
        {3, 2, 0, 64, 16, 0, false, 13},    // interleaved inside the block
        {0, 0, 1, 64, 16, 0, false, 1024},  // slices 2^(6 + 4) bytes apart
        // Taller than wide: stacked along y.
        {0, 16, 0, 16, 64, 0, false, 256},
        // With the whole-tile flag the small surface takes a tile.
        {16, 0, 0, 64, 16, 0, true, 0x100},
        // Height 0: every row takes the exchanged bits.
        {16, 0, 0, 256, 0, 0, true, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VPPTiledOffset(c.x, c.y, c.s, c.W, c.H, c.f, c.whole), c.offset)
            << "(" << c.x << ", " << c.y << ") of " << c.W << "x" << c.H << " f " << c.f;
}

uint64_t exchangeBits(uint64_t v, uint32_t a, uint32_t b) {
    const uint64_t ba = (v >> a) & 1, bb = (v >> b) & 1;
    return (v & ~((uint64_t(1) << a) | (uint64_t(1) << b))) | ba << b | bb << a;
}

// The chip layer places the same tiled surfaces: both must name the same
// byte for every element. 4:2:0 chroma rows are the exception the VPP's
// readers make: there bits 7 and 8 of the in-tile index come exchanged.
TEST(VppTiledOffset, AgreesWithTheChipLayer) {
    struct Case {
        Hw_Surf_Format format;
        uint32_t width, height;
    };
    const Case cases[] = {
        {HSF_NV12, 1920, 1080},
        {HSF_NV12, 720, 480},
        {HSF_NV12, 64, 64},
        {HSF_P010, 1920, 1080},
        {HSF_P010, 352, 288},
        {HSF_YUYV, 1920, 1080},
        {HSF_YUYV, 720, 576},
        {HSF_B8G8R8A8_UNORM, 1920, 1080},
        {HSF_B8G8R8A8_UNORM, 640, 360},
        // Smaller than a tile: square blocks.
        {HSF_YUYV, 100, 50},
        {HSF_B8G8R8A8_UNORM, 64, 64},
        {HSF_B8G8R8A8_UNORM, 16, 100},
    };
    rmtest::LayoutServer ls;
    for (const Case& c : cases) {
        coretest::ResourceDesc d = coretest::ResourceDesc::texture2D(c.format, c.width, c.height).tiled();
        d.flags |= RM_FLAG_VIDEO;
        rmtest::Record rec(d);
        ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
        ASSERT_TRUE(rmIsTiled(rec.r));
        const RM_SUBRESOURCEINFO_V7Q& sub = rec.sub(0);
        const uint32_t bits = rec.r->BitCount;
        const uint32_t f = VPPLog2(bits / 8);
        const bool planar = vppIs420(c.format);
        const uint32_t h16 = (c.height + 15) / 16 * 16;
        const uint32_t lumaRows = planar ? h16 : c.height;
        const std::string what =
            std::to_string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        uint64_t mismatches = 0;
        for (uint32_t y = 0; y < lumaRows && mismatches < 5; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint64_t vpp = VPPTiledOffset(x, y, 0, c.width, lumaRows, f, planar);
                const uint64_t chip = rmiCalcAddrOffset_v7q(ls.server, rec.r, &sub, sub.pSliceInfo, bits, x, y, 0);
                if (vpp != chip && ++mismatches <= 5)
                    ADD_FAILURE() << what << " (" << x << ", " << y << "): " << std::hex << vpp << " vs " << chip;
            }
        }
        if (!planar) continue;
        // Chroma rows: H is the height for NV12 and H16 for P010.
        const uint32_t chromaH = c.format == HSF_NV12 ? c.height : h16;
        for (uint32_t r = 0; r < c.height / 2 && mismatches < 5; ++r) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint32_t y = h16 + r;
                const uint64_t vpp = VPPTiledOffset(x, y, 0, c.width, chromaH, f, true);
                const uint64_t chip = rmiCalcAddrOffset_v7q(ls.server, rec.r, &sub, sub.pSliceInfo, bits, x, y, 0);
                if (vpp != exchangeBits(chip, 7 + f, 8 + f) && ++mismatches <= 5)
                    ADD_FAILURE() << what << " chroma (" << x << ", " << y << "): " << std::hex << vpp << " vs "
                                  << chip;
            }
        }
    }
}

class VppSystemMemoryCopy : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        qv_set_log_level(2);
    }
    void TearDown() override {
        for (VPM_RESOURCE_V7Q* r : made_) device->DestroyResource(r);
        ChipDeviceTest::TearDown();
    }

    // A surface in the caller's memory (system memory, linear) of the given
    // row pitch.
    RM_RESOURCE_V7Q* callerSurface(uint32_t format, uint32_t width, uint32_t height, uint32_t pitch,
                                   std::vector<uint8_t>& memory) {
        VPM_SURFACE_SIZE size{width, height, pitch, 0, memory.data()};
        VPM_SURFACE_DESC desc{format, 1, &size, 1, 0, nullptr, 0};
        VPM_CREATERESOURCE_ARG arg{&desc, 0};
        EXPECT_EQ(device->CreateResource(&arg), 0u);
        auto* r = static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
        if (!r) return nullptr;
        made_.push_back(r);
        return &r->rm;
    }

private:
    std::vector<VPM_RESOURCE_V7Q*> made_;
};

TEST_F(VppSystemMemoryCopy, RowsOfTheSmallerPitch) {
    struct Case {
        uint32_t format, width, height, srcPitch, dstPitch, rows;
    };
    const Case cases[] = {
        {vpmFourCC("NV12"), 3840, 1080, 3840, 4096, 1620},  // luma and half-height chroma
        {vpmFourCC("NV12"), 1920, 1080, 4096, 3840, 1620},  // the destination's pitch is the smaller
        {21, 960, 540, 3840, 4096, 540},                    // 4-byte pixels
    };
    for (const Case& c : cases) {
        const uint32_t allRows = c.rows + 2;  // two rows past what is copied
        std::vector<uint8_t> src(size_t(c.srcPitch) * allRows), dst(size_t(c.dstPitch) * allRows, 0xEE);
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / c.srcPitch);
        RM_RESOURCE_V7Q* from = callerSurface(c.format, c.width, c.height, c.srcPitch, src);
        RM_RESOURCE_V7Q* to = callerSurface(c.format, c.width, c.height, c.dstPitch, dst);
        ASSERT_TRUE(from && to);
        ASSERT_EQ(vpmi9_CPUSysMemtoSurface(server, from, 0, to, 0), 0u);
        const uint32_t bytes = std::min(c.srcPitch, c.dstPitch);
        for (uint32_t row = 0; row < allRows; ++row) {
            const uint8_t* d = dst.data() + size_t(row) * c.dstPitch;
            const uint8_t* s = src.data() + size_t(row) * c.srcPitch;
            if (row < c.rows) {
                ASSERT_EQ(std::memcmp(d, s, bytes), 0) << "row " << row;
                for (uint32_t i = bytes; i < c.dstPitch; ++i) ASSERT_EQ(d[i], 0xEE) << "row " << row;
            } else {
                for (uint32_t i = 0; i < c.dstPitch; ++i) ASSERT_EQ(d[i], 0xEE) << "row " << row << " not copied";
            }
        }
    }
}

TEST_F(VppSystemMemoryCopy, RefusesSurfacesThatDoNotMatch) {
    std::vector<uint8_t> a(4096 * 64), b(4096 * 64), c(4096 * 64);
    RM_RESOURCE_V7Q* nv12 = callerSurface(vpmFourCC("NV12"), 64, 32, 256, a);
    RM_RESOURCE_V7Q* bgra = callerSurface(21, 64, 32, 256, b);
    RM_RESOURCE_V7Q* taller = callerSurface(vpmFourCC("NV12"), 64, 34, 256, c);
    ASSERT_TRUE(nv12 && bgra && taller);
    const std::string message = ":VPP:e:vpmi9_CPUSysMemtoSurface: function parameter error.\n";
    uint32_t status = 0;
    EXPECT_EQ(debugPrinted([&] { status = vpmi9_CPUSysMemtoSurface(server, nv12, 0, bgra, 0); }), message);
    EXPECT_EQ(status, 0x80000008u);
    EXPECT_EQ(debugPrinted([&] { status = vpmi9_CPUSysMemtoSurface(server, nv12, 0, taller, 0); }), message);
    EXPECT_EQ(status, 0x80000008u);
    // A tiled surface is not one the CPU copies row by row.
    vpptest::Surface tiled(HSF_NV12, 64, 32, true);
    EXPECT_EQ(debugPrinted([&] { status = vpmi9_CPUSysMemtoSurface(server, nv12, 0, &tiled.r, 0); }), message);
    EXPECT_EQ(status, 0x80000008u);
}

TEST(VppFormat, BackgroundPixelInRgb) {
    struct Case {
        uint32_t pixel;  // byte 0 V, 1 U, 2 Y
        uint32_t mode;
        uint32_t rgb;
    };
    const Case cases[] = {
        {0x108080, 1, 0x000000},  // studio black
        {0xEB8080, 1, 0xFEFEFE},  // studio white: 1.164 x 219 = 254.9
        {0x515AF0, 1, 0xFF1700},  // red: R 276.5 clamps, G 23.9, B -4.7 clamps
        {0x7A3B92, 1, 0x9B8000},  // R 155.7, G 128.5, B -22.6
        {0x108080, 3, 0x000000},  //
        {0xEB8080, 3, 0xDBDBDB},  // full range: 219 stays 219
        {0x515AF0, 3, 0xDE0000},  // R 222.0, G -1.9, B -2.3
        {0x7A3B92, 3, 0x837400},  // R 131.2, G 116.9, B -16.3
        {0x7A3B92, 0, 0x837400},  // the third matrix rounds its coefficients
        {0x808080, 0, 0x707070},  // grey: Y' = 112
        {0x10FF00, 2, 0x002FE1},  // R -179.5 clamps, G 47.7, B 225.0
    };
    for (const Case& c : cases)
        EXPECT_EQ(YUVToRGBPixel(c.pixel, c.mode), c.rgb) << std::hex << c.pixel << " " << c.mode;
}

}  // namespace
