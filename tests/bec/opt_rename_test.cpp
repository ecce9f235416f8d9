// Web renaming, divide-by-w removal, scalar factoring, move and copy
// coalescing and input-load hoisting, each on small programs made by the
// test (the IR before and after).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

struct Row {
    const char* what;
    std::function<void(DfProgram&)> build;
    std::vector<std::string> after;
};

using Pass = std::function<void(ScmDataStruct*)>;

// The IR as text; with `repeats`, a repeated instruction ends in "*n" (its
// component count) and a source with its no-repeat bit in "'".
std::vector<std::string> lines(DfProgram& p, bool repeats) {
    if (!repeats) return p.irLines();
    std::vector<std::string> out;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
        std::string s = irText(i, p.ds.get());
        for (uint32_t k = 0; k < 3 && k < (i->opcode & 3); ++k)
            if (i->src[k].elemFlags & IR_NO_REPEAT) s += " '" + std::to_string(k);
        if (i->repeat) s += " *" + std::to_string(i->repeat + 1);
        out.push_back(s);
    }
    return out;
}

void runRows(const Row* rows, size_t n, const Pass& pass, bool repeats = false) {
    for (size_t k = 0; k < n; ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        pass(p.ds.get());
        EXPECT_EQ(lines(p, repeats), row.after);
    }
}

// Two defined inputs the rows read: r0.x and r0.y.
void inputs(DfProgram& p) {
    p.add(EU_MOVIMM, r(0, 0), {kImm}, {1});
    p.add(EU_MOVIMM, r(0, 1), {kImm}, {2});
}
// An emit of `n` components of `reg`.
IrInstr* emit(DfProgram& p, uint32_t reg, uint32_t n) {
    IrInstr* e = p.add(EU_EMIT, 0, {reg});
    e->repeat = n - 1;
    e->src[0].elemFlags = uint8_t((n - 1) << 2);
    return e;
}

TEST(OptRenameWebs, EveryWebGetsARegisterOfItsOwn) {
    const Row rows[] = {
        {"two unrelated values in r5 become two registers",
         [](DfProgram& p) {
             inputs(p);
             p.add(EU_FMOV, r(5, 0), {r(0, 0)});
             emit(p, r(5, 0), 1);
             p.add(EU_FMOV, r(5, 0), {r(0, 1)});
             emit(p, r(5, 0), 1);
         },
         {"MOVIMM r21336.x #0x1", "MOVIMM r21337.x #0x2", "FMOV r21338.x r21336.x", "EMIT r21338.x",
          "FMOV r21339.x r21337.x", "EMIT r21339.x"}},
        {"four components written together and read together stay one register",
         [](DfProgram& p) {
             inputs(p);
             IrInstr* a = p.add(EU_FADD, r(8, 0), {r(0, 0), r(0, 1)});
             a->repeat = 3;
             a->dstFlags = 3 << 3;
             a->src[0].elemFlags = a->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(8, 0), 4);
         },
         {"MOVIMM r21336.x #0x1", "MOVIMM r21337.x #0x2", "FADD r21338.x r21336.x r21337.x", "EMIT r21338.x"}},
        {"a group that starts at component 2 starts the new register",
         [](DfProgram& p) {
             inputs(p);
             IrInstr* a = p.add(EU_FADD, r(8, 2), {r(0, 0), r(0, 1)});
             a->repeat = 1;
             a->dstFlags = 1 << 3;
             a->src[0].elemFlags = a->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(8, 2), 2);
         },
         {"MOVIMM r21336.x #0x1", "MOVIMM r21337.x #0x2", "FADD r21338.x r21336.x r21337.x", "EMIT r21338.x"}},
        {"renamed registers and flagged inputs stay; new numbers start past the ones in use",
         [](DfProgram& p) {
             inputs(p);
             p.add(EU_FMOV, 85344 + 4, {r(0, 0)});
             emit(p, 85344 + 4, 1);
             p.add(EU_FMOV, 0xC6000, {r(0, 1)});
             emit(p, 0xC6000, 1);
         },
         {"MOVIMM r21338.x #0x1", "MOVIMM r21339.x #0x2", "FMOV r21337.x r21338.x", "EMIT r21337.x",
          "FMOV i0.x r21339.x", "EMIT i0.x"}},
    };
    runRows(rows, sizeof rows / sizeof rows[0], [](ScmDataStruct* ds) { EXPECT_EQ(optRenameWebs(ds), SCM_OK); });
}

