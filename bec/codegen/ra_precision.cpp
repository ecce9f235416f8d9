// Precision before general allocation: half-precision values are packed two
// to a register, so a program with any half operand switches the shader to
// half mode (a smaller register budget), and operands the hardware only
// takes at full precision lose their half mark.
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_internal.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kHalfMode = 64;
constexpr uint32_t kHalfBudget = 128;

bool countsDestination(uint32_t op) {
    const uint32_t major = op >> 24;
    if (major == 0xF8 || (major >= 0xF9 && major <= 0xFE)) return false;  // branches, control
    return !raIsEmit(op) && op != EU_GM_FLUSH;
}

bool interfaceReg(uint32_t reg) { return reg >= RA_INPUT_FIRST && reg < RA_ARRAY_FIRST; }

}  // namespace

uint32_t raInstrKind(const IrInstr* i) {
    bool h = false, f = false;
    auto add = [&](bool half) { (half ? h : f) = true; };
    if (countsDestination(i->opcode) && (i->opcode & 4)) add((i->dstFlags & IR_DST_HALF) != 0);
    const uint32_t op = i->opcode;
    auto srcHalf = [&](uint32_t k) { return (i->src[k].opFlags2 & IR_SRC_HALF) != 0; };
    if (op == EU_FMAD || op == EU_FMADC || op == EU_FMA || op == EU_DFMA || op == EU_SEL || op == EU_BFE) {
        if (srcHalf(1)) {
            h = true;
            if (!(srcHalf(0) && srcHalf(2))) f = true;
        } else {
            if (srcHalf(2)) return 2;
            add(srcHalf(0));
            f = true;
        }
    } else {
        for (uint32_t k = 0; k < raSourceCount(op) && k < 2; ++k)
            if (i->src[k].opType != IR_REG_VOID) add(srcHalf(k));
    }
    return h && f ? 2 : h ? 0 : 1;
}

bool raHasHalfPrecision(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    bool any = false;
    for (IrInstr* i = p->funcCount ? p->functions[0].firstIr : nullptr; i && !any; i = i->next)
        any = raInstrKind(i) != 1;
    if (!any) return false;
    if (ds->halfMode != kHalfMode) {
        ds->halfMode = kHalfMode;
        if (scmShaderType(ds->versionToken) != SCM_TYPE_COMPUTE && p->regBudget > kHalfBudget)
            p->regBudget = kHalfBudget;
    }
    return true;
}

void raLegalisePrecision(ScmDataStruct* ds) {
    if (!ds->program || !raHasHalfPrecision(ds)) return;
    // Operands that must be full: transcendental sine and cosine, the
    // address of memory operations, and everything touching an interface
    // register.
    for (IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) {
        if (i->opcode == EU_SIN || i->opcode == EU_COS) {
            i->dstFlags &= uint8_t(~IR_DST_HALF);
            i->src[0].opFlags2 &= uint8_t(~IR_SRC_HALF);
        }
        if (dfIsLoad(i->opcode) || dfIsStore(i->opcode) || raIsEmit(i->opcode))
            i->src[0].opFlags2 &= uint8_t(~IR_SRC_HALF);
        if (interfaceReg(i->dstReg) && i->dstType == IR_REG_GENERAL) i->dstFlags &= uint8_t(~IR_DST_HALF);
        for (IrOperand& o : i->src)
            if (o.opType == IR_REG_GENERAL && interfaceReg(o.reg)) o.opFlags2 &= uint8_t(~IR_SRC_HALF);
    }
}
