// Cache maintenance of resources: FFC and L2 flushes, usage switches, the
// deferred lists and the flushes before a draw.
#include "core/chip/rm_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/chip/rm_resource.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

constexpr uint32_t F6b = 0x93004000, I6b = 0x93005000, F6c = 0x93008000, I6c = 0x93009000, F6d = 0x9300C000,
                   I6d = 0x9300D000, F19 = 0x99890000, I19 = 0x99891000;
constexpr uint32_t L2F = 0x95800000, L2I = 0x95801000, L2F2 = 0x95804000;
constexpr uint32_t kFlush = RM_CACHE_FLUSH_REQUEST;

// The cache-operation words among what a writer wrote (fence and wait words
// are of other command types; fence values stay far below 0x90000000).
Words cacheOps(const Words& w) {
    Words out;
    std::copy_if(w.begin(), w.end(), std::back_inserter(out), [](uint32_t x) { return (x >> 28) == 9; });
    return out;
}

// Fence headers among the words, i.e. the fences and fence/wait pairs.
size_t fences(const Words& w) {
    return size_t(std::count_if(w.begin(), w.end(), [](uint32_t x) { return (x >> 28) == 8; }));
}

uint64_t cacheState(uint32_t usage, bool ffc, bool l2, bool force = false) {
    return uint64_t(usage) << RM_MISC_CACHE_USAGE_SHIFT | (ffc ? uint64_t(RM_MISC_FFC_CACHED) : 0) |
           (l2 ? uint64_t(RM_MISC_L2_CACHED) : 0) | (force ? uint64_t(RM_MISC_FORCE_FLUSH) : 0);
}

class RmCacheTest : public hwmtest::HwmWordsTest {
protected:
    void SetUp() override {
        HwmWordsTest::SetUp();
        server->apiKind = CIL2_API_3D;
        server->subKind = CIL2_SUBKIND_GL;
        server->sliceMask = 1;
        resource.Dimension = RESOURCE_DIMENSION_2D;
        resource.pSyncInfo = &sync;
    }
    Words ffcFlush(uint32_t usage, uint32_t mode = 0) {
        return written([&](uint32_t** p) { rmFlushInvalidateResource_v7q(server, &resource, usage, p, mode); });
    }

    RM_RESOURCE_V7Q resource{};
    HWM_SYNC_RESOURCE_V7Q sync{};
};

// ---- FFC flush of one usage.

