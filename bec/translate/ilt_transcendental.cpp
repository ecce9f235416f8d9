// The base-2 exponential and logarithm with their partial-precision and
// natural forms, the power, and the normalisations: one EU transcendental
// per written component, with the arithmetic around it. Multi-step handlers
// pass the first failing step's 0 up, so a compile is never reported whole
// with instructions missing.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpNrm = 36, kOpNrm2 = 651, kOpNrm3 = 652;
constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kLog2E = 0x3FB8AA3B, kLn2 = 0x3F317218;
constexpr uint32_t kCmpNe = 5;
// The scratch predicate of the zero-base test of pow.
constexpr uint32_t kPowPredicate = 6400;
// Versions from which expp and logp are plain EXP and LOG (pixel shaders,
// and vertex shaders from 2.0), for clients other than the GL driver.
constexpr uint32_t kLastPartialPrecisionVersion = 0xFFFE01FF;
constexpr uint32_t kFixedToFloatControl = 0x7C0;

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
uint32_t major(const IlInstr* i) { return scmMajorVersion(owner(i)->versionToken); }

void splat(IlSource& s, uint32_t comp) { iltSetSwizzle(s, (comp & 3) * 0x55); }

// The components a source's four selectors name.
uint32_t selectedMask(const IlSource& s) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c) m |= 1u << (s.swizzle[c] & 3);
    return m;
}

// A copy of the instruction writing temporary `t` under `mask`, one source,
// without the instruction's predicate and result modifier.
IlInstr tempStep(const IlInstr* in, uint32_t t, uint32_t mask) {
    IlInstr c = *in;
    c.ilOperandMask = 9;
    c.ilPredFlags = 0;
    c.ilPred2Flags = 0;
    iltSetTempDst(c.ilDst[0], t, mask);
    return c;
}

// A copy writing the instruction's destination limited to `mask`, with the
// predicate kept.
IlInstr dstStep(const IlInstr* in, uint32_t mask, uint32_t resultMod) {
    IlInstr c = *in;
    c.ilOperandMask = 9;
    c.ilDst[0].writeMask &= mask;
    c.ilDst[0].resultMod = resultMod;
    return c;
}

int moveImmediate(ScmContext* ctx, IlInstr c, uint32_t value, IrInstr** cursor) {
    c.ilOperandMask = 9;
    iltSetImmSrc(c.ilSrc[0], value, value, value, value);
    return iltEmitImmediateMove(ctx, &c, cursor);
}

int normalize(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t components, uint32_t writable) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr dot = *in;
    dot.ilOperandMask = 0x19;
    dot.ilPredFlags = 0;
    dot.ilPred2Flags = 0;
    iltSetTempDst(dot.ilDst[0], t, 1);
    dot.ilSrc[1] = in->ilSrc[0];
    const int ok = components == 2   ? iltTranslateDp2(ctx, &dot, cursor)
                   : components == 3 ? iltTranslateDp3(ctx, &dot, cursor)
                                     : iltTranslateDp4(ctx, &dot, cursor);
    if (!ok) return 0;
    IlInstr rsq = dot;
    rsq.ilOperandMask = 0x09;
    iltSetTempSrc(rsq.ilSrc[0], t, 0x00);
    if (!iltTranslateRsq(ctx, &rsq, cursor)) return 0;
    IlInstr mul = *in;
    mul.ilOperandMask = 0x19;
    mul.ilDst[0].writeMask &= writable;
    iltSetTempSrc(mul.ilSrc[1], t, 0x00);
    return iltTranslateMul(ctx, &mul, cursor);
}

// Vertex shaders 1.x, and every program of the GL driver, get the four
// components of the partial-precision forms; the others one EXP or LOG.
bool fourComponentForm(const ScmContext* ctx, const IlInstr* in) {
    return owner(in)->versionToken <= kLastPartialPrecisionVersion || ctx->clientKind == SCM_CLIENT_GL;
}

}  // namespace

