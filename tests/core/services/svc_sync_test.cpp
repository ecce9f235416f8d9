// Sync objects, fence descriptors, buffer fences, and the command manager's
// access waits and access points on shared allocations.
#include "core/services/mm.h"
#include "core/services/svc_sync.h"
#include "svc_test_fixture.h"

namespace {

using svctest::isOpen;
using svctest::kInjected;
using svctest::SimGpuTest;

uint64_t kernelValue(uint32_t handle) {
    uint64_t v = ~0ull;
    EXPECT_EQ(simGpuSyncObjectValue(handle, &v), 0);
    return v;
}

class SvcSync : public SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        service = openService(2);
        ASSERT_NE(service, nullptr);
    }

    uint32_t makeSyncObject() {
        __SvcCreateSyncObjectInfoRec rec{3, 99, 0};
        EXPECT_EQ(svcCreateSyncObject2(service, &rec), 1);
        EXPECT_EQ(rec.value, 0u);
        return rec.handle;
    }

    void destroySyncObject(uint32_t handle) {
        const __SvcDestroySyncObjectInfoRec rec{handle};
        EXPECT_EQ(svcDestroySyncObject2(service, &rec), 1);
    }

    uint32_t waitStatus(uint32_t handle, uint64_t value) {
        __SvcWaitSyncObjectInfoRec wait{};
        wait.count = 1;
        wait.handles[0] = handle;
        wait.values[0] = value;
        wait.timeout = 1000;
        wait.status = 77;
        svcWaitSyncObject2(service, &wait);
        return wait.status;
    }

    __ServiceRec* service = nullptr;
};

TEST_F(SvcSync, SyncObjectIsSignalledWaitedOnAndDestroyed) {
    const uint32_t h = makeSyncObject();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(waitStatus(h, 1), QV_WAIT_STATUS_TIMEOUT) << "not signalled yet";

    const __SvcSignalSyncObjectInfoRec signal{1, h};
    EXPECT_EQ(svcSignalSyncObject2(service, &signal), 0);
    EXPECT_EQ(kernelValue(h), 1u);
    EXPECT_EQ(waitStatus(h, 1), QV_WAIT_STATUS_SIGNALED);

    __SvcFenceValue set{SVC_FENCE_VALUE_SET, h, 5, {9, 9}, 0};
    EXPECT_EQ(svcFenceValue2(service, &set), 1);
    __SvcFenceValue get{SVC_FENCE_VALUE_GET, h, 0, {9, 9}, 0};
    EXPECT_EQ(svcFenceValue2(service, &get), 1);
    EXPECT_EQ(get.value, 5u);
    EXPECT_EQ(get.kernelWords[0], 0u);

    destroySyncObject(h);
    const __SvcDestroySyncObjectInfoRec again{h};
    EXPECT_EQ(svcDestroySyncObject2(service, &again), 0);
    EXPECT_NE(svcSignalSyncObject2(service, &signal), 0) << "the kernel's status comes back unchanged";
    EXPECT_EQ(waitStatus(h, 1), SVC_WAIT_STATUS_FAILED);
    EXPECT_EQ(svcFenceValue2(service, &get), 0) << "a failed read is not reported as a value";
}

TEST_F(SvcSync, KernelFailuresAreReported) {
    simGpuFailCall("qvCreateSyncObject", 1, kInjected);
    __SvcCreateSyncObjectInfoRec rec{3, 0, 0};
    EXPECT_EQ(svcCreateSyncObject2(service, &rec), 0);

    const uint32_t h = makeSyncObject();
    simGpuFailCall("qvWaitSyncObject", 1, kInjected);
    EXPECT_EQ(waitStatus(h, 0), SVC_WAIT_STATUS_FAILED);

    __SvcWaitSyncObjectInfoRec none{};
    svcWaitSyncObject2(service, &none);
    EXPECT_EQ(none.status, SVC_WAIT_STATUS_FAILED) << "a wait for no object is no success";
    destroySyncObject(h);
}

TEST_F(SvcSync, FenceDescriptorsAreCreatedWaitedDuplicatedAndClosed) {
    __SvcCreateFenceFD fence{11, 5, 0, 0};
    ASSERT_EQ(svcCreateFenceFD(service, &fence), 1);
    ASSERT_TRUE(isOpen(fence.fd));
    EXPECT_NE(fence.handle, 0u);

    const int dup = svcDupFenceFD(service, fence.fd);
    ASSERT_TRUE(isOpen(dup));
    EXPECT_NE(dup, fence.fd);
    __SvcWaitFenceFD wait{dup, 0, 1000, 77};
    EXPECT_EQ(svcWaitFenceFD(service, &wait), 1);
    EXPECT_EQ(wait.result, 0u);

    simGpuFailCall("qvWaitFenceFd", 1, kInjected);
    wait.result = 77;
    EXPECT_EQ(svcWaitFenceFD(service, &wait), 0);
    EXPECT_EQ(wait.result, 77u);

    EXPECT_EQ(svcDestroyFenceFD(service, dup), 1);
    EXPECT_EQ(svcDestroyFenceFD(service, fence.fd), 1);
    EXPECT_FALSE(isOpen(fence.fd));

    simGpuFailCall("qvCreateFenceFd", 1, kInjected);
    __SvcCreateFenceFD failed{11, 5, 0, 0};
    EXPECT_EQ(svcCreateFenceFD(service, &failed), 0);
    EXPECT_EQ(failed.fd, -1);
}

