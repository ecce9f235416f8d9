// Reservations: opening a fresh buffer, flushing engines that lack room,
// refusing what no buffer can hold, engine selection, releases, the
// temporary command space and the per-engine switches.
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "cm_test_fixture.h"
#include "core/services/svc_device.h"

namespace {

using cmtest::CmTest;
using cmtest::kHeader;
using cmtest::kHeaderDwords;
using cmtest::kOpenSpace;

TEST_F(CmTest, TheFirstReservationOpensTheBufferWithTheClientsHeader) {
    uint32_t* p = reserve(10);
    uint32_t* const start = engine(0).cmdBuffer;
    ASSERT_EQ(p, start + kHeaderDwords);
    EXPECT_EQ(std::vector<uint32_t>(start, start + 4), std::vector<uint32_t>(kHeader, kHeader + 4));
    EXPECT_EQ(engine(0).spaceLeftInDW, kOpenSpace);
    ASSERT_EQ(release(10), CORE_OK);
    EXPECT_EQ(reserve(1), start + kHeaderDwords + 10);
    ASSERT_EQ(release(0), CORE_OK);
    EXPECT_EQ(engine(0).spaceLeftInDW, kOpenSpace - 10);
    EXPECT_EQ(client.calls, std::vector<std::string>{"open"}) << "opened once per buffer";
}

TEST_F(CmTest, AnEngineItsClientNeverResetStillKeepsTheClosingReserve) {
    cmSetGPUSelection(s, 2);
    __SvcEngineRec& e = engine(1);
    e.spaceLeftInDW = e.sizeInDW;  // as svcCreateContext leaves it
    e.opened = 0;
    ASSERT_NE(reserve(1), nullptr);
    EXPECT_EQ(e.spaceLeftInDW, kOpenSpace);
    ASSERT_EQ(release(1), CORE_OK);
}

struct TooBig {
    const char* what;
    int64_t dwords;
    uint32_t kernelEntries;
    uint32_t patchEntries;
};

class CmTooBig : public CmTest, public ::testing::WithParamInterface<TooBig> {};

TEST_P(CmTooBig, AReservationNoBufferCanHoldIsRefused) {
    const TooBig& c = GetParam();
    CORE_STATUS status = CORE_OK;
    EXPECT_EQ(reserve(c.dwords, c.kernelEntries, c.patchEntries, 0, &status), nullptr);
    EXPECT_EQ(status, CORE_ERR_FAILED);
    EXPECT_EQ(s->insideReservation, 0u);
    // The engine is still usable, right up to what an empty buffer offers.
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    ASSERT_NE(reserve(kOpenSpace, SVC_KERNEL_LIST_ENTRIES - 2, SVC_PATCH_LIST_ENTRIES - 1), nullptr);
    ASSERT_EQ(release(kOpenSpace), CORE_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, CmTooBig,
                         ::testing::Values(TooBig{"dwords", kOpenSpace + 1, 0, 0}, TooBig{"huge", INT64_MAX, 0, 0},
                                           TooBig{"negative", -1, 0, 0},
                                           TooBig{"kernel entries", 1, SVC_KERNEL_LIST_ENTRIES - 1, 0},
                                           TooBig{"patch entries", 1, 0, SVC_PATCH_LIST_ENTRIES}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(CmTest, AReservationThatDoesNotFitFlushesFirst) {
    struct Case {
        const char* what;
        int64_t dwords;
        uint32_t kernelEntries;
        uint32_t patchEntries;
    };
    // After a packet of 8 dwords with 2 patches on 2 allocations.
    const Case cases[] = {
        {"dwords", kOpenSpace - 7, 0, 0},
        {"kernel entries, with dwords to spare", 1, SVC_KERNEL_LIST_ENTRIES - 3, 0},
        {"patch entries, with dwords to spare", 1, 0, SVC_PATCH_LIST_ENTRIES - 2},
    };
    __SvcAllocation* a = newAllocation();
    __SvcAllocation* b = newAllocation();
    uint32_t submissions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePacket({1, 2, 3, 4, 5, 6, 7, 8}, {{1, a}, {5, b}});
        ASSERT_EQ(simGpuSubmissionCount(), submissions);
        uint32_t* p = reserve(c.dwords, c.kernelEntries, c.patchEntries);
        EXPECT_EQ(simGpuSubmissionCount(), ++submissions) << "the full engine went first";
        EXPECT_EQ(p, engine(0).cmdBuffer + kHeaderDwords) << "into a fresh buffer";
        ASSERT_EQ(release(0), CORE_OK);
        ASSERT_EQ(cmFlush(s, 0), CORE_OK);
        ++submissions;
    }
    const auto subs = simgpu::submissions();
    EXPECT_EQ(subs[0].wordCount, kHeaderDwords + 8 + 2 + 3 + 2 + 1);
    EXPECT_EQ(subs[0].patchCount, 2u);
}

TEST_F(CmTest, ChangingTheSelectionFlushesThePreviousEnginesAtTheNextReservation) {
    writePacket({0xA1, 0xA2});
    cmSetGPUSelection(s, 2);
    EXPECT_EQ(simGpuSubmissionCount(), 0u) << "selection alone submits nothing";
    uint32_t* p = reserve(2);
    ASSERT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_EQ(simgpu::submissions()[0].engine, 0u);
    EXPECT_EQ(s->currentEngine, 1u);
    EXPECT_EQ(p, engine(1).cmdBuffer + kHeaderDwords);
    ASSERT_EQ(release(2), CORE_OK);
    ASSERT_NE(reserve(1), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), 1u) << "an unchanged selection flushes nothing";
}

TEST_F(CmTest, TheFirstCreatedEngineOfTheSelectionIsCurrentAndTheOthersAreNoted) {
    cmSetGPUSelection(s, 0x3);
    ASSERT_NE(reserve(1), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    EXPECT_EQ(s->currentEngine, 0u);
    EXPECT_EQ(engine(0).otherEngineCount, 1u);
    EXPECT_EQ(engine(0).otherEngines[0], 1u);
    EXPECT_EQ(cmGetGPUSelection(s), 0x3u);
}

TEST_F(CmTest, WithoutACreatedEngineSelectedNothingIsReserved) {
    for (uint32_t mask : {0u, 1u << 5, 1u << 31}) {
        SCOPED_TRACE(mask);
        cmSetGPUSelection(s, mask);
        CORE_STATUS status = CORE_OK;
        EXPECT_EQ(reserve(4, 0, 0, 0, &status), nullptr);
        EXPECT_EQ(status, CORE_ERR_FAILED);
    }
}

TEST_F(CmTest, AReleaseClaimingMoreThanTheBufferHoldsCommitsNothing) {
    uint32_t* p = reserve(4);
    ASSERT_NE(p, nullptr);
    for (int64_t n : {int64_t(kOpenSpace) + 1, int64_t(-1), INT64_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(release(n), CORE_ERR_FAILED);
        EXPECT_EQ(engine(0).writePos, p);
        EXPECT_EQ(engine(0).spaceLeftInDW, kOpenSpace);
    }
    EXPECT_EQ(release(4), CORE_OK);
    EXPECT_EQ(engine(0).writePos, p + 4);
}

// Restores a process-wide switch at the end of the scope.
template <class T>
struct Restore {
    T& ref;
    T old;
    explicit Restore(T& r) : ref(r), old(r) {}
    ~Restore() { ref = old; }
};

TEST_F(CmTest, AReleaseFlushesWhenAskedTo) {
    {
        Restore<uint32_t> keep(bFlushOnRelease);
        bFlushOnRelease = 1;
        writePacket({1});
        EXPECT_EQ(simGpuSubmissionCount(), 1u) << "every release";
    }
    Restore<int32_t> keepSwitch(g_DontUseTmpCmdBuffer);
    Restore<uint32_t> keepReserve(g_dwExtraCmdBufferSizeInDW);
    g_DontUseTmpCmdBuffer = 1;
    g_dwExtraCmdBufferSizeInDW = kOpenSpace - 10;
    writePacket({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(simGpuSubmissionCount(), 1u) << "the reserve is still there";
    writePacket({11});
    EXPECT_EQ(simGpuSubmissionCount(), 2u) << "below the reserve";
}

TEST_F(CmTest, ABufferTheClientCannotOpenIsNotReservedIn) {
    client.openFails = true;
    CORE_STATUS status = CORE_OK;
    EXPECT_EQ(reserve(4, 0, 0, 0, &status), nullptr);
    EXPECT_EQ(status, CORE_ERR_FAILED);
    EXPECT_EQ(engine(0).opened, 0u);
    client.openFails = false;
    EXPECT_EQ(reserve(4), engine(0).cmdBuffer + kHeaderDwords);
    ASSERT_EQ(release(0), CORE_OK);
}

// Patch entries recorded in the temporary space count as if it continued the
// buffer at the write position, so they fit the commands once copied out.
TEST_F(CmTest, TemporarySpacePatchesLandWhereItsCommandsAreCopied) {
    std::array<uint32_t, 64> temp{};
    engine(0).tempSpace = temp.data();
    __SvcAllocation* a = newAllocation();
    writePacket({0xB0, 0xB1, 0xB2});  // write position: 4 + 3

    uint32_t* t = nullptr;
    CMARG_GETSPACE get{0, 0, 0, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &get), CORE_OK);
    ASSERT_EQ(t, temp.data());
    t[0] = 0xC0;
    t[1] = 0xC1;
    ASSERT_EQ(add(a, &t[1], 0, 0x20), CORE_OK);
    EXPECT_EQ(engine(0).patchList[0].location, (kHeaderDwords + 3 + 1) * 4);

    uint32_t* p = reserve(2, 0, 0);  // the copy-out
    ASSERT_EQ(p, engine(0).cmdBuffer + kHeaderDwords + 3);
    std::memcpy(p, t, 8);
    CMARG_RELEASESPACE none{0, 0};
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
    ASSERT_EQ(release(2), CORE_OK);
    EXPECT_EQ(engine(0).tempSpaceInUse, 0u);
    EXPECT_EQ(engine(0).patchBase, engine(0).cmdBuffer);

    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto sub = simgpu::submissions().at(0);
    ASSERT_EQ(sub.patchCount, 1u);
    EXPECT_EQ(sub.words[sub.patches[0].location / 4], 0xC1u);
}

// A draw built in the temporary space while the buffer is nearly full: its
// words past the buffer's end keep their patches, which go with the words
// into the fresh buffer the copy-out lands in.
TEST_F(CmTest, TemporarySpacePatchesPastTheBuffersEndMoveWithTheCopy) {
    std::vector<uint32_t> temp(64);
    engine(0).tempSpace = temp.data();
    __SvcAllocation* a = newAllocation();
    __SvcAllocation* b = newAllocation();
    writePacket(std::vector<uint32_t>(kOpenSpace - 4, 0xB0));  // four dwords left

    uint32_t* t = nullptr;
    CMARG_GETSPACE get{0, 0, 0, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &get), CORE_OK);
    for (uint32_t i = 0; i < 40; ++i) t[i] = 0xC0 + i;
    ASSERT_EQ(add(a, &t[1]), CORE_OK);
    // Past the end of the buffer as the temporary space continues it.
    ASSERT_EQ(add(b, &t[36]), CORE_OK);

    uint32_t* p = reserve(40);  // the copy-out flushes the full buffer first
    ASSERT_EQ(p, engine(0).cmdBuffer + kHeaderDwords);
    std::memcpy(p, t, 40 * 4);
    CMARG_RELEASESPACE none{0, 0};
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
    ASSERT_EQ(release(40), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK) << simgpu::lastRefusal();
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].patchCount, 0u);
    ASSERT_EQ(subs[1].patchCount, 2u);
    EXPECT_EQ(subs[1].words[subs[1].patches[0].location / 4], 0xC1u);
    EXPECT_EQ(subs[1].words[subs[1].patches[1].location / 4], 0xC0u + 36);
}

// The lists keep room for what the temporary space asks: without it the
// buffer goes first, before any of the temporary space's entries is listed.
TEST_F(CmTest, TemporarySpaceAskingForMoreListEntriesThanAreLeftFlushesFirst) {
    std::vector<uint32_t> temp(16);
    engine(0).tempSpace = temp.data();
    __SvcAllocation* a = newAllocation();
    writePacket({1, 2, 3}, {{0, a}, {1, a}, {2, a}});
    const uint32_t left = engine(0).patchListFree;
    uint32_t* t = nullptr;
    CMARG_GETSPACE fits{0, 0, left, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &fits), CORE_OK);
    CMARG_RELEASESPACE none{0, 0};
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), 0u);
    CMARG_GETSPACE more{0, 0, left + 1, &t, 0};
    ASSERT_EQ(cmGetTempSpace(s, &more), CORE_OK);
    EXPECT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_EQ(t, temp.data());
    EXPECT_EQ(engine(0).patchListCount, 0u);
    ASSERT_EQ(cmReleaseTempSpace(s, &none), CORE_OK);
}

