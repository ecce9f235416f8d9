// Clears of views: packing of clear values, depth conversion, the offsets of
// subresources, when a clear may rewrite compression state instead of
// drawing (and the range it rewrites), and the fills the CPU does on the
// simulated GPU's memory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_view.h"
#include "core/chip/mm_chip.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::LayoutServer;
using rmtest::Record;

TEST(ClearPackTest, ValueWordsFollowTheBitCount) {
    struct Case {
        uint32_t bits;
        uint64_t low, high;
        std::array<uint32_t, 4> words;
    } cases[] = {
        {8, 0x11223344AABBCCDDull, 0x5566, {0xDD, 0, 0, 0}},
        {16, 0x11223344AABBCCDDull, 0x5566, {0xCCDD, 0, 0, 0}},
        {32, 0x11223344AABBCCDDull, 0x5566, {0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD}},
        {64, 0x11223344AABBCCDDull, 0x5566, {0xAABBCCDD, 0x11223344, 0xAABBCCDD, 0x11223344}},
        {96, 0x11223344AABBCCDDull, 0x0000777755556666ull, {0xAABBCCDD, 0x11223344, 0x55556666, 0x7777}},
        {128, 1, 0x0000000300000002ull, {1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        std::array<uint32_t, 4> w{9, 9, 9, 9};
        rmiPackClearValue(c.bits, w.data(), c.low, c.high);
        EXPECT_EQ(w, c.words) << c.bits << " bits";
    }
}

TEST(ClearDepthBitsTest, DepthIsClampedAndStoredAsTheViewFormatHoldsIt) {
    struct Case {
        Hw_Surf_Format format;
        float depth;
        uint32_t bits;
    } cases[] = {
        {HSF_D24_UNORM, 1.0f, 0xFFFFFF},   {HSF_D24_UNORM_S8_UINT, 2.0f, 0xFFFFFF},
        {HSF_S8_UINT_D24_UNORM, -1.0f, 0}, {HSF_D16_UNORM, 1.0f, 0xFFFF},
        {HSF_D16_UNORM, 0.0f, 0},          {HSF_D32_FLOAT, 1.0f, 0x3F800000},
        {HSF_D32_FLOAT, 0.5f, 0x3F000000}, {HSF_D32_FLOAT, 7.0f, 0x3F800000},
        {HSF_R8G8B8A8_UNORM, 1.0f, 0},  // no depth in the format
    };
    for (const Case& c : cases) EXPECT_EQ(rmclear::depthBits(c.format, c.depth), c.bits) << c.format;
}

TEST(ClearMipOffsetTest, SubresourcesFollowEachOtherUnlessEachHasItsAllocation) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 64;
    d.height = 64;
    d.mips = 3;
    d.array = 2;
    d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    const RM_SUBRESOURCEINFO_V7Q* s = rec.r->pSubResourceInfo;
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 0, 0), 0u);
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 0, 1), s[0].SlicePitch);
    const uint32_t beforeTwo = s[0].SlicePitch * s[0].SliceCount + s[1].SlicePitch * s[1].SliceCount;
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 2, 0), beforeTwo);
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 2, 1), beforeTwo + s[2].SlicePitch);
    // Outside the resource: nothing to offset.
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 99, 0), 0u);
    rec.r->Flags |= RM_FLAG_NO_MIP_OFFSET;
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 2, 1), 0u);
    rec.r->Flags &= ~RM_FLAG_NO_MIP_OFFSET;
    rec.r->Usage |= RM_USAGE_PER_SUBRESOURCE_16;
    EXPECT_EQ(rmiCalcMipOffset_v7q(rec.r, 2, 1), 0u);
}

