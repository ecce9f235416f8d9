// Opcodes that combine components: the dot products (a multiply and a chain
// of multiply-adds, or one FMAC over consecutive source components), the
// matrix products built from them, the cross product, the model 1.4 bump
// transform and the screen-space derivatives (lane exchanges in a quad).
// Every handler passes the first failing step's 0 up.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpDp3 = 8, kOpDp4 = 9, kOpDp2add = 90, kOpDp2 = 143, kOpDp3m4 = 144, kOpDp4m4 = 145;
constexpr uint32_t kOpAdd = 2, kOpMov = 1, kOpMov4 = 182;
constexpr uint32_t kFmacOption = 33;
constexpr uint32_t kBumpMatrixBase = 226, kFloatConstLimit = ILT_CONST_GROUPS * ILT_CONSTS_PER_GROUP;

ScmDataStruct* owner(const IlInstr* i) { return iltOwner(i); }
bool fmacForm(const IlInstr* i) { return (owner(i)->optionFlags >> kFmacOption) & 1; }

void splat(IlSource& s, uint32_t component) {
    for (uint32_t& c : s.swizzle) c = component & 3;
}

bool inOrder(const IlSource& s, uint32_t n) {
    for (uint32_t c = 0; c < n; ++c)
        if ((s.swizzle[c] & 3) != c) return false;
    return true;
}
bool replicated(const IlSource& s, uint32_t n) {
    for (uint32_t c = 1; c < n; ++c)
        if ((s.swizzle[c] & 3) != (s.swizzle[0] & 3)) return false;
    return true;
}
bool sameOperand(const IlSource& a, const IlSource& b, uint32_t n) {
    if (a.type != b.type || a.reg != b.reg || a.relOffset != b.relOffset || (a.flags & 0x0E) != (b.flags & 0x0E))
        return false;
    for (uint32_t c = 0; c < n; ++c)
        if ((a.swizzle[c] & 3) != (b.swizzle[c] & 3)) return false;
    return true;
}
bool dstIsSource(const IlDest& d, const IlSource& s) {
    return d.type == s.type && d.reg == s.reg && !d.relative && !(s.flags & 0x0E);
}
uint32_t lowestComponent(uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) return c;
    return 0;
}
bool isDotOpcode(uint32_t op) {
    return op == kOpDp3 || op == kOpDp4 || op == kOpDp2add || op == kOpDp2 || op == kOpDp3m4 || op == kOpDp4m4;
}

// The register an accumulator names, as an IL source read at one component.
IlSource readOf(const IlDest& d, uint32_t component) {
    IlSource s{};
    s.type = d.type;
    s.reg = d.reg;
    s.relOffset = d.altIndex;
    splat(s, component);
    return s;
}

// Source n moved into a new temporary (N components), which it then reads
// in order.
int copySource(ScmContext* ctx, IlInstr* instr, uint32_t n, uint32_t count, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr mov = *instr;
    mov.ilOpcode = kOpMov;
    mov.ilOperandMask = 9;
    mov.ilPredFlags = 0;
    iltSetTempDst(mov.ilDst[0], t, (1u << count) - 1);
    mov.ilSrc[0] = instr->ilSrc[n];
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    iltSetTempSrc(instr->ilSrc[n], t);
    return 1;
}

// With FMAC: the run of dot products before the instruction ends in a move
// into one of its temporaries, which the result must not overwrite first.
bool lookBackHit(const IlInstr* instr) {
    const IlSource& s0 = instr->ilSrc[0];
    const IlSource& s1 = instr->ilSrc[1];
    const IlInstr* w = instr->prev;
    while (w && isDotOpcode(w->ilOpcode)) w = w->prev;
    if (!w || (w->ilOpcode != kOpMov && w->ilOpcode != kOpMov4)) return false;
    const IlDest& d = w->ilDst[0];
    if (d.type != ILT_TEMP || d.relative) return false;
    const auto plainTemp = [&](const IlSource& s) { return s.type == ILT_TEMP && !(s.flags & 0x0E) && s.reg == d.reg; };
    return plainTemp(s0) || plainTemp(s1);
}

