// Counter captures around draws, counter records, MIU counter saving and
// signatures, on the simulated GPU.
#include "core/chip/hwm_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/chip/hwm.h"
#include "hwm_test_fixture.h"
#include "platform/testsupport/test_support.h"

namespace {

using hwmtest::Words;

constexpr uint32_t kCmuHeader = 0x30001402;     // block 0, 40 counters
constexpr uint32_t kGpcHeader = 0x3C001402;     // block 24, 40 counters
constexpr uint32_t kBridgeHeader = 0x30000502;  // block 0, 10 counters

class HwmCounterTest : public hwmtest::HwmServerTest {
protected:
    static size_t countOf(const Words& w, uint32_t word) { return size_t(std::count(w.begin(), w.end(), word)); }

    uint32_t listCount(UTL_ARRAYLIST* list) { return list ? utlArrayListGetCount(list) : 0; }

    template <class Record>
    Record* first(UTL_ARRAYLIST* list) {
        return static_cast<Record*>(utlArrayListGetAt(list, utlArrayListGetHead(list)));
    }

    // The CPU view of a pool item.
    uint32_t* item(uint32_t pool, uint32_t block, uint32_t index) {
        void* cpu = nullptr;
        hwmAllocPoolGetData_v7q(server, server->pPool[pool], block, index, &cpu);
        return static_cast<uint32_t*>(cpu);
    }

    // Address words registered for patching since the buffer began, by kind.
    size_t patchesOfKind(uint32_t kind) const {
        const __SvcEngineRec& e = service->engine[0];
        return size_t(std::count_if(e.patchList, e.patchList + e.patchListCount,
                                    [&](const QV_PATCH_ENTRY& p) { return p.kind == kind; }));
    }
};

TEST_F(HwmCounterTest, BridgeCaptureBracketsADrawAndRecordsIt) {
    server->sliceMask = 0x001;
    server->options.ILACounterMode = 3;
    HWM_COUNTER_STATE_V7Q& c = server->counters;
    c.frameNumber = 4;
    c.drawLine = 120;
    c.vsId = 7;
    c.psId = 8;
    c.gsId = 9;
    simGpuSetCounterRegister(0, 87, 0xC0DE);
    simGpuSetCounterRegister(24, 0, 0x6C0);
    const Words begin = ownSpaceWords([&] { hwmBeginTimeStamp_v7q(server, 5, nullptr); });
    ASSERT_EQ(begin.size(), 66u + 7 + 3 * 3);
    EXPECT_EQ(Words(begin.begin() + 66, begin.begin() + 73), (Words{0x4000E602, 3 << 2, 60, 3, 0, 0, 0}));
    EXPECT_EQ(begin[73], kCmuHeader);
    EXPECT_EQ(begin[75], 87u << 19);
    EXPECT_EQ(begin[76], kGpcHeader);
    EXPECT_EQ(begin[78], 0u);
    EXPECT_EQ(begin[79], kBridgeHeader);
    EXPECT_EQ(begin[81], 41u << 19);
    c.vsSegmentExponent = 2;
    c.drawInfo = 0x77;
    const Words end = ownSpaceWords([&] { hwmEndTimeStamp_v7q(server, nullptr); });
    ASSERT_EQ(end.size(), begin.size());
    EXPECT_EQ(end[73], kBridgeHeader) << "the end copies the bridge values first";
    ASSERT_EQ(flush(), 0u);

    ASSERT_EQ(listCount(server->pDrawList), 1u);
    const auto* r = first<HWM_DRAW_RECORD_V7Q>(server->pDrawList);
    EXPECT_EQ(r->frameNumber, 4u);
    EXPECT_EQ(r->drawNumber, 0u);
    EXPECT_EQ(r->drawType, 5u);
    EXPECT_EQ(r->drawLine, 120u);
    EXPECT_EQ(r->vsSegmentExponent, 2u);
    EXPECT_EQ(r->drawInfo, 0x77u);
    EXPECT_EQ((Words{r->vsId, r->psId, r->gsId}), (Words{7, 8, 9}));
    EXPECT_EQ(c.nextDrawNumber, 1u);

    const uint32_t* words = item(HWM_POOL_TIMESTAMP, r->block, r->item);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[HWM_TS_CMU_WORD], 0xC0DEu);
    EXPECT_EQ(words[HWM_TS_GPC0_WORD], 0x6C0u);
    EXPECT_EQ(words[HWM_TS_BRIDGE_WORD], kSimGpuClockStep) << "GPU time stamp at the begin";
    EXPECT_EQ(words[HWM_TS_END_WORD + HWM_TS_BRIDGE_WORD], 2 * kSimGpuClockStep);
    EXPECT_EQ(words[HWM_TS_END_WORD + HWM_TS_CMU_WORD], 0xC0DEu);
}

