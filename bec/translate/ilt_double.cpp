// Double-precision opcodes. A double is two consecutive 32-bit components,
// x and y or z and w, low word first. The handlers emit one instruction per
// 32-bit component through the float handlers (or a sequence of their own),
// and the pair merge then turns each two neighbouring identical instructions
// into one two-element instruction with the double-precision mark, which the
// encoder writes as the double form. What the EU has no double form for goes
// through single precision (drsq, dsign, the reciprocal of ddiv) or is
// expanded (dsqrt, dmod).
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

enum DoubleOpcode : uint32_t {
    kDadd = 319,
    kDmax = 320,
    kDmin = 321,
    kDmul = 322,
    kDeq = 323,
    kDge = 324,
    kDlt = 325,
    kDne = 326,
    kDmov = 327,
    kDmovc = 328,
    kDtof = 329,
    kFtod = 330,
    kDdiv = 338,
    kDfma = 339,
    kDtoi = 342,
    kDtou = 343,
    kItod = 344,
    kUtod = 345,
    kDsqrt = 680,
    kDrsq = 681,
    kDsign = 682,
    kDroundNi = 683,
    kDroundZ = 684,
    kDroundNe = 685,
    kDroundPi = 686,
    kDmod = 687,
    kDmix = 688,
    kIsDNan = 691,
    kIsDInf = 692,
    kDdp4 = 699,
    kDfrexp = 710,
    kDldexp = 712,
};
constexpr uint32_t kOpRcp = 257;  // the reciprocal step of ddiv
constexpr uint32_t kOpMovc = 183;
constexpr uint32_t kCmpEq = 2, kCmpLt = 4, kCmpNe = 5;
constexpr uint8_t kSlotDouble = 0x40;  // a slot component carries half of a double

// The initial estimate of 1/sqrt(x) (as the two words of a double: low, high)
// and the constants of the Newton steps.
constexpr uint32_t kRsqMagicLow = 0xC7B537A9, kRsqMagicHigh = 0x5FE6EB50;
constexpr uint32_t kHalfHigh = 0x3FE00000, kThreeHalvesHigh = 0x3FF80000;

uint32_t swizzleWord(const uint32_t (&sel)[4]) {
    uint32_t w = 0;
    for (uint32_t c = 0; c < 4; ++c) w |= (sel[c] & 3) << (2 * c);
    return w;
}
uint32_t selectedSet(const IlSource& s) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c) m |= 1u << (s.swizzle[c] & 3);
    return m;
}
IlSource immediate(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    IlSource s{};
    iltSetImmSrc(s, x, y, z, w);
    return s;
}
IlInstr stepOf(const IlInstr* in, uint32_t opcode, uint32_t operands, const IlDest& d) {
    IlInstr c = *in;
    c.ilOpcode = opcode;
    c.ilOperandMask = operands;
    c.ilDst[0] = d;
    return c;
}

// The double read mask of one swizzle: 15 for all four components, 3 for
// exactly x, y or exactly z, w; -1 otherwise.
int readMaskOf(const IlSource& s) {
    const uint32_t set = selectedSet(s);
    if (set == 0xF) return 15;
    if (set == 0x3 || set == 0xC) return 3;
    return -1;
}
int readMaskOf(const IlSource& a, const IlSource& b) {
    const int ma = readMaskOf(a), mb = readMaskOf(b);
    if (ma == 15 || mb == 15) return 15;
    return ma == 3 && mb == 3 ? 3 : -1;
}

// ---- The pair merge.

bool mergeable(uint32_t op) {
    switch (op) {
    case EU_FADD:
    case EU_FMUL:
    case EU_FMAC:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_DADD:
    case EU_DMUL:
    case EU_DCLAMP:
    case EU_DMAX:
    case EU_DMIN:
    case EU_DCMP:
    case EU_FRC:
    case EU_FMOV:
    case EU_FMAD:
    case EU_FMADC:
    case EU_FMA:
    case EU_DFMA:
    case EU_ROUND:
    case EU_FNCVT:
    case EU_FREXP:
    case EU_FPTFX:
    case EU_FXTFP:
    case EU_FPTFXCC:
    case EU_SGX:
    case EU_UNPACK:
    case EU_DROUND:
    case EU_DPTFP:
    case EU_FPTDP:
    case EU_DFREXP:
    case EU_DPTFX:
    case EU_FXTDP:
    case EU_LDEXP:
    case EU_MOV:
    case EU_IADDC: return true;
    default: return false;
    }
}

