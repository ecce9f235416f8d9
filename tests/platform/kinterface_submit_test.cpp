// qvRender of the simulated kernel: what it copies, which patch entries it
// refuses, and what a sync entry does to its sync object.
#include <cstring>
#include <functional>

#include "tests/platform/kinterface_fixture.h"

namespace {

using SubmitTest = KinterfaceTest;

TEST_F(SubmitTest, CopiesEverythingBeforeReturning) {
    const uint32_t target = allocate(4096);
    QV_SYNC_OBJECT so{device, 0, 0, 0};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &so), 0);

    Batch b({0x40000001, 0x00000000, 0x40000002});
    b.patch(b.use(target, QV_ALLOCATION_WRITTEN), 4, 0x100);
    b.syncs.push_back({so.handle, 8, 7});
    ASSERT_EQ(ki->qvRender(fd, b.record(context)), 0);

    // The caller reuses its buffers at once; the record must not follow.
    std::fill(b.words.begin(), b.words.end(), 0xDEADBEEF);
    b.patches[0].location = 0xBAD;
    b.allocations[1].hAllocation = 0;

    ASSERT_EQ(simGpuSubmissionCount(), 1u);
    SimGpuSubmission s{};
    ASSERT_EQ(simGpuSubmissionAt(0, &s), 0);
    EXPECT_EQ(s.context, context);
    EXPECT_EQ(s.engine, 0u);
    EXPECT_EQ(s.length, 12u);
    ASSERT_EQ(s.wordCount, 4u);
    const uint32_t expected[] = {0x40000001, 0x00000000, 0x40000002, QV_COMMAND_END_MARKER};
    EXPECT_EQ(memcmp(s.words, expected, sizeof expected), 0);
    ASSERT_EQ(s.allocationCount, 2u);
    EXPECT_EQ(s.allocations[1].hAllocation, target);
    EXPECT_EQ(s.allocations[1].flags, QV_ALLOCATION_WRITTEN);
    ASSERT_EQ(s.patchCount, 1u);
    EXPECT_EQ(s.patches[0].location, 4u);
    EXPECT_EQ(s.patches[0].addressOffset, 0x100u);
    ASSERT_EQ(s.syncCount, 1u);
    EXPECT_EQ(s.syncs[0].value, 7u);

    uint64_t value = 0;
    ASSERT_EQ(simGpuSyncObjectValue(so.handle, &value), 0);
    EXPECT_EQ(value, 7u);  // the commands are done by the time qvRender returns
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &so), 0);
}

// One patch entry against a 4096-byte allocation in a four-dword buffer.
struct PatchCase {
    const char* what;
    std::function<void(Batch&, uint32_t index)> make;
    bool accepted;
};

TEST_F(SubmitTest, ChecksEveryPatchEntryThatNamesAnAllocation) {
    const PatchCase cases[] = {
        {"address word inside both", [](Batch& b, uint32_t k) { b.patch(k, 4, 0x10); }, true},
        {"last dword of the buffer", [](Batch& b, uint32_t k) { b.patch(k, 12, 0); }, true},
        {"last dword of the allocation", [](Batch& b, uint32_t k) { b.patch(k, 0, 4092); }, true},
        {"location at the end of the buffer", [](Batch& b, uint32_t k) { b.patch(k, 16, 0); }, false},
        {"location beyond the end marker", [](Batch& b, uint32_t k) { b.patch(k, 4096, 0); }, false},
        {"location not dword-aligned", [](Batch& b, uint32_t k) { b.patch(k, 6, 0); }, false},
        {"offset at the allocation's size", [](Batch& b, uint32_t k) { b.patch(k, 4, 4096); }, false},
        {"kernel index past the list", [](Batch& b, uint32_t k) { b.patch(k + 1, 4, 0); }, false},
        // Entries the command writer leaves free are not checked at all.
        {"free slot (kernel index 0)", [](Batch& b, uint32_t) { b.patch(0, 4097, 0x7FFFFFFF); }, true},
        {"no address (all-ones offset)", [](Batch& b, uint32_t k) { b.patch(k + 5, 3, QV_PATCH_NO_OFFSET); }, true},
        // A listed-only entry names a live allocation and a dword of the buffer, but no address inside it.
        {"listed only", [](Batch& b, uint32_t k) { b.patch(k, 12, QV_PATCH_LIST_ONLY); }, true},
        {"listed only, past the buffer", [](Batch& b, uint32_t k) { b.patch(k, 16, QV_PATCH_LIST_ONLY); }, false},
        {"listed only, past the list", [](Batch& b, uint32_t k) { b.patch(k + 1, 4, QV_PATCH_LIST_ONLY); }, false},
    };
    const uint32_t target = allocate(4096);
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = simGpuSubmissionCount();
        Batch b({1, 2, 3, 4});
        c.make(b, b.use(target));
        const int status = ki->qvRender(fd, b.record(context));
        if (c.accepted) {
            EXPECT_EQ(status, 0) << simgpu::lastRefusal();
            EXPECT_EQ(simGpuSubmissionCount(), before + 1);
        } else {
            EXPECT_NE(status, 0);
            EXPECT_EQ(simGpuSubmissionCount(), before);  // a refused batch is not recorded
            EXPECT_NE(simgpu::lastRefusal(), "");
        }
    }
}

