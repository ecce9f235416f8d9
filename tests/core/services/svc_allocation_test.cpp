// Kernel allocations through the buffer manager: creation with and without a
// kernel resource, CPU mapping with the one flush-and-retry of a do-not-wait
// map, idle waits, destruction, and the segment queries.
#include <functional>

#include "core/services/mm.h"
#include "svc_test_fixture.h"

namespace {

using svctest::kInjected;
using svctest::SimGpuTest;

class SvcAllocation : public SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        service = openService(1);
        ASSERT_NE(service, nullptr);
    }

    // Creates count allocations of 4096 bytes; the kernel's status.
    int create(uint32_t count, __SvcResource* resource, __SvcCreateAllocationRetInfoRec* ret) {
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            descs[i] = MM_ALLOCATION_DESC{};
            descs[i].size = 4096;
            descs[i].alignment = 256;
            entries[i] = MMARG_ALLOC_ENTRY{};
            entries[i].desc = &descs[i];
        }
        MMARG_ALLOC alloc{};
        alloc.resource = resource;
        alloc.count = count;
        alloc.entries = entries;
        return __svcCreateAllocation(service, &alloc, ret);
    }

    __ServiceRec* service = nullptr;
    MM_ALLOCATION_DESC descs[64];
    MMARG_ALLOC_ENTRY entries[64];
};

TEST_F(SvcAllocation, CreatesOneHandlePerEntryAndDestroysThemInOneCall) {
    __SvcCreateAllocationRetInfoRec ret{};
    ASSERT_EQ(create(3, nullptr, &ret), 0);
    EXPECT_EQ(ret.resource, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(ret.hAllocations[i], 0u);
        uint64_t size = 0;
        EXPECT_NE(simGpuAllocationMemory(ret.hAllocations[i], &size), nullptr);
        EXPECT_EQ(size, 4096u);
        EXPECT_NE(descs[i].gpuAddress, 0u) << "the kernel writes the GPU address into the descriptor";
    }
    EXPECT_NE(ret.hAllocations[0], ret.hAllocations[1]);

    const __SvcDestroyAllocationInfoRec destroy{0, 3, ret.hAllocations, 0};
    EXPECT_EQ(__svcDestroyAllocation(service, &destroy), 0);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    EXPECT_NE(__svcDestroyAllocation(service, &destroy), 0) << "the kernel's refusal comes back";
}

TEST_F(SvcAllocation, AResourceNotYetKnownToTheKernelIsMadeWithTheAllocations) {
    struct Case {
        bool hasResource;
        uint32_t word;
        bool expectNewWord;
    };
    const Case cases[] = {{false, 0, false}, {true, 0, true}, {true, 77, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resource " << c.hasResource << " word " << c.word);
        __SvcResource resource{};
        resource.resourceWord = c.word;
        __SvcCreateAllocationRetInfoRec ret{};
        ASSERT_EQ(create(1, c.hasResource ? &resource : nullptr, &ret), 0);
        if (c.expectNewWord)
            EXPECT_NE(ret.resource, 0u);
        else
            EXPECT_EQ(ret.resource, c.word);
        EXPECT_EQ(destroyAllocation(ret.hAllocations[0]), 0);
    }
}

TEST_F(SvcAllocation, CountLimits) {
    __SvcCreateAllocationRetInfoRec ret{};
    ret.resource = 5;
    __SvcResource resource{};
    resource.resourceWord = 9;
    EXPECT_EQ(create(0, &resource, &ret), 0);
    EXPECT_EQ(ret.resource, 9u) << "with count 0 only the resource word comes back";

    ASSERT_EQ(create(51, nullptr, &ret), 0);
    const __SvcDestroyAllocationInfoRec destroy{0, 51, ret.hAllocations, 0};
    EXPECT_EQ(__svcDestroyAllocation(service, &destroy), 0);

    const uint32_t calls = simGpuCallsOf("qvCreateAllocation");
    EXPECT_NE(create(52, nullptr, &ret), 0);
    EXPECT_EQ(simGpuCallsOf("qvCreateAllocation"), calls) << "more than one call's worth is refused up front";

    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    EXPECT_EQ(create(1, nullptr, &ret), kInjected);
}

TEST_F(SvcAllocation, MapGivesTheAllocationsMemoryAndUnmapReleasesIt) {
    __SvcAllocation allocation{};
    allocation.hKernel = makeAllocation(&descs[0]);
    ASSERT_NE(allocation.hKernel, 0u);

    MMARG_LOCK lock{};
    lock.allocation = &allocation;
    lock.flagsL = 0x10;
    __SvcLockAllocationRetInfoRec ret{};
    ASSERT_EQ(__svcLockAllocation(service, &lock, &ret), CORE_OK);
    void* memory = simGpuAllocationMemory(allocation.hKernel, nullptr);
    EXPECT_EQ(ret.cpuAddress, uint64_t(uintptr_t(memory)));
    static_cast<uint32_t*>(memory)[1023] = 0xC0FFEE;  // the whole allocation is writable

    __SvcAllocation* list[] = {&allocation};
    const MMARG_UNLOCK unlock{1, list};
    EXPECT_EQ(__svcUnlockAllocation(service, &unlock), CORE_OK);
    EXPECT_EQ(__svcUnlockAllocation(service, &unlock), CORE_ERR_FAILED) << "not mapped any more";
    const auto events = simgpu::allocationEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2].kind, SIMGPU_ALLOC_MAPPED);
    EXPECT_EQ(events.back().kind, SIMGPU_ALLOC_UNMAPPED);
    EXPECT_EQ(events.back().mapCount, 0u);

    EXPECT_EQ(destroyAllocation(allocation.hKernel), 0);
    EXPECT_EQ(__svcLockAllocation(service, &lock, &ret), CORE_ERR_FAILED) << "unknown handle";
}

