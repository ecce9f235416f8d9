// Border-colour descriptor: the words the texture units read.
#include "core/chip/border_color.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

using Words = std::array<uint32_t, 43>;  // 172 bytes

Words describe(float r, float g, float b, float a) {
    STM_BORDERCOLOR_STATEKEY_V7Q key{{r, g, b, a}};
    STM_BORDERCOLOR_DESC_V7Q desc;
    std::memset(&desc, 0xA5, sizeof desc);  // every byte must be written
    stmGenerateBCSharp_v7q(&desc, &key);
    Words w;
    std::memcpy(w.data(), &desc, sizeof w);
    return w;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(BorderColor, OpaqueWhite) {
    const Words expected = {
        0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  //   0 floats
        1,          1,          1,          1,           //  16 uint32
        1,          1,          1,          1,           //  32 sint32
        0x3C003C00, 0x3C003C00,                          //  48 half 1.0
        0xFFFFFFFF, 0xFFFFFFFF,                          //  56 unorm16
        0x7FFF7FFF, 0x7FFF7FFF,                          //  64 snorm16
        0x00010001, 0x00010001,                          //  72 uint16
        0x00010001, 0x00010001,                          //  80 sint16
        0xFFFFFFFF, 0xFFFFFFFF,                          //  88 unorm16 again
        0x00FFFFFF,                                      //  96 R unorm24
        0xFFFFFFFF,                                      // 100 unorm 10-10-10-2
        0x5FF7FDFF,                                      // 104 snorm: 511 x3, alpha 1
        0x40100401,                                      // 108 uint: 1 x4
        0x40100401,                                      // 112 sint: 1 x4
        0xFFFFFFFF,                                      // 116 unorm8
        0x7F7F7F7F,                                      // 120 snorm8
        0x01010101,                                      // 124 uint8
        0x01010101,                                      // 128 sint8
        0xFFFFFFFF,                                      // 132 sRGB R G B, unorm A
        0x781E03C0,                                      // 136 11-11-10 float 1.0
        0x780F01E0,                                      // 140 10-11-11 float 1.0
        0x84020100,                                      // 144 9-9-9 mantissa 256, exponent 16
        0xEA80EA80, 0x80EA80EA,                          // 148 U Y V Y, Y U Y V: U = V = 128, Y = 234
        0xFFFFFFFF,                                      // 156 sRGB B G R, unorm A
        0xFFFFFFFF, 0x7FFF7FFF,                          // 160 unorm16 R A, snorm16 R A
        0x7F7FFFFF,                                      // 168 unorm8 R A, snorm8 R A
    };
    const Words got = describe(1, 1, 1, 1);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "byte offset " << i * 4;
}

TEST(BorderColor, TransparentBlackIsVideoBlackAndZeroElsewhere) {
    const Words got = describe(0, 0, 0, 0);
    for (size_t i = 0; i < got.size(); ++i) {
        if (i == 148 / 4)
            EXPECT_EQ(got[i], 0x10801080u);  // bytes U 128, Y 16, V 128, Y 16
        else if (i == 152 / 4)
            EXPECT_EQ(got[i], 0x80108010u);  // bytes Y 16, U 128, Y 16, V 128
        else
            EXPECT_EQ(got[i], 0u) << "byte offset " << i * 4;
    }
}

TEST(BorderColor, NegativeChannels) {
    STM_BORDERCOLOR_STATEKEY_V7Q key{{-1.0f, 0.5f, -2.0f, -0.25f}};
    STM_BORDERCOLOR_DESC_V7Q d;
    stmGenerateBCSharp_v7q(&d, &key);
    // UNORM and unsigned fields clamp to 0.
    EXPECT_EQ(d.Uint32[0], 0u);
    EXPECT_EQ(d.Unorm16[0], 0u);
    EXPECT_EQ(d.Unorm8[2], 0u);
    EXPECT_EQ(d.Uint8[0], 0u);
    EXPECT_EQ(d.Unorm24R, 0u);
    EXPECT_EQ(d.Unorm1010102, 0x200u << 10);  // only G (0.5 -> 512)
    EXPECT_EQ(d.SrgbRGBA[0], 0u);
    // Signed fields keep the sign.
    EXPECT_EQ(d.Sint32[0], 0xFFFFFFFFu);
    EXPECT_EQ(d.Sint32[2], 0xFFFFFFFEu);
    EXPECT_EQ(d.Sint32[3], 0u);  // -0.25 truncates to 0
    EXPECT_EQ(d.Snorm16[0], 0x8001u);
    EXPECT_EQ(d.Snorm8[0], 0x81u);
    EXPECT_EQ(d.Sint8[2], 0xFEu);
    EXPECT_EQ(d.Half[0], 0xBC00u);
    EXPECT_EQ(d.Half[2], 0xC000u);
    EXPECT_EQ(d.Sint1010102 & 0x3FF, 0x3FFu);  // -1 in 10 bits
    // Unsigned small floats take the magnitude.
    EXPECT_EQ(d.Float111110 & 0x7FF, 0x3C0u);  // |R| = 1.0
    EXPECT_EQ(d.Float111110 >> 22, 0x200u);    // |B| = 2.0 as 10-bit float
    EXPECT_EQ(d.Float101111 >> 21, 0x3C0u);
    // Shared exponent follows the largest magnitude (|B| = 2: exponent 17) but
    // negative mantissas clamp to 0.
    EXPECT_EQ(d.SharedExp999E5 >> 27, 17u);
    EXPECT_EQ(d.SharedExp999E5 & 0x1FF, 0u);
    EXPECT_EQ((d.SharedExp999E5 >> 9) & 0x1FF, 64u);  // 0.5 / 4 * 511 + 0.5 = 64.4
}

TEST(BorderColor, NonFiniteChannels) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float max = std::numeric_limits<float>::max();
    STM_BORDERCOLOR_STATEKEY_V7Q key{{nan, inf, -inf, max}};
    STM_BORDERCOLOR_DESC_V7Q d;
    stmGenerateBCSharp_v7q(&d, &key);
    EXPECT_EQ(bitsOf(d.Float32[0]), bitsOf(nan));
    EXPECT_EQ(d.Uint32[0], 0u);           // NaN
    EXPECT_EQ(d.Uint32[1], 0xFFFFFFFFu);  // +inf
    EXPECT_EQ(d.Sint32[2], 0x80000000u);  // -inf
    EXPECT_EQ(d.Sint32[3], 0x7FFFFFFFu);  // max float
    EXPECT_EQ(d.Half[0], 0x7C01u);        // NaN stays NaN
    EXPECT_EQ(d.Half[1], 0x7C00u);
    EXPECT_EQ(d.Half[2], 0xFC00u);
    EXPECT_EQ(d.Half[3], 0x7C00u);
    EXPECT_EQ(d.Unorm16[0], 0u);
    EXPECT_EQ(d.Unorm16[1], 0xFFFFu);
    EXPECT_EQ(d.Snorm16[2], 0x8001u);
    EXPECT_EQ(d.SrgbRGBA[0], 0u);
    EXPECT_EQ(d.SrgbRGBA[1], 255u);
    EXPECT_EQ(d.SrgbRGBA[2], 0u);
    EXPECT_EQ(d.SharedExp999E5 >> 27, 31u);  // limited to the largest exponent
}