TEST_F(SubmitTest, RefusesPatchesOfAllocationsNotLiveOnTheSubmittingFile) {
    const uint32_t gone = allocate(4096);
    destroy(gone);
    Batch stale({1, 2});
    stale.patch(stale.use(gone), 0, 0);
    EXPECT_NE(ki->qvRender(fd, stale.record(context)), 0);
    EXPECT_NE(simgpu::lastRefusal().find("not live"), std::string::npos);

    // An allocation made through a second open of the node has its own
    // handle namespace until it is shared.
    const int other = openNode();
    uint32_t otherDevice = 0;
    ASSERT_EQ(ki->qvCreateDevice(other, &otherDevice), 0);
    QV_BUFMGR* otherMgr = bm->qvBufmgrCreate(other);
    MM_ALLOCATION_DESC desc{};
    desc.size = 4096;
    QV_CREATE_ALLOCATION_DESC entry{};
    entry.desc = &desc;
    uint32_t resource = 0;
    ASSERT_EQ(bm->qvCreateAllocation(otherMgr, otherDevice, 1, &entry, 0, 0, 0, &resource), 0);
    Batch foreign({1, 2});
    foreign.patch(foreign.use(entry.hAllocation), 0, 0);
    EXPECT_NE(ki->qvRender(fd, foreign.record(context)), 0);

    EXPECT_EQ(bm->qvDestroyAllocation(otherMgr, otherDevice, 1, &entry.hAllocation, 0), 0);
    EXPECT_EQ(bm->qvBufmgrDestroy(otherMgr), 0);
    EXPECT_EQ(ki->qvDestroyDevice(other, otherDevice), 0);
    close(other);
}

TEST_F(SubmitTest, RefusesMalformedRecords) {
    const std::pair<const char*, std::function<void(Batch&, QV_SUBMIT&)>> cases[] = {
        {"lengths disagree", [](Batch& b, QV_SUBMIT&) { b.buffer.length -= 4; }},
        {"length not whole dwords", [](Batch& b, QV_SUBMIT& s) { s.length = b.buffer.length = 6; }},
        {"no command buffer", [](Batch&, QV_SUBMIT& s) { s.commandBuffer = nullptr; }},
        {"unknown context", [](Batch&, QV_SUBMIT& s) { s.context = 0xFFFF; }},
        {"patch count without a list", [](Batch&, QV_SUBMIT& s) { s.patchCount = 3; }},
        {"sync count without a list", [](Batch&, QV_SUBMIT& s) { s.syncCount = 1; }},
        {"allocation count without a list", [](Batch&, QV_SUBMIT& s) { s.allocationList = nullptr; }},
        {"sync entry naming no sync object",
         [](Batch& b, QV_SUBMIT& s) {
             b.syncs.push_back({0x7777, 0, 1});
             s.syncList = b.syncs.data();
             s.syncCount = 1;
         }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        Batch b({1, 2, 3});
        QV_SUBMIT* s = b.record(context);
        spoil(b, *s);
        EXPECT_NE(ki->qvRender(fd, s), 0);
    }
    EXPECT_NE(ki->qvRender(fd, nullptr), 0);
    EXPECT_EQ(simGpuSubmissionCount(), 0u);

    // The context belongs to the device file it was made on.
    const int other = openNode();
    Batch b({1});
    EXPECT_NE(ki->qvRender(other, b.record(context)), 0);
    close(other);
}

TEST_F(SubmitTest, SyncValuesNeverGoBack) {
    QV_SYNC_OBJECT so{device, 0, 0, 0};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &so), 0);
    QV_SYNC_OBJECT_FENCE_VALUE set{device, QV_FENCE_VALUE_SET, so.handle, {}, 0, 10};
    ASSERT_EQ(ki->qvSyncObjectFenceValue(fd, &set), 0);

    for (const auto& [submitted, after] : {std::pair<uint64_t, uint64_t>{5, 10}, {12, 12}}) {
        Batch b({1, 2});
        b.syncs.push_back({so.handle, 4, submitted});
        ASSERT_EQ(ki->qvRender(fd, b.record(context)), 0);
        QV_SYNC_OBJECT_FENCE_VALUE get{device, QV_FENCE_VALUE_GET, so.handle, {}, 0, 0};
        ASSERT_EQ(ki->qvSyncObjectFenceValue(fd, &get), 0);
        EXPECT_EQ(get.value, after);
    }
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &so), 0);
}

