// Queries on the simulated GPU: begin and end packets, the sequence write
// that marks results complete, the results read back, predicates.
#include "core/chip/hwm_query.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/chip/hwm.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

class HwmQueryTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (HWM_QUERY_V7Q* q : made_) hwmDestroyQuery_v7q(server, q);
        HwmServerTest::TearDown();
    }

    HWM_QUERY_V7Q* make(int32_t type, uint8_t flags = 0) {
        queries_.emplace_back();
        HWM_QUERY_V7Q* q = &queries_.back();
        EXPECT_EQ(hwmCreateQuery_v7q(server, q, type, flags), CORE_OK);
        made_.push_back(q);
        return q;
    }

    // All words submitted so far.
    static Words submitted() {
        Words all;
        for (const SimGpuSubmission& s : simgpu::submissions()) all.insert(all.end(), s.words, s.words + s.wordCount);
        return all;
    }

    static bool contains(const Words& all, const Words& part) {
        return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
    }

    void set64(uint32_t block, uint32_t reg, uint64_t value) {
        simGpuSetCounterRegister(block, reg, uint32_t(value));
        simGpuSetCounterRegister(block, reg + 1, uint32_t(value >> 32));
    }

    std::deque<HWM_QUERY_V7Q> queries_;
    std::vector<HWM_QUERY_V7Q*> made_;
};

TEST_F(HwmQueryTest, OcclusionQueryBeginsEndsAndReturnsItsCounts) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_OCCLUSION);
    EXPECT_EQ(q->packet[0][0], 0x30000102u);  // block 0, two registers, two payload dwords
    EXPECT_EQ(q->packet[0][2], 45u << 19);
    set64(0, 45, 10);
    ASSERT_EQ(hwmBeginQuery_v7q(server, q), CORE_OK);
    ASSERT_EQ(flush(), 0u);
    set64(0, 45, 0x100000019ull);
    ASSERT_EQ(hwmEndQuery_v7q(server, q), CORE_OK);
    EXPECT_EQ(q->sequence, 1u) << "the first sequence number";
    EXPECT_EQ(q->packet[0][0], 0x30000112u) << "the end packet's flag is kept";
    EXPECT_EQ(hwmQueryGetData_v7q(server, q), 1u) << "not submitted yet";
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, q), 0u);
    EXPECT_EQ(q->results[0], 10u);
    EXPECT_EQ(q->results[1], 0x100000019ull);
    EXPECT_EQ(q->flags & HWM_QUERY_STATE_MASK, HWM_QUERY_STATE_AVAILABLE);
    EXPECT_EQ(hwmQueryGetData_v7q(server, q), 0u) << "taken results are kept";
}

TEST_F(HwmQueryTest, BeginAndEndWriteTheirSyncsPacketsAndSequence) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_OCCLUSION);
    hwmBeginQuery_v7q(server, q);
    hwmEndQuery_v7q(server, q);
    MM_ALLOCATION_V7Q* item = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &item, &offset);
    const uint32_t address = uint32_t(item->desc.gpuAddress + offset);
    ASSERT_EQ(flush(), 0u);
    const Words all = submitted();
    EXPECT_TRUE(contains(all, {0x82400201, 1,       0x21080001, 0x21000001,  // 3D back end, unit 8
                               0x85000081, 1,       0x20480001, 0x20400001,  // copy read, unit 7
                               0x81000101, 1,       0x20880001, 0x20800001,  // unit 12
                               0x83000001, 1,       0x20080001, 0x20000001,  // unit 2
                               0x84400181, 1,       0x20C80001, 0x20C00001,  // unit 6
                               0x30000102, address, 45u << 19}));            // copy to the item
    EXPECT_TRUE(contains(all, {0x30000112, address + 16, 45u << 19,          // end copy at byte 16
                               0x85000081, 3, 0x20480003, 0x20400003,        // copies read, then the number
                               0x80000064}));
    EXPECT_EQ(*static_cast<uint32_t*>(server->pQuerySequence), 1u);
}