TEST(BorderColor, SrgbOrdersAndShortForms) {
    STM_BORDERCOLOR_STATEKEY_V7Q key{{1.0f, 0.5f, 0.0f, 0.5f}};
    STM_BORDERCOLOR_DESC_V7Q d;
    stmGenerateBCSharp_v7q(&d, &key);
    const uint8_t rgba[4] = {255, 187, 0, 128};
    const uint8_t bgra[4] = {0, 187, 255, 128};
    EXPECT_EQ(std::memcmp(d.SrgbRGBA, rgba, 4), 0);
    EXPECT_EQ(std::memcmp(d.SrgbBGRA, bgra, 4), 0);
    EXPECT_EQ(d.Unorm16RA_Snorm16RA[0], 0xFFFFu);
    EXPECT_EQ(d.Unorm16RA_Snorm16RA[1], 0x8000u);
    EXPECT_EQ(d.Unorm16RA_Snorm16RA[2], 0x7FFFu);
    EXPECT_EQ(d.Unorm16RA_Snorm16RA[3], 0x4000u);
    EXPECT_EQ(d.Unorm8RA_Snorm8RA[0], 0xFFu);
    EXPECT_EQ(d.Unorm8RA_Snorm8RA[1], 0x80u);
    EXPECT_EQ(d.Unorm8RA_Snorm8RA[2], 0x7Fu);
    EXPECT_EQ(d.Unorm8RA_Snorm8RA[3], 0x40u);
    EXPECT_EQ(std::memcmp(d.Unorm16Again, d.Unorm16, sizeof d.Unorm16), 0);
}

TEST(BorderColor, MissingArgumentsWriteNothing) {
    STM_BORDERCOLOR_DESC_V7Q d;
    std::memset(&d, 0xA5, sizeof d);
    stmGenerateBCSharp_v7q(&d, nullptr);
    stmGenerateBCSharpForGivenFormat_v7q(&d, nullptr);
    EXPECT_EQ(d.Unorm8[0], 0xA5);
    stmGenerateBCSharp_v7q(nullptr, nullptr);
}

}  // namespace
