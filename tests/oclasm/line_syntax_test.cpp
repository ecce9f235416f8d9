// Instruction lines to 128-bit words: golden words worked out by hand from the
// field and opcode tables, and the errors of each operand family.
#include <gtest/gtest.h>

#include <algorithm>

#include "oclasm_fixture.h"

using namespace oclasm;
using oclasm_test::ParserFixture;

namespace {

struct GoldenCase {
    const char* line;
    uint64_t high;
    uint64_t low;
};

TEST(LineSyntax, GoldenWords) {
    const GoldenCase cases[] = {
        // FADD 2 in bits 32-39; L_DST R0 (40-47), L_SRC1 R1 (12-19), L_SRC0 R2 (0-7).
        {"FADD R0, R1, R2", 0, 0x0000000200001002},
        // Predicate P3 in L_SRCP (56-59); with "!" L_PN (60) as well.
        {"(P3) FADD R0, R1, R2", 0, 0x0300000200001002},
        {"(!P3)FADD R0, R1, R2", 0, 0x1300000200001002},
        // L_SAT (54); L_DST R4; src1 negated (L_S1M 24) and shifted by 2 (SHIFT6 26-31); src0 absolute (L_DA0 8).
        {"FADD.sat R4, -R1 << 2, |R2|", 0, 0x0040040209001102},
        // FCMP 8 with CMP_OP GT (28-30) = 1; destination P1 = address 209.
        {"FCMP_GT P1, R1, R2", 0, 0x0000D10810001002},
        // MOVIMM 0x60, L_DST R5, L_IMM32.
        {"MOVIMM R5, 0x12345678", 0, 0x0000056012345678},
        // NOP: H_MAJORCODE 254 in bits 96-103.
        {"NOP", 0x000000FE00000000, 0},
        // RCP 240; H_DST R1 (104-111); H_SRC0 R2 (64-71); the predicate moves to H_SRCP (120-123).
        {"(P2)RCP R1, R2", 0x020001F000000002, 0},
        // SAMPLE 192; SMP_ADDR0 R4 (64-71), SMP_TSLOT 3 (80-86), SMP_SSLOT 2 (76-79), SMP_COORD 2 (114-117).
        {"SAMPLE R0, R4, T3, S2, COORD2", 0x000800C000032004, 0},
        // FMAD: category 7 and 6-bit code 28 in bits 34-39; L_SRC2 R3 (20-27), L_SRC1 R2, L_SRC0 R1.
        {"FMAD R0, R3, R2, R1", 0, 0x0000007000302001},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.line);
        ParserFixture f;
        f.parseKernel(c.line);
        ASSERT_EQ(f.parser.words.size(), 1u);
        EXPECT_EQ(f.errors(), 0u) << f.errorText();
        EXPECT_EQ(f.parser.words[0].high, c.high) << std::hex << f.parser.words[0].high;
        EXPECT_EQ(f.parser.words[0].low, c.low) << std::hex << f.parser.words[0].low;
    }
}

struct FieldCase {
    const char* line;
    std::vector<std::pair<const char*, uint64_t>> fields;
    uint32_t error;  // 0: none; else the one error expected
};

