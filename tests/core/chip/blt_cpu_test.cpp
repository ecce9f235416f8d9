// The CPU copy engines through their locks, on resources whose memory is
// the client's (system memory the CPU reaches directly).
#include <gtest/gtest.h>

#include <cstring>

#include "core/chip/blt_cpu.h"
#include "core/chip/rm_blt.h"
#include "tests/core/chip/blt_test_fixture.h"

using namespace blttest;
using coretest::ResourceDesc;

namespace {

class BltCpuEngine : public ::testing::Test {
protected:
    std::unique_ptr<HostResource> make(ResourceDesc spec) {
        spec.pool = RM_POOL_SYSTEM;
        auto h = std::make_unique<HostResource>(server.get(), spec);
        EXPECT_EQ(h->status, CORE_OK);
        if (h->status == CORE_OK) h->asClientMemory();
        return h;
    }
    RMARG_BLT_V7Q request(HostResource& s, HostResource& d, CIL2_BOX sb, CIL2_BOX db) {
        RMARG_BLT_V7Q a{};
        a.pSrc = s.r;
        a.pDst = d.r;
        a.subresourceCount = 1;
        a.srcBox = sb;
        a.dstBox = db;
        return a;
    }
    uint8_t* pixel(HostResource& h, uint32_t x, uint32_t y, uint32_t sub = 0) {
        const RM_SUBRESOURCEINFO_V7Q& s = h.sub(sub);
        return h.slice(sub) + rmiCalcAddrOffset_v7q(server.get(), h.r, &s, s.pSliceInfo, h.r->BitCount, x, y, 0);
    }

    std::unique_ptr<CIL2Server_v7q> server = bareServer();
};

ResourceDesc surface(Hw_Surf_Format f, uint32_t w, uint32_t h, bool tiled) {
    ResourceDesc s;
    s.format = f;
    s.width = w;
    s.height = h;
    s.tiled(tiled);
    return s;
}

TEST_F(BltCpuEngine, FormatRulesOfACopy) {
    struct Case {
        Hw_Surf_Format dst;
        uint8_t copyMode;
        CORE_STATUS expected;
    } cases[] = {
        {HSF_B8G8R8X8_UNORM, 0, CORE_OK},                              // the same layout without alpha
        {HSF_R8G8B8A8_UNORM, 0, CORE_ERR_FAILED},                      // other channel order
        {HSF_R8G8B8A8_UNORM, RM_BLT_COPY_ALLOW_REINTERPRET, CORE_OK},  // raw reinterpretation asked for
    };
    for (const Case& c : cases) {
        auto s = make(surface(HSF_B8G8R8A8_UNORM, 8, 8, false));
        auto d = make(surface(c.dst, 8, 8, false));
        s->fillRandom(5);
        RMARG_BLT_V7Q a = request(*s, *d, {0, 0, 8, 8, 0, 1}, {0, 0, 8, 8, 0, 1});
        a.copyMode = c.copyMode;
        EXPECT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), c.expected) << c.dst;
        if (c.expected == CORE_OK)
            EXPECT_EQ(std::memcmp(pixel(*s, 7, 7), pixel(*d, 7, 7), 4), 0);
        else
            EXPECT_EQ(*reinterpret_cast<uint32_t*>(pixel(*d, 7, 7)), 0u) << "nothing copied";
    }
}

TEST_F(BltCpuEngine, MismatchedOrOutsideBoxesAreRefusedBeforeAnyCopy) {
    auto s = make(surface(HSF_R8G8B8A8_UNORM, 8, 8, false));
    auto d = make(surface(HSF_R8G8B8A8_UNORM, 8, 8, true));
    s->fillRandom(1);
    const CIL2_BOX boxes[][2] = {
        {{0, 0, 4, 4, 0, 1}, {0, 0, 5, 4, 0, 1}},   // widths differ
        {{0, 0, 4, 4, 0, 1}, {0, 0, 4, 3, 0, 1}},   // row counts differ
        {{6, 0, 10, 4, 0, 1}, {0, 0, 4, 4, 0, 1}},  // source past its right edge
        {{0, 0, 4, 4, 0, 1}, {0, 6, 4, 10, 0, 1}},  // destination past its bottom
        {{-1, 0, 3, 4, 0, 1}, {0, 0, 4, 4, 0, 1}},  // negative left
    };
    for (const auto& b : boxes) {
        RMARG_BLT_V7Q a = request(*s, *d, b[0], b[1]);
        EXPECT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_ERR_FAILED);
    }
    for (uint8_t byte : d->memory) ASSERT_EQ(byte, 0);
}

