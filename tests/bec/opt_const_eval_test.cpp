// The constant evaluator and the identity tests on immediate operands: one
// instruction made by the test, its folded lanes or its rewritten form.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/opt_const_eval.h"
#include "bec/opt/opt_services.h"
#include "df_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000, kNan = 0x7FC00000;
constexpr uint32_t kDenorm = 0x80000010;  // a negative denormal
constexpr uint32_t kConvert = 0x47C0;
constexpr uint32_t kNone = 0xDEADBEEF;  // row expects no folding

IrInstr make(uint32_t op, std::vector<uint32_t> imms) {
    IrInstr i{};
    irResetInstr(&i);
    i.opcode = op;
    i.dstType = IR_REG_GENERAL;
    for (IrOperand& o : i.src) o.opType = IR_REG_VOID;
    for (size_t k = 0; k < imms.size() && k < 3; ++k) {
        i.src[k].opType = IR_REG_IMMEDIATE;
        i.src[k].reg = imms[k];
    }
    return i;
}

struct EvalRow {
    const char* what;
    uint32_t op;
    std::vector<uint32_t> imms;
    int32_t subOp;
    bool sign;
    uint32_t expected;  // lane x, or kNone
    void (*tweak)(IrInstr&);
};

TEST(OptFoldEvaluate, EveryOpcodeClassAsTheEuComputesIt) {
    const EvalRow rows[] = {
        // Moves and float arithmetic; denormal sources are flushed for arithmetic only.
        {"FMUL of a denormal by 1.0 is a signed zero", EU_FMUL, {kDenorm, kOne}, 0, false, 0x80000000, nullptr},
        {"FMOV keeps the denormal's bits", EU_FMOV, {kDenorm}, 0, false, kDenorm, nullptr},
        {"MOVIMM gives its immediate", EU_MOVIMM, {0x1234}, 0, false, 0x1234, nullptr},
        {"FADD", EU_FADD, {kOne, kTwo}, 0, false, kThree, nullptr},
        {"FMAD rounds once", EU_FMAD, {kOne, kTwo, kOne}, 0, false, kThree, nullptr},
        {"FMAX of NaN and 1.0 gives 1.0", EU_FMAX, {kNan, kOne}, 0, false, kOne, nullptr},
        {"FMAX of 1.0 and NaN gives NaN", EU_FMAX, {kOne, kNan}, 0, false, kNan, nullptr},
        {"FMIN of +0 and -0 gives -0", EU_FMIN, {0, 0x80000000}, 0, false, 0x80000000, nullptr},
        {"FCLAMP of NaN gives +0", EU_FCLAMP, {kNan, kOne}, 0, false, 0, nullptr},
        {"FCLAMP of 3.0 to 2.0", EU_FCLAMP, {kThree, kTwo}, 0, false, kTwo, nullptr},
        {"FCMP not-equal holds for NaN", EU_FCMP, {kNan, kOne}, 5, false, 0xFFFFFFFF, nullptr},
        {"FCMP greater fails for NaN", EU_FCMP, {kNan, kOne}, 1, false, 0, nullptr},
        {"FCMP equal fails for NaN", EU_FCMP, {kNan, kNan}, 2, false, 0, nullptr},
        {"FCMP with code 9 has no rule", EU_FCMP, {kOne, kOne}, 9, false, kNone, nullptr},
        {"RCP of 2.0", EU_RCP, {kTwo}, 0, false, 0x3F000000, nullptr},
        {"SQRT of 4.0", EU_SQRT, {0x40800000}, 0, false, kTwo, nullptr},
        {"FRC of 2.5", EU_FRC, {0x40200000}, 0, false, 0x3F000000, nullptr},
        {"ROUND down of -1.5", EU_ROUND, {0xBFC00000, 0}, 3, false, 0xC0000000, nullptr},
        {"ROUND mode 4 has no rule", EU_ROUND, {kOne, 0}, 4, false, kNone, nullptr},
        {"FNCVT 1.0 to half at byte 2",
         EU_FNCVT,
         {kOne},
         0,
         false,
         0x3C000000,
         [](IrInstr& i) { i.opFormat = 0, i.opFormat2 = 1, i.opPos = 2; }},
        {"FNCVT between other kinds has no rule",
         EU_FNCVT,
         {kOne},
         0,
         false,
         kNone,
         [](IrInstr& i) { i.opFormat = 2, i.opFormat2 = 0; }},
        {"FPTFX signed of -2.0", EU_FPTFX, {0xC0000000, kConvert}, 0, true, 0xFFFFFFFE, nullptr},
        {"FPTFX with another control cannot fold", EU_FPTFX, {kOne, 0x47C1}, 0, false, kNone, nullptr},
        {"FXTFP unsigned of 3", EU_FXTFP, {3, kConvert}, 0, false, kThree, nullptr},
        {"SEL reads lane x of its selector", EU_SEL, {1, 2, 0}, 0, false, 2, nullptr},
        // Integer arithmetic, shifts and compares.
        {"IMUL 12-bit form", EU_IMUL, {0x1001, 0x1002}, 0, false, 2, [](IrInstr& i) { i.dstFlags |= 0x80; }},
        {"IADD shifts source 0 left", EU_IADD, {1, 1}, 2, false, 5, nullptr},
        {"AND with s = -4 shifts right first", EU_AND, {0xF0, 0xFF}, -4, false, 0xF, nullptr},
        {"IADD with a shift of 40 has no rule", EU_IADD, {1, 1}, 40, false, kNone, nullptr},
        {"AND with a shift of -2^31 has no rule", EU_AND, {1, 1}, INT32_MIN, false, kNone, nullptr},
        {"NOR", EU_NOR, {0xF0, 0x0F}, 0, false, 0xFFFFFF00, nullptr},
        {"SHL of 1 by 33 shifts by 1", EU_SHL, {1, 33}, 0, false, 2, nullptr},
        {"SHR arithmetic with the sign flag", EU_SHR, {0x80000000, 31}, 0, true, 0xFFFFFFFF, nullptr},
        {"IMAX unsigned", EU_IMAX, {0xFFFFFFFF, 1}, 0, false, 0xFFFFFFFF, nullptr},
        {"IMIN signed", EU_IMIN, {0xFFFFFFFF, 1}, 0, true, 0xFFFFFFFF, nullptr},
        {"ICLAMP signed of -5 to 10", EU_ICLAMP, {0xFFFFFFFB, 10}, 0, true, 0, nullptr},
        {"ICLAMP unsigned of -5 to 10", EU_ICLAMP, {0xFFFFFFFB, 10}, 0, false, 10, nullptr},
        {"ICMP less, signed", EU_ICMP, {0xFFFFFFFF, 1}, 4, true, 0xFFFFFFFF, nullptr},
        {"ICMP less, unsigned", EU_ICMP, {0xFFFFFFFF, 1}, 4, false, 0, nullptr},
        // Bit operations.
        {"BFIMSK of width 32 at 4", EU_BFIMSK, {32, 4}, 0, false, 0xFFFFFFF0, nullptr},
        {"BFIMSK of width 4 at 4", EU_BFIMSK, {4, 4}, 0, false, 0xF0, nullptr},
        {"BFIMSK takes its offset modulo 32", EU_BFIMSK, {4, 36}, 0, false, 0xF0, nullptr},
        {"BFREV", EU_BFREV, {1}, 0, false, 0x80000000, nullptr},
        {"FFB of 0 from the bottom", EU_FFB, {0}, 0, false, 32, nullptr},
        {"FFB of 8 from the bottom", EU_FFB, {8}, 0, false, 3, nullptr},
        {"FFB of 1 from the top", EU_FFB, {1}, 0, false, 31, [](IrInstr& i) { i.src[1].reg = 1; }},
        {"FFB signed of -1 inverts to 0", EU_FFB, {0xFFFFFFFF}, 0, true, 32, nullptr},
        // Source modifiers, scale and result modifiers.
        {"a negated FMOV source flips bit 31",
         EU_FMOV,
         {0},
         0,
         false,
         0x80000000,
         [](IrInstr& i) { i.src[0].mods = 1; }},
        {"a negated MOV source is negated as an integer",
         EU_MOV,
         {1},
         0,
         false,
         0xFFFFFFFF,
         [](IrInstr& i) { i.src[0].mods = 1; }},
        {"scale by 1/2, then saturate",
         EU_FMOV,
         {kThree},
         0,
         false,
         kOne,
         [](IrInstr& i) { i.dstShift = 15, i.dstResultMod = 1; }},
        {"bias after saturate", EU_FMOV, {kTwo}, 0, false, kOne, [](IrInstr& i) { i.dstResultMod = 0x11; }},
        {"saturate leaves an integer alone", EU_IADD, {5, 0}, 0, false, 5, [](IrInstr& i) { i.dstResultMod = 1; }},
        // Never folded.
        {"a register source", EU_FADD, {kOne}, 0, false, kNone, [](IrInstr& i) { i.src[1].opType = 0; }},
        {"ILD", EU_ILD, {1}, 0, false, kNone, nullptr},
        {"DADD", EU_DADD, {1, 1}, 0, false, kNone, nullptr},
        {"FMA has no rule", EU_FMA, {kOne, kOne, kOne}, 0, false, kNone, nullptr},
    };
    for (const EvalRow& row : rows) {
        SCOPED_TRACE(row.what);
        IrInstr i = make(row.op, row.imms);
        i.subOp = uint32_t(row.subOp);
        if (row.sign) i.branchMark |= IR_SIGNED;
        if (row.tweak) row.tweak(i);
        IrOperand out{};
        out.compWords[0] = kNone;
        const uint32_t r = optFoldEvaluateInstr(nullptr, &i, &out);
        if (row.expected == kNone) {
            EXPECT_EQ(r, 1u);
            EXPECT_EQ(out.compWords[0], kNone);  // left as it was
        } else {
            ASSERT_EQ(r, 0u);
            for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(out.compWords[k], row.expected) << "lane " << k;
        }
    }
}