TEST_F(RmCacheTest, FfcFlushByUsage) {
    const struct {
        uint32_t usage;
        Words words;
        const char* what;
    } cases[] = {
        {RM_CACHE_USAGE_DEPTH | kFlush, {F6d, I6d, 0x82400201, 1}, "depth cache, fence of unit 8 (channel 4)"},
        {RM_CACHE_USAGE_RENDER_TARGET | kFlush, {F19, I19, 0x84400181, 1}, "render-target cache, unit 6 (channel 3)"},
        {RM_CACHE_USAGE_RENDER_TARGET_1 | kFlush, {F19, I19, 0x84400181, 1}, "second render-target usage"},
        {RM_CACHE_USAGE_FFC_1 | kFlush, {F6b, I6b, F6c, I6c, 0x81000101, 1}, "unit 11 (channel 2)"},
        {RM_CACHE_USAGE_FFC_2 | kFlush, {F6b, I6b, F6c, I6c, 0x81000101, 1}, "unit 11 (channel 2)"},
        {RM_CACHE_USAGE_DEPTH, {}, "without the request bit only the (empty) wait request"},
        {RM_CACHE_USAGE_SHADER_RESOURCE | kFlush, {}, "no FFC behind shader resources"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(ffcFlush(c.usage), c.words) << c.what;
    }
}

TEST_F(RmCacheTest, FfcFlushWaitsForTheResourcesWriter) {
    // The render-target pipe (unit 12, channel 2) wrote the resource with fence 1.
    server->hwmFence.counter[2] = 1;
    sync.hasFences = 1;
    sync.writerValid = 1;
    sync.writerUnit = 12;
    sync.writerValue = 1;
    EXPECT_EQ(ffcFlush(RM_CACHE_USAGE_DEPTH | kFlush), (Words{
                                                           0x20880001, 0x20800001,   // wait: channel 2 reaches 1
                                                           F6d, I6d, 0x82400201, 1,  // fence of the flush
                                                       }));
    EXPECT_EQ(sync.writerUnit, 8u) << "the flush is the resource's last writer now";
    EXPECT_EQ(sync.writerValue, 1u);
}

TEST_F(RmCacheTest, BuffersHaveNoFfc) {
    resource.Dimension = RESOURCE_DIMENSION_BUFFER;
    EXPECT_EQ(ffcFlush(RM_CACHE_USAGE_DEPTH | kFlush), Words{});
}

TEST_F(RmCacheTest, FfcFlushWithoutWaitReturnsTheChannelsFence) {
    server->hwmFence.counter[2] = 1;
    sync.hasFences = 1;
    sync.writerValid = 1;
    sync.writerUnit = 12;
    sync.writerValue = 1;
    uint32_t value = 0;
    const Words w = written([&](uint32_t** p) {
        EXPECT_EQ(
            rmFlushInvalidateResourceWithoutWait_v7q(server, &resource, RM_CACHE_USAGE_DEPTH | kFlush, &value, p, 0),
            1u);
    });
    EXPECT_EQ(w, (Words{F6d, I6d, 0x82400201, 1}));
    EXPECT_EQ(value, 1u);
    server->hwmFence.counter[0] = 7;
    EXPECT_EQ(
        rmFlushInvalidateResourceWithoutWait_v7q(server, &resource, RM_CACHE_USAGE_SHADER_RESOURCE, &value, nullptr, 0),
        7u)
        << "other usages report channel 0";
}

TEST_F(RmCacheTest, TilePassStaysOpenWhenAsked) {
    server->renderPath = RM_RENDER_PATH_TBR;
    rmTbrStatus(server) = RM_TBR_STATUS_DRAWING;
    EXPECT_EQ(ffcFlush(RM_CACHE_USAGE_FFC_1 | kFlush, 1), (Words{F6b, I6b, F6c, I6c, 0x81000101, 1}));
    sync = HWM_SYNC_RESOURCE_V7Q{};  // no earlier writer to wait for
    const Words wrapped = ffcFlush(RM_CACHE_USAGE_FFC_1 | kFlush, 0);
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped.front(), RM_TBR_END_WORD) << "the pass ends around the flush";
}

// ---- L2.

TEST_F(RmCacheTest, L2FlushAndInvalidateWords) {
    auto flush = [&](uint32_t index, uint32_t second) {
        return written([&](uint32_t** p) { rmFlushL2Cache_v7q(server, &resource, 0xDEAD, p, index, second); });
    };
    auto invalidate = [&](uint32_t index) {
        return written([&](uint32_t** p) { rmInvalidateL2Cache_v7q(server, &resource, 0xDEAD, p, index); });
    };
    EXPECT_EQ(flush(3, 1), (Words{0x9581C000, 0x87400301, 1}));  // cache 3, second mode; L2 fence (channel 6)
    // Each later operation waits for the one before, the resource's last writer.
    EXPECT_EQ(flush(0, 0), (Words{0x21880001, 0x21800001, L2F, 0x87400301, 2}));
    EXPECT_EQ(invalidate(7), (Words{0x21880002, 0x21800002, L2I | 7u << 15, 0x87400301, 3}));
    EXPECT_EQ(invalidate(RM_L2_CACHE_NONE), Words{});
    EXPECT_EQ(invalidate(8), Words{});
    EXPECT_EQ(flush(RM_L2_CACHE_NONE, 0), Words{});
    EXPECT_EQ(server->rmCache.l2Sync.code, HWM_SYNC_L2);
    EXPECT_EQ(server->rmCache.l2Sync.resource, &sync);
}

