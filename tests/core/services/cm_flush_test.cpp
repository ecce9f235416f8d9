// The flush: closing, submitting and resetting engine buffers on the
// simulated GPU, the deferred frees after the submission, and carrying an
// unfinished reservation's patch entries into the fresh buffer.
#include <array>
#include <cstring>

#include "cm_test_fixture.h"
#include "core/services/svc_perf.h"

namespace {

using cmtest::CmTest;
using cmtest::kClose;
using cmtest::kFenceWord;
using cmtest::kHeader;
using cmtest::kHeaderDwords;
using cmtest::kOpenSpace;
using cmtest::kTrailer;

constexpr uint32_t kMarker = 0x32425956;  // "VYB2"

// The words a test-client buffer is submitted with: header (length filled
// in), the commands, trailer, fence of the engine with its value, closing
// commands, end marker.
std::vector<uint32_t> expectedWords(const std::vector<uint32_t>& commands, uint32_t engine, uint64_t fence,
                                    uint32_t contentBits = 0) {
    std::vector<uint32_t> w(kHeader, kHeader + 3);
    const uint32_t length = uint32_t(kHeaderDwords + commands.size() + 2 + 3 + 2) * 4;
    w.push_back(cmtest::headerWordFor(length, contentBits));
    w.insert(w.end(), commands.begin(), commands.end());
    w.insert(w.end(), kTrailer, kTrailer + 2);
    w.push_back(kFenceWord | engine);
    w.push_back(uint32_t(fence));
    w.push_back(uint32_t(fence >> 32));
    w.insert(w.end(), kClose, kClose + 2);
    w.push_back(kMarker);
    return w;
}

void expectPatches(const SimGpuSubmission& sub, const std::vector<QV_PATCH_ENTRY>& expected) {
    ASSERT_EQ(sub.patchCount, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QV_PATCH_ENTRY& got = sub.patches[i];
        EXPECT_EQ(got.kernelIndex, expected[i].kernelIndex);
        EXPECT_EQ(got.slot, expected[i].slot);
        EXPECT_EQ(got.kind, expected[i].kind);
        EXPECT_EQ(got.addressOffset, expected[i].addressOffset);
        EXPECT_EQ(got.location, expected[i].location);
        EXPECT_EQ(got.splitPoint, expected[i].splitPoint);
    }
}

// The kernel list of a submission after its unused entry 0, as {handle, flags}.
std::vector<std::pair<uint32_t, uint32_t>> kernelList(const SimGpuSubmission& sub) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 1; i < sub.allocationCount; ++i)
        out.emplace_back(sub.allocations[i].hAllocation, sub.allocations[i].flags);
    return out;
}

