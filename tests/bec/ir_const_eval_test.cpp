// Constant arithmetic that must match the EU bit for bit.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "bec/ir/ir_const_eval.h"

extern "C" {
uint32_t scmFloatToS16E7_v7q(uint32_t);
uint32_t scmInt32ToInt16_v7q(uint32_t, int);
}

namespace {

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(ConstEval, ConversionsToTheEuFormats) {
    struct Row {
        uint32_t in, out;
        const char* what;
    };
    const Row s16e7[] = {{0x3F800000, 0x3F0000, "1.0"},
                         {bitsOf(-2.0f), 0xC00000, "-2.0"},
                         {0x7FC00000, 0x7FFFFF, "NaN"},
                         {0xFF800000, 0xFF0000, "-infinity"},
                         {0x7F000000, 0x7EFFFF, "past the range"},
                         {0x00000001, 0x000000, "denormal"},
                         {0x80400000, 0x800000, "negative denormal"},
                         {0x18800000, 0x710000, "smallest kept: exponent 49 - 64 in seven bits"}};
    for (const Row& r : s16e7) EXPECT_EQ(scmFloatToS16E7_v7q(r.in), r.out) << r.what;
    struct IntRow {
        uint32_t in;
        int isSigned;
        uint32_t out;
    };
    for (const IntRow& r : {IntRow{0xFFFF, 0, 0xFFFF}, IntRow{0x10000, 0, 0xFFFF}, IntRow{0x7FFF, 1, 0x7FFF},
                            IntRow{0x8000, 1, 0x7FFF}, IntRow{0xFFFF8000, 1, 0x8000}, IntRow{0xFFFF7FFF, 1, 0x8000},
                            IntRow{0xFFFFFFFF, 1, 0xFFFF}, IntRow{0xFFFFFFFF, 0, 0xFFFF}})
        EXPECT_EQ(scmInt32ToInt16_v7q(r.in, r.isSigned), r.out) << std::hex << r.in << " " << r.isSigned;
}

TEST(ConstEval, RoundingsAndIntegerConversions) {
    EXPECT_EQ(irFloatToInt(2147483520.0f), 2147483520);
    EXPECT_EQ(irFloatToInt(2147483648.0f), INT32_MAX);
    EXPECT_EQ(irFloatToInt(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(irFloatToInt(std::nanf("")), 0);
    EXPECT_EQ(irFloatToUint(-0.0f), 0u);
    EXPECT_EQ(irFloatToUint(5e9f), 0xFFFFFFFFu);
    EXPECT_EQ(irRoundNearest(-2.5f), -3.0f);
    EXPECT_EQ(irRoundNearest(2.5f), 3.0f);
    EXPECT_EQ(irRoundNearest(0.49999997f), 1.0f);
    EXPECT_EQ(irRoundNearest(1.0e10f), 2147483648.0f);
    EXPECT_EQ(bitsOf(irRoundNearest(-0.25f)), 0u);  // +0.0
    EXPECT_EQ(bitsOf(irCeil(-0.5f)), 0u);
    EXPECT_EQ(irFloor(-0.5f), -1.0f);
    EXPECT_EQ(irRoundZero(3.0e9f), 2147483648.0f);
    EXPECT_EQ(bitsOf(irRoundZero(-INFINITY)), 0xFF800000u);
}

TEST(ConstEval, HalfsAndSpecialValues) {
    EXPECT_EQ(irFloatToHalf(bitsOf(32768.0f)), 0x7800u);
    EXPECT_EQ(irFloatToHalf(bitsOf(65504.0f)), 0x7BFFu);
    EXPECT_EQ(irFloatToHalf(bitsOf(65535.0f)), 0x7BFFu);
    EXPECT_EQ(irFloatToHalf(bitsOf(65536.0f)), 0x7BFFu);
    EXPECT_EQ(irFloatToHalf(bitsOf(1.0e-5f)), 0x0000u);
    EXPECT_EQ(irFloatToHalf(0xFF800000), 0xFC00u);
    EXPECT_EQ(irFloatToHalf(0x7FC00001), 0x7FFFu);
    EXPECT_EQ(irHalfToFloat(0x0001), 0x33800000u);
    EXPECT_EQ(irHalfToFloat(0x8000), 0x80000000u);
    EXPECT_EQ(irHalfToFloat(0xFC00), 0xFF800000u);
    EXPECT_EQ(irHalfToFloat(0x7C01), 0x7FFFFFFFu);
    EXPECT_EQ(irHalfToFloat(0x3C00), 0x3F800000u);
    EXPECT_EQ(irFlushDenorm(0x80000001), 0x80000000u);
    EXPECT_EQ(irFlushDenorm(0x00800000), 0x00800000u);
    EXPECT_EQ(irExp2(0xFF800000), 0u);
    EXPECT_EQ(irExp2(0x7F800000), 0x7F800000u);
    EXPECT_EQ(irExp2(bitsOf(3.0f)), bitsOf(8.0f));
    EXPECT_EQ(irLog2(0), 0xFF800000u);
    EXPECT_EQ(irLog2(0x7F800000), 0x7F800000u);
    EXPECT_TRUE(irIsNan(std::nanf("")) == 1 && irIsNan(INFINITY) == 0);
    EXPECT_EQ(irLog2(0x7FC00123), 0x7FC00123u);  // NaN passes unchanged
    EXPECT_NE(irSqrt(bitsOf(-4.0f)) & 0x7FFFFF, 0u);
    EXPECT_EQ(irSqrt(bitsOf(16.0f)), bitsOf(4.0f));
}

}  // namespace
