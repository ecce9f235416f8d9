// The shared emitters: one EU instruction per written destination component,
// the branch form, the conversion variants, and the operand rewrites that
// move an awkward source (an immediate, a modifier the instruction cannot
// take) into a temporary first.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint8_t kSigned = 0x08;  // branchMark: "_Sign"
constexpr uint32_t kOpIlt = 162;
constexpr uint32_t kCompareLess = 4;
constexpr uint32_t kScratchPredicate = 3073;

enum class Sources { One, Two, Three };

bool hasOperands(const IlInstr& i, Sources n) {
    const uint32_t m = i.ilOperandMask;
    switch (n) {
    case Sources::One: return (m & 0x09) != 0;
    case Sources::Two: return (m & 0x19) != 0;
    default: return (m & 0x39) != 0;
    }
}

// The loop every scalarized emitter shares.
int emitScalarized(const IlInstr* in, uint32_t opcode, IrInstr** cursor, Sources n, bool carry) {
    IlInstr copy = *in;
    if (!hasOperands(copy, n)) return 0;
    ScmDataStruct* ds = iltOwner(&copy);
    const uint8_t signedBit = (*cursor)->branchMark & kSigned;
    const uint8_t group3 = (*cursor)->groupFlags & 0x08;
    const uint32_t predSwizzle = copy.ilPredSwizzle;
    const uint32_t sources = n == Sources::One ? 1 : n == Sources::Two ? 2 : 3;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(copy.ilDst[0].writeMask & (1u << i))) continue;
        copy.ilPredSwizzle = (predSwizzle >> (2 * i)) & 3;
        if (!iltStartInstr(&copy, opcode, cursor)) return 0;
        copy.ilPredSwizzle = predSwizzle;
        IrInstr* open = *cursor;
        if (carry) {
            open->branchMark = uint8_t((open->branchMark & ~kSigned) | signedBit);
            if (n == Sources::One) open->groupFlags = uint8_t((open->groupFlags & ~0x08) | group3);
        }
        open->repeat = copy.ilRepeat;
        if (copy.ilExtFlags & 4) open->branchMark |= 1;
        if (!iltMapDstOperand(&copy, i, cursor, ds)) return 0;
        for (uint32_t s = 0; s < sources; ++s) {
            const uint32_t channel = (s == 0 && opcode == EU_REPL) ? 0 : i;
            if (!iltMapSrcOperand(&copy, s, channel, cursor, ds)) return 0;
        }
        if (n == Sources::Two) {
            if (opcode == EU_FCMP || opcode == EU_ICMP || opcode == EU_ICMPI || opcode == EU_BR)
                open->subOp = copy.ilControl;
            if (opcode == EU_REPL) open->src[1].reg = copy.ilSrc[0].swizzle[i] & 3;
            if ((opcode == EU_PM_RD || opcode == EU_PM_WR) && (copy.transWord & 1)) open->groupFlags2 |= 0x04;
        }
        if (!iltCompleteInstr(cursor, ds)) return 0;
    }
    return 1;
}

void setConversion(IrInstr* from, IrInstr* to, const IltConversion& conv, bool isSigned) {
    uint32_t w = conv.width, f = conv.format;
    if (conv.adjust) {
        if (f == 27) {
            f = isSigned ? 11 : 19;
            w = isSigned ? 10 : 18;
        } else if (f == 31) {
            f = 15;
            if (w == 32) w = 16;
        }
    }
    for (IrInstr* i = from; i && i != to; i = i->next) {
        i->counterOp = (w & 0xFFFF) << 16 | (f & 0xFFFF);
        i->subOp = conv.mode;
    }
}

}  // namespace

void iltNoteOutOfMemory(ScmDataStruct* ds) { ds->program->walkOutOfMemory = 1; }

int iltCompleteInstr(IrInstr** cursor, ScmDataStruct* ds) {
    if (scmFailed(irInsertInstr(cursor, ds, nullptr, 0))) {
        iltNoteOutOfMemory(ds);
        return 0;
    }
    return 1;
}

