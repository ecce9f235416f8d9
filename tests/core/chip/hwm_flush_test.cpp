// Pipe and cache flushes, drains, BLC range invalidation and notifications.
#include "core/chip/hwm_flush.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_tbr.h"
#include "hwm_test_fixture.h"
#include "platform/testsupport/test_support.h"

namespace {

using hwmtest::Words;

// Prebuilt cache words of the server.
constexpr uint32_t F6a = 0x93000000, I6a = 0x93001000, F6b = 0x93004000, I6b = 0x93005000, F6c = 0x93008000,
                   I6c = 0x93009000, F6d = 0x9300C000, I6d = 0x9300D000, F8 = 0x94010000, I8 = 0x94011000,
                   F19 = 0x99890000, I19 = 0x99891000;

class HwmFlushTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        server->pHWMInfo = &info;
    }
    Words flushPipe() {
        return written([&](uint32_t** p) { hwmFlushPipe_v7q(server, p); });
    }
    Words cache(uint32_t mask, int noWrap = 0) {
        return written([&](uint32_t** p) { hwmFlushInvCache_v7q(server, mask, p, noWrap); });
    }
    Words blc(uint32_t start, uint32_t size) {
        return written([&](uint32_t** p) { hwmInvalidateBLC_byMask(server, start, size, p); });
    }

    CIL2_HWM_INFO_V7Q info{};
};

TEST_F(HwmFlushTest, OpenCLPipeFlush) {
    server->subKind = CIL2_SUBKIND_OPENCL;
    EXPECT_EQ(flushPipe(),
              (Words{
                  0x83000001, 1,          0x20080001, 0x20000001,  // pair 0x31B10002: 3D pipe, channel 0
                  0x84400181, 1,          0x20C80001, 0x20C00001,  // pair 0x31B20006: compute, channel 3
                  0x94110000, 0x94111000, 0x95000000, 0x91800000, 0x83000001, 2,
                  0x20080002, 0x20000002,                                                  // common tail
                  0x84400181, 2,          0x20C80002, 0x20C00002, 0x95800000, 0x95801000,  // L2 flush and invalidate
                  0x87400301, 1,          0x21880001, 0x21800001,     // pair 0x011A000E: L2, channel 6
                  0x96000004, 0,          0,          0,          0,  // BLC flush, whole space
                  0x96001004, 0,          0,          0,          0,  // BLC invalidate, whole space
                  0x80000281, 1,          0x21480001, 0x21400001,     // pair 0x218C000D: DSig, channel 5
              }));
}

TEST_F(HwmFlushTest, GeneralPipeFlushOrdersItsCacheWords) {
    const Words w = flushPipe();
    ASSERT_EQ(w.size(), 20u + 10u + 8u + 28u);
    // Five pairs first: units 8, 12, 7, 2, 6.
    EXPECT_EQ((Words{w[0], w[4], w[8], w[12], w[16]}),
              (Words{0x82400201, 0x81000101, 0x85000081, 0x83000001, 0x84400181}));
    EXPECT_EQ(Words(w.begin() + 20, w.begin() + 30), (Words{F6a, I6a, 0x94010000, 0x94011000, 0x99890000, 0x99891000,
                                                            0x95000000, 0x9A004000, 0x91800000, 0x94804000}));
    EXPECT_EQ(w[30], 0x82400201u);
    EXPECT_EQ(w[34], 0x81000101u);
    EXPECT_EQ(w.back(), 0x21400001u);
}

TEST_F(HwmFlushTest, FlushOffWritesOnlyTheTilePassEnd) {
    info.flushPipeOff = 1;
    EXPECT_EQ(flushPipe(), Words{});
    server->renderPath = RM_RENDER_PATH_TBR;
    EXPECT_EQ(flushPipe(), Words{RM_TBR_END_WORD});
    EXPECT_EQ(server->renderPath, RM_RENDER_PATH_DIRECT);
    EXPECT_EQ(rmTbrStatus(server), RM_TBR_STATUS_ENDED);
}

TEST_F(HwmFlushTest, TilePassEndsBeforeAFlushAndFlushesTheDSigCacheWhenNeeded) {
    server->renderPath = RM_RENDER_PATH_TBR_PER_DRAW;
    server->tbr.dsigFlushNeeded = 1;
    const Words w = flushPipe();
    EXPECT_EQ(Words(w.begin(), w.begin() + 3), (Words{RM_TBR_END_WORD, RM_DSIG_CACHE_FLUSH_WORD, 0x80000281}));
}

struct CacheCase {
    const char* what;
    uint32_t mask;
    uint32_t selector;
    Words words;
};

