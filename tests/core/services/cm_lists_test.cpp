// Allocation, kernel allocation, patch and sync lists of the command manager,
// and allocation tracking.
#include <array>

#include "cm_test_fixture.h"

namespace {

using cmtest::CmTest;
using cmtest::kBufferDwords;

// List slots 0-3 cache list positions in the allocation record; larger slots
// search the lists. Both must give the same lists.
class CmListsBySlot : public CmTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CmListsBySlot, AnAllocationIsListedOncePerBufferAndAWriteMarksItsKernelEntry) {
    s->listSlot = GetParam();
    __SvcAllocation* a = newAllocation();
    __SvcAllocation* b = newAllocation();
    uint32_t* p = reserve(4, 2, 3);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(add(a, &p[0]), CORE_OK);  // read
    EXPECT_EQ(a->writeStamp, 0u) << "a read leaves the write stamp";
    ASSERT_EQ(add(b, &p[1], CM_ALLOCATION_WRITE), CORE_OK);  // written from the start
    const uint64_t stampOfB = b->writeStamp;
    EXPECT_NE(stampOfB, 0u);
    ASSERT_EQ(add(a, &p[2], CM_ALLOCATION_WRITE), CORE_OK);  // now written too
    EXPECT_NE(a->writeStamp, 0u) << "every write listed changes the stamp, also of a listed allocation";
    EXPECT_EQ(b->writeStamp, stampOfB);
    ASSERT_EQ(release(4), CORE_OK);

    const __SvcEngineRec& e = engine(0);
    EXPECT_EQ(e.allocListCount, 3u) << "entry 0 and one entry per allocation";
    EXPECT_EQ(e.kernelListCount, 3u);
    ASSERT_EQ(e.patchListCount, 3u);
    EXPECT_EQ(e.kernelList[1].hAllocation, a->hKernel);
    EXPECT_EQ(e.kernelList[1].flags, QV_ALLOCATION_WRITTEN) << "the later write marks the entry";
    EXPECT_EQ(e.kernelList[2].hAllocation, b->hKernel);
    EXPECT_EQ(e.kernelList[2].flags, QV_ALLOCATION_WRITTEN);
    EXPECT_EQ(e.patchList[0].kernelIndex, 1u);
    EXPECT_EQ(e.patchList[1].kernelIndex, 2u);
    EXPECT_EQ(e.patchList[2].kernelIndex, 1u);
    EXPECT_EQ(e.patchAllocIndex[0], 1u);
    EXPECT_EQ(e.patchAllocIndex[2], 1u);
    EXPECT_EQ(cmCheckAllocationState(s, 0, a), 3u);

    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(cmCheckAllocationState(s, 0, a), 0u) << "a submitted buffer no longer uses it";
    if (GetParam() <= 3) {
        EXPECT_EQ(a->allocListPositions[GetParam()], -1);
        EXPECT_EQ(a->kernelPositions[GetParam()], -1);
    }
}

// Pieces of one pool allocation share its kernel handle (and, under slots
// 0-3, its cached kernel positions): one kernel entry, two allocation entries.
TEST_P(CmListsBySlot, PiecesOfOneKernelAllocationShareTheKernelEntry) {
    s->listSlot = GetParam();
    __SvcAllocation* pool = newAllocation(8192);
    __SvcAllocation* piece = newAllocation();
    piece->hKernel = pool->hKernel;
    piece->pKernelPositions = pool->kernelPositions;
    piece->baseOffset = 4096;
    piece->id = 1000;  // pooled pieces are named by the manager's id

    uint32_t* p = reserve(2, 2, 2);
    ASSERT_EQ(add(pool, &p[0], 0, 0x10), CORE_OK);
    ASSERT_EQ(add(piece, &p[1], CM_ALLOCATION_WRITE, 0x10), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);

    const __SvcEngineRec& e = engine(0);
    EXPECT_EQ(e.allocListCount, 3u);
    EXPECT_EQ(e.kernelListCount, 2u);
    EXPECT_EQ(e.kernelList[1].flags, QV_ALLOCATION_WRITTEN);
    EXPECT_EQ(e.patchList[1].kernelIndex, 1u);
    EXPECT_EQ(e.patchList[1].addressOffset, 0x1010u) << "offsets count from the piece's place in the pool";

    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
}

INSTANTIATE_TEST_SUITE_P(Slots, CmListsBySlot, ::testing::Values(0u, 3u, 4u, 9u));

