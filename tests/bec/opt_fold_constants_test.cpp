// Constant folding over the SSA view: phi placement and renaming on small
// flow graphs made by the test, the lattice propagation and the rewrite
// (before and after IR), branch folding, merge-block duplication, the limits
// that skip the pass, and the corpus compiled with the pass on.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_fold.h"
#include "bec/opt/opt_services.h"
#include "df_fixture.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000, kFour = 0x40800000;
constexpr uint32_t kSix = 0x40C00000;
constexpr uint32_t kIf = 1, kJump = 5;
constexpr uint64_t kThreadBit = 1ull << 32;

// An always-taken jump (sub-operation 7).
IrInstr* jump(DfProgram& p, uint32_t to) {
    IrInstr* b = p.branch(EU_B, kJump, to);
    b->subOp = 7;
    return b;
}
// A conditional branch on register `cond`, taken when it is nonzero.
IrInstr* branchOn(DfProgram& p, uint32_t kind, uint32_t cond, uint32_t to) {
    IrInstr* b = p.branch(EU_B, kind, to);
    b->src[0].opType = IR_REG_GENERAL;
    b->src[0].reg = cond;
    return b;
}

FoldState* stateOf(DfProgram& p) { return p.prog().fold; }
FoldBlockInfo& blockOf(DfProgram& p, uint32_t b) { return stateOf(p)->funcs[0].blocks[b]; }

// "r1.x@b5(3)": the phis of a block with their operand counts.
std::vector<std::string> phiTexts(DfProgram& p, uint32_t b) {
    std::vector<std::string> out;
    for (FoldPhi* phi = blockOf(p, b).phis; phi; phi = phi->next) {
        uint32_t n = 0;
        for (FoldPhiOperand* o = phi->operands; o; o = o->next) ++n;
        out.push_back(irRegister(phi->type, phi->reg, 11096) + "(" + std::to_string(n) + ")");
    }
    std::sort(out.begin(), out.end());
    return out;
}

const FoldLink& readLink(IrInstr* i, uint32_t s, uint32_t j = 0) {
    return static_cast<FoldInstrLinks*>(i->passPointer)->src[s][j];
}
FoldPhi* phiOf(DfProgram& p, uint32_t b, uint32_t reg) {
    for (FoldPhi* phi = blockOf(p, b).phis; phi; phi = phi->next)
        if (phi->reg == reg) return phi;
    return nullptr;
}

