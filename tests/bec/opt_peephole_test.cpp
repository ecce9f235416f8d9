// Self-move removal with its peepholes, and the sample-load probe: each on
// small programs made by the test (the IR before and after).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/opt_services.h"
#include "bec/translate/ilt_raw_emit.h"
#include "df_fixture.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"

namespace {

using namespace bectest;

struct Row {
    const char* what;
    std::function<void(DfProgram&)> build;
    std::vector<std::string> after;
    std::vector<uint32_t> subOps;  // compare codes after the pass, in order (when given)
};

constexpr uint32_t kLess = 1, kGreater = 4, kLessEqual = 3, kEqual = 2, kNotEqual = 5;

TEST(OptRemoveSelfMoves, PeepholesRewriteAgainstTheBlock) {
    const Row rows[] = {
        {"a small immediate goes into source 1",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {5});
             p.add(EU_IADD, r(2, 0), {r(0, 0), r(1, 0)});
         },
         {"MOVIMM r1.x #0x5", "IADDI r2.x r0.x #0x5"},
         {}},
        {"an immediate read in source 0 swaps the sources",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {5});
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(0, 0)});
         },
         {"MOVIMM r1.x #0x5", "IADDI r2.x r0.x #0x5"},
         {}},
        {"a compare reading it in source 1 takes it; one with a code reading it in source 0 does not",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {5});
             p.add(EU_ICMP, r(2, 0), {r(0, 0), r(1, 0)})->subOp = kLess;
             p.add(EU_ICMP, r(3, 0), {r(1, 0), r(0, 0)})->subOp = kGreater;
         },
         {"MOVIMM r1.x #0x5", "ICMPI r2.x r0.x #0x5", "ICMP r3.x r1.x r0.x"},
         {kLess, kGreater}},
        {"0x10000 is too wide, and a rewrite of the register ends the folding",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {0x10000});
             p.add(EU_IADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_MOVIMM, r(3, 0), {kImm}, {7});
             p.add(EU_MOV, r(3, 0), {r(0, 0)});
             p.add(EU_IADD, r(4, 0), {r(0, 0), r(3, 0)});
         },
         {"MOVIMM r1.x #0x10000", "IADD r2.x r0.x r1.x", "MOVIMM r3.x #0x7", "MOV r3.x r0.x", "IADD r4.x r0.x r3.x"},
         {}},
        {"a negated read, a shift's amount source 0 and a float add keep their register",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {3});
             p.add(EU_IADD, r(2, 0), {r(0, 0), r(1, 0)})->src[1].mods = 1;
             p.add(EU_SHL, r(3, 0), {r(1, 0), r(0, 0)});
             p.add(EU_FADD, r(4, 0), {r(0, 0), r(1, 0)});
         },
         {"MOVIMM r1.x #0x3", "IADD r2.x r0.x -r1.x", "SHL r3.x r1.x r0.x", "FADD r4.x r0.x r1.x"},
         {}},
        {"a compare against zero of a compare becomes that compare",
         [](DfProgram& p) {
             p.add(EU_FCMP, r(1, 0), {r(0, 0), r(0, 1)})->subOp = kLessEqual;
             p.add(EU_ICMPI, r(2, 0), {r(1, 0), kImm}, {0})->subOp = kNotEqual;
             p.add(EU_FCMP, r(3, 0), {r(0, 0), r(0, 1)})->subOp = kLessEqual;
             p.add(EU_ICMPI, r(4, 0), {r(3, 0), kImm}, {0})->subOp = kEqual;
         },
         {"FCMP r1.x r0.x r0.y", "FCMP r2.x r0.x r0.y", "FCMP r3.x r0.x r0.y", "FCMP r4.x r0.x r0.y"},
         {kLessEqual, kLessEqual, kLessEqual, 7 - kLessEqual}},
        {"a compare of a compare against a nonzero value, or of one reading itself, stays",
         [](DfProgram& p) {
             p.add(EU_FCMP, r(1, 0), {r(0, 0), r(0, 1)})->subOp = kLess;
             p.add(EU_ICMPI, r(2, 0), {r(1, 0), kImm}, {1})->subOp = kNotEqual;
             p.add(EU_FCMP, r(3, 0), {r(3, 0), r(0, 1)})->subOp = kLess;
             p.add(EU_ICMPI, r(4, 0), {r(3, 0), kImm}, {0})->subOp = kNotEqual;
         },
         {"FCMP r1.x r0.x r0.y", "ICMPI r2.x r1.x #0x1", "FCMP r3.x r3.x r0.y", "ICMPI r4.x r3.x #0x0"},
         {kLess, kNotEqual, kLess, kNotEqual}},
        {"a reciprocal of a reciprocal is a move",
         [](DfProgram& p) {
             p.add(EU_RCP, r(1, 0), {r(0, 0)});
             p.add(EU_RCP, r(2, 0), {r(1, 0)})->src[0].mods = 1;
         },
         {"RCP r1.x r0.x", "FMOV r2.x -r0.x"},
         {}},
        {"an immediate form reading it in source 0 keeps it: two immediates cannot be encoded",
         [](DfProgram& p) {
             p.add(EU_MOVIMM, r(1, 0), {kImm}, {5});
             p.add(EU_IADDI, r(2, 0), {r(1, 0), kImm}, {3});
         },
         {"MOVIMM r1.x #0x5", "IADDI r2.x r1.x #0x3"},
         {}},
        {"a reciprocal of an absolute value stays",
         [](DfProgram& p) {
             p.add(EU_RCP, r(1, 0), {r(0, 0)})->src[0].mods = 2;
             p.add(EU_RCP, r(2, 0), {r(1, 0)});
         },
         {"RCP r1.x |r0.x", "RCP r2.x r1.x"},
         {}},
        {"a reciprocal in place keeps its source in a temporary",
         [](DfProgram& p) {
             p.add(EU_RCP, r(0, 0), {r(0, 0)});
             p.add(EU_RCP, r(2, 0), {r(0, 0)});
         },
         {"FMOV r12601.x r0.x", "RCP r0.x r0.x", "FMOV r2.x r12601.x"},
         {}},
        {"a source written between the reciprocals keeps the second",
         [](DfProgram& p) {
             p.add(EU_RCP, r(1, 0), {r(0, 0)});
             p.add(EU_MOV, r(0, 0), {r(3, 0)});
             p.add(EU_RCP, r(2, 0), {r(1, 0)});
         },
         {"RCP r1.x r0.x", "MOV r0.x r3.x", "RCP r2.x r1.x"},
         {}},
        {"an immediate in source 0 of a multiply-add goes first; a register pair stays",
         [](DfProgram& p) {
             p.add(EU_FMAD, r(3, 0), {r(1, 0), kImm, r(2, 0)}, {0x40400000});
             p.add(EU_FMAD, r(4, 0), {r(1, 0), r(1, 1), r(2, 0)});
         },
         {"FMAD r3.x #0x40400000 r1.x r2.x", "FMAD r4.x r1.x r1.y r2.x"},
         {}},
        {"a self-move goes",
         [](DfProgram& p) {
             p.add(EU_MOV, r(1, 0), {r(1, 0)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 1)});
         },
         {"FADD r2.x r1.x r1.y"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        optRemoveSelfMoves(p.ds.get());
        EXPECT_EQ(p.irLines(), row.after);
        if (!row.subOps.empty()) {
            std::vector<uint32_t> codes;
            for (IrInstr* i = p.fn().firstIr; i; i = i->next)
                if (i->opcode == EU_FCMP || i->opcode == EU_ICMP || i->opcode == EU_ICMPI) codes.push_back(i->subOp);
            EXPECT_EQ(codes, row.subOps);
        }
    }
}