int iltTranslateExp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitOp1(ctx, in, EU_EXP, cursor); }

// Models 1-3 take the logarithm of the absolute value.
int iltTranslateLog(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (major(in) <= 3) {
        in->ilSrc[0].srcMod = ILT_MOD_ABS;
        if (!iltPrepareSrcOperands(ctx, in, cursor)) return 0;
    }
    return iltEmitOp1(ctx, in, EU_LOG, cursor);
}

// nrm normalises three components and writes every enabled one; nrm2,
// nrm3 and nrm4 write the enabled ones among their first 2, 3 or 4.
int iltTranslateNrm(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    switch (in->ilOpcode) {
    case kOpNrm: return normalize(ctx, in, cursor, 3, 0xF);
    case kOpNrm2: return normalize(ctx, in, cursor, 2, 0x3);
    case kOpNrm3: return normalize(ctx, in, cursor, 3, 0x7);
    default: return normalize(ctx, in, cursor, 4, 0xF);
    }
}

// x = 2^floor(w), y = w - floor(w), z = 2^w, w = 1.
int iltTranslateExpp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!fourComponentForm(ctx, in)) return iltTranslateExp(ctx, in, cursor);
    const uint32_t a = in->ilDst[0].resultMod;
    const uint32_t w = in->ilSrc[0].swizzle[3] & 3;
    IlInstr z = dstStep(in, 4, a);
    splat(z.ilSrc[0], w);
    if (!iltTranslateExp(ctx, &z, cursor)) return 0;
    const uint32_t t = irNewTempReg(owner(in));
    IlInstr floor = *in;
    floor.ilOperandMask = 9;
    iltSetTempDst(floor.ilDst[0], t, 1);
    splat(floor.ilSrc[0], w);
    if (!iltTranslateRoundNi(ctx, &floor, cursor)) return 0;
    IlInstr x = dstStep(in, 1, a);
    iltSetTempSrc(x.ilSrc[0], t, 0x00);
    if (!iltTranslateExp(ctx, &x, cursor)) return 0;
    IlInstr y = dstStep(in, 2, a);
    y.ilOperandMask = 0x19;
    splat(y.ilSrc[0], w);
    iltSetTempSrc(y.ilSrc[1], t, 0x00);
    if (!iltTranslateSub(ctx, &y, cursor)) return 0;
    return moveImmediate(ctx, dstStep(in, 8, a), kOne, cursor);
}

// x = the unbiased exponent as a float, y = the mantissa in [1, 2),
// z = log2(|w|), w = 1.
int iltTranslateLogp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!fourComponentForm(ctx, in)) return iltTranslateLog(ctx, in, cursor);
    ScmDataStruct* ds = owner(in);
    const uint32_t m = in->ilDst[0].resultMod;
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds);
    IlInstr abs = tempStep(in, a, 1);
    splat(abs.ilSrc[0], in->ilSrc[0].swizzle[3]);
    if (!iltTranslateAbs(ctx, &abs, cursor)) return 0;
    struct IntStep {
        uint32_t opcode, from, imm;
    };
    for (const IntStep& s : {IntStep{EU_SHR, a, 23}, IntStep{EU_ANDI, b, 255}, IntStep{EU_IADDI, b, uint32_t(-127)}}) {
        IlInstr c = tempStep(in, b, 1);
        c.ilOperandMask = 0x19;
        iltSetTempSrc(c.ilSrc[0], s.from, 0x00);
        iltSetImmSrc(c.ilSrc[1], s.imm, s.imm, s.imm, s.imm);
        if (!iltEmitOp2(ctx, &c, s.opcode, cursor)) return 0;
    }
    IlInstr x = dstStep(in, 1, 0);
    x.ilOperandMask = 0x19;
    iltSetTempSrc(x.ilSrc[0], b, 0x00);
    iltSetImmSrc(x.ilSrc[1], kFixedToFloatControl, 0, 0, 0);
    if (!iltEmitOp2SignedCond(ctx, &x, EU_FXTFP, cursor, IltConversion{31, 0, 0, false})) return 0;
    IlInstr y = dstStep(in, 2, 0);
    y.ilOperandMask = 0x19;
    iltSetTempSrc(y.ilSrc[0], a, 0x00);
    iltSetImmSrc(y.ilSrc[1], 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF);
    if (!iltTranslateAnd(ctx, &y, cursor)) return 0;
    y.ilSrc[0] = IlSource{};
    y.ilSrc[0].type = in->ilDst[0].type;
    y.ilSrc[0].reg = in->ilDst[0].reg;
    iltSetSwizzle(y.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    iltSetImmSrc(y.ilSrc[1], kOne, kOne, kOne, kOne);
    if (!iltTranslateOr(ctx, &y, cursor)) return 0;
    IlInstr z = dstStep(in, 4, m);
    iltSetTempSrc(z.ilSrc[0], a, 0x00);
    if (!iltTranslateLog(ctx, &z, cursor)) return 0;
    return moveImmediate(ctx, dstStep(in, 8, m), kOne, cursor);
}