TEST(OptFoldEvaluate, AConstantRegisterCopyGivesItsSource) {
    IrInstr i = make(EU_MOV, {});
    i.src[0].opType = IR_REG_BANK_CONST;
    i.src[0].reg = 7;
    IrOperand out{};
    EXPECT_EQ(optFoldEvaluateInstr(nullptr, &i, &out), 0u);
    EXPECT_EQ(out.opType, uint32_t(IR_REG_BANK_CONST));
    EXPECT_EQ(out.reg, 7u);
    // Into a predicate a MOV is no copy; a saturating copy neither.
    i.dstType = IR_REG_PREDICATE;
    EXPECT_EQ(optFoldEvaluateInstr(nullptr, &i, &out), 1u);
    i.dstType = IR_REG_GENERAL;
    i.dstResultMod = 1;
    EXPECT_EQ(optFoldEvaluateInstr(nullptr, &i, &out), 1u);
}

struct SimplifyRow {
    const char* what;
    uint32_t op;
    std::vector<uint32_t> srcs;  // kImm marks an immediate, taken from imms
    std::vector<uint32_t> imms;
    void (*tweak)(IrInstr*);
    const char* expected;
};

TEST(OptSimplifyImmediateOperand, IdentitiesFoldToMovesAndSimplerForms) {
    const SimplifyRow rows[] = {
        {"x * 1", EU_FMUL, {r(1, 0), kImm}, {0x3F800000}, nullptr, "FMOV r0.x r1.x #0x3f800000"},
        {"x + -0", EU_FADD, {kImm, r(1, 0)}, {0x80000000}, nullptr, "FMOV r0.x r1.x"},
        {"x * 0 keeps the zero (NaN * 0 is not folded away)",
         EU_FMUL,
         {r(1, 0), kImm},
         {0},
         nullptr,
         "FMOV r0.x #0x0 #0x0"},
        {"x AND ~0", EU_AND, {r(1, 0), kImm}, {0xFFFFFFFF}, nullptr, "MOV r0.x r1.x #0xffffffff"},
        {"x OR 0 with a negated x stays",
         EU_OR,
         {r(1, 0), kImm},
         {0},
         [](IrInstr* i) { i->src[0].mods = 1; },
         "OR r0.x -r1.x #0x0"},
        {"~0 shifted AND x stays (the shifted mask is no longer all ones)",
         EU_AND,
         {kImm, r(1, 0)},
         {0xFFFFFFFF},
         [](IrInstr* i) { i->subOp = 4; },
         "AND r0.x #0xffffffff r1.x"},
        {"IADD x + 0 clears the sign",
         EU_IADD,
         {r(1, 0), kImm},
         {0},
         [](IrInstr* i) { i->branchMark |= IR_SIGNED; },
         "MOV r0.x r1.x #0x0"},
        {"1.0 * b + c becomes b + c", EU_FMAD, {kImm, r(1, 0), r(2, 0)}, {0x3F800000}, nullptr, "FADD r0.x r1.x r2.x"},
        {"-1.0 * b + c negates b", EU_FMAD, {kImm, r(1, 0), r(2, 0)}, {0xBF800000}, nullptr, "FADD r0.x -r1.x r2.x"},
        {"1.0 * b + 0 becomes a move of b",
         EU_FMAD,
         {kImm, r(1, 0), kImm},
         {0x3F800000, 0},
         nullptr,
         "FMOV r0.x r1.x #0x0 #0x0"},  // the old addend stays behind the move's source
        {"a * b + 0 becomes a * b", EU_FMAD, {r(1, 0), r(2, 0), kImm}, {0}, nullptr, "FMUL r0.x r1.x r2.x #0x0"},
        {"a select with a zero selector", EU_SEL, {r(1, 0), r(2, 0), kImm}, {0}, nullptr, "FMOV r0.x r2.x"},
        {"a repeat count stops every rewrite",
         EU_FMUL,
         {r(1, 0), kImm},
         {0x3F800000},
         [](IrInstr* i) { i->repeat = 1; },
         "FMUL r0.x r1.x #0x3f800000"},
    };
    for (const SimplifyRow& row : rows) {
        SCOPED_TRACE(row.what);
        DfProgram p;
        IrInstr* i = p.add(row.op, r(0, 0), row.srcs, row.imms);
        if (row.tweak) row.tweak(i);
        optSimplifyImmediateOperand(p.ds.get(), i);
        EXPECT_EQ(irText(i, p.ds.get()), row.expected);
    }
}

