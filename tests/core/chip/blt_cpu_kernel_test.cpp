// The CPU copy kernel against the layout's own pixel address rule: a copy
// from linear into tiled memory puts every pixel where the rule says, and the
// copy back gives the same bytes, for every format class, odd and
// power-of-two sizes, every level, slice and sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/chip/blt_cpu.h"
#include "tests/core/chip/blt_test_fixture.h"

using namespace blttest;
using coretest::ResourceDesc;

namespace {

struct RoundTripCase {
    const char* name;
    Hw_Surf_Format format;
    uint32_t width, height, mips, array, samples;
    uint64_t usage;
};

const RoundTripCase kCases[] = {
    {"r8_1x1", HSF_R8_UINT, 1, 1, 1, 1, 0, RM_USAGE_SHADER_RESOURCE},
    {"r8_odd_mips", HSF_R8_UINT, 37, 19, 6, 1, 0, RM_USAGE_SHADER_RESOURCE},
    {"r16_array", HSF_R16_UINT, 130, 66, 1, 3, 0, RM_USAGE_SHADER_RESOURCE},
    {"rgba8_mips", HSF_R8G8B8A8_UNORM, 300, 200, 9, 1, 0, RM_USAGE_SHADER_RESOURCE},
    {"rgba8_tile_aligned", HSF_R8G8B8A8_UNORM, 256, 129, 1, 2, 0, RM_USAGE_SHADER_RESOURCE},
    {"rgba8_msaa4", HSF_R8G8B8A8_UNORM, 33, 17, 1, 1, 4, RM_USAGE_RENDER_TARGET},
    {"rg32_odd", HSF_R32G32_UINT, 45, 77, 4, 2, 0, RM_USAGE_SHADER_RESOURCE},
    {"rgba16_msaa2", HSF_R16G16B16A16_UINT, 20, 9, 1, 1, 2, RM_USAGE_RENDER_TARGET},
    {"rgba32_mips", HSF_R32G32B32A32_UINT, 70, 3, 7, 1, 0, RM_USAGE_SHADER_RESOURCE},
    {"rgb32_96bit", HSF_R32G32B32_UINT, 21, 13, 2, 1, 0, RM_USAGE_SHADER_RESOURCE | RM_USAGE_96BPP},
};

class BltCpuRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

BltCpuSide sideOf(CIL2Server_v7q* server, HostResource& h, uint32_t sub) {
    return BltCpuSide{h.slice(sub), server, h.r, &h.r->pSubResourceInfo[sub], h.r->BitCount};
}

TEST_P(BltCpuRoundTrip, LinearToTiledAndBackKeepsEveryByte) {
    const RoundTripCase& c = GetParam();
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.format = c.format;
    spec.width = c.width;
    spec.height = c.height;
    spec.mips = c.mips;
    spec.array = c.array;
    spec.samples = c.samples;
    spec.usage = c.usage;
    spec.dimension = c.array > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
    HostResource tiled(server.get(), spec);
    // Multisampled surfaces are never laid out linear: their samples travel
    // between two tiled surfaces.
    spec.tiled(c.samples > 1);
    HostResource linear(server.get(), spec), back(server.get(), spec);
    ASSERT_EQ(tiled.status, CORE_OK);
    ASSERT_EQ(linear.status, CORE_OK);
    ASSERT_EQ(back.status, CORE_OK);
    ASSERT_TRUE(rmIsTiled(tiled.r));
    ASSERT_EQ(rmIsTiled(linear.r), c.samples > 1);
    linear.fillRandom(7);

    const uint32_t bits = tiled.r->BitCount;
    const uint32_t bytes = bits / 8;
    const uint32_t samples = 1u << tiled.r->MsaaMode;
    ASSERT_EQ(samples, c.samples ? c.samples : 1);
    for (uint32_t i = 0; i < tiled.r->SubResourceCount; ++i) {
        SCOPED_TRACE(i);
        const RM_SUBRESOURCEINFO_V7Q& s = tiled.sub(i);
        const BltCpuRect rect{0, 0, 0, 0, s.Width, s.Height, false, false, samples};
        const BltCpuUnit unit{bytes, 0, 0, 0};
        for (HostResource* h : {&tiled, &linear, &back}) {
            const RM_SUBRESOURCEINFO_V7Q& hs = h->sub(i);
            uint64_t last = 0;
            for (uint32_t y = 0; y < s.Height; ++y)
                for (uint32_t x = 0; x < s.Width; ++x)
                    for (uint32_t k = 0; k < samples; ++k)
                        last = std::max<uint64_t>(
                            last, rmiCalcAddrOffset_v7q(server.get(), h->r, &hs, hs.pSliceInfo, bits, x, y, k));
            ASSERT_LE(hs.pSliceInfo[0].SliceOffset + last + bytes, h->r->pAllocation[0].desc.size)
                << (rmIsTiled(h->r) ? "tiled" : "linear") << " pitch " << hs.RowPitch << " slice " << hs.SlicePitch;
        }
        bltCpuCopyUnits(sideOf(server.get(), linear, i), 0, sideOf(server.get(), tiled, i), 0, rect, unit);
        // Every pixel sits where the address rule puts it.
        for (uint32_t y = 0; y < s.Height; ++y)
            for (uint32_t x = 0; x < s.Width; ++x)
                for (uint32_t k = 0; k < samples; ++k) {
                    const uint32_t t = rmiCalcAddrOffset_v7q(server.get(), tiled.r, &s, s.pSliceInfo, bits, x, y, k);
                    const uint32_t l = rmiCalcAddrOffset_v7q(server.get(), linear.r, &linear.sub(i),
                                                             linear.sub(i).pSliceInfo, bits, x, y, k);
                    ASSERT_EQ(std::memcmp(tiled.slice(i) + t, linear.slice(i) + l, bytes), 0)
                        << "pixel " << x << "," << y << " sample " << k;
                }
        bltCpuCopyUnits(sideOf(server.get(), tiled, i), 0, sideOf(server.get(), back, i), 0, rect, unit);
        for (uint32_t y = 0; y < s.Height; ++y)
            for (uint32_t x = 0; x < s.Width; ++x)
                for (uint32_t k = 0; k < samples; ++k) {
                    const uint32_t l = rmiCalcAddrOffset_v7q(server.get(), linear.r, &linear.sub(i),
                                                             linear.sub(i).pSliceInfo, bits, x, y, k);
                    ASSERT_EQ(std::memcmp(back.slice(i) + l, linear.slice(i) + l, bytes), 0)
                        << "pixel " << x << "," << y << " sample " << k;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BltCpuRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sub-rectangles, flips and forced alpha through the same kernel.
TEST(BltCpuKernel, FlippedRectangleWithForcedAlphaLandsReversed) {
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.width = 16;
    spec.height = 8;
    HostResource tiled(server.get(), spec);
    spec.linear();
    HostResource linear(server.get(), spec);
    ASSERT_EQ(tiled.status, CORE_OK);
    ASSERT_EQ(linear.status, CORE_OK);
    linear.fillRandom(3);
    // Rows 2..5 of the source, columns 3..9, read bottom-up into (5, 1).
    const BltCpuRect rect{3, 6, 5, 1, 7, 4, true, false, 1};
    bltCpuCopyUnits(BltCpuSide{linear.slice(0), server.get(), linear.r, &linear.sub(0), 32}, 0,
                    BltCpuSide{tiled.slice(0), server.get(), tiled.r, &tiled.sub(0), 32}, 0, rect,
                    BltCpuUnit{4, 0, 0, 32});
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t x = 0; x < 7; ++x) {
            const uint8_t* s = linear.slice(0) + (5 - r) * linear.sub(0).RowPitch + (3 + x) * 4;
            const uint8_t* d = tiled.slice(0) + rmiCalcAddrOffset_v7q(server.get(), tiled.r, &tiled.sub(0),
                                                                      tiled.sub(0).pSliceInfo, 32, 5 + x, 1 + r, 0);
            EXPECT_EQ(std::memcmp(s, d, 3), 0);
            EXPECT_EQ(d[3], 0xFF) << "alpha is forced opaque";
        }
}

}  // namespace
