// Comparisons: into predicates (setp and the compare steps of other
// handlers), into 1.0/0.0 by compare and select, into all-bits masks (the
// model 4/5 compares), and the class tests. Every compare of a select is
// emitted into the scratch predicate one component at a time; a handler
// passes the first failing step's 0 up so no compile is reported whole with
// instructions missing.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kCmpGt = 1, kCmpEq = 2, kCmpGe = 3, kCmpLt = 4, kCmpNe = 5, kCmpLe = 6;
constexpr uint32_t kScratchPredicate = 3073, kClassPredicate = 6400;
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kHalf = 0x3F000000;
constexpr uint32_t kMinusTwo = 0xC0000000, kThree = 0x40400000;
constexpr uint32_t kExponentMask = 0x7F800000, kAbsMask = 0x7FFFFFFF;
constexpr uint8_t kIntegerForm = 0x40;  // ilExtFlags: the integer form of sign and step
constexpr uint64_t kNoSelfMoveRemoval = uint64_t(1) << 19;

// Opcodes whose compares are integer ones, signed or not.
bool signedIntegerOpcode(uint32_t op) { return op == 164 || op == 165 || (op >= 160 && op <= 162) || op == 167; }
bool unsignedIntegerOpcode(uint32_t op) {
    return op == 207 || op == 208 || op == 211 || op == 212 || (op >= 308 && op <= 317) || op == 270 || op == 183 ||
           op == 189;
}

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }

void splat(IlSource& s, uint32_t comp) { iltSetSwizzle(s, (comp & 3) * 0x55); }

IlDest predicateDst(uint32_t reg, uint32_t mask) {
    IlDest d{};
    d.type = ILT_PREDICATE;
    d.reg = reg;
    d.writeMask = mask;
    return d;
}

IlSource predicateSrc(uint32_t reg, uint32_t comp) {
    IlSource s{};
    s.type = ILT_PREDICATE;
    s.reg = reg;
    splat(s, comp);
    return s;
}

// The scratch predicate's component i = compare(a.i, b.i).
int compareInto(ScmContext* ctx, const IlInstr* in, uint32_t reg, uint32_t i, const IlSource& a, const IlSource& b,
                uint32_t code, IrInstr** cursor) {
    IlInstr c = *in;
    c.ilOperandMask = 25;
    c.ilPredFlags = 0;
    c.ilDst[0] = predicateDst(reg, 1u << i);
    c.ilSrc[0] = a;
    c.ilSrc[1] = b;
    splat(c.ilSrc[0], a.swizzle[i]);
    splat(c.ilSrc[1], b.swizzle[i]);
    c.ilControl = code;
    return iltTranslateSetp(ctx, &c, cursor);
}

// dest.i = predicate.i ? a : b, through the select emitter (saturation after).
int selectInto(ScmContext* ctx, const IlInstr* in, uint32_t i, const IlSource& a, const IlSource& b, bool keepMod,
               IrInstr** cursor) {
    IlInstr s = *in;
    s.ilOperandMask = 57;
    s.ilDst[0].writeMask = 1u << i;
    if (!keepMod) s.ilDst[0].resultMod = 0;
    s.ilSrc[0] = a;
    s.ilSrc[1] = b;
    s.ilSrc[2] = predicateSrc(kScratchPredicate, i);
    return iltEmitSelect(ctx, &s, cursor);
}

IlSource tempSrc(uint32_t reg, uint32_t swizzle = ILT_SWIZZLE_IDENTITY) {
    IlSource s{};
    iltSetTempSrc(s, reg, swizzle);
    return s;
}

IlSource immediate(uint32_t v) {
    IlSource s{};
    iltSetImmSrc(s, v, v, v, v);
    return s;
}

int moveImmediate(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t mask, uint32_t value, IrInstr** cursor) {
    IlInstr m = *in;
    m.ilOperandMask = 9;
    m.ilPredFlags = 0;
    iltSetTempDst(m.ilDst[0], t, mask);
    m.ilSrc[0] = immediate(value);
    return iltEmitImmediateMove(ctx, &m, cursor);
}

// 1.0 where the compare holds, else 0.0 (slt, sge, sne, sgt).
int compareSet(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t code) {
    const uint32_t b = irNewTempReg(owner(in));
    if (!moveImmediate(ctx, in, b, 1, kOne, cursor)) return 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        if (!compareInto(ctx, in, kScratchPredicate, i, in->ilSrc[0], in->ilSrc[1], code, cursor) ||
            !selectInto(ctx, in, i, tempSrc(b, 0), immediate(0), false, cursor))
            return 0;
    }
    return 1;
}

