// Companions of a resource on the simulated GPU: shadows made once per slot
// and filled from their master, pixel planes and the resolves into them,
// textures laid over a buffer's content and the CPU copies between them,
// and depth-stencil copies that go through shadows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_shadow.h"
#include "core/services/os.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;

class RmShadowTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        // The lock keeps a system-memory allocation mapped for the next lock;
        // the mappings go back before the resources do.
        for (RM_RESOURCE_V7Q* t : textures_) unmap(t);
        for (auto& rec : records_) unmap(rec->r);
        for (RM_RESOURCE_V7Q* t : textures_) {
            rmDestroyResource_v7q(server, t);
            osFreeMem(t);
        }
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }

    void unmap(RM_RESOURCE_V7Q* r) {
        MM_ALLOCATION_V7Q& a = r->pAllocation[0];
        if (!(a.stateBits & RM_ALLOC_STATE_MAPPED) || !a.hAllocation) return;
        MMARG_UNLOCK unlock{1, &a.hAllocation};
        mmUnlock_v7q(server, &unlock);
        a.stateBits &= uint8_t(~RM_ALLOC_STATE_MAPPED);
    }

    RM_RESOURCE_V7Q* make(const ResourceDesc& d) {
        records_.push_back(std::make_unique<Record>(d));
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = records_.back()->r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        return arg.pResource;
    }

    RMARG_CREATERESOURCE_V7Q shadowRequest(RM_RESOURCE_V7Q* master, uint32_t kind, uint8_t flags = 0,
                                           uint32_t sub = 0) {
        RMARG_CREATERESOURCE_V7Q req{};
        req.pMasterResource = master;
        req.SyncSubresource = sub;
        req.ShadowKind = kind;
        req.RequestFlags = flags;
        return req;
    }

    RM_RESOURCE_V7Q* texture(uint32_t size, uint32_t format, uint32_t rowBytes, uint32_t rows, uint32_t dimension) {
        RM_RESOURCE_V7Q* t = nullptr;
        EXPECT_EQ(rmCreateTextureFromBuffer_v7q(server, nullptr, size, format, rowBytes, rows, dimension, &t), CORE_OK);
        if (t) textures_.push_back(t);
        return t;
    }

    static bool has2DCopy(const hwmtest::Words& w) {
        // The 2D copy command: type 9, block 6, copy operation 2.
        return std::any_of(w.begin(), w.end(), [](uint32_t x) { return (x >> 23) == 0x126 && ((x >> 12) & 3) == 2; });
    }
    static bool has3DBlit(const hwmtest::Words& w) { return std::count(w.begin(), w.end(), 0x93003080u) > 0; }

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<RM_RESOURCE_V7Q*> textures_;
};

ResourceDesc tiled2D(uint32_t w, uint32_t h, uint32_t mips = 1) {
    ResourceDesc d;
    d.width = w;
    d.height = h;
    d.mips = mips;
    d.flags = RM_FLAG_TILED;
    return d;
}

TEST_F(RmShadowTest, EachSlotGetsOneShadow) {
    RM_RESOURCE_V7Q* master = make(tiled2D(64, 64, 3));
    RMARG_CREATERESOURCE_V7Q first = shadowRequest(master, RM_SHADOW_KIND_LINEAR);
    ASSERT_EQ(rmGetShadowResource_v7q(server, &first, 0, nullptr), CORE_OK);
    RM_RESOURCE_V7Q* shadow = first.pResource;
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(master->pShadow, shadow);
    EXPECT_EQ(shadow->pMaster, master);
    EXPECT_EQ(shadow->Pool, RM_POOL_INTERNAL);
    EXPECT_EQ(shadow->pOwner, nullptr);
    EXPECT_EQ(rmShadowKind(shadow), RM_SHADOW_KIND_LINEAR);
    EXPECT_FALSE(rmIsTiled(shadow));
    EXPECT_EQ(shadow->SubResourceCount, 3u);
    EXPECT_EQ(shadow->Width, 64u);

    RMARG_CREATERESOURCE_V7Q again = shadowRequest(master, RM_SHADOW_KIND_LINEAR);
    ASSERT_EQ(rmGetShadowResource_v7q(server, &again, 0, nullptr), CORE_OK);
    EXPECT_EQ(again.pResource, shadow);

    // The second slot.
    RMARG_CREATERESOURCE_V7Q second = shadowRequest(master, RM_SHADOW_KIND_LINEAR, 0x10);
    ASSERT_EQ(rmGetShadowResource_v7q(server, &second, 0, nullptr), CORE_OK);
    EXPECT_NE(second.pResource, shadow);
    EXPECT_EQ(master->pShadowEx, second.pResource);
}

