// The blit's vertex data: positions and texture coordinates of the covering
// triangle, flips, rotations, and the three-plane mode.
#include "tests/core/chip/blt3d_test_fixture.h"

namespace {

using namespace blt3dtest;
using coretest::ResourceDesc;

// One vertex as the stream holds it.
struct V {
    float x, y, z, w, u, v, r;
};
V vertexAt(const Words& t, uint32_t i, uint32_t floats = 7) {
    const uint32_t b = 101 + i * floats;
    return {asFloat(t[b]),     asFloat(t[b + 1]), asFloat(t[b + 2]), asFloat(t[b + 3]),
            asFloat(t[b + 4]), asFloat(t[b + 5]), asFloat(t[b + 6])};
}
void expectVertex(const Words& t, uint32_t i, float x, float y, float u, float v) {
    const V got = vertexAt(t, i);
    EXPECT_FLOAT_EQ(got.x, x) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.y, y) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.z, 0.0f) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.w, 1.0f) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.u, u) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.v, v) << "vertex " << i;
}

// A source with two mip levels is sampled in normalised coordinates.
ResourceDesc mipmapped(uint32_t w, uint32_t h) {
    ResourceDesc s;
    s.width = w;
    s.height = h;
    s.mips = 2;
    return s;
}

TEST(Blt3DVertices, TriangleCoversTheDestinationRectangle) {
    Surface src(mipmapped(100, 50));
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{10, 5, 30, 25, 0, 1}, CIL2_BOX{2, 4, 12, 14, 0, 1});
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    expectVertex(t, 0, 2, 4, 0.1f, 0.1f);
    expectVertex(t, 1, 22, 4, 0.5f, 0.1f);  // (2R - L, T), u = (2Ar - A) / Ws
    expectVertex(t, 2, 2, 24, 0.1f, 0.9f);  // (L, 2B - T), v = (2Ab - At) / Hs
    EXPECT_EQ(t[122], 0u) << "three vertices of seven floats";
    EXPECT_EQ(t[507], 3u);
}

TEST(Blt3DVertices, SingleLevelTexturesAreAddressedInTexels) {
    Surface src(kSurface);
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{10, 5, 30, 25, 0, 1}, CIL2_BOX{0, 0, 20, 20, 0, 1});
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    expectVertex(t, 0, 0, 0, 10, 5);
    expectVertex(t, 1, 40, 0, 50, 5);
    expectVertex(t, 2, 0, 40, 10, 45);
}

TEST(Blt3DVertices, FlipsAndMirrors) {
    Surface src(kSurface);
    Surface dst(kSurface);
    struct Case {
        const char* name;
        CIL2_BOX srcBox;
        uint32_t transform;
        float u0, u1, v0, v2;
    };
    const Case cases[] = {
        // A box given bottom-up is read upside down.
        {"UpsideDownBox", {10, 25, 30, 5, 0, 1}, 0, 10, 50, 25, -15},
        // Flip mode on an upside-down box cancels: upright.
        {"FlipOfUpsideDownBox", {10, 25, 30, 5, 0, 1}, 6, 10, 50, 5, 45},
        {"Flip", {10, 5, 30, 25, 0, 1}, 6, 10, 50, 25, -15},
        {"Flip8", {10, 5, 30, 25, 0, 1}, 8, 10, 50, 25, -15},
        {"Mirror7", {10, 5, 30, 25, 0, 1}, 7, 30, -10, 5, 45},
        {"Mirror5", {10, 5, 30, 25, 0, 1}, 5, 30, -10, 5, 45},
    };
    for (const Case& c : cases) {
        RMARG_BLT_V7Q a = request(src, dst, c.srcBox, CIL2_BOX{0, 0, 20, 20, 0, 1});
        a.copyMode = uint8_t(c.transform << 2);
        Words t = builtTemplate();
        _3DBlt_SetVertexStream_v7q(&a, t.data());
        const V p0 = vertexAt(t, 0), p1 = vertexAt(t, 1), p2 = vertexAt(t, 2);
        EXPECT_FLOAT_EQ(p0.u, c.u0) << c.name;
        EXPECT_FLOAT_EQ(p2.u, c.u0) << c.name;
        EXPECT_FLOAT_EQ(p1.u, c.u1) << c.name;
        EXPECT_FLOAT_EQ(p0.v, c.v0) << c.name;
        EXPECT_FLOAT_EQ(p1.v, c.v0) << c.name;
        EXPECT_FLOAT_EQ(p2.v, c.v2) << c.name;
    }
}

TEST(Blt3DVertices, RotationsSwapTheTextureAxes) {
    Surface src(kSurface);
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{10, 5, 30, 25, 0, 1}, CIL2_BOX{0, 0, 20, 20, 0, 1});
    // Transform 3 plus copy-mode bit 6: rotation 4.
    a.copyMode = uint8_t(3 << 2 | 1 << 6);
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    const V p0 = vertexAt(t, 0), p1 = vertexAt(t, 1), p2 = vertexAt(t, 2);
    EXPECT_FLOAT_EQ(p0.u, 10);  // uL, vB
    EXPECT_FLOAT_EQ(p0.v, 25);
    EXPECT_FLOAT_EQ(p1.u, 10);  // uL, v2T
    EXPECT_FLOAT_EQ(p1.v, -15);
    EXPECT_FLOAT_EQ(p2.u, 50);  // u2R, vB
    EXPECT_FLOAT_EQ(p2.v, 25);
}

