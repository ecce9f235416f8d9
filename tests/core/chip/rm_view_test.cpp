// Render-target, depth-stencil and shader-resource views: the descriptor
// words each view kind computes from resources made on the simulated GPU.
// Each view lives in a block of exactly the size a client allocates for its
// kind, so that a word written past it is caught.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;
using Words = std::vector<uint32_t>;

class RmViewTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }

    // A resource made as a client makes it. Compression format and slots
    // are then set by the test, so that the words do not depend on the
    // compression choice.
    RM_RESOURCE_V7Q* make(const ResourceDesc& d, void (*adjust)(RM_RESOURCE_V7Q*) = nullptr) {
        records_.push_back(std::make_unique<Record>(d));
        RM_RESOURCE_V7Q* r = records_.back()->r;
        if (adjust) adjust(r);
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        r->HwCompressFormat = 0;
        r->MiscFlags &= ~(RM_MISC_UAV_FF_CACHEABLE | RM_MISC_D_L2_CACHEABLE | RM_MISC_BIT40);
        return r;
    }

    // A view record in a block of the client's size.
    RM_VIEW_V7Q* view(uint32_t size, RM_RESOURCE_V7Q* r, uint32_t dim, Hw_Surf_Format format) {
        blocks_.emplace_back(size, 0xEE);
        auto* v = reinterpret_cast<RM_VIEW_V7Q*>(blocks_.back().data());
        v->ClientWord = 0;
        v->pResource = r;
        v->ViewDimension = dim;
        v->FirstSubresource = v->FirstDepthSlice = v->FirstElement = v->ElementCount = v->ViewFlags = 0;
        v->MipCount = v->ArrayCount = 1;
        v->TexCoordScale = 0;
        v->Format = format;
        v->FirstElementOffset = 0;
        return v;
    }

    Words rtv(RM_VIEW_V7Q* v) { return build(v, rmCreateRenderTargetView_v7q, RM_RTV_WORDS); }
    Words dsv(RM_VIEW_V7Q* v) { return build(v, rmCreateDepthStencilView_v7q, RM_DSV_WORDS); }
    Words srv(RM_VIEW_V7Q* v) { return build(v, rmCreateShaderResourceView_v7q, RM_SRV_WORDS); }

    Words build(RM_VIEW_V7Q* v, CORE_STATUS (*fn)(CIL2Server_v7q*, RM_CREATEVIEW_ARG_V7Q*), uint32_t n) {
        RM_CREATEVIEW_ARG_V7Q arg{v, 0, 0};
        EXPECT_EQ(fn(server, &arg), CORE_OK);
        return Words(v->Descriptor, v->Descriptor + n);
    }

    static uint32_t addr(const RM_RESOURCE_V7Q* r, uint32_t allocation = 0, uint32_t bytes = 0) {
        return uint32_t((r->pAllocation[allocation].desc.gpuAddress + bytes) >> 8);
    }

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<std::vector<uint8_t>> blocks_;
};

ResourceDesc desc(uint32_t dim, uint32_t w, uint32_t h, Hw_Surf_Format f, uint64_t usage) {
    ResourceDesc d;
    d.dimension = dim;
    d.width = w;
    d.height = h;
    d.format = f;
    d.usage = usage;
    return d;
}

// ---------------------------------------------------------------------------
// Render-target views.

TEST_F(RmViewTest, RenderTargetOfOneLevelAndSliceOfA2DArray) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D_ARRAY, 64, 32, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET);
    d.mips = 5;
    d.array = 4;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_TRUE(rmIsTiled(r));
    r->HwCompressFormat = 5;
    r->pAllocation[0].BLSlotIndex = 0x45;
    r->MiscFlags |= RM_MISC_UAV_FF_CACHEABLE;
    RM_VIEW_V7Q* v = view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_2D_ARRAY, HSF_R8G8B8A8_UNORM);
    v->FirstSubresource = 3 * 5 + 2;  // slice 3, level 2
    EXPECT_EQ(rtv(v), (Words{
                          0,  // single sample, plain channels
                          0,
                          addr(r),
                          0,                      // address
                          4 | 2 << 12 | 5 << 16,  // array size, level, compression
                          0x403FFFFF,
                          0,            // fixed fields
                          1 | 3 << 12,  // one slice from slice 3
                          0,
                          86 | 0x45 << 9,  // format, compression slot
                          0,
                          64 | 32 << 15,  // width, height
                          0,
                          1u << 1 | 1u << 19 | 6u << 20 | 1u << 29,  // tiled, mipmapped, 2D array, FF cacheable
                          0x60F80002,
                          0,
                          0,
                          0,
                          0,
                          0,
                      }));
}