TEST(OptRenameWebs, APredicateIsRenamedInItsGuards) {
    DfProgram p;
    IrInstr* cmp = p.add(EU_FCMP, P, {r(0, 0), r(0, 1)});
    cmp->dstType = IR_REG_PREDICATE;
    IrInstr* g = p.add(EU_FMOV, r(1, 0), {r(0, 2)});
    DfProgram::guard(g, P, 0);
    p.add(EU_EMIT, 0, {r(1, 0), r(0, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    const uint32_t first = p.prog().laterRegCounter;
    EXPECT_EQ(optRenameWebs(p.ds.get()), SCM_OK);
    EXPECT_EQ(cmp->dstReg, first);
    EXPECT_EQ(g->pred[0].reg, first);
    EXPECT_EQ(g->pred[IR_RESOLVED_PRED].reg, first);
    EXPECT_EQ(p.prog().predRenameBound, first + 1);
    // The entry predicate keeps its number.
    DfProgram q;
    IrInstr* e = q.add(EU_FCMP, IR_ENTRY_PREDICATE, {r(0, 0), r(0, 1)});
    e->dstType = IR_REG_PREDICATE;
    IrInstr* h = q.add(EU_FMOV, r(1, 0), {r(0, 2)});
    DfProgram::guard(h, IR_ENTRY_PREDICATE, 0);
    ASSERT_EQ(q.form(), SCM_OK);
    EXPECT_EQ(optRenameWebs(q.ds.get()), SCM_OK);
    EXPECT_EQ(e->dstReg, IR_ENTRY_PREDICATE);
}

// A flagged input register: slot 0, component c.
constexpr uint32_t kIn = 0xC6000;
constexpr uint32_t kOne = 0x3F800000;

// i0.xyzw defined, then divided in place by i0.w.
void divideInput(DfProgram& p, uint32_t base, bool w) {
    for (uint32_t c = 0; c < 4; ++c) p.add(EU_MOVIMM, base + c, {kImm}, {kOne + c});
    p.add(EU_RCP, r(1, 0), {base + 3});
    for (uint32_t c = 0; c < (w ? 4u : 3u); ++c) p.add(EU_FMUL, base + c, {base + c, r(1, 0)});
}
// Normalises base.xyz into r6.
void normalise(DfProgram& p, uint32_t base) {
    p.add(EU_FMUL, r(2, 0), {base, base});
    p.add(EU_FMAD, r(3, 0), {base + 1, base + 1, r(2, 0)});
    p.add(EU_FMAD, r(4, 0), {base + 2, base + 2, r(3, 0)});
    p.add(EU_RSQ, r(5, 0), {r(4, 0)});
    for (uint32_t c = 0; c < 3; ++c) p.add(EU_FMUL, r(6, c), {base + c, r(5, 0)});
    emit(p, r(6, 0), 3);
}

TEST(OptRemoveDivideByW, ScaleFreeReadersLoseTheDivide) {
    const std::vector<std::string> head = {"MOVIMM i0.x #0x3f800000", "MOVIMM i0.y #0x3f800001",
                                           "MOVIMM i0.z #0x3f800002", "MOVIMM i0.w #0x3f800003"};
    const std::vector<std::string> norm = {
        "FMUL r2.x i0.x i0.x", "FMAD r3.x i0.y i0.y r2.x", "FMAD r4.x i0.z i0.z r3.x", "RSQ r5.x r4.x",
        "FMUL r6.x i0.x r5.x", "FMUL r6.y i0.y r5.x",      "FMUL r6.z i0.z r5.x",      "EMIT r6.x"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Row rows[] = {
        {"a normalised input divided by its w loses the multiplies and the reciprocal",
         [](DfProgram& p) {
             divideInput(p, kIn, true);
             normalise(p, kIn);
         },
         join(head, norm)},
        {"a register that is not a flagged input keeps its divide",
         [](DfProgram& p) {
             divideInput(p, r(7, 0), true);
             normalise(p, r(7, 0));
         },
         {"MOVIMM r7.x #0x3f800000", "MOVIMM r7.y #0x3f800001", "MOVIMM r7.z #0x3f800002", "MOVIMM r7.w #0x3f800003",
          "RCP r1.x r7.w", "FMUL r7.x r7.x r1.x", "FMUL r7.y r7.y r1.x", "FMUL r7.z r7.z r1.x", "FMUL r7.w r7.w r1.x",
          "FMUL r2.x r7.x r7.x", "FMAD r3.x r7.y r7.y r2.x", "FMAD r4.x r7.z r7.z r3.x", "RSQ r5.x r4.x",
          "FMUL r6.x r7.x r5.x", "FMUL r6.y r7.y r5.x", "FMUL r6.z r7.z r5.x", "EMIT r6.x"}},
        {"a divided z that reaches a conversion to fixed point keeps its multiply and the reciprocal",
         [](DfProgram& p) {
             for (uint32_t c = 0; c < 4; ++c) p.add(EU_MOVIMM, kIn + c, {kImm}, {kOne});
             p.add(EU_RCP, r(1, 0), {kIn + 3});
             p.add(EU_FMUL, kIn + 2, {kIn + 2, r(1, 0)});
             p.add(EU_FMUL, r(2, 0), {kIn + 2, r(1, 0)});
             p.add(EU_FPTFX, r(3, 0), {r(2, 0)});
             emit(p, r(3, 0), 1);
         },
         {"MOVIMM i0.x #0x3f800000", "MOVIMM i0.y #0x3f800000", "MOVIMM i0.z #0x3f800000", "MOVIMM i0.w #0x3f800000",
          "RCP r1.x i0.w", "FMUL i0.z i0.z r1.x", "FMUL r2.x i0.z r1.x", "FPTFX r3.x r2.x", "EMIT r3.x"}},
        {"a reader that is not blind to the scale keeps the divide (the unread z and w lose theirs)",
         [](DfProgram& p) {
             divideInput(p, kIn, true);
             p.add(EU_FADD, r(2, 0), {kIn, kIn + 1});
             emit(p, r(2, 0), 1);
         },
         join(head,
              {"RCP r1.x i0.w", "FMUL i0.x i0.x r1.x", "FMUL i0.y i0.y r1.x", "FADD r2.x i0.x i0.y", "EMIT r2.x"})},
    };
    runRows(rows, sizeof rows / sizeof rows[0], [](ScmDataStruct* ds) { optRemoveDivideByW(ds); });
}

// Defines n components of register reg with immediates.
void define(DfProgram& p, uint32_t reg, uint32_t n) {
    for (uint32_t c = 0; c < n; ++c) p.add(EU_MOVIMM, r(reg, c), {kImm}, {kOne + c});
}
// r3 = r0.xyzw * r1.x (replicated), four components.
IrInstr* vectorTimesScalar(DfProgram& p, uint32_t op) {
    define(p, 0, 4);
    define(p, 1, 2);
    define(p, 2, 4);
    IrInstr* x = p.add(op, r(3, 0), {r(0, 0), r(1, 0)});
    x->repeat = 3;
    x->dstFlags = 3 << 3;
    x->src[0].elemFlags = 3 << 2;
    x->src[1].elemFlags = IR_NO_REPEAT;
    return x;
}
const std::vector<std::string> kDefs = {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002",
                                        "MOVIMM r0.w #0x3f800003", "MOVIMM r1.x #0x3f800000", "MOVIMM r1.y #0x3f800001",
                                        "MOVIMM r2.x #0x3f800000", "MOVIMM r2.y #0x3f800001", "MOVIMM r2.z #0x3f800002",
                                        "MOVIMM r2.w #0x3f800003"};
std::vector<std::string> afterDefs(std::vector<std::string> rest) {
    std::vector<std::string> a = kDefs;
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
}
// The dot product of r3 with r2 into r7; `addend` makes the second term read
// the product through its addend.
void dotWithR2(DfProgram& p, bool addend) {
    p.add(EU_FMUL, r(4, 0), {r(3, 0), r(2, 0)});
    if (addend)
        p.add(EU_FMAD, r(5, 0), {r(2, 1), r(2, 0), r(3, 1)});
    else
        p.add(EU_FMAD, r(5, 0), {r(3, 1), r(2, 1), r(4, 0)});
    p.add(EU_FMAD, r(6, 0), {r(3, 2), r(2, 2), r(5, 0)});
    p.add(EU_FMAD, r(7, 0), {r(3, 3), r(2, 3), r(6, 0)});
    emit(p, r(7, 0), 1);
}

TEST(OptFactorVectorProducts, TheScalarLeavesTheVectorWork) {
    const Row rows[] = {
        {"a dot product of a scaled vector sums the vector and scales the sum",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FMUL);
             dotWithR2(p, false);
         },
         afterDefs({"FMUL r4.x r0.x r2.x", "FMAD r5.x r0.y r2.y r4.x", "FMAD r6.x r0.z r2.z r5.x",
                    "FMAD r3.x r0.w r2.w r6.x", "FMUL r7.x r3.x r1.x '1", "EMIT r7.x"})},
        {"a component read twice keeps the product",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FMUL);
             dotWithR2(p, false);
             p.add(EU_FADD, r(8, 0), {r(3, 1), r(2, 0)});
             emit(p, r(8, 0), 1);
         },
         afterDefs({"FMUL r3.x r0.x r1.x '1 *4", "FMUL r4.x r3.x r2.x", "FMAD r5.x r3.y r2.y r4.x",
                    "FMAD r6.x r3.z r2.z r5.x", "FMAD r7.x r3.w r2.w r6.x", "EMIT r7.x", "FADD r8.x r3.y r2.x",
                    "EMIT r8.x"})},
        {"a term that reads the product as its addend keeps the product",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FMUL);
             dotWithR2(p, true);
         },
         afterDefs({"FMUL r3.x r0.x r1.x '1 *4", "FMUL r4.x r3.x r2.x", "FMAD r5.x r2.y r2.x r3.y",
                    "FMAD r6.x r3.z r2.z r5.x", "FMAD r7.x r3.w r2.w r6.x", "EMIT r7.x"})},
        {"a scaled vector scaled again has the two scalars multiplied first",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FMUL);
             IrInstr* y = p.add(EU_FMUL, r(4, 0), {r(3, 0), r(1, 1)});
             y->repeat = 3;
             y->dstFlags = 3 << 3;
             y->src[0].elemFlags = 3 << 2;
             y->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(4, 0), 4);
         },
         afterDefs({"FMUL r3.x r1.y r1.x '0 '1", "FMUL r4.x r3.x r0.x '0 *4", "EMIT r4.x *4"})},
        {"a negated sum meets the second scalar with the sign moved onto the others",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FADD);
             IrInstr* y = p.add(EU_FADD, r(4, 0), {r(3, 0), r(1, 1)});
             y->repeat = 3;
             y->dstFlags = 3 << 3;
             y->src[0].elemFlags = 3 << 2;
             y->src[0].mods = 1;
             y->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(4, 0), 4);
         },
         afterDefs({"FADD r3.x r1.y -r1.x '0 '1", "FADD r4.x r3.x -r0.x '0 *4", "EMIT r4.x *4"})},
        {"a negated sum read through a vector add keeps its place: the sign would land on the wrong terms",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FADD);
             IrInstr* y = p.add(EU_FADD, r(4, 0), {r(3, 0), r(2, 0)});
             y->repeat = 3;
             y->dstFlags = 3 << 3;
             y->src[0].elemFlags = y->src[1].elemFlags = 3 << 2;
             y->src[0].mods = 1;
             IrInstr* z = p.add(EU_FADD, r(5, 0), {r(4, 0), r(1, 1)});
             z->repeat = 3;
             z->dstFlags = 3 << 3;
             z->src[0].elemFlags = 3 << 2;
             z->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(5, 0), 4);
         },
         afterDefs(
             {"FADD r3.x r0.x r1.x '1 *4", "FADD r4.x -r3.x r2.x *4", "FADD r5.x r4.x r1.y '1 *4", "EMIT r5.x *4"})},
        {"a branch target between the product and its user keeps both",
         [](DfProgram& p) {
             vectorTimesScalar(p, EU_FMUL);
             IrInstr* y = p.add(EU_FMUL, r(4, 0), {r(3, 0), r(1, 1)});
             y->repeat = 3;
             y->dstFlags = 3 << 3;
             y->src[0].elemFlags = 3 << 2;
             y->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(4, 0), 4);
             p.branch(EU_JUMP, kJumpKind, p.instrs.size() - 2);
         },
         afterDefs({"FMUL r3.x r0.x r1.x '1 *4", "FMUL r4.x r3.x r1.y '1 *4", "EMIT r4.x *4", "JUMP"})},
    };
    runRows(
        rows, sizeof rows / sizeof rows[0], [](ScmDataStruct* ds) { optFactorVectorProducts(ds); }, true);
}

