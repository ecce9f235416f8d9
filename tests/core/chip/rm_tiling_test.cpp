// Tiles, units and pixel addresses. The property tests lay resources out the
// way creation does and address every texel (or, for the largest surfaces, a
// dense grid of them): each must land inside the allocation and no two may
// share a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::LayoutServer;
using rmtest::Record;

TEST(RmTiles, SizesFollowTheBytesOfAPixelWithItsSamples) {
    LayoutServer ls;
    struct Case {
        uint32_t bits, mode, tileW, tileH, unitW, unitH;
    };
    const Case cases[] = {
        {8, 0, 256, 256, 16, 16}, {16, 0, 256, 128, 16, 8}, {32, 0, 128, 128, 8, 8}, {64, 0, 128, 64, 8, 4},
        {128, 0, 64, 64, 4, 4},   {256, 0, 64, 32, 4, 2},   {24, 0, 128, 128, 8, 8}, {48, 0, 128, 64, 8, 4},
        {96, 0, 64, 64, 4, 4},    {32, 2, 64, 64, 4, 4},  // 4x: a 32-bit pixel with its samples takes 16 bytes
        {128, 2, 32, 32, 2, 2},                           // class 6: the last row of the table
        {128, 3, 0, 0, 2, 1},                             // class 7: no tile
        {256, 4, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, mode " << c.mode);
        EXPECT_EQ(rmiCalcTileWidth_v7q(ls.server, c.bits, c.mode), c.tileW);
        EXPECT_EQ(rmiCalcTileHeight_v7q(ls.server, c.bits, c.mode), c.tileH);
        if (c.tileW) {
            EXPECT_EQ(uint64_t(c.tileW) * c.tileH * rmTiledBytesPerPixel(c.bits) << c.mode, RM_TILE_BYTES);
            EXPECT_EQ(rmiGetUnitWidth_v7q(ls.server, c.bits, c.mode), c.unitW);
            EXPECT_EQ(rmiGetUnitHeight_v7q(ls.server, c.bits, c.mode), c.unitH);
        }
    }
    EXPECT_EQ(rmiGetUnitSize_v7q(ls.server), 256u);
    EXPECT_EQ(rmiCalcWidthInTiles_v7q(ls.server, 300, 32, 0), 3u);
    EXPECT_EQ(rmiCalcHeightInTiles_v7q(ls.server, 129, 32, 0), 2u);
    EXPECT_EQ(rmiCalcWidthInTiles_v7q(ls.server, 300, 128, 3), 0u);  // no tile: no division by zero
}

TEST(RmTiles, SmallHelpers) {
    uint32_t w = 0, h = 0;
    rmiGeteBlockWidthHeight_v7q(8, 2, 0, &w, &h);  // 32-bit: 8x8 blocks
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 3u);
    rmiGeteBlockWidthHeight_v7q(8, 1, 0, &w, &h);  // 16-bit: 16x8
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(rmiGetMsbPosition_v7q(0), 0u);
    EXPECT_EQ(rmiGetMsbPosition_v7q(1), 0u);
    EXPECT_EQ(rmiGetMsbPosition_v7q(300), 8u);
    EXPECT_EQ(rmiGetMsbPosition_v7q(0x80000000u), 31u);
}

TEST(RmTileAddress, QuadsAndTheirSwappedBitsIn32BitSurfaces) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 300;
    d.height = 200;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_TRUE(rmIsTiled(rec.r));
    auto addr = [&](uint32_t x, uint32_t y) {
        return rmiCalcAddrOffset_v7q(ls.server, rec.r, &rec.sub(0), rec.sub(0).pSliceInfo, 32, x, y, 0);
    };
    EXPECT_EQ(addr(0, 0), 0u);
    EXPECT_EQ(addr(1, 0), 4u);
    EXPECT_EQ(addr(1, 1), 12u);
    EXPECT_EQ(addr(2, 0), 16u);
    EXPECT_EQ(addr(4, 0), 32u);           // x bit 2 lands in z bit 4, moved to bit 3
    EXPECT_EQ(addr(0, 2), 64u);           // y bit 1 lands in z bit 3, moved to bit 4
    EXPECT_EQ(addr(128, 0), 65536u);      // the next tile along the row
    EXPECT_EQ(addr(0, 128), 3u * 65536);  // three tiles per row
}

