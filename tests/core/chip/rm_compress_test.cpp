// Which compression code a resource ends with, from the options, usage,
// format, size, sample count, layout and adapter.
#include <gtest/gtest.h>

#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::LayoutServer;
using rmtest::Record;

uint32_t codeOf(LayoutServer& ls, const ResourceDesc& d) {
    Record rec(d);
    EXPECT_EQ(rec.layOut(ls.server), CORE_OK);
    return rec.r->HwCompressFormat;
}

ResourceDesc target(uint32_t size, Hw_Surf_Format format = HSF_R8G8B8A8_UNORM, uint32_t samples = 0) {
    ResourceDesc d;
    d.width = d.height = size;
    d.format = format;
    d.samples = samples;
    d.usage = RM_USAGE_RENDER_TARGET;
    return d;
}

TEST(RmCompress, SmallSurfacesStayUncompressedUnlessAllowed) {
    LayoutServer ls;
    EXPECT_EQ(codeOf(ls, target(32)), 1u);  // 32 x 32 x 32 bits = 32,768
    EXPECT_EQ(codeOf(ls, target(16)), 0u);  // 8,192 bits
    ls.server->options.DISABLE_SMALL_RES_COMPRESSION = 0;
    EXPECT_EQ(codeOf(ls, target(16)), 1u);
}

TEST(RmCompress, ChipCode9KeepsRgba8AndVideoFormatsUncompressed) {
    LayoutServer ls;
    ls.setChip(9);
    EXPECT_EQ(codeOf(ls, target(32)), 0u);
    EXPECT_EQ(codeOf(ls, target(32, HSF_B8G8R8A8_UNORM)), 3u);
}

TEST(RmCompress, SampleCountsPickTheVariantTiledSurfacesUse) {
    LayoutServer ls;
    struct Case {
        Hw_Surf_Format format;
        uint32_t samples;
        uint64_t usage;
        uint32_t code;
    };
    const Case cases[] = {
        {HSF_B8G8R8A8_UNORM, 4, RM_USAGE_RENDER_TARGET, 21},
        {HSF_R8G8B8A8_UNORM, 2, RM_USAGE_RENDER_TARGET, 25},
        {HSF_R8G8B8A8_UNORM, 8, RM_USAGE_RENDER_TARGET, 30},
        {HSF_R8G8B8A8_UNORM, 16, RM_USAGE_RENDER_TARGET, 37},
        {HSF_D32_FLOAT, 8, RM_USAGE_DEPTH, 34},
        {HSF_D32_FLOAT, 0, RM_USAGE_DEPTH, 15},
        {HSF_D16_UNORM, 4, RM_USAGE_DEPTH, 22},
        {HSF_D24_UNORM, 2, RM_USAGE_DEPTH, 28},
    };
    for (const Case& c : cases) {
        ResourceDesc d = target(64, c.format, c.samples);
        d.usage = c.usage;
        EXPECT_EQ(codeOf(ls, d), c.code) << c.format << " x" << c.samples;
    }
    // A linear surface keeps the base code whatever its samples.
    ResourceDesc linear = target(64, HSF_B8G8R8A8_UNORM, 4);
    linear.usage |= RM_USAGE_HW_LINEAR;
    Record rec(linear);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    ASSERT_FALSE(rmIsTiled(rec.r));
    EXPECT_EQ(rec.r->HwCompressFormat, 4u);
}

TEST(RmCompress, PackedDepthStencilSystemMemoryAndRefusedUsageNeverCompress) {
    LayoutServer ls;
    ResourceDesc packed = target(64, HSF_D24_UNORM_S8_UINT);
    packed.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS;
    EXPECT_EQ(codeOf(ls, packed), 0u);
    ResourceDesc system = target(64);
    system.pool = RM_POOL_SYSTEM;
    EXPECT_EQ(codeOf(ls, system), 0u);
    ResourceDesc never = target(64);
    never.usage |= RM_USAGE_NEVER_COMPRESSED;
    EXPECT_EQ(codeOf(ls, never), 0u);
    ResourceDesc copyOfUncompressed = target(64);
    copyOfUncompressed.usage |= RM_USAGE_UNCOMPRESSED;
    EXPECT_EQ(codeOf(ls, copyOfUncompressed), 0u);
}

