// Register mapping by IL register type, the operand steps around every
// handler (sources, destinations, predicates), the shared emitters, and the
// walk's status when a step fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_registers.h"
#include "ir_text.h"
#include "token_streams.h"
#include "int_double_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kVs11 = 0xFFFE0101, kVs30 = 0xFFFE0300, kPs11 = 0xFFFF0101, kPs14 = 0xFFFF0104, kPs20 = 0xFFFF0200,
                   kVs40 = 0xFFFE0400, kPs40 = 0xFFFF0400, kCs50 = 0xFFFA0500;
constexpr uint32_t kOut = 0xC7000;

struct MapRow {
    const char* name;
    uint32_t version;
    IltRegRef ref;
    int ok;
    uint32_t type, reg;
};

TEST(IltMapRegister, TableOfRegisterTypes) {
    const MapRow rows[] = {
        {"temporary", kVs30, {ILT_TEMP, 5, 0, 2, 0}, 1, 0, 22},
        {"constant c9.y", kVs30, {ILT_CONST, 9, 0, 1, 0}, 1, 14, 1 | 9 << 2},
        {"constant of buffer 3", kVs30, {ILT_CONST, 4, 3, 0, 0}, 1, 14, 4 << 2 | 3 << 14},
        {"address register in a vertex shader", kVs11, {ILT_ADDRESS, 0, 0, 0, 0}, 1, 0, 12136 * 4},
        {"texture register before 1.4", kPs11, {ILT_ADDRESS, 2, 0, 1, 0}, 1, 0, 12138 * 4 + 1},
        {"oPos", kVs11, {ILT_RAST_OUT, 0, 0, 3, 0}, 1, 0, kOut + 3},
        {"attribute output 2 lands in slot 13", kVs11, {ILT_ATTR_OUT, 2, 0, 0, 0}, 1, 0, kOut + 13 * 4},
        {"texture output of vs_1_1 from slot 5", kVs11, {ILT_TEXCRD_OUT, 1, 0, 0, 0}, 1, 0, kOut + 6 * 4},
        {"texture output of vs_3_0 is its slot", kVs30, {ILT_TEXCRD_OUT, 1, 0, 0, 0}, 1, 0, kOut + 4},
        {"colour output", kPs20, {ILT_COLOR_OUT, 1, 0, 2, 0}, 1, 0, kOut + 6},
        {"depth output", kPs20, {ILT_DEPTH_OUT, 0, 0, 0, 0}, 1, 0, 0xC7020},
        {"predicate of model 1-3", kVs30, {ILT_PREDICATE, 6144, 0, 1, 0}, 1, 2, 6145},
        {"scratch predicate", kVs30, {ILT_PREDICATE, 3073, 0, 2, 0}, 1, 2, 3073 * 4 + 2 - 9216},
        {"identity swizzle reads component 0", kVs30, {ILT_PREDICATE, 6144, 0, 228, 0}, 1, 2, 6144},
        {"generic output", kVs30, {ILT_GENERIC_OUT, 2, 0, 1, 0}, 1, 0, 0xC7040 + 9},
        {"immediate", kVs40, {ILT_IMMEDIATE, 0, 0, 0, 0}, 1, 3, 0},
        {"output of model 4", kVs40, {ILT_OUTPUT, 3, 0, 1, 0}, 1, 0, kOut + 13},
        {"null", kVs40, {ILT_NULL, 0, 0, 0, 0}, 1, 9, 0},
        {"coverage mask", kPs40, {47, 0, 0, 0, 0}, 1, 0, 0xC7024},
        {"primitive id", kPs40, {45, 0, 0, 0, 0}, 1, 7, 2},
        {"fork instance id", kVs40, {70, 0, 0, 0, 0}, 1, 0, 12135 * 4},
        {"thread id", kCs50, {79, 0, 0, 0, 0}, 1, 7, 4},
        {"work-group count", kCs50, {93, 0, 0, 2, 0}, 1, 21, 3},
        {"view id", kVs40, {95, 0, 0, 0, 0}, 1, 0, 12132 * 4},
        {"link register", kVs40, {62, 0, 0, 0, 0}, 1, 10, 0},
        {"constant buffer past 16 is never void", kVs40, {ILT_CONST_BUFFER, 70, 17, 0, 0}, 1, 14, 70},
        {"constant buffer indexed by a register", kVs40, {ILT_CONST_BUFFER, 5, 2, 3, 1}, 1, 15, 23},
        {"register array without its declaration", kVs40, {ILT_INDEXABLE_REGS, 0, 7, 0, 0}, 0, 0, 0},
        {"unknown register type", kVs40, {99, 0, 0, 0, 0}, 0, 0, 0},
        // Registers from the program that index the fixed tables.
        {"input past the 53 slots", kVs30, {ILT_INPUT, 60, 0, 0, 0}, 0, 0, 0},
        {"constant past the 18 groups", kVs30, {ILT_CONST, 300, 0, 0, 0}, 0, 0, 0},
        {"constant of a buffer past the table", kVs30, {ILT_CONST, 1, 40, 0, 0}, 0, 0, 0},
        {"constant-buffer slot past the 29 records", kVs40, {ILT_CONST_BUFFER, 1, 29, 0, 0}, 0, 0, 0},
        {"output past the slots", kVs40, {ILT_OUTPUT, 53, 0, 0, 0}, 0, 0, 0},
        {"rasteriser output past the slots", kVs11, {ILT_RAST_OUT, 60, 0, 0, 0}, 0, 0, 0},
        {"generic output past the slots", kVs30, {ILT_GENERIC_OUT, 40, 0, 0, 0}, 0, 0, 0},
        {"attribute output 4", kVs11, {ILT_ATTR_OUT, 4, 0, 0, 0}, 0, 0, 0},
        {"patch constant past the slots", kVs40, {74, 53, 0, 0, 0}, 0, 0, 0},
    };
    for (const MapRow& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.version);
        IlInstr i = b.il(1);
        IltMapped m{};
        EXPECT_EQ(iltMapRegister(r.ref, &m, b.ds.get(), &i, b.cursor, true), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(m.type, r.type);
        EXPECT_EQ(m.reg, r.reg);
    }
}