TEST(LineSyntax, OperandFamilies) {
    const FieldCase cases[] = {
        // Predicates and combine marks.
        {"(P16)FADD R0, R1, R2", {{"L_MAJORCODE", 0}}, 28},
        {"(Q1)FADD R0, R1, R2", {}, 28},
        {"(P1 FADD R0, R1, R2", {}, 28},
        // Postfixes.
        {"FCMP_NA P1, R1, R2", {}, 32},
        {"FCMP_XX P1, R1, R2", {}, 31},
        {"ROUND_PI R0, R1", {{"RM", 2}}, 0},
        {"ROUND_QQ R0, R1", {}, 34},
        // Modifiers.
        {"FADD.hp R0, R1, R2", {{"L_DHP", 0}}, 0},
        {"FADD.xyz R0, R1, R2", {}, 29},
        {"FADD.ge R0, R1, R2", {}, 29},
        {"GM_ST.ge R0, R1", {}, 29},
        {"FADD.CHN3 R0, R1, R2", {}, 30},
        {"FADD.DEC5 R0, R1, R2", {{"DEC", 5}}, 0},
        {"FADD.sat.svcc R0, R1, R2", {{"L_SAT", 1}, {"SVCC", 1}}, 0},
        {"RCP.sat R0, R1", {{"H_SAT", 1}, {"L_SAT", 0}}, 0},
        {"FADD.rp2 R0, R1, R2", {{"L_RPT", 2}}, 0},
        {"RCP.rp3 R0, R1", {{"H_RPT", 3}}, 0},
        {"LDU.rp2 R0, R1", {{"ADDRN", 2}}, 0},
        {"LDU.rp3 R0, R1", {}, 30},
        {"GM_LD.rp1 R0, R1", {{"ADDRN", 1}}, 0},
        {"GM_LD.rp2 R0, R1", {}, 30},
        {"FADD.DEC99999999999999999999 R0, R1, R2", {}, 8},
        // Register slots and their checks.
        {"FADD R0, R1, -R2<<2", {{"S0M_25", 1}, {"SHIFT6", 2}, {"L_SRC0", 2}}, 0},
        {"IMUL R0, R1, -R2", {}, 14},
        {"AND P1, P2, !P3", {{"S0M_25", 1}, {"L_S1M", 0}, {"L_SRC0", 211}}, 0},
        {"AND P1, !P2, P3", {{"L_S1M", 1}, {"S0M_25", 0}, {"L_SRC1", 210}}, 0},
        {"OR R0, !R1, R2", {{"L_S1M", 1}}, 0},
        {"ANDI R0, !P1, 1", {{"S0M_12", 1}}, 0},
        {"ORI R0, P1, 1", {{"S0M_12", 0}}, 0},
        {"IMUL R0, -R1, R2", {}, 14},
        {"DADD P1, R2, R4", {}, 37},
        {"DCMP P1, R2, R4", {{"L_DST", 209}}, 0},
        {"FADD CB[3], R1, R2", {}, 37},
        {"FADD SFWD1, R1, R2", {}, 37},
        {"BFE R0, offset3, width5, R1", {{"IO", 1}, {"L_SRC2", 3}, {"IW", 1}, {"L_SRC1", 5}, {"L_SRC0", 1}}, 0},
        {"BFMSK R0, width5, R1", {}, 15},
        {"BFMSK R0, offset5, R1", {{"IO", 1}, {"L_SRC1", 5}}, 0},
        {"SEL R0, R3, R1, R2", {}, 10},
        {"SEL R0, P3, R1, R2", {{"L_SRC2", 211}, {"S2S_1B", 0}}, 0},
        {"SEL R0, P0, R1, R2", {{"L_SRC2", 208}, {"S2S_1B", 0}}, 0},
        {"SEL R0, P3, CB[2], R2", {}, 10},
        {"IMUL24 HR0, R1, R2", {}, 38},
        {"DADD R0, HR2, R4", {}, 38},
        // Constant-buffer banks: the bank in CBH, the low byte in the source field.
        {"FADD R0, CB[300], R2", {{"CBH", 1}, {"L_SRC1", 44}, {"L_S1S", 2}}, 0},
        {"FADD R0, R1, CB[R7]", {{"L_S0S", 3}, {"L_SRC0", 7}}, 0},
        // Samplers and heaps.
        {"SAMPLE R0, R4, R5, T3, S2, COORD2", {}, 10},
        {"SAMPLE R0, R4, T3, S2, COORD5", {}, 10},
        {"SAMPLE R0, R4, R5, T3, S2, COORD5", {{"SMP_ADDR1", 5}, {"SMP_COORD", 5}}, 0},
        {"SAMPLE R0, R4, -R5, T3, S2, COORD5", {}, 36},
        {"SAMPLE R0, R4, TS[R6], COORD1, SHeap3, Theap2",
         {{"SMP_TSI", 1}, {"POST_ADDR", 6}, {"SMP_SHEAP", 3}, {"SMP_THEAP", 2}},
         0},
        {"SAMPLE R0, R4, TS[R6], S1, COORD1", {}, 44},
        {"SAMPLE R0, R4, Q3, S2, COORD2", {}, 43},
        {"SAMPLE.xy R0, R4, T3, S2, COORD2", {}, 29},
        {"SAMPLE R0.xy, R4, T3, S2, COORD2", {{"SMP_CHN", 1}}, 0},
        {"SAMPLE R0, R4, T3, S2, COORD2, Xheap1", {}, 45},
        // Memory operands.
        {"LDU.rp2 R0, GID[R4][R5][R6]", {{"GID_FLAG", 1}, {"H_SRC0", 4}}, 0},
        {"LDU.rp2 R0, GID[R4][R6]", {}, 47},
        {"LDU R0, GID[40]", {{"LS_IMM12", 40}, {"IMM_FLAG", 1}}, 0},
        {"LDU.rp1 R0, GID[3][-4]", {{"LS_IMM6_X", 3}, {"LS_IMM6_Y", 60}}, 0},
        {"LDU.rp1 R0, GID[40][0]", {}, 8},
        {"LDU R0, GID[5000]", {{"LS_IMM12", 5000 & 0xFFF}}, 8},
        {"SM_RD R0, SM[70000]", {{"IMM_FLAG", 1}, {"LS_IMM12", 70000 & 0xFFF}}, 0},
        {"SM_RD R0, SM[x]", {}, 46},
        {"LDU R0, R1, U3, fp16", {{"LS_USLOT", 3}, {"CFMT", 1}}, 0},
        {"LDU R0, R1, U3, bogus", {{"CFMT", 0}}, 49},
        {"LDU R0, R1, U3, fp32, UHeap2", {{"LS_USLOT", 3}, {"LS_UHEAP", 2}}, 0},
        {"LDU R0, R1, U[R9]", {{"LS_UI", 1}, {"POST_ADDR", 9}}, 0},
        {"LDU R0, R1, V3", {}, 41},
        {"MMA R0, R1, R2, b_int8", {{"B_FMT", 1}, {"A_FMT", 0}}, 0},
        {"MMA R0, R1, R2, c_int8", {}, 50},
        {"GM_LD R0, R1, fp32, glc", {{"CAMD", 2}}, 0},
        // Keyword operands and their ranges.
        {"IADDI R0, R1, 99999999999999999999", {}, 8},
        {"IADDI R0, R1, 0x1F", {{"L_IMM13", 31}}, 0},
        {"SHLI R0, R1, 7", {{"L_IMM_5", 7}}, 0},
        {"IADDI R0, R1, abc", {}, 7},
        {"REPL R0, R1, lane3", {{"LANE_2", 3}}, 0},
        {"REPL R0, R1, lane4", {}, 8},
        {"REPL R0, R1, line3", {}, 10},
        {"MOVQLN R0, R1, sqd2, qdn2", {{"SQD", 2}, {"QN", 1}}, 0},
        {"MOVQLN R0, R1, sqd2, qdn0", {}, 14},
        {"DEALI R0, R1, Quad_3", {}, 14},
        {"DEALI.qd R0, R1, Quad_3, SS_5", {{"LANE_QD_SWIZZLE", 3}, {"SUB_SELECTION", 5}}, 0},
        {"UNPACK R0, R1, 8bits, spos16, num2", {{"SPOS", 2}, {"NUM", 2}}, 0},
        {"UNPACK.rp1 R0, R1, 8bits, spos16, num2", {}, 7},
        {"PACK R0, R1, R2, 16bits, dpos16", {{"BT", 1}}, 10},
        {"FNCVT R0, R1, fp32Tounm8, dpos24", {{"SFMT", 0}, {"DFMT", 4}, {"FNCVT_DPOS", 3}}, 0},
        {"FNCVT R0, R1, unm8Tounm16", {}, 48},
        {"FNCVT R0, R1, fp32unm8", {}, 48},
        {"FNCVT R0, R1, fp32Tofp16, dpos8", {}, 14},
        {"FPTFX.s R0, R1, FX8.8", {{"WIDTH6", 16}, {"FRC6", 8}}, 0},
        {"FPTFX R0, R1, FX8.8", {{"WIDTH6", 15}, {"FRC6", 8}}, 0},
        {"FPTFX R0, R1, FX88", {}, 95},
        {"SGX R0, R1, s16", {{"FMT", 1}}, 0},
        {"BFI R0, R1, R2, offset40", {}, 8},
        {"BFMSK_OWI R0, R1, OFFSET_3, WIDTH_4", {{"OFFSET5", 3}, {"WIDTH5", 4}}, 0},
        {"MOVIMM.ih R0, 1, 2", {{"H_IMM32", 2}}, 0},
        {"MOVIMM R0, 1, 2", {}, 14},
        {"REDUU R0, R1, VOID, R2, U1, ADD, uint32", {{"REDU_OP", 0}, {"CFMT", 4}, {"L_SRC1", 240}}, 0},
        {"REDUU R0, R1, R3, R2, U1, ADD, uint32", {{"REDU_OP", 0}}, 14},
        {"REDUU R0, R1, VOID, R2, U1, ADD, fp32", {}, 49},
        {"ILD R0, V[2][3]", {{"VERTEX", 2}, {"OFFSET", 3}}, 0},
        {"ILD_IVO R0, V[R2][R3]", {{"VERTEX", 2}, {"OFFSET", 3}}, 0},
        {"ILD R0, V2", {}, 52},
        {"ILD_SGV R0, CS, GroupID", {{"OFFSET", 0}}, 0},
        {"ILD_SGV R0, VS", {}, 54},
        {"ILD_SGV R0, HS, GroupID", {}, 54},
        {"EMIT.output63 HS_PC, R1", {{"EMIT_GRP", 1}, {"EMIT_OUTPUT", 63}, {"H_SRC0", 1}}, 0},
        {"JUMP.r 5", {{"H_IMM17", 5}}, 0},
        {"JUMP.fs 0", {{"H_IMM17", 0}}, 0},
        {"JUMP 5", {}, 6},
        {"JOIN 99999999999", {}, 8},
        // Operand list shape.
        {"FADD R0, R1,", {}, 118},
        {"FADD R0 R1 R2", {{"L_SRC1", 1}, {"L_SRC0", 2}}, 0},
        {"FADD R0, R1, R2, R3", {}, 0},
        {"FADD R0", {{"L_SRC1", 0}}, 0},
        {"+(P1)FADD R0, R1, R2", {}, 9},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.line);
        ParserFixture f;
        f.parseKernel(c.line);
        ASSERT_EQ(f.parser.words.size(), 1u);
        const std::string& errs = f.errorText();
        if (c.error) {
            EXPECT_NE(errs.find("err]:" + f.parser.errorText(c.error)), std::string::npos) << errs;
        } else {
            EXPECT_EQ(f.errors(), 0u) << errs;
        }
        for (auto& [name, value] : c.fields) EXPECT_EQ(ParserFixture::field(f.parser.words[0], name), value) << name;
    }
}