TEST(RmCompress, CandidateByUsageAndOptions) {
    struct Case {
        const char* what;
        uint32_t dimension;
        uint64_t usage;
        uint64_t flags;
        void (*options)(CIL2Server_v7q*);
        uint32_t can;
    };
    auto none = [](CIL2Server_v7q*) {};
    const Case cases[] = {
        {"render target", RESOURCE_DIMENSION_2D, RM_USAGE_RENDER_TARGET, 0, none, 1},
        {"buffer render target by auto clear only", RESOURCE_DIMENSION_BUFFER, RM_USAGE_RENDER_TARGET, 0,
         [](CIL2Server_v7q* s) { s->options.DCompression = 0; }, 0},
        {"2D render target by auto clear only", RESOURCE_DIMENSION_2D, RM_USAGE_RENDER_TARGET, 0,
         [](CIL2Server_v7q* s) { s->options.DCompression = 0; }, 1},
        {"render target sampled without texture compression", RESOURCE_DIMENSION_2D,
         RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE, 0, [](CIL2Server_v7q* s) { s->options.TexCompression = 0; },
         0},
        {"render target sampled, keeping its own decision", RESOURCE_DIMENSION_2D,
         RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE, RM_FLAG_IGNORE_TEX_COMPRESSION,
         [](CIL2Server_v7q* s) { s->options.TexCompression = 0; }, 1},
        {"depth texture without texture compression", RESOURCE_DIMENSION_2D, RM_USAGE_DEPTH | RM_USAGE_SHADER_RESOURCE,
         0, [](CIL2Server_v7q* s) { s->options.TexCompression = 0; }, 0},
        {"depth by auto clear", RESOURCE_DIMENSION_2D, RM_USAGE_DEPTH, 0,
         [](CIL2Server_v7q* s) { s->options.ZCompression = 0; }, 1},
        {"stencil switched off", RESOURCE_DIMENSION_2D, RM_USAGE_STENCIL, 0,
         [](CIL2Server_v7q* s) { s->options.SCompression = s->options.SAutoClear = 0; }, 0},
        {"video surface", RESOURCE_DIMENSION_2D, 0, RM_FLAG_VIDEO, none, 1},
        {"video surface switched off", RESOURCE_DIMENSION_2D, RM_USAGE_VIDEO, 0,
         [](CIL2Server_v7q* s) { s->options.VideoCompression = 0; }, 0},
        {"unordered access", RESOURCE_DIMENSION_2D, 0, RM_FLAG_UAV, none, 1},
        {"unordered access on the D3D-style kind", RESOURCE_DIMENSION_2D, 0, RM_FLAG_UAV,
         [](CIL2Server_v7q* s) { s->apiKind = CIL2_API_D3D_STYLE; }, 0},
        {"unordered access without L2 caching", RESOURCE_DIMENSION_2D, 0, RM_FLAG_UAV,
         [](CIL2Server_v7q* s) { s->options.UavL2Cacheable = 0; }, 0},
        {"plain texture", RESOURCE_DIMENSION_2D, RM_USAGE_SHADER_RESOURCE, 0, none, 1},
        {"texture buffer", RESOURCE_DIMENSION_BUFFER, RM_USAGE_SHADER_RESOURCE, 0, none, 0},
        {"nothing", RESOURCE_DIMENSION_2D, 0, 0, none, 0},
    };
    for (const Case& c : cases) {
        LayoutServer ls;
        c.options(ls.server);
        ResourceDesc d;
        d.dimension = c.dimension;
        d.usage = c.usage;
        d.flags = c.flags;
        Record rec(d);
        EXPECT_EQ(rmiCanCompress_v7q(ls.server, rec.r), c.can) << c.what;
    }
}

TEST(RmCompress, ImportedResourcesKeepTheirExporterDecision) {
    LayoutServer ls;
    ResourceDesc d;
    d.flags = RM_FLAG_IMPORTED;
    d.usage = 0;
    Record rec(d);
    EXPECT_EQ(rmiCanCompress_v7q(ls.server, rec.r), 0u);
    rec.r->HwCompressFormat = 4;
    EXPECT_EQ(rmiCanCompress_v7q(ls.server, rec.r), 1u);
}

TEST(RmCompress, Nv12CompressesOnlyTiledWhereTheChipUsesIt) {
    LayoutServer ls;
    ResourceDesc d = target(256, HSF_NV12);
    d.usage = RM_USAGE_SHADER_RESOURCE;
    d.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
    EXPECT_EQ(codeOf(ls, d), 9u);
    d.flags = RM_FLAG_VIDEO;  // linear
    EXPECT_EQ(codeOf(ls, d), 0u);
}

TEST(RmCompress, BlockCompressedResources) {
    ResourceDesc d;
    d.format = HSF_BC1_UNORM;
    LayoutServer ls;
    Record bc(d);
    ASSERT_EQ(bc.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmIsBlockCompressResource_v7q(bc.r), 1u);
    d.format = HSF_RGBA_ASTC_4X4;
    Record astc(d);
    ASSERT_EQ(astc.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmIsBlockCompressResource_v7q(astc.r), 1u);
    d.format = HSF_R8G8B8A8_UNORM;
    Record plain(d);
    ASSERT_EQ(plain.layOut(ls.server), CORE_OK);
    EXPECT_EQ(rmIsBlockCompressResource_v7q(plain.r), 0u);
}

}  // namespace
