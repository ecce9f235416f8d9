// Merging of adjacent scalar instructions: a run of instructions doing the
// same operation on consecutive components becomes one instruction with a
// repeat count (at most four components).
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kMaxRepeat = 3;
constexpr uint32_t kIndexedType = 20;

bool isEmit(uint32_t op) { return irOpMajorInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX; }
bool neverHead(uint32_t op) {
    return irIsSampleMajor(op) || op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_GM_LD ||
           op == EU_GM_ST || op == EU_PM_RD || op == EU_PM_WR || op == EU_SM_RD || op == EU_SM_WR || op == EU_ILD ||
           op == EU_CLD || isEmit(op);
}
bool isMove(uint32_t op) { return op == EU_FMOV || op == EU_MOV || op == EU_MOVIMM; }
bool isImmediateMove(uint32_t op) { return op == EU_MOVIMM || op == EU_MOVCIMM || op == EU_ENUM; }

// Opcodes whose sub-operation word is part of the operation.
bool subOpMatters(uint32_t op) {
    return (op & 8) || op == EU_IADD_INDEX || op == EU_ICMP || op == EU_FCMP || op == EU_LPCMP || op == EU_ICMPI ||
           op == EU_LPCMPI || irOpMajorInRange(op, EU_ROUND, EU_FXTFP) || op == EU_FPTFXCC ||
           irOpMajorInRange(op, EU_DROUND, EU_FXTDP);
}

bool aluKind(uint32_t op) {
    return irOpMajorInRange(op, EU_FMAD, EU_DFMA) || op == EU_SEL || irOpMajorInRange(op, EU_FADD, EU_DCMP) ||
           irOpMajorInRange(op, EU_IMUL, EU_DLDEXP) || op == EU_FRC || op == EU_FMOV ||
           irOpMajorInRange(op, EU_ROUND, EU_FXTDP) || irOpMajorInRange(op, EU_IMULI, EU_LPCMPI) ||
           irOpMajorInRange(op, EU_DEALI, EU_BFMSK_OWI) || op == EU_BFE || isImmediateMove(op) || irIsBranchMajor(op);
}

bool readsSource0(uint32_t op) {
    return !(op == EU_VOID || isImmediateMove(op) || op == EU_SYNC || op == EU_FORK || op == EU_JOIN || op == EU_JUMP ||
             op == EU_CHECK || op == EU_NOP || op == EU_GM_FLUSH || op == EU_ILD || op == EU_ILD_IV ||
             op == EU_ILD_SGV || op == EU_CLD || op == EU_IADD_INDEX ||
             irOpMajorInRange(op, EU_INTP_CENTROID, EU_INTP_LINEAR) || op == EU_FFTP || op == EU_FPTF ||
             irOpMajorInRange(op, EU_CHK_SMP, EU_CHK_LSSRC));
}
bool readsSource1(uint32_t op) {
    return irOpMajorInRange(op, EU_FMAD, EU_DFMA) || op == EU_SEL || irOpMajorInRange(op, EU_FADD, EU_DCMP) ||
           irOpMajorInRange(op, EU_IMUL, EU_DLDEXP) || op == EU_BFE || op == EU_BI || op == EU_BLI || op == EU_IFANYI ||
           op == EU_IFALLI || op == EU_REDUU || op == EU_REDUT || op == EU_GM_REDU || op == EU_SM_REDU ||
           op == EU_ILD_IVO || op == EU_ILD_IV;
}
bool readsSource2(uint32_t op) { return op == EU_SEL || op == EU_BFE || irOpMajorInRange(op, EU_FMAD, EU_DFMA); }

// Component k of the destination run that starts at register d.
uint32_t component(uint32_t d, uint32_t k) { return (d & ~3u) + ((d + k) & 3u) + (k & ~3u); }

bool sameGuard(const IrInstr* a, const IrInstr* b) {
    const IrPredSlot& x = a->pred[IR_RESOLVED_PRED];
    const IrPredSlot& y = b->pred[IR_RESOLVED_PRED];
    return x.enabled == y.enabled && (x.enabled != 1 || (x.reg == y.reg && x.negated == y.negated));
}

