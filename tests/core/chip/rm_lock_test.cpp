// Resource lock and unlock on the simulated GPU: which memory the CPU gets
// (the resource's own, its shadow's, its pixel plane's, the client's), when
// the command buffer is flushed first, how mappings nest and are given back,
// and what a busy allocation answers to a caller that may not wait.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;

class RmLockTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }

    RM_RESOURCE_V7Q* make(const ResourceDesc& d, RMARG_CREATERESOURCE_V7Q arg = {}) {
        records_.push_back(std::make_unique<Record>(d));
        arg.pResource = records_.back()->r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        return arg.pResource;
    }

    // A companion (shadow or pixel plane) as the resource manager makes one:
    // its own heap record, destroyed and freed with its master.
    RM_RESOURCE_V7Q* companion(const ResourceDesc& d, RM_RESOURCE_V7Q* master) {
        const uint32_t count = d.dimension == RESOURCE_DIMENSION_3D ? d.mips : d.mips * d.array;
        RMARG_CALC_V7Q calc{d.flags, d.usage, 0, count, d.depth, d.dimension, d.format, count > 1 ? 1u : 0u};
        void* memory = nullptr;
        EXPECT_EQ(osAllocMem(rmCalcPrivateResourceSize_v7q(server, &calc), coreTag("DVY0"), &memory), 0u);
        auto* r = static_cast<RM_RESOURCE_V7Q*>(memory);
        r->Pool = RM_POOL_INTERNAL;
        r->Dimension = _RESOURCE_DIMENSION(d.dimension);
        r->Width = d.width;
        r->Height = d.height;
        r->Depth = d.depth;
        r->MipLevels = d.mips;
        r->ArraySize = d.array;
        r->SubResourceCount = count;
        r->Flags = d.flags;
        r->Usage = d.usage;
        r->Format = d.format;
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        r->pMaster = master;
        return r;
    }

    struct Locked {
        CORE_STATUS status;
        uint8_t* address;
        uint32_t rowPitch;
        uint32_t slicePitch;
        RM_RESOURCE_V7Q* resource;  // the request's resource after the lock
    };

    Locked lock(RM_RESOURCE_V7Q* r, uint32_t sub, uint8_t access, uint8_t mode = 0, const CIL2_BOX* box = nullptr,
                uint8_t extra = 0) {
        uint64_t address = 0;
        uint32_t row = 0, slice = 0;
        RMARG_LOCK_V7Q arg{r, sub, access, mode, extra, box, &address, &row, &slice};
        const CORE_STATUS status = rmLock_v7q(server, &arg);
        return Locked{status, reinterpret_cast<uint8_t*>(uintptr_t(address)), row, slice, arg.pResource};
    }

    CORE_STATUS unlock(RM_RESOURCE_V7Q* r, uint32_t sub, uint8_t access = 0, uint8_t mode = 0, uint8_t extra = 0) {
        RMARG_UNLOCK_V7Q arg{r, sub, access, mode, extra};
        return rmUnlock_v7q(server, &arg);
    }

    // The simulated GPU's memory of the resource's allocation (CPU view).
    static uint8_t* memory(const RM_RESOURCE_V7Q* r, uint32_t allocation = 0) {
        return memoryOf(&r->pAllocation[allocation]);
    }
    static uint32_t handle(const RM_RESOURCE_V7Q* r) { return mmGetKMHandle(r->pAllocation[0].hAllocation); }

    // Mappings the allocation holds now (0 when never mapped).
    static uint32_t mappings(uint32_t kernelHandle) {
        uint32_t maps = 0;
        for (const SimGpuAllocationEvent& e : simgpu::allocationEvents())
            if (e.handle == kernelHandle && (e.kind == SIMGPU_ALLOC_MAPPED || e.kind == SIMGPU_ALLOC_UNMAPPED))
                maps = e.mapCount;
        return maps;
    }
    static uint32_t mapCalls(uint32_t kernelHandle) {
        uint32_t n = 0;
        for (const SimGpuAllocationEvent& e : simgpu::allocationEvents())
            if (e.handle == kernelHandle && e.kind == SIMGPU_ALLOC_MAPPED) ++n;
        return n;
    }

    // Whether the submission names the allocation (and, with written,
    // marks it written).
    static bool names(const SimGpuSubmission& s, uint32_t kernelHandle, bool written) {
        for (uint32_t i = 1; i < s.allocationCount; ++i)
            if (s.allocations[i].hAllocation == kernelHandle)
                return !written || (s.allocations[i].flags & QV_ALLOCATION_WRITTEN);
        return false;
    }

    // Names the allocation in the current command buffer, as a draw would.
    void reference(MM_ALLOCATION_V7Q* a) {
        inSpace(4, 1, [&](uint32_t** pos) {
            CMARG_ADDALLOCATION add{};
            add.allocation = a->hAllocation;
            add.flags = CM_ALLOCATION_WRITE;
            add.offset = 0;
            add.location = *pos;
            *(*pos)++ = 0;
            ASSERT_EQ(cmAddAllocation(service, &add), CORE_OK);
        });
    }

    std::vector<std::unique_ptr<Record>> records_;
};