TEST(IltMapRegister, SlotMarksAndSemantics) {
    {
        Bench b(kPs20);
        IlInstr i = b.il(1);
        IltMapped m{};
        // ps_2_0: input register 2 is slot 14, all four components used, colour semantics.
        ASSERT_EQ(iltMapRegister({ILT_INPUT, 2, 0, 0, 0}, &m, b.ds.get(), &i, b.cursor, true), 1);
        for (const ScmSlotEntry& e : b.ds->inputSlots.slots[14]) {
            EXPECT_EQ(e.flags & 0xB1, 0xB1);
            EXPECT_EQ(e.semantic, 10u);
            EXPECT_EQ(e.semanticIndex, 2u);
        }
    }
    {
        Bench b(kVs11);
        IlInstr i = b.il(1);
        IltMapped m{};
        ASSERT_EQ(iltMapRegister({ILT_ATTR_OUT, 2, 0, 0, 0}, &m, b.ds.get(), &i, b.cursor, true), 1);
        const ScmSlotEntry& e = b.ds->outputSlots.slots[13][0];
        EXPECT_EQ(e.semantic, 10u);
        EXPECT_EQ(e.semanticIndex, 2u);
        EXPECT_TRUE(e.flags & 8) << "declared";
        EXPECT_GE(b.ds->outputSlots.slotCount, 14u);
        ASSERT_EQ(iltMapRegister({ILT_RAST_OUT, 2, 0, 0, 0}, &m, b.ds.get(), &i, b.cursor, true), 1);
        EXPECT_EQ(b.ds->outputSlots.slots[2][0].semantic, 4u);
        EXPECT_TRUE(reinterpret_cast<uint8_t*>(b.ds->shaderProps)[2] & 0x40);
    }
    {
        // A constant-buffer register past the declared size reads nothing.
        Bench b(kVs40);
        IlInstr i = b.il(1);
        IltMapped m{};
        b.ds->constBuffers[3].size = 64 * 4;
        ASSERT_EQ(iltMapRegister({ILT_CONST_BUFFER, 70, 3, 0, 0}, &m, b.ds.get(), &i, b.cursor, true), 1);
        EXPECT_EQ(m.type, uint32_t(IR_REG_VOID));
        ASSERT_EQ(iltMapRegister({ILT_CONST_BUFFER, 63, 3, 0, 0}, &m, b.ds.get(), &i, b.cursor, true), 1);
        EXPECT_EQ(m.type, uint32_t(IR_REG_BANK_CONST));
        EXPECT_TRUE(b.ds->constBuffers[3].flags & 1);
    }
}