bool emitOnlyUse(ScmDataStruct* ds, const IrInstr* c) {
    if (c->dstType != IR_REG_GENERAL || !aluKind(c->opcode)) return false;
    const uint32_t d = dfFindDef(ds, c->dstReg, c);
    if (d == DF_NONE) return false;
    const uint32_t u = dfDef(ds, d)->firstUse;
    if (u == DF_NONE || dfUseAt(ds, u)->nextUse != DF_NONE) return false;
    const IrInstr* user = dfUseAt(ds, u)->instr;
    return user && user != DF_END_OF_PROGRAM && isEmit(user->opcode) && user->repeat == c->repeat;
}

bool immediatesAgree(const IrInstr* h, const IrInstr* c) {
    const uint32_t op = c->opcode;
    if (isImmediateMove(op) || op == EU_JUMP) return h->src[0].reg == c->src[0].reg;
    if (op == EU_SGX || irOpMajorInRange(op, EU_IMULI, EU_LPCMPI) || op == EU_DEALI || op == EU_MOVLN ||
        op == EU_MOVQLN || irOpMajorInRange(op, EU_BFMSK_OI, EU_BFMSK_OWI))
        return h->src[1].reg == c->src[1].reg;
    return !(op & 0x10);
}

// The chip steps a repeated operand through consecutive registers, and the
// allocator places the components of a temporary so that a run wrapping from
// component 3 back to component 0 reads on into them. Registers with fixed
// places (special registers, inputs, input tables, arrays) cannot be placed
// so: a pixel input read as .wx would read the next input. Runs of them
// never wrap.
uint32_t noWrap(uint32_t reg) { return reg >= DF_SPECIAL_FIRST ? 1 : 0; }

bool compareSource(const IrInstr* h, const IrInstr* c, uint32_t s, uint32_t e, uint32_t* noRep) {
    return !optReadsDestComponents(h, &c->src[s], e) &&
           optMatchNextSourceComponent(&h->src[s], &c->src[s], noRep, e, noWrap(h->src[s].reg));
}

// Can `c` extend head `h` (repeat count e)? The source flags it leaves are
// the "_noRep" bits the merged head takes.
bool mergeable(ScmDataStruct* ds, const IrInstr* h, const IrInstr* c, uint32_t e, uint32_t* noRep) {
    const uint32_t op = c->opcode;
    const bool sameOp = h->opcode == op || (isMove(h->opcode) && isMove(op) && c->src[0].opType == h->src[0].opType &&
                                            c->src[0].reg == h->src[0].reg);
    if (!sameOp || !sameGuard(h, c)) return false;
    if (subOpMatters(op) && h->subOp != c->subOp) return false;
    if (op == EU_FNCVT && (h->counterOp != c->counterOp || h->counterInc != c->counterInc || h->lpcSel != c->lpcSel))
        return false;
    if ((h->branchMark & IR_SIGNED) != (c->branchMark & IR_SIGNED)) return false;
    if (op == EU_BFE && h->opcode == EU_BFE && h->src[1].opType == c->src[1].opType && h->src[1].reg == c->src[1].reg)
        return false;
    if (!optIsNextDestComponent(h, c, e, noWrap(h->dstReg)) || emitOnlyUse(ds, c)) return false;
    if (readsSource0(op) && !compareSource(h, c, 0, e, &noRep[0])) return false;
    if (readsSource1(op) && !compareSource(h, c, 1, e, &noRep[1])) return false;
    if (readsSource2(op) && !compareSource(h, c, 2, e, &noRep[2])) return false;
    return immediatesAgree(h, c);
}

void merge(ScmDataStruct* ds, uint32_t func, IrBlock& b, IrInstr* h, IrInstr* c, const uint32_t* noRep) {
    const uint32_t e = h->repeat;
    for (uint32_t s = 0; s < 3; ++s)
        h->src[s].elemFlags =
            uint8_t(noRep[s] ? h->src[s].elemFlags | IR_NO_REPEAT : h->src[s].elemFlags & ~IR_NO_REPEAT);
    h->dstFlags = uint8_t((h->dstFlags & ~0x18) | ((e + 1) & 3) << 3);
    h->repeat = e + 1;
    for (uint32_t s = 0; s < (h->opcode & 3) && s < 3; ++s)
        if (!(h->src[s].elemFlags & IR_NO_REPEAT))
            h->src[s].elemFlags = uint8_t((h->src[s].elemFlags & ~0x3C) | ((e + 1) & 0xF) << 2);
    irRemoveInstr(ds, func, &b, c);
}

}  // namespace