int emitFmac(ScmContext*, IlInstr* instr, const IlDest& acc, uint32_t count, const bool rep[2], IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    IlInstr c = *instr;
    c.ilDst[0] = acc;
    c.ilPredSwizzle &= 3;
    if (!iltStartInstr(&c, EU_FMAC, cursor)) return 0;
    IrInstr* open = *cursor;
    open->repeat = count - 1;
    if (!iltMapDstOperand(&c, lowestComponent(acc.writeMask), cursor, ds)) return 0;
    open->dstFlags &= uint8_t(~0x18);
    for (uint32_t n = 0; n < 2; ++n) {
        if (!iltMapSrcOperand(&c, n, 0, cursor, ds)) return 0;
        IrOperand& o = open->src[n];
        const IlSource& s = c.ilSrc[n];
        if (rep[n]) {
            o.elemFlags = 2;
            for (uint32_t k = 0; k < 4; ++k) o.compWords[k] = s.swizzle[0] & 3;
        } else {
            o.elemFlags = uint8_t((o.elemFlags & ~0x3C) | ((count - 1) & 0xF) << 2);
            for (uint32_t k = 0; k < 4; ++k) o.compWords[k] = s.swizzle[k < count ? k : count - 1] & 3;
        }
    }
    open->groupFlags2 &= uint8_t(~0x80);
    return iltCompleteInstr(cursor, ds);
}

// The dot-product core: N components of sources 0 and 1 (and source 2
// added for dp2add) into the destination's enabled components.
int emitDotProduct(ScmContext* ctx, IlInstr* instr, uint32_t count, bool addSource2, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    const IlDest dst = instr->ilDst[0];
    const bool fmac = fmacForm(instr);
    IlSource& s0 = instr->ilSrc[0];
    IlSource& s1 = instr->ilSrc[1];
    bool rep[2] = {false, false};
    bool copied = false;
    const bool same = sameOperand(s0, s1, count) && s0.srcMod == s1.srcMod;
    const bool order0 = inOrder(s0, count), order1 = inOrder(s1, count);
    if (fmac) {
        rep[0] = replicated(s0, count) && !order0;
        rep[1] = replicated(s1, count) && !order1;
    }
    if (!order0 && !rep[0]) {
        if (!copySource(ctx, instr, 0, count, cursor)) return 0;
        copied = true;
    }
    if (!order1 && !rep[1]) {
        if (same && copied) {
            s1 = s0;
        } else if (!copySource(ctx, instr, 1, count, cursor)) {
            return 0;
        }
        copied = true;
    }
    const bool lookBack = fmac && order0 && order1 && lookBackHit(instr);

    // The accumulator: the destination's lowest component, or x of a temporary.
    const uint32_t full = (1u << count) - 1;
    const bool overlaps = (dst.writeMask & full) && (dstIsSource(dst, s0) || dstIsSource(dst, s1) ||
                                                     (addSource2 && dstIsSource(dst, instr->ilSrc[2])));
    bool viaTemp = overlaps || (instr->ilPredFlags & 1) || !(dst.writeMask & 1) || dst.relative ||
                   dst.type == ILT_INDEXABLE || lookBack;
    if (fmac && scmMajorVersion(ds->versionToken) >= 4 && !copied && !lookBack && !dst.relative &&
        dst.type != ILT_INDEXABLE)
        viaTemp = false;
    IlDest acc;
    uint32_t accComp;
    if (viaTemp) {
        iltSetTempDst(acc, irNewTempReg(ds), 1);
        accComp = 0;
    } else {
        accComp = lowestComponent(dst.writeMask);
        acc = dst;
        acc.writeMask = 1u << accComp;
    }
    IlDest plainAcc = acc;
    plainAcc.resultMod = 0;
    plainAcc.shift = 0;
    const uint8_t predFlags = viaTemp ? 0 : instr->ilPredFlags;

    if (fmac) {
        IlInstr c = *instr;
        c.ilPredFlags = predFlags;
        IlDest a = plainAcc;
        if (!addSource2) {
            a.resultMod = dst.resultMod;
            a.shift = dst.shift;
        }
        if (!emitFmac(ctx, &c, a, count, rep, cursor)) return 0;
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            IlInstr c = *instr;
            c.ilPredFlags = predFlags;
            c.ilOperandMask = i == 0 ? 0x19 : 0x39;
            c.ilDst[0] = plainAcc;
            // The result modifier and shift go on the last step.
            if (i + 1 == count && !addSource2) {
                c.ilDst[0].resultMod = dst.resultMod;
                c.ilDst[0].shift = dst.shift;
            }
            splat(c.ilSrc[0], s0.swizzle[i]);
            splat(c.ilSrc[1], s1.swizzle[i]);
            if (i == 0) {
                if (!iltTranslateMul(ctx, &c, cursor)) return 0;
                continue;
            }
            c.ilSrc[2] = readOf(plainAcc, accComp);
            if (!iltTranslateMad(ctx, &c, cursor)) return 0;
        }
    }
    if (addSource2) {
        IlInstr add = *instr;
        add.ilOpcode = kOpAdd;
        add.ilOperandMask = 0x19;
        add.ilPredFlags = predFlags;
        add.ilDst[0] = acc;
        add.ilDst[0].resultMod = dst.resultMod;
        add.ilDst[0].shift = dst.shift;
        add.ilSrc[0] = readOf(plainAcc, accComp);
        add.ilSrc[1] = instr->ilSrc[2];
        if (!iltTranslateAdd(ctx, &add, cursor)) return 0;
    }
    // The scalar into every other enabled component.
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(dst.writeMask & (1u << j)) || (!viaTemp && j == accComp)) continue;
        IlInstr mov = *instr;
        mov.ilOpcode = kOpMov;
        mov.ilOperandMask = 9;
        mov.ilDst[0] = dst;
        mov.ilDst[0].writeMask = 1u << j;
        mov.ilDst[0].resultMod = 0;
        mov.ilDst[0].shift = 0;
        mov.ilSrc[0] = readOf(plainAcc, accComp);
        if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    }
    return 1;
}