ResourceDesc buffer(uint32_t bytes, uint64_t usage = RM_USAGE_SHADER_RESOURCE) {
    ResourceDesc d;
    d.dimension = RESOURCE_DIMENSION_BUFFER;
    d.width = bytes;
    d.format = HSF_R8_UNORM;
    d.usage = usage;
    return d;
}

ResourceDesc texture(uint32_t w, uint32_t h, Hw_Surf_Format f, uint32_t mips = 1, uint64_t flags = 0) {
    ResourceDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.mips = mips;
    d.flags = flags;
    return d;
}

// ---------------------------------------------------------------------------
// Direct locks.

TEST_F(RmLockTest, LinearBufferGivesTheCpuItsOwnMemoryAndNestedLocksMapOnce) {
    RM_RESOURCE_V7Q* r = make(buffer(4096));
    ASSERT_FALSE(rmIsTiled(r));
    const uint32_t h = handle(r);

    const Locked first = lock(r, 0, RM_LOCK_WRITE);
    ASSERT_EQ(first.status, CORE_OK);
    EXPECT_EQ(first.address, memory(r));
    EXPECT_EQ(first.rowPitch, r->pSubResourceInfo[0].RowPitch);
    std::memset(first.address, 0x5A, 16);
    EXPECT_EQ(memory(r)[15], 0x5A);

    const Locked second = lock(r, 0, RM_LOCK_READ_ONLY);
    ASSERT_EQ(second.status, CORE_OK);
    EXPECT_EQ(second.address, first.address);
    EXPECT_EQ(mapCalls(h), 1u);
    EXPECT_EQ(r->pAllocation[0].LockCount, 2u);

    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(mappings(h), 1u);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(mappings(h), 0u);
    EXPECT_EQ(r->pAllocation[0].pCpuAddress, nullptr);
    // Unlocking what is not locked changes nothing.
    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(r->pAllocation[0].LockCount, 0u);
}

TEST_F(RmLockTest, BusyAllocationAnswersACallerThatMayNotWaitWithoutMapping) {
    RM_RESOURCE_V7Q* r = make(buffer(4096));
    const uint32_t h = handle(r);
    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    const Locked busy = lock(r, 0, RM_LOCK_WRITE, RM_LOCK_MODE_NO_WAIT);
    EXPECT_EQ(busy.status, CORE_ERR_STILL_BUSY);
    EXPECT_EQ(busy.address, nullptr);
    EXPECT_EQ(mapCalls(h), 0u);
    EXPECT_EQ(r->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(r->pAllocation[0].pCpuAddress, nullptr);

    // A caller that waits gets the memory manager's failure.
    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    EXPECT_EQ(lock(r, 0, RM_LOCK_WRITE).status, CORE_ERR_FAILED);
    // And the next lock goes through.
    ASSERT_EQ(lock(r, 0, RM_LOCK_WRITE).status, CORE_OK);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

// Commands not yet submitted that name the resource are submitted before the
// CPU touches its memory.
TEST_F(RmLockTest, ResourceNamedByUnsubmittedCommandsIsFlushedFirst) {
    RM_RESOURCE_V7Q* r = make(buffer(4096));
    reference(&r->pAllocation[0]);
    ASSERT_NE(cmCheckAllocationState(service, 0, r->pAllocation[0].hAllocation), 0u);
    const uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(lock(r, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    ASSERT_EQ(simGpuSubmissionCount(), before + 1);
    SimGpuSubmission s{};
    ASSERT_EQ(simGpuSubmissionAt(before, &s), 0);
    EXPECT_TRUE(names(s, handle(r), true));
    EXPECT_EQ(unlock(r, 0), CORE_OK);

    // An idle resource is mapped without a submission.
    ASSERT_EQ(lock(r, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), before + 1);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

TEST_F(RmLockTest, PersistentMappingAskedNotToFlushLeavesTheCommandsAlone) {
    RM_RESOURCE_V7Q* r = make(buffer(4096, RM_USAGE_SHADER_RESOURCE | RM_USAGE_PERSISTENT_MAP));
    reference(&r->pAllocation[0]);
    const uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(lock(r, 0, RM_LOCK_WRITE | RM_LOCK_NO_FLUSH).status, CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), before);
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_UNMAP_PERSISTENT), CORE_OK);
}

// A persistent mapping placed CPU-visible outlives its locks; a lock that
// keeps it takes the mapping as it stands.
TEST_F(RmLockTest, PersistentMappingLockedWithKeepReturnsTheExistingAddress) {
    RM_RESOURCE_V7Q* r = make(buffer(4096, RM_USAGE_SHADER_RESOURCE | RM_USAGE_PERSISTENT_MAP));
    MM_ALLOCATION_V7Q& a = r->pAllocation[0];
    a.stateBits |= RM_ALLOC_STATE_CPU_VISIBLE | RM_ALLOC_STATE_CPU_VISIBLE_RT;
    const uint32_t h = handle(r);

    const Locked first = lock(r, 0, RM_LOCK_WRITE);
    ASSERT_EQ(first.status, CORE_OK);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(mappings(h), 1u);
    EXPECT_EQ(a.LockCount, 0u);

    const Locked kept = lock(r, 0, RM_LOCK_WRITE | RM_LOCK_KEEP_PERSISTENT);
    EXPECT_EQ(kept.status, CORE_OK);
    EXPECT_EQ(kept.address, first.address);
    EXPECT_EQ(mapCalls(h), 1u);
    EXPECT_EQ(unlock(r, 0), CORE_OK);

    // Without keep the mapping is made afresh.
    ASSERT_EQ(lock(r, 0, RM_LOCK_WRITE).status, CORE_OK);
    EXPECT_EQ(mapCalls(h), 2u);
    EXPECT_EQ(mappings(h), 1u);
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_UNMAP_PERSISTENT), CORE_OK);
    EXPECT_EQ(mappings(h), 0u);
}

