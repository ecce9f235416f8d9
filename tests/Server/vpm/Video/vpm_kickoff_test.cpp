// The kickoff of a hand-filled command record on video cores 0 and 1 as the
// simulated GPU recorded it (words, allocations, patches), the sync-slot
// escapes, the fence table, the access fence on engine 9, and the failure
// paths of the kickoff.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "chip_device_fixture.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/svc_sync.h"

namespace {

// Where the kickoff's words start: behind the four words the chip device's
// buffer notification writes at the start of every buffer.
uint32_t firstWord(const SimGpuSubmission& s) {
    return s.wordCount > 4 && s.words[2] == VPM_NOTIFY_HEADER ? VPM_NOTIFY_DWORDS : 0;
}

// The headers of the video commands at the start of a submission, walked
// by the commands' own lengths (the core's closing words follow them).
std::vector<uint32_t> headers(const SimGpuSubmission& s, size_t count) {
    std::vector<uint32_t> out;
    for (uint32_t at = firstWord(s); at < s.wordCount && out.size() < count;) {
        const uint32_t h = s.words[at];
        out.push_back(h);
        uint32_t words = 0;
        switch (h >> 28) {
        case 0x1: words = 4; break;
        case 0x2: words = 1; break;
        case 0x3: words = 3; break;
        case 0x4: words = 1 + (h & 0x7f); break;
        case 0x7: words = 1 + (h & 0xf); break;
        case 0x8: words = 1 + (h & 0x1f); break;
        case 0xD: words = 1 + ((h >> 20) & 0xf); break;
        case 0xE: words = 1 + ((h >> 21) & 0x7); break;
        default: return out;
        }
        at += words;
    }
    return out;
}

class KickoffTest : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        // The time stamps' first-submission capture belongs to the process,
        // not to a test; the fence-table test switches them on itself.
        server->video.VideoTimeStampFlag = 0;
        // The decode commands here start the MPEG-2 engine on a cleared
        // parameter block: a picture of no slices, which it stops.
        allowStops({"picture word 0: 0 slices"});
    }
    void TearDown() override {
        if (dev) {
            for (MM_ALLOCATION_V7Q* a : {&parameters, &bitstream, &target})
                if (a->hAllocation) dev->memMan.DestroyAllocation(a);
            dev->Destroy();
            dev.reset();
        }
        ChipDeviceTest::TearDown();
    }

    // A device on the given core with the allocations a decode names, and
    // its record filled as a codec fills it: one MPEG-2 command.
    void makeDevice(int core) {
        simGpuSetVideoCore(core);
        dev.reset(new CIL2DecodeDevice(3));
        VPM_CREATEDECODE_ARG record{nullptr, 64, 64, nullptr, 4, nullptr};
        ASSERT_EQ(dev->Create(server, &record), 0u);
        ASSERT_EQ(dev->videoCoreIndex, uint32_t(core));
        VPM9_MemMan_v7q& mm = dev->memMan;
        ASSERT_EQ(mm.CreateAllocation(&dev->contextAllocation, 4096, 2, 0, 0, 0), CORE_OK);
        ASSERT_EQ(mm.CreateAllocation(&dev->timeStampAllocation, 4096, 2, 1, 0, 0), CORE_OK);
        ASSERT_EQ(mm.CreateAllocation(&dev->workAllocation, 65536, 2, 0, 0, 0), CORE_OK);
        ASSERT_EQ(mm.CreateAllocation(&parameters, 4096, 2, 1, 0, 0), CORE_OK);
        ASSERT_EQ(mm.CreateAllocation(&bitstream, 8192, 4, 0, 0, 0), CORE_OK);
        ASSERT_EQ(mm.CreateAllocation(&target, 65536, 2, 0, 0, 0), CORE_OK);
        dev->fenceBase = 0x12345;
        rec = dev->commandRecord;
        memset(rec, 0, sizeof *rec);
        dev->FillCommandRecord(rec, 0);
        dev->GetSharedWorkBuffer(server, &rec->sharedWorkBuffer, &rec->sharedWorkBufferBytes);
        rec->vcpKind = VCP_KIND_MPEG2;
        rec->parameterAllocation = &parameters;
        rec->bitstreamAllocation = &bitstream;
        rec->renderTargetAllocation = &target;
        rec->syncAllocation = &target;
        rec->syncAccess = 2;
        rec->commandCount = 1;
        rec->commandOffset[0] = 256;
        rec->commandSize[0] = 1000;
        rec->commandParameterOffset[0] = 64;
        rec->commandTimeout[0] = dev->EstimateDecodeTime(0, 1000, 16);
    }

    // Runs the kickoff with engine 0 selected; the submissions it made.
    std::vector<SimGpuSubmission> kick(uint32_t expected = 0) {
        cmSetGPUSelection(service, 1);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(vpmi9_VCPKickoff(server, &dev->memMan, rec), expected);
        EXPECT_EQ(cmGetGPUSelection(service), 1u) << "the GPU selection is restored";
        std::vector<SimGpuSubmission> all = simgpu::submissions();
        return {all.begin() + before, all.end()};
    }

    static const SimGpuSubmission* onEngine(const std::vector<SimGpuSubmission>& subs, uint32_t engine) {
        for (const SimGpuSubmission& s : subs)
            if (s.engine == engine) return &s;
        return nullptr;
    }

    std::set<uint32_t> patchedHandles(const SimGpuSubmission& s) {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < s.patchCount; ++i)
            if (s.patches[i].kernelIndex) out.insert(s.allocations[s.patches[i].kernelIndex].hAllocation);
        return out;
    }

    static uint32_t handle(const MM_ALLOCATION_V7Q& a) { return mmGetKMHandle(a.hAllocation); }

    std::unique_ptr<CIL2DecodeDevice> dev;
    VCPCommandRecord* rec = nullptr;
    MM_ALLOCATION_V7Q parameters{}, bitstream{}, target{};
};

