// The memory manager over kernel allocations on the simulated GPU: records,
// resources, locks, frees deferred past the flush that last named an
// allocation, and every kernel failure returned.
#include <array>
#include <cstring>
#include <memory>

#include "core/services/escape_channel.h"
#include "core/services/svc_allocation.h"
#include "platform/heapfault/heapfault.h"
#include "mm_test_fixture.h"

namespace {

using mmtest::MmTest;
constexpr int kInjected = svctest::kInjected;

bool linked(const __SvcResource& r, const __SvcAllocation* a) {
    if (!r.allocations.next) return false;
    for (const CIL2_LINKLIST_NODE* n = r.allocations.next; n != &r.allocations; n = n->next)
        if (n == &a->link) return true;
    return false;
}

TEST_F(MmTest, AllocationIsMadeLockedWrittenAndFreed) {
    __SvcResource resource{};
    __SvcAllocation* a = alloc(4096, &resource);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 1u);
    EXPECT_NE(a->id, 0u);
    EXPECT_EQ(a->hKernel, a->id);
    EXPECT_EQ(mmGetKMHandle(a), a->id);
    EXPECT_EQ(a->fromPool, 0u);
    EXPECT_EQ(a->dmaBufFd, -1);
    EXPECT_EQ(a->pKernelPositions, a->kernelPositions);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a->kernelPositions[k], -1);
        EXPECT_EQ(a->allocListPositions[k], -1);
    }
    EXPECT_EQ(a->resource, &resource);
    EXPECT_TRUE(linked(resource, a));
    EXPECT_NE(resource.resourceWord, 0u);  // the kernel made the shared resource

    uint64_t cpu = 0;
    uint32_t replaced = 1;
    ASSERT_EQ(lock(a, MM_LOCK_L_SYNC, &cpu, &replaced), CORE_OK);
    uint64_t size = 0;
    EXPECT_EQ(cpu, uint64_t(uintptr_t(simGpuAllocationMemory(a->hKernel, &size))));
    EXPECT_EQ(replaced, 0u);
    std::memset(reinterpret_cast<void*>(uintptr_t(cpu)), 0x5A, 16);
    ASSERT_EQ(unlock(a), CORE_OK);
    EXPECT_EQ(static_cast<uint8_t*>(simGpuAllocationMemory(a->hKernel, &size))[15], 0x5A);

    MMARG_FREE arg{&resource, 1, nullptr};
    ASSERT_EQ(mmFree(s, &arg), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    EXPECT_EQ(resource.resourceWord, 0u);
    EXPECT_EQ(resource.allocations.next, &resource.allocations);
}