TEST_F(RmCacheTest, L2OfAnAllocation) {
    auto words = [&](uint32_t index, uint32_t shortForm) {
        return written([&](uint32_t** p) { rmInvalidateL2CacheAllocation_v7q(server, nullptr, p, index, shortForm); });
    };
    EXPECT_EQ(words(2, 1),
              (Words{
                  0x83000001, 1, 0x20080001, 0x20000001,                                  // pair 0x31B10002
                  L2F | 2u << 15, L2I | 2u << 15, 0x87400301, 1, 0x21880001, 0x21800001,  // pair 0x011A000E
              }));
    EXPECT_EQ(words(0, 0), (Words{
                               0x82400201, 1,   0x21080001, 0x21000001,  // 0x01130008: channel 4
                               0x85000081, 1,   0x20480001, 0x20400001,  // 0x01110007: channel 1
                               0x83000001, 2,   0x20080002, 0x20000002,  // 0x31B10002
                               0x84400181, 1,   0x20C80001, 0x20C00001,  // 0x31B20006
                               L2F,        L2I, 0x87400301, 2,          0x21880002, 0x21800002,
                           }));
    EXPECT_EQ(words(RM_L2_CACHE_NONE, 0), Words{});
}

// ---- EU caches and flags.

TEST_F(RmCacheTest, EuCachesAndFlags) {
    EXPECT_EQ(rmGetFlushEUCacheSize_v7q(server), 4u);
    EXPECT_EQ(rmGetInvalidateEUCacheSize_v7q(server), 6u);
    EXPECT_EQ(written([&](uint32_t** p) {
                  rmFlushEUCache_v7q(server, p);
                  rmInvalidateEUCache_v7q(server, p);
              }),
              Words{});

    resource.MiscFlags = RM_MISC_CPU_VISIBLE;
    rmSetEUCacheNeedFlush_v7q(server, &resource, 3);
    EXPECT_EQ(resource.MiscFlags, RM_MISC_CPU_VISIBLE | RM_MISC_EU_NEED_FLUSH);
    rmSetEUCacheNeedInvalidate_v7q(server, &resource, 1);
    rmSetEUCacheNeedFlush_v7q(server, &resource, 2);  // bit 0 clear
    EXPECT_EQ(resource.MiscFlags, RM_MISC_CPU_VISIBLE | RM_MISC_EU_NEED_INVALIDATE);
    rmSetEUCacheTouched_v7q(server, &resource, 1);
    EXPECT_EQ(resource.MiscFlags, RM_MISC_CPU_VISIBLE | RM_MISC_EU_NEED_FLUSH | RM_MISC_EU_NEED_INVALIDATE);
    rmSetEUCacheTouched_v7q(server, &resource, 0);
    EXPECT_EQ(resource.MiscFlags, RM_MISC_CPU_VISIBLE);

    RM_RESOURCE_V7Q other{};
    rmSetResourceForceFlushFlagForOGLOpenResource_v7q(nullptr, &other);
    EXPECT_EQ(other.MiscFlags, RM_MISC_FORCE_FLUSH);
}

// ---- Immediate usage switch.

struct SwitchCase {
    const char* what;
    uint32_t sliceMask;
    uint64_t before;
    uint32_t usage, ffcCached, l2Cached, mayFlush, keep;
    Words cacheWords;
    uint64_t after;
};

