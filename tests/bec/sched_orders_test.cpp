// Facts over finished scheduling graphs: the order list, reachability with
// the removal of redundant orderings, priorities, path values, the update
// after an edge is added, and the value counts of placed nodes.
#include <algorithm>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/sched/sched_passes.h"
#include "sched_fixture.h"

namespace bectest {
namespace {

using Lines = std::vector<std::string>;
using Nums = std::vector<uint32_t>;

Nums setBits(const SchedState* s, const uint32_t* set) {
    Nums out;
    for (uint32_t n = 0; n < s->nodes.count; ++n)
        if ((set[n >> 5] >> (n & 31)) & 1) out.push_back(n);
    return out;
}

// n0 feeds n1 and n2, which both feed n3.
void diamond(SchedBlock& p) {
    p.add(EU_MOV, r(100, 0), {r(110, 0)});
    p.add(EU_FMUL, r(101, 0), {r(100, 0), r(100, 0)});
    p.add(EU_FADD, r(102, 0), {r(100, 0), r(110, 1)});
    p.add(EU_FADD, r(103, 0), {r(101, 0), r(102, 0)});
}

TEST(SchedOrders, DiamondOrderReachAndPriorities) {
    SchedBlock p;
    diamond(p);
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    // Successors first: n0's out list holds its newest edge (to n2) first.
    EXPECT_EQ(p.order(), (Nums{3, 2, 1, 0}));
    EXPECT_EQ(p.state->rootSegments[0], 4u);
    EXPECT_EQ(setBits(p.state, p.node(0).reach), (Nums{0, 1, 2, 3}));
    EXPECT_EQ(setBits(p.state, p.node(0).reach2), (Nums{3}));  // through both successors
    EXPECT_EQ(setBits(p.state, p.node(1).reach), (Nums{1, 3}));
    // Longest latency-weighted path to the block's end: 7 per true edge.
    EXPECT_EQ(p.priorities(), (Nums{14, 7, 7, 0}));
    EXPECT_EQ(p.levels(), (Nums{0, 0, 0, 0}));
}

TEST(SchedOrders, RedundantOrderingEdgesAreRemoved) {
    // n2 rewrites n0's r100.x: an output edge n0 -> n2 that the path through
    // n1 already orders.
    SchedBlock p;
    p.add(EU_MOV, r(100, 0), {r(110, 0)});
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(110, 1)});
    p.add(EU_MOV, r(100, 0), {r(101, 0)});
    ASSERT_EQ(p.graph(), SCM_OK);
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7", "0->2 output/0 lat 0 d 0", "1->2 true/0 lat 7 d 7"}));
    ASSERT_EQ(p.analyse(), SCM_OK);
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7", "1->2 true/0 lat 7 d 7"}));
    EXPECT_EQ(p.node(2).predCount, 1);

    // A true edge in the same position stays.
    SchedBlock q;
    q.add(EU_MOV, r(100, 0), {r(110, 0)});
    q.add(EU_FADD, r(101, 0), {r(100, 0), r(110, 1)});
    q.add(EU_FADD, r(102, 0), {r(101, 0), r(100, 0)});
    ASSERT_EQ(q.graph(), SCM_OK);
    ASSERT_EQ(q.analyse(), SCM_OK);
    EXPECT_EQ(q.edges(), (Lines{"0->1 true/0 lat 7 d 7", "0->2 true/0 lat 7 d 7", "1->2 true/0 lat 7 d 7"}));
}

TEST(SchedOrders, LongLatencyPriority) {
    SchedBlock p;
    p.add(EU_LDU, r(101, 0), {r(100, 0), r(100, 1)});
    p.add(EU_FADD, r(102, 0), {r(101, 0), r(101, 0)});
    IrInstr* lone = p.add(EU_LDU, r(103, 0), {r(100, 2), r(100, 3)});  // no successors
    lone->unitGroup = 3;  // another resource slot: not ordered after the first load
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    // The load's result needs no issue latency (0 distance); its node gets
    // 300 above its successor's path; a load without successors gets 0.
    EXPECT_EQ(p.priorities(), (Nums{300, 0, 0}));
    // Path values: the long path of the load's successor, whose end is not
    // long-latency; the lone load ends in one.
    EXPECT_EQ(p.node(0).pathDepth, 1u);
    EXPECT_EQ(p.node(2).pathDepth, 1u);
    EXPECT_TRUE(p.node(2).nodeFlags & SCHED_LONG_PATH_ENDS_LONG);
    EXPECT_EQ(p.node(2).latestStart, -1);
}