// Shifts by a constant go into the shift field of the adds after them.
TEST(OptRemoveSelfMoves, ConstantShiftsFoldIntoAddShiftFields) {
    struct ShiftRow {
        const char* what;
        uint32_t version;
        std::function<void(DfProgram&)> build;
        std::vector<std::string> after;
        uint32_t field;  // the last IADD's shift field after the pass
    };
    const ShiftRow rows[] = {
        {"the add reads the shifted register with the fields summed",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_SHLI, r(1, 0), {r(0, 0), kImm}, {2});
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(3, 0)})->subOp = 1;
         },
         {"SHLI r1.x r0.x #0x2", "IADD r2.x r0.x r3.x"},
         3},
        {"a read in source 1 swaps the sources",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_SHLI, r(1, 0), {r(0, 0), kImm}, {2});
             p.add(EU_IADD, r(2, 0), {r(3, 0), r(1, 0)});
         },
         {"SHLI r1.x r0.x #0x2", "IADD r2.x r0.x r3.x"},
         2},
        {"a right shift of another sign stays",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_SHRI, r(1, 0), {r(0, 0), kImm}, {2})->branchMark |= IR_SIGNED;
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(3, 0)});
         },
         {"SHRI r1.x r0.x #0x2", "IADD r2.x r1.x r3.x"},
         0},
        {"a pixel shader does not fold a shift by 16",
         0xFFFF0300,
         [](DfProgram& p) {
             p.add(EU_SHLI, r(1, 0), {r(0, 0), kImm}, {16});
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(3, 0)});
         },
         {"SHLI r1.x r0.x #0x10", "IADD r2.x r1.x r3.x"},
         0},
        {"a shift in place renames the writer of its source",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_MOV, r(0, 0), {r(5, 0)});
             p.add(EU_SHLI, r(0, 0), {r(0, 0), kImm}, {2});
             p.add(EU_IADD, r(2, 0), {r(0, 0), r(3, 0)});
         },
         {"MOV r12601.x r5.x", "SHLI r0.x r12601.x #0x2", "IADD r2.x r12601.x r3.x"},
         2},
        {"a source overwritten before the add is kept by a move",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_MOV, r(0, 0), {r(5, 0)});
             p.add(EU_SHLI, r(1, 0), {r(0, 0), kImm}, {2});
             p.add(EU_MOV, r(0, 0), {r(6, 0)});
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(3, 0)});
         },
         {"MOV r0.x r5.x", "MOV r12601.x r0.x", "SHLI r1.x r12601.x #0x2", "MOV r0.x r6.x", "IADD r2.x r12601.x r3.x"},
         2},
        {"without a writer in the block nothing is folded past the overwrite",
         0xFFFE0300,
         [](DfProgram& p) {
             p.add(EU_SHLI, r(1, 0), {r(0, 0), kImm}, {2});
             p.add(EU_MOV, r(0, 0), {r(6, 0)});
             p.add(EU_IADD, r(2, 0), {r(1, 0), r(3, 0)});
         },
         {"SHLI r1.x r0.x #0x2", "MOV r0.x r6.x", "IADD r2.x r1.x r3.x"},
         0},
    };
    for (const ShiftRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p(row.version);
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        optRemoveSelfMoves(p.ds.get());
        EXPECT_EQ(p.irLines(), row.after);
        EXPECT_EQ(p.fn().lastIr->subOp, row.field);
    }
}