void setElements(IrOperand& o, uint32_t field) { o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | (field & 0xF) << 2); }
void setWritten(IrInstr* i, uint32_t code) { i->dstFlags = uint8_t((i->dstFlags & ~0x18) | (code & 3) << 3); }

// Moves pair only as the two words of one double (the even component and
// the one after it): the copy of a 32-bit source whose components are no
// pair (x and z of a constant read by itod) stays two moves, since a move
// marked double carries a whole pair.
bool pairs(const IrInstr* r, const IrInstr* q) {
    const bool move = r->opcode == EU_MOV || r->opcode == EU_FMOV;
    return mergeable(r->opcode) && q->opcode == r->opcode && q->dstType == r->dstType &&
           (q->dstReg >> 2) == (r->dstReg >> 2) && q->src[0].opType == r->src[0].opType &&
           q->src[1].opType == r->src[1].opType && (!move || ((r->dstReg & 1) == 0 && q->dstReg == r->dstReg + 1));
}

void markDouble(IrInstr* r, uint32_t ilOpcode) {
    const uint32_t op = r->opcode;
    // The moves of an expansion (sources copied in, results moved out)
    // carry whole pairs, whatever the IL opcode makes of its own pairs.
    if (op == EU_MOV || op == EU_FMOV) ilOpcode = 0;
    r->encodeFlags |= IR_ENCODE_DOUBLE;
    setWritten(r, 1);
    setElements(r->src[0], 1);
    setElements(r->src[1], 1);
    r->repeat = 1;
    if (op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA) setElements(r->src[2], 1);
    // One 32-bit result, or one 32-bit source, where the pair makes one
    // conversion or one compare of a double.
    if ((ilOpcode >= kDeq && ilOpcode <= kDne) || op == EU_FCMP) setWritten(r, 0);
    if (ilOpcode == kDtof || op == EU_DPTFP) {
        r->subOp = 0;
        setWritten(r, 0);
    }
    if (ilOpcode == kFtod || op == EU_FPTDP) {
        r->subOp = 1;
        setElements(r->src[0], 0);
    }
    if (ilOpcode == kDtoi || ilOpcode == kDtou || op == EU_DPTFX) setWritten(r, 0);
    if (ilOpcode == kItod || ilOpcode == kUtod) setElements(r->src[0], 0);
    if (ilOpcode == kDfrexp || op == EU_FREXP) {
        setWritten(r, 2);
        r->repeat = 2;
    }
}

// Merges the pairs from `first` up to the open instruction `end`.
void mergePairs(IrInstr* first, const IrInstr* end, uint32_t ilOpcode) {
    for (IrInstr* r = first; r && r != end;) {
        IrInstr* q = r->next;
        if (!q || q == end || !pairs(r, q)) {
            r = q;
            continue;
        }
        markDouble(r, ilOpcode);
        if (q->branchMark & IR_BRANCH_TARGET) r->branchMark |= IR_BRANCH_TARGET;
        r->next = q->next;
        if (q->next) q->next->prev = r;
        q->next = q->prev = nullptr;
        r = r->next;
    }
}

// ---- Operand preparation.

void markSlots(ScmSlotTable& table, uint32_t slot) {
    // A register past the table is refused by the mapping; nothing to mark.
    if (slot >= SCM_SLOTS) return;
    for (ScmSlotEntry& e : table.slots[slot]) e.flags |= kSlotDouble;
}

