// Predicated flattening: the link-record lists, and functions turned into
// one block of guarded instructions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/lower_flatten.h"
#include "core/services/options_block.h"
#include "df_fixture.h"
#include "gl_compile.h"
#include "glsl_frontend_fixture.h"
#include "platform/kinterface/sim_eu_interp.h"

extern "C" uint32_t scmGetImmediateConstants(const ScmDataStruct*, ScmImmediateConstant*, uint32_t);

namespace {

using namespace bectest;

struct Lists {
    ProgramFixture fx;
    IrLinkArray links{nullptr, 0, 0};
    ~Lists() { irFree(&fx.ctx, links.records); }
    IrLinkList make(std::vector<int32_t> values, uint32_t extraAt = IR_NONE) {
        IrLinkList l{0, IR_NONE, IR_NONE};
        for (uint32_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(lowerAppendLinkRecord(fx.ds.get(), &links, &l, values[k], k == extraAt ? 1 : 0), SCM_OK);
        return l;
    }
    std::vector<int32_t> values(const IrLinkList& l) {
        std::vector<int32_t> out;
        uint32_t k = l.count ? l.head : IR_NONE;
        for (uint32_t n = 0; n < l.count; ++n, k = lowerLinkRecordNext(&links, k))
            out.push_back(lowerLinkRecordValue(&links, k));
        return out;
    }
};

TEST(LowerFlattenLists, OperationsOverOneFunctionsRecords) {
    Lists t;
    IrLinkList a = t.make({3, -4, 5}, 2), b = t.make({5, 3, -4, 7}), empty{0, IR_NONE, IR_NONE};
    EXPECT_EQ(lowerLinkListHas(&t.links, &a, -4), 1u);
    EXPECT_EQ(lowerLinkListHas(&t.links, &a, 4), 0u);
    EXPECT_EQ(lowerLinkListSubset(&t.links, &a, &b), 1u);
    EXPECT_EQ(lowerLinkListSubset(&t.links, &b, &a), 0u);
    EXPECT_EQ(lowerLinkListSubset(&t.links, &empty, &a), 1u);
    EXPECT_EQ(lowerLinkListEqual(&t.links, &a, &b), 0u);
    EXPECT_EQ(lowerLinkListCovered(&t.links, &a, &b), 1u);
    EXPECT_EQ(lowerLinkListCovered(&t.links, &b, &a), 0u);  // fewer values
    IrLinkList neg = t.make({-3, 4, -5, 9});
    EXPECT_EQ(lowerLinkListCoveredNegated(&t.links, &a, &neg), 1u);
    EXPECT_EQ(lowerLinkListCoveredNegated(&t.links, &a, &b), 0u);
    // Lookup: absent, the negation first, with and without the extra mark.
    EXPECT_EQ(lowerLinkListLookup(&t.links, &a, 9), 0u);
    EXPECT_EQ(lowerLinkListLookup(&t.links, &a, 4), 2u);
    EXPECT_EQ(lowerLinkListLookup(&t.links, &a, 5), 4u);
    EXPECT_EQ(lowerLinkListLookup(&t.links, &a, 3), 1u);
    // Copy reuses A's records, then appends; an empty B empties A.
    IrLinkList c = t.make({1});
    const uint32_t firstRecord = c.head;
    ASSERT_EQ(lowerLinkListCopy(t.fx.ds.get(), &t.links, &c, &b), SCM_OK);
    EXPECT_EQ(t.values(c), (std::vector<int32_t>{5, 3, -4, 7}));
    EXPECT_EQ(c.head, firstRecord);
    ASSERT_EQ(lowerLinkListCopy(t.fx.ds.get(), &t.links, &c, &a), SCM_OK);
    EXPECT_EQ(t.values(c), (std::vector<int32_t>{3, -4, 5}));
    EXPECT_EQ(lowerLinkListLookup(&t.links, &c, 5), 4u);
    ASSERT_EQ(lowerLinkListCopy(t.fx.ds.get(), &t.links, &c, &empty), SCM_OK);
    EXPECT_EQ(c.count, 0u);
    // Intersect and remove keep head, tail and count right.
    IrLinkList d = t.make({7, 3, 8, -4});
    lowerLinkListIntersect(&t.links, &d, &b);
    EXPECT_EQ(t.values(d), (std::vector<int32_t>{7, 3, -4}));
    lowerLinkListRemove(&t.links, &d, -4);
    lowerLinkListRemove(&t.links, &d, 7);
    EXPECT_EQ(t.values(d), (std::vector<int32_t>{3}));
    EXPECT_EQ(d.head, d.tail);
    // Growing past the first 128 records keeps every list readable.
    IrLinkList big{0, IR_NONE, IR_NONE};
    for (int32_t v = 0; v < 300; ++v) ASSERT_EQ(lowerAppendLinkRecord(t.fx.ds.get(), &t.links, &big, v, 0), SCM_OK);
    EXPECT_EQ(t.values(big).back(), 299);
    EXPECT_EQ(t.values(a), (std::vector<int32_t>{3, -4, 5}));
    EXPECT_EQ(lowerLinkRecordValue(&t.links, IR_NONE), int32_t(IR_NONE));
}

constexpr uint32_t kLessEqual = 4;

// What stands between the compare and its branch.
enum class Gap {
    None,
    Unrelated,       // a write of another register
    ReadsResult,     // a read of the compare's result
    ChangesOperand,  // a write of a register the compare reads
};

// An if/else on r0.x <= r0.y that writes r1 on both arms, then reads it.
struct Diamond : DfProgram {
    IrInstr *cmp, *branchAt, *thenFirst, *jumpAt, *elseFirst, *after;
    explicit Diamond(uint32_t thenLength = 1, bool definedInputs = false, Gap gap = Gap::None) {
        if (definedInputs) {
            add(EU_MOVIMM, r(0, 0), {kImm}, {3});
            add(EU_MOVIMM, r(0, 1), {kImm}, {4});
        }
        cmp = add(EU_FCMP, r(9, 0), {r(0, 0), r(0, 1)});
        cmp->subOp = kLessEqual;
        if (gap == Gap::Unrelated) add(EU_MOVIMM, r(5, 0), {kImm}, {7});
        if (gap == Gap::ReadsResult) add(EU_FADD, r(5, 0), {r(9, 0), r(9, 0)});
        if (gap == Gap::ChangesOperand) add(EU_MOVIMM, r(0, 1), {kImm}, {9});
        branchAt = branch(EU_B, kIfAnyKind, 0);
        branchAt->src[0].opType = IR_REG_GENERAL, branchAt->src[0].reg = r(9, 0);
        thenFirst = add(EU_MOVIMM, r(1, 0), {kImm}, {1});
        for (uint32_t k = 1; k < thenLength; ++k) add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        jumpAt = branch(EU_B, kJumpKind, 0);
        elseFirst = add(EU_MOVIMM, r(1, 0), {kImm}, {2});
        after = add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        pendingTargets[0].second = uint32_t(instrs.size() - 2);
        pendingTargets[1].second = uint32_t(instrs.size() - 1);
    }
    bool listed(const IrInstr* x) {
        for (IrInstr* i = fn().firstIr; i; i = i->next)
            if (i == x) return true;
        return false;
    }
};

TEST(LowerFlatten, AnIfElseBecomesOneBlockUnderAPredicatePair) {
    Diamond p;
    ASSERT_EQ(p.form(), SCM_OK);
    p.prog().extraPredicates = 3;
    ASSERT_EQ(lowerFlattenProgram(p.ds.get()), SCM_OK);
    const uint32_t base = 4;  // the count rounded up to even
    EXPECT_EQ(p.prog().extraPredicates, base + 2);
    // The arms run under one predicate and its complement.
    EXPECT_EQ(p.thenFirst->pred[2].enabled, 1u);
    EXPECT_EQ(p.thenFirst->pred[2].reg, base + 0);
    EXPECT_EQ(p.thenFirst->pred[2].negated, 0u);
    EXPECT_EQ(p.elseFirst->pred[2].enabled, 1u);
    EXPECT_EQ(p.elseFirst->pred[2].reg, base + 1);
    EXPECT_EQ(p.elseFirst->pred[2].negated, 0u);  // its predicate holds the complement
    EXPECT_EQ(p.after->pred[2].enabled, 0u);
    EXPECT_EQ(p.cmp->pred[2].enabled, 0u);
    // The branch now writes the then-predicate from the inverted compare;
    // the jump over the else arm is gone.
    EXPECT_EQ(p.branchAt->opcode, EU_MOV);
    EXPECT_EQ(p.branchAt->dstType, uint32_t(IR_REG_PREDICATE));
    EXPECT_EQ(p.branchAt->dstReg, base + 0);
    EXPECT_EQ(p.branchAt->flowKind, 0u);
    EXPECT_EQ(p.cmp->subOp, 7 - kLessEqual);
    EXPECT_FALSE(p.listed(p.jumpAt));
    // The else predicate is the negated then predicate; outside pixel
    // shaders both are limited to the running lanes.
    uint32_t ands = 0, copies = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        if (i->opcode == EU_AND && i->src[1].reg == IR_ENTRY_PREDICATE) ++ands;
        if (i->opcode == EU_MOV && i->dstReg == base + 1 && i->src[0].reg == base + 0 && (i->src[0].mods & 1)) ++copies;
    }
    EXPECT_EQ(ands, 2u);
    EXPECT_EQ(copies, 1u);
    // One block holds the whole function.
    const IrBlock& b = p.fn().blocks[IR_FIRST_BLOCK];
    EXPECT_EQ(b.firstIr, p.fn().firstIr);
    EXPECT_EQ(b.lastIr, p.fn().lastIr);
    EXPECT_EQ(b.succ[0], IR_EXIT_BLOCK);
    EXPECT_EQ(b.succ[1], IR_NONE);
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) EXPECT_EQ(i->blockIndex, IR_FIRST_BLOCK);
    EXPECT_TRUE(p.fn().blocks[IR_FIRST_BLOCK + 1].dead);
}