// An instruction writing `count` components from r(reg, first).
IrInstr* vectorOp(DfProgram& p, uint32_t op, uint32_t reg, uint32_t first, uint32_t count) {
    IrInstr* i = p.add(op, r(reg, first), {r(0, 0), r(0, 1)});
    i->repeat = count - 1;
    i->dstFlags = uint8_t((count - 1) << 3);
    return i;
}

// EMIT o3 from r1, `count` components, marked as the end.
IrInstr* emit(DfProgram& p, uint32_t count) {
    IrInstr* e = p.add(EU_EMIT, 0, {r(1, 0)});
    e->repeat = count - 1;
    e->src[0].elemFlags = uint8_t((count - 1) << 2);
    e->subOp = 3;
    e->suffixFlags[0] |= ILT_END_FLAG;
    return e;
}

TEST(OptSplitEmits, OneEmitPerProducer) {
    struct EmitRow {
        const char* what;
        std::function<void(DfProgram&)> build;
        // Per EMIT after the pass: first output component, repeat, source
        // register, end mark.
        std::vector<std::vector<uint32_t>> emits;
    };
    const EmitRow rows[] = {
        {"xy from an add and zw from a multiply give two emits, the second the end",
         [](DfProgram& p) {
             vectorOp(p, EU_FADD, 1, 0, 2);
             vectorOp(p, EU_FMUL, 1, 2, 2);
             emit(p, 4);
         },
         {{0, 1, r(1, 0), 0}, {2, 1, r(1, 2), 1}}},
        {"one producer of every component leaves the emit",
         [](DfProgram& p) {
             vectorOp(p, EU_FADD, 1, 0, 4);
             emit(p, 4);
         },
         {{0, 3, r(1, 0), 1}}},
        {"a producer read elsewhere leaves it",
         [](DfProgram& p) {
             vectorOp(p, EU_FADD, 1, 0, 2);
             vectorOp(p, EU_FMUL, 1, 2, 2);
             p.add(EU_FMOV, r(2, 0), {r(1, 0)});
             emit(p, 4);
             p.add(EU_EMIT, 0, {r(2, 0)})->subOp = 3;
         },
         {{0, 3, r(1, 0), 1}, {0, 0, r(2, 0), 0}}},
        {"an accumulating or integer multiply producer leaves it",
         [](DfProgram& p) {
             vectorOp(p, EU_FMAC, 1, 0, 2);
             vectorOp(p, EU_IMUL, 1, 2, 2);
             emit(p, 4);
         },
         {{0, 3, r(1, 0), 1}}},
        {"a producer writing past what the emit reads covers only its own components",
         [](DfProgram& p) {
             vectorOp(p, EU_FADD, 1, 0, 4);
             vectorOp(p, EU_FMUL, 1, 1, 1);
             emit(p, 2);
         },
         {{0, 0, r(1, 0), 0}, {1, 0, r(1, 1), 1}}},
        {"a vertex shader's position stays one emit (the user clip planes measure it whole)",
         [](DfProgram& p) {
             for (ScmSlotEntry& e : p.ds->outputSlots.slots[3]) {
                 e.semantic = 0;
                 e.flags |= SCM_SLOT_USED;
             }
             vectorOp(p, EU_FADD, 1, 0, 2);
             vectorOp(p, EU_FMUL, 1, 2, 2);
             emit(p, 4);
         },
         {{0, 3, r(1, 0), 1}}},
    };
    for (const EmitRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optSplitEmits(p.ds.get()), SCM_OK);
        std::vector<std::vector<uint32_t>> emits;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next)
            if (i->opcode == EU_EMIT)
                emits.push_back({i->subOp >> 16, i->repeat, i->src[0].reg, uint32_t(iltHasEndFlag(i))});
        EXPECT_EQ(emits, row.emits);
        for (IrInstr* i = p.fn().firstIr; i; i = i->next)
            if (i->opcode == EU_EMIT) {
                EXPECT_EQ(i->subOp & 0xFFFF, 3u);
                EXPECT_EQ(irOperandCount(i->src[0]), i->repeat + 1);
            }
    }
}

