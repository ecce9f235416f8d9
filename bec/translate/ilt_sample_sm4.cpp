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

// ---- Face gradients of cube samples.

constexpr uint32_t kSignPredicate = 6144;  // p0
constexpr uint32_t kCmpGt = 1;
constexpr uint32_t kHalf = 0x3F000000;

IlInstr stepOf(const IlInstr& base, uint32_t operands, uint32_t t, uint32_t mask) {
    IlInstr c = base;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    iltSetTempDst(c.ilDst[0], t, mask);
    return c;
}

// p0.comp = a.aSel > b.bSel
int greaterInto(ScmContext* ctx, const IlInstr& base, uint32_t comp, IlSource a, uint32_t aSel, IlSource b,
                uint32_t bSel, IrInstr** cursor) {
    IlInstr c = stepOf(base, 0x19, 0, 0);
    c.ilDst[0] = IlDest{};
    c.ilDst[0].type = ILT_PREDICATE;
    c.ilDst[0].reg = kSignPredicate;
    c.ilDst[0].writeMask = 1u << comp;
    iltSetSwizzle(a, (aSel & 3) * 0x55);
    iltSetSwizzle(b, (bSel & 3) * 0x55);
    c.ilSrc[0] = a;
    c.ilSrc[1] = b;
    c.ilControl = kCmpGt;
    return iltTranslateSetp(ctx, &c, cursor);
}

// t.comp = (negate ? -v : v).sel, guarded on p0.w when `guarded`.
int moveComponent(ScmContext* ctx, const IlInstr& base, uint32_t t, uint32_t comp, const IlSource& v, uint32_t sel,
                  bool negate, bool guarded, IrInstr** cursor) {
    IlInstr m = stepOf(base, 0x09, t, 1u << comp);
    m.ilSrc[0] = v;
    iltSetSwizzle(m.ilSrc[0], (v.swizzle[sel] & 3) * 0x55);
    m.ilSrc[0].srcMod = negate ? ILT_MOD_NEG : ILT_MOD_NONE;
    if (guarded) {
        m.ilPredFlags = 1;
        m.ilPredReg = kSignPredicate;
        m.ilPredSwizzle = 0xFF;
    }
    return iltTranslateMov(ctx, &m, cursor);
}

// How one major axis maps the direction onto its faces: the major value and
// the two face coordinates, each a component of the direction and its sign
// on the positive face (p) and on the negative one (n).
struct FaceAxis {
    uint32_t comp[3];  // ma, s, t
    bool negP[3], negN[3];
};
// The cube-map face table of the graphics standards: +x s = -z, t = -y;
// -x s = z, t = -y; +y s = x, t = z; -y s = x, t = -z; +z s = x, t = -y;
// -z s = -x, t = -y; the major value is |a|.
constexpr FaceAxis kFaceAxes[3] = {
    {{0, 2, 1}, {false, true, true}, {true, false, true}},
    {{1, 0, 2}, {false, false, false}, {true, false, true}},
    {{2, 0, 1}, {false, false, true}, {true, true, true}},
};

