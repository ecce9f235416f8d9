// Resource blocks and views of the GL hardware layer, made on the device's
// own hardware part of a simulated screen: the block's header and size, the
// fields each kind of view carries to the core, the stencil companion of a
// depth-stencil texture view, and views the core refuses. The simulated
// kernel's leak check ends every test.
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_resource_views.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

struct Desc {
    _RESOURCE_DIMENSION dimension;
    uint32_t width, height, depth, levels, slices;
    Hw_Surf_Format format;
    uint64_t usage;
};

class HwResourceViewsTest : public dritest::HarnessScreen {
protected:
    HwPart* part() const { return &session.screen->priv->binding.device->hw->part; }

    // A block with its resource created, as the hardware layer makes them.
    HwResourceBlock* make(const Desc& d) {
        RMARG_CALC_V7Q calc{0,       d.usage,     0,        d.levels * d.slices,
                            d.depth, d.dimension, d.format, d.levels * d.slices > 1 ? 1u : 0u};
        HwResourceBlock* block = hwAllocResourceBlock(part(), &calc);
        if (!block) return nullptr;
        RM_RESOURCE_V7Q* r = block->resource;
        r->Pool = RM_POOL_INTERNAL;
        r->Dimension = d.dimension;
        r->Width = d.width;
        r->Height = d.height;
        r->Depth = d.depth;
        r->MipLevels = d.levels;
        r->ArraySize = d.slices;
        r->SubResourceCount = d.levels * d.slices;
        r->SampleCount = 1;
        r->Usage = d.usage;
        r->Format = d.format;
        return hwCreateBlockResource(part(), block) ? block : nullptr;
    }
};

constexpr uint64_t kColor = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;

TEST_F(HwResourceViewsTest, BlockHeaderPrecedesTheCoreResource) {
    RMARG_CALC_V7Q calc{0, kColor, 0, 1, 1, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM, 0};
    const uint32_t core = rmCalcPrivateResourceSize_v7q(&part()->server, &calc);
    ASSERT_GT(core, 0u);
    EXPECT_EQ(hwResourcePrivateSize(part(), &calc), core + 64);
    HwResourceBlock* block = make({RESOURCE_DIMENSION_2D, 16, 16, 1, 1, 1, HSF_R8G8B8A8_UNORM, kColor});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->next, block);  // an empty list head
    EXPECT_EQ(block->prev, block);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(block->resource), reinterpret_cast<uint8_t*>(block) + 64);
    EXPECT_EQ(hwResourceBlockOf(block->resource), block);
    EXPECT_NE(block->resource->AllocationCount, 0u);  // the core made the memory
    hwDestroyResourceBlock(part(), block);

    // No description, no size and no block.
    EXPECT_EQ(hwResourcePrivateSize(part(), nullptr), 0u);
    EXPECT_EQ(hwAllocResourceBlock(part(), nullptr), nullptr);
}

TEST_F(HwResourceViewsTest, ViewsCarryTheirRanges) {
    // An array of four 32-bit slices with three levels each.
    HwResourceBlock* array = make({RESOURCE_DIMENSION_2D_ARRAY, 32, 32, 1, 3, 4, HSF_R32_UINT, kColor});
    ASSERT_NE(array, nullptr);
    RM_RESOURCE_V7Q* r = array->resource;

    struct Expect {
        const char* what;
        RM_VIEW_V7Q* view;
        uint32_t kind, dimension, firstSubresource, firstDepthSlice, mips, slices, firstElement, elements, flags;
        Hw_Surf_Format format;
    };
    const Expect cases[] = {
        // slice 2, level 1: subresource 2 x 3 + 1
        {"render target", hwCreateRenderTargetView(part(), array, HSF_R32_UINT, 2, 1, 0, 1), 1,
         RESOURCE_DIMENSION_2D_ARRAY, 7, 0, 1, 1, 0, 0, 0, HSF_R32_UINT},
        // levels 1..3 of slices 1..2
        {"shader resource",
         hwCreateShaderResourceView(part(), r, HSF_R32_UINT, RESOURCE_DIMENSION_2D_ARRAY, 1, 2, 1, 3), 3,
         RESOURCE_DIMENSION_2D_ARRAY, 4, 0, 2, 2, 0, 32, 0, HSF_R32_UINT},
        // a cube view keeps one slice whatever was asked
        {"cube shader resource",
         hwCreateShaderResourceView(part(), r, HSF_R32_UINT, RESOURCE_DIMENSION_CUBE, 0, 4, 0, 1), 3,
         RESOURCE_DIMENSION_CUBE, 0, 0, 1, 1, 0, 32, 0, HSF_R32_UINT},
        // plain type: element range as given, count = the resource's width;
        // the core turns a 2D view of an array into an array view
        {"unordered access", hwCreateUnorderedAccessView(part(), r, HSF_R32_UINT, 2, 3, 3, 1, 5, 3, 0), 4,
         RESOURCE_DIMENSION_2D_ARRAY, 11, 3, 1, 1, 5, 32, 0, HSF_R32_UINT},
        // type 4: slices = the resource's depth
        {"volume unordered access", hwCreateUnorderedAccessView(part(), r, HSF_R32_UINT, 0, 0, 0, 4, 0, 4, 0), 4, 4, 0,
         0, 1, 1, 0, 32, 0, HSF_R32_UINT},
        // type 1 through an 8-bit format: offset and count in bytes
        {"raw unordered access", hwCreateUnorderedAccessView(part(), r, HSF_R8_UNORM, 0, 0, 0, 1, 6, 1, 0), 4, 1, 0, 0,
         1, 1, 24, 128, RM_VIEW_FLAG_RAW, HSF_R8_UNORM},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.what);
        ASSERT_NE(e.view, nullptr);
        EXPECT_EQ(hwViewKind(e.view), e.kind);
        EXPECT_EQ(e.view->pResource, r);
        EXPECT_EQ(e.view->ViewDimension, e.dimension);
        EXPECT_EQ(e.view->FirstSubresource, e.firstSubresource);
        EXPECT_EQ(e.view->FirstDepthSlice, e.firstDepthSlice);
        EXPECT_EQ(e.view->MipCount, e.mips);
        EXPECT_EQ(e.view->ArrayCount, e.slices);
        EXPECT_EQ(e.view->FirstElement, e.firstElement);
        EXPECT_EQ(e.view->ElementCount, e.elements);
        EXPECT_EQ(e.view->ViewFlags & RM_VIEW_FLAG_RAW, e.flags);
        EXPECT_EQ(e.view->Format, e.format);
        EXPECT_EQ(hwViewCompanion(e.view), nullptr);
        hwFreeView(e.view);
    }
    hwDestroyResourceBlock(part(), array);
}