// Hardware registers stand for allocated ones: the delay-slot filler runs
// after allocation.
IrInstr* hw(IrInstr* i) {
    if (i->dstType == IR_REG_GENERAL) i->dstType = IR_REG_HW_GENERAL;
    for (IrOperand& o : i->src)
        if (o.opType == IR_REG_GENERAL) o.opType = IR_REG_HW_GENERAL;
    return i;
}

// The block's branch reads h6.x and jumps to the EMIT after it.
IrInstr* branchOnH6(DfProgram& p) {
    IrInstr* b = p.branch(EU_IFANY, kIfAnyKind, uint32_t(p.instrs.size()) + 1);
    b->src[0].opType = IR_REG_HW_GENERAL;
    b->src[0].reg = r(6, 0);
    return b;
}

TEST(OptFillBranchDelaySlots, TheBranchMovesAboveWhatItDoesNotDependOn) {
    struct DelayRow {
        const char* what;
        std::function<void(DfProgram&)> build;
        std::vector<std::string> after;
        uint32_t slots;
    };
    const DelayRow rows[] = {
        {"two independent instructions go into the slots",
         [](DfProgram& p) {
             hw(p.add(EU_MOV, r(1, 0), {r(2, 0)}));
             hw(p.add(EU_FADD, r(3, 0), {r(4, 0), r(5, 0)}));
         },
         {"IFANY T16:24", "MOV T16:4 T16:8", "FADD T16:12 T16:16 T16:20"},
         2},
        {"a write of the branch's source stops the walk",
         [](DfProgram& p) {
             hw(p.add(EU_MOV, r(6, 0), {r(2, 0)}));
             hw(p.add(EU_FADD, r(3, 0), {r(4, 0), r(5, 0)}));
         },
         {"MOV T16:24 T16:8", "IFANY T16:24", "FADD T16:12 T16:16 T16:20"},
         1},
        {"five independent instructions: the last four are passed",
         [](DfProgram& p) {
             for (uint32_t k = 0; k < 5; ++k) hw(p.add(EU_MOV, r(10 + k, 0), {r(2, 0)}));
         },
         {"MOV T16:40 T16:8", "IFANY T16:24", "MOV T16:44 T16:8", "MOV T16:48 T16:8", "MOV T16:52 T16:8",
          "MOV T16:56 T16:8"},
         4},
        {"a SYNC keeps the branch below it",
         [](DfProgram& p) {
             hw(p.add(EU_MOV, r(1, 0), {r(2, 0)}));
             p.add(EU_SYNC, 0);
         },
         {"MOV T16:4 T16:8", "SYNC", "IFANY T16:24"},
         0},
        {"a VOID is passed without being counted",
         [](DfProgram& p) {
             hw(p.add(EU_MOV, r(1, 0), {r(2, 0)}));
             p.add(EU_VOID, 0);
         },
         {"IFANY T16:24", "MOV T16:4 T16:8", "VOID"},
         1},
        {"a loop-counter branch stays below a reader of the counters",
         [](DfProgram& p) {
             hw(p.add(EU_FADD, r(3, 0), {222, r(5, 0)}));
         },
         {"FADD T16:12 T16:222 T16:20", "IFANY T16:24"},
         0},
    };
    for (const DelayRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        IrInstr* b = branchOnH6(p);
        if (std::string(row.what).find("loop-counter") != std::string::npos) b->lpcSel = 1;
        p.add(EU_EMIT, 0, {r(1, 0)});
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optFillBranchDelaySlots(p.ds.get()), SCM_OK);
        std::vector<std::string> lines = p.irLines();
        ASSERT_FALSE(lines.empty());
        lines.pop_back();  // the EMIT the branch jumps to
        EXPECT_EQ(lines, row.after);
        EXPECT_EQ(b->delaySlot, row.slots);
    }
}