struct BufferRtCase {
    uint32_t firstElement;
    uint32_t offset;  // FirstElementOffset
    uint32_t width;   // width field
};

class RmViewBufferRtTest : public RmViewTest, public ::testing::WithParamInterface<BufferRtCase> {};

// An element off a 256-byte boundary is reached from the rounded-down
// address, so the width counts the elements before it as well.
TEST_P(RmViewBufferRtTest, AddressAndWidthFollowTheFirstElement) {
    const BufferRtCase& c = GetParam();
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_FLOAT, RM_USAGE_RENDER_TARGET));
    RM_VIEW_V7Q* v = view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_BUFFER, HSF_R32_FLOAT);
    v->FirstElement = c.firstElement;
    v->ElementCount = 16;
    const Words w = rtv(v);
    EXPECT_EQ(v->FirstElementOffset, c.offset);
    EXPECT_EQ(w[2], addr(r, 0, c.offset));
    EXPECT_EQ(w[11], c.width | 1u << 15);
    EXPECT_EQ(w[13] >> 20 & 0xF, 0u);  // buffer
}

INSTANTIATE_TEST_SUITE_P(Elements, RmViewBufferRtTest,
                         ::testing::Values(BufferRtCase{10, 40, 26}, BufferRtCase{64, 256, 16},
                                           BufferRtCase{100, 400, 116}));

TEST_F(RmViewTest, RenderTargetWordZeroMarksSamplesAndPackedChannels) {
    ResourceDesc packed = desc(RESOURCE_DIMENSION_2D, 32, 32, HSF_R10G10B10A2_UNORM, RM_USAGE_RENDER_TARGET);
    ResourceDesc msaa = desc(RESOURCE_DIMENSION_2D, 32, 32, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET);
    msaa.samples = 4;
    EXPECT_EQ(rtv(view(RM_RTV_SIZE, make(packed), RESOURCE_DIMENSION_2D, HSF_R10G10B10A2_UNORM))[0], 2u);
    EXPECT_EQ(rtv(view(RM_RTV_SIZE, make(msaa), RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM))[0], 1u);
}

TEST_F(RmViewTest, RenderTargetOfAVolumeStartsAtItsDepthSlice) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_3D, 32, 32, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET);
    d.depth = 8;
    RM_RESOURCE_V7Q* r = make(d);
    RM_VIEW_V7Q* v = view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_3D, HSF_R8G8B8A8_UNORM);
    v->FirstDepthSlice = 5;
    v->ArrayCount = 2;
    const Words w = rtv(v);
    EXPECT_EQ(w[4], 8u);             // depth, level 0
    EXPECT_EQ(w[7], 2u | 5u << 12);  // two slices from depth slice 5
    EXPECT_EQ(w[13] >> 20 & 0xF, 3u);
}

// Resources with one allocation per subresource: the view addresses its
// subresource's own allocation, which starts at its slice.
TEST_F(RmViewTest, RenderTargetOfAPerSubresourceAllocation) {
    ResourceDesc d =
        desc(RESOURCE_DIMENSION_2D_ARRAY, 64, 64, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET | RM_USAGE_SHARED_LAYOUT);
    d.array = 4;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_EQ(r->AllocationCount, 4u);
    r->pAllocation[2].BLSlotIndex = 7;
    RM_VIEW_V7Q* v = view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_2D_ARRAY, HSF_R8G8B8A8_UNORM);
    v->FirstSubresource = 2;
    const Words w = rtv(v);
    EXPECT_NE(addr(r, 2), addr(r, 0));
    EXPECT_EQ(w[2], addr(r, 2));
    EXPECT_EQ(w[7], 1u);
    EXPECT_EQ(w[9], 86u | 7u << 9);
}

