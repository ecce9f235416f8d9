// The dependency-delay pass on small kernels whose marks are worked out by hand
// from the delay model.
#include <gtest/gtest.h>

#include "oclasm_fixture.h"

using namespace oclasm;
using oclasm_test::ParserFixture;

namespace {

uint64_t dec(const ParserFixture& f, size_t i) { return ParserFixture::field(f.parser.words[i], "DEC"); }

TEST(DecPass, ReadAfterWriteOfACommonRegister) {
    ParserFixture f;
    // Write mode 4 and read mode 4: one cycle; the reader keeps DEC 0, the rest get 1.
    f.parseKernel("FADD R0, R1, R2\nFADD R3, R0, R4\n", true);
    EXPECT_EQ(f.errors(), 0u) << f.errorText();
    EXPECT_EQ(dec(f, 0), 1u);
    EXPECT_EQ(dec(f, 1), 0u);
    // One unrelated instruction of issue time 1 in between covers the cycle.
    ParserFixture g;
    g.parseKernel("FADD R0, R1, R2\nFADD R5, R6, R7\nFADD R3, R0, R4\n", true);
    EXPECT_EQ(dec(g, 2), 1u);
}

TEST(DecPass, ScalarRegistersNeedTwoCycles) {
    ParserFixture f;
    f.parseKernel("MOV SR1, R1\nFADD R0, SR1, R2\n", true);
    EXPECT_EQ(f.errorText(), "[ Line 2 err]:Need insert 'NOP' before the instruction.\n");
    EXPECT_NE(f.trace().find("##DEC_Err_Log: Please insert NOP for Instruction.\n"), std::string::npos);
    ParserFixture g;
    g.parseKernel("MOV SR1, R1\nNOP\nFADD R0, SR1, R2\n", true);
    EXPECT_EQ(g.errors(), 0u) << g.errorText();
    EXPECT_EQ(dec(g, 1), 1u);
    EXPECT_EQ(dec(g, 2), 0u);
}

TEST(DecPass, AnIllegalReadWriteModePairIsReported) {
    ParserFixture f;
    // A half-precision write (mode 6) read by a two-destination half-precision
    // indexed destination (mode 5).
    f.parseKernel("MOV HR1, HR2\nIMUL HR[HR1], R3, R4\n", true);
    EXPECT_NE(f.errorText().find("[ Line 2 err]:DEC value is invalid\n"), std::string::npos) << f.errorText();
    EXPECT_NE(f.trace().find("##DEC_Err_Log: illegal CRF read/write mode.\n"), std::string::npos);
}

TEST(DecPass, ExplicitDecAndAbsorbedWordsAreLeftAlone) {
    ParserFixture f;
    f.parseKernel("FADD.dec0 R0, R1, R2\nFADD R0, R1, R2\n+FMUL R3, R4, R5\n", true);
    EXPECT_EQ(dec(f, 0), 0u);
    EXPECT_EQ(dec(f, 1), 1u);
    EXPECT_TRUE(f.parser.words[2].empty());
}

TEST(DecPass, LoopCounterUpdateWaitsForItsReader) {
    ParserFixture f;
    // A loop-counter update right after the loop compare that wrote LPC0.
    f.parseKernel("L0:\nLPCMP_GT P1, R2, LPC0, INCR1\nB R1, L0, noupdate\nB R1, L0, lpcupdate\n", true);
    EXPECT_EQ(f.parser.words.size(), 3u);
    EXPECT_EQ(dec(f, 0), 1u);
}

TEST(DecPass, ThePassesNeverAddOrRemoveWords) {
    const char* kernel =
        "L0:\nFADD R0, R1, R2\nFADD R3, R0, R4\n+FMUL R5, R6, R7\nMOV SR1, R1\nNOP\nFADD R0, SR1, R2\n"
        "B R1, L0\nRCP R8, R9\n";
    ParserFixture on, off;
    on.parseKernel(kernel, true);
    off.parseKernel(kernel, false);
    ASSERT_EQ(on.parser.words.size(), 8u);
    ASSERT_EQ(off.parser.words.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        UINT128 a = on.parser.words[i], b = off.parser.words[i];
        SET_VALUE_V7Q(0, a, 61, 3);
        SET_VALUE_V7Q(0, b, 61, 3);
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(dec(off, i), 0u);
    }
}

TEST(DecPass, BranchesToAnotherKernelSplitNothing) {
    ParserFixture f;
    f.parser.setSource("", 1);
    f.parser.instrCounter = 500;
    f.parser.read_label("ELSEWHERE:", 9);
    f.parseKernel("B R1, ELSEWHERE\nFADD R0, R1, R2\n", true);
    EXPECT_EQ(f.errors(), 0u) << f.errorText();
}

// The loop-counter case, worked by hand. "B ..., lpcupdate" writes the loop
// counter (loop operation 1) and has no operand record for it: it is looked
// at with requirement 2, consumer mode 0 (4 sub-issues, step 6), no
// repetitions, and a producer that compares with a loop operation hazards
// at distance 0.
//   Directly after LPCMP (issue time 1, but the walk ends at the hazard):
//     result = 2 - 6 * 0 = 2; producer LPCMP at distance 0: wait 2 - 0 = 2,
//     so a NOP has to go in.
//   With a B without update in between:
//     result = 2; the B writes nothing: result -= its issue time 1 -> 1 (its
//     DEC is already 1, so nothing more); LPCMP: wait 1 - 0 = 1, and the
//     word keeps its DEC 0. The B in between reads R1, which nothing before
//     it writes in the CRF: no wait, DEC 1; LPCMP reads nothing written
//     before it: DEC 1.
TEST(DecPass, LoopCounterWriterByHand) {
    ParserFixture f;
    f.parseKernel("L0:\nLPCMP_GT P1, R2, LPC0, INCR1\nB R1, L0, lpcupdate\n", true);
    EXPECT_EQ(f.errorText(), "[ Line 3 err]:Need insert 'NOP' before the instruction.\n");
    ParserFixture g;
    g.parseKernel("L0:\nLPCMP_GT P1, R2, LPC0, INCR1\nB R1, L0, noupdate\nB R1, L0, lpcupdate\n", true);
    EXPECT_EQ(g.errors(), 0u) << g.errorText();
    EXPECT_EQ(dec(g, 0), 1u);
    EXPECT_EQ(dec(g, 1), 1u);
    EXPECT_EQ(dec(g, 2), 0u);
}

// A double-precision read after a double-precision write, worked by hand
// (SIMD 32). A double result fills two registers, so DADD's record is a
// two-destination double: it writes mode 2, covers [o, o + 1] = [0, 1], and
// issues in 2 cycles. DADD reads its R0 operand in mode 2: the CRF table
// asks for 2 cycles, nothing lies between (elapsed 0 < 2), requirement 2.
// The final wait: mode 2 has 2 sub-issues, step 1; sub-issue 0, repetition
// 0: result = 2. The reader's register g = 0 lies in [0, 1]: distance
// (1 - 0) / 2 = 0. Gap: producer and consumer both 2 sub-issues, so
// k = 2 - 0 - 1 = 1; n = 1 (a two-destination double is not doubled);
// gap = 1 * (0 + 1 * 1) = 1; wait = 2 - 1 = 1: the reader keeps DEC 0.
// An FADD reading R0 instead reads mode 4: the table gives 3 against write
// mode 2, so the requirement is 3. Mode 4 has 1 sub-issue; distance 0;
// producer 2 against consumer 1 sub-issues: q = 2, k = 2 - 2 * 1 = 0;
// gap = 1 * (0 + 1 * 0) = 0; wait 3: a NOP is asked for.
TEST(DecPass, DoubleResultsByHand) {
    ParserFixture f;
    f.parseKernel("DADD R0, R2, R4\nDADD R6, R0, R8\n", true);
    EXPECT_EQ(f.errors(), 0u) << f.errorText();
    EXPECT_EQ(dec(f, 0), 1u);
    EXPECT_EQ(dec(f, 1), 0u);
    ParserFixture g;
    g.parseKernel("DADD R0, R2, R4\nFADD R6, R0, R8\n", true);
    EXPECT_EQ(g.errorText(), "[ Line 2 err]:Need insert 'NOP' before the instruction.\n");
}

// The second instruction of a static combination led by an accumulator ALU,
// worked by hand. FADD writes R4 (instruction 0); the next word holds
// FMAC.sc (instruction 1) and MOVC (instruction 2, position 1 of word 1).
// MOVC reads R4 in mode 4 against FADD's write mode 4: the table asks for 1
// cycle, nothing lies between (elapsed 0), requirement 1. The final wait:
// mode 4 has 1 sub-issue, step 1. The second instruction starts after the
// accumulator's repetitions, so its elapsed time counts FMAC's repeat
// count:
//   FMAC without a repeat: result = 1 - 1 * (0 + 0) = 1; FADD at distance
//     0, gap 1 * (0 + 1 * (1 - 0 - 1)) = 0; wait 1: word 1 keeps DEC 0.
//   FMAC.rp1: result = 1 - 1 * (0 + 1) = 0: no wait, DEC 1.
TEST(DecPass, AccumulatorLedCombinationByHand) {
    const struct {
        const char* kernel;
        uint64_t dec;
    } cases[] = {
        {"FADD R4, R5, R6\nFMAC.sc R0, R1, R2\n+MOVC R3, R4\n", 0},
        {"FADD R4, R5, R6\nFMAC.sc.rp1 R0, R1, R2\n+MOVC R3, R4\n", 1},
    };
    for (const auto& c : cases) {
        ParserFixture f;
        f.parseKernel(c.kernel, true);
        EXPECT_EQ(f.errors(), 0u) << f.errorText();
        ASSERT_EQ(f.parser.words.size(), 3u);
        EXPECT_TRUE(f.parser.words[2].empty());  // MOVC went into word 1
        EXPECT_EQ(dec(f, 0), 1u);
        EXPECT_EQ(dec(f, 1), c.dec) << c.kernel;
    }
}

}  // namespace