TEST_F(BltCpuEngine, FlippedDestinationGetsTheRowsReversed) {
    for (bool tiled : {false, true}) {
        auto s = make(surface(HSF_R8G8B8A8_UNORM, 16, 8, false));
        auto d = make(surface(HSF_R8G8B8A8_UNORM, 16, 8, tiled));
        s->fillRandom(9);
        RMARG_BLT_V7Q a = request(*s, *d, {0, 0, 16, 8, 0, 1}, {0, 8, 16, 0, 0, 1});
        ASSERT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(std::memcmp(pixel(*s, x, y), pixel(*d, x, 7 - y), 4), 0) << tiled << " " << x << "," << y;
    }
}

TEST_F(BltCpuEngine, ForcedAlphaSetsTheTopByteOnly) {
    auto s = make(surface(HSF_R8G8B8A8_UNORM, 5, 3, true));
    auto d = make(surface(HSF_R8G8B8A8_UNORM, 5, 3, false));
    s->fillRandom(4);
    RMARG_BLT_V7Q a = request(*s, *d, {0, 0, 5, 3, 0, 1}, {0, 0, 5, 3, 0, 1});
    a.sampleFlags = RM_BLT_SAMPLE_FORCE_ALPHA;
    ASSERT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(std::memcmp(pixel(*s, x, y), pixel(*d, x, y), 3), 0);
            EXPECT_EQ(pixel(*d, x, y)[3], 0xFF);
        }
}

TEST_F(BltCpuEngine, StencilPlaneIntoPackedDepthStencilWritesOnlyItsByte) {
    ResourceDesc st = surface(HSF_R8_UINT, 8, 4, false);
    st.usage = RM_USAGE_STENCIL;
    ResourceDesc ds = surface(HSF_D24_UNORM_S8_UINT, 8, 4, false);
    ds.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS;
    auto s = make(st);
    auto d = make(ds);
    s->fillRandom(2);
    d->fillRandom(3);
    const std::vector<uint8_t> before = d->memory;
    RMARG_BLT_V7Q a = request(*s, *d, {0, 0, 8, 4, 0, 1}, {0, 0, 8, 4, 0, 1});
    a.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    ASSERT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* p = pixel(*d, x, y);
            const size_t at = size_t(p - d->memory.data());
            EXPECT_EQ(std::memcmp(p, before.data() + at, 3), 0) << "depth bytes untouched";
            EXPECT_EQ(p[3], *pixel(*s, x, y)) << "stencil in byte 3";
        }
}

TEST_F(BltCpuEngine, OddLeftEdgeBetweenTiledSurfacesGoesPixelByPixel) {
    auto s = make(surface(HSF_R16_UINT, 40, 20, true));
    auto d = make(surface(HSF_R16_UINT, 40, 20, true));
    s->fillRandom(11);
    RMARG_BLT_V7Q a = request(*s, *d, {3, 1, 26, 18, 0, 1}, {7, 2, 30, 19, 0, 1});
    ASSERT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    for (uint32_t y = 0; y < 17; ++y)
        for (uint32_t x = 0; x < 23; ++x)
            ASSERT_EQ(std::memcmp(pixel(*s, 3 + x, 1 + y), pixel(*d, 7 + x, 2 + y), 2), 0) << x << "," << y;
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(pixel(*d, 6, 2)), 0) << "left of the box untouched";
}