TEST_F(SvcSync, CommandManagerWaitOnAnEngine) {
    const uint32_t h = makeSyncObject();
    EXPECT_EQ(cmSetWaitObjectFence(service, 0, 0, 1), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvWaitSyncObject"), 0u) << "handle 0 asks the kernel nothing";

    EXPECT_EQ(cmSetWaitObjectFence(service, h, 1, 0), CORE_OK);
    EXPECT_EQ(cmSetWaitObjectFence(service, h, 1, 3), CORE_ERR_FAILED) << "a value never reached";
    simGpuFailCall("qvWaitSyncObject", 1, kInjected);
    EXPECT_EQ(cmSetWaitObjectFence(service, h, 0, 0), CORE_ERR_FAILED);
    EXPECT_EQ(cmSetWaitObjectFence(service, h, SVC_MAX_ENGINES, 0), CORE_ERR_FAILED);
    EXPECT_EQ(cmContextSyncWait(service, nullptr), CORE_OK);
    destroySyncObject(h);
}

// A shared allocation: a kernel allocation and the dma-buf fd that stands for it.
class SvcBufferFence : public SvcSync {
protected:
    void SetUp() override {
        SvcSync::SetUp();
        handle = makeAllocation(&desc);
        ASSERT_NE(handle, 0u);
        bufferFd = exportAllocation(handle);
        ASSERT_TRUE(isOpen(bufferFd));
        allocation.dmaBufFd = bufferFd;
        allocation.hKernel = handle;
    }

    void TearDown() override {
        close(bufferFd);
        EXPECT_EQ(destroyAllocation(handle), 0);
        SvcSync::TearDown();
    }

    void attach(bool write) {
        __SvcCreateFenceFD fence{11, -1, 0, 0};
        ASSERT_EQ(svcCreateFenceFD(service, &fence), 1);
        const __SvcSetBufferFence set{bufferFd, fence.fd, write ? 1u : 0u};
        EXPECT_EQ(svcSetBufferFence(service, &set), 1);
        svcDestroyFenceFD(service, fence.fd);
    }

    // Whether the kernel holds a fence of that kind on the buffer.
    bool hasFence(bool write) {
        int fd = -1;
        const int status = write ? kinterface_v2tovi->qvGetBufferWriteFenceFd(bufferFd, &fd)
                                 : kinterface_v2tovi->qvGetBufferReadFenceFd(bufferFd, &fd);
        EXPECT_EQ(status, 0);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    uint32_t fenceWaits() { return simGpuCallsOf("qvWaitFenceFd"); }

    MM_ALLOCATION_DESC desc{};
    uint32_t handle = 0;
    int bufferFd = -1;
    __SvcAllocation allocation{};
};

TEST_F(SvcBufferFence, ReadOnlyWaitsSkipTheReaders) {
    const __SvcWaitBufferFence readOnly{bufferFd, 0, 1000, 1};
    const __SvcWaitBufferFence both{bufferFd, 0, 1000, 0};
    // No fence attached: either query answering -1 is nothing to wait for.
    EXPECT_EQ(svcWaitBufferFence(service, &both), 1);
    EXPECT_EQ(fenceWaits(), 0u);

    attach(false);  // a reader's fence only
    EXPECT_EQ(svcWaitBufferFence(service, &readOnly), 1);
    EXPECT_EQ(fenceWaits(), 0u);
    EXPECT_EQ(svcWaitBufferFence(service, &both), 1);
    EXPECT_EQ(fenceWaits(), 1u);

    attach(true);
    EXPECT_EQ(svcWaitBufferFence(service, &readOnly), 1);
    EXPECT_EQ(fenceWaits(), 2u);
    EXPECT_EQ(svcWaitBufferFence(service, &both), 1);
    EXPECT_EQ(fenceWaits(), 4u);
    // Every fence descriptor the kernel handed out was closed: TearDown's leak check.
}

TEST_F(SvcBufferFence, AnyFailingStepFailsTheWait) {
    attach(true);
    attach(false);
    const __SvcWaitBufferFence both{bufferFd, 0, 1000, 0};
    const struct {
        const char* operation;
        uint32_t nth;
    } steps[] = {
        {"qvGetBufferWriteFenceFd", 1},
        {"qvWaitFenceFd", 1},  // the writer's fence
        {"qvGetBufferReadFenceFd", 1},
        {"qvWaitFenceFd", 2},  // a reader's fence
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.operation << " #" << step.nth);
        simGpuFailCall(step.operation, step.nth, kInjected);
        EXPECT_EQ(svcWaitBufferFence(service, &both), 0);
    }
}

TEST_F(SvcBufferFence, AccessWaitChoosesTheFencesByFlags) {
    attach(true);
    attach(false);
    EXPECT_EQ(cmAllocationNeedSync(&allocation), 1);
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvGetBufferReadFenceFd"), 0u) << "bit 1 clear: the writer only";
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0x2, 1000), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvGetBufferReadFenceFd"), 1u);

    simGpuFailCall("qvWaitFenceFd", 1, kInjected);
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_ERR_FAILED);
}

