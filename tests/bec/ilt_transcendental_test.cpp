// Powers, lighting coefficients, the partial-precision and natural
// exponentials and logarithms, and sines and cosines: IL instructions built
// by hand through the walk's steps and the IR they leave written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/translate/ilt_handlers.h"
#include "bec_test_support.h"
#include "ir_text.h"
#include "translate_fixture.h"

using namespace bectest;

namespace {

constexpr uint32_t kVs11 = 0xFFFE0101, kVs20 = 0xFFFE0200, kVs30 = 0xFFFE0300, kPs20 = 0xFFFF0200, kPs30 = 0xFFFF0300,
                   kVs40 = 0xFFFE0400;
constexpr uint32_t kOtherClient = 0x10001;
constexpr uint64_t kFmacReduction = uint64_t(1) << 33;

struct Row {
    const char* name;
    uint32_t version, clientKind, opcode, mask;
    std::vector<IlSource> sources;
    std::vector<std::string> ir;
    IlDest dest = dst(ILT_TEMP, 0, 0xF);
    // Handlers the walk cannot reach for the row's model are called directly.
    IltHandlerFn direct = nullptr;
    uint64_t options = 0;
    IlDest second = dst(ILT_NULL, 0, 0);
};

IlInstr build(const Bench& b, const Row& r) {
    IlInstr i = b.il(r.opcode);
    i.ilOperandMask = 1;
    i.ilDst[0] = r.dest;
    i.ilDst[0].writeMask = r.mask;
    i.ilDst[1] = r.second;
    for (size_t s = 0; s < r.sources.size(); ++s) {
        i.ilSrc[s] = r.sources[s];
        i.ilOperandMask |= 8u << s;
    }
    return i;
}

void runRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.version, [&](ScmClientInfo& c) { c.clientKind = r.clientKind; });
        b.ds->optionFlags |= r.options;
        IlInstr i = build(b, r);
        ASSERT_EQ(r.direct ? r.direct(&b.ctx, &i, &b.cursor) : b.run(i), 1);
        EXPECT_EQ(irTexts(b.ir(), b.ds.get()), r.ir);
    }
}

const IlSource kTwos = imm(0x40000000, 0x40000000, 0x40000000, 0x40000000);

TEST(IltTranscendental, Powers) {
    runRows({
        {"a literal exponent of 2 is one multiply",
         kVs30,
         SCM_CLIENT_GL,
         32,
         0x1,
         {src(ILT_TEMP, 1, 0x00), kTwos},
         {"FMUL r0.x r1.x r1.x"}},
        {"model 2, GL client: the scalar form on |base|, no zero test",
         kVs20,
         SCM_CLIENT_GL,
         32,
         0x3,
         {src(ILT_TEMP, 1, 0x55), src(ILT_TEMP, 2, 0xAA)},
         {
             "FMAX t1.y r1.y -r1.y",  // |r1.y|
             "LOG t0.x t1.y",
             "FMUL t0.x t0.x r2.z",  // times the exponent
             "EXP t0.x t0.x",
             "MOV r0.x t0.x",  // the scalar into every written component
             "MOV r0.y t0.x",
         }},
        {"model 3, GL client: a base of 0 gives 0 whatever the exponent",
         kVs30,
         SCM_CLIENT_GL,
         32,
         0x1,
         {src(ILT_TEMP, 1, 0x55), src(ILT_TEMP, 2, 0xAA)},
         {
             "FCMP p1792.y r1.y #0x0",  // the base is not 0 (component y tests r1.y)
             "FMAX t1.y r1.y -r1.y", "LOG t0.x t1.y", "FMUL t0.x t0.x r2.z", "EXP t0.x t0.x", "MOV r0.x t0.x",
             "SEL r0.x r0.x #0x0 p1792.y",  // read through the base's selector
         }},
        {"model 3, another client: no zero test",
         kVs30,
         kOtherClient,
         32,
         0x1,
         {src(ILT_TEMP, 1, 0x55), src(ILT_TEMP, 2, 0xAA)},
         {"FMAX t1.y r1.y -r1.y", "LOG t0.x t1.y", "FMUL t0.x t0.x r2.z", "EXP t0.x t0.x", "MOV r0.x t0.x"}},
        {"model 4: per written component, each reading both sources through its own selectors",
         kVs40,
         SCM_CLIENT_GL,
         642,
         0x3,
         {src(ILT_TEMP, 1, 0x00), src(ILT_TEMP, 2, 0xE4)},
         {
             "FCMP p1792.x r1.x #0x0",
             "LOG t0.x r1.x",  // no absolute value from model 4
             "LOG t0.y r1.x",
             "FMUL t0.x t0.x r2.x",  // r1.x to the power r2.x and r2.y
             "FMUL t0.y t0.y r2.y",
             "EXP t0.x t0.x",
             "EXP t0.y t0.y",
             "MOV r0.x t0.x",
             "MOV r0.y t0.y",
             "SEL r0.x r0.x #0x0 p1792.x",
             "SEL r0.y r0.y #0x0 p1792.x",
         }},
    });
}