uint32_t optIsNextDestComponent(const IrInstr* h, const IrInstr* c, uint32_t e, uint32_t noWrap) {
    if (h->dstType != c->dstType || h->dstWord != c->dstWord || h->dstResultMod != c->dstResultMod ||
        h->dstShift != c->dstShift)
        return 0;
    const uint32_t target = component(h->dstReg, e + 1);
    if (c->dstReg == target) return !noWrap || target == h->dstReg + 1 + e;
    // Indexed destinations whose offsets run on are left apart: the offsets
    // are not compared here.
    return 0;
}

uint32_t optReadsDestComponents(const IrInstr* h, const IrOperand* o, uint32_t e) {
    if (o->opType != h->dstType) return 0;
    for (uint32_t k = 0; k <= e; ++k)
        if (o->reg == component(h->dstReg, k)) return 1;
    return 0;
}

uint32_t optMatchNextSourceComponent(const IrOperand* h, const IrOperand* c, uint32_t* noRep, uint32_t e,
                                     uint32_t noWrap) {
    if (h->opType != c->opType || h->mods != c->mods) return 0;
    const uint32_t t = h->opType, r = h->reg;
    if (t == IR_REG_GENERAL || t == 14 || t == 21) {
        if (e == 0) {
            if (c->reg == r) {
                *noRep = 1;
                return 1;
            }
            const bool next = t == 21
                                  ? c->reg == r + 1
                                  : c->reg == component(r, 1) && (t != IR_REG_GENERAL || !noWrap || c->reg == r + 1);
            if (!next) return 0;
            *noRep = 0;
            return 1;
        }
        if (*noRep) return c->reg == r;
        if (t == 21) return c->reg == r + 1 + e;
        return c->reg == component(r, e + 1) && (t != IR_REG_GENERAL || !noWrap || c->reg == r + 1 + e);
    }
    // Indexed operands need their offsets compared, which this pass leaves
    // to an exact match of everything.
    if (t == kIndexedType) return 0;
    if (c->reg != r) return 0;
    *noRep = 1;
    return 1;
}

int32_t optMergeAdjacentScalars(ScmDataStruct* ds, uint32_t func) {
    IrProgram* p = ds->program;
    if (!p || func >= p->funcCount) return SCM_OK;
    p->current = &p->classes[DF_CLASS_GENERAL];
    IrFunction& fn = p->functions[func];
    for (uint32_t bi = IR_FIRST_BLOCK; fn.blocks && bi < fn.blockCapacity && fn.blocks[bi].inUse; ++bi) {
        IrBlock& b = fn.blocks[bi];
        if (b.dead || !b.firstIr) continue;
        // A block whose list ends before its last instruction (the body of
        // a subroutine whose calls were inlined, unlinked from the program)
        // is walked only as far as it is linked.
        for (IrInstr* h = b.firstIr; h && h != b.lastIr && h->next;) {
            const bool headKind = !neverHead(h->opcode) &&
                                  (!(h->opcode & 4) || h->dstType == IR_REG_GENERAL || h->dstType == kIndexedType);
            while (headKind && h != b.lastIr && h->next && h->repeat < kMaxRepeat && h->next->repeat == 0) {
                uint32_t noRep[3];
                for (uint32_t s = 0; s < 3; ++s) noRep[s] = (h->src[s].elemFlags & IR_NO_REPEAT) ? 1 : 0;
                if (!mergeable(ds, h, h->next, h->repeat, noRep)) break;
                merge(ds, func, b, h, h->next, noRep);
            }
            h = h == b.lastIr ? nullptr : h->next;
        }
    }
    return SCM_OK;
}
