// The model 4/5 reader: programs in, IL records out.
#include <gtest/gtest.h>

#include "parse_fixture.h"
#include "token_streams.h"

namespace {

using namespace bectest;
using namespace tokens;

// One instruction: the opcode token (published opcode, its length computed)
// and the dwords after it.
std::vector<uint32_t> ins(uint32_t published, std::vector<uint32_t> rest, uint32_t control = 0) {
    std::vector<uint32_t> out{sm4Op(published, uint32_t(rest.size() + 1), control)};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Published opcodes.
constexpr uint32_t kCase = 6, kDefault = 10, kEndSwitch = 23, kMov = 54, kRet = 62, kSwitch = 76, kSample = 69,
                   kThreadGroup = 155, kCustomData = 53, kEmitStream = 117, kFunctionBody = 144, kInterface = 146;
const uint32_t kR0x = sm4Operand(2, 2, 0, 0, 1);  // r0.x as a source

std::vector<uint32_t> switchOn(uint32_t reg) { return ins(kSwitch, {kR0x, reg}); }
std::vector<uint32_t> caseOf(uint32_t v) { return ins(kCase, {sm4Imm1(), v}); }

TEST(Sm4Reader, ShortProgramIsOneReturn) {
    Parsed p({sm4Version(kSm4Vertex, 4, 0), 2});
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.opcodes(), std::vector<uint32_t>{190});
    EXPECT_EQ(p.ds->versionToken, 0xFFFE0400u);
}

TEST(Sm4Reader, CasesChainToTheirInnermostSwitch) {
    Parsed p(sm4Program(sm4Version(kSm4Pixel, 4, 0),
                        join({switchOn(0), caseOf(1), switchOn(1), caseOf(5), ins(kEndSwitch, {}), caseOf(2),
                              ins(kDefault, {}), ins(kEndSwitch, {}), ins(kRet, {})})));
    ASSERT_EQ(p.status, SCM_OK);
    const auto il = p.il();
    ASSERT_EQ(il.size(), 9u);
    EXPECT_EQ(il[0]->ilFirstCase, il[1]);
    EXPECT_EQ(il[1]->ilNextCase, il[5]);  // the case after the inner endswitch
    EXPECT_EQ(il[5]->ilNextCase, nullptr);
    EXPECT_EQ(il[2]->ilFirstCase, il[3]);
    EXPECT_EQ(il[6]->ilNextCase, nullptr);  // default is not chained
    EXPECT_EQ(il[1]->ilSrc[0].imm[2], 1u);
}

TEST(Sm4Reader, ThreadGroupSize) {
    Parsed p(sm4Program(sm4Version(kSm4Compute, 5, 0), join({ins(kThreadGroup, {8, 8, 1}), ins(kRet, {})})));
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.ds->groupSize[0], 8u);
    EXPECT_EQ(p.ds->groupSize[1], 8u);
    EXPECT_EQ(p.ds->groupSize[2], 1u);
    EXPECT_EQ(p.ds->versionToken, 0xFFFA0500u);
}

TEST(Sm4Reader, OperandsAndModifiers) {
    const uint32_t kNegate = 1u | 1u << 6;
    // mov_sat r1.xy, -l(2.0) (one component after its extended token); mov r2, l(1, 2, 3, 4)
    Parsed p(sm4Program(sm4Version(kSm4Pixel, 5, 0),
                        join({ins(kMov, {sm4TempDst(0x3), 1, sm4Imm1() | kExtended, kNegate, 0x40000000}, 1u << 2),
                              ins(kMov, {sm4TempDst(0xF), 2, sm4Imm4(), 1, 2, 3, 4}), ins(kRet, {})})));
    ASSERT_EQ(p.status, SCM_OK);
    const auto il = p.il();
    ASSERT_EQ(il.size(), 3u);
    const IlInstr& a = *il[0];
    EXPECT_EQ(a.ilOpcode, 182u);
    EXPECT_EQ(a.ilDst[0].writeMask, 0x3u);
    EXPECT_EQ(a.ilDst[0].reg, 1u);
    EXPECT_EQ(a.ilDst[0].resultMod, 1u);  // saturate
    EXPECT_EQ(a.ilSrc[0].type, 37u);
    EXPECT_EQ(a.ilSrc[0].srcMod, 1u);
    for (uint32_t v : a.ilSrc[0].imm) EXPECT_EQ(v, 0x40000000u);
    EXPECT_EQ(il[1]->ilSrc[0].imm[3], 4u);
    EXPECT_EQ(a.ilOperandMask, 1u | 1u << 3);
}

