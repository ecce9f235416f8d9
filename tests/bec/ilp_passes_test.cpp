// The IL passes of the front end on IL built by hand: the predicated-if
// rewrite of models 2 and 3, the control-flow rewrites, the peephole
// rewrites, the declaration pass with its budgets, the hull-phase split and
// the program facts.
#include <gtest/gtest.h>

#include <string>

#include "bec/il/il_list.h"
#include "bec/il/ilp_passes.h"
#include "bec/ir/prg_blocks.h"
#include "il_fixture.h"
#include "il_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

// ---- Predicated ifs of models 2 and 3.

TEST(IlpSm3Flow, TopLevelIfElseBecomesPredicatedCode) {
    IlFixture f(kVs20);
    f.flow(40, {p(0)});
    f.op(2, rd(0), {r(1), r(2)});
    f.flow(42);
    f.op(5, rd(0), {r(1), r(2)});
    f.flow(43);
    ASSERT_EQ(ilpFixupSm3Flow(&f.bench.ctx, f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), "mov p4.x, p0.x; (p4.x) add r0, r1, r2; nop; (!p4.x) mul r0, r1, r2; nop");
}

TEST(IlpSm3Flow, NestedIfsAndTheirConditions) {
    IlFixture f(kPs20);
    f.flow(40, {p(0)});
    f.flow(40, {p(1, kY)});
    f.op(2, rd(0), {r(1), r(2)});
    f.flow(43);
    f.flow(42);
    f.flow(40, {p(1, kZ)});
    f.op(5, rd(0), {r(1), r(2)});
    f.flow(42);
    f.op(1, rd(0), {r(3)});
    f.flow(43);
    f.flow(43);
    ASSERT_EQ(ilpFixupSm3Flow(&f.bench.ctx, f.ds()), SCM_OK);
    EXPECT_EQ(f.text(),
              "mov p4.x, p0.x; and p5.x, p1.y, p4.x; (p5.x) add r0, r1, r2; nop; nop; and p5.x, p1.z, !p4.x; "
              "(p5.x) mul r0, r1, r2; and p5.x, !p1.z, !p4.x; (p5.x) mov r0, r3; nop; nop");
}

TEST(IlpSm3Flow, PlainIfInsideKeepsItsStructureAndIsPredicated) {
    IlFixture f(kVs20);
    f.flow(40, {p(0)});
    f.flow(40, {src(kBool, 0, kX)});
    f.op(2, rd(0), {r(1), r(2)});
    f.flow(42);
    f.op(5, rd(0), {r(1), r(2)});
    f.flow(43);
    f.flow(43);
    ASSERT_EQ(ilpFixupSm3Flow(&f.bench.ctx, f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), "mov p4.x, p0.x; if b0.x; (p4.x) add r0, r1, r2; else; (p4.x) mul r0, r1, r2; endif; nop");
}

TEST(IlpSm3Flow, AlreadyPredicatedInstructionTakesTheSecondPredicate) {
    IlFixture f(kVs20);
    f.flow(40, {p(0)});
    IlInstr* add = f.op(2, rd(0), {r(1), r(2)});
    add->ilPredFlags = 1;
    add->ilPredReg = 0x1801;
    f.flow(43);
    ASSERT_EQ(ilpFixupSm3Flow(&f.bench.ctx, f.ds()), SCM_OK);
    EXPECT_EQ(add->ilPredReg, 0x1801u);
    EXPECT_EQ(add->ilPred2Flags, 1);
    EXPECT_EQ(add->ilPred2Reg, 0x1804u);
}