TEST(SchedOrders, EdgeAcrossRootSegmentsRebuildsTheOrder) {
    // Two chains, one root each: n0 -> n1 and n2 -> n3.
    SchedBlock p;
    p.add(EU_MOV, r(100, 0), {r(110, 0)});
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 0)});
    p.add(EU_MOV, r(102, 0), {r(110, 1)});
    p.add(EU_FADD, r(103, 0), {r(102, 0), r(102, 0)});
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    EXPECT_EQ(p.order(), (Nums{1, 0, 3, 2}));
    uint32_t result = 0;
    const SchedPendingEdge e{1, 0, 3, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER};
    ASSERT_EQ(schedInsertEdge(p.state, 1, 3, e, 0, 1, &result), SCM_OK);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(p.order(), (Nums{3, 1, 0, 2}));
    EXPECT_EQ(p.state->rootSegments[0], 3u);
    EXPECT_EQ(p.state->rootSegments[1], 1u);
    EXPECT_TRUE(schedReaches(p.state, 0, 3));
    EXPECT_EQ(p.node(3).predCount, 2);
    // Already ordered: nothing is added.
    ASSERT_EQ(schedInsertEdge(p.state, 0, 3, e, 0, 1, &result), SCM_OK);
    EXPECT_EQ(result, 0u);
}

TEST(SchedOrders, EdgeInsideOneSegment) {
    // n0 feeds n1 and n2, which are independent.
    auto build = [](SchedBlock& p) {
        p.add(EU_MOV, r(100, 0), {r(110, 0)});
        p.add(EU_FMUL, r(101, 0), {r(100, 0), r(100, 0)});
        p.add(EU_FADD, r(102, 0), {r(100, 0), r(110, 1)});
        return p.graph() == SCM_OK && p.analyse() == SCM_OK;
    };
    uint32_t result = 0;
    {
        SchedBlock p;
        ASSERT_TRUE(build(p));
        EXPECT_EQ(p.order(), (Nums{2, 1, 0}));
        // n1 -> n2 keeps the order valid (n1 already comes after n2).
        ASSERT_EQ(schedInsertEdge(p.state, 1, 2, {1, 0, 2, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER}, 0, 1, &result),
                  SCM_OK);
        EXPECT_EQ(p.order(), (Nums{2, 1, 0}));
    }
    {
        SchedBlock p;
        ASSERT_TRUE(build(p));
        // n2 -> n1 does not: the segment is walked again.
        ASSERT_EQ(schedInsertEdge(p.state, 2, 1, {2, 0, 1, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER}, 0, 1, &result),
                  SCM_OK);
        EXPECT_EQ(p.order(), (Nums{1, 2, 0}));
        EXPECT_EQ(setBits(p.state, p.node(0).reach), (Nums{0, 1, 2}));
        EXPECT_EQ(setBits(p.state, p.node(2).reach), (Nums{1, 2}));
    }
}