TEST(Sm4Reader, ImmediateConstantBufferCountsAndCommentsDoNot) {
    const auto icb = std::vector<uint32_t>{kCustomData | 3u << 11, 10, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto comment = std::vector<uint32_t>{kCustomData, 3, 0xDEAD};
    auto body = join({icb, ins(kRet, {})});
    auto stream = sm4Program(sm4Version(kSm4Pixel, 4, 0), body);
    Parsed plain(stream);
    ASSERT_EQ(plain.status, SCM_OK);
    EXPECT_EQ(plain.opcodes(), (std::vector<uint32_t>{181, 190}));
    EXPECT_EQ(plain.ds->program->icbEntries, 2u);
    EXPECT_EQ(plain.ds->program->icbData[7], 8u);
    // The same program with a comment block left out of the length token.
    std::vector<uint32_t> commented{stream[0], stream[1]};
    commented.insert(commented.end(), icb.begin(), icb.end());
    commented.insert(commented.end(), comment.begin(), comment.end());
    const auto ret = ins(kRet, {});
    commented.insert(commented.end(), ret.begin(), ret.end());
    Parsed withComment(commented);
    ASSERT_EQ(withComment.status, SCM_OK);
    EXPECT_EQ(withComment.opcodes(), plain.opcodes());
    EXPECT_EQ(walk(commented).size(), 3u);
}

TEST(Sm4Reader, StreamIndexFromTheImmediateConstantBuffer) {
    const auto icb = std::vector<uint32_t>{kCustomData | 3u << 11, 6, 0, 0, 7, 0};
    const uint32_t icbOperand = sm4Operand(2, 2, 2, 9, 1);  // icb[0].z
    Parsed p(sm4Program(sm4Version(kSm4Geometry, 5, 0), join({icb, ins(kEmitStream, {icbOperand, 0}), ins(kRet, {})})));
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.il()[1]->ilSrc[0].imm[0], 7u);
    Parsed outside(
        sm4Program(sm4Version(kSm4Geometry, 5, 0), join({icb, ins(kEmitStream, {icbOperand, 1}), ins(kRet, {})})));
    EXPECT_EQ(outside.status, SCM_E_INVALIDARG);
}

std::vector<uint32_t> nestedSwitches(uint32_t n) {
    std::vector<uint32_t> body;
    for (uint32_t k = 0; k < n; ++k) {
        const auto s = switchOn(0);
        body.insert(body.end(), s.begin(), s.end());
    }
    return body;
}

// sample_d whose address (source 0) is cb0[r0.x][1], a relative first
// index, and whose last gradient (source 4) is r1 or r[r0.x].
std::vector<uint32_t> sampleD(bool relativeGradient) {
    constexpr uint32_t kSampleD = 73;
    const uint32_t address = sm4Operand(2, 1, kSwizzleXyzw, 8, 2, 2, 0);
    std::vector<uint32_t> rest{
        sm4TempDst(0xF),           0, address,      kR0x, 0, 1, sm4Operand(2, 1, kSwizzleXyzw, 7, 1), 0,
        sm4Operand(0, 0, 0, 6, 1), 0, sm4TempSrc(), 1};
    if (relativeGradient) {
        rest.insert(rest.end(), {sm4TempSrc() | 2u << 22, kR0x, 0});
    } else {
        rest.insert(rest.end(), {sm4TempSrc(), 1});
    }
    return ins(kSampleD, rest);
}

