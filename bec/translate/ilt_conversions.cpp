// Conversions between integers, floats and half floats (one EU conversion
// per written component with its control word), the integer select and swap
// through the scratch predicate, the boolean reductions and the wave votes,
// which branch around IFALL or IFANY.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kFloatToInt = 0x47C0, kIntToFloat = 0x7C0;
constexpr uint32_t kModeFloatToInt = 1, kModeIntToFloat = 0;

IlInstr withControl(const IlInstr* in, uint32_t control, bool saturate) {
    IlInstr c = *in;
    c.ilOperandMask = 0x19;
    if (saturate) c.ilDst[0].resultMod |= 1;
    IlSource& s = c.ilSrc[1];
    s = IlSource{};
    s.type = ILT_IMMEDIATE;
    s.imm[0] = control;
    return c;
}

}  // namespace

// Float to integer saturates: out-of-range values give the nearest limit.
int iltTranslateFtoi(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlInstr c = withControl(in, kFloatToInt, true);
    return iltEmitOp2SignedCond(ctx, &c, EU_FPTFX, cursor, IltConversion{0, 31, kModeFloatToInt, false});
}
int iltTranslateFtou(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlInstr c = withControl(in, kFloatToInt, true);
    return iltEmitOp2Cond(ctx, &c, EU_FPTFX, cursor, IltConversion{0, 31, kModeFloatToInt, false});
}
int iltTranslateItof(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlInstr c = withControl(in, kIntToFloat, false);
    return iltEmitOp2SignedCond(ctx, &c, EU_FXTFP, cursor, IltConversion{0, 31, kModeIntToFloat, false});
}
int iltTranslateUtof(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlInstr c = withControl(in, kIntToFloat, false);
    return iltEmitOp2Cond(ctx, &c, EU_FXTFP, cursor, IltConversion{0, 31, kModeIntToFloat, false});
}

int iltPrepareIntSrcsUnsigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    // Sources the instruction does not carry have nothing to apply.
    for (uint32_t n = 0; n < 2; ++n)
        if ((in->ilOperandMask >> (3 + n)) & 1)
            if (!iltMaterializeIntSrcModifier(ctx, in, n, cursor, false)) return 0;
    return 1;
}

namespace {

constexpr uint32_t kSelectPredicate = 3073;
constexpr uint32_t kCmpEq = 2, kCmpNe = 5;
constexpr uint32_t kOpMovc = 183, kOpIeq = 160;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kKindIfAll = 18, kKindIfAny = 19, kKindBranch = 1;
constexpr uint32_t kPdcMinusOne = 2;  // all ones: the branch is always taken
constexpr uint8_t kUnpackHalves = 0x40, kKeepRepeat = IR_GROUP2_KEEP_REPEAT;

IlInstr tempStep(const IlInstr* in, uint32_t operands, uint32_t t, uint32_t mask) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilPredFlags = 0;
    iltSetTempDst(c.ilDst[0], t, mask);
    return c;
}

// The conversion words FNCVT reads: subOp, counterOp, counterInc, lpcSel.
struct HalfWords {
    uint32_t subOp, counterOp, counterInc, lpcSel;
};
void setHalfWords(IrInstr* from, const IrInstr* to, HalfWords w) {
    for (IrInstr* i = from; i && i != to; i = i->next) {
        i->subOp = w.subOp;
        i->counterOp = w.counterOp;
        i->counterInc = w.counterInc;
        i->lpcSel = w.lpcSel;
    }
}
int emitFncvt(ScmContext* ctx, const IlInstr* c, HalfWords w, IrInstr** cursor) {
    IrInstr* first = *cursor;
    if (!iltEmitOp1(ctx, c, EU_FNCVT, cursor)) return 0;
    setHalfWords(first, *cursor, w);
    return 1;
}

bool isGl(const ScmContext* ctx) { return ctx->clientKind == SCM_CLIENT_GL; }

int moveOf(ScmContext* ctx, const IlInstr* in, const IlDest& d, const IlSource& s, IrInstr** cursor) {
    IlInstr m = *in;
    m.ilOperandMask = 9;
    m.ilDst[0] = d;
    m.ilSrc[0] = s;
    return iltTranslateMov(ctx, &m, cursor);
}

}  // namespace

int iltTranslateF32toF16(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!isGl(ctx)) {
        IlInstr c = *in;
        c.ilOperandMask = 9;
        return emitFncvt(ctx, &c, HalfWords{1, 0, 1, 0}, cursor);
    }
    // The GL client's halves: both come out of one UNPACK of x into t.xy.
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr u = tempStep(in, 9, t, 1);
    u.ilSrc[0] = in->ilSrc[0];
    iltSplatComponent(u.ilSrc[0], in->ilSrc[0].swizzle[0]);
    IrInstr* unpack = *cursor;
    if (!iltEmitOp1(ctx, &u, EU_UNPACK, cursor)) return 0;
    unpack->dstFlags = uint8_t((unpack->dstFlags & ~0x18) | 1u << 3);
    unpack->src[0].elemFlags |= IR_NO_REPEAT;
    unpack->groupFlags2 = uint8_t((unpack->groupFlags2 | kUnpackHalves) & ~kKeepRepeat);
    unpack->lpcSel = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        IlInstr c = *in;
        c.ilOperandMask = 9;
        c.ilDst[0].writeMask = 1u << i;
        c.ilSrc[0] = iltTempSource(t, i * 0x55);
        if (!emitFncvt(ctx, &c, HalfWords{0, 1, 0, 0}, cursor)) return 0;
    }
    return 1;
}

