// The chip layer's allocations on the simulated GPU: records filled from the
// descriptor the kernel placed, resources' own records, synchronisation by
// lock and unlock, and frees.
#include <array>
#include <memory>

#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/mm_test_fixture.h"

namespace {

constexpr int kInjected = svctest::kInjected;

class MmChipTest : public mmtest::MmTest {
protected:
    void SetUp() override {
        MmTest::SetUp();
        server->pService = s;
    }

    CORE_STATUS allocate(MM_ALLOCATION_V7Q* record, uint32_t size, uint32_t usage, uint8_t flagsA = 0x82,
                         uint32_t pool = 2) {
        MMARG_ALLOC_V7Q arg{};
        arg.size = size;
        arg.flagsA = flagsA;
        arg.pool = pool;
        arg.usage = usage;
        arg.allocation = record;
        return mmAlloc_v7q(server.get(), &arg);
    }

    std::unique_ptr<CIL2Server_v7q> server = std::make_unique<CIL2Server_v7q>();
};

TEST_F(MmChipTest, RecordTakesTheDescriptorAsPlaced) {
    server->segmentDesc[0] = 1;  // local memory is segment 1
    server->segmentDesc[1] = 3;
    MM_ALLOCATION_V7Q record{};
    ASSERT_EQ(allocate(&record, 0x18000, 54), CORE_OK);
    ASSERT_NE(record.hAllocation, nullptr);
    EXPECT_EQ(record.usage, 54u);
    EXPECT_EQ(record.desc.size, 0x18000u);
    EXPECT_EQ(record.desc.allocationType, 22u);
    EXPECT_EQ(record.desc.flagBytes[0] & MM_DESC_CPU_VISIBLE, MM_DESC_CPU_VISIBLE);  // flag byte 0x82
    EXPECT_EQ(record.segmentFlags, uint32_t(MM_V7Q_IN_SEGMENT_0));
    EXPECT_EQ(record.hAllocation->dmaBufFd, -1);
    const QV_BO* bo = bufmgr_interface_v2->qvBoLookup(device_.hBufmgr, record.hAllocation->hKernel);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(record.desc.gpuAddress, bo->gpuAddress);
    EXPECT_NE(record.desc.gpuAddress, 0u);
    ASSERT_EQ(mmFree_v7q(server.get(), &record), CORE_OK);
    EXPECT_EQ(record.hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    EXPECT_EQ(mmFree_v7q(server.get(), &record), CORE_OK);  // nothing left to free
}

TEST_F(MmChipTest, ResourceAllocatesIntoItsOwnRecordUnderItsOwner) {
    __SvcResource owner{};
    MM_ALLOCATION_V7Q own{};
    RM_RESOURCE_V7Q resource{};
    resource.pOwner = &owner;
    resource.pAllocation = &own;
    resource.Pool = 2;
    resource.Usage = RM_USAGE_RENDER_TARGET;
    resource.Flags = RM_FLAG_TILED;
    resource.Width = 256, resource.Height = 256, resource.Depth = 1;
    MMARG_ALLOC_V7Q arg{};
    arg.size = 256 * 256 * 4;
    arg.flagsA = 0x80;
    arg.pool = 2;
    arg.resource = &resource;
    ASSERT_EQ(mmAlloc_v7q(server.get(), &arg), CORE_OK);
    ASSERT_NE(own.hAllocation, nullptr);
    EXPECT_EQ(own.pResource, &resource);
    EXPECT_EQ(own.desc.allocationType, 10u);
    EXPECT_EQ(own.desc.alignment, 0x10000u);
    EXPECT_EQ(own.desc.gpuAddress % 0x10000, 0u);
    EXPECT_EQ(own.hAllocation->resource, &owner);
    MMARG_FREE free{&owner, 1, nullptr};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

TEST_F(MmChipTest, SyncLocksAndUnlocksEachAllocationInOrder) {
    std::array<MM_ALLOCATION_V7Q, 2> records{};
    for (auto& r : records) ASSERT_EQ(allocate(&r, 4096, 55), CORE_OK);
    MM_ALLOCATION_V7Q empty{};
    MM_ALLOCATION_V7Q* list[] = {&records[0], nullptr, &empty, &records[1]};
    const uint32_t from = simGpuAllocationEventCount();
    ASSERT_EQ(mmSync_v7q(server.get(), list, 4), CORE_OK);
    const auto events = simgpu::allocationEvents();
    std::vector<std::pair<SimGpuAllocationEventKind, uint32_t>> seen;
    for (size_t i = from; i < events.size(); ++i) seen.emplace_back(events[i].kind, events[i].handle);
    const uint32_t h0 = records[0].hAllocation->hKernel, h1 = records[1].hAllocation->hKernel;
    const decltype(seen) expected{
        {SIMGPU_ALLOC_MAPPED, h0}, {SIMGPU_ALLOC_UNMAPPED, h0}, {SIMGPU_ALLOC_MAPPED, h1}, {SIMGPU_ALLOC_UNMAPPED, h1}};
    EXPECT_EQ(seen, expected);
    for (auto& r : records) ASSERT_EQ(mmFree_v7q(server.get(), &r), CORE_OK);
}

TEST_F(MmChipTest, SyncStopsAtTheFirstFailure) {
    std::array<MM_ALLOCATION_V7Q, 2> records{};
    for (auto& r : records) ASSERT_EQ(allocate(&r, 4096, 55), CORE_OK);
    MM_ALLOCATION_V7Q* list[] = {&records[0], &records[1]};
    simGpuFailCall("qvBoMap", 1, kInjected);
    EXPECT_EQ(mmSync_v7q(server.get(), list, 2), CORE_ERR_FAILED);
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), 1u);  // the second was not tried
    for (auto& r : records) ASSERT_EQ(mmFree_v7q(server.get(), &r), CORE_OK);
}

TEST_F(MmChipTest, FailuresAndBadRequests) {
    MM_ALLOCATION_V7Q record{};
    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    EXPECT_EQ(allocate(&record, 4096, 55), CORE_STATUS(kInjected));
    EXPECT_EQ(record.hAllocation, nullptr);
    EXPECT_EQ(allocate(nullptr, 4096, 55), CORE_ERR_REFUSED);  // no record to fill
    EXPECT_EQ(allocate(&record, 0xFFFFFFF0u, 6), CORE_ERR_OUT_OF_MEMORY);
    server->pService = nullptr;
    EXPECT_EQ(allocate(&record, 4096, 55), CORE_ERR_REFUSED);
    EXPECT_EQ(mmInit_v7q(server.get()), CORE_OK);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

TEST_F(MmChipTest, PooledRecordsCarryThePiecesGpuAddress) {
    ASSERT_EQ(mmCreateAllocationManager(s), 1);
    std::array<MM_ALLOCATION_V7Q, 2> records{};
    // Usage 57 without CPU access: type 37, local memory, pooled.
    for (auto& r : records) ASSERT_EQ(allocate(&r, 1000, 57, 0), CORE_OK);
    const __SvcAllocation* a = records[0].hAllocation;
    const __SvcAllocation* b = records[1].hAllocation;
    ASSERT_EQ(a->fromPool, 1u);
    ASSERT_EQ(a->hKernel, b->hKernel);
    const QV_BO* pool = bufmgr_interface_v2->qvBoLookup(device_.hBufmgr, a->hKernel);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(records[0].desc.gpuAddress, pool->gpuAddress + a->baseOffset);
    EXPECT_EQ(records[1].desc.gpuAddress, pool->gpuAddress + b->baseOffset);
    for (auto& r : records) ASSERT_EQ(mmFree_v7q(server.get(), &r), CORE_OK);
}

}  // namespace
