// CPU clears on the simulated GPU: the bytes of the rectangle (and only
// those) change, in every slice of the request, for linear and tiled
// surfaces; stencil bytes keep the bits outside the write mask; the choice
// sends video formats and the option's clears to the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_view.h"
#include "tests/core/gl/clear_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;

class ClearCpuTest : public cleartest::ClearResourceTest {
protected:
    RM_VIEW_V7Q* view(RM_RESOURCE_V7Q* r, Hw_Surf_Format f, uint32_t first = 0, uint32_t count = 1) {
        views_.push_back(std::make_unique<RM_VIEW_V7Q>());
        RM_VIEW_V7Q* v = views_.back().get();
        v->pResource = r;
        v->Format = f;
        v->FirstSubresource = first;
        v->ArrayCount = count;
        return v;
    }
    static RM_CLEAR_ARG_V7Q request(RM_VIEW_V7Q* v, CIL2_RECT rect) {
        RM_CLEAR_ARG_V7Q a{};
        a.pView = v;
        a.Rect = rect;
        a.ColorWriteMask = 0xF;
        a.StencilWriteMask = 0xFF;
        return a;
    }
    // The bytes of pixel (x, y) of a subresource as the GPU sees them.
    static const uint8_t* pixel(CIL2Server_v7q* s, const RM_RESOURCE_V7Q* r, uint32_t sub, uint32_t x, uint32_t y) {
        const RM_SUBRESOURCEINFO_V7Q& info = r->pSubResourceInfo[sub];
        const uint32_t index = (info.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
        return memoryOf(&r->pAllocation[index]) + info.pSliceInfo[0].SliceOffset +
               rmiCalcAddrOffset_v7q(s, r, &info, info.pSliceInfo, r->BitCount, x, y, 0);
    }
    static uint32_t word(const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }

    std::vector<std::unique_ptr<RM_VIEW_V7Q>> views_;
};

TEST_F(ClearCpuTest, ColourFillTouchesOnlyTheRectangleOfEachSlice) {
    {
        ResourceDesc d;
        d.dimension = RESOURCE_DIMENSION_2D_ARRAY;
        d.width = 16;
        d.height = 8;
        d.array = 3;
        d.flags = RM_FLAG_KEEP_LINEAR;
        d.usage = RM_USAGE_RENDER_TARGET;
        RM_RESOURCE_V7Q* r = make(d);
        ASSERT_FALSE(rmIsTiled(r));
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x) std::memset(const_cast<uint8_t*>(pixel(server, r, s, x, y)), 0x11, 4);
        RM_CLEAR_ARG_V7Q a = request(view(r, HSF_R8G8B8A8_UNORM), CIL2_RECT{2, 1, 5, 3});
        a.FirstSlice = 1;
        a.SliceCount = 2;
        a.Value[0] = 0xA1B2C3D4;
        ASSERT_EQ(rmiCpuClearView_v7q(server, &a), CORE_OK);
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    const bool in = s >= 1 && x >= 2 && x < 5 && y >= 1 && y < 3;
                    EXPECT_EQ(word(pixel(server, r, s, x, y)), in ? 0xA1B2C3D4u : 0x11111111u)
                        << "slice " << s << " at " << x << "," << y;
                }
    }
}

// A tiled surface is filled through its linear shadow, which the unlock
// copies back with a blit the simulated GPU does not carry out: the texels
// are checked where the CPU wrote them.
TEST_F(ClearCpuTest, TiledSurfaceIsFilledThroughItsLinearShadow) {
    ResourceDesc d;
    d.width = 64;
    d.height = 64;
    d.flags = RM_FLAG_TILED;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_TRUE(rmIsTiled(r));
    RM_CLEAR_ARG_V7Q a = request(view(r, HSF_R8G8B8A8_UNORM), CIL2_RECT{3, 5, 40, 9});
    a.Value[0] = 0xCAFEF00D;
    ASSERT_EQ(rmiCpuClearView_v7q(server, &a), CORE_OK);
    ASSERT_NE(r->pShadow, nullptr);
    ASSERT_FALSE(rmIsTiled(r->pShadow));
    EXPECT_EQ(word(pixel(server, r->pShadow, 0, 3, 5)), 0xCAFEF00Du);
    EXPECT_EQ(word(pixel(server, r->pShadow, 0, 39, 8)), 0xCAFEF00Du);
}