TEST_F(RmShadowTest, OneSubresourceShadowOfALevel) {
    RM_RESOURCE_V7Q* master = make(tiled2D(64, 64, 3));
    RMARG_CREATERESOURCE_V7Q req = shadowRequest(master, RM_SHADOW_KIND_LINEAR, RM_CREATE_ONE_SUBRESOURCE | 0x10, 0);
    ASSERT_EQ(rmGetShadowResource_v7q(server, &req, 0, nullptr), CORE_OK);
    EXPECT_EQ(req.pResource->SubResourceCount, 1u);
    EXPECT_EQ(req.pResource->MipLevels, 1u);
}

TEST_F(RmShadowTest, SynchronisedRequestsCopyTheMasterEachTime) {
    RM_RESOURCE_V7Q* master = make(tiled2D(64, 32));
    RMARG_CREATERESOURCE_V7Q req = shadowRequest(master, RM_SHADOW_KIND_LINEAR);
    CORE_STATUS status = CORE_ERR_FAILED;
    hwmtest::Words w = ownSpaceWords([&] { status = rmGetShadowResource_v7q(server, &req, 1, nullptr); });
    EXPECT_EQ(status, CORE_OK);
    EXPECT_TRUE(has2DCopy(w)) << "the 2D engine copies tiled into linear";
    // The master may have changed since: the next synchronised request copies again.
    RMARG_CREATERESOURCE_V7Q again = shadowRequest(master, RM_SHADOW_KIND_LINEAR);
    w = ownSpaceWords([&] { status = rmGetShadowResource_v7q(server, &again, 1, nullptr); });
    EXPECT_EQ(status, CORE_OK);
    EXPECT_EQ(again.pResource, req.pResource);
    EXPECT_TRUE(has2DCopy(w));
    // Without sync nothing is written.
    w = ownSpaceWords([&] { status = rmGetShadowResource_v7q(server, &again, 0, nullptr); });
    EXPECT_TRUE(w.empty());
}

TEST_F(RmShadowTest, FailedCreationLeavesTheMasterAlone) {
    RM_RESOURCE_V7Q* master = make(tiled2D(64, 32));
    simGpuFailCall("qvCreateAllocation", 1, -12);
    RMARG_CREATERESOURCE_V7Q req = shadowRequest(master, RM_SHADOW_KIND_LINEAR);
    EXPECT_TRUE(coreFailed(rmGetShadowResource_v7q(server, &req, 1, nullptr)));
    EXPECT_EQ(master->pShadow, nullptr);
    EXPECT_EQ(req.pResource, nullptr);
    // A later request succeeds.
    EXPECT_EQ(rmGetShadowResource_v7q(server, &req, 0, nullptr), CORE_OK);
    EXPECT_NE(master->pShadow, nullptr);
}