// Without recording the commands still run but nothing is kept; with it the
// newest submissions and calls are kept in rings and the dropped counted.
TEST_F(SubmitTest, RecordsAreKeptOnlyWhileRecordingAndInBoundedRings) {
    QV_SYNC_OBJECT so{device, 0, 0, 0};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &so), 0);
    auto submit = [&](uint32_t tag) {
        Batch b({0x40000001, tag});
        b.syncs.push_back({so.handle, 8, tag});
        return ki->qvRender(fd, b.record(context));
    };

    simGpuSetRecording(0);
    const uint32_t calls = simGpuCallCount();
    ASSERT_EQ(submit(1), 0);
    uint64_t value = 0;
    ASSERT_EQ(simGpuSyncObjectValue(so.handle, &value), 0);
    EXPECT_EQ(value, 1u);  // it ran
    EXPECT_EQ(simGpuSubmissionCount(), 0u);
    EXPECT_EQ(simGpuCallCount(), calls);
    simGpuSetRecording(1);

    constexpr uint32_t kSubmissions = 4096 + 5;
    for (uint32_t tag = 2; tag < 2 + kSubmissions; ++tag) ASSERT_EQ(submit(tag), 0);
    ASSERT_EQ(simGpuSubmissionCount(), 4096u);
    SimGpuSubmission oldest{}, newest{};
    ASSERT_EQ(simGpuSubmissionAt(0, &oldest), 0);
    ASSERT_EQ(simGpuSubmissionAt(4095, &newest), 0);
    EXPECT_EQ(oldest.words[1], 2u + 5u);  // the first five left the ring
    EXPECT_EQ(newest.words[1], 1u + kSubmissions);
    SimGpuDroppedRecords dropped{};
    simGpuGetDroppedRecords(&dropped);
    EXPECT_EQ(dropped.submissions, 5u);

    uint32_t status[2];
    for (uint32_t i = 0; i < 65536; ++i) ki->qvGetPerfStatus(fd, status);
    EXPECT_EQ(simGpuCallCount(), 65536u);
    EXPECT_EQ(simGpuCallsOf("qvGetPerfStatus"), 65536u);
    simGpuGetDroppedRecords(&dropped);
    EXPECT_EQ(dropped.calls, uint64_t(calls) + kSubmissions);
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &so), 0);
}

}  // namespace

namespace {

// A wait queued on the GPU (mode 1) for a value not reached holds what its
// context gives the engine after it, in order, until a submission of another
// context or a signal from the CPU reaches the value; other contexts, on
// the same engine or another, run on.
TEST_F(SubmitTest, AGpuSideWaitHoldsItsContextUntilTheValueIsReached) {
    QV_CREATE_CONTEXT other{device, 1, 0}, beside{device, 0, 0};
    ASSERT_EQ(ki->qvCreateContext(fd, &other), 0);
    ASSERT_EQ(ki->qvCreateContext(fd, &beside), 0);
    QV_SYNC_OBJECT gate{device, 0, 0, 0}, done{device, 0, 0, 0}, side{device, 0, 0, 0};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &gate), 0);
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &done), 0);
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &side), 0);
    auto value = [](uint32_t handle) {
        uint64_t v = 0;
        EXPECT_EQ(simGpuSyncObjectValue(handle, &v), 0);
        return v;
    };
    auto submit = [&](uint32_t ctx, uint32_t handle, uint64_t reaches) {
        Batch b({0x40000001, 0});
        b.syncs.push_back({handle, 8, reaches});
        return ki->qvRender(fd, b.record(ctx));
    };
    auto gpuWait = [&](uint32_t ctx, uint32_t handle, uint64_t v) {
        QV_WAIT_SYNC_OBJECT w{ctx, handle, 0, v, 1, 0};
        EXPECT_EQ(ki->qvWaitSyncObject(fd, &w, ctx, 0, nullptr), 0);
        return w.status;
    };

    // A value reached already: nothing is held.
    EXPECT_EQ(gpuWait(context, gate.handle, 0), QV_WAIT_STATUS_SIGNALED);
    ASSERT_EQ(submit(context, done.handle, 1), 0);
    EXPECT_EQ(value(done.handle), 1u);

    // The context waits for another context's submission: its two
    // submissions after the wait run once that one has, in order.
    EXPECT_EQ(gpuWait(context, gate.handle, 1), QV_WAIT_STATUS_TIMEOUT) << "the wait is pending";
    ASSERT_EQ(submit(context, done.handle, 2), 0);
    ASSERT_EQ(submit(context, done.handle, 3), 0);
    EXPECT_EQ(value(done.handle), 1u) << "held behind the wait";
    ASSERT_EQ(submit(other.context, side.handle, 1), 0);
    EXPECT_EQ(value(side.handle), 1u) << "a context on another engine runs on";
    ASSERT_EQ(submit(beside.context, gate.handle, 1), 0);
    EXPECT_EQ(value(done.handle), 3u) << "released in order";

    // A signal from the CPU releases it as well; a CPU wait (mode 0) holds
    // nothing.
    QV_WAIT_SYNC_OBJECT cpu{context, gate.handle, 0, 5, 0, 0};
    ASSERT_EQ(ki->qvWaitSyncObject(fd, &cpu, context, 0, nullptr), 0);
    EXPECT_EQ(cpu.status, QV_WAIT_STATUS_TIMEOUT);
    ASSERT_EQ(submit(context, done.handle, 4), 0);
    EXPECT_EQ(value(done.handle), 4u);
    EXPECT_EQ(gpuWait(context, gate.handle, 2), QV_WAIT_STATUS_TIMEOUT);
    ASSERT_EQ(submit(context, done.handle, 5), 0);
    EXPECT_EQ(value(done.handle), 4u);
    ASSERT_EQ(ki->qvSignalSyncObject(fd, &gate), 0);
    EXPECT_EQ(value(done.handle), 5u);

    // A wait never reached is named when the state goes, with what it held.
    EXPECT_EQ(gpuWait(context, gate.handle, 9), QV_WAIT_STATUS_TIMEOUT);
    ASSERT_EQ(submit(context, done.handle, 6), 0);
    testing::internal::CaptureStderr();
    ki->qvDestroySyncObject(fd, &gate);
    ki->qvDestroySyncObject(fd, &done);
    ki->qvDestroySyncObject(fd, &side);
    QV_DESTROY_CONTEXT dc{device, other.context}, db{device, beside.context};
    ki->qvDestroyContext(fd, &dc);
    ki->qvDestroyContext(fd, &db);
    simGpuReset(nullptr, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("on engine 0 of device"), std::string::npos) << said;
    EXPECT_NE(said.find("1 submission(s) behind the wait never ran"), std::string::npos) << said;
}

}  // namespace