// Blocks given predicates by hand, as the numbering steps would give them,
// then one function flattened.
struct HandNumbered {
    Diamond& p;
    explicit HandNumbered(Diamond& d) : p(d) { p.fn().links = IrLinkArray{nullptr, 0, 0}; }
    ~HandNumbered() { irFree(&p.ctx, p.fn().links.records); }
    IrBlock& block(const IrInstr* i) { return p.fn().blocks[i->blockIndex]; }
    void give(const IrInstr* at, uint32_t pred, std::vector<int32_t> group, int32_t extraValue = -1) {
        IrBlock& b = block(at);
        b.hasPred = 1;
        b.predNum = pred;
        b.groupList = IrLinkList{0, IR_NONE, IR_NONE};
        for (int32_t v : group)
            ASSERT_EQ(lowerAppendLinkRecord(p.ds.get(), &p.fn().links, &b.groupList, v, v == extraValue ? 1 : 0),
                      SCM_OK);
    }
    int32_t flatten() {
        p.fn().predCount = 4;
        return lowerFlattenFunction(p.ds.get(), 0, 0);
    }
};

// The guard-mode field: 1 leaves an instruction of a predicated block
// unguarded; 2 makes a SEL select by the predicate (its third operand,
// negated when the guard's condition is clear) and an FFB search its lanes
// (its first operand, negated when the condition is set), both unguarded.
TEST(LowerFlatten, GuardModesKeepTheGuardOrTakeThePredicateAsAnOperand) {
    Diamond p(2, true);
    IrInstr* sel = p.thenFirst;
    IrInstr* free = sel->next;
    IrInstr* ffb = p.elseFirst;
    sel->opcode = EU_SEL;
    sel->src[0] = sel->src[1] = sel->src[2] = p.cmp->src[0];
    sel->guardMode = IR_GUARD_OPERAND << 1;
    free->guardMode = IR_GUARD_NONE << 1;
    ffb->opcode = EU_FFB;
    ffb->src[0] = p.cmp->src[0];
    ffb->guardMode = IR_GUARD_OPERAND << 1;
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(lowerFlattenProgram(p.ds.get()), SCM_OK);
    const uint32_t base = 0;
    EXPECT_EQ(sel->pred[2].enabled, 0u);
    EXPECT_EQ(sel->src[2].opType, uint32_t(IR_REG_PREDICATE));
    EXPECT_EQ(sel->src[2].reg, base + 0);
    EXPECT_EQ(sel->src[2].mods & 1, 1u);
    EXPECT_EQ(sel->src[0].opType, uint32_t(IR_REG_GENERAL));  // the values it selects stay
    EXPECT_EQ(free->pred[2].enabled, 0u);
    EXPECT_EQ(ffb->pred[2].enabled, 0u);
    EXPECT_EQ(ffb->src[0].opType, uint32_t(IR_REG_PREDICATE));
    EXPECT_EQ(ffb->src[0].reg, base + 1);
    EXPECT_EQ(ffb->src[0].mods & 1, 0u);
    // Without a mode the same instruction runs under the predicate.
    Diamond q(2, true);
    q.thenFirst->opcode = EU_SEL;
    q.thenFirst->src[2] = q.cmp->src[0];
    ASSERT_EQ(q.form(), SCM_OK);
    ASSERT_EQ(lowerFlattenProgram(q.ds.get()), SCM_OK);
    EXPECT_EQ(q.thenFirst->pred[2].enabled, 1u);
    EXPECT_EQ(q.thenFirst->src[2].opType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(q.thenFirst->next->pred[2].enabled, 1u);
}

// A further dependent of a branch whose predicate is not the complement of
// the first gets a copy of the compare; the copy's reads are recorded as
// uses of the definitions that reach the compare.
TEST(LowerFlatten, ACopiedCompareReadsWhatTheCompareRead) {
    Diamond p(1, true);
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    HandNumbered h(p);
    const int32_t q = int32_t(p.branchAt->blockIndex);
    h.give(p.thenFirst, 0, {q});
    h.give(p.elseFirst, 2, {-q});
    ASSERT_EQ(h.flatten(), SCM_OK);
    IrInstr* copy = nullptr;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next)
        if (i->opcode == EU_FCMP && i != p.cmp) copy = i;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->subOp, kLessEqual);       // the else arm's own condition
    EXPECT_EQ(p.cmp->subOp, 7 - kLessEqual);  // the then arm's
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        uint32_t def = DF_NONE, use = DF_NONE, byCompare = DF_NONE, byCopy = DF_NONE;
        ASSERT_EQ(dfFindUse(p.ds.get(), r(0, k), p.cmp, &byCompare, &use), 1u);
        ASSERT_EQ(dfFindUse(p.ds.get(), r(0, k), copy, &def, &use), 1u);
        byCopy = def;
        EXPECT_EQ(byCopy, byCompare);
        EXPECT_EQ(dfUseAt(p.ds.get(), use)->slot, 5u);
    }
}