TEST_F(SvcBufferFence, AccessPointAttachesAFenceAndTellsTheClient) {
    struct Told {
        int calls = 0;
        uint32_t handle = 0;
        uint64_t value = 0, type = 0;
        int answer = 0;
    } told;
    auto callback = [](uint32_t h, uint64_t value, uint64_t type, void* user) {
        auto* t = static_cast<Told*>(user);
        ++t->calls;
        t->handle = h;
        t->value = value;
        t->type = type;
        return t->answer;
    };

    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_OK);
    EXPECT_TRUE(hasFence(true));
    EXPECT_FALSE(hasFence(false));
    EXPECT_EQ(told.calls, 1);
    EXPECT_NE(told.handle, 0u);
    EXPECT_EQ(told.value, 1u);  // fences are born signalled at value 1
    EXPECT_EQ(told.type, CM_ACCESS_FENCE_TYPE);

    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0x2, callback, &told), CORE_OK);
    EXPECT_TRUE(hasFence(false)) << "bit 1: the commands only read it";

    told.answer = 1;
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_ERR_FAILED);
    told.answer = 0;
    simGpuFailCall("qvSetBufferWriteFence", 1, kInjected);
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_ERR_FAILED);
    simGpuFailCall("qvCreateFenceFd", 1, kInjected);
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_ERR_FAILED);
    EXPECT_EQ(told.calls, 3) << "no callback when the fence could not be made or attached";
    // The fence descriptors of every outcome were closed: TearDown's leak check.
}

TEST_F(SvcSync, AccessThroughASyncObject) {
    __SvcAllocation allocation{};
    allocation.dmaBufFd = -1;
    const uint32_t callsBefore = simGpuCallCount();
    EXPECT_EQ(cmAllocationNeedSync(&allocation), 0);
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_OK);
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, nullptr, nullptr), CORE_OK);
    EXPECT_EQ(simGpuCallCount(), callsBefore) << "nothing to synchronise";

    allocation.hSyncObject = makeSyncObject();
    allocation.callbackWord = 0xABC;
    allocation.fenceValue = 4;
    EXPECT_EQ(cmAllocationNeedSync(&allocation), 1);

    struct Told {
        uint32_t handle = 0;
        uint64_t word = 0, value = 0;
        int answer = 0;
    } told;
    auto callback = [](uint32_t h, uint64_t word, uint64_t value, void* user) {
        auto* t = static_cast<Told*>(user);
        t->handle = h;
        t->word = word;
        t->value = value;
        return t->answer;
    };
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_OK);
    EXPECT_EQ(told.handle, allocation.hSyncObject);
    EXPECT_EQ(told.word, 0xABCu);
    EXPECT_EQ(told.value, 5u);
    EXPECT_EQ(allocation.fenceValue, 5u);
    EXPECT_EQ(kernelValue(allocation.hSyncObject), 5u);

    told.answer = 1;
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(service, &allocation, 0, callback, &told), CORE_ERR_FAILED);
    EXPECT_EQ(kernelValue(allocation.hSyncObject), 5u) << "a refused point sets no value";

    // The wait reads the object's current value and waits for it.
    allocation.fenceValue = 0;
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_OK);
    EXPECT_EQ(allocation.fenceValue, 5u);
    simGpuFailCall("qvWaitSyncObject", 1, kInjected);
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_ERR_FAILED);
    simGpuFailCall("qvSyncObjectFenceValue", 1, kInjected);
    EXPECT_EQ(cmWaitAllocationAccessFinished(service, &allocation, 0, 0, 1000), CORE_ERR_FAILED);

    cmAllocationAttachBufferFd(&allocation, 12);
    EXPECT_EQ(allocation.dmaBufFd, 12);
    destroySyncObject(allocation.hSyncObject);
}

}  // namespace