// An if/else whose arms run `left` and `right`; r2.x is emitted after it.
void ifElse(DfProgram& p, const std::function<void(DfProgram&)>& left, const std::function<void(DfProgram&)>& right) {
    p.add(EU_MOV, r(0, 0), {kImm}, {1});
    p.add(EU_MOV, r(5, 0), {kImm}, {3});
    IrInstr* ifany = p.branch(EU_IFANY, kIfAnyKind, 0);
    ifany->src[0] = IrOperand{};
    ifany->src[0].opType = IR_REG_PREDICATE;
    ifany->src[0].reg = P;
    left(p);
    IrInstr* jump = p.branch(EU_B, kJumpKind, 0);
    p.pendingTargets[p.pendingTargets.size() - 2].second = p.instrs.size();
    right(p);
    p.pendingTargets.back().second = p.instrs.size();
    (void)jump;
    emit(p, r(2, 0), 1);
}
IrInstr* load(DfProgram& p, uint32_t dst) { return p.add(EU_ILD, dst, {r(5, 0)}); }

TEST(OptHoistInputLoads, EqualLoadsOnEveryPathShareOneLoad) {
    const Row rows[] = {
        {"a load on both arms is made once before the branch",
         [](DfProgram& p) {
             ifElse(
                 p,
                 [](DfProgram& q) {
                     load(q, r(1, 0));
                     q.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
                 },
                 [](DfProgram& q) {
                     load(q, r(1, 1));
                     q.add(EU_FMUL, r(2, 0), {r(1, 1), r(0, 0)});
                 });
         },
         {"MOV r0.x #0x1", "MOV r5.x #0x3", "ILD r12601.x r5.x", "IFANY p512.x", "MOV r1.x r12601.x",
          "FADD r2.x r1.x r0.x", "B void", "MOV r1.y r12601.x", "FMUL r2.x r1.y r0.x", "EMIT r2.x"}},
        {"loads on one arm only stay",
         [](DfProgram& p) {
             ifElse(
                 p,
                 [](DfProgram& q) {
                     load(q, r(1, 0));
                     load(q, r(1, 1));
                     q.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 1)});
                 },
                 [](DfProgram& q) {
                     q.add(EU_FMUL, r(2, 0), {r(0, 0), r(0, 0)});
                 });
         },
         {"MOV r0.x #0x1", "MOV r5.x #0x3", "IFANY p512.x", "ILD r1.x r5.x", "ILD r1.y r5.x", "FADD r2.x r1.x r1.y",
          "B void", "FMUL r2.x r0.x r0.x", "EMIT r2.x"}},
        {"a write of the load's source on one arm before its load keeps both loads",
         [](DfProgram& p) {
             ifElse(
                 p,
                 [](DfProgram& q) {
                     q.add(EU_MOV, r(5, 0), {kImm}, {4});
                     load(q, r(1, 0));
                     q.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
                 },
                 [](DfProgram& q) {
                     load(q, r(1, 1));
                     q.add(EU_FMUL, r(2, 0), {r(1, 1), r(0, 0)});
                 });
         },
         {"MOV r0.x #0x1", "MOV r5.x #0x3", "IFANY p512.x", "MOV r5.x #0x4", "ILD r1.x r5.x", "FADD r2.x r1.x r0.x",
          "B void", "ILD r1.y r5.x", "FMUL r2.x r1.y r0.x", "EMIT r2.x"}},
        {"with nothing in the block changing the load's source, the copy opens the block, clear of the compare "
         "before its branch",
         [](DfProgram& p) {
             load(p, r(1, 0));
             IrInstr* cmp = p.add(EU_FCMP, P, {r(1, 0), r(0, 0)});
             cmp->dstType = IR_REG_PREDICATE;
             IrInstr* ifany = p.branch(EU_IFANY, kIfAnyKind, 0);
             ifany->src[0] = IrOperand{};
             ifany->src[0].opType = IR_REG_PREDICATE;
             ifany->src[0].reg = P;
             p.add(EU_MOV, r(2, 0), {kImm}, {1});
             p.pendingTargets.back().second = p.instrs.size();
             load(p, r(1, 1));
             load(p, r(1, 2));
             p.add(EU_FADD, r(3, 0), {r(1, 1), r(1, 2)});
             emit(p, r(3, 0), 1);
         },
         {"ILD r12601.x r5.x", "ILD r1.x r5.x", "FCMP p512.x r1.x r0.x", "IFANY p512.x", "MOV r2.x #0x1",
          "MOV r1.y r12601.x", "MOV r1.z r12601.x", "FADD r3.x r1.y r1.z", "EMIT r3.x"}},
    };
    runRows(rows, sizeof rows / sizeof rows[0], [](ScmDataStruct* ds) { EXPECT_EQ(optHoistInputLoads(ds), SCM_OK); });
    // A hull shader is left as it is.
    DfProgram hull(0xFFFC0500);
    load(hull, r(1, 0));
    load(hull, r(1, 1));
    ASSERT_EQ(hull.form(), SCM_OK);
    EXPECT_EQ(optHoistInputLoads(hull.ds.get()), SCM_OK);
    EXPECT_EQ(hull.irLines(), (std::vector<std::string>{"ILD r1.x r5.x", "ILD r1.y r5.x"}));
}

