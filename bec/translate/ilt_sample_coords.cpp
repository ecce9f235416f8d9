// Coordinates the EU sampler cannot take as they stand: cube maps are
// projected onto the unit cube, rectangle textures' texel coordinates
// divided by the size, projective coordinates divided by w, and array
// layers made integers (six layers per cube of a cube array); slots chosen
// at run time are computed, and comparison samples of vertex shaders kept
// off the exact texel and level boundaries where the sampler rounds apart.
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

constexpr uint32_t kFloatToInt = 0x7C0;  // FPTFX control: float to integer
constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kNoCubeLayers = 27;  // the client word that keeps cube-array layers as given
// Texture sizes: driver constant buffer 19 (element = resource slot), read
// in models 1-3 as float constant register 304 + sampler slot.
constexpr uint32_t kSizeBuffer = 19;
constexpr uint32_t kHalf = 0x3F000000, kLodNudge = 0x3EA04189, kSnapStep = 0x3C800000;
constexpr uint32_t kCmpEq = 2, kCmpLt = 4;
constexpr uint32_t kPredicateP0 = 6144, kMajorAxisPredicate = 6400;

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }

IlInstr scratchOf(const IlInstr* req, uint32_t operands) {
    IlInstr c = *req;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilExtFlags &= uint8_t(~0x04);
    return c;
}

void pointAt(IlSource& coords, uint32_t t) {
    iltSetTempSrc(coords, t);
    coords.flags = 0;
}

bool isCube(const ScmDataStruct* ds, const IlInstr* req) {
    const uint32_t v = ds->versionToken & 0xFFFF, type = scmShaderType(ds->versionToken);
    if (scmMajorVersion(ds->versionToken) >= 4) {
        const uint32_t d = iltSampleDimension(ds, req);
        return d == ILT_DIM_CUBE || d == ILT_DIM_CUBE_ARRAY;
    }
    const bool model = (type == SCM_TYPE_PIXEL && v >= 0x0200) || (type == SCM_TYPE_VERTEX && v >= 0x0300);
    const uint32_t s = req->ilSrc[2].reg;
    return model && s < IR_MAX_SAMPLERS && ds->program->samplerTypes[s] == ILT_SAMPLER_CUBE;
}

bool compareSample(uint32_t op) { return op >= EU_SAMPLE_C && op <= EU_SAMPLE_C_L; }

IlSource tempSrc(uint32_t reg, uint32_t swizzle) {
    IlSource s{};
    iltSetTempSrc(s, reg, swizzle);
    return s;
}

IlSource immSrc(uint32_t v) {
    IlSource s{};
    iltSetImmSrc(s, v, v, v, v);
    return s;
}

IlDest predicateDst(uint32_t mask) {
    IlDest d{};
    d.type = ILT_PREDICATE;
    d.reg = kPredicateP0;
    d.writeMask = mask;
    return d;
}

// A step predicated on p0 component `comp`.
void predicateOn(IlInstr& c, uint32_t comp) {
    c.ilPredFlags = 1;
    c.ilPredReg = kPredicateP0;
    c.ilPredSwizzle = comp * 0x55;
}

}  // namespace

int iltEmitLengthSquared(ScmContext* ctx, const IlInstr& base, const IlSource& v, uint32_t t, uint32_t comps,
                         IrInstr** cursor) {
    IlInstr mul = base;
    mul.ilOperandMask = 0x19;
    iltSetTempDst(mul.ilDst[0], t, comps);
    mul.ilSrc[0] = v;
    mul.ilSrc[1] = v;
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    for (uint32_t c = 1; c < 4; ++c) {
        if (!(comps & (1u << c))) continue;
        IlInstr add = mul;
        iltSetTempDst(add.ilDst[0], t, 1);
        iltSetTempSrc(add.ilSrc[0], t, 0x00);
        iltSetTempSrc(add.ilSrc[1], t, c * 0x55);
        if (!iltTranslateAdd(ctx, &add, cursor)) return 0;
    }
    return 1;
}