// The compare of a branch is the last write of the register the branch
// tests, wherever it stands in the block: with another instruction between
// the two, the compare is still inverted for the then arm and copied for
// the else arm. It is not where the instruction between reads its result
// (an inverted compare would change what it reads) or changes what it reads
// (a copy at the branch would read the new value): then the branch's test
// is negated instead and nothing is copied.
TEST(LowerFlatten, TheBranchsCompareIsFoundByTheRegisterItTests) {
    const struct {
        const char* name;
        Gap gap;
        bool compareTaken;
    } rows[] = {
        {"right before the branch", Gap::None, true},
        {"a write of another register between", Gap::Unrelated, true},
        {"a read of the compare's result between", Gap::ReadsResult, false},
        {"a write of the compare's operand between", Gap::ChangesOperand, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Diamond p(1, true, row.gap);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        HandNumbered h(p);
        const int32_t q = int32_t(p.branchAt->blockIndex);
        h.give(p.thenFirst, 0, {q});
        h.give(p.elseFirst, 2, {-q});
        ASSERT_EQ(h.flatten(), SCM_OK);
        IrInstr* copy = nullptr;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next)
            if (i->opcode == EU_FCMP && i != p.cmp) copy = i;
        if (row.compareTaken) {
            EXPECT_EQ(p.cmp->subOp, 7 - kLessEqual);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->subOp, kLessEqual);
            EXPECT_EQ(p.branchAt->src[0].mods & 1, 0u);
        } else {
            EXPECT_EQ(p.cmp->subOp, kLessEqual);
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(p.branchAt->src[0].mods & 1, 1u);
        }
    }
}

