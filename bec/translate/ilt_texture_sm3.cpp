// Texture instructions of models 1-3: texcoord/texcrd, tex/texld (with its
// projective and biased forms), texldl and tex_c. In pixel models 1.0-1.3
// the destination's number names the stage (coordinate set, texture and
// sampler); from 1.4 the coordinates are a source, from 2.0 the sampler a
// sampler register.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_raw_emit.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kOpAdd = 2, kBiased = 2;
// Float constant 368 + sampler (buffer 23): the texture's size and its
// largest LOD, for texldd.
constexpr uint32_t kLodBuffer = 23;
constexpr uint32_t kFixedPointControl = 0x348;

uint32_t version(const IlInstr* i) { return iltOwner(i)->versionToken & 0xFFFF; }
bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }

// The stage of a pixel 1.0-1.3 instruction: coordinate set n, texture and
// sampler n, all four components.
void stageOperands(IlInstr& r, uint32_t n) {
    r.ilSrc[0] = IlSource{};
    r.ilSrc[0].type = ILT_TEXCRD_IN;
    r.ilSrc[0].reg = n;
    iltSetSwizzle(r.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = n;
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    r.ilSrc[2].reg = n;
    iltSetSwizzle(r.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    r.ilDst[0].writeMask = 0xF;
}

// Resource and sampler n, identity return swizzle, coordinates as parsed.
void pixel14Operands(IlInstr& r, uint32_t n) {
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = n;
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    r.ilSrc[2].reg = n;
    iltSetSwizzle(r.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    r.ilDst[0].writeMask = 0xF;
}

// Models 2.0 on: the sampler register of source 1 is texture and sampler;
// models 3 and the GL client keep its swizzle as the return swizzle.
void samplerOperands(ScmContext* ctx, IlInstr& r, const IlInstr* in) {
    const IlSource s = in->ilSrc[1];
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = s.reg;
    r.ilSrc[2] = s;
    if (version(in) < 0x0300 && !isGl(ctx)) {
        iltSetSwizzle(r.ilSrc[2], ILT_SWIZZLE_IDENTITY);
        r.ilDst[0].writeMask = 0xF;
    }
}

// Source 3 becomes the coordinates with their `comp` selector first.
void fromCoordinate(IlInstr& r, uint32_t comp) {
    r.ilSrc[3] = r.ilSrc[0];
    r.ilSrc[3].swizzle[0] = r.ilSrc[0].swizzle[comp];
}

bool typeAtMost(const IlSource& s, uint32_t t) { return s.type <= t; }

}  // namespace

int iltCheckTexcoord(ScmContext*, IlInstr* in) {
    const uint32_t v = version(in);
    if (v < 0x0104) return in->ilDst[0].type == ILT_ADDRESS;
    if (v == 0x0104) return in->ilDst[0].type == ILT_TEMP && in->ilSrc[0].type == ILT_ADDRESS;
    return 1;
}

int iltCheckTex(ScmContext*, IlInstr* in) {
    const uint32_t v = version(in);
    const IlSource& s0 = in->ilSrc[0];
    if (v < 0x0104) return in->ilDst[0].type == ILT_ADDRESS;
    if (v == 0x0104) return (s0.type == ILT_ADDRESS || s0.type == ILT_TEMP) && in->ilDst[0].type == ILT_TEMP;
    if (v < 0x0300) return (s0.type == ILT_ADDRESS || s0.type == ILT_TEMP) && in->ilSrc[1].type == ILT_SAMPLER;
    return s0.type <= ILT_CONST && in->ilSrc[1].type == ILT_SAMPLER;
}

int iltCheckTexLod(ScmContext*, IlInstr* in) {
    return typeAtMost(in->ilSrc[0], ILT_ADDRESS) && in->ilSrc[1].type == ILT_SAMPLER;
}

// Forms whose compare operation or reference the stream cannot give are
// refused: control value 2 names no compare operation, and pixel 1.0-1.3
// streams carry no operand for the reference.
int iltCheckTexC(ScmContext*, IlInstr* in) {
    const uint32_t v = version(in);
    if (v < 0x0104) return 0;
    if (v >= 0x0200 && in->ilControl == kBiased) return 0;
    return typeAtMost(in->ilSrc[0], ILT_ADDRESS);
}

int iltTranslateTexcoord(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t v = version(in);
    if (v < 0x0104) {
        IlInstr add = *in;
        add.ilOpcode = kOpAdd;
        add.ilOperandMask = 0x19;
        add.ilDst[0].resultMod |= 1;
        add.ilSrc[0] = IlSource{};
        add.ilSrc[0].type = ILT_TEXCRD_IN;
        add.ilSrc[0].reg = in->ilDst[0].reg;
        iltSetSwizzle(add.ilSrc[0], ILT_SWIZZLE_IDENTITY);
        iltSetImmSrc(add.ilSrc[1], 0, 0, 0, 0);
        if (!iltPrepareSrcOperands(ctx, &add, cursor)) return 0;
        return iltTranslateAdd(ctx, &add, cursor);
    }
    if (v == 0x0104) return iltTranslateMov(ctx, in, cursor);
    return 1;
}

int iltTranslateTex(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = *in;
    const uint32_t v = version(in);
    r.ilOpcode = EU_SAMP;
    if (v < 0x0104) {
        stageOperands(r, in->ilDst[0].reg);
    } else if (v == 0x0104) {
        pixel14Operands(r, in->ilDst[0].reg);
    } else {
        if (in->ilControl == kBiased) r.ilOpcode = EU_SAMP_B;
        samplerOperands(ctx, r, in);
        if (r.ilOpcode == EU_SAMP_B && v <= 0x0300) fromCoordinate(r, 3);
    }
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

int iltTranslateTexldl(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = *in;
    r.ilOpcode = EU_SAMP_L;
    fromCoordinate(r, 3);
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = in->ilSrc[1].reg;
    r.ilSrc[2] = in->ilSrc[1];
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

int iltTranslateTexC(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = *in;
    const uint32_t v = version(in);
    r.ilOpcode = EU_SAMPLE_C;
    if (v == 0x0104) {
        pixel14Operands(r, in->ilDst[0].reg);
    } else {
        samplerOperands(ctx, r, in);
        fromCoordinate(r, 2);
    }
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

int iltCheckTexldd(ScmContext*, IlInstr* in) {
    return in->ilSrc[0].type <= ILT_ADDRESS && in->ilSrc[1].type == ILT_SAMPLER && in->ilSrc[2].type <= ILT_ADDRESS &&
           in->ilSrc[3].type <= ILT_ADDRESS;
}

// The LOD = min(log2 max(|ddx size|, |ddy size|), largest LOD), over two
// components (three for volume textures), in fixed point after the
// coordinates of the request's own block.
int iltTranslateTexldd(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t s = in->ilSrc[1].reg;
    if (s >= IR_MAX_SAMPLERS) return 0;
    const uint32_t comps = ds->program->samplerTypes[s] == ILT_SAMPLER_VOLUME ? 7 : 3;
    for (uint32_t n = 0; n < 4; ++n) {
        iltAllowances(in->ilSrc[n]) &= ~ILT_ALLOW_IMM;
        if (!iltMaterializeImmediateSrc(ctx, in, n, cursor)) return 0;
    }
    ds->constBuffers[kLodBuffer].flags &= uint16_t(~1u);
    const uint32_t a = irNewTempReg(ds);
    for (uint32_t c = 0; c < 4; ++c) {
        IrInstr* o = iltOpenRaw(cursor, EU_CLD);
        iltRawDst(o, IR_REG_GENERAL, a * 4 + c);
        iltRawSrc(o, 0, IR_REG_BANK_CONST, c | (s & 0xFFF) << 2 | kLodBuffer << 14);
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    IlInstr base = *in;
    base.ilPredFlags = 0;
    base.ilPred2Flags = 0;
    uint32_t len[2];
    for (uint32_t g = 0; g < 2; ++g) {
        len[g] = irNewTempReg(ds);
        if (!iltEmitScaledLengthSquared(ctx, base, in->ilSrc[2 + g], a, len[g], comps, cursor)) return 0;
        IlInstr root = base;
        root.ilOperandMask = 0x09;
        iltSetTempDst(root.ilDst[0], len[g], 1);
        iltSetTempSrc(root.ilSrc[0], len[g], 0x00);
        if (!iltTranslateSqrt(ctx, &root, cursor)) return 0;
    }
    IlInstr step = base;
    step.ilOperandMask = 0x19;
    iltSetTempDst(step.ilDst[0], len[0], 1);
    iltSetTempSrc(step.ilSrc[0], len[0], 0x00);
    iltSetTempSrc(step.ilSrc[1], len[1], 0x00);
    if (!iltTranslateMax(ctx, &step, cursor)) return 0;
    IlInstr log = step;
    log.ilOperandMask = 0x09;
    if (!iltTranslateLog(ctx, &log, cursor)) return 0;
    iltSetTempSrc(step.ilSrc[1], a, 0xFF);
    if (!iltTranslateMin(ctx, &step, cursor)) return 0;
    IlInstr fixed = step;
    fixed.ilDst[0].resultMod = 1;
    iltSetImmSrc(fixed.ilSrc[1], kFixedPointControl, kFixedPointControl, kFixedPointControl, kFixedPointControl);
    if (!iltEmitOp2SignedCond(ctx, &fixed, EU_FPTFX, cursor, IltConversion{8, 13, 1, false})) return 0;
    // The request reads its coordinates and LOD from one new temporary.
    IlInstr r = *in;
    r.ilOpcode = EU_SAMP_L;
    r.ilSrc[1] = IlSource{};
    r.ilSrc[1].type = ILT_SAMPLER_RESOURCE;
    r.ilSrc[1].reg = s;
    r.ilSrc[2] = in->ilSrc[1];
    const uint32_t k = iltSampleCoordCount(ds, &r);
    if (k > 3) return 0;
    const uint32_t t = irNewTempReg(ds);
    IlInstr lod = base;
    lod.ilOperandMask = 0x09;
    iltSetTempDst(lod.ilDst[0], t, 1u << k);
    iltSetTempSrc(lod.ilSrc[0], len[0], 0x00);
    if (!iltEmitScalarFmov(ctx, &lod, cursor)) return 0;
    IlInstr coords = base;
    coords.ilOperandMask = 0x09;
    iltSetTempDst(coords.ilDst[0], t, (1u << k) - 1);
    if (!iltEmitScalarFmov(ctx, &coords, cursor)) return 0;
    iltSetTempSrc(r.ilSrc[0], t);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}
