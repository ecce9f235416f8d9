// Allocation pools: items from a ring of blocks walked from the block that
// served last, byte offsets and CPU addresses of items, mapping on demand,
// blocks whose memory cannot be had, bad indices, and destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"
#include "tests/core/services/svc_test_fixture.h"

namespace {

using svctest::kInjected;
using Slot = std::pair<uint32_t, uint32_t>;  // block, item

class HwmPool : public svctest::SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        server_ = std::make_unique<CIL2Server_v7q>();
        std::memset(static_cast<void*>(server_.get()), 0, sizeof *server_);
        server = server_.get();
        server->pService = openService(1);
        ASSERT_NE(server->pService, nullptr);
        baseline_ = simGpuLiveAllocations();
    }
    void TearDown() override {
        EXPECT_EQ(hwmAllocPoolDestroy_v7q(server, pool), CORE_OK);
        EXPECT_EQ(simGpuLiveAllocations(), baseline_) << "the pool kept block memory";
        SimGpuTest::TearDown();
    }

    void makePool(uint32_t blockSize, uint32_t items) {
        pool = hwmAllocPoolInit_v7q(server, blockSize, items, HWM_POOL_CPU_ACCESS_DEFAULT);
        ASSERT_NE(pool, nullptr);
    }

    Slot take(CORE_STATUS expected = CORE_OK) {
        Slot s{~0u, ~0u};
        EXPECT_EQ(hwmAllocPoolNew_v7q(server, pool, &s.first, &s.second, HWM_DRIVERID_ITEM), expected);
        return s;
    }

    uint8_t* blockMemory(uint32_t block) {
        MM_ALLOCATION_V7Q* a = nullptr;
        uint32_t offset = 0;
        hwmAllocPoolGetAt_v7q(server, pool, block, 0, &a, &offset);
        if (!a || !a->hAllocation) return nullptr;
        uint64_t size = 0;
        auto* base = static_cast<uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a->hAllocation), &size));
        return base ? base + a->hAllocation->baseOffset : nullptr;
    }

    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    HWM_ALLOC_POOL_V7Q* pool = nullptr;
    uint32_t baseline_ = 0;
};

TEST_F(HwmPool, FullBlocksAddBlocksAndFreedItemsWaitForTheRingToComeRound) {
    makePool(4096, 4);
    EXPECT_EQ(pool->itemSize, 1024u);
    EXPECT_EQ(pool->currentBlock, -1);

    std::set<Slot> first;
    for (int i = 0; i < 4; ++i) first.insert(take());
    ASSERT_EQ(first.size(), 4u);
    const uint32_t blockA = first.begin()->first;
    for (const Slot& s : first) EXPECT_EQ(s.first, blockA);
    EXPECT_EQ(simGpuLiveAllocations(), baseline_ + 1);

    // The fifth item comes from a second block.
    const Slot fifth = take();
    const uint32_t blockB = fifth.first;
    EXPECT_NE(blockB, blockA);
    EXPECT_EQ(simGpuLiveAllocations(), baseline_ + 2);

    // An item freed in the first block waits until the second, where the
    // walk starts, is full.
    const Slot freed = *first.begin();
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, freed.first, freed.second), CORE_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take().first, blockB);
    EXPECT_EQ(take(), freed) << "the walk wraps round the ring to the freed item";
    EXPECT_EQ(pool->currentBlock, int32_t(blockA));
    // Everything is full now: a third block.
    const Slot third = take();
    EXPECT_NE(third.first, blockA);
    EXPECT_NE(third.first, blockB);
    EXPECT_EQ(simGpuLiveAllocations(), baseline_ + 3);
}

TEST_F(HwmPool, ItemsSitAtWholeDwordsInsideTheirBlock) {
    makePool(4096, 3);  // 1365-byte items: addresses step by 1364
    EXPECT_EQ(pool->itemSize, 1365u);
    take();
    const Slot b = take();
    MM_ALLOCATION_V7Q* allocation = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, pool, b.first, b.second, &allocation, &offset);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(offset, b.second * 1365u);
    EXPECT_EQ(allocation->desc.size, 4096u);
    EXPECT_EQ(allocation->usage, HWM_DRIVERID_ITEM);

    void* cpu = nullptr;
    ASSERT_EQ(hwmAllocPoolGetData_v7q(server, pool, b.first, b.second, &cpu), CORE_OK);
    uint8_t* memory = blockMemory(b.first);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(cpu), memory + b.second * 1364u);
    // What the CPU writes there is what the GPU allocation holds.
    std::memcpy(cpu, "item", 4);
    EXPECT_EQ(std::memcmp(memory + b.second * 1364u, "item", 4), 0);
}

TEST_F(HwmPool, BlocksStayMappedUnlessTheOptionAsksForMappingOnDemand) {
    makePool(4096, 4);
    const uint32_t mapsBefore = simGpuCallsOf("qvBoMap");
    const Slot s = take();
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), mapsBefore + 1) << "a new block is mapped at once";
    void* cpu = nullptr;
    ASSERT_EQ(hwmAllocPoolGetData_v7q(server, pool, s.first, s.second, &cpu), CORE_OK);
    ASSERT_EQ(hwmAllocPoolReleaseData_v7q(server, pool, s.first, s.second, &cpu, 0), CORE_OK);
    EXPECT_NE(cpu, nullptr) << "without force the block stays mapped";
    ASSERT_EQ(hwmAllocPoolGetData_v7q(server, pool, s.first, s.second, &cpu), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), mapsBefore + 1);
    ASSERT_EQ(hwmAllocPoolReleaseData_v7q(server, pool, s.first, s.second, &cpu, 1), CORE_OK);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(simGpuCallsOf("qvBoUnmap"), 1u);
}