TEST_F(MmTest, OnlyEntriesWithoutARecordAreMade) {
    __SvcAllocation* first = alloc(4096);
    ASSERT_NE(first, nullptr);
    const uint32_t creates = simGpuCallsOf("qvCreateAllocation");
    std::array<MMARG_ALLOC_ENTRY, 3> entries{};
    entries[0].desc = desc(4096);
    entries[1].desc = desc(4096);
    entries[1].existing = first;
    entries[2].desc = desc(8192);
    MMARG_ALLOC arg{};
    arg.count = 3;
    arg.entries = entries.data();
    ASSERT_EQ(mmAlloc(s, &arg), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvCreateAllocation"), creates + 1);  // one call for both new ones
    EXPECT_EQ(simGpuLiveAllocations(), 3u);
    EXPECT_EQ(entries[1].existing, first);
    ASSERT_NE(entries[0].existing, nullptr);
    ASSERT_NE(entries[2].existing, nullptr);
    uint64_t size = 0;
    simGpuAllocationMemory(entries[2].existing->hKernel, &size);
    EXPECT_EQ(size, 8192u);

    std::array<__SvcAllocation*, 3> all{entries[0].existing, entries[1].existing, entries[2].existing};
    MMARG_FREE free{nullptr, 3, all.data()};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

TEST_F(MmTest, BadRequestsAreRefused) {
    std::array<MMARG_ALLOC_ENTRY, QV_MAX_ALLOCATIONS_PER_CALL + 1> entries{};
    MMARG_ALLOC tooMany{};
    tooMany.count = QV_MAX_ALLOCATIONS_PER_CALL + 1;
    tooMany.entries = entries.data();
    EXPECT_EQ(mmAlloc(s, &tooMany), CORE_ERR_REFUSED);
    MMARG_ALLOC noEntries{};
    noEntries.count = 1;
    EXPECT_EQ(mmAlloc(s, &noEntries), CORE_ERR_REFUSED);
    EXPECT_EQ(mmAlloc(s, nullptr), CORE_ERR_REFUSED);
    EXPECT_EQ(mmAlloc(nullptr, &noEntries), CORE_ERR_REFUSED);
    MMARG_FREE noList{nullptr, 2, nullptr};
    EXPECT_EQ(mmFree(s, &noList), CORE_ERR_REFUSED);
    uint64_t cpu = 1;
    uint32_t replaced = 1;
    EXPECT_EQ(lock(nullptr, 0, &cpu, &replaced), CORE_ERR_REFUSED);
    EXPECT_EQ(cpu, 0u);
    EXPECT_EQ(replaced, 0u);
    MMARG_UNLOCK none{0, nullptr};
    EXPECT_EQ(mmUnlock(s, &none), CORE_ERR_REFUSED);
    EXPECT_EQ(simGpuCallsOf("qvCreateAllocation"), 0u);
}

TEST_F(MmTest, FreeOfAnAllocationTheBufferNamesWaitsForTheFlush) {
    __SvcAllocation* named = alloc(4096);
    __SvcAllocation* idle = alloc(4096);
    ASSERT_TRUE(named && idle);
    use(named);
    ASSERT_EQ(freeOne(named), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 2u);  // still in the unsubmitted commands
    EXPECT_FALSE(mmDeferredListEmpty(&s->engine[0].batchFreeList));
    ASSERT_EQ(freeOne(idle), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 1u);  // nothing names it: gone at once

    const uint32_t from = simGpuCallCount();
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    const int render = callIndex("qvRender", from);
    const int destroy = callIndex("qvDestroyAllocation", from);
    ASSERT_GE(render, 0);
    EXPECT_GT(destroy, render);  // after the submission that named it
    EXPECT_TRUE(mmDeferredListEmpty(&s->engine[0].batchFreeList));
}

// A shared object is freed through whichever context deletes it; the
// tracking table of every other context that wrote its address must forget
// it too, or that context's next fresh buffer re-emits a freed record.
TEST_F(MmTest, AFreedAllocationLeavesEveryInstalledTrackingTable) {
    std::array<__SvcTrackedAllocation, 8> own{}, other{};
    auto peer = std::make_unique<__ServiceRec>();
    cmSetAllocationTable(s, 0, own.data(), uint32_t(own.size()));
    cmSetAllocationTable(peer.get(), 1, other.data(), uint32_t(other.size()));
    __SvcAllocation* freed = alloc(4096);
    __SvcAllocation* kept = alloc(4096);
    ASSERT_TRUE(freed && kept);
    __SvcAllocation* shared = mmOpenSharedAllocation(s, kept->hKernel);
    ASSERT_NE(shared, nullptr);
    CIL2_AllocationState* ownState = &s->engine[0].tracking;
    CIL2_AllocationState* otherState = &peer->engine[1].tracking;
    cmTrackSlot(ownState, 2, freed, 0);
    cmTrackSlot(otherState, 3, freed, 0);
    cmTrackSlot(otherState, 7, freed, 0);
    cmTrackSlot(otherState, 4, kept, 0);
    cmTrackSlot(otherState, 5, shared, 0);

    ASSERT_EQ(freeOne(freed), CORE_OK);
    EXPECT_EQ(own[2].allocation, nullptr);
    EXPECT_EQ(other[3].allocation, nullptr) << "another context's table";
    EXPECT_EQ(other[7].allocation, nullptr);
    EXPECT_EQ(other[4].allocation, kept);
    mmCloseSharedAllocation(shared);
    EXPECT_EQ(other[5].allocation, nullptr) << "a closed shared record";

    // A removed table is no longer written.
    cmSetAllocationTable(peer.get(), 1, nullptr, 0);
    EXPECT_EQ(peer->engine[1].tracking.table, nullptr);
    EXPECT_EQ(peer->engine[1].tracking.tableSize, 0u);
    ASSERT_EQ(freeOne(kept), CORE_OK);
    EXPECT_EQ(other[4].allocation, kept);
    cmSetAllocationTable(s, 0, nullptr, 0);
}

// A free finds the entries through the places its record noted; an entry
// given another allocation since, an allocation noted in more entries than
// it has places, and a table installed in a removed one's place all still
// come out right.
TEST_F(MmTest, AFreeClearsEveryEntryStillHoldingItWhereverItWasNoted) {
    std::array<__SvcTrackedAllocation, 16> own{}, other{};
    auto peer = std::make_unique<__ServiceRec>();
    CIL2_AllocationState* ownState = &s->engine[0].tracking;
    CIL2_AllocationState* otherState = &peer->engine[1].tracking;
    cmSetAllocationTable(s, 0, own.data(), uint32_t(own.size()));
    cmSetAllocationTable(peer.get(), 1, other.data(), uint32_t(other.size()));
    __SvcAllocation* many = alloc(4096);
    __SvcAllocation* moved = alloc(4096);
    __SvcAllocation* later = alloc(4096);
    ASSERT_TRUE(many && moved && later);

    // More entries than places, over both tables.
    for (uint32_t i = 0; i < MM_TRACKED_PLACES + 2; ++i) cmTrackSlot(i % 2 ? otherState : ownState, i, many, 0);
    // An entry given to another allocation keeps it when the first is freed.
    cmTrackSlot(ownState, 12, moved, 0);
    cmTrackSlot(ownState, 12, later, 0);
    cmTrackSlot(otherState, 13, moved, 0);
    ASSERT_EQ(freeOne(many), CORE_OK);
    for (uint32_t i = 0; i < MM_TRACKED_PLACES + 2; ++i)
        EXPECT_EQ((i % 2 ? other : own)[i].allocation, nullptr) << "entry " << i;
    ASSERT_EQ(freeOne(moved), CORE_OK);
    EXPECT_EQ(own[12].allocation, later);
    EXPECT_EQ(other[13].allocation, nullptr);

    // The other table goes and a third takes its place: a place noted for
    // the old one must reach the new one's entries that hold the allocation.
    std::array<__SvcTrackedAllocation, 16> third{};
    auto peer2 = std::make_unique<__ServiceRec>();
    cmTrackSlot(otherState, 14, later, 0);
    cmSetAllocationTable(peer.get(), 1, nullptr, 0);
    cmSetAllocationTable(peer2.get(), 2, third.data(), uint32_t(third.size()));
    cmTrackSlot(&peer2->engine[2].tracking, 14, later, 0);
    cmTrackSlot(&peer2->engine[2].tracking, 15, later, 0);
    ASSERT_EQ(freeOne(later), CORE_OK);
    EXPECT_EQ(own[12].allocation, nullptr);
    EXPECT_EQ(third[14].allocation, nullptr);
    EXPECT_EQ(third[15].allocation, nullptr);
    EXPECT_EQ(other[14].allocation, later) << "a removed table is no longer written";
    cmSetAllocationTable(peer2.get(), 2, nullptr, 0);
    cmSetAllocationTable(s, 0, nullptr, 0);
}

TEST_F(MmTest, ResourceFreeWaitsForTheFlushAndReleasesTheClientRecord) {
    auto resource = std::make_unique<__SvcResource>();
    __SvcAllocation* a = alloc(4096, resource.get());
    __SvcAllocation* b = alloc(4096, resource.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->resource, b->resource);
    use(b);
    MMARG_FREE arg{resource.get(), 2, nullptr};
    ASSERT_EQ(mmFree(s, &arg), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 2u);
    // The client's record no longer holds anything and may go now.
    EXPECT_EQ(resource->resourceWord, 0u);
    EXPECT_EQ(resource->allocations.next, &resource->allocations);
    resource.reset();

    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    EXPECT_TRUE(mmDeferredListEmpty(&s->engine[0].singleFreeList));
}

TEST_F(MmTest, ExtraReferencesPostponeTheFree) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    a->extraReferences = 1;
    ASSERT_EQ(freeOne(a), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 1u);
    EXPECT_EQ(a->extraReferences, 0u);
    ASSERT_EQ(freeOne(a), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

// A holder besides the owning resource, released before or after the
// resource is freed: the memory goes with whichever comes last, and a
// resource record dropped while the allocation is held is never touched
// again (the sanitizer sees any later use of it).
TEST_F(MmTest, AHeldAllocationOutlivesItsResourceUntilTheLastRelease) {
    for (const bool ownerFirst : {false, true}) {
        SCOPED_TRACE(ownerFirst ? "resource freed first" : "released first");
        auto resource = std::make_unique<__SvcResource>();
        __SvcAllocation* held = alloc(4096, resource.get());
        __SvcAllocation* other = alloc(4096, resource.get());
        ASSERT_TRUE(held && other);
        mmTakeReference(held);
        mmTakeReference(held);
        MMARG_FREE whole{resource.get(), 2, nullptr};
        if (ownerFirst) {
            ASSERT_EQ(mmFree(s, &whole), CORE_OK);
            resource.reset();
            EXPECT_EQ(simGpuLiveAllocations(), 1u);
            EXPECT_EQ(held->resource, nullptr);
            ASSERT_EQ(mmReleaseReference(s, held), CORE_OK);
            EXPECT_EQ(simGpuLiveAllocations(), 1u);
            ASSERT_EQ(mmReleaseReference(s, held), CORE_OK);
        } else {
            ASSERT_EQ(mmReleaseReference(s, held), CORE_OK);
            ASSERT_EQ(mmReleaseReference(s, held), CORE_OK);
            EXPECT_EQ(simGpuLiveAllocations(), 2u);
            // Nothing is held any more: a further release is refused and
            // the resource keeps its allocation.
            EXPECT_EQ(mmReleaseReference(s, held), CORE_ERR_FAILED);
            EXPECT_EQ(simGpuLiveAllocations(), 2u);
            ASSERT_EQ(mmFree(s, &whole), CORE_OK);
        }
        EXPECT_EQ(simGpuLiveAllocations(), 0u);
    }
    EXPECT_EQ(mmReleaseReference(s, nullptr), CORE_ERR_REFUSED);
}

TEST_F(MmTest, LockThatMayReplaceKeepsAKernelAllocation) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    const uint32_t id = a->id;
    uint32_t replaced = 1;
    ASSERT_EQ(lock(a, MM_LOCK_L_REPLACE, nullptr, &replaced), CORE_OK);
    EXPECT_EQ(replaced, 0u);
    EXPECT_EQ(a->id, id);
    ASSERT_EQ(unlock(a), CORE_OK);
    ASSERT_EQ(freeOne(a), CORE_OK);
}

// ---- Kernel failures.

TEST_F(MmTest, FailedCreationLeavesNoRecord) {
    struct Case {
        int status;
        CORE_STATUS expected;
    };
    // A positive kernel status is a failure too, not a success.
    for (const Case& c : {Case{kInjected, CORE_STATUS(kInjected)}, Case{5, CORE_ERR_FAILED}}) {
        simGpuFailCall("qvCreateAllocation", 1, c.status);
        CORE_STATUS status = CORE_OK;
        __SvcResource resource{};
        EXPECT_EQ(alloc(4096, &resource, &status), nullptr);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(resource.allocations.next, nullptr);  // nothing was linked
        EXPECT_EQ(simGpuLiveAllocations(), 0u);
    }
}

TEST_F(MmTest, FailedMapAndUnmapAreReported) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    simGpuFailCall("qvBoMap", 1, kInjected);
    uint64_t cpu = 1;
    uint32_t replaced = 1;
    EXPECT_EQ(lock(a, 0, &cpu, &replaced), CORE_ERR_FAILED);
    EXPECT_EQ(cpu, 0u);
    EXPECT_EQ(replaced, 0u);
    ASSERT_EQ(lock(a, 0, &cpu), CORE_OK);
    simGpuFailCall("qvBoUnmap", 1, kInjected);
    EXPECT_EQ(unlock(a), CORE_ERR_FAILED);
    ASSERT_EQ(unlock(a), CORE_OK);
    ASSERT_EQ(freeOne(a), CORE_OK);
}

TEST_F(MmTest, FailedDestroyIsReturned) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    const uint32_t handle = a->hKernel;
    simGpuFailCall("qvDestroyAllocation", 1, kInjected);
    EXPECT_EQ(freeOne(a), CORE_STATUS(kInjected));
    // The record is gone; the kernel still has the allocation.
    EXPECT_EQ(simGpuLiveAllocations(), 1u);
    EXPECT_EQ(destroyAllocation(handle), 0);
}