// Without video use an NV12 surface is drawn as one plane of luma rows
// followed by the chroma rows.
TEST_F(RmViewTest, RenderTargetOfNv12WithoutVideoUseCoversBothPlanes) {
    const uint32_t chip = server->pHWMInfo->chipId;
    server->pHWMInfo->chipId = 9;
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, 100, 60, HSF_NV12, RM_USAGE_RENDER_TARGET));
    const Words w = rtv(view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_NV12));
    server->pHWMInfo->chipId = chip;
    ASSERT_NE(r->Pitch0InPixels, r->Width);
    EXPECT_EQ(w[11], (r->Pitch0InPixels & 0x7FFF) | (r->AlignedHeight0 * 3 / 2) << 15);
}

// A linear render target is addressed by the width its size word gives, so
// rows padded to a 256-byte pitch past their pixels give the pitch; rows
// that fill their pitch, and tiled targets, give the width.
TEST_F(RmViewTest, LinearRenderTargetSizeCoversItsPaddedRows) {
    struct Case {
        uint32_t width;
        uint64_t usage;
        uint32_t sizeWidth;
    };
    const uint64_t linear = RM_USAGE_RENDER_TARGET | RM_USAGE_PREFER_LINEAR;
    for (const Case& c : {Case{100, linear, 128}, Case{801, linear, 832}, Case{64, linear, 64}, Case{128, linear, 128},
                          Case{100, uint64_t(RM_USAGE_RENDER_TARGET), 100}}) {
        SCOPED_TRACE(c.width);
        RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, c.width, 40, HSF_R8G8B8A8_UNORM, c.usage));
        ASSERT_EQ(rmIsTiled(r), !(c.usage & RM_USAGE_PREFER_LINEAR));
        const Words w = rtv(view(RM_RTV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM));
        EXPECT_EQ(w[11], c.sizeWidth | 40u << 15);
    }
}

// ---------------------------------------------------------------------------
// Bad descriptions.

using ViewFn = CORE_STATUS (*)(CIL2Server_v7q*, RM_CREATEVIEW_ARG_V7Q*);

TEST_F(RmViewTest, DescriptionsThatNameNoPartOfTheResourceAreRefused) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D_ARRAY, 16, 16, HSF_R8G8B8A8_UNORM,
                          RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE);
    d.array = 2;
    RM_RESOURCE_V7Q* r = make(d);
    const ViewFn fns[] = {rmCreateRenderTargetView_v7q, rmCreateDepthStencilView_v7q, rmCreateShaderResourceView_v7q,
                          rmCreateUnorderedAccessView_v7q};
    struct Case {
        const char* what;
        void (*spoil)(RM_VIEW_V7Q*);
    } cases[] = {
        {"no resource", [](RM_VIEW_V7Q* v) { v->pResource = nullptr; }},
        {"subresource past the end", [](RM_VIEW_V7Q* v) { v->FirstSubresource = 2; }},
        {"dimension 0", [](RM_VIEW_V7Q* v) { v->ViewDimension = 0; }},
        {"dimension 9", [](RM_VIEW_V7Q* v) { v->ViewDimension = 9; }},
        {"format past the table", [](RM_VIEW_V7Q* v) { v->Format = Hw_Surf_Format(HSF_FORMAT_COUNT); }},
    };
    for (ViewFn fn : fns) {
        for (const Case& c : cases) {
            RM_VIEW_V7Q* v = view(RM_UAV_WITH_COUNTER_SIZE, r, RESOURCE_DIMENSION_2D_ARRAY, HSF_R8G8B8A8_UNORM);
            c.spoil(v);
            RM_CREATEVIEW_ARG_V7Q arg{v, 0, 0};
            EXPECT_EQ(fn(server, &arg), CORE_ERR_FAILED) << c.what;
        }
        RM_CREATEVIEW_ARG_V7Q none{nullptr, 0, 0};
        EXPECT_EQ(fn(server, &none), CORE_ERR_FAILED);
        EXPECT_EQ(fn(server, nullptr), CORE_ERR_FAILED);
        RM_CREATEVIEW_ARG_V7Q good{view(RM_UAV_WITH_COUNTER_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM), 0, 0};
        EXPECT_EQ(fn(nullptr, &good), CORE_ERR_FAILED);
    }
}

