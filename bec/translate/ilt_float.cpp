// Float moves and arithmetic of all three input forms, and the small
// emitters (move, immediate move, select, add, multiply, multiply-add) that
// the other families reuse. Handlers that emit several steps pass the first
// failing step's 0 up, so a compile is never reported whole with
// instructions missing.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kFptfxFloor = 0xC7C0, kFptfxNearest = 0x7C0;
constexpr uint32_t kRoundNearest = 0, kRoundZero = 1, kRoundUp = 2, kRoundDown = 3;
constexpr uint32_t kBufferForSeparateZ = 22;
constexpr uint32_t kOpSub = 3, kOpFrc = 19, kOpMad = 4, kOpMul = 5, kOpDfrexp = 710, kOpDldexp = 712;

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
uint32_t major(const IlInstr* i) { return scmMajorVersion(owner(i)->versionToken); }

void splat(IlSource& s, uint32_t component) {
    for (uint32_t& c : s.swizzle) c = component & 3;
}

// Source 1 of the float-to-fixed conversions: the control immediate in x.
void setControlImmediate(IlInstr& i, uint32_t value) {
    i.ilOperandMask = 25;
    IlSource& s = i.ilSrc[1];
    const uint8_t flags = s.flags;
    s = IlSource{};
    s.type = ILT_IMMEDIATE;
    s.imm[0] = value;
    s.flags = uint8_t(flags & 0xB5);
}

int emitRound(ScmContext* ctx, IlInstr* instr, IrInstr** cursor, uint32_t mode) {
    IrInstr* first = *cursor;
    if (!iltEmitOp1(ctx, instr, EU_ROUND, cursor)) return 0;
    for (IrInstr* i = first; i && i != *cursor; i = i->next)
        if (i->opcode == EU_ROUND) i->subOp = mode;
    return 1;
}

}  // namespace

int iltEmitScalarFmov(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    return iltEmitScalarized(instr, EU_FMOV, cursor);
}

int iltEmitImmediateMove(ScmContext*, IlInstr* instr, IrInstr** cursor) {
    if (instr->ilSrc[0].type != ILT_IMMEDIATE) return 0;
    return iltEmitScalarized(instr, EU_MOVIMM, cursor) ? 1 : 0;
}

int iltTranslateMov(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const IlDest& d = instr->ilDst[0];
    const IlSource& s = instr->ilSrc[0];
    if (owner(instr)->versionToken <= 0xFFFE0101 && scmShaderType(owner(instr)->versionToken) == SCM_TYPE_VERTEX &&
        d.type == ILT_ADDRESS) {
        IlInstr c = *instr;
        setControlImmediate(c, kFptfxFloor);
        return iltEmitOp2SignedCond(ctx, &c, EU_FPTFX, cursor, IltConversion{31, 0, kRoundDown, false});
    }
    if (s.type == ILT_IMMEDIATE) {
        if (d.resultMod == 0 && s.srcMod == 0) return iltEmitImmediateMove(ctx, instr, cursor);
        // The plain value first: the modifier and saturation are applied
        // once, by the move that follows.
        IlInstr value = *instr;
        value.ilSrc[0].srcMod = 0;
        value.ilDst[0].resultMod = 0;
        if (!iltEmitImmediateMove(ctx, &value, cursor)) return 0;
        // Saturation and the modifier apply once the value is in place.
        IlInstr self = *instr;
        const uint32_t mod = s.srcMod;
        self.ilSrc[0] = IlSource{};
        self.ilSrc[0].type = d.type;
        self.ilSrc[0].reg = d.reg;
        self.ilSrc[0].srcMod = mod;
        iltSetSwizzle(self.ilSrc[0], ILT_SWIZZLE_IDENTITY);
        return iltEmitScalarFmov(ctx, &self, cursor);
    }
    if (d.type == ILT_PREDICATE || s.type == ILT_PREDICATE || d.type == 62 || s.type == 62)
        return iltEmitOp1(ctx, instr, EU_MOV, cursor);
    const bool plain = s.srcMod == 0 && !(d.resultMod & 1) && d.shift == 0;
    const bool floatMove = (instr->ilExtFlags & 0x80) && !(instr->ilExtFlags & 0x40);
    return iltEmitOp1(ctx, instr, plain && !floatMove ? EU_MOV : EU_FMOV, cursor);
}

