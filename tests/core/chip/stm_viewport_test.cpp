// Viewport words and depth-range conversions.
#include "core/chip/stm_viewport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kDenorm = std::numeric_limits<float>::denorm_min();

TEST(DepthFormatCode, KnownDepthFormats) {
    const struct {
        Hw_Surf_Format format;
        uint32_t code;
    } cases[] = {
        {HSF_D16_UNORM, 0},
        {HSF_D24_UNORM, 1},
        {HSF_D24_UNORM_S8_UINT, 1},
        {HSF_D32_FLOAT, 2},
        {HSF_D32_FLOAT_S8X24_UINT, 77},  // not a Z-unit code: left as it was
        {HSF_R8G8B8A8_UNORM, 77},
        {Hw_Surf_Format(5000), 77},
    };
    for (const auto& c : cases) {
        uint32_t code = 77;
        stmTransHwSurfFormat2HwZFormat_v7q(c.format, &code);
        EXPECT_EQ(code, c.code) << c.format;
    }
    stmTransHwSurfFormat2HwZFormat_v7q(HSF_D16_UNORM, nullptr);  // no output, no write
}

TEST(DepthRange, UnormDepthEdgeCases) {
    const struct {
        float depth;
        uint32_t d16, d24;
    } cases[] = {
        {0.0f, 0, 0},
        {-0.0f, 0, 0},
        {kDenorm, 0, 0},
        {-0.5f, 0, 0},
        {0.5f, 0x8000, 0x800000},
        {1.0f / 3.0f, 21845, 5592405},
        {1.0f, 0xFFFF, 0xFFFFFF},
        {2.0f, 0xFFFF, 0xFFFFFF},
        {kMax, 0xFFFF, 0xFFFFFF},
        {kInf, 0xFFFF, 0xFFFFFF},
        {-kInf, 0, 0},
        {kNaN, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t lo = 1, hi = 1;
        stmTransZRange2HWValue_v7q(HSF_D16_UNORM, c.depth, c.depth, &lo, &hi);
        EXPECT_EQ(lo, c.d16) << c.depth;
        EXPECT_EQ(hi, c.d16) << c.depth;
        for (Hw_Surf_Format f : {HSF_D24_UNORM, HSF_D24_UNORM_S8_UINT}) {
            stmTransZRange2HWValue_v7q(f, c.depth, 0.0f, &lo, &hi);
            EXPECT_EQ(lo, c.d24) << c.depth;
            EXPECT_EQ(hi, 0u);
        }
    }
}

TEST(DepthRange, FloatDepthPassesTheBits) {
    for (Hw_Surf_Format f : {HSF_D32_FLOAT, HSF_D32_FLOAT_S8X24_UINT}) {
        for (float d : {0.0f, -0.0f, 0.25f, -2.0f, kInf, kDenorm}) {
            uint32_t lo = 0, hi = 0;
            stmTransZRange2HWValue_v7q(f, d, 1.0f, &lo, &hi);
            EXPECT_EQ(lo, bitsOf(d));
            EXPECT_EQ(hi, 0x3F800000u);
        }
        uint32_t lo = 0, hi = 0;
        stmTransZRange2HWValue_v7q(f, kNaN, kNaN, &lo, &hi);
        EXPECT_EQ(lo, bitsOf(kNaN));
    }
}

TEST(DepthRange, OtherFormatsLeaveTheOutputs) {
    uint32_t lo = 11, hi = 22;
    stmTransZRange2HWValue_v7q(HSF_R32_FLOAT, 0.5f, 1.0f, &lo, &hi);
    EXPECT_EQ(lo, 11u);
    EXPECT_EQ(hi, 22u);
    stmTransZRange2HWValue_v7q(HSF_D24_UNORM, 0.5f, 1.0f, nullptr, &hi);
    EXPECT_EQ(hi, 22u);
}

TEST(FixedByPrecision, ClampsAndConverts) {
    const struct {
        float value, low, high;
        uint32_t minusOne;
        uint32_t out;
    } cases[] = {
        // 8.6 fixed point between -8 and 8
        {1.5f, -8.0f, 8.0f, 0, 96},
        {1.5f, -8.0f, 8.0f, 1, 95},
        {-1.5f, -8.0f, 8.0f, 0, uint32_t(-96)},
        {0.0f, -8.0f, 8.0f, 0, 0},
        {-0.0f, -8.0f, 8.0f, 0, 0},
        {kDenorm, -8.0f, 8.0f, 0, 0},
        {8.0f, -8.0f, 8.0f, 0, 8},  // the limit itself is an integer, not 8.6
        {10.0f, -8.0f, 8.0f, 1, 7},
        {kInf, -8.0f, 8.0f, 0, 8},
        {kMax, -8.0f, 8.0f, 0, 8},
        {-8.0f, -8.0f, 8.0f, 1, 0xFFFFFFF8},  // no minus one at the low limit
        {-kInf, -8.0f, 8.0f, 0, 0xFFFFFFF8},
        {kNaN, -8.0f, 8.0f, 0, 0},  // neither limit holds; the conversion gives 0
        {kNaN, -8.0f, 8.0f, 1, 0xFFFFFFFF},
        {200.0f, -8.0f, kInf, 0, 8191},  // the conversion saturates 8.6 itself
        {5.0f, kNaN, kNaN, 0, 320},
        {1e30f, -1e30f, 1e20f, 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stmTransFloat2FXnDotmByPrecision_v7q(c.value, c.low, c.high, 8, 6, c.minusOne), c.out)
            << c.value << " in [" << c.low << ", " << c.high << "] minus one " << c.minusOne;
}

std::vector<uint32_t> writeViewport(const STMARG_VIEWPORT_V7Q& vp, const RM_VIEW_V7Q* view, uint32_t index) {
    std::vector<uint32_t> words(STM_VIEWPORT_WORDS + 4, 0xCDCDCDCD);
    uint32_t* p = words.data();
    stmUpdateViewport_v7q(&vp, view, index, &p);
    words.resize(size_t(p - words.data()));
    return words;
}

TEST(Viewport, WordsOfAFullWindowViewport) {
    const std::vector<uint32_t> expected = {
        0x42000E02, 0x0B0A,     0xFFFF,  // precision exponents: x 10, y 11 (viewport 0: low half)
        0x4200EC01, 0x43A00000,          // centre x 320
        0x42016C01, 0x43700000,          // centre y 240
        0x4200AC01, 0x43A00000,          // half width 320
        0x42012C01, 0xC3700000,          // negative half height -240
        0x4201EC01, 0x00000000,          // depth offset 0
        0x4201AC01, 0x3F800000,          // depth scale 1
        0x43014001, 0x00000000,          // depth min (D24 assumed)
        0x43018001, 0x00FFFFFF,          // depth max
        0x4380B001, 0x00000000,          // no constant depth
    };
    EXPECT_EQ(writeViewport({0, 0, 640, 480, 0, 1}, nullptr, 0), expected);
}

TEST(Viewport, FlatDepthRangeOnAnOddViewport) {
    RM_VIEW_V7Q view{};
    view.Format = HSF_D16_UNORM;
    const std::vector<uint32_t> expected = {
        0x42000E02, 0x11100000, 0xFFFF0000,  // viewport 1 shares register 3, upper half: x 16, y 17
        0x4200F001, 0x41400000,              // centre x 12 (left 8 + 4)
        0x42017001, 0x41000000,              // centre y 8 (top 6 + 2)
        0x4200B001, 0x40800000,              // half width 4
        0x42013001, 0xC0000000,              // negative half height -2
        0x4201F001, 0x00000000,              // depth offset 0
        0x4201B001, 0x3F800000,              // depth scale 1
        0x43014401, 0x00008000,              // depth min 0.5 in 16 bits
        0x43018401, 0x00008000,              // depth max, equal
        0x4380B401, 0x3F000000,              // constant depth 0.5
    };
    EXPECT_EQ(writeViewport({8, 6, 8, 4, 0.5f, 0.5f}, &view, 1), expected);
}

TEST(Viewport, DepthTermsFollowTheDepthFormat) {
    RM_VIEW_V7Q view{};
    view.Format = HSF_D32_FLOAT;
    std::vector<uint32_t> w = writeViewport({0, 0, 16, 16, 0.25f, 0.75f}, &view, 15);
    ASSERT_EQ(w.size(), STM_VIEWPORT_WORDS);
    EXPECT_EQ(w[0], 0x42000202u | (3 + 7) << 10);  // viewports 14 and 15 share register 10
    EXPECT_EQ(w[2], 0xFFFF0000u);
    EXPECT_EQ(w[11], 0x42000001u | (123 + 15) << 10);
    EXPECT_EQ(w[12], bitsOf(0.25f));  // offset = min depth
    EXPECT_EQ(w[14], bitsOf(0.5f));   // scale = max - min
    EXPECT_EQ(w[16], bitsOf(0.25f));  // float depth limits are their bits
    EXPECT_EQ(w[18], bitsOf(0.75f));
    EXPECT_EQ(w[20], 0u);

    // A colour format has no depth units: both limits 0, so the depth is flat.
    view.Format = HSF_R8G8B8A8_UNORM;
    w = writeViewport({0, 0, 16, 16, 0.25f, 0.75f}, &view, 0);
    EXPECT_EQ(w[14], 0x3F800000u);
    EXPECT_EQ(w[16], 0u);
    EXPECT_EQ(w[18], 0u);
    EXPECT_EQ(w[20], bitsOf(0.25f));
}

TEST(Viewport, ZeroSizedViewportStillWritesItsWords) {
    // The exponent of an infinite ratio (128) is what the hardware gets.
    const std::vector<uint32_t> w = writeViewport({0, 0, 0, 0, 0, 1}, nullptr, 0);
    ASSERT_EQ(w.size(), STM_VIEWPORT_WORDS);
    EXPECT_EQ(w[1], 0x8080u);
}

TEST(Viewport, IndexWithoutARegisterBankWritesNothing) {
    EXPECT_TRUE(writeViewport({0, 0, 640, 480, 0, 1}, nullptr, STM_MAX_VIEWPORTS).empty());
    uint32_t* p = nullptr;
    STMARG_VIEWPORT_V7Q vp{0, 0, 1, 1, 0, 1};
    stmUpdateViewport_v7q(&vp, nullptr, 0, &p);
    EXPECT_EQ(p, nullptr);
    std::array<uint32_t, 4> buf{};
    p = buf.data();
    stmUpdateViewport_v7q(nullptr, nullptr, 0, &p);
    EXPECT_EQ(p, buf.data());
}

}  // namespace