// A source that may not be read as a pair in place goes through a
// temporary first: components it selects, in order.
int copySource(ScmContext* ctx, IlInstr* in, uint32_t n, IrInstr** cursor) {
    IlSource& s = in->ilSrc[n];
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr m = stepOf(in, in->ilOpcode, 9, iltTempDest(t, selectedSet(s)));
    m.ilPredFlags = 0;
    m.ilSrc[0] = s;
    m.ilSrc[0].srcMod = 0;
    iltSetSwizzle(m.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    const int ok = s.type == ILT_IMMEDIATE ? iltEmitImmediateMove(ctx, &m, cursor) : iltTranslateMov(ctx, &m, cursor);
    if (!ok) return 0;
    const uint32_t mod = s.srcMod;
    uint32_t sel[4];
    for (uint32_t c = 0; c < 4; ++c) sel[c] = s.swizzle[c];
    iltSetTempSrc(s, t, swizzleWord(sel));
    s.srcMod = mod;
    return 1;
}

// ---- Handlers of the families that need their own steps.

// The components of source 0's pairs that a read mask names, in order.
uint32_t readComponents(int mask) { return mask == 15 ? 4 : mask == 3 ? 2 : 0; }

int dispatch(ScmContext* ctx, IlInstr* in, IrInstr** cursor);

// dest.k = conversion of each double of source 0 (dtof, dtoi, dtou).
int convertFromDouble(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t count = readComponents(readMaskOf(in->ilSrc[0]));
    int k = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (i == 0 || i == 2) {
            do ++k;
            while (k < 4 && !(in->ilDst[0].writeMask & (1u << k)));
        }
        if (k >= 4) return 1;
        IlInstr c = *in;
        c.ilOperandMask = 9;
        c.ilDst[0].writeMask = 1u << k;
        iltSplatComponent(c.ilSrc[0], in->ilSrc[0].swizzle[i]);
        if (in->ilOpcode == kDtof) {
            if (!iltEmitOp1(ctx, &c, EU_DPTFP, cursor)) return 0;
            continue;
        }
        IrInstr* emitted = *cursor;
        if (!(in->ilOpcode == kDtoi ? iltTranslateFtoi(ctx, &c, cursor) : iltTranslateFtou(ctx, &c, cursor))) return 0;
        for (IrInstr* e = emitted; e && e != *cursor; e = e->next)
            if (e->next == *cursor) e->opcode = EU_DPTFX;
    }
    return 1;
}

// Each double of the destination from a 32-bit component of source 0 (ftod,
// itod, utod): the xy double from the component the swizzle's first
// selector names, the zw double from the second's. The components are
// taken in the swizzle's order, not in register order, so that a source
// read as .zx converts z first.
int convertToDouble(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        const uint32_t from = in->ilSrc[0].swizzle[i < 2 ? 0 : 1] & 3;
        IlInstr c = *in;
        c.ilOperandMask = 9;
        c.ilDst[0].writeMask = 1u << i;
        iltSplatComponent(c.ilSrc[0], from);
        if (in->ilOpcode == kFtod) {
            if (!iltEmitOp1(ctx, &c, EU_FPTDP, cursor)) return 0;
            continue;
        }
        IrInstr* emitted = *cursor;
        if (!(in->ilOpcode == kItod ? iltTranslateItof(ctx, &c, cursor) : iltTranslateUtof(ctx, &c, cursor))) return 0;
        for (IrInstr* e = emitted; e && e != *cursor; e = e->next)
            if (e->next == *cursor) e->opcode = EU_FXTDP;
    }
    return 1;
}

using FloatOp = int (*)(ScmContext*, IlInstr*, IrInstr**);

// dest pair = op(float(each double of source 0)), back to double: the
// result has single precision.
int viaFloat(ScmContext* ctx, IlInstr* in, IrInstr** cursor, FloatOp op) {
    const int mask = readMaskOf(in->ilSrc[0]);
    const uint32_t count = readComponents(mask);
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t m = irNewTempReg(ds), o = irNewTempReg(ds);
    // The double of the destination each result goes to: one double is
    // written where the destination's mask names it, whichever double of
    // the source it was read from.
    uint32_t r = mask == 3 && !(in->ilDst[0].writeMask & 3) ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        IlInstr d = stepOf(in, in->ilOpcode, 9, iltTempDest(m, 1u << i));
        d.ilPredFlags = 0;
        iltSplatComponent(d.ilSrc[0], in->ilSrc[0].swizzle[i]);
        if (!iltEmitScalarized(&d, EU_DPTFP, cursor)) return 0;
        if (!(i & 1)) continue;
        IlInstr f = stepOf(in, in->ilOpcode, 9, iltTempDest(o, 1));
        f.ilPredFlags = 0;
        f.ilSrc[0] = iltTempSource(m, (i - 1) * 0x55);
        if (!op(ctx, &f, cursor)) return 0;
        IlInstr back = *in;
        back.ilOperandMask = 9;
        back.ilDst[0].writeMask &= 3u << (2 * r);
        back.ilSrc[0] = iltTempSource(o, 0x00);
        if (back.ilDst[0].writeMask && !iltEmitOp1(ctx, &back, EU_FPTDP, cursor)) return 0;
        ++r;
    }
    return 1;
}