int dotProduct(ScmContext* ctx, IlInstr* instr, uint32_t count, bool addSource2, IrInstr** cursor) {
    for (uint32_t n = 0; n < (addSource2 ? 3u : 2u); ++n)
        if (!iltMaterializeImmediateSrc(ctx, instr, n, cursor)) return 0;
    return emitDotProduct(ctx, instr, count, addSource2, cursor);
}

// The program's own record of a scratch copy (the walk copies it whole, so
// its links still point into the program's list).
const IlInstr* programRecord(const IlInstr* instr) {
    if (instr->prev && instr->prev->next) return instr->prev->next;
    if (instr->next && instr->next->prev) return instr->next->prev;
    const ScmDataStruct* ds = owner(instr);
    for (const IlInstr* i = ds->ilList; i; i = i->next)
        if (i->ilSeq == instr->ilSeq) return i;
    return instr;
}

int matrix(ScmContext* ctx, IlInstr* instr, uint32_t rows, bool four, IrInstr** cursor) {
    const IlSource original = programRecord(instr)->ilSrc[1];
    for (uint32_t r = 0; r < rows; ++r) {
        IlInstr row = *instr;
        row.ilOperandMask = 25;
        row.ilOpcode = four ? kOpDp4 : kOpDp3;
        row.ilDst[0].writeMask = 1u << r;
        row.ilSrc[1] = original;
        row.ilSrc[1].reg += r;
        if (row.ilSrc[1].type != ILT_TEMP && !iltPrepareSrcOperands(ctx, &row, cursor)) return 0;
        if (!(four ? iltTranslateDp4(ctx, &row, cursor) : iltTranslateDp3(ctx, &row, cursor))) return 0;
    }
    return 1;
}