int iltTranslateMova(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr c = *instr;
    setControlImmediate(c, kFptfxNearest);
    return iltEmitOp2SignedCond(ctx, &c, EU_FPTFX, cursor, IltConversion{31, 0, kRoundNearest, false});
}

int iltTranslateArl(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr c = *instr;
    setControlImmediate(c, kFptfxFloor);
    // Address registers are signed: relative offsets below the array base
    // (a[A0.x + 6] with A0.x = -3) are legal.
    return iltEmitOp2SignedCond(ctx, &c, EU_FPTFX, cursor, IltConversion{31, 0, kRoundDown, false});
}

int iltTranslateAbs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr c = *instr;
    c.ilOperandMask = 9;
    c.ilSrc[0].srcMod = ILT_MOD_ABS;
    if (!iltPrepareSrcOperands(ctx, &c, cursor)) return 0;
    return iltEmitScalarFmov(ctx, &c, cursor);
}

int iltTranslateAdd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_FADD, cursor);
}
int iltTranslateMul(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_FMUL, cursor);
}
int iltTranslateMin(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_FMIN, cursor);
}
int iltTranslateMax(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_FMAX, cursor);
}
// FCLAMP takes both IL sources as they are.
int iltTranslateClamp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_FCLAMP, cursor);
}
int iltTranslateFma(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp3(ctx, instr, EU_FMA, cursor);
}
int iltTranslateFrc(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp1(ctx, instr, EU_FRC, cursor);
}
int iltTranslateRcp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp1(ctx, instr, EU_RCP, cursor);
}
int iltTranslateSqrt(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp1(ctx, instr, EU_SQRT, cursor);
}

int iltTranslateSub(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    instr->ilSrc[1].srcMod = iltToggleSrcNegate(instr->ilSrc[1].srcMod);
    return iltTranslateAdd(ctx, instr, cursor);
}

int iltTranslateMad(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const IlSource& s2 = instr->ilSrc[2];
    const bool separateZ = (ctx->optionBitsA & 4) && scmShaderType(owner(instr)->versionToken) == SCM_TYPE_VERTEX &&
                           (s2.type == ILT_CONST_BUFFER || s2.type == ILT_CONST) && s2.relOffset == kBufferForSeparateZ;
    if (!separateZ) return iltEmitOp3(ctx, instr, EU_FMAD, cursor);
    // The multiply and the add of z are rounded apart.
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(instr->ilDst[0].writeMask & (1u << j))) continue;
        IlInstr c = *instr;
        c.ilDst[0].writeMask = 1u << j;
        if (j != 2) {
            if (!iltEmitOp3(ctx, &c, EU_FMAD, cursor)) return 0;
            continue;
        }
        const uint32_t t = irNewTempReg(owner(instr));
        IlInstr mul = c;
        mul.ilOperandMask = 0x19;
        iltSetTempDst(mul.ilDst[0], t, 4);
        if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
        IlInstr add = c;
        add.ilOperandMask = 0x19;
        iltSetTempSrc(add.ilSrc[0], t, 0xAA);
        add.ilSrc[1] = instr->ilSrc[2];
        if (!iltEmitOp2(ctx, &add, EU_FADD, cursor)) return 0;
    }
    return 1;
}

int iltTranslateFlr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr frc = *instr;
    frc.ilOpcode = kOpFrc;
    iltSetTempDst(frc.ilDst[0], t, instr->ilDst[0].writeMask);
    if (!iltTranslateFrc(ctx, &frc, cursor)) return 0;
    IlInstr sub = *instr;
    sub.ilOpcode = kOpSub;
    sub.ilOperandMask |= 0x10;
    iltSetTempSrc(sub.ilSrc[1], t);
    return iltTranslateSub(ctx, &sub, cursor);
}

int iltTranslateRoundNe(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitRound(ctx, instr, cursor, kRoundNearest);
}
int iltTranslateRoundNi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitRound(ctx, instr, cursor, kRoundDown);
}
int iltTranslateRoundPi(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitRound(ctx, instr, cursor, kRoundUp);
}
int iltTranslateRoundZ(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return emitRound(ctx, instr, cursor, kRoundZero);
}

