// The model 1-3 reader: streams in, IL records out.
#include <gtest/gtest.h>

#include "parse_fixture.h"
#include "token_streams.h"

namespace {

using namespace bectest;
using namespace tokens;

constexpr uint32_t kTemp = 0, kInput = 1, kConst = 2, kAddrOrTexture = 3, kColorOut = 5, kOutput = 6, kSampler = 10,
                   kPredicate = 19;

TEST(Sm3Reader, Vs11RelativeConstantReadsThroughA0x) {
    // vs_1_1: mov r0, c[a0.x + 5]
    Parsed p({vs(1, 1), sm3Op(1), sm3Dst(kTemp, 0), sm3Src(kConst, 5) | kRelative, kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    ASSERT_EQ(p.opcodes(), std::vector<uint32_t>{1});
    const IlInstr& i = *p.il()[0];
    EXPECT_EQ(i.ilOperandMask, 1u | 1u << 3);
    EXPECT_EQ(i.ilSrc[0].type, kConst);
    EXPECT_EQ(i.ilSrc[0].reg, 5u);
    EXPECT_EQ(i.ilSrc[0].flags & 0x0A, 0x0A);
    // The implicit index: address register 0, component x.
    EXPECT_EQ(i.ilSrc[6].type, kAddrOrTexture);
    EXPECT_EQ(i.ilSrc[6].reg, 0u);
    for (uint32_t c : i.ilSrc[6].swizzle) EXPECT_EQ(c, 0u);
    EXPECT_EQ(i.ilVersion, 0xFFFE0101u);
}

TEST(Sm3Reader, Vs30RelativeDestinationTakesItsIndexToken) {
    // vs_3_0: mov o[a0.x + 1], r0 (three parameter tokens: destination, index, source)
    Parsed p({vs(3, 0), sm3Op(1, 3), sm3Dst(kOutput, 1) | kRelative, 0x80000000u | sm3Type(kAddrOrTexture),
              sm3Src(kTemp, 0), kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    const IlInstr& i = *p.il()[0];
    EXPECT_EQ(i.ilDst[0].relative, 1u);
    EXPECT_EQ(i.ilDst[0].reg, 1u);
    EXPECT_EQ(i.ilSrc[IL_DEST_INDEX_SLOT].type, kAddrOrTexture);
    EXPECT_EQ(i.ilOperandMask, 1u | 1u << 3);  // one source: the index token counts against the length
    EXPECT_EQ(i.ilSrc[0].type, kTemp);
}

TEST(Sm3Reader, TextureInstructionsOfPixel1x) {
    Parsed tex({ps(1, 1), sm3Op(66), sm3Dst(kAddrOrTexture, 0), kSm3End});  // ps_1_1 tex t0
    ASSERT_EQ(tex.status, SCM_OK);
    EXPECT_EQ(tex.il()[0]->ilOperandMask, 1u);                                                  // no sources
    Parsed texld({ps(1, 4), sm3Op(66), sm3Dst(kTemp, 0), sm3Src(kAddrOrTexture, 0), kSm3End});  // ps_1_4 texld r0, t0
    ASSERT_EQ(texld.status, SCM_OK);
    EXPECT_EQ(texld.il()[0]->ilOperandMask, 1u | 1u << 3);
    EXPECT_EQ(texld.il()[0]->ilSrc[0].type, kAddrOrTexture);
}

TEST(Sm3Reader, CoIssuedReadOfThePreviousDestinationGoesThroughATemporary) {
    // ps_1_1: mul r0.rgb, r1, r2 + add r1.a, r0, r1
    Parsed p({ps(1, 1), sm3Op(5), sm3Dst(kTemp, 0, 0x7), sm3Src(kTemp, 1), sm3Src(kTemp, 2), sm3Op(2) | kCoIssue,
              sm3Dst(kTemp, 1, 0x8), sm3Src(kTemp, 0), sm3Src(kTemp, 1), kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    ASSERT_EQ(p.opcodes(), (std::vector<uint32_t>{5, 2, 1}));
    const auto il = p.il();
    const uint32_t temp = il[0]->ilDst[0].reg;
    EXPECT_EQ(temp, 11099u);  // the first new temporary of a pixel program
    EXPECT_EQ(il[0]->ilDst[0].type, kTemp);
    EXPECT_EQ(il[1]->ilSrc[0].reg, 0u);  // the add still reads r0, the old value
    const IlInstr& mov = *il[2];
    EXPECT_EQ(mov.ilOperandMask, 9u);
    EXPECT_EQ(mov.ilDst[0].reg, 0u);
    EXPECT_EQ(mov.ilDst[0].writeMask, 0x7u);
    EXPECT_EQ(mov.ilSrc[0].reg, temp);
    EXPECT_EQ(mov.ilSrc[0].swizzle[3], 3u);
}

// Colour outputs keep their values: with vertex colour clamping off a
// colour outside [0, 1] reaches the fragments (the driver's clamp-output key
// saturates them when the clamp is on).
TEST(Sm3Reader, ColourOutputsKeepTheirValues) {
    Parsed p({vs(1, 1), sm3Op(1), sm3Dst(kColorOut, 0), sm3Src(kInput, 0), kSm3End});  // mov oD0, v0
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.il()[0]->ilDst[0].resultMod & 1, 0u);
}

TEST(Sm3Reader, CommentsAndPhasesAreSkipped) {
    // An empty comment, a comment holding an end token, a phase token, a nop.
    Parsed p({ps(1, 4), sm3Comment(0), sm3Comment(2), 0x12345678, kSm3End, 0x0000FFFD, sm3Op(0), kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.opcodes(), (std::vector<uint32_t>{0}));
}

TEST(Sm3Reader, PredicatesDeclarationsDefinitionsAndSwizzles) {
    // ps_3_0: dcl_2d s3; def c1, 1, 2, 3, 4; (!p0.y) mov r0, r1; swz r2, r3, (w, z, y, x); end
    const uint32_t kUsage2d = 0x80000000u | 2u << 27;
    Parsed p({ps(3, 0), sm3Op(31, 2), kUsage2d, sm3Dst(kSampler, 3), sm3Op(81, 5), sm3Dst(kConst, 1), 1, 2, 3, 4,
              sm3Op(1, 3) | kPredicated, sm3Dst(kTemp, 0), 0x80000000u | sm3Type(kPredicate) | 0x55u << 16 | 13u << 24,
              sm3Src(kTemp, 1), sm3Op(104, 3), sm3Dst(kTemp, 2), sm3Src(kTemp, 3), 0x00010203, kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    ASSERT_EQ(p.opcodes(), (std::vector<uint32_t>{31, 81, 1, 104}));
    const auto il = p.il();
    EXPECT_EQ(p.ds->program->samplerTypes[3], 2u);
    EXPECT_EQ(il[1]->ilSrc[0].imm[3], 4u);
    EXPECT_EQ(il[2]->ilPredFlags, 3u);  // predicated, negated
    EXPECT_EQ(il[2]->ilPredReg, 0x1800u);
    EXPECT_EQ(il[2]->ilPredSwizzle, 0x55u);
    EXPECT_EQ(il[2]->ilOperandMask, 1u | 1u << 3);  // the predicate token counts against the length
    EXPECT_EQ(il[3]->ilSrc[0].swizzle[0], 3u);
    EXPECT_EQ(il[3]->ilSrc[0].swizzle[3], 0u);
}

TEST(Sm3Reader, RefusedStreams) {
    struct Row {
        std::vector<uint32_t> stream;
        const char* what;
    };
    const Row rows[] = {
        {{vs(2, 0), sm3Op(1, 2), sm3Dst(kTemp, 0), sm3Src(kTemp, 1)}, "no end token"},
        {{ps(2, 0), sm3Comment(5), 1, 2}, "comment longer than the rest"},
        {{vs(2, 0), sm3Op(1, 15), sm3Dst(kTemp, 0), kSm3End}, "length field past the six source slots"},
        {{vs(2, 0), sm3Op(1, 0), sm3Dst(kTemp, 0), kSm3End}, "length below the destination"},
        {{vs(2, 0), sm3Op(118), kSm3End}, "opcode past the model 1-3 table"},
        {{vs(2, 0), sm3Op(50), kSm3End}, "a refused record"},
        {{ps(2, 0), sm3Op(31, 2), 0x80000000u, sm3Dst(kSampler, 20), kSm3End}, "sampler past the table"},
        {{vs(1, 1), sm3Op(1), 0x000F0000, sm3Src(kTemp, 0), kSm3End}, "destination without its parameter bit"},
        {{vs(1, 1), sm3Op(1), sm3Dst(kTemp, 0)}, "source past the end"},
        {{vs(3, 0), sm3Op(81, 5), sm3Dst(kConst, 0) | kRelative, 0, 0, 0, 0, kSm3End}, "relative def"},
        {{ps(2, 0), sm3Op(1, 3) | kPredicated, sm3Dst(kTemp, 0), sm3Src(kTemp, 0), kSm3End}, "predicate token missing"},
        {{vs(2, 0), sm3Op(1, 2), sm3Dst(kTemp, 0), sm3Src(kConst, 0) | kRelative, kSm3End}, "index token missing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Parsed p(r.stream);
        EXPECT_EQ(p.status, SCM_E_INVALIDARG);
    }
}

TEST(Sm3Reader, TheEstimateCoversWhatTheReaderMakes) {
    Parsed p({ps(1, 1), sm3Op(5), sm3Dst(kTemp, 0, 0x7), sm3Src(kTemp, 1), sm3Src(kTemp, 2), sm3Op(2) | kCoIssue,
              sm3Dst(kTemp, 1, 0x8), sm3Src(kTemp, 0), sm3Src(kTemp, 1), kSm3End});
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.ds->program->ilPool.nextChunk, nullptr);
    EXPECT_GE(p.ds->sizeCounters.ilRecords, 2u);
}

TEST(Sm3Reader, TheWalkerSplitsModel2Streams) {
    const std::vector<uint32_t> s{vs(2, 0), sm3Comment(1), 7, sm3Op(1, 2), sm3Dst(kTemp, 0), sm3Src(kTemp, 1), kSm3End};
    const auto w = walk(s);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].opcode, 1u);
    EXPECT_EQ(w[0].offset, 3u);
    EXPECT_EQ(w[0].length, 3u);
}

}  // namespace