// A cleared predicate inserted before a branch target inside a construct
// starts with the lanes of the construct's first guarded instruction; one
// outside every construct stays cleared.
TEST(LowerFlatten, AnInitialisationInsideAConstructTakesItsLanes) {
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside a construct" : "outside");
        Diamond p;
        p.elseFirst->opcode = EU_FADD;
        p.elseFirst->src[0] = p.elseFirst->src[1] = p.cmp->src[0];
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        HandNumbered h(p);
        // The else arm's predicate is read before anything sets it
        // (value 0 with the extra mark) and heads a sharing chain.
        h.give(p.thenFirst, 2, {55});
        h.give(p.elseFirst, 0, {77, 0, 99}, 0);
        h.block(p.elseFirst).chainFirst = p.elseFirst->blockIndex;
        if (inside) p.elseFirst->constructOpen = p.cmp;
        ASSERT_EQ(h.flatten(), SCM_OK);
        IrInstr* init = p.elseFirst->prev;
        ASSERT_NE(init, nullptr);
        if (inside) {
            // Cleared, then widened: every running lane, and with the then
            // arm's guard.
            ASSERT_EQ(init->opcode, EU_AND);
            EXPECT_EQ(init->dstReg, 0u);
            EXPECT_EQ(init->src[1].reg, 2u);
            IrInstr* all = init->prev;
            ASSERT_NE(all, nullptr);
            EXPECT_EQ(all->opcode, EU_MOV);
            EXPECT_EQ(all->dstReg, 0u);
            EXPECT_EQ(all->src[0].reg, uint32_t(IR_ENTRY_PREDICATE));
        } else {
            EXPECT_EQ(init->opcode, EU_MOVIMM);
            EXPECT_EQ(init->dstType, uint32_t(IR_REG_PREDICATE));
            EXPECT_EQ(init->src[0].reg, 0u);
        }
    }
}