TEST_F(RmCacheTest, ImmediateUsageSwitch) {
    const SwitchCase cases[] = {
        {"same usage with the FFC kept: no flush",
         1,
         cacheState(0x30, true, false),
         0x30,
         1,
         0,
         1,
         0,
         {},
         cacheState(0x30, true, false)},
        {"render target kept on several GPCs: flush",
         0x11,
         cacheState(0x20, true, false),
         0x20,
         1,
         0,
         1,
         0,
         {F19, I19},
         cacheState(0x20, true, false)},
        {"render target kept on one GPC: no flush",
         1,
         cacheState(0x20, true, false),
         0x20,
         1,
         0,
         1,
         0,
         {},
         cacheState(0x20, true, false)},
        {"new usage: the old usage's cache goes",
         1,
         cacheState(0x30, true, false),
         0x31,
         1,
         0,
         1,
         0,
         {F6d, I6d},
         cacheState(0x31, true, false)},
        {"the caller forbids the FFC flush",
         1,
         cacheState(0x30, true, false),
         0x31,
         1,
         0,
         0,
         0,
         {},
         cacheState(0x31, true, false)},
        {"no earlier usage: nothing cached yet",
         1,
         cacheState(0, true, false),
         0x30,
         1,
         0,
         1,
         0,
         {},
         cacheState(0x30, true, false)},
        {"leaving the FFC flushes even the same usage",
         1,
         cacheState(0x30, true, false),
         0x30,
         0,
         0,
         1,
         0,
         {F6d, I6d},
         cacheState(0x30, false, false)},
        {"render target to shader resource: L2 written back only",
         1,
         cacheState(0x20, false, true),
         0x10,
         0,
         1,
         1,
         0,
         {L2F2},
         cacheState(0x10, false, true)},
        {"depth to shader resource: L2 flushed and invalidated",
         1,
         cacheState(0x30, false, true),
         0x10,
         0,
         1,
         1,
         0,
         {L2F, L2I},
         cacheState(0x10, false, true)},
        {"same usage class in L2: no L2 flush",
         1,
         cacheState(0x30, false, true),
         0x31,
         0,
         1,
         1,
         0,
         {},
         cacheState(0x31, false, true)},
        {"leaving L2 flushes it",
         1,
         cacheState(0x30, false, true),
         0x31,
         0,
         0,
         1,
         0,
         {L2F, L2I},
         cacheState(0x31, false, false)},
        {"no earlier usage in L2", 1, cacheState(0, false, true), 0x10, 0, 1, 1, 0, {}, cacheState(0x10, false, true)},
        {"kept state: flushes what was cached, changes nothing",
         1,
         cacheState(0x30, true, true),
         0x10,
         0,
         0,
         1,
         1,
         {F6d, I6d, L2F, L2I},
         cacheState(0x30, true, true)},
        {"force flush: every FFC usage, then L2",
         1,
         cacheState(0x30, false, false, true),
         0x30,
         1,
         1,
         0,
         0,
         {F19, I19, F19, I19, F6d, I6d, F6b, I6b, F6c, I6c, F6b, I6b, F6c, I6c, L2F, L2I},
         cacheState(0x30, true, true, true)},
    };
    for (const SwitchCase& c : cases) {
        SetUp();
        server->sliceMask = c.sliceMask;
        resource.MiscFlags = c.before;
        const Words w = written([&](uint32_t** p) {
            rmResourceCacheUsageSwitch(server, &resource, c.usage, c.ffcCached, c.l2Cached, p, c.mayFlush, c.keep);
        });
        EXPECT_EQ(cacheOps(w), c.cacheWords) << c.what;
        EXPECT_EQ(resource.MiscFlags, c.after) << c.what;
        EXPECT_EQ(rmGetCacheUsage(&resource), uint32_t(c.after >> RM_MISC_CACHE_USAGE_SHIFT) & 0xFF) << c.what;
    }
}

