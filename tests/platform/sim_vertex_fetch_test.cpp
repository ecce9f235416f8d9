// The simulated GPU's vertex fetch: attributes of the chip's fetch formats
// read into the four registers the vertex stage sees, against the values GL
// gives them (normalized, scaled, integer, fixed-point, half-float and
// packed formats, channels in other orders, small floats; missing
// components; reads past the buffer), and the
// formats it refuses by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "platform/kinterface/sim_vertex_fetch.h"

namespace {

uint32_t f(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

struct FetchCase {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> bytes;
    uint32_t want[4];
};

std::vector<uint8_t> le(std::initializer_list<uint32_t> words, uint32_t bytesEach) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (uint32_t b = 0; b < bytesEach; ++b) out.push_back(uint8_t(w >> (8 * b)));
    return out;
}

TEST(SimVertexFetch, FormatsGiveTheValuesGlGivesThem) {
    const uint32_t one = f(1.0f);
    // 10-10-10-2 packed with R in the low bits: R 1023, G 0, B 512, A 3;
    // signed: R -512 (clamps to -1), G 511 (1), B -1, A -2 (-1).
    const uint32_t unsignedPacked = 1023u | 0u << 10 | 512u << 20 | 3u << 30;
    const uint32_t signedPacked = 0x200u | 0x1FFu << 10 | 0x3FFu << 20 | 2u << 30;
    const FetchCase cases[] = {
        {"float 4", HSF_R32G32B32A32_FLOAT, le({f(1.5f), f(-2), f(0.25f), f(8)}, 4), {f(1.5f), f(-2), f(0.25f), f(8)}},
        {"float 3 gets w 1", HSF_R32G32B32_FLOAT, le({f(3), f(4), f(5)}, 4), {f(3), f(4), f(5), one}},
        {"unorm 8", HSF_R8G8B8A8_UNORM, {0, 255, 51, 128}, {0, one, f(0.2f), f(128.0f / 255.0f)}},
        {"snorm 16 clamps the lowest", HSF_R16_SNORM, le({0x8000}, 2), {f(-1), 0, 0, one}},
        {"snorm 10-10-10-2", HSF_R10G10B10A2_SNORM, le({signedPacked}, 4), {f(-1), one, f(-1.0f / 511), f(-1)}},
        {"unorm 10-10-10-2", HSF_R10G10B10A2_UNORM, le({unsignedPacked}, 4), {one, 0, f(512.0f / 1023), one}},
        {"half floats", HSF_R16G16_FLOAT, le({0x3C00, 0xC100}, 2), {one, f(-2.5f), 0, one}},
        {"signed integers sign-extend",
         HSF_R16G16B16A16_SINT,
         le({0xFFFB, 7, 0x8000, 1}, 2),
         {uint32_t(-5), 7, uint32_t(-32768), 1}},
        {"an unsigned integer gets an integer 1", HSF_R8_UINT, {200}, {200, 0, 0, 1}},
        {"scaled integers become floats", HSF_R16G16_SSCALE, le({0xFFFD, 7}, 2), {f(-3), f(7), 0, one}},
        {"16.16 fixed point", HSF_R32_FIX, le({0xFFFE8000}, 4), {f(-1.5f), 0, 0, one}},
        // Channels stored in another order land in their own components.
        {"BGRA bytes", HSF_B8G8R8A8_UNORM, {51, 0, 255, 102}, {one, 0, f(0.2f), f(0.4f)}},
        {"BGRA 10-10-10-2", HSF_B10G10R10A2_UNORM, le({unsignedPacked}, 4), {f(512.0f / 1023), 0, one, one}},
        {"10-10-10-2 with red highest",
         HSF_A2B10G10R10_USCALE,
         le({1u | 5u << 2 | 6u << 12 | 7u << 22}, 4),
         {f(7), f(6), f(5), one}},
        // 11- and 10-bit floats: 1.0 (exponent 15), 0.5 and 2.0 (10 bits).
        {"11-11-10 floats",
         HSF_R11G11B10_FLOAT,
         le({15u << 6 | (14u << 6) << 11 | (16u << 5) << 22}, 4),
         {one, f(0.5f), f(2), one}},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t out[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
        std::string message;
        ASSERT_TRUE(simgpu::simFetchAttribute(c.format, c.bytes.data(), c.bytes.size(), out, message)) << message;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.want[k]) << "component " << k;
    }
}

// Bytes past the end of the buffer read 0, as the chip's robust access.
TEST(SimVertexFetch, BytesPastTheBufferReadZero) {
    const std::vector<uint8_t> bytes = le({f(2), f(3)}, 4);
    uint32_t out[4];
    std::string message;
    ASSERT_TRUE(simgpu::simFetchAttribute(HSF_R32G32B32A32_FLOAT, bytes.data(), 4, out, message));
    EXPECT_EQ(out[0], f(2));
    EXPECT_EQ(out[1], 0u);
    ASSERT_TRUE(simgpu::simFetchAttribute(HSF_R32G32_FLOAT, nullptr, 0, out, message));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[3], f(1));
    // A stored alpha past the end reads 0, not the 1 of a format without one.
    const std::vector<uint8_t> three = le({f(2), f(3), f(4), f(5)}, 4);
    ASSERT_TRUE(simgpu::simFetchAttribute(HSF_R32G32B32A32_FLOAT, three.data(), 12, out, message));
    EXPECT_EQ(out[2], f(4));
    EXPECT_EQ(out[3], 0u);
    ASSERT_TRUE(simgpu::simFetchAttribute(HSF_R32G32B32A32_UINT, nullptr, 0, out, message));
    EXPECT_EQ(out[3], 0u);
}