TEST_F(RmShadowTest, MultisampleResolveRunsOnceUntilTheNextWriteAndIsRememberedWhenBound) {
    ASSERT_EQ(rmInit3DBlt_v7q(server), CORE_OK);
    ResourceDesc d = tiled2D(64, 32);
    d.samples = 4;
    d.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* rt = make(d);
    ASSERT_NE(rt->MsaaMode, HW_MSAA_1X);

    CORE_STATUS status = CORE_ERR_FAILED;
    hwmtest::Words w =
        ownSpaceWords([&] { status = rmResolveSubresource_v7q(server, rt, 0, nullptr, nullptr, nullptr); });
    EXPECT_EQ(status, CORE_OK);
    EXPECT_TRUE(has3DBlit(w)) << "resolved by a 3D blit";
    RM_RESOURCE_V7Q* plane = rt->pPixelPlane;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->pMaster, rt);
    EXPECT_EQ(plane->MsaaMode, HW_MSAA_1X);
    EXPECT_EQ(plane->SampleCount, 0u);
    EXPECT_EQ(rt->pSubResourceInfo[0].SubFlags & RM_SUB_RESOLVED, RM_SUB_RESOLVED);

    w = ownSpaceWords([&] { status = rmResolveSubresource_v7q(server, rt, 0, nullptr, nullptr, nullptr); });
    EXPECT_EQ(status, CORE_OK);
    EXPECT_TRUE(w.empty()) << "nothing written since the last resolve";

    // A write clears the mark; the plane is reused.
    rt->pSubResourceInfo[0].SubFlags &= ~RM_SUB_RESOLVED;
    w = ownSpaceWords([&] { status = rmResolveSubresource_v7q(server, rt, 0, nullptr, nullptr, nullptr); });
    EXPECT_TRUE(has3DBlit(w));
    EXPECT_EQ(rt->pPixelPlane, plane);

    // Resolved while the client has it bound (slot 1): the server remembers
    // the slot, for the next draw to end the mark.
    RM_VIEW_V7Q bound{};
    bound.pResource = rt;
    server->boundTargets.color[1] = &bound;
    server->clear.fastClearedTargets = 0;
    rt->pSubResourceInfo[0].SubFlags &= ~RM_SUB_RESOLVED;
    ASSERT_EQ(rmResolveSubresource_v7q(server, rt, 0, nullptr, nullptr, nullptr), CORE_OK);
    EXPECT_EQ(server->clear.fastClearedTargets, 0x2);
    EXPECT_EQ(server->clear.fastClearedViews[1], &bound);
    server->boundTargets.color[1] = nullptr;
    server->clear.fastClearedTargets = 0;
    server->clear.fastClearedViews[1] = nullptr;
}

TEST_F(RmShadowTest, CompressionResolveIsA2DCopyInPlace) {
    RM_RESOURCE_V7Q* r = make(tiled2D(64, 32));
    r->HwCompressFormat = 7;
    CORE_STATUS status = CORE_ERR_FAILED;
    const hwmtest::Words w =
        ownSpaceWords([&] { status = rmResolveSubresource_v7q(server, r, 0, nullptr, nullptr, nullptr); });
    r->HwCompressFormat = 0;
    EXPECT_EQ(status, CORE_OK);
    EXPECT_TRUE(has2DCopy(w));
    // Neither multisampled nor compressed: nothing to do.
    RM_RESOURCE_V7Q* plain = make(tiled2D(16, 16));
    EXPECT_TRUE(ownSpaceWords([&] { rmResolveSubresource_v7q(server, plain, 0, nullptr, nullptr, nullptr); }).empty());
    EXPECT_EQ(rmResolveSubresource_v7q(server, plain, 5, nullptr, nullptr, nullptr), CORE_ERR_FAILED);
}