// One decode command with fence words, as core c writes it.
std::vector<uint32_t> expectedDecode(uint32_t q0, uint32_t q1, uint32_t sequence) {
    const uint32_t start0 = vcpEngineStart(0, sequence, 0) | VCP_ENGINE_START_LAST;
    const uint32_t start1 = vcpEngineStart(1, sequence, 0) | VCP_ENGINE_START_LAST;
    return {
        0x11000013,  // indirect call of the core's shared work buffer
        0x41FD0003,  // register 253, unit 1: work sub-buffer 30, 16
        0x40000004,
        0x41000004,  // registers 0-3 on units 0 and 1
        0x40040003,
        0x41040003,  // register 4: the range check over the work buffer
        0x414F0001,  // register 79, unit 1: 0x40000000
        0x405C0001,  // register 92, unit 0
        0x40070001,
        0x41070001,  // register 7 (first command) on both units
        0xD0010000,
        vcpSemaphoreSignal(0, q0),  // unit 0: end sync, signal of the fence base
        0xD1010000,
        vcpSemaphoreSignal(1, q1),  // unit 1 likewise
        0xE0600000,                 // slice fetch
        start0,
        start1,  // engine starts: group 0, last of its group
        0xD0108000,
        0xD0000000,
        0xD1108000,
        0xD1000000,  // time-out syncs
        0xD00E0000,  // end sync with wait (unit 0 only)
        0xD0108000,
        0xD0000000,
        0xD1108000,
        0xD1000000,  // time-out syncs again
        vcpSemaphoreSignal(1, q1),
        vcpSemaphoreSignal(0, q0),  // both slots back to 0
        0xD0110000,
        0xD1110000,  // closing end syncs with the end marker
        0xD1004000,  // flush request of the render target
    };
}