TEST(OptIdentityOperand, WhichSourceTheResultEquals) {
    struct Row {
        uint32_t op;
        uint32_t value, index;
        int32_t subOp;
        uint32_t flags;
        int32_t expected;
    };
    const Row rows[] = {
        {EU_FMUL, 0x3F800000, 0, 0, 0, 1}, {EU_FADD, 0, 1, 0, 0, 0},          {EU_IADD, 0, 1, 2, 0, -1},
        {EU_AND, 0xFFFFFFFF, 0, 0, 0, 1},  {EU_AND, 0xFFFFFFFF, 0, 3, 0, -1}, {EU_IMUL, 0, 1, 0, 0, 1},
        {EU_OR, 0xFFFFFFFF, 1, 0, 0, 1},   {EU_OR, 0xFFFFFFFF, 0, 3, 0, -1},  {EU_FMAD, 0, 1, 0, 0, 2},
        {EU_SEL, 0, 2, 0, 0, 1},           {EU_SEL, 5, 2, 0, 0, 0},           {EU_FMUL, 0x3F800000, 0, 0, 1, -1},
    };
    for (const Row& row : rows) {
        IrInstr i = make(row.op, {0, 0, 0});
        i.subOp = uint32_t(row.subOp);
        i.dstResultMod = row.flags;
        EXPECT_EQ(optIdentityOperand(nullptr, &i, row.value, row.index), row.expected)
            << std::hex << row.op << " value " << row.value << " index " << row.index;
    }
}

}  // namespace