TEST_F(HwmQueryTest, TimeStampAndElapsedTimeComeFromTheGpuClock) {
    HWM_QUERY_V7Q* stamp = make(HWM_QUERY_TIMESTAMP);
    HWM_QUERY_V7Q* elapsed = make(HWM_QUERY_TIME_ELAPSED);
    hwmBeginQuery_v7q(server, elapsed);
    ASSERT_EQ(flush(), 0u);
    hwmEndQuery_v7q(server, stamp);
    hwmEndQuery_v7q(server, elapsed);
    EXPECT_EQ(elapsed->sequence, stamp->sequence + 1);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, stamp), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, elapsed), 0u);
    EXPECT_EQ(stamp->results[0], 0u);
    EXPECT_EQ(stamp->results[1], 2 * kSimGpuClockStep);
    EXPECT_EQ(elapsed->results[0], kSimGpuClockStep);
    EXPECT_EQ(elapsed->results[1], 3 * kSimGpuClockStep);
}

TEST_F(HwmQueryTest, EventQueryCompletesThroughItsOwnItem) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_EVENT);
    ASSERT_EQ(hwmEndQuery_v7q(server, q), CORE_OK);
    EXPECT_EQ(q->sequence, 2u) << "an event takes the number after the next";
    EXPECT_EQ(hwmQueryGetData_v7q(server, q), 1u);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, q), 0u);
    EXPECT_EQ(q->results[1], 1u);
    const Words all = submitted();
    EXPECT_TRUE(contains(all, {0x96001004, 0, 0, 0, 0})) << "a full pipe flush comes first";
}

TEST_F(HwmQueryTest, EndWithoutBeginReportsZeroCounts) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_VERTICES_SUBMITTED);
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &cpu);
    std::fill_n(static_cast<uint64_t*>(cpu), 16, 0x5A5A5A5A5A5A5A5Aull);
    hwmEndQuery_v7q(server, q);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, q), 0u);
    EXPECT_EQ(q->results[0], 0u);
    EXPECT_EQ(q->results[1], 0u);
}

TEST_F(HwmQueryTest, StatisticsOfTwoGpcsAreSummed) {
    server->sliceMask = 0x011;
    HWM_QUERY_V7Q* stats = make(HWM_QUERY_VS_INVOCATIONS);
    HWM_QUERY_V7Q* occlusion = make(HWM_QUERY_OCCLUSION);
    EXPECT_EQ(stats->packet[1][2], 40u << 19) << "GPC 1's registers";
    EXPECT_NE(stats->itemIndex[0], stats->itemIndex[1]);
    EXPECT_EQ(occlusion->packet[1][0], 0u) << "counted once per chip";
    set64(24, 0, 3);
    set64(24, 40, 4);
    hwmBeginQuery_v7q(server, stats);
    ASSERT_EQ(flush(), 0u);
    set64(24, 0, 13);
    set64(24, 40, 24);
    hwmEndQuery_v7q(server, stats);
    ASSERT_EQ(flush(), 0u);
    ASSERT_EQ(hwmQueryGetData_v7q(server, stats), 0u);
    EXPECT_EQ(stats->results[0], 3u + 4u);
    EXPECT_EQ(stats->results[1], 13u + 24u);
}

// What each type reports from the sixteen 64-bit words of its item: the
// begin copy from word 0, the end copy from word 2 (16-byte end offset) or
// word 8 (64-byte end offset). Here word i holds 1000 + i * i.
TEST_F(HwmQueryTest, EachTypeReadsItsResultFromItsItem) {
    struct Case {
        int32_t type;
        std::vector<uint64_t> results;
    };
    const Case cases[] = {
        {HWM_QUERY_TIMESTAMP, {0, 1004}},        // the end's clock
        {HWM_QUERY_TIME_ELAPSED, {1000, 1004}},  // both clocks
        {HWM_QUERY_OCCLUSION_RAW, {1000, 1004}},
        {HWM_QUERY_OCCLUSION, {1000, 1004}},  // word 3 says the count is there
        {HWM_QUERY_PRIMITIVES_GENERATED, {1000, 1004}},
        {HWM_QUERY_VERTICES_SUBMITTED, {1000, 1004}},
        {HWM_QUERY_PRIMITIVES_SUBMITTED, {1000, 1004}},
        {HWM_QUERY_VS_INVOCATIONS, {1000, 1004}},
        {HWM_QUERY_CS_INVOCATIONS, {1000, 1004}},
        // Eight stream-out counter pairs: end minus begin of each.
        {HWM_QUERY_XFB_OVERFLOW, {64, 80, 96, 112, 128, 144, 160, 176}},
        {19, {1000, 1064}},
        {20, {1000, 1064}},
        // One stream's pair: end minus begin.
        {HWM_QUERY_XFB_STREAM0_OVERFLOW, {64, 80}},
        {24, {64, 80}},
        {HWM_QUERY_XFB_STREAM0_WRITTEN, {1000, 1064}},
        {32, {1000, 1064}},
    };
    for (const Case& c : cases) {
        HWM_QUERY_V7Q* q = make(c.type);
        hwmBeginQuery_v7q(server, q);
        hwmEndQuery_v7q(server, q);
        ASSERT_EQ(flush(), 0u);
        void* cpu = nullptr;
        hwmAllocPoolGetData_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &cpu);
        for (uint64_t i = 0; i < 16; ++i) static_cast<uint64_t*>(cpu)[i] = 1000 + i * i;
        ASSERT_EQ(hwmQueryGetData_v7q(server, q), 0u) << "type " << c.type;
        for (size_t i = 0; i < c.results.size(); ++i) EXPECT_EQ(q->results[i], c.results[i]) << "type " << c.type;
    }
}

