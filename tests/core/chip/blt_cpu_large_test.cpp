// Copies large enough to stream their destination past the caches: every
// pixel inside the rectangle lands where the layout's address rule puts it,
// nothing outside it is touched, and the copy back gives the same bytes,
// whether the rectangle's columns start on a 16-byte boundary or not.
#include <gtest/gtest.h>

#include <cstring>

#include "core/chip/blt_cpu.h"
#include "tests/core/chip/blt_test_fixture.h"

using namespace blttest;
using coretest::ResourceDesc;

namespace {

struct LargeCase {
    const char* name;
    uint32_t x, y, width, height;
};

constexpr uint32_t kWidth = 1536, kHeight = 1024;

const LargeCase kLarge[] = {
    {"whole", 0, 0, kWidth, kHeight},
    {"aligned_columns", 4, 2, 1200, 1000},
    {"pair_columns", 2, 0, 1400, 1024},
    {"odd_columns", 3, 1, 1100, 1021},
};

class BltCpuLarge : public ::testing::TestWithParam<LargeCase> {};

BltCpuSide sideOf(CIL2Server_v7q* server, HostResource& h) {
    return BltCpuSide{h.slice(0), server, h.r, &h.r->pSubResourceInfo[0], h.r->BitCount};
}

uint32_t pixelAt(CIL2Server_v7q* server, HostResource& h, uint32_t x, uint32_t y) {
    const RM_SUBRESOURCEINFO_V7Q& s = h.sub(0);
    uint32_t v;
    std::memcpy(&v, h.slice(0) + rmiCalcAddrOffset_v7q(server, h.r, &s, s.pSliceInfo, 32, x, y, 0), 4);
    return v;
}

TEST_P(BltCpuLarge, RectangleRoundTripsAndLeavesTheRestAlone) {
    const LargeCase& c = GetParam();
    auto server = bareServer();
    ResourceDesc spec;
    spec.tiled();
    spec.width = kWidth;
    spec.height = kHeight;
    HostResource tiled(server.get(), spec);
    spec.linear();
    HostResource linear(server.get(), spec), back(server.get(), spec);
    ASSERT_EQ(tiled.status, CORE_OK);
    ASSERT_EQ(linear.status, CORE_OK);
    ASSERT_EQ(back.status, CORE_OK);
    linear.fillRandom(11);

    const BltCpuRect rect{c.x, c.y, c.x, c.y, c.width, c.height, false, false, 1};
    const BltCpuUnit unit{4, 0, 0, 0};
    bltCpuCopyUnits(sideOf(server.get(), linear), 0, sideOf(server.get(), tiled), 0, rect, unit);
    bltCpuCopyUnits(sideOf(server.get(), tiled), 0, sideOf(server.get(), back), 0, rect, unit);

    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
            const uint32_t want = inside ? pixelAt(server.get(), linear, x, y) : 0;
            ASSERT_EQ(pixelAt(server.get(), tiled, x, y), want) << "tiled pixel " << x << "," << y;
            ASSERT_EQ(pixelAt(server.get(), back, x, y), want) << "linear pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, BltCpuLarge, ::testing::ValuesIn(kLarge),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
