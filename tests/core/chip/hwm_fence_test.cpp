// Internal fences, waits and resource hazard tracking: the words written and
// the bookkeeping that decides which waits are still needed.
#include "core/chip/hwm_fence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

class HwmFenceTest : public hwmtest::HwmWordsTest {
protected:
    HWM_FENCE_STATE_V7Q& f() { return server->hwmFence; }

    Words fenceReq(uint32_t mask) {
        return written([&](uint32_t** p) { hwmSendInternalFenceReq_v7q(server, &mask, p); });
    }
    Words wait(uint32_t code, uint32_t value) {
        HWM_SYNC_FENCE_V7Q fence{};
        fence.value = value;
        fence.code = code;
        return written([&](uint32_t** p) { hwmSendInternalWait_v7q(server, &fence, p); });
    }
};

TEST_F(HwmFenceTest, PairFencesAndWaitsForTheSameValue) {
    // Unit 2: 3D pipe, channel 0, block 3.
    EXPECT_EQ(written([&](uint32_t** p) { EXPECT_EQ(hwmSendInternalFenceWaitPair_v7q(server, 0x31B10002, p), 0u); }),
              (Words{0x83000001, 1, 0x20080001, 0x20000001}));
    // Unit 14: L2, channel 6, block 7, fence type 1; the channel's second value.
    f().counter[6] = 1;
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalFenceWaitPair_v7q(server, 0x011A000E, p); }),
              (Words{0x87400301, 2, 0x21880002, 0x21800002}));
    EXPECT_EQ(f().sent[6], 2u);
    EXPECT_EQ(f().waited[6], 2u);
}

TEST_F(HwmFenceTest, PairKicksOffTheTilePassOnlyPerDrawAndBehindKickoffBlocks) {
    server->renderPath = RM_RENDER_PATH_TBR_PER_DRAW;
    // Unit 8 sits in block 2, which runs ahead inside a tile pass.
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalFenceWaitPair_v7q(server, 0x31B30008, p); }),
              (Words{0x82400201, 1, RM_TBR_KICKOFF_WORD, 0x21080001, 0x21000001}));
    // Unit 2 (block 3) does not.
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalFenceWaitPair_v7q(server, 0x31B10002, p); }).size(), 4u);
    server->renderPath = RM_RENDER_PATH_TBR;
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalFenceWaitPair_v7q(server, 0x31B30008, p); }).size(), 4u);
}

TEST_F(HwmFenceTest, UnitAboveFifteenIsRefusedWithoutWriting) {
    EXPECT_EQ(written([&](uint32_t** p) {
                  EXPECT_EQ(hwmSendInternalFenceWaitPair_v7q(server, 0x31B10010, p), CORE_ERR_FAILED);
              }),
              Words{});
    HWM_SYNC_FENCE_V7Q fence{};
    fence.value = 5;
    fence.code = 0x31B10010;
    EXPECT_EQ(hwmUpdateInternalWait_v7q(server, &fence), 1u);
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalFence_v7q(server, &fence, p); }), Words{});
}

TEST_F(HwmFenceTest, OneFencePerChannelWhateverTheUnitsRequested) {
    // Units 1 and 2 share channel 0, units 0 and 4 channel 2.
    EXPECT_EQ(fenceReq(1u << 1 | 1u << 2 | 1u << 0 | 1u << 4), (Words{0x81000101, 1,     // unit 0: channel 2, block 1
                                                                      0x83000001, 1}));  // unit 1: channel 0, block 3
    EXPECT_EQ(f().counter[0], 1u);
    EXPECT_EQ(f().counter[2], 1u);
}

TEST_F(HwmFenceTest, PostDrawFencesInterlockTheTwoPipesAndRecordTheirValues) {
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendPostDrawFence_v7q(server, p, 1, 1); }),
              (Words{0x83000001, 1,           // unit 2, channel 0 (pipe state -1: no interlock)
                     0x20080001, 0x20000001,  // compute after draw: wait for channel 0 at 1
                     0x84400181, 1,           // unit 6, channel 3
                     0x82400201, 1,           // unit 8, channel 4
                     0x81000101, 1}));        // unit 12, channel 2
    EXPECT_EQ(server->pipeState, 3);
    for (uint32_t v : f().postDraw) EXPECT_EQ(v, 1u);
    EXPECT_EQ(f().ownRequest.requestMask, 0u);
    // The next draw waits for the compute work first.
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendPostDrawFence_v7q(server, p, 1, 0); }),
              (Words{0x20C80001, 0x20C00001, 0x83000001, 2, 0x82400201, 2, 0x81000101, 2}));
    EXPECT_EQ(f().postDraw[HWM_PD_DRAW_READ1], 2u);
    EXPECT_EQ(f().postDraw[HWM_PD_COMPUTE_READ5], 1u);
}