TEST(IltCounters, TemporariesAndPredicatesWrap) {
    Bench vsBench(kVs30);
    EXPECT_EQ(irNewTempReg(vsBench.ds.get()), 11096u);
    Bench psBench(kPs20);
    EXPECT_EQ(irNewTempReg(psBench.ds.get()), 11099u);
    vsBench.ds->program->tempCounter = 12118;
    EXPECT_EQ(irNewTempReg(vsBench.ds.get()), 12119u);
    EXPECT_EQ(irNewTempReg(vsBench.ds.get()), 11096u);
    EXPECT_EQ(irNewPredicateReg(vsBench.ds.get()), 2048u);
    vsBench.ds->program->predCounter = 2110;
    EXPECT_EQ(irNewPredicateReg(vsBench.ds.get()), 2111u);
    EXPECT_EQ(irNewPredicateReg(vsBench.ds.get()), 2048u);
}

// ---- Handlers on hand-built IL.

std::vector<std::string> texts(const Bench& b) { return irTexts(b.ir(), b.ds.get()); }

TEST(IltSteps, ScalarisationHazardGoesThroughATemporary) {
    Bench b(kVs30);
    IlInstr mul = b.il(5);
    mul.ilOperandMask = 0x19;
    mul.ilDst[0] = dst(ILT_TEMP, 0, 3);
    mul.ilSrc[0] = src(ILT_TEMP, 0, 0xE1);  // .yx
    mul.ilSrc[1] = src(ILT_TEMP, 1);
    ASSERT_EQ(b.run(mul), 1);
    EXPECT_EQ(texts(b), (std::vector<std::string>{"FMUL t0.x r0.y r1.x", "FMUL t0.y r0.x r1.y", "MOV r0.x t0.x",
                                                  "MOV r0.y t0.y"}));
    Bench c(kVs30);
    IlInstr add = c.il(2);
    add.ilOperandMask = 0x19;
    add.ilDst[0] = dst(ILT_TEMP, 0, 3);
    add.ilSrc[0] = src(ILT_TEMP, 0);
    add.ilSrc[1] = src(ILT_TEMP, 1);
    ASSERT_EQ(c.run(add), 1);
    EXPECT_EQ(texts(c), (std::vector<std::string>{"FADD r0.x r0.x r1.x", "FADD r0.y r0.y r1.y"}));
}

TEST(IltSteps, SaturatedRcpMovesThroughATemporary) {
    Bench b(kPs20);
    IlInstr rcp = b.il(6);
    rcp.ilOperandMask = 9;
    rcp.ilDst[0] = dst(ILT_TEMP, 0, 1, 1);
    rcp.ilSrc[0] = src(ILT_TEMP, 1, 0x00);
    ASSERT_EQ(b.run(rcp), 1);
    EXPECT_EQ(texts(b), (std::vector<std::string>{"RCP t0.x r1.x", "FMOV r0.x t0.x"}));
    EXPECT_EQ(b.ir()[1]->dstResultMod & 1, 1u);
}

TEST(IltSteps, InstructionWritingItsOwnPredicateTestsASavedCopy) {
    Bench b(kVs30);
    IlInstr mov = b.il(1);
    mov.ilOperandMask = 9;
    mov.ilPredFlags = 1;
    mov.ilPredReg = 6144;
    mov.ilPredSwizzle = 0;  // .xxxx
    mov.ilDst[0] = dst(ILT_PREDICATE, 6144, 2);
    mov.ilSrc[0] = src(ILT_PREDICATE, 6145);
    ASSERT_EQ(b.run(mov), 1);
    // 6400 is predicate register (6400 * 4 - 0x4800) / 4.
    EXPECT_EQ(texts(b), (std::vector<std::string>{"MOV p1792.x p1536.x", "MOV p1536.y p1537.y ?p1792.x"}));
}