// ---------------------------------------------------------------------------
// Depth-stencil views.

constexpr uint32_t kDsHeaders[] = {0x43002602, 0x43001E02, 0x43012A02, 0x43002001, 0x43001801};

TEST_F(RmViewTest, DepthStencilWithASeparateStencilPlaneFillsBothAddresses) {
    RM_RESOURCE_V7Q* r =
        make(desc(RESOURCE_DIMENSION_2D, 64, 64, HSF_D32_FLOAT_S8X24_UINT, RM_USAGE_DEPTH | RM_USAGE_STENCIL));
    ASSERT_NE(r->ppStencilResource, nullptr);
    RM_RESOURCE_V7Q* s = *r->ppStencilResource;
    ASSERT_NE(s, nullptr);
    r->HwCompressFormat = 18;
    s->HwCompressFormat = 0;
    r->pAllocation[0].BLSlotIndex = 0x111;
    s->pAllocation[0].BLSlotIndex = 0x222;
    const Words w = dsv(view(RM_DSV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_D32_FLOAT_S8X24_UINT));
    EXPECT_EQ(w, (Words{
                     0,          19,                      // single sample; 19 words follow
                     0x43002602, 1 | 18 << 12 | 2 << 18,  // slices, depth compression, 32-bit float depth
                     0xCFFFFFFF,                          // mask: depth and stencil fields
                     0x43001E02, 0x111 << 5 | 2 << 23,    // level 0, depth slot, 2D
                     0x07FFFFFF, 0x43012A02,
                     0,          0,
                     0x43002001, 64 | 64 << 15,
                     0x43002801, addr(r),  // depth address
                     0x43002C01, addr(s),  // stencil address
                     0x43001801, 1,        // one slice from slice 0
                     0x43003001, 0x222,    // stencil slot
                     0,
                 }));
}

TEST_F(RmViewTest, DepthStencilOfAResourceWithNeitherPartWritesOnlyTheHeaders) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D, 16, 16, HSF_R8G8B8A8_UNORM, RM_USAGE_RENDER_TARGET);
    d.samples = 4;
    const Words w = dsv(view(RM_DSV_SIZE, make(d), RESOURCE_DIMENSION_2D, HSF_D32_FLOAT));
    Words expected(RM_DSV_WORDS, 0);
    expected[0] = 1;
    expected[1] = 19;
    expected[2] = kDsHeaders[0];
    expected[5] = kDsHeaders[1];
    expected[8] = kDsHeaders[2];
    expected[11] = kDsHeaders[3];
    expected[17] = kDsHeaders[4];
    EXPECT_EQ(w, expected);
}

TEST_F(RmViewTest, PackedDepthStencilIsBothParts) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, 32, 16, HSF_D24_UNORM_S8_UINT,
                                   RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS));
    r->pAllocation[0].BLSlotIndex = 3;
    const Words w = dsv(view(RM_DSV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_D24_UNORM_S8_UINT));
    EXPECT_EQ(w[3], 1u | 1u << 18);  // 24-bit depth
    EXPECT_EQ(w[12], 32u | 16u << 15);
    EXPECT_EQ(w[14], addr(r));
    EXPECT_EQ(w[16], addr(r));
    EXPECT_EQ(w[20], 3u);
}

TEST_F(RmViewTest, DepthOnlyMultisampledAndCompressed) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D, 64, 64, HSF_D32_FLOAT, RM_USAGE_DEPTH);
    d.samples = 4;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_EQ(r->ppStencilResource == nullptr || *r->ppStencilResource == nullptr, true);
    r->HwCompressFormat = 24;
    r->MiscFlags |= RM_MISC_BIT40;
    const Words w = dsv(view(RM_DSV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_D32_FLOAT));
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[3], 1u | 24u << 12 | 2u << 18 | 1u << 21 | 1u << 30);
    EXPECT_EQ(w[4], 0x403FFFFFu);
    EXPECT_EQ(w[13], 0x43002801u);
    EXPECT_EQ(w[15], 0u);
    EXPECT_EQ(w[16], 0u);
    EXPECT_EQ(w[19], 0u);
    EXPECT_EQ(w[20], 0u);
}