TEST(OptFoldSsa, PhisGoWhereDefinitionsMergeAndReadsLinkToWhatReachesThem) {
    {
        SCOPED_TRACE("diamond");
        DfProgram p;
        IrInstr* cond = p.add(EU_MOV, r(9, 0), {r(8, 0)});
        branchOn(p, kIf, r(9, 0), 4);
        IrInstr* a = p.add(EU_MOVIMM, r(1, 0), {kImm}, {kOne});
        jump(p, 5);
        IrInstr* b = p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        IrInstr* use = p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optSsaPrepare(p.ds.get()), SCM_OK);
        const uint32_t merge = use->blockIndex;
        EXPECT_EQ(phiTexts(p, merge), std::vector<std::string>{"r1.x(3)"});
        for (uint32_t blk = 0; blk < merge; ++blk) EXPECT_TRUE(phiTexts(p, blk).empty()) << blk;
        FoldPhi* phi = phiOf(p, merge, r(1, 0));
        ASSERT_NE(phi, nullptr);
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(readLink(use, s).def, phi);
            EXPECT_EQ(readLink(use, s).byPhi, 1u);
        }
        // Each arm's operand names its own definition; the merge block's own
        // operand has none.
        uint32_t linked = 0;
        for (FoldPhiOperand* o = phi->operands; o; o = o->next) {
            if (!o->link.hasDef) continue;
            ++linked;
            EXPECT_EQ(o->link.def, (o->source & 0xFFFF) == a->blockIndex ? a : b);
        }
        EXPECT_EQ(linked, 2u);
        EXPECT_EQ(readLink(cond, 0).hasDef, 0u);  // nothing writes r8
        optSsaReleasePools(p.ds.get());
    }
    {
        SCOPED_TRACE("loop");
        DfProgram p;
        IrInstr* init = p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
        IrInstr* step = p.add(EU_FADD, r(1, 0), {r(1, 0), kImm}, {kOne});
        branchOn(p, kIf, r(9, 0), 1);
        IrInstr* after = p.add(EU_MOV, r(2, 0), {r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optSsaPrepare(p.ds.get()), SCM_OK);
        const uint32_t head = step->blockIndex;
        EXPECT_EQ(phiTexts(p, head), std::vector<std::string>{"r1.x(2)"});
        FoldPhi* phi = phiOf(p, head, r(1, 0));
        EXPECT_EQ(readLink(step, 0).def, phi);
        EXPECT_EQ(readLink(after, 0).def, step);
        EXPECT_EQ(readLink(after, 0).byPhi, 0u);
        for (FoldPhiOperand* o = phi->operands; o; o = o->next)
            EXPECT_EQ(o->link.def, (o->source & 0xFFFF) == init->blockIndex ? init : step);
        EXPECT_TRUE(phiTexts(p, after->blockIndex).empty());
        // The instructions keep the versions for the IR listing.
        EXPECT_NE(step->dstVersion, init->dstVersion);
        EXPECT_EQ(step->src[0].version, uint16_t(phi->version));
        EXPECT_EQ(after->src[0].version, step->dstVersion);
        optSsaReleasePools(p.ds.get());
    }
    {
        SCOPED_TRACE("nested loops");
        DfProgram p;
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
        IrInstr* outer = p.add(EU_MOVIMM, r(3, 0), {kImm}, {0});
        IrInstr* inner = p.add(EU_FADD, r(1, 0), {r(1, 0), kImm}, {kOne});
        branchOn(p, kIf, r(9, 0), 2);
        IrInstr* latch = p.add(EU_FADD, r(3, 0), {r(3, 0), kImm}, {kOne});
        branchOn(p, kIf, r(9, 1), 1);
        IrInstr* after = p.add(EU_MOV, r(2, 0), {r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optSsaPrepare(p.ds.get()), SCM_OK);
        EXPECT_EQ(phiTexts(p, outer->blockIndex), (std::vector<std::string>{"r1.x(3)", "r3.x(2)"}));
        EXPECT_EQ(phiTexts(p, inner->blockIndex), std::vector<std::string>{"r1.x(3)"});
        EXPECT_TRUE(phiTexts(p, latch->blockIndex).empty());
        EXPECT_EQ(readLink(inner, 0).def, phiOf(p, inner->blockIndex, r(1, 0)));
        EXPECT_NE(phiOf(p, outer->blockIndex, r(3, 0)), nullptr);
        EXPECT_EQ(readLink(latch, 0).def, outer);  // the header sets it again
        EXPECT_EQ(readLink(after, 0).def, inner);
        optSsaReleasePools(p.ds.get());
    }
}

TEST(OptFoldSsa, AnIndexedWriteDefinesEveryRegisterOfItsArray) {
    DfProgram p;
    ASSERT_EQ(irAddDeclEntry(p.ds.get()), SCM_OK);
    auto* decl = static_cast<IrDeclEntry*>(p.prog().declarations.entries);
    decl[0].key = 3;
    decl[0].size = 2;
    const uint32_t base = 0xC9000 + 512 * 3;
    IrInstr* w = p.add(EU_MOV, r(7, 0), {r(6, 0)});
    w->dstType = IR_REG_RELATIVE;
    w->dstIndexReg = 3;
    IrInstr* read = p.add(EU_FADD, r(2, 0), {base + 5, base + 2});  // element 1.y and element 0.z
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(optSsaPrepare(p.ds.get()), SCM_OK);
    EXPECT_EQ(readLink(read, 0).def, w);
    EXPECT_EQ(readLink(read, 1).def, w);
    optSsaReleasePools(p.ds.get());
}

// Before and after IR of the whole pass on one function.
struct FoldRow {
    const char* what;
    void (*build)(DfProgram&);
    std::vector<std::string> after;
};

void expectRows(const std::vector<FoldRow>& rows, int32_t result = SCM_OK) {
    for (const FoldRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), result);
        EXPECT_EQ(p.irLines(), row.after);
        EXPECT_EQ(p.prog().fold, nullptr);
    }
}