int iltEmitScalarized(const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return emitScalarized(instr, opcode, cursor, Sources::One, true);
}
int iltEmitScalarized2(const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return emitScalarized(instr, opcode, cursor, Sources::Two, true);
}
int iltEmitScalarized3(const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return emitScalarized(instr, opcode, cursor, Sources::Three, false);
}
int iltEmitScalarized2Signed(const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    (*cursor)->branchMark |= kSigned;
    const int r = iltEmitScalarized2(instr, opcode, cursor);
    if (r) (*cursor)->branchMark &= uint8_t(~kSigned);
    return r;
}

int iltEmitOp1(ScmContext*, const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return iltEmitScalarized(instr, opcode, cursor) ? 1 : 0;
}
int iltEmitOp2(ScmContext*, const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return iltEmitScalarized2(instr, opcode, cursor) ? 1 : 0;
}
int iltEmitOp3(ScmContext*, const IlInstr* instr, uint32_t opcode, IrInstr** cursor) {
    return iltEmitScalarized3(instr, opcode, cursor) ? 1 : 0;
}

int iltEmitOp2Cond(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor, IltConversion conv) {
    IrInstr* first = *cursor;
    if (!iltEmitOp2(ctx, instr, opcode, cursor)) return 0;
    setConversion(first, *cursor, conv, false);
    return 1;
}

int iltEmitOp2SignedCond(ScmContext*, const IlInstr* instr, uint32_t opcode, IrInstr** cursor, IltConversion conv) {
    IrInstr* first = *cursor;
    if (!iltEmitScalarized2Signed(instr, opcode, cursor)) return 0;
    setConversion(first, *cursor, conv, true);
    return 1;
}

int iltEmitOp2Direct(ScmContext*, const IlInstr* in, IrInstr** cursor, uint32_t opcode, IrInstr* target) {
    IlInstr copy = *in;
    ScmDataStruct* ds = iltOwner(&copy);
    copy.ilPredSwizzle &= 3;
    if (!iltStartInstr(&copy, opcode, cursor)) return 0;
    IrInstr* open = *cursor;
    open->subOp = copy.ilControl;
    open->target = target;
    open->dstFlags &= uint8_t(~0x18);
    if (!iltMapSrcOperand(&copy, 0, 0, cursor, ds) || !iltMapSrcOperand(&copy, 1, 0, cursor, ds)) return 0;
    return iltCompleteInstr(cursor, ds);
}

// ---- Operand rewrites.

uint32_t iltToggleSrcNegate(uint32_t mod) {
    switch (mod) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    case 7: return 8;
    case 8: return 7;
    case 11: return 12;
    case 12: return 11;
    default: return mod;
    }
}

void iltSetTempDst(IlDest& d, uint32_t reg, uint32_t mask) {
    d = IlDest{};
    d.type = ILT_TEMP;
    d.reg = reg;
    d.writeMask = mask;
}

void iltSetSwizzle(IlSource& s, uint32_t swizzle) {
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = (swizzle >> (2 * c)) & 3;
}

void iltSetTempSrc(IlSource& s, uint32_t reg, uint32_t swizzle) {
    s.type = ILT_TEMP;
    s.reg = reg;
    s.relOffset = 0;
    s.srcMod = 0;
    s.flags &= 0xB5;
    iltSetSwizzle(s, swizzle);
}

void iltSetImmSrc(IlSource& s, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    s = IlSource{};
    s.type = ILT_IMMEDIATE;
    s.imm[0] = x, s.imm[1] = y, s.imm[2] = z, s.imm[3] = w;
    iltSetSwizzle(s, ILT_SWIZZLE_IDENTITY);
}

int iltMaterializeImmediateSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    if (s.type != ILT_IMMEDIATE || (iltAllowances(s) & ILT_ALLOW_IMM)) return 1;
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t t = irNewTempReg(ds);
    IlInstr mov = *instr;
    mov.ilOperandMask = 9;
    iltSetTempDst(mov.ilDst[0], t, 0xF);
    iltSetImmSrc(mov.ilSrc[0], s.imm[s.swizzle[0] & 3], s.imm[s.swizzle[1] & 3], s.imm[s.swizzle[2] & 3],
                 s.imm[s.swizzle[3] & 3]);
    if (!iltEmitImmediateMove(ctx, &mov, cursor)) return 0;
    const uint32_t mod = s.srcMod;
    iltSetTempSrc(s, t);
    s.flags &= uint8_t(~0x0E);
    s.srcMod = mod;
    return 1;
}