TEST(LineSyntax, TraceAndExtraOperands) {
    ParserFixture f;
    f.parseKernel("FADD.hp R0, R1, R2, R3\n");
    EXPECT_NE(f.trace().find("('hp' has been ignored.)"), std::string::npos);
    EXPECT_NE(f.trace().find("The extra parameters (R3) is left, please check!\n"), std::string::npos);
    EXPECT_NE(f.trace().find("Operand 0: L_DST  - L_DS = 0 L_DST = 0 "), std::string::npos);
}

TEST(LineSyntax, ImmediateValues) {
    ParserFixture f;
    f.parser.setSource("", 1);
    EXPECT_EQ(f.parser.get_imm_data("1.5f"), 0x3FC00000);
    EXPECT_EQ(f.parser.get_imm_data("-1.5f"), int64_t(0xBFC00000u));
    EXPECT_EQ(f.parser.get_imm_data("010"), 8);
    EXPECT_EQ(f.parser.get_imm_data("0x1F"), 31);
    EXPECT_EQ(f.parser.get_imm_data("-7"), -7);
    EXPECT_EQ(f.errors(), 0u);
    EXPECT_EQ(f.parser.get_imm_data(""), -1);
    EXPECT_EQ(f.errorText(), "[ Line 1 err]:Invalid Immediate Value\n");
    EXPECT_TRUE(CASMParser::check_imm_range(31, 5));
    EXPECT_TRUE(CASMParser::check_imm_range(-31, 5));
    EXPECT_FALSE(CASMParser::check_imm_range(32, 5));
    EXPECT_FALSE(CASMParser::check_imm_range(-32, 5));
    std::string s = "R1>>3";
    EXPECT_EQ(f.parser.get_shift_value(s), -3);
    EXPECT_EQ(s, "R1");
    s = "R1<<2>>1";
    EXPECT_EQ(f.parser.get_shift_value(s), 0);
    EXPECT_EQ(f.errors(), 2u);
    s = "R1 << 2, R3";
    f.parser.filter_invalid_around_shift(s);
    EXPECT_EQ(s, "R1<<2, R3");
}