TEST_F(HwmQueryTest, OcclusionWithoutTheAvailableWordIsNotComplete) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_OCCLUSION);
    hwmBeginQuery_v7q(server, q);
    hwmEndQuery_v7q(server, q);
    ASSERT_EQ(flush(), 0u);
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &cpu);
    static_cast<uint64_t*>(cpu)[3] = 0;
    EXPECT_EQ(hwmQueryGetData_v7q(server, q), 1u);
    HWM_QUERY_V7Q* never = make(4);
    hwmEndQuery_v7q(server, never);
    ASSERT_EQ(flush(), 0u);
    EXPECT_EQ(hwmQueryGetData_v7q(server, never), 1u) << "type 4 never reports";
}

TEST_F(HwmQueryTest, ActiveQueriesAreCountedByGroup) {
    HWM_QUERY_V7Q* occlusion = make(HWM_QUERY_OCCLUSION);
    HWM_QUERY_V7Q* fs = make(HWM_QUERY_FS_INVOCATIONS);
    HWM_QUERY_V7Q* xfb = make(HWM_QUERY_XFB_STREAM0_WRITTEN);
    hwmBeginQuery_v7q(server, occlusion);
    hwmBeginQuery_v7q(server, fs);
    hwmBeginQuery_v7q(server, xfb);
    EXPECT_EQ(server->query.active[HWM_QUERY_GROUP_OCCLUSION], 1u);
    EXPECT_EQ(server->query.active[HWM_QUERY_GROUP_STATISTICS], 0u) << "fragment invocations are not counted";
    EXPECT_EQ(server->query.active[HWM_QUERY_GROUP_XFB], 1u);
    hwmEndQuery_v7q(server, occlusion);
    hwmEndQuery_v7q(server, occlusion);
    EXPECT_EQ(server->query.active[HWM_QUERY_GROUP_OCCLUSION], 0u);
}