TEST_F(CmTest, CommandsOnTwoEnginesAreSubmittedWithTheirListsAndFencesThatSignal) {
    const uint32_t sync0 = newSyncObject();
    const uint32_t sync1 = newSyncObject();
    fences[0].syncObject = sync0;
    fences[1].syncObject = sync1;
    __SvcAllocation* x = newAllocation(4096);
    __SvcAllocation* y = newAllocation(8192);

    // Engine 0: a draw-like packet reading x and writing y, a split point, and
    // a second packet that writes x.
    uint32_t* p = reserve(6, 2, 2);
    ASSERT_NE(p, nullptr);
    const uint32_t a[6] = {0x10000001, 0, 0x10000003, 0, 0x10000005, 0x10000006};
    std::memcpy(p, a, sizeof a);
    ASSERT_EQ(add(x, &p[1], 0, 0x10, 0x21, 5), CORE_OK);
    ASSERT_EQ(add(y, &p[3], CM_ALLOCATION_WRITE, 0x80, 0x22, 6), CORE_OK);
    ASSERT_EQ(release(6), CORE_OK);
    cmAddSplitPoint(s, 0);
    p = reserve(2, 1, 1);
    p[0] = 0;
    p[1] = 0x10000008;
    ASSERT_EQ(add(x, &p[0], CM_ALLOCATION_WRITE, 0, 0x23, 7), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);

    // Engine 1: selecting it submits engine 0 at the next reservation.
    cmSetGPUSelection(s, 2);
    p = reserve(3, 1, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(simGpuSubmissionCount(), 1u);
    p[0] = 0x20000001;
    p[1] = 0;
    p[2] = 0x20000003;
    ASSERT_EQ(add(y, &p[1], 0, 0x100, 0x31, 8), CORE_OK);
    ASSERT_EQ(release(3), CORE_OK);
    ASSERT_EQ(cmFlush(s, 1), CORE_OK) << simgpu::lastRefusal();

    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 2u);

    const SimGpuSubmission& e0 = subs[0];
    EXPECT_EQ(e0.engine, 0u);
    EXPECT_EQ(e0.context, engine(0).hContext);
    EXPECT_EQ(e0.flags, 0u);
    EXPECT_EQ(words(e0), expectedWords({0x10000001, 0, 0x10000003, 0, 0x10000005, 0x10000006, 0, 0x10000008}, 0, 1));
    EXPECT_EQ(e0.length, 19u * 4) << "the end marker is not counted";
    EXPECT_EQ(kernelList(e0), (std::vector<std::pair<uint32_t, uint32_t>>{{x->hKernel, QV_ALLOCATION_WRITTEN},
                                                                          {y->hKernel, QV_ALLOCATION_WRITTEN}}));
    expectPatches(e0, {
                          {1, 0x21, 5, 0x10, 20, 0},  // x read, header + 1
                          {2, 0x22, 6, 0x80, 28, 0},  // y written, header + 3
                          {1, 0x23, 7, 0, 40, 40},    // x written, after the split point
                      });
    ASSERT_EQ(e0.syncCount, 1u);
    EXPECT_EQ(e0.syncs[0].hSyncObject, sync0);
    EXPECT_EQ(e0.syncs[0].location, 15u * 4) << "the fence value's dword";
    EXPECT_EQ(e0.syncs[0].value, 1u);

    const SimGpuSubmission& e1 = subs[1];
    EXPECT_EQ(e1.engine, 1u);
    EXPECT_EQ(words(e1), expectedWords({0x20000001, 0, 0x20000003}, 1, 1));
    EXPECT_EQ(kernelList(e1), (std::vector<std::pair<uint32_t, uint32_t>>{{y->hKernel, 0}}));
    expectPatches(e1, {{1, 0x31, 8, 0x100, 20, 0}});
    ASSERT_EQ(e1.syncCount, 1u);
    EXPECT_EQ(e1.syncs[0].hSyncObject, sync1);

    // The CPU waits for each submission's fence.
    EXPECT_EQ(cmSetWaitObjectFence(s, sync0, 0, s->fenceCounter[0]), CORE_OK);
    EXPECT_EQ(cmSetWaitObjectFence(s, sync1, 1, s->fenceCounter[1]), CORE_OK);
    EXPECT_NE(cmSetWaitObjectFence(s, sync1, 1, s->fenceCounter[1] + 1), CORE_OK) << "not submitted yet";

    // Both buffers start again empty.
    for (uint32_t i : {0u, 1u}) {
        EXPECT_EQ(engine(i).writePos, engine(i).cmdBuffer);
        EXPECT_EQ(engine(i).patchListCount, 0u);
        EXPECT_EQ(engine(i).kernelListCount, 1u);
        EXPECT_EQ(engine(i).opened, 0u);
    }
}

TEST_F(CmTest, AFlushWithNothingWrittenSubmitsNothing) {
    EXPECT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(simGpuCallsOf("qvRender"), 0u);
    EXPECT_EQ(client.calls, std::vector<std::string>{});
    EXPECT_EQ(s->fenceCounter[0], 0u);
}

TEST_F(CmTest, AFullBufferClosesWithinItsReserve) {
    uint32_t* p = reserve(kOpenSpace);
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < kOpenSpace; ++i) p[i] = i;
    ASSERT_EQ(release(kOpenSpace), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto sub = simgpu::submissions().at(0);
    EXPECT_EQ(sub.wordCount, cmtest::kBufferDwords - CM_CORE_RESERVE_DWORDS + 3 + 2 + 1)
        << "the client's trailer and the core's reserve were used";
    EXPECT_EQ(sub.words[sub.wordCount - 1], kMarker);
    EXPECT_EQ(sub.words[3], cmtest::headerWordFor(sub.length));
    // What the close hook was told it may still write, end marker excluded.
    EXPECT_EQ(client.closeSpaceGiven, std::vector<uint32_t>{cmtest::kBufferDwords - 1 - (sub.wordCount - 1 - 2)});
}

TEST_F(CmTest, TheClientsHooksRunInOrder) {
    writePacket({1});
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"open", "trailer", "fence", "close", "presubmit"}));
}