TEST_F(MmTest, FailedFlushDestroyIsReportedByTheFlush) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    const uint32_t handle = a->hKernel;
    use(a);
    ASSERT_EQ(freeOne(a), CORE_OK);
    simGpuFailCall("qvDestroyAllocation", 1, kInjected);
    EXPECT_TRUE(coreFailed(cmFlush(s, 0)));
    EXPECT_EQ(destroyAllocation(handle), 0);
}

TEST_F(MmTest, IdleWaitGoesToTheKernel) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    __SvcWaitAllocationIdleInfoRec arg{0, a};
    EXPECT_EQ(mmWaitAllocationIdle(s, &arg), CORE_OK);
    simGpuFailCall("qvWaitAllocationIdle", 1, kInjected);
    EXPECT_EQ(mmWaitAllocationIdle(s, &arg), CORE_ERR_FAILED);
    ASSERT_EQ(freeOne(a), CORE_OK);
}

TEST_F(MmTest, HeapExhaustionIsReportedAndLeavesNothing) {
    // The allocation record.
    vantaHeapReset();
    vantaHeapFailAlloc(1);
    CORE_STATUS status = CORE_OK;
    EXPECT_EQ(alloc(4096, nullptr, &status), nullptr);
    EXPECT_EQ(status, CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(simGpuCallsOf("qvCreateAllocation"), 0u);
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);

    // The record of a deferred resource free: the resource keeps its allocation.
    __SvcResource resource{};
    __SvcAllocation* a = alloc(4096, &resource);
    ASSERT_NE(a, nullptr);
    use(a);
    vantaHeapFailAlloc(1);
    MMARG_FREE arg{&resource, 1, nullptr};
    EXPECT_EQ(mmFree(s, &arg), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(a->resource, &resource);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    ASSERT_EQ(mmFree(s, &arg), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

// ---- Queries.

TEST_F(MmTest, PatchInfoOfAnUnservedEscapeIsDefined) {
    __SvcAllocation* a = alloc(4096);
    ASSERT_NE(a, nullptr);
    a->baseOffset = 0x300;
    uint32_t first = 0xDEADBEEF, offset = 0;
    EXPECT_EQ(mmGetAllocationPatchInfo(s, a, &first, &offset), CORE_ERR_REFUSED);
    EXPECT_EQ(first, 0u);  // not what the escape never wrote
    EXPECT_EQ(offset, 0x300u);
    EXPECT_EQ(mmGetAllocationPatchInfo(s, nullptr, &first, &offset), CORE_ERR_REFUSED);
    a->baseOffset = 0;
    ASSERT_EQ(freeOne(a), CORE_OK);
}

}  // namespace

namespace {

// The fence heaps ask which device an engine is on now; the service record's
// callback answers, and without one the record stays the device.
TEST(MmActiveDevice, AsksTheRecordsCallback) {
    auto service = std::make_unique<__ServiceRec>();
    EXPECT_EQ(mmGetActiveDevice(service.get(), 3), service.get());
    EXPECT_EQ(mmGetActiveDevice(nullptr, 0), nullptr);
    static int moved;
    service->activeDeviceHook = [](__ServiceRec*, uint32_t engine) -> void* { return engine == 3 ? &moved : nullptr; };
    EXPECT_EQ(mmGetActiveDevice(service.get(), 3), &moved);
    EXPECT_EQ(mmGetActiveDevice(service.get(), 2), nullptr);
}

}  // namespace
