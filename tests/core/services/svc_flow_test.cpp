// A client's whole road through the service layer on the simulated GPU: start,
// device (on its own descriptor, or found by enumeration), contexts on several
// engines, sync objects, allocations, escapes and teardown, with nothing left
// behind in the kernel. And the same bring-up with each kernel step failing.
#include "core/services/escape_channel.h"
#include "core/services/svc_sync.h"
#include "svc_test_fixture.h"

namespace {

using svctest::kInjected;
using svctest::SimGpuTest;

enum class Road { ClientFd, Enumeration };

class SvcFlow : public SimGpuTest, public testing::WithParamInterface<Road> {
protected:
    // Start and device, the way the client of each road does it.
    bool bringUpDevice() {
        __SvcEnumSubDeviceInfoRec sub{};
        __SvcCreateDeviceInfoRec info{};
        if (GetParam() == Road::ClientFd) {
            nodeFd_ = openNode();
            if (svcEnumSubDeviceWithFd(nodeFd_, 0, &sub) != 1) return false;
            info.fd = nodeFd_;
        } else {
            sim_ = std::make_unique<vanta::test::SimRoot>();
            if (simGpuCreateDeviceFiles(sim_->root().c_str(), "0000:01:00.0", 128) != 0) return false;
            if (svcEnumSubDevice(0, &sub) != 1) return false;
            info.fd = -1;
        }
        info.clientKind = SVC_CLIENT_GL;
        info.deviceIndex = uint32_t(sub.index);
        memcpy(info.name, sub.name, sizeof info.name);
        memcpy(info.pciName, sub.pciName, sizeof info.pciName);
        info.device = &device_;
        info.adapterInfo = &adapter_;
        return svcCreateDevice(&info) == 1;
    }