TEST(OptFoldConstants, KnownComponentsBecomeMovesAndKnownSourcesImmediates) {
    expectRows({
        {"both sources constant",
         [](DfProgram& p) {
             IrInstr* m = p.add(EU_FMUL, r(0, 0), {kImm, kImm}, {kTwo, kThree});
             m->dstResultMod = 1, m->dstShift = 15;  // x1/2, saturated: 3.0 -> 1.0
             p.add(EU_FMUL, r(1, 0), {kImm, kImm}, {kTwo, kThree});
         },
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r1.x #0x40c00000"}},
        {"constants flow through moves into later instructions",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
             p.add(EU_FMOV, r(2, 0), {r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(2, 0), r(5, 0)});
         },
         {"MOVIMM r1.x #0x40000000", "MOVIMM r2.x #0x40000000", "FADD r3.x #0x40000000 r5.x"}},
        {"a two-component write of 1.0 and 2.0",
         [](DfProgram& p) {
             IrInstr* m = p.add(EU_FADD, r(1, 0), {kImm, kImm}, {kOne, 0});
             m->repeat = 1;
             m->src[0].elemFlags = IR_NO_REPEAT;
             m->src[1].elemFlags = IR_NO_REPEAT;
             p.add(EU_FADD, r(2, 0), {r(1, 1), r(5, 0)});
         },
         // Both components read component 0 of the immediates: equal values.
         {"MOVIMM r1.x #0x3f800000", "FADD r2.x #0x3f800000 r5.x"}},
        {"an integer shift folded into the immediate",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             p.add(EU_AND, r(2, 0), {r(1, 0), r(5, 0)})->subOp = 4;
         },
         {"MOVIMM r1.x #0x1", "AND r2.x #0x10 r5.x"}},
        {"negated constants become negated immediates, float and integer",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
             p.add(EU_MOVIMM, r(3, 0), {kImm}, {5});
             p.add(EU_FADD, r(2, 0), {r(5, 0), r(1, 0)})->src[1].mods = 1;
             p.add(EU_IADD, r(4, 0), {r(5, 0), r(3, 0)})->src[1].mods = 1;
         },
         {"MOVIMM r1.x #0x40000000", "MOVIMM r3.x #0x5", "FADD r2.x r5.x #0xc0000000", "IADD r4.x r5.x #0xfffffffb"}},
        {"a double sum of known pairs stays: it is no pair of 32-bit sums",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
             p.add(EU_MOVIMM, r(1, 1), {kImm}, {0x3FF00000});  // 1.0
             IrInstr* d = p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
             d->repeat = 1;
             d->src[0].elemFlags = d->src[1].elemFlags = 1 << 2;  // two components each
             d->encodeFlags |= IR_ENCODE_DOUBLE;
             p.add(EU_FMOV, r(3, 0), {r(2, 1)});
         },
         // (the listing leaves the repeat out)
         {"MOVIMM r1.x #0x0", "MOVIMM r1.y #0x3ff00000", "FADD r2.x r1.x r1.x", "FMOV r3.x r2.y"}},
        {"a shared-memory atomic keeps its known address in its register",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
             p.add(EU_SM_REDU, r(2, 0), {r(1, 0), r(5, 0)});
         },
         {"MOVIMM r1.x #0x0", "SM_REDU r2.x r1.x r5.x"}},
        {"a constant register moves as one",
         [](DfProgram& p) {
             IrInstr* m = p.add(EU_MOV, r(1, 0), {12});
             m->src[0].opType = IR_REG_BANK_CONST;
             m->repeat = 1;
             p.add(EU_FMUL, r(2, 0), {r(1, 0), r(5, 0)});
         },
         {"FMOV r1.x c12", "FMUL r2.x c12 r5.x"}},
        {"a constant register the shader defines is its value",
         [](DfProgram& p) {
             ScmFloatConstGroup& g = p.ds->floatConstGroups[1];
             g.header[2] |= 0xFu << 8;  // register 2 of the group, every component
             g.regs[2][1] = kSix;
             IrInstr* a = p.add(EU_FADD, r(2, 0), {1 << 14 | 2 << 2 | 1, kImm}, {kOne});
             a->src[0].opType = IR_REG_BANK_CONST;
             IrInstr* b = p.add(EU_FADD, r(3, 0), {1 << 14 | 3 << 2 | 1, kImm}, {kOne});  // not defined
             b->src[0].opType = IR_REG_BANK_CONST;
         },
         {"MOVIMM r2.x #0x40e00000", "FADD r3.x c16397 #0x3f800000"}},
        {"an array register keeps its source",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, 0xC9004, {kImm}, {kOne});
             p.add(EU_FADD, r(2, 0), {0xC9004, r(5, 0)});
         },
         {"MOVIMM r205825.x #0x3f800000", "FADD r2.x r205825.x r5.x"}},
        {"a read with nothing defining it stays",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 0), {r(7, 0), kImm}, {kOne});
         },
         {"FADD r2.x r7.x #0x3f800000"}},
        {"x * 0 is 0, x * 1.0 is x",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
             p.add(EU_FMUL, r(2, 0), {r(5, 0), r(1, 0)});
             p.add(EU_MOVIMM, r(3, 0), {kImm}, {kOne});
             p.add(EU_MOV, r(6, 0), {12})->src[0].opType = IR_REG_BANK_CONST;
             p.add(EU_FMUL, r(4, 0), {r(6, 0), r(3, 0)});
         },
         {"MOVIMM r1.x #0x0", "MOVIMM r2.x #0x0", "MOVIMM r3.x #0x3f800000", "FMOV r6.x c12", "FMOV r4.x c12"}},
    });
}

TEST(OptFoldConstants, DifferentComponentValuesSplitIntoOneMovePerComponent) {
    DfProgram p;
    IrInstr* m = p.add(EU_FADD, r(1, 0), {r(3, 0), r(4, 0)});
    m->repeat = 1;
    m->src[0].elemFlags = m->src[1].elemFlags = 1 << 2;  // two components each
    IrInstr* pre0 = p.add(EU_MOVIMM, r(3, 0), {kImm}, {kOne});
    pre0->repeat = 1;  // r3.x and r3.y = 1.0
    p.add(EU_MOVIMM, r(4, 0), {kImm}, {0})->repeat = 0;
    p.add(EU_MOVIMM, r(4, 1), {kImm}, {kOne});
    IrInstr* reader = p.add(EU_FMUL, r(2, 0), {r(1, 1), r(5, 0)});
    // Definitions first, then the add.
    p.instrs = {pre0, p.instrs[2], p.instrs[3], m, reader};
    for (size_t k = 0; k < p.instrs.size(); ++k) {
        p.instrs[k]->prev = k ? p.instrs[k - 1] : nullptr;
        p.instrs[k]->next = k + 1 < p.instrs.size() ? p.instrs[k + 1] : nullptr;
    }
    p.fn().firstIr = p.instrs.front();
    p.fn().lastIr = p.instrs.back();
    ASSERT_EQ(p.form(), SCM_OK);
    EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.irLines(), (std::vector<std::string>{"MOVIMM r3.x #0x3f800000", "MOVIMM r4.x #0x0",
                                                     "MOVIMM r4.y #0x3f800000", "MOVIMM r1.x #0x3f800000",
                                                     "MOVIMM r1.y #0x40000000", "FMUL r2.x #0x40000000 r5.x"}));
}