TEST(RmTileAddress, SamplesFollowTheirQuad) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 64;
    d.height = 64;
    d.samples = 4;
    d.usage = RM_USAGE_RENDER_TARGET;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_EQ(rec.r->MsaaMode, HW_MSAA_4X);
    auto addr = [&](uint32_t x, uint32_t y, uint32_t s) {
        return rmiCalcAddrOffset_v7q(ls.server, rec.r, &rec.sub(0), rec.sub(0).pSliceInfo, 32, x, y, s);
    };
    // A 2x2 quad's four pixels, then each one's samples, 4 bytes apart.
    EXPECT_EQ(addr(0, 0, 0), 0u);
    EXPECT_EQ(addr(1, 0, 0), 4u);
    EXPECT_EQ(addr(0, 1, 0), 8u);
    EXPECT_EQ(addr(0, 0, 1), 16u);
    EXPECT_EQ(addr(0, 0, 3), 48u);
    EXPECT_EQ(addr(2, 0, 0), 64u);
}

TEST(RmTileAddress, LinearSurfacesAreRowsOfPixelsAndSamples) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 25;  // 100-byte rows
    d.height = 4;
    d.usage = RM_USAGE_SHADER_RESOURCE | RM_USAGE_HW_LINEAR;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_FALSE(rmIsTiled(rec.r));
    EXPECT_EQ(rec.sub(0).RowPitch, 256u);
    EXPECT_EQ(rmiCalcAddrOffset_v7q(ls.server, rec.r, &rec.sub(0), nullptr, 32, 3, 2, 0), 2u * 256 + 12);
}

TEST(RmSwizzle, PageSwizzleMovesBitsOfTiledOffsetsOnly) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 256;
    d.height = 256;
    Record tiled(d);
    ASSERT_EQ(tiled.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, tiled.r, 0x1100), 0x1100u);  // switched off
    ls.server->pageSwizzle = 1;
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, tiled.r, 0x1100), 0x1300u);
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, tiled.r, 0x0300), 0x0100u);  // bit 9 takes bit 12; 8 xor 9 = 0
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, tiled.r, 0x0100), 0x1100u);
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, tiled.r, 0x21FF), 0x31FFu);
    d.usage |= RM_USAGE_HW_LINEAR;
    Record linear(d);
    ASSERT_EQ(linear.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmiCal4KByteSwizzleOffset(ls.server, linear.r, 0x1100), 0x1100u);
}

// ---------------------------------------------------------------------------
// Every texel in bounds, no two texels on one byte.

uint32_t texelBytes(const RM_RESOURCE_V7Q* r) {
    return r->BitCount == 96 ? 12 : std::max<uint32_t>(r->BitCount / 8, 1);
}