constexpr uint32_t kProgramReg = 32096;  // r8024.x, a register of the program

TEST(OptCoalesceMoves, TheCopiedWebTakesTheMoveDestination) {
    const Row rows[] = {
        {"a temporary's single writer writes the program register and the move goes",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {1});
             p.add(EU_FADD, r(100, 0), {r(0, 0), r(0, 0)});
             p.add(EU_FMUL, r(101, 0), {r(100, 0), r(0, 0)});
             p.add(EU_MOV, kProgramReg, {r(100, 0)});
             emit(p, kProgramReg, 1);
             emit(p, r(101, 0), 1);
         },
         {"MOVIMM r0.x #0x1", "FADD r8024.x r0.x r0.x", "FMUL r101.x r8024.x r0.x", "EMIT r8024.x", "EMIT r101.x"}},
        {"a writer in another block is renamed too",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(100, 0), {kImm}, {1});
             p.branch(EU_JUMP, kJumpKind, 2);
             p.add(EU_MOV, kProgramReg, {r(100, 0)});
             emit(p, kProgramReg, 1);
         },
         {"MOVIMM r8024.x #0x1", "JUMP", "EMIT r8024.x"}},
        {"a writer with a repeat count keeps the move",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {1});
             IrInstr* a = p.add(EU_FADD, r(100, 0), {r(0, 0), r(0, 0)});
             a->repeat = 1;
             a->dstFlags = 1 << 3;
             a->src[0].elemFlags = a->src[1].elemFlags = IR_NO_REPEAT;
             p.add(EU_MOV, kProgramReg, {r(100, 0)});
             emit(p, kProgramReg, 1);
             emit(p, r(100, 1), 1);
         },
         {"MOVIMM r0.x #0x1", "FADD r100.x r0.x r0.x", "MOV r8024.x r100.x", "EMIT r8024.x", "EMIT r100.y"}},
        {"in the other direction, a writer in another block keeps the move",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, kProgramReg, {kImm}, {1});
             p.branch(EU_JUMP, kJumpKind, 2);
             p.add(EU_MOV, r(100, 0), {kProgramReg});
             emit(p, r(100, 0), 1);
         },
         {"MOVIMM r8024.x #0x1", "JUMP", "MOV r100.x r8024.x", "EMIT r100.x"}},
        {"a destination written twice keeps the move",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(100, 0), {kImm}, {1});
             p.add(EU_MOVIMM, kProgramReg, {kImm}, {2});
             emit(p, kProgramReg, 1);
             p.add(EU_MOV, kProgramReg, {r(100, 0)});
             emit(p, kProgramReg, 1);
         },
         {"MOVIMM r100.x #0x1", "MOVIMM r8024.x #0x2", "EMIT r8024.x", "MOV r8024.x r100.x", "EMIT r8024.x"}},
        {"copies of components read together take the earlier equal copies",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(100, 0), {kImm}, {1});
             p.add(EU_MOVIMM, r(100, 1), {kImm}, {2});
             p.add(EU_MOVIMM, r(0, 0), {kImm}, {3});
             p.add(EU_FMOV, kProgramReg + 24, {r(100, 0)});
             p.add(EU_FMOV, kProgramReg + 25, {r(100, 1)});
             IrInstr* wide = p.add(EU_FADD, r(9, 0), {r(100, 0), r(0, 0)});
             wide->repeat = 1;
             wide->dstFlags = 1 << 3;
             wide->src[0].elemFlags = 1 << 2;
             wide->src[1].elemFlags = IR_NO_REPEAT;
             p.add(EU_FMOV, kProgramReg + 64, {r(100, 0)});
             p.add(EU_FMOV, kProgramReg + 65, {r(100, 1)});
             IrInstr* u = p.add(EU_FADD, r(10, 0), {kProgramReg + 64, r(0, 0)});
             u->repeat = 1;
             u->dstFlags = 1 << 3;
             u->src[0].elemFlags = 1 << 2;
             u->src[1].elemFlags = IR_NO_REPEAT;
             emit(p, r(9, 0), 2);
             emit(p, r(10, 0), 2);
             emit(p, kProgramReg + 24, 2);
         },
         {"MOVIMM r100.x #0x1", "MOVIMM r100.y #0x2", "MOVIMM r0.x #0x3", "FMOV r8030.x r100.x", "FMOV r8030.y r100.y",
          "FADD r9.x r100.x r0.x", "FADD r10.x r8030.x r0.x", "EMIT r9.x", "EMIT r10.x", "EMIT r8030.x"}},
        {"a self-move goes; one with a source modifier stays",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             p.add(EU_MOV, r(1, 0), {r(1, 0)});
             p.add(EU_FMOV, r(1, 0), {r(1, 0)})->src[0].mods = 1;
             emit(p, r(1, 0), 1);
         },
         {"MOVIMM r1.x #0x1", "FMOV r1.x -r1.x", "EMIT r1.x"}},
    };
    runRows(rows, sizeof rows / sizeof rows[0], [](ScmDataStruct* ds) { EXPECT_EQ(optCoalesceMoves(ds), SCM_OK); });
}