namespace {

// A submission held behind a GPU-side wait keeps the allocations it lists
// as a kernel's queued job does: the client may destroy one (a staging copy
// of its data) as soon as the submission is made, and the memory stays,
// bytes and all, until the held submission has run.
TEST_F(SubmitTest, AHeldSubmissionKeepsTheAllocationsItLists) {
    QV_SYNC_OBJECT gate{device, 0, 0, 0};
    ASSERT_EQ(ki->qvCreateSyncObject(fd, &gate), 0);
    const uint32_t staging = allocate(4096);
    const uint32_t kept = allocate(4096);
    auto* bytes = static_cast<uint8_t*>(simGpuAllocationMemory(staging, nullptr));
    ASSERT_NE(bytes, nullptr);
    for (uint32_t i = 0; i < 4096; ++i) bytes[i] = uint8_t(i * 7 + 3);
    auto released = [](uint32_t handle) {
        for (uint32_t i = 0; i < simGpuAllocationEventCount(); ++i) {
            SimGpuAllocationEvent e{};
            if (simGpuAllocationEventAt(i, &e) == 0 && e.kind == SIMGPU_ALLOC_RELEASED && e.handle == handle)
                return true;
        }
        return false;
    };

    QV_WAIT_SYNC_OBJECT w{context, gate.handle, 0, 1, 1, 0};
    ASSERT_EQ(ki->qvWaitSyncObject(fd, &w, context, 0, nullptr), 0);
    ASSERT_EQ(w.status, QV_WAIT_STATUS_TIMEOUT) << "the context waits";
    Batch b({0x40000001, 0, 0x40000002, 0});
    b.patch(b.use(staging), 4, 0);
    b.patch(b.use(kept, QV_ALLOCATION_WRITTEN), 12, 0);
    ASSERT_EQ(ki->qvRender(fd, b.record(context)), 0);
    destroy(staging);
    EXPECT_FALSE(released(staging)) << "destroyed while a held submission lists it";
    const auto* still = static_cast<const uint8_t*>(simGpuAllocationMemory(staging, nullptr));
    ASSERT_EQ(still, bytes) << "the memory stays where it was";
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(still[i], uint8_t(i * 7 + 3)) << i;

    ASSERT_EQ(ki->qvSignalSyncObject(fd, &gate), 0);
    EXPECT_TRUE(released(staging)) << "given back once the submission ran";
    EXPECT_EQ(simGpuAllocationMemory(staging, nullptr), nullptr);
    EXPECT_FALSE(released(kept)) << "an allocation its owner keeps stays";
    EXPECT_EQ(ki->qvDestroySyncObject(fd, &gate), 0);
}

}  // namespace
