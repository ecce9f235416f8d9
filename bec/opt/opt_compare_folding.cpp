// Compare-of-compare folding: a compare makes 0 or all ones per component,
// so a second compare that only tests that result against 0 or all ones is
// the first compare with its condition kept or inverted. The second takes
// over the first one's operands and the first goes away.
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kOptionFoldCompares = 46;
constexpr uint32_t kCondEq = 2, kCondNe = 5;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint8_t kFunctionSkipped = 0x20;

bool isCompare(const IrInstr* i) { return i->opcode == EU_FCMP || i->opcode == EU_ICMP; }

// B tests A's result against 0 or all ones for (in)equality.
bool isSecondCompare(const IrInstr* a, const IrInstr* b) {
    return b && b != DF_END_OF_PROGRAM && isCompare(b) && !(b->branchMark & IR_BRANCH_TARGET) &&
           b->repeat == a->repeat && b->src[1].opType == IR_REG_IMMEDIATE &&
           (b->src[1].reg == 0 || b->src[1].reg == kAllOnes) && (b->subOp == kCondNe || b->subOp == kCondEq);
}

bool qualifies(ScmDataStruct* ds, IrInstr* a) {
    for (uint32_t k = 0; k <= a->repeat; ++k) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(a->dstReg, k), a);
        if (d == DF_NONE) return false;
        const DfDefinition* def = dfDef(ds, d);
        const DfWeb* web = dfWebAt(ds, def->web);
        if (web->firstDef == DF_NONE || dfDef(ds, web->firstDef)->nextInWeb != DF_NONE) return false;
        if (def->firstUse == DF_NONE) return false;
        for (uint32_t u = def->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            if (!isSecondCompare(a, dfUseAt(ds, u)->instr)) return false;
    }
    return true;
}

// B reads what A reads: new use records in the definitions that reach A.
void linkReaders(ScmDataStruct* ds, IrInstr* a, IrInstr* b) {
    for (uint32_t s = 0; s < 2; ++s) {
        const IrOperand& o = a->src[s];
        if (o.opType != IR_REG_GENERAL) continue;
        const uint32_t last = (o.elemFlags >> 2) & 0xF;
        for (uint32_t k = 0; k <= last; ++k) {
            const uint32_t reg = dfSourceComponent(o.reg, k);
            uint32_t def = DF_NONE, use = DF_NONE;
            for (uint32_t more = dfFindUse(ds, reg, a, &def, &use); more; more = dfNextUse(ds, reg, a, &def, &use)) {
                uint32_t idx = DF_NONE;
                DfUse* u = dfNewUse(ds, &idx);
                if (!u) {
                    ds->program->lowerOutOfMemory = 1;
                    return;
                }
                u->instr = b;
                u->component = uint8_t(k);
                u->slot = s;
                DfDefinition* d = dfDef(ds, def);
                u->nextUse = d->firstUse;
                d->firstUse = idx;
            }
        }
    }
}

// Whether an instruction between A and B overwrites what A reads.
bool overwritesSources(const IrInstr* a, const IrInstr* x) {
    if (!((x->opcode >> 2) & 1)) return false;
    const uint32_t mask = euIsSampleOpcode(x->opcode) ? (x->samplerSlotWord & 0xF) : 0xF;
    for (uint32_t s = 0; s < 2; ++s) {
        const IrOperand& o = a->src[s];
        if (o.opType != x->dstType || o.opType == IR_REG_IMMEDIATE) continue;
        const uint32_t readLast = (o.elemFlags >> 2) & 0xF;
        for (uint32_t k = 0; k <= x->repeat; ++k) {
            if (!((mask >> (k & 3)) & 1)) continue;
            const uint32_t w = dfSourceComponent(x->dstReg, k);
            for (uint32_t j = 0; j <= readLast; ++j)
                if (dfSourceComponent(o.reg, j) == w) return true;
        }
    }
    return false;
}

void fold(ScmDataStruct* ds, IrInstr* a, IrInstr* b) {
    const bool zero = b->src[1].reg == 0;
    const bool keep = b->subOp == kCondNe ? zero : !zero;
    b->subOp = keep ? a->subOp : 7 - a->subOp;
    b->opcode = a->opcode;
    b->src[0] = a->src[0];
    b->src[1] = a->src[1];
    b->branchMark = uint8_t((b->branchMark & ~IR_SIGNED) | (a->branchMark & IR_SIGNED));
    IrInstr* head = a->prev;
    if (head && head->partner) {
        IrInstr* at = b;
        if (irInsertInstrInBlock(&at, ds, nullptr, 1) != 0) {
            ds->program->lowerOutOfMemory = 1;
            return;
        }
        irCopyInstr(head, at);
        at->partner = b;
    }
}

IrBlock& blockOf(ScmDataStruct* ds, const IrInstr* i) {
    return ds->program->functions[i->funcIndex].blocks[i->blockIndex];
}

// Folds every reader of A; true when A could go.
bool foldReaders(ScmDataStruct* ds, IrInstr* a) {
    const uint32_t d0 = dfFindDef(ds, a->dstReg, a);
    bool all = true;
    for (uint32_t u = dfDef(ds, d0)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        IrInstr* b = dfUseAt(ds, u)->instr;
        linkReaders(ds, a, b);
        if (!all) continue;
        if (b == a->next || !a->next) {
            fold(ds, a, b);
            continue;
        }
        if (b->funcIndex != a->funcIndex || b->blockIndex != a->blockIndex) {
            all = false;
            continue;
        }
        bool overwritten = false;
        for (IrInstr* x = a->next; x && x != b; x = x->next) overwritten = overwritten || overwritesSources(a, x);
        if (overwritten) irMoveInstrRange(ds, a->funcIndex, b, a, 0);
        fold(ds, a, b);
    }
    return all;
}

}  // namespace

void optFoldCompareChainsInBlock(ScmDataStruct* ds, uint32_t func, IrBlock* block) {
    IrInstr* i = block->firstIr;
    if (!i || i == block->lastIr) return;
    while (i) {
        const bool last = i == block->lastIr;
        IrInstr* next = i->next;
        if (isCompare(i) && i->dstType == IR_REG_GENERAL && qualifies(ds, i) && foldReaders(ds, i)) {
            IrInstr* head = i->prev;
            IrInstr* follow = i->next;
            const bool headPaired = head && head->partner;
            irRemoveInstr(ds, func, block, i);
            if (headPaired) irRemoveInstr(ds, func, &blockOf(ds, head), head);
            next = follow;
        }
        if (last) break;
        i = next;
    }
}

uint32_t optFoldCompareOfCompare(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    dfSelectRegClass(ds, 0);
    const bool on = (ds->optionFlags >> kOptionFoldCompares) & 1;
    // The chains are built afresh: passes since the last build changed the
    // program, and stale uses would fold compares that are read elsewhere.
    int32_t built = SCM_OK;
    if (on && (scmFailed(built = dfResetChains(ds)) || scmFailed(built = dfBuildChains(ds)))) {
        lowerMarkFailure(p, built);
        return p->funcCount;
    }
    for (uint32_t f = 0; on && f < p->funcCount; ++f) {
        IrFunction& fn = p->functions[f];
        if ((fn.flags & kFunctionSkipped) || !fn.blocks) continue;
        for (uint32_t b = IR_FIRST_BLOCK; b < fn.blockCount + IR_FIRST_BLOCK; ++b)
            if (fn.blocks[b].inUse && !fn.blocks[b].dead) optFoldCompareChainsInBlock(ds, f, &fn.blocks[b]);
    }
    return p->funcCount;
}