TEST(IltTranscendental, PartialPrecisionAndNaturalForms) {
    const IlSource r1 = src(ILT_TEMP, 1);
    runRows({
        {"expp in vs_1_1: 2^floor(w), w - floor(w), 2^w, 1",
         kVs11,
         kOtherClient,
         78,
         0xF,
         {r1},
         {
             "EXP r0.z r1.w",            // z = 2^w
             "ROUND t0.x r1.w",          // floor(w)
             "EXP r0.x t0.x",            // x = 2^floor(w)
             "FADD r0.y r1.w -t0.x",     // y = w - floor(w)
             "MOVIMM r0.w #0x3f800000",  // w = 1
         }},
        {"expp in vs_2_0 of another client: one EXP per component",
         kVs20,
         kOtherClient,
         78,
         0x3,
         {r1},
         {"EXP r0.x r1.x", "EXP r0.y r1.y"}},
        {"expp in ps_2_0 of the GL driver: the four components",
         kPs20,
         SCM_CLIENT_GL,
         78,
         0x5,
         {r1},
         {"EXP r0.z r1.w", "ROUND t0.x r1.w", "EXP r0.x t0.x"}},
        {"logp in vs_1_1: exponent, mantissa, log2|w|, 1",
         kVs11,
         kOtherClient,
         79,
         0xF,
         {r1},
         {
             "FMAX t2.w r1.w -r1.w",  // |w|
             "FMOV t0.x t2.w",
             "SHR t1.x t0.x #0x17",  // the biased exponent
             "ANDI t1.x t1.x #0xff",
             "IADDI t1.x t1.x #0xffffff81",  // - 127
             "FXTFP r0.x t1.x #0x7c0",       // x: as a float
             "AND r0.y t0.x #0x7fffff",      // y: the mantissa bits
             "OR r0.y r0.y #0x3f800000",     // with the exponent of 1.0: [1, 2)
             "FMAX t3.x t0.x -t0.x",
             "LOG r0.z t3.x",  // z = log2|w|
             "MOVIMM r0.w #0x3f800000",
         }},
        {"expe, model 4: times log2(e) on the components the source reads, then EXP",
         kVs40,
         SCM_CLIENT_GL,
         643,
         0x3,
         {src(ILT_TEMP, 1, 0x0E)},  // .zwxx
         {
             "FMUL t0.x r1.x #0x3fb8aa3b",
             "FMUL t0.z r1.z #0x3fb8aa3b",
             "FMUL t0.w r1.w #0x3fb8aa3b",
             "EXP r0.x t0.z",  // through the source's own selectors
             "EXP r0.y t0.w",
         }},
        {"expe, model 3: one scalar moved into the destination",
         kVs30,
         SCM_CLIENT_GL,
         643,
         0x3,
         {src(ILT_TEMP, 1, 0x55)},
         {"FMUL t0.x r1.y #0x3fb8aa3b", "EXP t0.x t0.x", "MOV r0.x t0.x", "MOV r0.y t0.x"},
         dst(ILT_TEMP, 0),
         iltTranslateExpe},
        {"loge, model 4: LOG, then times ln 2",
         kVs40,
         SCM_CLIENT_GL,
         644,
         0x3,
         {r1},
         {"LOG t0.x r1.x", "LOG t0.y r1.y", "FMUL r0.x t0.x #0x3f317218", "FMUL r0.y t0.y #0x3f317218"}},
        {"loge, model 3: of |x|",
         kVs30,
         SCM_CLIENT_GL,
         644,
         0x3,
         {src(ILT_TEMP, 1, 0x55)},
         {"FMAX t1.y r1.y -r1.y", "LOG t0.x t1.y", "FMUL t0.x t0.x #0x3f317218", "MOV r0.x t0.x", "MOV r0.y t0.x"},
         dst(ILT_TEMP, 0),
         iltTranslateLoge},
    });
}