// The face coordinates and their two gradients in texels, for the face of
// `axis` that the sign of that component picks: out[g].xy = half size x
// (dsc x ma - sc x dma, dtc x ma - tc x dma) / ma^2.
int axisGradients(ScmContext* ctx, const IlInstr& r, uint32_t axis, uint32_t half, const uint32_t out[2],
                  IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(&r);
    const FaceAxis& f = kFaceAxes[axis];
    const IlSource& c = r.ilSrc[0];
    IlSource zero{};
    iltSetImmSrc(zero, 0, 0, 0, 0);
    if (!greaterInto(ctx, r, 3, c, c.swizzle[f.comp[0]], zero, 0, cursor)) return 0;
    // Unguarded: the signs of the negative face, then those of the positive one where p0.w.
    const IlSource* from[3] = {&c, &r.ilSrc[3], &r.ilSrc[4]};
    uint32_t v[3];
    for (uint32_t k = 0; k < 3; ++k) {
        v[k] = irNewTempReg(ds);
        for (uint32_t q = 0; q < 3; ++q) {
            const uint32_t sel = f.comp[q];
            if (!moveComponent(ctx, r, v[k], q, *from[k], sel, f.negN[q], false, cursor)) return 0;
            if (f.negP[q] != f.negN[q] && !moveComponent(ctx, r, v[k], q, *from[k], sel, f.negP[q], true, cursor))
                return 0;
        }
    }
    // w = half size / ma^2
    const uint32_t w = irNewTempReg(ds);
    IlInstr rcp = stepOf(r, 0x09, w, 1);
    iltSetTempSrc(rcp.ilSrc[0], v[0], 0x00);
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr sq = stepOf(r, 0x19, w, 1);
    iltSetTempSrc(sq.ilSrc[0], w, 0x00);
    iltSetTempSrc(sq.ilSrc[1], w, 0x00);
    if (!iltTranslateMul(ctx, &sq, cursor)) return 0;
    iltSetTempSrc(sq.ilSrc[1], half, 0x00);
    if (!iltTranslateMul(ctx, &sq, cursor)) return 0;
    for (uint32_t g = 0; g < 2; ++g) {
        const uint32_t dv = v[1 + g];
        // out = d(s, t) x ma
        IlInstr mul = stepOf(r, 0x19, out[g], 3);
        iltSetTempSrc(mul.ilSrc[0], dv, 0x39);  // (ds, dt)
        iltSetTempSrc(mul.ilSrc[1], v[0], 0x00);
        if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
        // out -= (s, t) x dma
        IlInstr mad = stepOf(r, 0x39, out[g], 3);
        iltSetTempSrc(mad.ilSrc[0], v[0], 0x39);  // (s, t)
        mad.ilSrc[0].srcMod = ILT_MOD_NEG;
        iltSetTempSrc(mad.ilSrc[1], dv, 0x00);
        iltSetTempSrc(mad.ilSrc[2], out[g]);
        if (!iltTranslateMad(ctx, &mad, cursor)) return 0;
        IlInstr scale = stepOf(r, 0x19, out[g], 3);
        iltSetTempSrc(scale.ilSrc[0], out[g]);
        iltSetTempSrc(scale.ilSrc[1], w, 0x00);
        if (!iltTranslateMul(ctx, &scale, cursor)) return 0;
    }
    return 1;
}

// The gradients of the face of the largest direction component into two new
// temporaries `len` (x gradient, y gradient; components x and y).
int cubeFaceGradients(ScmContext* ctx, const IlInstr& r, uint32_t size, uint32_t len[2], IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(&r);
    const IlSource& c = r.ilSrc[0];
    // h = |c|, the half face size
    const uint32_t h = irNewTempReg(ds), half = irNewTempReg(ds);
    IlInstr mag = stepOf(r, 0x19, h, 7);
    mag.ilSrc[0] = c;
    mag.ilSrc[1] = c;
    mag.ilSrc[1].srcMod = ILT_MOD_NEG;
    if (!iltTranslateMax(ctx, &mag, cursor)) return 0;
    IlInstr hs = stepOf(r, 0x19, half, 1);
    iltSetTempSrc(hs.ilSrc[0], size, 0x00);
    iltSetImmSrc(hs.ilSrc[1], kHalf, kHalf, kHalf, kHalf);
    if (!iltTranslateMul(ctx, &hs, cursor)) return 0;
    uint32_t axes[3][2];
    for (uint32_t a = 0; a < 3; ++a) {
        axes[a][0] = irNewTempReg(ds);
        axes[a][1] = irNewTempReg(ds);
        if (!axisGradients(ctx, r, a, half, axes[a], cursor)) return 0;
    }
    // The face the sampler reads: x unless max(|y|, |z|) > |x|, then y
    // unless |z| > |y|. On a tie (an edge or a corner of the cube) the
    // first axis keeps the face, as the sampler picks it from the
    // normalised direction, where the tied components are both 1.
    const uint32_t m = irNewTempReg(ds);
    IlSource hx{}, hy{}, hz{}, hm{};
    iltSetTempSrc(hx, h);
    iltSetTempSrc(hy, h, 0x55);
    iltSetTempSrc(hz, h, 0xAA);
    iltSetTempSrc(hm, m);
    IlInstr mx = stepOf(r, 0x19, m, 1);
    mx.ilSrc[0] = hy;
    mx.ilSrc[1] = hz;
    if (!iltTranslateMax(ctx, &mx, cursor)) return 0;
    if (!greaterInto(ctx, r, 0, hz, 2, hy, 1, cursor) || !greaterInto(ctx, r, 1, hm, 0, hx, 0, cursor)) return 0;
    auto pick = [&](uint32_t to, uint32_t from, int predicate) {
        IlInstr mv = stepOf(r, 0x09, to, 3);
        iltSetTempSrc(mv.ilSrc[0], from);
        if (predicate >= 0) {
            mv.ilPredFlags = 1;
            mv.ilPredReg = kSignPredicate;
            mv.ilPredSwizzle = uint32_t(predicate) * 0x55;
        }
        return iltTranslateMov(ctx, &mv, cursor);
    };
    for (uint32_t g = 0; g < 2; ++g) {
        // yz: face y, face z where p0.x; then face x, yz where p0.y.
        const uint32_t yz = irNewTempReg(ds);
        len[g] = irNewTempReg(ds);
        if (!pick(yz, axes[1][g], -1) || !pick(yz, axes[2][g], 0) || !pick(len[g], axes[0][g], -1) ||
            !pick(len[g], yz, 1))
            return 0;
    }
    return 1;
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
    // Other clients remap the sample index through their table: element
    // n / 4, component n mod 4. An index in a register is moved into d and
    // read as a register-indexed constant of the table (counted in
    // components); the source preparation leaves such an operand alone.
    const IlSource& idx = in->ilSrc[2];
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
    if (idx.type == ILT_IMMEDIATE) {
        const uint32_t n = idx.imm[idx.swizzle[0] & 3];
        if (n >= 16) return 0;
        mov.ilSrc[0].reg = n / 4;
        iltSetSwizzle(mov.ilSrc[0], (n % 4) * 0x55);
    } else {
        IlInstr first = mov;
        first.ilSrc[0] = idx;
        iltSetSwizzle(first.ilSrc[0], (idx.swizzle[0] & 3) * 0x55);
        if (!iltTranslateMov(ctx, &first, cursor)) return 0;
        mov.ilSrc[0].reg = d;
        mov.ilSrc[0].flags = 0x02;
        iltSetSwizzle(mov.ilSrc[0], 0x00);
    }
    if (!iltPrepareSrcOperands(ctx, &mov, cursor) || !iltTranslateMov(ctx, &mov, cursor)) return 0;
    iltSetTempSrc(r.ilSrc[3], d, 0);
    return iltEmitSample(ctx, &r, in, cursor, 0);
}