// Double attributes: each double as its two words; three or four doubles
// fill the registers of two inputs, missing ones read 0, 0, 0, 1, bytes past
// the buffer 0; other formats are not doubles.
TEST(SimVertexFetch, DoublesFillTwoWordsEach) {
    const double values[3] = {1.5, -2e-300, 7};
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    const double one = 1.0;
    uint32_t out[8];
    auto asDouble = [&](uint32_t k) {
        double d;
        std::memcpy(&d, &out[2 * k], 8);
        return d;
    };
    ASSERT_EQ(simgpu::simFetchDoubles(HSF_R64G64B64_FLOAT, bytes, sizeof values, out), 8u);
    EXPECT_EQ(asDouble(0), 1.5);
    EXPECT_EQ(asDouble(1), -2e-300);
    EXPECT_EQ(asDouble(2), 7.0);
    EXPECT_EQ(asDouble(3), one);
    ASSERT_EQ(simgpu::simFetchDoubles(HSF_R64_FLOAT, bytes, sizeof values, out), 4u);
    EXPECT_EQ(asDouble(0), 1.5);
    EXPECT_EQ(asDouble(1), 0.0);
    ASSERT_EQ(simgpu::simFetchDoubles(HSF_R64G64B64A64_FLOAT, bytes, 12, out), 8u);
    EXPECT_EQ(asDouble(0), 1.5);
    uint32_t lowOfSecond;
    std::memcpy(&lowOfSecond, bytes + 8, 4);
    EXPECT_EQ(out[2], lowOfSecond);
    EXPECT_EQ(out[3], 0u);  // past the 12 bytes there are
    EXPECT_EQ(asDouble(3), 0.0);
    EXPECT_EQ(simgpu::simFetchDoubles(HSF_R32G32_FLOAT, bytes, sizeof values, out), 0u);
}

TEST(SimVertexFetch, FormatsNotCarriedOutAreRefusedByName) {
    const std::vector<uint8_t> bytes(32, 0x11);
    for (const uint32_t format : {uint32_t(HSF_R64G64_FLOAT), uint32_t(HSF_R10G10B10A2_TYPELESS), 417u}) {
        SCOPED_TRACE(format);
        uint32_t out[4];
        std::string message;
        EXPECT_FALSE(simgpu::simFetchAttribute(format, bytes.data(), bytes.size(), out, message));
        EXPECT_NE(message.find("vertex fetch of format"), std::string::npos) << message;
    }
    std::string message;
    uint32_t out[4];
    EXPECT_FALSE(simgpu::simFetchAttribute(HSF_R64_FLOAT, bytes.data(), bytes.size(), out, message));
    EXPECT_NE(message.find("R64_FLOAT"), std::string::npos) << message;
}

}  // namespace
