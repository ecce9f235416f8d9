// The chip's float converters: edge cases bit for bit, and sweeps against the
// plain arithmetic they stand for.
#include "core/chip/fmt_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kPosZero = 0x00000000;
constexpr uint32_t kNegZero = 0x80000000;
constexpr uint32_t kDenorm = 0x00000001;     // smallest denormal
constexpr uint32_t kNegDenorm = 0x807FFFFF;  // largest negative denormal
constexpr uint32_t kPosInf = 0x7F800000;
constexpr uint32_t kNegInf = 0xFF800000;
constexpr uint32_t kNaN = 0x7FC00000;
constexpr uint32_t kNegNaN = 0xFFC00000;
constexpr uint32_t kMaxFloat = 0x7F7FFFFF;
constexpr uint32_t kNegMaxFloat = 0xFF7FFFFF;
constexpr uint32_t kBelowOne = 0x3F7FFFFF;  // 1 - 2^-24

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

TEST(UnitToFixed, EdgeCases) {
    const struct {
        uint32_t in;
        uint32_t u24, u16;
    } cases[] = {
        {kPosZero, 0, 0},
        {kNegZero, 0, 0},
        {kDenorm, 0, 0},
        {bitsOf(1e-30f), 0, 0},
        {0x32FFFFFF, 0, 0},        // just below 2^-25
        {bitsOf(0x1p-25f), 1, 0},  // the integer rounding takes exactly 2^-25 up
        {bitsOf(0x1p-24f), 1, 0},
        {bitsOf(0.5f), 0x800000, 0x8000},
        {kBelowOne, 0xFFFFFE, 0xFFFF},
        {bitsOf(1.0f), 0xFFFFFF, 0xFFFF},
        {bitsOf(-0.5f), 0, 0},
        {bitsOf(2.0f), 0xFFFFFF, 0xFFFF},
        {kMaxFloat, 0xFFFFFF, 0xFFFF},
        {kPosInf, 0xFFFFFF, 0xFFFF},
        {kNegInf, 0, 0},
        {kNaN, 0xFFFFFF, 0xFFFF},  // judged by its exponent, as the hardware does
        {kNegNaN, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f_2_u24(floatOf(c.in)), c.u24) << std::hex << c.in;
        EXPECT_EQ(f_2_u16(floatOf(c.in)), c.u16) << std::hex << c.in;
    }
}

// The integer rounding may land one step high, but only where the exact
// value x * (2^n - 1) + 0.5 is within 2^-n of the next integer.
void expectRoundedScale(uint32_t got, double x, double scale, double slack, uint32_t bits) {
    const double t = x * scale + 0.5;
    EXPECT_TRUE(got == uint32_t(std::floor(t)) || got == uint32_t(std::floor(t + slack)))
        << std::hex << bits << std::dec << " scale " << scale << " gave " << got << " for " << t;
}

TEST(UnitToFixed, ValuesBelowOneRoundTheirScaledValue) {
    for (uint32_t b = 0; b < 0x3F800000; b += 997) {
        const double x = floatOf(b);
        expectRoundedScale(f_2_u24(floatOf(b)), x, 16777215.0, 0x1p-24, b);
        expectRoundedScale(f_2_u16(floatOf(b)), x, 65535.0, 0x1p-16, b);
    }
}

struct NormCase {
    uint32_t in;
    uint32_t b, isUnsigned, round, highByte;
    uint32_t out;
};

