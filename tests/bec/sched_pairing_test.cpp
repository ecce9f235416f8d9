// Issue groups and pairing: the rule matcher over ordered combinations,
// the rule and class checks, the orders a pairing may try, and whole trial
// pairings and commits over hand-built blocks.
#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "sched_fixture.h"

namespace bectest {
namespace {

// An instruction on registers of its own: a new destination, and sources
// no other instruction writes.
IrInstr instr(uint32_t op, uint32_t dstType = IR_REG_GENERAL) {
    static uint32_t next = 300;
    IrInstr i{};
    i.opcode = op;
    i.dstType = dstType;
    i.dstReg = r(next++, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        i.src[k].opType = IR_REG_GENERAL;
        i.src[k].reg = r(200 + k, 0);
    }
    i.sched.schedNode = i.sched.groupIndex = -1;
    return i;
}

struct MatchCase {
    const char* name;
    uint32_t ops[3];
    uint8_t classes[3];
    uint32_t count;
    uint32_t forwarding, sfwdd;
    uint32_t firstDst;  // operand kind of A's destination
    uint32_t rule;
};

const MatchCase kMatchCases[] = {
    {"two plain ALU instructions", {EU_FADD, EU_FMUL}, {2, 3}, 2, 0, 0, 0, 1},
    {"SFWDD 2 -> 3", {EU_FADD, EU_FMUL}, {2, 3}, 2, 1, 1, 18, 8},
    {"SFWDD into an ILD (class 10): no pair", {EU_FADD, EU_ILD}, {2, 10}, 2, 1, 1, 18, 0},
    {"SFWDD 3 -> 4 with a conversion consumer: no pair", {EU_FMUL, EU_FPTFX}, {3, 4}, 2, 1, 1, 18, 0},
    {"SFWDD 3 -> 4 with an integer consumer", {EU_FMUL, EU_IADD}, {3, 4}, 2, 1, 1, 18, 13},
    {"SFWDD 7 -> 8", {EU_SEL, EU_BI}, {7, 8}, 2, 1, 1, 18, 21},
    {"SFWDD 5 -> emit", {EU_FMUL, EU_EMIT}, {5, 12}, 2, 1, 1, 18, 26},
    {"SFWDD three instructions: no pair", {EU_FADD, EU_FMUL, EU_MOV}, {2, 3, 2}, 3, 1, 1, 18, 0},
    {"IFWD 2 -> 2", {EU_FADD, EU_FADD}, {2, 2}, 2, 1, 0, 0, 3},
    {"IFWD into an arithmetic consumer", {EU_FADD, EU_FMUL}, {2, 5}, 2, 1, 0, 0, 4},
    {"IFWD into a transcendental", {EU_FADD, EU_RCP}, {2, 5}, 2, 1, 0, 0, 6},
    {"IFWD from a move: no pair", {EU_MOV, EU_FADD}, {2, 2}, 2, 1, 0, 0, 0},
    {"IFWD from class 8: no pair", {EU_BI, EU_FADD}, {8, 2}, 2, 1, 0, 0, 0},
    {"plain into ILD from class 5", {EU_FMUL, EU_ILD}, {5, 10}, 2, 0, 0, 0, 32},
    {"plain into ILD from class 7", {EU_SEL, EU_ILD}, {7, 10}, 2, 0, 0, 0, 33},
    {"plain into memory", {EU_FADD, EU_SAMP}, {4, 13}, 2, 0, 0, 0, 36},
    {"plain class 9 to 12 from 7", {EU_SEL, EU_EMIT}, {7, 11}, 2, 0, 0, 0, 31},
    {"triple with a forwarded first member", {EU_FADD, EU_FMUL, EU_MOV}, {2, 4, 2}, 3, 0, 0, 18, 41},
    {"triple 3 -> 8", {EU_FCMP, EU_BI, EU_MOV}, {3, 8, 2}, 3, 0, 0, 18, 47},
    {"triple into an emit", {EU_FADD, EU_EMIT, EU_MOV}, {7, 9, 2}, 3, 0, 0, 18, 52},
    {"triple around CHECK", {EU_FADD, EU_CHECK, EU_FMOV}, {2, 15, 2}, 3, 0, 0, 0, 40},
    {"triple whose last is not a move: no pair", {EU_FADD, EU_FMUL, EU_FADD}, {2, 4, 2}, 3, 0, 0, 18, 0},
};

TEST(SchedPairing, RuleMatcher) {
    for (const MatchCase& c : kMatchCases) {
        IrInstr list[3];
        IrInstr* ptrs[3];
        for (uint32_t k = 0; k < 3; ++k) {
            list[k] = instr(c.ops[k]);
            ptrs[k] = &list[k];
        }
        list[0].dstType = c.firstDst;
        EXPECT_EQ(schedRuleMatch(ptrs, c.classes, c.count, c.forwarding, c.sfwdd), c.rule) << c.name;
    }
    // A saturating or condition-code-setting move never completes a triple.
    IrInstr a = instr(EU_FADD, IR_REG_FORWARD), b = instr(EU_FMUL), m = instr(EU_MOV);
    IrInstr* ptrs[3] = {&a, &b, &m};
    const uint8_t cls[3] = {2, 4, 2};
    m.dstResultMod = 1;
    EXPECT_EQ(schedRuleMatch(ptrs, cls, 3, 0, 0), 0u);
    m.dstResultMod = 0;
    m.groupFlags2 |= IR_SETS_CC;
    EXPECT_EQ(schedRuleMatch(ptrs, cls, 3, 0, 0), 0u);
}

TEST(SchedPairing, RuleClasses) {
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 0},  {1, 1},  {2, 1},  {3, 2},  {7, 2},  {8, 3},
                                                  {21, 3}, {22, 4}, {26, 4}, {27, 5}, {33, 5}, {34, 6},
                                                  {38, 6}, {39, 7}, {54, 7}, {55, 0}, {56, 0}};
    for (auto [id, cls] : rows) EXPECT_EQ(schedRuleClass(id), cls) << id;
}