TEST(IltTranscendental, LightingCoefficients) {
    runRows({
        {"a temporary source: its w is clamped in place and stays so",
         kVs30,
         kOtherClient,
         16,
         0xF,
         {src(ILT_TEMP, 1)},
         {
             "MOVIMM r0.x #0x3f800000",  // x = w = 1
             "MOVIMM r0.w #0x3f800000",
             "MOVIMM r0.y #0x0",  // y = z = 0 unless the ifs below pass
             "MOVIMM r0.z #0x0",
             "FMIN r1.w r1.w #0x42fffe01",  // 127.99610138
             "FMAX r1.w r1.w #0xc2fffe01",  // -127.99610138
             "FCMP t0.x r1.x #0x0",         // if src.x > 0
             "B t0.x #0x0",
             "MOV r0.y r1.x",
             "FCMP t1.x r1.y #0x0",  // if src.y > 0
             "B t1.x #0x0",
             "FMAX t3.y r1.y -r1.y",  // z = pow(src.y, clamped w)
             "LOG t2.x t3.y",
             "FMUL t2.x t2.x r1.w",
             "EXP t2.x t2.x",
             "MOV r0.z t2.x",
         }},
        {"the destination is the source: built in a temporary, moved at the end",
         kVs20,
         SCM_CLIENT_GL,
         16,
         0xF,
         {src(ILT_TEMP, 0)},
         {
             "MOVIMM t0.x #0x3f800000",
             "MOVIMM t0.w #0x3f800000",
             "MOVIMM t0.y #0x0",
             "MOVIMM t0.z #0x0",
             "FMIN r0.w r0.w #0x42fffe01",
             "FMAX r0.w r0.w #0xc2fffe01",
             "FCMP t1.x r0.x #0x0",
             "B t1.x #0x0",
             "MOV t0.y r0.x",
             "FCMP t2.x r0.y #0x0",
             "B t2.x #0x0",
             "FMAX t4.y r0.y -r0.y",
             "LOG t3.x t4.y",
             "FMUL t3.x t3.x r0.w",
             "EXP t3.x t3.x",
             "MOV t0.z t3.x",
             "MOV r0.x t0.x",  // the four components at the end
             "MOV r0.y t0.y",
             "MOV r0.z t0.z",
             "MOV r0.w t0.w",
         }},
        {"a constant source: the clamp goes through two temporaries; only y and z written",
         kVs20,
         SCM_CLIENT_GL,
         109,
         0x6,
         {src(ILT_CONST, 3, 0xE4, ILT_MOD_NEG)},
         {
             "MOVIMM r0.y #0x0",
             "MOVIMM r0.z #0x0",
             "FMIN t0.w c15 #0x42fffe01",  // c3.w as it is
             "FMAX t1.w t0.w #0xc2fffe01",
             "FCMP t2.x -c12 #0x0",  // -c3.x
             "B t2.x #0x0",
             "FMOV r0.y -c12",
             "FCMP t3.x -c13 #0x0",
             "B t3.x #0x0",
             "FMAX t5.y c13 -c13",
             "LOG t4.x t5.y",
             "FMUL t4.x t4.x -t1.w",  // the exponent takes the source's modifier once
             "EXP t4.x t4.x",
             "MOV r0.z t4.x",
         }},
    });
    // The ifs of the two forms: src > 0 and src >= 0 (each compare is the
    // inverse, skipping the body where it holds).
    for (const uint32_t opcode : {16u, 109u}) {
        SCOPED_TRACE(opcode);
        Bench b(kVs30);
        IlInstr i = build(b, Row{"", kVs30, SCM_CLIENT_GL, opcode, 0xF, {src(ILT_TEMP, 1)}, {}});
        ASSERT_EQ(b.run(i), 1);
        std::vector<uint32_t> codes;
        for (const IrInstr* x : b.ir())
            if (x->opcode == EU_FCMP) codes.push_back(x->subOp);
        // two ifs, then the zero test of the GL driver's model 3 pow
        EXPECT_EQ(codes, (std::vector<uint32_t>{opcode == 16 ? 6u : 4u, opcode == 16 ? 6u : 4u, 5u}));
        EXPECT_EQ(b.ds->program->ifDepth, 0u);  // both closed
    }
    // Two ifs must fit: refused one level deeper than a plain if.
    for (const uint32_t depth : {62u, 63u}) {
        Bench b(kVs30);
        b.ds->program->ifDepth = depth;
        IlInstr i = build(b, Row{"", kVs30, SCM_CLIENT_GL, 16, 0xF, {src(ILT_TEMP, 1)}, {}});
        EXPECT_EQ(b.run(i), depth == 62 ? 1 : 0) << depth;
    }
}