// Addresses every texel of every slice of every subresource (a grid of them
// when the surface is huge); a failure message, empty when all is well.
std::string checkTexels(CIL2Server_v7q* server, const Record& rec) {
    const RM_RESOURCE_V7Q* r = rec.r;
    const uint64_t size = rec.size();
    const uint32_t bytes = texelBytes(r);
    const uint32_t samples = 1u << r->MsaaMode;
    const bool dense = size <= (64u << 20);
    std::vector<bool> used(dense ? size : 0);
    std::unordered_set<uint64_t> seen;
    std::ostringstream out;
    const uint32_t count = r->SubResourceCount;
    for (uint32_t j = 0; j < count; ++j) {
        const RM_SUBRESOURCEINFO_V7Q& s = rec.sub(j);
        const uint32_t step = dense ? 1 : 97;
        auto coords = [step](uint32_t n) {
            std::vector<uint32_t> v;
            for (uint32_t i = 0; i < n; i += step) v.push_back(i);
            if (n && v.back() != n - 1) v.push_back(n - 1);
            return v;
        };
        const std::vector<uint32_t> xs = coords(s.Width), ys = coords(s.Height);
        const uint32_t depth = r->Dimension == RESOURCE_DIMENSION_3D ? s.Depth : 1;
        for (uint32_t k = 0; k < depth; ++k) {
            const RM_SLICEINFO_V7Q& slice = s.pSliceInfo[k];
            for (uint32_t y : ys)
                for (uint32_t x : xs)
                    for (uint32_t smp = 0; smp < samples; ++smp) {
                        const uint64_t a = uint64_t(slice.SliceOffset) +
                                           rmiCalcAddrOffset_v7q(server, r, &s, &slice, r->BitCount, x, y, smp);
                        if (a + bytes > size) {
                            out << "subresource " << j << " slice " << k << " texel (" << x << "," << y << ") sample "
                                << smp << " at " << a << " is past the end " << size;
                            return out.str();
                        }
                        if (dense) {
                            for (uint32_t b = 0; b < bytes; ++b) {
                                if (used[a + b]) {
                                    out << "subresource " << j << " slice " << k << " texel (" << x << "," << y
                                        << ") sample " << smp << " overlaps byte " << a + b;
                                    return out.str();
                                }
                                used[a + b] = true;
                            }
                        } else if (!seen.insert(a).second) {
                            out << "subresource " << j << " texel (" << x << "," << y << ") shares address " << a;
                            return out.str();
                        }
                    }
        }
    }
    return "";
}

struct FormatCase {
    const char* name;
    Hw_Surf_Format format;
    uint64_t usage;  // added to the shader-resource usage
};
const FormatCase kFormats[] = {
    {"8", HSF_R8_UNORM, 0},
    {"16", HSF_R16_UNORM, 0},
    {"24", HSF_R8G8B8_UNORM, 0},
    {"32", HSF_R8G8B8A8_UNORM, 0},
    {"48", HSF_R16G16B16_FLOAT, 0},
    {"64", HSF_R16G16B16A16_FLOAT, 0},
    {"96", HSF_R32G32B32_FLOAT, RM_USAGE_96BPP},
    {"128", HSF_R32G32B32A32_FLOAT, 0},
    {"192", HSF_R64G64B64_FLOAT, 0},
    {"256", HSF_R64G64B64A64_FLOAT, 0},
    {"BC1", HSF_BC1_UNORM, 0},
    {"ASTC5x4", HSF_RGBA_ASTC_5X4, 0},
};

struct Size {
    uint32_t w, h;
};
const Size kSizes[] = {{1, 1}, {37, 23}, {300, 200}, {1024, 16}, {16, 1024}, {128, 128}};

TEST(RmTexelProperty, EveryTiled2DTextureKeepsItsTexelsApart) {
    LayoutServer ls;
    for (const FormatCase& f : kFormats)
        for (const Size& sz : kSizes)
            for (uint32_t fullChain : {0u, 1u})
                for (uint32_t array : {1u, 3u}) {
                    ResourceDesc d;
                    d.dimension = array > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
                    d.width = sz.w;
                    d.height = sz.h;
                    d.array = array;
                    d.format = f.format;
                    d.usage |= f.usage;
                    d.mips = fullChain ? rmGetMaxMipLevels_v7q(d.dimension, sz.w, sz.h, 1) : 1;
                    Record rec(d);
                    SCOPED_TRACE(testing::Message() << f.name << " bits " << sz.w << "x" << sz.h << " levels " << d.mips
                                                    << " slices " << array);
                    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
                    EXPECT_TRUE(rmIsTiled(rec.r));
                    EXPECT_EQ(checkTexels(ls.server, rec), "");
                }
}

