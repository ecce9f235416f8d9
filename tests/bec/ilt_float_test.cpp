// Float moves and arithmetic from token streams to IR: one golden list per
// IL opcode family, the streams read by the model 1-3 and 4/5 readers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "ir_text.h"
#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;
using namespace tokens;

using Words = std::vector<uint32_t>;

Words sm3(uint32_t version, Words body) {
    body.insert(body.begin(), version);
    body.push_back(kSm3End);
    return body;
}
Words sm4(uint32_t version, const Words& body) { return sm4Program(version, body); }
// Model 4/5 temporaries and immediates.
Words tD(uint32_t reg, uint32_t mask) { return {sm4TempDst(mask), reg}; }
Words tS(uint32_t reg, uint32_t swizzle = kSwizzleXyzw) { return {sm4TempSrc(swizzle), reg}; }
Words l4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return {sm4Imm4(), x, y, z, w}; }
// One model 4/5 instruction of internal opcode `op` with its operands.
Words op4(uint32_t op, std::initializer_list<Words> operands) {
    Words body;
    for (const Words& o : operands) body.insert(body.end(), o.begin(), o.end());
    body.insert(body.begin(), sm4Op(op - 128, uint32_t(body.size() + 1)));
    return body;
}
Words ret4() { return {sm4Op(190 - 128, 1)}; }
Words cat(std::initializer_list<Words> parts) {
    Words w;
    for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
}

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000, kFour = 0x40800000, kHalf = 0x3F000000;
const uint32_t kVs11 = vs(1, 1), kVs20 = vs(2, 0), kVs30 = vs(3, 0), kPs14 = ps(1, 4), kPs20 = ps(2, 0);
const uint32_t kVs40 = sm4Version(kSm4Vertex, 4, 0), kPs50 = sm4Version(kSm4Pixel, 5, 0);

struct Golden {
    const char* name;
    Words stream;
    std::vector<std::string> ir;
};

void expectGolden(const Golden& g) {
    SCOPED_TRACE(g.name);
    Translated t(g.stream);
    ASSERT_EQ(t.status, SCM_OK);
    EXPECT_EQ(irTexts(t.body(), t.ds.get()), g.ir);
    // The program closes with the end-of-program jump.
    const IrInstr* end = t.main().lastIr;
    EXPECT_EQ(end->opcode, EU_JUMP);
    EXPECT_EQ(end->flowKind, 21u);
    EXPECT_EQ(end->branchMark & 1, 1);
}