TEST(OptFoldConstants, BranchesOnKnownConditionsLoseTheirDeadSide) {
    auto diamond = [](DfProgram& p, uint32_t cond) {
        p.add(EU_MOVIMM, r(9, 0), {kImm}, {cond});
        branchOn(p, kIf, r(9, 0), 4);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kOne});
        jump(p, 5);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        p.add(EU_FADD, r(2, 0), {r(1, 0), r(5, 0)});
    };
    for (const uint32_t cond : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cond);
        DfProgram p;
        diamond(p, cond);
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(p.fn().blockCount, 4u);
        EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
        // Taken (nonzero): the then-part goes; not taken: the jump and the
        // else-part go. The merge keeps both values (inputs meet whatever
        // edge they come from), so the add keeps its register.
        const std::string kept = cond ? "MOVIMM r1.x #0x40000000" : "MOVIMM r1.x #0x3f800000";
        EXPECT_EQ(p.irLines(), (std::vector<std::string>{"MOVIMM r9.x #" + std::string(cond ? "0xffffffff" : "0x0"),
                                                         kept, "FADD r2.x r1.x r5.x"}));
        // The blocks were formed again over what is left.
        EXPECT_LT(p.fn().blockCount, 4u);
        for (uint32_t b = 2; b < p.fn().blockCount + 2; ++b) EXPECT_NE(p.fn().blocks[b].firstIr, nullptr);
    }
    {
        SCOPED_TRACE("equal constants on both arms meet as a constant");
        DfProgram p;
        p.add(EU_MOV, r(9, 0), {r(8, 0)});
        branchOn(p, kIf, r(9, 0), 4);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        jump(p, 5);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
        EXPECT_EQ(p.irLines().back(), "MOVIMM r2.x #0x40800000");
        EXPECT_EQ(p.fn().blockCount, 4u);  // no branch folded: blocks as they were
    }
    {
        SCOPED_TRACE("a backward branch is no then-part to drop");
        DfProgram p;
        p.add(EU_MOVIMM, r(9, 0), {kImm}, {1});
        p.add(EU_FADD, r(1, 0), {r(5, 0), r(5, 1)});
        branchOn(p, kIf, r(9, 0), 1);
        p.add(EU_MOV, r(2, 0), {r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
        EXPECT_EQ(p.irLines(),
                  (std::vector<std::string>{"MOVIMM r9.x #0x1", "FADD r1.x r5.x r5.y", "B r9.x", "MOV r2.x r1.x"}));
    }
}

TEST(OptFoldConstants, LoopCarriedValuesStayAndInvariantOnesFold) {
    DfProgram p;
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
    p.add(EU_MOVIMM, r(3, 0), {kImm}, {kTwo});
    p.add(EU_FADD, r(1, 0), {r(1, 0), kImm}, {kOne});
    p.add(EU_FMUL, r(4, 0), {r(3, 0), r(3, 0)});
    branchOn(p, kIf, r(9, 0), 2);
    p.add(EU_MOV, r(2, 0), {r(1, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
    EXPECT_EQ(p.irLines(),
              (std::vector<std::string>{"MOVIMM r1.x #0x0", "MOVIMM r3.x #0x40000000", "FADD r1.x r1.x #0x3f800000",
                                        "MOVIMM r4.x #0x40800000", "B r9.x", "MOV r2.x r1.x"}));
}

// A block that ends in a register write of a known value with two
// successors reaches only one of them: the other's definitions stay
// undefined, and a phi meeting them keeps the constant of the rest.
TEST(OptFoldConstants, UnreachableDefinitionsLeaveAPhiConstant) {
    DfProgram p;
    p.add(EU_MOV, r(9, 0), {r(8, 0)});
    branchOn(p, kIf, r(9, 0), 7);                              // b2: to b3 or b6
    IrInstr* decide = p.add(EU_MOVIMM, r(7, 0), {kImm}, {0});  // b3: to b4 or b5, the value says b4
    decide->flowKind = kIf;
    p.pendingTargets.push_back({decide, 5});
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo})->branchMark |= IR_BRANCH_TARGET;  // b4
    jump(p, 8);
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {kFour});  // b5: never reached
    jump(p, 8);
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});  // b6
    p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.fn().blocks[decide->blockIndex].succ[1], p.instrs[5]->blockIndex);
    ASSERT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
    const std::vector<std::string> lines = p.irLines();
    EXPECT_EQ(lines.back(), "MOVIMM r2.x #0x40800000");
    EXPECT_EQ(lines[5], "MOVIMM r1.x #0x40800000");  // never visited: left as it was
}