TEST_F(HwmFenceTest, FirstComputeFenceAfterCreationNeedsNoInterlock) {
    EXPECT_EQ(fenceReq(1u << 6), (Words{0x84400181, 1}));
    EXPECT_EQ(fenceReq(1u << 2), (Words{0x20C80001, 0x20C00001, 0x83000001, 1}));
    EXPECT_EQ(fenceReq(1u << 6), (Words{0x20080001, 0x20000001, 0x84400181, 2}));
}

TEST_F(HwmFenceTest, ValueEndingInFFFFIsWaitedForAtOnce) {
    f().counter[4] = 0xFFFE;
    EXPECT_EQ(fenceReq(1u << 8), (Words{0x82400201, 0xFFFF, 0x2108FFFF, 0x2100FFFF}));
    EXPECT_EQ(f().waited[4], 0xFFFFu);
    // Inside a tile pass the kick-off comes first (block 2 runs ahead).
    server->renderPath = RM_RENDER_PATH_TBR;
    f().counter[4] = 0x1FFFE;
    EXPECT_EQ(fenceReq(1u << 8), (Words{0x82400201, 0xFFFF, RM_TBR_KICKOFF_WORD, 0x2108FFFF, 0x2100FFFF}));
}

TEST_F(HwmFenceTest, OptimisedPostDrawWritesTheFixedSequence) {
    EXPECT_EQ(
        written([&](uint32_t** p) { hwmSendPostDrawFence_v7q_opt(server, p, 1, 1, 1); }),
        (Words{0x83000001, 1, 0x85000081, 1, 0x20080001, 0x20000001, 0x84400181, 1, 0x81000101, 1, 0x82400201, 1}));
    EXPECT_EQ(f().sent[0], 0u) << "this variant leaves the sent values alone";
    EXPECT_EQ(f().postDraw[HWM_PD_COMPUTE_READ5], 1u);
    EXPECT_EQ(written([&](uint32_t**) { hwmSendPostDrawFence_v7q_opt(server, nullptr, 1, 1, 1); }), Words{});
}

TEST_F(HwmFenceTest, PostDispatchFenceReturnsTheDrawPipeCounter) {
    f().counter[0] = 6;
    uint32_t value = 0;
    EXPECT_EQ(written([&](uint32_t** p) { value = hwmSendPostDispatchFence_v7q(server, p); }), (Words{0x83000001, 7}));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(f().postDraw[HWM_PD_DRAW_READ1], 7u);
}

struct WaitCase {
    const char* what;
    uint32_t counter, baseline, waited, value;
    bool written;
};

