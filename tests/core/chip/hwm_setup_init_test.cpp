// Hardware-manager set-up: chip ids, the process-wide records and their
// count, the server's pools and internal allocations, and teardown that
// gives back captured items and lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/chip/hwm.h"
#include "core/services/chip_ids.h"
#include "core/server/server_v7q.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/services/svc_test_fixture.h"

namespace {

using svctest::kInjected;

// ---- Chip ids.

struct ChipCase {
    uint16_t vendor, device;
    uint32_t chipId;
};

class ChipIds : public testing::TestWithParam<ChipCase> {};

TEST_P(ChipIds, FollowTheDeviceTable) {
    EXPECT_EQ(hwmMapDeviceID2ChipID_v7q(GetParam().vendor, GetParam().device), GetParam().chipId);
}

INSTANTIATE_TEST_SUITE_P(HwmSetup, ChipIds,
                         testing::Values(ChipCase{VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6, 27},
                                         ChipCase{VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D5, 0},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D1, 20},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D2, 24},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D3, 25},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D4, 25},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D4 + 1,
                                                  25},  // between D4 and D5
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5, 27},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5 + 1, 25},
                                         ChipCase{VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D1 + 1, 0},  // below D2, not D1
                                         ChipCase{VANTA_PCI_VENDOR_V1, 0, 0}, ChipCase{VANTA_PCI_VENDOR_V1, 0xFFFF, 25},
                                         ChipCase{0x10DE, VANTA_PCI_DEVICE_D5, 0}));

// ---- Process-wide records.

std::unique_ptr<CIL2Server_v7q> bareServer() {
    auto s = std::make_unique<CIL2Server_v7q>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
    return s;
}

TEST(HwmSetup, InitializeWithAdapterFillsRecordsAndServerWords) {
    QV_ADAPTER_INFO adapter{};
    adapter.vendorId = VANTA_PCI_VENDOR_V2;
    adapter.deviceId = VANTA_PCI_DEVICE_D6;
    adapter.gpcShift = 2;
    adapter.sliceMask = 0x0F3;
    adapter.flushPipeOff = 1;
    adapter.segmentDesc[0] = 0x1111000000000003ull;
    adapter.segmentDesc[1] = 0x2222000000000004ull;
    adapter.segmentWord = 0x77;
    adapter.reserved44[0] = 0xEE;  // inside the copied head
    auto s = bareServer();
    ASSERT_EQ(hwmInitialize_v7q(s.get(), &adapter), CORE_OK);

    ASSERT_EQ(s->pHWMInfo, g_pHWM_Info);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 1u);
    const CIL2_HWM_INFO_V7Q& info = *s->pHWMInfo;
    EXPECT_EQ(info.chipId, 27u);
    EXPECT_EQ(info.infoVersion, 5u);
    EXPECT_EQ(info.gpcMask, 1u << 2);
    EXPECT_EQ(std::memcmp(info.adapterInfo, &adapter, HWM_ADAPTER_COPY_BYTES), 0);
    EXPECT_EQ(info.flushPipeOff, 1u);
    EXPECT_EQ(s->sliceMask, 0x0F3u);
    EXPECT_EQ(s->segmentDesc[0], adapter.segmentDesc[0]);
    EXPECT_EQ(s->segmentDesc[1], adapter.segmentDesc[1]);
    EXPECT_EQ(s->segmentWord, 0x77u);
    EXPECT_EQ(s->pipeState, -1);

    // Capabilities and the tiling table the layout code reads through the
    // caps-info entries.
    ASSERT_EQ(s->pHWCaps, g_pHWCaps);
    const uint32_t caps[HWM_HWCAPS_WORDS] = {0,  16, 4, 4,       8,       320, 256,  16, 16, 128, 224, 16, 16, 0, 40,
                                             16, 0,  8, 0x20000, 0x20000, 0,   8192, 0,  0,  4,   0,   40, 4,  32};
    EXPECT_EQ(std::memcmp(s->pHWCaps->word, caps, sizeof caps), 0);
    ASSERT_EQ(s->pCapsInfo, info.capsInfo);
    const uint32_t tiling[HWM_TILING_TABLE_ENTRIES] = {1,  1,  1,   65536, 256, 256, 128, 128, 64,
                                                       64, 32, 256, 128,   128, 64,  64,  32,  32};
    for (uint32_t e = 0; e < HWM_CAPS_INFO_ENTRIES; ++e) {
        ASSERT_NE(s->pCapsInfo[e].pTilingTable, nullptr);
        EXPECT_EQ(std::memcmp(s->pCapsInfo[e].pTilingTable, tiling, sizeof tiling), 0);
        EXPECT_EQ(s->pCapsInfo[e].unitSizeExponent, 8u);
    }

    hwmDestroy_v7q(s.get());
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
    EXPECT_EQ(g_pHWM_Info, nullptr);
    EXPECT_EQ(g_pHWCaps, nullptr);
    EXPECT_EQ(s->pHWMInfo, nullptr);
}