TEST(IltSteps, PredicateSwizzleIsNarrowedPerChannel) {
    Bench b(kVs30);
    IlInstr add = b.il(2);
    add.ilOperandMask = 0x19;
    add.ilPredFlags = 3;  // negated
    add.ilPredReg = 6144;
    add.ilPredSwizzle = 1;  // x reads y, the others x
    add.ilDst[0] = dst(ILT_TEMP, 0, 2);
    add.ilSrc[0] = src(ILT_TEMP, 1);
    add.ilSrc[1] = src(ILT_TEMP, 2);
    ASSERT_EQ(b.run(add), 1);
    EXPECT_EQ(texts(b), (std::vector<std::string>{"FADD r0.y r1.y r2.y ?!p1536.x"}));
}

TEST(IltSteps, MadWithSeparateZForBuffer22) {
    Bench b(kVs40);
    b.ctx.optionBitsA |= 4;
    IlInstr mad = b.il(178);
    mad.ilOperandMask = 0x39;
    mad.ilDst[0] = dst(ILT_TEMP, 0);
    mad.ilSrc[0] = src(ILT_TEMP, 1);
    mad.ilSrc[1] = src(ILT_TEMP, 2);
    mad.ilSrc[2] = src(ILT_CONST_BUFFER, 0);
    mad.ilSrc[2].relOffset = 22;
    ASSERT_EQ(b.run(mad), 1);
    EXPECT_EQ(texts(b),
              (std::vector<std::string>{"FMAD r0.x r1.x r2.x c0", "FMAD r0.y r1.y r2.y c0", "FMUL t0.z r1.z r2.z",
                                        "FADD r0.z t0.z c0", "FMAD r0.w r1.w r2.w c0"}));
}

TEST(IltSteps, RegisterArraysAndIntegerConstants) {
    Bench b(kVs40);
    b.addArray(3, 2, 8, 12);  // in temporaries r12-r19, no indexed access
    b.addArray(4, 2 | 4, 8);  // in registers, indexed
    IlInstr mov = b.il(182);
    mov.ilOperandMask = 9;
    mov.ilDst[0] = dst(ILT_TEMP, 0, 1);
    mov.ilSrc[0] = src(ILT_INDEXABLE, 5);
    mov.ilSrc[0].relOffset = 3;
    ASSERT_EQ(b.run(mov), 1);
    mov.ilSrc[0].relOffset = 4;
    ASSERT_EQ(b.run(mov), 1);
    const uint32_t base3 = 12 + 5;
    const uint32_t elem4 = ILT_ARRAY_BASE + 4 * ILT_ARRAY_STRIDE + 5 * 4;
    std::vector<IrInstr*> ir = b.ir();
    ASSERT_EQ(ir.size(), 2u);
    EXPECT_EQ(ir[0]->src[0].reg, base3 * 4);
    EXPECT_EQ(ir[1]->src[0].reg, elem4);
    // An array that was never declared is refused.
    mov.ilSrc[0].relOffset = 9;
    EXPECT_EQ(b.run(mov), 0);

    // Model 1-3 integer constant i3 without defi reads buffer 17, register 275.
    Bench c(kVs30);
    IlInstr add = c.il(2);
    add.ilOperandMask = 0x19;
    add.ilDst[0] = dst(ILT_TEMP, 0, 1);
    add.ilSrc[0] = src(ILT_CONST_INT, 3);
    add.ilSrc[1] = src(ILT_TEMP, 1);
    ASSERT_EQ(c.run(add), 1);
    const IrInstr* i = c.ir()[0];
    EXPECT_EQ(i->src[0].opType, uint32_t(IR_REG_BANK_CONST));
    EXPECT_EQ(i->src[0].reg, 275u << 2 | 17u << 14);
    EXPECT_TRUE(c.ds->constBuffers[17].flags & 1);
}