struct GpcCase {
    uint32_t sliceMask;
    size_t gpcPackets;
};

class HwmCounterGpcTest : public HwmCounterTest, public ::testing::WithParamInterface<GpcCase> {};

TEST_P(HwmCounterGpcTest, GpcGroupsFollowTheSlicesInUse) {
    server->sliceMask = GetParam().sliceMask;
    const Words w = ownSpaceWords([&] { hwmBeginTimeStamp_v7q(server, 0, nullptr); });
    EXPECT_EQ(countOf(w, kGpcHeader), GetParam().gpcPackets);
    ASSERT_EQ(flush(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Slices, HwmCounterGpcTest,
                         ::testing::Values(GpcCase{0x001, 1}, GpcCase{0x011, 2}, GpcCase{0x111, 3}, GpcCase{0x101, 2},
                                           GpcCase{0x100, 1}, GpcCase{0x010, 1}));

TEST_F(HwmCounterTest, VideoCaptureUsesTheSmallItem) {
    server->sliceMask = 0x111;
    server->options.ILACounterMode = 4;
    simGpuSetCounterRegister(24, 0, 0x6C0);
    const Words begin = ownSpaceWords([&] { hwmBeginTimeStamp_v7q_video(server, 3, 0, nullptr, 0, nullptr, 0); });
    ASSERT_EQ(begin.size(), 66u + 7 + 3 * 3) << "CMU, GPC 0 and bridge only";
    EXPECT_EQ(begin[67], 4u << 2);
    hwmEndTimeStamp_v7q_video(server, nullptr, 0, nullptr, 0);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(listCount(server->pDrawList), 1u);
    const auto* r = first<HWM_DRAW_RECORD_V7Q>(server->pDrawList);
    EXPECT_EQ(r->drawType, 3u);
    const uint32_t* words = item(HWM_POOL_TIMESTAMP, r->block, r->item);
    EXPECT_EQ(words[0], kSimGpuClockStep);
    EXPECT_EQ(words[90], 2 * kSimGpuClockStep) << "the end half starts at byte 360";
    EXPECT_EQ(words[90 + HWM_TS_GPC0_WORD], 0x6C0u);
}

TEST_F(HwmCounterTest, VideoCaptureWithAFenceSubmitsAndWaitsForIt) {
    MM_ALLOCATION_V7Q* fence = newAllocation();
    hwmBeginTimeStamp_v7q_video(server, 3, 0, nullptr, 77, fence, 1);
    ASSERT_EQ(simGpuSubmissionCount(), 1u) << "the begin went to the GPU at once";
    const SimGpuSubmission sub = simgpu::submissions()[0];
    const Words sent(sub.words, sub.words + sub.wordCount);
    const Words mode2{0x4000E602, 2 << 2};
    EXPECT_NE(std::search(sent.begin(), sent.end(), mode2.begin(), mode2.end()), sent.end())
        << "a fenced capture uses counter mode 2";
    uint64_t slot = 0;
    std::memcpy(&slot, memoryOf(fence) + 32, sizeof slot);
    EXPECT_EQ(slot, 77u);
    hwmEndTimeStamp_v7q_video(server, nullptr, 77, fence, 1);
    EXPECT_EQ(simGpuSubmissionCount(), 2u);
    EXPECT_EQ(listCount(server->pDrawList), 1u);
}

TEST_F(HwmCounterTest, SilaModeCapturesTwiceAndRecordsOnce) {
    server->options.ILACounterMode = HWM_COUNTER_MODE_SILA;
    const Words w = ownSpaceWords([&] {
        hwmBeginTimeStamp_v7q(server, 2, nullptr);
        hwmEndTimeStamp_v7q(server, nullptr);
    });
    EXPECT_EQ(countOf(w, 0x36014002), 2u);
    EXPECT_EQ(countOf(w, 0x40000000), 2u);
    EXPECT_EQ(countOf(w, kBridgeHeader), 0u);
    EXPECT_EQ(countOf(w, HWM_CAPTURE_DONE_FENCE), 2u);
    EXPECT_EQ(listCount(server->pDrawList), 1u);
    EXPECT_EQ(first<HWM_DRAW_RECORD_V7Q>(server->pDrawList)->drawType, 2u);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, CapturesReserveRoomForThePipeFlushTheyStartWith) {
    server->options.ILACounterMode = HWM_COUNTER_MODE_SILA;
    const Words sila = ownSpaceWords([&] { hwmBeginTimeStamp_v7q(server, 2, nullptr); });
    ASSERT_EQ(sila.size(), 66u + 3 + 4);
    EXPECT_GE(service->engine[0].requestedInDW, sila.size());
    server->options.ILACounterMode = HWM_COUNTER_MODE_MIU;
    const Words miu = ownSpaceWords([&] { hwmBeginTimeStamp_v7q(server, 2, nullptr); });
    ASSERT_EQ(miu.size(), 66u + 9 + 4);
    EXPECT_GE(service->engine[0].requestedInDW, miu.size());
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, MiuModeCapturesEachMemoryUnit) {
    server->options.ILACounterMode = HWM_COUNTER_MODE_MIU;
    const Words w = ownSpaceWords([&] { hwmBeginTimeStamp_v7q(server, 2, nullptr); });
    EXPECT_EQ(countOf(w, 0x3B800202), 3u);
    EXPECT_EQ(patchesOfKind(HWM_PATCH_KIND_MIU), 3u);
    EXPECT_TRUE(std::equal(w.end() - 4, w.end(), Words{0x80000381, 1, 0x21CC0001, 0x21C40001}.begin()));
    hwmEndTimeStamp_v7q(server, nullptr);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, MiuSnapshotsAccompanyTheBridgeWhenAsked) {
    server->options.EnableMiuDump = 1;
    const Words w = ownSpaceWords([&] {
        hwmBeginTimeStamp_v7q(server, 1, nullptr);
        hwmEndTimeStamp_v7q(server, nullptr);
    });
    EXPECT_EQ(countOf(w, 0x3B804002), 6u) << "three units, begin and end";
    ASSERT_EQ(listCount(server->pMiuSnapshotList), 1u);
    EXPECT_EQ(first<HWM_MIU_RECORD_V7Q>(server->pMiuSnapshotList)->drawType, 1u);
    EXPECT_EQ(listCount(server->pDrawList), 1u);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, EndWithoutBeginRecordsNothing) {
    EXPECT_EQ(ownSpaceWords([&] { hwmEndTimeStamp_v7q(server, nullptr); }), Words{});
    EXPECT_EQ(listCount(server->pDrawList), 0u);
}

TEST_F(HwmCounterTest, CounterRecordIsCapturedAndReadOnce) {
    uint32_t values[HWM_COUNTER_VALUE_WORDS] = {};
    HWM_COUNTER_V7Q counter{};
    counter.pValues = values;
    counter.select = 0x13;
    ASSERT_EQ(hwmCreateCounter_v7q(server, &counter), CORE_OK);
    simGpuSetCounterRegister(0, 43, 0xAB);
    simGpuSetCounterRegister(0, 87, 0xCD);
    simGpuSetCounterRegister(0, 126, 0xEF);
    const Words w = ownSpaceWords([&] { EXPECT_EQ(hwmCounterDump_v7q(server, &counter, nullptr), 0u); });
    EXPECT_EQ(Words(w.begin() + 66, w.begin() + 70), (Words{0x4000E602, 3 << 2, 60, 0}));
    EXPECT_EQ(w[73], 0x30000202u) << "four bridge counters";
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmCounterGetData_v7q(server, &counter), 0u);
    EXPECT_EQ(counter.ready, 1u);
    EXPECT_EQ(values[0], kSimGpuClockStep);
    EXPECT_EQ(values[2], 0xABu);
    EXPECT_EQ(values[4], 0xCDu);
    EXPECT_EQ(values[43], 0xEFu);
    item(HWM_POOL_TIMESTAMP, counter.blockIndex, counter.itemIndex)[4] = 0;
    ASSERT_EQ(hwmCounterGetData_v7q(server, &counter), 0u);
    EXPECT_EQ(values[4], 0xCDu) << "a second read keeps the values taken";
    EXPECT_EQ(hwmDestoryCounter_v7q(server, &counter), 0u);
}

TEST_F(HwmCounterTest, MiuCounterSavingSetsAndClearsTheControlBits) {
    svctest::KernelTap tap;
    tap.state().query = [](QV_QUERY_INFO* q) {
        if (q->type == QV_QUERY_REGISTER_READ) q->value = 0x7FF12345;  // both control bits clear
        return 0;
    };
    hwmEnableHWSaveMiuCounter_v7q(server);
    hwmDisableHWSaveMiuCounter_v7q(server);
    std::vector<std::pair<uint32_t, uint64_t>> writes;
    uint32_t reads = 0;
    for (const QV_QUERY_INFO& q : tap.state().queries) {
        if (q.type == QV_QUERY_REGISTER_READ) ++reads;
        if (q.type == QV_QUERY_REGISTER_WRITE) writes.emplace_back(q.argument, q.value);
    }
    EXPECT_EQ(reads, 6u);
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], std::make_pair(0xD290u, uint64_t(0xFFF92345)));
    EXPECT_EQ(writes[2], std::make_pair(0xF290u, uint64_t(0xFFF92345)));
    EXPECT_EQ(writes[3], std::make_pair(0xD290u, uint64_t(0x7FF12345)));
    EXPECT_EQ(writes[4].first, 0xE290u);
}

