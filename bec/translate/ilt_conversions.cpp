// Conversions between floats and integers: one FPTFX or FXTFP per written
// component with its control word as the second source.
#include "bec/codegen/eu_isa_table.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"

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
