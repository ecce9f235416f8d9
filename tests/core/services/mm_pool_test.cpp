// The memory manager through the device's allocation manager on the
// simulated GPU: small allocations share pool allocations, the kernel
// patches pieces at their offsets, fences saved at each flush keep pieces
// from reuse, and a discarding lock of a busy piece gets fresh memory.
#include <array>
#include <cstring>

#include "mm_test_fixture.h"
#include "platform/heapfault/heapfault.h"

namespace {

constexpr int kInjected = svctest::kInjected;

class MmPoolTest : public mmtest::MmTest {
protected:
    void SetUp() override {
        MmTest::SetUp();
        ASSERT_EQ(mmCreateAllocationManager(s), 1);
        manager = device_.allocationManager;
        ASSERT_NE(manager, nullptr);
    }

    uint64_t poolMemory(const __SvcAllocation* a) {
        uint64_t size = 0;
        return uint64_t(uintptr_t(simGpuAllocationMemory(a->hKernel, &size)));
    }

    AM_MANAGER* manager = nullptr;
};

TEST_F(MmPoolTest, SmallAllocationsShareOnePoolAllocation) {
    __SvcAllocation* a = alloc(4096);
    __SvcAllocation* b = alloc(100);
    __SvcAllocation* c = alloc(8192);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(simGpuLiveAllocations(), 1u);
    for (const __SvcAllocation* x : {a, b, c}) {
        EXPECT_EQ(x->fromPool, 1u);
        EXPECT_EQ(x->hKernel, a->hKernel);
        EXPECT_EQ(x->pKernelPositions, a->pKernelPositions);  // the pool's, shared
        EXPECT_NE(x->pKernelPositions, x->kernelPositions);
    }
    EXPECT_NE(a->baseOffset, b->baseOffset);
    EXPECT_NE(b->baseOffset, c->baseOffset);

    uint64_t cpu = 0;
    ASSERT_EQ(lock(b, MM_LOCK_L_SYNC, &cpu), CORE_OK);
    EXPECT_EQ(cpu, poolMemory(b) + b->baseOffset);
    std::memset(reinterpret_cast<void*>(uintptr_t(cpu)), 0x77, 100);
    ASSERT_EQ(unlock(b), CORE_OK);

    std::array<__SvcAllocation*, 3> all{a, b, c};
    MMARG_FREE arg{nullptr, 3, all.data()};
    ASSERT_EQ(mmFree(s, &arg), CORE_OK);
}

TEST_F(MmPoolTest, RequestsBeyondTheLargestPoolGetTheirOwnAllocation) {
    __SvcAllocation* pooled = alloc(0x400000);
    ASSERT_NE(pooled, nullptr);
    __SvcAllocation* own = alloc(0x400001);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 2u);
    EXPECT_EQ(amIsAllocationUnManaged(manager, int32_t(pooled->id)), 0u);
    EXPECT_EQ(amIsAllocationUnManaged(manager, int32_t(own->id)), 1u);
    uint64_t size = 0;
    simGpuAllocationMemory(own->hKernel, &size);
    EXPECT_EQ(size, 0x400001u);
    uint64_t cpu = 0;
    ASSERT_EQ(lock(own, 0, &cpu), CORE_OK);
    EXPECT_EQ(cpu, poolMemory(own));
    ASSERT_EQ(unlock(own), CORE_OK);
    ASSERT_EQ(freeOne(pooled), CORE_OK);
    ASSERT_EQ(freeOne(own), CORE_OK);
}

TEST_F(MmPoolTest, KernelPatchesThePoolAtThePieceOffset) {
    __SvcAllocation* a = alloc(4096);
    __SvcAllocation* b = alloc(4096);
    ASSERT_TRUE(a && b);
    ASSERT_NE(b->baseOffset, 0u);
    use(a);
    use(b);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    // One kernel entry for the pool, two patches at the pieces' offsets.
    ASSERT_EQ(subs[0].allocationCount, 2u);
    EXPECT_EQ(subs[0].allocations[1].hAllocation, a->hKernel);
    ASSERT_EQ(subs[0].patchCount, 2u);
    EXPECT_EQ(subs[0].patches[0].addressOffset, a->baseOffset);
    EXPECT_EQ(subs[0].patches[1].addressOffset, b->baseOffset);
    EXPECT_EQ(subs[0].patches[0].kernelIndex, subs[0].patches[1].kernelIndex);
    ASSERT_EQ(freeOne(a), CORE_OK);
    ASSERT_EQ(freeOne(b), CORE_OK);
}