TEST(Blt3DVertices, RotatedSourceOntoRotationTarget) {
    Surface src(mipmapped(100, 50));
    Surface dst(kSurface);
    src.r.bBorder = 0x10;
    const uint32_t code = 2;
    std::memcpy(src.r.ClientBlock + 32, &code, 4);
    dst.r.bBorder = 0x20;
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{10, 5, 30, 25, 0, 1}, CIL2_BOX{2, 4, 12, 14, 0, 1});
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    // Positions turn with the source; the width and height swap.
    expectVertex(t, 0, 12, 4, 0.2f, 0.05f);
    expectVertex(t, 1, 12, 24, 1.0f, 0.05f);
    expectVertex(t, 2, -8, 4, 0.2f, 0.45f);
}

TEST(Blt3DVertices, DepthCoordinateOfVolumeSources) {
    ResourceDesc spec = kSurface;
    spec.dimension = RESOURCE_DIMENSION_3D;
    spec.depth = 8;
    Surface src(spec);
    spec.depth = 4;
    Surface dst(spec);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{0, 0, 8, 8, 0, 1}, CIL2_BOX{0, 0, 8, 8, 0, 1});
    a.srcSlice = 2;
    a.dstSlice = 1;
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    EXPECT_FLOAT_EQ(vertexAt(t, 2).r, 0.25f);  // srcSlice / source depth
    a.pathFlags = RM_BLT_PATH_SLICE_CENTRE;
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    EXPECT_FLOAT_EQ(vertexAt(t, 0).r, 3.0f / 8.0f);  // centre of destination slice 1 of 4
}

TEST(Blt3DVertices, OneDimensionalSourcesHaveNoV) {
    ResourceDesc spec = kSurface;
    spec.dimension = RESOURCE_DIMENSION_1D;
    spec.height = 1;
    Surface src(spec);
    Surface dst(kSurface);
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{0, 0, 32, 1, 0, 1}, CIL2_BOX{0, 0, 32, 1, 0, 1});
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(vertexAt(t, i).v, 0.0f);
    EXPECT_FLOAT_EQ(vertexAt(t, 1).u, 1.0f);  // (2 x 32 - 0) / 64
}

TEST(Blt3DVertices, TwoTextureShadersCarryDestinationCoordinates) {
    Surface src(mipmapped(100, 50));
    Surface dst({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 40, 20});
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{10, 5, 30, 25, 0, 1}, CIL2_BOX{2, 4, 12, 14, 0, 1});
    a.passFlags = blt3d::RM_BLT_PASS_SHADER_15;
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    const uint32_t v1 = 101 + 10;
    EXPECT_FLOAT_EQ(asFloat(t[v1]), 22.0f);
    EXPECT_FLOAT_EQ(asFloat(t[v1 + 7]), 22.0f / 40.0f);
    EXPECT_FLOAT_EQ(asFloat(t[v1 + 8]), 4.0f / 20.0f);
    EXPECT_EQ(t[131], 0u) << "three vertices of ten floats";
}

TEST(Blt3DVertices, ParameterShadersDrawThreeStackedPlanes) {
    Surface src(mipmapped(64, 32));
    Surface dst({RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 64, 96});
    RMARG_BLT_V7Q a = request(src, dst, CIL2_BOX{0, 8, 32, 24, 0, 1}, CIL2_BOX{0, 0, 64, 32, 0, 1});
    a.sampleFlags = RM_BLT_SAMPLE_PARAMS;
    Words t = builtTemplate();
    _3DBlt_SetVertexStream_v7q(&a, t.data());
    EXPECT_EQ(t[507], 18u);
    // Plane 2, second triangle: (R, T + 2h), (R, B + 2h), (L, B + 2h) with h = 32.
    const V a0 = vertexAt(t, 15), a1 = vertexAt(t, 16), a2 = vertexAt(t, 17);
    EXPECT_FLOAT_EQ(a0.x, 64);
    EXPECT_FLOAT_EQ(a0.y, 64);
    EXPECT_FLOAT_EQ(a0.z, 2);
    EXPECT_FLOAT_EQ(a0.u, 0.5f);
    EXPECT_FLOAT_EQ(a0.v, 0.25f);
    EXPECT_FLOAT_EQ(a1.y, 96);
    EXPECT_FLOAT_EQ(a1.v, 0.75f);
    EXPECT_FLOAT_EQ(a2.x, 0);
    EXPECT_FLOAT_EQ(a2.u, 0);
    EXPECT_FLOAT_EQ(a2.w, 1);
    EXPECT_EQ(asFloat(t[225]), 0.75f) << "eighteen vertices fill the slot exactly";
    EXPECT_EQ(t[227], 0u);
}

}  // namespace
