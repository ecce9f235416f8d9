// Operand forms the encoder accepts: operands of a kind their position cannot
// take are copied into temporaries by moves inserted in front, integer
// negation of a move becomes an add, and the trigonometric forms get their
// range reduction. (Moving high resource slots into free low ones waits for
// the declarations that record them.)
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kTrigRangeImmediate = 67290;
constexpr uint32_t kTrigFormat = 27, kTrigFormat2 = 26;
constexpr uint8_t kSampleOffsets = 0x20;  // flagsA[2]: the sample carries texel offsets
constexpr uint8_t kSampleClamp = 0x40;    // flagsA[2]: the sample clamps its level

bool relative(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE || t == IR_REG_CONST_RELATIVE ||
           t == IR_REG_BANK_CONST_RELATIVE || t == 35;
}
bool isStore(uint32_t op) { return op == EU_STU || op == EU_STT || op == EU_PM_WR || op == EU_GM_ST || op == EU_SM_WR; }
bool readsSource(const IrInstr* i, uint32_t k) {
    return k < irSourceCount(i->opcode) && irSourceReadsRegister(i->opcode, k);
}

bool isFloatInstr(const IrInstr* i, uint32_t k) {
    const uint32_t op = i->opcode;
    if (euInRange(op, EU_FADD, EU_FCMP) || euInRange(op, EU_FRC, EU_FPTFX) || op == EU_FPTFXCC || op == EU_FPTDP ||
        euInRange(op, EU_RCP, EU_COS) || euInRange(op, EU_FMAD, EU_FMA))
        return true;
    if (euIsSampleOpcode(op)) return op != EU_SAMP_LD && op != EU_SAMP_LD_LZ;
    return (op == EU_SEL || op == EU_DEALI) && (i->src[k].mods & 1);
}

bool isMemoryForm(uint32_t op) {
    switch (op) {
    case EU_LDU:
    case EU_LDT:
    case EU_STU:
    case EU_STT:
    case EU_PM_RD:
    case EU_PM_WR:
    case EU_GM_LD:
    case EU_GM_ST:
    case EU_REDUU:
    case EU_REDUT:
    case EU_GM_REDU:
    case EU_GM_FLUSH:
    case EU_SM_RD:
    case EU_SM_WR:
    case EU_SM_REDU: return true;
    default: return euIsSampleOpcode(op);
    }
}

bool signCopied(uint32_t op) {
    return euInRange(op, EU_SAMP, EU_SAMP_LOD) || isMemoryForm(op) || euInRange(op, EU_ILD, EU_ILD_SGV) ||
           op == EU_IMUL || op == EU_IMULI || op == EU_DEALI || op == EU_REPL || op == EU_LPCMP ||
           euInRange(op, EU_B, EU_IFALLI);
}

void setSpecialZero(IrOperand& o) {
    o = IrOperand{};
    o.opType = IR_REG_PREDEFINED;
    o.indexReg = IR_NO_INDEX;
}

}  // namespace

uint32_t lowerCopySourceToTemp(ScmDataStruct* ds, IrInstr* instr, uint32_t k) {
    IrInstr* mov = instr;
    if (irInsertInstrInBlock(&mov, ds, nullptr, 1) != 0) {
        ds->program->lowerOutOfMemory = 1;
        return 0;
    }
    IrOperand& s = instr->src[k];
    const bool negated = s.mods & 1;
    if (isFloatInstr(instr, k)) {
        mov->opcode = EU_FMOV;
    } else if (negated) {
        mov->opcode = EU_IADD;
        setSpecialZero(mov->src[1]);
        mov->branchMark |= IR_SIGNED;
    } else {
        mov->opcode = EU_MOV;
    }
    const bool predicate = instr->opcode == EU_EMITMSK;
    mov->dstType = predicate ? IR_REG_PREDICATE : IR_REG_GENERAL;
    mov->dstReg = predicate ? irNewPredicateReg(ds) : lowerNewTemp(ds);
    mov->src[0] = s;
    if (mov->opcode != EU_IADD) mov->src[1].opType = IR_REG_VOID;
    mov->src[2].opType = IR_REG_VOID;
    const uint32_t count = (s.elemFlags >> 2) & 0xF;
    mov->repeat = count;
    mov->dstFlags = uint8_t((mov->dstFlags & ~0x18) | (count & 3) << 3);
    if (count == 0) mov->src[0].elemFlags &= uint8_t(~(IR_NO_REPEAT | 0x3C));
    mov->pred[IR_RESOLVED_PRED] = instr->pred[IR_RESOLVED_PRED];
    s.opType = mov->dstType;
    s.reg = mov->dstReg;
    s.mods &= ~1u;
    s.indexReg = IR_NO_INDEX;
    return 1;
}

