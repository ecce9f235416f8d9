// Combining: each kind with an accepted and a refused pair, the packed words,
// and the reports of a malformed group.
#include <gtest/gtest.h>

#include "oclasm_fixture.h"

using namespace oclasm;
using oclasm_test::ParserFixture;

namespace {

struct CombineCase {
    const char* code;
    uint32_t error;       // 0: accepted
    const char* message;  // the refusal's trace text, when refused
};

TEST(InstrCombine, AcceptedAndRefusedPairs) {
    const CombineCase cases[] = {
        {"+FADD R0, R1, R2", 61, "Invalid instr-combine, '+' without valid pre-comb."},
        {"VOID\n+VOID", 60, "{VOID + VOID} should be forbidden."},
        {"FADD.m R0, R1, R2", 61, ".m is invalid for a comb without .sc"},
        {"FADD.sc R0, R1, R2", 62, "Invalid instr-combine, pre-comb.sc without 2nd comb."},
        {"FADD SFWDD, R1, R2", 24, "Invalid data_FWDed for instr without combine."},
        {"FADD.sc.m R0, R1, R2\n+FMUL R3, R4, R5", 63, "Invalid Bypassed-combine(.m), without 3rd-comb."},
        {"FADD R0, R1, R2\n+FMUL.sc R3, R4, R5", 58, ".sc/.m shouldn't be carried by 2nd-comb"},
        // Internal combine.
        {"FADD R0, R1, R2\n+FMUL R3, R4, R5", 0, nullptr},
        {"RCP R0, R1\n+RSQ R3, R4", 60, "ONLY EUDP/BRANCH instr could form internal-combine."},
        {"FADD R0, R1, R2\n+FMUL.DEC1 R3, R4, R5", 57, "For internal-combine, DEC should be carried by pre-comb."},
        {"FADD R0, R1, R2\n+FMUL R3, IFWD, R5", 0, nullptr},
        {"DADD R0, R2, R4\n+FMUL R3, IFWD, R5", 60, "2DST,Double instr couldn't form internal-combine with fwd."},
        // Static combine.
        {"MOVIMM.sc SFWDD, 5\n+FADD R2, SFWDD, R3", 0, nullptr},
        {"MOVIMM.sc SFWDD, 5\n+FADD R2, R1, R3", 59, "For {Pre-ALU + ADD-ALU}, src1 of 2nd-comb could ONLY be SFWDD."},
        {"FADD.sc R0, R1, R2\n+IMAC R3, R4, R5", 60, "ACC-instr couldn't be 2nd-comb of static-combine."},
        {"DMUL.sc R0, R2, R4\n+FADD R3, R4, R5", 60, "DMUL/DFMA couldn't do static-combine."},
        {"DMUL.sc R0, R2, R4\n+CHECK", 0, nullptr},
        {"FADD.sc SFWDD, R1, R2\n+FPTFX R3, SFWDD", 0, nullptr},
        {"FADD.sc R0, R1, R2\n+FPTFX R3, SFWDD", 59,
         "For {Normal-ALU(.m) + FMT}, ONLY SFWDD could be used as data-FWDed."},
        {"FADD.sc.rp1 SFWDD, R1, R2\n+FPTFX R3, SFWDD", 57,
         "For normal static-combine, first 2 combs should have equal RPT."},
        // Post combine.
        {"FADD.sc SFWDD, R1, R2\n+RCP R3, SFWDD", 0, nullptr},
        {"FADD.sc SFWDD, R1, R2\n+RCP.rp1 R3, SFWDD", 57,
         "For post-combine with bypassed-mov, first two combs should have same RPT."},
        {"IADDC.sc SFWDD, R1, R2\n+RCP.rp1 R3, SFWDD", 0, nullptr},
        {"FADD.sc R0, R1, R2\n+GM_FLUSH", 0, nullptr},
        {"MOV.sc R0, R1\n+GM_FLUSH", 60, "Unsupported post-combine."},
        {"FADD.sc R0, P1, R2\n+GM_FLUSH", 57, "For post-combine, PRF or CCR is unsupported for pre-comb's src."},
        // Three words, and the bypassed MOVC checks.
        {"FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOVC R4, R5", 0, nullptr},
        {"FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOV R4, R5", 60,
         "Invalid Bypassed-combine(.m), 3rd-comb should be MOVC."},
        {"FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOVC P4, R5", 57,
         "For static-combine with bypassed-mov, trd-comb'dst MUST be CRF."},
        // Constant-buffer banks.
        {"FADD R0, CB[256], R1\n+FMUL R3, CB[10], R4", 57, "2 different CB range can't form combine!"},
        {"FADD R0, CB[256], R1\n+FMUL R3, CB[300], R4", 0, nullptr},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.code);
        ParserFixture f;
        f.parseKernel(c.code);
        if (c.error == 0) {
            EXPECT_EQ(f.errors(), 0u) << f.errorText() << f.trace();
            continue;
        }
        EXPECT_NE(f.errorText().find("err]:" + f.parser.errorText(c.error)), std::string::npos) << f.errorText();
        EXPECT_NE(f.trace().find(c.message), std::string::npos) << f.trace();
    }
}