TEST(IltFloat, ModelOneToThreeArithmetic) {
    const Golden rows[] = {
        {"add", sm3(kVs11, {sm3Op(2), sm3Dst(0, 1, 1), sm3Src(0, 0), sm3Src(2, 2)}), {"FADD r1.x r0.x c8"}},
        {"sub is add of the negated source",
         sm3(kVs11, {sm3Op(3), sm3Dst(0, 1, 3), sm3Src(0, 0), sm3Src(2, 2)}),
         {"FADD r1.x r0.x -c8", "FADD r1.y r0.y -c9"}},
        {"mul into oPos",
         sm3(kVs11, {sm3Op(5), sm3Dst(4, 0), sm3Src(0, 1), sm3Src(0, 2)}),
         {"FMUL o0.x r1.x r2.x", "FMUL o0.y r1.y r2.y", "FMUL o0.z r1.z r2.z", "FMUL o0.w r1.w r2.w"}},
        {"mad",
         sm3(kVs11, {sm3Op(4), sm3Dst(0, 0, 1), sm3Src(0, 1), sm3Src(0, 2), sm3Src(0, 3)}),
         {"FMAD r0.x r1.x r2.x r3.x"}},
        {"min reads through the swizzle",
         sm3(kVs11, {sm3Op(10), sm3Dst(0, 0, 1), sm3Src(0, 1, 0x55), sm3Src(0, 2)}),
         {"FMIN r0.x r1.y r2.x"}},
        {"max", sm3(kVs11, {sm3Op(11), sm3Dst(0, 0, 8), sm3Src(0, 1), sm3Src(0, 2)}), {"FMAX r0.w r1.w r2.w"}},
        {"frc", sm3(kVs11, {sm3Op(19), sm3Dst(0, 0, 1), sm3Src(0, 1)}), {"FRC r0.x r1.x"}},
        {"rcp", sm3(kVs11, {sm3Op(6), sm3Dst(0, 0, 2), sm3Src(0, 1, 0x00)}), {"RCP r0.y r1.x"}},
        {"rsq of a negated source takes the absolute value first",
         sm3(kVs11, {sm3Op(7), sm3Dst(0, 0, 1), sm3Src(0, 1, 0x00, 1)}),
         {"FMAX t1.x r1.x -r1.x", "RSQ t0.x t1.x", "MOV r0.x t0.x"}},
        {"mov to a0 in vs_1_1 floors",
         sm3(kVs11, {sm3Op(1), sm3Dst(3, 0, 1), sm3Src(0, 0, 0x00)}),
         {"FPTFX r12136.x r0.x #0xc7c0"}},
        {"mov to a0 in vs_2_0 is a move",
         sm3(kVs20, {sm3Op(1, 2), sm3Dst(3, 0, 1), sm3Src(0, 0, 0x00)}),
         {"MOV r12136.x r0.x"}},
        {"mova rounds to nearest",
         sm3(kVs20, {sm3Op(46, 2), sm3Dst(3, 0, 1), sm3Src(0, 0, 0x00)}),
         {"FPTFX r12136.x r0.x #0x7c0"}},
        {"arl floors", sm3(kVs11, {sm3Op(101), sm3Dst(3, 0, 1), sm3Src(0, 1, 0x00)}), {"FPTFX r12136.x r1.x #0xc7c0"}},
        {"saturated mov uses FMOV",
         sm3(kPs20, {sm3Op(1, 2), sm3Dst(0, 0, 3, 1), sm3Src(0, 1)}),
         {"FMOV r0.x r1.x", "FMOV r0.y r1.y"}},
        {"plain mov uses MOV",
         sm3(kPs20, {sm3Op(1, 2), sm3Dst(0, 0, 3), sm3Src(0, 1)}),
         {"MOV r0.x r1.x", "MOV r0.y r1.y"}},
        {"abs",
         sm3(kVs20, {sm3Op(35, 2), sm3Dst(0, 0, 1), sm3Src(0, 1)}),
         {"FMAX t0.x r1.x -r1.x", "FMAX t0.y r1.y -r1.y", "FMAX t0.z r1.z -r1.z", "FMAX t0.w r1.w -r1.w",
          "FMOV r0.x t0.x"}},
        {"flr is the source minus its fraction",
         sm3(kVs11, {sm3Op(103), sm3Dst(0, 0, 1), sm3Src(0, 1)}),
         {"FRC t0.x r1.x", "FADD r0.x r1.x -t0.x"}},
        {"lrp",
         sm3(kPs20, {sm3Op(18, 4), sm3Dst(0, 0, 1), sm3Src(0, 1), sm3Src(0, 2), sm3Src(0, 3)}),
         {"FADD t0.x -r3.x r2.x", "FMAD r0.x t0.x r1.x r3.x"}},
        {"dst",
         sm3(kVs11, {sm3Op(17), sm3Dst(0, 0), sm3Src(0, 1), sm3Src(0, 2)}),
         {"MOVIMM r0.x #0x3f800000", "FMUL r0.y r1.y r2.y", "MOV r0.z r1.z", "MOV r0.w r2.w"}},
        {"dst with mask xw",
         sm3(kVs11, {sm3Op(17), sm3Dst(0, 0, 9), sm3Src(0, 1), sm3Src(0, 2)}),
         {"MOVIMM r0.x #0x3f800000", "MOV r0.w r2.w"}},
        {"swz reads c0 through the selectors",
         sm3(kVs11, {sm3Op(104), sm3Dst(0, 0), sm3Src(0, 1), 0x10u | 4u << 8 | 5u << 16 | 1u << 24}),
         {"FMAD r0.x r1.x c1 c0", "FMAD r0.y r1.x c0 c0", "FMAD r0.z r1.x c0 c2", "FMAD r0.w r1.y c2 c0"}},
        {"a defined constant read negated is an immediate",
         sm3(kVs11, {sm3Op(81), sm3Dst(2, 5), kOne, kTwo, kThree, kFour, sm3Op(1), sm3Dst(0, 0, 3),
                     sm3Src(2, 5, kSwizzleXyzw, 1)}),
         {"MOVIMM r0.x #0xbf800000", "MOVIMM r0.y #0xc0000000"}},
        {"predicated instruction tests the component of its channel",
         sm3(kVs30, {sm3Op(2, 4) | kPredicated, sm3Dst(0, 0, 5), sm3Src(19, 0), sm3Src(0, 1), sm3Src(0, 2)}),
         {"FADD r0.x r1.x r2.x ?p1536.x", "FADD r0.z r1.z r2.z ?p1536.z"}},
        {"relative constant in vs_2_0",
         sm3(kVs20, {sm3Op(2, 4), sm3Dst(0, 0, 1), sm3Src(2, 10) | kRelative, sm3Src(3, 0, 0x00), sm3Src(0, 1)}),
         {"IADDI t0.x r12136.x #0xa", "IADDI t0.y r12136.x #0xa", "IADDI t0.z r12136.x #0xa",
          "IADDI t0.w r12136.x #0xa", "FADD r0.x cr[t0.x] r1.x"}},
        {"a run-time index is not range-checked",
         sm3(kVs11, {sm3Op(2), sm3Dst(0, 0, 1), sm3Src(2, 300, 0x00) | kRelative, sm3Src(0, 1)}),
         {"IADDI t0.x r12136.x #0x12c", "FADD r0.x cr[t0.x] r1.x"}},
        {"shifted result: multiplied into the destination, then the implicit colour write",
         sm3(kPs14, {sm3Op(5), sm3Dst(0, 0, 1) | 1u << 24, sm3Src(0, 1), sm3Src(0, 2)}),
         {"FMUL t0.x r1.x r2.x", "FMUL r0.x t0.x #0x40000000", "MOV o0.x r0.x", "MOV o0.y r0.y", "MOV o0.z r0.z",
          "MOV o0.w r0.w"}},
        {"bias modifier reads -0.5 from the constant's w",
         sm3(kPs14, {sm3Op(1), sm3Dst(0, 0, 1), sm3Src(0, 1, kSwizzleXyzw, 2)}),
         {"MOVIMM t0.x #0x3f800000", "MOVIMM t0.w #0x3f000000", "FMAD t1.x t0.x r1.x -t0.w",
          "FMAD t1.y t0.x r1.y -t0.w", "FMAD t1.z t0.x r1.z -t0.w", "FMAD t1.w t0.x r1.w -t0.w", "MOV r0.x t1.x",
          "MOV o0.x r0.x", "MOV o0.y r0.y", "MOV o0.z r0.z", "MOV o0.w r0.w"}},
    };
    for (const Golden& g : rows) expectGolden(g);
}