TEST(IlpSm3Flow, OldModelsAreLeftAloneAndAFifthLevelIsRefused) {
    IlFixture old(kVs11);
    old.flow(40, {p(0)});
    old.flow(43);
    ASSERT_EQ(ilpFixupSm3Flow(&old.bench.ctx, old.ds()), SCM_OK);
    EXPECT_EQ(old.text(), "if p0.x; endif");

    IlFixture deep(kVs20);
    for (uint32_t k = 0; k < 5; ++k) deep.flow(40, {p(0)});
    for (uint32_t k = 0; k < 5; ++k) deep.flow(43);
    EXPECT_EQ(ilpFixupSm3Flow(&deep.bench.ctx, deep.ds()), SCM_E_INVALIDARG);

    IlFixture four(kVs20);
    for (uint32_t k = 0; k < 4; ++k) four.flow(40, {p(0)});
    for (uint32_t k = 0; k < 4; ++k) four.flow(43);
    EXPECT_EQ(ilpFixupSm3Flow(&four.bench.ctx, four.ds()), SCM_OK);
}

// ---- Nested compare-if chains.

struct CompareChain : IlFixture {
    IlInstr* first = nullptr;
    // Levels of lt rN.c, r0.x, r0.y; if rN.c (the last tests zero when asked).
    CompareChain(uint32_t levels, bool bodyAndEnd = true) : IlFixture(kVs40) {
        static const uint32_t kMasks[] = {1, 2, 4, 1};
        static const uint32_t kSw[] = {kX, kY, kZ, kX};
        for (uint32_t n = 0; n < levels; ++n) {
            IlInstr* c = op(177, rd(1 + n, kMasks[n % 4]), {r(0, kX), r(0, kY)});
            if (!first) first = c;
            flow(159, {r(1 + n, kSw[n % 4])}, n == 1 ? kIfZ : kIfNz);
        }
        if (!bodyAndEnd) return;
        op(182, dst(kOut, 0), {r(9)});
        flow(190);
        for (uint32_t n = 0; n < levels; ++n) flow(149);
    }
};

TEST(IlpFlowRewrites, ThreeNestedComparesBecomeOneCondition) {
    CompareChain f(3);
    ASSERT_EQ(ilpFoldNestedCompares(f.ds(), f.first), SCM_OK);
    const uint32_t t = f.first->next->next->next->ilDst[0].reg;
    EXPECT_EQ(named(f.text(), t, "T"),
              "lt r1.x, r0.x, r0.y; lt r2.y, r0.x, r0.y; lt r3.z, r0.x, r0.y; and T.x, r1.x, !r2.y; "
              "and T.x, T.x, r3.z; if T.x; mov o0, r9; ret; endif");
    const IlInstr* ifInstr = f.ds()->ilList;
    while (ifInstr->ilOpcode != 159) ifInstr = ifInstr->next;
    EXPECT_EQ(ifInstr->ilControl, kIfNz);
}

TEST(IlpFlowRewrites, ChainsThatDoNotMatchAreLeftAlone) {
    for (uint32_t levels : {2u, 33u}) {
        CompareChain f(levels);
        const std::string before = f.text();
        ASSERT_EQ(ilpFoldNestedCompares(f.ds(), f.first), SCM_OK);
        EXPECT_EQ(f.text(), before) << levels;
    }
    // A chain that runs to the end of the list.
    CompareChain open(3, false);
    const std::string before = open.text();
    ASSERT_EQ(ilpFoldNestedCompares(open.ds(), open.first), SCM_OK);
    EXPECT_EQ(open.text(), before);
    // Fewer endifs than levels.
    CompareChain shortEnd(3, false);
    shortEnd.op(182, dst(kOut, 0), {r(9)});
    shortEnd.flow(190);
    shortEnd.flow(149);
    const std::string before2 = shortEnd.text();
    ASSERT_EQ(ilpFoldNestedCompares(shortEnd.ds(), shortEnd.first), SCM_OK);
    EXPECT_EQ(shortEnd.text(), before2);
}

struct IfElse : IlFixture {
    IlInstr* ifInstr;
    IfElse(uint32_t control, uint32_t maskX, uint32_t maskY, uint32_t opX = 128, bool xReadsCondition = false)
        : IlFixture(kVs40) {
        op(177, rd(1, 1), {r(0, kX), r(0, kY)});
        ifInstr = flow(159, {r(1, kX)}, control);
        op(opX, rd(2, maskX), {xReadsCondition ? r(1) : r(3), r(4)});
        flow(146);
        op(184, rd(2, maskY), {r(3), r(4)});
        flow(149);
    }
};

