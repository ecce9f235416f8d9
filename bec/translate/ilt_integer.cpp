// Integer arithmetic: additions and negation, the multiplies with their
// 64-bit products, multiply-add, minimum, maximum and clamp, the carry and
// borrow forms and the masked sum of absolute differences. Most opcodes are
// one EU instruction per written component; the multiplies and the carry
// forms go component by component through a two-word temporary.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kCarryPredicate = 6407;  // the carry flag an IADD with _Svcc leaves
constexpr uint32_t kMsadPredicate = 6400;
constexpr uint32_t kCmpLt = 4, kCmpNe = 5;
constexpr uint32_t kOpUlt = 207;
constexpr uint8_t kKeepRepeat = IR_GROUP2_KEEP_REPEAT;

IlSource predicateSrc(uint32_t reg, uint32_t comp) {
    IlSource s{};
    s.type = ILT_PREDICATE;
    s.reg = reg;
    iltSplatComponent(s, comp);
    return s;
}

// A step of the handler's own: operands as given, no result modifier.
IlInstr tempStep(const IlInstr* in, uint32_t operands, uint32_t t, uint32_t mask) {
    IlInstr c = *in;
    c.ilOperandMask = operands;
    c.ilRepeat = 0;
    iltSetTempDst(c.ilDst[0], t, mask);
    return c;
}

int emit2(ScmContext* ctx, const IlInstr* c, uint32_t opcode, bool isSigned, IrInstr** cursor) {
    return isSigned ? iltEmitScalarized2Signed(c, opcode, cursor) : iltEmitOp2(ctx, c, opcode, cursor);
}

// t.x (low word) and t.y (high word) = a.ca * b.cb: one IMUL with repeat 1
// and two written components.
int emitWideMul(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, uint32_t ca, const IlSource& b,
                uint32_t cb, bool isSigned, IrInstr** cursor) {
    IlInstr m = tempStep(in, 0x19, t, 1);
    m.ilSrc[0] = a;
    m.ilSrc[1] = b;
    iltSplatComponent(m.ilSrc[0], ca);
    iltSplatComponent(m.ilSrc[1], cb);
    m.ilRepeat = 1;
    IrInstr* emitted = *cursor;
    if (!emit2(ctx, &m, EU_IMUL, isSigned, cursor)) return 0;
    emitted->dstFlags = uint8_t((emitted->dstFlags & ~0x18) | 1u << 3);
    emitted->groupFlags2 &= uint8_t(~kKeepRepeat);
    return 1;
}

// dest (one of the instruction's two destinations) component i = t.c.
int moveInto(ScmContext* ctx, const IlInstr* in, const IlDest& dest, uint32_t i, uint32_t t, uint32_t c,
             IrInstr** cursor) {
    IlInstr m = *in;
    m.ilOperandMask = 9;
    m.ilRepeat = 0;
    m.ilDst[0] = dest;
    m.ilDst[0].writeMask = 1u << i;
    m.ilSrc[0] = iltTempSource(t, (c & 3) * 0x55);
    return iltTranslateMov(ctx, &m, cursor);
}

// A handler of two destinations built on the first one: dest of the copy
// becomes destination `d` of the instruction.
IlInstr onDest(const IlInstr* in, uint32_t d) {
    IlInstr c = *in;
    c.ilDst[0] = in->ilDst[d];
    return c;
}

bool selects(const IlInstr* in, uint32_t d, uint32_t i) {
    return in->ilDst[d].type != ILT_NULL && (in->ilDst[d].writeMask & (1u << i));
}

int emitMinMax(ScmContext* ctx, IlInstr* in, uint32_t opcode, bool isSigned, IrInstr** cursor) {
    IlInstr c = *in;
    c.ilOperandMask = 0x19;
    return emit2(ctx, &c, opcode, isSigned, cursor);
}