TEST_F(ClearCpuTest, RectangleIsClippedToTheSubresource) {
    ResourceDesc d;
    d.width = 4;
    d.height = 4;
    d.flags = RM_FLAG_KEEP_LINEAR;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    RM_CLEAR_ARG_V7Q a = request(view(r, HSF_R8G8B8A8_UNORM), CIL2_RECT{-5, 2, 100, 100});
    a.Value[0] = 0x01020304;
    ASSERT_EQ(rmiCpuClearView_v7q(server, &a), CORE_OK);
    EXPECT_EQ(word(pixel(server, r, 0, 0, 3)), 0x01020304u);
    EXPECT_EQ(word(pixel(server, r, 0, 3, 2)), 0x01020304u);
    EXPECT_EQ(word(pixel(server, r, 0, 3, 1)), 0u);
    // A slice past the resource is refused, not written.
    a.FirstSlice = 4;
    a.SliceCount = 1;
    EXPECT_EQ(rmiCpuClearView_v7q(server, &a), CORE_ERR_FAILED);
}

TEST_F(ClearCpuTest, WideFormatsWriteOnlyTheChannelsOfTheMask) {
    ResourceDesc d;
    d.width = 2;
    d.height = 2;
    d.format = HSF_R32G32B32A32_FLOAT;
    d.flags = RM_FLAG_KEEP_LINEAR;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_EQ(r->BitCount, 128u);
    RM_CLEAR_ARG_V7Q a = request(view(r, HSF_R32G32B32A32_FLOAT), CIL2_RECT{0, 0, 2, 2});
    a.Flags = RM_CLEAR_WHOLE_SUBRESOURCE;
    a.ColorWriteMask = 0x5;  // R and B
    a.Value[0] = 1, a.Value[1] = 2, a.Value[2] = 3, a.Value[3] = 4;
    ASSERT_EQ(rmiCpuClearView_v7q(server, &a), CORE_OK);
    const uint8_t* p = pixel(server, r, 0, 1, 1);
    EXPECT_EQ(word(p), 1u);
    EXPECT_EQ(word(p + 4), 0u);
    EXPECT_EQ(word(p + 8), 3u);
    EXPECT_EQ(word(p + 12), 0u);
}

TEST_F(ClearCpuTest, OptionSendsColourClearsToTheCpuAndForgetsFastClearedContent) {
    ResourceDesc d;
    d.width = 8;
    d.height = 8;
    d.flags = RM_FLAG_KEEP_LINEAR;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    r->pSubResourceInfo[0].SubFlags |= RM_SUB_FAST_CLEARED;
    server->options.UseCPUClearViews = 1;
    RM_CLEAR_ARG_V7Q a = request(view(r, HSF_R8G8B8A8_UNORM), CIL2_RECT{0, 0, 8, 8});
    a.Value[0] = 0x7F7F7F7F;
    ASSERT_EQ(rmClearRenderTargetView_v7q(server, &a, nullptr), CORE_OK);
    EXPECT_EQ(word(pixel(server, r, 0, 7, 7)), 0x7F7F7F7Fu);
    EXPECT_EQ(r->pSubResourceInfo[0].SubFlags & RM_SUB_FAST_CLEARED, 0);
    EXPECT_EQ(a.Flags & RM_CLEAR_FAST_COLOR, 0u);
}

// Each depth format takes the converted depth where the depth test reads
// it; the packed formats keep the other byte of the texel, and the texels
// outside the rectangle keep everything (all 0xEE before the fill).
TEST_F(ClearCpuTest, DepthFillStoresTheConvertedValue) {
    struct Case {
        Hw_Surf_Format format;
        float depth;
        uint32_t bytes, expected;
    } cases[] = {
        {HSF_D32_FLOAT, 0.25f, 4, 0x3E800000},
        {HSF_S8_UINT_D32_FLOAT, 0.25f, 4, 0x3E800000},  // the float depth first
        {HSF_D16_UNORM, 1.0f, 2, 0xFFFF},
        {HSF_D24_UNORM, 0.25f, 4, 0x00400000},          // all 32 bits
        {HSF_S8_UINT_D24_UNORM, 0.25f, 4, 0xEE400000},  // depth in the low 24 bits, as HSF_D24_UNORM
        {HSF_D24_UNORM_S8_UINT, 0.25f, 4, 0x400000EE},  // depth above the low byte
    };
    for (const Case& c : cases) {
        ResourceDesc d;
        d.width = 8;
        d.height = 4;
        d.format = c.format;
        d.flags = RM_FLAG_KEEP_LINEAR;
        d.usage = RM_USAGE_DEPTH;
        RM_RESOURCE_V7Q* r = make(d);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                std::memset(const_cast<uint8_t*>(pixel(server, r, 0, x, y)), 0xEE, c.bytes);
        server->options.UseCPUClearViews = 1;
        RM_CLEAR_ARG_V7Q a = request(view(r, c.format), CIL2_RECT{1, 1, 3, 2});
        a.Flags = RM_CLEAR_DEPTH;
        a.Depth = c.depth;
        EXPECT_EQ(rmClearDepthStencilView_v7q(server, &a, nullptr), CORE_OK) << c.format;
        uint32_t in = 0, out = 0, untouched = 0;
        std::memcpy(&in, pixel(server, r, 0, 2, 1), c.bytes);
        std::memcpy(&out, pixel(server, r, 0, 3, 1), c.bytes);
        std::memset(&untouched, 0xEE, c.bytes);
        EXPECT_EQ(in, c.expected) << c.format;
        EXPECT_EQ(out, untouched) << c.format;
    }
}

