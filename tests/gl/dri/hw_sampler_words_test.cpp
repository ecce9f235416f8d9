// Sampler-state encoders, the packing of GL sampler parameters into the
// chip's 16 bytes, and the polygon-stipple conversion.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gl/hw/hw_sampler_words.h"

namespace {

TEST(HwSamplerWords, EncodersAsTables) {
    struct Case {
        uint32_t (*encode)(uint32_t);
        uint32_t in, out;
    };
    const Case single[] = {
        {hwEncodeCompareFunc, GL_NEVER, 0},
        {hwEncodeCompareFunc, GL_LESS, 1},
        {hwEncodeCompareFunc, GL_GEQUAL, 6},
        {hwEncodeCompareFunc, GL_ALWAYS, 7},
        {hwEncodeCompareFunc, 0x1234, 7},  // not a compare function
        {hwEncodeWrapMode, GL_CLAMP, 5},
        {hwEncodeWrapMode, GL_CLAMP_TO_BORDER, 3},
        {hwEncodeWrapMode, GL_CLAMP_TO_EDGE, 2},
        {hwEncodeWrapMode, GL_MIRRORED_REPEAT, 1},
        {hwEncodeWrapMode, GL_MIRROR_CLAMP_EXT, 4},
        {hwEncodeWrapMode, GL_MIRROR_CLAMP_TO_EDGE, 4},
        {hwEncodeWrapMode, GL_REPEAT, 0},
        {hwEncodeWrapMode, 0, 0},
        {hwEncodeMipFilter, GL_NEAREST, 0},
        {hwEncodeMipFilter, GL_LINEAR, 0},
        {hwEncodeMipFilter, GL_NEAREST_MIPMAP_NEAREST, 1},
        {hwEncodeMipFilter, GL_LINEAR_MIPMAP_NEAREST, 1},
        {hwEncodeMipFilter, GL_NEAREST_MIPMAP_LINEAR, 2},
        {hwEncodeMipFilter, GL_LINEAR_MIPMAP_LINEAR, 2},
    };
    for (const Case& c : single) EXPECT_EQ(c.encode(c.in), c.out) << std::hex << c.in;

    // (filter, anisotropy) -> minification and magnification codes; the
    // magnification encoder only knows GL_NEAREST and GL_LINEAR.
    struct Filter {
        uint32_t filter, anisotropy, min, mag;
    };
    const Filter filters[] = {
        {GL_NEAREST, 0, 0, 0},
        {GL_NEAREST, 1, 0, 0},
        {GL_LINEAR, 1, 1, 1},
        {GL_LINEAR_MIPMAP_NEAREST, 1, 1, 0},
        {GL_LINEAR_MIPMAP_LINEAR, 1, 1, 0},
        {GL_NEAREST_MIPMAP_LINEAR, 1, 0, 0},
        {GL_NEAREST, 4, 2, 2},
        {GL_NEAREST_MIPMAP_NEAREST, 4, 2, 0},
        {GL_NEAREST_MIPMAP_LINEAR, 16, 2, 0},
        {GL_LINEAR, 2, 3, 3},
        {GL_LINEAR_MIPMAP_LINEAR, 8, 3, 0},
        {0x1234, 8, 0, 0},
    };
    for (const Filter& f : filters) {
        EXPECT_EQ(hwEncodeMinFilter(f.filter, f.anisotropy), f.min) << std::hex << f.filter << " x" << f.anisotropy;
        EXPECT_EQ(hwEncodeMagFilter(f.filter, f.anisotropy), f.mag) << std::hex << f.filter << " x" << f.anisotropy;
    }
}

TEST(HwSamplerWords, ParametersLandInTheirFields) {
    uint32_t point[kHwSamplerWords];
    std::memset(point, 0xEE, sizeof(point));
    hwRoundPointSamplerWords(point);
    const uint32_t pointExpected[kHwSamplerWords] = {
        0x00000000u,  // compare GL_NEVER, anisotropy field clear
        0x00920000u,  // bias 0; wrap S, T and R clamp to edge (2 each, bits 16-24)
        0x00000000u,
        0x90180000u,  // LOD 0 .. 1.5 (0x180 at bits 12-23); nearest up, linear down, linear between levels
    };
    for (uint32_t i = 0; i < kHwSamplerWords; ++i) EXPECT_EQ(point[i], pointExpected[i]) << "word " << i;

    struct Case {
        HwSamplerParams params;
        uint32_t words[kHwSamplerWords];
    };
    const Case cases[] = {
        // Compare GL_GREATER (4 at bits 8-10), anisotropy 16 (15 at bits 23-26),
        // bias -1.0 (0x1F00), repeat / mirror / border wraps, LOD 16 and above
        // saturates.
        {{GL_GREATER, 16, -1.0f, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR,
          2.0f, 20.0f},
         {0x07800400u,    // compare 4, anisotropy - 1 = 15
          0x00C81F00u,    // bias -1 in 13 bits; wrap S 0, T 1, R 3
          0x00000000u,    //
          0x7CF00200u}},  // min LOD 0x200, max 0xF00; mag 3, min 3, mip 1 (anisotropic codes)
        // Out-of-range parameters: a bias past the field saturates, a
        // negative LOD encodes 0, an anisotropy above 16 is 16.
        {{GL_ALWAYS, 64, 100.0f, GL_CLAMP, GL_MIRROR_CLAMP_EXT, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, -3.0f, 0.5f},
         {0x07800700u,    // compare 7, anisotropy field 15
          0x00A50FFFu,    // bias 15.996 (0x0FFF); wrap S 5, T 4, R 2
          0x00000000u,    //
          0x28080000u}},  // min LOD 0, max 0x080; mag 2, min 2, mip 0
    };
    for (const Case& c : cases) {
        uint32_t words[kHwSamplerWords] = {};
        hwSetSamplerWords(words, c.params);
        for (uint32_t i = 0; i < kHwSamplerWords; ++i)
            EXPECT_EQ(words[i], c.words[i]) << "compare 0x" << std::hex << c.params.compareFunc << " word " << i;
    }

    // Fields other stages own survive: the legacy expansion bits and the
    // seamless-cube bit are kept.
    uint32_t kept[kHwSamplerWords] = {0x00700000u, 0x02000000u, 0, 0};
    hwSetSamplerWords(
        kept, HwSamplerParams{GL_NEVER, 1, 0.0f, GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_NEAREST, GL_NEAREST, 0.0f, 0.0f});
    EXPECT_EQ(kept[0], 0x00700000u);
    EXPECT_EQ(kept[1], 0x02000000u);
}

TEST(HwSamplerWords, StipplePatternToTexels) {
    struct Case {
        const char* name;
        uint32_t fill;   // every pattern word
        uint32_t word0;  // then word 0 replaced by this
        uint8_t firstEight[8];
        uint8_t allOnes;
    };
    const Case cases[] = {
        {"all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, {255, 255, 255, 255, 255, 255, 255, 255}, 1},
        {"one clear bit", 0xFFFFFFFFu, 0xFFFFFF7Fu, {0, 255, 255, 255, 255, 255, 255, 255}, 0},
        {"all zeros", 0u, 0u, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"alternating, most significant bit first", 0u, 0x000000A5u, {255, 0, 255, 0, 0, 255, 0, 255}, 0},
    };
    for (const Case& c : cases) {
        uint32_t pattern[32], last[32];
        for (uint32_t& w : pattern) w = c.fill;
        pattern[0] = c.word0;
        std::memset(last, 0x5A, sizeof(last));
        uint8_t texels[1024];
        uint8_t allOnes = 7;
        EXPECT_TRUE(hwConvertStipplePattern(pattern, last, texels, &allOnes)) << c.name;
        EXPECT_EQ(allOnes, c.allOnes) << c.name;
        EXPECT_EQ(std::memcmp(texels, c.firstEight, 8), 0) << c.name;
        EXPECT_EQ(std::memcmp(last, pattern, sizeof(last)), 0) << c.name;
        // Byte k of the pattern in memory makes texels 8k .. 8k + 7.
        const auto* bytes = reinterpret_cast<const uint8_t*>(pattern);
        for (uint32_t t = 0; t < 1024; ++t)
            ASSERT_EQ(texels[t], ((bytes[t / 8] >> (7 - t % 8)) & 1) ? 255 : 0) << c.name << " texel " << t;

        // The same pattern again: nothing to upload, the flag recomputed.
        allOnes = 7;
        EXPECT_FALSE(hwConvertStipplePattern(pattern, last, texels, &allOnes)) << c.name;
        EXPECT_EQ(allOnes, c.allOnes) << c.name;
    }
    // One differing word anywhere counts as a change.
    uint32_t pattern[32] = {}, last[32] = {};
    uint8_t texels[1024], allOnes = 0;
    pattern[31] = 1;
    EXPECT_TRUE(hwConvertStipplePattern(pattern, last, texels, &allOnes));
    EXPECT_EQ(last[31], 1u);
    // Word 31's low byte is pattern byte 124, texels 992 .. 999.
    EXPECT_EQ(texels[992], 0);
    EXPECT_EQ(texels[999], 255);
}

}  // namespace