// src1 where compare(src0, threshold) holds, else src2 (cmp, cnd). Every
// compare comes first, so a destination that is also source 0 does not
// change the tests.
int compareSelect(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t threshold, uint32_t code) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr c = *in;
        c.ilOperandMask = 25;
        c.ilDst[0] = predicateDst(kScratchPredicate, 1u << i);
        c.ilSrc[0] = in->ilSrc[0];
        splat(c.ilSrc[0], in->ilSrc[0].swizzle[i]);
        c.ilSrc[1] = immediate(threshold);
        c.ilControl = code;
        // The instruction's predicate keeps guarding, through its own swizzle.
        if (!iltTranslateSetp(ctx, &c, cursor)) return 0;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        if (!selectInto(ctx, in, i, in->ilSrc[1], in->ilSrc[2], true, cursor)) return 0;
    }
    return 1;
}

// dest = compare(src0, src1) ? onTrue : onFalse per component.
int stepCore(ScmContext* ctx, IlInstr* in, IrInstr** cursor, const IlDest& dest, const IlSource& s0, const IlSource& s1,
             uint32_t code, uint32_t onTrue, uint32_t onFalse) {
    ScmDataStruct* ds = owner(in);
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds), c = irNewTempReg(ds);
    if (!moveImmediate(ctx, in, a, 1, onTrue, cursor)) return 0;
    const bool integer = in->ilExtFlags & kIntegerForm;
    if (integer) {
        IlInstr f = *in;
        f.ilOperandMask = 9;
        f.ilPredFlags = 0;
        iltSetTempDst(f.ilDst[0], c, 1);
        f.ilSrc[0] = tempSrc(a, 0);
        if (!iltTranslateFtoi(ctx, &f, cursor)) return 0;
    }
    if (!moveImmediate(ctx, in, b, 1, onFalse, cursor)) return 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(dest.writeMask & (1u << i))) continue;
        if (!compareInto(ctx, in, kScratchPredicate, i, s0, s1, code, cursor)) return 0;
        IlInstr s = *in;
        s.ilDst[0] = dest;
        if (!selectInto(ctx, &s, i, tempSrc(integer ? c : a, 0), tempSrc(b, 0), false, cursor)) return 0;
    }
    return 1;
}

// One class test per written component: t.x = |bits|, then the compares.
int classTest(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool nan) {
    const uint32_t t = irNewTempReg(owner(in));
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr a = *in;
        a.ilOperandMask = 25;
        a.ilPredFlags = 0;
        iltSetTempDst(a.ilDst[0], t, 1);
        a.ilSrc[0] = in->ilSrc[0];
        splat(a.ilSrc[0], in->ilSrc[0].swizzle[i]);
        a.ilSrc[1] = immediate(kAbsMask);
        if (!iltEmitOp2(ctx, &a, EU_ANDI, cursor)) return 0;
        IlInstr c = a;
        c.ilDst[0] = predicateDst(kClassPredicate, 1);
        c.ilSrc[0] = tempSrc(t, 0);
        c.ilSrc[1] = immediate(kExponentMask);
        c.ilControl = nan ? kCmpGt : kCmpEq;
        if (!iltEmitOp2(ctx, &c, EU_ICMPI, cursor)) return 0;
        if (nan) {
            c.ilDst[0] = predicateDst(kClassPredicate, 2);
            c.ilSrc[1] = immediate(kAbsMask);
            c.ilControl = kCmpLe;
            if (!iltEmitOp2(ctx, &c, EU_ICMPI, cursor)) return 0;
            IlInstr both = a;
            both.ilDst[0] = predicateDst(kClassPredicate, 1);
            both.ilSrc[0] = predicateSrc(kClassPredicate, 0);
            both.ilSrc[1] = predicateSrc(kClassPredicate, 1);
            if (!iltEmitOp2(ctx, &both, EU_AND, cursor)) return 0;
        }
        IlInstr s = *in;
        s.ilOperandMask = 57;
        s.ilDst[0].writeMask = 1u << i;
        s.ilSrc[0] = immediate(nan ? 0xFFFFFFFFu : 1u);
        s.ilSrc[1] = immediate(0);
        s.ilSrc[2] = predicateSrc(kClassPredicate, 0);
        if (!iltEmitOp3(ctx, &s, EU_SEL, cursor)) return 0;
    }
    return 1;
}

}  // namespace