TEST(FloatToNorm, EdgeCases) {
    const NormCase cases[] = {
        // in           b  uns rnd hi   out
        {kPosZero, 8, 1, 1, 0, 0},
        {kNegZero, 8, 1, 1, 0, 0},
        {kNegZero, 8, 0, 1, 0, 0},
        {kDenorm, 8, 1, 1, 0, 0},
        {kNegDenorm, 8, 0, 1, 0, 0},
        {bitsOf(1.0f), 8, 1, 1, 0, 255},
        {bitsOf(1.0f), 8, 0, 1, 0, 127},
        {bitsOf(-1.0f), 8, 0, 1, 0, 0x81},  // -127, not -128
        {bitsOf(-1.0f), 8, 1, 1, 0, 0},
        {bitsOf(0.5f), 8, 1, 1, 0, 128},
        {bitsOf(0.5f), 8, 1, 0, 0, 127},  // no rounding: truncates 127.5
        {bitsOf(0.5f), 8, 0, 1, 0, 64},
        {bitsOf(-0.5f), 8, 0, 1, 0, 0xC0},  // -64 in 8 bits
        {kBelowOne, 8, 1, 1, 0, 255},
        {kMaxFloat, 8, 1, 1, 0, 255},
        {kNegMaxFloat, 8, 0, 1, 0, 0x81},
        {kPosInf, 8, 1, 1, 0, 255},
        {kPosInf, 16, 0, 1, 0, 0x7FFF},
        {kNegInf, 16, 0, 1, 0, 0x8001},
        {kNegInf, 8, 1, 1, 0, 0},
        {kNaN, 8, 1, 1, 0, 0},
        {kNaN, 8, 0, 1, 0, 0},
        {kNegNaN, 16, 0, 1, 0, 0},
        {bitsOf(1.0f), 2, 1, 1, 0, 3},
        {bitsOf(1.0f), 10, 1, 1, 0, 0x3FF},
        {bitsOf(-1.0f), 10, 0, 1, 0, 0x201},
        {bitsOf(1.0f), 24, 1, 1, 0, 0xFFFFFF},
        {bitsOf(0.5f), 24, 1, 1, 0, 0x800000},
        {bitsOf(1.0f), 32, 1, 1, 0, 0xFFFFFFFF},
        // High byte: scaled for b - 8 bits and moved up a byte.
        {bitsOf(1.0f), 16, 1, 1, 1, 0xFF00},
        {bitsOf(0.5f), 16, 1, 1, 1, 0x7F80},
        {bitsOf(-1.0f), 16, 0, 1, 1, 0x8100},
        // Widths the hardware has no form for.
        {bitsOf(1.0f), 0, 1, 1, 0, 0},
        {bitsOf(1.0f), 33, 1, 1, 0, 0},
        {bitsOf(1.0f), 8, 1, 1, 1, 0},
    };
    for (const NormCase& c : cases)
        EXPECT_EQ(f32_2_norm(c.in, c.b, c.isUnsigned, c.round, c.highByte), c.out)
            << std::hex << c.in << std::dec << " b=" << c.b << " unsigned=" << c.isUnsigned << " round=" << c.round
            << " high=" << c.highByte;
}

TEST(FloatToNorm, RoundedValuesFollowTheScaledArithmetic) {
    // The fixed-point form truncates one term, which can lift a value lying
    // within 1/16 below an integer.
    for (uint32_t width : {2u, 8u, 10u, 16u, 24u}) {
        const double unorm = std::ldexp(1.0, int(width)) - 1.0;
        const double snorm = std::ldexp(1.0, int(width) - 1) - 1.0;
        const uint32_t mask = uint32_t((1ull << width) - 1);
        for (uint32_t b = 0; b < 0x3F800000; b += 4093) {
            const double x = floatOf(b);
            expectRoundedScale(f32_2_norm(b, width, 1, 1, 0), x, unorm, 1.0 / 16, b);
            const uint32_t s = f32_2_norm(b, width, 0, 1, 0);
            expectRoundedScale(s, x, snorm, 1.0 / 16, b);
            // Negative inputs give the two's complement of the positive value.
            EXPECT_EQ(f32_2_norm(b | 0x80000000u, width, 0, 1, 0), (0 - s) & mask) << width << " -" << x;
        }
    }
}

