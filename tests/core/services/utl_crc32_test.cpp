#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/services/utl_crc32.h"
#include "core/services/utl_pow2.h"

namespace {

TEST(Crc32, KnownVectors) {
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},  // the check value of CRC-32/ISO-HDLC
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(utlGetCRC32(c.text, uint32_t(std::strlen(c.text))), c.crc) << c.text;
}

TEST(Crc32, EmptyInputGivesZero) {
    EXPECT_EQ(utlGetCRC32("x", 0), 0u);
    EXPECT_EQ(utlGetCRC32(nullptr, 4), 0u);
}

TEST(Crc32, AllZeroBytesAreNotZero) {
    const uint8_t zeros[4] = {};
    EXPECT_EQ(utlGetCRC32(zeros, 4), 0x2144DF1Cu);
}

// One byte of the checksum computed bit by bit, with nothing shared with the
// routine under test.
uint32_t bitwiseStep(uint32_t crc, uint8_t byte) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
}

// Every length up to 4,096 at every alignment: the head, the eight-byte body
// and the tail of the fast routine each meet every case. zlib computes the
// same checksum.
TEST(Crc32, EveryLengthAndAlignmentMatchesTheBitwiseSumAndZlib) {
    constexpr size_t kLongest = 4096;
    std::vector<uint8_t> buffer(kLongest + 8);
    uint32_t x = 0x12345678u;
    for (uint8_t& b : buffer) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    for (size_t align = 0; align < 8; ++align) {
        const uint8_t* p = buffer.data() + align;
        uint32_t running = 0xFFFFFFFFu;
        for (size_t n = 1; n <= kLongest; ++n) {
            running = bitwiseStep(running, p[n - 1]);
            const uint32_t expected = ~running;
            ASSERT_EQ(utlGetCRC32(p, uint32_t(n)), expected) << "length " << n << ", alignment " << align;
            ASSERT_EQ(uint32_t(crc32(0, p, uInt(n))), expected) << "length " << n << ", alignment " << align;
        }
    }
}

TEST(Pow2, IsPow2) {
    EXPECT_EQ(utlIsPow2(0), 1u);
    EXPECT_EQ(utlIsPow2(1), 1u);
    EXPECT_EQ(utlIsPow2(64), 1u);
    EXPECT_EQ(utlIsPow2(0x80000000u), 1u);
    EXPECT_EQ(utlIsPow2(3), 0u);
    EXPECT_EQ(utlIsPow2(0xFFFFFFFFu), 0u);
}

TEST(Pow2, NearestLog2RoundsUp) {
    const uint32_t in[] = {0, 1, 2, 3, 16, 40, 256, 257, 0x80000000u, 0x80000001u};
    const uint32_t out[] = {0, 0, 1, 2, 4, 6, 8, 9, 31, 32};
    for (size_t i = 0; i < sizeof(in) / sizeof(in[0]); ++i) EXPECT_EQ(utlNearestLog2(in[i]), out[i]) << in[i];
}

}  // namespace