TEST_F(MmPoolTest, PieceNamedByAFlushStaysBusyUntilItsFencePasses) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    use(a);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    ASSERT_EQ(fences[0].sent, 1u);
    EXPECT_EQ(lock(a, MM_LOCK_L_NO_WAIT), CORE_ERR_STILL_BUSY);
    gpuCatchesUp();
    uint64_t cpu = 0;
    ASSERT_EQ(lock(a, MM_LOCK_L_NO_WAIT, &cpu), CORE_OK);
    EXPECT_EQ(cpu, poolMemory(a) + a->baseOffset);
    ASSERT_EQ(unlock(a), CORE_OK);

    // Freed while busy, its piece is not handed out again.
    use(a);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    const uint32_t offset = a->baseOffset;
    ASSERT_EQ(freeOne(a), CORE_OK);
    __SvcAllocation* b = alloc(4096);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->baseOffset, offset);
    ASSERT_EQ(freeOne(b), CORE_OK);
}

TEST_F(MmPoolTest, DiscardingLockOfABusyAllocationGivesItFreshMemory) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    use(a);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    use(a);  // listed again in the current buffer
    EXPECT_NE(a->allocListPositions[0], -1);
    const uint32_t id = a->id;
    const uint32_t offset = a->baseOffset;
    uint64_t cpu = 0;
    uint32_t replaced = 0;
    ASSERT_EQ(lock(a, MM_LOCK_L_REPLACE, &cpu, &replaced), CORE_OK);
    EXPECT_EQ(replaced, 1u);
    EXPECT_NE(a->id, id);
    EXPECT_NE(a->baseOffset, offset);
    EXPECT_EQ(cpu, poolMemory(a) + a->baseOffset);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a->kernelPositions[k], -1);  // every cached position is stale
        EXPECT_EQ(a->allocListPositions[k], -1);
    }
    ASSERT_EQ(unlock(a), CORE_OK);
    // The next flush saves the new piece's fence and drops the old one.
    use(a);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(amGetAllocationSize(manager, int32_t(id)), 0u);
    ASSERT_EQ(freeOne(a), CORE_OK);
}

TEST_F(MmPoolTest, ResourceOfPooledAllocationsIsFreedWhole) {
    __SvcResource resource{};
    std::array<MMARG_ALLOC_ENTRY, 2> entries{};
    entries[0].desc = desc(4096);
    entries[1].desc = desc(300);
    MMARG_ALLOC arg{};
    arg.resource = &resource;
    arg.count = 2;
    arg.entries = entries.data();
    ASSERT_EQ(mmAlloc(s, &arg), CORE_OK);
    ASSERT_NE(resource.resourceWord, 0u);
    uint32_t count = 4;
    int32_t ids[4] = {};
    ASSERT_EQ(amGetAllocationListInResource(s, manager, int32_t(resource.resourceWord), &count, ids), CORE_OK);
    EXPECT_EQ(count, 2u);
    const uint32_t resources = utlArrayListGetCount(manager->resources);

    MMARG_FREE free{&resource, 2, nullptr};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    EXPECT_EQ(resource.resourceWord, 0u);
    EXPECT_EQ(utlArrayListGetCount(manager->resources), resources - 1);
    EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);  // only the reserved id
}

TEST_F(MmPoolTest, PoolFailuresAreReturned) {
    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    CORE_STATUS status = CORE_OK;
    EXPECT_EQ(alloc(4096, nullptr, &status), nullptr);
    EXPECT_EQ(status, CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);

    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    simGpuFailCall("qvBoMap", 1, kInjected);
    uint64_t cpu = 1;
    EXPECT_EQ(lock(a, 0, &cpu), CORE_ERR_FAILED);
    EXPECT_EQ(cpu, 0u);
    ASSERT_EQ(lock(a, 0, &cpu), CORE_OK);
    simGpuFailCall("qvBoUnmap", 1, kInjected);
    EXPECT_EQ(unlock(a), CORE_ERR_FAILED);
    ASSERT_EQ(unlock(a), CORE_OK);  // still locked after the failure
    ASSERT_EQ(freeOne(a), CORE_OK);
}