TEST_F(RmViewTest, DepthStencilOfALevelAndSliceOfAnArray) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D_ARRAY, 64, 64, HSF_D32_FLOAT, RM_USAGE_DEPTH);
    d.mips = 3;
    d.array = 2;
    RM_RESOURCE_V7Q* r = make(d);
    RM_VIEW_V7Q* v = view(RM_DSV_SIZE, r, RESOURCE_DIMENSION_2D_ARRAY, HSF_D32_FLOAT);
    v->FirstSubresource = 1 * 3 + 2;
    const Words w = dsv(v);
    EXPECT_EQ(w[3] & 0xFFF, 2u);
    EXPECT_EQ(w[6] & 0x1F, 1u | 2u << 1);  // mipmapped, level 2
    EXPECT_EQ(w[6] >> 23, 6u);
    EXPECT_EQ(w[18], 1u | 1u << 12);
}

// ---------------------------------------------------------------------------
// Shader-resource views.

TEST_F(RmViewTest, ShaderResourceOverTwoCubesOfACubeArray) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_CUBE_ARRAY, 16, 16, HSF_R8G8B8A8_UNORM, RM_USAGE_SHADER_RESOURCE);
    d.array = 12;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_TRUE(rmIsTiled(r));
    r->HwCompressFormat = 3;
    r->pAllocation[0].BLSlotIndex = 9;
    RM_VIEW_V7Q* v = view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_CUBE, HSF_R8G8B8A8_UNORM);
    v->FirstSubresource = 6;
    v->ArrayCount = 2;
    EXPECT_EQ(srv(v), (Words{
                          10,
                          32,
                          addr(r),  // cube array, 32 bits per pixel
                          16 | 16 << 15,
                          2 | 86 << 12 | 7 << 24,     // two cubes, format, cube-array code
                          1 << 10 | 2 << 21,          // cubes 1 to 2, level 0
                          9,                          // slot
                          0x688 | 3 << 12 | 1 << 19,  // identity selection, compression
                          0,
                          0,
                          0,
                          0,
                      }));
}

// Cubes over the layers of an array that do not come in whole cubes: the
// first slice counts whole cubes, the selection word the layer the view
// starts at within its first cube and the layers the last cube lacks.
TEST_F(RmViewTest, CubesOverArrayLayersCarryTheirOffsetWithinACube) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D_ARRAY, 16, 16, HSF_R8G8B8A8_UNORM, RM_USAGE_SHADER_RESOURCE);
    d.array = 16;
    RM_RESOURCE_V7Q* r = make(d);
    struct Case {
        uint32_t dimension, firstLayer, count;
        uint32_t type, firstSlice, within;
    } const cases[] = {
        {RESOURCE_DIMENSION_CUBE_ARRAY, 3, 12, 10, 0, 3},  // cubes at layers 3 and 9
        {RESOURCE_DIMENSION_CUBE_ARRAY, 6, 6, 10, 1, 0},   // a whole cube in
        {RESOURCE_DIMENSION_CUBE, 5, 1, 6, 5, 0},          // a cube counts its first slice in layers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLayer);
        RM_VIEW_V7Q* v = view(RM_SRV_SIZE, r, c.dimension, HSF_R8G8B8A8_UNORM);
        v->FirstSubresource = c.firstLayer;
        v->ArrayCount = c.count;
        const Words w = srv(v);
        EXPECT_EQ(w[0], c.type);
        EXPECT_EQ(w[4] & 0xFFF, 3u);  // 16 layers reach into a third cube
        EXPECT_EQ(w[5] >> 10 & 0x7FF, c.firstSlice);
        EXPECT_EQ(w[7] >> 20 & 7, c.within);
        EXPECT_EQ(w[7] >> 23 & 7, 2u);  // which lacks two layers
    }
}

