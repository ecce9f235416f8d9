// Fills through the 3D blit on the simulated GPU: a fill the 2D engine does
// not take (its destination clipped) is drawn by the fill shader, which
// writes the packed fill colour into every pixel of the box inside the clip
// and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;

class RmBltFillTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }
    RM_RESOURCE_V7Q* make(const ResourceDesc& d) {
        records_.push_back(std::make_unique<rmtest::Record>(d));
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = records_.back()->r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        return arg.pResource;
    }
    uint8_t* pixel(RM_RESOURCE_V7Q* r, uint32_t x, uint32_t y) {
        const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
        return memoryOf(&r->pAllocation[0]) + s.pSliceInfo[0].SliceOffset +
               rmiCalcAddrOffset_v7q(server, r, &s, s.pSliceInfo, r->BitCount, x, y, 0);
    }

    std::vector<std::unique_ptr<rmtest::Record>> records_;
};

TEST_F(RmBltFillTest, AClippedFillWritesTheColourInsideTheClipOnly) {
    ASSERT_EQ(rmInit3DBlt_v7q(server), CORE_OK);
    struct Case {
        const char* what;
        Hw_Surf_Format format;
        bool tiled;
        uint32_t colour;
        uint32_t bytes;   // bytes a pixel compared
        uint8_t want[4];  // the pixel's bytes in memory
    };
    const Case cases[] = {
        {"5-6-5", HSF_B5G6R5_UNORM, false, 0xA5C3, 2, {0xC3, 0xA5}},
        {"5-6-5 tiled", HSF_B5G6R5_UNORM, true, 0x07E0, 2, {0xE0, 0x07}},
        {"R8", HSF_R8_UNORM, false, 0x5A, 1, {0x5A}},
        // The unused byte of a pixel is not compared.
        {"B8G8R8X8", HSF_B8G8R8X8_UNORM, false, 0x123456, 3, {0x56, 0x34, 0x12}},
    };
    const CIL2_BOX box{0, 0, 16, 8, 0, 1}, clip{3, 2, 11, 7, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceDesc d = ResourceDesc::texture2D(c.format, 16, 8);
        d.tiled(c.tiled);
        d.usage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;
        RM_RESOURCE_V7Q* src = make(d);
        RM_RESOURCE_V7Q* dst = make(d);
        std::mt19937 gen(7);
        uint8_t* memory = memoryOf(&dst->pAllocation[0]);
        ASSERT_NE(memory, nullptr);
        for (uint32_t i = 0; i < dst->pAllocation[0].desc.size; ++i) memory[i] = uint8_t(gen() | 1);
        const std::vector<uint8_t> before(memory, memory + dst->pAllocation[0].desc.size);
        // A copy of the source in place of the fill shows.
        std::memset(memoryOf(&src->pAllocation[0]), 0x77, src->pAllocation[0].desc.size);

        RMARG_BLT_V7Q a{};
        a.pSrc = src;
        a.pDst = dst;
        a.subresourceCount = 1;
        a.srcBox = a.dstBox = box;
        a.copyMode = RM_BLT_COPY_FILL;
        a.fillColor = c.colour;
        a.passFlags = RM_BLT_PASS_CLIP_DST;
        a.dstClip = clip;
        ASSERT_EQ(rmBlt_v7q(server, &a, nullptr), CORE_OK);
        ASSERT_EQ(flush(), CORE_OK);

        uint32_t inside = 0, outside = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const uint8_t* p = pixel(dst, x, y);
                const bool in = int32_t(x) >= clip.left && int32_t(x) < clip.right && int32_t(y) >= clip.top &&
                                int32_t(y) < clip.bottom;
                if (in)
                    inside += std::memcmp(p, c.want, c.bytes) != 0;
                else
                    outside += std::memcmp(p, before.data() + (p - memory), c.bytes) != 0;
            }
        EXPECT_EQ(inside, 0u) << "pixels inside the clip without the fill colour";
        EXPECT_EQ(outside, 0u) << "pixels outside the clip changed";
    }
}

}  // namespace
