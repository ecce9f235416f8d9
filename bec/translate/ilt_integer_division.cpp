// Integer division. The EU has no divide: `udiv` takes a float-reciprocal
// estimate of the quotient and corrects it twice by multiplying back, with a
// last predicated step, and gives all ones for a zero divisor. A constant
// divisor multiplies by its fixed-point reciprocal instead, which is exact
// and a third as long: a loop reducing by a constant modulus pays for every
// step it saves. `idiv` divides the absolute values and fixes the signs
// afterwards. Quotient and remainder are built in temporaries and copied out
// last, so a destination that is also a source is read whole first.
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kDividePredicate = 6401, kSignPredicate = 6400;
constexpr uint32_t kCmpGe = 3, kCmpNe = 5;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu, kSignBit = 0x80000000u, kMagnitude = 0x7FFFFFFFu;
constexpr uint32_t kHighBytes = 0xFFFFFF00u;   // the dividend's float keeps its top 24 bits exactly
constexpr uint32_t kMinusThree = 0xFFFFFFFDu;  // the reciprocal's bits lowered: an underestimate

IlSource predicateSrc(uint32_t reg) {
    IlSource s{};
    s.type = ILT_PREDICATE;
    s.reg = reg;
    iltSetSwizzle(s, ILT_SWIZZLE_IDENTITY);
    return s;
}
IlSource splatOf(IlSource s, uint32_t comp) {
    iltSetSwizzle(s, (comp & 3) * 0x55);
    return s;
}
uint32_t maskOf(const IlDest& d) { return d.type == ILT_NULL ? 0 : d.writeMask & 0xF; }

// The steps of one expansion: every instruction a copy of the IL instruction
// with its own operands; `guard` names a predicate component that must hold.
struct Steps {
    ScmContext* ctx;
    const IlInstr* in;
    IrInstr** cursor;

    IlInstr make(uint32_t operands, const IlDest& d) const {
        IlInstr c = *in;
        c.ilOperandMask = operands;
        c.ilRepeat = 0;
        c.ilPredFlags = 0;
        c.ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        c.ilDst[0] = d;
        return c;
    }
    static void guard(IlInstr& c, uint32_t predicate, uint32_t comp) {
        c.ilPredFlags = 1;
        c.ilPredReg = predicate;
        c.ilPredSwizzle = (comp & 3) * 0x55;
    }
    int op1(uint32_t opcode, const IlDest& d, const IlSource& a) const {
        IlInstr c = make(9, d);
        c.ilSrc[0] = a;
        return iltEmitOp1(ctx, &c, opcode, cursor);
    }
    int op2(uint32_t opcode, const IlDest& d, const IlSource& a, const IlSource& b, bool isSigned = false,
            int guardComp = -1) const {
        IlInstr c = make(0x19, d);
        c.ilSrc[0] = a;
        c.ilSrc[1] = b;
        if (guardComp >= 0) guard(c, kDividePredicate, uint32_t(guardComp));
        return isSigned ? iltEmitScalarized2Signed(&c, opcode, cursor) : iltEmitOp2(ctx, &c, opcode, cursor);
    }
    int compare(uint32_t predicate, uint32_t mask, const IlSource& a, const IlSource& b, uint32_t code) const {
        IlDest p{};
        p.type = ILT_PREDICATE;
        p.reg = predicate;
        p.writeMask = mask;
        IlInstr c = make(0x19, p);
        c.ilControl = code;
        c.ilSrc[0] = a;
        c.ilSrc[1] = b;
        return iltEmitOp2(ctx, &c, b.type == ILT_IMMEDIATE ? EU_ICMPI : EU_ICMP, cursor);
    }
    // d = predicate ? a : b, component by component.
    int select(uint32_t predicate, const IlDest& d, const IlSource& a, const IlSource& b) const {
        IlInstr c = make(0x39, d);
        c.ilSrc[0] = a;
        c.ilSrc[1] = b;
        c.ilSrc[2] = predicateSrc(predicate);
        return iltEmitOp3(ctx, &c, EU_SEL, cursor);
    }
    int moveImmediate(const IlDest& d, uint32_t v) const {
        if (!d.writeMask) return 1;
        IlInstr c = make(9, d);
        c.ilSrc[0] = iltImmediateSource(v);
        return iltEmitImmediateMove(ctx, &c, cursor);
    }
    int move(const IlDest& d, const IlSource& a) const {
        if (!d.writeMask) return 1;
        IlInstr c = make(9, d);
        c.ilSrc[0] = a;
        return iltTranslateMov(ctx, &c, cursor);
    }
    int toFloat(const IlDest& d, const IlSource& a) const {
        IlInstr c = make(9, d);
        c.ilSrc[0] = a;
        return iltTranslateUtof(ctx, &c, cursor);
    }
    int toUint(const IlDest& d, const IlSource& a) const {
        IlInstr c = make(9, d);
        c.ilSrc[0] = a;
        return iltTranslateFtou(ctx, &c, cursor);
    }
    // high.e:low.e = a.e * b (component e of b's swizzle), unsigned.
    int mulWide(uint32_t high, uint32_t low, uint32_t e, const IlSource& a, const IlSource& b) const {
        IlInstr c = make(0x19, iltTempDest(high, 1u << e));
        c.ilDst[1] = iltTempDest(low, 1u << e);
        c.ilSrc[0] = a;
        c.ilSrc[1] = b;
        return iltEmitMulWide(ctx, &c, cursor, false);
    }
};

