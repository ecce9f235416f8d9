// The lighting coefficients: x = w = 1, y = the diffuse factor src.x and
// z = src.y to the power src.w (clamped to +-127.99610138) where both are
// positive, else 0. Two nested ifs guard the two factors.
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpLitDriver = 109;
constexpr uint32_t kOne = 0x3F800000, kExponentMax = 0x42FFFE01, kExponentMin = 0xC2FFFE01;
constexpr uint32_t kCmpGt = 1, kCmpGe = 3;

void splat(IlSource& s, uint32_t comp) { iltSetSwizzle(s, (comp & 3) * 0x55); }

// A one-source copy of the instruction writing `mask` of the result: of
// temporary `d` when the result is built apart, else of the destination.
IlInstr resultStep(const IlInstr* in, bool apart, uint32_t d, uint32_t mask, uint32_t resultMod) {
    IlInstr c = *in;
    c.ilOperandMask = 9;
    if (apart)
        iltSetTempDst(c.ilDst[0], d, mask);
    else
        c.ilDst[0].writeMask &= mask;
    c.ilDst[0].resultMod = resultMod;
    return c;
}

int openIfPositive(ScmContext* ctx, const IlInstr* in, const IlSource& value, IrInstr** cursor) {
    IlInstr c = *in;
    c.ilOperandMask = 0x18;
    c.ilControl = in->ilOpcode == kOpLitDriver ? kCmpGe : kCmpGt;
    c.ilSrc[0] = value;
    iltSetImmSrc(c.ilSrc[1], 0, 0, 0, 0);
    return iltOpenIfCompare(ctx, &c, cursor);
}

int lighting(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    ScmDataStruct* ds = iltOwner(in);
    const IlSource src = in->ilSrc[0];
    const IlDest& dst = in->ilDst[0];
    const uint32_t a = dst.resultMod;
    // A result that overwrites its source is built in a temporary; an
    // exponent that cannot be clamped where it is goes through one.
    const bool apart = dst.type == src.type && dst.reg == src.reg;
    const uint32_t d = apart ? irNewTempReg(ds) : 0;
    const bool copyExponent = src.type != ILT_TEMP;
    uint32_t e = copyExponent ? irNewTempReg(ds) : src.reg;

    IlInstr ones = resultStep(in, apart, d, 0x9, apart ? 0 : a);
    iltSetImmSrc(ones.ilSrc[0], kOne, kOne, kOne, kOne);
    if (!iltEmitImmediateMove(ctx, &ones, cursor)) return 0;
    IlInstr zeros = resultStep(in, apart, d, 0x6, apart ? 0 : a);
    iltSetImmSrc(zeros.ilSrc[0], 0, 0, 0, 0);
    if (!iltEmitImmediateMove(ctx, &zeros, cursor)) return 0;

    // The clamp reads the register as it is: the exponent operand below
    // applies the source modifier once.
    IlInstr lo = *in;
    lo.ilOperandMask = 0x19;
    iltSetTempDst(lo.ilDst[0], e, 8);
    lo.ilSrc[0].srcMod = 0;
    splat(lo.ilSrc[0], src.swizzle[3]);
    iltSetImmSrc(lo.ilSrc[1], kExponentMax, kExponentMax, kExponentMax, kExponentMax);
    if (!iltTranslateMin(ctx, &lo, cursor)) return 0;
    IlInstr hi = lo;
    iltSetTempSrc(hi.ilSrc[0], e, 0xFF);
    if (copyExponent) e = irNewTempReg(ds);
    iltSetTempDst(hi.ilDst[0], e, 8);
    iltSetImmSrc(hi.ilSrc[1], kExponentMin, kExponentMin, kExponentMin, kExponentMin);
    if (!iltTranslateMax(ctx, &hi, cursor)) return 0;

    IlSource x = src, y = src;
    splat(x, src.swizzle[0]);
    splat(y, src.swizzle[1]);
    if (!openIfPositive(ctx, in, x, cursor)) return 0;
    IlInstr diffuse = resultStep(in, apart, d, 0x2, a);
    diffuse.ilSrc[0] = x;
    if (!iltTranslateMov(ctx, &diffuse, cursor)) return 0;
    if (!openIfPositive(ctx, in, y, cursor)) return 0;
    IlInstr specular = resultStep(in, apart, d, 0x4, a);
    specular.ilOperandMask = 0x19;
    specular.ilSrc[0] = y;
    iltSetTempSrc(specular.ilSrc[1], e, 0xFF);
    specular.ilSrc[1].srcMod = src.srcMod;
    if (!iltTranslatePow(ctx, &specular, cursor)) return 0;
    IlInstr close = *in;
    close.ilOperandMask = 0;
    if (!iltTranslateEndif(ctx, &close, cursor) || !iltTranslateEndif(ctx, &close, cursor)) return 0;
    if (!apart) return 1;
    IlInstr mov = *in;
    mov.ilOperandMask = 9;
    iltSetTempSrc(mov.ilSrc[0], d);
    return iltTranslateMov(ctx, &mov, cursor);
}

}  // namespace

// The two ifs must fit on the if stack.
int iltCheckLit(ScmContext* ctx, IlInstr* in) {
    return iltCheckDstSrc1(ctx, in) && iltOwner(in)->program->ifDepth + 2 <= IR_FLOW_STACK_DEPTH;
}

int iltTranslateLighting(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return lighting(ctx, in, cursor); }

// The driver's form takes an immediate source too, and tests with >= 0.
int iltTranslateLightingDriver(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (!iltMaterializeImmediateSrc(ctx, in, 0, cursor)) return 0;
    return lighting(ctx, in, cursor);
}
