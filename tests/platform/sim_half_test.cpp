// The simulated GPU's half floats: a float goes to the nearest half, ties to
// the even one, past the largest half to infinity from 65520 on, NaN to the
// one quiet NaN, values below the smallest normal to steps of 2^-24; every
// half reads back as its exact value. The reference is host arithmetic on
// the value (frexp and rounding of the scaled fraction), the conversion
// itself works on the bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/kinterface/sim_surface.h"

namespace {

float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

uint16_t referenceHalf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    const uint16_t sign = uint16_t((b >> 16) & 0x8000);
    if (std::isnan(f)) return uint16_t(sign | 0x7E00);
    const float a = std::fabs(f);
    if (a >= 65520.0f) return uint16_t(sign | 0x7C00);
    if (a < std::ldexp(1.0f, -14)) return uint16_t(sign | uint16_t(std::nearbyint(a * std::ldexp(1.0f, 24))));
    int e;
    const float m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    uint32_t mant = uint32_t(std::nearbyint((m * 2.0f - 1.0f) * 1024.0f));
    uint32_t exponent = uint32_t(e - 1 + 15);
    if (mant == 1024) mant = 0, ++exponent;
    if (exponent >= 31) return uint16_t(sign | 0x7C00);
    return uint16_t(sign | exponent << 10 | mant);
}

// Every half's value, the floats around the halfway point to the next half
// (where rounding decides) and a stride through all other floats.
TEST(SimHalf, FloatsRoundToTheNearestHalfAsTheArithmeticDoes) {
    uint64_t checked = 0;
    const auto check = [&](uint32_t bits) {
        const float f = floatOf(bits);
        ASSERT_EQ(simgpu::simFloatToHalf(f), referenceHalf(f)) << std::hex << "float bits 0x" << bits;
        ++checked;
    };
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        const float here = simgpu::simHalfToFloat(uint16_t(h)), next = simgpu::simHalfToFloat(uint16_t(h + 1));
        const float middle = here + (next - here) / 2;  // exact: a half has 11 significant bits
        uint32_t m;
        std::memcpy(&m, &middle, 4);
        for (const uint32_t bits : {m - 1, m, m + 1}) {
            check(bits);
            check(bits | 0x80000000u);
        }
        uint32_t exact;
        std::memcpy(&exact, &here, 4);
        check(exact);
    }
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32); bits += 65521) check(uint32_t(bits));
    // Infinities, NaNs of both signs and payloads, the largest half and
    // what lies just under and at the overflow point.
    for (const uint32_t bits :
         {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x477FE000u, 0x477FEFFFu, 0x477FF000u,
          0x38800000u, 0x387FFFFFu, 0x33000000u, 0x33000001u, 0u, 0x80000000u})
        check(bits);
    EXPECT_GT(checked, 250000u);
}

TEST(SimHalf, EveryHalfReadsAsItsValue) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const uint32_t sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
        const float f = simgpu::simHalfToFloat(uint16_t(h));
        if (exponent == 31) {
            EXPECT_TRUE(mantissa ? std::isnan(f) : std::isinf(f)) << h;
            continue;
        }
        const float magnitude =
            exponent ? std::ldexp(float(1024 + mantissa), int(exponent) - 25) : std::ldexp(float(mantissa), -24);
        EXPECT_EQ(f, sign ? -magnitude : magnitude) << h;
        EXPECT_EQ(std::signbit(f), sign != 0) << h;
        // Back to the same half.
        EXPECT_EQ(simgpu::simFloatToHalf(f), uint16_t(h)) << h;
    }
}

}  // namespace