struct DivTemps {
    uint32_t quotient, remainder, t1, t2, t3, t4, t5, t6, t7, t8, q, r, c;
};

// q.e and r.e = D.l / V.m and D.l % V.m for a divisor that is not 0. The
// steps that only build the result not asked for are left out: the
// quotient's sums where only the remainder is wanted (a loop testing
// divisibility runs them at every step) and the remainder's last step
// where only the quotient is.
int emitGeneralDivide(const Steps& s, const DivTemps& k, uint32_t e, const IlSource& dividend, const IlSource& divisor,
                      bool wantQuotient, bool wantRemainder) {
    const uint32_t m = 1u << e;
    const IlSource here = iltTempSource(0, e * 0x55);
    auto at = [&](uint32_t t) {
        IlSource x = here;
        x.reg = t;
        return x;
    };
    IlSource negatedV = divisor;
    negatedV.srcMod = iltToggleSrcNegate(divisor.srcMod);
    IlSource t7neg = at(k.t7);
    t7neg.srcMod = ILT_MOD_NEG;
    return s.op2(EU_AND, iltTempDest(k.t1, m), dividend, iltImmediateSource(kHighBytes)) &&
           s.toFloat(iltTempDest(k.t2, m), at(k.t1)) && s.toFloat(iltTempDest(k.t3, m), divisor) &&
           s.op1(EU_RCP, iltTempDest(k.t4, m), at(k.t3)) &&
           s.op2(EU_IADDI, iltTempDest(k.t4, m), at(k.t4), iltImmediateSource(kMinusThree), true) &&
           s.op2(EU_FMUL, iltTempDest(k.t5, m), at(k.t2), at(k.t4)) && s.toUint(iltTempDest(k.q, m), at(k.t5)) &&
           s.mulWide(k.t6, k.t7, e, at(k.q), divisor) && s.op2(EU_IADD, iltTempDest(k.r, m), dividend, t7neg, true) &&
           s.toFloat(iltTempDest(k.t8, m), at(k.r)) && s.op2(EU_FMUL, iltTempDest(k.t5, m), at(k.t8), at(k.t4)) &&
           s.toUint(iltTempDest(k.c, m), at(k.t5)) &&
           (!wantQuotient || s.op2(EU_IADD, iltTempDest(k.q, m), at(k.q), at(k.c))) &&
           s.mulWide(k.t6, k.t7, e, at(k.c), divisor) && s.op2(EU_IADD, iltTempDest(k.r, m), at(k.r), t7neg, true) &&
           s.compare(kDividePredicate, m, at(k.r), divisor, kCmpGe) &&
           (!wantQuotient || s.op2(EU_IADDI, iltTempDest(k.q, m), at(k.q), iltImmediateSource(1), false, int(e))) &&
           (!wantRemainder || s.op2(EU_IADD, iltTempDest(k.r, m), at(k.r), negatedV, true, int(e)));
}