TEST(LowerFlatten, StraightCodeGetsNoPredicates) {
    DfProgram p;
    IrInstr* a = p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
    IrInstr* b = p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    p.prog().extraPredicates = 5;
    ASSERT_EQ(lowerFlattenProgram(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.prog().extraPredicates, 6u);  // only made even
    EXPECT_EQ(p.fn().firstIr, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    for (IrInstr* i : {a, b})
        for (const IrPredSlot& g : i->pred) EXPECT_EQ(g.enabled, 0u);
}

TEST(LowerFlatten, LongIdleRunsGetAJumpShortOnesDoNot) {
    auto jumps = [](uint32_t thenLength) {
        Diamond p(thenLength);
        EXPECT_EQ(p.form(), SCM_OK);
        p.ds->optionFlags |= 1ull << 10;
        EXPECT_EQ(lowerFlattenProgram(p.ds.get()), SCM_OK);
        std::vector<const IrInstr*> out;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next)
            if (i->opcode == EU_IFALL) out.push_back(i);
        if (!out.empty()) {
            // It skips the then arm when no lane runs it, to the else arm.
            EXPECT_EQ(out[0]->next, p.thenFirst);
            EXPECT_EQ(out[0]->target, p.elseFirst);
            EXPECT_EQ(out[0]->src[0].mods & 1, 1u);
            EXPECT_TRUE(p.elseFirst->branchMark & IR_BRANCH_TARGET);
        }
        return out.size();
    };
    EXPECT_EQ(jumps(3), 0u);
    EXPECT_EQ(jumps(12), 1u);
}

// Vertex programs of the corpus, those with subroutines or flow control
// flattened, give the outputs they gave when they ran with their branches
// (hashes of the 64 output words recorded then).
TEST(LowerFlatten, VertexProgramsOfTheCorpusComputeTheSameFlattened) {
    struct Golden {
        const char* name;
        uint64_t hash;
    };
    const Golden golden[] = {
        {"vs11_arithmetic", 0x415728510e88044bull},   {"vs11_relative", 0xca644685d8e8daa7ull},
        {"vs20_arithmetic", 0xb3ef3bdb1500a407ull},   {"vs20_functions", 0xb54710ae4d4bc464ull},
        {"vs20_matrix_cross", 0x275004ca1fc7a64bull}, {"vs20_transform", 0x43fc6ec1fe54a64bull},
        {"vs30_arithmetic", 0x781edbb43f318ac1ull},   {"vs30_loop", 0xbf633f5d2964daa7ull},
        {"vs30_predicated", 0xf78128175d80daa7ull},   {"vs30_pressure", 0x883270abe03f1aa7ull},
        {"vs40_arithmetic", 0xd7bbdec03a35719full},   {"vs40_transform", 0xb26e323c0e3582cbull},
        {"vs50_transform", 0x9514371fd11ff2cbull},
    };
    for (const Golden& g : golden) {
        SCOPED_TRACE(g.name);
        GlCompile c(streamWords(g.name), true);
        ASSERT_EQ(c.result, 1u);
        const std::vector<uint32_t> out = vertexOutputs(c);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t w : out) h = (h ^ w) * 1099511628211ull;
        EXPECT_EQ(h, g.hash);
        if (h != g.hash) std::printf("{\"%s\", 0x%llxull},\n", g.name, static_cast<unsigned long long>(h));
    }
}