// e^x as 2^(x log2(e)).
int iltTranslateExpe(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t b = irNewTempReg(owner(in));
    if (major(in) > 3) {
        IlInstr mul = *in;
        mul.ilOperandMask = 0x19;
        iltSetTempDst(mul.ilDst[0], b, selectedMask(in->ilSrc[0]));
        mul.ilDst[0].resultMod = 0;
        iltSetSwizzle(mul.ilSrc[0], ILT_SWIZZLE_IDENTITY);
        iltSetImmSrc(mul.ilSrc[1], kLog2E, kLog2E, kLog2E, kLog2E);
        if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
        IlInstr exp = *in;
        const IlSource own = in->ilSrc[0];
        iltSetTempSrc(exp.ilSrc[0], b);
        for (uint32_t c = 0; c < 4; ++c) exp.ilSrc[0].swizzle[c] = own.swizzle[c] & 3;
        return iltTranslateExp(ctx, &exp, cursor);
    }
    IlInstr mul = tempStep(in, b, 1);
    mul.ilOperandMask = 0x19;
    iltSetImmSrc(mul.ilSrc[1], kLog2E, kLog2E, kLog2E, kLog2E);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr exp = tempStep(in, b, 1);
    exp.ilDst[0].resultMod = in->ilDst[0].resultMod;
    iltSetTempSrc(exp.ilSrc[0], b, 0x00);
    if (!iltEmitOp1(ctx, &exp, EU_EXP, cursor)) return 0;
    IlInstr mov = dstStep(in, 0xF, 0);
    iltSetTempSrc(mov.ilSrc[0], b, 0x00);
    return iltTranslateMov(ctx, &mov, cursor);
}

// ln(x) as log2(x) ln(2).
int iltTranslateLoge(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(in));
    if (major(in) > 3) {
        IlInstr log = *in;
        iltSetTempDst(log.ilDst[0], t, in->ilDst[0].writeMask);
        log.ilDst[0].resultMod = in->ilDst[0].resultMod;
        if (!iltEmitOp1(ctx, &log, EU_LOG, cursor)) return 0;
        IlInstr mul = *in;
        mul.ilOperandMask = 0x19;
        iltSetTempSrc(mul.ilSrc[0], t);
        iltSetImmSrc(mul.ilSrc[1], kLn2, kLn2, kLn2, kLn2);
        return iltEmitOp2(ctx, &mul, EU_FMUL, cursor);
    }
    IlInstr log = tempStep(in, t, 1);
    log.ilDst[0].resultMod = in->ilDst[0].resultMod;
    log.ilSrc[0].srcMod = ILT_MOD_ABS;
    if (!iltPrepareSrcOperands(ctx, &log, cursor) || !iltEmitOp1(ctx, &log, EU_LOG, cursor)) return 0;
    IlInstr mul = tempStep(in, t, 1);
    mul.ilOperandMask = 0x19;
    iltSetTempSrc(mul.ilSrc[0], t, 0x00);
    iltSetImmSrc(mul.ilSrc[1], kLn2, kLn2, kLn2, kLn2);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr mov = dstStep(in, 0xF, 0);
    iltSetTempSrc(mov.ilSrc[0], t, 0x00);
    return iltTranslateMov(ctx, &mov, cursor);
}