TEST(RmTexelProperty, MultisampledSurfacesTileWhereATileHoldsThem) {
    LayoutServer ls;
    for (const FormatCase& f : kFormats) {
        if (f.format == HSF_BC1_UNORM || f.format == HSF_RGBA_ASTC_5X4) continue;
        for (uint32_t samples : {2u, 4u, 8u, 16u})
            for (const Size& sz : {Size{1, 1}, Size{37, 23}, Size{300, 200}}) {
                ResourceDesc d;
                d.width = sz.w;
                d.height = sz.h;
                d.format = f.format;
                d.samples = samples;
                d.usage = RM_USAGE_RENDER_TARGET | f.usage;
                d.array = 2;
                d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
                Record rec(d);
                SCOPED_TRACE(testing::Message() << f.name << " bits x" << samples << " " << sz.w << "x" << sz.h);
                const uint32_t bits = f.usage & RM_USAGE_96BPP ? 96 : BitCountTable[f.format];
                const uint32_t mode = samples >= 16 ? 4 : samples >= 8 ? 3 : samples >= 4 ? 2 : 1;
                if (rmiCalcTileWidth_v7q(ls.server, bits, mode) == 0) {
                    // No tile holds the pixel with its samples: refused, not mis-addressed.
                    EXPECT_EQ(rec.layOut(ls.server), CORE_ERR_FAILED);
                    continue;
                }
                ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
                EXPECT_EQ(checkTexels(ls.server, rec), "");
            }
    }
}

