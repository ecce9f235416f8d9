// Identities with an immediate operand: x + 0, x * 1, x * 0, x AND ~0,
// x OR 0, multiply-adds with 0 or +-1, selects with a constant selector.
// One routine rewrites the instruction in place; the other only says which
// source the result equals when one source's value is known.
#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/opt_services.h"

namespace {

constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMinusOne = 0xBF800000;
constexpr uint32_t kNegZero = 0x80000000;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kNegate = 1;
constexpr uint32_t kShiftForm = 0x08;       // opcode: source 0 is shifted by the sub-operation word
constexpr uint32_t kAlwaysTruePred = 8196;  // the predicate that always holds

bool isFloatZero(uint32_t v) { return v == 0 || v == kNegZero; }

bool floatMoveFor(uint32_t op) {
    if (irOpInRange(op, EU_FADD, EU_FCMP) || irOpInRange(op, EU_FRC, EU_FPTFX) || op == EU_FPTFXCC || op == EU_FPTDP)
        return true;
    if (irOpInRange(op, EU_RCP, EU_COS) || irOpInRange(op, EU_FMAD, EU_FMA)) return true;
    const bool sampler = irOpInRange(op, EU_SAMP, EU_SAMP_LOD) || irOpInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L);
    return sampler && op != EU_SAMP_LD && op != EU_SAMP_LD_LZ && op != EU_SAMP_LD2DMS;
}

// The instruction becomes a move of `from` (a copy, as `from` may be one of
// its own sources).
void becomeMove(IrInstr* i, IrOperand from, bool forceFloat) {
    const uint32_t op = i->opcode;
    i->src[0] = from;
    // A move has no shift of source 0: the shift form's word goes.
    if (op & kShiftForm) i->subOp = 0;
    if (forceFloat || floatMoveFor(op) || i->src[0].mods) {
        i->opcode = EU_FMOV;
    } else {
        i->opcode = EU_MOV;
        i->branchMark &= uint8_t(~IR_SIGNED);
    }
}

bool takesPart(const IrOperand& o) {
    return o.opType == IR_REG_IMMEDIATE && (o.mods == 0 || (o.mods == kNegate && o.reg == 0));
}

}  // namespace

uint32_t optArithOpClass(uint32_t opcode) {
    switch (opcode) {
    case EU_FADD: return 0;
    case EU_FMUL: return 1;
    case EU_FMAD:
    case EU_FMADC: return 2;
    case EU_IADD: return 3;
    case EU_IMUL: return 4;
    case EU_IMUL24: return 5;
    case EU_OR: return 7;
    case EU_AND: return 8;
    case EU_RCP:
    case EU_RSQ: return 9;
    case EU_LOG:
    case EU_EXP: return 10;
    default: return 11;
    }
}

void optSimplifyImmediateOperand(ScmDataStruct*, IrInstr* i) {
    const uint32_t cls = optArithOpClass(i->opcode);
    if (i->repeat) return;
    if (cls == 11 && i->opcode != EU_SEL && i->opcode != EU_BLI) return;
    if ((i->opcode & kShiftForm) && i->subOp && i->src[0].opType != IR_REG_IMMEDIATE) return;
    if (irSourceCount(i->opcode) == 0) return;
    for (uint32_t k = 0; k < irSourceCount(i->opcode) && k < 3; ++k) {
        const IrOperand& s = i->src[k];
        if (!takesPart(s)) continue;
        const uint32_t v = s.reg;
        const bool plain = s.mods == 0;
        const uint32_t o = 1 - (k & 1);  // the other multiplicand or addend (k < 2)
        const uint32_t op = i->opcode;
        // A shifted all-ones source 0 is no longer all ones.
        const bool unshifted = k != 0 || !(op & kShiftForm) || i->subOp == 0;
        if (op == EU_FADD && k < 2 && isFloatZero(v)) return becomeMove(i, i->src[o], true);
        if (op == EU_FMUL && k < 2 && v == kOne && plain) return becomeMove(i, i->src[o], true);
        if (op == EU_FMUL && k < 2 && isFloatZero(v)) return becomeMove(i, i->src[k], true);
        if ((op == EU_IADD || op == EU_OR) && k < 2 && v == 0 && i->src[o].mods == 0)
            return becomeMove(i, i->src[o], false);
        if (op == EU_AND && k < 2 && v == kAllOnes && plain && unshifted && i->src[o].mods == 0)
            return becomeMove(i, i->src[o], false);
        if ((op == EU_AND || op == EU_IMUL || op == EU_IMUL24) && k < 2 && v == 0 && plain)
            return becomeMove(i, i->src[k], false);
        if (op == EU_OR && k < 2 && v == kAllOnes && plain && unshifted) return becomeMove(i, i->src[k], false);
        if (op == EU_FMAD && k < 2 && (v == kOne || v == kMinusOne) && plain) {
            IrOperand other = i->src[o];
            if (v == kMinusOne) {
                if (other.mods > 1) continue;
                other.mods ^= kNegate;
            }
            i->opcode = EU_FADD;
            i->src[0] = other;
            i->src[1] = i->src[2];
            k = uint32_t(-1);  // start again at source 0
            continue;
        }
        if (op == EU_FMAD && k < 2 && isFloatZero(v)) return becomeMove(i, i->src[2], true);
        if (op == EU_FMAD && k == 2 && isFloatZero(v)) {
            i->opcode = EU_FMUL;
            k = 0;  // on with source 1
            continue;
        }
        if (op == EU_SEL && k == 2) {
            if (v == 0) i->src[0] = i->src[1];
            i->opcode = EU_FMOV;
            return;
        }
        if (op == EU_BLI && k == 0 && v == kAllOnes && plain) {
            i->src[0].reg = kAlwaysTruePred;
            i->src[0].opType = IR_REG_PREDICATE;
            continue;
        }
    }
}

int32_t optIdentityOperand(ScmDataStruct*, const IrInstr* i, uint32_t value, uint32_t index) {
    if (i->dstResultMod || index > 2) return -1;
    const uint32_t op = i->opcode;
    const bool plain = i->src[index].mods == 0;
    const int32_t other = int32_t(1 - (index & 1));
    if (op == EU_FMUL && value == kOne && plain && index < 2) return other;
    // x + 0 with a shifted x is the shifted x, not x.
    const bool shifted = (op & kShiftForm) && i->subOp != 0;
    if ((op == EU_FADD || op == EU_IADD || op == EU_OR) && value == 0 && index < 2 && !(shifted && index == 1))
        return other;
    if (op == EU_AND && value == kAllOnes && plain && (index == 1 || (index == 0 && i->subOp == 0))) return other;
    if ((op == EU_FMUL || op == EU_IMUL || op == EU_IMUL24) && value == 0 && index < 2) return int32_t(index);
    if (op == EU_OR && value == kAllOnes && plain) {
        if (index != 0) return index < 2 ? int32_t(index) : -1;
        return i->subOp == 0 ? 0 : -1;
    }
    if (op == EU_FMAD) return value == 0 && index < 2 ? 2 : -1;
    if (op == EU_SEL && index == 2 && plain) return value == 0 ? 1 : 0;
    return -1;
}