TEST_F(CmTest, AProfiledFlushIsBracketedByEventsAndRefreshesTheProfilingState) {
    writePacket({1});
    svctest::KernelTap tap;
    g_ProfilingActive = 1;  // as the kernel last reported
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    const auto& events = svctest::KernelTap::state().events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 0x1002u);
    EXPECT_EQ(events[1].code, 0x1003u);
    EXPECT_EQ(svcIsProfilingActive(), 0u) << "the simulated kernel reports profiling off";
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(events.size(), 2u);
}

class CmOpenCL : public CmTest {
protected:
    uint32_t clientKind() const override { return CM_CLIENT_OPENCL; }
};

TEST_F(CmOpenCL, TheOpenCLClientsHooksSurroundTheSubmission) {
    s->openCLHook[0] = cmtest::Client::openCLHook0;
    s->openCLHook[1] = cmtest::Client::openCLHook1;
    s->openCLHook[2] = cmtest::Client::openCLHook2;
    writePacket({1});
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(client.calls,
              (std::vector<std::string>{"open", "trailer", "fence", "close", "cl0", "presubmit", "cl1", "cl2"}));
}

TEST_F(CmTest, HeldFenceCountersMarkTheSubmission) {
    g_cmHoldFenceCounters = 1;
    writePacket({1});
    const CORE_STATUS status = cmFlush(s, 0);
    g_cmHoldFenceCounters = 0;
    ASSERT_EQ(status, CORE_OK);
    const auto sub = simgpu::submissions().at(0);
    EXPECT_EQ(sub.flags, QV_SUBMIT_FLAG_FENCE_HELD);
    EXPECT_EQ(s->fenceCounter[0], 0u);
    EXPECT_EQ(words(sub), expectedWords({1}, 0, 0));
}

// Two engines can hold commands at once when the temporary space moved the
// selection back without a reservation: one flush closes both, in index
// order, and each engine's closing work is registered on that engine.
class CmBothEngines : public CmTest {
protected:
    void SetUp() override {
        CmTest::SetUp();
        engine(0).tempSpace = temp.data();
        z = newAllocation();
        client.fenceTarget = z;
        cmSetGPUSelection(s, 2);
        writePacket({0xE1});
        cmSetGPUSelection(s, 1);
        uint32_t* t = nullptr;
        CMARG_GETSPACE get{0, 0, 0, &t, 0};
        ASSERT_EQ(cmGetTempSpace(s, &get), CORE_OK);
        CMARG_RELEASESPACE none{0, 0};
        ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
        writePacket({0xE0});
        ASSERT_EQ(simGpuSubmissionCount(), 0u);
    }

    std::array<uint32_t, 16> temp{};
    __SvcAllocation* z = nullptr;
};

TEST_F(CmBothEngines, OneFlushClosesEveryEngineOnItsOwnLists) {
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(subs[i].engine, i);
        EXPECT_EQ(words(subs[i]), expectedWords({0xE0 + i}, i, 1));
        // The fence hook's patch of the fence value dword.
        expectPatches(subs[i], {{1, 7, 1, 0, (kHeaderDwords + 1 + 2 + 1) * 4, 0}});
        EXPECT_EQ(kernelList(subs[i]), (std::vector<std::pair<uint32_t, uint32_t>>{{z->hKernel, 1}}));
    }
    EXPECT_EQ(s->currentEngine, 0u);
}

class CmRenderFailure : public CmBothEngines, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CmRenderFailure, AFailedSubmissionIsReportedAndTheFlushGoesOn) {
    const uint32_t failing = GetParam();
    // A free after the submissions succeeds; its status must not hide the failure.
    __SvcAllocation* b = newAllocation();
    uint32_t* p = reserve(1, 1, 1);
    ASSERT_EQ(add(b, p), CORE_OK);
    ASSERT_EQ(release(1), CORE_OK);
    MMARG_FREE free{nullptr, 1, &b};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    handOver(b);

    simGpuFailCall("qvRender", failing + 1, svctest::kInjected);
    EXPECT_EQ(cmFlush(s, 0), CORE_ERR_FAILED);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u) << "the other engine was submitted";
    EXPECT_EQ(subs[0].engine, 1 - failing);
    for (uint32_t i : {0u, 1u}) EXPECT_EQ(engine(i).writePos, engine(i).cmdBuffer) << "reset anyway";
    EXPECT_EQ(simGpuLiveAllocations(), 1u) << "only z is left";
}

INSTANTIATE_TEST_SUITE_P(Engines, CmRenderFailure, ::testing::Values(0u, 1u));