TEST_F(RmShadowTest, TextureOverABufferIsLaidOutLikeItsContent) {
    // 1,000,000 bytes in rows of 1000 (padded to 1024): 977 rows of 250 texels.
    RM_RESOURCE_V7Q* t = texture(1000000, HSF_R8G8B8A8_UNORM, 1000, 0, RESOURCE_DIMENSION_2D);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width, 250u);
    EXPECT_EQ(t->Height, 977u);
    EXPECT_EQ(t->Pool, RM_POOL_SYSTEM);
    EXPECT_FALSE(rmIsTiled(t));
    EXPECT_EQ(t->SubResourceCount, 1u);

    RM_RESOURCE_V7Q* v = texture(30000, HSF_R8_UNORM, 1000, 10, RESOURCE_DIMENSION_3D);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Depth, 3u);  // 30000 / (1024 x 10) rounded up
    EXPECT_EQ(v->Width, 1000u);
    RM_RESOURCE_V7Q* a = texture(30000, HSF_R8_UNORM, 1000, 10, RESOURCE_DIMENSION_2D_ARRAY);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ArraySize, 3u);
    EXPECT_EQ(a->SubResourceCount, 3u);

    RM_RESOURCE_V7Q* none = nullptr;
    EXPECT_EQ(rmCreateTextureFromBuffer_v7q(server, nullptr, 4096, HSF_R8_UNORM, 64, 0, RESOURCE_DIMENSION_1D, &none),
              CORE_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(
        rmCreateTextureFromBuffer_v7q(server, nullptr, 4096, HSF_FORMAT_COUNT + 1, 64, 0, RESOURCE_DIMENSION_2D, &none),
        CORE_ERR_FAILED);
    EXPECT_EQ(rmCreateTextureFromBuffer_v7q(server, nullptr, 4096, HSF_R8_UNORM, 64, 0, RESOURCE_DIMENSION_3D, &none),
              CORE_ERR_FAILED);
}

class RmTextureBufferSync : public RmShadowTest {
protected:
    RM_RESOURCE_V7Q* buffer(uint32_t bytes) {
        ResourceDesc d;
        d.dimension = RESOURCE_DIMENSION_BUFFER;
        d.width = bytes;
        d.format = HSF_R8_UNORM;
        d.pool = RM_POOL_SYSTEM;
        d.usage = 0;
        return make(d);
    }
    static void fill(uint8_t* p, size_t n, uint8_t seed) {
        for (size_t i = 0; i < n; ++i) p[i] = uint8_t(seed + i * 7);
    }
};

TEST_F(RmTextureBufferSync, RowsOfWholeUnitsAreOneCopy) {
    // 256 texels of 32 bits: rows of 1024 bytes, no padding.
    RM_RESOURCE_V7Q* t = texture(1024 * 8, HSF_R8G8B8A8_UNORM, 1024, 0, RESOURCE_DIMENSION_2D);
    RM_RESOURCE_V7Q* b = buffer(1024 * 8 + 64);
    ASSERT_TRUE(t && b);
    uint8_t* tm = memoryOf(&t->pAllocation[0]);
    uint8_t* bm = memoryOf(&b->pAllocation[0]);
    fill(tm, 1024 * 8, 3);
    ASSERT_EQ(rmSyncTextureToBuffer_v7q(server, t, b, 64, nullptr), CORE_OK);
    EXPECT_EQ(std::memcmp(bm + 64, tm, 1024 * 8), 0);

    std::memset(tm, 0, 1024 * 8);
    ASSERT_EQ(rmSyncTextureFromBuffer_v7q(server, b, t, 64, nullptr), CORE_OK);
    EXPECT_EQ(std::memcmp(bm + 64, tm, 1024 * 8), 0);
}