TEST_F(KickoffTest, OneDecodeOnCoreZeroAndCoreOne) {
    for (int core : {0, 1}) {
        SCOPED_TRACE(core);
        makeDevice(core);
        dev->SetCompressionInfo(rec, 0, &target);
        const std::vector<SimGpuSubmission> subs = kick();
        const SimGpuSubmission* s = onEngine(subs, core == 1 ? 8 : 7);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(onEngine(subs, core == 1 ? 7 : 8), nullptr) << "nothing on the other core";
        const std::vector<uint32_t> want = expectedDecode(dev->queueIds[0], dev->queueIds[1], dev->sequenceIndex);
        EXPECT_EQ(headers(*s, want.size()), want);
        // The words around the headers: the indirect call carries the 64-bit
        // address and the length in words; the slice fetch the command's size.
        const uint32_t* call = s->words + firstWord(*s);
        EXPECT_EQ(call[1], uint32_t(simGpuSharedWorkBuffer(core)));
        EXPECT_EQ(call[2], uint32_t(simGpuSharedWorkBuffer(core) >> 32));
        EXPECT_EQ(call[3], (8u << 20) / 4);
        const uint32_t* fetch = std::find(s->words, s->words + s->wordCount, 0xE0600000u);
        ASSERT_NE(fetch, s->words + s->wordCount);
        EXPECT_EQ(fetch[3], 1000u);
        // Every allocation the words name is patched in.
        const std::set<uint32_t> patched = patchedHandles(*s);
        for (const MM_ALLOCATION_V7Q* a : {&parameters, &bitstream, &dev->contextAllocation, &dev->workAllocation})
            EXPECT_TRUE(patched.count(handle(*a))) << handle(*a);
        // The signals left both slots of the device at 0.
        EXPECT_EQ(simGpuSyncSlotValue(dev->queueIds[0]), 0u);
        TearDown();
        ChipDeviceTest::SetUp();
        server->video.VideoTimeStampFlag = 0;
    }
}

TEST_F(KickoffTest, VC1EndsWithASignalAndWaitTheEscapeReads) {
    makeDevice(1);
    rec->vcpKind = VCP_KIND_VC1;
    const std::vector<SimGpuSubmission> subs = kick();
    const SimGpuSubmission* s = onEngine(subs, 8);
    ASSERT_NE(s, nullptr);
    const uint32_t q1 = dev->queueIds[1];
    const uint32_t signal = vcpSemaphoreSignal(0, q1);
    const uint32_t wait = vcpSemaphoreWait(q1, 0x2345, true);
    const std::vector<uint32_t> tail = {signal, 0x2345u, wait};
    EXPECT_NE(std::search(s->words, s->words + s->wordCount, tail.begin(), tail.end()), s->words + s->wordCount);
    // The kernel reports the slot's value: what the device takes as its
    // next fence base.
    uint32_t value = 0;
    EXPECT_EQ(vpmi9_EscapeVideoQuery(server, q1, &value), 0u);
    EXPECT_EQ(value, 0x2345u);
    simGpuFailCall("qvEscape", 1, svctest::kInjected);
    value = 7;
    EXPECT_EQ(vpmi9_EscapeVideoQuery(server, q1, &value), CORE_ERR_REFUSED);
    EXPECT_EQ(value, 7u) << "the output is left alone";
}

TEST_F(KickoffTest, ResetSyncSlotSelectsAndSignalsZero) {
    makeDevice(0);
    const uint32_t before = simGpuSubmissionCount();
    uint32_t value = 9;
    EXPECT_EQ(vpmi9_ResetSyncSlot(server, 2, &value), 0u);
    EXPECT_EQ(value, 0u);
    SimGpuVideoState state{};
    simGpuGetVideoState(&state);
    EXPECT_EQ(state.slotSelector, 2u);
    // Selector 2: unit 0, slot 13, on core 1 (engine 8).
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    const SimGpuSubmission* s = nullptr;
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].engine == 8) s = &all[i];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->words[firstWord(*s)], 0x80000681u);
    EXPECT_EQ(s->words[firstWord(*s) + 1], 0u);
    EXPECT_EQ(vpmi9_ResetSyncSlot(server, 9, &value), CORE_ERR_REFUSED) << "the kernel knows selectors 1 to 5";
}