TEST(IltFloat, ModelFourAndFiveArithmetic) {
    const uint32_t negate = 0x41;  // extended operand token: negate
    const Golden rows[] = {
        {"add", sm4(kVs40, cat({op4(128, {tD(0, 1), tS(1), tS(2)}), ret4()})), {"FADD r0.x r1.x r2.x"}},
        {"div takes the reciprocal of every component",
         sm4(kVs40, cat({op4(142, {tD(0, 1), tS(1, 0x00), tS(2, 0x55)}), ret4()})),
         {"RCP t0.x r2.y", "RCP t0.y r2.y", "RCP t0.z r2.y", "RCP t0.w r2.y", "FMUL r0.x r1.x t0.x"}},
        {"sqrt", sm4(kVs40, cat({op4(203, {tD(0, 1), tS(1)}), ret4()})), {"SQRT r0.x r1.x"}},
        {"rsq without absolute value",
         sm4(kVs40, cat({op4(196, {tD(0, 3), tS(1)}), ret4()})),
         {"RSQ r0.x r1.x", "RSQ r0.y r1.y"}},
        {"negated immediate: MOVIMM then the negating move",
         sm4(kVs40,
             cat({op4(182, {tD(0, 3), Words{sm4Imm4() | kExtended, negate, kOne, kTwo, kThree, kFour}}), ret4()})),
         {"MOVIMM r0.x #0x3f800000", "MOVIMM r0.y #0x40000000", "FMOV r0.x -r0.x", "FMOV r0.y -r0.y"}},
        {"mix with weight one is a move",
         sm4(kVs40, cat({op4(647, {tD(0, 1), tS(1), tS(2), l4(kOne, kOne, kOne, kOne)}), ret4()})),
         {"MOV r0.x r2.x"}},
        {"mix with weight one half",
         sm4(kVs40, cat({op4(647, {tD(0, 1), tS(1), tS(2), l4(kHalf, kHalf, kHalf, kHalf)}), ret4()})),
         {"FADD t0.x -r1.x r2.x", "FADD t0.y -r1.y r2.y", "FADD t0.z -r1.z r2.z", "FADD t0.w -r1.w r2.w",
          "FMUL t1.x t0.x #0x3f000000", "FMUL t1.y t0.y #0x3f000000", "FMUL t1.z t0.z #0x3f000000",
          "FMUL t1.w t0.w #0x3f000000", "FADD r0.x r1.x t1.x"}},
        {"mod",
         sm4(kVs40, cat({op4(646, {tD(0, 1), tS(1), tS(2)}), ret4()})),
         {"RCP t2.x r2.x", "RCP t2.y r2.y", "RCP t2.z r2.z", "RCP t2.w r2.w", "FMUL t0.x r1.x t2.x",
          "FMUL t0.y r1.y t2.y", "FMUL t0.z r1.z t2.z", "FMUL t0.w r1.w t2.w", "ROUND t1.x t0.x", "ROUND t1.y t0.y",
          "ROUND t1.z t0.z", "ROUND t1.w t0.w", "FMUL t0.x r2.x t1.x", "FMUL t0.y r2.y t1.y", "FMUL t0.z r2.z t1.z",
          "FMUL t0.w r2.w t1.w", "FADD r0.x r1.x -t0.x"}},
        {"clamp passes both sources",
         sm4(kVs40, cat({op4(668, {tD(0, 1), tS(1), tS(2)}), ret4()})),
         {"FCLAMP r0.x r1.x r2.x"}},
        {"fma", sm4(kVs40, cat({op4(708, {tD(0, 1), tS(1), tS(2), tS(3)}), ret4()})), {"FMA r0.x r1.x r2.x r3.x"}},
        {"ldexp per component",
         sm4(kVs40, cat({op4(711, {tD(0, 3), tS(1), tS(2)}), ret4()})),
         {"LDEXP r0.x r1.x r2.x", "LDEXP r0.y r1.y r2.y"}},
        {"frexp writes mantissa and exponent",
         sm4(kVs40, cat({op4(709, {tD(0, 1), tS(1), tS(2)}), ret4()})),
         {"FREXP t0.x r1.x", "MOV r0.x t0.x", "MOV r2.x t0.y"}},
    };
    for (const Golden& g : rows) expectGolden(g);
}