TEST_F(HwmQueryTest, PredicateOnAQueryItem) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_OCCLUSION);
    MM_ALLOCATION_V7Q* item = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &item, &offset);
    const uint64_t gpu = item->desc.gpuAddress + offset;
    Words w = ownSpaceWords([&] { EXPECT_EQ(hwmSetPredicate_v7q(server, q, 0), 1u); });
    EXPECT_EQ(w, (Words{0x80000281, 1, 0x21480001, 0x21400001,  // wait for the query results (unit 13)
                        0x64000002, uint32_t(gpu), uint32_t(gpu >> 32) & 0xFF}));
    EXPECT_EQ(server->query.predicate.pendingSync, 1u);
    EXPECT_EQ(server->query.predicate.header, 0x64000002u);
    EXPECT_EQ(server->query.predicate.offset, offset);

    HWM_QUERY_V7Q* noSync = make(HWM_QUERY_OCCLUSION, HWM_QUERY_FLAG_NO_PREDICATE_SYNC);
    w = ownSpaceWords([&] { hwmSetPredicate_v7q(server, noSync, 1); });
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 0x68000002u);
    EXPECT_EQ(server->query.predicate.pendingSync, 0u);

    HWM_QUERY_V7Q* xfb = make(HWM_QUERY_XFB_OVERFLOW, HWM_QUERY_FLAG_NO_PREDICATE_SYNC);
    EXPECT_EQ(ownSpaceWords([&] { hwmSetPredicate_v7q(server, xfb, 1); })[0], 0x6000000Au);
    HWM_QUERY_V7Q* other = make(HWM_QUERY_TIMESTAMP, HWM_QUERY_FLAG_NO_PREDICATE_SYNC);
    EXPECT_EQ(ownSpaceWords([&] { hwmSetPredicate_v7q(server, other, 1); })[0], 0x60000006u);

    server->sliceMask = 0;
    EXPECT_EQ(ownSpaceWords([&] { EXPECT_EQ(hwmSetPredicate_v7q(server, q, 1), 1u); }), Words{});
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmQueryTest, PredicateTargetOutlivesPoolGrowth) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_OCCLUSION);
    MM_ALLOCATION_V7Q* item = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &item, &offset);
    const uint64_t gpu = item->desc.gpuAddress;
    const __SvcAllocation* handle = item->hAllocation;
    hwmSetPredicate_v7q(server, q, 1);
    // Enough queries for the pool to add blocks (its block records move).
    for (int i = 0; i < 600; ++i) make(HWM_QUERY_EVENT);
    const HWM_PREDICATE_V7Q& pred = server->query.predicate;
    ASSERT_NE(pred.allocation, nullptr);
    EXPECT_EQ(pred.allocation->desc.gpuAddress, gpu);
    EXPECT_EQ(pred.allocation->hAllocation, handle);
    EXPECT_EQ(pred.offset, offset);
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmQueryTest, QueryThatCannotHaveAllItsItemsKeepsNone) {
    // Fill the first block (the sequence item holds one) but for one item.
    for (int i = 0; i < 510; ++i) make(HWM_QUERY_EVENT);
    server->sliceMask = 0x011;
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    HWM_QUERY_V7Q q{};
    EXPECT_TRUE(coreFailed(hwmCreateQuery_v7q(server, &q, HWM_QUERY_VS_INVOCATIONS, 0)))
        << "GPC 1 needs a second block, which cannot be had";
    EXPECT_EQ(q.itemIndex[0], ~0u) << "GPC 0's item was given back";
    EXPECT_EQ(hwmDestroyQuery_v7q(server, &q), 0u);
    // The first block still has that one item free: no new block is needed.
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    HWM_QUERY_V7Q* next = make(HWM_QUERY_EVENT);
    EXPECT_EQ(next->blockIndex[0], server->querySequenceBlock);
    EXPECT_NE(next->itemIndex[0], server->querySequenceItem) << "the sequence item stays taken";
    ASSERT_EQ(flush(), 0u);
}

TEST_F(HwmQueryTest, BadQueriesAreRefused) {
    HWM_QUERY_V7Q q{};
    EXPECT_EQ(hwmCreateQuery_v7q(server, &q, HWM_QUERY_TYPE_COUNT, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmCreateQuery_v7q(server, &q, -1, 0), CORE_ERR_REFUSED);
    q.type = 99;
    EXPECT_EQ(hwmBeginQuery_v7q(server, &q), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmQueryGetData_v7q(server, &q), 1u);
    EXPECT_EQ(hwmSetPredicate_v7q(server, &q, 1), CORE_ERR_FAILED);
}

TEST_F(HwmQueryTest, EndCommandCanReturnAResultFenceValue) {
    HWM_QUERY_V7Q* q = make(HWM_QUERY_VERTICES_SUBMITTED);
    MM_ALLOCATION_V7Q* item = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], q->blockIndex[0], q->itemIndex[0], &item, &offset);
    uint64_t sequence = 0, fence = 0;
    const Words w = ownSpaceWords([&] {
        EXPECT_EQ(hwmEndQueryCmd_v7q(server, 1, q->type, item, offset, 16, q->packet[0], &sequence, &fence, nullptr),
                  0u);
    });
    EXPECT_EQ(fence, 1u);
    EXPECT_TRUE(contains(w, {0x80000281, 1, 0x85000081}));  // the result fence, then the copy-read pair
    EXPECT_EQ(sequence, 1u);
    ASSERT_EQ(flush(), 0u);
}

}  // namespace