int translateDdiv(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t a = irNewTempReg(iltOwner(in));
    IlInstr rcp = stepOf(in, kOpRcp, 9, iltTempDest(a, selectedSet(in->ilSrc[1])));
    rcp.ilPredFlags = 0;
    rcp.ilSrc[0] = in->ilSrc[1];
    if (!viaFloat(ctx, &rcp, cursor, iltTranslateRcp)) return 0;
    IlInstr mul = *in;
    mul.ilOperandMask = 0x19;
    uint32_t sel[4];
    for (uint32_t c = 0; c < 4; ++c) sel[c] = in->ilSrc[1].swizzle[c];
    mul.ilSrc[1] = iltTempSource(a, swizzleWord(sel));
    return iltTranslateMul(ctx, &mul, cursor);
}

// The roots the Newton steps get wrong: the estimate of +inf is driven to
// -inf and a negative source has no root. Before the steps (the
// destination may be the source) each double of the source is compared
// with +inf and with 0; after them the destination becomes +inf or NaN
// where those hold (a select per double, as dmod corrects its result).
struct DsqrtSpecial {
    uint32_t test, value;
};
constexpr uint32_t kDsqrtSpecialCount = 2;
int dsqrtSpecialTests(ScmContext* ctx, IlInstr* in, IrInstr** cursor, DsqrtSpecial (&out)[kDsqrtSpecialCount]) {
    ScmDataStruct* ds = iltOwner(in);
    const struct {
        uint32_t opcode, code, compareHigh, valueHigh;
    } cases[kDsqrtSpecialCount] = {{kDeq, kCmpEq, 0x7FF00000, 0x7FF00000}, {kDlt, kCmpLt, 0, 0x7FF80000}};
    for (uint32_t n = 0; n < kDsqrtSpecialCount; ++n) {
        const auto& k = cases[n];
        const uint32_t against = irNewTempReg(ds);
        out[n] = {irNewTempReg(ds), irNewTempReg(ds)};
        IlInstr a = stepOf(in, in->ilOpcode, 9, iltTempDest(against, 0xF));
        a.ilPredFlags = 0;
        a.ilSrc[0] = immediate(0, k.compareHigh, 0, k.compareHigh);
        IlInstr v = stepOf(in, in->ilOpcode, 9, iltTempDest(out[n].value, 0xF));
        v.ilPredFlags = 0;
        v.ilSrc[0] = immediate(0, k.valueHigh, 0, k.valueHigh);
        if (!iltTranslateMov(ctx, &a, cursor) || !iltTranslateMov(ctx, &v, cursor)) return 0;
        IlInstr cmp = stepOf(in, k.opcode, 0x19, iltTempDest(out[n].test, 3));
        cmp.ilSrc[1] = iltTempSource(against);
        if (!iltEmitCompareDouble(ctx, &cmp, cursor, k.code)) return 0;
    }
    return 1;
}
int dsqrtSpecialSelects(ScmContext* ctx, IlInstr* in, IrInstr** cursor,
                        const DsqrtSpecial (&tests)[kDsqrtSpecialCount]) {
    if (!(in->ilDst[0].writeMask & 0xF)) return 1;
    IlSource result{};
    result.type = in->ilDst[0].type;
    result.reg = in->ilDst[0].reg;
    iltSetSwizzle(result, ILT_SWIZZLE_IDENTITY);
    for (const DsqrtSpecial& t : tests) {
        IlInstr sel = *in;
        sel.ilOpcode = kOpMovc;
        sel.ilOperandMask = 0x39;
        sel.ilSrc[0] = iltTempSource(t.test, 0x50);
        sel.ilSrc[1] = iltTempSource(t.value);
        sel.ilSrc[2] = result;
        if (!iltTranslateMovc(ctx, &sel, cursor)) return 0;
    }
    return 1;
}