// The multiplier that turns an unsigned division by the constant v (not 0
// nor a power of two) into the high word of a product and shifts, exact for
// every 32-bit dividend. Where a 32-bit multiplier m = ceil(2^(32+s) / v)
// errs by at most 2^s over v's multiple, q = hi(n * m) >> s; otherwise
// (the multiplier would need a 33rd bit) q = (t + ((n - t) >> 1)) >> (l - 1)
// with t = hi(n * m), l = ceil(log2 v) and m the multiplier's low 32 bits.
struct Reciprocal {
    uint32_t multiplier;
    uint32_t shift;
    bool wide;  // the second form
};

Reciprocal reciprocalOf(uint32_t v) {
    uint32_t l = 0;
    while ((uint64_t(1) << l) < v) ++l;
    for (uint32_t s = 0; s < l; ++s) {
        const uint64_t scale = uint64_t(1) << (32 + s);
        const uint64_t m = (scale + v - 1) / v;
        if (m <= 0xFFFFFFFFu && m * v - scale <= (uint64_t(1) << s)) return {uint32_t(m), s, false};
    }
    const uint64_t m = ((uint64_t(1) << 32) * ((uint64_t(1) << l) - v)) / v + 1;
    return {uint32_t(m), l - 1, true};
}

// q.e and r.e = D.l / v and D.l % v by the constant's reciprocal (V.m holds
// v): no conversion to float, no correction steps.
int emitConstantDivide(const Steps& s, const DivTemps& k, uint32_t e, const IlSource& dividend, const IlSource& divisor,
                       uint32_t v, bool wantRemainder) {
    const uint32_t m = 1u << e;
    const IlSource here = iltTempSource(0, e * 0x55);
    auto at = [&](uint32_t t) {
        IlSource x = here;
        x.reg = t;
        return x;
    };
    auto shiftRight = [&](uint32_t into, const IlSource& a, uint32_t count) {
        if (!count) return s.move(iltTempDest(into, m), a);
        IlInstr shr = s.make(0x19, iltTempDest(into, m));
        shr.ilSrc[0] = a;
        shr.ilSrc[1] = iltImmediateSource(count);
        return iltTranslateUshr(s.ctx, &shr, s.cursor);
    };
    const Reciprocal rc = reciprocalOf(v);
    if (!s.moveImmediate(iltTempDest(k.t1, m), rc.multiplier) || !s.mulWide(k.t2, k.t3, e, dividend, at(k.t1)))
        return 0;
    if (rc.wide) {
        IlSource high = at(k.t2);
        high.srcMod = ILT_MOD_NEG;
        if (!s.op2(EU_IADD, iltTempDest(k.t4, m), dividend, high, true) || !shiftRight(k.t5, at(k.t4), 1) ||
            !s.op2(EU_IADD, iltTempDest(k.t4, m), at(k.t5), at(k.t2)) || !shiftRight(k.q, at(k.t4), rc.shift))
            return 0;
    } else if (!shiftRight(k.q, at(k.t2), rc.shift)) {
        return 0;
    }
    if (!wantRemainder) return 1;
    IlSource low = at(k.t7);
    low.srcMod = ILT_MOD_NEG;
    return s.mulWide(k.t6, k.t7, e, at(k.q), divisor) && s.op2(EU_IADD, iltTempDest(k.r, m), dividend, low, true);
}

}  // namespace

int iltPrepareIntSrcsSigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    for (uint32_t n = 0; n < 2; ++n)
        if ((in->ilOperandMask >> (3 + n)) & 1)
            if (!iltMaterializeIntSrcModifier(ctx, in, n, cursor, true)) return 0;
    return 1;
}