int iltTranslateRsq(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    if (major(instr) > 3) return iltEmitOp1(ctx, instr, EU_RSQ, cursor);
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr rsq = *instr;
    const uint32_t resultMod = instr->ilDst[0].resultMod;
    iltSetTempDst(rsq.ilDst[0], t, 1);
    rsq.ilDst[0].resultMod = resultMod;
    rsq.ilPredFlags = 0;
    rsq.ilSrc[0].srcMod = ILT_MOD_ABS;
    if (!iltPrepareSrcOperands(ctx, &rsq, cursor) || !iltEmitOp1(ctx, &rsq, EU_RSQ, cursor)) return 0;
    IlInstr mov = *instr;
    mov.ilOperandMask = 9;
    mov.ilDst[0].resultMod = 0;
    iltSetTempSrc(mov.ilSrc[0], t, 0x00);
    return iltTranslateMov(ctx, &mov, cursor);
}

int iltTranslateDiv(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr rcp = *instr;
    rcp.ilOperandMask = 9;
    iltSetTempDst(rcp.ilDst[0], t, 0xF);
    rcp.ilSrc[0] = instr->ilSrc[1];
    if (!iltTranslateRcp(ctx, &rcp, cursor)) return 0;
    IlInstr mul = *instr;
    iltSetTempSrc(mul.ilSrc[1], t);
    return iltTranslateMul(ctx, &mul, cursor);
}

int iltPrepareLrp(ScmContext*, IlInstr* instr, IrInstr**) {
    iltAllowances(instr->ilSrc[2]) = ILT_ALLOW_NEG;
    return 1;
}

int iltTranslateLrp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr add = *instr;
    add.ilOperandMask = 0x19;
    iltSetTempDst(add.ilDst[0], t, instr->ilDst[0].writeMask);
    add.ilSrc[0] = instr->ilSrc[2];
    add.ilSrc[0].srcMod = iltToggleSrcNegate(add.ilSrc[0].srcMod);
    add.ilSrc[1] = instr->ilSrc[1];
    if (!iltTranslateAdd(ctx, &add, cursor)) return 0;
    IlInstr mad = *instr;
    iltSetTempSrc(mad.ilSrc[0], t);
    mad.ilSrc[1] = instr->ilSrc[0];
    return iltTranslateMad(ctx, &mad, cursor);
}

int iltTranslateMix(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const IlSource& w = instr->ilSrc[2];
    const bool uniform =
        w.type == ILT_IMMEDIATE && w.imm[0] == w.imm[1] && w.imm[0] == w.imm[2] && w.imm[0] == w.imm[3];
    if (uniform && (w.imm[0] == 0 || w.imm[0] == kFloatOne)) {
        IlInstr mov = *instr;
        mov.ilOperandMask = 9;
        mov.ilSrc[0] = instr->ilSrc[w.imm[0] == 0 ? 0 : 1];
        return iltTranslateMov(ctx, &mov, cursor);
    }
    ScmDataStruct* ds = owner(instr);
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds);
    IlInstr diff = *instr;
    diff.ilOperandMask = 0x19;
    iltSetTempDst(diff.ilDst[0], a, 0xF);
    diff.ilSrc[0].srcMod = iltToggleSrcNegate(diff.ilSrc[0].srcMod);
    if (!iltTranslateAdd(ctx, &diff, cursor)) return 0;
    IlInstr scale = *instr;
    scale.ilOperandMask = 0x19;
    iltSetTempDst(scale.ilDst[0], b, 0xF);
    iltSetTempSrc(scale.ilSrc[0], a);
    scale.ilSrc[1] = instr->ilSrc[2];
    if (!iltEmitOp2(ctx, &scale, EU_FMUL, cursor)) return 0;
    IlInstr sum = *instr;
    sum.ilOperandMask = 0x19;
    iltSetTempSrc(sum.ilSrc[1], b);
    return iltTranslateAdd(ctx, &sum, cursor);
}

