// Mip chain generation of a view on the simulated GPU: one 3D blit per
// generated level, layer and depth slice, inside the resource's own levels
// and layers; slices written in the view's format keep it in their records.
#include <gtest/gtest.h>

#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/rm_mipmap.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/resource_desc.h"

namespace {

using coretest::ResourceDesc;

// Word 98 of the 3D blit's command template: one per pass.
constexpr uint32_t kTemplateMarker = 0x93003080u;

class MipChainTest : public hwmtest::HwmServerTest {
protected:
    void SetUp() override {
        HwmServerTest::SetUp();
        ASSERT_EQ(rmInit3DBlt_v7q(server), CORE_OK);
    }
    void TearDown() override {
        made_.destroyAll(server);
        HwmServerTest::TearDown();
    }

    RM_RESOURCE_V7Q* create(ResourceDesc spec) {
        spec.usage |= RM_USAGE_RENDER_TARGET;
        return made_.create(server, spec);
    }

    // Blit passes submitted since submission `from` (flushed by the caller).
    static uint32_t passesSince(size_t from) {
        const auto subs = simgpu::submissions();
        uint32_t n = 0;
        for (size_t i = from; i < subs.size(); ++i)
            for (uint32_t w = 0; w < subs[i].wordCount; ++w) n += subs[i].words[w] == kTemplateMarker;
        return n;
    }

    hwmtest::MadeResources made_;
};

ResourceDesc texture(uint32_t dimension, uint32_t w, uint32_t h, uint32_t d, uint32_t mips, uint32_t array) {
    ResourceDesc s = ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, w, h);
    s.tiled();
    s.dimension = dimension;
    s.depth = d;
    s.mips = mips;
    s.array = array;
    return s;
}

TEST_F(MipChainTest, OneBlitPerGeneratedLevelLayerAndDepthSlice) {
    const struct {
        const char* what;
        ResourceDesc resource;
        uint32_t firstSubresource, mipCount, arrayCount;
        uint32_t passes;
    } cases[] = {
        {"one level: nothing to build", texture(RESOURCE_DIMENSION_2D, 16, 16, 1, 5, 1), 0, 1, 1, 0},
        {"2D, levels 1-3 from level 1", texture(RESOURCE_DIMENSION_2D, 16, 16, 1, 5, 1), 1, 3, 1, 2},
        {"volume of depth 8: level 1 slice by slice", texture(RESOURCE_DIMENSION_3D, 16, 16, 8, 4, 1), 0, 2, 1, 4},
        {"volume, whole chain: 4 + 2 + 1 slices", texture(RESOURCE_DIMENSION_3D, 16, 16, 8, 4, 1), 0, 4, 1, 7},
        {"cube of 3 levels, six faces", texture(RESOURCE_DIMENSION_CUBE, 8, 8, 1, 3, 6), 0, 3, 6, 12},
        {"range past the resource's levels", texture(RESOURCE_DIMENSION_2D, 16, 16, 1, 2, 1), 0, 8, 1, 1},
        {"layers past the resource's", texture(RESOURCE_DIMENSION_CUBE, 8, 8, 1, 3, 6), 0, 3, 12, 12},
        {"a level count that wraps", texture(RESOURCE_DIMENSION_2D, 16, 16, 1, 3, 1), 1, 0xFFFFFFFFu, 1, 1},
    };
    for (const auto& c : cases) {
        RM_RESOURCE_V7Q* r = create(c.resource);
        ASSERT_NE(r->pSubResourceInfo, nullptr) << c.what;
        RM_VIEW_V7Q view{};
        view.pResource = r;
        view.FirstSubresource = c.firstSubresource;
        view.MipCount = c.mipCount;
        view.ArrayCount = c.arrayCount;
        view.Format = r->Format;
        const size_t before = simgpu::submissions().size();
        EXPECT_EQ(rmGenerateViewMipmapsEntry_v7q(server, &view, 2), 0) << c.what;
        ASSERT_EQ(flush(), CORE_OK);
        EXPECT_EQ(passesSince(before), c.passes) << c.what;
    }
}

TEST_F(MipChainTest, SlicesWrittenInAnotherFormatKeepIt) {
    RM_RESOURCE_V7Q* r = create(texture(RESOURCE_DIMENSION_3D, 8, 8, 4, 3, 1));
    RM_VIEW_V7Q view{};
    view.pResource = r;
    view.MipCount = 3;
    view.ArrayCount = 1;
    view.Format = HSF_R8G8B8A8_UNORM_SRGB;
    EXPECT_EQ(rmGenerateViewMipmaps_v7q(server, &view, 2), 0);
    for (uint32_t level = 0; level < 3; ++level) {
        const RM_SUBRESOURCEINFO_V7Q& sub = r->pSubResourceInfo[level];
        for (uint32_t z = 0; z < sub.SliceCount; ++z)
            EXPECT_EQ(sub.pSliceInfo[z].Reserved, level ? uint32_t(HSF_R8G8B8A8_UNORM_SRGB) : 0u)
                << "level " << level << " slice " << z;
    }
    // In the resource's own format nothing is recorded.
    RM_RESOURCE_V7Q* same = create(texture(RESOURCE_DIMENSION_2D, 8, 8, 1, 2, 1));
    view.pResource = same;
    view.MipCount = 2;
    view.Format = same->Format;
    EXPECT_EQ(rmGenerateViewMipmaps_v7q(server, &view, 2), 0);
    EXPECT_EQ(same->pSubResourceInfo[1].pSliceInfo[0].Reserved, 0u);
}

TEST_F(MipChainTest, NoViewOrResourceDoesNothing) {
    const size_t before = simgpu::submissions().size();
    EXPECT_EQ(rmGenerateViewMipmaps_v7q(server, nullptr, 2), 0);
    RM_VIEW_V7Q view{};
    view.MipCount = 4;
    EXPECT_EQ(rmGenerateViewMipmaps_v7q(server, &view, 2), 0);
    ASSERT_EQ(flush(), CORE_OK);
    EXPECT_EQ(passesSince(before), 0u);
}

}  // namespace