TEST(OptMergeAdjacentScalars, RunsOfComponentsBecomeOneInstruction) {
    struct MergeRow {
        const char* what;
        std::function<void(DfProgram&)> build;
        std::vector<std::string> after;
        std::vector<uint32_t> repeats;  // per instruction after the pass
        uint32_t noRepSrc1;             // the first FMUL's or FADD's source-1 "_noRep" bit
    };
    const MergeRow rows[] = {
        {"four adds of components 0 to 3 become one; a fifth starts anew",
         [](DfProgram& p) {
             for (uint32_t k = 0; k < 5; ++k) p.add(EU_FADD, r(2, 0) + k, {r(0, 0) + k, r(1, 0) + k});
         },
         {"FADD r2.x r0.x r1.x", "FADD r3.x r1.x r2.x"},
         {3, 0},
         0},
        {"the same source 1 in both is replicated",
         [](DfProgram& p) {
             p.add(EU_FMUL, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FMUL, r(2, 1), {r(0, 1), r(1, 0)});
         },
         {"FMUL r2.x r0.x r1.x"},
         {1},
         1},
        {"a candidate reading the head's result stays",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
             p.add(EU_FADD, r(2, 1), {r(2, 0), r(1, 1)});
         },
         {"FADD r2.x r0.x r1.x", "FADD r2.y r2.x r1.y"},
         {0, 0},
         0},
        {"a run wrapping from w to x merges",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 3), {r(0, 3), r(1, 3)});
             p.add(EU_FADD, r(2, 0), {r(0, 0), r(1, 0)});
         },
         {"FADD r2.w r0.w r1.w"},
         {1},
         0},
        // Its components sit at fixed places: the chip would read the next
        // input's x.
        {"a run of an input register wrapping from w to x stays apart",
         [](DfProgram& p) {
             p.add(EU_FADD, r(2, 3), {DF_INPUT_FIRST + 3, r(1, 3)});
             p.add(EU_FADD, r(2, 0), {DF_INPUT_FIRST, r(1, 0)});
         },
         {"FADD r2.w o0.w r1.w", "FADD r2.x o0.x r1.x"},
         {0, 0},
         0},
        {"different compare codes or guards stay apart",
         [](DfProgram& p) {
             p.add(EU_FCMP, r(2, 0), {r(0, 0), r(1, 0)})->subOp = 1;
             p.add(EU_FCMP, r(2, 1), {r(0, 1), r(1, 1)})->subOp = 2;
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)});
             DfProgram::guard(p.add(EU_FADD, r(3, 1), {r(0, 1), r(1, 1)}), P, 0);
         },
         {"FCMP r2.x r0.x r1.x", "FCMP r2.y r0.y r1.y", "FADD r3.x r0.x r1.x", "FADD r3.y r0.y r1.y ?p512.x"},
         {0, 0, 0, 0},
         0},
    };
    for (const MergeRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(optMergeAdjacentScalars(p.ds.get(), 0), SCM_OK);
        EXPECT_EQ(p.irLines(), row.after);
        std::vector<uint32_t> repeats;
        for (IrInstr* i = p.fn().firstIr; i; i = i->next) repeats.push_back(i->repeat);
        EXPECT_EQ(repeats, row.repeats);
        EXPECT_EQ((p.fn().firstIr->src[1].elemFlags & IR_NO_REPEAT) != 0, row.noRepSrc1 != 0);
        if (row.repeats[0] > 0 && !row.noRepSrc1) {
            EXPECT_EQ(irOperandCount(p.fn().firstIr->src[1]), row.repeats[0] + 1);
        }
    }
}