// 1/sqrt(x) from the integer estimate and three Newton steps, times x
// (sqrt(0) is 0).
int translateDsqrt(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const int mask = readMaskOf(in->ilSrc[0]);
    const uint32_t count = readComponents(mask);
    if (!count) return 1;
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t c = irNewTempReg(ds), d = irNewTempReg(ds), p = irNewTempReg(ds), one = irNewTempReg(ds);
    auto step = [&](uint32_t operands, const IlDest& dest) {
        IlInstr s = stepOf(in, in->ilOpcode, operands, dest);
        s.ilPredFlags = 0;
        return s;
    };
    const struct {
        uint32_t reg, low, high;
    } constants[] = {{c, kRsqMagicLow, kRsqMagicHigh}, {d, 0, kHalfHigh}, {p, 0, kThreeHalvesHigh}, {one, 1, 0}};
    for (const auto& k : constants) {
        IlInstr m = step(9, iltTempDest(k.reg, 0xC));
        m.ilSrc[0] = immediate(0, 0, k.low, k.high);
        if (!iltTranslateMov(ctx, &m, cursor)) return 0;
    }
    DsqrtSpecial special[kDsqrtSpecialCount];
    if (!dsqrtSpecialTests(ctx, in, cursor, special)) return 0;
    const bool zwOnly = in->ilDst[0].writeMask == 0xC;
    for (uint32_t i = 0; i < count; i += 2) {
        const uint32_t lo = in->ilSrc[0].swizzle[i] & 3, hi = in->ilSrc[0].swizzle[i + 1] & 3;
        IlSource x = in->ilSrc[0];
        iltSetSwizzle(x, lo | hi << 2 | lo << 4 | hi << 6);
        IlSource xHigh = in->ilSrc[0];
        iltSplatComponent(xHigh, hi);
        // c.xy = the 64-bit bits of x shifted right by one.
        IlInstr shr = step(0x19, iltTempDest(c, 3));
        shr.ilSrc[0] = x;
        shr.ilSrc[1] = immediate(1, 1, 1, 1);
        IlInstr carryBit = step(0x19, iltTempDest(d, 1));
        carryBit.ilSrc[0] = xHigh;
        carryBit.ilSrc[1] = immediate(1, 1, 1, 1);
        IlInstr up = step(0x19, iltTempDest(d, 1));
        up.ilSrc[0] = iltTempSource(d, 0x00);
        up.ilSrc[1] = immediate(31, 31, 31, 31);
        IlInstr join = step(0x19, iltTempDest(c, 1));
        join.ilSrc[0] = iltTempSource(c, 0x00);
        join.ilSrc[1] = iltTempSource(d, 0x00);
        if (!iltTranslateUshr(ctx, &shr, cursor) || !iltTranslateAnd(ctx, &carryBit, cursor) ||
            !iltTranslateIshl(ctx, &up, cursor) || !iltTranslateOr(ctx, &join, cursor))
            return 0;
        // c.xy = magic - c.xy as 64-bit integers: NOR, +1, + magic.
        IlInstr inv = step(0x19, iltTempDest(c, 3));
        inv.ilSrc[0] = iltTempSource(c);
        inv.ilSrc[1] = iltTempSource(c);
        IlInstr plusOne = step(0x19, iltTempDest(c, 3));
        plusOne.ilSrc[0] = iltTempSource(c);
        plusOne.ilSrc[1] = iltTempSource(one, 0xEE);
        IlInstr plusMagic = step(0x19, iltTempDest(c, 3));
        plusMagic.ilSrc[0] = iltTempSource(c, 0xEE);
        plusMagic.ilSrc[1] = iltTempSource(c);
        if (!iltTranslateNor(ctx, &inv, cursor) || !iltEmitOp2(ctx, &plusOne, EU_IADDC, cursor) ||
            !iltEmitOp2(ctx, &plusMagic, EU_IADDC, cursor))
            return 0;
        // d.xy = x / 2.
        IlInstr half = step(0x19, iltTempDest(d, 3));
        half.ilSrc[0] = iltTempSource(d, 0xEE);
        half.ilSrc[1] = x;
        if (!iltTranslateMul(ctx, &half, cursor)) return 0;
        // Each step c = c (1.5 - (x/2 c) c): x/2 times c first, so the
        // estimate of a zero or tiny x (near the largest double) is never
        // squared into infinity.
        for (uint32_t n = 0; n < 3; ++n) {
            IlInstr sq = step(0x19, iltTempDest(p, 3));
            sq.ilSrc[0] = iltTempSource(d);
            sq.ilSrc[1] = iltTempSource(c);
            IlInstr fma = step(0x39, iltTempDest(one, 3));
            fma.ilSrc[0] = iltTempSource(p);
            fma.ilSrc[0].srcMod = ILT_MOD_NEG;
            fma.ilSrc[1] = iltTempSource(c);
            fma.ilSrc[2] = iltTempSource(p, 0xEE);
            IlInstr next = step(0x19, iltTempDest(c, 3));
            next.ilSrc[0] = iltTempSource(c);
            next.ilSrc[1] = iltTempSource(one);
            if (!iltTranslateMul(ctx, &sq, cursor) || !iltEmitOp3(ctx, &fma, EU_DFMA, cursor) ||
                !iltTranslateMul(ctx, &next, cursor))
                return 0;
        }
        const bool secondPair = i == 2 || (count == 2 && lo == 2);
        const bool intoZw = zwOnly || (in->ilDst[0].writeMask == 0xF && secondPair);
        IlInstr out = *in;
        out.ilOperandMask = 0x19;
        out.ilDst[0].writeMask &= intoZw ? 0xC : 0x3;
        out.ilSrc[0] = x;
        out.ilSrc[1] = iltTempSource(c, intoZw ? 0x40 : 0x44);
        if (intoZw) iltSetSwizzle(out.ilSrc[0], lo << 4 | hi << 6);
        if (out.ilDst[0].writeMask && !iltTranslateMul(ctx, &out, cursor)) return 0;
    }
    return dsqrtSpecialSelects(ctx, in, cursor, special);
}