// A vertex shader whose else arm branches again: its blocks all share the
// complement of the then arm's predicate. Run in the simulated GPU with the
// attribute chosen per row, the flattened program writes the colour of the
// arm the attribute selects.
TEST(LowerFlatten, BlocksSharingTheComplementOfABranchAllRunUnderIt) {
    glsltest::Program program(R"(#version 150
in vec4 v;
out vec4 color;
void main() {
    gl_Position = v;
    if (v.x != 0.0) {
        color = vec4(1.0, 0.0, 1.0, 0.0);
    } else {
        vec4 c = vec4(0.25);
        if (v.y == 0.0) c = vec4(1.0, 0.0, 0.0, 0.0);
        if (v.y == 1.0) c = vec4(0.0, 1.0, 0.0, 0.0);
        if (v.y == 2.0) c = vec4(0.0, 0.0, 1.0, 0.0);
        color = c;
    }
}
)",
                              "#version 150\nin vec4 color;\nout vec4 o;\nvoid main() { o = color; }\n");
    ASSERT_TRUE(program.linkStatus) << program.linkLog;
    GlCompile c(program.vertex, true);
    ASSERT_EQ(c.result, 1u);
    const struct {
        float x, y;
        float color[4];
    } rows[] = {
        {1.0f, 0.0f, {1, 0, 1, 0}},
        {0.0f, 0.0f, {1, 0, 0, 0}},
        {0.0f, 1.0f, {0, 1, 0, 0}},
        {0.0f, 2.0f, {0, 0, 1, 0}},
        {0.0f, 3.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "x " << row.x << " y " << row.y);
        const float attribute[4] = {row.x, row.y, 0.0f, 1.0f};
        std::vector<uint32_t> inputs(4);
        std::memcpy(inputs.data(), attribute, sizeof attribute);
        std::string message;
        const std::vector<uint32_t> outputs = runVertexProgram(c, std::vector<uint32_t>(256, 0), inputs, &message);
        ASSERT_FALSE(outputs.empty()) << message;
        float color[4];
        std::memcpy(color, &outputs[4], sizeof color);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(color[k], row.color[k]) << "component " << k;
    }
}

