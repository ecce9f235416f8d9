// The hardware side of the clears as pure functions: the clear colour packed
// for each kind of surface format, and the clear rectangle against the
// scissor box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gl/hw/hw_clear.h"

namespace {

uint32_t bits(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

HwClearColorInput colour(float r, float g, float b, float a, bool clamp = true) {
    HwClearColorInput in{};
    in.words[0] = bits(r);
    in.words[1] = bits(g);
    in.words[2] = bits(b);
    in.words[3] = bits(a);
    memset(in.writeMask, 1, sizeof in.writeMask);
    in.clamp = clamp;
    return in;
}

HwClearColorInput integers(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    HwClearColorInput in{};
    in.words[0] = r;
    in.words[1] = g;
    in.words[2] = b;
    in.words[3] = a;
    memset(in.writeMask, 1, sizeof in.writeMask);
    return in;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

TEST(HwPackClearColor, EachKindOfFormatPacksItsFields) {
    struct Case {
        const char* what;
        Hw_Surf_Format format;
        HwClearColorInput in;
        uint64_t low, high;
    } cases[] = {
        // 0.5 x 255 = 127.5, an exact half, rounds down.
        {"unorm8", HSF_R8G8B8A8_UNORM, colour(1, 0.5f, 0, 1), 0xFF007FFF, 0},
        // 0.1f x 255 is 25.50000038, past the half: 26 (25 when the
        // product is rounded to single precision first); 0.3f x 127 gives
        // 38.1 in snorm8.
        {"unorm8 near a half", HSF_R8G8B8A8_UNORM, colour(0.1f, 0, 0, 0), 26, 0},
        {"snorm8 near a half", HSF_R8G8B8A8_SNORM, colour(0.1f, -0.1f, 0.3f, 0, false),
         13 | uint64_t(0xF3) << 8 | 38 << 16, 0},
        // B, G, R, A from the low byte; the X byte is all ones.
        {"bgrx8", HSF_B8G8R8X8_UNORM, colour(0.25f, 0.5f, 0.75f, 0.1f), 0xFF407FBF, 0},
        {"bgra8", HSF_B8G8R8A8_UNORM, colour(0.25f, 0.5f, 0.75f, 0), 0x00407FBF, 0},
        // -1 is -127 in two's complement.
        {"snorm8", HSF_R8G8B8A8_SNORM, colour(-1, 0, 0, 0, false), 0x00000081, 0},
        // 31 x 0.5 = 15.5 rounds down; G has six bits: 63.
        {"565", HSF_B5G6R5_UNORM, colour(0.5f, 1, 0, 1), 0x7800 | 0x7E0, 0},
        // R = 0 (negative), G = 0x7C0 (+inf), B = 0x3E1 (NaN).
        {"11-11-10", HSF_R11G11B10_FLOAT, colour(-1, kInf, kNaN, 0, false), 0x7C0u << 11 | 0x3E1ull << 22, 0},
        {"half", HSF_R16G16B16A16_FLOAT, colour(1, -2, 0.5f, 70000, false),
         0x3C00 | 0xC000ull << 16 | 0x3800ull << 32 | 0x7BFFull << 48, 0},
        {"half X", HSF_R16G16B16X16_FLOAT, colour(0, 0, 0, 0), 0x3C00ull << 48, 0},
        {"f32 X", HSF_R32G32B32X32_FLOAT, colour(2, 0, 0.5f, 0, false), bits(2),
         uint64_t(bits(0.5f)) | 0x3F800000ull << 32},
        // Integer formats take the words saturated to their fields: the
        // unsigned ones by an unsigned compare, the signed ones as signed
        // values (INT32_MAX the field's largest, never its low bits).
        {"uint8", HSF_R8G8B8A8_UINT, integers(0x1FF, 2, 3, 4), 0x040302FF, 0},
        {"sint8", HSF_R8G8B8A8_SINT, integers(0x7FFFFFFF, 0x80000000, uint32_t(-75), 300), 0x7FB5807F, 0},
        {"sint16", HSF_R16G16_SINT, integers(uint32_t(-40000), 40000, 0, 0), 0x7FFF8000, 0},
        {"uint16", HSF_R16_UINT, integers(0x10000, 0, 0, 0), 0xFFFF, 0},
        {"sint32", HSF_R32_SINT, integers(0x80000000, 0, 0, 0), 0x80000000, 0},
        {"uint32 X", HSF_R32G32B32X32_UINT, integers(7, 8, 9, 10), 7 | 8ull << 32, 9 | 1ull << 32},
        // R10G10B10A2_UINT keeps the field's maximum (unsigned compare).
        {"uint 10-10-10-2", HSF_R10G10B10A2_UINT, integers(5000, 1, 0xFFFFFFFF, 2),
         1023 | 1 << 10 | 1023 << 20 | 2u << 30, 0},
        // The sRGB curve: 0.5 encodes to 188.
        {"srgb", HSF_R8G8B8A8_UNORM_SRGB, colour(0.5f, 0, 1, 0.5f), 188 | 255 << 16 | 127u << 24, 0},
        // The forms without alpha and in B, G, R order encode too.
        {"srgb X", HSF_R8G8B8X8_UNORM_SRGB, colour(0.5f, 0, 1, 0.5f), 188 | 255 << 16 | 0xFFu << 24, 0},
        {"bgra srgb", HSF_B8G8R8A8_UNORM_SRGB, colour(0.5f, 0, 1, 0.5f), 255 | 188 << 16 | 127u << 24, 0},
        // Formats without a packing, and formats outside the packed range.
        {"depth", HSF_D24_UNORM_S8_UINT, colour(1, 1, 1, 1), 0, 0},
        {"unknown", HSF_UNKNOWN, colour(1, 1, 1, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwPackedClear p = hwPackClearColor(c.format, c.in);
        EXPECT_EQ(p.value[0], c.low) << std::hex << p.value[0];
        EXPECT_EQ(p.value[1], c.high) << std::hex << p.value[1];
    }
}

TEST(HwPackClearColor, ClampAndTheOpaqueWhiteBoardChangeOnlyTheFloatView) {
    // Unclamped, a float target keeps values above 1.
    EXPECT_EQ(hwPackClearColor(HSF_R32_FLOAT, colour(3, 0, 0, 0, false)).value[0], bits(3));
    EXPECT_EQ(hwPackClearColor(HSF_R32_FLOAT, colour(3, 0, 0, 0, true)).value[0], bits(1));
    // Alpha 1 on the opaque-white board: RGB become 1; alpha 0.5 keeps them.
    HwClearColorInput in = colour(0.25f, 0, 0, 1);
    in.opaqueIsWhite = true;
    EXPECT_EQ(hwPackClearColor(HSF_R8G8B8A8_UNORM, in).value[0], 0xFFFFFFFFu);
    in = colour(0.25f, 0, 0, 0.5f);
    in.opaqueIsWhite = true;
    EXPECT_EQ(hwPackClearColor(HSF_R8G8B8A8_UNORM, in).value[0], 0x7F000040u);
    // Integer formats never see the white rule.
    in = integers(1, 2, 3, 1);
    in.opaqueIsWhite = true;
    EXPECT_EQ(hwPackClearColor(HSF_R8G8B8A8_UINT, in).value[0], 0x01030201u);
}

TEST(HwPackClearColor, TheChannelMaskFollowsTheWriteMask) {
    HwClearColorInput in = colour(1, 1, 1, 1);
    const uint8_t masks[][4] = {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    const uint32_t expected[] = {0xF, 0x1, 0x8, 0x0};
    for (int i = 0; i < 4; ++i) {
        memcpy(in.writeMask, masks[i], 4);
        EXPECT_EQ(hwPackClearColor(HSF_R8G8B8A8_UNORM, in).channelMask, expected[i]);
    }
}

TEST(HwClearRect, TheScissorBoxClipsAndTheWindowCountsFromTheTop) {
    struct Case {
        const char* what;
        uint32_t width, height;
        bool scissor;
        int32_t box[4];
        bool yInverted;
        CIL2_RECT rect;
        bool whole;
    } cases[] = {
        {"no scissor", 64, 32, false, {}, false, {0, 0, 64, 32}, true},
        {"box covering the surface", 64, 32, true, {0, 0, 64, 32}, false, {0, 0, 64, 32}, true},
        {"one pixel smaller", 64, 32, true, {0, 0, 63, 32}, false, {0, 0, 63, 32}, false},
        {"box past the edges", 64, 32, true, {-10, -10, 100, 100}, false, {0, 0, 64, 32}, true},
        {"y-inverted window", 100, 100, true, {0, 10, 50, 20}, true, {0, 70, 50, 90}, false},
        {"box outside", 64, 32, true, {70, 0, 10, 10}, false, {64, 0, 64, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HwClearRect r = hwClearRect(c.width, c.height, c.scissor ? c.box : nullptr, c.yInverted);
        EXPECT_EQ(r.rect.left, c.rect.left);
        EXPECT_EQ(r.rect.top, c.rect.top);
        EXPECT_EQ(r.rect.right, c.rect.right);
        EXPECT_EQ(r.rect.bottom, c.rect.bottom);
        EXPECT_EQ(r.whole, c.whole);
    }
}

}  // namespace