TEST(IlpFlowRewrites, IfElseOfOneValueBecomesAConditionalMove) {
    IfElse f(kIfNz, 0x6, 0x6);
    IlInstr* x = f.ifInstr->next;
    EXPECT_EQ(ilpIfElseToMovc(f.ds(), f.ifInstr), nullptr);
    const uint32_t fReg = x->ilDst[0].reg, gReg = x->next->ilDst[0].reg;
    EXPECT_EQ(named(named(f.text(), fReg, "F"), gReg, "G"),
              "add F.yz, r3, r4; mul G.yz, r3, r4; lt r1.x, r0.x, r0.y; movc r2.yz, r1.x, F, G");

    IfElse z(kIfZ, 0x3, 0x3);
    x = z.ifInstr->next;
    ilpIfElseToMovc(z.ds(), z.ifInstr);
    EXPECT_EQ(named(named(z.text(), x->ilDst[0].reg, "F"), x->next->ilDst[0].reg, "G"),
              "add F.xy, r3, r4; mul G.xy, r3, r4; lt r1.x, r0.x, r0.y; movc r2.xy, r1.x, G, F");
}

TEST(IlpFlowRewrites, IfElseThatCannotBecomeAMoveIsLeftAlone) {
    IfElse masks(kIfNz, 0x3, 0x1);
    IfElse sample(kIfNz, 0xF, 0xF, 197);
    for (IfElse* f : {&masks, &sample}) {
        const std::string before = f->text();
        EXPECT_EQ(ilpIfElseToMovc(f->ds(), f->ifInstr), f->ifInstr);
        EXPECT_EQ(f->text(), before);
    }
    // A branch that reads the comparison's result keeps the comparison in front.
    IfElse reads(kIfNz, 0x1, 0x1, 128, true);
    IlInstr* x = reads.ifInstr->next;
    ilpIfElseToMovc(reads.ds(), reads.ifInstr);
    EXPECT_EQ(named(named(reads.text(), x->ilDst[0].reg, "F"), x->next->ilDst[0].reg, "G"),
              "lt r1.x, r0.x, r0.y; add F.x, r1, r4; mul G.x, r3, r4; movc r2.x, r1.x, F, G");
}

struct ReturnBlocks : IlFixture {
    IlInstr* firstIf = nullptr;
    ReturnBlocks(uint32_t blocks, uint32_t firstSwizzle = kX) : IlFixture(kPs40) {
        IlInstr* lbl = flow(172, {label(0)});
        (void)lbl;
        for (uint32_t b = 0; b < blocks; ++b) {
            op(177, rd(1 + b, 1), {r(0, kX), r(0, kY)});
            IlInstr* i = flow(159, {r(1 + b, b == 0 ? firstSwizzle : kX)}, kIfNz);
            if (!firstIf) firstIf = i;
            op(182, dst(kOut, 0), {l(1)});
            flow(190);
            flow(149);
        }
        op(182, dst(kOut, 0), {l(0)});
        flow(190);
    }
};

TEST(IlpFlowRewrites, IdenticalEarlyReturnsMergeIntoOneIfElse) {
    ReturnBlocks f(3);
    ASSERT_EQ(ilpMergeReturnBlocks(f.ds(), f.firstIf, f.ds()->ilList), SCM_OK);
    const uint32_t b = f.ds()->ilList->next->next->ilDst[0].reg;
    EXPECT_EQ(named(f.text(), b, "B"),
              "label l0; lt r1.x, r0.x, r0.y; lt B.x, r0.x, r0.y; or r2.x, r1.x, B.x; lt B.x, r0.x, r0.y; "
              "or r3.x, r2.x, B.x; if r3.x; mov o0, l(1); else; mov o0, l(0); endif; ret");
}

TEST(IlpFlowRewrites, ReturnBlocksThatDoNotMatchAreLeftAlone) {
    ReturnBlocks single(1);
    ReturnBlocks readsY(3, kY);
    for (ReturnBlocks* f : {&single, &readsY}) {
        const std::string before = f->text();
        ASSERT_EQ(ilpMergeReturnBlocks(f->ds(), f->firstIf, f->ds()->ilList), SCM_OK);
        EXPECT_EQ(f->text(), before);
    }
}

