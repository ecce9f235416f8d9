// Taking a server down while its commands still name its allocations, and
// the query pool kept in a record of its own.
#include <gtest/gtest.h>

#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_counter.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "tests/core/chip/hwm_test_fixture.h"

namespace {

class HwmTeardownTest : public hwmtest::HwmServerTest {};

// The client's buffer hooks run at every flush and may read the server: no
// flush may come once the hardware manager has let go of its records.
TEST_F(HwmTeardownTest, NoFlushOnceTheHardwareManagerIsGone) {
    static CIL2Server_v7q* s;
    static std::vector<bool> hardwareManagerThere;
    s = server;
    hardwareManagerThere.clear();
    service->bufferHook = [](__ServiceRec*, __SvcCmdBufferHookRec* rec) -> uint32_t {
        hardwareManagerThere.push_back(s->pHWMInfo != nullptr);
        rec->dwords = 0;
        return 1;
    };
    // Commands that name a pool item the teardown frees.
    hwmBeginTimeStamp_v7q(server, 1, nullptr);
    hwmEndTimeStamp_v7q(server, nullptr);
    ASSERT_NE(service->engine[0].allocListCount, 0u);

    DestroyServer_v7q(server);
    created_ = false;
    EXPECT_FALSE(hardwareManagerThere.empty());  // the commands were submitted, before the records went
    for (bool there : hardwareManagerThere) EXPECT_TRUE(there);
    service->bufferHook = nullptr;
    // Nothing of the server is left for a later flush (the simulated GPU's
    // leak check at teardown sees every allocation gone).
    EXPECT_TRUE(mmDeferredListEmpty(&service->engine[0].singleFreeList));
    EXPECT_TRUE(mmDeferredListEmpty(&service->engine[0].batchFreeList));
}

TEST_F(HwmTeardownTest, QueryPoolRecordIsSubmittedBeforeItsMemoryGoes) {
    HWM_QUERYPOOL_V7Q pool{};
    ASSERT_EQ(osAllocMem(64, OS_TAG_GENERAL, &pool.pItems), OS_OK);
    ASSERT_EQ(osAllocMem(64, OS_TAG_GENERAL, &pool.pResults), OS_OK);
    MMARG_ALLOC_V7Q arg{};
    arg.size = 4096;
    arg.pool = 4;
    arg.usage = HWM_DRIVERID_ITEM;
    arg.allocation = &pool.allocation;
    arg.range = MM_RANGE_NONE;
    ASSERT_EQ(mmAlloc_v7q(server, &arg), CORE_OK);
    // A command that writes a result into it, not yet submitted.
    inSpace(4, 1, [&](uint32_t** pos) { hwmPutAddress(server, pos, &pool.allocation, 0, HWM_PATCH_KIND_QUERY, true); });
    ASSERT_NE(cmCheckAllocationState(service, 0, pool.allocation.hAllocation), 0u);

    EXPECT_EQ(hwmDestroyQueryPool_v7q(server, &pool), CORE_OK);
    EXPECT_EQ(service->engine[0].patchListCount, 0u);  // submitted first
    EXPECT_EQ(pool.pItems, nullptr);
    EXPECT_EQ(pool.pResults, nullptr);
    EXPECT_EQ(pool.allocation.hAllocation, nullptr);
    EXPECT_EQ(hwmDestroyQueryPool_v7q(server, &pool), CORE_OK);  // a second time finds nothing
}

}  // namespace