TEST_F(ClearCpuTest, StencilFillKeepsTheBitsOutsideTheWriteMask) {
    ResourceDesc d;
    d.width = 8;
    d.height = 4;
    d.format = HSF_D24_UNORM_S8_UINT;
    d.flags = RM_FLAG_KEEP_LINEAR;
    d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_NE(r->ppStencilResource, nullptr);
    RM_RESOURCE_V7Q* st = *r->ppStencilResource;
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(st->BitCount, 8u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) *const_cast<uint8_t*>(pixel(server, st, 0, x, y)) = 0xA5;
    server->options.UseCPUClearViews = 1;
    RM_CLEAR_ARG_V7Q a = request(view(r, HSF_D24_UNORM_S8_UINT), CIL2_RECT{0, 0, 4, 4});
    a.Flags = RM_CLEAR_STENCIL;
    a.Stencil = 0x3C;
    a.StencilWriteMask = 0x0F;
    ASSERT_EQ(rmClearDepthStencilView_v7q(server, &a, nullptr), CORE_OK);
    EXPECT_EQ(*pixel(server, st, 0, 3, 3), 0xACu);  // high nibble kept, low nibble from the value
    EXPECT_EQ(*pixel(server, st, 0, 4, 3), 0xA5u);  // outside the rectangle
}

TEST_F(ClearCpuTest, BadRequestsAreRefused) {
    RM_CLEAR_ARG_V7Q a{};
    EXPECT_EQ(rmClearRenderTargetView_v7q(server, &a, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(rmClearDepthStencilView_v7q(server, nullptr, nullptr), CORE_ERR_FAILED);
    ResourceDesc d;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* r = make(d);
    a = request(view(r, HSF_R8G8B8A8_UNORM, 7), CIL2_RECT{0, 0, 1, 1});  // subresource past the end
    EXPECT_EQ(rmClearRenderTargetView_v7q(server, &a, nullptr), CORE_ERR_FAILED);
}

// Structured buffers are stored as rows, one element a row: every 4-byte
// word of the view's elements takes the value. A tiled one keeps 32 elements
// side by side, word by word.
TEST_F(ClearCpuTest, StructuredBufferElementsAreFilledWordByWord) {
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "32-element groups" : "rows");
        coretest::ResourceDesc d;
        d.dimension = RESOURCE_DIMENSION_BUFFER;
        d.width = 32 * 12;
        d.format = HSF_R32_UINT;
        d.flags = RM_FLAG_STRUCTURED;
        d.usage = RM_USAGE_SHADER_RESOURCE;
        d.stride = 10;  // rounded up to 12 bytes a row
        RM_RESOURCE_V7Q* r = make(d);
        ASSERT_FALSE(rmIsTiled(r));
        // A tiled structured buffer keeps the grouped layout; placed
        // CPU-visible and uncompressed, it is filled in place.
        if (grouped) {
            r->Flags |= RM_FLAG_TILED;
            r->MiscFlags |= RM_MISC_CPU_VISIBLE;
        }
        RM_VIEW_V7Q* v = view(r, HSF_R32_UINT);
        v->ViewDimension = RESOURCE_DIMENSION_BUFFER;
        v->FirstElement = 1;
        v->ElementCount = 2;
        RM_CLEAR_ARG_V7Q a = request(v, CIL2_RECT{0, 0, 1, 1});
        a.Flags = RM_CLEAR_BUFFER_1D;
        a.Value[0] = 0xA1B2C3D4;
        ASSERT_EQ(rmClearRenderTargetView_v7q(server, &a, nullptr), CORE_OK);
        const uint8_t* m = memoryOf(&r->pAllocation[0]);
        std::vector<uint32_t> set;
        for (uint32_t at = 0; at < 32 * 12; at += 4)
            if (word(m + at) == 0xA1B2C3D4) set.push_back(at);
        const std::vector<uint32_t> rows = {12, 16, 20, 24, 28, 32};  // elements 1 and 2
        // Element i, word j: (i mod 32) x 4 | (i / 32 x 12 + 4 j) x 32.
        const std::vector<uint32_t> groups = {4, 8, 132, 136, 260, 264};
        EXPECT_EQ(set, grouped ? groups : rows);
        if (grouped) r->Flags &= ~RM_FLAG_TILED;
    }
}

}  // namespace
