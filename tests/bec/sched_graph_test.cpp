// The scheduling dependence graph of hand-built blocks: every edge the
// rules give with its kind, class, latency and distance, the nodes of issue
// groups, ready levels, and the facts computed over the finished graph.
#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "df_text.h"
#include "sched_fixture.h"

namespace bectest {
namespace {

using Lines = std::vector<std::string>;

TEST(SchedGraph, RegisterDependencesWithLatencies) {
    SchedBlock p;
    p.add(EU_MOV, r(100, 0), {r(110, 0)});              // n0
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 0)});  // n1 reads n0's r100.x
    p.add(EU_FMUL, r(102, 0), {r(101, 0), r(101, 0)});  // n2 reads n1's r101.x
    p.add(EU_FADD, r(100, 0), {r(103, 0), r(103, 1)});  // n3 rewrites r100.x that n1 read
    p.add(EU_FADD, r(101, 0), {r(102, 0), r(103, 0)});  // n4 reads n2, rewrites r101.x that n2 read
    p.add(EU_FMUL, r(105, 0), {r(104, 0), r(104, 1)});  // n5 independent
    ASSERT_EQ(p.graph(), SCM_OK);
    EXPECT_EQ(p.state->nodes.count, 6u);
    EXPECT_EQ(p.edges(), (Lines{
                             "0->1 true/0 lat 7 d 7",    // read after write
                             "0->3 output/0 lat 0 d 0",  // write after write
                             "1->2 true/0 lat 7 d 7",    //
                             "1->3 anti/0 lat 0 d 0",    // write after read
                             "1->4 output/0 lat 0 d 0",  //
                             "2->4 true/0 lat 7 d 7",    // n2's read of r101.x (anti) merges into this edge
                         }));
    // Only the nodes without dependences are roots.
    EXPECT_EQ(std::vector<uint32_t>(p.state->roots, p.state->roots + p.state->rootCount),
              (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(p.node(4).predCount, 2);
}

// One block per case: the instructions (by builder) and every edge the rules
// give. Registers r100 and up are temporaries; loads and stores share the
// resource slot the builder leaves (15) unless a case sets another.
struct RuleCase {
    const char* name;
    void (*build)(SchedBlock& p);
    Lines edges;
};

const RuleCase kRuleCases[] = {
    {"GM_LD after two GM_STs: one memory edge from each store",
     [](SchedBlock& p) {
         p.add(EU_GM_ST, 0, {r(100, 0), r(101, 0)});
         p.add(EU_GM_ST, 0, {r(100, 1), r(101, 1)});
         p.add(EU_GM_LD, r(102, 0), {r(100, 2)});
     },
     {"0->1 output/4 lat 0 d 0", "0->2 true/5 lat 0 d 0", "1->2 true/5 lat 0 d 0"}},
    {"other clients: LDU after STU of another resource slot: no memory edge",
     [](SchedBlock& p) {
         p.ctx.clientKind = SCM_CLIENT_DEFAULTS;
         IrInstr* st = p.add(EU_STU, r(101, 0), {r(100, 0), r(100, 1)});
         IrInstr* ld = p.add(EU_LDU, r(102, 0), {r(100, 2), r(100, 3)});
         st->unitGroup = 3;
         ld->unitGroup = 4;
     },
     {}},
    {"GL: LDT after STT of another slot: memory edge (two image variables may name one image)",
     [](SchedBlock& p) {
         p.ctx.clientKind = SCM_CLIENT_GL;
         IrInstr* st = p.add(EU_STT, r(101, 0), {r(100, 0), r(100, 1)});
         IrInstr* ld = p.add(EU_LDT, r(102, 0), {r(100, 2), r(100, 3)});
         st->unitGroup = 3;
         ld->unitGroup = 4;
     },
     {"0->1 true/5 lat 0 d 0"}},
    {"GL: STU after LDU and REDUT of other slots keeps its place; loads of two slots stay free",
     [](SchedBlock& p) {
         p.ctx.clientKind = SCM_CLIENT_GL;
         IrInstr* ld = p.add(EU_LDU, r(102, 0), {r(100, 2), r(100, 3)});
         IrInstr* red = p.add(EU_REDUT, r(103, 0), {r(100, 0), r(100, 1)});
         IrInstr* st = p.add(EU_STU, r(101, 0), {r(100, 0), r(100, 1)});
         IrInstr* other = p.add(EU_LDT, r(104, 0), {r(100, 2), r(100, 3)});
         ld->unitGroup = 1;
         red->unitGroup = 2;
         st->unitGroup = 5;
         other->unitGroup = 6;
     },
     {"0->1 output/4 lat 0 d 0", "0->2 output/4 lat 0 d 0", "1->2 output/4 lat 0 d 0", "1->3 output/4 lat 0 d 0",
      "2->3 true/5 lat 0 d 0"}},
    {"LDU after STU of the same slot: memory edge",
     [](SchedBlock& p) {
         p.add(EU_STU, r(101, 0), {r(100, 0), r(100, 1)});
         p.add(EU_LDU, r(102, 0), {r(100, 2), r(100, 3)});
     },
     {"0->1 true/5 lat 0 d 0"}},
    {"PM_RD and PM_WR addressed by different registers stay unordered",
     [](SchedBlock& p) {
         IrInstr* w = p.add(EU_PM_WR, r(101, 0), {r(100, 0)});
         IrInstr* rd = p.add(EU_PM_RD, r(102, 0), {r(100, 1)});
         w->src[0].opType = rd->src[0].opType = 60;
         w->unitGroup = 1;  // other slots: the ordering by slot does not hold them either
         rd->unitGroup = 2;
         w->src[1].reg = r(103, 0);
         rd->src[1].reg = r(104, 0);
     },
     {}},
    {"SYNC is ordered after everything before it, and everything after it after the SYNC",
     [](SchedBlock& p) {
         p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
         p.add(EU_SYNC, 0);
         p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
     },
     {"0->1 output/4 lat 0 d 0", "1->2 output/4 lat 0 d 0"}},
    {"a final branch depends on every node",
     [](SchedBlock& p) {
         p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
         p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
         p.add(EU_B, 0);
     },
     {"0->2 output/4 lat 0 d 0", "1->2 output/4 lat 0 d 0"}},
    {"two transcendentals share the unit",
     [](SchedBlock& p) {
         p.add(EU_RCP, r(101, 0), {r(100, 0)});
         p.add(EU_RSQ, r(102, 0), {r(100, 1)});
     },
     {"0->1 resource/3 lat 0 d 0"}},
    {"a tagged multiply follows the earlier reciprocals of its tag and kind 3, none other",
     [](SchedBlock& p) {
         IrInstr* a = p.add(EU_RCP, r(101, 0), {r(100, 0)});
         IrInstr* b = p.add(EU_FADD, r(102, 0), {r(100, 1), r(100, 2)});
         IrInstr* c = p.add(EU_FADD, r(103, 0), {r(100, 1), r(100, 3)});
         IrInstr* m = p.add(EU_FMUL, r(104, 0), {r(100, 2), r(100, 3)});
         IrInstr* n = p.add(EU_FMUL, r(105, 0), {r(100, 0), r(100, 3)});
         a->rcpTag = m->rcpTag = 7;
         a->rcpTagKind = 3;
         b->rcpTag = 7;  // not a reciprocal
         b->rcpTagKind = 3;
         (void)c;
         n->rcpTag = 8;  // another tag
     },
     {"0->3 resource/3 lat 0 d 0"}},
    {"a load result read by the next instruction has latency 0",
     [](SchedBlock& p) {
         p.add(EU_GM_LD, r(101, 0), {r(100, 0)});
         p.add(EU_FADD, r(102, 0), {r(101, 0), r(101, 0)});
     },
     {"0->1 true/0 lat 0 d 0"}},
    {"a PM_RD after a PM_RD that produces its address has latency 0",
     [](SchedBlock& p) {
         p.add(EU_PM_RD, r(101, 0), {r(100, 0)});
         p.add(EU_PM_RD, r(102, 0), {r(101, 0)});
     },
     {"0->1 true/0 lat 0 d 0"}},
    {"two samplers without register dependences stay unordered",
     [](SchedBlock& p) {
         p.add(EU_SAMP, r(101, 0), {r(100, 0), r(100, 1), r(100, 2)});
         p.add(EU_SAMP, r(102, 0), {r(100, 3), r(103, 1), r(103, 2)});
     },
     {}},
};

TEST(SchedGraph, DependenceRules) {
    for (const RuleCase& c : kRuleCases) {
        SchedBlock p;
        c.build(p);
        ASSERT_EQ(p.graph(), SCM_OK) << c.name;
        EXPECT_EQ(p.edges(), c.edges) << c.name;
    }
}

TEST(SchedGraph, TrueDependenceLatencies) {
    SchedBlock p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* j = p.add(EU_JUMP, 0);
    IrInstr* ld = p.add(EU_LDU, r(102, 0), {r(100, 2), r(100, 3)});
    IrInstr* st = p.add(EU_STU, r(103, 0), {r(100, 2), r(100, 3)});
    IrInstr* m = p.add(EU_FMUL, r(104, 0), {r(101, 0), r(101, 0)});
    const ScmDataStruct* ds = p.ds.get();
    EXPECT_EQ(schedEdgeLatency(ds, a, j, SCHED_EDGE_TRUE), 0u);   // consumer JUMP
    EXPECT_EQ(schedEdgeLatency(ds, ld, m, SCHED_EDGE_TRUE), 0u);  // producer a load
    EXPECT_EQ(schedEdgeLatency(ds, st, m, SCHED_EDGE_TRUE), 0u);  // producer a store
    EXPECT_EQ(schedEdgeLatency(ds, a, m, SCHED_EDGE_TRUE), 7u);
    EXPECT_EQ(schedEdgeLatency(ds, a, m, SCHED_EDGE_OUTPUT), 0u);  // only true dependences wait
    SchedBlock::pair(a, m);
    EXPECT_EQ(schedEdgeLatency(ds, a, m, SCHED_EDGE_TRUE), 0u);  // forwarded inside the group
}

TEST(SchedGraph, IssueGroupsFormNodes) {
    // Three paired instructions are one node; the fourth opens the next.
    SchedBlock p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
    IrInstr* c = p.add(EU_MOV, r(103, 0), {r(100, 0)});
    p.add(EU_FADD, r(104, 0), {r(101, 0), r(103, 0)});
    SchedBlock::pair(a, b);
    SchedBlock::pair(b, c);
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.state->nodes.count, 2u);
    EXPECT_EQ(p.node(0).instrCount, 3);
    EXPECT_EQ(c->sched.schedNode, 0);
    EXPECT_EQ(c->sched.schedSlot, 2);
    EXPECT_GE(p.node(0).groupLink, 0);
    // Both reads of the last node merge into one edge; the larger distance
    // (from slot 2: 7 + 2 + 1 - 3) stays, and both records are logged.
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7"}));
    EXPECT_EQ(p.state->edgeLog.count, 2u);
}