class HwmWaitWindowTest : public HwmFenceTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(HwmWaitWindowTest, WaitIsWrittenOnlyWhileItCanMatter) {
    const WaitCase& c = GetParam();
    f().counter[0] = c.counter;
    f().baseline[0] = c.baseline;
    f().waited[0] = c.waited;
    const Words w = wait(0x31B10002, c.value);
    if (c.written) {
        EXPECT_EQ(w, (Words{0x20080000 | (c.value & 0xFFFF), 0x20000000 | (c.value & 0xFFFF)}));
        EXPECT_EQ(f().waited[0], c.value);
    } else {
        EXPECT_EQ(w, Words{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, HwmWaitWindowTest,
    ::testing::Values(WaitCase{"latest", 100, 0, 0, 100, true}, WaitCase{"63 behind", 100, 0, 0, 37, true},
                      WaitCase{"64 behind", 100, 0, 0, 36, false}, WaitCase{"not reached yet", 100, 0, 0, 101, false},
                      WaitCase{"at the baseline", 100, 90, 0, 90, false},
                      WaitCase{"already waited for", 100, 0, 95, 95, false}, WaitCase{"zero", 100, 0, 0, 0, false},
                      WaitCase{"wrap value", 0x1FFFF, 0, 0, 0x1FFFF, false}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(HwmFenceTest, NotifiedSentValuesNeedNoWait) {
    f().counter[0] = 10;
    f().sent[0] = 10;
    EXPECT_EQ(hwmNotify_v7q(server, HWM_NOTIFY_FENCE_BASELINE), 0u);
    EXPECT_EQ(wait(0x31B10002, 10), Words{});
    f().counter[0] = 11;
    EXPECT_EQ(wait(0x31B10002, 11).size(), 2u);
}

TEST_F(HwmFenceTest, PendingWaitsAreWrittenOncePerChannel) {
    f().counter[0] = 5;
    f().counter[4] = 3;
    HWM_SYNC_FENCE_V7Q a{};
    a.value = 4;
    a.code = 0x31B10002;  // unit 2, channel 0
    HWM_SYNC_FENCE_V7Q b{};
    b.value = 3;
    b.code = 0x31B30008;  // unit 8, channel 4
    EXPECT_EQ(hwmUpdateInternalWait_v7q(server, &a), 0u);
    EXPECT_EQ(hwmUpdateInternalWait_v7q(server, &a), CORE_ERR_FAILED) << "already pending at that value";
    EXPECT_EQ(hwmUpdateInternalWait_v7q(server, &b), 0u);
    EXPECT_EQ(written([&](uint32_t** p) { EXPECT_EQ(hwmSendInternalWaitReq_v7q(server, p), 0u); }),
              (Words{0x20080004, 0x20000004, 0x21080003, 0x21000003}));
    EXPECT_EQ(f().pendingMask, 0u);
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendInternalWaitReq_v7q(server, p); }), Words{});
}

// Hazards on one resource: fences recorded for its accesses and the waits a
// later access needs.
class HwmHazardTest : public HwmFenceTest {
protected:
    Words access(uint32_t code, bool fence) {
        HWM_SYNC_FENCE_V7Q rec{};
        rec.resource = &resource;
        rec.code = code;
        Words w = written([&](uint32_t** p) { lastWait = hwmUpdateAndSendInternalWait_v7q(server, &rec, p); });
        if (fence) {
            const Words more = written([&](uint32_t** p) { hwmUpdateAndSendInternalFence_v7q(server, &rec, p); });
            w.insert(w.end(), more.begin(), more.end());
        }
        return w;
    }

    HWM_SYNC_RESOURCE_V7Q resource{};
    CORE_STATUS lastWait = 0;
};

TEST_F(HwmHazardTest, WriteWaitsForEarlierReaders) {
    // Unit 3 reads (channel 4): no earlier access, so only its fence.
    EXPECT_EQ(access(0x20830003, true), (Words{0x82400201, 1}));
    EXPECT_EQ(lastWait, CORE_ERR_FAILED);
    EXPECT_EQ(resource.readerMask, 1u << 3);
    EXPECT_EQ(resource.readerValue[3], 1u);
    // Unit 12 writes: it must wait for unit 3's read on channel 4.
    EXPECT_EQ(access(0x0114000C, true), (Words{0x21080001, 0x21000001, 0x81000101, 1}));
    EXPECT_EQ(resource.readerMask, 0u);
    EXPECT_EQ(resource.writerUnit, 12u);
    EXPECT_EQ(resource.writerValue, 1u);
}

TEST_F(HwmHazardTest, UnitsOfOneInOrderStageDoNotWaitForEachOther) {
    EXPECT_EQ(access(0x20830003, true).size(), 2u);
    // Unit 8 writing after unit 3 read: the need-wait table says no.
    EXPECT_EQ(access(0x21820008, false), Words{});
    EXPECT_EQ(lastWait, CORE_ERR_FAILED);
}

TEST_F(HwmHazardTest, ReadAfterReadWritesNothingAndKeepsTheRecord) {
    EXPECT_EQ(access(0x20830003, true).size(), 2u);
    EXPECT_EQ(access(0x20810009, false), Words{});
    EXPECT_EQ(lastWait, CORE_ERR_FAILED);
    EXPECT_EQ(resource.hasFences, 1u);
}

TEST_F(HwmHazardTest, ReadWaitsForTheLastWriterOnce) {
    EXPECT_EQ(access(0x01130008, true), (Words{0x82400201, 1}));  // unit 8 writes
    EXPECT_EQ(access(0x20810009, false), (Words{0x21080001, 0x21000001}));
    EXPECT_EQ(resource.writerValid, 0u);
    EXPECT_EQ(resource.hasFences, 0u);
    EXPECT_EQ(access(0x20810009, false), Words{}) << "the write was waited for";
}

TEST_F(HwmHazardTest, WriterUnitOutOfRangeIsRefused) {
    resource.hasFences = 1;
    resource.writerValid = 1;
    resource.writerUnit = 40;
    access(0x20810009, false);
    EXPECT_EQ(lastWait, 1u);
}

TEST_F(HwmHazardTest, UnboundResourceKeepsThePostDrawValues) {
    written([&](uint32_t** p) { hwmSendPostDrawFence_v7q(server, p, 1, 0); });
    hwmUpdateReadFenceToUnboundResource(server, &resource, 0);
    hwmUpdateWriteFenceToUnboundResource(server, &resource, 1);
    EXPECT_EQ(resource.readerMask, 1u << 0 | 1u << 1);
    EXPECT_EQ(resource.readerValue[1], f().postDraw[HWM_PD_DRAW_READ1]);
    EXPECT_EQ(resource.writerUnit, 12u);
    EXPECT_EQ(resource.writerValue, f().postDraw[HWM_PD_COMPUTE_WRITE]);
    EXPECT_EQ(resource.hasFences, 0u) << "the owner decides when the record is live";
    hwmUpdateReadFenceToUnboundResource(server, nullptr, 0);
}

TEST_F(HwmHazardTest, FlushIsNeededOnlyForValuesNewerThanTheSnapshot) {
    resource.writerValid = 1;
    resource.writerUnit = 8;  // channel 4
    resource.writerValue = 5;
    resource.readerMask = 1u << 7;  // channel 1
    resource.readerValue[7] = 2;
    f().pendingMask = 1u << 2;
    uint32_t snapshot[HWM_FENCE_CHANNELS] = {0, 2, 0, 0, 4, 0, 0};
    EXPECT_EQ(hwmCheckingIfNeedFlushInvCache_v7q(server, &resource, snapshot), 1u);
    EXPECT_EQ(f().pendingMask, 0u);
    snapshot[4] = 5;
    EXPECT_EQ(hwmCheckingIfNeedFlushInvCache_v7q(server, &resource, snapshot), 0u);
    resource.drawWrite = 1;  // unit 8 at PD5 = 0 overrides the writer's value on channel 4
    resource.writerValid = 0;
    snapshot[4] = 0;
    EXPECT_EQ(hwmCheckingIfNeedFlushInvCache_v7q(server, &resource, snapshot), 0u);
}

TEST_F(HwmFenceTest, DSigBufferFenceAndTheWaitBeforeItsClear) {
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendPostFlushDSigBufferFence_v7q(server, p); }), (Words{0x80000281, 1}));
    // Nothing pending: nothing to write.
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendPreClearDSigBufferWait_v7q(server, p); }), Words{});
    HWM_SYNC_FENCE_V7Q pending{};
    pending.value = 1;
    pending.code = 0x3000000D;  // unit 13, unit-to-unit
    hwmUpdateInternalWait_v7q(server, &pending);
    EXPECT_EQ(written([&](uint32_t** p) { hwmSendPreClearDSigBufferWait_v7q(server, p); }),
              (Words{0x21480001, 0x21400001}));
}