// ---- Peephole rewrites.

struct Peephole : IlFixture {
    Peephole() : IlFixture(kVs40) {}
    void umulTriple(uint32_t c, uint32_t b) {
        IlInstr* m = op(209, dst(kNull, 0, 0), {r(0, kX), l(c)});
        m->ilDst[1] = rd(1, 1);
        op(158, rd(2, 1), {r(1, kX), l(b)});
        op(170, rd(3, 1), {r(2, kX), l(2)});
    }
};

TEST(IlpPeephole, MultiplyAddShiftOnImmediates) {
    Peephole f;
    f.umulTriple(12, 8);
    f.op(182, rd(1, 1), {l(0)});
    f.flow(190);
    f.structure();
    ASSERT_EQ(ilpRewriteIlSequences(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), "umul null, r1.x, r0.x, l(3); iadd r3.x, r1.x, l(2); mov r1.x, l(0); ret");

    Peephole noAdd;
    noAdd.umulTriple(12, 0);
    noAdd.op(182, rd(1, 1), {l(0)});
    noAdd.flow(190);
    noAdd.structure();
    ASSERT_EQ(ilpRewriteIlSequences(noAdd.ds()), SCM_OK);
    EXPECT_EQ(noAdd.text(), "umul null, r3.x, r0.x, l(3); mov r1.x, l(0); ret");

    Peephole lowBits;
    lowBits.umulTriple(13, 8);
    lowBits.op(182, rd(1, 1), {l(0)});
    lowBits.flow(190);
    lowBits.structure();
    const std::string before = lowBits.text();
    ASSERT_EQ(ilpRewriteIlSequences(lowBits.ds()), SCM_OK);
    EXPECT_EQ(lowBits.text(), before);

    // The low product read later: nothing changes.
    Peephole readLater;
    readLater.umulTriple(12, 8);
    readLater.op(182, dst(kOut, 0), {r(1, kX)});
    readLater.flow(190);
    readLater.structure();
    const std::string before2 = readLater.text();
    ASSERT_EQ(ilpRewriteIlSequences(readLater.ds()), SCM_OK);
    EXPECT_EQ(readLater.text(), before2);
}

TEST(IlpPeephole, ShiftAddShiftOnImmediates) {
    Peephole f;
    f.op(169, rd(1, 1), {r(0, kX), l(4)});
    f.op(158, rd(1, 1), {r(1, kX), l(32)});
    f.op(170, rd(1, 1), {r(1, kX), l(4)});
    f.op(182, rd(1, 1), {l(0)});
    f.flow(190);
    f.structure();
    ASSERT_EQ(ilpRewriteIlSequences(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), "iadd r1.x, r0.x, l(2); mov r1.x, l(0); ret");
    EXPECT_EQ(f.ds()->program->functions[0].firstIl, f.ds()->ilList);
    EXPECT_EQ(f.ds()->program->functions[0].blocks[2].firstIl, f.ds()->ilList);
}

TEST(IlpPeephole, DivisionBySquareRootBecomesReciprocalSquareRoot) {
    Peephole f;
    f.op(203, rd(0, 1), {r(1, kX)});
    f.op(142, rd(2, 1), {r(3, kX), r(0, kX)});
    f.op(182, rd(0, 1), {l(0)});
    f.flow(190);
    f.structure();
    ASSERT_EQ(ilpRewriteSqrtDiv(f.ds()), SCM_OK);
    EXPECT_EQ(f.text(), "rsq r0.x, r1.x; mul r2.x, r3.x, r0.x; mov r0.x, l(0); ret");

    // Inside a loop, a value that reaches the block's end may be read again.
    Peephole loop;
    loop.flow(176);
    loop.op(203, rd(0, 1), {r(1, kX)});
    loop.op(142, rd(2, 1), {r(3, kX), r(0, kX)});
    loop.flow(150);
    loop.op(182, rd(0, 1), {l(0)});
    loop.flow(190);
    loop.structure();
    const std::string before = loop.text();
    ASSERT_EQ(ilpRewriteSqrtDiv(loop.ds()), SCM_OK);
    EXPECT_EQ(loop.text(), before);

    // With subroutines the value's later readers are not known.
    Peephole sub;
    sub.op(203, rd(0, 1), {r(1, kX)});
    sub.op(142, rd(2, 1), {r(3, kX), r(0, kX)});
    sub.flow(132, {label(1)});
    sub.flow(190);
    sub.flow(172, {label(1)});
    sub.flow(190);
    sub.structure();
    const std::string before2 = sub.text();
    ASSERT_EQ(ilpRewriteSqrtDiv(sub.ds()), SCM_OK);
    EXPECT_EQ(sub.text(), before2);
}