TEST_F(KickoffTest, FenceTableWritesAreCarriedOut) {
    makeDevice(0);
    // The separate fence submission writes the fence base into the entry of
    // the device's fourth queue id.
    EXPECT_EQ(vpmi9_SubmitFenceWrite(server, &dev->memMan, rec), 0u);
    uint64_t value = 0;
    EXPECT_EQ(vpmi9_ReadFenceValue(&dev->memMan, &dev->timeStampAllocation, dev->queueIds[3], &value), 0u);
    EXPECT_EQ(value, 0x12345u);
    EXPECT_EQ(vpmi9_WaitFenceValue(server, &dev->memMan, nullptr, dev->queueIds[3], 0x12345, &dev->timeStampAllocation),
              0u);

    // With time stamps on, the kickoff writes its closing index to slot 5.
    server->video.VideoTimeStampFlag = 1;
    rec->timeStampEnable = 1;
    rec->timeStampIndex = 40;
    kick();
    EXPECT_EQ(rec->timeStampIndex, 42u);
    EXPECT_EQ(vpmi9_ReadFenceValue(&dev->memMan, &dev->timeStampAllocation, VCP_TIME_STAMP_SLOT, &value), 0u);
    EXPECT_EQ(value, 42u);
}

TEST_F(KickoffTest, AccessFenceOfASharedAllocationGoesToEngineNine) {
    VPM_RESOURCE_V7Q* r = surface(21, 64, 64);
    ASSERT_NE(r, nullptr);
    __SvcAllocation* a = r->rm.pAllocation[0].hAllocation;
    __SvcCreateSyncObjectInfoRec sync{3, 99, 0};
    ASSERT_EQ(svcCreateSyncObject2(service, &sync), 1);
    a->hSyncObject = sync.handle;
    a->callbackWord = 0x1'2345'6000;
    const uint32_t before = simGpuSubmissionCount();
    VPM_FENCE_RESOURCE_ARG fence{r, 0, 1, 1, 0};
    EXPECT_EQ(device->FenceResource(&fence), 0u);
    EXPECT_EQ(fence.engine, 9u);
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    const SimGpuSubmission* s = nullptr;
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].engine == 9) s = &all[i];
    ASSERT_NE(s, nullptr);
    const uint32_t* fenceWords = s->words + firstWord(*s);
    EXPECT_EQ(fenceWords[0], 0x89000064u);
    EXPECT_EQ(fenceWords[1], 0x23456000u);
    EXPECT_EQ(fenceWords[2], 0x1u);
    EXPECT_EQ(fenceWords[3], uint32_t(a->fenceValue));
    a->hSyncObject = 0;
    const __SvcDestroySyncObjectInfoRec destroy{sync.handle};
    EXPECT_EQ(svcDestroySyncObject2(service, &destroy), 1);
    EXPECT_EQ(device->DestroyResource(r), 0u);
}

TEST_F(KickoffTest, NoSpaceLeavesTheSelectionAsItWas) {
    makeDevice(0);
    service->bufferHook = vpmtest::refuseVideoBuffers;
    const std::vector<SimGpuSubmission> subs = kick(CORE_ERR_FAILED);
    service->bufferHook = vpmtest::notifyHook;
    EXPECT_EQ(onEngine(subs, 7), nullptr);
}