TEST(ClearFastClearedFlagsTest, EverySliceOfTheViewLosesItsMarksAndNothingElse) {
    LayoutServer ls;
    ResourceDesc d;
    d.width = 16;
    d.height = 16;
    d.mips = 2;
    d.array = 3;
    d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
    Record rec(d);
    ASSERT_EQ(rec.layOut(ls.server), CORE_OK);
    RM_SUBRESOURCEINFO_V7Q* subs = rec.r->pSubResourceInfo;
    for (uint32_t i = 0; i < 6; ++i) {
        subs[i].SubFlags |= RM_SUB_FAST_CLEARED | RM_SUB_RESOLVED | RM_SUB_COMPRESSIBLE;
        subs[i].pSliceInfo[0].ClearState |= RM_SLICE_FAST_CLEARED;
    }
    RM_VIEW_V7Q view{};
    view.pResource = rec.r;
    view.FirstSubresource = 1;  // level 1 of slice 0
    view.ArrayCount = 2;
    rmiClearFastClearedFlags_v7q(&view, rec.r);
    for (uint32_t i = 0; i < 6; ++i) {
        const bool cleared = i == 1 || i == 3;
        // The write also leaves the resolved copy behind.
        EXPECT_EQ((subs[i].SubFlags & RM_SUB_FAST_CLEARED) == 0, cleared) << i;
        EXPECT_EQ((subs[i].SubFlags & RM_SUB_RESOLVED) == 0, cleared) << i;
        EXPECT_EQ((subs[i].pSliceInfo[0].ClearState & RM_SLICE_FAST_CLEARED) == 0, cleared) << i;
        EXPECT_NE(subs[i].SubFlags & RM_SUB_COMPRESSIBLE, 0) << i;
    }
}

// A laid-out resource that a fast clear may reach: its subresource 0 is
// compressible and its allocation lies in the second segment.
class ClearFastTest : public ::testing::Test {
protected:
    RM_VIEW_V7Q* fastView(const ResourceDesc& d, Hw_Surf_Format viewFormat) {
        records_.push_back(std::make_unique<Record>(d));
        RM_RESOURCE_V7Q* r = records_.back()->r;
        EXPECT_EQ(records_.back()->layOut(ls.server), CORE_OK);
        r->pSubResourceInfo[0].SubFlags |= RM_SUB_COMPRESSIBLE;
        if (r->AllocationCount == 0) r->AllocationCount = 1;
        r->pAllocation[0].segmentFlags = MM_V7Q_IN_SEGMENT_1;
        views_.push_back(std::make_unique<RM_VIEW_V7Q>());
        RM_VIEW_V7Q* v = views_.back().get();
        v->pResource = r;
        v->Format = viewFormat;
        v->ArrayCount = 1;
        return v;
    }
    static RM_CLEAR_ARG_V7Q request(RM_VIEW_V7Q* v, uint32_t flags = RM_CLEAR_WHOLE_SUBRESOURCE) {
        RM_CLEAR_ARG_V7Q a{};
        a.pView = v;
        a.Flags = flags;
        a.ColorWriteMask = 0xF;
        a.StencilWriteMask = 0xFF;
        return a;
    }
    static ResourceDesc tiled(Hw_Surf_Format f, uint32_t w, uint32_t h, uint64_t usage = RM_USAGE_RENDER_TARGET) {
        ResourceDesc d;
        d.format = f;
        d.width = w;
        d.height = h;
        d.flags = RM_FLAG_TILED;
        d.usage = usage;
        return d;
    }

    LayoutServer ls;
    std::vector<std::unique_ptr<Record>> records_;
    std::vector<std::unique_ptr<RM_VIEW_V7Q>> views_;
};