TEST(LineSyntax, OpcodeTokens) {
    ParserFixture f;
    std::string op, rest;
    EXPECT_FALSE(f.parser.get_opcode_token("SAMPLE_LD_LZ.po.cmp", op, rest));
    EXPECT_EQ(op, "SAMPLE_LD_LZ");
    EXPECT_EQ(rest, "po.cmp");
    EXPECT_TRUE(f.parser.get_opcode_token("FCMP_GT.sat", op, rest));
    EXPECT_EQ(op, "FCMP");
    EXPECT_EQ(rest, "GT.sat");
    EXPECT_FALSE(f.parser.get_opcode_token("EMITCUT_IO", op, rest));
    EXPECT_EQ(op, "EMITCUT_IO");
    EXPECT_FALSE(f.parser.get_opcode_token("MOVIMM_Q.ih", op, rest));
    EXPECT_EQ(op, "MOVIMM");
    EXPECT_EQ(rest, "ih");
    EXPECT_EQ(f.parser.queuePatchPositions.size(), 1u);
}

TEST(LineSyntax, BranchLabelsBeforeAndAfter) {
    ParserFixture f;
    f.parseKernel("L0:\nNOP\nB R1, L0\nB R1, L1\nB R1, L2\nNOP\nL1:\nNOP\n");
    ASSERT_EQ(f.parser.words.size(), 6u);
    EXPECT_EQ(ParserFixture::field(f.parser.words[1], "BR_IMM"), 0x1FFFFu);  // -1
    EXPECT_EQ(ParserFixture::field(f.parser.words[2], "BR_IMM"), 3u);
    EXPECT_EQ(ParserFixture::field(f.parser.words[1], "H_MAJORCODE"), 248u);
    EXPECT_NE(f.errorText().find("Undefined Label"), std::string::npos);
    EXPECT_EQ(f.errors(), 1u);
}