TEST_F(MmPoolTest, FailedRequestUndoesWhatItMadeBefore) {
    std::array<MMARG_ALLOC_ENTRY, 2> entries{};
    entries[0].desc = desc(4096);      // a piece of a new pool (first kernel call)
    entries[1].desc = desc(0x500000);  // its own allocation (second kernel call)
    MMARG_ALLOC arg{};
    arg.count = 2;
    arg.entries = entries.data();
    simGpuFailCall("qvCreateAllocation", 2, kInjected);
    EXPECT_EQ(mmAlloc(s, &arg), CORE_STATUS(kInjected));
    EXPECT_EQ(entries[0].existing, nullptr);
    EXPECT_EQ(entries[1].existing, nullptr);
    EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);  // the first piece went back
}

TEST_F(MmPoolTest, EveryHeapFailureOfAPooledRequestIsReturned) {
    // The first pooled request of a resource makes its record, the pool with
    // its fence heap, the node and the manager's resource.
    __SvcResource resource{};
    vantaHeapReset();
    __SvcAllocation* a = alloc(4096, &resource);
    ASSERT_NE(a, nullptr);
    const uint32_t allocations = vantaHeapAllocCount();
    MMARG_FREE free{&resource, 1, nullptr};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    ASSERT_GT(allocations, 2u);

    for (uint32_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(testing::Message() << "heap allocation " << n << " fails");
        mmDestroyAllocationManager(s);
        ASSERT_EQ(mmCreateAllocationManager(s), 1);
        manager = device_.allocationManager;
        vantaHeapReset();
        vantaHeapFailAlloc(n);
        CORE_STATUS status = CORE_OK;
        EXPECT_EQ(alloc(4096, &resource, &status), nullptr);
        EXPECT_EQ(status, CORE_ERR_OUT_OF_MEMORY);
        EXPECT_EQ(resource.resourceWord, 0u);
        EXPECT_EQ(utlArrayListGetCount(manager->nodes), 1u);
        vantaHeapFailAlloc(0);
        mmDestroyAllocationManager(s);
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), 0u);
    }
}

TEST_F(MmPoolTest, ReservedVideoMemoryIsAskedForButNotServedHere) {
    mmDestroyAllocationManager(s);
    sim.writeFile("/etc/X11/reg_option.conf", "QVDW_D3D_UseReservedVidMM,REG_DWORD,1\n");
    ASSERT_EQ(mmCreateAllocationManager(s), 1);
    manager = device_.allocationManager;
    EXPECT_EQ(manager->reservedSize, 0u);
    EXPECT_EQ(manager->reservedPool, nullptr);
    // A request for reserved memory is served from the ordinary pools.
    MMARG_ALLOC_ENTRY entry{};
    entry.desc = desc(4096);
    MMARG_ALLOC arg{};
    arg.count = 1;
    arg.entries = &entry;
    arg.flags = MM_ALLOC_FLAG_RESERVED;
    ASSERT_EQ(mmAlloc(s, &arg), CORE_OK);
    EXPECT_EQ(entry.existing->reserved, 0u);
    EXPECT_EQ(entry.existing->fromPool, 1u);
    EXPECT_EQ(amIsAllocationUnManaged(manager, int32_t(entry.existing->id)), 0u);
    ASSERT_EQ(freeOne(entry.existing), CORE_OK);
}

TEST_F(MmPoolTest, DestroyingTheManagerGivesItsPoolsBack) {
    __SvcAllocation* a = alloc(4096);
    __SvcAllocation* own = alloc(0x500000);
    ASSERT_TRUE(a && own);
    ASSERT_EQ(lock(a, 0), CORE_OK);  // left locked
    mmDestroyAllocationManager(s);
    EXPECT_EQ(device_.allocationManager, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    // The records are the client's; without a manager they name nothing.
    osFreeMem(a);
    osFreeMem(own);
}

}  // namespace