TEST_F(ClearFastTest, ColourValueDecidesTheFastValue) {
    RM_VIEW_V7Q* v = fastView(tiled(HSF_R8G8B8A8_UNORM, 256, 256), HSF_R8G8B8A8_UNORM);
    ASSERT_TRUE(rmIsTiled(v->pResource));
    struct Case {
        uint32_t value;
        uint32_t mask;
        uint32_t flags;
        uint32_t ok, fast;
    } cases[] = {
        {0xFF000000, 0xF, RM_CLEAR_WHOLE_SUBRESOURCE, 1, 14},  // opaque black
        {0x00000000, 0xF, RM_CLEAR_WHOLE_SUBRESOURCE, 1, 13},
        {0xFFFFFFFF, 0xF, RM_CLEAR_WHOLE_SUBRESOURCE, 1, 0},
        {0x80808080, 0xF, RM_CLEAR_WHOLE_SUBRESOURCE, 0, 0},  // grey: only a draw gives it
        {0x00000000, 0x7, RM_CLEAR_WHOLE_SUBRESOURCE, 0, 0},  // alpha kept
        {0x00000000, 0xF, 0, 0, 0},                           // part of the subresource
    };
    for (const Case& c : cases) {
        RM_CLEAR_ARG_V7Q a = request(v, c.flags);
        a.ColorWriteMask = c.mask;
        rmiPackClearValue(32, a.Value, c.value, 0);
        RM_CLEAR_RANGE_V7Q range{};
        uint32_t fast = 99;
        EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), c.ok)
            << std::hex << c.value;
        if (c.ok) {
            EXPECT_EQ(fast, c.fast) << std::hex << c.value;
        }
    }
}

TEST_F(ClearFastTest, OptionSegmentAndCompressibleSubresourceAreEachNeeded) {
    RM_VIEW_V7Q* v = fastView(tiled(HSF_R8G8B8A8_UNORM, 256, 256), HSF_R8G8B8A8_UNORM);
    RM_CLEAR_ARG_V7Q a = request(v);
    RM_CLEAR_RANGE_V7Q range{};
    uint32_t fast = 0;
    ASSERT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 1u);
    ls.server->options.DAutoClear = 0;
    EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 0u);
    ls.server->options.DAutoClear = 1;
    v->pResource->pAllocation[0].segmentFlags = MM_V7Q_IN_SEGMENT_0;
    EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 0u);
    v->pResource->pAllocation[0].segmentFlags = MM_V7Q_IN_SEGMENT_1;
    v->pResource->pSubResourceInfo[0].SubFlags &= uint8_t(~RM_SUB_COMPRESSIBLE);
    EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 0u);
    EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, 3, a.Value, &range, &fast), 0u);  // no such kind
}

TEST_F(ClearFastTest, DepthAndStencilValues) {
    struct Case {
        Hw_Surf_Format format;
        uint32_t kind;
        uint32_t value;
        uint8_t stencilMask;
        uint32_t ok, fast;
    } cases[] = {
        {HSF_D32_FLOAT, RM_CLEAR_KIND_DEPTH, 0x3F800000, 0xFF, 0, 0},  // 1.0 is drawn
        {HSF_D32_FLOAT, RM_CLEAR_KIND_DEPTH, 0, 0xFF, 1, 13},
        {HSF_D24_UNORM, RM_CLEAR_KIND_DEPTH, 0xFFFFFF, 0xFF, 1, 0},
        {HSF_D16_UNORM, RM_CLEAR_KIND_DEPTH, 0xFFFF, 0xFF, 1, 0},
        {HSF_D16_UNORM, RM_CLEAR_KIND_DEPTH, 0xFFFFFF, 0xFF, 0, 0},
        {HSF_D24_UNORM, RM_CLEAR_KIND_STENCIL, 0xFF, 0xFF, 1, 0},
        {HSF_D24_UNORM, RM_CLEAR_KIND_STENCIL, 0, 0xFF, 1, 13},
        {HSF_D24_UNORM, RM_CLEAR_KIND_STENCIL, 0x80, 0xFF, 0, 0},
        {HSF_D24_UNORM, RM_CLEAR_KIND_STENCIL, 0, 0x0F, 0, 0},
    };
    for (const Case& c : cases) {
        RM_VIEW_V7Q* v = fastView(tiled(c.format, 256, 256, RM_USAGE_DEPTH), c.format);
        RM_CLEAR_ARG_V7Q a = request(v);
        a.StencilWriteMask = c.stencilMask;
        RM_CLEAR_RANGE_V7Q range{};
        uint32_t fast = 99;
        EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, c.kind, &c.value, &range, &fast), c.ok)
            << c.format << " kind " << c.kind << " value " << std::hex << c.value;
        if (c.ok) {
            EXPECT_EQ(fast, c.fast);
        }
    }
}