TEST(FloatToInt, EdgeCases) {
    const struct {
        uint32_t in;
        uint32_t b, isUnsigned;
        uint32_t out;
    } cases[] = {
        {kPosZero, 8, 1, 0},
        {kNegZero, 8, 0, 0},
        {kDenorm, 8, 1, 0},
        {kNegDenorm, 8, 0, 0},
        {bitsOf(1.9f), 8, 1, 1},
        {bitsOf(255.5f), 8, 1, 255},
        {bitsOf(300.0f), 8, 1, 255},
        {bitsOf(-5.0f), 8, 1, 0},
        {kPosInf, 8, 1, 255},
        {kNegInf, 8, 1, 0},
        {kNaN, 8, 1, 0},
        {kNaN, 16, 0, 0},
        {kMaxFloat, 16, 1, 0xFFFF},
        {bitsOf(3e9f), 32, 1, 3000000000u},
        {bitsOf(4294967295.0f), 32, 1, 0xFFFFFFFF},  // the float is 2^32
        {bitsOf(-300.0f), 8, 0, 0xFF80},             // 8-bit signed keeps 16 bits
        {bitsOf(-128.0f), 8, 0, 0xFF80},
        {bitsOf(-1.5f), 8, 0, 0xFFFF},
        {bitsOf(300.0f), 8, 0, 127},
        {kNegInf, 8, 0, 0xFF80},
        {bitsOf(-40000.0f), 16, 0, 0x8000},
        {bitsOf(-1.0f), 16, 0, 0xFFFF},
        {bitsOf(32767.5f), 16, 0, 32767},
        {kNegMaxFloat, 32, 0, 0x80000000},
        {bitsOf(3e9f), 32, 0, 0x7FFFFFFF},
        {bitsOf(-1.0f), 32, 0, 0xFFFFFFFF},
        {bitsOf(-1.0f), 10, 0, 0x3FF},
        {bitsOf(-600.0f), 10, 0, 0x200},
        {bitsOf(-2.0f), 2, 0, 2},
        {bitsOf(5.0f), 2, 0, 1},
        {bitsOf(5.0f), 2, 1, 3},
        {bitsOf(5.0f), 0, 1, 0},
        {bitsOf(5.0f), 40, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f32_2_int(c.in, c.b, c.isUnsigned), c.out)
            << std::hex << c.in << std::dec << " b=" << c.b << " unsigned=" << c.isUnsigned;
}

TEST(FloatToSmallFloat, EdgeCases) {
    const struct {
        uint32_t in;
        uint32_t m, n, isSigned;
        uint32_t out;
    } cases[] = {
        // half float
        {kPosZero, 10, 5, 1, 0},
        {kNegZero, 10, 5, 1, 0},
        {kDenorm, 10, 5, 1, 0},
        {kNegDenorm, 10, 5, 1, 0},
        {bitsOf(1.0f), 10, 5, 1, 0x3C00},
        {bitsOf(-1.0f), 10, 5, 1, 0xBC00},
        {bitsOf(1.0f + 0x1p-10f), 10, 5, 1, 0x3C01},
        {bitsOf(1.0f + 0x1p-11f), 10, 5, 1, 0x3C00},  // truncated, not rounded
        {bitsOf(0x1p-14f), 10, 5, 1, 0x0400},         // smallest normal half
        {bitsOf(0x1p-15f), 10, 5, 1, 0x0000},         // exponent 0, no denormals
        {bitsOf(0x1p-16f), 10, 5, 1, 0},
        {bitsOf(-0x1p-16f), 10, 5, 1, 0},  // no sign below the range
        {bitsOf(65504.0f), 10, 5, 1, 0x7BFF},
        {bitsOf(65536.0f), 10, 5, 1, 0x7C00},
        {kMaxFloat, 10, 5, 1, 0x7C00},
        {kPosInf, 10, 5, 1, 0x7C00},
        {kNegInf, 10, 5, 1, 0xFC00},
        {kNaN, 10, 5, 1, 0x7C01},
        {kNegNaN, 10, 5, 1, 0xFC01},
        // 11- and 10-bit unsigned forms drop the sign
        {bitsOf(-1.0f), 6, 5, 0, 0x3C0},
        {bitsOf(1.0f), 6, 5, 0, 0x3C0},
        {bitsOf(1.0f), 5, 5, 0, 0x1E0},
        {kNegInf, 6, 5, 0, 0x7C0},
        {kNaN, 5, 5, 0, 0x3E1},
        // no such format
        {bitsOf(1.0f), 0, 5, 0, 0},
        {bitsOf(1.0f), 24, 5, 0, 0},
        {bitsOf(1.0f), 10, 9, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f32_2_float(c.in, c.m, c.n, c.isSigned), c.out)
            << std::hex << c.in << std::dec << " m=" << c.m << " n=" << c.n << " signed=" << c.isSigned;
}

TEST(FloatToSrgbByte, EdgeCases) {
    const struct {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {kPosZero, 0},          {kNegZero, 0},
        {kDenorm, 0},           {kNegDenorm, 0},
        {bitsOf(-0.5f), 0},     {bitsOf(0.0031308f), 10},  // linear segment: 0.0031308 * 12.92 * 255 = 10.3
        {bitsOf(0.002f), 6},                               // 6.59
        {bitsOf(0.5f), 187},                               // 0.7354 * 255 = 187.5
        {bitsOf(0.2140f), 127},                            // 0.49995 * 255 = 127.49
        {bitsOf(1.0f), 255},    {bitsOf(1.5f), 255},
        {kMaxFloat, 255},       {kPosInf, 255},
        {kNegInf, 0},           {kNaN, 0},
        {kNegNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(f32_2_Byte_sRGB(c.in), c.out) << std::hex << c.in;
}

TEST(SharedExponent, EdgeCases) {
    const struct {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {kPosZero, 0},          {kDenorm, 0},       {bitsOf(0x1p-20f), 0}, {bitsOf(0x1p-16f), 0},
        {bitsOf(0x1p-15f), 1},  {bitsOf(1.0f), 16}, {bitsOf(-1.0f), 16},   {bitsOf(32768.0f), 31},
        {bitsOf(65536.0f), 31}, {kMaxFloat, 31},    {kPosInf, 31},         {kNaN, 31},
    };
    for (const auto& c : cases) EXPECT_EQ(Get_SharedExp(c.in), c.out) << std::hex << c.in;
}

}  // namespace