// The shortcut of an unsigned multiply whose high word is discarded: a
// product by 0, 1 or a power of two. 1 when it emitted, 0 on failure, -1
// when the general steps are needed.
int umulShortcut(ScmContext* ctx, const IlInstr* in, uint32_t i, IrInstr** cursor) {
    const IlSource* k = nullptr;
    const IlSource* other = nullptr;
    if (in->ilSrc[0].type == ILT_IMMEDIATE) {
        k = &in->ilSrc[0];
        other = &in->ilSrc[1];
    } else if (in->ilSrc[1].type == ILT_IMMEDIATE) {
        k = &in->ilSrc[1];
        other = &in->ilSrc[0];
    }
    if (!k) return -1;
    const uint32_t c = k->imm[i];
    IlInstr m = onDest(in, 1);
    m.ilDst[0].writeMask = 1u << i;
    m.ilRepeat = 0;
    if (c == 0) {
        m.ilOperandMask = 9;
        m.ilSrc[0] = iltImmediateSource(0);
        return iltEmitImmediateMove(ctx, &m, cursor);
    }
    if (c == 1) {
        m.ilOperandMask = 9;
        m.ilSrc[0] = *other;
        iltSplatComponent(m.ilSrc[0], other->swizzle[i]);
        return iltTranslateMov(ctx, &m, cursor);
    }
    if (c & (c - 1)) return -1;
    uint32_t shift = 0;
    while (!(c & (1u << shift))) ++shift;
    m.ilOperandMask = 0x19;
    m.ilSrc[0] = *other;
    iltSplatComponent(m.ilSrc[0], other->swizzle[i]);
    m.ilSrc[1] = iltImmediateSource(shift);
    return iltTranslateIshl(ctx, &m, cursor);
}

}  // namespace

// ---- Prepare handlers.

int iltPrepareIntBinarySigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!iltMaterializeIntSrcModifier(ctx, in, 0, cursor, true) ||
        !iltMaterializeIntSrcModifier(ctx, in, 1, cursor, true))
        return 0;
    iltImmediatesFit16(in, true, true);
    return 1;
}

int iltPrepareIntBinaryUnsigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!iltMaterializeIntSrcModifier(ctx, in, 0, cursor, true) ||
        !iltMaterializeIntSrcModifier(ctx, in, 1, cursor, true))
        return 0;
    iltImmediatesFit16(in, true, false);
    return 1;
}

int iltPrepareIneg(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltMaterializeIntSrcModifier(ctx, in, 0, cursor, true);
}

int iltPrepareImad(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    for (uint32_t n = 0; n < 3; ++n)
        if (!iltMaterializeIntSrcModifier(ctx, in, n, cursor, true)) return 0;
    return 1;
}

// ---- Shared emitters.

int iltEmitIadd(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitOp2(ctx, in, in->ilSrc[1].type == ILT_IMMEDIATE ? EU_IADDI : EU_IADD, cursor);
}

int iltEmitIntMad(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool isSigned) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(in->ilDst[0].writeMask & (1u << i))) continue;
        if (!emitWideMul(ctx, in, t, in->ilSrc[0], in->ilSrc[0].swizzle[i], in->ilSrc[1], in->ilSrc[1].swizzle[i],
                         isSigned, cursor))
            return 0;
        IlInstr add = *in;
        add.ilOperandMask = 0x19;
        add.ilRepeat = 0;
        add.ilDst[0].writeMask = 1u << i;
        add.ilSrc[0] = iltTempSource(t, 0);
        add.ilSrc[1] = in->ilSrc[2];
        if (!iltEmitIadd(ctx, &add, cursor)) return 0;
    }
    return 1;
}

int iltEmitMulWide(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool isSigned) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    const bool lowOnly = in->ilDst[0].type == ILT_NULL;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!selects(in, 0, i) && !selects(in, 1, i)) continue;
        if (!isSigned && lowOnly) {
            const int r = umulShortcut(ctx, in, i, cursor);
            if (r == 0) return 0;
            if (r > 0) continue;
        }
        if (!emitWideMul(ctx, in, t, in->ilSrc[0], in->ilSrc[0].swizzle[i], in->ilSrc[1], in->ilSrc[1].swizzle[i],
                         isSigned, cursor))
            return 0;
        if (selects(in, 0, i) && !moveInto(ctx, in, in->ilDst[0], i, t, 1, cursor)) return 0;
        if (selects(in, 1, i) && !moveInto(ctx, in, in->ilDst[1], i, t, 0, cursor)) return 0;
    }
    return 1;
}

// ---- Translate handlers.