TEST(HwmSetup, InitializeWithoutAdapterTakesTheDefaults) {
    auto s = bareServer();
    s->pipeState = 7;
    ASSERT_EQ(hwmInitialize_v7q(s.get(), nullptr), CORE_OK);
    EXPECT_EQ(s->pHWMInfo->chipId, 19u);
    EXPECT_EQ(s->pHWMInfo->gpcMask, 0u) << "only the multi-GPC chip has a GPC mask";
    EXPECT_EQ(s->pipeState, 7) << "adapter-derived words stay as they were";
    hwmDestroy_v7q(s.get());
}

TEST(HwmSetup, GpcShiftsPastTheMaskNameNoGpc) {
    QV_ADAPTER_INFO adapter{};
    adapter.vendorId = VANTA_PCI_VENDOR_V1;
    adapter.deviceId = VANTA_PCI_DEVICE_D5;
    adapter.gpcShift = 40;
    auto s = bareServer();
    ASSERT_EQ(hwmInitialize_v7q(s.get(), &adapter), CORE_OK);
    EXPECT_EQ(s->pHWMInfo->gpcMask, 0u);
    hwmDestroy_v7q(s.get());
}

TEST(HwmSetup, RecordsAreSharedAndCountedAcrossServers) {
    QV_ADAPTER_INFO first{};
    first.vendorId = VANTA_PCI_VENDOR_V1;
    first.deviceId = VANTA_PCI_DEVICE_D1;
    QV_ADAPTER_INFO second = first;
    second.deviceId = VANTA_PCI_DEVICE_D2;
    auto a = bareServer();
    auto b = bareServer();
    ASSERT_EQ(hwmInitialize_v7q(a.get(), &first), CORE_OK);
    ASSERT_EQ(hwmInitialize_v7q(b.get(), &second), CORE_OK);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 2u);
    EXPECT_EQ(a->pHWMInfo, b->pHWMInfo);
    EXPECT_EQ(a->pHWMInfo->chipId, 24u) << "the later server's adapter overwrites the shared copy";
    hwmDestroy_v7q(a.get());
    hwmDestroy_v7q(a.get());  // a second teardown of the same server counts nothing
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 1u);
    ASSERT_NE(g_pHWM_Info, nullptr);
    hwmDestroy_v7q(b.get());
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
    EXPECT_EQ(g_pHWM_Info, nullptr);
}