// ---- Declarations, budgets and facts.

TEST(IlpDeclarations, ThreadLayoutAndRegisterBudgets) {
    struct Row {
        uint32_t x, y, z;
        bool wide;
        uint32_t mode, budget;
    };
    const Row rows[] = {
        {8, 8, 1, false, 2, 208},    // two waves of 32
        {8, 8, 1, true, 2, 128},     // one wave of 64
        {1024, 1, 1, false, 1, 32},  // 32 waves
        {7, 3, 1, false, 0, 208},    // one wave
        {0, 0, 0, false, 2, 208},    // no group declared
    };
    for (const Row& row : rows) {
        IlFixture f(kCs50);
        f.ds()->groupSize[0] = row.x, f.ds()->groupSize[1] = row.y, f.ds()->groupSize[2] = row.z;
        f.ds()->descBytes[SCM_DESC_SIMD_WIDTH] = row.wide ? 64 : 0;
        ilpChooseThreadLayout(&f.bench.ctx, f.ds());
        ilpComputeRegisterBudget(f.ds());
        EXPECT_EQ(f.ds()->groupMode, row.mode) << row.x;
        EXPECT_EQ(f.ds()->program->regBudget, row.budget) << row.x;
    }
    IlFixture vs(kVs40);
    vs.ds()->descBytes[SCM_DESC_SIMD_WIDTH] = 64;
    ilpComputeRegisterBudget(vs.ds());
    EXPECT_EQ(vs.ds()->program->regBudget, 128u);
}

TEST(IlpDeclarations, GlobalFlagsClearContractions) {
    struct Row {
        uint32_t flags;
        uint64_t cleared;
    };
    for (const Row& row : {Row{1u << 16, (1ull << 34) | (1ull << 48)}, Row{1u << 15, 1ull << 48}}) {
        IlFixture f(kPs40);
        const uint64_t all = (1ull << 34) | (1ull << 48) | 1;
        f.ds()->optionFlags = all;
        f.flow(234)->ilSrc[0].imm[0] = row.flags | (1u << 13);
        f.flow(190);
        uint32_t count = 0;
        ASSERT_EQ(ilpProcessDeclarations(&f.bench.ctx, f.ds(), &count), SCM_OK);
        EXPECT_EQ(f.ds()->optionFlags, all & ~row.cleared);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(f.ds()->shaderProps)[3] & 0x40, 0x40);
        EXPECT_EQ(count, 1u);
    }
}

TEST(IlpDeclarations, OldModelsDeclareTheirRegistersImplicitly) {
    IlFixture f(kPs11);
    IlInstr* tex = f.add(66);
    tex->ilDst[0] = dst(3, 0);
    tex->ilOperandMask = 1;
    f.op(2, rd(0), {src(1, 0), src(3, 0)});
    uint32_t count = 0;
    ASSERT_EQ(ilpProcessDeclarations(&f.bench.ctx, f.ds(), &count), SCM_OK);
    EXPECT_EQ(f.text(), "dcl v2; tex t0; dcl v0; dcl t0; add r0, v0, t0");
}