TEST(IltEmitters, ImmediatesFitSixteenBits) {
    EXPECT_TRUE(iltImmFits16(uint32_t(-32768), true));
    EXPECT_TRUE(iltImmFits16(32767, true));
    EXPECT_FALSE(iltImmFits16(32768, true));
    EXPECT_TRUE(iltImmFits16(65535, false));
    EXPECT_FALSE(iltImmFits16(65536, false));
    Bench b(kVs40);
    IlInstr i = b.il(158);
    i.ilDst[0] = dst(ILT_TEMP, 0, 3);
    i.ilSrc[0] = imm(7, 7, 9, 9);
    i.ilSrc[1] = src(ILT_TEMP, 1);
    iltImmediatesFit16(&i, true, true);
    // Only source 0 fits: swapped into source 1 and kept in the instruction.
    EXPECT_EQ(i.ilSrc[1].type, uint32_t(ILT_IMMEDIATE));
    EXPECT_EQ(i.ilSrc[1].imm[0], 7u);
    EXPECT_EQ(iltAllowances(i.ilSrc[1]) & ILT_ALLOW_IMM, ILT_ALLOW_IMM);
    IlInstr wide = b.il(158);
    wide.ilDst[0] = dst(ILT_TEMP, 0, 3);
    wide.ilSrc[1] = imm(7, 70000, 0, 0);
    iltImmediatesFit16(&wide, true, true);
    EXPECT_EQ(iltAllowances(wide.ilSrc[1]), 0u);
    // An empty write mask reads nothing: it fits.
    IlInstr none = b.il(158);
    none.ilSrc[1] = imm(70000, 70000, 0, 0);
    iltImmediatesFit16(&none, false, false);
    EXPECT_EQ(iltAllowances(none.ilSrc[1]) & ILT_ALLOW_IMM, ILT_ALLOW_IMM);
    EXPECT_EQ(iltToggleSrcNegate(12), 11u);
    EXPECT_EQ(iltToggleSrcNegate(2), 3u);
    EXPECT_EQ(iltToggleSrcNegate(6), 6u);
}

TEST(IltEmitters, WriteMaskEmptyEmitsNothingAndReplReadsChannelZero) {
    Bench b(kVs40);
    IlInstr i = b.il(182);
    i.ilOperandMask = 9;
    i.ilDst[0] = dst(ILT_TEMP, 0, 0);
    i.ilSrc[0] = src(ILT_TEMP, 1);
    EXPECT_EQ(iltEmitScalarized(&i, EU_MOV, &b.cursor), 1);
    EXPECT_TRUE(b.ir().empty());
    IlInstr repl = b.il(182);
    repl.ilOperandMask = 0x19;
    repl.ilDst[0] = dst(ILT_TEMP, 0, 0xA);
    repl.ilSrc[0] = src(ILT_TEMP, 1, 0x1B);  // .wzyx
    repl.ilSrc[1] = imm(0, 0, 0, 0);
    ASSERT_EQ(iltEmitScalarized2(&repl, EU_REPL, &b.cursor), 1);
    std::vector<IrInstr*> ir = b.ir();
    ASSERT_EQ(ir.size(), 2u);
    EXPECT_EQ(ir[0]->src[0].chanSel, 3u);  // channel 0 of .wzyx
    EXPECT_EQ(ir[0]->src[1].reg, 2u);      // y reads z
    EXPECT_EQ(ir[1]->src[1].reg, 0u);      // w reads x
}

// ---- Failures are passed up.

TEST(IltFailures, MultiStepHandlersPassALaterStepsFailureUp) {
    struct Row {
        const char* name;
        uint32_t opcode, mask;
        uint32_t badSource;
    } rows[] = {
        {"div fails in its reciprocal", 142, 0x19, 1}, {"div fails in its multiply", 142, 0x19, 0},
        {"lrp fails in its add", 18, 0x39, 2},         {"lrp fails in its mad", 18, 0x39, 0},
        {"mod fails in its divide", 646, 0x19, 1},     {"mix fails in its last add", 647, 0x39, 0},
        {"dst fails in its moves", 17, 0x19, 1},       {"flr fails in its subtract", 103, 0x09, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.opcode >= 128 ? kVs40 : kVs30);
        IlInstr i = b.il(r.opcode);
        i.ilOperandMask = r.mask;
        i.ilDst[0] = dst(ILT_TEMP, 0);
        for (uint32_t s = 0; s < 3; ++s) i.ilSrc[s] = src(ILT_TEMP, s + 1);
        // A register array that was never declared cannot be mapped.
        i.ilSrc[r.badSource] = src(ILT_INDEXABLE_REGS, 0);
        i.ilSrc[r.badSource].relOffset = 9;
        EXPECT_EQ(b.run(i), 0);
    }
}