TEST(SchedGraph, GroupChainLongerThanANodeIsCut) {
    // A partner chain of four paired instructions would overflow a node's
    // three instruction slots: the node closes at three.
    SchedBlock p;
    IrInstr* i[4];
    for (uint32_t k = 0; k < 4; ++k) i[k] = p.add(EU_FADD, r(101 + k, 0), {r(100, 0), r(100, 1)});
    for (uint32_t k = 0; k < 3; ++k) SchedBlock::pair(i[k], i[k + 1]);
    ASSERT_EQ(p.graph(), SCM_OK);
    ASSERT_EQ(p.state->nodes.count, 2u);
    EXPECT_EQ(p.node(0).instrCount, 3);
    EXPECT_EQ(p.node(1).instrCount, 1);
}

TEST(SchedGraph, OneInstructionBlock) {
    SchedBlock p;
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    ASSERT_EQ(p.graph(), SCM_OK);
    EXPECT_EQ(p.state->nodes.count, 1u);
    EXPECT_EQ(p.state->rootCount, 1u);
    EXPECT_EQ(p.state->maxLevel, 0u);
}

TEST(SchedGraph, ReadyLevelsAfterALoad) {
    for (bool wait : {false, true}) {
        SchedBlock p;
        p.add(EU_LDU, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* use = p.add(EU_FADD, r(102, 0), {r(101, 0), r(101, 0)});
        ASSERT_EQ(p.prepare(), SCM_OK);
        // The data flow marks every reader of a load result to wait.
        EXPECT_TRUE(use->branchMark & IR_CHECK);
        if (!wait) use->branchMark &= uint8_t(~IR_CHECK);
        ASSERT_EQ(schedBuildBlockGraph(&p.fn(), p.block(), p.state), SCM_OK);
        // The load gets its ready level plus 1; its node's level counts it.
        EXPECT_EQ(p.instrs[0]->sched.schedLevel, 1u);
        EXPECT_EQ(p.node(0).level, 1u);
        // A consumer that waits for the result starts at the load's level,
        // one that does not at the level before it.
        EXPECT_EQ(use->sched.schedLevel, wait ? 1u : 0u) << wait;
    }
}

TEST(SchedGraph, StrengthenedEdgeKeepsTheLargerDistance) {
    // Node 1 is a pair: its first member overwrites what node 0 read (anti,
    // distance 0), its second reads node 0's result (true): the edge made by
    // the first record is strengthened by the second.
    SchedBlock p;
    p.add(EU_MOV, r(100, 0), {r(110, 0)});
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 0)});
    IrInstr* a = p.add(EU_MOV, r(100, 0), {r(110, 1)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(101, 0)});
    SchedBlock::pair(a, b);
    ASSERT_EQ(p.graph(), SCM_OK);
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7", "0->2 output/0 lat 0 d 0", "1->2 true/0 lat 7 d 6"}));
}