TEST_F(RmCacheTest, SwitchDrainsThePipesBeforeFlushing) {
    resource.MiscFlags = cacheState(0x30, true, false);
    const Words w = written([&](uint32_t** p) { rmResourceCacheUsageSwitch(server, &resource, 0x31, 1, 0, p, 1, 0); });
    ASSERT_GE(w.size(), 16u);
    // Pairs 0x31B10002, 0x31B30008, 0x31B4000C, 0x31B20006, then the flush.
    EXPECT_EQ((Words{w[0], w[4], w[8], w[12], w[16]}), (Words{0x83000001, 0x82400201, 0x81000101, 0x84400181, F6d}));

    // OpenCL runs no 3D work: only the 3D pipe pair.
    SetUp();
    server->subKind = CIL2_SUBKIND_OPENCL;
    resource.MiscFlags = cacheState(0x30, true, false);
    const Words cl = written([&](uint32_t** p) { rmResourceCacheUsageSwitch(server, &resource, 0x31, 1, 0, p, 1, 0); });
    EXPECT_EQ((Words{cl[0], cl[4]}), (Words{0x83000001, F6d}));
}

// ---- Deferred usage switches.

TEST_F(RmCacheTest, DeferredSwitchesFillThePendingLists) {
    RM_USAGE_SWITCH_LISTS_V7Q& switched = server->usageSwitch[RM_USAGE_SWITCH_SWITCHED];
    RM_USAGE_SWITCH_LISTS_V7Q& kept = server->usageSwitch[RM_USAGE_SWITCH_KEPT];
    auto deferred = [&](uint64_t before, uint32_t usage, uint32_t a, uint32_t b) {
        resource.MiscFlags = before;
        return written([&](uint32_t** p) { rmResourceCacheUsageSwitch_New(server, &resource, usage, a, b, p); });
    };

    EXPECT_EQ(deferred(cacheState(0x30, true, false), 0x10, 0, 0), Words{});
    EXPECT_EQ(switched.ffc[0].count, 1u) << "depth is FFC type 0";
    EXPECT_EQ(switched.ffc[0].resource[0], &resource);
    EXPECT_EQ(resource.MiscFlags, cacheState(0x10, false, false));

    deferred(cacheState(0x31, true, false), 0x31, 1, 0);
    EXPECT_EQ(switched.ffc[1].count, 0u) << "same usage, still FFC-cached";
    deferred(cacheState(0x20, true, false), 0x21, 1, 0);
    EXPECT_EQ(switched.ffc[2].count, 1u) << "render targets are FFC type 2";

    deferred(cacheState(0x20, false, true), 0x10, 0, 1);
    EXPECT_EQ(switched.l2FlushOnly.count, 1u);
    deferred(cacheState(0x31, false, true), 0x32, 0, 0);
    EXPECT_EQ(switched.l2FlushInvalidate.count, 1u);
    deferred(cacheState(0x31, false, true), 0x32, 0, 1);
    EXPECT_EQ(switched.l2FlushInvalidate.count, 1u) << "same class, still in L2";

    resource.MiscFlags = cacheState(0x32, true, true);
    EXPECT_EQ(
        written([&](uint32_t** p) { rmResourceCacheUsageSwitch_KeepUsage_New(server, &resource, 0x10, 0, 0, p); }),
        Words{});
    EXPECT_EQ(kept.ffc[1].count, 1u);
    EXPECT_EQ(kept.l2FlushInvalidate.count, 1u);
    EXPECT_EQ(resource.MiscFlags, cacheState(0x32, true, true)) << "the kept form changes nothing";
}

TEST_F(RmCacheTest, AFullPendingListFlushesAtOnce) {
    RM_RESOURCE_LIST_V7Q& list = server->usageSwitch[RM_USAGE_SWITCH_SWITCHED].ffc[0];
    list.count = RM_USAGE_SWITCH_LIST_CAPACITY;
    resource.MiscFlags = cacheState(0x30, true, false);
    const Words w = written([&](uint32_t** p) { rmResourceCacheUsageSwitch_New(server, &resource, 0x10, 0, 0, p); });
    EXPECT_EQ(cacheOps(w), (Words{F6d, I6d}));
    EXPECT_EQ(list.count, RM_USAGE_SWITCH_LIST_CAPACITY);
}

// ---- Before a draw.