// A result read only by an emit of its own size keeps its instruction: the
// producer can later write the output itself.
TEST(OptMergeAdjacentScalars, AResultOnlyAnEmitReadsStaysApart) {
    DfProgram p;
    p.add(EU_MOVIMM, r(0, 0), {kImm}, {1});
    p.add(EU_MOVIMM, r(0, 1), {kImm}, {2});
    p.add(EU_FADD, r(2, 0), {r(0, 0), r(0, 1)});
    p.add(EU_FADD, r(2, 1), {r(0, 1), r(0, 2)});
    p.add(EU_EMIT, 0, {r(2, 0)});
    p.add(EU_EMIT, 0, {r(2, 1)});
    ASSERT_EQ(p.form(), SCM_OK);
    ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
    ASSERT_EQ(optMergeAdjacentScalars(p.ds.get(), 0), SCM_OK);
    uint32_t adds = 0;
    for (IrInstr* i = p.fn().firstIr; i; i = i->next) adds += i->opcode == EU_FADD;
    EXPECT_EQ(adds, 2u);
}

// The probe changes no instruction and leaves the general registers'
// tables current, the class number as it was.
TEST(OptProbeSampleLoads, LeavesTheGeneralTablesCurrent) {
    DfProgram p;
    p.add(EU_MOVIMM, r(1, 0), {kImm}, {5});
    p.add(EU_FADD, r(2, 0), {r(1, 0), r(1, 0)});
    ASSERT_EQ(p.form(), SCM_OK);
    dfSelectRegClass(p.ds.get(), 1);
    const std::vector<std::string> before = p.irLines();
    optProbeSampleLoads(p.ds.get());
    EXPECT_EQ(p.prog().current, &p.prog().classes[DF_CLASS_GENERAL]);
    EXPECT_EQ(p.prog().regClassCurrent, 1u);
    EXPECT_EQ(p.irLines(), before);
}

// A move of special register 40 (type 22) into r1.x, negated when asked.
// r0.x and r0.y are set first: a register nothing defines reads zero.
IrInstr* specialMove(DfProgram& p, uint32_t op, bool negate) {
    p.add(EU_MOVIMM, r(0, 0), {kImm}, {1});
    p.add(EU_MOVIMM, r(0, 1), {kImm}, {2});
    IrInstr* m = p.add(op, r(1, 0), {r(0, 0)});
    m->src[0].opType = 22;
    m->src[0].reg = 40;
    m->src[0].mods = negate ? 1 : 0;
    return m;
}