int iltTranslateSetp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (scmMajorVersion(owner(in)->versionToken) >= 4) {
        if (signedIntegerOpcode(in->ilOpcode) || (in->ilExtFlags & kIntegerForm))
            return iltEmitScalarized2Signed(in, EU_ICMP, cursor);
        if (unsignedIntegerOpcode(in->ilOpcode)) return iltEmitOp2(ctx, in, EU_ICMP, cursor);
    }
    return iltEmitOp2(ctx, in, EU_FCMP, cursor);
}

int iltEmitCompareFloat(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t code) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr c = *in;
        c.ilDst[0].writeMask = 1u << i;
        c.ilDst[0].resultMod = 0;
        c.ilDst[0].shift = 0;
        c.ilOperandMask = 25;
        c.ilControl = code;
        splat(c.ilSrc[0], in->ilSrc[0].swizzle[i]);
        splat(c.ilSrc[1], in->ilSrc[1].swizzle[i]);
        if (!iltTranslateSetp(ctx, &c, cursor)) return 0;
    }
    return 1;
}

int iltTranslateSlt(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return compareSet(ctx, in, cursor, kCmpLt); }
int iltTranslateSge(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return compareSet(ctx, in, cursor, kCmpGe); }
int iltTranslateSne(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return compareSet(ctx, in, cursor, kCmpNe); }
int iltTranslateSgt(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return compareSet(ctx, in, cursor, kCmpGt); }

int iltPrepareSgn(ScmContext*, IlInstr* in, IrInstr**) {
    iltAllowances(in->ilSrc[2]) |= 2;
    return 1;
}

// Sources 1 and 2 are scratch registers of the program; both are
// overwritten whole.
int iltTranslateSgn(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    IlInstr lt = *in;
    lt.ilOperandMask = 25;
    lt.ilDst[0] = IlDest{};
    lt.ilDst[0].type = in->ilSrc[1].type;
    lt.ilDst[0].reg = in->ilSrc[1].reg;
    lt.ilDst[0].writeMask = 0xF;
    lt.ilSrc[0] = in->ilSrc[0];
    lt.ilSrc[1] = in->ilSrc[0];
    lt.ilSrc[1].srcMod = iltToggleSrcNegate(in->ilSrc[0].srcMod);
    if (!iltTranslateSlt(ctx, &lt, cursor)) return 0;
    IlInstr gt = lt;
    gt.ilDst[0].type = in->ilSrc[2].type;
    gt.ilDst[0].reg = in->ilSrc[2].reg;
    gt.ilSrc[0] = lt.ilSrc[1];
    gt.ilSrc[1] = in->ilSrc[0];
    if (!iltTranslateSlt(ctx, &gt, cursor)) return 0;
    IlInstr add = *in;
    add.ilOperandMask = 25;
    add.ilSrc[0] = IlSource{};
    add.ilSrc[0].type = in->ilSrc[1].type;
    add.ilSrc[0].reg = in->ilSrc[1].reg;
    iltSetSwizzle(add.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    add.ilSrc[0].srcMod = ILT_MOD_NEG;
    add.ilSrc[1] = IlSource{};
    add.ilSrc[1].type = in->ilSrc[2].type;
    add.ilSrc[1].reg = in->ilSrc[2].reg;
    iltSetSwizzle(add.ilSrc[1], ILT_SWIZZLE_IDENTITY);
    return iltTranslateAdd(ctx, &add, cursor);
}

int iltTranslateStep(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return stepCore(ctx, in, cursor, in->ilDst[0], in->ilSrc[0], in->ilSrc[1], kCmpLe, kOne, 0);
}

int iltTranslateSign(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds);
    const uint32_t mask = in->ilDst[0].writeMask;
    if (!moveImmediate(ctx, in, a, mask, 0, cursor)) return 0;
    IlDest bd{}, ad{};
    iltSetTempDst(bd, b, mask);
    iltSetTempDst(ad, a, mask);
    const IlSource zero = tempSrc(a);
    if (!stepCore(ctx, in, cursor, bd, in->ilSrc[0], zero, kCmpGt, kOne, 0) ||
        !stepCore(ctx, in, cursor, ad, in->ilSrc[0], zero, kCmpLt, kMinusOne, 0))
        return 0;
    IlInstr add = *in;
    add.ilOperandMask = 25;
    add.ilSrc[0] = tempSrc(b);
    add.ilSrc[1] = tempSrc(a);
    return iltEmitOp2(ctx, &add, (in->ilExtFlags & kIntegerForm) ? EU_IADD : EU_FADD, cursor);
}