TEST(IltFailures, HandlersOfLaterFamiliesRefuse) {
    Bench b(kVs40);
    // Opcodes refused by their check or their handler: raw loads and
    // bit-field extracts on these operands (an extract without its third
    // source), an interface call of a program without interfaces.
    for (uint32_t op : {293u /* ld_raw */, 266u /* ubfe */, 248u /* interface_call */}) {
        SCOPED_TRACE(op);
        IlInstr i = b.il(op);
        i.ilOperandMask = 0x19;
        i.ilDst[0] = dst(ILT_TEMP, 0, 1);
        i.ilSrc[0] = src(ILT_TEMP, 1);
        i.ilSrc[1] = src(ILT_TEMP, 2);
        EXPECT_EQ(b.run(i), 0);
    }
    // The integer form of step takes its conversion now.
    IlInstr step = b.il(648);
    step.ilOperandMask = 0x19;
    step.ilExtFlags = 0x40;
    step.ilDst[0] = dst(ILT_TEMP, 0, 1);
    step.ilSrc[0] = src(ILT_TEMP, 1);
    step.ilSrc[1] = src(ILT_TEMP, 2);
    EXPECT_EQ(b.run(step), 1);
    // The check rejects a destination of a read-only register type.
    IlInstr mov = b.il(182);
    mov.ilOperandMask = 9;
    mov.ilDst[0] = dst(ILT_INPUT, 0, 1);
    mov.ilSrc[0] = src(ILT_TEMP, 1);
    EXPECT_EQ(b.run(mov), 0);
}

TEST(IltWalk, StatusOfAProgramThatCannotBeTranslated) {
    using namespace tokens;
    // c300 indexes past the constant groups.
    Translated far({vs(3, 0), sm3Op(2, 3), sm3Dst(0, 0, 1), sm3Src(2, 300), sm3Src(0, 1), kSm3End});
    EXPECT_EQ(far.status, SCM_E_INVALIDARG);
    // pack is translated by a later family.
    Translated later(bectest::vertexProgram(
        bectest::kVs40, 2, bectest::op4(662, {bectest::tD(0, 1), bectest::tS(1), bectest::tS(1), bectest::tS(1)})));
    EXPECT_EQ(later.status, SCM_E_INVALIDARG);
    // def of a constant past the client's limit.
    Translated limit({vs(1, 1), sm3Op(81), sm3Dst(2, 5), 0, 0, 0, 0, kSm3End},
                     [](ScmClientInfo& c) { c.configWords[3] = 4; });
    EXPECT_EQ(limit.status, SCM_E_INVALIDARG);
}

TEST(IltWalk, DeclarationsLeaveNoIrButLinkToTheNextInstruction) {
    using namespace tokens;
    Translated t(
        {vs(2, 0), sm3Op(31, 2), 0x80000000u, sm3Dst(1, 0), sm3Op(1, 2), sm3Dst(0, 0, 1), sm3Src(0, 1), kSm3End});
    ASSERT_EQ(t.status, SCM_OK);
    IlInstr* dcl = t.ds->ilList;
    ASSERT_NE(dcl, nullptr);
    EXPECT_EQ(dcl->ilOpcode, 31u);
    EXPECT_EQ(dcl->irLink, dcl->next->irLink);
    EXPECT_EQ(dcl->irLink, t.body()[0]);
    // A program of only ret is one closing jump.
    Translated r(sm4Program(sm4Version(kSm4Vertex, 4, 0), {sm4Op(190 - 128, 1)}));
    ASSERT_EQ(r.status, SCM_OK);
    EXPECT_TRUE(r.ir().empty());
    EXPECT_EQ(r.main().firstIr, r.main().lastIr);
    EXPECT_EQ(r.main().lastIr->opcode, EU_JUMP);
}