class RmCacheDrawTest : public RmCacheTest {
protected:
    Words handle() {
        return written([&](uint32_t** p) { rmHandleCacheBeforeDraw(server, p, &lists); });
    }
    void fill(uint32_t list, RM_RESOURCE_V7Q** resources, uint32_t count) {
        lists.list[list].resources = resources;
        lists.list[list].count = count;
    }
    CACHE_HANDLELIST lists{};
};

TEST_F(RmCacheDrawTest, FlushesOnlyWhatWasUsedSinceTheLastFlush) {
    // Read by the depth unit (channel 4) with fence 5.
    sync.readerMask = 1u << 8;
    sync.readerValue[8] = 5;
    RM_RESOURCE_V7Q idle{};
    RM_RESOURCE_V7Q* depthList[] = {&idle, &resource};
    fill(RM_CACHE_LIST_DEPTH_FFC, depthList, 2);

    const Words w = handle();
    EXPECT_EQ(cacheOps(w), (Words{F6d, I6d}));
    EXPECT_EQ(fences(w), 5u) << "four drain pairs and the closing pair";
    EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{0x82400201, 2, 0x21080002, 0x21000002})) << "closing 0x01160008";
    EXPECT_EQ(lists.list[RM_CACHE_LIST_DEPTH_FFC].count, 0u);
    EXPECT_EQ(server->rmCache.snapshot[RM_CACHE_LIST_DEPTH_FFC][4], 1u) << "channel 4 as the drain left it";

    // Fence 5 is newer than the snapshot still; once the snapshot passes it
    // the list needs no flush.
    server->rmCache.snapshot[RM_CACHE_LIST_DEPTH_FFC][4] = 5;
    fill(RM_CACHE_LIST_DEPTH_FFC, depthList, 2);
    EXPECT_EQ(handle(), Words{});
    EXPECT_EQ(lists.list[RM_CACHE_LIST_DEPTH_FFC].count, 0u);
}

TEST_F(RmCacheDrawTest, ListsGoInTheirOrder) {
    sync.drawWrite = 1;
    server->hwmFence.postDraw[HWM_PD_DRAW_WRITE] = 9;
    RM_RESOURCE_V7Q* one[] = {&resource};
    for (uint32_t l = 0; l < RM_CACHE_LISTS; ++l) fill(l, one, 1);
    EXPECT_EQ(cacheOps(handle()), (Words{F6d, I6d, F6b, I6b, F6c, I6c, F19, I19, L2F2, L2F, L2I}));
    for (uint32_t l = 0; l < RM_CACHE_LISTS; ++l) EXPECT_EQ(lists.list[l].count, 0u);
}

// ---- Own space on the simulated GPU.

class RmCacheServerTest : public hwmtest::HwmServerTest {};

TEST_F(RmCacheServerTest, WritersReserveTheirOwnSpace) {
    RM_RESOURCE_V7Q r{};
    r.Dimension = RESOURCE_DIMENSION_2D;
    HWM_SYNC_RESOURCE_V7Q s{};
    r.pSyncInfo = &s;
    const uint32_t fence = server->hwmFence.counter[4];
    EXPECT_EQ(
        ownSpaceWords([&] { rmFlushInvalidateResource_v7q(server, &r, RM_CACHE_USAGE_DEPTH | kFlush, nullptr, 0); }),
        (Words{0x9300C000, 0x9300D000, 0x82400201, fence + 1}));
    EXPECT_EQ(cacheOps(ownSpaceWords([&] { rmFlushL2Cache_v7q(server, &r, 0, nullptr, 1, 0); })), (Words{0x95808000}));
    EXPECT_EQ(cacheOps(ownSpaceWords([&] { rmInvalidateL2CacheAllocation_v7q(server, nullptr, nullptr, 1, 1); })),
              (Words{0x95808000, 0x95809000}));
    EXPECT_EQ(flush(), CORE_OK);
}

}  // namespace