TEST(Sm4Reader, RefusedStreams) {
    const uint32_t ps40 = sm4Version(kSm4Pixel, 4, 0);
    const uint32_t relative = sm4Operand(2, 2, 0, 0, 1, 2);  // r[r...].x: an index operand follows
    struct Row {
        std::vector<uint32_t> stream;
        const char* what;
    };
    const Row rows[] = {
        {{ps40, 3, sm4Op(kRet, 0)}, "instruction length 0"},
        {{ps40, 4, sm4Op(kMov, 5), 0}, "length token past the buffer"},
        {{ps40, 3, sm4Op(kMov, 3), 0, 0}, "instruction past the length token"},
        {{ps40, 9, sm4Op(kMov, 7), sm4TempDst(1), 0, sm4Imm1(), 0}, "instruction past the buffer"},
        {{ps40, 4, kCustomData | 3u << 11, 1}, "custom data shorter than 2"},
        {{ps40, 3, kCustomData, 9, 0}, "custom data past the end"},
        {{ps40, 3, kCustomData | 3u << 11}, "custom data without its length"},
        {{ps40, 3, sm4Op(588, 1)}, "opcode field 588 (no opcode)"},
        {{ps40, 3, sm4Op(300, 1)}, "opcode past the model 4/5 table"},
        {sm4Program(ps40, ins(kMov, {sm4TempDst(1) | 48u << 12, 0, sm4Imm1(), 0})), "operand type 48"},
        {sm4Program(ps40, ins(kMov, {sm4Operand(2, 0, 0xF, 2, 1, 2), relative, relative, kR0x, 0, 0})),
         "index operand of an index operand of the destination"},
        {sm4Program(ps40, ins(kMov, {sm4TempDst(1), 0, sm4TempSrc() | 2u << 22, relative, kR0x, 0})),
         "index operand of an index operand of a source"},
        {sm4Program(ps40, sampleD(true)), "register index of source 4 on the first-index room of source 0"},
        {sm4Program(ps40, ins(kMov, {sm4TempDst(1) | 1u << 22, 0, 0, sm4Imm1(), 0})), "64-bit immediate index"},
        {sm4Program(ps40, ins(kMov, {sm4TempDst(1), 0, sm4Operand(1, 0, 0, 5, 0), 0, 0})), "64-bit immediate operand"},
        {sm4Program(ps40, nestedSwitches(65)), "65 open switches"},
        {sm4Program(ps40, caseOf(1)), "case without a switch"},
        {sm4Program(ps40, ins(kEndSwitch, {})), "endswitch without a switch"},
        {sm4Program(sm4Version(kSm4Pixel, 5, 1),
                    ins(kSample, {sm4TempDst(0xF), 0, sm4TempSrc(), 0, sm4Operand(2, 1, 0xE4, 7, 1), 0,
                                  sm4Operand(0, 0, 0, 6, 1), 0})),
         "model 5.1 resource without a binding table"},
        {sm4Program(ps40, ins(kFunctionBody, {0x7FFFFFFF})), "function body id past what a program may name"},
        {sm4Program(sm4Version(kSm4Pixel, 5, 0), ins(kInterface, {0, 0x9000, 2u << 16 | 0})),
         "call-site base past 16 bits"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Parsed p(r.stream);
        EXPECT_EQ(p.status, SCM_E_INVALIDARG);
    }
    Parsed deepButFine(sm4Program(ps40, nestedSwitches(64)));
    EXPECT_EQ(deepButFine.status, SCM_OK);
    Parsed oneRelativeIndexEach(sm4Program(ps40, sampleD(false)));
    EXPECT_EQ(oneRelativeIndexEach.status, SCM_OK);
}

TEST(Sm4Reader, TheEstimateCoversWhatTheReaderMakes) {
    Parsed p(sm4Program(sm4Version(kSm4Pixel, 4, 0), nestedSwitches(64)));
    ASSERT_EQ(p.status, SCM_OK);
    EXPECT_EQ(p.ds->program->ilPool.nextChunk, nullptr);
    EXPECT_EQ(p.ds->ilCount, 64u);
}

}  // namespace
