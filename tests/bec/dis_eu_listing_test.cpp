// The EU listing: single records formed into lines (the guard, mnemonic and
// suffixes, operand columns), golden listings of real compiles, every line
// of every compiled word taken apart again, and the listing's allocation.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/dis_eu_listing.h"
#include "eu_listing_check.h"
#include "eu_words.h"
#include "gl_compile.h"

extern "C" void scmDebugEuCodeDump_v7q(ScmDataStruct*, const void*, uint32_t, void*, void*);

namespace {

using namespace bectest;

// An expected line: texts placed at columns, spaces in between.
struct Line {
    std::string s;
    Line& at(size_t column, const std::string& text) {
        if (s.size() < column) s.append(column - s.size(), ' ');
        s += text;
        return *this;
    }
};

std::string format(uint64_t w, int32_t dec = 1, uint32_t check = 0, uint32_t group = 0, uint32_t version = 0xFFFE0200,
                   const uint64_t* previous = nullptr) {
    char line[DIS_LINE_BYTES];
    disFormatInstruction(nullptr, &w, dec, check, line, group, version, previous);
    return line;
}

constexpr uint64_t kMarkPair = 1ull << 62;
constexpr uint64_t kMarkCombined = 2ull << 62;
constexpr uint64_t kMarkExtension = 3ull << 62;
constexpr uint32_t kPixel = 0xFFFF0200;

TEST(DisEuListing, SingleRecordsFormTheirLines) {
    const uint64_t partner = rec(EU_MOV).set(0, 8, 7).set(12, 8, 9).w;
    struct Row {
        const char* what;
        std::string got;
        std::string want;
    };
    const Row rows[] = {
        {"extension word", format(kMarkExtension | 0x1234), std::string(13, ' ') + "LOW64BITS"},
        {"P0 without negate: no guard", format(rec(EU_NOP).w), Line().at(13, "NOP.dec1").s},
        {"P0 negated", format(rec(EU_NOP).set(60, 1, 1).w), Line().at(3, "(!P0)").at(13, "NOP.dec1").s},
        {"guard P3", format(rec(EU_NOP).set(56, 4, 3).w, -1), Line().at(3, "(P3)").at(13, "NOP").s},
        {"no record has the key", format(opWord(0x63000000) | kMarkPair | 0x00ABCDEF, 1, 1),
         Line().at(13, "Error.dec1.Chk #").s},
        {"compare suffix", format(rec(EU_FCMP).set(28, 3, 1).set(40, 8, 1).set(0, 8, 2).set(12, 8, 3).w),
         Line().at(13, "FCMP_GT.dec1").at(38, "R1,").at(52, "R2,").at(66, "R3").s},
        {"LPCMP prints no comparison", format(rec(EU_LPCMP).set(28, 3, 5).set(40, 8, 1).set(0, 8, 2).set(12, 8, 3).w),
         Line().at(13, "LPCMP_NONE.dec1").at(38, "R1,").at(52, "R2,").at(66, "R3").s},
        {"repeat, saturate, condition code",
         format(rec(EU_FADD).set(50, 2, 1).set(54, 1, 1).set(52, 1, 1).set(40, 8, 4).set(0, 8, 8).set(12, 8, 12).w, 0),
         Line().at(13, "FADD.2_sat_svcc.dec0").at(38, "R4,").at(52, "R8,").at(66, "R12").s},
        {"destination 208 is a register", format(rec(EU_MOV).set(40, 8, 208).w),
         Line().at(13, "MOV.dec1").at(38, "R208,").at(52, "R0").s},
        {"destination 209 is predicate 1", format(rec(EU_MOV).set(40, 8, 209).w),
         Line().at(13, "MOV.dec1").at(38, "P1,").at(52, "R0").s},
        {"half 228 is the link register", format(rec(EU_MOV).set(40, 8, 228).set(48, 1, 1).w),
         Line().at(13, "MOV.dec1").at(38, "LINK0/BFR,").at(52, "R0").s},
        {"relative destination", format(rec(EU_MOV).set(40, 8, 5).set(49, 1, 1).w),
         Line().at(13, "MOV.dec1").at(38, "R-I5,").at(52, "R0").s},
        {"left shift of source A", format(rec(EU_IADD).set(26, 6, 3).set(0, 8, 1).set(12, 8, 2).w),
         Line().at(13, "IADD.dec1").at(38, "R0,").at(52, "R1<<3,").at(66, "R2").s},
        {"right shift by one", format(rec(EU_IADD).set(26, 6, 0x3F).set(0, 8, 1).set(12, 8, 2).w),
         Line().at(13, "IADD.dec1").at(38, "R0,").at(52, "R1>>1,").at(66, "R2").s},
        {"absolute value around the shift",
         format(rec(EU_IADD).set(26, 6, 3).set(8, 1, 1).set(0, 8, 1).set(12, 8, 2).w),
         Line().at(13, "IADD.dec1").at(38, "R0,").at(52, "|R1<<3|,").at(66, "R2").s},
        {"no-repeat mark after the shift",
         format(rec(EU_IADD).set(26, 6, 3).set(8, 1, 1).set(50, 2, 1).set(0, 8, 1).set(12, 8, 2).w),
         Line().at(13, "IADD.2.dec1").at(38, "R0,").at(52, "R1<<3_noRep,").at(66, "R2").s},
        {"negative signed immediate",
         format(rec(EU_IADDI).set(13, 13, 0x1005).set(53, 1, 1).set(40, 8, 3).set(0, 8, 4).w),
         Line().at(13, "IADDI.dec1_Sign").at(38, "R3,").at(52, "R4,").at(66, "-0x00000FFB").s},
        {"unsigned immediate", format(rec(EU_IADDI).set(13, 13, 0x1005).set(40, 8, 3).set(0, 8, 4).w),
         Line().at(13, "IADDI.dec1").at(38, "R3,").at(52, "R4,").at(66, "0x00000005").s},
        {"backward branch", format(rec(EU_B).set(13, 16, 0xFFFE).w, 1, 0, 10),
         Line().at(13, "B.dec1").at(38, "R0").at(52, "Loc=8").s},
        {"branch with delay slots", format(rec(EU_B).set(13, 16, 5).set(40, 5, 3).w, 1, 0, 10),
         Line().at(13, "B.dec1").at(38, "R0").at(52, "Loc=15 DelaySlot=3").s},
        {"constant-buffer index with bit 61",
         format(rec(EU_FMOV).set(0, 8, 5).set(10, 2, 2).set(61, 1, 1).set(40, 8, 1).w),
         Line().at(13, "FMOV.dec1").at(38, "R1,").at(52, "CB[517]").s},
        {"pixel channel mask", format(rec(EU_LDU).set(52, 2, 3).set(15, 6, 2).w, 1, 0, 0, kPixel),
         Line().at(13, "LDU.dec1.rgba").at(38, "R0,").at(52, "R0,").at(66, "U2").s},
        {"vertex channel mask", format(rec(EU_LDU).set(52, 2, 3).set(15, 6, 2).w),
         Line().at(13, "LDU.dec1.xyzw").at(38, "R0,").at(52, "R0,").at(66, "U2").s},
        {"private read without an immediate", format(rec(EU_PM_RD).set(40, 8, 2).set(0, 8, 6).w),
         Line().at(13, "PM_RD.dec1.x").at(38, "R2,").at(52, "R6").s},
        {"private read with an immediate",
         format(rec(EU_PM_RD).set(30, 1, 1).set(15, 4, 1).set(0, 12, 0x23).set(40, 8, 2).w),
         Line().at(13, "PM_RD.dec1.x").at(38, "R2,").at(66, "Imm: 0x00001023").s},
        {"a 25-character mnemonic meets the destination", format(rec(EU_ILD_IO).set(40, 8, 9).w, 1, 1),
         Line()
             .at(13, "ILD_IO.dec1.Chk.inValid.x")
             .at(38, "R9,")
             .at(52, "V[R0],")
             .at(66, "Vtx = 0, Grp = 0, Ecnt = 0")
             .s},
        {"compare-exchange reduction",
         format(rec(EU_REDUU).set(25, 4, 9).set(40, 8, 1).set(0, 8, 2).set(15, 6, 5).w, 1, 0, 0, 0xFFFE0200, &partner),
         Line().at(13, "REDUU.dec1_cmp_exch.x").at(38, "R1,").at(52, "R2,").at(66, "R7,").at(80, "R9U5").s},
        {"reduction data without a DEC",
         format(rec(EU_REDUU).set(25, 4, 0).set(40, 8, 1).set(0, 8, 2).w, -1, 0, 0, 0xFFFE0200, &partner),
         Line().at(13, "REDUU_add.x").at(38, "R1,").at(52, "R2,").at(80, "U0").s},
        {"pair marks", format(rec(EU_FMOV).w | kMarkPair), Line().at(13, "FMOV.dec1 #").at(38, "R0,").at(52, "R0").s},
        {"combined mark", format(rec(EU_FMOV).w | kMarkCombined),
         Line().at(13, "FMOV.dec1 +").at(38, "R0,").at(52, "R0").s},
        {"check waits", format(rec(EU_CHECK).set(13, 1, 1).set(14, 1, 1).set(18, 1, 1).set(17, 1, 1).w),
         Line().at(13, "CHECK.dec1.Smp.Sfu.SmpSrc.bld").s},
        {"emit", format(rec(EU_EMIT).set(49, 1, 1).set(54, 1, 1).set(0, 8, 12).set(40, 6, 3).set(52, 2, 2).w),
         Line().at(13, "EMIT.dec1.Valid.VE").at(38, "R12,").at(52, "Grp = 0,      O3.z").s},
        {"sample", format(rec(EU_SAMP).set(23, 2, 3).set(54, 1, 1).set(40, 8, 4).set(12, 4, 1).set(16, 7, 2).w),
         Line().at(13, "SAMP.dec1.End.xyzw").at(38, "R4,").at(52, "R0,").at(66, "0x00082000").s},
        {"move immediate", format(rec(EU_MOVIMM).set(0, 32, 0x3F800000).set(40, 8, 6).w),
         Line().at(13, "MOVIMM.dec1").at(38, "R6,").at(52, "0x3F800000").s},
        {"fused multiply-add with a negated first source",
         format(rec(EU_FMAD).set(33, 1, 1).set(0, 8, 1).set(12, 8, 2).set(20, 8, 3).set(30, 2, 2).set(40, 8, 4).w),
         Line().at(13, "FMAD.dec1").at(38, "R4,").at(52, "-R1,").at(66, "R2,").at(80, "CB[3]").s},
        {"predicate source negated", format(rec(EU_MOV).set(0, 8, 210).set(12, 1, 1).w),
         Line().at(13, "MOV.dec1").at(38, "R0,").at(52, "!P2").s},
        {"predefined constant", format(rec(EU_MOV).set(0, 8, 211).set(10, 2, 1).w),
         Line().at(13, "MOV.dec1").at(38, "R0,").at(52, "PDC[1.0]").s},
        {"special registers", format(rec(EU_FADD).set(0, 8, 245).set(12, 8, 246).set(40, 8, 240).w),
         Line().at(13, "FADD.dec1").at(38, "VOID,").at(52, "SFWDD,").at(66, "IFWD").s},
        {"transcendental saturate is bit 53",
         format(rec(EU_RCP).set(53, 1, 1).set(54, 1, 1).set(40, 8, 5).set(0, 8, 5).w),
         Line().at(13, "RCP_sat.dec1.End").at(38, "R5,").at(52, "R5").s},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST(DisEuListing, MnemonicsAndOperandFormatters) {
    char line[DIS_LINE_BYTES] = "";
    EXPECT_EQ(disFormatMnemonic(EU_FMAD | 0x8000, 0, 0, 0, 0, line, 0, 0), 0u);
    EXPECT_STREQ(line, "FMAD");
    line[0] = '\0';
    EXPECT_EQ(disFormatMnemonic(0xFC0, 0, 0, 0, 0, line, 1, 0), uint32_t(disFindIsaRecord(EU_JUMP)));
    EXPECT_STREQ(line, "JUMPR");
    line[0] = '\0';
    EXPECT_EQ(disFormatMnemonic(0x630, 3, 1, 1, 2, line, 0, 1), EU_ISA_KINDS);
    EXPECT_STREQ(line, "Error");
    line[0] = '\0';
    disFormatMnemonic(EU_FADD >> 20, 0, 1, 1, 0, line, 0, 0);
    EXPECT_STREQ(line, "FADD_sat_idx");

    struct Operand {
        uint32_t select, reg, half;
        const char* text;
    };
    for (const Operand& o :
         {Operand{0, 3, 1, "HR3"}, Operand{0, 226, 1, "SR1"}, Operand{0, 228, 0, "LINK"}, Operand{0, 243, 1, "HSFWD1"},
          Operand{0, 247, 0, ""}, Operand{1, 4, 1, "R[HR4]"}, Operand{1, 208, 1, "HPDC[0]"}, Operand{1, 241, 0, "ACC"},
          Operand{1, 230, 0, ""}, Operand{2, 600, 1, "HCB[600]"}, Operand{3, 12, 1, "CB[R12]"},
          Operand{3, 255, 0, "CB[LPC1]"}, Operand{3, 220, 0, "CB[?]"}}) {
        line[0] = '\0';
        disFormatEuOperand(0, EU_FADD, 0, o.select, o.reg, 0xFFFFFFFF, 0, line, 0, 0, 0, o.half);
        EXPECT_STREQ(line, o.text) << o.select << " " << o.reg;
    }
    line[0] = '\0';
    disFormatEuOperand(0, EU_BFE, 0, 2, 17, 0xFFFFFFFF, 0, line, 1, 0, 0, 1);
    EXPECT_STREQ(line, "imm_17,");

    struct Special {
        uint32_t cls, reg, half;
        const char* text;
    };
    for (const Special& s :
         {Special{0, 224, 1, "LPC0,"}, Special{0, 225, 0, "SR0,"}, Special{0, 229, 1, "LINK1/BFR,"},
          Special{0, 236, 1, "SR6,"}, Special{0, 245, 1, "HSFWDD,"}, Special{1, 223, 0, "CRF[ILPC1],"},
          Special{1, 17, 1, "HR-I17,"}, Special{0, 243, 0, "R243,"}}) {
        line[0] = '\0';
        disFormatSpecialOperand(s.cls, 0, s.reg, nullptr, 0, line, 0, 0, s.half);
        EXPECT_STREQ(line, s.text) << s.cls << " " << s.reg;
    }
    // Class mode, for the IR dump.
    const uint16_t second = 7;
    struct Mode {
        uint32_t cls, kind, width, hasSecond, half;
        const char* text;
    };
    for (const Mode& m :
         {Mode{0, 0, 1, 0, 0, "R12_x2,"}, Mode{20, 34, 0, 0, 1, "R_ILPC12.pp,"}, Mode{5, 0, 0, 0, 0, "IFWD,"},
          Mode{9, 0, 3, 1, 0, "VOID12(7)_x8,"}, Mode{40, 0, 0, 0, 0, "??,"}}) {
        line[0] = '\0';
        disFormatSpecialOperand(m.cls, m.kind, 12, &second, m.width, line, 1, m.hasSecond, m.half);
        EXPECT_STREQ(line, m.text) << m.cls;
    }
    std::strcpy(line, "0123456789");
    disPadColumn(line, 4);
    EXPECT_STREQ(line, "0123456789");
}

// The listing of ps20_arithmetic as the encoder leaves it (see the code
// words of EuEndToEnd.GoldenCodeWords), checked against them field by field.
TEST(DisEuListing, GoldenListingOfAPixelShader) {
    GlCompile c(streamWords("ps20_arithmetic"), false);
    ASSERT_EQ(c.result, 1u);
    ListingSink sink;
    disListEuCode(c.attach(), c.info.code, c.codeWords(), &sink.out);
    const std::vector<std::string> want = {
        Line().at(13, "MOV.dec0").at(38, "R3,").at(52, "CB[0]").s,
        Line().at(13, "MOV.dec0").at(38, "R2,").at(52, "CB[1]").s,
        Line().at(13, "MOV.dec0").at(38, "R1,").at(52, "CB[2]").s,
        Line().at(13, "MOV.dec0").at(38, "R0,").at(52, "CB[3]").s,
        Line().at(13, "FMUL_sat.dec0").at(38, "R7,").at(52, "R3,").at(66, "PDC[0.25]").s,
        Line().at(13, "FMUL_sat.dec0").at(38, "R6,").at(52, "R2,").at(66, "PDC[0.5]").s,
        Line().at(13, "FMUL_sat.dec0").at(38, "R5,").at(52, "R1,").at(66, "PDC[1.0]").s,
        Line().at(13, "FMUL_sat.dec0").at(38, "R4,").at(52, "R0,").at(66, "PDC[2.0]").s,
        Line().at(13, "MOV.dec0").at(38, "R0,").at(52, "CB[8]").s,
        Line().at(13, "FADD.dec0").at(38, "R1,").at(52, "-R0,").at(66, "CB[4]").s,
        Line().at(13, "MOV.dec0").at(38, "R0,").at(52, "CB[9]").s,
        Line().at(13, "FADD.dec0").at(38, "R0,").at(52, "-R0,").at(66, "CB[5]").s,
        Line().at(13, "MOV.dec0").at(38, "R2,").at(52, "CB[10]").s,
        Line().at(13, "FADD.dec0").at(38, "R3,").at(52, "-R2,").at(66, "CB[6]").s,
        Line().at(13, "MOV.dec0").at(38, "R2,").at(52, "CB[11]").s,
        Line().at(13, "FADD.dec0").at(38, "R2,").at(52, "-R2,").at(66, "CB[7]").s,
        Line().at(13, "FMAD.dec0").at(38, "R1,").at(52, "R1,").at(66, "R7,").at(80, "CB[8]").s,
        Line().at(13, "FMAD.dec0").at(38, "R0,").at(52, "R0,").at(66, "R6,").at(80, "CB[9]").s,
        Line().at(13, "RCP.dec0.End").at(38, "R1,").at(52, "R1").s,
        Line().at(13, "CHECK.dec0.Sfu").s,
        Line().at(13, "FMAX_NONE.dec0").at(38, "R0,").at(52, "R0,").at(66, "-R0").s,
        Line().at(13, "RSQ.dec0.End").at(38, "R0,").at(52, "R0").s,
        Line().at(13, "CHECK.dec0.Sfu").s,
        Line().at(13, "FMAD.dec0").at(38, "R2,").at(52, "PDC[0.25],").at(66, "R1,").at(80, "R7").s,
        Line().at(13, "FMAD.dec0").at(38, "R1,").at(52, "PDC[0.5],").at(66, "R1,").at(80, "R6").s,
        Line().at(13, "FMAD.dec0").at(38, "R3,").at(52, "PDC[1.0],").at(66, "R0,").at(80, "R5").s,
        Line().at(13, "FMAD.dec0 +").at(38, "R4,").at(52, "PDC[2.0],").at(66, "R0,").at(80, "R4").s,
        Line().at(13, "MOVC.dec0").at(38, "R0,").at(52, "R2").s,
        Line().at(13, "MOV.dec0").at(38, "R2,").at(52, "R3").s,
        Line().at(13, "MOV.dec0").at(38, "R3,").at(52, "R4").s,
        Line().at(3, "(P7)").at(13, "EMITALPHA.dec0.Valid").at(38, "R3,").at(52, "Grp = 0,      O0.x").s,
        Line().at(3, "(P7)").at(13, "EMITCLR.4.dec0.Valid.RE.rt0").at(38, "R0,").at(52, "Grp = 0,      O0.x").s,
        Line().at(13, "JUMP.dec0").at(38, "0x00000000").s,
    };
    EXPECT_EQ(sink.lines, want);
}

// The listing of the vs30_loop compile with the GL driver's defaults (see
// EuEndToEnd.GoldenCodeWordsWithWaitsAndDelays): the NOP words of the loop's
// two targets, the branches' "Loc=" naming them, DEC per word.
TEST(DisEuListing, GoldenListingOfALoop) {
    GlCompile c(streamWords("vs30_loop"), true, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    ListingSink sink;
    disListEuCode(c.attach(), c.info.code, c.codeWords(), &sink.out);
    const auto mov = [](const char* dec, const char* d, const char* a) {
        return Line().at(13, std::string("MOV.") + dec).at(38, d).at(52, a).s;
    };
    const std::vector<std::string> want = {
        Line().at(13, "MOVIMM.dec1 +").at(38, "R6,").at(52, "0x00000004").s,
        Line().at(13, "MOVC.dec1").at(38, "R4,").at(52, "PDC[0]").s,
        mov("dec1", "R5,", "PDC[+1]"),
        mov("dec1", "R11,", "R6"),
        mov("dec1", "R10,", "R5"),
        mov("dec1", "R9,", "R4"),
        mov("dec1", "R8,", "PDC[0]"),
        Line().at(13, "NOP.2.dec1").s,  // word 6: the loop head's delay
        Line().at(13, "ICMP_GE.dec0").at(38, "R4,").at(52, "R8,").at(66, "R11").s,
        Line().at(13, "B.dec0").at(38, "R4").at(52, "Loc=24").s,  // word 8: out of the loop
        mov("dec1", "R4,", "R9"),
        mov("dec1", "R7,", "R9"),
        mov("dec1", "R6,", "R9"),
        mov("dec1", "R5,", "R9"),
        Line().at(13, "IADD.dec1").at(38, "R4,").at(52, "R4<<2,").at(66, "PDC[0]").s,
        Line().at(13, "FADD.dec0").at(38, "R0,").at(52, "R0,").at(66, "CB[R4]").s,
        Line().at(13, "IADD.dec1").at(38, "R4,").at(52, "R7<<2,").at(66, "PDC[+1]").s,
        Line().at(13, "FADD.dec0").at(38, "R1,").at(52, "R1,").at(66, "CB[R4]").s,
        Line().at(13, "IADDI.dec1").at(38, "R4,").at(52, "R6<<2,").at(66, "0x00000002").s,
        Line().at(13, "FADD.dec0").at(38, "R2,").at(52, "R2,").at(66, "CB[R4]").s,
        Line().at(13, "IADDI.dec1").at(38, "R4,").at(52, "R5<<2,").at(66, "0x00000003").s,
        Line().at(13, "FADD.dec0").at(38, "R3,").at(52, "R3,").at(66, "CB[R4]").s,
        Line().at(13, "IADD.dec1_Sign").at(38, "R9,").at(52, "R9,").at(66, "R10").s,
        Line().at(13, "IADD.dec1_Sign").at(38, "R8,").at(52, "R8,").at(66, "PDC[+1]").s,
        Line().at(13, "B.dec1").at(38, "PDC[-1]").at(52, "Loc=6").s,  // word 23: back to the head's NOP
        Line().at(13, "NOP.2.dec1").s,                                // word 24: the exit's delay
        Line().at(3, "(P7)").at(13, "EMIT.4.dec0.Valid.VE").at(38, "R0,").at(52, "Grp = 0,      O0.x").s,
        Line().at(13, "JUMP.dec1").at(38, "0x00000000").s,
    };
    EXPECT_EQ(sink.lines, want);
}

// Every word the compiles of real streams make, with the encoder's waits and
// with the GL driver's defaults, lists as a line that gives back the word's
// mnemonic and the registers of its operands.
TEST(DisEuListing, EveryCompiledWordListsAsItsMnemonicAndOperands) {
    for (const PostPassSwitches post : {kEncoderCode, kGlDefaults}) {
        for (const char* name :
             {"ps14_def",        "ps20_arithmetic",   "ps40_arithmetic", "vs11_arithmetic", "vs11_relative",
              "vs20_arithmetic", "vs20_matrix_cross", "vs20_transform",  "vs30_predicated", "vs30_loop",
              "ps30_flow",       "vs40_arithmetic",   "vs40_transform",  "ps11_tex",        "ps14_texld",
              "ps20_texld",      "ps20_texture",      "ps40_sample",     "vs20_functions",  "ps30_functions",
              "ps40_functions",  "ps11_arithmetic",   "ps30_arithmetic", "vs30_arithmetic", "ps50_arithmetic",
              "vs50_transform"}) {
            SCOPED_TRACE(name);
            GlCompile c(streamWords(name), name[0] == 'v', post);
            ASSERT_EQ(c.result, 1u);
            expectListingMatchesCode(c.attach(), c.info.code, c.codeWords());
        }
    }
}

TEST(DisEuListing, ListingAllocationAndOddInput) {
    GlCompile c(streamWords("vs20_transform"), true);
    ASSERT_EQ(c.result, 1u);
    ScmDataStruct* ds = c.attach();
    {
        // The record array cannot be had: nothing is listed.
        ListingSink sink;
        resetAllocLog(1);
        disListEuCode(ds, c.info.code, c.codeWords(), &sink.out);
        EXPECT_TRUE(sink.lines.empty());
        resetAllocLog();
    }
    {
        // Unpacking fails after the array was taken: no line, nothing kept.
        ListingSink sink;
        const size_t before = outstanding();
        resetAllocLog(2);
        disListEuCode(ds, c.info.code, c.codeWords(), &sink.out);
        EXPECT_TRUE(sink.lines.empty());
        EXPECT_EQ(outstanding(), before);
        resetAllocLog();
    }
    {
        // Exactly count x 16 bytes are read; arbitrary words list without
        // complaint, one line per record.
        ListingSink sink;
        std::vector<uint64_t> junk = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull,
                                      0xFEDCBA9876543210ull};
        auto exact = std::make_unique<uint64_t[]>(junk.size());
        std::copy(junk.begin(), junk.end(), exact.get());
        disListEuCode(ds, exact.get(), 2, &sink.out);
        EXPECT_FALSE(sink.lines.empty());
        for (const std::string& l : sink.lines) EXPECT_LT(l.size(), DIS_LINE_BYTES);
    }
    {
        // The dump of the compiled code is its listing: one line per
        // instruction, a paired group giving a line to each.
        ListingSink sink, listed;
        ds->codeWordCount = c.codeWords();
        disDumpCompiledEuCode(ds, &sink.out);
        disListEuCode(ds, c.info.code, c.codeWords(), &listed.out);
        EXPECT_GE(sink.lines.size(), c.codeWords());
        EXPECT_EQ(sink.lines, listed.lines);
    }
    // The dump entries list without a sink.
    scmDebugEuCodeDump_v7q(ds, c.info.code, c.codeWords(), nullptr, nullptr);
    disFlushLine(ds, nullptr, nullptr);
    disEmptyHook(nullptr, 0);
}

// Two threads listing at once: each listing's lines reach its own caller's
// sink, never the other's.
TEST(DisEuListing, ListingsOnTwoThreadsKeepTheirLinesApart) {
    GlCompile a(streamWords("ps20_arithmetic"), false), b(streamWords("vs20_transform"), true);
    ASSERT_EQ(a.result, 1u);
    ASSERT_EQ(b.result, 1u);
    GlCompile* compiles[] = {&a, &b};
    // The counting callbacks keep one log for the process: the threads
    // allocate through the C library instead.
    const ScmAllocateFn allocate = [](uint64_t size, uint32_t, void** out) -> uint32_t {
        *out = std::malloc(size);
        return *out ? 0 : 3;
    };
    const ScmReleaseFn release = [](void* p) { std::free(p); };
    std::vector<std::string> alone[2];
    for (uint32_t k = 0; k < 2; ++k) {
        ScmDataStruct* ds = compiles[k]->attach();
        ds->context->allocate = allocate;
        ds->context->release = release;
        ListingSink sink;
        disListEuCode(ds, compiles[k]->info.code, compiles[k]->codeWords(), &sink.out);
        alone[k] = sink.lines;
    }
    ASSERT_NE(alone[0], alone[1]);
    ListingSink sinks[2];
    std::thread threads[2];
    for (uint32_t k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] {
            for (uint32_t round = 0; round < 50; ++round)
                disListEuCode(compiles[k]->ds.get(), compiles[k]->info.code, compiles[k]->codeWords(), &sinks[k].out);
        });
    for (std::thread& t : threads) t.join();
    for (uint32_t k = 0; k < 2; ++k) {
        std::vector<std::string> want;
        for (uint32_t round = 0; round < 50; ++round) want.insert(want.end(), alone[k].begin(), alone[k].end());
        EXPECT_EQ(sinks[k].lines, want) << k;
        compiles[k]->attach();  // the client's callbacks again, for the release
    }
}

}  // namespace