TEST(SchedOrders, SampLdPriorityWhenOnlySamplersCount) {
    SchedBlock p;
    p.add(EU_SAMP_LD, r(101, 0), {r(100, 0), r(100, 1), r(100, 2)});  // n0
    p.add(EU_FADD, r(102, 0), {r(101, 0), r(101, 0)});                // n1
    p.add(EU_MOV, r(103, 0), {r(110, 0)});                            // n2 -> n3
    p.add(EU_FADD, r(104, 0), {r(103, 0), r(103, 0)});                // n3
    ASSERT_EQ(p.prepare(), SCM_OK);
    p.state->facts.samplerLatencyOnly = 1;
    ASSERT_EQ(schedBuildBlockGraph(&p.fn(), p.block(), p.state), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    EXPECT_EQ(p.priorities(), (Nums{300, 0, 7, 0}));
    uint32_t result = 0;
    ASSERT_EQ(schedInsertEdge(p.state, 1, 2, {1, 0, 2, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER}, 0, 1, &result),
              SCM_OK);
    // Recomputed after the insertion: n1 takes n2's path, the SAMP_LD 11 above.
    EXPECT_EQ(p.priorities(), (Nums{7 + 11, 7, 7, 0}));
}

TEST(SchedOrders, LevelsRiseAfterAnEdgeFromALoad) {
    SchedBlock p;
    p.add(EU_LDU, r(101, 0), {r(100, 0), r(100, 1)});   // n0, level 1
    p.add(EU_FADD, r(102, 0), {r(110, 0), r(110, 1)});  // n1, level 0
    p.add(EU_FMUL, r(103, 0), {r(102, 0), r(102, 0)});  // n2 after n1
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    EXPECT_EQ(p.levels(), (Nums{1, 0, 0}));
    // An ordering from the load to n1, whose instruction waits for it,
    // raises n1 to the load's level and pushes it on to n2.
    p.instrs[1]->branchMark |= IR_CHECK;
    schedNodeLevel(p.state, 1, 0, 1, nullptr);
    uint32_t result = 0;
    ASSERT_EQ(schedInsertEdge(p.state, 0, 1, {0, 0, 1, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER}, 0, 1, &result),
              SCM_OK);
    EXPECT_EQ(p.levels(), (Nums{1, 1, 1}));
    EXPECT_EQ(p.state->maxLevel, 1u);
}

// Wait points at the block's start that wait for results from before the
// block are gathered under one scratch record, the outstanding chain; the
// first of them placed lets the others go.
TEST(SchedOrders, BlockEntryWaitsGatherUnderTheWaitListHead) {
    SchedBlock p;
    IrInstr* a = p.add(EU_FADD, r(102, 0), {r(110, 0), r(110, 1)});  // n0, waits
    p.add(EU_FMUL, r(103, 0), {r(111, 0), r(111, 1)});               // n1
    IrInstr* c = p.add(EU_FADD, r(104, 0), {r(112, 0), r(112, 1)});  // n2, waits
    IrInstr* d = p.add(EU_FADD, r(105, 0), {r(113, 0), r(113, 1)});  // n3, a wait point not listed
    for (IrInstr* i : {a, c, d}) i->branchMark |= IR_CHECK;
    a->listFlags |= IR_WAIT_LISTED;
    c->listFlags |= IR_WAIT_LISTED;
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    ASSERT_EQ(schedInitLevelCounters(&p.fn(), p.block(), p.state, 0), SCM_OK);
    const IrInstr* head = p.state->waitListHead;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(p.state->outstanding, head);
    ASSERT_EQ(head->sched.waitConsumerCount, 2u);
    EXPECT_EQ(head->sched.waitConsumers[0].node, 0u);
    EXPECT_EQ(head->sched.waitConsumers[1].node, 2u);
    EXPECT_EQ(a->sched.waitProducerCount, 1u);
    EXPECT_EQ(c->sched.waitProducerCount, 1u);
    EXPECT_EQ(d->sched.waitProducerCount, 0u);
}

TEST(SchedPressure, CountsPeakAndFall) {
    // Two values start, one instruction ends both and starts a third, the
    // last ends it.
    SchedBlock p;
    IrInstr* a = p.add(EU_MOV, r(100, 0), {r(110, 0)});
    IrInstr* b = p.add(EU_MOV, r(101, 0), {r(110, 1)});
    IrInstr* c = p.add(EU_FADD, r(102, 0), {r(100, 0), r(101, 0)});
    IrInstr* d = p.add(EU_FMUL, r(103, 0), {r(102, 0), r(110, 2)});
    ASSERT_EQ(p.graph(), SCM_OK);
    a->sched.countedDefMask = b->sched.countedDefMask = c->sched.countedDefMask = 1;
    c->sched.lastUseMask[0] = 0x3;  // sources 0 and 1
    d->sched.lastUseMask[0] = 0x1;
    ASSERT_EQ(schedComputeChanges(&p.fn(), p.block(), p.state, 1), SCM_OK);
    EXPECT_EQ(c->sched.regChange, -1);
    EXPECT_EQ(p.node(0).changeSum, 1);
    EXPECT_EQ(p.state->growLists[0], 0u);
    EXPECT_EQ(p.state->shrinkLists[2], 2u);
    EXPECT_EQ(p.state->pendingShrinkLists[3], 3u);
    Nums after;
    for (uint32_t n = 0; n < 4; ++n) {
        p.state->cycle = n;
        schedAccountPressure(p.state, n, 0);
        p.node(n).state |= SCHED_NODE_PLACED;
        ASSERT_EQ(schedUpdateUseCounts(&p.fn(), p.block(), p.state, n, 0), SCM_OK);
        after.push_back(uint32_t(p.instrs[n]->sched.pressureAfter));
        if (n == 1) {
            // Both placed values wait for their last uses.
            EXPECT_EQ(p.state->placedGrowLists[0], 0u);
            EXPECT_EQ(p.state->placedGrowLists[1], 1u);
        }
    }
    EXPECT_EQ(after, (Nums{1, 2, 1, 0}));
    EXPECT_EQ(p.state->pressurePeak, 2);
    EXPECT_EQ(d->sched.pressurePeak, 2);
    EXPECT_EQ(a->sched.useCount, 1);
    // Every value ended: no placed node still holds one.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(p.state->placedGrowLists[k], SCHED_NONE) << k;
    EXPECT_EQ(p.state->pendingShrinkLists[2], SCHED_NONE);
    // Taking the last two nodes back: the shrinking nodes wait again, and
    // n0's and n1's values are held again.
    ASSERT_EQ(schedUpdateUseCounts(&p.fn(), p.block(), p.state, 3, 1), SCM_OK);
    ASSERT_EQ(schedUpdateUseCounts(&p.fn(), p.block(), p.state, 2, 1), SCM_OK);
    EXPECT_EQ(p.state->pendingShrinkLists[3], 3u);
    EXPECT_EQ(p.state->pendingShrinkLists[2], 2u);
    EXPECT_EQ(p.state->placedGrowLists[0], 0u);
    EXPECT_EQ(p.state->placedGrowLists[1], 1u);
    EXPECT_EQ(a->sched.useCount, 0);
    EXPECT_EQ(p.node(0).heldValueCount, 1);
}

// n0 writes two components as one value group (a fixed register); n1 reads
// both for the last time and writes a group of its own.
struct FixedPair : SchedBlock {
    IrInstr* a;
    IrInstr* b;
    int32_t ga = -1, gb = -1;
    FixedPair() {
        a = add(EU_FADD, r(100, 0), {r(110, 0), r(110, 1)});
        b = add(EU_FADD, r(101, 0), {r(100, 0), r(110, 2)});
        for (IrInstr* i : {a, b}) {
            i->repeat = 1;
            i->dstFlags = 1 << 3;  // two components written
        }
        b->src[0].elemFlags = 1 << 2;  // two components read
    }
    bool ready(uint32_t limit) {
        if (graph() != SCM_OK) return false;
        for (uint32_t d = 0; d < dfDefCount(ds.get()); ++d) {
            const DfDefinition* e = dfDef(ds.get(), d);
            if (!(e->kind & DF_KIND_GROUPED)) continue;
            (e->instr == a ? ga : gb) = e->group;
        }
        b->sched.lastUseMask[0] = b->sched.lastUseMask[1] = 0x1;
        b->sched.countedDefMask = 0x3;
        state->fixedRegLimit = limit;
        if (schedInitLiveRegisters(state) != SCM_OK) return false;
        state->liveRegs[ga] = 0x3;
        return ga >= 0 && gb >= 0 && ga != gb;
    }
};

TEST(SchedPressure, FixedRegisterEffect) {
    FixedPair p;
    ASSERT_TRUE(p.ready(2));
    ASSERT_LT(uint32_t(p.ga), 2u);
    ASSERT_LT(uint32_t(p.gb), 2u);
    int32_t dst = -1;
    int32_t src[6] = {-1, -1, -1, -1, -1, -1};
    // Frees one register and occupies another: no change. Query mode
    // leaves the live state as it was.
    EXPECT_EQ(schedRegisterChange(p.state, 1, 0, 0, 1, 1, &dst, src), 0);
    EXPECT_EQ(dst, p.gb);
    EXPECT_EQ(src[0], p.ga);
    EXPECT_EQ(p.state->liveRegs[p.ga], 0x3);
    EXPECT_EQ(p.state->liveRegs[p.gb], 0);
    EXPECT_EQ(p.state->regOwner[p.gb].node, SCHED_NONE);
    // Committed, the registers change hands.
    dst = -1;
    std::fill(src, src + 6, -1);
    EXPECT_EQ(schedRegisterChange(p.state, 1, 0, 0, 0, 1, &dst, src), 0);
    EXPECT_EQ(p.state->liveRegs[p.ga], 0);
    EXPECT_EQ(p.state->liveRegs[p.gb], 0x3);
    EXPECT_EQ(p.state->regOwner[p.gb].node, 1u);
    EXPECT_EQ(p.b->sched.fixedDst, p.gb);
    // Undone, they change back.
    dst = -1;
    std::fill(src, src + 6, -1);
    schedRegisterChange(p.state, 1, 0, 1, 0, 1, &dst, src);
    EXPECT_EQ(p.state->liveRegs[p.ga], 0x3);
    EXPECT_EQ(p.state->liveRegs[p.gb], 0);
    EXPECT_EQ(p.b->sched.fixedDst, -1);
}

TEST(SchedPressure, FixedRegisterPastTheBlockLimit) {
    // The live state covers the registers the block's value sets name; a
    // register above them is counted but never written past the state.
    FixedPair p;
    ASSERT_TRUE(p.ready(1));
    ASSERT_EQ(p.ga, 0);
    int32_t dst = -1;
    int32_t src[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(schedRegisterChange(p.state, 1, 0, 0, 0, 1, &dst, src), 0);
    EXPECT_EQ(p.state->liveRegs[0], 0);
}

TEST(SchedPressure, LastUsesAreOrderedLast) {
    SchedBlock p;
    p.add(EU_MOV, r(100, 0), {r(110, 0)});
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(110, 1)});  // n1: r100.x, no successors
    p.add(EU_FMUL, r(102, 0), {r(110, 2), r(110, 3)});
    p.add(EU_FADD, r(103, 0), {r(100, 0), r(102, 0)});  // n3: r100.x again
    p.add(EU_MOV, r(0xC7000 / 4, 0), {r(103, 0)});      // output write
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(dfComputeLiveSets(p.ds.get()), SCM_OK);
    ASSERT_EQ(p.analyse(), SCM_OK);
    ASSERT_EQ(schedOrderFixedRegisterLiveOuts(&p.fn(), p.block(), p.state), SCM_OK);
    // r100.x's uses are at the same level; the one of lower priority (n1)
    // is its latest use, and the other use is ordered before it.
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7", "0->3 true/0 lat 7 d 7", "2->3 true/0 lat 7 d 7",
                                "3->1 order/4 lat 0 d 0", "3->4 true/0 lat 7 d 7"}));
    // The last uses carry the source position that ends each value.
    EXPECT_EQ(p.instrs[1]->sched.lastUseMask[0], 0x1);  // r100.x
    EXPECT_EQ(p.instrs[3]->sched.lastUseMask[0], 0x2);  // r102.x
    EXPECT_EQ(p.instrs[4]->sched.lastUseMask[0], 0x1);  // r103.x
    // No value holds a fixed register: nothing asks for a second build.
    EXPECT_EQ(p.state->fixedRegLimit, 0u);
    EXPECT_EQ(p.state->rebuildRequested, 0);
}

}  // namespace
}  // namespace bectest