// A trial-like group of two or three given instructions.
struct Group {
    SchedBlock p;
    IrInstr m[3];
    SchedGroup* g = nullptr;
    SchedPairCandidate c{};

    explicit Group(std::initializer_list<IrInstr> members) {
        uint32_t n = 0;
        for (const IrInstr& i : members) m[n++] = i;
        for (uint32_t k = 0; k + 1 < n; ++k) {
            m[k].groupFlags |= IR_GROUP_PAIRED;
            m[k].partner = &m[k + 1];
        }
        g = schedBuildGroup(p.ds.get(), nullptr, &m[0], nullptr, 1);
        c.reg = -1;
        c.newKind = -1;
    }
    uint32_t rule(uint8_t id) {
        c.ruleId = id;
        return schedCheckRule(p.ds.get(), g, &c);
    }
    uint32_t classCheck(uint8_t cls) {
        c.ruleClass = cls;
        return schedClassCheck(p.ds.get(), g, &c);
    }
};

TEST(SchedPairing, RuleChecks) {
    // Rule 8: a multiply consumer cannot take the forwarded result as a
    // factor; FMAD takes it as its addend.
    IrInstr a = instr(EU_FADD, IR_REG_FORWARD);
    a.dstSavedType = IR_REG_GENERAL;
    a.dstReg = r(101, 0);
    IrOperand fwd{};
    fwd.opType = IR_REG_FORWARD;
    fwd.savedType = IR_REG_GENERAL;
    fwd.reg = r(101, 0);
    IrInstr mul = instr(EU_FMUL);
    mul.src[0] = fwd;
    EXPECT_EQ(Group({a, mul}).rule(8), 0u);
    IrInstr mad = instr(EU_FMAD);
    mad.src[2] = fwd;
    EXPECT_EQ(Group({a, mad}).rule(8), 1u);
    IrInstr add = instr(EU_FADD);
    add.src[1] = fwd;
    EXPECT_EQ(Group({a, add}).rule(8), 1u);

    // Rules 32 and 33: an ILD writing a general register, and one that does not.
    IrInstr sel = instr(EU_FMUL);
    sel.src[0].opType = IR_REG_PREDICATE;
    IrInstr ild = instr(EU_ILD);
    EXPECT_EQ(Group({sel, ild}).rule(32), 1u);
    EXPECT_EQ(Group({sel, ild}).rule(33), 0u);
    ild.dstType = IR_REG_LINK;
    EXPECT_EQ(Group({sel, ild}).rule(32), 0u);

    // Rule 55 always accepts; rule 56 reads the end record, which has no
    // check. Ids the table does not hold are refused.
    Group any({instr(EU_FADD), instr(EU_FMUL)});
    EXPECT_EQ(any.rule(55), 1u);
    EXPECT_EQ(any.rule(56), 1u);
    EXPECT_EQ(any.rule(0), 0u);
    EXPECT_EQ(any.rule(57), 0u);
    EXPECT_EQ(any.rule(200), 0u);
    EXPECT_EQ(any.classCheck(0), 0u);
    EXPECT_EQ(any.classCheck(8), 0u);
}