TEST_F(RmViewTest, BufferElementCountSpansTheWidthAndHeightFields) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 40005 * 4, 1, HSF_R32_FLOAT, RM_USAGE_SHADER_RESOURCE));
    RM_VIEW_V7Q* v = view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_BUFFER, HSF_R32_FLOAT);
    v->FirstElement = 5;
    v->ElementCount = 40000;
    Words w = srv(v);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[3], (40005u & 0x7FFF) | 1u << 15);
    EXPECT_EQ(w[4], 121u << 12);
    EXPECT_EQ(w[5], 5u);  // the first element on GL servers
    // OpenCL servers keep the level and slice fields.
    server->subKind = CIL2_SUBKIND_OPENCL;
    v->ArrayCount = 2;
    w = srv(v);
    server->subKind = CIL2_SUBKIND_GL;
    EXPECT_EQ(w[5], 1u << 21);
}

TEST_F(RmViewTest, ShaderResourceLevelRangeAndLinearity) {
    ResourceDesc tiled = desc(RESOURCE_DIMENSION_2D, 256, 128, HSF_R8G8B8A8_UNORM, RM_USAGE_SHADER_RESOURCE);
    tiled.mips = 4;
    RM_RESOURCE_V7Q* t = make(tiled);
    ASSERT_TRUE(rmIsTiled(t));
    RM_VIEW_V7Q* v = view(RM_SRV_SIZE, t, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM);
    v->FirstSubresource = 1;
    v->MipCount = 2;
    EXPECT_EQ(srv(v)[5], 1u | 1u << 2 | 2u << 6);  // mipmapped, levels 1 to 2

    ResourceDesc linear = desc(RESOURCE_DIMENSION_2D, 256, 128, HSF_R8G8B8A8_UNORM, RM_USAGE_SHADER_RESOURCE);
    linear.flags = RM_FLAG_KEEP_LINEAR;
    RM_RESOURCE_V7Q* l = make(linear);
    ASSERT_FALSE(rmIsTiled(l));
    EXPECT_EQ(srv(view(RM_SRV_SIZE, l, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM))[5], 1u << 1);
}

TEST_F(RmViewTest, TypelessAnd3dcFormatsAreSampledAsTheirStandIns) {
    RM_RESOURCE_V7Q* r32 = make(desc(RESOURCE_DIMENSION_2D, 16, 16, HSF_R32_TYPELESS, RM_USAGE_SHADER_RESOURCE));
    const Words a = srv(view(RM_SRV_SIZE, r32, RESOURCE_DIMENSION_2D, HSF_R32_TYPELESS));
    EXPECT_EQ(a[4] >> 12 & 0x1FF, uint32_t(HSF_R32_UINT));
    EXPECT_EQ(a[7] & 0xFFF, 0x688u);

    // Block formats give their size in pixels.
    RM_RESOURCE_V7Q* bc = make(desc(RESOURCE_DIMENSION_2D, 64, 32, HSF_3DC_UNORM, RM_USAGE_SHADER_RESOURCE));
    const Words b = srv(view(RM_SRV_SIZE, bc, RESOURCE_DIMENSION_2D, HSF_3DC_UNORM));
    EXPECT_EQ(b[3], 64u | 32u << 15);
    EXPECT_EQ(b[4] >> 12 & 0x1FF, uint32_t(HSF_BC5_UNORM));
    EXPECT_EQ(b[7] & 0xFFF, 1u | 0u << 3 | 5u << 6 | 5u << 9);
}

TEST_F(RmViewTest, BorderTexelsAreLeftOutOfTheSize) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, 66, 34, HSF_R8G8B8A8_UNORM, RM_USAGE_SHADER_RESOURCE),
                              [](RM_RESOURCE_V7Q* res) { res->bBorder = 1; });
    const Words w = srv(view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM));
    EXPECT_EQ(w[3], 64u | 32u << 15);
    EXPECT_EQ(w[6] >> 31, 1u);
}