// Servers come and go on several threads at once: each reads the shared
// records while it holds its share, and the last one out frees them.
TEST(HwmSetup, ServersOnManyThreadsShareTheRecordsSafely) {
    QV_ADAPTER_INFO adapter{};
    adapter.vendorId = VANTA_PCI_VENDOR_V1;
    adapter.deviceId = VANTA_PCI_DEVICE_D5;
    adapter.gpcShift = 2;
    std::atomic<unsigned> wrong{0};
    auto cycle = [&] {
        for (int n = 0; n < 200; ++n) {
            auto s = bareServer();
            if (hwmInitialize_v7q(s.get(), &adapter) != CORE_OK) {
                ++wrong;
                continue;
            }
            const CIL2_HWM_INFO_V7Q& info = *s->pHWMInfo;
            if (info.chipId != 27u || info.gpcMask != 4u || info.infoVersion != 5u ||
                s->pHWCaps->word[HWCAPS_TIMESTAMP_COUNTERS] != 40u || s->pCapsInfo[3].unitSizeExponent != 8u)
                ++wrong;
            hwmDestroy_v7q(s.get());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(cycle);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0u) << "servers that saw the shared records unmade or half written";
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
    EXPECT_EQ(g_pHWM_Info, nullptr);
    EXPECT_EQ(g_pHWCaps, nullptr);
}

TEST(HwmSetup, NullArgumentsAreRefused) {
    EXPECT_EQ(hwmInitialize_v7q(nullptr, nullptr), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmReserveInternalResource_v7q(nullptr), CORE_ERR_REFUSED);
    hwmDestroy_v7q(nullptr);
    EXPECT_EQ(hwmInitHWCaps_v7q(nullptr, nullptr), 16u);
    hwmSetCaps_v7q(nullptr);
    EXPECT_EQ(hwmPoolGeometry(HWM_POOL_COUNT), nullptr);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
}

// ---- Pools and internal allocations of a server.

class HwmServer : public svctest::SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        server_ = bareServer();
        server = server_.get();
        // The capture-list writers put their files under the (empty) dump folder.
        cwd_ = std::make_unique<vanta::test::ScopedCwd>(dumpDir_.path());
    }
    void TearDown() override {
        hwmFree3DPipeRegContext(server);
        mmFree_v7q(server, &server->dummyExtFence);
        hwmDestroy_v7q(server);
        EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
        SimGpuTest::TearDown();
    }
    // The server with a service record and its hardware-manager records.
    void withService() {
        server->pService = openService(1);
        ASSERT_NE(server->pService, nullptr);
        ASSERT_EQ(hwmInitialize_v7q(server, &adapter_), CORE_OK);
    }
    uint32_t allocationSize(const MM_ALLOCATION_V7Q& a) { return a.desc.size; }

    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    vanta::test::TempDir dumpDir_;
    std::unique_ptr<vanta::test::ScopedCwd> cwd_;
};

TEST_F(HwmServer, ReservesEveryPoolWithAServiceRecord) {
    withService();
    const uint32_t before = simGpuLiveAllocations();
    ASSERT_EQ(hwmReserveInternalResource_v7q(server), CORE_OK);
    struct Expected {
        uint32_t blockSize, items, itemSize;
    };
    const Expected expected[HWM_POOL_COUNT] = {
        {65536, 512, 128},       {1392640, 1024, 1360}, {65280, 85, 768},  {512000, 100, 5120},
        {13107200, 100, 131072}, {450560, 1024, 440},   {65536, 1024, 64}, {65536, 1024, 64},
    };
    for (uint32_t p = 0; p < HWM_POOL_COUNT; ++p) {
        SCOPED_TRACE(p);
        const HWM_ALLOC_POOL_V7Q* pool = server->pPool[p];
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->blockSize, expected[p].blockSize);
        EXPECT_EQ(pool->itemsPerBlock, expected[p].items);
        EXPECT_EQ(pool->itemSize, expected[p].itemSize);
        EXPECT_EQ(pool->cpuAccess, 0u);
    }
    // Only the query pool has memory yet: its first block, with the shared
    // sequence item mapped and its first 32 bytes cleared.
    EXPECT_EQ(simGpuLiveAllocations(), before + 1);
    EXPECT_EQ(server->queryNextSequence, 1u);
    EXPECT_EQ(server->queryEndWriteHeader, 0x80000064u);
    ASSERT_NE(server->pQuerySequence, nullptr);
    const auto* sequence = static_cast<const uint8_t*>(server->pQuerySequence);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(sequence[i], 0) << i;
    MM_ALLOCATION_V7Q* allocation = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], server->querySequenceBlock, server->querySequenceItem,
                          &allocation, &offset);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(allocation->usage, 55u);
    EXPECT_EQ(allocationSize(*allocation), 65536u);
    uint64_t size = 0;
    auto* memory = static_cast<uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(allocation->hAllocation), &size));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory + allocation->hAllocation->baseOffset + offset, sequence)
        << "the CPU reads the sequence where the GPU writes it";

    hwmDestroy_v7q(server);
    EXPECT_EQ(simGpuLiveAllocations(), before);
    for (HWM_ALLOC_POOL_V7Q* pool : server->pPool) EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(server->pQuerySequence, nullptr);
}