// x - y * floor(x / y), 0.0 where that equals y.
int translateDmod(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    uint32_t t[6];
    for (uint32_t& r : t) r = irNewTempReg(ds);
    const uint32_t a = t[0], b = t[1], c = t[2], d = t[3], e = t[4], zero = t[5];
    const uint32_t mask = in->ilDst[0].writeMask;
    IlInstr div = stepOf(in, kDdiv, 0x19, iltTempDest(a, mask));
    if (!translateDdiv(ctx, &div, cursor)) return 0;
    IlInstr fl = stepOf(in, kDroundNi, 9, iltTempDest(b, mask));
    fl.ilSrc[0] = iltTempSource(a);
    if (!iltTranslateRoundNi(ctx, &fl, cursor)) return 0;
    IlInstr mul = stepOf(in, kDmul, 0x19, iltTempDest(c, mask));
    mul.ilSrc[0] = iltTempSource(b);
    mul.ilSrc[1] = in->ilSrc[1];
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    IlInstr sub = *in;
    sub.ilOpcode = kDadd;
    sub.ilOperandMask = 0x19;
    sub.ilSrc[1] = iltTempSource(c);
    sub.ilSrc[1].srcMod = ILT_MOD_NEG;
    if (!iltTranslateAdd(ctx, &sub, cursor)) return 0;
    // The destination read back from its first written component.
    uint32_t first = 0;
    while (first < 4 && !(mask & (1u << first))) ++first;
    if (first >= 4) return 1;
    IlSource result{};
    result.type = in->ilDst[0].type;
    result.reg = in->ilDst[0].reg;
    const uint32_t second = first + 1 < 4 ? first + 1 : first;
    iltSetSwizzle(result, mask == 0xF ? ILT_SWIZZLE_IDENTITY : first | second << 2 | first << 4 | second << 6);
    IlInstr ne = stepOf(in, kDne, 0x19, iltTempDest(d, 3));
    ne.ilSrc[0] = result;
    ne.ilSrc[1] = in->ilSrc[1];
    if (!iltEmitCompareDouble(ctx, &ne, cursor, kCmpNe)) return 0;
    IlInstr z = stepOf(in, kDmov, 9, iltTempDest(zero, 1));
    z.ilSrc[0] = immediate(0, 0, 0, 0);
    IlInstr toD = stepOf(in, kFtod, 9, iltTempDest(e, 3));
    toD.ilSrc[0] = iltTempSource(zero, 0x00);
    if (!iltEmitImmediateMove(ctx, &z, cursor) || !convertToDouble(ctx, &toD, cursor)) return 0;
    IlInstr sel = *in;
    sel.ilOpcode = kOpMovc;
    sel.ilOperandMask = 0x39;
    sel.ilSrc[0] = iltTempSource(d, 0x50);
    sel.ilSrc[1] = result;
    iltSetSwizzle(sel.ilSrc[1], ILT_SWIZZLE_IDENTITY);
    sel.ilSrc[2] = iltTempSource(e, 0x44);
    return iltTranslateMovc(ctx, &sel, cursor);
}