TEST(SchedPairing, ConstantBanks) {
    SchedGroup g{};
    g.constCount = 2;
    g.consts[0] = 0x10 << 1;
    g.consts[1] = 0x110 << 1;
    EXPECT_EQ(schedConstReadConflict(&g), 1u);  // different banks of 256
    g.consts[1] = 0x20 << 1;
    EXPECT_EQ(schedConstReadConflict(&g), 0u);
    g.consts[1] |= 1;  // a relatively addressed constant
    EXPECT_EQ(schedConstReadConflict(&g), 1u);
    g.constCount = 3;
    g.consts[1] = 0x20 << 1;
    EXPECT_EQ(schedConstReadConflict(&g), 1u);
}

TEST(SchedPairing, ClassChecks) {
    // Class 2: a MOVCIMM consumer never takes an IFWD result.
    IrInstr add = instr(EU_FADD, IR_REG_INT_FORWARD);
    EXPECT_EQ(Group({add, instr(EU_MOVCIMM)}).classCheck(2), 0u);
    EXPECT_EQ(Group({add, instr(EU_FMUL)}).classCheck(2), 1u);
    // Class 6: a sample consumer with four coordinates does not fit.
    IrInstr samp = instr(EU_SAMP);
    samp.sampleFlags = 3 << 4;
    EXPECT_EQ(Group({instr(EU_FADD), samp}).classCheck(6), 1u);
    samp.sampleFlags = 4 << 4;
    EXPECT_EQ(Group({instr(EU_FADD), samp}).classCheck(6), 0u);
    // Class 1: a BFE second member never pairs.
    EXPECT_EQ(Group({instr(EU_FADD), instr(EU_FMUL)}).classCheck(1), 1u);
    EXPECT_EQ(Group({instr(EU_FADD), instr(EU_BFE)}).classCheck(1), 0u);
    // Class 7: the last member must be a conditional move.
    EXPECT_EQ(Group({instr(EU_FADD), instr(EU_MOVC)}).classCheck(7), 1u);
    EXPECT_EQ(Group({instr(EU_FADD), instr(EU_MOV)}).classCheck(7), 0u);
}

TEST(SchedPairing, GroupCounts) {
    SchedBlock p;
    p.ds->constBudget = 0x200;
    IrInstr a = instr(EU_FMAD);
    a.src[1].opType = IR_REG_CONST;
    a.src[1].reg = 0x10;
    a.src[2].opType = IR_REG_CONST;
    a.src[2].reg = 0x300;  // past the constant-register limit: a general read
    a.pred[IR_RESOLVED_PRED] = IrPredSlot{r(2048, 0), 1, 1, 0};
    IrInstr b = instr(EU_FMAC);
    b.dstType = IR_REG_PREDICATE;
    a.groupFlags |= IR_GROUP_PAIRED;
    a.partner = &b;
    SchedGroup* g = schedBuildGroup(p.ds.get(), nullptr, &a, nullptr, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->instrCount, 2);
    EXPECT_EQ(g->slotCount, 2u);
    EXPECT_EQ(g->genReads, 2u + 2u);  // a's source 0 and far constant; b's two sources
    EXPECT_EQ(g->constCount, 1u);
    EXPECT_EQ(g->consts[0], 0x10u << 1);
    EXPECT_EQ(g->genWrites, 1u);
    EXPECT_EQ(g->predWrites, 1u);
    EXPECT_EQ(g->slots[0].guardReg, int32_t(r(2048, 0)));
    EXPECT_EQ(g->slots[1].span, -1);  // an accumulating member
    EXPECT_EQ(b.sched.groupIndex, int32_t(g->index));
    EXPECT_EQ(b.sched.groupSlot, 1);
    // Spans: memory operations -2, samplers their coordinates, a scalar source 0.
    IrInstr ld = instr(EU_LDU);
    EXPECT_EQ(schedComponentSpan(p.ds.get(), &ld, -1), -2);
    IrInstr s = instr(EU_SAMP);
    s.sampleFlags = 3 << 4;
    EXPECT_EQ(schedComponentSpan(p.ds.get(), &s, -1), 3);
    IrInstr rep = instr(EU_FADD);
    rep.repeat = 2;
    rep.src[1].elemFlags = IR_NO_REPEAT;
    EXPECT_EQ(schedComponentSpan(p.ds.get(), &rep, 0), 2);
    EXPECT_EQ(schedComponentSpan(p.ds.get(), &rep, 1), 0);
}