TEST_F(ClearFastTest, TiledRangeSplitsIntoCommandsOfAtMost0x1FFFFBlocks) {
    RM_VIEW_V7Q* v = fastView(tiled(HSF_R8G8B8A8_UNORM, 256, 256), HSF_R8G8B8A8_UNORM);
    RM_SUBRESOURCEINFO_V7Q& s = v->pResource->pSubResourceInfo[0];
    struct Case {
        uint32_t size;
        RM_CLEAR_RANGE_V7Q range;
        uint32_t ok;
    } cases[] = {
        {0x3FFFE00, {0, 0, 0x1FFFF, 0, 1}, 1},        // exactly one command's worth
        {0x3FFFE00 + 512, {0, 0, 0x1FFFF, 1, 2}, 1},  // one block more: a second command
        {0x10000, {0, 0, 128, 128, 1}, 1},
        {0x8000000, {0, 0, 0x1FFFF, 0x40000 % 0x1FFFF, 3}, 1},
        {0x10100, {}, 0},  // not whole blocks
    };
    for (const Case& c : cases) {
        s.SlicePitch = c.size;
        RM_CLEAR_ARG_V7Q a = request(v);
        RM_CLEAR_RANGE_V7Q range{};
        uint32_t fast = 0;
        ASSERT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), c.ok)
            << std::hex << c.size;
        if (!c.ok) continue;
        EXPECT_EQ(range.ChunkLength, c.range.ChunkLength) << std::hex << c.size;
        EXPECT_EQ(range.LastChunkLength, c.range.LastChunkLength) << std::hex << c.size;
        EXPECT_EQ(range.ChunkCount, c.range.ChunkCount) << std::hex << c.size;
    }
}

TEST_F(ClearFastTest, LinearRangeCountsPageUnits) {
    ResourceDesc d = tiled(HSF_R8G8B8A8_UNORM, 256, 256);
    d.flags = RM_FLAG_KEEP_LINEAR;
    RM_VIEW_V7Q* v = fastView(d, HSF_R8G8B8A8_UNORM);
    ASSERT_FALSE(rmIsTiled(v->pResource));
    const uint32_t u = rmiGetUnitSize_v7q(ls.server);
    ASSERT_GT(u, 0u);
    RM_SUBRESOURCEINFO_V7Q& s = v->pResource->pSubResourceInfo[0];
    const uint32_t c = 0x3FFFE00 / u;
    s.SlicePitch = u * (c + 4);
    RM_CLEAR_ARG_V7Q a = request(v);
    RM_CLEAR_RANGE_V7Q range{};
    uint32_t fast = 0;
    const uint32_t lastOk = (u * 4) % 512 == 0 ? 1u : 0u;
    ASSERT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), lastOk);
    if (lastOk) {
        EXPECT_EQ(range.ChunkLength, c);
        EXPECT_EQ(range.LastChunkLength, 4u);
        EXPECT_EQ(range.ChunkCount, 2u);
    }
    s.SlicePitch = u * 3 + 1;  // not whole page units
    EXPECT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 0u);
}