TEST_F(HwmServer, WithoutAServiceRecordOnlyTheItemPoolsThatNeedNone) {
    ASSERT_EQ(hwmInitialize_v7q(server, nullptr), CORE_OK);
    ASSERT_EQ(hwmReserveInternalResource_v7q(server), CORE_OK);
    for (uint32_t p = 0; p < HWM_POOL_COUNT; ++p)
        EXPECT_EQ(server->pPool[p] != nullptr, !hwmPoolGeometry(p)->needsService) << p;
    EXPECT_EQ(hwmCreateDummyExtFenceAllocation(server), CORE_OK);
    EXPECT_EQ(server->dummyExtFence.hAllocation, nullptr);
}

TEST_F(HwmServer, AQueryPoolWithoutMemoryStopsTheReservation) {
    withService();
    const uint32_t before = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    EXPECT_EQ(hwmReserveInternalResource_v7q(server), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(server->pPool[HWM_POOL_TIMESTAMP], nullptr) << "nothing after the query pool was made";
    hwmDestroy_v7q(server);
    EXPECT_EQ(simGpuLiveAllocations(), before);
}

TEST_F(HwmServer, SaveAreasAndDummyFence) {
    withService();
    const uint32_t before = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 2, kInjected);
    hwmInit3DPipeRegContext(server);
    EXPECT_NE(server->pipeRegContext[0].hAllocation, nullptr);
    EXPECT_EQ(server->pipeRegContext[1].hAllocation, nullptr) << "a failed area is left without allocation";
    EXPECT_NE(server->pipeRegContext[2].hAllocation, nullptr);
    EXPECT_EQ(allocationSize(server->pipeRegContext[0]), 44096u);
    EXPECT_EQ(server->pipeRegContext[0].usage, 54u);
    // A second call fills only the area that has none.
    hwmInit3DPipeRegContext(server);
    EXPECT_NE(server->pipeRegContext[1].hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), before + 3);

    ASSERT_EQ(hwmCreateDummyExtFenceAllocation(server), CORE_OK);
    EXPECT_EQ(allocationSize(server->dummyExtFence), 8192u);
    EXPECT_EQ(server->dummyExtFence.usage, 55u);
    mmFree_v7q(server, &server->dummyExtFence);
    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    EXPECT_EQ(hwmCreateDummyExtFenceAllocation(server), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(server->dummyExtFence.hAllocation, nullptr);

    hwmFree3DPipeRegContext(server);
    for (const MM_ALLOCATION_V7Q& area : server->pipeRegContext) EXPECT_EQ(area.hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), before);
}

// Captured records still in the server's lists at teardown give their
// items back; the lists go.
template <typename Record>
UTL_ARRAYLIST* captureList(CIL2Server_v7q* server, uint32_t pool, uint32_t driverId, uint32_t count) {
    UTL_ARRAYLIST* list = utlArrayListCreate(sizeof(Record), 20);
    for (uint32_t i = 0; i < count; ++i) {
        Record r{};
        EXPECT_EQ(hwmAllocPoolNew_v7q(server, server->pPool[pool], &r.block, &r.item, driverId), CORE_OK);
        const int32_t index = utlArrayListNew(list);
        *static_cast<Record*>(utlArrayListGetAt(list, index)) = r;
        static_cast<Record*>(utlArrayListGetAt(list, index))->link = UTL_ARRAYLIST_LINK{index, index};
        utlArrayListAdd(list, index, 1);
    }
    return list;
}

