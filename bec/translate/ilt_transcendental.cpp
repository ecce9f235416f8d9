// The base-2 exponential and logarithm and the normalisations: one EU
// transcendental per written component, and a dot product, a reciprocal
// square root and a multiply for a normalisation.
#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_handlers.h"
#include "bec/translate/ilt_operands.h"
#include "bec/translate/ilt_registers.h"

namespace {

constexpr uint32_t kOpNrm = 36, kOpNrm2 = 651, kOpNrm3 = 652;

int normalize(ScmContext* ctx, IlInstr* in, IrInstr** cursor, uint32_t components, uint32_t writable) {
    const uint32_t t = irNewTempReg(iltOwner(in));
    IlInstr dot = *in;
    dot.ilOperandMask = 0x19;
    dot.ilPredFlags = 0;
    dot.ilPred2Flags = 0;
    iltSetTempDst(dot.ilDst[0], t, 1);
    dot.ilSrc[1] = in->ilSrc[0];
    const int ok = components == 2   ? iltTranslateDp2(ctx, &dot, cursor)
                   : components == 3 ? iltTranslateDp3(ctx, &dot, cursor)
                                     : iltTranslateDp4(ctx, &dot, cursor);
    if (!ok) return 0;
    IlInstr rsq = dot;
    rsq.ilOperandMask = 0x09;
    iltSetTempSrc(rsq.ilSrc[0], t, 0x00);
    if (!iltTranslateRsq(ctx, &rsq, cursor)) return 0;
    IlInstr mul = *in;
    mul.ilOperandMask = 0x19;
    mul.ilDst[0].writeMask &= writable;
    iltSetTempSrc(mul.ilSrc[1], t, 0x00);
    return iltTranslateMul(ctx, &mul, cursor);
}

}  // namespace

int iltTranslateExp(ScmContext* ctx, IlInstr* in, IrInstr** cursor) { return iltEmitOp1(ctx, in, EU_EXP, cursor); }

// Models 1-3 take the logarithm of the absolute value.
int iltTranslateLog(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    if (scmMajorVersion(iltOwner(in)->versionToken) <= 3) {
        in->ilSrc[0].srcMod = ILT_MOD_ABS;
        if (!iltPrepareSrcOperands(ctx, in, cursor)) return 0;
    }
    return iltEmitOp1(ctx, in, EU_LOG, cursor);
}

// nrm normalises three components and writes every enabled one; nrm2,
// nrm3 and nrm4 write the enabled ones among their first 2, 3 or 4.
int iltTranslateNrm(ScmContext* ctx, IlInstr* in, IrInstr** cursor) {
    switch (in->ilOpcode) {
    case kOpNrm: return normalize(ctx, in, cursor, 3, 0xF);
    case kOpNrm2: return normalize(ctx, in, cursor, 2, 0x3);
    case kOpNrm3: return normalize(ctx, in, cursor, 3, 0x7);
    default: return normalize(ctx, in, cursor, 4, 0xF);
    }
}
