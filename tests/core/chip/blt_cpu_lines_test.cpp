// The line kernels through the CPU copy, for every pixel size they move:
// rectangles whose edges fall inside a tiled line (the edges go pixel by
// pixel, the rest line by line), a linear side read bottom-up, and whole
// surfaces large enough to stream. Every pixel inside the rectangle lands
// where the layout's address rule puts it, nothing outside is touched, and
// the copy back gives the same bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/chip/blt_cpu.h"
#include "tests/core/chip/blt_test_fixture.h"

using namespace blttest;

namespace {

struct LinesCase {
    const char* name;
    Hw_Surf_Format format;
    uint32_t width, height;  // of both surfaces
    uint32_t x, y, w, h;     // the rectangle, at the same place on both
    bool linearFlip;         // the linear source is read bottom-up
};

const LinesCase kCases[] = {
    {"r8_edges", HSF_R8_UINT, 300, 90, 5, 3, 261, 77, false},
    {"r8_flipped", HSF_R8_UINT, 256, 64, 0, 0, 256, 64, true},
    {"r8_streamed", HSF_R8_UINT, 2048, 2048, 0, 0, 2048, 2048, false},
    {"r16_edges", HSF_R16_UINT, 200, 70, 7, 1, 170, 66, false},
    {"r16_streamed", HSF_R16_UINT, 2048, 1024, 0, 0, 2048, 1024, false},
    {"rgba8_edges", HSF_R8G8B8A8_UNORM, 150, 60, 3, 1, 131, 55, true},
    {"rgba8_streamed", HSF_R8G8B8A8_UNORM, 1024, 1024, 0, 0, 1024, 1024, false},
    {"rg32_edges", HSF_R32G32_UINT, 90, 40, 1, 3, 85, 33, false},
    {"rg32_streamed", HSF_R32G32_UINT, 1024, 512, 0, 0, 1024, 512, false},
    {"rgba32_edges", HSF_R32G32B32A32_UINT, 70, 30, 3, 1, 61, 26, true},
    {"rgba32_streamed", HSF_R32G32B32A32_UINT, 512, 512, 0, 0, 512, 512, false},
};

class BltCpuLines : public ::testing::TestWithParam<LinesCase> {};

BltCpuSide sideOf(CIL2Server_v7q* server, HostResource& h) {
    return BltCpuSide{h.slice(0), server, h.r, &h.r->pSubResourceInfo[0], h.r->BitCount};
}

const uint8_t* pixelAt(CIL2Server_v7q* server, HostResource& h, uint32_t x, uint32_t y) {
    const RM_SUBRESOURCEINFO_V7Q& s = h.sub(0);
    return h.slice(0) + rmiCalcAddrOffset_v7q(server, h.r, &s, s.pSliceInfo, h.r->BitCount, x, y, 0);
}

TEST_P(BltCpuLines, RectangleRoundTripsAndLeavesTheRestAlone) {
    const LinesCase& c = GetParam();
    auto server = bareServer();
    coretest::ResourceDesc spec = coretest::ResourceDesc::texture2D(c.format, c.width, c.height);
    spec.tiled();
    HostResource tiled(server.get(), spec);
    spec.linear();
    HostResource linear(server.get(), spec), back(server.get(), spec);
    ASSERT_EQ(tiled.status, CORE_OK);
    ASSERT_EQ(linear.status, CORE_OK);
    ASSERT_EQ(back.status, CORE_OK);
    linear.fillRandom(5);
    const uint32_t bytes = tiled.r->BitCount / 8;

    // Read bottom-up, the linear rows y + h - 1 .. y land on rows y .. y + h - 1.
    const BltCpuRect up{c.x, c.linearFlip ? c.y + c.h : c.y, c.x, c.y, c.w, c.h, c.linearFlip, false, 1};
    const BltCpuRect down{c.x, c.y, c.x, c.linearFlip ? c.y + c.h : c.y, c.w, c.h, false, c.linearFlip, 1};
    const BltCpuUnit unit{bytes, 0, 0, 0};
    bltCpuCopyUnits(sideOf(server.get(), linear), 0, sideOf(server.get(), tiled), 0, up, unit);
    bltCpuCopyUnits(sideOf(server.get(), tiled), 0, sideOf(server.get(), back), 0, down, unit);

    const std::vector<uint8_t> zero(bytes, 0);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
            const uint32_t from = c.linearFlip ? 2 * c.y + c.h - 1 - y : y;
            const uint8_t* want = inside ? pixelAt(server.get(), linear, x, from) : zero.data();
            ASSERT_EQ(std::memcmp(pixelAt(server.get(), tiled, x, y), want, bytes), 0)
                << "tiled pixel " << x << "," << y;
            const uint8_t* wantBack = inside ? pixelAt(server.get(), linear, x, y) : zero.data();
            ASSERT_EQ(std::memcmp(pixelAt(server.get(), back, x, y), wantBack, bytes), 0)
                << "linear pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, BltCpuLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