TEST_F(RmViewTest, RawAndStructuredBuffers) {
    ResourceDesc raw = desc(RESOURCE_DIMENSION_BUFFER, 1024, 1, HSF_R32_UINT, RM_USAGE_SHADER_RESOURCE);
    raw.flags = RM_FLAG_RAW_VIEW;
    RM_VIEW_V7Q* rv = view(RM_SRV_SIZE, make(raw), RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT);
    rv->ViewFlags = RM_VIEW_FLAG_RAW;
    Words w = srv(rv);
    EXPECT_EQ(w[0], 12u);
    EXPECT_EQ(w[4] >> 24, 8u);

    ResourceDesc structured = desc(RESOURCE_DIMENSION_BUFFER, 1024, 1, HSF_R32_UINT, RM_USAGE_SHADER_RESOURCE);
    structured.flags = RM_FLAG_STRUCTURED;
    structured.stride = 16;
    RM_RESOURCE_V7Q* s = make(structured);
    s->pAllocation[0].BLSlotIndex = 1;
    w = srv(view(RM_SRV_SIZE, s, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT));
    EXPECT_EQ(w[0], 13u);
    EXPECT_EQ(w[4] >> 24, 9u);
    EXPECT_EQ(w[6], 1u | 16u << 18);
}

struct SrvKindCase {
    const char* name;
    uint32_t resourceDim;
    uint32_t array;
    uint32_t samples;
    uint32_t viewDim;
    uint32_t arrayCount;
    uint32_t type;
    uint32_t code;
    uint32_t height;  // height field
};

class RmViewSrvKindTest : public RmViewTest, public ::testing::WithParamInterface<SrvKindCase> {};

// The texture type and dimension code follow the view's slice count.
TEST_P(RmViewSrvKindTest, TypeAndCodeFollowTheSliceCount) {
    const SrvKindCase& c = GetParam();
    ResourceDesc d = desc(c.resourceDim, 32, c.resourceDim == RESOURCE_DIMENSION_1D_ARRAY ? 1 : 16, HSF_R8G8B8A8_UNORM,
                          RM_USAGE_SHADER_RESOURCE | (c.samples ? uint64_t(RM_USAGE_RENDER_TARGET) : 0));
    d.array = c.array;
    d.samples = c.samples;
    RM_RESOURCE_V7Q* r = make(d);
    RM_VIEW_V7Q* v = view(RM_SRV_SIZE, r, c.viewDim, HSF_R8G8B8A8_UNORM);
    v->ArrayCount = c.arrayCount;
    const Words w = srv(v);
    EXPECT_EQ(w[0], c.type);
    EXPECT_EQ(w[4] >> 24, c.code);
    EXPECT_EQ(w[4] >> 21 & 7, uint32_t(r->MsaaMode));
    EXPECT_EQ(w[3] >> 15, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RmViewSrvKindTest,
    ::testing::Values(SrvKindCase{"OneD", RESOURCE_DIMENSION_1D_ARRAY, 3, 0, RESOURCE_DIMENSION_1D, 1, 2, 1, 1},
                      SrvKindCase{"OneDArray", RESOURCE_DIMENSION_1D_ARRAY, 3, 0, RESOURCE_DIMENSION_1D, 3, 7, 5, 1},
                      SrvKindCase{"TwoD", RESOURCE_DIMENSION_2D, 1, 0, RESOURCE_DIMENSION_2D, 1, 3, 2, 16},
                      SrvKindCase{"TwoDArray", RESOURCE_DIMENSION_2D_ARRAY, 2, 0, RESOURCE_DIMENSION_2D, 2, 8, 6, 16},
                      SrvKindCase{"TwoDMs", RESOURCE_DIMENSION_2D, 1, 4, RESOURCE_DIMENSION_2D, 1, 4, 2, 16},
                      SrvKindCase{"TwoDArrayMs", RESOURCE_DIMENSION_2D_ARRAY, 2, 4, RESOURCE_DIMENSION_2D_ARRAY, 2, 9,
                                  6, 16},
                      SrvKindCase{"Cube", RESOURCE_DIMENSION_CUBE, 6, 0, RESOURCE_DIMENSION_CUBE, 1, 6, 4, 16}),
    [](const ::testing::TestParamInfo<SrvKindCase>& info) { return std::string(info.param.name); });

// A tiled NV12 video surface is sampled plane by plane; its rows come 16 at
// a time, so the sampled height is rounded up and the coordinates scaled.
TEST_F(RmViewTest, PlanesOfATiledNv12VideoSurface) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D, 64, 60, HSF_NV12, RM_USAGE_SHADER_RESOURCE);
    d.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_TRUE(rmIsTiled(r));
    ASSERT_EQ(r->Height, 60u);

    RM_VIEW_V7Q* luma = view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8_UNORM);
    Words w = srv(luma);
    EXPECT_FLOAT_EQ(luma->TexCoordScale, 64.0f / 60.0f);
    EXPECT_EQ(w[3], r->Width | 64u << 15);
    EXPECT_EQ(w[4] >> 12 & 0x1FF, uint32_t(HSF_NV12));
    EXPECT_EQ(w[5] >> 10, 0u);

    RM_VIEW_V7Q* chroma = view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8G8_UNORM);
    w = srv(chroma);
    EXPECT_FLOAT_EQ(chroma->TexCoordScale, 64.0f / 60.0f);
    EXPECT_EQ(w[3], r->Width / 2 | 32u << 15);  // half of 60 rows, rounded up to 16
    EXPECT_EQ(w[4] >> 12 & 0x1FF, uint32_t(HSF_R8G8_UNORM));
}

