// Texture reads: sample requests built by hand through the walk's steps and
// the real model 1-3 streams, the sampler instruction with its parameter
// block and control fields written out, and the requests that are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_sample.h"
#include "bec_test_support.h"
#include "ir_text.h"
#include "gl_compile.h"
#include "token_streams.h"
#include "translate_fixture.h"

using namespace bectest;

namespace {

constexpr uint32_t kPs20 = 0xFFFF0200, kPs40 = 0xFFFF0400;
constexpr uint32_t kSample = 197, kSampleCLz = 199, kSampleL = 200, kSampleCL = 657, kTexC = 113, kTex = 66;
constexpr uint32_t kLdMs = 174, kResinfo = 189, kBufinfo = 249, kSampleInfo = 239, kSamplePos = 238;
constexpr uint32_t kSampleCD = 659, kSampleD = 201, kLod = 236, kGather4 = 237, kGather4Po = 255, kGather4SpoC = 707,
                   kTexldd = 93;

std::vector<std::string> texts(const Bench& b) { return irTexts(b.ir(), b.ds.get()); }

// sample dst, coords, t<slot>, s0 of a model 4 pixel program.
IlInstr sampleOf(const Bench& b, uint32_t opcode, IlDest d, IlSource coords, uint32_t slot = 0) {
    IlInstr i = b.il(opcode);
    i.ilOperandMask = 0x39;
    i.ilDst[0] = d;
    i.ilSrc[0] = coords;
    i.ilSrc[1] = src(3, slot);
    i.ilSrc[2] = src(ILT_SAMPLER, 0);
    return i;
}

const IrInstr* firstSampler(const Bench& b) {
    for (const IrInstr* i : b.ir())
        if (euIsSampleOpcode(i->opcode)) return i;
    return nullptr;
}

TEST(IltSample, ParameterBlocksAndResultMoves) {
    struct Row {
        const char* name;
        uint32_t dim;
        IlInstr (*make)(const Bench&);
        std::vector<std::string> ir;
        uint32_t repeat, params;
    };
    const Row rows[] = {
        {"xy of a 2D texture at r1.xyzw: in place, no temporary",
         ILT_DIM_2D,
         [](const Bench& b) { return sampleOf(b, kSample, dst(ILT_TEMP, 0, 0x3), src(ILT_TEMP, 1)); },
         {"SAMP r0.x r1.x void void"},
         1,
         2},
        {"xz: a gap in the mask, the result moved",
         ILT_DIM_2D,
         [](const Bench& b) { return sampleOf(b, kSample, dst(ILT_TEMP, 0, 0x5), src(ILT_TEMP, 1)); },
         {"SAMP t0.x r1.x void void", "MOV r0.x t0.x", "MOV r0.z t0.z"},
         3,
         2},
        {"sample_l at r1.zw: a block, the LOD in fixed point after the coordinates",
         ILT_DIM_2D,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSampleL, dst(ILT_TEMP, 0), src(ILT_TEMP, 1, 0xEE));
             i.ilOperandMask |= 0x40;
             i.ilSrc[3] = src(ILT_TEMP, 2, 0x00);
             return i;
         },
         {"MOV t0.x r1.z", "MOV t0.y r1.w", "FPTFX t0.z r2.x #0x348", "SAMP_L r0.x t0.x void void"},
         3,
         3},
        {"a 2D array with an immediate offset: the layer made an integer, two offsets after it",
         ILT_DIM_2D_ARRAY,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSample, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilDst[0].texelOffset = 0xF1;  // u = 1, v = -1
             return i;
         },
         {"MOV t0.x r1.x", "MOV t0.y r1.y", "MOV t0.z r1.z", "MOV t0.w r1.w", "FPTFX t0.z t0.z #0x7c0", "MOV t1.x t0.x",
          "MOV t1.y t0.y", "MOV t1.z t0.z", "MOVIMM t1.w #0x1", "MOVIMM t2.x #0xffffffff", "SAMP r0.x t1.x t2.x void"},
         3,
         5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(kPs40);
        b.ds->resources[0].dimension = r.dim;
        ASSERT_EQ(b.run(r.make(b)), 1);
        EXPECT_EQ(texts(b), r.ir);
        const IrInstr* s = firstSampler(b);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->repeat, r.repeat);
        EXPECT_EQ((s->sampleFlags >> 4) + 1, r.params);
        EXPECT_EQ(s->pred[0].enabled, 0u);  // pixel shaders: no lane guard
    }
}

TEST(IltSample, SecondSampleOfTheSameCoordinatesReusesTheBlock) {
    Bench b(kPs40);
    b.ds->resources[0].dimension = ILT_DIM_2D;
    b.ds->resources[1].dimension = ILT_DIM_2D;
    // Through an input, so both need a block.
    const IlSource v0 = src(ILT_INPUT, 0, 0x04);
    b.ds->inputSlots.slots[0][0].flags = 0x08;
    ASSERT_EQ(b.run(sampleOf(b, kSample, dst(ILT_TEMP, 0, 0x3), v0, 0)), 1);
    ASSERT_EQ(b.run(sampleOf(b, kSample, dst(ILT_TEMP, 1, 0x3), v0, 1)), 1);
    std::vector<const IrInstr*> samples;
    for (const IrInstr* i : b.ir())
        if (euIsSampleOpcode(i->opcode)) samples.push_back(i);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]->src[0].reg, samples[1]->src[0].reg);
    // The coordinates are moved in again before the second.
    EXPECT_EQ(samples[1]->prev->opcode, EU_MOV);
    EXPECT_EQ(samples[1]->prev->dstReg, samples[1]->src[0].reg + 1);
}