TEST(OptFoldConstants, MendedCases) {
    expectRows({
        {"a shift of 7 still reads its sources",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {1});
             p.add(EU_IADD, r(2, 0), {r(1, 0), kImm}, {3})->subOp = 7;
         },
         {"MOVIMM r1.x #0x1", "MOVIMM r2.x #0x83"}},
        {"a scaled multiply by 1.0 is not its other source",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {kThree});
             p.add(EU_FMUL, r(2, 0), {r(1, 0), kImm}, {kOne})->dstShift = 1;
         },
         {"MOVIMM r1.x #0x40400000", "MOVIMM r2.x #0x40c00000"}},
        {"an absolute value on a known source is not dropped",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0xC0000000});
             p.add(EU_FADD, r(2, 0), {r(1, 0), kImm}, {0})->src[0].mods = 2;
         },
         {"MOVIMM r1.x #0xc0000000", "FADD r2.x |r1.x #0x0"}},
        // (a control shader's read of gl_in[gl_InvocationID] where one
        // invocation makes the patch: the id is 0)
        {"an input load at a known vertex reads it from the register",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0});
             p.add(EU_ILD_IV, r(2, 0), {r(7, 0), r(1, 0)});
             p.add(EU_FADD, r(3, 0), {r(2, 0), kImm}, {kOne});
         },
         {"MOVIMM r1.x #0x0", "ILD_IV r2.x r7.x r1.x", "FADD r3.x r2.x #0x3f800000"}},
    });
    {
        SCOPED_TRACE("a split write keeps its register file");
        DfProgram p;
        IrInstr* x = p.add(EU_MOVIMM, r(3, 0), {kImm}, {kOne});
        IrInstr* y = p.add(EU_MOVIMM, r(3, 1), {kImm}, {kThree});
        IrInstr* c = p.add(EU_FCMP, (P + 1) * 4, {r(3, 0), kImm}, {kTwo});
        c->dstType = IR_REG_PREDICATE;
        c->subOp = 4;  // less: 1 < 2 holds, 3 < 2 does not
        c->repeat = 1;
        c->src[0].elemFlags = 1 << 2;
        c->src[1].elemFlags = IR_NO_REPEAT;
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), SCM_OK);
        uint32_t moves = 0;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next) {
            if (i == x || i == y) continue;
            EXPECT_EQ(i->opcode, EU_MOVIMM);
            EXPECT_EQ(i->dstType, uint32_t(IR_REG_PREDICATE));
            ++moves;
        }
        EXPECT_EQ(moves, 2u);
    }
    {
        SCOPED_TRACE("an indexed write of an undeclared array skips the pass");
        DfProgram p;
        p.add(EU_MOVIMM, 0xC9000, {kImm}, {kOne});
        IrInstr* w = p.add(EU_MOV, r(7, 0), {r(6, 0)});
        w->dstType = IR_REG_RELATIVE;
        w->dstIndexReg = 0;
        p.add(EU_FADD, r(2, 0), {0xC9000, r(5, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.prog().declarations.count, 0u);
        EXPECT_EQ(optFoldConstants(p.ds.get()), FOLD_SKIP);
        EXPECT_EQ(p.irLines().back(), "FADD r2.x r205824.x r5.x");
    }
}

TEST(OptFoldConstants, LargeOrDeepProgramsAreSkipped) {
    // Blocks that cannot be reached still count.
    for (const uint32_t blocks : {2500u, 2501u}) {
        SCOPED_TRACE(blocks);
        DfProgram p;
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        jump(p, blocks);
        for (uint32_t k = 2; k < blocks; ++k)
            p.add(EU_FADD, r(1, 0), {r(1, 0), kImm}, {kOne})->branchMark |= IR_BRANCH_TARGET;
        p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.fn().blockCount, blocks);
        const int32_t s = optFoldConstants(p.ds.get());
        EXPECT_EQ(s, blocks > FOLD_MAX_BLOCKS ? FOLD_SKIP : SCM_OK);
        EXPECT_EQ(p.irLines().back(), blocks > FOLD_MAX_BLOCKS ? "FADD r2.x r1.x r1.x" : "MOVIMM r2.x #0x40800000");
    }
    // A chain of blocks is a dominator tree as deep as it is long.
    for (const uint32_t depth : {60u, 70u}) {
        SCOPED_TRACE(depth);
        DfProgram p;
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kOne});
        for (uint32_t k = 1; k < depth; ++k) p.add(EU_FADD, r(1, 0), {r(1, 0), kImm}, {kOne});
        for (size_t k = 1; k < p.instrs.size(); ++k) p.instrs[k]->branchMark |= IR_BRANCH_TARGET;
        ASSERT_EQ(p.form(), SCM_OK);
        const int32_t s = optFoldConstants(p.ds.get());
        EXPECT_EQ(s, depth < 64 ? SCM_OK : FOLD_SKIP);
        const std::string last = p.irLines().back();
        EXPECT_EQ(last.rfind("MOVIMM", 0) == 0, depth < 64) << last;
    }
}

TEST(OptFoldConstants, MemoryShortagesReleaseEverything) {
    // Fail every allocation of the pass in turn: the result is the shortage
    // or a finished pass, and nothing of the pass is left allocated.
    for (uint64_t n = 1; n < 400; ++n) {
        DfProgram p;
        p.add(EU_MOV, r(9, 0), {r(8, 0)});
        branchOn(p, kIf, r(9, 0), 4);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        jump(p, 5);
        p.add(EU_MOVIMM, r(1, 0), {kImm}, {kTwo});
        p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        const size_t before = outstanding();
        resetAllocLog(n);
        const int32_t s = optFoldConstants(p.ds.get());
        const bool failed = allocLog().calls >= n;
        resetAllocLog();
        EXPECT_EQ(outstanding(), before) << n;
        EXPECT_EQ(p.prog().fold, nullptr);
        if (!failed) {
            EXPECT_EQ(s, SCM_OK);
            break;
        }
        EXPECT_TRUE(s == SCM_E_OUTOFMEMORY || s == FOLD_SKIP) << n << " " << s;
    }
}