// The EU sampler has no gradient form: the LOD is log2 of the longer of the
// two gradients in texels, sqrt(max(|ddx size|^2, |ddy size|^2)), over two
// components (three for volume textures, one for 1D textures and 1D arrays,
// whose second size is a layer count and whose gradients have no second
// component). On a cube the gradients are those of the face coordinates of
// the face the sample falls on.
int iltTranslateSampleD(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IlInstr r = requestOf(in, in->ilOpcode == kOpSampleCD ? EU_SAMPLE_C_L : EU_SAMP_L);
    const uint32_t s = in->ilSrc[1].reg;
    // The size of a slot chosen at run time cannot be read here: refused.
    if ((in->ilSrc[1].flags & 0x0E) || s >= SCM_RESOURCE_RECORDS) return 0;
    const uint32_t d = ds->resources[s].dimension;
    const bool cube = d == ILT_DIM_CUBE || d == ILT_DIM_CUBE_ARRAY;
    if (!materialize(ctx, &r, 4, cursor)) return 0;
    const uint32_t comps = d == ILT_DIM_3D ? 7 : d == ILT_DIM_1D || d == ILT_DIM_1D_ARRAY ? 1 : 3;
    const uint32_t size = irNewTempReg(ds);
    if (!iltEmitTextureSize(ctx, &r, s, size, comps, cursor)) return 0;
    uint32_t len[2];
    IlInstr unguarded = r;
    unguarded.ilPredFlags = 0;
    if (cube) {
        if (!cubeFaceGradients(ctx, unguarded, size, len, cursor)) return 0;
        for (uint32_t g = 0; g < 2; ++g) {
            IlSource grad{};
            iltSetTempSrc(grad, len[g]);
            if (!iltEmitLengthSquared(ctx, unguarded, grad, len[g], comps, cursor)) return 0;
        }
    } else {
        for (uint32_t g = 0; g < 2; ++g) {
            len[g] = irNewTempReg(ds);
            if (!iltEmitScaledLengthSquared(ctx, unguarded, r.ilSrc[3 + g], size, len[g], comps, cursor)) return 0;
        }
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