int iltTranslateUdiv(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const bool constantDivisor = in->ilSrc[1].type == ILT_IMMEDIATE;
    uint32_t values[4] = {};
    for (uint32_t e = 0; e < 4 && constantDivisor; ++e) values[e] = in->ilSrc[1].imm[in->ilSrc[1].swizzle[e] & 3];
    if (!iltMaterializeImmediateSrc(ctx, in, 0, cursor) || !iltMaterializeImmediateSrc(ctx, in, 1, cursor)) return 0;
    DivTemps k{};
    for (uint32_t* t :
         {&k.quotient, &k.remainder, &k.t1, &k.t2, &k.t3, &k.t4, &k.t5, &k.t6, &k.t7, &k.t8, &k.q, &k.r, &k.c})
        *t = irNewTempReg(ds);
    const Steps s{ctx, in, cursor};
    const uint32_t qMask = maskOf(in->ilDst[0]), rMask = maskOf(in->ilDst[1]);
    for (uint32_t e = 0; e < 4; ++e) {
        const uint32_t bit = 1u << e;
        if (!((qMask | rMask) & bit)) continue;
        const IlSource dividend = splatOf(in->ilSrc[0], in->ilSrc[0].swizzle[e]);
        const IlSource divisor = splatOf(in->ilSrc[1], in->ilSrc[1].swizzle[e]);
        const IlDest qd = iltTempDest(k.quotient, qMask & bit), rd = iltTempDest(k.remainder, rMask & bit);
        const IlSource q = iltTempSource(k.q, e * 0x55), r = iltTempSource(k.r, e * 0x55);
        if (constantDivisor) {
            const uint32_t v = values[e];
            if (v == 0) {
                if (!s.moveImmediate(qd, kAllOnes) || !s.moveImmediate(rd, kAllOnes)) return 0;
                continue;
            }
            if (v == 1) {
                if (!s.move(qd, dividend) || !s.moveImmediate(rd, 0)) return 0;
                continue;
            }
            if (!(v & (v - 1))) {
                uint32_t shift = 0;
                while (!(v & (1u << shift))) ++shift;
                if (qd.writeMask) {
                    IlInstr shr = s.make(0x19, qd);
                    shr.ilSrc[0] = dividend;
                    shr.ilSrc[1] = iltImmediateSource(shift);
                    if (!iltTranslateUshr(ctx, &shr, cursor)) return 0;
                }
                if (rd.writeMask && !s.op2(EU_AND, rd, dividend, iltImmediateSource(v - 1))) return 0;
                continue;
            }
            if (!emitConstantDivide(s, k, e, dividend, divisor, v, rd.writeMask) || !s.move(qd, q) || !s.move(rd, r))
                return 0;
            continue;
        }
        if (!emitGeneralDivide(s, k, e, dividend, divisor, qMask & bit, rMask & bit) ||
            !s.compare(kDividePredicate, bit, divisor, iltImmediateSource(0), kCmpNe))
            return 0;
        if (qMask && !s.select(kDividePredicate, iltTempDest(k.quotient, bit), q, iltImmediateSource(kAllOnes)))
            return 0;
        if (rMask && !s.select(kDividePredicate, iltTempDest(k.remainder, bit), r, iltImmediateSource(kAllOnes)))
            return 0;
    }
    for (uint32_t d = 0; d < 2; ++d) {
        const uint32_t mask = d == 0 ? qMask : rMask;
        if (!mask) continue;
        IlInstr out = *in;
        out.ilOperandMask = 9;
        out.ilRepeat = 0;
        out.ilDst[0] = in->ilDst[d];
        out.ilSrc[0] = iltTempSource(d == 0 ? k.quotient : k.remainder);
        if (!iltTranslateMov(ctx, &out, cursor)) return 0;
    }
    return 1;
}