TEST(IlpDeclarations, UsageFactsOfInputsAndConstants) {
    IlFixture f(kPs20);
    f.op(1, rd(0), {src(1, 3, kY)});
    f.op(20, rd(1), {r(0), src(2, 4)});
    uint32_t count = 0;
    ASSERT_EQ(ilpProcessDeclarations(&f.bench.ctx, f.ds(), &count), SCM_OK);
    const ScmSlotEntry* v3 = f.ds()->inputSlots.slots[3];
    EXPECT_EQ(v3[1].words[1], 1u);
    EXPECT_EQ(v3[0].words[1], 0u);
    // m4x4 reads c4 to c7.
    EXPECT_EQ(f.ds()->floatConstGroups[0].header[4], 0xFFFF0000u);
    EXPECT_EQ(f.ds()->floatConstGroups[0].header[5], 0u);

    IlFixture rel(kVs20);
    IlSource c = src(2, 4);
    c.flags = 0x08;
    rel.op(1, rd(0), {c});
    ASSERT_EQ(ilpProcessDeclarations(&rel.bench.ctx, rel.ds(), &count), SCM_OK);
    for (uint32_t g = 0; g < 16; ++g) EXPECT_EQ(rel.ds()->floatConstGroups[g].header[5], ~0u);
    EXPECT_EQ(rel.ds()->floatConstGroups[16].header[5], 0u);
}

TEST(IlpDeclarations, RedundantReturnsGoAndUnclosedElsesAreRefused) {
    IlFixture f(kPs40);
    f.flow(159, {r(0, kX)}, kIfNz);
    f.op(182, dst(kOut, 0), {l(1)});
    f.flow(190);
    f.flow(146);
    f.op(182, dst(kOut, 0), {l(2)});
    f.flow(149);
    f.flow(190);
    uint32_t count = 0;
    ASSERT_EQ(ilpProcessDeclarations(&f.bench.ctx, f.ds(), &count), SCM_OK);
    EXPECT_EQ(f.text(), "if r0.x; mov o0, l(1); else; mov o0, l(2); endif; ret");

    IlFixture bad(kPs40);
    bad.flow(159, {r(0, kX)}, kIfNz);
    bad.flow(190);
    bad.flow(146);
    bad.op(182, dst(kOut, 0), {l(2)});
    EXPECT_EQ(ilpProcessDeclarations(&bad.bench.ctx, bad.ds(), &count), SCM_E_INVALIDARG);
}

TEST(IlpDeclarations, FactsOfModel4Instructions) {
    IlFixture f(kPs40);
    f.op(207, rd(0, 1), {imm(0x80000000u, 0, 0, 0), r(1, kX)});   // ult with the sign bit
    f.op(292, dst(77, 3), {r(0), r(1)});                          // store_uav_typed u3
    IlInstr* atomic = f.op(308, rd(2, 1), {r(0, kX), r(1, kX)});  // imm_atomic_iadd r2.x, u5
    atomic->ilDst[1] = dst(77, 5, 1);
    IlInstr* store = f.op(294, dst(77, 1, 0xF), {r(0, kX), r(1, 0x94)});  // store_raw u1, r0.x, r1.yyxz
    IlSource hinted = r(4);
    hinted.flags = 0x40;
    f.op(182, rd(5), {hinted});
    uint32_t count = 0;
    ASSERT_EQ(ilpProcessDeclarations(&f.bench.ctx, f.ds(), &count), SCM_OK);
    EXPECT_EQ(f.ds()->stageFlags & 0x10, 0x10);
    EXPECT_EQ(f.ds()->uavReadOnlyMask, ~((1u << 3) | (1u << 5)));
    EXPECT_EQ(store->ilDst[0].writeMask, 0x7u);
    // The wave hint of pixel programs is dropped unless option value 17 keeps it.
    EXPECT_EQ(f.ds()->descBytes[SCM_DESC_SIMD_WIDTH], 0);

    IlFixture kept(kPs40);
    kept.bench.ctx.optionValues[17] = 1;
    kept.op(182, rd(5), {hinted});
    ASSERT_EQ(ilpProcessDeclarations(&kept.bench.ctx, kept.ds(), &count), SCM_OK);
    EXPECT_EQ(kept.ds()->descBytes[SCM_DESC_SIMD_WIDTH], 64);
}