TEST(IltFloat, RoundingModesAndConversionFields) {
    const struct { uint32_t op, mode; } rows[] = {{192, 0}, {193, 3}, {194, 2}, {195, 1}};
    for (const auto& r : rows) {
        Translated t(sm4(kPs50, cat({op4(r.op, {tD(0, 3), tS(1)}), ret4()})));
        ASSERT_EQ(t.status, SCM_OK) << r.op;
        for (const IrInstr* i : t.body()) {
            EXPECT_EQ(i->opcode, EU_ROUND);
            EXPECT_EQ(i->subOp, r.mode) << r.op;
        }
    }
    Translated floor(sm3(kVs11, {sm3Op(1), sm3Dst(3, 0, 1), sm3Src(0, 0, 0x00)}));
    ASSERT_EQ(floor.ir().size(), 1u);
    const IrInstr* f = floor.ir()[0];
    EXPECT_EQ(f->subOp, 3u);
    EXPECT_EQ(f->counterOp, 31u << 16);
    EXPECT_TRUE(f->branchMark & 0x08) << "signed";
    // ARL floors into a signed address register: a negative index reaches
    // array elements below the base of a relative access.
    Translated arl(sm3(kVs11, {sm3Op(101), sm3Dst(3, 0, 1), sm3Src(0, 1, 0x00)}));
    ASSERT_EQ(arl.status, SCM_OK);
    ASSERT_EQ(arl.body().size(), 1u);
    const IrInstr* a = arl.body()[0];
    EXPECT_EQ(a->opcode, EU_FPTFX);
    EXPECT_EQ(a->subOp, 3u);
    EXPECT_TRUE(a->branchMark & 0x08) << "signed";
}

}  // namespace