int iltTranslateIneg(ScmContext*, IlInstr* in, IrInstr** cursor) {
    IlInstr c = *in;
    c.ilOperandMask = 0x19;
    c.ilSrc[1] = in->ilSrc[0];
    c.ilSrc[1].srcMod = iltToggleSrcNegate(in->ilSrc[0].srcMod);
    c.ilSrc[0] = iltImmediateSource(0);
    return iltEmitScalarized2Signed(&c, EU_IADD, cursor);
}

int iltTranslateImad(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitIntMad(ctx, in, cursor, true); }
int iltTranslateUmad(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitIntMad(ctx, in, cursor, false); }
int iltTranslateImul(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitMulWide(ctx, in, cursor, true); }
int iltTranslateUmul(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitMulWide(ctx, in, cursor, false); }

int iltTranslateImax(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitMinMax(ctx, in, EU_IMAX, true, cursor);
}
int iltTranslateImin(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitMinMax(ctx, in, EU_IMIN, true, cursor);
}
int iltTranslateUmax(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitMinMax(ctx, in, EU_IMAX, false, cursor);
}
int iltTranslateUmin(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitMinMax(ctx, in, EU_IMIN, false, cursor);
}
int iltTranslateIclamp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitMinMax(ctx, in, EU_ICLAMP, false, cursor);
}

int iltTranslateUaddc(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    for (uint32_t i = 0; i < 4; ++i) {
        if (!selects(in, 0, i) && !selects(in, 1, i)) continue;
        IlInstr add = tempStep(in, 0x19, t, 1);
        add.ilSrc[0] = in->ilSrc[0];
        add.ilSrc[1] = in->ilSrc[1];
        iltSplatComponent(add.ilSrc[0], in->ilSrc[0].swizzle[i]);
        iltSplatComponent(add.ilSrc[1], in->ilSrc[1].swizzle[i]);
        IrInstr* emitted = *cursor;
        if (!iltEmitOp2(ctx, &add, EU_IADD, cursor)) return 0;
        emitted->groupFlags2 |= IR_SETS_CC;
        if (selects(in, 1, i)) {
            IlInstr carry = onDest(in, 1);
            carry.ilOperandMask = 0x19;
            carry.ilDst[0].writeMask = 1u << i;
            carry.ilSrc[0] = predicateSrc(kCarryPredicate, 0);
            carry.ilSrc[1] = iltImmediateSource(1);
            if (!iltTranslateAnd(ctx, &carry, cursor)) return 0;
        }
        if (selects(in, 0, i) && !moveInto(ctx, in, in->ilDst[0], i, t, 0, cursor)) return 0;
    }
    return 1;
}

int iltTranslateUsubb(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    for (uint32_t i = 0; i < 4; ++i) {
        if (!selects(in, 0, i) && !selects(in, 1, i)) continue;
        IlInstr sub = tempStep(in, 0x19, t, 1);
        sub.ilSrc[0] = in->ilSrc[0];
        sub.ilSrc[1] = in->ilSrc[1];
        iltSplatComponent(sub.ilSrc[0], in->ilSrc[0].swizzle[i]);
        iltSplatComponent(sub.ilSrc[1], in->ilSrc[1].swizzle[i]);
        sub.ilSrc[1].srcMod = iltToggleSrcNegate(sub.ilSrc[1].srcMod);
        if (!iltEmitScalarized2Signed(&sub, EU_IADD, cursor)) return 0;
        if (selects(in, 1, i)) {
            // borrow = source 0 < source 1, unsigned, as 1 or 0.
            IlInstr cmp = onDest(in, 1);
            cmp.ilOpcode = kOpUlt;
            cmp.ilOperandMask = 0x19;
            cmp.ilControl = kCmpLt;
            cmp.ilDst[0].writeMask = 1u << i;
            cmp.ilDst[0].resultMod = 0;
            cmp.ilDst[0].shift = 0;
            cmp.ilSrc[0] = in->ilSrc[0];
            cmp.ilSrc[1] = in->ilSrc[1];
            iltSplatComponent(cmp.ilSrc[0], in->ilSrc[0].swizzle[i]);
            iltSplatComponent(cmp.ilSrc[1], in->ilSrc[1].swizzle[i]);
            if (!iltTranslateSetp(ctx, &cmp, cursor)) return 0;
            IlInstr one = cmp;
            one.ilSrc[0] = IlSource{};
            one.ilSrc[0].type = in->ilDst[1].type;
            one.ilSrc[0].reg = in->ilDst[1].reg;
            iltSplatComponent(one.ilSrc[0], i);
            one.ilSrc[1] = iltImmediateSource(1);
            if (!iltEmitOp2(ctx, &one, EU_ANDI, cursor)) return 0;
        }
        if (selects(in, 0, i) && !moveInto(ctx, in, in->ilDst[0], i, t, 0, cursor)) return 0;
    }
    return 1;
}

