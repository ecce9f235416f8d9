// The pixel path's conversion stages, one stage at a time: a small span in,
// the stage run once, the output compared with the words or bytes written
// here (each with what it means).
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/dri/ctx_process_init.h"

namespace {

uint32_t bits(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
}

float fl(uint32_t b) {
    float v;
    memcpy(&v, &b, 4);
    return v;
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class PixelStages : public ::testing::Test {
protected:
    void SetUp() override {
        ctxProcessInitOnce();
        image = std::make_unique<PixelImage>();
        pixelImageReset(image.get());
    }

    // Runs a stage over `pixels` pixels of the given element counts.
    template <typename Out, typename In>
    std::vector<Out> run(PixelStage stage, const std::vector<In>& input, int32_t pixels, int32_t srcElements,
                         int32_t dstElements, size_t outCount) {
        image->pixelsPerCall = pixels;
        image->width = pixels;
        image->srcElements = srcElements;
        image->dstElements = dstElements;
        std::vector<Out> out(outCount + 4, Out(0x5A));
        stage(nullptr, image.get(), input.data(), out.data());
        return out;
    }

    std::unique_ptr<PixelImage> image;
};

// Float to unsigned and signed normalised elements: clamped, NaN to 0,
// rounded half up in double precision (signed: half away from zero, -1.0 to
// minus the maximum).
TEST_F(PixelStages, NormalisedPacksRoundAndClamp) {
    const std::vector<float> in = {-0.2f, 0.5f, 0.998f, 1.7f, kNan, -1.0f, -0.5f, 0.0f};
    const auto ub = run<uint8_t>(stagePackUbyte, in, 8, 1, 1, 8);
    EXPECT_EQ(std::vector<uint8_t>(ub.begin(), ub.begin() + 8), (std::vector<uint8_t>{0, 128, 254, 255, 0, 0, 0, 0}));
    const auto b = run<int8_t>(stagePackByte, in, 8, 1, 1, 8);
    EXPECT_EQ(std::vector<int8_t>(b.begin(), b.begin() + 8), (std::vector<int8_t>{-25, 64, 127, 127, 0, -127, -64, 0}));
    const auto ui = run<uint32_t>(stagePackUint, std::vector<float>{1.0f, 0.5f}, 2, 1, 1, 2);
    EXPECT_EQ(ui[0], 4294967295u) << "4294967295.5 truncated";
    EXPECT_EQ(ui[1], 2147483648u);
    const auto us = run<uint16_t>(stagePackUshort, std::vector<float>{1.0f, -kInf, kInf}, 3, 1, 1, 3);
    EXPECT_EQ(us[0], 65535);
    EXPECT_EQ(us[1], 0);
    EXPECT_EQ(us[2], 65535);
    const auto s = run<int16_t>(stagePackShort, std::vector<float>{-1.0f, -kInf, -0.0f}, 3, 1, 1, 3);
    EXPECT_EQ(s[0], -32767);
    EXPECT_EQ(s[1], -32767);
    EXPECT_EQ(s[2], 0);
}

// Around every half step of the 8- and 16-bit fields (where the rounding
// decides), a few floats either side pack to trunc(fma(max, c, 0.5)) in
// double precision, the formula the stage is written to.
TEST_F(PixelStages, UnsignedNormalisedPacksAtEveryHalfStep) {
    struct Case {
        PixelStage stage;
        int bits;
    } const cases[] = {{stagePackUbyte, 8}, {stagePackUshort, 16}};
    for (const Case& k : cases) {
        const double max = double((1u << k.bits) - 1);
        std::vector<float> in;
        for (uint32_t step = 0; step < (1u << k.bits); ++step) {
            float v = float((double(step) + 0.5) / max);
            for (int n = 0; n < 3; ++n) v = std::nextafter(v, 0.0f);
            for (int n = 0; n < 7; ++n, v = std::nextafter(v, 2.0f)) in.push_back(v);
        }
        const auto n = int32_t(in.size());
        std::vector<uint32_t> got(in.size());
        if (k.bits == 8) {
            const auto out = run<uint8_t>(k.stage, in, n, 1, 1, in.size());
            for (size_t i = 0; i < in.size(); ++i) got[i] = out[i];
        } else {
            const auto out = run<uint16_t>(k.stage, in, n, 1, 1, in.size());
            for (size_t i = 0; i < in.size(); ++i) got[i] = out[i];
        }
        for (size_t i = 0; i < in.size(); ++i) {
            const double c = !(in[i] >= 0.0f) ? 0.0 : in[i] > 1.0f ? 1.0 : double(in[i]);
            ASSERT_EQ(got[i], uint32_t(std::fma(max, c, 0.5))) << k.bits << " bits, " << in[i];
        }
    }
}

// Packed types: fields scaled in single precision and truncated.
TEST_F(PixelStages, PackedNormalisedFields) {
    struct Case {
        uint32_t type;
        std::vector<float> in;
        uint32_t word, mask;
    } cases[] = {
        {GL_UNSIGNED_SHORT_5_6_5, {1.0f, 0.5f, 0.0f}, 0xFBE0, 0xFFFF},       // 31 | 31 | 0
        {GL_UNSIGNED_SHORT_5_5_5_1, {0, 0, 0, 0.99f}, 0x0000, 0xFFFF},       // alpha's integer part only
        {GL_UNSIGNED_SHORT_1_5_5_5_REV, {0, 0, 0, 0.01f}, 0x8000, 0xFFFF},   // any alpha above 0
        {GL_UNSIGNED_SHORT_4_4_4_4, {0.999f, 0, 0, 1.0f}, 0xE00F, 0xFFFF},   // 14 by truncation, 15
        {GL_UNSIGNED_INT_2_10_10_10_REV, {1, 0, 0.5f, 1}, 0xDFF003FF, ~0u},  // 1023, 0, 511, 3
        {GL_UNSIGNED_INT_10_10_10_2, {1, 0, 0, 1.0f / 3}, 0xFFC00001, ~0u},  // 1023 at the top, alpha 1
        {GL_UNSIGNED_BYTE_3_3_2, {1, 1, 1}, 0xFF, 0xFF},                     // 7, 7, 3
        {GL_UNSIGNED_INT_8_8_8_8, {1, 0, 0.5f, 0}, 0xFF007F00, ~0u},         // 127.5 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const PixelStage stage = choosePackedNormalized(c.type);
        ASSERT_NE(stage, nullptr);
        const auto out = run<uint32_t>(stage, c.in, 1, 4, int32_t(c.in.size()), 1);
        EXPECT_EQ(out[0] & c.mask, c.word);
    }
    EXPECT_EQ(choosePackedNormalized(GL_FLOAT), nullptr);
}

// Integer packs saturate by the span's signedness.
TEST_F(PixelStages, IntegerPacksSaturate) {
    const auto sub = run<uint8_t>(choosePackInteger(GL_UNSIGNED_BYTE, true), std::vector<int32_t>{-5, 300}, 2, 1, 1, 2);
    EXPECT_EQ(sub[0], 0);
    EXPECT_EQ(sub[1], 255);
    const auto uub =
        run<uint8_t>(choosePackInteger(GL_UNSIGNED_BYTE, false), std::vector<uint32_t>{0xFFFFFFFF}, 1, 1, 1, 1);
    EXPECT_EQ(uub[0], 255);
    const auto sb =
        run<int8_t>(choosePackInteger(GL_BYTE, true), std::vector<int32_t>{127, -128, -129, 200}, 4, 1, 1, 4);
    EXPECT_EQ(std::vector<int8_t>(sb.begin(), sb.begin() + 4), (std::vector<int8_t>{127, -128, -128, 127}));
    const auto ui = run<int32_t>(choosePackInteger(GL_INT, false), std::vector<uint32_t>{0x80000000u}, 1, 1, 1, 1);
    EXPECT_EQ(ui[0], 2147483647);
    const auto su = run<uint32_t>(choosePackInteger(GL_UNSIGNED_INT, true), std::vector<int32_t>{-1}, 1, 1, 1, 1);
    EXPECT_EQ(su[0], 0u);
    const auto s565 =
        run<uint16_t>(choosePackInteger(GL_UNSIGNED_SHORT_5_6_5, true), std::vector<int32_t>{20, -3, 40}, 1, 3, 3, 1);
    EXPECT_EQ(s565[0], 0xA01F);
    const auto u565 =
        run<uint16_t>(choosePackInteger(GL_UNSIGNED_SHORT_5_6_5, false), std::vector<uint32_t>{20, 70, 40}, 1, 3, 3, 1);
    EXPECT_EQ(u565[0], 0xA7FF);
    const auto a1 = run<uint16_t>(choosePackInteger(GL_UNSIGNED_SHORT_5_5_5_1, true),
                                  std::vector<int32_t>{0, 0, 0, -1, 0, 0, 0, 7}, 2, 4, 4, 2);
    EXPECT_EQ(a1[0] & 1, 0);
    EXPECT_EQ(a1[1] & 1, 1);
}

// Halves and packed floats truncate and saturate at the largest finite
// value; NaN and infinities keep their class.
TEST_F(PixelStages, FloatFormatPacks) {
    const std::vector<float> in = {
        65504.0f, 70000.0f,        kInf,          1.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -25),
        -0.0f,    1.000732421875f, fl(0x7FC00000)};
    const auto h = run<uint16_t>(stagePackHalf, in, 9, 1, 1, 9);
    EXPECT_EQ(std::vector<uint16_t>(h.begin(), h.begin() + 9),
              (std::vector<uint16_t>{0x7BFF, 0x7BFF, 0x7C00, 0x3C00, 0x0001, 0x0000, 0x8000, 0x3C00, 0x7E00}));

    const auto p = run<uint32_t>(stagePackR11G11B10F, std::vector<float>{1, 1, 1, -2.0f, 0, kNan}, 2, 3, 3, 2);
    EXPECT_EQ(p[0] & 0x7FF, 0x3C0u);
    EXPECT_EQ(p[0] >> 11 & 0x7FF, 0x3C0u);
    EXPECT_EQ(p[0] >> 22, 0x1E0u);
    EXPECT_EQ(p[1] & 0x7FF, 0u) << "a negative red gives 0";
    EXPECT_EQ(p[1] >> 22, 0x3E1u) << "NaN in blue";

    const auto e = run<uint32_t>(stagePackRGB9E5, std::vector<float>{1, 0, 0, 65408, 0, 0, 1e-8f, 0, 0, 1e9f, kNan, -1},
                                 4, 3, 3, 4);
    EXPECT_EQ(e[0], 256u | 16u << 27);
    EXPECT_EQ(e[1], 511u | 31u << 27);
    EXPECT_EQ(e[2], 0u);
    EXPECT_EQ(e[3], 511u | 31u << 27) << "past the range saturates, NaN and negatives give 0";
}

TEST_F(PixelStages, DepthAndStencilPacks) {
    EXPECT_EQ(run<uint32_t>(stagePackDepth24Low, std::vector<float>{1.0f}, 1, 1, 1, 1)[0], 0xFFFFFFu);
    EXPECT_EQ(run<uint32_t>(stagePackDepth24High, std::vector<float>{1.0f}, 1, 1, 1, 1)[0], 0xFFFFFF00u);
    EXPECT_EQ(run<uint32_t>(stagePackDepth24Stencil8, std::vector<float>{1.0f, 0.5f}, 1, 2, 2, 1)[0], 0xFFFFFF80u);
    EXPECT_EQ(run<uint32_t>(stagePackDepth24Stencil8, std::vector<float>{-1.0f, kNan}, 1, 2, 2, 1)[0], 0u);
    EXPECT_EQ(run<uint32_t>(stagePackDepth24Low, std::vector<float>{kNan}, 1, 1, 1, 1)[0], 0u);
    EXPECT_EQ(run<uint32_t>(stagePackDepth24LowFromPairs, std::vector<float>{0.5f, 1.0f}, 1, 2, 1, 1)[0], 8388607u);
    const auto f = run<uint8_t>(stagePackDepth32FStencil8, std::vector<float>{0.25f, 1.0f}, 1, 2, 2, 8);
    float depth;
    memcpy(&depth, f.data(), 4);
    EXPECT_EQ(depth, 0.25f);
    EXPECT_EQ(f[4], 255);
    EXPECT_EQ(f[5], 0x5A) << "the three padding bytes are not written";
}

// Unpacks on the normalised path, by type.
TEST_F(PixelStages, NormalisedUnpacks) {
    int32_t n = 0;
    const auto b = run<float>(chooseUnpackNormalized(GL_BYTE, &n), std::vector<int8_t>{-128, -127, 127}, 3, 1, 1, 3);
    EXPECT_EQ(b[0], -1.0f);
    EXPECT_EQ(b[1], -1.0f);
    EXPECT_EQ(b[2], 1.0f);
    EXPECT_EQ(run<float>(chooseUnpackNormalized(GL_SHORT, &n), std::vector<int16_t>{-32768}, 1, 1, 1, 1)[0], -1.0f);
    EXPECT_EQ(run<float>(chooseUnpackNormalized(GL_UNSIGNED_INT, &n), std::vector<uint32_t>{0xFFFFFFFF}, 1, 1, 1, 1)[0],
              1.0f);
    EXPECT_EQ(run<float>(chooseUnpackNormalized(GL_INT, &n), std::vector<uint32_t>{0x80000000}, 1, 1, 1, 1)[0], -1.0f);
    const auto h = run<uint32_t>(chooseUnpackNormalized(GL_HALF_FLOAT, &n),
                                 std::vector<uint16_t>{0x8000, 0xFC00, 0x7E00, 0xFE01, 0x0001}, 5, 1, 1, 5);
    EXPECT_EQ(h[0], 0x80000000u);
    EXPECT_EQ(h[1], bits(-kInf));
    EXPECT_EQ(h[2], 0x7F800001u);
    EXPECT_EQ(h[3], 0x7F800001u);
    EXPECT_EQ(fl(h[4]), std::ldexp(1.0f, -24));

    // 3_3_2: the red field carries a bias into the RGBA4-class formats.
    n = 0;
    const PixelStage b332 = chooseUnpackNormalized(GL_UNSIGNED_BYTE_3_3_2, &n);
    EXPECT_EQ(n, 3);
    image->dstFormat = 136;
    EXPECT_FLOAT_EQ(run<float>(b332, std::vector<uint8_t>{0x20}, 1, 3, 3, 3)[0], 0.26428571f);
    EXPECT_EQ(run<float>(b332, std::vector<uint8_t>{0xE0}, 1, 3, 3, 3)[0], 1.0f);
    image->dstFormat = 0;
    EXPECT_EQ(run<float>(b332, std::vector<uint8_t>{0x20}, 1, 3, 3, 3)[0], 1.0f / 7.0f);

    const auto f = run<uint32_t>(chooseUnpackNormalized(GL_UNSIGNED_INT_10F_11F_11F_REV, &n),
                                 std::vector<uint32_t>{31u << 6, 31u << 6 | 1}, 2, 3, 3, 6);
    EXPECT_EQ(f[0], 0x7F800000u) << "exponent 31, mantissa 0: +infinity";
    EXPECT_EQ(f[3], 0x7F800001u) << "exponent 31, mantissa 1";
    const auto e =
        run<float>(chooseUnpackNormalized(GL_UNSIGNED_INT_5_9_9_9_REV, &n), std::vector<uint32_t>{511}, 1, 3, 3, 3);
    EXPECT_EQ(e[0], 511.0f * std::ldexp(1.0f, -24));
    const auto ds =
        run<float>(chooseUnpackNormalized(GL_UNSIGNED_INT_24_8, &n), std::vector<uint32_t>{0xFFFFFF80}, 1, 2, 2, 2);
    EXPECT_EQ(ds[0], 1.0f);
    EXPECT_EQ(ds[1], conversionTables().ubyteToFloat[0x80]);
    EXPECT_EQ(chooseUnpackNormalized(GL_FLOAT, &n), nullptr) << "floats need no stage";
}

// Four-row steps read min(4, height) rows of the width.
TEST_F(PixelStages, FourRowUnpackReadsTheRowsThereAre) {
    int32_t n = 0;
    const PixelStage ub = chooseUnpackNormalized(GL_UNSIGNED_BYTE, &n);
    image->srcBlockRows = 4;
    image->height = 2;
    image->srcRowStride = 4;
    const std::vector<uint8_t> rows = {255, 0, 0xEE, 0xEE, 0, 255, 0xEE, 0xEE};
    const auto out = run<float>(ub, rows, 2, 1, 1, 4);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), (std::vector<float>{1, 0, 0, 1, 90.0f}))
        << "width 2 by 2 rows, nothing past them";
}

