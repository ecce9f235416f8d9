// Colours in and out of the simulated GPU's 8-bit normalized targets: each
// channel written is the clamped value times 255 rounded to nearest even in
// single precision (NaN as 0), the channels outside the write mask keep
// their bytes, and a byte reads back as itself over 255; in RGBA, BGRA and
// BGRX order (the unused byte of BGRX written as all ones, its alpha read
// as one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/kinterface/sim_surface.h"

namespace {

using simgpu::simReadTexel;
using simgpu::simWriteTexel;

struct Order {
    uint32_t format;
    int channelOfByte[4];  // -1: a byte no channel stores
};

constexpr Order kOrders[] = {
    {86, {0, 1, 2, 3}},   // R8G8B8A8_UNORM
    {89, {2, 1, 0, 3}},   // B8G8R8A8_UNORM
    {91, {2, 1, 0, -1}},  // B8G8R8X8_UNORM
};

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The stored byte, from host arithmetic alone.
uint8_t expectedByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN, zero and below
    if (v >= 1.0f) return 255;
    return uint8_t(std::nearbyint(v * 255.0f));
}

TEST(SimRasterColour, EightBitChannelsAreWrittenClampedRoundedAndMasked) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            0.5f,
                            1.0f / 255.0f,
                            0.5f / 255.0f,
                            1.5f / 255.0f,
                            2.5f / 255.0f,
                            254.5f / 255.0f,
                            0.999f,
                            -1.0f,
                            2.0f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN(),
                            1e-40f,
                            std::nextafter(1.0f, 0.0f)};
    constexpr size_t kCount = sizeof values / sizeof values[0];
    for (const Order& order : kOrders) {
        for (uint32_t mask = 0; mask < 16; ++mask) {
            for (size_t at = 0; at < kCount; ++at) {
                SCOPED_TRACE(testing::Message() << "format " << order.format << ", mask " << mask << ", value " << at);
                const float colour[4] = {values[at], values[(at + 3) % kCount], values[(at + 7) % kCount],
                                         values[(at + 11) % kCount]};
                const uint32_t in[4] = {bitsOf(colour[0]), bitsOf(colour[1]), bitsOf(colour[2]), bitsOf(colour[3])};
                uint8_t pixel[4] = {0x5A, 0x5A, 0x5A, 0x5A};
                ASSERT_TRUE(simWriteTexel(order.format, in, mask, pixel));
                for (int b = 0; b < 4; ++b) {
                    const int ch = order.channelOfByte[b];
                    const uint8_t want = ch < 0 ? 0xFF : (mask >> ch & 1) ? expectedByte(colour[ch]) : 0x5A;
                    EXPECT_EQ(pixel[b], want) << "byte " << b;
                }
            }
        }
    }
}

TEST(SimRasterColour, EightBitChannelsReadAsTheirValueOver255) {
    for (const Order& order : kOrders) {
        for (uint32_t v = 0; v < 256; ++v) {
            SCOPED_TRACE(testing::Message() << "format " << order.format << ", byte value " << v);
            const uint8_t pixel[4] = {uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x55), uint8_t(v * 7)};
            uint32_t out[4];
            ASSERT_TRUE(simReadTexel(order.format, pixel, out));
            bool alphaStored = false;
            for (int b = 0; b < 4; ++b) {
                const int ch = order.channelOfByte[b];
                if (ch < 0) continue;
                alphaStored |= ch == 3;
                EXPECT_EQ(floatOf(out[ch]), float(pixel[b]) / 255.0f) << "byte " << b;
            }
            if (!alphaStored) {
                EXPECT_EQ(floatOf(out[3]), 1.0f);
            }
        }
    }
}

// Float targets of 16-bit channels (R, RG, RGBA): each channel written is
// its half, those outside the write mask keep their bits, and a read gives
// each stored half's value, the channels the format lacks as 0 (alpha 1).
TEST(SimRasterColour, HalfChannelsAreWrittenAsHalvesAndMasked) {
    const struct {
        uint32_t format, channels;
    } kHalves[] = {{144, 1}, {110, 2}, {23, 4}};  // R16_FLOAT, R16G16_FLOAT, R16G16B16A16_FLOAT
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -2.5f,
                            65504.0f,
                            65520.0f,
                            1e-5f,
                            6.1e-5f,
                            3.1e-8f,
                            1e-30f,
                            1.0005f,
                            1.00049f,
                            100000.f,
                            -1e9f,
                            0.1f,
                            1.0f / 3.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    constexpr size_t kCount = sizeof values / sizeof values[0];
    for (const auto& f : kHalves)
        for (uint32_t mask = 0; mask < 16; ++mask)
            for (size_t at = 0; at < kCount; ++at) {
                SCOPED_TRACE(testing::Message() << "format " << f.format << ", mask " << mask << ", value " << at);
                const float colour[4] = {values[at], values[(at + 5) % kCount], values[(at + 9) % kCount],
                                         values[(at + 13) % kCount]};
                const uint32_t in[4] = {bitsOf(colour[0]), bitsOf(colour[1]), bitsOf(colour[2]), bitsOf(colour[3])};
                uint16_t pixel[4] = {0x3C01, 0x3C02, 0x3C03, 0x3C04};
                ASSERT_TRUE(simWriteTexel(f.format, in, mask, reinterpret_cast<uint8_t*>(pixel)));
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint16_t kept = uint16_t(0x3C01 + c);
                    const uint16_t want = c < f.channels && (mask >> c & 1) ? simgpu::simFloatToHalf(colour[c]) : kept;
                    EXPECT_EQ(pixel[c], want) << "channel " << c;
                }
                uint32_t out[4];
                ASSERT_TRUE(simReadTexel(f.format, reinterpret_cast<const uint8_t*>(pixel), out));
                for (uint32_t c = 0; c < 4; ++c) {
                    const float want = c < f.channels ? simgpu::simHalfToFloat(pixel[c]) : c == 3 ? 1.0f : 0.0f;
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(floatOf(out[c]))) << "channel " << c;
                    } else {
                        EXPECT_EQ(out[c], bitsOf(want)) << "channel " << c;
                    }
                }
            }
}

}  // namespace
