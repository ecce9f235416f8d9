// Sine and cosine: the EU's SIN and COS take their argument times 2/pi, so
// each component is first reduced by 2/pi in a high and a low part (one
// FMUL and one FMAD, or one two-step FMAC under option bit 33).
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kTwoOverPi = 0x3F22F983, kTwoOverPiLow = 0x32DC9C88;
constexpr uint64_t kFmacReduction = uint64_t(1) << 33;
constexpr uint32_t kOpCos = 106;

void splat(IlSource& s, uint32_t comp) { iltSetSwizzle(s, (comp & 3) * 0x55); }

bool fmacReduction(const IlInstr* in) { return (iltOwner(in)->optionFlags & kFmacReduction) != 0; }

// A copy writing temporary `t` under `mask`, without the instruction's
// predicate, result modifier or repeat.
IlInstr tempStep(const IlInstr* in, uint32_t t, uint32_t mask, uint32_t operands) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    c.ilRepeat = 0;
    iltSetTempDst(c.ilDst[0], t, mask);
    return c;
}

int moveImmediate(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t mask, uint32_t value, IrInstr** cursor) {
    IlInstr c = tempStep(in, t, mask, 9);
    iltSetImmSrc(c.ilSrc[0], value, value, value, value);
    return iltEmitImmediateMove(ctx, &c, cursor);
}

// c.x = s * 2/pi, s being source 0 read through its selector `sel`.
int reduce(ScmContext* ctx, const IlInstr* in, uint32_t sel, uint32_t c, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IlSource s = in->ilSrc[0];
    splat(s, sel);
    if (fmacReduction(in)) {
        const uint32_t d = irNewTempReg(ds);
        if (!moveImmediate(ctx, in, d, 1, kTwoOverPi, cursor) || !moveImmediate(ctx, in, d, 2, kTwoOverPiLow, cursor))
            return 0;
        IlInstr f = tempStep(in, c, 1, 0x19);
        f.ilSrc[0] = s;
        iltSetTempSrc(f.ilSrc[1], d, 0x00);
        f.ilRepeat = 1;
        IrInstr* fmac = *cursor;
        if (!iltEmitOp2(ctx, &f, EU_FMAC, cursor)) return 0;
        // Two multiply-accumulate steps into one component: the scalar
        // repeated, the constant read as d.x then d.y.
        fmac->dstFlags &= uint8_t(~0x18);
        fmac->src[0].elemFlags = IR_NO_REPEAT;
        fmac->src[1].elemFlags = uint8_t((fmac->src[1].elemFlags & ~0x3C) | 1u << 2);
        fmac->groupFlags2 &= uint8_t(~0x80);
        return 1;
    }
    const uint32_t b = irNewTempReg(ds);
    IlInstr mov = tempStep(in, b, 3, 9);
    mov.ilSrc[0] = s;
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    IlInstr mul = tempStep(in, c, 1, 0x19);
    iltSetTempSrc(mul.ilSrc[0], b, 0x00);
    iltSetImmSrc(mul.ilSrc[1], kTwoOverPi, kTwoOverPi, kTwoOverPi, kTwoOverPi);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr mad = tempStep(in, c, 1, 0x39);
    iltSetTempSrc(mad.ilSrc[0], b, 0x55);
    iltSetImmSrc(mad.ilSrc[1], kTwoOverPiLow, kTwoOverPiLow, kTwoOverPiLow, kTwoOverPiLow);
    iltSetTempSrc(mad.ilSrc[2], c, 0x00);
    return iltEmitOp3(ctx, &mad, EU_FMAD, cursor);
}

bool emptyDst(const IlDest& d) { return d.type == ILT_NULL || (d.writeMask & 0xF) == 0; }

}  // namespace