int derivative(ScmContext* ctx, IlInstr* instr, bool x, bool fine, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    const uint32_t controlA = x ? (fine ? 0xE4F5 : 0xE455) : (fine ? 0xE4EE : 0xE4AA);
    const uint32_t controlB = x ? (fine ? 0xE4A0 : 0xE400) : (fine ? 0xE444 : 0xE400);
    const uint32_t a = irNewTempReg(ds), b = irNewTempReg(ds);
    if (!iltEmitDeal(ctx, instr, a, controlA, true, cursor) || !iltEmitDeal(ctx, instr, b, controlB, false, cursor))
        return 0;
    const bool flipped = !x && ctx->clientKind == SCM_CLIENT_GL;
    if (flipped) reinterpret_cast<uint8_t*>(ds->shaderProps)[1] |= 0x40;
    IlInstr sub = *instr;
    sub.ilOperandMask = 0x19;
    sub.ilDst[0].resultMod = 0;
    iltSetTempSrc(sub.ilSrc[0], flipped ? b : a);
    iltSetTempSrc(sub.ilSrc[1], flipped ? a : b);
    if (!iltTranslateSub(ctx, &sub, cursor)) return 0;
    if (instr->ilDst[0].resultMod == 0) return 1;
    IlInstr self = *instr;
    self.ilOperandMask = 9;
    self.ilSrc[0] = readOf(instr->ilDst[0], 0);
    iltSetSwizzle(self.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    return iltEmitScalarFmov(ctx, &self, cursor);
}

}  // namespace

// One DEALI of source 0 with a lane-selection control.
int iltEmitDeal(ScmContext* ctx, const IlInstr* instr, uint32_t t, uint32_t control, bool first, IrInstr** cursor) {
    IlInstr c = *instr;
    c.ilOperandMask = 0x19;
    iltSetTempDst(c.ilDst[0], t, instr->ilDst[0].writeMask);
    iltSetImmSrc(c.ilSrc[1], control, control, control, control);
    iltAllowances(c.ilSrc[1]) |= ILT_ALLOW_IMM;
    c.ilExtFlags = uint8_t(first ? c.ilExtFlags | 4 : c.ilExtFlags & ~4);
    return iltEmitOp2(ctx, &c, EU_DEALI, cursor);
}

int iltCheckAcceptAll(ScmContext*, IlInstr*) { return 1; }

int iltPrepareDp2add(ScmContext*, IlInstr* instr, IrInstr**) {
    iltAllowances(instr->ilSrc[2]) |= 0x0E;
    return 1;
}

int iltPrepareDerivative(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltMaterializeSrcModifier(ctx, instr, 0, cursor);
}

int iltTranslateDp2(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return dotProduct(ctx, instr, 2, false, cursor);
}
int iltTranslateDp3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return dotProduct(ctx, instr, 3, false, cursor);
}
int iltTranslateDp4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return dotProduct(ctx, instr, 4, false, cursor);
}
int iltTranslateDp2add(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return dotProduct(ctx, instr, 2, true, cursor);
}

int iltTranslateDph(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(owner(instr));
    IlInstr dp = *instr;
    dp.ilOpcode = kOpDp3;
    dp.ilOperandMask = 0x19;
    iltSetTempDst(dp.ilDst[0], t, 0xF);
    if (!iltTranslateDp3(ctx, &dp, cursor)) return 0;
    IlInstr add = *instr;
    add.ilOpcode = kOpAdd;
    add.ilOperandMask = 0x19;
    iltSetTempSrc(add.ilSrc[0], t);
    add.ilSrc[0].flags &= uint8_t(~0x0E);
    add.ilSrc[1] = instr->ilSrc[1];
    for (uint32_t c = 0; c < 3; ++c) add.ilSrc[1].swizzle[c] = instr->ilSrc[1].swizzle[3];
    return iltTranslateAdd(ctx, &add, cursor);
}

int iltTranslateM4x4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return matrix(ctx, instr, 4, true, cursor); }
int iltTranslateM4x3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return matrix(ctx, instr, 3, true, cursor); }
int iltTranslateM3x4(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return matrix(ctx, instr, 4, false, cursor); }
int iltTranslateM3x3(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return matrix(ctx, instr, 3, false, cursor); }
int iltTranslateM3x2(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return matrix(ctx, instr, 2, false, cursor); }