TEST(SchedPairing, Orders) {
    SchedBlock p;
    auto group = [&](std::initializer_list<IrInstr*> list) {
        IrInstr* const* v = list.begin();
        for (size_t k = 0; k + 1 < list.size(); ++k) SchedBlock::pair(v[k], v[k + 1]);
        return schedBuildGroup(p.ds.get(), nullptr, v[0], nullptr, 0);
    };
    IrInstr a = instr(EU_FADD), b = instr(EU_FMUL), mov = instr(EU_MOV), c = instr(EU_FADD), d = instr(EU_FMUL);
    SchedGroup* ga = group({&a});
    SchedGroup* gb = group({&b});
    SchedPairCandidate cand{};
    cand.reg = -1;
    // Two single instructions without forwarding: one swap, then nothing.
    EXPECT_EQ(schedNextOrder(ga, gb, &cand), 1u);
    EXPECT_EQ(cand.orderState, SCHED_ORDER_SWAP);
    IrInstr* list[3] = {&a, &b};
    EXPECT_EQ(schedApplyOrder(list, nullptr, 2, 0, &cand), 1u);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(schedNextOrder(ga, gb, &cand), 0u);
    // With forwarding no other order is tried.
    cand = SchedPairCandidate{};
    cand.reg = int32_t(r(101, 0));
    EXPECT_EQ(schedNextOrder(ga, gb, &cand), 0u);
    // A MOV before a two-member group is tried rotated.
    SchedGroup* gm = group({&mov});
    SchedGroup* gcd = group({&c, &d});
    cand = SchedPairCandidate{};
    cand.reg = -1;
    EXPECT_EQ(schedNextOrder(gm, gcd, &cand), 1u);
    EXPECT_EQ(cand.orderState, SCHED_ORDER_ROTATE);
    IrInstr* three[3] = {&mov, &c, &d};
    EXPECT_EQ(schedApplyOrder(three, nullptr, 3, 0, &cand), 1u);
    EXPECT_EQ(three[0], &c);
    EXPECT_EQ(three[2], &mov);
    // An FADD before the same group has no other order.
    cand = SchedPairCandidate{};
    cand.reg = -1;
    EXPECT_EQ(schedNextOrder(ga, gcd, &cand), 0u);
    // Four instructions together never match.
    EXPECT_EQ(schedMatchGroups(gcd, group({&b, &a}), &cand), 0u);
    // A swap is refused when one writes what the other reads.
    IrInstr w = instr(EU_FADD), rd = instr(EU_FMUL);
    w.dstReg = r(101, 0);
    rd.src[1].reg = r(101, 0);
    EXPECT_EQ(schedWritesReadBy(&w, &rd), 1u);
    EXPECT_EQ(schedWritesReadBy(&rd, &w), 0u);
    cand = SchedPairCandidate{};
    cand.orderState = SCHED_ORDER_SWAP;
    IrInstr* pairList[2] = {&w, &rd};
    EXPECT_EQ(schedApplyOrder(pairList, nullptr, 2, 0, &cand), 0u);
}

// A block of two instructions with the pairing classes the main pass would
// give, and a candidate for them.
struct PairBlock : SchedBlock {
    IrInstr* a;
    IrInstr* b;
    SchedPairCandidate cand{};
    PairBlock(IrInstr* x, IrInstr* y, uint8_t c0, uint8_t c1) : a(x), b(y) {
        a->sched.pairClass = c0;
        b->sched.pairClass = c1;
        cand.producer = a;
        cand.consumer = b;
        cand.reg = -1;
        cand.newKind = -1;
    }
};

TEST(SchedPairing, TryPairOverAGraph) {
    {
        // Independent: rule 1 (class 1) accepts.
        SchedBlock p;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
        PairBlock q(a, b, 2, 3);
        ASSERT_EQ(p.graph(), SCM_OK);
        EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), 1u);
        EXPECT_EQ(q.cand.ruleId, 1);
    }
    {
        // The consumer reads the producer's result without forwarding: the
        // true dependence keeps them apart (class 1), and a swap is refused.
        SchedBlock p;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 3)});
        PairBlock q(a, b, 2, 3);
        ASSERT_EQ(p.graph(), SCM_OK);
        EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), 0u);
    }
    {
        // Constant reads from two banks conflict.
        SchedBlock p;
        p.ds->constBudget = 0x400;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
        a->src[1].opType = b->src[1].opType = IR_REG_CONST;
        a->src[1].reg = 0x10;
        b->src[1].reg = 0x110;
        PairBlock q(a, b, 2, 3);
        ASSERT_EQ(p.graph(), SCM_OK);
        EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), 0u);
        b->src[1].reg = 0x20;
        EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), 1u);
    }
}