TEST(OptCoalesceCopiesLocal, ProducersWriteTheCopyDestination) {
    const Row rows[] = {
        {"a product copied once is written where the copy wrote",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_FMUL, r(100, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FMOV, r(1, 0), {r(100, 0)});
             emit(p, r(1, 0), 1);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002", "FMUL r1.x r0.x r0.y",
          "EMIT r1.x"}},
        {"a negating copy negates both sources of an add and the factor and addend of a multiply-add",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_FADD, r(100, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FMOV, r(1, 0), {r(100, 0)})->src[0].mods = 1;
             p.add(EU_FMAD, r(101, 0), {r(0, 0), r(0, 1), r(0, 2)});
             p.add(EU_FMOV, r(2, 0), {r(101, 0)})->src[0].mods = 1;
             emit(p, r(1, 0), 1);
             emit(p, r(2, 0), 1);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002", "FADD r1.x -r0.x -r0.y",
          "FMAD r2.x -r0.x r0.y -r0.z", "EMIT r1.x", "EMIT r2.x"}},
        {"a negating copy of a product of an absolute value stays",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_FMUL, r(100, 0), {r(0, 0), r(0, 1)})->src[0].mods = 2;
             p.add(EU_FMOV, r(1, 0), {r(100, 0)})->src[0].mods = 1;
             emit(p, r(1, 0), 1);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002", "FMUL r100.x |r0.x r0.y",
          "FMOV r1.x -r100.x", "EMIT r1.x"}},
        {"a copy of x, y and z where only y's producer qualifies becomes two copies",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_ILD, r(100, 0), {r(0, 2)});
             p.add(EU_FMUL, r(100, 1), {r(0, 0), r(0, 1)});
             p.add(EU_ILD, r(100, 2), {r(0, 2)});
             IrInstr* c = p.add(EU_FMOV, r(1, 0), {r(100, 0)});
             c->repeat = 2;
             c->dstFlags = 2 << 3;
             c->src[0].elemFlags = 2 << 2;
             emit(p, r(1, 0), 3);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002", "ILD r100.x r0.z",
          "FMUL r1.y r0.x r0.y", "ILD r100.z r0.z", "FMOV r1.x r100.x", "FMOV r1.z r100.z", "EMIT r1.x"}},
        {"a product with another reader keeps its copy",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_FMUL, r(100, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FMOV, r(1, 0), {r(100, 0)});
             emit(p, r(1, 0), 1);
             emit(p, r(100, 0), 1);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r0.z #0x3f800002", "FMUL r100.x r0.x r0.y",
          "FMOV r1.x r100.x", "EMIT r1.x", "EMIT r100.x"}},
        {"a read of the destination between producer and copy keeps the copy (the first copy goes)",
         [](DfProgram& p) {
             define(p, 0, 3);
             p.add(EU_FMOV, r(1, 0), {r(0, 2)});
             p.add(EU_FMUL, r(100, 0), {r(0, 0), r(0, 1)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
             p.add(EU_FMOV, r(1, 0), {r(100, 0)});
             emit(p, r(1, 0), 1);
             emit(p, r(2, 0), 1);
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x3f800001", "MOVIMM r1.x #0x3f800002", "FMUL r100.x r0.x r0.y",
          "FADD r2.x r1.x r0.x", "FMOV r1.x r100.x", "EMIT r1.x", "EMIT r2.x"}},
    };
    runRows(rows, sizeof rows / sizeof rows[0],
            [](ScmDataStruct* ds) { EXPECT_EQ(optCoalesceCopiesLocal(ds), SCM_OK); });
}