TEST_F(HwmPool, MappingOnDemandMapsAtEveryGetAndUnmapsAtEveryRelease) {
    server->options.DefaultPoolSettings = 1;
    makePool(4096, 4);
    const uint32_t mapsBefore = simGpuCallsOf("qvBoMap");
    const Slot s = take();
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), mapsBefore);
    for (uint32_t round = 1; round <= 2; ++round) {
        void* cpu = nullptr;
        ASSERT_EQ(hwmAllocPoolGetData_v7q(server, pool, s.first, s.second, &cpu), CORE_OK);
        EXPECT_NE(cpu, nullptr);
        EXPECT_EQ(simGpuCallsOf("qvBoMap"), mapsBefore + round);
        ASSERT_EQ(hwmAllocPoolReleaseData_v7q(server, pool, s.first, s.second, &cpu, 0), CORE_OK);
        EXPECT_EQ(cpu, nullptr);
        EXPECT_EQ(simGpuCallsOf("qvBoUnmap"), round);
    }
}

TEST_F(HwmPool, ABlockWithoutMemoryIsNotKept) {
    makePool(4096, 2);
    for (const char* operation : {"qvCreateAllocation", "qvBoMap"}) {
        SCOPED_TRACE(operation);
        simGpuFailCall(operation, 1, kInjected);
        take(CORE_ERR_OUT_OF_MEMORY);
        EXPECT_EQ(simGpuLiveAllocations(), baseline_);
    }
    // The next request gets a block with memory behind every item.
    for (int i = 0; i < 2; ++i) {
        const Slot s = take();
        void* cpu = nullptr;
        ASSERT_EQ(hwmAllocPoolGetData_v7q(server, pool, s.first, s.second, &cpu), CORE_OK);
        EXPECT_NE(cpu, nullptr);
    }
    EXPECT_EQ(simGpuLiveAllocations(), baseline_ + 1);
}

TEST_F(HwmPool, AnUnmappableBlockGivesNoAddress) {
    server->options.DefaultPoolSettings = 1;
    makePool(4096, 2);
    const Slot s = take();
    simGpuFailCall("qvBoMap", 1, kInjected);
    void* cpu = reinterpret_cast<void*>(1);
    EXPECT_TRUE(coreFailed(hwmAllocPoolGetData_v7q(server, pool, s.first, s.second, &cpu)));
    EXPECT_EQ(cpu, nullptr);
}

TEST_F(HwmPool, IndicesThatNameNoItemAreRefused) {
    makePool(4096, 2);
    const Slot s = take();
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, s.first, s.second), CORE_OK);
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, s.first, s.second), CORE_ERR_REFUSED) << "released twice";
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, s.first, 2), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, s.first + 1, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, pool, 0xFFFFFFFF, 0), CORE_ERR_REFUSED);
    MM_ALLOCATION_V7Q* allocation = reinterpret_cast<MM_ALLOCATION_V7Q*>(1);
    uint32_t offset = 7;
    hwmAllocPoolGetAt_v7q(server, pool, 999, 0, &allocation, &offset);
    EXPECT_EQ(allocation, nullptr);
    EXPECT_EQ(offset, 0u);
    void* cpu = reinterpret_cast<void*>(1);
    EXPECT_EQ(hwmAllocPoolGetData_v7q(server, pool, s.first, 5, &cpu), CORE_ERR_REFUSED);
    EXPECT_EQ(cpu, nullptr);
    // The freed item is still handed out once, and only once.
    const Slot again = take();
    const Slot other = take();
    EXPECT_NE(again, other);
}

TEST_F(HwmPool, NullPoolsAndEmptyPools) {
    uint32_t b = 0, i = 0;
    EXPECT_EQ(hwmAllocPoolNew_v7q(server, nullptr, &b, &i, HWM_DRIVERID_ITEM), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(hwmAllocPoolDelete_v7q(server, nullptr, 0, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmAllocPoolDestroy_v7q(server, nullptr), CORE_OK);
    // A pool of no items hands out nothing; a pool that never handed out an
    // item is destroyed all the same (the fixture destroys this one).
    makePool(4096, 0);
    EXPECT_EQ(pool->itemSize, 0u);
    take(CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(simGpuLiveAllocations(), baseline_);
}

TEST_F(HwmPool, DestructionUnmapsAndFreesEveryBlock) {
    makePool(4096, 1);
    for (int i = 0; i < 20; ++i) take();  // grows the block list past its first capacity
    EXPECT_EQ(simGpuLiveAllocations(), baseline_ + 20);
    EXPECT_EQ(hwmAllocPoolDestroy_v7q(server, pool), CORE_OK);
    pool = nullptr;
    EXPECT_EQ(simGpuLiveAllocations(), baseline_);
    EXPECT_EQ(simGpuCallsOf("qvBoUnmap"), 20u);
}

}  // namespace