TEST_F(CmTest, PatchEntriesCarryOffsetsLocationsAndTheSplitPoint) {
    __SvcAllocation* a = newAllocation(4096, 0x100);
    uint32_t* p = reserve(6, 1, 3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 6; ++i) p[i] = 0xD0 + i;
    cmAddSplitPoint(s, 0);  // after the four header dwords: byte 16
    ASSERT_EQ(add(a, &p[1], 0, 0x40, 0x05000010, 9), CORE_OK);
    ASSERT_EQ(add(a, reinterpret_cast<char*>(&p[3]) + 2, 0, CM_NO_OFFSET, 3, 4), CORE_OK);
    CMARG_ADDALLOCATION freeArg{nullptr, 0, 0x11, 5, 0, &p[5]};
    ASSERT_EQ(cmFreeSlot(s, &freeArg), CORE_OK);
    ASSERT_EQ(release(6), CORE_OK);
    ASSERT_EQ(engine(0).patchAllocIndex[2], 0u) << "a free slot names no allocation";

    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    const std::vector<QV_PATCH_ENTRY> expected = {
        {1, 0x05000010, 9, 0x140, 20, 16},      // offset plus the base offset; header + 1 dword
        {1, 3, 4, QV_PATCH_NO_OFFSET, 28, 16},  // no offset stays all ones; location rounded down
        {0, 0x11, 5, 0, 36, 16},                // a free slot
    };
    ASSERT_EQ(subs[0].patchCount, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QV_PATCH_ENTRY& got = subs[0].patches[i];
        EXPECT_EQ(got.kernelIndex, expected[i].kernelIndex);
        EXPECT_EQ(got.slot, expected[i].slot);
        EXPECT_EQ(got.kind, expected[i].kind);
        EXPECT_EQ(got.addressOffset, expected[i].addressOffset);
        EXPECT_EQ(got.location, expected[i].location);
        EXPECT_EQ(got.splitPoint, expected[i].splitPoint);
    }
    ASSERT_EQ(subs[0].allocationCount, 2u);
    EXPECT_EQ(subs[0].allocations[1].hAllocation, a->hKernel);
    EXPECT_EQ(subs[0].allocations[1].flags, 0u);
}