TEST_F(RmTextureBufferSync, PaddedRowsAreCopiedOneByOne) {
    // 250 texels of 32 bits: 1000 bytes of data in rows 1024 bytes apart.
    RM_RESOURCE_V7Q* t = texture(1024 * 4, HSF_R8G8B8A8_UNORM, 1000, 0, RESOURCE_DIMENSION_2D);
    ASSERT_NE(t, nullptr);
    const RM_SUBRESOURCEINFO_V7Q& s = t->pSubResourceInfo[0];
    const uint32_t pitch = s.PitchInPixels * 4;
    ASSERT_GT(pitch, 1000u);
    RM_RESOURCE_V7Q* b = buffer(s.RowBytes * t->Height);
    ASSERT_NE(b, nullptr);
    uint8_t* tm = memoryOf(&t->pAllocation[0]);
    uint8_t* bm = memoryOf(&b->pAllocation[0]);
    fill(tm, size_t(pitch) * t->Height, 9);
    ASSERT_EQ(rmSyncTextureToBuffer_v7q(server, t, b, 0, nullptr), CORE_OK);
    for (uint32_t y = 0; y < t->Height; ++y)
        EXPECT_EQ(std::memcmp(bm + y * s.RowBytes, tm + y * pitch, 1000), 0) << "row " << y;
}

TEST_F(RmTextureBufferSync, VolumeCopyStopsAtTheBufferEnd) {
    RM_RESOURCE_V7Q* v = texture(256 * 4 * 4, HSF_R8_UNORM, 256, 4, RESOURCE_DIMENSION_3D);
    ASSERT_NE(v, nullptr);
    RM_RESOURCE_V7Q* b = buffer(1000);
    ASSERT_NE(b, nullptr);
    uint64_t size = 0;
    simGpuAllocationMemory(mmGetKMHandle(b->pAllocation[0].hAllocation), &size);
    uint8_t* bm = memoryOf(&b->pAllocation[0]);
    const size_t room = size_t(size) - b->pAllocation[0].hAllocation->baseOffset;
    std::memset(bm, 0xEE, room);
    fill(memoryOf(&v->pAllocation[0]), v->pAllocation[0].desc.size, 1);
    ASSERT_EQ(rmSyncTextureToBuffer_v7q(server, v, b, 0, nullptr), CORE_OK);
    // The first texel row lands at the start; nothing past 1000 bytes.
    EXPECT_NE(std::count(bm, bm + 1000, uint8_t(0xEE)), 1000);
    EXPECT_EQ(std::count(bm + 1000, bm + room, uint8_t(0xEE)), long(room - 1000));
}

TEST_F(RmTextureBufferSync, ArraySlicesTakeThePixelsInOrder) {
    // Three slices of 64 x 4 bytes: the buffer holds them one after another.
    RM_RESOURCE_V7Q* a = texture(3 * 256 * 4, HSF_R8_UNORM, 64, 4, RESOURCE_DIMENSION_2D_ARRAY);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->ArraySize, 3u);
    RM_RESOURCE_V7Q* b = buffer(3 * 64 * 4);
    ASSERT_NE(b, nullptr);
    uint8_t* bm = memoryOf(&b->pAllocation[0]);
    fill(bm, 3 * 64 * 4, 5);
    ASSERT_EQ(rmSyncTextureFromBuffer_v7q(server, b, a, 0, nullptr), CORE_OK);
    const uint8_t* tm = memoryOf(&a->pAllocation[0]);
    for (uint32_t slice = 0; slice < 3; ++slice) {
        const RM_SUBRESOURCEINFO_V7Q& s = a->pSubResourceInfo[slice];
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(tm[s.pSliceInfo[0].SliceOffset + y * s.RowPitch + x], bm[slice * 256 + y * 64 + x])
                    << slice << " " << x << "," << y;
    }
}

TEST_F(RmTextureBufferSync, AFailedSecondLockGivesTheFirstBack) {
    RM_RESOURCE_V7Q* t = texture(1024 * 2, HSF_R8G8B8A8_UNORM, 1024, 0, RESOURCE_DIMENSION_2D);
    ASSERT_NE(t, nullptr);
    RM_RESOURCE_V7Q noSubresources{};  // a buffer record with nothing to lock
    noSubresources.Dimension = RESOURCE_DIMENSION_BUFFER;
    noSubresources.Width = 4096;
    EXPECT_TRUE(coreFailed(rmSyncTextureToBuffer_v7q(server, t, &noSubresources, 0, nullptr)));
    EXPECT_EQ(t->pAllocation[0].LockCount, 0u);
    EXPECT_TRUE(coreFailed(rmSyncTextureFromBuffer_v7q(server, &noSubresources, t, 0, nullptr)));
    EXPECT_EQ(t->pAllocation[0].LockCount, 0u);
}

