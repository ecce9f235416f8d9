// The simulated GPU's inline floor, maximum, minimum, clamp and nearbyint
// against the
// math library's, bit for bit: on the values where they take care (the two
// zeros, NaN, the infinities, denormals, whole numbers, the edge of 2^23)
// and on a sweep of bit patterns over every exponent.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kinterface/sim_bits.h"

namespace {

using simgpu::asBits;
using simgpu::asFloat;

std::vector<float> values() {
    std::vector<float> v = {0.0f,      -0.0f,      1e-45f,     -1e-45f,     1e-40f,        -1e-40f,       0.5f,
                            -0.5f,     1.0f,       -1.0f,      1.5f,        -1.5f,         2.0f,          -2.0f,
                            0.999999f, -0.999999f, 8388607.5f, -8388607.5f, 8388608.0f,    -8388608.0f,   8388609.0f,
                            1e30f,     -1e30f,     INFINITY,   -INFINITY,   std::nanf(""), -std::nanf("")};
    // Every exponent, with mantissas of a few shapes, both signs.
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t m : {0u, 1u, 0x400000u, 0x7FFFFFu, 0x123457u})
            for (uint32_t sign : {0u, 0x80000000u}) v.push_back(asFloat(sign | e << 23 | m));
    return v;
}

TEST(SimBits, FloorMaximumMinimumAndClampGiveTheLibrarysBits) {
    const std::vector<float> all = values();
    for (float a : all) {
        EXPECT_EQ(asBits(simgpu::floorOf(a)), asBits(std::floor(a))) << std::hex << asBits(a);
        for (float b : {0.0f, -0.0f, 0.5f, -1.0f, 1.0f, 1e-40f, INFINITY, -INFINITY, std::nanf(""), a}) {
            EXPECT_EQ(asBits(simgpu::maxOf(a, b)), asBits(std::fmax(a, b)))
                << std::hex << asBits(a) << " " << asBits(b);
            EXPECT_EQ(asBits(simgpu::minOf(a, b)), asBits(std::fmin(a, b)))
                << std::hex << asBits(a) << " " << asBits(b);
        }
        const float ranges[][2] = {{0.0f, 1.0f}, {-0.0f, 0.0f}, {0.25f, 1000.0f}, {-INFINITY, 0.5f}};
        for (const auto& range : ranges) {
            const float want = std::fmin(std::fmax(a, range[0]), range[1]);
            EXPECT_EQ(asBits(simgpu::clampBetween(a, range[0], range[1])), asBits(want))
                << std::hex << asBits(a) << " in " << range[0] << ", " << range[1];
        }
    }
}

// Doubles of every exponent, with mantissas of a few shapes (halves between
// two whole numbers, just either side of them), both signs, under each
// rounding mode.
TEST(SimBits, NearbyintGivesTheLibrarysBits) {
    std::vector<double> all = {0.0,
                               -0.0,
                               0.25,
                               -0.25,
                               0.5,
                               -0.5,
                               1.5,
                               -1.5,
                               2.5,
                               -2.5,
                               1e300,
                               INFINITY,
                               -INFINITY,
                               std::nan(""),
                               4503599627370495.5,
                               -4503599627370495.5,
                               4503599627370496.0,
                               -4503599627370496.0};
    for (uint64_t e = 0; e < 2048; ++e)
        for (uint64_t m : {0ull, 1ull, 0x8000000000000ull, 0xFFFFFFFFFFFFFull, 0x123456789ABCDull, 0x7FFFFFFFFFFFFull})
            for (uint64_t sign : {0ull, 1ull << 63}) {
                const uint64_t bits = sign | e << 52 | m;
                double v;
                std::memcpy(&v, &bits, 8);
                all.push_back(v);
            }
    auto bitsOf = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    };
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (double v : all) {
            const uint64_t want = bitsOf(std::nearbyint(v)), got = bitsOf(simgpu::nearbyintOf(v));
            if (std::isnan(v))
                EXPECT_TRUE(std::isnan(simgpu::nearbyintOf(v)));
            else
                EXPECT_EQ(got, want) << std::hexfloat << v << " mode " << mode;
        }
    }
    std::fesetround(FE_TONEAREST);
}

}  // namespace