TEST(IlpHullPhases, PhasesBecomeSubroutines) {
    IlFixture f(kHs50);
    f.flow(241);
    f.flow(242);
    f.flow(243);
    f.flow(281)->ilSrc[0].imm[0] = 2;
    f.op(182, dst(kOut, 0, 1), {l(1)});
    f.flow(190);
    f.flow(243);
    f.op(182, dst(kOut, 1, 1), {l(2)});
    f.flow(190);
    f.flow(244);
    f.op(182, dst(kOut, 2, 1), {l(3)});
    uint32_t count = 1;
    ASSERT_EQ(ilpSplitHullPhases(&f.bench.ctx, f.ds(), &count), SCM_OK);
    EXPECT_EQ(f.text(),
              "hs_decls; hs_fork_phase; dcl_hs_fork_phase_instance_count; call l4097; hs_fork_phase; call l4098; "
              "hs_join_phase; call l4225; ret; label l4097; mov o0.x, l(1); ret; label l4098; mov o1.x, l(2); ret; "
              "label l4225; mov o2.x, l(3); ret");
    EXPECT_EQ(count, 4u);

    IlFixture labelled(kHs50);
    labelled.flow(172, {label(0)});
    labelled.flow(190);
    EXPECT_EQ(ilpSplitHullPhases(&labelled.bench.ctx, labelled.ds(), &count), SCM_E_INVALIDARG);
}

TEST(IlpProgramFacts, SamplersArraysAndNormalisedInputs) {
    IlFixture f(kPs40);
    f.flow(218)->ilDst[0] = dst(10, 5);
    f.op(182, rd(0, 7), {src(1, 2)});
    f.op(652, rd(1, 7), {r(0)});
    f.flow(190);
    f.ds()->inputSlots.slots[2][0].words[1] = 1;
    f.ds()->inputSlots.slots[2][1].words[1] = 1;
    f.ds()->inputSlots.slots[2][2].words[1] = 1;
    f.structure();
    ASSERT_EQ(ilpCollectProgramFacts(&f.bench.ctx, f.ds()), SCM_OK);
    EXPECT_EQ(f.ds()->program->highestSampler, 5);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(f.ds()->inputSlots.slots[2][c].flags2 & 0x10, 0x10) << c;
    EXPECT_EQ(f.ds()->inputSlots.slots[2][3].flags2 & 0x10, 0);

    // An input read twice is not marked.
    IlFixture twice(kPs40);
    twice.op(652, rd(1, 7), {src(1, 2)});
    twice.flow(190);
    twice.ds()->inputSlots.slots[2][0].words[1] = 2;
    twice.structure();
    ASSERT_EQ(ilpCollectProgramFacts(&twice.bench.ctx, twice.ds()), SCM_OK);
    EXPECT_EQ(twice.ds()->inputSlots.slots[2][0].flags2 & 0x10, 0);
}

// Each slot of the chain samples through its own sampler, as a GL texture
// unit pairs its texture with its sampler state.
TEST(IlpProgramFacts, RelativeSamplingBecomesAChainForTheGlClient) {
    IlFixture f(kPs40);
    f.flow(218)->ilDst[0] = dst(10, 2);
    IlSource t = src(3, 1);
    t.flags = 0x08;
    IlInstr* s = f.op(197, rd(0), {r(1), t, src(10, 0)});
    s->ilSrc[7] = r(5, kX);
    f.flow(190);
    f.structure();
    ASSERT_EQ(ilpCollectProgramFacts(&f.bench.ctx, f.ds()), SCM_OK);
    const uint32_t tReg = f.ds()->ilList->next->ilDst[0].reg;
    EXPECT_EQ(named(f.text(), tReg, "T"),
              "dcl_sampler; ieq T.x, r5.x, l(4294967295); if T.x; sample r0, r1, t0, s0; else; "
              "ieq T.x, r5.x, l(0); if T.x; sample r0, r1, t1, s1; else; ieq T.x, r5.x, l(1); if T.x; "
              "sample r0, r1, t2, s2; endif; endif; endif; ret");
    EXPECT_EQ(f.ds()->program->functions[0].lastIl, f.tail);
}

}  // namespace