int iltTranslateMod(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds);
    IlInstr div = *instr;
    iltSetTempDst(div.ilDst[0], a, 0xF);
    if (!iltTranslateDiv(ctx, &div, cursor)) return 0;
    IlInstr floor = *instr;
    floor.ilOperandMask = 9;
    iltSetTempDst(floor.ilDst[0], b, 0xF);
    iltSetTempSrc(floor.ilSrc[0], a);
    if (!iltTranslateRoundNi(ctx, &floor, cursor)) return 0;
    IlInstr mul = *instr;
    mul.ilOpcode = kOpMul;
    iltSetTempDst(mul.ilDst[0], a, 0xF);
    mul.ilSrc[0] = instr->ilSrc[1];
    iltSetTempSrc(mul.ilSrc[1], b);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr sub = *instr;
    sub.ilOpcode = kOpSub;
    iltSetTempSrc(sub.ilSrc[1], a);
    return iltTranslateSub(ctx, &sub, cursor);
}

int iltTranslateLdexp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const bool dbl = instr->ilOpcode == kOpDldexp;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(instr->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr c = *instr;
        c.ilDst[0].writeMask = 1u << i;
        c.ilOperandMask = 25;
        splat(c.ilSrc[0], instr->ilSrc[0].swizzle[i]);
        splat(c.ilSrc[1], instr->ilSrc[1].swizzle[dbl ? i / 2 : i]);
        if (!iltEmitOp2(ctx, &c, EU_LDEXP, cursor)) return 0;
    }
    return 1;
}

int iltTranslateFrexp(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const bool dbl = instr->ilOpcode == kOpDfrexp;
    const uint32_t c = irNewTempReg(owner(instr));
    const IlSource exponent = instr->ilSrc[1];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(instr->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr f = *instr;
        f.ilOperandMask = 9;
        iltSetTempDst(f.ilDst[0], c, 1);
        splat(f.ilSrc[0], instr->ilSrc[0].swizzle[i]);
        IrInstr* emitted = *cursor;
        if (!iltEmitScalarized(&f, EU_FREXP, cursor)) return 0;
        emitted->repeat = dbl ? 2 : 1;
        emitted->dstFlags = uint8_t((emitted->dstFlags & ~0x18) | (dbl ? 2 : 1) << 3);
        if (dbl && !(i & 1)) continue;
        IlInstr mant = *instr;
        mant.ilOperandMask = 9;
        mant.ilDst[0].writeMask = dbl ? (1u << (i - 1)) | (1u << i) : 1u << i;
        iltSetTempSrc(mant.ilSrc[0], c, dbl ? (i == 1 ? 0x54 : 0x40) : 0x00);
        if (!iltTranslateMov(ctx, &mant, cursor)) return 0;
        IlInstr exp = *instr;
        exp.ilOperandMask = 9;
        exp.ilDst[0] = IlDest{};
        exp.ilDst[0].type = exponent.type;
        exp.ilDst[0].reg = exponent.reg;
        exp.ilDst[0].writeMask = 1u << (exponent.swizzle[dbl ? i / 2 : i] & 3);
        iltSetTempSrc(exp.ilSrc[0], c, dbl ? 0xAA : 0x55);
        if (!iltTranslateMov(ctx, &exp, cursor)) return 0;
    }
    return 1;
}

int iltTranslateDst(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const uint32_t mask = instr->ilDst[0].writeMask;
    if (mask & 1) {
        IlInstr x = *instr;
        x.ilOperandMask = 9;
        x.ilDst[0].writeMask = 1;
        iltSetImmSrc(x.ilSrc[0], kFloatOne, kFloatOne, kFloatOne, kFloatOne);
        if (!iltEmitImmediateMove(ctx, &x, cursor)) return 0;
    }
    if (mask & 2) {
        IlInstr y = *instr;
        y.ilOperandMask = 0x19;
        y.ilDst[0].writeMask = 2;
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t sel = instr->ilSrc[s].swizzle[1] & 3;
            y.ilSrc[s].swizzle[0] = 0, y.ilSrc[s].swizzle[1] = sel, y.ilSrc[s].swizzle[2] = 0,
            y.ilSrc[s].swizzle[3] = 0;
        }
        if (!iltTranslateMul(ctx, &y, cursor)) return 0;
    }
    if (mask & 4) {
        IlInstr z = *instr;
        z.ilOperandMask = 9;
        z.ilDst[0].writeMask = 4;
        splat(z.ilSrc[0], instr->ilSrc[0].swizzle[2]);
        if (!iltTranslateMov(ctx, &z, cursor)) return 0;
    }
    if (mask & 8) {
        IlInstr w = *instr;
        w.ilOperandMask = 9;
        w.ilDst[0].writeMask = 8;
        w.ilSrc[0] = instr->ilSrc[1];
        splat(w.ilSrc[0], instr->ilSrc[1].swizzle[3]);
        if (!iltTranslateMov(ctx, &w, cursor)) return 0;
    }
    return 1;
}