void lowerBindResourceSlots(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    for (uint32_t f = 0; f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCount + IR_FIRST_BLOCK; ++b) {
            IrBlock& blk = fn.blocks[b];
            if (!blk.inUse || blk.dead || !blk.firstIr) continue;
            for (IrInstr* i = blk.firstIr; i; i = i->next) {
                const bool last = i == blk.lastIr;
                lowerOperandForms(ds, i);
                if (last || p->lowerOutOfMemory) break;
            }
        }
    }
}

void lowerOperandForms(ScmDataStruct* ds, IrInstr* i) {
    const uint32_t op = i->opcode;
    // One relative operand per instruction, none beside a relative write.
    const bool writesRelative = i->dstType == IR_REG_GENERAL_INDEXED || i->dstType == IR_REG_RELATIVE || isStore(op);
    bool relativeSeen = writesRelative;
    for (uint32_t k = 0; k < 3; ++k) {
        if (!readsSource(i, k)) continue;
        const IrOperand& s = i->src[k];
        const bool clampSigned = (op == EU_ICLAMP || op == EU_IMAX || op == EU_IMIN || op == EU_ICLAMPI ||
                                  op == EU_IMAXI || op == EU_IMINI) &&
                                 s.mods;
        if (relative(s.opType)) {
            if (relativeSeen || (op == EU_SEL && k == 1))
                lowerCopySourceToTemp(ds, i, k);
            else
                relativeSeen = true;
        } else if (clampSigned) {
            lowerCopySourceToTemp(ds, i, k);
        }
    }
    // Integer negation of a move is an add to 0.
    if (op == EU_MOV && !writesRelative && (i->src[0].opType == IR_REG_GENERAL || i->src[0].opType == 1) &&
        i->src[0].mods) {
        i->opcode = EU_IADD;
        setSpecialZero(i->src[1]);
        i->branchMark |= IR_SIGNED;
    }
    if (op == EU_DEALI && i->src[0].opType >= IR_REG_PREDICATE) lowerCopySourceToTemp(ds, i, 0);
    if (op == EU_SEL && (i->src[0].mods & 1)) lowerCopySourceToTemp(ds, i, 0);
    if (op == EU_FFB && i->src[0].opType == IR_REG_PREDICATE && i->dstType == IR_REG_GENERAL)
        lowerCopySourceToTemp(ds, i, 0);
    // Units read their first source from a plain register.
    const uint32_t t0 = i->src[0].opType;
    if ((isMemoryForm(op) || euInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX) &&
        (t0 == IR_REG_GENERAL_INDEXED || t0 == IR_REG_BANK_CONST_RELATIVE || t0 == IR_REG_RELATIVE ||
         t0 == IR_REG_CONST_RELATIVE || t0 == 35))
        lowerCopySourceToTemp(ds, i, 0);
    if (op == EU_EMITMSK && i->src[0].opType >= IR_REG_IMMEDIATE) lowerCopySourceToTemp(ds, i, 0);
    // Sign modifiers the unit forms cannot apply.
    if (signCopied(op))
        for (uint32_t k = 0; k < 3; ++k) {
            if (!readsSource(i, k) || !i->src[k].mods) continue;
            if (k == 0 && (op == EU_LPCMP || euInRange(op, EU_B, EU_IFALLI))) continue;
            lowerCopySourceToTemp(ds, i, k);
        }
    // Texel offsets go into one component of the address run.
    const bool offsets = euIsSampleOpcode(op) && (i->flagsA[2] & kSampleOffsets);
    if (op == EU_SAMP_GTH_SPO || offsets) lowerPackTexelOffsets(ds, i);
    // Levels the hardware cannot bias or clamp with these operands are
    // computed ahead.
    if (op == EU_SAMPLE_C_B && offsets) {
        const uint32_t d = lowerSampleDimension(ds, i);
        if (d == 2 || d == 7 || d == 8) lowerComputeSampleLevel(ds, i);
    }
    if ((i->flagsA[2] & kSampleClamp) &&
        (i->opcode == EU_SAMP_L || i->opcode == EU_SAMPLE_C_L || (i->opcode == EU_SAMP_B && offsets)))
        lowerComputeSampleLevel(ds, i);
    // SIN and COS take their argument range-reduced to fixed point.
    if (op == EU_SIN || op == EU_COS) {
        if (!lowerCopySourceToTemp(ds, i, 0)) return;
        IrInstr* r = i->prev;
        r->opcode = EU_FPTFXCC;
        r->src[1] = IrOperand{};
        r->src[1].opType = IR_REG_IMMEDIATE;
        r->src[1].reg = kTrigRangeImmediate;
        r->src[1].indexReg = IR_NO_INDEX;
        r->opFormat = kTrigFormat;
        r->opFormat2 = kTrigFormat2;
    }
}