TEST_F(CmTest, TemporarySpaceNeedsTheClientsBuffer) {
    uint32_t* t = reinterpret_cast<uint32_t*>(uintptr_t(1));
    CMARG_GETSPACE get{0, 0, 0, &t, 0};
    EXPECT_EQ(cmGetTempSpace(s, &get), CORE_ERR_FAILED);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(engine(0).tempSpaceInUse, 0u);
}

struct ContentCase {
    uint32_t enabled;
    uint8_t flags;
    uint32_t headerBits;
};

class CmContent : public CmTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(CmContent, ContentBitsOfTheReservationsReachTheHeader) {
    const ContentCase& c = GetParam();
    cmContentFlagEnable(s, 0, c.enabled);
    ASSERT_NE(reserve(1, 0, 0, c.flags), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    ASSERT_NE(reserve(1, 0, 0, 0), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    const auto sub = simgpu::submissions().at(0);
    EXPECT_EQ(sub.words[3], cmtest::headerWordFor(sub.length, c.headerBits));
}

INSTANTIATE_TEST_SUITE_P(Cases, CmContent,
                         ::testing::Values(ContentCase{0, CM_SPACE_CONTENT_0 | CM_SPACE_CONTENT_1, 0},
                                           ContentCase{1, 0, 0},
                                           ContentCase{1, CM_SPACE_CONTENT_0, CM_HEADER_CONTENT_0},
                                           ContentCase{1, CM_SPACE_CONTENT_1, CM_HEADER_CONTENT_1},
                                           ContentCase{1, CM_SPACE_CONTENT_0 | CM_SPACE_CONTENT_1,
                                                       CM_HEADER_CONTENT_0 | CM_HEADER_CONTENT_1}));

TEST_F(CmTest, TheSecondContentWordOutlivesTheBuffer) {
    cmContentFlagEnable(s, 0, 1);
    ASSERT_NE(reserve(1, 0, 0, CM_SPACE_CONTENT_0 | CM_SPACE_CONTENT_1), nullptr);
    ASSERT_EQ(release(1), CORE_OK);
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    writePacket({1});
    ASSERT_EQ(cmFlush(s, 0), CORE_OK);
    const auto sub = simgpu::submissions().at(1);
    EXPECT_EQ(sub.words[3], cmtest::headerWordFor(sub.length, CM_HEADER_CONTENT_1));
}

class CmThreeEngines : public CmTest {
protected:
    uint32_t engineCount() const override { return 3; }
};

TEST_F(CmThreeEngines, OpenCLOnlyWordsAreSetFromTheFirstEngineUpToOneAlreadySet) {
    struct Case {
        std::array<uint32_t, 3> before, after;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}},
        {{0, 1, 0}, {1, 1, 0}},
        {{1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 3; ++i) engine(i).openCLOnly = c.before[i];
        cmSetOpenCLOnlyFlags(s);
        EXPECT_EQ((std::array<uint32_t, 3>{engine(0).openCLOnly, engine(1).openCLOnly, engine(2).openCLOnly}), c.after);
    }
    engine(1).openCLOnly = 0;
    cmClearOpenCLOnlyFlags(s);
    EXPECT_EQ(engine(1).openCLOnly, 1u);
    cmReset(s, 1);
    EXPECT_EQ(engine(1).openCLOnly, 0u);
}

TEST_F(CmTest, BufferSizeAndTheSimulationHostsEngineFlush) {
    EXPECT_EQ(cmGetCmdBufferSize(s, 0), SVC_CMD_BUFFER_DWORDS);
    EXPECT_EQ(cmGetCmdBufferSize(s, 5), 0u) << "no such engine";
    EXPECT_EQ(cmCModelFlushEngine(s, 1), 1u) << "no simulation host";
    pfnCModelFlushEngine = [](__ServiceRec*, uint32_t engine) { return engine + 40; };
    EXPECT_EQ(cmCModelFlushEngine(s, 1), 41u);
    pfnCModelFlushEngine = nullptr;
}

}  // namespace