TEST(LineSyntax, AFarLabelIsOutOfRangeNotWrapped) {
    ParserFixture f;
    f.parser.setSource("", 1);
    f.parser.instrCounter = 40000;
    f.parser.read_label("FAR:", 3);
    f.parseKernel("B R1, FAR\n");
    EXPECT_EQ(f.errorText(), "[ Line 1 err]:Immediate value out of range\n");
    EXPECT_EQ(ParserFixture::field(f.parser.words[0], "BR_IMM"), 0u);
}

TEST(LineSyntax, LoopCounterOperands) {
    ParserFixture f;
    f.parseKernel("LPCMP_GT P1, R2, LPC0, INCR5\nLPCMP_GT.s P1, R2, LPC0, INCR-32\nLPCMP_GT.s P1, R2, LPC0, INCR32\n");
    EXPECT_EQ(ParserFixture::field(f.parser.words[0], "LP_OP"), 1u);
    EXPECT_EQ(ParserFixture::field(f.parser.words[0], "CNTR_INC6"), 5u);
    EXPECT_EQ(ParserFixture::field(f.parser.words[1], "CNTR_INC6"), 32u);  // -32 in six bits
    EXPECT_EQ(f.errorText(), "[ Line 3 err]:Invalid Register define\n");
}

}  // namespace
