// The 3D blit's command template, its number conversions and the exported
// path test.
#include <cmath>
#include <limits>

#include "tests/core/chip/blt3d_test_fixture.h"

namespace {

using namespace blt3dtest;

TEST(Blt3DTemplate, HoldsTheFixedWordsAndTheKernelAddresses) {
    const Words t = builtTemplate(3);
    const uint64_t vb = simgpu::blitShaderAddress(0), vs = simgpu::blitShaderAddress(1);
    struct Expect {
        uint32_t word, value;
    };
    const Expect cases[] = {
        {0, 0x41801002},
        {1, 1024},
        {3, 0x41801802},
        {6, 0x41800801},
        {7, 0x1882},
        {8, 0x41800C01},
        {9, 2},
        {10, 0x41802202},
        {12, 24},
        {13, 0x44800602},
        {15, 0x600},
        {16, 0x41804E02},
        {19, 0x41803E02},
        {22, 0x41802C01},
        {23, 0x01402042},  // bits 0-5 = 2, 6-11 = 1, 12-17 = 2, 22, 24
        // The 2D engine's view of the vertex buffer.
        {24, 0x43006C03},
        {25, uint32_t(vb >> 8)},
        {28, 0x43006003},
        {29, uint32_t(vb >> 8)},
        {32, 0x43012C01},
        {34, 0x4302C003},
        {38, 0x43012A02},
        {39, 0x10000000},
        {40, 0x10000000},
        {41, 0x43000001},
        {43, 0x43003401},
        {44, 0x30},
        {45, 0x42000001},
        {46, 0x03030003},
        {47, 0x4300C003},
        {48, 86},
        {49, 0x807E},
        {50, 0x3D},
        {51, 0x4300CC03},
        {52, 86},
        {53, 0x807E},
        {54, 0x3D},
        {55, 0x43012001},
        {57, 0x43001001},
        {59, 0x43033001},
        {61, 0x43800401},
        {63, 0x42000401},
        {64, 1},
        {65, 0},
        // Immediate copy of the vertices: 126 words into x 0-125 of row 0.
        {98, 0x93003080},
        {99, 0x007D0000},
        {100, 0},
        {259, 0x95800000},
        {260, 0x95801000},
        {266, 0x95000000},
        {267, 0x9A004000},
        {268, 0x91800000},
        {269, 0x94804000},
        {270, 0x45008004},
        {271, uint32_t(vb >> 8)},
        {272, 0x1F8},
        {274, 0x1C},
        {281, 0x41815802},
        {282, uint32_t(vs)},
        {283, uint32_t(vs >> 32)},
        {284, 0x41816001},
        {285, simgpu::blitRegisterCount(1) >> 4},
        {307, 0x43033001},
        {308, 1},
        {309, 0x42000001},
        {311, 0x42002C01},
        {313, 0x42006C01},
        {315, 0x43800001},
        {316, 0x00300041},
        {317, 0x43800401},
        {319, 0x43805001},
        {321, 0x4380A801},
        {323, 0x44800401},
        {324, 0x40},
        {325, 0x44800801},
        {326, 0x41},
        {327, 0x44805802},
        {330, 0x44806001},
        {332, 0x44802001},
        {334, 0x44800C01},
        {339, 0x44940028},
        // Texture slot 3, sampler slot 13, descriptor registers 6a + 256/316/262.
        {380, 0x4A038401},
        {381, 0x103},
        {382, 0x4A038801},
        {383, 0x10D},
        {384, 0x4A000000 | (6 * 3 + 256) << 10 | 6},
        {391, 0x4A000000 | (6 * 3 + 316) << 10 | 4},
        {396, 0x4A000000 | (6 * 3 + 262) << 10 | 6},
        {403, 0x43012801},
        {405, 0x43000001},
        {407, 0x4300C003},
        {410, 0x800},
        {411, 0x43006003},
        {415, 0x4300CC03},
        {419, 0x43006C03},
        {423, 0x43002001},
        {425, 0x43002401},
        {427, 0x43001C01},
        {429, 0x43001801},
        {431, 0x43002801},
        {433, 0x43012001},
        {435, 0x43001001},
        {505, 0x70000600},
        {506, 1},
        {507, 3},
    };
    for (const Expect& e : cases) EXPECT_EQ(t[e.word], e.value) << "word " << e.word;
    // Slots a pass fills stay empty: syncs, vertices, fence pairs, flush-all.
    for (uint32_t w = 66; w <= 97; ++w) EXPECT_EQ(t[w], 0u) << w;
    for (uint32_t w = 101; w <= 258; ++w) EXPECT_EQ(t[w], 0u) << w;
    for (uint32_t w = 437; w <= 504; ++w) EXPECT_EQ(t[w], 0u) << w;
    EXPECT_EQ(t[RM_3DBLT_TEMPLATE_WORDS], 0xCDCDCDCDu) << "nothing past the template";
}

TEST(Blt3DTemplate, LargeTextureSlotsStayInsideTheRegisterField) {
    const Words t = builtTemplate(2000);
    EXPECT_EQ(t[384], 0x4A000000u | ((6 * 2000 + 256) & 0x1FFF) << 10 | 6);
    EXPECT_EQ(t[381] & 0xFF, 2000u & 0xFF);
}

TEST(Blt3DFixedPoint, ConvertsRoundsAndSaturates) {
    struct Case {
        float x;
        uint32_t n, m;
        int32_t expect;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 16, 0, 0},
        {40000.0f, 16, 0, 32767},  // at or above 2^15
        {32768.0f, 16, 0, 32767},
        {32767.0f, 16, 0, 32767},
        {-32768.0f, 16, 0, -32768},
        {-1e9f, 16, 0, -32768},
        {0.49f, 16, 0, 0},  // below half a unit
        {2.5f, 16, 0, 2},   // ties to even
        {3.5f, 16, 0, 4},
        {-2.5f, 16, 0, -2},
        {1.25f, 4, 4, 20},   // 1.25 x 16
        {0.03f, 4, 4, 0},    // below 2^-5
        {7.99f, 4, 4, 127},  // rounds past the top: the largest value
        {std::numeric_limits<float>::infinity(), 8, 8, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_3dblt_cpumFloatToFXnDotm(c.x, c.n, c.m), c.expect) << c.x << " " << c.n << "." << c.m;
}

TEST(Blt3DViewport, EdgesClampIntoSixteenBits) {
    using blt3d::viewportWord;
    EXPECT_EQ(viewportWord(10, 74), 10u | 73u << 16);
    // Boxes reaching 40000 pixels saturate; the far edge is one less.
    EXPECT_EQ(viewportWord(40000, 40001), 32767u | 32766u << 16);
    EXPECT_EQ(viewportWord(70000, 80000), 0xFFFFu | 0xFFFFu << 16);
    EXPECT_EQ(viewportWord(0, 65536), 0u | 0xFFFFu << 16);
}

TEST(Blt3DPathTest, ConversionsTheCopyEnginesCannotDo) {
    struct Case {
        uint32_t a, b, expect;
    };
    const Case cases[] = {
        {HSF_R8G8B8A8_UNORM, HSF_R8G8B8A8_UNORM, 0},
        {HSF_R8G8B8A8_UNORM, HSF_R8G8B8X8_UNORM, 0},  // its suppress-alpha twin
        {HSF_R8G8B8A8_UNORM, HSF_B8G8R8A8_UNORM, 1},
        {HSF_R8G8B8A8_UNORM_SRGB, HSF_R8G8B8A8_UNORM, 1},  // another format
        {HSF_R8G8B8A8_UNORM_SRGB, HSF_R8G8B8A8_UNORM_SRGB, 0},
        {HSF_FORMAT_COUNT + 5, HSF_FORMAT_COUNT + 5, 0},  // unknown values read as empty rows
    };
    for (const Case& c : cases) EXPECT_EQ(QVGKNeed3DBltPath_v7q(c.a, c.b), c.expect) << c.a << " -> " << c.b;
    // sRGB differing while the layout agrees.
    const uint32_t srgb = HSF_R8G8B8A8_UNORM_SRGB;
    const uint32_t twin = rmGetHwSurfFormatSuppressAlphaFormat_v7q(Hw_Surf_Format(srgb));
    if (twin && !rmGetHwSurfFormatbSrgb_v7q(Hw_Surf_Format(twin))) {
        EXPECT_EQ(QVGKNeed3DBltPath_v7q(srgb, twin), 1u);
    }
}

TEST(Blt3DShaderTable, ExportedRegisterCounts) {
    const uint32_t expected[][2] = {{1, 2},  {4, 1},  {5, 1},  {6, 2},  {7, 2},  {8, 2},  {9, 2}, {10, 3},
                                    {11, 2}, {12, 2}, {13, 1}, {14, 4}, {15, 4}, {16, 2}, {17, 3}};
    for (uint32_t i = 0; i < PS_CRF_OFFSETS_3DBLT_COUNT; ++i) {
        const uint32_t index = i < 15 ? expected[i][0] : 0, count = i < 15 ? expected[i][1] : 0;
        EXPECT_EQ(PS_CRF_OFFSETS_3DBLT[i].shaderIndex, index) << i;
        EXPECT_EQ(PS_CRF_OFFSETS_3DBLT[i].registerCount, count) << i;
    }
}

}  // namespace
