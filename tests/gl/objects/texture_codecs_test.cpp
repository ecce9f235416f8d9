// The software texture codecs, one operation at a time: half-float
// conversion and the BPTC helpers, the endpoint searches, and the S3TC,
// RGTC, float RGTC and BC6H block encoders and decoders. Blocks are written
// out byte by byte with what each field means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gl/pixel/codec/bc6h_codec.h"
#include "core/services/bptc_common.h"
#include "gl/pixel/codec/endpoint_fit.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"

namespace {

uint32_t bitsOf(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// A little-endian bit writer for hand-made blocks.
struct BlockBits {
    uint8_t bytes[16] = {};
    int at = 0;
    void put(uint32_t value, int count) {
        for (int b = 0; b < count; ++b, ++at)
            if ((value >> b) & 1) bytes[at >> 3] |= uint8_t(1u << (at & 7));
    }
};

// ---------------------------------------------------------------------------
// Half precision and BPTC helpers

TEST(HalfFloat, ConvertsBothWaysWithTheRoundingAndSpecialValuesOfTheCodecs) {
    struct Case {
        float value;
        uint16_t half;
        const char* what;
    };
    const Case cases[] = {
        {65504.0f, 0x7BFF, "largest finite half"},
        {65504.01f, 0x7C00, "any finite magnitude above it overflows to infinity"},
        {1e30f, 0x7C00, "far above"},
        {kInf, 0x7C00, "infinity"},
        {-kInf, 0xFC00, "negative infinity"},
        {kNan, 0x7FFF, "a NaN"},
        {-kNan, 0xFFFF, "a negative NaN"},
        {-0.0f, 0x8000, "negative zero keeps its sign"},
        {0x1p-14f, 0x0400, "smallest normal half"},
        {0x1p-24f, 0x0001, "smallest denormal half"},
        {1e-20f, 0x0000, "below every denormal"},
        {1.0f + 0x1p-11f, 0x3C00, "a tie rounds to the even 1.0"},
        {1.0f + 3 * 0x1p-11f, 0x3C02, "a tie rounds to the even 1.0 + 2^-9"},
        {0.333333343f, 0x3555, "1/3 to nearest"},
    };
    for (const Case& c : cases) EXPECT_EQ(floatToHalf(c.value), c.half) << c.what;

    EXPECT_EQ(halfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(halfToFloat(0x03FF), 1023 * 0x1p-24f);  // largest denormal
    EXPECT_EQ(halfToFloat(0x7C00), kInf);
    EXPECT_EQ(halfToFloat(0xFC00), -kInf);
    EXPECT_EQ(bitsOf(halfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(bitsOf(halfToFloat(0x7E01)), 0x7FC02000u);  // NaN payload moves up 13 bits
    // Every finite half comes back unchanged.
    for (uint32_t h = 0; h < 0x10000; ++h)
        if ((h & 0x7C00) != 0x7C00) {
            ASSERT_EQ(floatToHalf(halfToFloat(uint16_t(h))), h) << std::hex << h;
        }

    uint16_t four[4];
    floatToHalf4(four, Texel4f{1.0f, -2.0f, 0.5f, 65504.0f});
    EXPECT_EQ(four[0], 0x3C00);
    EXPECT_EQ(four[1], 0xC000);
    EXPECT_EQ(four[2], 0x3800);
    EXPECT_EQ(four[3], 0x7BFF);
}

TEST(BptcHelpers, BitReaderFieldsStraddleBytes) {
    const uint8_t block[16] = {0xC0, 0x05};  // bits 6-7 of byte 0 set, bits 0 and 2 of byte 1
    uint64_t position = 6;
    EXPECT_EQ(bptcReadBits(block, &position, 5), 0x17);  // 1,1 then 1,0,1 above them
    EXPECT_EQ(position, 11u);
    EXPECT_EQ(bptcReadBits(block, &position, 0), 0);
    EXPECT_EQ(position, 11u);
    position = 8;
    EXPECT_EQ(bptcReadBit(block, &position), 1);
    EXPECT_EQ(bptcReadBit(block, &position), 0);
    EXPECT_EQ(position, 10u);
}

TEST(BptcHelpers, AnchorsBelongToTheirSubsetAndUnknownPartitionsHaveNone) {
    for (uint64_t p = 0; p < 64; ++p) {
        EXPECT_TRUE(bptcIsAnchorIndex(1, p, 0));
        EXPECT_EQ(bptcSubsetOf(1, p, 0), 0) << "texel 0 always opens subset 0";
        int anchors = 0;
        for (uint64_t t = 1; t < 16; ++t)
            if (bptcIsAnchorIndex(1, p, t)) {
                ++anchors;
                EXPECT_EQ(bptcSubsetOf(1, p, t), 1) << "partition " << p;
            }
        EXPECT_EQ(anchors, 1) << "partition " << p;
    }
    EXPECT_TRUE(bptcIsAnchorIndex(1, 0, 15));   // partition 0: columns 2-3 form subset 1
    EXPECT_TRUE(bptcIsAnchorIndex(1, 17, 2));   // the first anchors off the last texel
    EXPECT_FALSE(bptcIsAnchorIndex(0, 0, 15));  // one subset: only texel 0
    // Out of the tables: no anchor, subset 0, never a read past them.
    EXPECT_FALSE(bptcIsAnchorIndex(5, 0, 0));
    EXPECT_FALSE(bptcIsAnchorIndex(1, 64, 0));
    EXPECT_EQ(bptcSubsetOf(1, 1000, 3), 0);
}

TEST(BptcHelpers, HeaderLayoutsCarryEachEndpointBitOnceAndFillTheBlock) {
    for (int m = 0; m < kBc6hModeCount; ++m) {
        const Bc6hMode& mode = kBc6hModes[m];
        EXPECT_EQ(kBc6hModeMap[mode.value], m);
        int count[16][32] = {};
        int modeBits = 0, used = 0;
        for (int h = 0; h < kBc6hHeaderBits; ++h) {
            const Bc6hHeaderBit& b = kBc6hHeaderLayout[m][h];
            if (b.field == kBc6hFieldNone) continue;
            ++used;
            ASSERT_LT(b.field, 15u);
            ASSERT_LT(b.bit, 32u);
            ++count[b.field][b.bit];
            if (b.field == kBc6hFieldMode) {
                EXPECT_EQ(b.bit, uint32_t(modeBits)) << "mode bits come first, lowest first";
                ++modeBits;
            }
        }
        EXPECT_EQ(modeBits, mode.value < 2 ? 2 : 5) << "mode " << m;
        EXPECT_EQ(used, mode.twoSubsets ? 82 : 65) << "mode " << m;
        for (int e = 0; e < 4; ++e)
            for (int c = 0; c < 3; ++c) {
                const uint32_t width = bc6hWidthOf(mode.widths[e], c);
                for (uint32_t bit = 0; bit < 32; ++bit)
                    EXPECT_EQ(count[kBc6hFieldRed + 4 * c + e][bit], bit < width ? 1 : 0)
                        << "mode " << m << " endpoint " << e << " channel " << c << " bit " << bit;
            }
        for (uint32_t bit = 0; bit < 32; ++bit)
            EXPECT_EQ(count[kBc6hFieldPartition][bit], mode.twoSubsets && bit < 5 ? 1 : 0);
        // Header and indices (one bit short per anchor) make 128 bits.
        const int indexBits = 16 * mode.indexBits - (mode.twoSubsets ? 2 : 1);
        EXPECT_EQ(used + indexBits, 128) << "mode " << m;
    }
    for (int v : {19, 23, 27, 31}) EXPECT_EQ(kBc6hModeMap[v], -1);
}

TEST(BptcHelpers, EndpointArithmeticFollowsTheBc6hRules) {
    EXPECT_EQ(bc6hUnquantize(1023, 10, 0), 0xFFFF);  // unsigned maximum
    EXPECT_EQ(bc6hUnquantize(512, 10, 0), 0x8020);   // ((512 << 16) + 0x8000) >> 10
    EXPECT_EQ(bc6hUnquantize(0, 10, 0), 0);
    EXPECT_EQ(bc6hUnquantize(40000, 16, 0), 40000);   // 15 bits or more pass through
    EXPECT_EQ(bc6hUnquantize(-511, 10, 1), -0x7FFF);  // signed magnitude at the top
    EXPECT_EQ(bc6hUnquantize(100, 10, 1), 0x1920);    // ((100 << 15) + 0x4000) >> 9
    EXPECT_EQ(bc6hUnquantize(-100, 10, 1), -0x1920);
    EXPECT_EQ(bc6hFinishUnquantize(0xFFFF, 0), 0x7BFF);
    EXPECT_EQ(bc6hFinishUnquantize(-0x7FFF, 1), -0x7BFF);
    EXPECT_EQ(bc6hIntToHalfBits(-0x7BFF, 1), 0xFBFF);
    EXPECT_EQ(bc6hIntToHalfBits(0x7BFF, 1), 0x7BFF);

    const uint16_t negInf = 0xFC00, big = 0x7FFF, neg = 0xBC00;
    EXPECT_EQ(halfToBc6hInt(&negInf, 1), -0x7BFF);
    EXPECT_EQ(halfToBc6hInt(&negInf, 0), 0);
    EXPECT_EQ(halfToBc6hInt(&big, 0), 0x7FFF);  // NaN patterns pass through unsigned
    EXPECT_EQ(halfToBc6hInt(&big, 1), 0x7BFF);
    EXPECT_EQ(halfToBc6hInt(&neg, 1), -0x3C00);

    int32_t e[3] = {0x10, 0x0F, 0x1F};
    bc6hSignExtendEndpoint(e, bc6hWidths(5, 5, 5));
    EXPECT_EQ(e[0], -16);
    EXPECT_EQ(e[1], 15);
    EXPECT_EQ(e[2], -1);

    // Differences -1 and 2 from base 1023 of a 10-bit base wrap within it.
    int32_t set[4][3] = {{1023, 5, 0}, {-1, 2, 0}, {2, 0, 0}, {0, 0, 0}};
    bc6hTransformEndpoints(set, bc6hWidths(10, 10, 10), 0);
    EXPECT_EQ(set[1][0], 1022);
    EXPECT_EQ(set[1][1], 7);
    EXPECT_EQ(set[2][0], 1);  // (1023 + 2) & 1023
    int32_t signedSet[4][3] = {{511, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    bc6hTransformEndpoints(signedSet, bc6hWidths(10, 10, 10), 1);
    EXPECT_EQ(signedSet[1][0], -512);  // 512 in 10 bits is negative for the signed format
}

// ---------------------------------------------------------------------------
// BC6H

// A mode-3 block (one subset, 10-bit endpoints, no differences) with the
// given endpoints and every index `index`.
BlockBits mode3Block(const int32_t a[3], const int32_t b[3], uint32_t index) {
    BlockBits block;
    block.put(0x03, 5);
    for (int c = 0; c < 3; ++c) block.put(uint32_t(a[c]), 10);
    for (int c = 0; c < 3; ++c) block.put(uint32_t(b[c]), 10);
    block.put(index, 3);  // texel 0, anchor
    for (int i = 1; i < 16; ++i) block.put(index, 4);
    return block;
}

TEST(Bc6hDecode, ReservedModesWriteNothing) {
    for (uint32_t mode : {19u, 23u, 27u, 31u}) {
        BlockBits block;
        block.put(mode, 5);
        Texel4f out[16];
        for (Texel4f& t : out) t = Texel4f{-7, -7, -7, -7};
        bc6hDecodeBlock(0, block.bytes, out);
        for (const Texel4f& t : out) EXPECT_EQ(t.r, -7.0f) << "mode " << mode;
    }
}

TEST(Bc6hDecode, EndpointsAtTheLimitsDecodeToTheLargestHalf) {
    const int32_t top[3] = {1023, 1023, 1023};
    Texel4f out[16];
    bc6hDecodeBlock(0, mode3Block(top, top, 0).bytes, out);
    for (const Texel4f& t : out) {
        EXPECT_EQ(t.r, 65504.0f);
        EXPECT_EQ(t.g, 65504.0f);
        EXPECT_EQ(t.b, 65504.0f);
        EXPECT_EQ(t.a, 1.0f);
    }
    const int32_t low[3] = {512, 512, 512};  // -512 in 10 bits
    bc6hDecodeBlock(1, mode3Block(low, low, 0).bytes, out);
    for (const Texel4f& t : out) EXPECT_EQ(t.g, -65504.0f);
}

TEST(Bc6hDecode, IndicesInterpolateWithTheFourBitWeights) {
    const int32_t zero[3] = {0, 0, 0}, top[3] = {1023, 1023, 1023};
    for (uint32_t index = 0; index < 8; ++index) {
        Texel4f out[16];
        bc6hDecodeBlock(0, mode3Block(zero, top, index).bytes, out);
        // (w x 0xFFFF + 32) >> 6, then x 31 >> 6.
        const int32_t w = kBptcWeights4[index];
        const float expected = halfToFloat(uint16_t(((w * 0xFFFF + 32) >> 6) * 31 >> 6));
        EXPECT_EQ(out[0].r, expected) << index;
        EXPECT_EQ(out[15].b, expected) << index;
    }
}

TEST(Bc6hDecode, TwoSubsetAnchorsAreOneBitShort) {
    // Mode 0x1E (6-bit endpoints, no differences), partition 0: subset 0
    // (columns 0-1) red 0 to 63, subset 1 (columns 2-3) all 63. Texels 0 and
    // 15 are anchors with 2-bit indices.
    BlockBits block;
    const Bc6hHeaderBit* layout = kBc6hHeaderLayout[kBc6hModeMap[0x1E]];
    const int32_t endpoints[4][3] = {{0, 0, 0}, {63, 0, 0}, {63, 0, 0}, {63, 0, 0}};
    for (int h = 0; h < 82; ++h) {
        const Bc6hHeaderBit& b = layout[h];
        uint32_t v = 0;
        if (b.field == kBc6hFieldMode) v = 0x1E >> b.bit;
        if (b.field >= kBc6hFieldRed && b.field <= kBc6hFieldBlue + 3)
            v = uint32_t(endpoints[(b.field - kBc6hFieldRed) % 4][(b.field - kBc6hFieldRed) / 4]) >> b.bit;
        block.put(v & 1, 1);
    }
    block.put(3, 2);  // texel 0: index 3 (of 0-7)
    for (int i = 1; i < 15; ++i) block.put(7, 3);
    block.put(0, 2);  // texel 15
    EXPECT_EQ(block.at, 128);
    Texel4f out[16];
    bc6hDecodeBlock(0, block.bytes, out);
    const auto level = [](int w) { return halfToFloat(uint16_t((((w * 0xFFFF + 32) >> 6) * 31) >> 6)); };
    EXPECT_EQ(out[0].r, level(kBptcWeights3[3]));
    EXPECT_EQ(out[1].r, level(64));  // index 7 of subset 0
    EXPECT_EQ(out[15].r, level(64));
    EXPECT_EQ(out[2].g, 0.0f);
}

// Sixteen texels along one line of RGB (red up, green half as fast, blue
// down) from `low` to `high`.
std::vector<float> bc6hRamp(float low, float high) {
    std::vector<float> texels(64);
    for (int i = 0; i < 16; ++i) {
        const float t = float(i) / 15;
        texels[4 * i + 0] = low + (high - low) * t;
        texels[4 * i + 1] = low + (high - low) * t * 0.5f;
        texels[4 * i + 2] = high - (high - low) * t;
        texels[4 * i + 3] = 1;
    }
    return texels;
}

TEST(Bc6hEncode, RoundTripsStayCloseAndTheEncoderIsDeterministic) {
    // Errors are measured on half-float bit patterns. The search starts from
    // a four-step least-squares fit, which pulls a ramp's ends inwards, and
    // then moves one channel of one endpoint at a time, so a ramp keeps a
    // several per cent (signed ones more: the fit works in the unit box and a
    // negative endpoint is never moved); across binades the palette (linear in the
    // bit patterns) also bends away from the line.
    struct Case {
        uint8_t isSigned;
        float low, high;
        float tolerance;  // relative to the value
    };
    const Case cases[] = {
        {0, 1.0f, 1.99f, 0.1f},  {0, 64.0f, 127.0f, 0.1f},  {1, -1.99f, -1.0f, 0.3f},
        {0, 0.25f, 4.0f, 0.25f}, {0, 0.75f, 0.75f, 0.001f},
    };
    for (const Case& c : cases) {
        const std::vector<float> input = bc6hRamp(c.low, c.high);
        uint8_t block[16], again[16];
        memset(block, 0xEE, 16);
        memset(again, 0x11, 16);
        bc6h_encode_block(c.isSigned, input.data(), block);
        bc6h_encode_block(c.isSigned, input.data(), again);
        EXPECT_EQ(memcmp(block, again, 16), 0) << "whatever the block held before";
        Texel4f out[16];
        bc6hDecodeBlock(c.isSigned, block, out);
        for (int i = 0; i < 16; ++i) {
            const float got[3] = {out[i].r, out[i].g, out[i].b};
            for (int ch = 0; ch < 3; ++ch) {
                const float want = input[4 * i + ch];
                EXPECT_NEAR(got[ch], want, c.tolerance * std::max(std::fabs(want), 1.0f))
                    << c.low << ".." << c.high << " texel " << i << " channel " << ch;
            }
            EXPECT_EQ(out[i].a, 1.0f);
        }
    }
}

TEST(Bc6hEncode, ExactBlocksComeBackExactlyAndAlphaIsIgnored) {
    // A uniform colour whose halves a block holds exactly.
    std::vector<float> input(64);
    for (int i = 0; i < 16; ++i) {
        input[4 * i] = 0.5f;
        input[4 * i + 1] = 2.0f;
        input[4 * i + 2] = 0.0f;
        input[4 * i + 3] = float(i);
    }
    uint8_t block[16];
    bc6h_encode_block(0, input.data(), block);
    Texel4f out[16];
    bc6hDecodeBlock(0, block, out);
    for (const Texel4f& t : out) {
        EXPECT_NEAR(t.r, 0.5f, 0.0005f);
        EXPECT_NEAR(t.g, 2.0f, 0.002f);
        EXPECT_EQ(t.b, 0.0f);
    }
    for (int i = 0; i < 16; ++i) input[4 * i + 3] = -1e30f;
    uint8_t other[16];
    bc6h_encode_block(0, input.data(), other);
    EXPECT_EQ(memcmp(block, other, 16), 0);
}

TEST(Bc6hEncode, UnsignedNegativeAndNonFiniteInputEncodeWithoutFault) {
    std::vector<float> input = bc6hRamp(0.0f, 1.0f);
    input[0] = -5.0f;
    input[5] = kNan;
    input[10] = kInf;
    input[14] = -kInf;
    uint8_t block[16];
    bc6h_encode_block(0, input.data(), block);
    Texel4f out[16];
    bc6hDecodeBlock(0, block, out);
    EXPECT_GE(out[0].r, 0.0f) << "unsigned negatives encode as zero";
    bc6h_encode_block(1, input.data(), block);
    bc6hDecodeBlock(1, block, out);
    EXPECT_LT(out[0].r, -1.0f);
}

TEST(Bc6hEncode, NoisyBlocksComeBackWithinTheirRange) {
    // Texels of random values, and of random signs in the signed format:
    // no texel may come back past its block's values in its channel by
    // more than an endpoint's quantisation (a search on half-pattern
    // distances gave 0.45 for texels below 0.1, and -65504 for -3.3).
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (uint8_t isSigned = 0; isSigned < 2; ++isSigned)
        for (const float scale : {0.1f, 1.0f, 16.0f, 100.0f})
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<float> input(64, 1.0f);
                for (int i = 0; i < 16; ++i)
                    for (int c = 0; c < 3; ++c)
                        input[4 * i + c] = random() * scale * (isSigned && random() < 0.5f ? -1.0f : 1.0f);
                uint8_t block[16] = {};
                bc6h_encode_block(isSigned, input.data(), block);
                Texel4f out[16];
                bc6hDecodeBlock(isSigned, block, out);
                for (int c = 0; c < 3; ++c) {
                    float low = input[c], high = input[c];
                    for (int i = 0; i < 16; ++i) {
                        low = std::min(low, input[4 * i + c]);
                        high = std::max(high, input[4 * i + c]);
                    }
                    const float slack = 0.12f * (high - low);
                    for (int i = 0; i < 16; ++i) {
                        const float got = (&out[i].r)[c];
                        EXPECT_GE(got, low - slack) << "signed " << int(isSigned) << " scale " << scale << " texel "
                                                    << i << " source " << input[4 * i + c];
                        EXPECT_LE(got, high + slack) << "signed " << int(isSigned) << " scale " << scale << " texel "
                                                     << i << " source " << input[4 * i + c];
                    }
                }
            }
}

TEST(Bc6hEncode, AFixedSetOfBlocksEncodesToTheRecordedBytes) {
    // The encoder's search may be made cheaper, never different: these
    // blocks (noise at several scales, two-colour splits, smooth gradients
    // across binades; both formats) must keep the bytes they were first
    // encoded to. A deliberate change of the search records a new digest
    // only with evidence that its blocks decode closer (the table of kinds
    // below holds that evidence for the present search).
    uint32_t seed = 2024;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    uint64_t digest[2] = {1469598103934665603ull, 1469598103934665603ull};
    for (uint8_t isSigned = 0; isSigned < 2; ++isSigned)
        for (int kind = 0; kind < 3; ++kind)
            for (const float scale : {0.01f, 0.5f, 3.0f, 200.0f, 20000.0f})
                for (int trial = 0; trial < 4; ++trial) {
                    std::vector<float> input(64, 1.0f);
                    const float sign = isSigned && trial % 2 ? -1.0f : 1.0f;
                    float a[3], b[3];
                    for (int c = 0; c < 3; ++c) {
                        a[c] = random() * scale * sign;
                        b[c] = random() * scale;
                    }
                    for (int i = 0; i < 16; ++i)
                        for (int c = 0; c < 3; ++c) {
                            float v;
                            if (kind == 0)
                                v = random() * scale * (isSigned && random() < 0.5f ? -1.0f : 1.0f);
                            else if (kind == 1)
                                v = (i % 4 + i / 4 > 2 ? a[c] : b[c]) * (1.0f + 0.02f * random());
                            else
                                v = a[c] + (b[c] - a[c]) * float((i % 4) * (c + 1) + i / 4) / float(3 * (c + 2));
                            input[4 * i + c] = v;
                        }
                    uint8_t block[16] = {};
                    bc6h_encode_block(isSigned, input.data(), block);
                    for (const uint8_t byte : block) digest[isSigned] = (digest[isSigned] ^ byte) * 1099511628211ull;
                }
    EXPECT_EQ(digest[0], 0xb9b80af80ffbd2f8ull) << std::hex << digest[0];
    EXPECT_EQ(digest[1], 0x3319aec4bde0ce1aull) << std::hex << digest[1];
}

// What the encoder minimises, taken here from the decoded block: asinh of
// four times each value (an error counts relative to the texel's
// magnitude), squared and summed over the block's channels. The source is
// first made what the format can hold (halves; unsigned negatives zero).
double bc6hBlockError(uint8_t isSigned, const float* input, const uint8_t* block) {
    auto measure = [&](float v) {
        const Texel4f t{v, v, v, 1};
        int32_t pattern[3];
        bc6hLoadTexel(pattern, &t, isSigned);
        const float magnitude = halfToFloat(uint16_t(std::min(std::abs(pattern[0]), 31743)));
        return std::asinh(4.0 * (pattern[0] < 0 ? -magnitude : magnitude));
    };
    Texel4f out[16];
    bc6hDecodeBlock(isSigned, block, out);
    double error = 0;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = measure((&out[i].r)[c]) - measure(input[4 * i + c]);
            error += d * d;
        }
    return error;
}

TEST(Bc6hEncode, EachKindOfBlockDecodesAtLeastAsCloseAsTheWiderSearchDid) {
    // The search was cut to a few shapes and starts; `recorded` is the
    // mean error of each kind under the search it replaced (every mode,
    // the 8 best of 32 shapes refined), on these same blocks. A search that
    // refines too few candidates, or fits their endpoints worse, loses on
    // the smooth and HDR blocks first.
    uint32_t seed = 77;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    struct Kind {
        const char* name;
        uint8_t isSigned;
        double recorded;
    };
    const Kind kinds[] = {
        {"smooth", 0, 0.041336928}, {"noisy", 0, 0.754263089},       {"hdr", 0, 0.024095845},
        {"signed", 1, 0.83914714},  {"constant", 0, 9.55185826e-05}, {"two colours", 0, 0.00141590487},
        {"random", 1, 31.739589},   {"random", 0, 4.57138999},
    };
    constexpr int kBlocks = 200;
    for (int k = 0; k < int(std::size(kinds)); ++k) {
        const Kind& kind = kinds[k];
        double total = 0;
        for (int b = 0; b < kBlocks; ++b) {
            float from[3], to[3];
            for (int c = 0; c < 3; ++c) {
                from[c] = random();
                to[c] = random();
            }
            std::vector<float> input(64, 1.0f);
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c) {
                    const float x = float(i % 4) / 3, y = float(i / 4) / 3;
                    float v = 0;
                    switch (k) {
                    case 0: v = from[c] + (to[c] - from[c]) * (0.6f * x + 0.4f * y) + 0.003f * random(); break;
                    case 1: v = 0.5f * from[c] + 0.4f * random(); break;
                    case 2:  // across up to 16 binades
                        v = std::exp2(16 * from[c] - 6) * (1 + (to[c] - 0.5f) * (x + y)) * (1 + 0.05f * random());
                        break;
                    case 3: v = 4 * (from[c] - 0.5f) + 4 * (to[c] - 0.5f) * x * y + 0.1f * (random() - 0.5f); break;
                    case 4: v = 3 * from[c]; break;
                    case 5: v = (i % 4 + i / 4 > 2 ? from[c] : to[c]) * (1 + 0.02f * random()); break;
                    default: v = kind.isSigned ? 2 * random() - 1 : random(); break;
                    }
                    input[4 * i + c] = v;
                }
            uint8_t block[16];
            bc6h_encode_block(kind.isSigned, input.data(), block);
            total += bc6hBlockError(kind.isSigned, input.data(), block);
        }
        const double mean = total / kBlocks;
        EXPECT_LE(mean, kind.recorded) << kind.name << (kind.isSigned ? " signed" : " unsigned");
    }
}

// ---------------------------------------------------------------------------
// Endpoint searches

ChannelFitJob channelJob(std::initializer_list<float> values) {
    ChannelFitJob job{};
    for (float v : values) job.values[job.count++] = v;
    return job;
}

TEST(ChannelFit, CandidatesAndTieBreaks) {
    ChannelFitJob job = channelJob({});
    job.count = 16;
    for (float& v : job.values) v = 0.5f;
    channelFitUnsigned(&job);
    EXPECT_EQ(job.levels, 8) << "candidate 0 wins the tie with candidate 1";
    EXPECT_EQ(job.endpoint0, 128);
    EXPECT_EQ(job.endpoint1, 128);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(job.indices[i], 0);

    job = channelJob({0, 1, 1, 0, 0, 1});
    channelFitUnsigned(&job);
    EXPECT_EQ(job.levels, 8);
    EXPECT_EQ(job.endpoint0, 0);
    EXPECT_EQ(job.endpoint1, 255);
    const int expected[6] = {0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(job.indices[i], expected[i]);

    job = channelJob({0, 0.5f, 1});
    channelFitUnsigned(&job);
    EXPECT_EQ(job.levels, 6) << "candidate 2 wins as the earliest of three at 0.25";
    EXPECT_EQ(job.indices[0], 6) << "the zero goes to the fixed level";
    EXPECT_EQ(job.endpoint0, 128);
    EXPECT_EQ(job.endpoint1, 255);
    EXPECT_EQ(job.indices[1], 0);
    EXPECT_EQ(job.indices[2], 1);

    double values[2] = {0.0, 1.0};
    int32_t endpoints[2], indices[2];
    EXPECT_EQ(channelFitLevels(8, 2, values, endpoints, indices), 0.0);
}

TEST(ChannelFit, SignedEndpointsAndTheirConversion) {
    ChannelFitJob job = channelJob({-1, 1, -1, 1});
    channelFitSigned(&job);
    EXPECT_EQ(std::min(job.endpoint0, job.endpoint1), -128);
    EXPECT_EQ(std::max(job.endpoint0, job.endpoint1), 127);
    const struct {
        int32_t e, s;
    } conversions[] = {{0, -128}, {64, -63}, {100, -27}, {126, -1}, {127, -1}, {128, 0}, {255, 127}};
    for (const auto& c : conversions) EXPECT_EQ(channelFitSignedEndpoint(c.e), c.s) << c.e;
}

ColorFitJob colourJob(int count) {
    ColorFitJob job{};
    job.count = count;
    job.weights[0] = 0.309f;
    job.weights[1] = 0.609f;
    job.weights[2] = 0.082f;
    job.allowedColours = 4;
    return job;
}

TEST(ColorFit, UniformBlocksTakeTheSingleColourTable) {
    ColorFitJob job = colourJob(16);
    for (auto& c : job.colours) c[0] = c[1] = c[2] = 4 * (1.0f / 255.0f);
    colorFitBlock(&job);
    EXPECT_EQ(job.allowedColours, 3) << "met exactly at the midpoint";
    EXPECT_EQ(job.usedColours, 3);
    EXPECT_EQ(job.endpoint0[0], 1);  // red: expansions 8 and 0, midpoint 4
    EXPECT_EQ(job.endpoint1[0], 0);
    EXPECT_EQ(job.endpoint0[1], 1);  // green: 6-bit code 1 expands to 4 itself
    EXPECT_EQ(job.endpoint1[1], 1);
    EXPECT_EQ(job.endpoint0[2], 1);
    EXPECT_EQ(job.endpoint1[2], 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(job.indices[i], 2);
}

TEST(ColorFit, TwoColoursAreMetExactly) {
    ColorFitJob job = colourJob(16);
    for (int i = 0; i < 16; ++i) job.colours[i][0] = job.colours[i][1] = job.colours[i][2] = (i & 1) ? 1.0f : 0.0f;
    colorFitBlock(&job);
    EXPECT_EQ(job.usedColours, 4);
    EXPECT_EQ(job.endpoint0[0], 0);
    EXPECT_EQ(job.endpoint0[1], 0);
    EXPECT_EQ(job.endpoint0[2], 0);
    EXPECT_EQ(job.endpoint1[0], 31);
    EXPECT_EQ(job.endpoint1[1], 63);
    EXPECT_EQ(job.endpoint1[2], 31);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(job.indices[i], i & 1);

    // Saturated colours: the bounded fit keeps both endpoints representable.
    job = colourJob(16);
    for (int i = 0; i < 16; ++i) {
        job.colours[i][0] = i < 8 ? 1.0f : 0.0f;
        job.colours[i][1] = float(i) / 15;
        job.colours[i][2] = i % 3 == 0 ? 1.0f : 0.2f;
    }
    job.allowedColours = 3;
    colorFitBlock(&job);
    EXPECT_EQ(job.usedColours, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(job.endpoint0[c], c == 1 ? 63 : 31);
        EXPECT_LE(job.endpoint1[c], c == 1 ? 63 : 31);
    }
    for (int i = 0; i < 16; ++i) EXPECT_LT(job.indices[i], 3);
}

// ---------------------------------------------------------------------------
// RGTC

uint64_t indexField(const uint8_t* block) {
    uint64_t field = 0;
    for (int b = 0; b < 6; ++b) field |= uint64_t(block[2 + b]) << (8 * b);
    return field;
}

uint64_t everyIndex(uint32_t index) {
    uint64_t field = 0;
    for (int k = 0; k < 16; ++k) field |= uint64_t(index) << (3 * k);
    return field;
}

TEST(RgtcCodec, UniformBlocksTakeTheSixLevelForm) {
    uint8_t source[16], block[8], texels[16];
    memset(source, 255, 16);
    rgtcEncodeRedBlock(4, 4, source, block);
    EXPECT_EQ(block[0], 254);
    EXPECT_EQ(block[1], 255);
    EXPECT_EQ(indexField(block), everyIndex(1));
    rgtcDecodeRedBlock(block, texels);
    for (uint8_t t : texels) EXPECT_EQ(t, 255);

    memset(source, 0, 16);
    rgtcEncodeRedBlock(4, 4, source, block);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(indexField(block), 0u);

    int8_t signedSource[16];
    memset(signedSource, -128, 16);
    rgtcEncodeSignedRedBlock(4, 4, signedSource, block);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_EQ(block[1], 0x81);
    EXPECT_EQ(indexField(block), 0u);
    memset(signedSource, 127, 16);
    rgtcEncodeSignedRedBlock(4, 4, signedSource, block);
    EXPECT_EQ(block[0], 126);
    EXPECT_EQ(block[1], 127);
    EXPECT_EQ(indexField(block), everyIndex(1));
}

TEST(RgtcCodec, PartialBlocksReadOnlyTheTexelsThatExist) {
    const uint8_t source[6] = {10, 20, 30, 200, 210, 220};  // 3 x 2; nothing past it is read
    uint8_t block[8], texels[16];
    rgtcEncodeRedBlock(3, 2, source, block);
    rgtcDecodeRedBlock(block, texels);
    const int positions[6] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(texels[positions[i]], source[i], 15) << i;  // two clusters, eight levels
    const uint64_t field = indexField(block);
    for (int k : {3, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ((field >> (3 * k)) & 7, 0u) << k;
}

TEST(RgtcCodec, DecodersReadTheLevelsOfEitherForm) {
    // Eight levels: 70 above 10.
    uint8_t block[8] = {70, 10};
    uint64_t field = 0;
    for (int k = 0; k < 8; ++k) field |= uint64_t(k) << (3 * k);
    for (int b = 0; b < 6; ++b) block[2 + b] = uint8_t(field >> (8 * b));
    uint8_t texels[16];
    rgtcDecodeRedBlock(block, texels);
    const uint8_t eight[8] = {70, 10, 61, 53, 44, 36, 27, 19};  // (6 x 70 + 10 + 3) / 7 ...
    for (int k = 0; k < 8; ++k) EXPECT_EQ(texels[k], eight[k]) << k;
    // Six levels: 10 below 70, then 0 and 255.
    block[0] = 10;
    block[1] = 70;
    rgtcDecodeRedBlock(block, texels);
    const uint8_t six[8] = {10, 70, 22, 34, 46, 58, 0, 255};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(texels[k], six[k]) << k;

    // Index bytes 0x80, 0, 0: texel 2 has index 2, for the signed decoder too.
    const uint8_t signedBlock[8] = {1, 0xFF, 0x80, 0, 0, 0, 0, 0};
    int8_t signedTexels[16];
    rgtcDecodeSignedRedBlock(signedBlock, signedTexels);
    EXPECT_EQ(signedTexels[0], 1);
    EXPECT_EQ(signedTexels[2], 1) << "(6 - 1 + 3) / 7";
    EXPECT_EQ(signedTexels[3], 1);
    // r0 = 1, r1 = -1: levels 1, -1, 1, 0, 0, 0, 0, 0.
    uint8_t levels[8] = {1, 0xFF};
    for (int b = 0; b < 6; ++b) levels[2 + b] = uint8_t(field >> (8 * b));
    rgtcDecodeSignedRedBlock(levels, signedTexels);
    const int8_t signedLevels[8] = {1, -1, 1, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(signedTexels[k], signedLevels[k]) << k;
    // Signed six levels end in -128 and 127.
    levels[0] = 0xF6;  // -10
    levels[1] = 20;
    rgtcDecodeSignedRedBlock(levels, signedTexels);
    EXPECT_EQ(signedTexels[6], -128);
    EXPECT_EQ(signedTexels[7], 127);
}

TEST(RgtcCodec, EncodedRampsStayWithinALevelStep) {
    uint8_t source[32], block[16], texels[32];
    for (int i = 0; i < 32; ++i) source[i] = uint8_t(i % 2 ? 255 - i * 7 : i * 8 + 3);
    rgtcEncodeRedGreenBlock(4, 4, source, block);
    rgtcDecodeRedGreenBlock(block, texels);
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(texels[i], source[i], 10) << i;
    int8_t signedSource[32], signedTexels[32];
    for (int i = 0; i < 32; ++i) signedSource[i] = int8_t(i * 8 - 128);
    rgtcEncodeSignedRedGreenBlock(4, 4, signedSource, block);
    rgtcDecodeSignedRedGreenBlock(block, signedTexels);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(signedTexels[i], signedSource[i] == -128 ? -127 : signedSource[i], 10) << i;
}

TEST(RgtcFloatCodec, EncodesAndDecodesFloatTexels) {
    Texel4f texels[16], out[16];
    for (Texel4f& t : texels) t = Texel4f{0.5f, 0.5f, 0, 1};
    uint8_t block[16];
    rgtcFloatEncodeRedBlock(texels, block);
    EXPECT_EQ(block[0], 127);
    EXPECT_EQ(block[1], 127);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgtcGetIndex(block, i), 0u);

    for (int i = 0; i < 16; ++i) texels[i] = Texel4f{float(i) / 15, 1.0f - float(i) / 30, 0, 1};
    texels[3].r = 1.0f;
    rgtcFloatEncodeRedGreenBlock(texels, block);
    EXPECT_LE(block[0], block[1]) << "an exact 1 selects six levels";
    EXPECT_EQ(rgtcGetIndex(block, 3), 7u);
    rgtcFloatDecodeRedGreenBlock(block, out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(out[i].r, texels[i].r, 0.1f) << i;
        EXPECT_NEAR(out[i].g, texels[i].g, 0.1f) << i;
        EXPECT_EQ(out[i].a, 1.0f);
    }
    EXPECT_EQ(out[3].r, 1.0f);

    for (int i = 0; i < 16; ++i) texels[i] = Texel4f{float(i) / 7.5f - 1, 0, 0, 1};
    texels[0].r = kNan;
    rgtcFloatEncodeSignedRedBlock(texels, block);
    rgtcFloatDecodeSignedRedBlock(out, block);
    for (int i = 1; i < 16; ++i) EXPECT_NEAR(out[i].r, texels[i].r, 0.15f) << i;

    rgtcSetIndex(block, 9, 5);
    EXPECT_EQ(rgtcGetIndex(block, 9), 5u);
    EXPECT_EQ(floatToSnorm8(-1.0f), -127);
    EXPECT_EQ(floatToSnorm8(0.5f), 64);
    EXPECT_EQ(floatToSnorm8(-2.0f), -127);
    EXPECT_EQ(floatToSnorm8(kNan), 0);
    const uint8_t signedLevels[8] = {0x80, 0x7F};
    EXPECT_EQ(rgtcFloatLevelSigned(signedLevels, 0), -1.0f) << "-128 reads as -127";
    EXPECT_EQ(rgtcFloatLevelSigned(signedLevels, 6), -1.0f);
}

// ---------------------------------------------------------------------------
// S3TC

std::vector<uint8_t> rgba(int n, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), {r, g, b, a});
    return v;
}

uint16_t word16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t word32(const uint8_t* at) { return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24); }

TEST(S3tcCodec, UniformBlocksTakeTheThreeColourForm) {
    uint8_t block[8];
    // 5:6:5 (8, 16, 4) expands exactly to (66, 65, 33).
    const std::vector<uint8_t> exact = rgba(16, 66, 65, 33, 255);
    dxt1EncodeRgbBlock(4, 4, exact.data(), block);
    const uint16_t colour = 8 << 11 | 16 << 5 | 4;
    EXPECT_EQ(word16(block), colour);
    EXPECT_EQ(word16(block + 2), colour + 1);
    EXPECT_EQ(word32(block + 4), 0u);

    const std::vector<uint8_t> white = rgba(16, 255, 255, 255, 255);
    dxt1EncodeRgbBlock(4, 4, white.data(), block);
    EXPECT_EQ(word16(block), 0);
    EXPECT_EQ(word16(block + 2), 0xFFFF);
    EXPECT_EQ(word32(block + 4), 0x55555555u);  // every index 1

    uint8_t texels[64];
    dxt1DecodeRgbaBlock(block, texels);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(texels[i], 255);
}

TEST(S3tcCodec, TransparentTexelsTakeIndexThree) {
    uint8_t block[8], plain[8];
    std::vector<uint8_t> source = rgba(16, 200, 30, 90, 10);
    dxt1EncodeRgbaBlock(4, 4, source.data(), block);
    EXPECT_EQ(word32(block + 4), 0xFFFFFFFFu);
    EXPECT_LE(word16(block), word16(block + 2)) << "three-colour form";

    for (int i = 0; i < 16; ++i) {
        source[4 * i] = uint8_t(i * 16);
        source[4 * i + 3] = 128;
    }
    dxt1EncodeRgbaBlock(4, 4, source.data(), block);
    dxt1EncodeRgbBlock(4, 4, source.data(), plain);
    EXPECT_EQ(memcmp(block, plain, 8), 0) << "alpha 128 and above is opaque";
}

TEST(S3tcCodec, PartialBlocksFillTheRestWithNeutralFields) {
    // 2 x 3 texels, red ramps; the other ten positions get colour index 3,
    // nibble 0 and alpha index 0.
    std::vector<uint8_t> source;
    for (int i = 0; i < 6; ++i) source.insert(source.end(), {uint8_t(40 * i), 100, 50, uint8_t(250 - 40 * i)});
    uint8_t dxt1[8], dxt3[16], dxt5[16];
    dxt1EncodeRgbBlock(2, 3, source.data(), dxt1);
    dxt3EncodeBlock(2, 3, source.data(), dxt3);
    dxt5EncodeBlock(2, 3, source.data(), dxt5);
    const uint32_t colourBits = word32(dxt1 + 4);
    uint64_t alphaField = 0;
    for (int b = 0; b < 6; ++b) alphaField |= uint64_t(dxt5[2 + b]) << (8 * b);
    for (int k = 0; k < 16; ++k) {
        if (k % 4 < 2 && k / 4 < 3) continue;
        EXPECT_EQ((colourBits >> (2 * k)) & 3, 3u) << k;
        EXPECT_EQ((word16(dxt3 + 2 * (k / 4)) >> (4 * (k % 4))) & 15, 0) << k;
        EXPECT_EQ((alphaField >> (3 * k)) & 7, 0u) << k;
    }
    uint8_t texels[64];
    dxt5DecodeBlock(dxt5, texels);
    for (int i = 0; i < 6; ++i) {
        const int k = (i / 2) * 4 + i % 2;
        EXPECT_NEAR(texels[4 * k], source[4 * i], 24) << i;  // six reds on four colours
        EXPECT_NEAR(texels[4 * k + 3], source[4 * i + 3], 6) << i;
    }
}

TEST(S3tcCodec, Dxt3AlphaNibbles) {
    std::vector<uint8_t> source = rgba(16, 0, 0, 0, 255);
    source[4 * 1 + 3] = 8;
    source[4 * 2 + 3] = 9;
    source[4 * 3 + 3] = 136;
    uint8_t block[16], texels[64];
    dxt3EncodeBlock(4, 4, source.data(), block);
    EXPECT_EQ(word16(block), 0x810F);  // 15, 0, 1, 8 from the low nibble up
    dxt3DecodeBlock(block, texels);
    EXPECT_EQ(texels[3], 255);
    EXPECT_EQ(texels[7], 0);
    EXPECT_EQ(texels[11], 17);
    EXPECT_EQ(texels[15], 136);
}

TEST(S3tcCodec, DecodersExpandToNearestAndChooseTheForm) {
    // color0 = 5-bit red 3 (expands to 25, not 24), color1 = blue 31.
    uint8_t block[16] = {0x00, 3 << 3, 0x1F, 0x00, 0xE4, 0, 0, 0};  // indices 0, 1, 2, 3
    uint8_t rgb[48], rgba4[64];
    dxt1DecodeRgbBlock(block, rgb);
    EXPECT_EQ(rgb[0], 25);
    EXPECT_EQ(rgb[5], 255);
    EXPECT_EQ(rgb[6], 17);  // (2 x 25 + 0 + 1) / 3
    EXPECT_EQ(rgb[8], 85);  // (0 + 2 x 0 ... blue: (2 x 0 + 255 + 1) / 3
    // color0 = color1: three colours, index 3 transparent black.
    uint8_t same[8] = {0x34, 0x12, 0x34, 0x12, 0xC0, 0, 0, 0};
    dxt1DecodeRgbaBlock(same, rgba4);
    EXPECT_EQ(rgba4[12], 0);
    EXPECT_EQ(rgba4[15], 0);
    EXPECT_EQ(rgba4[3], 255);
    // The same colour block inside DXT5 always reads four colours.
    uint8_t dxt5[16] = {255, 255};
    memcpy(dxt5 + 8, same, 8);
    dxt5DecodeBlock(dxt5, rgba4);
    EXPECT_EQ(rgba4[12], rgba4[0]);
    EXPECT_EQ(rgba4[15], 255);
}

TEST(S3tcCodec, EncodedImagesStayCloseAndEncodingIsDeterministic) {
    std::vector<uint8_t> source;
    for (int i = 0; i < 16; ++i)
        source.insert(source.end(), {uint8_t(i * 15), uint8_t(255 - i * 12), uint8_t((i * 37) & 255), uint8_t(i * 17)});
    using Encoder = void (*)(int, int, const uint8_t*, uint8_t*);
    using Decoder = void (*)(const uint8_t*, uint8_t*);
    const struct {
        Encoder encode;
        Decoder decode;
        int blockBytes;
        int alphaTolerance;
        const char* what;
    } cases[] = {
        {dxt1EncodeRgbBlock, dxt1DecodeRgbaBlock, 8, -1, "DXT1"},
        {dxt3EncodeBlock, dxt3DecodeBlock, 16, 8, "DXT3"},
        {dxt5EncodeBlock, dxt5DecodeBlock, 16, 18, "DXT5"},  // sixteen alphas on eight levels
    };
    for (const auto& c : cases) {
        uint8_t block[16], again[16], texels[64];
        c.encode(4, 4, source.data(), block);
        c.encode(4, 4, source.data(), again);
        EXPECT_EQ(memcmp(block, again, size_t(c.blockBytes)), 0) << c.what;
        c.decode(block, texels);
        double squared = 0;
        for (int i = 0; i < 16; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                const double d = double(texels[4 * i + ch]) - source[4 * i + ch];
                squared += d * d;
            }
        // The blue channel is too noisy for 4 colours; the mean stays bounded.
        EXPECT_LT(std::sqrt(squared / 48), 48.0) << c.what;
        if (c.alphaTolerance >= 0) {
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(texels[4 * i + 3], source[4 * i + 3], c.alphaTolerance) << c.what;
        }
    }
    // A smooth gradient of grey is close.
    std::vector<uint8_t> grey;
    for (int i = 0; i < 16; ++i) grey.insert(grey.end(), {uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
    uint8_t block[8], texels[48];
    dxt1EncodeRgbBlock3(4, 4, grey.data(), block);
    dxt1DecodeRgbBlock(block, texels);
    for (int i = 0; i < 48; ++i) EXPECT_NEAR(texels[i], grey[i], 40) << i;
}

}  // namespace