int translateIsNanInf(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t count = readComponents(readMaskOf(in->ilSrc[0]));
    const uint32_t t = irNewTempReg(iltOwner(in));
    uint32_t f = in->ilDst[0].writeMask < 4 ? 0 : 2;
    for (uint32_t i = 0; i < count; ++i) {
        IlInstr d = stepOf(in, in->ilOpcode, 9, iltTempDest(t, 1u << i));
        d.ilPredFlags = 0;
        iltSplatComponent(d.ilSrc[0], in->ilSrc[0].swizzle[i]);
        if (!iltEmitScalarized(&d, EU_DPTFP, cursor)) return 0;
        if (!(i & 1)) continue;
        if (f < 4 && (in->ilDst[0].writeMask & (1u << f))) {
            IlInstr test = *in;
            test.ilOperandMask = 9;
            test.ilDst[0].writeMask = 1u << f;
            test.ilSrc[0] = iltTempSource(t, (i - 1) * 0x55);
            if (!(in->ilOpcode == kIsDInf ? iltTranslateIsInf(ctx, &test, cursor)
                                          : iltTranslateIsNan(ctx, &test, cursor)))
                return 0;
        }
        ++f;
    }
    return 1;
}

int translateDdp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (readMaskOf(in->ilSrc[0]) != 15 || readMaskOf(in->ilSrc[1]) != 15) return 1;
    const uint32_t b = irNewTempReg(iltOwner(in));
    IlInstr mul = stepOf(in, kDmul, 0x19, iltTempDest(b, 0xF));
    mul.ilPredFlags = 0;
    if (!iltTranslateMul(ctx, &mul, cursor)) return 0;
    IlInstr add = *in;
    add.ilOperandMask = 0x19;
    add.ilSrc[0] = iltTempSource(b, 0x40);
    add.ilSrc[1] = iltTempSource(b, 0xEA);
    return iltTranslateAdd(ctx, &add, cursor);
}

int dispatch(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    switch (in->ilOpcode) {
    case kDadd: return iltTranslateAdd(ctx, in, cursor);
    case kDmax: return iltTranslateMax(ctx, in, cursor);
    case kDmin: return iltTranslateMin(ctx, in, cursor);
    case kDmul: return iltTranslateMul(ctx, in, cursor);
    case kDeq: return iltTranslateEqual(ctx, in, cursor);
    case kDge: return iltTranslateGreaterEqual(ctx, in, cursor);
    case kDlt: return iltTranslateLess(ctx, in, cursor);
    case kDne: return iltTranslateNotEqual(ctx, in, cursor);
    case kDmov: return iltEmitScalarFmov(ctx, in, cursor);
    case kDmovc: return iltTranslateMovc(ctx, in, cursor);
    case kDtof:
    case kDtoi:
    case kDtou: return convertFromDouble(ctx, in, cursor);
    case kFtod:
    case kItod:
    case kUtod: return convertToDouble(ctx, in, cursor);
    case kDdiv: return translateDdiv(ctx, in, cursor);
    case kDfma: return iltTranslateFma(ctx, in, cursor);
    case kDsqrt: return translateDsqrt(ctx, in, cursor);
    case kDrsq: return viaFloat(ctx, in, cursor, iltTranslateRsq);
    case kDsign: return viaFloat(ctx, in, cursor, iltTranslateSign);
    case kDroundNi: return iltTranslateRoundNi(ctx, in, cursor);
    case kDroundZ: return iltTranslateRoundZ(ctx, in, cursor);
    case kDroundNe: return iltTranslateRoundNe(ctx, in, cursor);
    case kDroundPi: return iltTranslateRoundPi(ctx, in, cursor);
    case kDmod: return translateDmod(ctx, in, cursor);
    case kDmix: return iltTranslateMix(ctx, in, cursor);
    case kIsDNan:
    case kIsDInf: return translateIsNanInf(ctx, in, cursor);
    case kDdp4: return translateDdp(ctx, in, cursor);
    case kDfrexp: return iltTranslateFrexp(ctx, in, cursor);
    case kDldexp: return iltTranslateLdexp(ctx, in, cursor);
    default: return 0;
    }
}

}  // namespace