// Registrations that would corrupt the lists or hand the kernel a location
// outside the buffer are refused and leave no trace.
TEST_F(CmTest, BadRegistrationsAreRefusedWithoutATrace) {
    __SvcAllocation* a = newAllocation();
    uint32_t* p = reserve(2, 1, 1);
    ASSERT_NE(p, nullptr);
    uint32_t* const start = engine(0).cmdBuffer;
    struct Case {
        const char* what;
        __SvcAllocation* allocation;
        void* location;
    };
    const Case cases[] = {
        {"no allocation", nullptr, &p[0]},
        {"before the buffer", a, start - 1},
        {"past the buffer", a, start + kBufferDwords},
        {"nowhere", a, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMARG_ADDALLOCATION arg{c.allocation, 0, 1, 2, 0, c.location};
        EXPECT_EQ(cmAddAllocation(s, &arg), CORE_ERR_FAILED);
        if (c.allocation) {
            EXPECT_EQ(cmFreeSlot(s, &arg), CORE_ERR_FAILED);
        }
    }
    EXPECT_EQ(engine(0).patchListCount, 0u);
    EXPECT_EQ(engine(0).kernelListCount, 1u);
    EXPECT_EQ(engine(0).allocListCount, 1u);
    EXPECT_EQ(a->usage, 0u);
    EXPECT_EQ(a->allocListPositions[0], -1);
    ASSERT_EQ(release(2), CORE_OK);
}

TEST_F(CmTest, AFullPatchListRefusesTheNextEntry) {
    __SvcAllocation* a = newAllocation();
    uint32_t* p = reserve(1, 1, 1);
    ASSERT_NE(p, nullptr);
    const uint32_t free = engine(0).patchListFree;
    EXPECT_EQ(free, SVC_PATCH_LIST_ENTRIES - 1);
    for (uint32_t i = 0; i < free; ++i) ASSERT_EQ(add(a, &p[0]), CORE_OK) << i;
    EXPECT_EQ(add(a, &p[0]), CORE_ERR_FAILED);
    CMARG_ADDALLOCATION arg{nullptr, 0, 1, 2, 0, &p[0]};
    EXPECT_EQ(cmFreeSlot(s, &arg), CORE_ERR_FAILED);
    ASSERT_EQ(release(1), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    EXPECT_EQ(simgpu::submissions().at(0).patchCount, free);
}

// A position cached for a buffer that was reset without a flush must not
// name a foreign entry of the fresh buffer.
TEST_F(CmTest, StaleCachedPositionsAreNotTrusted) {
    __SvcAllocation* a = newAllocation();
    __SvcAllocation* b = newAllocation();
    uint32_t* p = reserve(1, 1, 1);
    ASSERT_EQ(add(a, &p[0]), CORE_OK);
    ASSERT_EQ(release(1), CORE_OK);
    cmReset(s, 0);  // a still caches entry 1 of both lists

    p = reserve(2, 2, 2);
    ASSERT_EQ(add(b, &p[0]), CORE_OK);
    ASSERT_EQ(add(a, &p[1], CM_ALLOCATION_WRITE), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);
    const __SvcEngineRec& e = engine(0);
    ASSERT_EQ(e.kernelListCount, 3u);
    EXPECT_EQ(e.kernelList[1].hAllocation, b->hKernel);
    EXPECT_EQ(e.kernelList[1].flags, 0u) << "b's entry must not take a's write";
    EXPECT_EQ(e.kernelList[2].hAllocation, a->hKernel);
    EXPECT_EQ(e.patchList[1].kernelIndex, 2u);
    EXPECT_EQ(e.allocList[2].allocation, a);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
}

TEST_F(CmTest, SyncEntriesAreListedUntilTheListIsFullThenRefused) {
    const uint32_t h = newSyncObject();
    uint32_t* p = reserve(2);
    ASSERT_NE(p, nullptr);
    const uint32_t capacity = engine(0).syncListFree;
    EXPECT_EQ(capacity, SVC_SYNC_LIST_ENTRIES);
    for (uint32_t i = 0; i < capacity; ++i) ASSERT_EQ(cmAddSyncObject2(s, h, &p[1], 100 + i), CORE_OK);
    EXPECT_EQ(cmAddSyncObject2(s, h, &p[1], 999), CORE_ERR_FAILED) << "a dropped signal is reported";
    EXPECT_EQ(cmAddSyncObject2(s, h, engine(0).cmdBuffer + kBufferDwords, 1), CORE_ERR_FAILED);
    ASSERT_EQ(release(2), CORE_OK);

    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto sub = simgpu::submissions().at(0);
    ASSERT_EQ(sub.syncCount, capacity);
    EXPECT_EQ(sub.syncs[0].hSyncObject, h);
    EXPECT_EQ(sub.syncs[0].location, (cmtest::kHeaderDwords + 1) * 4);
    EXPECT_EQ(sub.syncs[capacity - 1].value, 100u + capacity - 1);
    uint64_t value = 0;
    ASSERT_EQ(simGpuSyncObjectValue(h, &value), 0);
    EXPECT_EQ(value, 100u + capacity - 1);
}

TEST_F(CmTest, TrackingRemembersWhatEachSlotHolds) {
    std::array<__SvcTrackedAllocation, 8> table{};
    CIL2_AllocationState* state = cmGetAllocationState(s);
    ASSERT_EQ(state, &engine(0).tracking);
    state->table = table.data();
    state->tableSize = uint32_t(table.size());
    __SvcAllocation* a = newAllocation();
    __SvcAllocation* b = newAllocation();

    uint32_t* p = reserve(4, 2, 4);
    ASSERT_EQ(add(a, &p[0], 0, 0x40, 0x0A000003), CORE_OK);
    EXPECT_EQ(cmIsSameAllocation(s, a, 3), 0u) << "tracking is off";
    EXPECT_EQ(table[3].allocation, nullptr);

    cmAllocationTracking(s, 0, 1);
    EXPECT_EQ(engine(1).tracking.enabled, 1u) << "every created engine";
    ASSERT_EQ(add(a, &p[1], 0, 0x40, 0x0A000003), CORE_OK);
    EXPECT_EQ(table[3].allocation, a) << "the slot's upper byte does not index the table";
    EXPECT_EQ(table[3].offset, 0x40u);
    EXPECT_EQ(cmIsSameAllocation(s, a, 3), 1u);
    EXPECT_EQ(cmIsSameAllocation(s, b, 3), 0u);
    ASSERT_EQ(add(b, &p[2], 0, 0, 8), CORE_OK) << "a slot past the table is patched, not tracked";
    EXPECT_EQ(cmIsSameAllocation(s, b, 8), 0u);
    ASSERT_EQ(add(a, &p[3], 0, 0, 5), CORE_OK);

    cmClearAllocation(s, 0, a);
    EXPECT_EQ(table[3].allocation, nullptr);
    EXPECT_EQ(table[5].allocation, nullptr);
    ASSERT_EQ(add(b, &p[3], 0, 0, 6), CORE_OK);
    CMARG_ADDALLOCATION freeArg{nullptr, 0, 6, 0, 0, &p[3]};
    ASSERT_EQ(cmFreeSlot(s, &freeArg), CORE_OK);
    EXPECT_EQ(table[6].allocation, nullptr) << "a freed slot holds nothing";
    ASSERT_EQ(release(4), CORE_OK);
    state->table = nullptr;
    state->tableSize = 0;
}

TEST_F(CmTest, FullAddressesAreAskedForOncePerFreshBufferOrWhenSpaceRunsShort) {
    cmAllocationTracking(s, 0, 1);
    ASSERT_NE(reserve(1), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    EXPECT_EQ(cmNeedUpdateFullAddress(s, 0, 0), 1u);
    EXPECT_EQ(cmNeedUpdateFullAddress(s, 0, 0), 0u) << "asking clears the flag";
    EXPECT_EQ(cmNeedUpdateFullAddressCs(s, 0, 0), 1u) << "compute has its own flag";
    EXPECT_EQ(cmNeedUpdateFullAddressCs(s, 0, 0), 0u);
    const uint32_t left = engine(0).spaceLeftInDW;
    EXPECT_EQ(cmNeedUpdateFullAddress(s, 0, left - 1), 0u);
    EXPECT_EQ(cmNeedUpdateFullAddress(s, 0, left), 1u) << "fewer than n + 1 dwords left";

    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(cmNeedUpdateFullAddress(s, 0, 0), 1u) << "a fresh buffer";
}

}  // namespace