// Copies between a depth resource with a stencil plane of its own and a
// packed depth-stencil resource of the same format (HSF_D24_UNORM_S8_UINT:
// depth in bytes 0-2, stencil in byte 3 of a packed pixel). The packed one is
// in video memory the CPU does not reach, so the CPU copy goes through its
// shadow and the shadow's synchronisation with it.
class RmDepthStencilBlt : public RmShadowTest {
protected:
    RM_RESOURCE_V7Q* depthStencil(bool packed, bool tiled) {
        ResourceDesc d;
        d.format = HSF_D24_UNORM_S8_UINT;
        d.width = 16;
        d.height = 8;
        d.tiled(tiled);
        d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | (packed ? uint64_t(RM_USAGE_PACKED_DS) : 0);
        RM_RESOURCE_V7Q* r = make(d);
        EXPECT_EQ(packed, !(r->ppStencilResource && *r->ppStencilResource));
        return r;
    }
    // Host address of pixel (x, y) of subresource 0.
    uint8_t* pixel(RM_RESOURCE_V7Q* r, uint32_t x, uint32_t y) {
        const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
        return memoryOf(&r->pAllocation[0]) + s.pSliceInfo[0].SliceOffset +
               rmiCalcAddrOffset_v7q(server, r, &s, s.pSliceInfo, r->BitCount, x, y, 0);
    }
    static void fill(RM_RESOURCE_V7Q* r, uint32_t seed) {
        std::mt19937 gen(seed);
        uint8_t* m = memoryOf(&r->pAllocation[0]);
        for (uint32_t i = 0; i < r->pAllocation[0].desc.size; ++i) m[i] = uint8_t(gen());
    }
    static std::vector<uint8_t> bytesOf(const RM_RESOURCE_V7Q* r) {
        const uint8_t* m = memoryOf(&r->pAllocation[0]);
        return std::vector<uint8_t>(m, m + r->pAllocation[0].desc.size);
    }
    CORE_STATUS copy(RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst) {
        RMARG_BLT_V7Q a{};
        a.pSrc = src;
        a.pDst = dst;
        a.subresourceCount = 1;
        a.srcBox = kSrcBox;
        a.dstBox = kDstBox;
        // The stencil plane and the packed pixels differ in format.
        a.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
        return rmBlt_v7q(server, &a, nullptr);
    }
    // A depth resource whose planes the CPU reaches (placed CPU-visible) and
    // a packed one it does not, all three filled with different bytes.
    struct Planes {
        RM_RESOURCE_V7Q *depth, *stencil, *packed;
    };
    Planes planes(bool tiled) {
        Planes p{depthStencil(false, tiled), nullptr, depthStencil(true, tiled)};
        p.stencil = *p.depth->ppStencilResource;
        p.depth->MiscFlags |= RM_MISC_CPU_VISIBLE;
        p.stencil->MiscFlags |= RM_MISC_CPU_VISIBLE;
        EXPECT_FALSE(rmIsCpuVisible(p.packed));
        fill(p.depth, 1);
        fill(p.stencil, 50);
        fill(p.packed, 100);
        return p;
    }
    static bool inBox(uint32_t x, uint32_t y) {
        return int32_t(x) >= kDstBox.left && int32_t(x) < kDstBox.right && int32_t(y) >= kDstBox.top &&
               int32_t(y) < kDstBox.bottom;
    }