// A diamond whose merge block multiplies a value that is 1.0 on one path and
// varying on the other: with duplication the copy on the constant path
// folds, the other path keeps the instructions.
void mergeDiamond(DfProgram& p, uint32_t thenValue, bool sample) {
    p.add(EU_MOV, r(9, 0), {r(8, 0)});
    p.add(EU_MOVIMM, r(6, 0), {kImm}, {kThree});
    branchOn(p, kIf, r(9, 0), 5);
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {thenValue});
    jump(p, 6);
    p.add(EU_MOV, r(1, 0), {r(7, 0)});
    p.add(EU_FMUL, r(2, 0), {r(1, 0), r(6, 0)});
    if (sample) p.add(EU_SAMP, r(10, 0), {r(2, 0), r(2, 1)});
    p.add(EU_FADD, r(3, 0), {r(2, 0), r(2, 0)});
    p.add(EU_EMIT, 0, {r(3, 0)})->branchMark |= IR_BRANCH_TARGET;
}

TEST(OptThreadMergeBlocks, AMergeBlockIsCopiedOntoThePathThatBringsAConstant) {
    struct Row {
        const char* what;
        uint64_t options;
        uint32_t thenValue;
        bool sample;
        std::vector<std::string> after;
    };
    const std::vector<std::string> unthreaded = {"MOV r9.x r8.x",
                                                 "MOVIMM r6.x #0x40400000",
                                                 "B r9.x",
                                                 "MOVIMM r1.x #0x3f800000",
                                                 "B void",
                                                 "MOV r1.x r7.x",
                                                 "FMUL r2.x r1.x #0x40400000",
                                                 "FADD r3.x r2.x r2.x",
                                                 "EMIT r3.x"};
    const Row rows[] = {
        {"duplicated",
         kThreadBit,
         kOne,
         false,
         {"MOV r9.x r8.x", "MOVIMM r6.x #0x40400000", "B r9.x", "MOVIMM r1.x #0x3f800000", "MOVIMM r2.x #0x40400000",
          "MOVIMM r3.x #0x40c00000", "B void", "MOV r1.x r7.x", "FMUL r2.x r1.x #0x40400000", "FADD r3.x r2.x r2.x",
          "EMIT r3.x"}},
        {"option bit 32 clear", 0, kOne, false, unthreaded},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        p.ds->optionFlags = row.options;
        mergeDiamond(p, row.thenValue, row.sample);
        ASSERT_EQ(p.form(), SCM_OK);
        const int32_t s = optFoldConstants(p.ds.get());
        EXPECT_EQ(s, row.options ? FOLD_SKIP : SCM_OK);  // duplication ran: its last round found nothing
        EXPECT_EQ(p.irLines(), row.after);
        EXPECT_EQ(p.prog().fold, nullptr);
    }
    {
        SCOPED_TRACE("a merge block that samples stays");
        DfProgram p;
        p.ds->optionFlags = kThreadBit;
        mergeDiamond(p, kOne, true);
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), FOLD_SKIP);
        EXPECT_EQ(p.irLines().size(), 10u);
        EXPECT_EQ(p.irLines()[5], "MOV r1.x r7.x");
    }
    {
        SCOPED_TRACE("the same constant on both paths folds without duplication");
        DfProgram p;
        p.ds->optionFlags = kThreadBit;
        mergeDiamond(p, kOne, false);
        p.instrs[5]->opcode = EU_MOVIMM;  // the other path sets 1.0 too
        p.instrs[5]->src[0].opType = IR_REG_IMMEDIATE;
        p.instrs[5]->src[0].reg = kOne;
        ASSERT_EQ(p.form(), SCM_OK);
        EXPECT_EQ(optFoldConstants(p.ds.get()), FOLD_SKIP);
        const std::vector<std::string> lines = p.irLines();
        EXPECT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[6], "MOVIMM r2.x #0x40400000");
        EXPECT_EQ(lines[7], "MOVIMM r3.x #0x40c00000");
    }
}