TEST(InstrCombine, InternalCombinePacksTheSecondIntoTheHighHalf) {
    ParserFixture f;
    f.parseKernel("FADD R0, R1, R2\n+FMUL R3, R4, R5\n");
    ASSERT_EQ(f.parser.words.size(), 2u);
    // FMUL (3) R3, R4, R5: low half 0x0000030300004005 moves to bits 64-118.
    EXPECT_EQ(f.parser.words[0].low, 0x0000000200001002u);
    EXPECT_EQ(f.parser.words[0].high, 0x0000030300004005u);
    EXPECT_TRUE(f.parser.words[1].empty());
    EXPECT_EQ(f.parser.infos[1].comb_position, 1u);
}

TEST(InstrCombine, NoCombineMovesOrKeepsWords) {
    ParserFixture keep;
    keep.parseKernel("FADD R0, R1, R2\n+VOID\n");
    EXPECT_EQ(keep.errors(), 0u);
    EXPECT_EQ(keep.parser.words[0].low, 0x0000000200001002u);
    EXPECT_TRUE(keep.parser.words[1].empty());
    ParserFixture move;
    move.parseKernel("VOID\n+RCP R1, R2\n");
    EXPECT_EQ(move.errors(), 0u);
    EXPECT_EQ(move.parser.words[0].high, 0x000001F000000002u);
    EXPECT_TRUE(move.parser.words[1].empty());
}

TEST(InstrCombine, ThreeWordsLeaveOneWord) {
    ParserFixture f;
    f.parseKernel("FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOVC R4, R5\n");
    ASSERT_EQ(f.parser.words.size(), 3u);
    EXPECT_FALSE(f.parser.words[0].empty());
    EXPECT_TRUE(f.parser.words[1].empty());
    EXPECT_TRUE(f.parser.words[2].empty());
    EXPECT_EQ(f.parser.infos[1].comb_position, 1u);
    EXPECT_EQ(f.parser.infos[2].comb_position, 2u);
    // The MOVC destination R4 replaces the FADD destination field.
    EXPECT_EQ(ParserFixture::field(f.parser.words[0], "L_DST"), 4u);
}

TEST(InstrCombine, OneConstantBufferReaderLendsItsBank) {
    ParserFixture f;
    f.parseKernel("FADD R0, R1, R2\n+FMUL R3, CB[300], R4\n");
    EXPECT_EQ(f.errors(), 0u) << f.errorText();
    EXPECT_EQ(ParserFixture::field(f.parser.words[0], "CBH"), 1u);
}

TEST(InstrCombine, ABypassedGroupReportsThreeLinesAndGoesOn) {
    ParserFixture f;
    f.parseKernel("FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOV R4, R5\n+FADD R0, R1, R2\n");
    EXPECT_NE(f.trace().find("FADD.sc.m SFWDD, R1, R2\n+FPTFX R3, SFWDD\n+MOV R4, R5\n##Err_Log: Invalid Bypassed"),
              std::string::npos);
    // The "+" line after the group has no valid pre-comb.
    EXPECT_NE(f.errorText().find("[ Line 4 err]:Instr-combine flag mismatch"), std::string::npos) << f.errorText();
}

}  // namespace