int iltMaterializeSrcModifier(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor) {
    IlSource& s = instr->ilSrc[n];
    const uint32_t allow = iltAllowances(s);
    if (s.srcMod == 0 || (s.srcMod == ILT_MOD_ABS && (allow & ILT_ALLOW_ABS)) ||
        (s.srcMod == ILT_MOD_NEG && (allow & ILT_ALLOW_NEG)) ||
        (s.srcMod == ILT_MOD_ABS_NEG && (allow & ILT_ALLOW_ABS_NEG)))
        return 1;
    ScmDataStruct* ds = iltOwner(instr);
    const uint32_t t = irNewTempReg(ds);
    IlInstr mov = *instr;
    mov.ilOperandMask = 9;
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c) mask |= 1u << (s.swizzle[c] & 3);
    iltSetTempDst(mov.ilDst[0], t, mask);
    mov.ilSrc[0] = s;
    iltSetSwizzle(mov.ilSrc[0], ILT_SWIZZLE_IDENTITY);
    if (!iltEmitScalarFmov(ctx, &mov, cursor)) return 0;
    uint32_t swizzle = 0;
    for (uint32_t c = 0; c < 4; ++c) swizzle |= (s.swizzle[c] & 3) << (2 * c);
    iltSetTempSrc(s, t, swizzle);
    return 1;
}

namespace {

// t = 0 + (-value), signed or not.
int emitNegateInto(ScmContext* ctx, const IlInstr* instr, const IlSource& value, uint32_t t, IrInstr** cursor,
                   bool isSigned) {
    IlInstr add = *instr;
    add.ilOperandMask = 0x19;
    iltSetTempDst(add.ilDst[0], t, 0xF);
    iltSetImmSrc(add.ilSrc[0], 0, 0, 0, 0);
    add.ilSrc[1] = value;
    add.ilSrc[1].srcMod = iltToggleSrcNegate(value.srcMod);
    return isSigned ? iltEmitScalarized2Signed(&add, EU_IADD, cursor) : iltEmitOp2(ctx, &add, EU_IADD, cursor);
}

int emitIntAbsInto(ScmContext* ctx, const IlInstr* instr, IlSource value, uint32_t t, IrInstr** cursor) {
    IlInstr abs = *instr;
    abs.ilOperandMask = 9;
    iltSetTempDst(abs.ilDst[0], t, 0xF);
    value.srcMod = 0;
    abs.ilSrc[0] = value;
    return iltEmitIntAbs(ctx, &abs, cursor);
}

}  // namespace

int iltMaterializeIntSrcModifier(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor, bool isSigned) {
    IlSource& s = instr->ilSrc[n];
    ScmDataStruct* ds = iltOwner(instr);
    uint32_t t;
    if (s.srcMod == ILT_MOD_NEG) {
        if (s.type == ILT_CONST_BUFFER) {
            const uint32_t c = irNewTempReg(ds);
            IlInstr mov = *instr;
            mov.ilOperandMask = 9;
            iltSetTempDst(mov.ilDst[0], c, 0xF);
            mov.ilSrc[0] = s;
            mov.ilSrc[0].srcMod = 0;
            iltSetSwizzle(mov.ilSrc[0], ILT_SWIZZLE_IDENTITY);
            if (!iltEmitScalarFmov(ctx, &mov, cursor)) return 0;
            uint32_t swizzle = 0;
            for (uint32_t k = 0; k < 4; ++k) swizzle |= (s.swizzle[k] & 3) << (2 * k);
            iltSetTempSrc(s, c, swizzle);
            s.srcMod = ILT_MOD_NEG;
        } else if (s.type == ILT_ICB) {
            s.relOffset = 17;
            if (!iltPrepareIcbSrc(ctx, instr, n, cursor)) return 0;
        }
        // The IADD adds 0 and the negated plain value: toggling the
        // negation the source already carries would give back x itself.
        t = irNewTempReg(ds);
        IlSource plain = s;
        plain.srcMod = 0;
        if (!emitNegateInto(ctx, instr, plain, t, cursor, isSigned)) return 0;
    } else if (s.srcMod == ILT_MOD_ABS) {
        t = irNewTempReg(ds);
        if (!emitIntAbsInto(ctx, instr, s, t, cursor)) return 0;
    } else if (s.srcMod != 0 && (s.srcMod & 0x0C)) {
        t = irNewTempReg(ds);
        if (!emitIntAbsInto(ctx, instr, s, t, cursor)) return 0;
        IlSource tsrc = s;
        iltSetTempSrc(tsrc, t);
        if (!emitNegateInto(ctx, instr, tsrc, t, cursor, isSigned)) return 0;
    } else {
        return 1;
    }
    const uint32_t keep = s.flags;
    iltSetTempSrc(s, t);
    s.flags = uint8_t(keep & ~0x4A);
    return 1;
}