int iltTranslateCrs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    constexpr uint32_t kYzxw = 1 | 2 << 2 | 0 << 4 | 3 << 6, kZxyw = 2 | 0 << 2 | 1 << 4 | 3 << 6;
    const IlDest& d = instr->ilDst[0];
    const bool overlap = dstIsSource(d, instr->ilSrc[0]) || dstIsSource(d, instr->ilSrc[1]);
    IlInstr mul = *instr;
    mul.ilOperandMask = 0x19;
    iltSetSwizzle(mul.ilSrc[0], kYzxw);
    iltSetSwizzle(mul.ilSrc[1], kZxyw);
    IlInstr mad = *instr;
    mad.ilOperandMask = 0x39;
    iltSetSwizzle(mad.ilSrc[0], kZxyw);
    iltSetSwizzle(mad.ilSrc[1], kYzxw);
    if (overlap) {
        const uint32_t b = irNewTempReg(owner(instr));
        iltSetTempDst(mul.ilDst[0], b, 0xF);
        iltSetTempDst(mad.ilDst[0], b, 0xF);
        mad.ilSrc[1].srcMod = iltToggleSrcNegate(mad.ilSrc[1].srcMod);
        iltSetTempSrc(mad.ilSrc[2], b);
        if (!iltTranslateMul(ctx, &mul, cursor) || !iltTranslateMad(ctx, &mad, cursor)) return 0;
        IlInstr mov = *instr;
        mov.ilOpcode = kOpMov;
        mov.ilOperandMask = 9;
        iltSetTempSrc(mov.ilSrc[0], b);
        return iltTranslateMov(ctx, &mov, cursor);
    }
    mul.ilDst[0].resultMod = 0;
    mul.ilDst[0].shift = 0;
    mad.ilSrc[0].srcMod = iltToggleSrcNegate(mad.ilSrc[0].srcMod);
    mad.ilSrc[2] = readOf(d, 0);
    iltSetSwizzle(mad.ilSrc[2], ILT_SWIZZLE_IDENTITY);
    return iltTranslateMul(ctx, &mul, cursor) && iltTranslateMad(ctx, &mad, cursor) ? 1 : 0;
}

int iltTranslateBem(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    ScmDataStruct* ds = owner(instr);
    const uint32_t b = kBumpMatrixBase + instr->ilDst[0].reg;
    if (b >= kFloatConstLimit) return 0;  // no bump matrix for such a register
    iltMarkConstantUsed(ds, b, 0xF);
    const uint32_t a = irNewTempReg(ds);
    const IlSource& s0 = instr->ilSrc[0];
    const IlSource& s1 = instr->ilSrc[1];
    IlSource matrix{};
    matrix.type = ILT_CONST;
    matrix.reg = b;

    IlInstr mul = *instr;
    mul.ilOperandMask = 0x19;
    iltSetTempDst(mul.ilDst[0], a, 0x3);
    mul.ilSrc[0] = s1;
    mul.ilSrc[0].swizzle[0] = s1.swizzle[0] & 3;
    mul.ilSrc[0].swizzle[1] = s0.swizzle[0] & 3;
    mul.ilSrc[1] = matrix;
    iltSetSwizzle(mul.ilSrc[1], 0 | 1 << 2 | 2 << 4 | 3 << 6);
    if (!iltPrepareSrcOperands(ctx, &mul, cursor) || !iltTranslateMul(ctx, &mul, cursor)) return 0;

    IlInstr mad = *instr;
    mad.ilOperandMask = 0x39;
    iltSetTempDst(mad.ilDst[0], a, 0x3);
    mad.ilSrc[0] = s1;
    mad.ilSrc[0].swizzle[0] = mad.ilSrc[0].swizzle[1] = s0.swizzle[1] & 3;
    mad.ilSrc[1] = matrix;
    iltSetSwizzle(mad.ilSrc[1], 2 | 3 << 2 | 2 << 4 | 3 << 6);
    iltSetTempSrc(mad.ilSrc[2], a);
    if (!iltPrepareSrcOperands(ctx, &mad, cursor) || !iltTranslateMad(ctx, &mad, cursor)) return 0;

    IlInstr add = *instr;
    add.ilOpcode = kOpAdd;
    add.ilOperandMask = 0x19;
    add.ilDst[0].writeMask &= 0x3;
    iltSetTempSrc(add.ilSrc[0], a);
    add.ilSrc[1] = s0;
    return iltTranslateAdd(ctx, &add, cursor);
}

int iltTranslateDsxCoarse(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return derivative(ctx, instr, true, false, cursor);
}
int iltTranslateDsxFine(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return derivative(ctx, instr, true, true, cursor);
}
int iltTranslateDsyCoarse(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return derivative(ctx, instr, false, false, cursor);
}
int iltTranslateDsyFine(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return derivative(ctx, instr, false, true, cursor);
}