int iltPrepareSwz(ScmContext*, IlInstr* instr, IrInstr**) {
    iltAllowances(instr->ilSrc[2]) |= ILT_ALLOW_ABS;
    return 1;
}

int iltTranslateSwz(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr mad = *instr;
    uint32_t m[4] = {0, 1, 2, 3}, a[4] = {0, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t word = instr->ilSrc[0].swizzle[i];
        const uint32_t k = word & 0xF;
        const bool negated = (word & 0x10) != 0;
        if (k <= 3) {
            mad.ilSrc[0].swizzle[i] = k;
            m[i] = negated ? 1 : 2;
            a[i] = 0;
        } else if (k == 4) {
            mad.ilSrc[0].swizzle[i] = 0;
            m[i] = 0;
            a[i] = 0;
        } else if (k == 5) {
            mad.ilSrc[0].swizzle[i] = 0;
            m[i] = 0;
            a[i] = negated ? 1 : 2;
        }
        // Codes above 5 leave the component as it is.
    }
    mad.ilOpcode = kOpMad;
    mad.ilOperandMask |= 0x30;
    for (uint32_t s = 1; s <= 2; ++s) {
        IlSource& c0 = mad.ilSrc[s];
        c0 = IlSource{};
        c0.type = ILT_CONST;
        for (uint32_t i = 0; i < 4; ++i) c0.swizzle[i] = s == 1 ? m[i] : a[i];
    }
    // The selectors are resolved: source 0 reads through a plain swizzle.
    for (uint32_t i = 0; i < 4; ++i) mad.ilSrc[0].swizzle[i] &= 3;
    return iltTranslateMad(ctx, &mad, cursor);
}

int iltEmitSelect(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr sel = *instr;
    sel.ilDst[0].resultMod &= ~1u;
    if (!iltEmitOp3(ctx, &sel, EU_SEL, cursor)) return 0;
    if (!(instr->ilDst[0].resultMod & 1)) return 1;
    IlInstr sat = *instr;
    sat.ilOperandMask = 9;
    sat.ilSrc[0] = IlSource{};
    sat.ilSrc[0].type = instr->ilDst[0].type;
    sat.ilSrc[0].reg = instr->ilDst[0].reg;
    iltSetSwizzle(sat.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    return iltTranslateMov(ctx, &sat, cursor);
}

// ---- The integer add the source preparation uses for index offsets.

int iltTranslateIadd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    IlInstr c = *instr;
    uint32_t rest = c.ilDst[0].writeMask;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(rest & (1u << i))) continue;
        const IlSource& s0 = instr->ilSrc[0];
        const IlSource& s1 = instr->ilSrc[1];
        int keep = -1;
        if (s0.type == ILT_IMMEDIATE && s0.imm[i] == 0)
            keep = 1;
        else if (s1.type == ILT_IMMEDIATE && s1.imm[i] == 0)
            keep = 0;
        if (keep < 0) continue;
        IlInstr mov = c;
        mov.ilOperandMask = 9;
        mov.ilDst[0].writeMask = 1u << i;
        mov.ilSrc[0] = instr->ilSrc[keep];
        if (!iltEmitOp1(ctx, &mov, EU_MOV, cursor)) return 0;
        rest &= ~(1u << i);
    }
    if (!rest) return 1;
    c.ilDst[0].writeMask = rest;
    return iltEmitScalarized2Signed(&c, c.ilSrc[1].type == ILT_IMMEDIATE ? EU_IADDI : EU_IADD, cursor);
}
