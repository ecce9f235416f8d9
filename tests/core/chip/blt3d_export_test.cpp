// The 3D blit for a caller outside the system: a template it placed itself,
// patched for a copy described in plain numbers.
#include "tests/core/chip/blt3d_test_fixture.h"

namespace {

using namespace blt3dtest;

QVGK_3DBLT_REQUEST copyRequest() {
    QVGK_3DBLT_REQUEST q{};
    q.srcWidth = 100;
    q.srcHeight = 50;
    q.srcPitchInPixels = 128;
    q.srcAlignedHeight = 64;
    q.dstWidth = 200;
    q.dstHeight = 100;
    q.dstPitchInPixels = 256;
    q.dstAlignedHeight = 128;
    q.srcFormat = HSF_R8G8B8A8_UNORM;
    q.dstFormat = HSF_B8G8R8A8_UNORM;
    q.srcBox = {0, 0, 100, 50, 0, 1};
    q.dstBox = {0, 0, 200, 100, 0, 1};
    return q;
}

Words patched(const QVGK_3DBLT_REQUEST& q, uint32_t srgb = 0) {
    Words t = builtTemplate();
    uint32_t* pos = t.data();
    QVGK3DBlt_v7q(&q, &pos, 0, srgb);
    EXPECT_EQ(pos, t.data()) << "the caller's pointer stays";
    return t;
}

TEST(Blt3DExport, StretchDescribesBothSurfacesWithoutAddresses) {
    const Words t = patched(copyRequest());
    EXPECT_EQ(t[385], 0u);  // source address: the caller's
    EXPECT_EQ(t[386], 100u | 50u << 15);
    EXPECT_EQ(t[387], 1u | 86u << 12 | 2u << 24);  // one slice, format, 2D
    EXPECT_EQ(t[388], 2u);                         // untiled
    EXPECT_EQ(t[390], 1u << 3 | 1u << 7 | 1u << 9 | 1u << 10 | 1u << 19);
    EXPECT_EQ(t[392], 1u << 27);
    EXPECT_EQ(t[393], 0x12u << 16 | 1u << 23);
    EXPECT_EQ(t[395] >> 24, 0x94u);  // stretched: linear filtering
    EXPECT_EQ(t[312], 0u | 199u << 16);
    EXPECT_EQ(t[314], 0u | 99u << 16);
    EXPECT_EQ(t[333], 9u);  // output code of format 89
    EXPECT_EQ(t[408], 89u);
    EXPECT_EQ(t[409], 200u | 100u << 15);
    EXPECT_EQ(t[410], 0x800u | 1u | 0xFu << 2 | 1u << 8 | 2u << 20);
    EXPECT_EQ(t[412], 0u);
    EXPECT_EQ(t[413], 1u);
    EXPECT_EQ(t[414], 1u);
    // Linear 32-bit target: checkerboard code 12, one sample.
    EXPECT_EQ(t[434], 12u << 1 | 1u << 13);
    EXPECT_EQ(t[328], 0u) << "shader addresses are the caller's too";
    EXPECT_EQ(t[324] & 0x3F, 3u);
    // Texel-addressed vertices of the copy.
    EXPECT_FLOAT_EQ(asFloat(t[101 + 7 + 4]), 200.0f);
}

TEST(Blt3DExport, PointSamplingAndTiledSurfaces) {
    QVGK_3DBLT_REQUEST q = copyRequest();
    q.shaderFlags = QVGK_3DBLT_SHADER_POINT;
    q.copyFlags = QVGK_3DBLT_COPY_SRC_TILED | QVGK_3DBLT_COPY_DST_TILED;
    const Words t = patched(q);
    EXPECT_EQ(t[395] >> 24, 0x40u);
    EXPECT_EQ(t[388], 0u);
    EXPECT_EQ(t[410] & 0x2, 0x2u);
    EXPECT_EQ(t[316] & (1u << 21), 1u << 21);
    EXPECT_EQ((t[434] >> 1) & 0xF, 8u);  // tiled: code 8
}

TEST(Blt3DExport, SrgbSourceIsReadThroughItsPlainTwin) {
    QVGK_3DBLT_REQUEST q = copyRequest();
    q.srcFormat = HSF_R8G8B8A8_UNORM_SRGB;
    q.dstBox = q.srcBox;
    const Words t = patched(q);
    EXPECT_EQ((t[387] >> 12) & 0x1FF, uint32_t(HSF_R8G8B8A8_UNORM_SRGB)) << "the descriptor keeps the format asked";
    EXPECT_EQ(t[392] & (1u << 30), 0u) << "the plain twin has no sRGB flag";
    EXPECT_EQ(t[395] >> 24, 0x40u);
}

TEST(Blt3DExport, TwoTextureShaderReadsTheDestination) {
    QVGK_3DBLT_REQUEST q = copyRequest();
    q.shaderFlags = QVGK_3DBLT_SHADER_14;
    const Words t = patched(q);
    EXPECT_EQ(t[398], 200u | 100u << 15);
    EXPECT_EQ((t[399] >> 12) & 0x1FF, uint32_t(HSF_B8G8R8A8_UNORM));
    EXPECT_EQ(t[400] & 2, 2u);
    EXPECT_EQ(t[397], t[385]);
    EXPECT_EQ(t[324] & 0x3F, 4u);
    EXPECT_EQ(t[274], 40u);
}

TEST(Blt3DExport, FillAndFormatsWithoutACheckerboardCell) {
    QVGK_3DBLT_REQUEST q = copyRequest();
    q.copyFlags = QVGK_3DBLT_COPY_FILL;
    q.srcFormat = q.dstFormat = HSF_B5G6R5_UNORM;
    q.fillColor = 0xFFFF;
    Words t = patched(q);
    EXPECT_FLOAT_EQ(asFloat(t[340]), 1.0f);
    EXPECT_FLOAT_EQ(asFloat(t[343]), 0.005859375f);
    EXPECT_EQ((t[434] >> 1) & 0xF, 11u);  // 16 bits
    // A format without a bit count has no cell: the sample words stay as
    // they were.
    q = copyRequest();
    q.dstFormat = HSF_FORMAT_COUNT + 82;
    t = patched(q);
    EXPECT_EQ(t[434], 0u);
    EXPECT_EQ(t[310], 0u);
}

TEST(Blt3DExport, NullArgumentsWriteNothing) {
    Words t = builtTemplate();
    const Words before = t;
    uint32_t* pos = t.data();
    QVGK_3DBLT_REQUEST q = copyRequest();
    QVGK3DBlt_v7q(nullptr, &pos, 0, 0);
    QVGK3DBlt_v7q(&q, nullptr, 0, 0);
    uint32_t* none = nullptr;
    QVGK3DBlt_v7q(&q, &none, 0, 0);
    EXPECT_EQ(t, before);
}

}  // namespace