namespace {

// a = |x| (0x80000000 stays itself, read as unsigned), sign = x's sign bit,
// scratch n = -x.
int emitMagnitude(const Steps& s, uint32_t mask, const IlSource& x, uint32_t a, uint32_t sign, uint32_t n) {
    return s.op2(EU_AND, iltTempDest(a, mask), x, iltImmediateSource(kMagnitude)) &&
           s.op2(EU_AND, iltTempDest(sign, mask), x, iltImmediateSource(kSignBit)) &&
           s.op2(EU_NOR, iltTempDest(n, mask), x, x) &&
           s.op2(EU_IADDI, iltTempDest(n, mask), iltTempSource(n), iltImmediateSource(1)) &&
           s.compare(kSignPredicate, mask, iltTempSource(sign), iltImmediateSource(0), kCmpNe) &&
           s.select(kSignPredicate, iltTempDest(a, mask), iltTempSource(n), iltTempSource(a));
}

// neg = -v (two's complement).
int emitNegate(const Steps& s, uint32_t mask, uint32_t v, uint32_t neg) {
    return s.op2(EU_NOR, iltTempDest(neg, mask), iltTempSource(v), iltTempSource(v)) &&
           s.op2(EU_IADDI, iltTempDest(neg, mask), iltTempSource(neg), iltImmediateSource(1));
}

// dest = value with the quotient's sign bit, unless value is 0. The OR goes
// into the scratch register, so the destination is written once and never
// read (it may be an output).
int emitSigned(const Steps& s, const IlDest& dest, uint32_t sign, uint32_t value, uint32_t scratch) {
    return s.op2(EU_OR, iltTempDest(scratch, dest.writeMask), iltTempSource(sign), iltTempSource(value)) &&
           s.compare(kSignPredicate, dest.writeMask, iltTempSource(value), iltImmediateSource(0), kCmpNe) &&
           s.select(kSignPredicate, dest, iltTempSource(scratch), iltTempSource(value));
}

}  // namespace

int iltTranslateIdiv(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t qMask = maskOf(in->ilDst[0]), rMask = maskOf(in->ilDst[1]);
    const uint32_t all = qMask | rMask;
    if (!all) return 1;
    const uint32_t a = irNewTempReg(ds), sx = irNewTempReg(ds), n = irNewTempReg(ds), b = irNewTempReg(ds);
    const uint32_t sy = irNewTempReg(ds), m = irNewTempReg(ds), qd = irNewTempReg(ds), rd = irNewTempReg(ds);
    const Steps s{ctx, in, cursor};
    if (!emitMagnitude(s, all, in->ilSrc[0], a, sx, n) || !emitMagnitude(s, all, in->ilSrc[1], b, sy, m)) return 0;
    IlInstr div = s.make(0x19, in->ilDst[0]);
    div.ilDst[1] = in->ilDst[1];
    if (qMask) div.ilDst[0] = iltTempDest(qd, qMask);
    if (rMask) div.ilDst[1] = iltTempDest(rd, rMask);
    div.ilSrc[0] = iltTempSource(a);
    div.ilSrc[1] = iltTempSource(b);
    if (!iltTranslateUdiv(ctx, &div, cursor)) return 0;
    if (!s.op2(EU_XOR, iltTempDest(sx, all), iltTempSource(sx), iltTempSource(sy))) return 0;
    // A destination left null has no temporary to fix: its steps are left out.
    if (qMask && !emitNegate(s, qMask, qd, n)) return 0;
    if (rMask && !emitNegate(s, rMask, rd, m)) return 0;
    if (qMask && (!s.compare(kSignPredicate, qMask, iltTempSource(b), iltImmediateSource(0), kCmpNe) ||
                  !s.select(kSignPredicate, iltTempDest(n, qMask), iltTempSource(n), iltTempSource(qd))))
        return 0;
    if (!s.compare(kSignPredicate, all, iltTempSource(sx), iltImmediateSource(0), kCmpNe)) return 0;
    if (qMask && !s.select(kSignPredicate, iltTempDest(qd, qMask), iltTempSource(n), iltTempSource(qd))) return 0;
    if (rMask && !s.select(kSignPredicate, iltTempDest(rd, rMask), iltTempSource(m), iltTempSource(rd))) return 0;
    if (qMask && !emitSigned(s, in->ilDst[0], sx, qd, n)) return 0;
    if (rMask && !emitSigned(s, in->ilDst[1], sx, rd, m)) return 0;
    return 1;
}