TEST(OptCoalesceCopiesLocal, WritersInOtherBlocksWriteTheCopyDestination) {
    DfProgram p;
    ifElse(
        p,
        [](DfProgram& q) {
            q.add(EU_FADD, r(100, 0), {r(0, 0), r(0, 0)});
        },
        [](DfProgram& q) {
            q.add(EU_FMUL, r(100, 0), {r(0, 0), r(5, 0)});
        });
    ASSERT_EQ(p.form(), SCM_OK);
    // Both arms write r100; the join copies it into r2, which its emit reads.
    IrInstr* copy = p.instrs.back();
    ASSERT_EQ(irInsertInstrInBlock(&copy, p.ds.get(), nullptr, 1), SCM_OK);
    copy->opcode = EU_FMOV;
    copy->dstType = IR_REG_GENERAL;
    copy->dstReg = r(2, 0);
    copy->src[0].opType = IR_REG_GENERAL;
    copy->src[0].reg = r(100, 0);
    copy->src[1].opType = copy->src[2].opType = IR_REG_VOID;
    EXPECT_EQ(optCoalesceCopiesLocal(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.irLines(),
              (std::vector<std::string>{"MOV r0.x #0x1", "MOV r5.x #0x3", "IFANY p512.x", "FADD r2.x r0.x r0.x",
                                        "B void", "FMUL r2.x r0.x r5.x", "EMIT r2.x"}));
}

}  // namespace
