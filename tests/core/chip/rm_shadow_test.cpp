// Companions of a resource on the simulated GPU: shadows made once per slot
// and filled from their master, pixel planes and the resolves into them,
// textures laid over a buffer's content and the CPU copies between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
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

TEST_F(RmShadowTest, MultisampleResolveRunsOnceUntilTheNextWrite) {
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

}  // namespace
