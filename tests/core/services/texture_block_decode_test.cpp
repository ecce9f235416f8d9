// The texture block decoders on blocks written bit by bit here, each read
// back as the formats' definitions give the texels (values worked out by
// hand from the fields).
#include "core/services/texture_block_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Fields written from bit 0 of byte 0 up (BPTC's order).
struct LowFirst {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    void put(uint32_t value, uint32_t bits) {
        for (uint32_t b = 0; b < bits; ++b, ++at)
            if (value >> b & 1) bytes[at / 8] = uint8_t(bytes[at / 8] | 1u << (at % 8));
    }
};

// A 64-bit word stored big-endian (ETC2's and EAC's order).
void putBigEndian(uint64_t w, uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(w >> (56 - 8 * i));
}

using Rgba = std::array<int, 4>;

Rgba texelOf(const uint8_t* t, int i) { return {t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3]}; }

}  // namespace

// BC1: the four-colour form between red and blue, and the three-colour form
// whose index 3 is transparent black.
TEST(TextureBlockDecode, Bc1Palettes) {
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0, 1, 2, 3 a row
    uint8_t t[64];
    dxt1DecodeRgbaBlock(four, t);
    const Rgba fourWant[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texelOf(t, i), fourWant[i % 4]) << i;
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    dxt1DecodeRgbaBlock(three, t);
    const Rgba threeWant[4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texelOf(t, i), threeWant[i % 4]) << i;
}

// BC7 blocks of modes 6 (one subset, P-bits per endpoint, 4-bit indices),
// 1 (two subsets, shared P-bits), 2 (three subsets) and 5 (rotation, a
// second index set for alpha), and the reserved mode.
TEST(TextureBlockDecode, Bc7Modes) {
    uint8_t t[64];
    {
        // Endpoint 0 all 0 with P-bit 0, endpoint 1 all 127 with P-bit 1:
        // 0 and 255; texel i has index i (texel 0, the anchor, 3 bits).
        LowFirst b;
        b.put(1u << 6, 7);
        for (int c = 0; c < 4; ++c) b.put(0, 7), b.put(127, 7);
        b.put(0, 1), b.put(1, 1);
        b.put(0, 3);
        for (uint32_t i = 1; i < 16; ++i) b.put(i, 4);
        ASSERT_EQ(b.at, 128u);
        bc7DecodeBlock(b.bytes, t);
        const int want[16] = {0, 16, 36, 52, 68, 84, 104, 120, 135, 151, 171, 187, 203, 219, 239, 255};
        for (int i = 0; i < 16; ++i) EXPECT_EQ(texelOf(t, i), (Rgba{want[i], want[i], want[i], want[i]})) << i;
    }
    {
        // Partition 0 of two subsets: columns 2 and 3 are subset 1. Subset 0
        // (63, 0, 32) with P-bit 1, subset 1 (0, 63, 0) with P-bit 0; every
        // index 0.
        LowFirst b;
        b.put(1u << 1, 2);
        b.put(0, 6);
        const uint32_t colour[2][3] = {{63, 0, 32}, {0, 63, 0}};
        for (int c = 0; c < 3; ++c)
            for (int e = 0; e < 4; ++e) b.put(colour[e / 2][c], 6);
        b.put(1, 1), b.put(0, 1);
        b.at = 128;
        bc7DecodeBlock(b.bytes, t);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(texelOf(t, i), i % 4 < 2 ? (Rgba{255, 2, 131, 255}) : (Rgba{0, 253, 0, 255})) << i;
    }
    {
        // Partition 1 of three subsets (rows 0001 0011 2211 2221): one
        // primary colour a subset, indices 0.
        LowFirst b;
        b.put(1u << 2, 3);
        b.put(1, 6);
        for (int c = 0; c < 3; ++c)
            for (int e = 0; e < 6; ++e) b.put(e / 2 == c ? 31 : 0, 5);
        b.at = 128;
        bc7DecodeBlock(b.bytes, t);
        const int subset[16] = {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1};
        for (int i = 0; i < 16; ++i) {
            Rgba want{0, 0, 0, 255};
            want[size_t(subset[i])] = 255;
            EXPECT_EQ(texelOf(t, i), want) << i;
        }
    }
    {
        // Mode 5, rotation 1 (alpha and red exchanged): colour endpoints
        // (0, 0, 0) to (127, 127, 127), alpha 255 to 0; colour index 3 and
        // alpha index 1 for every texel.
        LowFirst b;
        b.put(1u << 5, 6);
        b.put(1, 2);
        for (int c = 0; c < 3; ++c) b.put(0, 7), b.put(127, 7);
        b.put(255, 8), b.put(0, 8);
        b.put(3, 1);
        for (int i = 1; i < 16; ++i) b.put(3, 2);
        b.put(1, 1);
        for (int i = 1; i < 16; ++i) b.put(1, 2);
        ASSERT_EQ(b.at, 128u);
        bc7DecodeBlock(b.bytes, t);
        // Index 3 of two bits reads weight 64 (texel 0's anchor bit gives
        // index 1: weight 21); alpha index 1 weighs 21: 255 - 84 = 171.
        EXPECT_EQ(texelOf(t, 1), (Rgba{171, 255, 255, 255}));
        EXPECT_EQ(texelOf(t, 0), (Rgba{171, 84, 84, 84}));
    }
    const uint8_t reserved[16] = {0x00, 0xFF, 0xFF, 0xFF};
    bc7DecodeBlock(reserved, t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texelOf(t, i), (Rgba{0, 0, 0, 0})) << i;
}