uint32_t itemsInUse(HWM_ALLOC_POOL_V7Q* pool) {
    uint32_t used = 0;
    for (uint32_t b = 0; pool->pBlockList && b < pool->pBlockList->capacity; ++b) {
        auto* block = static_cast<HWM_POOL_BLOCK_V7Q*>(utlArrayListGetAt(pool->pBlockList, int32_t(b)));
        if (block && block->pItemList) used += utlArrayListGetCount(block->pItemList);
    }
    return used;
}

struct ListCase {
    uint32_t counterMode;
    uint32_t pool;
    uint32_t driverId;
};

class CaptureLists : public HwmServer, public testing::WithParamInterface<ListCase> {};

TEST_P(CaptureLists, TheDumpWritersReleaseItemsAndLists) {
    withService();
    ASSERT_EQ(hwmReserveInternalResource_v7q(server), CORE_OK);
    server->options.ILACounterMode = GetParam().counterMode;
    server->options.EnableMiuDump = 1;
    server->pDrawList = captureList<HWM_DRAW_RECORD_V7Q>(server, GetParam().pool, GetParam().driverId, 3);
    server->pMiuSnapshotList = captureList<HWM_MIU_RECORD_V7Q>(server, HWM_POOL_MIU_SNAPSHOT, HWM_DRIVERID_MIU, 2);
    ASSERT_EQ(itemsInUse(server->pPool[GetParam().pool]), 3u);

    hwmDumpTimeStampList_v7q(server);
    EXPECT_EQ(server->pDrawList, nullptr);
    EXPECT_EQ(itemsInUse(server->pPool[GetParam().pool]), 0u);
    // The MIU snapshots go with the bridge counters only.
    const bool bridge = GetParam().pool == HWM_POOL_TIMESTAMP;
    EXPECT_EQ(server->pMiuSnapshotList == nullptr, bridge);
    EXPECT_EQ(itemsInUse(server->pPool[HWM_POOL_MIU_SNAPSHOT]), bridge ? 0u : 2u);
    hwmDumpTimeStampList_v7q(server);  // nothing left: nothing happens
}

INSTANTIATE_TEST_SUITE_P(HwmSetup, CaptureLists,
                         testing::Values(ListCase{0, HWM_POOL_TIMESTAMP, HWM_DRIVERID_ITEM},
                                         ListCase{HWM_COUNTER_MODE_SILA, HWM_POOL_SILA_LIST, HWM_DRIVERID_ITEM},
                                         ListCase{HWM_COUNTER_MODE_MIU, HWM_POOL_MIU_COUNTER_LIST, HWM_DRIVERID_MIU}));

TEST_F(HwmServer, TeardownGivesBackWhatTheListsStillHold) {
    withService();
    const uint32_t before = simGpuLiveAllocations();
    ASSERT_EQ(hwmReserveInternalResource_v7q(server), CORE_OK);
    server->pDrawList = captureList<HWM_DRAW_RECORD_V7Q>(server, HWM_POOL_TIMESTAMP, HWM_DRIVERID_ITEM, 2);
    server->pMiuSnapshotList = captureList<HWM_MIU_RECORD_V7Q>(server, HWM_POOL_MIU_SNAPSHOT, HWM_DRIVERID_MIU, 1);
    server->pSignatureList = utlArrayListCreate(sizeof(HWM_SIGNATURE_RECORD_V7Q), 20);
    hwmDestroy_v7q(server);
    EXPECT_EQ(server->pDrawList, nullptr);
    EXPECT_EQ(server->pMiuSnapshotList, nullptr);
    EXPECT_EQ(server->pSignatureList, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), before);
}

}  // namespace