TEST_F(RmViewTest, Nv12WithoutVideoUseIsSampledAsOneSurface) {
    const uint32_t chip = server->pHWMInfo->chipId;
    server->pHWMInfo->chipId = 9;
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, 100, 60, HSF_NV12, RM_USAGE_SHADER_RESOURCE));
    const Words w = srv(view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8_UNORM));
    server->pHWMInfo->chipId = chip;
    EXPECT_EQ(w[3], (r->Pitch0InPixels & 0x7FFF) | (r->AlignedHeight0 * 3 / 2) << 15);
}

TEST_F(RmViewTest, YuyvSeenAs32BitPixelsIsHalfAsWide) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_2D, 64, 32, HSF_YUYV, RM_USAGE_SHADER_RESOURCE));
    EXPECT_EQ(srv(view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_R8G8B8A8_UNORM))[3], 32u | 32u << 15);
    EXPECT_EQ(srv(view(RM_SRV_SIZE, r, RESOURCE_DIMENSION_2D, HSF_YUYV))[3], 64u | 32u << 15);
}

TEST_F(RmViewTest, Nv12SplitUseIsAPlaneOfATiledSurface) {
    ResourceDesc tiled = desc(RESOURCE_DIMENSION_2D, 64, 64, HSF_NV12, RM_USAGE_SHADER_RESOURCE);
    tiled.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
    RM_RESOURCE_V7Q* t = make(tiled);
    ResourceDesc linear = desc(RESOURCE_DIMENSION_2D, 64, 64, HSF_NV12, RM_USAGE_SHADER_RESOURCE);
    linear.flags = RM_FLAG_KEEP_LINEAR;
    RM_RESOURCE_V7Q* l = make(linear);
    RM_RESOURCE_V7Q* other = make(desc(RESOURCE_DIMENSION_2D, 64, 64, HSF_R8_UNORM, RM_USAGE_SHADER_RESOURCE));
    ASSERT_TRUE(rmIsTiled(t));
    ASSERT_FALSE(rmIsTiled(l));
    EXPECT_EQ(rmiIsNv12SplitUse(nullptr), 0u);
    EXPECT_EQ(rmiIsNv12SplitUse(view(RM_SRV_SIZE, t, RESOURCE_DIMENSION_2D, HSF_R8_UNORM)), 1u);
    EXPECT_EQ(rmiIsNv12SplitUse(view(RM_SRV_SIZE, t, RESOURCE_DIMENSION_2D, HSF_R8G8_UNORM)), 1u);
    EXPECT_EQ(rmiIsNv12SplitUse(view(RM_SRV_SIZE, t, RESOURCE_DIMENSION_2D, HSF_R16_UNORM)), 0u);
    EXPECT_EQ(rmiIsNv12SplitUse(view(RM_SRV_SIZE, l, RESOURCE_DIMENSION_2D, HSF_R8_UNORM)), 0u);
    EXPECT_EQ(rmiIsNv12SplitUse(view(RM_SRV_SIZE, other, RESOURCE_DIMENSION_2D, HSF_R8_UNORM)), 0u);
}

}  // namespace