TEST(IltSample, RequestsNotTakenAreRefused) {
    struct Row {
        const char* name;
        uint32_t version;
        IlInstr (*make)(const Bench&);
    };
    const Row rows[] = {
        {"a sample with the wrong resource type", kPs40,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSample, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilSrc[1].type = ILT_TEMP;
             return i;
         }},
        {"tex_c with control value 2 (no compare operation)", kPs20,
         [](const Bench& b) {
             IlInstr i = b.il(kTexC);
             i.ilOperandMask = 0x19;
             i.ilControl = 2;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_TEMP, 1);
             i.ilSrc[1] = src(ILT_SAMPLER, 0);
             return i;
         }},
        {"tex_c of pixel 1.1 (no reference operand)", 0xFFFF0101,
         [](const Bench& b) {
             IlInstr i = b.il(kTexC);
             i.ilOperandMask = 0x01;
             i.ilDst[0] = dst(ILT_ADDRESS, 0);
             return i;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(r.version);
            b.ds->resources[0].dimension = ILT_DIM_2D;
            EXPECT_EQ(b.run(r.make(b)), 0);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// Slots chosen at run time, rectangle textures, float offsets of compares
// without a LOD, and the vertex compare fix-ups.
TEST(IltSample, RunTimeSlotsRectanglesOffsetsAndVertexCompares) {
    struct Row {
        const char* name;
        uint32_t version, clientKind, optionBits;
        IlInstr (*make)(const Bench&);
        std::vector<std::string> ir;
        void (*check)(const Bench&, const IrInstr* sampler);
    };
    const Row rows[] = {
        {"a resource read as t[r5.x + 4] (GL): the slot computed, both indices as parameters",
         kPs40,
         SCM_CLIENT_GL,
         0,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSample, dst(ILT_TEMP, 0), src(ILT_TEMP, 1), 4);
             i.ilSrc[1].flags = 0x08;
             i.ilSrc[7] = src(ILT_TEMP, 5, 0x00);
             i.ilResourceDim = ILT_DIM_2D;
             return i;
         },
         {
             "IADDI t0.x r5.x #0x4",  // the slot: r5.x + 4
             "MOV t1.x r1.x",         // the block: coordinates,
             "MOV t1.y r1.y",
             "MOV t1.z t0.x",  // the resource index,
             "MOV t1.w t0.x",  // the sampler index (the GL client's sampler goes with its texture)
             "SAMP r0.x t1.x void void",
         },
         [](const Bench& b, const IrInstr* s) {
             EXPECT_EQ((s->imm >> 4) & 0xFF, 0u);  // no fixed resource slot
             EXPECT_EQ((s->imm >> 12) & 0x3F, 0u);
             EXPECT_EQ((s->imm >> 18) & 3, 1u);    // resource indexed
             EXPECT_EQ((s->imm >> 20) & 0xF, 3u);  // four parameters
             EXPECT_EQ(s->sampExt & 0xF, 3u);      // the dimension given with the instruction
             EXPECT_EQ(b.ds->resourcesIndexed, 1u);
             EXPECT_EQ(b.ds->resourceMask[3], 0xFFFFFFFFu);  // any slot may be read
             EXPECT_EQ(b.ds->resourceCount, 127u);
         }},
        {"a sampler read as s[r6.x] of another client: the resource's own slot as an immediate",
         kPs40,
         0x10001,
         0,
         [](const Bench& b) {
             b.ds->resources[2].dimension = ILT_DIM_2D;
             IlInstr i = sampleOf(b, kSample, dst(ILT_TEMP, 0), src(ILT_TEMP, 1), 2);
             i.ilSrc[2].flags = 0x08;
             i.ilSrc[8] = src(ILT_TEMP, 6, 0x00);
             return i;
         },
         {
             "MOV t0.x r6.x",  // base slot 0: a plain move
             "MOV t1.x r1.x",
             "MOV t1.y r1.y",
             "MOVIMM t1.z #0x2",  // resource slot 2, fixed
             "MOV t1.w t0.x",     // the sampler index
             "SAMP r0.x t1.x void void",
         },
         [](const Bench&, const IrInstr* s) {
             EXPECT_EQ((s->imm >> 4) & 0xFF, 2u);
             EXPECT_EQ((s->imm >> 12) & 0x3F, 0u);  // the index temporary is no slot
             EXPECT_EQ((s->imm >> 18) & 3, 2u);     // sampler indexed
         }},
        {"a rectangle resource of the GL client: texel coordinates over the size",
         kPs40,
         SCM_CLIENT_GL,
         0,
         [](const Bench& b) {
             b.ds->resources[0].word |= 1;
             return sampleOf(b, kSample, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
         },
         {
             "FXTFP t0.x c0 #0x7c0",  // the size of slot 0 (buffer 19), x, y, y, y as floats
             "FXTFP t0.y c0 #0x7c0",
             "FXTFP t0.z c0 #0x7c0",
             "FXTFP t0.w c0 #0x7c0",
             "RCP t2.x t0.x",  // the divide
             "RCP t2.y t0.y",
             "RCP t2.z t0.z",
             "RCP t2.w t0.w",
             "FMUL t1.x r1.x t2.x",
             "FMUL t1.y r1.y t2.y",
             "MOV t3.x t1.x",  // read x, y, y, y: a block
             "MOV t3.y t1.y",
             "SAMP r0.x t3.x void void",
         },
         [](const Bench& b, const IrInstr*) {
             const IrInstr* size = b.ir()[0];
             EXPECT_EQ(size->src[0].indexReg, 19u);
             EXPECT_EQ(size->src[0].chanSel, 0u);
             EXPECT_EQ(b.ir()[1]->src[0].chanSel, 1u);
             EXPECT_EQ(b.ds->constBuffers[19].regMask & 1, 1);  // element 0 read
             EXPECT_EQ(b.ds->resources[0].dimension, uint32_t(ILT_DIM_2D));
         }},
        {"a rectangle sampler of ps_2_0 (GL): the size from float constant 304",
         kPs20,
         SCM_CLIENT_GL,
         0,
         [](const Bench& b) {
             b.ds->program->samplerTypes[0] = 5;
             IlInstr i = b.il(kTex);
             i.ilOperandMask = 0x19;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_TEMP, 1);
             i.ilSrc[1] = src(ILT_SAMPLER, 0);
             return i;
         },
         {
             // Constant 304 (buffer 19, register 0), x and y, past the
             // directly addressed constants: read through their addresses
             // in the constant file (component 0x4c0 = 4 x 304).
             "MOVIMM t2.x #0x4c0",
             "MOV t0.x C[t2.x]",
             "MOVIMM t2.y #0x4c1",
             "MOV t0.y C[t2.y]",
             "FXTFP t0.x t0.x #0x7c0",
             "FXTFP t0.y t0.y #0x7c0",
             "FXTFP t0.z t0.y #0x7c0",
             "FXTFP t0.w t0.y #0x7c0",
             "RCP t3.x t0.x",
             "RCP t3.y t0.y",
             "RCP t3.z t0.z",
             "RCP t3.w t0.w",
             "FMUL t1.x r1.x t3.x",
             "FMUL t1.y r1.y t3.y",
             "MOV t4.x t1.x",
             "MOV t4.y t1.y",
             "SAMP r0.x t4.x void void",
         },
         [](const Bench& b, const IrInstr*) {
             EXPECT_EQ(b.ds->constBuffers[19].size, 64u);
             EXPECT_EQ(b.ds->constBuffers[19].flags & 5, 0);
         }},
        {"sample_c_lz with an immediate offset: the coordinates shifted by offset / size",
         kPs40,
         SCM_CLIENT_GL,
         0,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSampleCLz, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilOperandMask |= 0x40;
             i.ilSrc[3] = src(ILT_TEMP, 2, 0x00);
             i.ilDst[0].texelOffset = 0xF2;  // u = 2, v = -1
             return i;
         },
         {
             "MOV t0.x r1.x",  // the block: coordinates, reference
             "MOV t0.y r1.y",
             "FMOV t0.z r2.x",
             "MOVIMM t3.x #0x40000000",  // 2.0
             "MOVIMM t3.y #0xbf800000",  // -1.0
             "FXTFP t4.x c0 #0x7c0",     // the size
             "FXTFP t4.y c0 #0x7c0",
             "FXTFP t4.z c0 #0x7c0",
             "FXTFP t4.w c0 #0x7c0",
             "RCP t5.x t4.x",
             "RCP t5.y t4.y",
             "RCP t5.z t4.z",
             "RCP t5.w t4.w",
             "FMUL t3.x t3.x t5.x",  // offset / size
             "FMUL t3.y t3.y t5.y",
             "FADD t0.x t0.x t3.x",  // added to the coordinates
             "FADD t0.y t0.y t3.y",
             "SAMPLE_C_LZ r0.x t0.x void void",
         },
         [](const Bench& b, const IrInstr* s) {
             EXPECT_EQ((s->imm >> 20) & 0xF, 2u);  // x, y, reference: no offset parameters
             EXPECT_EQ(b.ds->constBuffers[19].regMask & 1, 1);
         }},
        {"a vertex sample_c_l with both fix-ups: coordinates snapped, the LOD nudged",
         0xFFFE0400,
         SCM_CLIENT_GL,
         0x60,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSampleCL, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilOperandMask |= 0x40;
             i.ilSrc[3] = src(ILT_TEMP, 2, 0x00);
             return i;
         },
         {
             "MOV t0.x r1.x",
             "MOV t0.y r1.y",
             "FMAX t3.z t0.x -t0.x",  // |c|
             "FRC t3.y t3.z",
             "FCMP p1536.y #0x0 t0.x",                 // p0.y: 0 < c
             "FCMP p1536.x t3.y #0x3c800000",          // p0.x: fract(|c|) < 1/64
             "FADD t3.z t3.z -t3.y ?p1536.x",          // the integer below |c|
             "FADD t3.x t3.z #0x3c800000 ?p1536.x",    // + 1/64
             "FADD t3.y -t3.z -#0x3c800000 ?p1536.x",  // -(that)
             "SEL t0.x t3.x t3.y p1536.y ?p1536.x",    // by the sign
             "FMAX t3.z t0.y -t0.y",                   // the same for y
             "FRC t3.y t3.z",
             "FCMP p1536.y #0x0 t0.y",
             "FCMP p1536.x t3.y #0x3c800000",
             "FADD t3.z t3.z -t3.y ?p1536.x",
             "FADD t3.x t3.z #0x3c800000 ?p1536.x",
             "FADD t3.y -t3.z -#0x3c800000 ?p1536.x",
             "SEL t0.y t3.x t3.y p1536.y ?p1536.x",
             "MOV t5.x r2.x",  // the LOD, copied
             "FRC t4.x t5.x",
             "FCMP p1536.x t4.x #0x3f000000",        // at a half level
             "FADD t5.x t5.x #0x3ea04189 ?p1536.x",  // + 0.313
             "FPTFX t0.z t5.x #0x348",               // the LOD in fixed point
             "FMOV t0.w r1.z",                       // the reference after the coordinates
             "SAMPLE_C_L r0.x t0.x void void ?p2048.x",
         },
         [](const Bench&, const IrInstr*) {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(r.version, [&](ScmClientInfo& c) {
                c.clientKind = r.clientKind;
                c.optionBitsA = uint8_t(r.optionBits);
            });
            b.ds->resources[0].dimension = ILT_DIM_2D;
            ASSERT_EQ(b.run(r.make(b)), 1);
            EXPECT_EQ(texts(b), r.ir);
            const IrInstr* s = firstSampler(b);
            ASSERT_NE(s, nullptr);
            r.check(b, s);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// Gathers, the LOD query and samples with gradients.
TEST(IltSample, GathersLodAndGradients) {
    struct Row {
        const char* name;
        uint32_t version, clientKind;
        IlInstr (*make)(const Bench&);
        std::vector<std::string> ir;
        uint32_t gathered, params;
    };
    const Row rows[] = {
        {"gather4 of component y",
         kPs40,
         SCM_CLIENT_GL,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kGather4, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             iltSetSwizzle(i.ilSrc[2], 0x55);
             return i;
         },
         {"SAMP_GTH r0.x r1.x void void"},
         1,
         2},
        {"gather4_po of another client: operands rotated, two offset parameters",
         kPs40,
         0x10001,
         [](const Bench& b) {
             IlInstr i = b.il(kGather4Po);
             i.ilOperandMask = 0x79;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_TEMP, 1);
             i.ilSrc[1] = imm(1, 0xFFFFFFFF, 0, 0);  // the offset first
             i.ilSrc[2] = src(3, 0);
             i.ilSrc[3] = src(ILT_SAMPLER, 0);
             return i;
         },
         {"MOV t0.x r1.x", "MOV t0.y r1.y", "MOVIMM t0.z #0x1", "MOVIMM t0.w #0xffffffff",
          "SAMP_GTH r0.x t0.x void void"},
         0,
         4},
        {"gather4_spo_c (GL): eight offsets from two operands, then the reference",
         kPs40,
         SCM_CLIENT_GL,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kGather4SpoC, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilOperandMask |= 0x1C0;
             i.ilSrc[3] = src(ILT_TEMP, 2, 0x00);
             i.ilSrc[4] = src(ILT_TEMP, 3);
             i.ilSrc[5] = src(ILT_TEMP, 4);
             return i;
         },
         {
             "MOV t0.x r1.x",  // coordinates
             "MOV t0.y r1.y",
             "MOV t0.z r3.x",  // texels 0 and 1: u, v, u, v from source 4
             "MOV t0.w r3.y",
             "MOV t1.x r3.z",
             "MOV t1.y r3.w",
             "MOV t1.z r4.x",  // texels 2 and 3 from source 5
             "MOV t1.w r4.y",
             "MOV t2.x r4.z",
             "MOV t2.y r4.w",
             "FMOV t2.z r2.x",                    // the reference
             "SAMP_GTH_SPO t3.x t0.x t1.x t2.x",  // eleven parameters over three registers
             "MOV r0.x t3.w",                     // the result rotated: w, z, x, y
             "MOV r0.y t3.z",
             "MOV r0.z t3.x",
             "MOV r0.w t3.y",
         },
         0,
         11},
        {"lod: the two fixed-point levels converted, z and w 0",
         kPs40,
         SCM_CLIENT_GL,
         [](const Bench& b) { return sampleOf(b, kLod, dst(ILT_TEMP, 0), src(ILT_TEMP, 1, 0x04)); },
         {
             "MOV t0.x r1.x",
             "MOV t0.y r1.y",
             "SAMP_LOD t3.x t0.x",
             "SHLI t3.w t3.z #0x10",  // the high bits of the unclamped level
             "OR t3.y t3.y t3.w",
             "ANDI t3.z t3.z #0x2",  // its sign
             "ICMP p1792.x t3.z #0x0",
             "OR t3.y t3.y #0xfffc0000 ?p1792.x",  // sign-extended from 18 bits
             "FXTFP r0.y t3.y #0x448",
             "FXTFP r0.x t3.x #0x2c8",
             "MOVIMM r0.z #0x0",
             "MOVIMM r0.w #0x0",
         },
         0,
         2},
        {"sample_d on a 2D texture: the LOD from two gradient components",
         kPs40,
         SCM_CLIENT_GL,
         [](const Bench& b) {
             IlInstr i = sampleOf(b, kSampleD, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
             i.ilOperandMask |= 0xC0;
             i.ilSrc[3] = src(ILT_TEMP, 2);
             i.ilSrc[4] = src(ILT_TEMP, 3);
             return i;
         },
         {
             "FXTFP t0.x c0 #0x7c0",  // the size
             "FXTFP t0.y c0 #0x7c0",
             "FXTFP t0.z c0 #0x7c0",
             "FXTFP t0.w c0 #0x7c0",
             "FMUL t1.x r2.x t0.x",  // |ddx size|^2
             "FMUL t1.y r2.y t0.y",
             "FMUL t1.x t1.x t1.x",
             "FMUL t1.y t1.y t1.y",
             "FADD t1.x t1.x t1.y",
             "FMUL t2.x r3.x t0.x",  // |ddy size|^2
             "FMUL t2.y r3.y t0.y",
             "FMUL t2.x t2.x t2.x",
             "FMUL t2.y t2.y t2.y",
             "FADD t2.x t2.x t2.y",
             "FMAX t1.x t1.x t2.x",
             "SQRT t1.x t1.x",
             "LOG t1.x t1.x",
             "MOV t3.x r1.x",
             "MOV t3.y r1.y",
             "FPTFX t3.z t1.x #0x348",  // the LOD after the coordinates
             "SAMP_L r0.x t3.x void void",
         },
         0,
         3},
        {"texldd of ps_3_0 on a 2D sampler: the size and largest LOD from constant 368",
         0xFFFF0300,
         SCM_CLIENT_GL,
         [](const Bench& b) {
             b.ds->program->samplerTypes[0] = 2;
             IlInstr i = b.il(kTexldd);
             i.ilOperandMask = 0x79;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_TEMP, 1);
             i.ilSrc[1] = src(ILT_SAMPLER, 0);
             i.ilSrc[2] = src(ILT_TEMP, 2);
             i.ilSrc[3] = src(ILT_TEMP, 3);
             return i;
         },
         {
             "CLD t0.x c376832",  // constant 368 (buffer 23): size and largest LOD
             "CLD t0.y c376833",
             "CLD t0.z c376834",
             "CLD t0.w c376835",
             "FMUL t1.x r2.x t0.x",  // |ddx size|
             "FMUL t1.y r2.y t0.y",
             "FMUL t1.x t1.x t1.x",
             "FMUL t1.y t1.y t1.y",
             "FADD t1.x t1.x t1.y",
             "SQRT t1.x t1.x",
             "FMUL t2.x r3.x t0.x",  // |ddy size|
             "FMUL t2.y r3.y t0.y",
             "FMUL t2.x t2.x t2.x",
             "FMUL t2.y t2.y t2.y",
             "FADD t2.x t2.x t2.y",
             "SQRT t2.x t2.x",
             "FMAX t1.x t1.x t2.x",
             "FMAX t3.x t1.x -t1.x",  // log2 (of |x| in models 1-3)
             "LOG t1.x t3.x",
             "FMIN t1.x t1.x t0.w",     // at most the largest LOD
             "FPTFX t1.x t1.x #0x348",  // fixed point
             "FMOV t4.z t1.x",          // after the two coordinates
             "FMOV t4.x r1.x",
             "FMOV t4.y r1.y",
             "SAMP_L r0.x t4.x void void",  // no block of the core's own
         },
         0,
         3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(r.version, [&](ScmClientInfo& c) { c.clientKind = r.clientKind; });
            b.ds->resources[0].dimension = ILT_DIM_2D;
            ASSERT_EQ(b.run(r.make(b)), 1);
            EXPECT_EQ(texts(b), r.ir);
            const IrInstr* s = firstSampler(b);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->gatherComp, r.gathered);
            EXPECT_EQ((s->imm >> 20) + 1, r.params);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// The driver-buffer reads of the IR in order: buffer[element].component, or
// buffer[register] for a read indexed at run time.
std::vector<std::string> bufferReads(const Bench& b) {
    std::vector<std::string> out;
    for (const IrInstr* i : b.ir())
        for (const IrOperand& o : i->src) {
            char text[48];
            if (o.opType == IR_REG_BANK_CONST)
                std::snprintf(text, sizeof text, "b%u[%u].%c", unsigned(o.indexReg), unsigned(o.reg),
                              "xyzw"[o.indexSel & 3]);
            else if (o.opType == IR_REG_BANK_CONST_RELATIVE)
                std::snprintf(text, sizeof text, "b%u[reg].%c", unsigned(o.indexReg), "xyzw"[o.indexSel & 3]);
            else
                continue;
            out.push_back(text);
        }
    return out;
}

// The driver's sample_lod arrives in a model 4 stream with lod's three
// operands and becomes the same level query as lod.
TEST(IltSample, SampleLodStreamQueriesTheLevelsAsLod) {
    using namespace tokens;
    const uint32_t kPublishedLod = kLod - 128, kPublishedSampleLod = 678 - 128, kRet = 62;
    const auto program = [](uint32_t published) {
        return sm4Program(sm4Version(kSm4Pixel, 4, 0),
                          {
                              0x0300005A,          0x00106000, 0,          // dcl_sampler s0
                              0x04001858,          0x00107000, 0, 0x5555,  // dcl_resource t0, 2D float
                              0x03001062,          0x001010F2, 0,          // dcl_input_ps linear v0
                              0x03000065,          0x001020F2, 0,          // dcl_output o0
                              sm4Op(published, 9), 0x001020F2, 0,          // o0.xyzw,
                              0x00101046,          0,                      // v0.xyxx,
                              0x00107E46,          0,                      // t0.xyzw,
                              0x00106000,          0,                      // s0
                              sm4Op(kRet, 1),
                          });
    };
    const std::vector<std::string> expected = {
        "RCP t4.x i48.w",  // the linear input divided by the position's w
        "FMUL i0.x i0.x t4.x",
        "FMUL i0.y i0.y t4.x",
        "MOV t0.x i0.x",  // the two coordinates of the 2D texture
        "MOV t0.y i0.y",
        "SAMP_LOD t3.x t0.x",    // the level query
        "SHLI t3.w t3.z #0x10",  // the high bits of the unclamped level
        "OR t3.y t3.y t3.w",
        "ANDI t3.z t3.z #0x2",  // its sign
        "ICMP p1792.x t3.z #0x0",
        "OR t3.y t3.y #0xfffc0000 ?p1792.x",  // sign-extended from 18 bits
        "FXTFP o0.y t3.y #0x448",             // unclamped level to float
        "FXTFP o0.x t3.x #0x2c8",             // clamped level to float
        "MOVIMM o0.z #0x0",                   // z and w 0
        "MOVIMM o0.w #0x0",
    };
    for (const uint32_t published : {kPublishedLod, kPublishedSampleLod}) {
        SCOPED_TRACE(published);
        Translated t(program(published));
        ASSERT_EQ(t.status, SCM_OK);
        EXPECT_EQ(irTexts(t.body(), t.ds.get()), expected);
    }
}

// Resource queries read the driver's constant buffers: no sampler instruction.
TEST(IltSample, ResourceQueriesReadTheDriverBuffers) {
    struct Row {
        const char* name;
        IlInstr (*make)(const Bench&);
        std::vector<std::string> ir, reads;
        uint16_t sizeUse, countUse, posUse;  // element-use words of buffers 19, 26, 27
        uint32_t maskWord;                   // the query's resource mask word, with slot 2's bit
    };
    const std::vector<std::string> sizeOf2 = {"b19[2].x", "b19[2].y", "b19[2].z", "b19[2].w", "b19[2].w"};
    const Row rows[] = {
        {"resinfo of a 2D texture at a register level: float",
         [](const Bench& b) {
             IlInstr i = b.il(kResinfo);
             i.ilOperandMask = 0x19;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_TEMP, 1, 0x55);
             i.ilSrc[1] = src(ILT_RESOURCE, 2, 0x1B);  // returned as w, z, y, x
             return i;
         },
         {
             "MOVIMM t0.x #0x0",  // t = 0
             "MOVIMM t0.y #0x0",
             "MOVIMM t0.z #0x0",
             "MOVIMM t0.w #0x0",
             "MOV t1.x c2",  // l = the sizes and level count of slot 2
             "MOV t1.y c2",
             "MOV t1.z c2",
             "MOV t1.w c2",
             "MOV t2.x r1.y",               // m.x = the level
             "MOV t0.w c2",                 // t.w = the level count
             "ICMP p769.x t2.x t0.w",       // p = level < count, unsigned
             "SHR t1.x t1.x t2.x ?p769.x",  // width and height of the level
             "SHR t1.y t1.y t2.x ?p769.x",
             "IMAX t1.x t1.x #0x1 ?p769.x",  // none below 1
             "IMAX t1.y t1.y #0x1 ?p769.x",
             "MOV t0.x t1.x ?p769.x",  // t = l where the level exists
             "MOV t0.y t1.y ?p769.x",
             "MOV t0.z t1.z ?p769.x",
             "MOV t0.w t1.w ?p769.x",
             "FXTFP t0.x t0.x #0x7c0",  // as floats
             "FXTFP t0.y t0.y #0x7c0",
             "FXTFP t0.z t0.z #0x7c0",
             "FXTFP t0.w t0.w #0x7c0",
             "MOV r0.x t0.w",  // the resource's swizzle
             "MOV r0.y t0.z",
             "MOV r0.z t0.y",
             "MOV r0.w t0.x",
         },
         sizeOf2,
         0x4,
         0,
         0,
         14},
        {"resinfo_rcpFloat of a 3D texture at level 0: reciprocals of x, y and z",
         [](const Bench& b) {
             IlInstr i = b.il(kResinfo);
             i.ilOperandMask = 0x19;
             i.ilReturnType = 1;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x7);
             i.ilSrc[0] = imm(0, 0, 0, 0);
             i.ilSrc[1] = src(ILT_RESOURCE, 3);
             return i;
         },
         {
             "MOVIMM t0.x #0x0",
             "MOVIMM t0.y #0x0",
             "MOVIMM t0.z #0x0",
             "MOVIMM t0.w #0x0",
             "MOV t1.x c3",
             "MOV t1.y c3",
             "MOV t1.z c3",
             "MOV t1.w c3",
             "MOVIMM t2.x #0x0",  // an immediate level moves as its value
             "MOV t0.w c3",
             "ICMP p769.x t2.x t0.w",
             "SHR t1.x t1.x t2.x ?p769.x",  // a volume shrinks in depth too
             "SHR t1.y t1.y t2.x ?p769.x",
             "SHR t1.z t1.z t2.x ?p769.x",
             "IMAX t1.x t1.x #0x1 ?p769.x",
             "IMAX t1.y t1.y #0x1 ?p769.x",
             "IMAX t1.z t1.z #0x1 ?p769.x",
             "MOV t0.x t1.x ?p769.x",
             "MOV t0.y t1.y ?p769.x",
             "MOV t0.z t1.z ?p769.x",
             "MOV t0.w t1.w ?p769.x",
             "FXTFP t0.x t0.x #0x7c0",
             "FXTFP t0.y t0.y #0x7c0",
             "FXTFP t0.z t0.z #0x7c0",
             "FXTFP t0.w t0.w #0x7c0",
             "RCP t0.x t0.x",  // 1 / width, height, depth; not the count
             "RCP t0.y t0.y",
             "RCP t0.z t0.z",
             "MOV r0.x t0.x",
             "MOV r0.y t0.y",
             "MOV r0.z t0.z",
         },
         {"b19[3].x", "b19[3].y", "b19[3].z", "b19[3].w", "b19[3].w"},
         0x8,
         0,
         0,
         0},
        {"bufinfo: level 0 of the buffer's first selector, unsigned",
         [](const Bench& b) {
             IlInstr i = b.il(kBufinfo);
             i.ilOperandMask = 0x09;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x1);
             i.ilSrc[0] = src(ILT_RESOURCE, 4, 0x00);
             return i;
         },
         {
             "MOVIMM t0.x #0x0", "MOVIMM t0.y #0x0", "MOVIMM t0.z #0x0", "MOVIMM t0.w #0x0", "MOV t1.x c4",
             "MOV t1.y c4", "MOV t1.z c4", "MOV t1.w c4",
             "MOVIMM t2.x #0x0",  // level 0
             "MOV t0.w c4", "ICMP p769.x t2.x t0.w",
             "SHR t1.x t1.x t2.x ?p769.x",  // a buffer has one size
             "IMAX t1.x t1.x #0x1 ?p769.x", "MOV t0.x t1.x ?p769.x", "MOV t0.y t1.y ?p769.x", "MOV t0.z t1.z ?p769.x",
             "MOV t0.w t1.w ?p769.x",
             "MOV r0.x t0.x",  // unsigned: no conversion
         },
         {"b19[4].x", "b19[4].y", "b19[4].z", "b19[4].w", "b19[4].w"},
         0x10,
         0,
         0,
         0},
        {"sampleinfo_uint of the rasterizer: y into x, zeros elsewhere",
         [](const Bench& b) {
             IlInstr i = b.il(kSampleInfo);
             i.ilOperandMask = 0x09;
             i.ilReturnType = 1;
             i.ilDst[0] = dst(ILT_TEMP, 0);
             i.ilSrc[0] = src(ILT_RASTERIZER, 0);
             return i;
         },
         {"MOV r0.x c0", "MOV r0.y c0", "MOV r0.z c0", "MOV r0.w c0"},
         {"b26[0].y", "b26[0].z", "b26[0].z", "b26[0].z"},  // the unsigned count, then the zero
         0,
         0x1,
         0,
         0},
        {"sampleinfo of a multisample texture: the float count",
         [](const Bench& b) {
             IlInstr i = b.il(kSampleInfo);
             i.ilOperandMask = 0x09;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x1);
             i.ilSrc[0] = src(ILT_RESOURCE, 2);
             return i;
         },
         {"MOV r0.x c3"},
         {"b26[3].x"},  // element slot + 1
         0,
         0x8,
         0,
         6},
        {"samplepos of a texture's sample 3: element 16 x 3 + 3",
         [](const Bench& b) {
             IlInstr i = b.il(kSamplePos);
             i.ilOperandMask = 0x19;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
             i.ilSrc[0] = src(ILT_RESOURCE, 2);
             i.ilSrc[1] = imm(3, 3, 3, 3);
             return i;
         },
         {"MOV r0.x c51", "MOV r0.y c51"},
         {"b27[51].x", "b27[51].y"},
         0,
         0,
         0x8,
         10},
        {"samplepos of a texture's sample 16, past its 16 positions: 0, not the next slot's position",
         [](const Bench& b) {
             IlInstr i = b.il(kSamplePos);
             i.ilOperandMask = 0x19;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
             i.ilSrc[0] = src(ILT_RESOURCE, 2);
             i.ilSrc[1] = imm(16, 16, 16, 16);
             return i;
         },
         {"MOVIMM r0.x #0x0", "MOVIMM r0.y #0x0"},
         {},
         0,
         0,
         0x8,
         10},
        {"samplepos of the rasterizer at a register index: the element its value names",
         [](const Bench& b) {
             IlInstr i = b.il(kSamplePos);
             i.ilOperandMask = 0x19;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
             i.ilSrc[0] = src(ILT_RASTERIZER, 0);
             i.ilSrc[1] = src(ILT_TEMP, 5, 0xAA);
             return i;
         },
         {
             "MOV t0.x r5.z",  // the element: 0 + the index
             "MOV t0.y r5.z",
             "MOV t0.z r5.z",
             "MOV t0.w r5.z",
             "MOV r0.x cr[t0.x]",  // read indexed by it
             "MOV r0.y cr[t0.y]",
         },
         {"b27[reg].x", "b27[reg].y"},
         0,
         0,
         0x1,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(kPs40);
            b.ds->resources[2].dimension = ILT_DIM_2D;
            b.ds->resources[3].dimension = ILT_DIM_3D;
            b.ds->resources[4].dimension = ILT_DIM_BUFFER;
            ASSERT_EQ(b.run(r.make(b)), 1);
            EXPECT_EQ(texts(b), r.ir);
            EXPECT_EQ(bufferReads(b), r.reads);
            EXPECT_EQ(firstSampler(b), nullptr);
            EXPECT_EQ(b.ds->constBuffers[19].regMask, r.sizeUse);
            EXPECT_EQ(b.ds->constBuffers[26].regMask, r.countUse);
            EXPECT_EQ(b.ds->constBuffers[27].regMask, r.posUse);
            if (r.maskWord) {
                EXPECT_EQ(b.ds->resourceMask[0], 0x4u);  // read
                EXPECT_EQ(b.ds->resourceMask[r.maskWord], 0x4u);
                EXPECT_EQ(b.ds->resourceCount, 2u);
            }
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// Queries of the wrong register type, and of a slot chosen at run time whose
// element cannot be named, are refused.
TEST(IltSample, ResourceQueriesRefused) {
    struct Row {
        const char* name;
        uint32_t opcode, operands;
        IlSource s0, s1;
    };
    IlSource runTime = src(ILT_RESOURCE, 2);
    runTime.flags = 0x08;
    const Row rows[] = {
        {"resinfo of a sampler", kResinfo, 0x19, imm(0, 0, 0, 0), src(ILT_SAMPLER, 0)},
        {"bufinfo of a temporary", kBufinfo, 0x09, src(ILT_TEMP, 1), {}},
        {"sampleinfo of a sampler", kSampleInfo, 0x09, src(ILT_SAMPLER, 0), {}},
        {"samplepos of a view", kSamplePos, 0x19, src(ILT_UAV, 0), imm(0, 0, 0, 0)},
        {"resinfo of a texture chosen at run time", kResinfo, 0x19, imm(0, 0, 0, 0), runTime},
        {"samplepos of a texture chosen at run time", kSamplePos, 0x19, runTime, imm(0, 0, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(kPs40);
            IlInstr i = b.il(r.opcode);
            i.ilOperandMask = r.operands;
            i.ilDst[0] = dst(ILT_TEMP, 0);
            i.ilSrc[0] = r.s0;
            i.ilSrc[1] = r.s1;
            EXPECT_EQ(b.run(i), 0);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// ld_ms: the sample index goes after the coordinates; clients other than GL
// remap it through their table in buffer 25 (four indices an element).
TEST(IltSample, LdMsSampleIndex) {
    struct Row {
        const char* name;
        uint32_t clientKind;
        IlSource index;
        std::vector<std::string> ir, reads;
    };
    const Row rows[] = {
        {"GL: the index as given",
         SCM_CLIENT_GL,
         imm(5, 5, 5, 5),
         {
             "MOV t0.x r1.x",  // coordinates
             "MOV t0.y r1.y",
             "MOVIMM t0.z #0x5",  // the sample index
             "SAMP_LD2DMS r0.x t0.x void void",
         },
         {}},
        {"another client, immediate 5: element 1, component y",
         0x10001,
         imm(5, 5, 5, 5),
         {
             "MOV t0.x c1",  // d.x = table entry 5
             "MOV t1.x r1.x",
             "MOV t1.y r1.y",
             "MOV t1.z t0.x",
             "SAMP_LD2DMS r0.x t1.x void void",
         },
         {"b25[1].y"}},
        {"another client, an index in r2.z: the table read indexed by its value",
         0x10001,
         src(ILT_TEMP, 2, 0xAA),
         {
             "MOV t0.x r2.z",      // d.x = the index
             "MOV t0.x cr[t0.x]",  // d.x = the table entry it names
             "MOV t1.x r1.x",
             "MOV t1.y r1.y",
             "MOV t1.z t0.x",
             "SAMP_LD2DMS r0.x t1.x void void",
         },
         {"b25[reg].x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            Bench b(kPs40, [&](ScmClientInfo& c) { c.clientKind = r.clientKind; });
            b.ds->resources[0].dimension = ILT_DIM_2D_MS;
            IlInstr i = b.il(kLdMs);
            i.ilOperandMask = 0x39;
            i.ilDst[0] = dst(ILT_TEMP, 0);
            i.ilSrc[0] = src(ILT_TEMP, 1);
            i.ilSrc[1] = src(ILT_RESOURCE, 0);
            i.ilSrc[2] = r.index;
            ASSERT_EQ(b.run(i), 1);
            EXPECT_EQ(texts(b), r.ir);
            EXPECT_EQ(bufferReads(b), r.reads);
            if (r.clientKind != SCM_CLIENT_GL) {
                EXPECT_EQ(b.ds->constBuffers[25].flags & 0x05, 0x05);
                EXPECT_EQ(b.ds->constBuffers[25].size, 16u);
            }
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

// sample_d on a cube: the LOD comes from the gradients of the face
// coordinates (sc / |ma|, tc / |ma|) of the face the direction points at,
// d(sc / |ma|) = (dsc x |ma| - sc x d|ma|) / ma^2, in texels of the face.
TEST(IltSample, SampleDOnACubeUsesTheFaceGradients) {
    const std::vector<std::string> expected = {
        "FXTFP t0.x c0 #0x7c0",           // size.x (texels)
        "FXTFP t0.y c0 #0x7c0",           // size.y
        "FXTFP t0.z c0 #0x7c0",           // size.z
        "FXTFP t0.w c0 #0x7c0",           // size.w
        "FMAX t1.x r1.x -r1.x",           // h.x = |c.x|
        "FMAX t1.y r1.y -r1.y",           // h.y = |c.y|
        "FMAX t1.z r1.z -r1.z",           // h.z = |c.z|
        "FMUL t2.x t0.x #0x3f000000",     // half the face size
        "FCMP p1536.w r1.x #0x0",         // major axis x: p0.w = c.x > 0
        "FMOV t5.x -r1.x",                // c: ma, negative face
        "MOV t5.x r1.x ?p1536.w",         // c: ma, positive face
        "MOV t5.y r1.z",                  // c: face coordinate
        "FMOV t5.y -r1.z ?p1536.w",       // c: face coordinate (where p0.w)
        "FMOV t5.z -r1.y",                // c: face coordinate
        "FMOV t6.x -r2.x",                // ddx: ma, negative face
        "MOV t6.x r2.x ?p1536.w",         // ddx: ma, positive face
        "MOV t6.y r2.z",                  // ddx: face coordinate
        "FMOV t6.y -r2.z ?p1536.w",       // ddx: face coordinate (where p0.w)
        "FMOV t6.z -r2.y",                // ddx: face coordinate
        "FMOV t7.x -r3.x",                // ddy: ma, negative face
        "MOV t7.x r3.x ?p1536.w",         // ddy: ma, positive face
        "MOV t7.y r3.z",                  // ddy: face coordinate
        "FMOV t7.y -r3.z ?p1536.w",       // ddy: face coordinate (where p0.w)
        "FMOV t7.z -r3.y",                // ddy: face coordinate
        "RCP t8.x t5.x",                  // 1 / ma
        "FMUL t8.x t8.x t8.x",            // 1 / ma^2
        "FMUL t8.x t8.x t2.x",            // half size / ma^2
        "FMUL t3.x t6.y t5.x",            // ddx: ds x ma
        "FMUL t3.y t6.z t5.x",            // ddx: dt x ma
        "FMAD t3.x -t5.y t6.x t3.x",      // ddx: - s x dma
        "FMAD t3.y -t5.z t6.x t3.y",      // ddx: - t x dma
        "FMUL t3.x t3.x t8.x",            // ddx: in texels
        "FMUL t3.y t3.y t8.x",            // ddx: in texels
        "FMUL t4.x t7.y t5.x",            // ddy: ds x ma
        "FMUL t4.y t7.z t5.x",            // ddy: dt x ma
        "FMAD t4.x -t5.y t7.x t4.x",      // ddy: - s x dma
        "FMAD t4.y -t5.z t7.x t4.y",      // ddy: - t x dma
        "FMUL t4.x t4.x t8.x",            // ddy: in texels
        "FMUL t4.y t4.y t8.x",            // ddy: in texels
        "FCMP p1536.w r1.y #0x0",         // major axis y: p0.w = c.y > 0
        "FMOV t11.x -r1.y",               // c: ma, negative face
        "MOV t11.x r1.y ?p1536.w",        // c: ma, positive face
        "MOV t11.y r1.x",                 // c: face coordinate
        "FMOV t11.z -r1.z",               // c: face coordinate
        "MOV t11.z r1.z ?p1536.w",        // c: face coordinate (where p0.w)
        "FMOV t12.x -r2.y",               // ddx: ma, negative face
        "MOV t12.x r2.y ?p1536.w",        // ddx: ma, positive face
        "MOV t12.y r2.x",                 // ddx: face coordinate
        "FMOV t12.z -r2.z",               // ddx: face coordinate
        "MOV t12.z r2.z ?p1536.w",        // ddx: face coordinate (where p0.w)
        "FMOV t13.x -r3.y",               // ddy: ma, negative face
        "MOV t13.x r3.y ?p1536.w",        // ddy: ma, positive face
        "MOV t13.y r3.x",                 // ddy: face coordinate
        "FMOV t13.z -r3.z",               // ddy: face coordinate
        "MOV t13.z r3.z ?p1536.w",        // ddy: face coordinate (where p0.w)
        "RCP t14.x t11.x",                // 1 / ma
        "FMUL t14.x t14.x t14.x",         // 1 / ma^2
        "FMUL t14.x t14.x t2.x",          // half size / ma^2
        "FMUL t9.x t12.y t11.x",          // ddx: ds x ma
        "FMUL t9.y t12.z t11.x",          // ddx: dt x ma
        "FMAD t9.x -t11.y t12.x t9.x",    // ddx: - s x dma
        "FMAD t9.y -t11.z t12.x t9.y",    // ddx: - t x dma
        "FMUL t9.x t9.x t14.x",           // ddx: in texels
        "FMUL t9.y t9.y t14.x",           // ddx: in texels
        "FMUL t10.x t13.y t11.x",         // ddy: ds x ma
        "FMUL t10.y t13.z t11.x",         // ddy: dt x ma
        "FMAD t10.x -t11.y t13.x t10.x",  // ddy: - s x dma
        "FMAD t10.y -t11.z t13.x t10.y",  // ddy: - t x dma
        "FMUL t10.x t10.x t14.x",         // ddy: in texels
        "FMUL t10.y t10.y t14.x",         // ddy: in texels
        "FCMP p1536.w r1.z #0x0",         // major axis z: p0.w = c.z > 0
        "FMOV t17.x -r1.z",               // c: ma, negative face
        "MOV t17.x r1.z ?p1536.w",        // c: ma, positive face
        "FMOV t17.y -r1.x",               // c: face coordinate
        "MOV t17.y r1.x ?p1536.w",        // c: face coordinate (where p0.w)
        "FMOV t17.z -r1.y",               // c: face coordinate
        "FMOV t18.x -r2.z",               // ddx: ma, negative face
        "MOV t18.x r2.z ?p1536.w",        // ddx: ma, positive face
        "FMOV t18.y -r2.x",               // ddx: face coordinate
        "MOV t18.y r2.x ?p1536.w",        // ddx: face coordinate (where p0.w)
        "FMOV t18.z -r2.y",               // ddx: face coordinate
        "FMOV t19.x -r3.z",               // ddy: ma, negative face
        "MOV t19.x r3.z ?p1536.w",        // ddy: ma, positive face
        "FMOV t19.y -r3.x",               // ddy: face coordinate
        "MOV t19.y r3.x ?p1536.w",        // ddy: face coordinate (where p0.w)
        "FMOV t19.z -r3.y",               // ddy: face coordinate
        "RCP t20.x t17.x",                // 1 / ma
        "FMUL t20.x t20.x t20.x",         // 1 / ma^2
        "FMUL t20.x t20.x t2.x",          // half size / ma^2
        "FMUL t15.x t18.y t17.x",         // ddx: ds x ma
        "FMUL t15.y t18.z t17.x",         // ddx: dt x ma
        "FMAD t15.x -t17.y t18.x t15.x",  // ddx: - s x dma
        "FMAD t15.y -t17.z t18.x t15.y",  // ddx: - t x dma
        "FMUL t15.x t15.x t20.x",         // ddx: in texels
        "FMUL t15.y t15.y t20.x",         // ddx: in texels
        "FMUL t16.x t19.y t17.x",         // ddy: ds x ma
        "FMUL t16.y t19.z t17.x",         // ddy: dt x ma
        "FMAD t16.x -t17.y t19.x t16.x",  // ddy: - s x dma
        "FMAD t16.y -t17.z t19.x t16.y",  // ddy: - t x dma
        "FMUL t16.x t16.x t20.x",         // ddy: in texels
        "FMUL t16.y t16.y t20.x",         // ddy: in texels
        "FMAX t21.x t1.y t1.z",           // max(h.y, h.z)
        "FCMP p1536.x t1.z t1.y",         // p0.x = h.z > h.y
        "FCMP p1536.y t21.x t1.x",        // p0.y = max(h.y, h.z) > h.x
        "MOV t22.x t9.x",                 // ddx: face y
        "MOV t22.y t9.y",                 // ddx: face y
        "MOV t22.x t15.x ?p1536.x",       // ddx: face z where p0.x
        "MOV t22.y t15.y ?p1536.x",       // ddx: face z where p0.x
        "MOV t23.x t3.x",                 // ddx: face x
        "MOV t23.y t3.y",                 // ddx: face x
        "MOV t23.x t22.x ?p1536.y",       // ddx: face y or z where p0.y
        "MOV t23.y t22.y ?p1536.y",       // ddx: face y or z where p0.y
        "MOV t24.x t10.x",                // ddy: face y
        "MOV t24.y t10.y",                // ddy: face y
        "MOV t24.x t16.x ?p1536.x",       // ddy: face z where p0.x
        "MOV t24.y t16.y ?p1536.x",       // ddy: face z where p0.x
        "MOV t25.x t4.x",                 // ddy: face x
        "MOV t25.y t4.y",                 // ddy: face x
        "MOV t25.x t24.x ?p1536.y",       // ddy: face y or z where p0.y
        "MOV t25.y t24.y ?p1536.y",       // ddy: face y or z where p0.y
        "FMUL t23.x t23.x t23.x",         // |ddx|^2
        "FMUL t23.y t23.y t23.y",         // |ddx|^2
        "FADD t23.x t23.x t23.y",         // |ddx|^2
        "FMUL t25.x t25.x t25.x",         // |ddy|^2
        "FMUL t25.y t25.y t25.y",         // |ddy|^2
        "FADD t25.x t25.x t25.y",         // |ddy|^2
        "FMAX t23.x t23.x t25.x",         // the longer
        "SQRT t23.x t23.x",               // its length
        "LOG t23.x t23.x",                // LOD = log2
        "FMAX t28.x r1.x -r1.x",          // the cube direction scaled: |c.x|
        "FMAX t29.y r1.y -r1.y",          // |c.y|
        "FMAX t26.x t28.x t29.y",         // the larger
        "FMAX t30.z r1.z -r1.z",          // |c.z|
        "FMAX t26.x t30.z t26.x",         // the largest magnitude
        "RCP t26.y t26.x",                // its reciprocal
        "FMUL t27.x r1.x t26.y",          // c.x / ma
        "FMUL t27.y r1.y t26.y",          // c.y / ma
        "FMUL t27.z r1.z t26.y",          // c.z / ma
        "MOV t31.x t27.x",                // the parameter block: coordinates
        "MOV t31.y t27.y",                // ...
        "MOV t31.z t27.z",                // ...
        "FPTFX t31.w t23.x #0x348",       // the LOD after the coordinates
        "SAMP_L r0.x t31.x void void",    // sample at that LOD
    };
    Bench b(kPs40);
    b.ds->resources[0].dimension = ILT_DIM_CUBE;
    IlInstr i = sampleOf(b, kSampleD, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
    i.ilOperandMask |= 0xC0;
    i.ilSrc[3] = src(ILT_TEMP, 2);  // ddx
    i.ilSrc[4] = src(ILT_TEMP, 3);  // ddy
    ASSERT_EQ(b.run(i), 1);
    EXPECT_EQ(texts(b), expected);
    // The three sign tests and the two magnitude tests compare "greater than".
    uint32_t compares = 0;
    for (const IrInstr* x : b.ir())
        if (x->opcode == EU_FCMP) {
            EXPECT_EQ(x->subOp, 1u);
            ++compares;
        }
    EXPECT_EQ(compares, 5u);
}

// A compare with gradients on a cube from another client: the level comes
// from the face gradients as for GL; after the normalisation the gradients
// are also projected onto the normalised coordinates, and the level stays
// the sample's parameter.
TEST(IltSample, CompareWithGradientsOnACubeOfAnotherClient) {
    Bench b(kPs40, [](ScmClientInfo& c) { c.clientKind = 0x10001; });
    b.ds->resources[0].dimension = ILT_DIM_CUBE;
    IlInstr i = sampleOf(b, kSampleCD, dst(ILT_TEMP, 0), src(ILT_TEMP, 1));
    i.ilOperandMask |= 0xC0;
    i.ilSrc[3] = src(ILT_TEMP, 2);  // ddx
    i.ilSrc[4] = src(ILT_TEMP, 3);  // ddy
    ASSERT_EQ(b.run(i), 1);
    const std::vector<std::string> expected = {
        "LOG t23.x t23.x",               // the level, from the face gradients as for GL
        "FMAX t28.x r1.x -r1.x",         // the cube direction scaled: |c.x|
        "FMAX t29.y r1.y -r1.y",         // |c.y|
        "FMAX t26.x t28.x t29.y",        // the larger
        "FMAX t30.z r1.z -r1.z",         // |c.z|
        "FMAX t26.x t30.z t26.x",        // m.x = ma, the largest magnitude
        "RCP t26.y t26.x",               // m.y = 1 / ma
        "FMUL t27.x r1.x t26.y",         // t = c / ma
        "FMUL t27.y r1.y t26.y",         // ...
        "FMUL t27.z r1.z t26.y",         // ...
        "FMOV t27.w r1.w",               // the reference
        "FMAX t32.x r1.x -r1.x",         // |c.x|
        "FCMP p1792.x t32.x t26.x",      // x the major axis?
        "MOV t26.z r2.x ?p1792.x",       // then m.z = ddx.x,
        "MOV t26.w r3.x ?p1792.x",       // m.w = ddy.x,
        "MOV t31.y r1.x ?p1792.x",       // and ma with its sign
        "FMAX t33.y r1.y -r1.y",         // the same for y
        "FCMP p1792.x t33.y t26.x",      // ...
        "MOV t26.z r2.y ?p1792.x",       // ...
        "MOV t26.w r3.y ?p1792.x",       // ...
        "MOV t31.y r1.y ?p1792.x",       // ...
        "FMAX t34.z r1.z -r1.z",         // and for z
        "FCMP p1792.x t34.z t26.x",      // ...
        "MOV t26.z r2.z ?p1792.x",       // ...
        "MOV t26.w r3.z ?p1792.x",       // ...
        "MOV t31.y r1.z ?p1792.x",       // ...
        "FMUL t31.y t31.y t26.y",        // the sign of ma
        "FMUL t26.z t26.z t31.y",        // the major-axis gradients with it
        "FMUL t26.w t26.w t31.y",        // ...
        "FMAD t35.x t27.x -t26.z r2.x",  // ddx - t x ddx_ma
        "FMAD t35.y t27.y -t26.z r2.y",  // ...
        "FMAD t35.z t27.z -t26.z r2.z",  // ...
        "FMUL t35.x t35.x t26.y",        // / ma
        "FMUL t35.y t35.y t26.y",        // ...
        "FMUL t35.z t35.z t26.y",        // ...
        "FMAD t36.x t27.x -t26.w r3.x",  // ddy - t x ddy_ma
        "FMAD t36.y t27.y -t26.w r3.y",  // ...
        "FMAD t36.z t27.z -t26.w r3.z",  // ...
        "FMUL t36.x t36.x t26.y",        // / ma
        "FMUL t36.y t36.y t26.y",        // ...
        "FMUL t36.z t36.z t26.y",        // ...
        "MOV t37.x t27.x",               // the parameter block: coordinates
        "MOV t37.y t27.y",               // ...
        "MOV t37.z t27.z",               // ...
        "FPTFX t37.w t23.x #0x348",      // the level, untouched by the projection
        "FMOV t38.x t27.w",              // the reference
        "SAMPLE_C_L t40.x t37.x t38.x void",
        "MOV r0.x t40.x",
        "MOV r0.y t40.y",
        "MOV r0.z t40.z",
        "MOV r0.w t40.w",
    };
    const std::vector<std::string> all = texts(b);
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - long(expected.size()), all.end()), expected);
    // The axis tests compare "equal".
    uint32_t equal = 0;
    for (const IrInstr* x : b.ir()) equal += x->opcode == EU_FCMP && x->subOp == 2;
    EXPECT_EQ(equal, 3u);
}

// ps_2_0: dcl t0.xy; dcl v0; dcl_2d s0; texld r0, t0, s0; mul r0, r0, v0; mov oC0, r0
TEST(IltSample, Ps20TexldSamplesTheCoordinateSetInPlace) {
    Translated t(streamWords("ps20_texld"));
    ASSERT_EQ(t.status, SCM_OK);
    std::vector<IrInstr*> body;
    for (IrInstr* i : t.body())
        if (i->opcode != EU_RCP && !(i->opcode == EU_FMUL && i->dstReg == i->src[0].reg && i->dstReg >= ILT_INPUT_BASE))
            body.push_back(i);
    const std::vector<std::string> ir = {
        "SAMP r0.x i2.x void void",  // texld r0, t0, s0: t0 (slot 2) read in place, x and y
        "FMUL r0.x r0.x i0.x",       // mul r0, r0, v0
        "FMUL r0.y r0.y i0.y",
        "FMUL r0.z r0.z i0.z",
        "FMUL r0.w r0.w i0.w",
        "MOV o0.x r0.x",  // mov oC0, r0
        "MOV o0.y r0.y",
        "MOV o0.z r0.z",
        "MOV o0.w r0.w",
    };
    EXPECT_EQ(irTexts(body, t.ds.get()), ir);
    const IrInstr* s = body[0];
    EXPECT_EQ(s->samplerSlotWord, 0x000Fu);  // xyzw, texture 0, sampler 0
    EXPECT_EQ(s->sampleFlags >> 4, 1u);      // two parameters (a 2D sampler)
    EXPECT_EQ(s->repeat, 3u);
    EXPECT_EQ(irOperandCount(s->src[0]), 2u);
    EXPECT_EQ(s->src[1].opType, uint32_t(IR_REG_VOID));
}

// ps_2_0: texldp r1, t0, s0; texldb r2, t1, s0; texld r3, t1, s1 (cube)
TEST(IltSample, Ps20ProjectiveBiasedAndCubeForms) {
    Translated t(streamWords("ps20_texture"));
    ASSERT_EQ(t.status, SCM_OK);
    std::vector<std::string> body;
    bool started = false;
    for (IrInstr* i : t.ir()) {
        if (i->opcode == EU_RCP && i->src[0].reg != 0xC6000 + 48 * 4 + 3) started = true;
        if (started) body.push_back(irText(i, t.ds.get()));
        if (started && i->opcode == EU_SAMP && i->dstReg == 12) break;
    }
    const std::vector<std::string> ir = {
        "RCP t0.w i2.w",        // texldp: 1 / w
        "FMUL t0.x i2.x t0.w",  // x, y, z divided
        "FMUL t0.y i2.y t0.w",
        "FMUL t0.z i2.z t0.w",
        "SAMP r1.x t0.x void void",
        "MOV t1.x i3.x",  // texldb: the coordinates into a block
        "MOV t1.y i3.y",
        "FPTFX t1.z i3.w #0x348",  // the bias (w) in fixed point after them
        "SAMP_B r2.x t1.x void void",
        "FMAX t6.x i3.x -i3.x",  // cube: |x|, |y|
        "FMAX t7.y i3.y -i3.y",
        "FMAX t4.x t6.x t7.y",  // the largest magnitude
        "FMAX t8.z i3.z -i3.z",
        "FMAX t4.x t8.z t4.x",
        "RCP t4.y t4.x",        // its reciprocal
        "FMUL t5.x i3.x t4.y",  // projected onto the unit cube
        "FMUL t5.y i3.y t4.y",
        "FMUL t5.z i3.z t4.y",
        "SAMP r3.x t5.x void void",
    };
    EXPECT_EQ(body, ir);
}

}  // namespace

namespace {

TEST(IltKill, TexkillDiscardAndSync) {
    struct Row {
        const char* name;
        uint32_t version;
        IlInstr (*make)(const Bench&);
        std::vector<std::string> ir;
    };
    const Row rows[] = {
        {"texkill r0.xy in ps_2_0: x and y",
         kPs20,
         [](const Bench& b) {
             IlInstr i = b.il(65);
             i.ilOperandMask = 0x01;
             i.ilDst[0] = dst(ILT_TEMP, 0, 0x3);
             return i;
         },
         {
             "FCMP p1541.w r0.x #0x0",       // 0x1805.w = x >= 0
             "FCMP p1542.w r0.y #0x0",       // 0x1806.w = y >= 0
             "AND p1541.w p1541.w p1542.w",  // both
             "AND p2048.x p2048.x p1541.w",  // into the execution mask
             "EMITMSK p2048.x",
         }},
        {"discard_nz r0.x: survivors where r0.x is 0",
         kPs40,
         [](const Bench& b) {
             IlInstr i = b.il(141);
             i.ilOperandMask = 0x08;
             i.ilControl = 1u << 7;
             i.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
             return i;
         },
         {"ICMPI p1542.w r0.x #0x0", "AND p2048.x p2048.x p1542.w", "EMITMSK p2048.x"}},
        {"sync of a pixel shader: a flush whatever its flags",
         kPs40,
         [](const Bench& b) {
             IlInstr i = b.il(318);
             i.ilDst[0].texelOffset = 1;
             return i;
         },
         {"GM_FLUSH void ?p2048.x"}},
        {"sync of a compute shader with both flags: barrier and flush",
         0xFFFA0500,
         [](const Bench& b) {
             IlInstr i = b.il(318);
             i.ilDst[0].texelOffset = 0x5;
             return i;
         },
         {"SYNC ?p2048.x", "GM_FLUSH void ?p2048.x"}},
        {"sync of a compute shader with the barrier flag only",
         0xFFFA0500,
         [](const Bench& b) {
             IlInstr i = b.il(318);
             i.ilDst[0].texelOffset = 0x1;
             return i;
         },
         {"SYNC ?p2048.x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bench b(r.version);
        ASSERT_EQ(b.run(r.make(b)), 1);
        EXPECT_EQ(texts(b), r.ir);
    }
    {
        // discard_z: survivors where the value is not 0.
        Bench b(kPs40);
        IlInstr i = b.il(141);
        i.ilOperandMask = 0x08;
        i.ilSrc[0] = src(ILT_TEMP, 0, 0x00);
        ASSERT_EQ(b.run(i), 1);
        EXPECT_EQ(b.ir()[0]->subOp, 5u);
        EXPECT_EQ(b.ds->killMaskCount, 1u);
    }
    {
        // ps_1_1 texkill t1: x, y and z of coordinate set 1; the kill mask
        // goes to the end of the program.
        using namespace tokens;
        Translated t({ps(1, 1), sm3Op(65), sm3Dst(3, 1), sm3Op(1), sm3Dst(0, 0), sm3Src(3, 1), kSm3End});
        ASSERT_EQ(t.status, SCM_OK);
        std::vector<std::string> kill;
        for (IrInstr* i : t.ir())
            if (i->opcode == EU_FCMP || i->opcode == EU_AND || i->opcode == EU_EMITMSK)
                kill.push_back(irText(i, t.ds.get()));
        const std::vector<std::string> ir = {
            "FCMP p1541.w i3.x #0x0", "FCMP p1542.w i3.y #0x0",      "AND p1541.w p1541.w p1542.w",
            "FCMP p1542.w i3.z #0x0", "AND p1541.w p1541.w p1542.w", "AND p2048.x p2048.x p1541.w",
            "EMITMSK p2048.x",  // moved behind the program's own instructions
        };
        EXPECT_EQ(kill, ir);
        EXPECT_TRUE(t.ds->shaderProps[0] & 0x04);
    }
}

}  // namespace

// ps_4_0 (tests/bec/streams/ps40_sample.hlsl): a 2D sample, a load, a sample
// of a 2D array, and a sample in a loop with an if, each line of the IR with
// the IL instruction it comes from.
TEST(IltSample, Ps40SampleGivesTheGoldenIr) {
    Translated t(streamWords("ps40_sample"));
    ASSERT_EQ(t.status, SCM_OK);
    const std::vector<std::string> ir = {
        "ILD i48.w a195",               // the pixel inputs: w, its reciprocal, v0 perspective-corrected
        "RCP t15.x i48.w",              // ...
        "ILD i0.x a0",                  // ...
        "FMUL i0.x i0.x t15.x",         // ...
        "ILD i0.y a1",                  // ...
        "FMUL i0.y i0.y t15.x",         // ...
        "ILD i0.z a2",                  // ...
        "FMUL i0.z i0.z t15.x",         // ...
        "ILD i0.w a3",                  // ...
        "FMUL i0.w i0.w t15.x",         // ...
        "MOV r0.x i0.x",                // mov r0, v0
        "MOV r0.y i0.y",                // ...
        "MOV r0.z i0.z",                // ...
        "MOV r0.w i0.w",                // ...
        "MOV r1.x r0.x",                // mov r1.xy, r0.xyxx
        "MOV r1.y r0.y",                // ...
        "MOV t1.x r1.x",                // sample r1, r1.xyxx, t0, s0: swizzled coordinates into a block
        "MOV t1.y r1.y",                // ...
        "SAMP t0.x t1.x void void",     // x, y: two parameters
        "MOV r1.x t0.x",                // the destination is also the coordinate register: the result moved
        "MOV r1.y t0.y",                // ...
        "MOV r1.z t0.z",                // ...
        "MOV r1.w t0.w",                // ...
        "MOVIMM r2.x #0x5",             // mov r2.x, 5 / mov r2.y, 6 / mov r2.zw, 0
        "MOVIMM r2.y #0x6",             // ...
        "MOVIMM r2.z #0x0",             // ...
        "MOVIMM r2.w #0x0",             // ...
        "MOV r3.x r2.x",                // mov r3.x, r2.x
        "MOVIMM r2.x #0x1",             // mov r2.x, 1
        "MOV r3.y r2.y",                // mov r3.y, r2.y
        "MOVIMM r2.x #0x2",             // mov r2.x, 2
        "MOV r3.z r2.z",                // mov r3.z, r2.z
        "MOV r2.x r3.x",                // mov r2.xyz, r3.xyzx
        "MOV r2.y r3.y",                // ...
        "MOV r2.z r3.z",                // ...
        "MOV t5.x r2.x",                // ld r2, r2.xyxz, t0: a load always gets a block
        "MOV t5.y r2.y",                // ...
        "MOV t5.z r2.z",                // ...
        "SAMP_LD t4.x t5.x void void",  // x, y, and the level (the coordinate's w, here z) as integers
        "MOV r2.x t4.x",                // the result moved (the destination is the coordinate register)
        "MOV r2.y t4.y",                // ...
        "MOV r2.z t4.z",                // ...
        "MOV r2.w t4.w",                // ...
        "MOV r3.x r0.x",                // mov r3.xyz, r0.xyzx
        "MOV r3.y r0.y",                // ...
        "MOV r3.z r0.z",                // ...
        "MOV t9.x r3.x",                // sample r3, r3.xyzx, t1 (2D array), s0: the coordinates copied
        "MOV t9.y r3.y",                // ...
        "MOV t9.z r3.z",                // ...
        "MOV t9.w r3.x",                // ...
        "FPTFX t9.z t9.z #0x7c0",       // the layer made an integer (float to integer)
        "SAMP t8.x t9.x void void",     // three parameters in the copy: no block
        "MOV r3.x t8.x",                // the result moved
        "MOV r3.y t8.y",                // ...
        "MOV r3.z t8.z",                // ...
        "MOV r3.w t8.w",                // ...
        "MOVIMM r4.x #0x0",             // mov r4, l(0, 0, 0, 0)
        "MOVIMM r4.y #0x0",             // ...
        "MOVIMM r4.z #0x0",             // ...
        "MOVIMM r4.w #0x0",             // ...
        "MOV r4.x r4.x",                // mov r4, r4
        "MOV r4.y r4.y",                // ...
        "MOV r4.z r4.z",                // ...
        "MOV r4.w r4.w",                // ...
        "MOVIMM r5.x #0x0",             // mov r5.x, l(0) / mov r5.x, r5.x
        "MOV r5.x r5.x",                // ...
        "B PDC[0]",                     // loop
        "MOV r5.y r5.x",                // mov r5.y, r5.x
        "MOVIMM r5.z #0x40800000",      // mov r5.z, l(4.0)
        "FCMP r5.y r5.y r5.z",          // lt r5.y, r5.y, r5.z
        "NOR r5.y r5.y r5.y",           // not r5.y, r5.y
        "ICMP p1792.y r5.y #0x0",       // if_nz r5.y: the condition into a predicate
        "B p1792.y #0x0",               // ... and the branch over the empty body (endif)
        "MOV r0.x r0.z",                // mov r0.xy, r0.zwzz
        "MOV r0.y r0.w",                // ...
        "MOV r0.z r5.x",                // mov r0.z, r5.x
        "MOVIMM r0.w #0x3dcccccd",      // mov r0.w, l(0.1)
        "FMUL r0.z r0.z r0.w",          // mul r0.z, r0.z, r0.w
        "MOV t10.z r0.z",               // mov r0.zw, r0.zzzz: through a temporary (it reads what it writes)
        "MOV t10.w r0.z",               // ...
        "MOV r0.z t10.z",               // ...
        "MOV r0.w t10.w",               // ...
        "FADD r0.x r0.x r0.z",          // add r0.xy, r0.xyxx, r0.zwzz
        "FADD r0.y r0.y r0.w",          // ...
        "MOV t12.x r0.x",               // sample r0, r0.xyxx, t0, s0: the block
        "MOV t12.y r0.y",               // ...
        "SAMP t11.x t12.x void void",   // two parameters
        "MOV r0.x t11.x",               // the result moved
        "MOV r0.y t11.y",               // ...
        "MOV r0.z t11.z",               // ...
        "MOV r0.w t11.w",               // ...
        "MOV r6.x r4.x",                // mov r6, r4
        "MOV r6.y r4.y",                // ...
        "MOV r6.z r4.z",                // ...
        "MOV r6.w r4.w",                // ...
        "FADD r0.x r6.x r0.x",          // add r0, r6, r0
        "FADD r0.y r6.y r0.y",          // ...
        "FADD r0.z r6.z r0.z",          // ...
        "FADD r0.w r6.w r0.w",          // ...
        "MOV r4.x r0.x",                // mov r4, r0
        "MOV r4.y r0.y",                // ...
        "MOV r4.z r0.z",                // ...
        "MOV r4.w r0.w",                // ...
        "MOVIMM r5.y #0x40000000",      // mov r5.y, l(2.0)
        "MOV r5.z r0.x",                // mov r5.z, r0.x
        "FCMP r5.y r5.y r5.z",          // lt r5.y, r5.y, r5.z
        "ICMP p1792.y r5.y #0x0",       // if_nz r5.y
        "B p1792.y #0x0",               // ...
        "MOVIMM r6.x #0x3f000000",      // mov r6, l(0.5, 0.5, 0.5, 0.5)
        "MOVIMM r6.y #0x3f000000",      // ...
        "MOVIMM r6.z #0x3f000000",      // ...
        "MOVIMM r6.w #0x3f000000",      // ...
        "FMUL r0.x r0.x r6.x",          // mul r0, r0, r6
        "FMUL r0.y r0.y r6.y",          // ...
        "FMUL r0.z r0.z r6.z",          // ...
        "FMUL r0.w r0.w r6.w",          // ...
        "MOV r4.x r0.x",                // mov r4, r0
        "MOV r4.y r0.y",                // ...
        "MOV r4.z r0.z",                // ...
        "MOV r4.w r0.w",                // ...
        "MOV r0.x r5.x",                // endif; mov r0.x, r5.x
        "MOVIMM r0.y #0x3f800000",      // mov r0.y, l(1.0)
        "FADD r0.x r0.x r0.y",          // add r0.x, r0.x, r0.y
        "MOV r5.x r0.x",                // mov r5.x, r0.x
        "B PDC[-1]",                    // endloop: back to the loop's head
        "FADD r0.x r1.x r2.x",          // add r0, r1, r2
        "FADD r0.y r1.y r2.y",          // ...
        "FADD r0.z r1.z r2.z",          // ...
        "FADD r0.w r1.w r2.w",          // ...
        "FADD r0.x r0.x r3.x",          // add r0, r0, r3
        "FADD r0.y r0.y r3.y",          // ...
        "FADD r0.z r0.z r3.z",          // ...
        "FADD r0.w r0.w r3.w",          // ...
        "MOV r1.x r4.x",                // mov r1, r4
        "MOV r1.y r4.y",                // ...
        "MOV r1.z r4.z",                // ...
        "MOV r1.w r4.w",                // ...
        "FADD r0.x r0.x r1.x",          // add r0, r0, r1
        "FADD r0.y r0.y r1.y",          // ...
        "FADD r0.z r0.z r1.z",          // ...
        "FADD r0.w r0.w r1.w",          // ...
        "MOV o0.x r0.x",                // mov o0, r0
        "MOV o0.y r0.y",                // ...
        "MOV o0.z r0.z",                // ...
        "MOV o0.w r0.w",                // ...
        "EMITALPHA o0.w ?p2048.x",      // ret: the alpha and colour exports
        "EMITCLR_End o0.x ?p2048.x",    // ...
    };
    EXPECT_EQ(irTexts(t.ir(), t.ds.get()), ir);
    // The sampler instructions: the slots (texture, sampler), the
    // channels, the parameter count less one.
    struct Sample {
        uint32_t opcode, slotWord, params;
    };
    const Sample samples[] = {
        {EU_SAMP, 0x000F, 1},     // t0, s0, xyzw; x, y
        {EU_SAMP_LD, 0x000F, 2},  // t0; x, y, level
        {EU_SAMP, 0x001F, 2},     // t1, s0; x, y, layer
        {EU_SAMP, 0x000F, 1},     // the loop's t0 sample
    };
    std::vector<const IrInstr*> found;
    for (const IrInstr* i : t.ir())
        if (euIsSampleOpcode(i->opcode)) found.push_back(i);
    ASSERT_EQ(found.size(), std::size(samples));
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(found[k]->opcode, samples[k].opcode);
        EXPECT_EQ(found[k]->samplerSlotWord, samples[k].slotWord);
        EXPECT_EQ(found[k]->sampleFlags >> 4, samples[k].params);
    }
}