TEST(OptPropagateScalarMoves, ReadersTakeTheSpecialRegister) {
    const Row rows[] = {
        {"two single-component readers take the register and the move goes",
         [](DfProgram& p) {
             specialMove(p, EU_FMOV, false);
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
             p.add(EU_MOV, r(3, 0), {r(1, 0)});
             p.add(EU_EMIT, 0, {r(2, 0)});
             p.add(EU_EMIT, 0, {r(3, 0)});
         },
         // The MOV reader became a move of the special register in turn.
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "FADD r2.x C[r10.x] r0.x", "EMIT r2.x", "EMIT C[r10.x]"},
         {}},
        {"signs cancel; an absolute reader drops the move's sign",
         [](DfProgram& p) {
             specialMove(p, EU_MOV, true);
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)})->src[0].mods = 1;
             p.add(EU_FADD, r(3, 0), {r(0, 0), r(1, 0)})->src[1].mods = 2;
             p.add(EU_EMIT, 0, {r(2, 0), r(3, 0)});
         },
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "FADD r2.x C[r10.x] r0.x", "FADD r3.x r0.x |C[r10.x]", "EMIT r2.x"},
         {}},
        {"an unread move goes",
         [](DfProgram& p) {
             specialMove(p, EU_FMOV, false);
             p.add(EU_EMIT, 0, {r(0, 0)});
         },
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "EMIT r0.x"},
         {}},
        {"a reader naming the register twice keeps the move",
         [](DfProgram& p) {
             specialMove(p, EU_FMOV, false);
             p.add(EU_FMUL, r(2, 0), {r(1, 0), r(1, 0)});
             p.add(EU_EMIT, 0, {r(2, 0)});
         },
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "FMOV r1.x C[r10.x]", "FMUL r2.x r1.x r1.x", "EMIT r2.x"},
         {}},
        {"a store keeps the move",
         [](DfProgram& p) {
             specialMove(p, EU_FMOV, false);
             p.add(EU_GM_ST, 0, {r(0, 0), r(1, 0)});
         },
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "FMOV r1.x C[r10.x]", "GM_ST r0.x r1.x"},
         {}},
        {"a write of the source's number before the reader keeps the move",
         [](DfProgram& p) {
             specialMove(p, EU_FMOV, false);
             p.add(EU_MOV, 40, {r(0, 1)});
             p.add(EU_FADD, r(2, 0), {r(1, 0), r(0, 0)});
             p.add(EU_EMIT, 0, {r(2, 0), r(10, 0)});
         },
         {"MOVIMM r0.x #0x1", "MOVIMM r0.y #0x2", "FMOV r1.x C[r10.x]", "MOV r10.x r0.y", "FADD r2.x r1.x r0.x",
          "EMIT r2.x"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        row.build(p);
        ASSERT_EQ(p.form(), SCM_OK);
        ASSERT_EQ(p.build(DF_CLASS_GENERAL), SCM_OK);
        optPropagateScalarMoves(p.ds.get());
        EXPECT_EQ(p.irLines(), row.after);
    }
}

const char* const kCorpus[] = {
    "ps11_arithmetic",   "ps11_tex",        "ps14_def",        "ps14_texld",     "ps20_arithmetic", "ps20_texld",
    "ps20_texture",      "ps30_arithmetic", "ps30_flow",       "ps30_functions", "ps40_arithmetic", "ps40_functions",
    "ps40_sample",       "ps50_arithmetic", "vs11_arithmetic", "vs11_relative",  "vs20_arithmetic", "vs20_functions",
    "vs20_matrix_cross", "vs20_transform",  "vs30_arithmetic", "vs30_loop",      "vs30_predicated", "vs30_pressure",
    "vs40_arithmetic",   "vs40_transform",  "vs50_transform"};

constexpr uint64_t kLocalPasses = 1ull << 4 | 1ull << 6 | 1ull << 7;
constexpr uint64_t kSelfMoves = 1ull << 19, kProbe = 1ull << 54, kSplitEmits = 1ull << 25, kMerge = 1ull << 11;
constexpr uint64_t kRenameWebs = 1ull << 2, kDivideByW = 1ull << 29, kFactor = 1ull << 48, kHoist = 1ull << 51,
                   kCoalesceMoves = 1ull << 50, kCoalesceCopies = 1ull << 43;

// The corpus compiles with the peepholes, the probe, emit splitting, scalar
// merging, web renaming, divide-by-w removal, scalar factoring, input-load
// hoisting, move coalescing and local copy coalescing on; vertex programs give the
// same outputs as without them.
TEST(OptRemoveSelfMoves, TheCorpusComputesTheSameWithThePeepholes) {
    uint32_t compared = 0;
    for (const char* name : kCorpus) {
        SCOPED_TRACE(name);
        const bool vertex = name[0] == 'v';
        GlCompile plain(streamWords(name), vertex, kEncoderCode, 0, kLocalPasses);
        GlCompile passes(streamWords(name), vertex, kEncoderCode, 0,
                         kLocalPasses | kSelfMoves | kProbe | kSplitEmits | kMerge | kRenameWebs | kDivideByW |
                             kFactor | kHoist | kCoalesceMoves | kCoalesceCopies);
        ASSERT_EQ(plain.result, 1u);
        ASSERT_EQ(passes.result, 1u);
        EXPECT_TRUE(passes.roundTrips());
        if (!vertex) continue;
        const std::vector<uint32_t> a = vertexOutputs(plain), b = vertexOutputs(passes);
        if (a.empty()) continue;
        EXPECT_EQ(b, a);
        ++compared;
    }
    EXPECT_GE(compared, 5u);
}

}  // namespace