TEST_F(HwmFenceTest, ContextSwitchSyncsOnlyForItsCode) {
    EXPECT_EQ(written([&](uint32_t** p) { EXPECT_EQ(hwmSyncForContextSwitch_v7q(server, 0x31B10002, p), 0u); }),
              Words{});
    EXPECT_EQ(written([&](uint32_t** p) { hwmSyncForContextSwitch_v7q(server, 0x30A50002, p); }),
              (Words{0x83000001, 1, 0x20080001, 0x20000001}));
}

// With no write pointer the writers reserve and commit their own space.
class HwmFenceOwnSpaceTest : public hwmtest::HwmServerTest {};

TEST_F(HwmFenceOwnSpaceTest, WritersCommitExactlyWhatTheyWrote) {
    const Words pair =
        ownSpaceWords([&] { EXPECT_EQ(hwmSendInternalFenceWaitPair_v7q(server, 0x31B10002, nullptr), 0u); });
    EXPECT_EQ(pair, (Words{0x83000001, 1, 0x20080001, 0x20000001}));
    EXPECT_EQ(service->engine[0].requestedInDW, 0u + 5u) << "the kick-off's room and the pair";
    uint32_t mask = 1u << 8 | 1u << 12;
    EXPECT_EQ(ownSpaceWords([&] { hwmSendInternalFenceReq_v7q(server, &mask, nullptr); }),
              (Words{0x82400201, 1, 0x81000101, 1}));
    ASSERT_EQ(flush(), 0u);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    const Words all(subs[0].words, subs[0].words + subs[0].wordCount);
    const Words expected{0x83000001, 1, 0x20080001, 0x20000001, 0x82400201, 1, 0x81000101, 1};
    EXPECT_NE(std::search(all.begin(), all.end(), expected.begin(), expected.end()), all.end());
}

TEST_F(HwmFenceOwnSpaceTest, FailedReservationWritesNothing) {
    cmSetGPUSelection(service, 0);  // no engine selected: every reservation fails
    EXPECT_EQ(hwmSendInternalFenceWaitPair_v7q(server, 0x31B10002, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(server->hwmFence.counter[0], 0u);
    HWM_SYNC_FENCE_V7Q fence{};
    fence.value = 1;
    fence.code = 0x31B10002;
    hwmUpdateInternalWait_v7q(server, &fence);
    EXPECT_EQ(hwmSendInternalWaitReq_v7q(server, nullptr), CORE_ERR_FAILED);
    EXPECT_EQ(server->hwmFence.pendingMask, 1u << 2) << "the wait is still pending";
    cmSetGPUSelection(service, 1);
}

}  // namespace