TEST_F(PixelStages, IntegerUnpacksExtend) {
    int32_t n = 0;
    EXPECT_EQ(run<int32_t>(chooseUnpackInteger(GL_BYTE, &n), std::vector<int8_t>{-3}, 1, 1, 1, 1)[0], -3);
    EXPECT_EQ(run<int32_t>(chooseUnpackInteger(GL_UNSIGNED_SHORT, &n), std::vector<uint16_t>{65535}, 1, 1, 1, 1)[0],
              65535);
    const auto p = run<uint32_t>(chooseUnpackInteger(GL_UNSIGNED_INT_2_10_10_10_REV, &n),
                                 std::vector<uint32_t>{3u << 30 | 5u << 20 | 7u << 10 | 9u}, 1, 4, 4, 4);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<uint32_t>(p.begin(), p.begin() + 4), (std::vector<uint32_t>{9, 7, 5, 3}));
}

// Expansion to RGBA by the source base, the read-back remap and the
// component selection of the write side.
TEST_F(PixelStages, ComponentsExpandAndSelect) {
    const auto la =
        run<float>(chooseExpandToRgba(GL_LUMINANCE_ALPHA, false), std::vector<float>{0.25f, 0.5f}, 1, 2, 4, 4);
    EXPECT_EQ(std::vector<float>(la.begin(), la.begin() + 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.5f}));
    const auto rb = run<float>(chooseReadBackRemap(GL_LUMINANCE_ALPHA, false),
                               std::vector<float>(la.begin(), la.begin() + 4), 1, 4, 4, 4);
    EXPECT_EQ(std::vector<float>(rb.begin(), rb.begin() + 4), (std::vector<float>{0.25f, 0, 0, 0.5f}));
    // The integer images read back their value in red and the integer 1
    // as a missing alpha, whether their base names the integers or not.
    for (const uint32_t base : {GLenum(GL_INTENSITY), GLenum(GL_LUMINANCE), GLenum(GL_LUMINANCE_INTEGER_EXT)}) {
        const PixelStage remap = chooseReadBackRemap(base, true);
        ASSERT_NE(remap, nullptr) << base;
        const auto ii = run<int32_t>(remap, std::vector<int32_t>{5, 5, 5, 5}, 1, 4, 4, 4);
        EXPECT_EQ(std::vector<int32_t>(ii.begin(), ii.begin() + 4), (std::vector<int32_t>{5, 0, 0, 1})) << base;
    }
    const PixelStage remapLa = chooseReadBackRemap(GL_LUMINANCE_ALPHA_INTEGER_EXT, true);
    ASSERT_NE(remapLa, nullptr);
    const auto lai = run<int32_t>(remapLa, std::vector<int32_t>{5, 5, 5, 2}, 1, 4, 4, 4);
    EXPECT_EQ(std::vector<int32_t>(lai.begin(), lai.begin() + 4), (std::vector<int32_t>{5, 0, 0, 2}));
    const auto ai = run<int32_t>(chooseExpandToRgba(GL_ALPHA_INTEGER, true), std::vector<int32_t>{7}, 1, 1, 4, 4);
    EXPECT_EQ(std::vector<int32_t>(ai.begin(), ai.begin() + 4), (std::vector<int32_t>{0, 0, 0, 7}));
    const auto ri = run<int32_t>(chooseExpandToRgba(GL_RED_INTEGER, true), std::vector<int32_t>{9}, 1, 1, 4, 4);
    EXPECT_EQ(ri[3], 1) << "integer alpha 1";
    const auto rf = run<float>(chooseExpandToRgba(GL_RED, false), std::vector<float>{0.5f}, 1, 1, 4, 4);
    EXPECT_EQ(rf[3], 1.0f);
    EXPECT_EQ(chooseExpandToRgba(GL_RGBA, false), nullptr);

    int32_t n = 0;
    const std::vector<float> px = {0.3f, 0.6f, 0.9f, 0.4f};
    EXPECT_EQ(run<float>(chooseSelectComponents(GL_LUMINANCE, false, false, &n), px, 1, 4, 1, 1)[0], 0.3f);
    EXPECT_EQ(run<float>(chooseSelectComponents(GL_LUMINANCE, false, true, &n), px, 1, 4, 1, 1)[0], 0.3f + 0.6f + 0.9f);
    const auto bgrx = run<float>(chooseSelectComponents(kBaseBgrx, false, false, &n), px, 1, 4, 4, 4);
    EXPECT_EQ(std::vector<float>(bgrx.begin(), bgrx.begin() + 4), (std::vector<float>{0.9f, 0.6f, 0.3f, 1.0f}));
    EXPECT_EQ(chooseSelectComponents(GL_RGBA, false, false, &n), nullptr) << "RGBA needs no stage";
    const auto rgb = run<float>(chooseBaseExpand(GL_RGB, false), px, 1, 4, 4, 4);
    EXPECT_EQ(rgb[3], 1.0f);
    const auto rgbi = run<int32_t>(chooseBaseExpand(GL_RGB, true), std::vector<int32_t>{5, 6, 7, 8}, 1, 4, 4, 4);
    EXPECT_EQ(rgbi[3], 1);
}