// The time stamps open their capture once per process, on the first
// submission that gets its command space: one refused for want of space
// opens nothing, and the ones after the first open nothing again. The flag
// is the process's, so the kickoffs run in a fresh copy of this program,
// which answers with the number of captures opened.
TEST_F(KickoffTest, TimeStampsOpenOnceOnTheFirstSubmissionThatGetsSpace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto opened = [&] {
        makeDevice(0);
        server->video.VideoTimeStampFlag = 1;
        const uint32_t stamps = handle(dev->timeStampAllocation);
        const uint32_t before = simGpuSubmissionCount();
        service->bufferHook = vpmtest::refuseVideoBuffers;
        kick(CORE_ERR_FAILED);
        service->bufferHook = vpmtest::notifyHook;
        kick();
        kick();
        // The begin is the only writer of the time-stamp allocation outside
        // the video engines.
        const std::vector<SimGpuSubmission> all = simgpu::submissions();
        int count = 0;
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].engine != 7 && patchedHandles(all[i]).count(stamps)) ++count;
        return count;
    };
    EXPECT_EXIT(_exit(opened()), testing::ExitedWithCode(1), "");
}

TEST_F(KickoffTest, MissingSyncAllocationGivesTheSpaceBack) {
    makeDevice(0);
    rec->syncAllocation = nullptr;
    EXPECT_EQ(onEngine(kick(CORE_ERR_FAILED), 7), nullptr);
    // Nothing of it is submitted later either: the next flush of engine 7
    // carries no word or patch of the failed submission.
    cmSetGPUSelection(service, 128);
    EXPECT_EQ(cmFlush(service, 0), CORE_OK);
    cmSetGPUSelection(service, 1);
    const std::vector<SimGpuSubmission> later = simgpu::submissions();
    if (const SimGpuSubmission* s = onEngine(later, 7)) {
        EXPECT_TRUE(headers(*s, 1).empty() || headers(*s, 1)[0] != 0x11000013u);
        EXPECT_EQ(patchedHandles(*s).count(handle(bitstream)), 0u);
    }
    // syncMode 1 and the H.264 second path need none.
    rec->syncMode = VCP_SYNC_NO_ALLOCATION;
    ASSERT_NE(onEngine(kick(), 7), nullptr);
    rec->syncMode = 0;
    rec->vcpKind = VCP_KIND_H264_SECOND_PATH;
    rec->lastGroupFlag = 1;
    ASSERT_NE(onEngine(kick(), 7), nullptr);
    vpmi9_SetEngineGroupCounter(0);
}

TEST_F(KickoffTest, AFailedEmissionStillSubmitsButReportsTheFailure) {
    makeDevice(0);
    // The engine start names the context buffer, which this record lacks.
    rec->contextAllocation = nullptr;
    const std::vector<SimGpuSubmission> subs = kick(CORE_ERR_FAILED);
    const SimGpuSubmission* s = onEngine(subs, 7);
    ASSERT_NE(s, nullptr) << "the submission still goes out";
    const std::vector<uint32_t> h = headers(*s, 64);
    EXPECT_EQ(std::count_if(h.begin(), h.end(), [](uint32_t w) { return w >> 28 == 0x7; }), 0) << "no engine start";
    EXPECT_EQ(h[0], 0x11000013u) << "what came before the failure is there";
}

TEST_F(KickoffTest, GroupFlagsKeepOnlyTheLastCommand) {
    makeDevice(0);
    rec->commandCount = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        rec->commandOffset[i] = 256 * i;
        rec->commandSize[i] = 100;
        rec->commandParameterOffset[i] = 64 * i;
        rec->commandTimeout[i] = 10;
    }
    rec->groupFlags = VCP_GROUP_LAST_ONLY;
    const std::vector<SimGpuSubmission> subs = kick();
    const SimGpuSubmission* s = onEngine(subs, 7);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> h = headers(*s, 200);
    EXPECT_EQ(std::count(h.begin(), h.end(), 0xE0600000u), 1) << "one slice fetch";
    EXPECT_EQ(std::count(h.begin(), h.end(), 0x40070001u), 1) << "one register 7";
    // The one engine start is command 2 of 3: group 2, last.
    const auto start = std::find_if(h.begin(), h.end(), [](uint32_t w) { return w >> 24 == 0x70; });
    ASSERT_NE(start, h.end());
    EXPECT_EQ((*start >> 8) & 3, 2u);
    EXPECT_TRUE(*start & VCP_ENGINE_START_LAST);
}

}  // namespace