int iltTranslateF16toF32(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!isGl(ctx)) {
        IlInstr c = *in;
        c.ilOperandMask = 9;
        return emitFncvt(ctx, &c, HalfWords{1, 1, 0, 0}, cursor);
    }
    const uint32_t t = irNewTempReg(iltOwner(in));
    for (uint32_t i = 0; i < 2; ++i) {
        IlInstr c = tempStep(in, 9, t, 1u << i);
        c.ilSrc[0] = in->ilSrc[0];
        iltSplatComponent(c.ilSrc[0], in->ilSrc[0].swizzle[i]);
        if (!emitFncvt(ctx, &c, HalfWords{0, 0, 1, i == 0 ? 0u : 2u}, cursor)) return 0;
    }
    IlInstr o = *in;
    o.ilOperandMask = 0x19;
    o.ilSrc[0] = iltTempSource(t, 0x00);
    o.ilSrc[1] = iltTempSource(t, 0x55);
    return iltTranslateOr(ctx, &o, cursor);
}

int iltTranslateMovc(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const IlSource& cond = in->ilSrc[0];
    const IlSource& a = in->ilSrc[1];
    const IlSource& b = in->ilSrc[2];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        IlDest d = in->ilDst[0];
        d.writeMask = 1u << i;
        if (cond.type == ILT_IMMEDIATE) {
            if (!moveOf(ctx, in, d, cond.imm[i] ? a : b, cursor)) return 0;
            continue;
        }
        if (a.type == ILT_IMMEDIATE && b.type == ILT_IMMEDIATE && a.imm[a.swizzle[i] & 3] == b.imm[b.swizzle[i] & 3]) {
            IlInstr f = *in;
            f.ilOperandMask = 9;
            f.ilDst[0] = d;
            f.ilSrc[0] = a;
            if (!iltEmitScalarFmov(ctx, &f, cursor)) return 0;
            continue;
        }
        IlInstr cmp = *in;
        cmp.ilOpcode = kOpMovc;  // the unsigned integer compare, for dmovc too
        cmp.ilOperandMask = 0x19;
        cmp.ilControl = kCmpNe;
        cmp.ilDst[0] = IlDest{};
        cmp.ilDst[0].type = ILT_PREDICATE;
        cmp.ilDst[0].reg = kSelectPredicate;
        cmp.ilDst[0].writeMask = 1u << i;
        cmp.ilSrc[0] = cond;
        iltSplatComponent(cmp.ilSrc[0], cond.swizzle[i]);
        cmp.ilSrc[1] = iltImmediateSource(0);
        if (!iltTranslateSetp(ctx, &cmp, cursor)) return 0;
        IlInstr sel = *in;
        sel.ilOperandMask = 0x39;
        sel.ilDst[0] = d;
        sel.ilSrc[0] = a;
        sel.ilSrc[1] = b;
        sel.ilSrc[2] = IlSource{};
        sel.ilSrc[2].type = ILT_PREDICATE;
        sel.ilSrc[2].reg = kSelectPredicate;
        iltSplatComponent(sel.ilSrc[2], i);
        if (!iltEmitSelect(ctx, &sel, cursor)) return 0;
    }
    return 1;
}

int iltTranslateSwapc(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr first = *in;
    first.ilOperandMask = 0x39;
    iltSetTempDst(first.ilDst[0], t, in->ilDst[0].type == ILT_NULL ? 0 : in->ilDst[0].writeMask);
    first.ilSrc[1] = in->ilSrc[2];
    first.ilSrc[2] = in->ilSrc[1];
    if (!iltTranslateMovc(ctx, &first, cursor)) return 0;
    if (in->ilDst[1].type != ILT_NULL) {
        IlInstr second = *in;
        second.ilOperandMask = 0x39;
        second.ilDst[0] = in->ilDst[1];
        if (!iltTranslateMovc(ctx, &second, cursor)) return 0;
    }
    if (in->ilDst[0].type == ILT_NULL) return 1;
    return moveOf(ctx, in, in->ilDst[0], iltTempSource(t), cursor);
}