// Mappings that outlive the unlock go with the resource.
TEST_F(RmLockTest, DestroyingAResourceGivesBackTheMappingsItKept) {
    struct Case {
        const char* name;
        uint64_t usage;
        uint32_t pool;
        uint8_t state;
    };
    const Case cases[] = {
        {"persistent", RM_USAGE_SHADER_RESOURCE | RM_USAGE_PERSISTENT_MAP, 2,
         RM_ALLOC_STATE_CPU_VISIBLE | RM_ALLOC_STATE_CPU_VISIBLE_RT},
        {"system memory", RM_USAGE_SHADER_RESOURCE, RM_POOL_SYSTEM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceDesc d = buffer(4096, c.usage);
        d.pool = c.pool;
        RM_RESOURCE_V7Q* r = make(d);
        r->pAllocation[0].stateBits |= c.state;
        const uint32_t h = handle(r);
        ASSERT_EQ(lock(r, 0, RM_LOCK_WRITE).status, CORE_OK);
        ASSERT_EQ(unlock(r, 0), CORE_OK);
        ASSERT_EQ(mappings(h), 1u);

        EXPECT_EQ(rmDestroyResource_v7q(server, r), CORE_OK);
        records_.pop_back();
        EXPECT_EQ(mappings(h), 0u);
    }
}

TEST_F(RmLockTest, BoxAddressesOfABlockCompressedLevel) {
    RM_RESOURCE_V7Q* r = make(texture(64, 64, HSF_BC5_UNORM, 1, RM_FLAG_KEEP_LINEAR));
    ASSERT_FALSE(rmIsTiled(r));
    ASSERT_EQ(r->BitCount, 128u);
    const uint32_t pitch = r->pSubResourceInfo[0].RowPitch;
    const CIL2_BOX box{8, 4, 16, 8, 0, 1};
    const Locked l = lock(r, 0, RM_LOCK_READ_ONLY | RM_LOCK_ADDRESS_BOX, 0, &box);
    ASSERT_EQ(l.status, CORE_OK);
    EXPECT_EQ(l.address, memory(r) + 2 * 16 + 1 * pitch);
    EXPECT_EQ(unlock(r, 0), CORE_OK);

    const CIL2_BOX offset{100, 0, 0, 0, 0, 0};
    const Locked o = lock(r, 0, RM_LOCK_READ_ONLY | RM_LOCK_ADDRESS_OFFSET, 0, &offset);
    EXPECT_EQ(o.address, memory(r) + 100);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

TEST_F(RmLockTest, VolumeBoxAddressStepsBySlices) {
    ResourceDesc d = texture(16, 16, HSF_R8G8B8A8_UNORM, 1, RM_FLAG_FORCE_LINEAR);
    d.dimension = RESOURCE_DIMENSION_3D;
    d.depth = 4;
    RM_RESOURCE_V7Q* r = make(d);
    ASSERT_FALSE(rmIsTiled(r));
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
    const CIL2_BOX box{3, 2, 4, 3, 1, 2};
    const Locked l = lock(r, 0, RM_LOCK_WRITE | RM_LOCK_ADDRESS_BOX_3D, 0, &box);
    ASSERT_EQ(l.status, CORE_OK);
    EXPECT_EQ(l.address, memory(r) + 3 * 4 + 2 * s.RowPitch + 1 * s.SlicePitch);
    EXPECT_EQ(l.slicePitch, s.SlicePitch);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

TEST_F(RmLockTest, ClientMemoryIsHandedBackWithoutMapping) {
    std::vector<uint8_t> client(64 * 256);
    RM_PREALLOC_PACKED_INFO_V7Q info{64, 64, 1, uint64_t(uintptr_t(client.data())), 256, 0};
    ResourceDesc d = texture(64, 64, HSF_R8G8B8A8_UNORM);
    d.pool = RM_POOL_SYSTEM;
    RMARG_CREATERESOURCE_V7Q arg{};
    arg.pPackedInfo = &info;
    RM_RESOURCE_V7Q* r = make(d, arg);
    const uint32_t maps = simGpuCallsOf("qvBoMap");
    const CIL2_BOX box{2, 3, 3, 4, 0, 1};
    const Locked l = lock(r, 0, RM_LOCK_WRITE | RM_LOCK_ADDRESS_BOX, 0, &box);
    ASSERT_EQ(l.status, CORE_OK);
    EXPECT_EQ(l.address, client.data() + 2 * 4 + 3 * 256);
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), maps);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

// The EU caches are flushed before the CPU reads; written data also needs
// them invalidated. System memory goes through no cache.
TEST_F(RmLockTest, EuCacheMarksAreSettledByTheLock) {
    constexpr uint64_t both = RM_MISC_EU_NEED_FLUSH | RM_MISC_EU_NEED_INVALIDATE;
    RM_RESOURCE_V7Q* r = make(buffer(4096));
    r->MiscFlags |= both;
    ASSERT_EQ(lock(r, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    EXPECT_EQ(r->MiscFlags & both, uint64_t(RM_MISC_EU_NEED_INVALIDATE));
    ASSERT_EQ(lock(r, 0, RM_LOCK_WRITE).status, CORE_OK);
    EXPECT_EQ(r->MiscFlags & both, 0u);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
}

TEST_F(RmLockTest, SignatureDumpCapturesARenderTargetBeforeTheCpuSeesIt) {
    RM_RESOURCE_V7Q* rt = make(buffer(4096, RM_USAGE_RENDER_TARGET));
    RM_RESOURCE_V7Q* tex = make(buffer(4096));
    server->counters.signatureMode = 2;
    server->counters.signatureTrigger = 1;
    ASSERT_EQ(lock(tex, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    EXPECT_EQ(server->counters.signatureTrigger, 1u);
    ASSERT_EQ(lock(rt, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    EXPECT_EQ(server->counters.signatureTrigger, 0u);
    server->counters.signatureMode = 0;
    EXPECT_EQ(unlock(tex, 0), CORE_OK);
    EXPECT_EQ(unlock(rt, 0), CORE_OK);
}

// ---------------------------------------------------------------------------
// Multisampled surfaces.

TEST_F(RmLockTest, MultisampledSurfaceIsSeenThroughItsPixelPlane) {
    ResourceDesc d = texture(32, 32, HSF_R8G8B8A8_UNORM);
    d.usage = RM_USAGE_RENDER_TARGET;
    d.samples = 4;
    RM_RESOURCE_V7Q* r = make(d);
    ResourceDesc plain = texture(32, 32, HSF_R8G8B8A8_UNORM);
    plain.usage = RM_USAGE_RENDER_TARGET;
    RM_RESOURCE_V7Q* plane = companion(plain, r);
    r->pPixelPlane = plane;

    // A direct lock takes the plane as it stands.
    const Locked l = lock(r, 0, RM_LOCK_READ_ONLY, RM_LOCK_MODE_DIRECT);
    ASSERT_EQ(l.status, CORE_OK);
    EXPECT_EQ(l.resource, plane);
    EXPECT_EQ(l.address, memory(plane));
    EXPECT_EQ(plane->pAllocation[0].LockCount, 1u);
    EXPECT_EQ(r->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_DIRECT), CORE_OK);
    EXPECT_EQ(plane->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mappings(handle(plane)), 0u);

    // Or the samples themselves.
    const Locked own = lock(r, 0, RM_LOCK_READ_ONLY, RM_LOCK_MODE_DIRECT | RM_LOCK_MODE_NO_PIXEL_PLANE);
    ASSERT_EQ(own.status, CORE_OK);
    EXPECT_EQ(own.resource, r);
    EXPECT_EQ(own.address, memory(r));
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_DIRECT | RM_UNLOCK_MODE_NO_PIXEL_PLANE), CORE_OK);
    EXPECT_EQ(mappings(handle(r)), 0u);
}

// ---------------------------------------------------------------------------
// Bad requests.

TEST_F(RmLockTest, RequestsThatNameNoPartOfTheResourceAreRefused) {
    RM_RESOURCE_V7Q* r = make(buffer(4096));
    uint64_t address = 0;
    const CIL2_BOX negative{-1, 0, 1, 1, 0, 1};
    struct Case {
        const char* what;
        RMARG_LOCK_V7Q arg;
    } cases[] = {
        {"no resource", {nullptr, 0, RM_LOCK_READ_ONLY, 0, 0, nullptr, &address, nullptr, nullptr}},
        {"subresource past the end", {r, 1, RM_LOCK_READ_ONLY, 0, 0, nullptr, &address, nullptr, nullptr}},
        {"no address out", {r, 0, RM_LOCK_READ_ONLY, 0, 0, nullptr, nullptr, nullptr, nullptr}},
        {"box flag without a box", {r, 0, RM_LOCK_ADDRESS_BOX, 0, 0, nullptr, &address, nullptr, nullptr}},
        {"box before the surface", {r, 0, RM_LOCK_ADDRESS_BOX, 0, 0, &negative, &address, nullptr, nullptr}},
    };
    for (Case& c : cases) EXPECT_EQ(rmLock_v7q(server, &c.arg), CORE_ERR_FAILED) << c.what;
    EXPECT_EQ(rmLock_v7q(server, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(rmLock_v7q(nullptr, &cases[1].arg), CORE_ERR_FAILED);
    EXPECT_EQ(r->pAllocation[0].LockCount, 0u);
    RMARG_UNLOCK_V7Q bad{r, 7, 0, 0, 0};
    EXPECT_EQ(rmUnlock_v7q(server, &bad), CORE_ERR_FAILED);
    EXPECT_EQ(rmUnlock_v7q(server, nullptr), CORE_ERR_FAILED);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Locks through the linear shadow.

class RmShadowLockTest : public RmLockTest {
protected:
    // A tiled two-level texture with its linear shadow in place.
    void SetUp() override {
        RmLockTest::SetUp();
        master = make(texture(64, 64, HSF_R8G8B8A8_UNORM, 2));
        ASSERT_TRUE(rmIsTiled(master));
        shadow = companion(texture(64, 64, HSF_R8G8B8A8_UNORM, 2, RM_FLAG_KEEP_LINEAR), master);
        ASSERT_FALSE(rmIsTiled(shadow));
        master->pShadow = shadow;
    }

    uint32_t commandWords() const { return uint32_t(service->engine[0].writePos - service->engine[0].cmdBuffer); }

    RM_RESOURCE_V7Q* master = nullptr;
    RM_RESOURCE_V7Q* shadow = nullptr;
};

TEST_F(RmShadowLockTest, TiledLevelIsServedFromTheShadow) {
    const Locked l = lock(master, 1, RM_LOCK_WRITE);
    ASSERT_EQ(l.status, CORE_OK);
    const RM_SUBRESOURCEINFO_V7Q& s = shadow->pSubResourceInfo[1];
    EXPECT_EQ(l.address, memory(shadow) + s.pSliceInfo[0].SliceOffset);
    EXPECT_EQ(l.rowPitch, s.RowPitch);
    EXPECT_EQ(l.slicePitch, s.SlicePitch);
    EXPECT_EQ(master->pSubResourceInfo[1].ShadowLockCount, 1u);
    EXPECT_EQ(master->TempLockCount, 1u);
    EXPECT_EQ(shadow->pAllocation[0].LockCount, 1u);
    EXPECT_EQ(master->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mapCalls(handle(master)), 0u);

    EXPECT_EQ(unlock(master, 1), CORE_OK);
    EXPECT_EQ(master->pSubResourceInfo[1].ShadowLockCount, 0u);
    EXPECT_EQ(shadow->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mappings(handle(shadow)), 0u);
}

// The simulated GPU carries out no copies: what shows is the copy the lock
// and the unlock hand to the GPU, in the allocations each submission names.
TEST_F(RmShadowLockTest, LevelIsCopiedIntoTheShadowBeforeTheCpuSeesIt) {
    const uint32_t submissions = simGpuSubmissionCount();
    ASSERT_EQ(lock(master, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    // The copy was submitted before the shadow was mapped.
    ASSERT_EQ(simGpuSubmissionCount(), submissions + 1);
    SimGpuSubmission copy{};
    ASSERT_EQ(simGpuSubmissionAt(submissions, &copy), 0);
    EXPECT_TRUE(names(copy, handle(master), false));
    EXPECT_TRUE(names(copy, handle(shadow), true));
    EXPECT_EQ(unlock(master, 0), CORE_OK);
}

TEST_F(RmShadowLockTest, WrittenShadowIsCopiedBackAndAReadOneIsNot) {
    ASSERT_EQ(lock(master, 0, RM_LOCK_READ_ONLY).status, CORE_OK);
    const uint32_t words = commandWords();
    const uint32_t submissions = simGpuSubmissionCount();
    EXPECT_EQ(unlock(master, 0), CORE_OK);
    EXPECT_EQ(commandWords(), words);
    EXPECT_EQ(simGpuSubmissionCount(), submissions);

    ASSERT_EQ(lock(master, 0, RM_LOCK_WRITE).status, CORE_OK);
    const uint32_t before = commandWords();
    EXPECT_EQ(unlock(master, 0), CORE_OK);
    EXPECT_GT(commandWords(), before);
    const uint32_t flushed = simGpuSubmissionCount();
    ASSERT_EQ(cmFlush(service, 0), CORE_OK);
    SimGpuSubmission back{};
    ASSERT_EQ(simGpuSubmissionAt(flushed, &back), 0);
    EXPECT_TRUE(names(back, handle(shadow), false));
    EXPECT_TRUE(names(back, handle(master), true));
}

// Every lock count has one mapping behind it, however the locks nest: a
// second lock of a level served by the shadow takes the shadow, and levels
// locked side by side share its allocation.
TEST_F(RmShadowLockTest, NestedShadowLocksGiveEveryMappingBack) {
    const Locked a = lock(master, 0, RM_LOCK_WRITE);
    const Locked b = lock(master, 0, RM_LOCK_READ_ONLY);
    const Locked c = lock(master, 1, RM_LOCK_WRITE);
    ASSERT_EQ(a.status, CORE_OK);
    ASSERT_EQ(b.status, CORE_OK);
    ASSERT_EQ(c.status, CORE_OK);
    EXPECT_EQ(b.address, a.address);
    EXPECT_EQ(master->pSubResourceInfo[0].ShadowLockCount, 2u);
    EXPECT_EQ(shadow->pAllocation[0].LockCount, 3u);
    EXPECT_EQ(mappings(handle(shadow)), 1u);
    EXPECT_EQ(unlock(master, 1), CORE_OK);
    EXPECT_EQ(unlock(master, 0), CORE_OK);
    EXPECT_EQ(unlock(master, 0), CORE_OK);
    EXPECT_EQ(master->pSubResourceInfo[0].ShadowLockCount, 0u);
    EXPECT_EQ(shadow->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mappings(handle(shadow)), 0u);
}

// A shadow lock that fails leaves no count behind, so the next lock fills the
// shadow again instead of taking its old content as current.
TEST_F(RmShadowLockTest, BusyShadowAnswersACallerThatMayNotWaitAndLeavesNoCount) {
    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    EXPECT_EQ(lock(master, 0, RM_LOCK_WRITE, RM_LOCK_MODE_NO_WAIT).status, CORE_ERR_STILL_BUSY);
    EXPECT_EQ(master->pSubResourceInfo[0].ShadowLockCount, 0u);
    EXPECT_EQ(master->TempLockCount, 0u);
    EXPECT_EQ(shadow->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mappings(handle(shadow)), 0u);

    const uint32_t submissions = simGpuSubmissionCount();
    ASSERT_EQ(lock(master, 0, RM_LOCK_WRITE).status, CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), submissions + 1);  // filled again
    EXPECT_EQ(unlock(master, 0), CORE_OK);
}

// ---------------------------------------------------------------------------
// Companions made by the lock itself.

TEST_F(RmLockTest, TiledTextureGetsALinearShadowOnItsFirstLock) {
    RM_RESOURCE_V7Q* r = make(texture(64, 64, HSF_R8G8B8A8_UNORM, 2));
    ASSERT_TRUE(rmIsTiled(r));
    ASSERT_EQ(r->pShadow, nullptr);
    const Locked l = lock(r, 1, RM_LOCK_WRITE);
    ASSERT_EQ(l.status, CORE_OK);
    RM_RESOURCE_V7Q* shadow = r->pShadow;
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(r->pShadowEx, nullptr);
    EXPECT_FALSE(rmIsTiled(shadow));
    const RM_SUBRESOURCEINFO_V7Q& s = shadow->pSubResourceInfo[shadow->SubResourceCount > 1 ? 1 : 0];
    EXPECT_EQ(l.address, memory(shadow) + s.pSliceInfo[0].SliceOffset);
    EXPECT_EQ(l.rowPitch, s.RowPitch);
    EXPECT_EQ(unlock(r, 1), CORE_OK);
    // The shadow stays for the next lock.
    EXPECT_EQ(r->pShadow, shadow);
    ASSERT_EQ(lock(r, 1, RM_LOCK_READ_ONLY).status, CORE_OK);
    EXPECT_EQ(r->pShadow, shadow);
    EXPECT_EQ(unlock(r, 1), CORE_OK);
}

TEST_F(RmLockTest, SecondShadowServesItsOwnLocks) {
    RM_RESOURCE_V7Q* r = make(texture(64, 64, HSF_R8G8B8A8_UNORM));
    ASSERT_TRUE(rmIsTiled(r));
    RM_RESOURCE_V7Q* second = companion(texture(64, 64, HSF_R8G8B8A8_UNORM, 1, RM_FLAG_KEEP_LINEAR), r);
    r->pShadowEx = second;
    const Locked l = lock(r, 0, RM_LOCK_WRITE, 0, nullptr, RM_LOCK_EXTRA_SECOND_SHADOW);
    ASSERT_EQ(l.status, CORE_OK);
    EXPECT_EQ(r->pShadow, nullptr);
    EXPECT_EQ(l.address, memory(second));
    EXPECT_EQ(second->pAllocation[0].LockCount, 1u);
    EXPECT_EQ(unlock(r, 0, 0, 0, RM_LOCK_EXTRA_SECOND_SHADOW), CORE_OK);
    EXPECT_EQ(r->pSubResourceInfo[0].ShadowLockCount, 0u);
    EXPECT_EQ(second->pAllocation[0].LockCount, 0u);
    EXPECT_EQ(mappings(handle(second)), 0u);
}

// Rows padded to the linear pitch go through the second shadow when the
// caller needs them packed.
TEST_F(RmLockTest, PackedRowsOfAPaddedLinearLevelComeFromTheSecondShadow) {
    RM_RESOURCE_V7Q* r = make(texture(25, 8, HSF_R8G8B8A8_UNORM, 1, RM_FLAG_KEEP_LINEAR));
    ASSERT_FALSE(rmIsTiled(r));
    ASSERT_NE(r->pSubResourceInfo[0].RowPitch, r->pSubResourceInfo[0].RowBytes);
    const Locked direct = lock(r, 0, RM_LOCK_READ_ONLY);
    EXPECT_EQ(direct.address, memory(r));
    EXPECT_EQ(unlock(r, 0), CORE_OK);

    RM_RESOURCE_V7Q* second = companion(texture(25, 8, HSF_R8G8B8A8_UNORM, 1, RM_FLAG_KEEP_LINEAR), r);
    r->pShadowEx = second;
    const Locked packed = lock(r, 0, RM_LOCK_READ_ONLY, RM_LOCK_MODE_PACKED_ROWS);
    ASSERT_EQ(packed.status, CORE_OK);
    EXPECT_EQ(packed.address, memory(second));
    EXPECT_EQ(packed.rowPitch, second->pSubResourceInfo[0].RowPitch);
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_SECOND_SHADOW), CORE_OK);
    EXPECT_EQ(second->pAllocation[0].LockCount, 0u);
}

// The second shadow is filled and written back by CPU copies through the
// first one; made by the lock itself it must reach the CPU without a shadow
// of its own. The texels reach the master through a write lock of the first
// shadow (the engine copies them back on unlock and out again for the
// second lock).
TEST_F(RmLockTest, SecondShadowMadeByTheLockIsFilledAndWrittenBackThroughTheFirst) {
    RM_RESOURCE_V7Q* r = make(texture(64, 64, HSF_R8G8B8A8_UNORM));
    ASSERT_TRUE(rmIsTiled(r));
    const Locked first = lock(r, 0, RM_LOCK_WRITE);
    ASSERT_EQ(first.status, CORE_OK);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t texel = y << 16 | x;
            std::memcpy(first.address + y * first.rowPitch + x * 4, &texel, 4);
        }
    ASSERT_EQ(unlock(r, 0), CORE_OK);

    const Locked l = lock(r, 0, RM_LOCK_WRITE, 0, nullptr, RM_LOCK_EXTRA_SECOND_SHADOW);
    ASSERT_EQ(l.status, CORE_OK);
    RM_RESOURCE_V7Q* second = r->pShadowEx;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pShadow, nullptr);
    EXPECT_EQ(l.address, memory(second));
    for (const uint32_t y : {0u, 17u, 63u})
        for (const uint32_t x : {0u, 31u, 63u}) {
            uint32_t texel = 0;
            std::memcpy(&texel, l.address + y * l.rowPitch + x * 4, 4);
            EXPECT_EQ(texel, y << 16 | x) << x << "," << y;
        }

    const uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(unlock(r, 0, 0, 0, RM_LOCK_EXTRA_SECOND_SHADOW), CORE_OK);
    EXPECT_EQ(second->pShadow, nullptr);
    EXPECT_EQ(second->pAllocation[0].LockCount, 0u);
    bool written = false;
    for (uint32_t i = before; i < simGpuSubmissionCount(); ++i) {
        SimGpuSubmission sub{};
        simGpuSubmissionAt(i, &sub);
        written |= names(sub, handle(r), true);
    }
    // The engine copy into the master is submitted or waits in the buffer.
    written |= cmCheckAllocationState(service, 0, r->pAllocation[0].hAllocation) != 0;
    EXPECT_TRUE(written) << "the texels went back to the master";
}

TEST_F(RmLockTest, PackedRowsMadeByTheLockComeWithoutAShadowOfTheirOwn) {
    RM_RESOURCE_V7Q* r = make(texture(25, 8, HSF_R8G8B8A8_UNORM, 1, RM_FLAG_KEEP_LINEAR));
    ASSERT_NE(r->pSubResourceInfo[0].RowPitch, r->pSubResourceInfo[0].RowBytes);
    const Locked packed = lock(r, 0, RM_LOCK_WRITE, RM_LOCK_MODE_PACKED_ROWS);
    ASSERT_EQ(packed.status, CORE_OK);
    RM_RESOURCE_V7Q* second = r->pShadowEx;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pShadow, nullptr);
    EXPECT_EQ(packed.address, memory(second));
    EXPECT_EQ(packed.rowPitch, 25u * 4);
    EXPECT_EQ(unlock(r, 0, 0, RM_UNLOCK_MODE_SECOND_SHADOW), CORE_OK);
    EXPECT_EQ(second->pShadow, nullptr);
    EXPECT_EQ(second->pAllocation[0].LockCount, 0u);
}

// A drawn multisampled surface is resolved before the CPU sees its pixels,
// once per write.
TEST_F(RmLockTest, MultisampledRenderTargetIsResolvedIntoItsPixelPlane) {
    ASSERT_EQ(rmInit3DBlt_v7q(server), CORE_OK);
    ResourceDesc d = texture(32, 32, HSF_R8G8B8A8_UNORM);
    d.usage = RM_USAGE_RENDER_TARGET;
    d.samples = 4;
    RM_RESOURCE_V7Q* r = make(d);
    const uint32_t submissions = simGpuSubmissionCount();
    const Locked l = lock(r, 0, RM_LOCK_READ_ONLY);
    ASSERT_EQ(l.status, CORE_OK);
    RM_RESOURCE_V7Q* plane = r->pPixelPlane;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(l.resource, plane);
    EXPECT_FALSE(plane->Flags & RM_FLAG_MULTISAMPLE);
    EXPECT_TRUE(r->pSubResourceInfo[0].SubFlags & RM_SUB_RESOLVED);
    // The resolve reached the GPU before the plane was handed out.
    bool resolved = false;
    for (uint32_t i = submissions; i < simGpuSubmissionCount(); ++i) {
        SimGpuSubmission s{};
        simGpuSubmissionAt(i, &s);
        resolved |= names(s, handle(r), false) && names(s, handle(plane), true);
    }
    EXPECT_TRUE(resolved);
    EXPECT_EQ(unlock(r, 0), CORE_OK);
    EXPECT_EQ(mappings(handle(plane)), 0u);
    EXPECT_EQ(mapCalls(handle(r)), 0u);
}
}  // namespace