int iltEmitScaledLengthSquared(ScmContext* ctx, const IlInstr& base, const IlSource& gradient, uint32_t scale,
                               uint32_t t, uint32_t comps, IrInstr** cursor) {
    IlInstr mul = base;
    mul.ilOperandMask = 0x19;
    iltSetTempDst(mul.ilDst[0], t, comps);
    mul.ilSrc[0] = gradient;
    iltSetTempSrc(mul.ilSrc[1], scale);
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    IlSource scaled{};
    iltSetTempSrc(scaled, t);
    return iltEmitLengthSquared(ctx, base, scaled, t, comps, cursor);
}

void iltMarkSizeRead(ScmDataStruct* ds, uint32_t slot) {
    if (slot < 16) ds->constBuffers[kSizeBuffer].regMask |= uint16_t(1u << slot);
}

int iltEmitTextureSize(ScmContext* ctx, const IlInstr* req, uint32_t slot, uint32_t t, uint32_t mask,
                       IrInstr** cursor) {
    ScmDataStruct* ds = owner(req);
    // All four components are written (the last one repeated), so a
    // divide by the size reads nothing undefined.
    const uint32_t swizzle = (mask & 4) ? 0xA4 : (mask & 2) ? 0x54 : 0x00;
    IlInstr cvt = scratchOf(req, 0x09);
    iltSetTempDst(cvt.ilDst[0], t, 0xF);
    if (scmMajorVersion(ds->versionToken) >= 4) {
        IlSource& s = cvt.ilSrc[0];
        s = IlSource{};
        s.type = ILT_CONST_BUFFER;
        s.relOffset = kSizeBuffer;
        s.reg = slot;
        iltSetSwizzle(s, swizzle);
        if (!iltPrepareSrcOperands(ctx, &cvt, cursor)) return 0;
    } else {
        // The size sits past the program's constant groups, beyond the
        // components code addresses directly: each component is read
        // through an address register that holds its place in the constant
        // file, and the buffer is not marked as a program constant.
        ScmConstBuffer& b = ds->constBuffers[kSizeBuffer];
        b.flags &= uint16_t(~0x05);
        b.size = 64;
        const uint32_t address = irNewTempReg(ds);
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            IrInstr* a = iltOpenRaw(cursor, EU_MOVIMM);
            iltRawDst(a, IR_REG_GENERAL, address * 4 + c);
            iltRawSrc(a, 0, IR_REG_IMMEDIATE, (kSizeBuffer * 16 + (slot & 15)) * 4 + c);
            if (!iltCompleteInstr(cursor, ds)) return 0;
            IrInstr* o = iltOpenRaw(cursor, EU_MOV);
            iltRawDst(o, IR_REG_GENERAL, t * 4 + c);
            iltRawSrc(o, 0, IR_REG_CONST_RELATIVE, address * 4 + c);
            if (!iltCompleteInstr(cursor, ds)) return 0;
        }
        cvt.ilSrc[0] = tempSrc(t, swizzle);
    }
    iltMarkSizeRead(ds, slot);
    return iltTranslateItof(ctx, &cvt, cursor);
}

int iltNormalizeCubeCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t* m) {
    *m = IR_NONE;
    ScmDataStruct* ds = owner(req);
    if (!isCube(ds, req)) return 1;
    if (req->ilSrc[1].type == ILT_RESOURCE && req->ilSrc[1].reg >= 128) return 1;
    const IlSource c = req->ilSrc[0];
    const uint32_t mt = irNewTempReg(ds), t = irNewTempReg(ds);
    // m.x = the largest magnitude, m.y its reciprocal.
    IlInstr mx = scratchOf(req, 0x19);
    iltSetTempDst(mx.ilDst[0], mt, 1);
    mx.ilSrc[0] = c;
    mx.ilSrc[1] = c;
    iltSetSwizzle(mx.ilSrc[0], (c.swizzle[0] & 3) * 0x55);
    iltSetSwizzle(mx.ilSrc[1], (c.swizzle[1] & 3) * 0x55);
    mx.ilSrc[0].srcMod = mx.ilSrc[1].srcMod = ILT_MOD_ABS;
    if (!iltPrepareSrcOperands(ctx, &mx, cursor) || !iltTranslateMax(ctx, &mx, cursor)) return 0;
    mx = scratchOf(req, 0x19);
    iltSetTempDst(mx.ilDst[0], mt, 1);
    mx.ilSrc[0] = c;
    iltSetSwizzle(mx.ilSrc[0], (c.swizzle[2] & 3) * 0x55);
    mx.ilSrc[0].srcMod = ILT_MOD_ABS;
    iltSetTempSrc(mx.ilSrc[1], mt, 0x00);
    if (!iltPrepareSrcOperands(ctx, &mx, cursor) || !iltTranslateMax(ctx, &mx, cursor)) return 0;
    IlInstr rcp = scratchOf(req, 0x09);
    iltSetTempDst(rcp.ilDst[0], mt, 2);
    iltSetTempSrc(rcp.ilSrc[0], mt, 0x00);
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr mul = scratchOf(req, 0x19);
    iltSetTempDst(mul.ilDst[0], t, 7);
    mul.ilSrc[0] = c;
    iltSetTempSrc(mul.ilSrc[1], mt, 0x55);
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    const uint32_t op = req->ilOpcode;
    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    const bool keepW = (sm4 && iltSampleDimension(ds, req) == ILT_DIM_CUBE_ARRAY) || req->ilControl == 1 ||
                       (!sm4 && op == EU_SAMP_L) || compareSample(op);
    if (keepW) {
        IlInstr w = scratchOf(req, 0x09);
        iltSetTempDst(w.ilDst[0], t, 8);
        w.ilSrc[0] = c;
        if (!iltEmitScalarFmov(ctx, &w, cursor)) return 0;
    }
    pointAt(req->ilSrc[0], t);
    *m = mt;
    return 1;
}

int iltProjectCubeGradients(ScmContext* ctx, IlInstr* req, const IlSource& coords, uint32_t m, IrInstr** cursor) {
    ScmDataStruct* ds = owner(req);
    if (m == IR_NONE) return 1;
    const uint32_t q = irNewTempReg(ds);
    // The major axis's gradient components (m.z, m.w) and coordinate (q.y):
    // the axis whose magnitude is the largest, the last one on a tie.
    for (uint32_t a = 0; a < 3; ++a) {
        IlInstr eq = scratchOf(req, 0x19);
        eq.ilDst[0] = IlDest{};
        eq.ilDst[0].type = ILT_PREDICATE;
        eq.ilDst[0].reg = kMajorAxisPredicate;
        eq.ilDst[0].writeMask = 1;
        eq.ilSrc[0] = coords;
        iltSetSwizzle(eq.ilSrc[0], (coords.swizzle[a] & 3) * 0x55);
        eq.ilSrc[0].srcMod = ILT_MOD_ABS;
        eq.ilSrc[1] = tempSrc(m, 0x00);
        if (!iltPrepareSrcOperands(ctx, &eq, cursor) || !iltEmitCompareFloat(ctx, &eq, cursor, kCmpEq)) return 0;
        const IlSource from[3] = {req->ilSrc[3], req->ilSrc[4], coords};
        const uint32_t to[3] = {m, m, q}, mask[3] = {4, 8, 2};
        for (uint32_t k = 0; k < 3; ++k) {
            IlInstr mov = scratchOf(req, 0x09);
            mov.ilPredFlags = 1;
            mov.ilPredReg = kMajorAxisPredicate;
            mov.ilPredSwizzle = 0x00;
            iltSetTempDst(mov.ilDst[0], to[k], mask[k]);
            mov.ilSrc[0] = from[k];
            iltSetSwizzle(mov.ilSrc[0], (from[k].swizzle[a] & 3) * 0x55);
            if (!iltPrepareSrcOperands(ctx, &mov, cursor) || !iltTranslateMov(ctx, &mov, cursor)) return 0;
        }
    }
    // On a negative face the normalised coordinates are c / -ma: the
    // major-axis gradients take ma's sign (q.y = ma / |ma|).
    IlInstr sign = scratchOf(req, 0x19);
    iltSetTempDst(sign.ilDst[0], q, 2);
    sign.ilSrc[0] = tempSrc(q, 0x55);
    sign.ilSrc[1] = tempSrc(m, 0x55);
    if (!iltTranslateMul(ctx, &sign, cursor)) return 0;
    IlInstr signed_ = scratchOf(req, 0x19);
    iltSetTempDst(signed_.ilDst[0], m, 0xC);
    signed_.ilSrc[0] = tempSrc(m, ILT_SWIZZLE_IDENTITY);
    signed_.ilSrc[1] = tempSrc(q, 0x55);
    if (!iltTranslateMul(ctx, &signed_, cursor)) return 0;
    // d(c / |ma|) = (g - t x g_ma) / |ma|, t the normalised coordinates.
    const IlSource t = req->ilSrc[0];
    for (uint32_t g = 0; g < 2; ++g) {
        const uint32_t out = irNewTempReg(ds);
        IlInstr mad = scratchOf(req, 0x39);
        iltSetTempDst(mad.ilDst[0], out, 7);
        mad.ilSrc[0] = t;
        mad.ilSrc[1] = tempSrc(m, g ? 0xFF : 0xAA);
        mad.ilSrc[1].srcMod = ILT_MOD_NEG;
        mad.ilSrc[2] = req->ilSrc[3 + g];
        if (!iltPrepareSrcOperands(ctx, &mad, cursor) || !iltTranslateMad(ctx, &mad, cursor)) return 0;
        IlInstr mul = scratchOf(req, 0x19);
        iltSetTempDst(mul.ilDst[0], out, 7);
        mul.ilSrc[0] = tempSrc(out, ILT_SWIZZLE_IDENTITY);
        mul.ilSrc[1] = tempSrc(m, 0x55);
        if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
        pointAt(req->ilSrc[3 + g], out);
    }
    return 1;
}

