// The logic operations, shifts and integer comparisons: one EU instruction
// per written component; `not` is a NOR of the source with itself, the
// comparisons go through the shared compare emitter.
#include "bec/codegen/eu_isa_table.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kCmpEq = 2, kCmpGe = 3, kCmpLt = 4, kCmpNe = 5;

// A shift count read from an immediate keeps its low five bits, as the EU
// does with a count in a register.
int prepareShift(ScmContext* ctx, IlInstr* in, IrInstr** cursor, bool isSigned) {
    if (!iltMaterializeIntSrcModifier(ctx, in, 0, cursor, isSigned) ||
        !iltMaterializeIntSrcModifier(ctx, in, 1, cursor, isSigned))
        return 0;
    IlSource& count = in->ilSrc[1];
    if (count.type == ILT_IMMEDIATE)
        for (uint32_t& v : count.imm) v &= 31;
    iltImmediatesFit16(in, false, false);
    return 1;
}

int emitShift(ScmContext* ctx, IlInstr* in, bool left, bool isSigned, IrInstr** cursor) {
    const bool byImmediate = in->ilSrc[1].type == ILT_IMMEDIATE;
    const uint32_t op = left ? (byImmediate ? EU_SHLI : EU_SHL) : (byImmediate ? EU_SHRI : EU_SHR);
    return isSigned ? iltEmitScalarized2Signed(in, op, cursor) : iltEmitOp2(ctx, in, op, cursor);
}

}  // namespace

int iltTranslateAnd(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_AND, cursor);
}
int iltTranslateOr(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) { return iltEmitOp2(ctx, instr, EU_OR, cursor); }
int iltTranslateXor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_XOR, cursor);
}
int iltTranslateNor(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    return iltEmitOp2(ctx, instr, EU_NOR, cursor);
}

// The steps between prepare and translate see a well-formed second source.
int iltPrepareNot(ScmContext*, IlInstr* instr, IrInstr**) {
    IlSource& s = instr->ilSrc[1];
    const uint8_t flags = s.flags;
    iltSetImmSrc(s, 0, 0, 0, 0);
    iltSetSwizzle(s, 0);
    s.flags = uint8_t(flags & ~0x0E);
    return 1;
}

int iltTranslateNot(ScmContext* ctx, IlInstr* instr, IrInstr** cursor) {
    instr->ilOperandMask = 0x19;
    instr->ilSrc[1] = instr->ilSrc[0];
    return iltEmitOp2(ctx, instr, EU_NOR, cursor);
}

int iltPrepareShiftSigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return prepareShift(ctx, in, cursor, true);
}
int iltPrepareShiftUnsigned(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return prepareShift(ctx, in, cursor, false);
}
int iltTranslateIshl(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return emitShift(ctx, in, true, false, cursor); }
int iltTranslateIshr(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return emitShift(ctx, in, false, true, cursor); }
int iltTranslateUshr(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return emitShift(ctx, in, false, false, cursor);
}

// The compare emitter picks the signed ICMP for ieq, ine, ige and ilt and the
// unsigned one for uge and ult by the instruction's opcode.
int iltTranslateIeq(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitCompareFloat(ctx, in, cursor, kCmpEq);
}
int iltTranslateIne(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitCompareFloat(ctx, in, cursor, kCmpNe);
}
int iltTranslateIge(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltTranslateUge(ctx, in, cursor); }
int iltTranslateIlt(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltTranslateUlt(ctx, in, cursor); }
int iltTranslateUge(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitCompareFloat(ctx, in, cursor, kCmpGe);
}
int iltTranslateUlt(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    return iltEmitCompareFloat(ctx, in, cursor, kCmpLt);
}