// x^y as 2^(y log2(x)); a square is one multiply. Models 1-3 take the
// scalar form (of |x|); the GL driver's programs from model 3 give 0 for a
// base of 0 whatever the exponent.
int iltTranslatePow(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlSource& e = in->ilSrc[1];
    if (e.type == ILT_IMMEDIATE && e.srcMod == 0 && e.imm[0] == kTwo && e.imm[1] == kTwo && e.imm[2] == kTwo &&
        e.imm[3] == kTwo) {
        IlInstr sq = *in;
        sq.ilSrc[1] = in->ilSrc[0];
        return iltTranslateMul(ctx, &sq, cursor);
    }
    ScmDataStruct* ds = owner(in);
    const bool zeroBase = ctx->clientKind == SCM_CLIENT_GL && major(in) > 2;
    if (zeroBase) {
        // Component c of the predicate tests component c of the base, so
        // the select can read it through the base's own selectors.
        IlInstr cmp = *in;
        cmp.ilOperandMask = 0x19;
        cmp.ilPredFlags = 0;
        cmp.ilPred2Flags = 0;
        cmp.ilDst[0] = IlDest{};
        cmp.ilDst[0].type = ILT_PREDICATE;
        cmp.ilDst[0].reg = kPowPredicate;
        cmp.ilDst[0].writeMask = selectedMask(in->ilSrc[0]);
        iltSetSwizzle(cmp.ilSrc[0], ILT_SWIZZLE_IDENTITY);
        iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
        cmp.ilControl = kCmpNe;
        if (!iltEmitOp2(ctx, &cmp, EU_FCMP, cursor)) return 0;
    }
    const uint32_t a = irNewTempReg(ds);
    // Models 4/5 work per written component (each reading both sources
    // through its own selectors); models 1-3 on one scalar.
    const bool vector = major(in) > 3;
    const uint32_t mask = vector ? in->ilDst[0].writeMask : 1;
    const uint32_t read = vector ? ILT_SWIZZLE_IDENTITY : 0x00;
    IlInstr log = tempStep(in, a, mask);
    if (!iltTranslateLog(ctx, &log, cursor)) return 0;
    IlInstr mul = tempStep(in, a, mask);
    mul.ilOperandMask = 0x19;
    iltSetTempSrc(mul.ilSrc[0], a, read);
    if (!iltEmitOp2(ctx, &mul, EU_FMUL, cursor)) return 0;
    IlInstr exp = tempStep(in, a, mask);
    iltSetTempSrc(exp.ilSrc[0], a, read);
    if (!iltTranslateExp(ctx, &exp, cursor)) return 0;
    IlInstr mov = *in;
    mov.ilOperandMask = 9;
    iltSetTempSrc(mov.ilSrc[0], a, read);
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    if (!zeroBase) return 1;
    IlInstr sel = *in;
    sel.ilOperandMask = 0x39;
    sel.ilSrc[0] = IlSource{};
    sel.ilSrc[0].type = in->ilDst[0].type;
    sel.ilSrc[0].reg = in->ilDst[0].reg;
    iltSetSwizzle(sel.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    iltSetImmSrc(sel.ilSrc[1], 0, 0, 0, 0);
    sel.ilSrc[2] = IlSource{};
    sel.ilSrc[2].type = ILT_PREDICATE;
    sel.ilSrc[2].reg = kPowPredicate;
    for (uint32_t c = 0; c < 4; ++c) sel.ilSrc[2].swizzle[c] = in->ilSrc[0].swizzle[c] & 3;
    return iltEmitSelect(ctx, &sel, cursor);
}
