// Failure injection of the simulated kernel: the chosen call of the chosen
// operation fails, and only that one, without side effects.
#include "tests/platform/kinterface_fixture.h"

namespace {

using FailureTest = KinterfaceTest;

TEST_F(FailureTest, OnlyTheNthCallOfTheOperationFails) {
    const uint32_t handle = allocate(4096);
    QV_BO* bo = bm->qvBoLookup(mgr, handle);
    ASSERT_NE(bo, nullptr);
    simGpuFailCall("qvBoMap", 2, -5);

    QV_BO_MAP map{};
    EXPECT_EQ(bm->qvBoMap(bo, &map), 0);
    EXPECT_EQ(bm->qvBoUnmap(bo), 0);  // another operation: does not count
    EXPECT_EQ(bm->qvBoMap(bo, &map), -5);
    EXPECT_EQ(bm->qvBoMap(bo, &map), 0);

    // The failed map mapped nothing: one unmap balances the one that worked.
    EXPECT_EQ(bm->qvBoUnmap(bo), 0);
    EXPECT_NE(bm->qvBoUnmap(bo), 0);

    uint32_t injected = 0;
    for (uint32_t i = 0; i < simGpuCallCount(); ++i) {
        SimGpuCall c{};
        ASSERT_EQ(simGpuCallAt(i, &c), 0);
        if (c.injected) {
            ++injected;
            EXPECT_STREQ(c.operation, "qvBoMap");
            EXPECT_EQ(c.status, -5);
        }
    }
    EXPECT_EQ(injected, 1u);
    EXPECT_EQ(simGpuCallsOf("qvBoMap"), 3u);
}

TEST_F(FailureTest, InjectedFailuresLeaveNoTrace) {
    const uint32_t liveBefore = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 1, -12);
    MM_ALLOCATION_DESC desc{};
    desc.size = 4096;
    QV_CREATE_ALLOCATION_DESC entry{};
    entry.desc = &desc;
    uint32_t resource = 0;
    EXPECT_EQ(bm->qvCreateAllocation(mgr, device, 1, &entry, 0, 0, 0, &resource), -12);
    EXPECT_EQ(entry.hAllocation, 0u);
    EXPECT_EQ(simGpuLiveAllocations(), liveBefore);

    simGpuFailCall("qvRender", 1, -4);
    Batch b({1, 2});
    EXPECT_EQ(ki->qvRender(fd, b.record(context)), -4);
    EXPECT_EQ(simGpuSubmissionCount(), 0u);
    EXPECT_EQ(ki->qvRender(fd, b.record(context)), 0);
    EXPECT_EQ(simGpuSubmissionCount(), 1u);
}

TEST_F(FailureTest, PointerOperationsFailWithNull) {
    simGpuFailCall("qvBufmgrCreate", 1, -12);
    simGpuFailCall("qvBoLookup", 1, -2);
    EXPECT_EQ(bm->qvBufmgrCreate(fd), nullptr);
    const uint32_t handle = allocate(64);
    EXPECT_EQ(bm->qvBoLookup(mgr, handle), nullptr);
    EXPECT_NE(bm->qvBoLookup(mgr, handle), nullptr);
    QV_BUFMGR* second = bm->qvBufmgrCreate(fd);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(bm->qvBufmgrDestroy(second), 0);
}

TEST_F(FailureTest, StackedInjectionsEachCountFromWhenTheyWereMade) {
    // "Fail the next two calls" is two injections, the first and the second.
    simGpuFailCall("qvBoMap", 1, -5);
    simGpuFailCall("qvBoMap", 2, -6);
    simGpuFailCall("qvBoMap", 2, -7);  // lands on the same call as the one before
    QV_BO* bo = bm->qvBoLookup(mgr, allocate(64));
    QV_BO_MAP map{};
    EXPECT_EQ(bm->qvBoMap(bo, &map), -5);
    EXPECT_EQ(bm->qvBoMap(bo, &map), -6);
    EXPECT_EQ(bm->qvBoMap(bo, &map), 0);  // both injections of that call are used up
    EXPECT_EQ(bm->qvBoUnmap(bo), 0);
}

TEST_F(FailureTest, PendingInjectionsCountEachOperationSeparately) {
    simGpuFailCall("qvCreateSyncObject", 2, -1);
    simGpuFailCall("qvDestroySyncObject", 1, -3);
    QV_SYNC_OBJECT a{device, 0, 0, 0}, b{device, 0, 0, 0};
    EXPECT_EQ(ki->qvCreateSyncObject(fd, &a), 0);
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &a), -3);  // the object stays
    EXPECT_EQ(ki->qvCreateSyncObject(fd, &b), -1);
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &a), 0);
}

TEST_F(FailureTest, ReservedSlotsFailLoudly) {
    // Slots that carry no operation: reached only through a wrong offset.
    EXPECT_NE(ki->reserved8(), 0);
    EXPECT_NE(ki->reserved88[3](), 0);
    EXPECT_NE(bm->reserved64(), 0);
    EXPECT_NE(bm->reserved120[0](), 0);
}

}  // namespace