    static constexpr CIL2_BOX kSrcBox{2, 1, 14, 6, 0, 1};
    static constexpr CIL2_BOX kDstBox{3, 2, 15, 7, 0, 1};
    static constexpr int32_t kDx = kSrcBox.left - kDstBox.left, kDy = kSrcBox.top - kDstBox.top;
};

TEST_F(RmDepthStencilBlt, SeparateStencilIntoPackedMovesDepthAndStencil) {
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "linear");
        const auto [depth, stencil, packed] = planes(tiled);
        const std::vector<uint8_t> before = bytesOf(packed);
        ASSERT_EQ(copy(depth, packed), CORE_OK);
        EXPECT_EQ(packed->pShadow, nullptr) << "the shadow is gone after the last subresource";
        EXPECT_EQ(packed->pAllocation[0].LockCount, 0u);
        for (uint32_t y = 0; y < packed->Height; ++y)
            for (uint32_t x = 0; x < packed->Width; ++x) {
                const uint8_t* p = pixel(packed, x, y);
                if (!inBox(x, y)) {
                    ASSERT_EQ(std::memcmp(p, before.data() + (p - memoryOf(&packed->pAllocation[0])), 4), 0)
                        << "outside the box " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(std::memcmp(p, pixel(depth, x + kDx, y + kDy), 3), 0) << "depth " << x << "," << y;
                ASSERT_EQ(p[3], *pixel(stencil, x + kDx, y + kDy)) << "stencil " << x << "," << y;
            }
    }
}

TEST_F(RmDepthStencilBlt, PackedIntoSeparateStencilMovesDepthAndStencil) {
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "linear");
        const auto [depth, stencil, packed] = planes(tiled);
        const std::vector<uint8_t> depthBefore = bytesOf(depth), stencilBefore = bytesOf(stencil);
        ASSERT_EQ(copy(packed, depth), CORE_OK);
        EXPECT_EQ(packed->pShadow, nullptr);
        EXPECT_EQ(packed->pAllocation[0].LockCount, 0u);
        for (uint32_t y = 0; y < depth->Height; ++y)
            for (uint32_t x = 0; x < depth->Width; ++x) {
                const uint8_t* d = pixel(depth, x, y);
                const uint8_t* s = pixel(stencil, x, y);
                const uint8_t* dOld = depthBefore.data() + (d - memoryOf(&depth->pAllocation[0]));
                const uint8_t* sOld = stencilBefore.data() + (s - memoryOf(&stencil->pAllocation[0]));
                if (!inBox(x, y)) {
                    ASSERT_EQ(std::memcmp(d, dOld, 4), 0) << "depth outside the box " << x << "," << y;
                    ASSERT_EQ(*s, *sOld) << "stencil outside the box " << x << "," << y;
                    continue;
                }
                const uint8_t* p = pixel(packed, x + kDx, y + kDy);
                ASSERT_EQ(std::memcmp(d, p, 3), 0) << "depth " << x << "," << y;
                ASSERT_EQ(d[3], dOld[3]) << "the depth plane's fourth byte is not the stencil's";
                ASSERT_EQ(*s, p[3]) << "stencil " << x << "," << y;
            }
    }
}

// Neither side reachable by the CPU: the separate planes go through their
// shadows too (filled and written back by the 2D engine; only the copy's end
// is checked).
TEST_F(RmDepthStencilBlt, BothInVideoMemoryTheCopyReturnsInEitherDirection) {
    for (bool packedFirst : {false, true}) {
        SCOPED_TRACE(packedFirst ? "packed into separate" : "separate into packed");
        RM_RESOURCE_V7Q* a = depthStencil(packedFirst, true);
        RM_RESOURCE_V7Q* b = depthStencil(!packedFirst, true);
        EXPECT_EQ(copy(a, b), CORE_OK);
        for (RM_RESOURCE_V7Q* r : {a, b}) {
            EXPECT_EQ(r->pShadow, nullptr);
            EXPECT_EQ(r->pAllocation[0].LockCount, 0u);
        }
    }
}

}  // namespace