// A conditional call: where it returns, the register the subroutine writes
// holds the subroutine's value or, when the call was not made, the caller's.
// Both reach the phi there, so the read after the call stays a register. A
// call whose callee cannot be looked up skips the pass.
TEST(OptFoldConstants, AConditionalCallKeepsTheCallersValueAtItsReturn) {
    using namespace tokens;
    constexpr uint32_t kMov = 1, kCallnz = 26, kRet = 28, kLabel = 30, kDcl = 31;
    constexpr uint32_t kInput = 1, kConst = 2, kRastOut = 4, kLabelReg = 18, kBoolConst = 14;
    const std::vector<uint32_t> stream{vs(2, 0),
                                       sm3Op(kDcl, 2),
                                       0x80000000u,
                                       sm3Dst(kInput, 0),
                                       sm3Op(kMov, 2),
                                       sm3Dst(0, 1),
                                       sm3Src(kConst, 5),
                                       sm3Op(kCallnz, 2),
                                       sm3Src(kLabelReg, 0),
                                       sm3Src(kBoolConst, 0),
                                       sm3Op(kMov, 2),
                                       sm3Dst(kRastOut, 0),
                                       sm3Src(0, 1),
                                       sm3Op(kRet),
                                       sm3Op(kLabel, 1),
                                       sm3Src(kLabelReg, 0),
                                       sm3Op(kMov, 2),
                                       sm3Dst(0, 1),
                                       sm3Src(kConst, 6),
                                       sm3Op(kRet),
                                       kSm3End};
    for (const bool resolvable : {true, false}) {
        SCOPED_TRACE(resolvable);
        Translated t(stream);
        ASSERT_EQ(t.status, SCM_OK);
        ASSERT_EQ(t.ds->program->funcCount, 2u);
        // The label's call is looked up through the entry past the declared
        // interfaces that its translation added; one naming no entry is not.
        bool conditional = false;
        for (IrInstr* i = t.main().firstIr; i; i = i->next)
            if (i->flowKind == IR_FLOW_CALL_COND) {
                conditional = true;
                if (!resolvable) i->ifaceIndex = IR_NONE;
            }
        ASSERT_TRUE(conditional);
        prgResetCallLinks(t.ds.get());
        for (uint32_t f = 0; f < 2; ++f) {
            ASSERT_EQ(prgFormBlocks(t.ds.get(), f, 0), SCM_OK);
            ASSERT_EQ(prgLinkBlocks(t.ds.get(), f), SCM_OK);
        }
        // The call links main to the subroutine both ways.
        const IrProgram& p = *t.ds->program;
        if (resolvable) {
            ASSERT_NE(t.main().calleeHead, IR_NONE);
            EXPECT_EQ(p.callLinks[t.main().calleeHead].other, 1u);
            ASSERT_NE(p.functions[1].callerHead, IR_NONE);
            EXPECT_EQ(p.callLinks[p.functions[1].callerHead].other, 0u);
        } else {
            EXPECT_EQ(t.main().calleeHead, IR_NONE);
        }
        if (resolvable) {
            // The subroutine writes r1: phis at its entry (one operand per
            // block 1 to the last of main) and exit, and where the call
            // returns in main.
            ASSERT_EQ(optSsaPrepare(t.ds.get()), SCM_OK);
            FoldState* st = t.ds->program->fold;
            const uint32_t mainBlocks = t.main().blockCount + 1;
            uint32_t entryPhis = 0, exitPhis = 0, returnPhis = 0;
            for (FoldPhi* phi = st->funcs[1].blocks[IR_FIRST_BLOCK].phis; phi; phi = phi->next) {
                uint32_t n = 0;
                for (FoldPhiOperand* o = phi->operands; o; o = o->next) n += (o->source >> 16) == 0;
                EXPECT_EQ(n, mainBlocks);
                entryPhis += phi->reg >= r(1, 0) && phi->reg <= r(1, 3);
            }
            for (FoldPhi* phi = st->funcs[1].blocks[IR_EXIT_BLOCK].phis; phi; phi = phi->next) ++exitPhis;
            for (uint32_t b = 0; b < st->funcs[0].records; ++b)
                for (FoldPhi* phi = st->funcs[0].blocks[b].phis; phi; phi = phi->next) ++returnPhis;
            EXPECT_EQ(entryPhis, 4u);
            EXPECT_GE(exitPhis, 4u);
            EXPECT_GE(returnPhis, 4u);
            optSsaReleasePools(t.ds.get());
        }
        EXPECT_EQ(optFoldConstants(t.ds.get()), resolvable ? SCM_OK : FOLD_SKIP);
        uint32_t outputs = 0;
        for (const IrInstr* i = t.main().firstIr; i; i = i->next)
            if (i->dstReg >= 0xC7000 && i->dstReg < 0xC7004 && (i->opcode & 4)) {
                ++outputs;
                EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_GENERAL)) << irText(i, t.ds.get());
            }
        EXPECT_EQ(outputs, 4u);
    }
}

const char* const kCorpus[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform"};

constexpr uint64_t kLocalPasses = 1ull << 4 | 1ull << 6 | 1ull << 7;
constexpr uint64_t kFold = 1ull << 30;
constexpr uint64_t kThread = 1ull << 32;

uint32_t instructionCount(GlCompile& c) {
    ScmDataStruct* ds = c.attach();
    std::vector<uint64_t> words(uint64_t(c.codeWords()) * 3 + 1);
    uint32_t n = 0;
    if (euUnpackCode(ds, c.code(), c.codeWords(), words.data(), &n) != 0) return 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k)
        if (euLinkOf(words[k]) != EU_LINK_EXTENSION && euOpcodeOfWord(words[k] & ~(7ull << 61)) != EU_NOP) ++count;
    ds->context = nullptr;
    return count;
}