// Sum of the absolute byte differences of source 0 (reference) and source 1,
// leaving out the bytes whose reference is 0, added to source 2. A failed
// step fails the instruction: a compile never goes on with part of the sum.
int iltTranslateMsad(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const uint32_t acc = irNewTempReg(ds), rb = irNewTempReg(ds), sb = irNewTempReg(ds), d = irNewTempReg(ds);
    IlInstr mov = tempStep(in, 9, acc, 0xF);
    mov.ilSrc[0] = in->ilSrc[2];
    if (!iltTranslateMov(ctx, &mov, cursor)) return 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // The bytes of the reference and of the source.
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t bytes = k == 0 ? rb : sb;
            for (uint32_t j = 0; j < 4; ++j) {
                IlInstr shr = tempStep(in, 0x19, bytes, 1u << j);
                shr.ilSrc[0] = in->ilSrc[k];
                iltSplatComponent(shr.ilSrc[0], in->ilSrc[k].swizzle[i]);
                shr.ilSrc[1] = iltImmediateSource(8 * j);
                if (!iltEmitOp2(ctx, &shr, EU_SHRI, cursor)) return 0;
                IlInstr mask = tempStep(in, 0x19, bytes, 1u << j);
                mask.ilSrc[0] = iltTempSource(bytes);
                mask.ilSrc[1] = iltImmediateSource(255);
                if (!iltEmitOp2(ctx, &mask, EU_ANDI, cursor)) return 0;
            }
        }
        IlInstr diff = tempStep(in, 0x19, d, 0xF);
        diff.ilSrc[0] = iltTempSource(rb);
        diff.ilSrc[1] = iltTempSource(sb);
        diff.ilSrc[1].srcMod = ILT_MOD_NEG;
        if (!iltEmitScalarized2Signed(&diff, EU_IADD, cursor)) return 0;
        IlInstr abs = tempStep(in, 0x19, d, 0xF);
        abs.ilSrc[0] = iltTempSource(d);
        abs.ilSrc[0].srcMod = ILT_MOD_NEG;
        abs.ilSrc[1] = iltTempSource(d);
        if (!iltEmitScalarized2Signed(&abs, EU_IMAX, cursor)) return 0;
        IlInstr low = tempStep(in, 0x19, d, 0xF);
        low.ilSrc[0] = iltTempSource(d);
        low.ilSrc[1] = iltImmediateSource(255);
        if (!iltEmitOp2(ctx, &low, EU_ANDI, cursor)) return 0;
        IlInstr test = tempStep(in, 0x19, 0, 0xF);
        test.ilDst[0].type = ILT_PREDICATE;
        test.ilDst[0].reg = kMsadPredicate;
        test.ilControl = kCmpNe;
        test.ilSrc[0] = iltTempSource(rb);
        test.ilSrc[1] = iltImmediateSource(0);
        if (!iltEmitOp2(ctx, &test, EU_ICMPI, cursor)) return 0;
        for (uint32_t j = 0; j < 4; ++j) {
            IlInstr sel = tempStep(in, 0x39, d, 1u << j);
            sel.ilSrc[0] = iltTempSource(d);
            sel.ilSrc[1] = iltImmediateSource(0);
            sel.ilSrc[2] = predicateSrc(kMsadPredicate, j);
            if (!iltEmitOp3(ctx, &sel, EU_SEL, cursor)) return 0;
        }
        for (uint32_t j = 0; j < 4; ++j) {
            IlInstr add = tempStep(in, 0x19, acc, 1u << i);
            add.ilSrc[0] = iltTempSource(acc);
            add.ilSrc[1] = iltTempSource(d, j * 0x55);
            if (!iltEmitOp2(ctx, &add, EU_IADD, cursor)) return 0;
        }
    }
    IlInstr out = *in;
    out.ilOperandMask = 9;
    out.ilSrc[0] = iltTempSource(acc);
    return iltTranslateMov(ctx, &out, cursor);
}