int iltEmitIntAbs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    const IlSource value = instr->ilSrc[0];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(instr->ilDst[0].writeMask & (1u << i))) continue;
        const uint32_t comp = value.swizzle[i] & 3;
        const uint32_t splat = comp | comp << 2 | comp << 4 | comp << 6;
        // p = value < 0
        IlInstr cmp = *instr;
        cmp.ilOpcode = kOpIlt;
        cmp.ilControl = kCompareLess;
        cmp.ilOperandMask = 25;
        cmp.ilPredFlags = 0;
        cmp.ilDst[0] = IlDest{};
        cmp.ilDst[0].type = ILT_PREDICATE;
        cmp.ilDst[0].reg = kScratchPredicate;
        cmp.ilDst[0].writeMask = 1u << i;
        cmp.ilSrc[0] = value;
        iltSetSwizzle(cmp.ilSrc[0], splat);
        iltSetImmSrc(cmp.ilSrc[1], 0, 0, 0, 0);
        if (!iltTranslateSetp(ctx, &cmp, cursor)) return 0;
        // where p: dest = 0 - value
        IlInstr neg = *instr;
        neg.ilOperandMask = 25;
        neg.ilDst[0].writeMask = 1u << i;
        neg.ilPredFlags = 1;
        neg.ilPredReg = kScratchPredicate;
        neg.ilPredSwizzle = i | i << 2 | i << 4 | i << 6;
        iltSetImmSrc(neg.ilSrc[0], 0, 0, 0, 0);
        neg.ilSrc[1] = value;
        iltSetSwizzle(neg.ilSrc[1], splat);
        if (!iltPrepareSrcOperands(ctx, &neg, cursor)) return 0;
        neg.ilSrc[1].srcMod = iltToggleSrcNegate(neg.ilSrc[1].srcMod);
        if (!iltEmitScalarized2Signed(&neg, EU_IADD, cursor)) return 0;
        // elsewhere: dest = value
        IlInstr mov = neg;
        mov.ilOperandMask = 9;
        mov.ilPredFlags = 3;
        mov.ilSrc[0] = value;
        iltSetSwizzle(mov.ilSrc[0], splat);
        if (!iltEmitOp1(ctx, &mov, EU_FMOV, cursor)) return 0;
    }
    return 1;
}

bool iltImmFits16(uint32_t value, bool isSigned) {
    if (isSigned) {
        const int32_t v = int32_t(value);
        return v >= -32768 && v <= 32767;
    }
    return value < 65536;
}

void iltImmediatesFit16(IlInstr* instr, bool commutative, bool isSigned) {
    const uint32_t mask = instr->ilDst[0].writeMask & 0xF;
    bool fits[2] = {false, false};
    for (uint32_t n = 0; n < 2; ++n) {
        IlSource& s = instr->ilSrc[n];
        if (s.type != ILT_IMMEDIATE) continue;
        // No written component reads anything: it fits.
        bool ok = true, first = true;
        uint32_t value = s.imm[s.swizzle[0] & 3];
        for (uint32_t c = 0; c < 4 && ok; ++c) {
            if (!(mask & (1u << c))) continue;
            const uint32_t v = s.imm[s.swizzle[c] & 3];
            if (!iltImmFits16(v, isSigned) || (!first && v != value)) ok = false;
            value = v;
            first = false;
        }
        if (!ok) continue;
        fits[n] = true;
        s.imm[0] = value;
        iltSetSwizzle(s, 0);
    }
    if (fits[1]) {
        iltAllowances(instr->ilSrc[1]) |= ILT_ALLOW_IMM;
    } else if (fits[0] && commutative) {
        const IlSource tmp = instr->ilSrc[0];
        instr->ilSrc[0] = instr->ilSrc[1];
        instr->ilSrc[1] = tmp;
        iltAllowances(instr->ilSrc[1]) |= ILT_ALLOW_IMM;
    }
}