TEST(OptFoldConstants, TheCorpusCompilesWithFoldingToFewerInstructions) {
    uint32_t before = 0, after = 0, threaded = 0;
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        GlCompile plain(streamWords(name), name[0] == 'v', kEncoderCode, 0, kLocalPasses);
        GlCompile folded(streamWords(name), name[0] == 'v', kEncoderCode, 0, kLocalPasses | kFold);
        GlCompile thread(streamWords(name), name[0] == 'v', kEncoderCode, 0, kLocalPasses | kFold | kThread);
        ASSERT_EQ(plain.result, 1u);
        ASSERT_EQ(folded.result, 1u);
        ASSERT_EQ(thread.result, 1u);
        EXPECT_TRUE(folded.roundTrips());
        EXPECT_TRUE(thread.roundTrips());
        before += instructionCount(plain);
        after += instructionCount(folded);
        threaded += instructionCount(thread);
    }
    EXPECT_LT(after, before);
    EXPECT_LE(threaded, after);
    std::printf("corpus: %u instructions with the local passes, %u with folding, %u with duplication\n", before, after,
                threaded);
}

// A predicate set from two defined constants folds into a move of the known
// truth value, and the program computes what it did without folding.
TEST(OptFoldConstants, AKnownPredicateStillGuardsTheSameInTheSimulatedGpu) {
    using namespace tokens;
    constexpr uint32_t kMov = 1, kAdd = 2, kDcl = 31, kDef = 81, kSetp = 94;
    constexpr uint32_t kInput = 1, kConst = 2, kOutput = 6, kPred = 19, kGreater = 1, kLess = 4;
    for (const uint32_t code : {kGreater, kLess}) {
        SCOPED_TRACE(code);
        const std::vector<uint32_t> stream{vs(3, 0),
                                           sm3Op(kDcl, 2),
                                           0x80000000u,
                                           sm3Dst(kInput, 0),
                                           sm3Op(kDcl, 2),
                                           0x80000000u,
                                           sm3Dst(kOutput, 0),
                                           sm3Op(kDef, 5),
                                           sm3Dst(kConst, 0),
                                           kOne,
                                           kTwo,
                                           kThree,
                                           kFour,
                                           sm3Op(kSetp, 3, code),
                                           sm3Dst(kPred, 0, 1),
                                           sm3Src(kConst, 0, 0x00),
                                           sm3Src(kConst, 0, 0x55),
                                           sm3Op(kMov, 2),
                                           sm3Dst(0, 0),
                                           sm3Src(kInput, 0),
                                           sm3Op(kAdd, 4) | kPredicated,
                                           sm3Dst(0, 0),
                                           sm3Src(kPred, 0, 0x00),
                                           sm3Src(0, 0),
                                           sm3Src(kConst, 0),
                                           sm3Op(kMov, 2),
                                           sm3Dst(kOutput, 0),
                                           sm3Src(0, 0),
                                           kSm3End};
        GlCompile plain(stream, true, kEncoderCode, 0, kLocalPasses);
        GlCompile folded(stream, true, kEncoderCode, 0, kLocalPasses | kFold | kThread);
        ASSERT_EQ(plain.result, 1u);
        ASSERT_EQ(folded.result, 1u);
        EXPECT_TRUE(folded.roundTrips());
        const std::vector<uint32_t> a = vertexOutputs(plain), b = vertexOutputs(folded);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(b, a);
        EXPECT_LE(instructionCount(folded), instructionCount(plain));
    }
}

// The vertex programs give the same outputs with folding as without, run per
// vertex in the simulated GPU's interpreter.
TEST(OptFoldConstants, VertexProgramsOfTheCorpusComputeTheSameFolded) {
    std::vector<uint32_t> constants(1024);
    for (uint32_t k = 0; k < constants.size(); ++k) constants[k] = 0x3F800000 + (k % 97) * 0x10000;
    uint32_t compared = 0;
    for (const char* name : kCorpus) {
        if (name[0] != 'v') continue;
        SCOPED_TRACE(name);
        std::vector<uint32_t> outputs[3];
        bool ran[3] = {};
        const uint64_t options[3] = {kLocalPasses, kLocalPasses | kFold, kLocalPasses | kFold | kThread};
        for (uint32_t side = 0; side < 3; ++side) {
            GlCompile c(streamWords(name), true, kEncoderCode, 0, options[side]);
            ASSERT_EQ(c.result, 1u);
            outputs[side].assign(16 * 4, 0xFFFFFFFF);
            simgpu::EuGroupSetup g;
            g.code = static_cast<const uint8_t*>(c.info.code);
            g.codeWords = c.codeWords();
            g.constants = constants.data();
            g.constantCount = uint32_t(constants.size());
            g.outputs = outputs[side].data();
            g.outputSlots = 16;
            simgpu::EuInvocation inv;
            for (uint32_t k = 0; k < 32; ++k) inv.r[k] = 0x3F000000 + k * 0x80000;
            inv.p[simgpu::kEuEntryPredicate] = true;
            uint64_t budget = 100000;
            std::string message;
            ran[side] = simgpu::euRunInvocation(g, inv, budget, message) == simgpu::EuStatus::Ended;
        }
        if (!ran[0]) continue;
        EXPECT_TRUE(ran[1]);
        EXPECT_TRUE(ran[2]);
        EXPECT_EQ(outputs[1], outputs[0]);
        EXPECT_EQ(outputs[2], outputs[0]);
        ++compared;
    }
    std::printf("compared %u vertex programs\n", compared);
    EXPECT_GE(compared, 5u);
}

}  // namespace