int iltEmitSinCos(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool cosine, bool allComponents, bool alsoCosine) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t a = irNewTempReg(ds);
    const uint32_t mask = in->ilDst[0].writeMask & (allComponents ? 0xF : 0x1);
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        const uint32_t c = irNewTempReg(ds);
        if (!reduce(ctx, in, in->ilSrc[0].swizzle[i] & 3, c, cursor)) return 0;
        IlInstr mov = tempStep(in, a, 1u << i, 9);
        iltSetTempSrc(mov.ilSrc[0], c, 0x00);
        if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    }
    IlInstr f = *in;
    f.ilOperandMask = 9;
    iltSetTempSrc(f.ilSrc[0], a, allComponents ? ILT_SWIZZLE_IDENTITY : 0x00);
    if (!iltEmitOp1(ctx, &f, cosine ? EU_COS : EU_SIN, cursor)) return 0;
    if (!alsoCosine) return 1;
    f.ilDst[0] = in->ilDst[1];
    return iltEmitOp1(ctx, &f, EU_COS, cursor);
}

int iltTranslateSinCos(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitSinCos(ctx, in, cursor, in->ilOpcode == kOpCos, true, false);
}

// Models 1-3: a temporary destination, the series constants (when given)
// in constant registers, and a source that is not the destination.
int iltCheckSincos(ScmContext* ctx, IlInstr* in) {
    if (!iltCheckDstSrc1(ctx, in) || in->ilDst[0].type != ILT_TEMP) return 0;
    for (uint32_t s = 1; s <= 2; ++s)
        if ((in->ilOperandMask & (8u << s)) && in->ilSrc[s].type != ILT_CONST) return 0;
    const IlSource& s0 = in->ilSrc[0];
    return !(s0.type == ILT_TEMP && s0.reg == in->ilDst[0].reg);
}

int iltPrepareSincos(ScmContext*, IlInstr* in, IrInstr**) {
    if (in->ilOperandMask & 0x20) iltAllowances(in->ilSrc[2]) |= ILT_ALLOW_ABS;
    return 1;
}

// x = cos, y = sin of source 0's x.
int iltTranslateSincosSm3(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t b = irNewTempReg(ds), a = irNewTempReg(ds);
    IlInstr mov = tempStep(in, b, 3, 9);
    splat(mov.ilSrc[0], in->ilSrc[0].swizzle[0]);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    IlInstr mul = tempStep(in, a, 3, 0x19);
    iltSetTempSrc(mul.ilSrc[0], b);
    iltSetImmSrc(mul.ilSrc[1], kTwoOverPi, kTwoOverPi, kTwoOverPi, kTwoOverPi);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr mad = tempStep(in, a, 3, 0x39);
    iltSetTempSrc(mad.ilSrc[0], b, 0x55);
    iltSetImmSrc(mad.ilSrc[1], kTwoOverPiLow, kTwoOverPiLow, kTwoOverPiLow, kTwoOverPiLow);
    iltSetTempSrc(mad.ilSrc[2], a, 0x00);
    if (!iltEmitOp3(ctx, &mad, EU_FMAD, cursor)) return 0;
    for (const uint32_t comp : {0u, 1u}) {
        if (!(in->ilDst[0].writeMask & (1u << comp))) continue;
        IlInstr f = *in;
        f.ilOperandMask = 9;
        f.ilDst[0].writeMask = 1u << comp;
        iltSetTempSrc(f.ilSrc[0], a, 0x00);
        if (!iltEmitOp1(ctx, &f, comp == 0 ? EU_COS : EU_SIN, cursor)) return 0;
    }
    return 1;
}

// Models 4/5: sine into the first destination, cosine into the second; a
// null destination gets nothing.
int iltTranslateSincos(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t a = irNewTempReg(iltOwner(in));
    IlInstr mov = tempStep(in, a, 0xF, 9);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    IlInstr w = *in;
    iltSetTempSrc(w.ilSrc[0], a);
    const uint32_t s = emptyDst(in->ilDst[0]) ? 0 : in->ilDst[0].writeMask & 0xF;
    const uint32_t c = emptyDst(in->ilDst[1]) ? 0 : in->ilDst[1].writeMask & 0xF;
    bool combined = false;
    if (s) {
        combined = fmacReduction(in) && c == s;
        if (!iltEmitSinCos(ctx, &w, cursor, false, true, combined)) return 0;
    }
    if (combined || !c) return 1;
    w.ilDst[0] = in->ilDst[1];
    return iltEmitSinCos(ctx, &w, cursor, true, true, false);
}