TEST_F(PixelStages, ClampsKeepNan) {
    const auto s = run<float>(clampDstSigned, std::vector<float>{-3.0f, 2.0f, kNan, -0.0f}, 4, 1, 1, 4);
    EXPECT_EQ(s[0], -1.0f);
    EXPECT_EQ(s[1], 1.0f);
    EXPECT_TRUE(std::isnan(s[2]));
    EXPECT_TRUE(std::signbit(s[3]));
    const auto u = run<float>(clampDst01, std::vector<float>{-3.0f, 2.0f, 0.5f}, 3, 1, 1, 3);
    EXPECT_EQ(std::vector<float>(u.begin(), u.begin() + 3), (std::vector<float>{0.0f, 1.0f, 0.5f}));
}

TEST_F(PixelStages, BitmapsSwapsAndZoomedCopies) {
    image->srcStore.lsbFirst = 1;
    const auto lsb = run<float>(unpackBitmap, std::vector<uint8_t>{0x01}, 8, 1, 1, 8);
    EXPECT_EQ(std::vector<float>(lsb.begin(), lsb.begin() + 8), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
    image->srcStore.lsbFirst = 0;
    const auto msb = run<float>(unpackBitmap, std::vector<uint8_t>{0x01}, 8, 1, 1, 8);
    EXPECT_EQ(msb[7], 1.0f);
    image->srcBitOffset = 3;
    EXPECT_EQ(run<float>(unpackBitmap, std::vector<uint8_t>{0x10}, 1, 1, 1, 1)[0], 1.0f) << "bit 4 first";
    image->srcBitOffset = 0;

    image->srcPixelSize = 4;
    const auto s32 = run<uint8_t>(byteSwap32, std::vector<uint8_t>{1, 2, 3, 4}, 1, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(s32.begin(), s32.begin() + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    const auto s16 = run<uint8_t>(byteSwap16, std::vector<uint8_t>{1, 2, 3, 4}, 1, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(s16.begin(), s16.begin() + 4), (std::vector<uint8_t>{2, 1, 4, 3}));

    image->zoomRuns[0] = image->zoomRuns[1] = image->zoomRuns[2] = 2;
    image->srcPixelSize = 1;
    const auto z = run<uint8_t>(copyZoomed8, std::vector<uint8_t>{10, 11, 12, 13, 14, 15}, 6, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(z.begin(), z.begin() + 4), (std::vector<uint8_t>{10, 12, 14, 0x5A}));
    const auto d0 = run<uint8_t>(drawCopyZoomed32, std::vector<uint8_t>{1, 2, 3, 4}, 0, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(d0.begin(), d0.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}))
        << "a span of 0 pixels still copies one";
    // A run of zero would never finish the row: the copy stops.
    image->zoomRuns[0] = 0;
    const auto stuck = run<uint8_t>(copyZoomed8, std::vector<uint8_t>{10, 11, 12}, 3, 1, 1, 2);
    EXPECT_EQ(stuck[0], 10);
    EXPECT_EQ(stuck[1], 0x5A);
}

}  // namespace