int iltEmitProjectiveDivide(ScmContext* ctx, IlInstr* req, IrInstr** cursor) {
    ScmDataStruct* ds = owner(req);
    const IlSource c = req->ilSrc[0];
    const uint32_t t = irNewTempReg(ds);
    (*cursor)->branchMark |= 1;
    IlInstr rcp = scratchOf(req, 0x09);
    iltSetTempDst(rcp.ilDst[0], t, 8);
    rcp.ilSrc[0] = c;
    iltSetSwizzle(rcp.ilSrc[0], (c.swizzle[3] & 3) * 0x55);
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr mul = scratchOf(req, 0x19);
    mul.ilExtFlags |= 0x04;
    iltSetTempDst(mul.ilDst[0], t, 7);
    mul.ilSrc[0] = c;
    iltSetTempSrc(mul.ilSrc[1], t, 0xFF);
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    pointAt(req->ilSrc[0], t);
    pointAt(req->ilSrc[3], t);
    return 1;
}

int iltEmitArrayIndex(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t coordCount) {
    ScmDataStruct* ds = owner(req);
    const uint32_t t = irNewTempReg(ds);
    const uint32_t layer = (coordCount ? coordCount - 1 : 0) & 3;
    IlInstr mov = scratchOf(req, 0x09);
    iltSetTempDst(mov.ilDst[0], t, 0xF);
    mov.ilSrc[0] = req->ilSrc[0];
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    if (req->ilSrc[1].reg < 128) {
        IlInstr cvt = scratchOf(req, 0x19);
        iltSetTempDst(cvt.ilDst[0], t, 1u << layer);
        iltSetTempSrc(cvt.ilSrc[0], t);
        iltSetImmSrc(cvt.ilSrc[1], kFloatToInt, kFloatToInt, kFloatToInt, kFloatToInt);
        if (!iltEmitOp2Cond(ctx, &cvt, EU_FPTFX, cursor, IltConversion{0, 31, 0, false})) return 0;
    }
    if (ctx->clientParamA != kNoCubeLayers && iltSampleDimension(ds, req) == ILT_DIM_CUBE_ARRAY) {
        IrInstr* open = *cursor;
        open->dstFlags &= uint8_t(~0x18);
        open->groupFlags2 &= uint8_t(~0x20);
        IlInstr mul = scratchOf(req, 0x19);
        iltSetTempDst(mul.ilDst[0], t, 1u << layer);
        iltSetTempSrc(mul.ilSrc[0], t);
        iltSetImmSrc(mul.ilSrc[1], kCubeFaces, kCubeFaces, kCubeFaces, kCubeFaces);
        if (!iltEmitOp2(ctx, &mul, EU_IMUL24, cursor)) return 0;
    }
    pointAt(req->ilSrc[0], t);
    return 1;
}

int iltNormalizeRectCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor) {
    ScmDataStruct* ds = owner(req);
    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    const uint32_t slot = sm4 ? req->ilSrc[1].reg : req->ilSrc[2].reg;
    const uint32_t size = irNewTempReg(ds), t = irNewTempReg(ds);
    if (!iltEmitTextureSize(ctx, req, slot, size, 3, cursor)) return 0;
    IlInstr div = scratchOf(req, 0x19);
    iltSetTempDst(div.ilDst[0], t, 3);
    div.ilSrc[0] = req->ilSrc[0];
    div.ilSrc[1] = tempSrc(size, ILT_SWIZZLE_IDENTITY);
    if (!iltTranslateDiv(ctx, &div, cursor)) return 0;
    if (req->ilOpcode == EU_SAMPLE_C_L) {
        IlInstr ref = scratchOf(req, 0x09);
        iltSetTempDst(ref.ilDst[0], t, 4);
        ref.ilSrc[0] = req->ilSrc[0];
        if (!iltEmitScalarFmov(ctx, &ref, cursor)) return 0;
    }
    pointAt(req->ilSrc[0], t);
    iltSetSwizzle(req->ilSrc[0], 0x54);  // x, y, y, y
    return 1;
}

int iltEmitBindingIndex(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t operand) {
    IlSource& op = req->ilSrc[operand];
    if (!(op.flags & 0x0E)) return 1;
    ScmDataStruct* ds = owner(req);
    IlInstr c = scratchOf(req, 0x09);
    c.ilSrc[0] = req->ilSrc[6 + operand];
    if (c.ilSrc[0].type == ILT_INDEXABLE && !iltPrepareIndexableTempSrc(ctx, &c, 0, cursor)) return 0;
    const uint32_t t = irNewTempReg(ds);
    iltSetTempDst(c.ilDst[0], t, 1);
    iltSetSwizzle(c.ilSrc[0], (c.ilSrc[0].swizzle[0] & 3) * 0x55);
    if (op.reg != 0) {
        c.ilOperandMask = 0x19;
        c.ilSrc[1] = immSrc(op.reg);
        if (!iltTranslateIadd(ctx, &c, cursor)) return 0;
    } else if (!iltTranslateMov(ctx, &c, cursor)) {
        return 0;
    }
    const uint32_t swizzle[4] = {op.swizzle[0], op.swizzle[1], op.swizzle[2], op.swizzle[3]};
    op = IlSource{};
    op.type = ILT_TEMP;
    op.reg = t;
    for (uint32_t k = 0; k < 4; ++k) op.swizzle[k] = swizzle[k];
    return 1;
}

int iltNudgeVsCompareLod(ScmContext* ctx, IlInstr* req, IrInstr** cursor, const IlSource& lod, IlSource* nudged) {
    ScmDataStruct* ds = owner(req);
    const uint32_t f = irNewTempReg(ds), l = irNewTempReg(ds);
    IlInstr mov = scratchOf(req, 0x09);
    iltSetTempDst(mov.ilDst[0], l, 1);
    mov.ilSrc[0] = lod;
    iltSetSwizzle(mov.ilSrc[0], (lod.swizzle[0] & 3) * 0x55);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    IlInstr frc = scratchOf(req, 0x09);
    iltSetTempDst(frc.ilDst[0], f, 1);
    frc.ilSrc[0] = tempSrc(l, 0x00);
    if (!iltTranslateFrc(ctx, &frc, cursor)) return 0;
    IlInstr eq = scratchOf(req, 0x19);
    eq.ilDst[0] = predicateDst(1);
    eq.ilSrc[0] = tempSrc(f, 0x00);
    eq.ilSrc[1] = immSrc(kHalf);
    if (!iltEmitCompareFloat(ctx, &eq, cursor, kCmpEq)) return 0;
    IlInstr add = scratchOf(req, 0x19);
    predicateOn(add, 0);
    iltSetTempDst(add.ilDst[0], l, 1);
    add.ilSrc[0] = tempSrc(l, 0x00);
    add.ilSrc[1] = immSrc(kLodNudge);
    if (!iltTranslateAdd(ctx, &add, cursor)) return 0;
    *nudged = tempSrc(l, 0x00);
    return 1;
}

int iltSnapVsCompareCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t block, uint32_t coordCount) {
    ScmDataStruct* ds = owner(req);
    const uint32_t b = irNewTempReg(ds);
    for (uint32_t k = 0; k < coordCount && k < 4; ++k) {
        const IlSource c = tempSrc(block, k * 0x55);
        IlSource neg = c;
        neg.srcMod = ILT_MOD_NEG;
        IlInstr mx = scratchOf(req, 0x19);
        iltSetTempDst(mx.ilDst[0], b, 4);
        mx.ilSrc[0] = c;
        mx.ilSrc[1] = neg;
        if (!iltTranslateMax(ctx, &mx, cursor)) return 0;
        IlInstr frc = scratchOf(req, 0x09);
        iltSetTempDst(frc.ilDst[0], b, 2);
        frc.ilSrc[0] = tempSrc(b, 0xAA);
        if (!iltTranslateFrc(ctx, &frc, cursor)) return 0;
        IlInstr positive = scratchOf(req, 0x19);
        positive.ilDst[0] = predicateDst(2);
        positive.ilSrc[0] = immSrc(0);
        positive.ilSrc[1] = c;
        if (!iltEmitCompareFloat(ctx, &positive, cursor, kCmpLt)) return 0;
        IlInstr near = scratchOf(req, 0x19);
        near.ilDst[0] = predicateDst(1);
        near.ilSrc[0] = tempSrc(b, 0x55);
        near.ilSrc[1] = immSrc(kSnapStep);
        if (!iltEmitCompareFloat(ctx, &near, cursor, kCmpLt)) return 0;
        // Where the magnitude lies less than 1/64 above an integer: that
        // integer + 1/64, with the coordinate's sign.
        IlInstr floor = scratchOf(req, 0x19);
        predicateOn(floor, 0);
        iltSetTempDst(floor.ilDst[0], b, 4);
        floor.ilSrc[0] = tempSrc(b, 0xAA);
        floor.ilSrc[1] = tempSrc(b, 0x55);
        floor.ilSrc[1].srcMod = ILT_MOD_NEG;
        if (!iltTranslateAdd(ctx, &floor, cursor)) return 0;
        IlInstr up = floor;
        iltSetTempDst(up.ilDst[0], b, 1);
        up.ilSrc[1] = immSrc(kSnapStep);
        if (!iltTranslateAdd(ctx, &up, cursor)) return 0;
        IlInstr down = floor;
        iltSetTempDst(down.ilDst[0], b, 2);
        down.ilSrc[0].srcMod = ILT_MOD_NEG;
        down.ilSrc[1] = immSrc(kSnapStep);
        down.ilSrc[1].srcMod = ILT_MOD_NEG;
        if (!iltTranslateAdd(ctx, &down, cursor)) return 0;
        IlInstr sel = scratchOf(req, 0x39);
        predicateOn(sel, 0);
        iltSetTempDst(sel.ilDst[0], block, 1u << k);
        sel.ilSrc[0] = tempSrc(b, 0x00);
        sel.ilSrc[1] = tempSrc(b, 0x55);
        IlSource& p = sel.ilSrc[2];
        p = IlSource{};
        p.type = ILT_PREDICATE;
        p.reg = kPredicateP0;
        iltSetSwizzle(p, 0x55);
        // Component k of the destination reads b.x and b.y through its selectors.
        iltSetSwizzle(sel.ilSrc[0], 0x00);
        iltSetSwizzle(sel.ilSrc[1], 0x55);
        if (!iltEmitSelect(ctx, &sel, cursor)) return 0;
    }
    return 1;
}