int iltTranslateSstep(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = owner(in);
    // The self-move removal would drop moves this sequence relies on.
    ds->optionFlags &= ~kNoSelfMoveRemoval;
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds), c = irNewTempReg(ds), d = irNewTempReg(ds);
    IlInstr k = *in;
    k.ilOperandMask = 25;
    k.ilPredFlags = 0;
    k.ilDst[0].resultMod = 0;
    // a = e1 - e0; b = x - e0
    iltSetTempDst(k.ilDst[0], a, 0xF);
    k.ilSrc[0] = in->ilSrc[1];
    k.ilSrc[1] = in->ilSrc[0];
    k.ilSrc[1].srcMod = iltToggleSrcNegate(in->ilSrc[0].srcMod);
    if (!iltTranslateAdd(ctx, &k, cursor)) return 0;
    iltSetTempDst(k.ilDst[0], b, 0xF);
    k.ilSrc[0] = in->ilSrc[2];
    if (!iltTranslateAdd(ctx, &k, cursor)) return 0;
    // a = b / a; b = clamp(a, 1.0)
    iltSetTempDst(k.ilDst[0], a, 0xF);
    k.ilSrc[0] = tempSrc(b);
    k.ilSrc[1] = tempSrc(a);
    if (!iltTranslateDiv(ctx, &k, cursor)) return 0;
    iltSetTempDst(k.ilDst[0], b, 0xF);
    k.ilSrc[0] = tempSrc(a);
    k.ilSrc[1] = immediate(kOne);
    if (!iltTranslateClamp(ctx, &k, cursor)) return 0;
    if (!moveImmediate(ctx, in, c, 0xF, kMinusTwo, cursor) || !moveImmediate(ctx, in, d, 0xF, kThree, cursor)) return 0;
    // a = b * c + d; a = a * b; dest = a * b
    IlInstr mad = k;
    mad.ilOperandMask = 0x39;
    iltSetTempDst(mad.ilDst[0], a, 0xF);
    mad.ilSrc[0] = tempSrc(b);
    mad.ilSrc[1] = tempSrc(c);
    mad.ilSrc[2] = tempSrc(d);
    if (!iltTranslateMad(ctx, &mad, cursor)) return 0;
    iltSetTempDst(k.ilDst[0], a, 0xF);
    k.ilSrc[0] = tempSrc(a);
    k.ilSrc[1] = tempSrc(b);
    if (!iltTranslateMul(ctx, &k, cursor)) return 0;
    IlInstr last = *in;
    last.ilOperandMask = 25;
    last.ilSrc[0] = tempSrc(a);
    last.ilSrc[1] = tempSrc(b);
    return iltTranslateMul(ctx, &last, cursor);
}

int iltTranslateCmp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return compareSelect(ctx, in, cursor, 0, kCmpGe);
}
int iltTranslateCnd(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return compareSelect(ctx, in, cursor, kHalf, kCmpGt);
}

namespace {
constexpr bool isDoubleCompare(uint32_t op) { return op >= 323 && op <= 326; }
int modelFourCompare(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t code) {
    if (isDoubleCompare(in->ilOpcode)) return iltEmitCompareDouble(ctx, in, cursor, code);
    return iltEmitCompareFloat(ctx, in, cursor, code);
}
}  // namespace

int iltTranslateEqual(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return modelFourCompare(ctx, in, cursor, kCmpEq);
}
int iltTranslateGreaterEqual(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return modelFourCompare(ctx, in, cursor, kCmpGe);
}
int iltTranslateLess(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return modelFourCompare(ctx, in, cursor, kCmpLt);
}
int iltTranslateNotEqual(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return modelFourCompare(ctx, in, cursor, kCmpNe);
}

int iltTranslateIsInf(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return classTest(ctx, in, cursor, false); }
int iltTranslateIsNan(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return classTest(ctx, in, cursor, true); }