TEST_F(CmTest, ABufferThatCannotBeClosedStaysAsItWasForTheNextFlush) {
    std::array<uint32_t, 16> temp{};
    engine(0).tempSpace = temp.data();
    __SvcAllocation* x = newAllocation();
    __SvcAllocation* y = newAllocation();
    writePacket({0xA0, 0}, {{1, x}});

    // An unfinished temporary-space draw naming y.
    uint32_t* t = nullptr;
    CMARG_GETSPACE get{0, 0, 0, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &get), CORE_OK);
    t[0] = 0xB0;
    t[1] = 0;
    ASSERT_EQ(add(y, &t[1], CM_ALLOCATION_WRITE, CM_NO_OFFSET), CORE_OK);

    const __SvcEngineRec before = engine(0);
    client.closeFails = true;
    EXPECT_EQ(cmFlush(s, 0), CORE_ERR_FAILED);
    EXPECT_EQ(simGpuSubmissionCount(), 0u);
    const __SvcEngineRec& e = engine(0);
    EXPECT_EQ(e.writePos, before.writePos);
    EXPECT_EQ(e.spaceLeftInDW, before.spaceLeftInDW);
    EXPECT_EQ(e.patchBase, before.patchBase);
    EXPECT_EQ(e.kernelListCount, 3u);
    EXPECT_EQ(e.committedPatchCount, 1u);
    ASSERT_EQ(e.patchListCount, 2u);
    EXPECT_EQ(e.patchList[1].location, (kHeaderDwords + 2 + 1) * 4);
    EXPECT_EQ(e.patchList[1].addressOffset, QV_PATCH_NO_OFFSET);
    EXPECT_EQ(s->fenceCounter[0], 0u);

    // The draw finishes and the next flush closes the buffer once.
    client.closeFails = false;
    uint32_t* p = reserve(2);
    std::memcpy(p, t, 8);
    CMARG_RELEASESPACE none{0, 0};
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto sub = simgpu::submissions().at(0);
    EXPECT_EQ(words(sub), expectedWords({0xA0, 0, 0xB0, 0}, 0, 1));
    expectPatches(
        sub, {{1, 1, 2, 0, (kHeaderDwords + 1) * 4, 0}, {2, 1, 2, QV_PATCH_NO_OFFSET, (kHeaderDwords + 3) * 4, 0}});
    EXPECT_EQ(kernelList(sub),
              (std::vector<std::pair<uint32_t, uint32_t>>{{x->hKernel, 0}, {y->hKernel, QV_ALLOCATION_WRITTEN}}));
}

// A flush in the middle of a temporary-space draw carries its patch entries
// into the fresh buffer; what they name is not freed before they are submitted.
TEST_F(CmTest, AnUnfinishedDrawIsCarriedIntoTheFreshBufferWithItsAllocations) {
    std::array<uint32_t, 16> temp{};
    engine(0).tempSpace = temp.data();
    __SvcAllocation* x = newAllocation();
    __SvcAllocation* carried = newAllocation();
    __SvcAllocation* other = newAllocation();
    const uint32_t carriedHandle = carried->hKernel;
    const uint32_t otherHandle = other->hKernel;
    writePacket({0xA0, 0, 0}, {{1, x}, {2, other}});

    uint32_t* t = nullptr;
    CMARG_GETSPACE get{0, 0, 0, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &get), CORE_OK);
    t[0] = 0xB0;
    t[1] = 0;
    ASSERT_EQ(add(carried, &t[1], CM_ALLOCATION_WRITE, CM_NO_OFFSET, 0x42, 3), CORE_OK);
    // Both are freed by their owner while the commands still name them.
    __SvcAllocation* frees[2] = {carried, other};
    MMARG_FREE free{nullptr, 2, frees};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    handOver(carried);
    handOver(other);
    ASSERT_NE(simGpuAllocationMemory(otherHandle, nullptr), nullptr) << "deferred to the flush";

    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    ASSERT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_EQ(simgpu::submissions()[0].patchCount, 2u) << "the unfinished draw is not in it";
    EXPECT_EQ(simGpuAllocationMemory(otherHandle, nullptr), nullptr) << "freed after the submission";
    EXPECT_NE(simGpuAllocationMemory(carriedHandle, nullptr), nullptr) << "still named by the carried entry";

    // The fresh buffer is open and holds the carried entry where the draw
    // will land when copied out.
    const __SvcEngineRec& e = engine(0);
    EXPECT_EQ(e.opened, 1u);
    ASSERT_EQ(e.patchListCount, 1u);
    EXPECT_EQ(e.committedPatchCount, 0u) << "pending until the draw is committed";
    EXPECT_EQ(e.patchList[0].location, (kHeaderDwords + 1) * 4);
    uint32_t* p = reserve(2);
    ASSERT_EQ(p, e.cmdBuffer + kHeaderDwords);
    std::memcpy(p, t, 8);
    CMARG_RELEASESPACE none{0, 0};
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();

    const auto sub = simgpu::submissions().at(1);
    EXPECT_EQ(words(sub), expectedWords({0xB0, 0}, 0, 2));
    expectPatches(sub, {{1, 0x42, 3, QV_PATCH_NO_OFFSET, (kHeaderDwords + 1) * 4, 0}});
    EXPECT_EQ(kernelList(sub), (std::vector<std::pair<uint32_t, uint32_t>>{{carriedHandle, QV_ALLOCATION_WRITTEN}}));
    EXPECT_EQ(simGpuAllocationMemory(carriedHandle, nullptr), nullptr) << "freed after its last submission";
}