TEST(IltWalk, FailingAllocationsAreReportedAndNothingLeaks) {
    using namespace tokens;
    // Several multi-step instructions: the IR outgrows the estimate and asks
    // for memory inside the handlers.
    std::vector<uint32_t> body;
    for (uint32_t k = 0; k < 24; ++k) {
        const std::vector<uint32_t> mod = {sm4Op(646 - 128, 7), sm4TempDst(0xF), 0, sm4TempSrc(), 1, sm4TempSrc(), 2};
        body.insert(body.end(), mod.begin(), mod.end());
    }
    body.push_back(sm4Op(190 - 128, 1));
    const std::vector<uint32_t> stream = sm4Program(sm4Version(kSm4Vertex, 4, 0), body);
    {
        Translated whole(stream);
        ASSERT_EQ(whole.status, SCM_OK);
        ASSERT_GE(whole.ir().size(), 24u * 20);
    }
    ASSERT_EQ(outstanding(), 0u);
    // Fail each allocation in turn until the compile goes through.
    uint32_t failures = 0, outOfMemory = 0, inWalk = 0;
    for (uint64_t n = 1; n < 256; ++n) {
        {
            Translated t(stream, {}, n);
            if (t.status == SCM_OK) break;
            ++failures;
            outOfMemory += t.status == SCM_E_OUTOFMEMORY;
            inWalk += t.ds->program && t.ds->program->funcCount && t.main().firstIr;
        }
        EXPECT_EQ(outstanding(), 0u) << n;
    }
    EXPECT_GT(inWalk, 0u);
    EXPECT_EQ(outOfMemory, failures);
}

// One function of three blocks whose third holds three FADDs, in b's
// program: the readers the indexed-constant loads are put in front of.
std::vector<IrInstr*> threeAddsInBlockTwo(Bench& b, IrFunction*& function) {
    IrProgram& p = *b.ds->program;
    void* mem = nullptr;
    irAlloc(&b.ctx, IR_FUNCTION_RECORD_BYTES, &mem);
    p.functions = static_cast<IrFunction*>(mem);
    p.funcCount = 1;
    irAlloc(&b.ctx, 4 * sizeof(IrBlock), &mem);
    IrFunction& f = p.functions[0];
    f.blocks = static_cast<IrBlock*>(mem);
    f.blockCapacity = 4;
    for (uint32_t k = 0; k < 3; ++k) f.blocks[k].inUse = 1;
    std::vector<IrInstr*> list;
    for (uint32_t k = 0; k < 3; ++k) {
        IrInstr* i = irNewInstr(b.ds.get());
        irResetInstr(i);
        i->opcode = EU_FADD;
        i->blockIndex = 2;
        if (!list.empty()) list.back()->next = i, i->prev = list.back();
        list.push_back(i);
    }
    f.firstIr = f.blocks[2].firstIr = list[0];
    f.lastIr = f.blocks[2].lastIr = list[2];
    function = &f;
    return list;
}