// ---- Through the front end.

namespace frontend {

using namespace tokens;

std::vector<uint32_t> deepPredicateIfs(uint32_t levels) {
    std::vector<uint32_t> s = {vs(3, 0)};
    for (uint32_t k = 0; k < levels; ++k) s.insert(s.end(), {sm3Op(40, 1), sm3Src(19, 0, 0x00)});
    s.insert(s.end(), {sm3Op(1, 2), sm3Dst(0, 0), sm3Src(0, 1)});
    for (uint32_t k = 0; k < levels; ++k) s.push_back(sm3Op(43));
    s.push_back(kSm3End);
    return s;
}

TEST(IlpFrontEnd, ProgramsThePassesCannotTakeAreRefusedCleanly) {
    const uint32_t label = sm4Operand(0, 0, 0, 10, 1);
    const uint32_t ret = sm4Op(190 - 128, 1);
    struct Row {
        const char* name;
        std::vector<uint32_t> stream;
    };
    const Row rows[] = {
        {"predicated ifs five deep", deepPredicateIfs(5)},
        {"hull program opening with a label",
         sm4Program(sm4Version(kSm4Hull, 5, 0), {sm4Op(172 - 128, 3), label, 0, ret})},
        {"else without its endif after a return",
         sm4Program(sm4Version(kSm4Pixel, 4, 0), {ret, sm4Op(146 - 128, 1), ret})},
    };
    for (const Row& row : rows) {
        {
            Translated t(row.stream);
            EXPECT_EQ(t.status, SCM_E_INVALIDARG) << row.name;
        }
        EXPECT_EQ(outstanding(), 0u) << row.name;
    }
    // Four levels are the most the predicate registers hold: the rewrite
    // takes them (their translation comes with flow control).
    Translated four(deepPredicateIfs(4));
    IlInstr* first = four.ds->ilList;
    while (first && first->ilOpcode != 1 && first->ilOpcode != 111) first = first->next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ilDst[0].reg, 0x1804u);
}

TEST(IlpFrontEnd, VertexShadersOfOtherClientsGiveUpMovedOutputs) {
    const std::vector<uint32_t> vsStream = sm4Program(sm4Version(kSm4Vertex, 4, 0), {sm4Op(190 - 128, 1)});
    const std::vector<uint32_t> psStream = sm4Program(sm4Version(kSm4Pixel, 4, 0), {sm4Op(190 - 128, 1)});
    auto other = [](ScmClientInfo& c) { c.clientKind = 0x10000; };
    EXPECT_EQ(Translated(vsStream, other).ds->jobFlags & SCM_JOB_MOVED_OUTPUTS, SCM_JOB_MOVED_OUTPUTS);
    EXPECT_EQ(Translated(vsStream).ds->jobFlags & SCM_JOB_MOVED_OUTPUTS, 0u);
    EXPECT_EQ(Translated(psStream, other).ds->jobFlags & SCM_JOB_MOVED_OUTPUTS, 0u);
}

TEST(IlpFrontEnd, FailedAllocationsInThePassesLeaveNothingBehind) {
    // ps_1_1: tex t0; add r0, v0, t0 (implicit declarations are inserted).
    const std::vector<uint32_t> stream = {ps(1, 1),     sm3Op(66),    sm3Dst(3, 0), sm3Op(2),
                                          sm3Dst(0, 0), sm3Src(1, 0), sm3Src(3, 0), kSm3End};
    uint32_t outOfMemory = 0;
    for (uint64_t n = 1; n < 40; ++n) {
        {
            Translated t(stream, {}, n);
            outOfMemory += t.status == SCM_E_OUTOFMEMORY;
        }
        EXPECT_EQ(outstanding(), 0u) << n;
    }
    EXPECT_GT(outOfMemory, 0u);
}

}  // namespace frontend