// Records how many allocations each kernel destroy call names.
class DestroyTap {
public:
    DestroyTap() : real_(bufmgr_interface_v2), table_(*real_) {
        counts() = {};
        realDestroy() = real_->qvDestroyAllocation;
        table_.qvDestroyAllocation = [](QV_BUFMGR* m, uint32_t device, uint32_t count, const uint32_t* handles,
                                        uint32_t flags) {
            counts().push_back(count);
            return realDestroy()(m, device, count, handles, flags);
        };
        bufmgr_interface_v2 = &table_;
    }
    ~DestroyTap() { bufmgr_interface_v2 = real_; }
    static std::vector<uint32_t>& counts() {
        static std::vector<uint32_t> c;
        return c;
    }

private:
    using Destroy = int (*)(QV_BUFMGR*, uint32_t, uint32_t, const uint32_t*, uint32_t);
    static Destroy& realDestroy() {
        static Destroy d = nullptr;
        return d;
    }
    const QV_BUFMGR_INTERFACE_V2* real_;
    QV_BUFMGR_INTERFACE_V2 table_;
};

TEST_F(CmTest, DeferredFreesGoToTheKernelInBatchesOf51) {
    std::vector<__SvcAllocation*> list;
    for (int i = 0; i < 120; ++i) list.push_back(newAllocation(256));
    uint32_t* p = reserve(1, 120, 120);
    for (__SvcAllocation* a : list) ASSERT_EQ(add(a, p), CORE_OK);
    ASSERT_EQ(release(1), CORE_OK);
    MMARG_FREE free{nullptr, uint32_t(list.size()), list.data()};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    for (__SvcAllocation* a : list) handOver(a);
    ASSERT_EQ(simGpuLiveAllocations(), 120u);

    DestroyTap tap;
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(DestroyTap::counts(), (std::vector<uint32_t>{51, 51, 18}));
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
}

TEST_F(CmTest, AResourceFreedWhileItsCommandsWaitGoesAfterTheSubmission) {
    __SvcResource resource{};
    resource.allocations.prev = resource.allocations.next = &resource.allocations;
    __SvcAllocation* a = newAllocation();
    const uint32_t handle = a->hKernel;
    utlLinkListInsertAfter(&resource.allocations, &a->link);
    a->resource = &resource;
    writePacket({0, 1}, {{0, a}});
    MMARG_FREE free{&resource, 0, nullptr};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    handOver(a);
    ASSERT_NE(simGpuAllocationMemory(handle, nullptr), nullptr);

    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_EQ(simGpuAllocationMemory(handle, nullptr), nullptr);
    EXPECT_TRUE(mmDeferredListEmpty(&engine(0).singleFreeList));
}

TEST_F(CmTest, AFailedDeferredFreeIsReported) {
    __SvcAllocation* a = newAllocation();
    const uint32_t handle = a->hKernel;
    writePacket({0}, {{0, a}});
    MMARG_FREE free{nullptr, 1, &a};
    ASSERT_EQ(mmFree(s, &free), CORE_OK);
    handOver(a);

    simGpuFailCall("qvDestroyAllocation", 1, svctest::kInjected);
    const CORE_STATUS status = cmFlush(s, 0);
    EXPECT_TRUE(coreFailed(status)) << std::hex << status;
    EXPECT_EQ(simGpuSubmissionCount(), 1u) << "the submission itself went through";
    destroyAllocation(handle);  // the kernel kept it
}

}  // namespace