TEST_F(BltCpuEngine, WholeLevelBetweenLinearTwinsIsOneCopy) {
    auto s = make(surface(HSF_R8G8B8A8_UNORM, 33, 9, false));
    auto d = make(surface(HSF_R8G8B8A8_UNORM, 33, 9, false));
    s->fillRandom(6);
    RMARG_BLT_V7Q a = request(*s, *d, {0, 0, 33, 9, 0, 1}, {0, 0, 33, 9, 0, 1});
    ASSERT_EQ(rmiCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    // The row padding travels too: the slice is copied as one block.
    EXPECT_EQ(std::memcmp(s->slice(0), d->slice(0), s->sub(0).SlicePitch), 0);
}

TEST_F(BltCpuEngine, VolumeSlicesLandInTheirPlaces) {
    ResourceDesc vs = surface(HSF_R8G8B8A8_UNORM, 16, 8, false);
    vs.dimension = RESOURCE_DIMENSION_3D;
    vs.depth = 4;
    ResourceDesc vd = vs;
    vd.tiled();
    auto s = make(vs);
    auto d = make(vd);
    s->fillRandom(8);
    RMARG_BLT_V7Q a = request(*s, *d, {2, 1, 10, 7, 1, 3}, {4, 0, 12, 6, 2, 4});
    ASSERT_EQ(rmiVolCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    const RM_SUBRESOURCEINFO_V7Q& ss = s->sub(0);
    const RM_SUBRESOURCEINFO_V7Q& ds = d->sub(0);
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* sp = s->slice(0) + (1 + z) * ss.SlicePitch +
                                    rmiCalcAddrOffset_v7q(server.get(), s->r, &ss, ss.pSliceInfo, 32, 2 + x, 1 + y, 0);
                const uint8_t* dp = d->slice(0) + (2 + z) * ds.SlicePitch +
                                    rmiCalcAddrOffset_v7q(server.get(), d->r, &ds, ds.pSliceInfo, 32, 4 + x, y, 0);
                ASSERT_EQ(std::memcmp(sp, dp, 4), 0) << x << "," << y << "," << z;
            }
}

class BltCpuBuffers : public BltCpuEngine {
protected:
    std::unique_ptr<HostResource> buffer(uint32_t bytes, bool tiledStructured, uint32_t stride = 0) {
        ResourceDesc b;
        b.dimension = RESOURCE_DIMENSION_BUFFER;
        b.format = HSF_R8_UINT;
        b.width = bytes;
        b.tiled(tiledStructured);
        b.usage = RM_USAGE_SHADER_RESOURCE;
        b.stride = stride;
        if (tiledStructured) b.flags |= RM_FLAG_STRUCTURED;
        return make(b);
    }
    RMARG_BUFFERBLT_V7Q copy(HostResource& s, HostResource& d, uint32_t so, uint32_t dof, uint32_t size) {
        RMARG_BUFFERBLT_V7Q a{};
        a.pSrc = s.r;
        a.pDst = d.r;
        a.srcOffset = so;
        a.dstOffset = dof;
        a.size = size;
        return a;
    }
};

TEST_F(BltCpuBuffers, ByteRangeCopyAndItsBounds) {
    auto s = buffer(256, false);
    auto d = buffer(256, false);
    s->fillRandom(12);
    RMARG_BUFFERBLT_V7Q a = copy(*s, *d, 10, 20, 100);
    ASSERT_EQ(rmiBufferCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    EXPECT_EQ(std::memcmp(s->slice(0) + 10, d->slice(0) + 20, 100), 0);
    EXPECT_EQ(d->slice(0)[19], 0);
    EXPECT_EQ(d->slice(0)[120], 0);
    RMARG_BUFFERBLT_V7Q past = copy(*s, *d, 200, 0, 100);
    EXPECT_EQ(rmiBufferCpuBlt_v7q(server.get(), &past, nullptr), CORE_ERR_FAILED);
}

TEST_F(BltCpuBuffers, TiledStructuredBufferKeepsThirtyTwoElementsSideBySide) {
    auto s = buffer(64 * 16, false);
    auto d = buffer(64 * 16, true, 16);
    ASSERT_TRUE(rmIsTiled(d->r));
    for (uint32_t i = 0; i < 64 * 4; ++i) reinterpret_cast<uint32_t*>(s->slice(0))[i] = i;
    RMARG_BUFFERBLT_V7Q a = copy(*s, *d, 0, 0, 64 * 16);
    ASSERT_EQ(rmiBufferCpuBlt_v7q(server.get(), &a, nullptr), CORE_OK);
    // Element 33's second dword.
    uint32_t v = 0;
    std::memcpy(&v, d->slice(0) + 644, 4);
    EXPECT_EQ(v, 33u * 4 + 1);
    // And back: the element copy is its own inverse.
    auto back = buffer(64 * 16, false);
    RMARG_BUFFERBLT_V7Q b = copy(*d, *back, 0, 0, 64 * 16);
    ASSERT_EQ(rmiBufferCpuBlt_v7q(server.get(), &b, nullptr), CORE_OK);
    EXPECT_EQ(std::memcmp(s->slice(0), back->slice(0), 64 * 16), 0);
}

TEST_F(BltCpuBuffers, StrideThatIsNotWholeDwordsIsRefused) {
    auto s = buffer(1200, false);
    auto d = buffer(1200, true, 6);
    RMARG_BUFFERBLT_V7Q a = copy(*s, *d, 0, 0, 600);
    EXPECT_EQ(rmiBufferCpuBlt_v7q(server.get(), &a, nullptr), CORE_ERR_FAILED);
}

}  // namespace