TEST_F(HwmCounterTest, SignatureOnlyWhenTriggeredInTriggerMode) {
    HWM_COUNTER_STATE_V7Q& c = server->counters;
    c.signatureMode = 2;
    EXPECT_EQ(ownSpaceWords([&] { hwmIssueSignature_v7q(server, nullptr); }), Words{});
    c.signatureTrigger = 1;
    const Words w = ownSpaceWords([&] { hwmIssueSignature_v7q(server, nullptr); });
    EXPECT_EQ(c.signatureTrigger, 0u);
    ASSERT_EQ(w.size(), 66u + 55 * 11);
    ASSERT_EQ(listCount(server->pSignatureList), 1u);
    const auto* r = first<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList);
    MM_ALLOCATION_V7Q* a = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_SIGNATURE], r->block, r->item, &a, &offset);
    const uint32_t gpu = uint32_t(a->desc.gpuAddress + offset);
    // The last pair: registers 127 + 108, at byte 4 x 108 of the item.
    EXPECT_EQ(Words(w.end() - 11, w.end()), (Words{0, 0, 0, 0, 0, 0, 0, 0, 0x30000102, gpu + 432, 235u << 19}));
    EXPECT_EQ(patchesOfKind(HWM_PATCH_KIND_SIGNATURE), 55u);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, PerDrawSignatureSetsItsBufferUpOnce) {
    server->counters.drawLine = 33;
    Words w = ownSpaceWords([&] { EXPECT_EQ(hwmIssuePerDrawSignature_v7q(server, 6, nullptr), 1u); });
    ASSERT_NE(server->perDrawSignature.hAllocation, nullptr);
    EXPECT_EQ(w, (Words{0x43004001, uint32_t(server->perDrawSignature.desc.gpuAddress >> 8)}));
    EXPECT_EQ(patchesOfKind(HWM_PATCH_KIND_DRAW_SIGNATURE), 1u);
    w = ownSpaceWords([&] { EXPECT_EQ(hwmIssuePerDrawSignature_v7q(server, 6, nullptr), 2u); });
    EXPECT_EQ(w, Words{});
    ASSERT_EQ(listCount(server->pSignatureList), 2u);
    const auto* r = first<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList);
    EXPECT_EQ(r->drawType, 6u);
    EXPECT_EQ(r->drawNumber, 0u);
    EXPECT_EQ(r->drawLine, 33u);
    EXPECT_EQ(r->pBuffer, &server->perDrawSignature);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmCounterTest, FrameEndNumbersScriptsWhileTheLogExists) {
    vanta::test::TempDir dir;
    vanta::test::ScopedCwd cwd(dir.path());
    std::strcpy(server->cmodelDump.SCRIPTNAME, "frame");
    EXPECT_EQ(ownSpaceWords([&] { hwmSendFrameEndCommand_v7q(server, nullptr); }), (Words{0x40009801, 0}));
    EXPECT_EQ(server->counters.scriptNumber, 0u) << "no log: numbering starts again";
    vanta::test::writeHostFile(dir.file("SDLLog.out"), "");
    hwmSendFrameEndCommand_v7q(server, nullptr);
    EXPECT_EQ(ownSpaceWords([&] { hwmSendFrameEndCommand_v7q(server, nullptr); }), (Words{0x40009801, 1}));
    EXPECT_EQ(vanta::test::readHostFile(dir.file("SDLLog.out")),
              "SCRIPT_NUMBER:0  SCRIPT_NAME:frame\r\nSCRIPT_NUMBER:1  SCRIPT_NAME:frame\r\n");
    ASSERT_EQ(flush(), 0u);
}

}  // namespace
