// Texture reads of models 4/5: ld, ld_ms and the sample family. Each makes a
// sample request of its instruction (the resource's return swizzle moved
// onto the sampler operand, where the core reads it) and hands it to the
// sample core.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"
#include "bec/translate/ilt_sample.h"

namespace {

constexpr uint32_t kOpLd = 173, kOpSampleCD = 659;
constexpr uint32_t kSampleRemapBuffer = 25;

bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }
uint8_t& propByte(ScmDataStruct* ds, uint32_t byte) { return reinterpret_cast<uint8_t*>(ds->shaderProps)[byte]; }

// The request: the EU opcode, the resource's swizzle on the sampler operand.
IlInstr requestOf(const IlInstr* in, uint32_t opcode) {
    IlInstr r = *in;
    r.ilOpcode = opcode;
    for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = in->ilSrc[1].swizzle[c];
    return r;
}

int materialize(ScmContext* ctx, IlInstr* r, uint32_t last, IrInstr** cursor) {
    for (uint32_t n = 0; n <= last; ++n) {
        if (r->ilSrc[n].type != ILT_IMMEDIATE) continue;
        iltAllowances(r->ilSrc[n]) &= ~ILT_ALLOW_IMM;
        if (!iltMaterializeImmediateSrc(ctx, r, n, cursor)) return 0;
    }
    return 1;
}

int plain(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t opcode) {
    IlInstr r = requestOf(in, opcode);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

}  // namespace

int iltCheckLdResource(ScmContext*, IlInstr* in) { return in->ilSrc[1].type == ILT_RESOURCE; }
int iltCheckSampleOperands(ScmContext*, IlInstr* in) {
    return in->ilSrc[1].type == ILT_RESOURCE && in->ilSrc[2].type == ILT_SAMPLER;
}

int iltTranslateSample(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = requestOf(in, EU_SAMP);
    if (!materialize(ctx, &r, 3, cursor)) return 0;
    return iltEmitSample(ctx, &r, in, cursor, 0);
}
int iltTranslateSampleL(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr r = requestOf(in, EU_SAMP_L);
    // An immediate LOD stays an immediate: it is converted straight from its value.
    if (!materialize(ctx, &r, 2, cursor)) return 0;
    return iltEmitSample(ctx, &r, in, cursor, 0);
}
int iltTranslateSampleC(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return plain(ctx, in, cursor, EU_SAMPLE_C); }
int iltTranslateSampleCLz(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return plain(ctx, in, cursor, EU_SAMPLE_C_LZ);
}
int iltTranslateSampleB(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return plain(ctx, in, cursor, EU_SAMP_B); }
int iltTranslateSampleCL(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return plain(ctx, in, cursor, EU_SAMPLE_C_L);
}
int iltTranslateSampleCB(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return plain(ctx, in, cursor, EU_SAMPLE_C_B);
}

// The source preparation also reaches here for constants read through the
// sampler; that form is not built, so only ld itself is translated.
int iltTranslateLd(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (in->ilOpcode != kOpLd) return 0;
    IlInstr r = requestOf(in, EU_SAMP_LD);
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    r.ilSrc[2].reg = isGl(ctx) ? in->ilSrc[1].reg : 0;
    for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = in->ilSrc[1].swizzle[c];
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

int iltTranslateLdMs(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IlInstr r = requestOf(in, EU_SAMP_LD2DMS);
    r.ilSrc[3] = in->ilSrc[2];
    r.ilSrc[2] = IlSource{};
    r.ilSrc[2].type = ILT_SAMPLER;
    for (uint32_t c = 0; c < 4; ++c) r.ilSrc[2].swizzle[c] = in->ilSrc[1].swizzle[c];
    if (isGl(ctx)) {
        propByte(ds, 5) |= 0x40;
        return iltEmitSample(ctx, &r, in, cursor, 0);
    }
    // Other clients remap the sample index through their table; an index
    // in a register reads it indexed, which is not taken yet.
    const IlSource& idx = in->ilSrc[2];
    if (idx.type != ILT_IMMEDIATE) return 0;
    const uint32_t n = idx.imm[idx.swizzle[0] & 3];
    if (n >= 16) return 0;
    ScmConstBuffer& b = ds->constBuffers[kSampleRemapBuffer];
    b.flags |= 0x05;
    b.size = 16;
    const uint32_t d = irNewTempReg(ds);
    IlInstr mov = r;
    mov.ilOperandMask = 9;
    mov.ilPredFlags = 0;
    iltSetTempDst(mov.ilDst[0], d, 1);
    mov.ilSrc[0] = IlSource{};
    mov.ilSrc[0].type = ILT_CONST_BUFFER;
    mov.ilSrc[0].relOffset = kSampleRemapBuffer;
    mov.ilSrc[0].reg = n / 4;
    iltSetSwizzle(mov.ilSrc[0], (n % 4) * 0x55);
    if (!iltPrepareSrcOperands(ctx, &mov, cursor) || !iltTranslateMov(ctx, &mov, cursor)) return 0;
    iltSetTempSrc(r.ilSrc[3], d, 0);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

// The EU sampler has no gradient form: the LOD is log2 of the longer of the
// two gradients in texels, sqrt(max(|ddx size|^2, |ddy size|^2)), over two
// components (three for volume textures).
int iltTranslateSampleD(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IlInstr r = requestOf(in, in->ilOpcode == kOpSampleCD ? EU_SAMPLE_C_L : EU_SAMP_L);
    const uint32_t s = in->ilSrc[1].reg;
    // The size of a slot chosen at run time cannot be read here, and the
    // gradients of cube faces are not built: both are refused.
    if ((in->ilSrc[1].flags & 0x0E) || s >= SCM_RESOURCE_RECORDS) return 0;
    const uint32_t d = ds->resources[s].dimension;
    if (d == ILT_DIM_CUBE || d == ILT_DIM_CUBE_ARRAY) return 0;
    if (!materialize(ctx, &r, 4, cursor)) return 0;
    const uint32_t comps = d == ILT_DIM_3D ? 7 : 3;
    const uint32_t size = irNewTempReg(ds);
    if (!iltEmitTextureSize(ctx, &r, s, size, comps, cursor)) return 0;
    uint32_t len[2];
    for (uint32_t g = 0; g < 2; ++g) {
        len[g] = irNewTempReg(ds);
        IlInstr unguarded = r;
        unguarded.ilPredFlags = 0;
        if (!iltEmitScaledLengthSquared(ctx, unguarded, r.ilSrc[3 + g], size, len[g], comps, cursor)) return 0;
    }
    IlInstr step = r;
    step.ilOperandMask = 0x19;
    step.ilPredFlags = 0;
    iltSetTempDst(step.ilDst[0], len[0], 1);
    iltSetTempSrc(step.ilSrc[0], len[0], 0x00);
    iltSetTempSrc(step.ilSrc[1], len[1], 0x00);
    if (!iltTranslateMax(ctx, &step, cursor)) return 0;
    step.ilOperandMask = 0x09;
    if (!iltTranslateSqrt(ctx, &step, cursor) || !iltTranslateLog(ctx, &step, cursor)) return 0;
    iltSetTempSrc(r.ilSrc[3], len[0], 0x00);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}