TEST(RmTexelProperty, VolumesCubesAndLinearKinds) {
    LayoutServer ls;
    struct Case {
        const char* what;
        ResourceDesc d;
    };
    auto make = [](uint32_t dim, uint32_t w, uint32_t h, uint32_t depth, uint32_t mips, uint32_t array,
                   Hw_Surf_Format format, uint64_t usage = RM_USAGE_SHADER_RESOURCE, uint64_t flags = 0) {
        ResourceDesc d;
        d.dimension = dim;
        d.width = w;
        d.height = h;
        d.depth = depth;
        d.mips = mips;
        d.array = array;
        d.format = format;
        d.usage = usage;
        d.flags = flags;
        return d;
    };
    const Case cases[] = {
        {"3D 16x16x5", make(RESOURCE_DIMENSION_3D, 16, 16, 5, 3, 1, HSF_R8G8B8A8_UNORM)},
        {"3D 37x23x7 full chain", make(RESOURCE_DIMENSION_3D, 37, 23, 7, 6, 1, HSF_R8_UNORM)},
        {"3D 64x64x64 128-bit", make(RESOURCE_DIMENSION_3D, 64, 64, 64, 7, 1, HSF_R32G32B32A32_FLOAT)},
        {"3D 9x9x3 24-bit", make(RESOURCE_DIMENSION_3D, 9, 9, 3, 1, 1, HSF_R8G8B8_UNORM)},
        {"cube 64 chain", make(RESOURCE_DIMENSION_CUBE, 64, 64, 1, 7, 6, HSF_R16G16B16A16_FLOAT)},
        {"cube array 33", make(RESOURCE_DIMENSION_CUBE_ARRAY, 33, 33, 1, 6, 12, HSF_R8G8B8A8_UNORM)},
        {"1D 1000 chain", make(RESOURCE_DIMENSION_1D, 1000, 1, 1, 10, 1, HSF_R8G8B8A8_UNORM)},
        {"1D array 77", make(RESOURCE_DIMENSION_1D_ARRAY, 77, 1, 1, 7, 4, HSF_R16_UNORM)},
        {"1D 4x MSAA",
         [&] {
             ResourceDesc d = make(RESOURCE_DIMENSION_1D, 50, 1, 1, 1, 1, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET);
             d.samples = 4;
             return d;
         }()},
        {"hw linear 2D 24-bit",
         make(RESOURCE_DIMENSION_2D, 37, 23, 1, 1, 1, HSF_R8G8B8_UNORM, RM_USAGE_SHADER_RESOURCE | RM_USAGE_HW_LINEAR)},
        {"hw linear chain", make(RESOURCE_DIMENSION_2D, 300, 200, 1, 9, 1, HSF_R8G8B8A8_UNORM,
                                 RM_USAGE_SHADER_RESOURCE | RM_USAGE_HW_LINEAR)},
        {"plain linear array", make(RESOURCE_DIMENSION_2D_ARRAY, 37, 23, 1, 6, 3, HSF_R32G32B32A32_FLOAT,
                                    RM_USAGE_SHADER_RESOURCE, RM_FLAG_FORCE_LINEAR)},
        {"plain linear 96", make(RESOURCE_DIMENSION_2D, 31, 7, 1, 1, 1, HSF_R32G32B32_FLOAT,
                                 RM_USAGE_SHADER_RESOURCE | RM_USAGE_96BPP, RM_FLAG_FORCE_LINEAR)},
        {"bordered chain",
         [&] {
             ResourceDesc d = make(RESOURCE_DIMENSION_2D, 100, 66, 1, 7, 1, HSF_R16G16B16A16_FLOAT);
             return d;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record rec(c.d);
        if (std::string(c.what) == "bordered chain") rec.r->bBorder = 1;
        ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
        EXPECT_EQ(checkTexels(ls.server, rec), "");
    }
}

// Linear rows hold every sample of their pixels, whichever road made the
// surface linear.
TEST(RmTexelProperty, LinearMultisampledSurfacesHoldEverySample) {
    LayoutServer ls;
    struct Road {
        const char* what;
        uint64_t usage;
        uint64_t flags;
    };
    const Road roads[] = {
        {"forced linear", RM_USAGE_RENDER_TARGET, RM_FLAG_FORCE_LINEAR},
        {"kept linear", RM_USAGE_RENDER_TARGET, RM_FLAG_KEEP_LINEAR},
        {"hw linear", RM_USAGE_RENDER_TARGET | RM_USAGE_HW_LINEAR, 0},
    };
    for (const Road& road : roads)
        for (const FormatCase& f : kFormats) {
            if (f.format == HSF_BC1_UNORM || f.format == HSF_RGBA_ASTC_5X4) continue;
            for (uint32_t samples : {2u, 4u, 8u})
                for (const Size& sz : {Size{1, 1}, Size{37, 23}, Size{300, 20}})
                    for (uint32_t array : {1u, 2u}) {
                        ResourceDesc d;
                        d.dimension = array > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
                        d.width = sz.w;
                        d.height = sz.h;
                        d.array = array;
                        d.format = f.format;
                        d.samples = samples;
                        d.usage = road.usage | f.usage;
                        d.flags = road.flags;
                        Record rec(d);
                        SCOPED_TRACE(testing::Message() << road.what << " " << f.name << " bits x" << samples << " "
                                                        << sz.w << "x" << sz.h << " slices " << array);
                        ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
                        ASSERT_FALSE(rmIsTiled(rec.r));
                        ASSERT_NE(rec.r->MsaaMode, 0u);
                        EXPECT_EQ(checkTexels(ls.server, rec), "");
                    }
        }
}

TEST(RmTexelProperty, TheLargestSurfaceStaysInside) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 16384;
    d.height = 16384;
    d.mips = 15;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    EXPECT_EQ(checkTexels(ls.server, rec), "");
    // A level over 4 GB does not fit the chip's 32-bit sizes.
    ResourceDesc big = d;
    big.width = big.height = 65536;
    big.mips = 1;
    Record tooBig(big);
    EXPECT_EQ(tooBig.layOut(ls.server), CORE_ERR_OUT_OF_MEMORY);
    // Nor does an array whose slices add up past 4 GB.
    ResourceDesc many = d;
    many.mips = 1;
    many.array = 5;
    many.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    Record tooMany(many);
    EXPECT_EQ(tooMany.layOut(ls.server), CORE_ERR_OUT_OF_MEMORY);
}

}  // namespace