class HwmCacheMaskTest : public HwmFlushTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(HwmCacheMaskTest, WordsFollowTheMaskInFixedOrder) {
    server->cacheWordSelector = GetParam().selector;
    EXPECT_EQ(cache(GetParam().mask), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Masks, HwmCacheMaskTest,
                         ::testing::Values(CacheCase{"all", 31, 0, {F6b, I6b, F6c, I6c, F8, I8, F19, I19, F6d, I6d}},
                                           CacheCase{"none", 0, 0, {}}, CacheCase{"bit0", 1, 0, {F6b, I6b, F6c, I6c}},
                                           CacheCase{"bit1", 2, 0, {F6b, I6b, F6c, I6c}},
                                           CacheCase{"bits01", 3, 0, {F6b, I6b, F6c, I6c}},
                                           CacheCase{"depth", 4, 0, {F6d, I6d}},
                                           CacheCase{"depth_debug_selector", 4, 1, {F6a, I6a}},
                                           CacheCase{"unit19_and_unit8", 0x18, 0, {F8, I8, F19, I19}},
                                           CacheCase{"high_bits_ignored", 0x20, 0, {}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(HwmFlushTest, OnlySomeMasksAreWrappedInATilePass) {
    auto drawing = [&] {
        server->renderPath = RM_RENDER_PATH_TBR;
        rmTbrStatus(server) = RM_TBR_STATUS_DRAWING;
    };
    drawing();
    // End the pass, flush, begin again (the begin renders directly).
    EXPECT_EQ(cache(1), (Words{RM_TBR_END_WORD, F6b, I6b, F6c, I6c, 0x43003602, 0, 1}));
    drawing();
    EXPECT_EQ(cache(3), (Words{F6b, I6b, F6c, I6c}));
    drawing();
    EXPECT_EQ(cache(1, 1), (Words{F6b, I6b, F6c, I6c}));
    server->renderPath = RM_RENDER_PATH_TBR;
    rmTbrStatus(server) = RM_TBR_STATUS_BEGUN;
    EXPECT_EQ(cache(4), (Words{F6d, I6d}));
}

TEST_F(HwmFlushTest, L2AndDrainAndMultiGPCSync) {
    EXPECT_EQ(written([&](uint32_t** p) { hwmFlushInvL2Cache_v7q(server, p, 1); }), Words{0x95804000});
    EXPECT_EQ(written([&](uint32_t** p) { hwmFlushInvL2Cache_v7q(server, p, 0); }), (Words{0x95800000, 0x95801000}));
    EXPECT_EQ(written([&](uint32_t** p) { hwmDrain3DPipe(server, p); }),
              (Words{0x83000401, 4, 0x220C0004, 0x22040004, 0x84400401, 8, 0x220C0008, 0x22040008, 0x82400401, 1,
                     0x220C0001, 0x22040001}));
    const Words sync = written([&](uint32_t** p) { hwmMultiGPCSync(server, p); });
    ASSERT_EQ(sync.size(), 26u);
    EXPECT_EQ((Words{sync[0], sync[4], sync[8], sync[12], sync[16], sync[17], sync[18], sync[22]}),
              (Words{0x82400201, 0x81000101, 0x83000001, 0x84400181, F6a, I6a, 0x82400201, 0x81000101}));
}

// One BLC block: base and size in 512-byte units.
Words blcBlock(uint32_t base, uint32_t units) { return {0x96001004, base, 0, ~(units - 1), 0xFFFFFFFF}; }
Words concat(std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(HwmFlushTest, BlcRangeSplitsIntoSelfAlignedBlocks) {
    EXPECT_EQ(blc(0, 511), Words{});
    EXPECT_EQ(blc(0, 512), blcBlock(0, 128));
    // 64 KB units: start 1 is unit 128; 0x30000 bytes round to 384 units.
    EXPECT_EQ(blc(1, 0x30000), concat({blcBlock(128, 128), blcBlock(256, 256)}));
    // [384, 640): the part above 512 comes first.
    EXPECT_EQ(blc(3, 0x20000), concat({blcBlock(512, 128), blcBlock(384, 128)}));
    EXPECT_EQ(hwmInvalidateBLCSize(3, 0x20000), 10u);
}

TEST_F(HwmFlushTest, BlcRangeOfManyBlocksIsWrittenWhole) {
    // [0x400080, 0xBFFF80): fifteen blocks on each side of 0x800000.
    const Words w = blc(0x8001, 0xFFFE0000);
    ASSERT_EQ(w.size(), 30u * 5);
    EXPECT_EQ(hwmInvalidateBLCSize(0x8001, 0xFFFE0000), 150u);
    uint64_t covered = 0;
    for (size_t i = 0; i < w.size(); i += 5) {
        const uint32_t units = ~w[i + 3] + 1;
        EXPECT_EQ(w[i + 1] % units, 0u) << "block " << i / 5 << " aligned to its size";
        covered += units;
    }
    EXPECT_EQ(covered, 0x7FFF00u);
    EXPECT_EQ(w[1], 0x800000u) << "upper part first";
    // A range past the end of the BLC address space is not written.
    EXPECT_EQ(blc(0x2000000, 0x10000), Words{});
}

TEST_F(HwmFlushTest, CallerSpaceWithoutAWritePositionGetsNothing) {
    uint32_t* none = nullptr;
    hwmFlushPipe_v7q(server, &none);
    hwmFlushInvCache_v7q(server, 31, &none, 0);
    hwmInvalidateBLC_byMask(server, 1, 0x30000, &none);
    EXPECT_EQ(hwmSendInternalFenceWaitPair_v7q(server, 0x31B10002, &none), CORE_ERR_FAILED);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(server->hwmFence.counter[0], 0u);
}

TEST(HwmFlushPlain, FFCTypeOfUsage) {
    EXPECT_EQ(hwmGetFFCtypeFromUsage(48), 0u);
    EXPECT_EQ(hwmGetFFCtypeFromUsage(49), 1u);
    EXPECT_EQ(hwmGetFFCtypeFromUsage(50), 1u);
    EXPECT_EQ(hwmGetFFCtypeFromUsage(0x20), 2u);
}

// Writers with their own space, and the operations that submit.
class HwmFlushServerTest : public hwmtest::HwmServerTest {};

TEST_F(HwmFlushServerTest, OwnSpaceBlcRangeReservesWhatItWrites) {
    const Words w = ownSpaceWords([&] { hwmInvalidateBLC_byMask(server, 0x8001, 0xFFFE0000, nullptr); });
    EXPECT_EQ(w.size(), 150u);
    EXPECT_EQ(service->engine[0].requestedInDW, 150u);
    ASSERT_EQ(flush(), 0u);
    const auto subs = simgpu::submissions();
    ASSERT_EQ(subs.size(), 1u);
    const Words all(subs[0].words, subs[0].words + subs[0].wordCount);
    EXPECT_NE(std::search(all.begin(), all.end(), w.begin(), w.end()), all.end());
}

TEST_F(HwmFlushServerTest, OwnSpacePipeFlushIsSubmitted) {
    const Words w = ownSpaceWords([&] { hwmFlushPipe_v7q(server, nullptr); });
    EXPECT_EQ(w.size(), 66u);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(simGpuSubmissionCount(), 1u);
}

TEST_F(HwmFlushServerTest, EndOfDrawWithBothOptionsOffDoesNothing) {
    EXPECT_EQ(hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW), 0u);
    EXPECT_EQ(hwmNotify_v7q(server, 7), 0u);
    EXPECT_EQ(service->engine[0].writePos, service->engine[0].cmdBuffer);
    EXPECT_EQ(simGpuSubmissionCount(), 0u);
}

TEST_F(HwmFlushServerTest, EndOfDrawKicksOffAndFlushesThePipeWhenAsked) {
    server->options.KickOffPerDraw = 1;
    server->options.FlushPipePerDraw = 1;
    hwmFlushInvL2Cache_v7q(server, nullptr, 1);
    EXPECT_EQ(hwmNotify_v7q(server, HWM_NOTIFY_END_OF_DRAW), 0u);
    EXPECT_EQ(simGpuSubmissionCount(), 1u) << "what was recorded went to the kernel";
    EXPECT_EQ(service->engine[0].writePos - service->engine[0].cmdBuffer, 66) << "a fresh buffer holds the flush";
}

TEST_F(HwmFlushServerTest, EngineQueryGivesADefinedAnswer) {
    hwmFlushInvL2Cache_v7q(server, nullptr, 1);
    uint32_t engineStatus = 0xDEADBEEF;
    EXPECT_EQ(hwmWaitAndQueryEngine_v7q(server, &engineStatus), 0u);
    EXPECT_EQ(engineStatus, 0u);
    EXPECT_EQ(simGpuSubmissionCount(), 1u);
    EXPECT_EQ(hwmWaitAndQueryEngine_v7q(server, nullptr), CORE_ERR_REFUSED);
    hwmWaitChipIdle_v7q(server, 0);
}

}  // namespace