// Loops inside flattened arms: a loop whose body starts right after its head
// (a do-while), a counted loop inside one, and a loop entered on some passes
// of an outer loop only. Each body runs under the lanes that reach it and are
// still in it: run in the simulated GPU with the attribute chosen per row,
// with the optimiser's passes off and with the settings' default, the program
// writes the colour of the arm the attribute selects.
TEST(LowerFlatten, LoopsInsideFlattenedArmsRunOnlyForTheLanesInThem) {
    const struct {
        const char* name;
        const char* body;
        std::vector<std::pair<float, float>> rows;  // attribute x, the colour's first component
    } cases[] = {
        {"do-while in the else arm",
         "if (v.x >= 16.0) c = 0.5; else { do { c = 0.25; } while (v.x < 0.0); }",
         {{20.0f, 0.5f}, {3.0f, 0.25f}}},
        {"do-while in the then arm",
         "if (v.x < 16.0) { c = 0.5; } else { do { c = 0.25; } while (v.x < 0.0); }",
         {{20.0f, 0.25f}, {3.0f, 0.5f}}},
        {"counted loop inside a do-while(false) in each arm",
         "if (v.x >= 16.0) { do { for (int i = 0; i < 4; i++) c += v.y; } while (false); }"
         " else { do { for (int i = 0; i < 2; i++) c -= v.y; } while (false); }",
         {{20.0f, 0.5f}, {3.0f, -0.25f}}},
        {"do-while entered on some passes of an outer loop",
         "for (int j = 0; j < 4; j++) { if (j == 0 || float(j) == v.x) {"
         " int i = 0; do { c += v.y; i++; } while (i < 2); } }",
         {{2.0f, 0.5f}, {7.0f, 0.25f}}},
    };
    // IFWD forwarding too (off by default): a negated predicate read is not
    // forwarded.
    const uint64_t optionWords[] = {0, kCompilerOptionDefault, 1ull << 12};
    for (const auto& t : cases) {
        const std::string vertex = std::string(
                                       "#version 150\nin vec4 v;\nout vec4 color;\nvoid main() {\n"
                                       "    gl_Position = v;\n    float c = 0.0;\n    ") +
                                   t.body + "\n    color = vec4(c, 0.0, 0.0, 1.0);\n}\n";
        glsltest::Program program(vertex.c_str(),
                                  "#version 150\nin vec4 color;\nout vec4 o;\nvoid main() { o = color; }\n");
        ASSERT_TRUE(program.linkStatus) << t.name << ": " << program.linkLog;
        for (uint64_t word : optionWords) {
            GlCompile c(program.vertex, true, kEncoderCode, 0, word);
            ASSERT_EQ(c.result, 1u) << t.name;
            for (const auto& row : t.rows) {
                SCOPED_TRACE(testing::Message()
                             << t.name << ", option word " << std::hex << word << ", x " << row.first);
                const float attribute[4] = {row.first, 0.125f, 0.0f, 1.0f};
                std::vector<uint32_t> inputs(4);
                std::memcpy(inputs.data(), attribute, sizeof attribute);
                // The constants the compile placed (the thresholds).
                std::vector<uint32_t> constants(256, 0);
                ScmImmediateConstant placed[SCM_IMMEDIATE_SLOTS];
                const uint32_t n = scmGetImmediateConstants(c.ds.get(), placed, SCM_IMMEDIATE_SLOTS);
                for (uint32_t k = 0; k < n && k < SCM_IMMEDIATE_SLOTS; ++k)
                    if (placed[k].slot < constants.size()) constants[placed[k].slot] = placed[k].value;
                std::string message;
                const std::vector<uint32_t> outputs = runVertexProgram(c, constants, inputs, &message);
                ASSERT_FALSE(outputs.empty()) << message;
                float color[4];
                std::memcpy(color, &outputs[4], sizeof color);
                EXPECT_EQ(color[0], row.second);
                EXPECT_EQ(color[3], 1.0f);
            }
        }
    }
}

}  // namespace