TEST(SchedGraph, GroupCutByTheBlockEndStillCloses) {
    // The block's last instruction still claims a partner: its node closes
    // with the block instead of being left open and lost.
    SchedBlock p;
    p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* last = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 1)});
    IrInstr outside{};
    last->groupFlags |= IR_GROUP_PAIRED;
    ASSERT_EQ(p.prepare(), SCM_OK);
    last->partner = &outside;
    ASSERT_EQ(schedBuildBlockGraph(&p.fn(), p.block(), p.state), SCM_OK);
    ASSERT_EQ(p.state->nodes.count, 2u);
    EXPECT_FALSE(p.node(1).state & SCHED_NODE_OPEN);
    EXPECT_EQ(p.edges(), (Lines{"0->1 true/0 lat 7 d 7"}));
}

TEST(SchedGraph, EmitsFollowOutputWritesOfTheDeclaredSlots) {
    // Output writes of slots 0 and 1; the slot range of a program that
    // declares slots to the top of the 32-bit range stops at the output
    // registers rather than wrapping.
    for (uint32_t last : {1u, 0xFFFFFFFFu}) {
        SchedBlock p;
        p.add(EU_MOV, r(0xC7000 / 4, 0), {r(110, 0)});
        p.add(EU_MOV, r(0xC7004 / 4, 0), {r(110, 1)});
        p.add(EU_FADD, r(101, 0), {r(110, 2), r(110, 3)});
        p.add(EU_EMIT, 0);
        p.prog().outputRangeFirst = 0;
        p.prog().outputRangeLast = last;
        ASSERT_EQ(p.graph(), SCM_OK);
        EXPECT_EQ(p.edges(), (Lines{"0->3 true/0 lat 7 d 7", "1->3 true/0 lat 7 d 7"})) << last;
    }
    // A write through an index may reach any declared slot: it follows a
    // direct write of slot 1, and the same range stops at the output
    // registers.
    for (uint32_t last : {1u, 0xFFFFFFFFu}) {
        SchedBlock p;
        p.add(EU_MOV, r(0xC7004 / 4, 0), {r(110, 1)});
        IrInstr* indexed = p.add(EU_MOV, 0, {r(110, 0)});
        indexed->dstType = IR_REG_GENERAL_INDEXED;
        p.prog().outputRangeFirst = 0;
        p.prog().outputRangeLast = last;
        ASSERT_EQ(p.graph(), SCM_OK);
        EXPECT_EQ(p.edges(), (Lines{"0->1 output/0 lat 0 d 0"})) << last;
    }
}

}  // namespace
}  // namespace bectest
