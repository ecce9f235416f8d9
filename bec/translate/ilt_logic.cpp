// The logic operations: one EU instruction per written component; `not` is
// a NOR of the source with itself.
#include "bec/codegen/eu_isa_table.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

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