// A map that may not wait is retried once, after the pending commands were
// submitted; any other failed map fails the lock at once. Every case uses up
// exactly the failures it injects.
TEST_F(SvcAllocation, OnlyADoNotWaitMapIsRetriedAndOnlyOnce) {
    __SvcAllocation allocation{};
    allocation.hKernel = makeAllocation(&descs[0]);
    ASSERT_NE(allocation.hKernel, 0u);
    __SvcAllocation* list[] = {&allocation};
    const MMARG_UNLOCK unlock{1, list};

    struct Case {
        uint8_t l, m;
        uint32_t failures;
        CORE_STATUS status;
        uint32_t maps;
    };
    const Case cases[] = {
        {0x80, 0, 1, CORE_OK, 2},          // do not wait: flush, retry, mapped
        {0x80, 0, 2, CORE_ERR_FAILED, 2},  // fails twice: one retry only
        {0x80, 1, 1, CORE_ERR_FAILED, 1},  // already retried by the caller
        {0x40, 0, 1, CORE_ERR_FAILED, 1},  // may wait: no retry
        {0x00, 0, 1, CORE_ERR_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L 0x" << std::hex << int(c.l) << " M " << int(c.m) << std::dec
                                        << " failures " << c.failures);
        for (uint32_t i = 1; i <= c.failures; ++i) simGpuFailCall("qvBoMap", i, kInjected);
        const uint32_t before = simGpuCallsOf("qvBoMap");
        MMARG_LOCK lock{};
        lock.allocation = &allocation;
        lock.flagsL = c.l;
        lock.flagsM = c.m;
        __SvcLockAllocationRetInfoRec ret{};
        EXPECT_EQ(__svcLockAllocation(service, &lock, &ret), c.status);
        EXPECT_EQ(simGpuCallsOf("qvBoMap") - before, c.maps);
        if (c.status == CORE_OK) {
            EXPECT_EQ(__svcUnlockAllocation(service, &unlock), CORE_OK);
        }
    }
    EXPECT_EQ(destroyAllocation(allocation.hKernel), 0);
}

TEST_F(SvcAllocation, IdleWaitAndSegmentQueries) {
    __SvcAllocation allocation{};
    allocation.hKernel = makeAllocation(&descs[0]);
    const __SvcWaitAllocationIdleInfoRec idle{0, &allocation};
    EXPECT_EQ(__svcWaitAllocationIdle(service, &idle), CORE_OK);
    simGpuFailCall("qvWaitAllocationIdle", 1, kInjected);
    EXPECT_EQ(__svcWaitAllocationIdle(service, &idle), CORE_ERR_FAILED);
    EXPECT_EQ(destroyAllocation(allocation.hKernel), 0);

    __SvcSegmentInfoRec local{1, 0};
    EXPECT_EQ(svcGetSegmentFreeSize(service, &local), CORE_OK);
    EXPECT_GT(local.freeSize, 0);
    __SvcSegmentInfoRec unknown{9, 0};
    EXPECT_EQ(svcGetSegmentFreeSize(service, &unknown), CORE_ERR_FAILED);
    EXPECT_LT(unknown.freeSize, 0);
    simGpuFailCall("qvQueryInfo", 1, kInjected);
    EXPECT_EQ(svcGetSegmentFreeSize(service, &local), CORE_ERR_FAILED);

    EXPECT_EQ(svcSupportPageSwizzle(service), 0u);
    simGpuFailCall("qvQueryInfo", 1, kInjected);
    EXPECT_EQ(svcSupportPageSwizzle(service), 0u);
}

}  // namespace