TEST_F(HwResourceViewsTest, DepthStencilViewsAndTheStencilCompanion) {
    HwResourceBlock* ds = make({RESOURCE_DIMENSION_2D, 64, 32, 1, 1, 1, HSF_D32_FLOAT,
                                RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_SHADER_RESOURCE});
    ASSERT_NE(ds, nullptr);
    RM_RESOURCE_V7Q* stencil = *ds->resource->ppStencilResource;
    ASSERT_NE(stencil, nullptr);

    for (auto* create : {hwCreateDepthStencilView, hwCreateDepthStencilViewDefault}) {
        RM_VIEW_V7Q* v = create(part(), ds, HSF_D32_FLOAT, 0, 0, 0, 1);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(hwViewKind(v), 2u);
        EXPECT_EQ(v->ViewDimension, uint32_t(RESOURCE_DIMENSION_2D));
        EXPECT_EQ(v->MipCount, 1u);
        hwFreeView(v);
    }

    // The texture view of a depth-stencil surface brings the stencil plane's.
    RM_VIEW_V7Q* view = hwCreateResourceViewFor(part(), ds, HSF_D32_FLOAT, RESOURCE_DIMENSION_2D, 0, 1, 0, 1);
    ASSERT_NE(view, nullptr);
    RM_VIEW_V7Q* companion = hwViewCompanion(view);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->pResource, stencil);
    EXPECT_EQ(companion->Format, stencil->Format);
    EXPECT_EQ(companion->MipCount, 1u);
    hwFreeView(view);  // frees the companion too (the leak check sees it)

    // A colour block has no companion.
    HwResourceBlock* color = make({RESOURCE_DIMENSION_2D, 8, 8, 1, 1, 1, HSF_R8G8B8A8_UNORM, kColor});
    ASSERT_NE(color, nullptr);
    RM_VIEW_V7Q* plain = hwCreateResourceViewFor(part(), color, HSF_R8G8B8A8_UNORM, RESOURCE_DIMENSION_2D, 0, 1, 0, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(hwViewCompanion(plain), nullptr);
    hwFreeView(plain);
    hwDestroyResourceBlock(part(), color);
    hwDestroyResourceBlock(part(), ds);
}

TEST_F(HwResourceViewsTest, RefusedViewsLeaveNothing) {
    HwResourceBlock* block = make({RESOURCE_DIMENSION_2D, 16, 16, 1, 2, 1, HSF_R8G8B8A8_UNORM, kColor});
    ASSERT_NE(block, nullptr);
    // Level 5 of a two-level resource names no subresource.
    EXPECT_EQ(hwCreateRenderTargetView(part(), block, HSF_R8G8B8A8_UNORM, 0, 5, 0, 1), nullptr);
    EXPECT_EQ(
        hwCreateShaderResourceView(part(), block->resource, HSF_R8G8B8A8_UNORM, RESOURCE_DIMENSION_2D, 3, 1, 0, 1),
        nullptr);
    // An empty or reversed level range.
    EXPECT_EQ(
        hwCreateShaderResourceView(part(), block->resource, HSF_R8G8B8A8_UNORM, RESOURCE_DIMENSION_2D, 0, 1, 2, 1),
        nullptr);
    EXPECT_EQ(hwCreateRenderTargetView(part(), nullptr, HSF_R8G8B8A8_UNORM, 0, 0, 0, 1), nullptr);
    hwDestroyResourceBlock(part(), block);
}

}  // namespace