// ETC2: the individual and differential modes of ETC1, the planar mode, a
// punch-through block that is not opaque; EAC alpha and 11-bit channels.
TEST(TextureBlockDecode, Etc2AndEac) {
    uint8_t block[8], t[64];
    // Individual: colour 1 (15, 8, 0), colour 2 (0, 8, 15), tables 0 and 7,
    // side by side; every index 0 (+a).
    putBigEndian(uint64_t(0xF) << 60 | uint64_t(0x8) << 52 | uint64_t(0x8) << 48 | uint64_t(0xF) << 40 |
                     uint64_t(0) << 37 | uint64_t(7) << 34,
                 block);
    etc2DecodeColourBlock(block, false, t);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texelOf(t, i), i % 4 < 2 ? (Rgba{255, 138, 2, 255}) : (Rgba{47, 183, 255, 255})) << i;
    // Differential, flipped: base (16, 16, 16), difference (-1, 0, +3); table
    // 1 ({5, 17}); index 3 (-b) everywhere.
    const uint64_t d = uint64_t(16) << 59 | uint64_t(7) << 56 | uint64_t(16) << 51 | uint64_t(0) << 48 |
                       uint64_t(16) << 43 | uint64_t(3) << 40 | uint64_t(1) << 37 | uint64_t(1) << 34 |
                       uint64_t(1) << 33 | uint64_t(1) << 32 | 0xFFFFFFFFull;
    putBigEndian(d, block);
    etc2DecodeColourBlock(block, false, t);
    // 16 -> 132, 15 -> 123, 19 -> 156; minus 17.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texelOf(t, i), i / 4 < 2 ? (Rgba{115, 115, 115, 255}) : (Rgba{106, 115, 139, 255})) << i;
    // The same as punch-through alpha with the opaque bit clear: column 0
    // index 3 as before, the other columns index 2, transparent.
    putBigEndian((d & ~(uint64_t(1) << 33) & ~0xFFFFFFFFull) | 0xFFFF0000ull | 0x0000000Full, block);
    etc2DecodeColourBlock(block, true, t);
    EXPECT_EQ(texelOf(t, 4), (Rgba{115, 115, 115, 255}));  // texel (0, 1)
    EXPECT_EQ(texelOf(t, 1), (Rgba{0, 0, 0, 0}));          // texel (1, 0)
    // Planar: blue's differential fields overflow (base 31, difference +3
    // in bits 47-40). Origin (8, 16, 63), horizontal (40, 100, 20) and
    // vertical (4, 8, 60) colours of 6, 7 and 6 bits; texel (x, y) is
    // (x (H - O) + y (V - O) + 4 O + 2) / 4.
    const uint64_t ro = 8, go = 16, bo = 63, rh = 40, gh = 100, bh = 20, rv = 4, gv = 8, bv = 60;
    const uint64_t pw = ro << 57 | (go >> 6) << 56 | (go & 0x3F) << 49 | (bo >> 5) << 48 | ((bo >> 3) & 3) << 43 |
                        (bo & 7) << 39 | (rh >> 1) << 34 | (rh & 1) << 32 | gh << 25 | bh << 19 | rv << 13 | gv << 6 |
                        bv | uint64_t(7) << 45 | uint64_t(1) << 33;
    putBigEndian(pw, block);
    etc2DecodeColourBlock(block, false, t);
    const int o[3] = {32, 32, 255}, h[3] = {162, 201, 81}, v[3] = {16, 16, 243};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            Rgba want{0, 0, 0, 255};
            for (int c = 0; c < 3; ++c)
                want[size_t(c)] =
                    std::min(std::max((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2, 0), 255);
            EXPECT_EQ(texelOf(t, y * 4 + x), want) << x << ", " << y;
        }
    // EAC alpha: base 128, multiplier 1, table 13 ({-1, -2, -3, -10, 0, 1, 2,
    // 9}), index 7 everywhere.
    putBigEndian(uint64_t(128) << 56 | uint64_t(1) << 52 | uint64_t(13) << 48 | 0xFFFFFFFFFFFFull, block);
    std::memset(t, 0, sizeof t);
    eacDecodeAlphaBlock(block, t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[4 * i + 3], 137) << i;
    // 11-bit unsigned: base 255, multiplier 0, table 0, index 3 (-15):
    // 255 x 8 + 4 - 15 = 2029, widened to 16 bits.
    putBigEndian(uint64_t(255) << 56 | 0x6DB6DB6DB6DBull, block);
    uint16_t wide[16];
    eacDecodeUnsigned11Block(block, wide);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wide[i], (2029 << 5 | 2029 >> 6)) << i;
    // 11-bit signed: base -128 (read as -127), multiplier 2, table 0, index
    // 3 (-15): -1016 - 240 clamps to -1023, widened to -32767.
    putBigEndian(uint64_t(0x80) << 56 | uint64_t(2) << 52 | 0x6DB6DB6DB6DBull, block);
    int16_t signedWide[16];
    eacDecodeSigned11Block(block, signedWide);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(signedWide[i], -32767) << i;
}