TEST(IltTranscendental, SinesAndCosines) {
    runRows({
        {"model 3 sincos writing y: the reduction and one SIN",
         kPs30,
         SCM_CLIENT_GL,
         37,
         0x2,
         {src(ILT_TEMP, 1, 0xAA)},
         {
             "MOV t0.x r1.z",  // both components read the source's x selector
             "MOV t0.y r1.z",
             "FMUL t1.x t0.x #0x3f22f983",  // times 2/pi
             "FMUL t1.y t0.y #0x3f22f983",
             "FMAD t1.x t0.y #0x32dc9c88 t1.x",  // plus its low part
             "FMAD t1.y t0.y #0x32dc9c88 t1.x",
             "SIN r0.y t1.x",
         }},
        {"model 2 sincos writing xy (series constants given): COS into x, SIN into y",
         kVs20,
         SCM_CLIENT_GL,
         37,
         0x3,
         {src(ILT_TEMP, 1, 0x00), src(ILT_CONST, 5), src(ILT_CONST, 6)},
         {"MOV t0.x r1.x", "MOV t0.y r1.x", "FMUL t1.x t0.x #0x3f22f983", "FMUL t1.y t0.y #0x3f22f983",
          "FMAD t1.x t0.y #0x32dc9c88 t1.x", "FMAD t1.y t0.y #0x32dc9c88 t1.x", "COS r0.x t1.x", "SIN r0.y t1.x"}},
        {"sin: each written component reduced apart",
         kVs20,
         SCM_CLIENT_GL,
         105,
         0x3,
         {src(ILT_TEMP, 1, 0x00)},
         {
             "MOV t2.x r1.x",
             "MOV t2.y r1.x",
             "FMUL t1.x t2.x #0x3f22f983",
             "FMAD t1.x t2.y #0x32dc9c88 t1.x",
             "MOV t0.x t1.x",  // component x of the reduced argument
             "MOV t4.x r1.x",
             "MOV t4.y r1.x",
             "FMUL t3.x t4.x #0x3f22f983",
             "FMAD t3.x t4.y #0x32dc9c88 t3.x",
             "MOV t0.y t3.x",
             "SIN r0.x t0.x",
             "SIN r0.y t0.y",
         }},
        {"cos under option bit 33: one two-step FMAC per component",
         kVs20,
         SCM_CLIENT_GL,
         106,
         0x1,
         {src(ILT_TEMP, 1, 0x55)},
         {"MOVIMM t2.x #0x3f22f983", "MOVIMM t2.y #0x32dc9c88", "FMAC t1.x r1.y t2.x", "MOV t0.x t1.x",
          "COS r0.x t0.x"},
         dst(ILT_TEMP, 0),
         nullptr,
         kFmacReduction},
        {"model 4 sincos with a null sine destination: only the cosine",
         kVs40,
         SCM_CLIENT_GL,
         205,
         0x0,
         {src(ILT_TEMP, 1)},
         {"MOV t0.x r1.x", "MOV t0.y r1.y", "MOV t0.z r1.z", "MOV t0.w r1.w",  // the source moved first
          "MOV t3.x t0.z", "MOV t3.y t0.z", "FMUL t2.x t3.x #0x3f22f983", "FMAD t2.x t3.y #0x32dc9c88 t2.x",
          "MOV t1.z t2.x", "COS r5.z t1.z"},
         dst(ILT_NULL, 0),
         nullptr,
         0,
         dst(ILT_TEMP, 5, 0x4)},
        {"model 4 sincos, both destinations, option bit 33: one reduction for both",
         kVs40,
         SCM_CLIENT_GL,
         205,
         0x1,
         {src(ILT_TEMP, 1, 0x55)},
         {"MOV t0.x r1.y", "MOV t0.y r1.y", "MOV t0.z r1.y", "MOV t0.w r1.y", "MOVIMM t3.x #0x3f22f983",
          "MOVIMM t3.y #0x32dc9c88", "FMAC t2.x t0.x t3.x", "MOV t1.x t2.x", "SIN r4.x t1.x", "COS r5.x t1.x"},
         dst(ILT_TEMP, 4),
         nullptr,
         kFmacReduction,
         dst(ILT_TEMP, 5, 0x1)},
    });
    {
        // The FMAC's two steps accumulate one component from a repeated scalar
        // and the two halves of the constant.
        Bench b(kVs20);
        b.ds->optionFlags |= kFmacReduction;
        IlInstr i = build(b, Row{"", kVs20, SCM_CLIENT_GL, 106, 0x1, {src(ILT_TEMP, 1)}, {}});
        ASSERT_EQ(b.run(i), 1);
        const IrInstr* fmac = b.ir()[2];
        ASSERT_EQ(fmac->opcode, EU_FMAC);
        EXPECT_EQ(fmac->repeat, 1u);
        EXPECT_EQ(fmac->dstFlags & 0x18, 0);
        EXPECT_EQ(fmac->src[0].elemFlags, IR_NO_REPEAT);
        EXPECT_EQ(irOperandCount(fmac->src[1]), 2u);
    }
    // Model 3 sincos takes a temporary destination, constant series
    // registers and a source other than the destination.
    struct Refused {
        const char* name;
        IlDest d;
        std::vector<IlSource> sources;
    };
    const Refused refused[] = {
        {"output destination", dst(ILT_RAST_OUT, 0, 0x3), {src(ILT_TEMP, 1)}},
        {"source is the destination", dst(ILT_TEMP, 1, 0x3), {src(ILT_TEMP, 1)}},
        {"series in a temporary", dst(ILT_TEMP, 0, 0x3), {src(ILT_TEMP, 1), src(ILT_TEMP, 2), src(ILT_CONST, 6)}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        Bench b(kVs20);
        Row row{"", kVs20, SCM_CLIENT_GL, 37, r.d.writeMask, r.sources, {}, r.d};
        EXPECT_EQ(b.run(build(b, row)), 0);
        EXPECT_TRUE(b.ir().empty());
    }
}

}  // namespace

