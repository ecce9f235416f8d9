// Command words of the clears: clear rectangles and the range fills of a
// fast clear without the hardware auto clear, word for word.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/gl/clear_view.h"
#include "core/gl/clear_words.h"
#include "tests/core/gl/clear_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using hwmtest::Words;
using rmtest::Record;

TEST(ClearWordsTest, RectangleWordsCarryTheLastPixelInclusive) {
    const CIL2_RECT r{3, 5, 40, 9};
    EXPECT_EQ(clrw::rectR1(r), 39u << 16 | 3);
    EXPECT_EQ(clrw::rectR2(r), 8u << 16 | 5);
    EXPECT_EQ(clrw::rectCommand(clrw::kRectColorTiled, 0), 0x9301A002u);
    EXPECT_EQ(clrw::rectCommand(clrw::kRectColorLinear, 1), 0x9340A002u);
    EXPECT_EQ(clrw::rangeCommand(0x1FFFF), 0x90100003u | 0x1FFFFu << 3);
    EXPECT_EQ(clrw::rangeCommand(0x20000), 0x90100003u);  // the field holds 17 bits
}

using ClearRangeTest = cleartest::ClearResourceTest;

TEST_F(ClearRangeTest, EachChunkIsAnAddressPairAndOneRangeCommand) {
    ResourceDesc d;
    d.width = 256;
    d.height = 256;
    d.flags = RM_FLAG_TILED;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_TRUE(rmIsTiled(r));
    const uint64_t gpu = r->pAllocation[0].desc.gpuAddress;
    // Two full chunks of 0x1FFFF blocks and a last one of 2.
    const RM_CLEAR_RANGE_V7Q range{0, 0, 0x1FFFF, 2, 3};
    Words words;
    inSpace(64, 8, [&](uint32_t** pos) {
        uint32_t* start = *pos;
        rmiWriteFastClearRanges_v7q(server, r, 0, 0, &range, RM_FAST_CLEAR_ZERO_ALPHA_ONE, 52, pos);
        words.assign(start, *pos);
    });
    const uint32_t page = uint32_t((gpu >> 16) * 128);
    const Words expected = {
        1,
        uint32_t(gpu),
        0x90100003u | 0x1FFFFu << 3,
        page,
        0xE0000000,
        0,  // chunk 0
        1,
        uint32_t(gpu + 0x1FFFFull * 512),
        0x90100003u | 0x1FFFFu << 3,
        page + 0x1FFFF,
        0xE0000000,
        0,  // chunk 1
        1,
        uint32_t(gpu + 0x3FFFEull * 512),
        0x90100003u | 2u << 3,
        page + 0x3FFFE,
        0xE0000000,
        0,  // last
    };
    EXPECT_EQ(words, expected);
}

TEST_F(ClearRangeTest, SliceOfAnArrayStartsAfterTheSlicesBeforeIt) {
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    d.width = 64;
    d.height = 64;
    d.array = 2;
    d.flags = RM_FLAG_TILED;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    const uint64_t gpu = r->pAllocation[0].desc.gpuAddress;
    const uint32_t before = rmiCalcMipOffset_v7q(r, 1, 0);
    ASSERT_GT(before, 0u);
    const RM_CLEAR_RANGE_V7Q range{0, 0, 8, 0, 1};
    Words words;
    inSpace(16, 2, [&](uint32_t** pos) {
        uint32_t* start = *pos;
        rmiWriteFastClearRanges_v7q(server, r, 1, 0, &range, RM_FAST_CLEAR_ONES, 52, pos);
        words.assign(start, *pos);
    });
    const Words expected = {
        1, uint32_t(gpu + before), 0x90100003u | 8u << 3, uint32_t((gpu >> 16) * 128 + before / 512), 0, 0};
    EXPECT_EQ(words, expected);
}

}  // namespace
