// The simulated GPU's inline floor, maximum, minimum and clamp against the
// math library's, bit for bit: on the values where they take care (the two
// zeros, NaN, the infinities, denormals, whole numbers, the edge of 2^23)
// and on a sweep of bit patterns over every exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

}  // namespace