    std::unique_ptr<vanta::test::SimRoot> sim_;
};

TEST_P(SvcFlow, FromStartToTeardown) {
    ASSERT_EQ(svcInitialization(), 1);
    ASSERT_TRUE(bringUpDevice());
    __ServiceRec* s = makeService(0);
    s->engineCount = 3;
    s->defaultEngine = 0;
    s->highPriorityEngine = 2;
    ASSERT_EQ(svcCreateContext(s), 1);
    contextsMade_ = true;
    ASSERT_EQ(s->engineMask, 0x7u);
    svcBindServiceGPUContext(s, SVC_GPU_CONTEXT_PRIORITY_HIGH);
    EXPECT_EQ(cmGetGPUSelection(s), 1u << 2);
    s->currentEngine = 2;

    // A sync object signalled from the CPU and waited on from two engines.
    __SvcCreateSyncObjectInfoRec sync{3, 0, 0};
    ASSERT_EQ(svcCreateSyncObject2(s, &sync), 1);
    const __SvcSignalSyncObjectInfoRec signal{1, sync.handle};
    EXPECT_EQ(svcSignalSyncObject2(s, &signal), 0);
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.handles[0] = sync.handle;
    wait.values[0] = 1;
    svcWaitSyncObject2(s, &wait);
    EXPECT_EQ(wait.status, QV_WAIT_STATUS_SIGNALED);
    EXPECT_EQ(cmSetWaitObjectFence(s, sync.handle, 0, 1), CORE_OK);

    // Two allocations in one call, one written through the CPU.
    MM_ALLOCATION_DESC descs[2] = {};
    MMARG_ALLOC_ENTRY entries[2] = {};
    for (int i = 0; i < 2; ++i) {
        descs[i].size = 65536;
        descs[i].alignment = 4096;
        entries[i].desc = &descs[i];
    }
    MMARG_ALLOC alloc{};
    alloc.count = 2;
    alloc.entries = entries;
    __SvcCreateAllocationRetInfoRec created{};
    ASSERT_EQ(__svcCreateAllocation(s, &alloc, &created), 0);
    __SvcAllocation allocation{};
    allocation.hKernel = created.hAllocations[1];
    allocation.dmaBufFd = -1;
    allocation.hSyncObject = sync.handle;
    MMARG_LOCK lock{};
    lock.allocation = &allocation;
    __SvcLockAllocationRetInfoRec mapped{};
    ASSERT_EQ(__svcLockAllocation(s, &lock, &mapped), CORE_OK);
    reinterpret_cast<uint32_t*>(uintptr_t(mapped.cpuAddress))[0] = 0x600DF00D;
    __SvcAllocation* list[] = {&allocation};
    const MMARG_UNLOCK unlock{1, list};
    EXPECT_EQ(__svcUnlockAllocation(s, &unlock), CORE_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(simGpuAllocationMemory(created.hAllocations[1], nullptr)), 0x600DF00Du);
    EXPECT_EQ(cmInsertAllocationAccessFinishedPoint(s, &allocation, 0, nullptr, nullptr), CORE_OK);
    EXPECT_EQ(cmWaitAllocationAccessFinished(s, &allocation, 0, 0, 1000), CORE_OK);
    const __SvcWaitAllocationIdleInfoRec idle{0, &allocation};
    EXPECT_EQ(__svcWaitAllocationIdle(s, &idle), CORE_OK);

    // Escapes of each kind.
    uint32_t slot = 0;
    _QV_ESCAPE_V7Q chip{QV_ESCAPE_MAGIC, 16, 0, &allocation.hKernel, 4, 0, &slot, 4, 0};
    CIL2ARG_ESCAPE chipEscape{s, 0, &chip, CIL2_ESCAPE_CHIP};
    EXPECT_EQ(CIL2Escape(&chipEscape), CORE_OK);
    CIL2ARG_ESCAPE2 iface{s, 1, 52, 0, 0, 0, 0};
    EXPECT_EQ(CIL2Escape2(&iface), CORE_OK);
    EXPECT_EQ(svcGetGPUNumber(s), 10u);

    uint32_t diIndex = 0, diHandle = 0;
    ASSERT_EQ(svcCreateDiContext(s, &diIndex, &diHandle), 1);
    const __SvcHwCtxBufferInfoRec saveBuffer{created.hAllocations[0], 0};
    EXPECT_EQ(svcAddHWCtxBuffer(s, &saveBuffer), 1);

    // Teardown in the client's order.
    EXPECT_EQ(svcRemoveHWCtxBuffer(s, &saveBuffer), 1);
    svcDestroyDiContext(s, diHandle);
    const __SvcDestroyAllocationInfoRec destroy{created.resource, 2, created.hAllocations, 0};
    EXPECT_EQ(__svcDestroyAllocation(s, &destroy), 0);
    const __SvcDestroySyncObjectInfoRec destroySync{sync.handle};
    EXPECT_EQ(svcDestroySyncObject2(s, &destroySync), 1);
    svcDestroyContext(s);
    contextsMade_ = false;
    EXPECT_EQ(svcDestroyDevice(&device_), 1);
    EXPECT_EQ(svcDeInitialization(), 1);
    EXPECT_EQ(simgpu::resetAndReport(), "");
}

// Each kernel step of the bring-up failing in turn: the client sees the
// failure and its teardown gives back everything taken so far.
TEST_P(SvcFlow, BringUpFailureAtEachKernelStep) {
    const struct {
        const char* operation;
        uint32_t nth;
        bool deviceFails;  // else context creation fails
    } steps[] = {
        {"qvCreateDevice", 1, true},   {"qvQueryInfo", 1, true},      {"qvBufmgrCreate", 1, true},
        {"qvCreateContext", 1, false}, {"qvCreateContext", 2, false}, {"qvCreateContext", 3, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.operation << " #" << step.nth);
        ASSERT_EQ(svcInitialization(), 1);
        simGpuFailCall(step.operation, step.nth, kInjected);
        const bool deviceMade = bringUpDevice();
        EXPECT_EQ(deviceMade, !step.deviceFails);
        if (deviceMade) {
            __ServiceRec* s = makeService(3);
            EXPECT_EQ(svcCreateContext(s), 0);
            EXPECT_EQ(s->engineMask, (1u << (step.nth - 1)) - 1) << "the engines made before the failure";
            svcDestroyContext(s);
        }
        releaseAll();
        sim_.reset();
        svcDeInitialization();
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(BothRoads, SvcFlow, testing::Values(Road::ClientFd, Road::Enumeration),
                         [](const testing::TestParamInfo<Road>& info) {
                             return info.param == Road::ClientFd ? std::string("ClientFd") : std::string("Enumeration");
                         });

}  // namespace