namespace {

// dest = OR (any) or AND (all) of source 0's components compared with all
// ones: only all-ones components count as true.
int reduce(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool any) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t c = irNewTempReg(ds), k = irNewTempReg(ds);
    IlInstr ones = tempStep(in, 9, k, 0xF);
    ones.ilSrc[0] = iltImmediateSource(kAllOnes);
    if (!iltEmitImmediateMove(ctx, &ones, cursor)) return 0;
    IlInstr eq = tempStep(in, 0x19, c, 0xF);
    eq.ilOpcode = kOpIeq;
    eq.ilSrc[1] = iltTempSource(k);
    if (!iltEmitCompareFloat(ctx, &eq, cursor, kCmpEq)) return 0;
    int (*op)(ScmContext*, IlInstr*, IrInstr**) = any ? iltTranslateOr : iltTranslateAnd;
    IlInstr step = tempStep(in, 0x19, k, 1);
    step.ilSrc[0] = iltTempSource(c, 0x00);
    step.ilSrc[1] = iltTempSource(c, 0x55);
    if (!op(ctx, &step, cursor)) return 0;
    step.ilSrc[0] = iltTempSource(k, 0x00);
    step.ilSrc[1] = iltTempSource(c, 0xAA);
    if (!op(ctx, &step, cursor)) return 0;
    IlInstr last = *in;
    last.ilOperandMask = 0x19;
    last.ilSrc[0] = iltTempSource(k, 0x00);
    last.ilSrc[1] = iltTempSource(c, 0xFF);
    return op(ctx, &last, cursor);
}

// A branch on v.x (IFALL, IFANY) or always (B) to a target set later.
IrInstr* branchOn(ScmContext* ctx, const IlInstr* in, uint32_t opcode, uint32_t kind, uint32_t v, IrInstr** cursor) {
    IlInstr b = *in;
    b.ilOperandMask = 0x18;
    b.ilPredFlags = 0;
    b.ilSrc[0] = iltTempSource(v, 0x00);
    b.ilSrc[1] = iltTempSource(v, 0x00);
    IrInstr* branch = *cursor;
    if (!iltEmitOp2Direct(ctx, &b, cursor, opcode, nullptr)) return nullptr;
    branch->flowKind = kind;
    if (opcode == EU_B) {
        // The closing branch of the diamond is taken whatever v holds.
        branch->src[0].opType = IR_REG_PREDEFINED;
        branch->src[0].reg = kPdcMinusOne;
        branch->src[0].mods = 0;
    }
    return branch;
}

void bind(IrInstr* branch, IrInstr* target) {
    branch->target = target;
    target->branchMark |= IR_BRANCH_TARGET;
}

// r.x = 0xFFFFFFFF when a test branches, else 0; dest = r.x.
int vote(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t opcode, uint32_t kind, bool equal) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t v = irNewTempReg(ds), r = irNewTempReg(ds);
    IlInstr m = tempStep(in, 9, v, 1);
    m.ilSrc[0] = in->ilSrc[0];
    if (m.ilSrc[0].type != ILT_IMMEDIATE) iltSplatComponent(m.ilSrc[0], in->ilSrc[0].swizzle[0]);
    if (!(m.ilSrc[0].type == ILT_IMMEDIATE ? iltEmitImmediateMove(ctx, &m, cursor) : iltTranslateMov(ctx, &m, cursor)))
        return 0;
    IrInstr* tests[2] = {branchOn(ctx, in, opcode, kind, v, cursor), nullptr};
    if (!tests[0]) return 0;
    if (equal) {
        // Every lane equal: all set, or all clear (all set once inverted).
        IlInstr inv = tempStep(in, 0x19, v, 1);
        inv.ilSrc[0] = iltTempSource(v, 0x00);
        inv.ilSrc[1] = iltTempSource(v, 0x00);
        if (!iltTranslateNor(ctx, &inv, cursor)) return 0;
        if (!(tests[1] = branchOn(ctx, in, opcode, kind, v, cursor))) return 0;
    }
    IlInstr zero = tempStep(in, 9, r, 1);
    zero.ilSrc[0] = iltImmediateSource(0);
    if (!iltEmitImmediateMove(ctx, &zero, cursor)) return 0;
    IrInstr* skip = branchOn(ctx, in, EU_B, kKindBranch, v, cursor);
    if (!skip) return 0;
    IrInstr* l1 = *cursor;
    IlInstr ones = zero;
    ones.ilSrc[0] = iltImmediateSource(kAllOnes);
    if (!iltEmitImmediateMove(ctx, &ones, cursor)) return 0;
    for (IrInstr* t : tests)
        if (t) bind(t, l1);
    bind(skip, *cursor);
    IlInstr out = *in;
    out.ilOperandMask = 9;
    out.ilSrc[0] = iltTempSource(r, 0x00);
    return iltTranslateMov(ctx, &out, cursor);
}

}  // namespace

int iltTranslateAny(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return reduce(ctx, in, cursor, true); }
int iltTranslateAll(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return reduce(ctx, in, cursor, false); }
int iltTranslateAllInvocations(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return vote(ctx, in, cursor, EU_IFALL, kKindIfAll, false);
}
int iltTranslateAnyInvocation(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return vote(ctx, in, cursor, EU_IFANY, kKindIfAny, false);
}
int iltTranslateAllInvocationsEqual(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return vote(ctx, in, cursor, EU_IFALL, kKindIfAll, true);
}