TEST(SchedPairing, ForwardingIntoAGuardIsRefused) {
    SchedBlock p;
    IrInstr* a = p.add(EU_FCMP, 0, {r(100, 0), r(100, 1)});
    a->dstType = IR_REG_PREDICATE;
    a->dstReg = r(2048, 0);
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
    b->pred[IR_RESOLVED_PRED] = IrPredSlot{r(2048, 0), 1, 0, 0};
    PairBlock q(a, b, 3, 5);
    q.cand.kind = IR_REG_PREDICATE;
    q.cand.reg = int32_t(r(2048, 0));
    q.cand.flags = SCHED_PAIR_VIA_SFWDD;
    ASSERT_EQ(p.graph(), SCM_OK);
    const int32_t pg = schedGroupOf(p.ds.get(), a), cg = schedGroupOf(p.ds.get(), b);
    const int32_t tg = schedNewGroupIndex(p.ds.get());
    ASSERT_GE(tg, 0);
    SchedGroup* pr = schedGroupAt(p.ds.get(), pg);
    SchedGroup* co = schedGroupAt(p.ds.get(), cg);
    ASSERT_EQ(schedMatchGroups(pr, co, &q.cand), 1u);
    q.cand.newKind = IR_REG_FORWARD;
    EXPECT_EQ(schedBuildTrialGroup(p.ds.get(), pr, co, schedGroupAt(p.ds.get(), tg), &q.cand), 0u);
}

TEST(SchedPairing, IfwdCommitKeepsOrUndoesForwarding) {
    for (uint32_t producerRepeat : {1u, 0u}) {
        SchedBlock p;
        IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
        IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(101, 0), r(100, 2)});
        a->repeat = producerRepeat;
        b->repeat = 1;
        PairBlock q(a, b, 2, 5);
        q.cand.kind = IR_REG_GENERAL;
        q.cand.reg = int32_t(r(101, 0));
        q.cand.flags = SCHED_PAIR_SOLE_USE;
        ASSERT_EQ(p.graph(), SCM_OK);
        schedForwardedSourceMask(p.ds.get(), &q.cand);
        EXPECT_EQ(q.cand.srcMask, 0x1u);
        // Spans 1 and 1 pass the IFWD class check; 0 and 1 do not.
        EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), producerRepeat == 1 ? 1u : 0u) << producerRepeat;
        q.cand.orderState = q.cand.orderApplied = 0;
        ASSERT_TRUE(schedMatchGroups(schedGroupAt(p.ds.get(), schedGroupOf(p.ds.get(), a)),
                                     schedGroupAt(p.ds.get(), schedGroupOf(p.ds.get(), b)), &q.cand));
        q.cand.newKind = IR_REG_INT_FORWARD;
        const int32_t g = schedCommitPair(p.ds.get(), &q.cand);
        ASSERT_GE(g, 0);
        EXPECT_TRUE(a->groupFlags & IR_GROUP_PAIRED);
        EXPECT_EQ(a->partner, b);
        EXPECT_EQ(b->sched.groupIndex, g);
        // Kept: the consumer reads the forwarding register; undone: its
        // sources are general registers again.
        const uint32_t want = producerRepeat == 1 ? IR_REG_INT_FORWARD : IR_REG_GENERAL;
        EXPECT_EQ(b->src[0].opType, want) << producerRepeat;
    }
}

TEST(SchedPairing, TrialRecordTakenWhileThePoolGrows) {
    // The consumer's and producer's records fill the pool's first 64; the
    // trial record grows it. The groups are found again after the growth.
    SchedBlock p;
    IrInstr* a = p.add(EU_FADD, r(101, 0), {r(100, 0), r(100, 1)});
    IrInstr* b = p.add(EU_FMUL, r(102, 0), {r(100, 2), r(100, 3)});
    PairBlock q(a, b, 2, 3);
    ASSERT_EQ(p.graph(), SCM_OK);
    const SchedGroupPool* pool = p.prog().groupPool;
    const uint32_t used = pool ? pool->count : 0;
    for (uint32_t k = used; k < SCHED_GROUP_STEP - 2; ++k) ASSERT_GE(schedNewGroupIndex(p.ds.get()), 0);
    EXPECT_EQ(schedTryPair(p.ds.get(), &q.cand), 1u);
    EXPECT_GT(p.prog().groupPool->capacity, SCHED_GROUP_STEP);
}

}  // namespace
}  // namespace bectest
