// The blit's shader choice, constants, per-shader registers, filter demotion
// and output buffer, on a template built here.
#include "tests/core/chip/blt3d_test_fixture.h"

namespace {

using namespace blt3dtest;

constexpr CIL2_BOX kBox{0, 0, 16, 16, 0, 1};
constexpr CIL2_BOX kWide{0, 0, 32, 16, 0, 1};

struct ChoiceCase {
    const char* name;
    Hw_Surf_Format srcFormat;
    uint8_t sampleFlags, pathFlags, passFlags, copyMode;
    uint32_t expect;
};

class Blt3DShaderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Blt3DShaderChoice, PicksTheFirstMatchingShader) {
    const ChoiceCase& c = GetParam();
    Surface src({RESOURCE_DIMENSION_2D, c.srcFormat, 64, 32});
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    a.sampleFlags = c.sampleFlags;
    a.pathFlags = c.pathFlags;
    a.passFlags = c.passFlags;
    a.copyMode = c.copyMode;
    EXPECT_EQ(_3DBlt_GetPSCodeIndex_v7q(nullptr, &a, nullptr), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Blt3DShaderChoice,
    ::testing::Values(
        ChoiceCase{"Copy", HSF_R8G8B8A8_UNORM, 0, 0, 0, 0, 4},
        ChoiceCase{"IntegerResolve", HSF_R32G32B32A32_UINT, RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 0, 0, 5},
        ChoiceCase{"PaddedIntegerResolve", HSF_R8G8B8X8_SINT, RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 0, 0, 5},
        ChoiceCase{"PaddedWideIntegerResolve", HSF_R32G32B32X32_UINT, RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 0, 0, 5},
        ChoiceCase{"FloatResolve", HSF_R8G8B8A8_UNORM, RM_BLT_SAMPLE_RESOLVE_SOURCE, 0, 0, 0, 4},
        ChoiceCase{"MsaaCopy", HSF_R8G8B8A8_UNORM, 0, RM_BLT_PATH_MSAA_COPY | RM_BLT_PATH_SRC_OUTSIDE, 0, 0, 6},
        ChoiceCase{"OutsideSource", HSF_R8G8B8A8_UNORM, RM_BLT_SAMPLE_PARAMS, RM_BLT_PATH_SRC_OUTSIDE, 0, 0, 7},
        ChoiceCase{"Params", HSF_R8G8B8A8_UNORM, RM_BLT_SAMPLE_PARAMS, 0, 0, 0, 9},
        ChoiceCase{"ParamsNv12", HSF_NV12, RM_BLT_SAMPLE_PARAMS | RM_BLT_SAMPLE_RESHAPE, 0, 0, 0, 10},
        ChoiceCase{"Raw", HSF_R8G8B8A8_UNORM, 0, RM_BLT_PATH_RAW_COPY, 0, RM_BLT_COPY_FILL, 13},
        ChoiceCase{"Video", HSF_YUY2, 0, 0, blt3d::RM_BLT_PASS_SHADER_14, 0, 8},
        ChoiceCase{"Dual14", HSF_R8G8B8A8_UNORM, 0, 0, blt3d::RM_BLT_PASS_SHADER_14, RM_BLT_COPY_FILL, 14},
        ChoiceCase{"Dual15", HSF_R8G8B8A8_UNORM, 0, 0, blt3d::RM_BLT_PASS_SHADER_15, 0, 15},
        ChoiceCase{"Fill", HSF_R8G8B8A8_UNORM, 0, 0, blt3d::RM_BLT_PASS_SHADER_17, RM_BLT_COPY_FILL, 16},
        ChoiceCase{"Shader17", HSF_R8G8B8A8_UNORM, 0, 0, blt3d::RM_BLT_PASS_SHADER_17, 0, 17},
        ChoiceCase{"BothSelectorBits", HSF_R8G8B8A8_UNORM, 0, 0, 0x30, 0, 4}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

TEST(Blt3DShaderChoiceReshape, WideSourcesTakeShader11) {
    Surface wide({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32});
    Surface tall({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 32, 64});
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(wide, dst, kBox, kBox);
    a.sampleFlags = RM_BLT_SAMPLE_RESHAPE;
    EXPECT_EQ(_3DBlt_GetPSCodeIndex_v7q(nullptr, &a, nullptr), 11u);
    a.pSrc = &tall.r;
    EXPECT_EQ(_3DBlt_GetPSCodeIndex_v7q(nullptr, &a, nullptr), 12u);
}

// Constants of the fill shader by format: the colour unpacked, and the
// format's rounding bias.
TEST(Blt3DConstants, FillColourPerFormat) {
    struct Case {
        Hw_Surf_Format format;
        uint32_t color;
        float c[4];
    };
    const Case cases[] = {
        {HSF_B5G6R5_UNORM, 0xFFFF, {1, 1, 1, 0.005859375f}},
        {HSF_B5G6R5_UNORM, 0xF800, {1, 0, 0, 0.005859375f}},
        {HSF_R8_UNORM, 0x12345633, {0.2f, 0, 0, 0.00048828125f}},
        {HSF_B8G8R8X8_UNORM, 0x00FF0033, {1, 0, 0.2f, 0.00146484375f}},
        {HSF_R8G8B8A8_UNORM, 0xFFFFFFFF, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Surface src({RESOURCE_DIMENSION_2D, c.format, 64, 32});
        Surface dst({RESOURCE_DIMENSION_2D, c.format, 64, 32});
        RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
        a.fillColor = c.color;
        Words t = builtTemplate();
        _3DBlt_SetPsConstantBuffer_v7q(t.data(), 16, &a);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(asFloat(t[340 + i]), c.c[i]) << c.format << " " << i;
        EXPECT_FLOAT_EQ(asFloat(t[344]), 0.00390625f);
    }
}

TEST(Blt3DConstants, VideoAndParameterShaders) {
    Surface src({RESOURCE_DIMENSION_2D, HSF_NV12, 64, 32});
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    Words t = builtTemplate();
    _3DBlt_SetPsConstantBuffer_v7q(t.data(), 8, &a);
    const float yuv[10] = {0, 1, 1.402f, -0.7037f, -0.34414f, -0.71414f, 0.531215f, 1.772f, -0.88947f, 0};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_NEAR(asFloat(t[340 + i]), yuv[i], 1e-5) << i;

    // Parameter record: three scales (1 / each) and three words passed on.
    uint8_t params[40] = {};
    const float scales[3] = {2.0f, 4.0f, 0.5f};
    const uint32_t passed[3] = {0x11111111, 0x22222222, 0x33333333};
    std::memcpy(params + 12, scales, sizeof scales);
    std::memcpy(params + 28, passed, sizeof passed);
    a.pParams = params;
    t = builtTemplate();
    _3DBlt_SetPsConstantBuffer_v7q(t.data(), 10, &a);
    EXPECT_EQ(t[340], 0x11111111u);
    EXPECT_EQ(t[342], 0x33333333u);
    EXPECT_EQ(t[343], 0u);
    EXPECT_FLOAT_EQ(asFloat(t[344]), 0.5f);
    EXPECT_FLOAT_EQ(asFloat(t[346]), 2.0f);
    const float nv12[8] = {1.16895f,    1.602286f,  -0.8742024f, -0.3932979f,
                           -0.8161561f, 0.5316677f, 2.025142f,   -1.08563f};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_NEAR(asFloat(t[348 + i]), nv12[i], 1e-5) << i;
}

TEST(Blt3DConstants, RawCopyCountsElements) {
    Surface src({RESOURCE_DIMENSION_BUFFER, HSF_R16G16_FLOAT, 1024, 1});
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, CIL2_BOX{4, 0, 36, 1, 0, 1});
    a.srcOffset = 256;
    Words t = builtTemplate();
    _3DBlt_SetPsConstantBuffer_v7q(t.data(), 13, &a);
    EXPECT_EQ(t[340], 32u);       // destination width
    EXPECT_EQ(t[341], 256u / 4);  // byte offset in 32-bit elements
}

TEST(Blt3DConstants, ReshapeRedescribesTheDestination) {
    Surface src({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 32});
    Surface dst({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 600, 90});
    RMARG_BLT_V7Q a = request(src, dst, kBox, CIL2_BOX{5, 7, 600, 90, 0, 1});
    Words t = builtTemplate();
    _3DBlt_SetPsConstantBuffer_v7q(t.data(), 11, &a);
    // 600 x 90 texels in rows of 512: 106 rows (54000 / 512 rounded up).
    const float expect[8] = {512, 600, 30, 7, 90, 64, 32, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(asFloat(t[340 + i]), expect[i]) << i;
    EXPECT_EQ(dst.r.Width, 512u);
    EXPECT_EQ(dst.r.Height, 106u);
    EXPECT_EQ(dst.sub.PitchInPixels, 512u);
    EXPECT_EQ(dst.sub.AlignedHeight, 106u);
    EXPECT_EQ(a.dstBox.right, 512);
    EXPECT_EQ(a.dstBox.bottom, 106);

    // Narrower than one 256-texel group: nothing is left.
    Surface narrow({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 200, 10});
    RMARG_BLT_V7Q b = request(src, narrow, kBox, kBox);
    t = builtTemplate();
    _3DBlt_SetPsConstantBuffer_v7q(t.data(), 12, &b);
    EXPECT_EQ(narrow.r.Width, 0u);
    EXPECT_EQ(narrow.r.Height, 0u);
    EXPECT_FLOAT_EQ(asFloat(t[343]), 0.0f);  // destination left for shader 12
}

TEST(Blt3DRegisters, ConstantCountAndShaderRegisters) {
    Surface src(kSurface);
    coretest::ResourceDesc multisampled = kSurface;
    multisampled.msaa = HW_MSAA_4X;
    Surface dst(multisampled);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    for (uint32_t index = 4; index <= 17; ++index) {
        Words t = builtTemplate();
        _3DBlt_SetRegAccordPsIndex_v7q(t.data(), index, &a);
        EXPECT_EQ(t[324], 0x40u | (index == 14 || index == 15 ? 4u : 3u)) << index;
    }
    Words t = builtTemplate();
    _3DBlt_SetRegAccordPsIndex_v7q(t.data(), 6, &a);
    EXPECT_EQ(t[316], 0x00310041u);
    EXPECT_EQ(t[320], 0x40u);
    EXPECT_EQ(t[436], 0x80u);

    t = builtTemplate();
    _3DBlt_SetRegAccordPsIndex_v7q(t.data(), 16, &a);
    EXPECT_EQ(t[326], 0x41u | 1u << 4 | 2u << 18);  // destination MSAA mode in bits 18-20
    EXPECT_EQ(t[404], 1u << 25);

    t = builtTemplate();
    _3DBlt_SetRegAccordPsIndex_v7q(t.data(), 12, &a);
    EXPECT_EQ(t[316], 0x00301000u);
    EXPECT_EQ((t[23] >> 12) & 0x3F, 1u);
    EXPECT_EQ(t[308], 0u);
    EXPECT_EQ(t[286], 0x42000602u);
    EXPECT_EQ(t[300], 4178172u);
    EXPECT_EQ(t[301], 0u);

    t = builtTemplate();
    _3DBlt_SetRegAccordPsIndex_v7q(t.data(), 15, &a);
    EXPECT_EQ(t[316] & 0xFFF, 2u | 2u << 6);
    EXPECT_EQ(t[23] & 0x3FFFF, 3u | 3u << 6 | 3u << 12);
    EXPECT_EQ(t[274], 40u);  // 40-byte vertices
    EXPECT_EQ(t[280], 0x1FFFFFu);
    EXPECT_EQ(t[301], 0x4202E202u);
    EXPECT_EQ(t[306], 4095u);
    EXPECT_EQ(t[381], 0x200u);
}

TEST(Blt3DFilter, UnfilterableFormatsArePointSampled) {
    Surface src({RESOURCE_DIMENSION_2D, HSF_R32G32B32A32_UINT, 64, 32});
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kWide);
    _3DBlt_HwFormatFilterable_v7q(&a);
    EXPECT_EQ(a.filter, 1u);
    a.srcFormat = HSF_R8G8B8A8_UNORM;
    a.filter = 2;
    _3DBlt_HwFormatFilterable_v7q(&a);
    EXPECT_EQ(a.filter, 2u);
}

TEST(Blt3DOutput, BufferByteFromTheOutputCode) {
    Surface src(kSurface);
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, kBox, kBox);
    struct Case {
        uint32_t code, w326, dstFormat, expect;
    };
    const Case cases[] = {
        {9, 0x41, 86, 0x50},         // one output, small: 5
        {0, 0xF << 6, 86, 0x70},     // 15 << 4 = 240: ceil(log2) 8 -> 7
        {1, 0x5 << 6, 86, 0x60},     // 5 << 3 = 40: ceil(log2) 6
        {14, 0xF << 6, 86, 0x50},    // codes above 13 always 5
        {9, 0x41 | 0x10, 86, 0x55},  // bit 4: 5
        {9, 0x41 | 0x2, 86, 0x54},   // bit 1: 4
        {9, 0x41 | 0x2, 134, 0x55},  // bit 1 on format 134: 5
    };
    for (const Case& c : cases) {
        Words t = builtTemplate();
        t[333] = c.code;
        t[326] = c.w326;
        t[335] = 0xABCDEF00;
        a.dstFormat = c.dstFormat;
        _3DBlt_SetPSOutbuf_v7q(t.data(), &a);
        EXPECT_EQ(t[335], 0xABCDEF00u | c.expect) << c.code << " " << c.w326;
    }
}

TEST(Blt3DFormats, DepthRemapAndTextureValidity) {
    struct Case {
        uint32_t format, remapped;
    };
    for (const Case& c : {Case{402, 134}, Case{403, 134}, Case{129, 134}, Case{404, 119}, Case{49, 119}, Case{86, 86}})
        EXPECT_EQ(_3DBlt_iRemapDepthStencilFormat_v7q(nullptr, c.format), c.remapped) << c.format;
    for (uint32_t f : {3u, 22u, 70u, 81u, 230u, 300u, 368u, 402u, 417u, 5000u})
        EXPECT_EQ(_3DBlt_IsValidTextureFormat_v7q(f), 0u) << f;
    for (uint32_t f : {0u, 86u, 82u, 228u, 364u, 369u, 401u}) EXPECT_EQ(_3DBlt_IsValidTextureFormat_v7q(f), 1u) << f;
    EXPECT_EQ(blt3d::outputFormatCode(86), 9u);
    EXPECT_EQ(blt3d::outputFormatCode(134), 6u);
    EXPECT_EQ(blt3d::outputFormatCode(300), 15u);
    EXPECT_EQ(blt3d::outputFormatCode(2), 0u);
    EXPECT_EQ(blt3d::outputFormatCode(100000), 0u);
}

}  // namespace