TEST(IltLoadIndexedConstant, LoadsThroughTheSamplerBeforeTheReaders) {
    Bench b(kVs40);
    IrFunction* function = nullptr;
    const std::vector<IrInstr*> list = threeAddsInBlockTwo(b, function);
    IrFunction& f = *function;
    IrOperand cb{};
    cb.opType = IR_REG_BANK_CONST_RELATIVE;
    cb.reg = 40 * 4 + 1;  // indexed by r40.y
    cb.indexReg = 5;
    cb.chanSel = 1;
    list[0]->src[1] = cb;
    list[1]->src[0] = cb;
    list[2]->src[0] = cb;
    list[2]->src[0].reg = 41 * 4 + 1;
    IrInstr* at = list[0];
    ASSERT_EQ(iltLoadIndexedConstant(b.ds.get(), list[0], 1, &at), 1);
    const std::vector<IrInstr*> ir = irBetween(f.firstIr, nullptr);
    ASSERT_EQ(ir.size(), 6u);
    EXPECT_EQ(f.blocks[2].firstIr, ir[0]);
    EXPECT_EQ(ir[0]->opcode, EU_MOVIMM);
    EXPECT_EQ(ir[0]->src[0].reg, 5u);
    EXPECT_EQ(ir[1]->opcode, EU_MOV);
    EXPECT_EQ(ir[1]->src[0].reg, 40u * 4 + 1);
    EXPECT_EQ(ir[2]->opcode, EU_SAMP_LD_LZ);
    EXPECT_EQ(ir[2]->imm, 0x10080Fu);
    const uint32_t t = ir[2]->dstReg;
    EXPECT_EQ(list[0]->src[1].opType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(list[0]->src[1].reg, t + 1);
    EXPECT_EQ(list[1]->src[0].reg, t + 1);
    EXPECT_EQ(list[2]->src[0].opType, uint32_t(IR_REG_BANK_CONST_RELATIVE)) << "another index";
    EXPECT_TRUE(b.ds->constBuffers[5].flags2 & 0x08);
    EXPECT_EQ(b.ds->sampledConstMode, 3u);
}

// A fixed register of a models 4/5 buffer past the constant file: the load
// reads that register (the operand names it whole), and a following reader
// of another component of it takes the load, one of the next register not.
TEST(IltLoadIndexedConstant, LoadsAFixedRegisterByItsNumber) {
    Bench b(kVs40);
    IrFunction* function = nullptr;
    const std::vector<IrInstr*> list = threeAddsInBlockTwo(b, function);
    IrFunction& f = *function;
    IrOperand cb{};
    cb.opType = IR_REG_BANK_CONST;
    cb.reg = 281;  // c15[281].y
    cb.indexReg = 15;
    cb.chanSel = 1;
    list[0]->src[0] = cb;
    list[1]->src[1] = cb;
    list[1]->src[1].chanSel = 3;
    list[2]->src[0] = cb;
    list[2]->src[0].reg = 282;
    IrInstr* at = list[0];
    ASSERT_EQ(iltLoadIndexedConstant(b.ds.get(), list[0], 0, &at), 1);
    const std::vector<IrInstr*> ir = irBetween(f.firstIr, nullptr);
    ASSERT_EQ(ir.size(), 6u);
    EXPECT_EQ(ir[0]->opcode, EU_MOVIMM);
    EXPECT_EQ(ir[0]->src[0].reg, 15u);
    EXPECT_EQ(ir[1]->opcode, EU_MOVIMM);
    EXPECT_EQ(ir[1]->src[0].reg, 281u);
    EXPECT_EQ(ir[2]->opcode, EU_SAMP_LD_LZ);
    const uint32_t t = ir[2]->dstReg;
    EXPECT_EQ(list[0]->src[0].reg, t + 1);
    EXPECT_EQ(list[1]->src[1].opType, uint32_t(IR_REG_GENERAL));
    EXPECT_EQ(list[1]->src[1].reg, t + 3);
    EXPECT_EQ(list[2]->src[0].opType, uint32_t(IR_REG_BANK_CONST)) << "another register";
}

TEST(LowerAddIndexBase, AddsTheBaseOfWhatTheResultIndexes) {
    Bench b(kVs40);
    b.addArray(6, 2 | 4, 4);
    static_cast<IrDeclEntry*>(b.ds->program->declarations.entries)[0].translationWords[0] = 12;
    IrInstr add{}, user{};
    add.opcode = EU_IADDI;
    add.src[1].reg = 3;
    user.opcode = EU_FADD;
    user.src[0].opType = IR_REG_RELATIVE;
    user.src[0].reg = 40;
    user.src[0].indexReg = 6;
    lowerAddIndexBase(b.ds.get(), &add, &user, 40);
    EXPECT_EQ(add.src[1].reg, 15u);
    // Read through the loop counter: nothing is added.
    user.src[0].indexType = IR_REG_LOOP_COUNTER;
    lowerAddIndexBase(b.ds.get(), &add, &user, 40);
    EXPECT_EQ(add.src[1].reg, 15u);
    // A destination indexed by the add's result: the output table's first register.
    IrInstr writer{};
    writer.opcode = EU_FMOV;
    writer.dstType = IR_REG_GENERAL_INDEXED;
    writer.dstReg = 40;
    b.ds->outputSlots.slots[0][0].reg = 100;
    lowerAddIndexBase(b.ds.get(), &add, &writer, 40);
    EXPECT_EQ(add.src[1].reg, 115u);
    // No operand uses the register: nothing changes.
    lowerAddIndexBase(b.ds.get(), &add, &user, 41);
    EXPECT_EQ(add.src[1].reg, 115u);
}

}  // namespace