TEST_F(ClearFastTest, ZeroColourOfAViewWithAlphaForcedToOneIsOpaqueBlack) {
    RM_VIEW_V7Q* v = fastView(tiled(HSF_R8G8B8A8_UNORM, 256, 256), HSF_R8G8B8A8_UNORM);
    RM_CLEAR_ARG_V7Q a = request(v);
    RM_CLEAR_RANGE_V7Q range{};
    uint32_t fast = 99;
    v->ViewFlags = RM_VIEW_FLAG_FORCE_ALPHA_ONE;
    ASSERT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 1u);
    EXPECT_EQ(fast, RM_FAST_CLEAR_ZERO_ALPHA_ONE);
    v->ViewFlags = 0;
    ASSERT_EQ(rmiCanFastClear_v7q(ls.server, &a, RM_CLEAR_KIND_COLOR, a.Value, &range, &fast), 1u);
    EXPECT_EQ(fast, RM_FAST_CLEAR_ZERO);
}

// The marks of every view a hardware context has bound go: render targets
// by the bound mask, then the depth-stencil view with its stencil plane, or
// the separate depth and stencil views.
TEST(ClearBoundFlagsTest, BoundViewsLoseTheirMarks) {
    LayoutServer ls;
    std::vector<std::unique_ptr<Record>> recs;
    auto resource = [&](uint64_t usage) {
        coretest::ResourceDesc d;
        d.width = 16;
        d.height = 16;
        d.usage = usage;
        recs.push_back(std::make_unique<Record>(d));
        EXPECT_EQ(recs.back()->layOut(ls.server), CORE_OK);
        recs.back()->r->pSubResourceInfo[0].SubFlags |= RM_SUB_FAST_CLEARED;
        return recs.back()->r;
    };
    auto marked = [](const RM_RESOURCE_V7Q* r) { return (r->pSubResourceInfo[0].SubFlags & RM_SUB_FAST_CLEARED) != 0; };
    RM_RESOURCE_V7Q* rt0 = resource(RM_USAGE_RENDER_TARGET);
    RM_RESOURCE_V7Q* rt1 = resource(RM_USAGE_RENDER_TARGET);
    RM_RESOURCE_V7Q* rt3 = resource(RM_USAGE_RENDER_TARGET);
    RM_RESOURCE_V7Q* depth = resource(RM_USAGE_DEPTH);
    RM_RESOURCE_V7Q* stencil = resource(RM_USAGE_STENCIL);
    RM_RESOURCE_V7Q* stencilPlane = resource(RM_USAGE_STENCIL);
    RM_RESOURCE_V7Q* planeSlot[1] = {stencilPlane};
    depth->ppStencilResource = planeSlot;
    RM_VIEW_V7Q v0{}, v1{}, v3{}, dv{}, sv{};
    v0.pResource = rt0;
    v1.pResource = rt1;
    v3.pResource = rt3;
    dv.pResource = depth;
    sv.pResource = stencil;
    for (RM_VIEW_V7Q* v : {&v0, &v1, &v3, &dv, &sv}) v->ArrayCount = 1;

    RM_HWCTX_BINDINGS_V7Q b{};
    b.renderTarget[0] = &v0;
    b.renderTarget[1] = &v1;  // present but not bound
    b.renderTarget[3] = &v3;
    b.renderTargetMask = 0x9;
    b.depthBinding = 1;
    b.depthStencil = &dv;
    b.stencilOnly = &sv;  // ignored while a depth-stencil view is bound
    rmClearBoundFastClearedFlags_v7q(&b);
    EXPECT_FALSE(marked(rt0));
    EXPECT_TRUE(marked(rt1));
    EXPECT_FALSE(marked(rt3));
    EXPECT_FALSE(marked(depth));
    EXPECT_FALSE(marked(stencilPlane));
    EXPECT_TRUE(marked(stencil));

    // Separate views: the depth view's surface and the stencil view's.
    b = RM_HWCTX_BINDINGS_V7Q{};
    b.stencilOnly = &sv;
    rmClearBoundFastClearedFlags_v7q(&b);
    EXPECT_FALSE(marked(stencil));
    rmClearBoundFastClearedFlags_v7q(nullptr);
}

}  // namespace