namespace {

TEST(IltConversions, FloatsAndIntegers) {
    const IlSource r1 = src(ILT_TEMP, 1);
    IlSource negR1 = r1;
    negR1.srcMod = ILT_MOD_NEG;
    runRows({
        {"ftoi: signed, saturating",
         kVs40,
         SCM_CLIENT_GL,
         155,
         0x3,
         {r1},
         {"FPTFX r0.x r1.x #0x47c0", "FPTFX r0.y r1.y #0x47c0"}},
        {"ftou: unsigned, saturating", kVs40, SCM_CLIENT_GL, 156, 0x1, {r1}, {"FPTFX r0.x r1.x #0x47c0"}},
        {"itof", kVs40, SCM_CLIENT_GL, 171, 0x5, {r1}, {"FXTFP r0.x r1.x #0x7c0", "FXTFP r0.z r1.z #0x7c0"}},
        {"utof", kVs40, SCM_CLIENT_GL, 214, 0x3, {r1}, {"FXTFP r0.x r1.x #0x7c0", "FXTFP r0.y r1.y #0x7c0"}},
        {"utof of a negated integer: 0 + (-x) into a temporary first",
         kVs40,
         SCM_CLIENT_GL,
         214,
         0x1,
         {negR1},
         {"IADD t0.x #0x0 -r1.x",  // every component of the temporary
          "IADD t0.y #0x0 -r1.y",  //
          "IADD t0.z #0x0 -r1.z",  //
          "IADD t0.w #0x0 -r1.w",  //
          "FXTFP r0.x t0.x #0x7c0"}},
    });
    // The fields that tell the forms apart.
    struct Form {
        uint32_t opcode;
        bool isSigned, saturate;
        uint32_t mode;
    };
    for (const Form& f :
         {Form{155, true, true, 1}, Form{156, false, true, 1}, Form{171, true, false, 0}, Form{214, false, false, 0}}) {
        SCOPED_TRACE(f.opcode);
        Bench b(kVs40);
        IlInstr i = build(b, Row{"", kVs40, SCM_CLIENT_GL, f.opcode, 0x1, {r1}, {}});
        ASSERT_EQ(b.run(i), 1);
        const IrInstr* c = b.ir()[0];
        EXPECT_EQ((c->branchMark & IR_SIGNED) != 0, f.isSigned);
        EXPECT_EQ(c->dstResultMod & 1, f.saturate ? 1u : 0u);
        EXPECT_EQ(c->subOp, f.mode);
        EXPECT_EQ(c->counterOp, 31u);  // width 0, format 31
    }
}

}  // namespace