int iltEmitCompareDouble(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t code) {
    const uint32_t count = readComponents(readMaskOf(in->ilSrc[0], in->ilSrc[1]));
    const uint32_t e = irNewTempReg(iltOwner(in));
    uint32_t f = in->ilDst[0].writeMask < 4 ? 0 : 2;
    for (uint32_t i = 0; i < count; ++i) {
        IlInstr c = stepOf(in, in->ilOpcode, 0x19, iltTempDest(e, 1u << i));
        c.ilControl = code;
        iltSplatComponent(c.ilSrc[0], in->ilSrc[0].swizzle[i]);
        iltSplatComponent(c.ilSrc[1], in->ilSrc[1].swizzle[i]);
        if (!iltTranslateSetp(ctx, &c, cursor)) return 0;
        if (!(i & 1)) continue;
        if (f < 4 && (in->ilDst[0].writeMask & (1u << f))) {
            IlInstr m = *in;
            m.ilOperandMask = 9;
            m.ilDst[0].writeMask = 1u << f;
            m.ilSrc[0] = iltTempSource(e, (i - 1) * 0x55);
            if (!iltTranslateMov(ctx, &m, cursor)) return 0;
        }
        ++f;
    }
    return 1;
}

int iltMergeDoublePairs(ScmContext*, IlInstr* in, IrInstr** cursor) {
    // The walk leaves the IL instruction's first IR instruction in irLink.
    if (in->irLink) mergePairs(in->irLink, *cursor, in->ilOpcode);
    return 1;
}

int iltTranslateDouble(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    IrInstr* first = *cursor;
    const bool isMove = in->ilOpcode == kDmov;
    IlDest real{};
    bool redirected = false;
    if (in->ilOperandMask & 1) {
        IlDest& d = in->ilDst[0];
        if (d.type == ILT_OUTPUT) markSlots(ds->outputSlots, d.reg);
        const uint32_t m = d.writeMask & 0xF;
        if (d.type == ILT_INDEXABLE_REGS && !isMove && (m & (m - 1))) {
            // Such a register is never written in part: the pair goes
            // through a temporary and is moved whole.
            real = d;
            d = iltTempDest(irNewTempReg(ds), m);
            redirected = true;
        }
    }
    for (uint32_t n = 0; n < 5; ++n) {
        if (!((in->ilOperandMask >> (3 + n)) & 1)) continue;
        const IlSource& s = in->ilSrc[n];
        if (s.type == ILT_INPUT) markSlots(ds->inputSlots, s.reg);
        const bool copy = (s.type == ILT_CONST_BUFFER && !isMove) || s.type == ILT_IMMEDIATE ||
                          (s.type == ILT_INDEXABLE_REGS && !isMove);
        if (copy && !copySource(ctx, in, n, cursor)) return 0;
    }
    if (!dispatch(ctx, in, cursor)) return 0;
    if (redirected) {
        const uint32_t m = real.writeMask & 0xF;
        IlInstr mov = *in;
        mov.ilOperandMask = 9;
        mov.ilDst[0] = real;
        mov.ilSrc[0] = iltTempSource(in->ilDst[0].reg, m == 0x3 ? 0x54 : m == 0xC ? 0xEA : ILT_SWIZZLE_IDENTITY);
        if (!iltEmitScalarFmov(ctx, &mov, cursor)) return 0;
    }
    mergePairs(first, *cursor, in->ilOpcode);
    return 1;
}
