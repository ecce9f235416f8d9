// Local copy coalescing: a copy (FMOV, or MOV without a modifier) whose
// copied components each come from one instruction earlier in the same
// block loses those components: the producer writes the copy's destination
// itself (taking the copy's negation into its operands), and the copy
// shrinks to what is left or goes; a one-component copy whose value only
// writers in other blocks produce has them write its destination. The class-0 records of the copy's
// destination are pointed at the producers.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kHighestSource = 0xC8FFF;
constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kFlowChanged = 0x02;
constexpr uint8_t kMaskBits = 0x18;   // destination flags: the write-mask code
constexpr uint8_t kCountBits = 0x3C;  // operand modifier byte: the last component read

bool isReader(const IrInstr* i) { return i && i != DF_END_OF_PROGRAM && i != DF_NO_INSTR; }

bool isCandidate(const IrInstr* m) {
    const IrOperand& s = m->src[0];
    if (m->opcode != EU_FMOV && !(m->opcode == EU_MOV && s.mods == 0)) return false;
    if (s.opType != IR_REG_GENERAL || (s.elemFlags & IR_NO_REPEAT) || (s.mods != 0 && s.mods != 1)) return false;
    if (s.reg > kHighestSource || m->repeat > 3) return false;
    // Kept to plain copies into general registers: a copy with a result
    // modifier, an extra word or a guard would hand them to its producers.
    return m->dstType == IR_REG_GENERAL && m->dstResultMod == 0 && m->dstWord == 0 && m->dstShift == 0 &&
           m->pred[IR_RESOLVED_PRED].enabled != 1;
}

// The operands a negation is pushed into when the producer takes the copy's
// sign; false when one of them carries another modifier.
bool negatableSources(const IrInstr* p, uint32_t* mask) {
    switch (p->opcode) {
    case EU_FMOV:
    case EU_FMUL:
    case EU_RCP: *mask = 1; break;
    case EU_FMAD: *mask = 5; break;
    case EU_FADD: *mask = 3; break;
    default: return false;
    }
    if (p->dstResultMod & 1) return false;
    for (uint32_t k = 0; k < 3; ++k)
        if (((*mask >> k) & 1) && p->src[k].mods > 1) return false;
    return true;
}

bool readsComponent(const IrInstr* i, uint32_t reg) {
    for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3; ++s) {
        const IrOperand& o = i->src[s];
        if (o.opType != IR_REG_GENERAL) continue;
        const uint32_t n =
            (o.elemFlags & IR_NO_REPEAT) ? 1 : (irOperandCount(o) > i->repeat + 1 ? irOperandCount(o) : i->repeat + 1);
        for (uint32_t k = 0; k < n && k < 4; ++k)
            if (dfSourceComponent(o.reg, k) == reg) return true;
    }
    if (dfIsStore(i->opcode) && i->dstType == IR_REG_GENERAL)
        for (uint32_t k = 0; k <= irWriteMaskCode(i); ++k)
            if (dfSourceComponent(i->dstReg, k) == reg) return true;
    return false;
}

// The producer of component i of the copy, when it may write the copy's
// destination component q instead; null otherwise.
IrInstr* retargetable(ScmDataStruct* ds, IrInstr* m, uint32_t i, uint32_t q) {
    const uint32_t sc = dfSourceComponent(m->src[0].reg, i);
    uint32_t def = DF_NONE, use = DF_NONE;
    if (!dfFindUse(ds, sc, m, &def, &use)) return nullptr;
    uint32_t otherDef = def, otherUse = use;
    if (dfNextUse(ds, sc, m, &otherDef, &otherUse)) return nullptr;  // two values reach the copy
    const DfDefinition* d = dfDef(ds, def);
    IrInstr* p = d->instr;
    if (!isReader(p) || p == m || p->opcode == EU_ILD || p->repeat != 0 || p->dstType != IR_REG_GENERAL) return nullptr;
    if (p->dstReg != sc || dfIsGuarded(p)) return nullptr;
    if ((p->compareMode & IR_COMPARE_PAIRS) && p->opcode == EU_FCMP &&
        (p->dstReg > kHighestSource || m->dstReg <= kHighestSource))
        return nullptr;
    if (p->funcIndex != m->funcIndex || p->blockIndex != m->blockIndex) return nullptr;
    uint32_t mask = 0;
    if (m->src[0].mods == 1 && !negatableSources(p, &mask)) return nullptr;
    // The copy is the producer's only reader.
    if (d->firstUse == DF_NONE || dfUseAt(ds, d->firstUse)->instr != m || dfUseAt(ds, d->firstUse)->nextUse != DF_NONE)
        return nullptr;
    // Nothing between the producer and the copy reads or writes q.
    for (IrInstr* x = p->next; x && x != m; x = x->next) {
        if (x->blockIndex != m->blockIndex) return nullptr;
        if (readsComponent(x, q)) return nullptr;
        if ((x->opcode & 4) && x->dstType == IR_REG_GENERAL) {
            const uint32_t w = x->repeat < irWriteMaskCode(x) ? x->repeat : irWriteMaskCode(x);
            for (uint32_t k = 0; k <= w; ++k)
                if (dfDestComponent(x->dstReg, k) == q) return nullptr;
        }
    }
    // The copy reads its earlier components after the producer has written
    // q: q must not be one of them.
    for (uint32_t k = 0; k < i; ++k)
        if (dfSourceComponent(m->src[0].reg, k) == q) return nullptr;
    return p;
}

void negate(IrInstr* p) {
    uint32_t mask = 0;
    if (!negatableSources(p, &mask)) return;
    for (uint32_t k = 0; k < 3; ++k)
        if ((mask >> k) & 1) p->src[k].mods ^= 1;
}

// A single-component plain copy whose value comes only from writers in
// other blocks of its function, each read by the copy alone; its own value
// is read only after it in its block.
bool remoteRetargetable(ScmDataStruct* ds, IrInstr* m) {
    const IrOperand& src = m->src[0];
    if ((m->opcode != EU_FMOV && m->opcode != EU_MOV) || src.opType != IR_REG_GENERAL || src.mods != 0 ||
        (src.elemFlags & IR_NO_REPEAT) || (m->branchMark & IR_CHECK) || m->dstType != IR_REG_GENERAL ||
        (m->dstResultMod & ~2u) || m->dstWord || m->dstShift || m->pred[IR_RESOLVED_PRED].enabled == 1 ||
        m->repeat != 0)
        return false;
    const uint32_t d = m->dstReg, sc = src.reg;
    if (!optIsOnlyDefOfReg(ds, d)) return false;
    const uint32_t own = dfFindDef(ds, d, m);
    if (own == DF_NONE) return false;
    for (uint32_t u = dfDef(ds, own)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const IrInstr* r = dfUseAt(ds, u)->instr;
        bool after = false;
        for (const IrInstr* x = m->next; x && x->blockIndex == m->blockIndex && !after; x = x->next) after = x == r;
        if (!after) return false;
    }
    // Nothing writes the copied component before the copy's value is read.
    for (const IrInstr* x = m->next; x && !readsComponent(x, d); x = x->next)
        if ((x->opcode & 4) && x->dstType == IR_REG_GENERAL && x->dstReg == sc) return false;
    uint32_t def = DF_NONE, use = DF_NONE;
    if (!dfFindUse(ds, sc, m, &def, &use)) return false;
    const uint32_t web = dfDef(ds, def)->web;
    if (web == DF_NONE) return false;
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE; x = dfDef(ds, x)->nextInWeb) {
        const DfDefinition* e = dfDef(ds, x);
        const IrInstr* p = e->instr;
        if (!isReader(p) || p->opcode == EU_ILD || p->repeat != 0 || p->dstType != IR_REG_GENERAL || p->dstReg != sc ||
            dfIsGuarded(p))
            return false;
        if (p->funcIndex != m->funcIndex || p->blockIndex == m->blockIndex) return false;
        if (e->firstUse == DF_NONE || dfUseAt(ds, e->firstUse)->instr != m ||
            dfUseAt(ds, e->firstUse)->nextUse != DF_NONE)
            return false;
    }
    return true;
}

}  // namespace

uint32_t optIsOnlyDefOfReg(ScmDataStruct* ds, uint32_t reg) {
    uint32_t cursor = DF_NONE, n = 0;
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor)) ++n;
    return n == 1;
}

int32_t optRetargetRemoteProducers(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    IrBlock& b = ds->program->functions[func].blocks[block];
    for (IrInstr* m = b.firstIr; m && m->blockIndex == block;) {
        IrInstr* next = m == b.lastIr ? nullptr : m->next;
        if (remoteRetargetable(ds, m)) {
            uint32_t def = DF_NONE, use = DF_NONE;
            dfFindUse(ds, m->src[0].reg, m, &def, &use);
            const uint32_t own = dfFindDef(ds, m->dstReg, m);
            IrInstr* first = nullptr;
            for (uint32_t x = dfWebAt(ds, dfDef(ds, def)->web)->firstDef; x != DF_NONE; x = dfDef(ds, x)->nextInWeb) {
                IrInstr* p = dfDef(ds, x)->instr;
                p->dstReg = m->dstReg;
                if (!first) first = p;
            }
            // The copy's definition record now names the first writer.
            if (own != DF_NONE) dfSetDefInstr(ds, own, first);
            irRemoveInstr(ds, func, &b, m);
            if (!b.firstIr) ds->program->progFlags |= kFlowChanged;
            ds->program->progFlags |= kIrChanged;
        }
        m = next;
    }
    return SCM_OK;
}

int32_t optNarrowCopy(ScmDataStruct* ds, uint32_t func, uint32_t block, IrInstr* copy, uint32_t remaining) {
    IrBlock& b = ds->program->functions[func].blocks[block];
    if (remaining == 0) {
        irRemoveInstr(ds, func, &b, copy);
        if (!b.firstIr) ds->program->progFlags |= kFlowChanged;
        return SCM_OK;
    }
    const uint32_t all = (1u << (copy->repeat + 1)) - 1;
    if (remaining == all) return SCM_OK;
    // The runs of components left, lowest first: at most two in four bits.
    uint32_t first = 0;
    while (!((remaining >> first) & 1)) ++first;
    uint32_t end = first;
    while (end < 4 && ((remaining >> end) & 1)) ++end;
    const uint32_t rest = remaining & ~(((1u << end) - 1));
    const IrInstr original = *copy;
    auto shape = [&](IrInstr* c, uint32_t from, uint32_t count) {
        c->dstReg = dfDestComponent(original.dstReg, from);
        c->src[0].reg = dfSourceComponent(original.src[0].reg, from);
        c->repeat = count - 1;
        c->dstFlags = uint8_t((c->dstFlags & ~kMaskBits) | ((count - 1) << 3));
        c->src[0].elemFlags = uint8_t((c->src[0].elemFlags & ~kCountBits) | ((count - 1) << 2));
    };
    shape(copy, first, end - first);
    if (rest) {
        uint32_t second = end;
        while (!((rest >> second) & 1)) ++second;
        uint32_t stop = second;
        while (stop < 4 && ((rest >> stop) & 1)) ++stop;
        IrInstr* at = copy;
        if (scmFailed(irInsertInstrInBlock(&at, ds, nullptr, 0))) return SCM_E_OUTOFMEMORY;
        irCopyInstr(&original, at);
        shape(at, second, stop - second);
        for (uint32_t k = second; k < stop; ++k) {
            const uint32_t d = dfFindDef(ds, dfDestComponent(original.dstReg, k), copy);
            if (d != DF_NONE) {
                dfSetDefInstr(ds, d, at);
                dfDef(ds, d)->component = k - second;
            }
        }
    }
    for (uint32_t k = first; k < end; ++k) {
        const uint32_t d = dfFindDef(ds, dfDestComponent(original.dstReg, k), copy);
        if (d != DF_NONE) dfDef(ds, d)->component = k - first;
    }
    return SCM_OK;
}

int32_t optRetargetProducers(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    IrBlock& b = ds->program->functions[func].blocks[block];
    for (IrInstr* m = b.firstIr; m && m->blockIndex == block;) {
        IrInstr* next = m == b.lastIr ? nullptr : m->next;
        if (!isCandidate(m)) {
            m = next;
            continue;
        }
        IrInstr* producers[4] = {};
        uint32_t remaining = (1u << (m->repeat + 1)) - 1;
        for (uint32_t i = 0; i <= m->repeat; ++i) {
            producers[i] = retargetable(ds, m, i, dfDestComponent(m->dstReg, i));
            if (producers[i]) remaining &= ~(1u << i);
        }
        if (remaining == (1u << (m->repeat + 1)) - 1) {
            m = next;
            continue;
        }
        for (uint32_t i = 0; i <= m->repeat; ++i) {
            IrInstr* p = producers[i];
            if (!p) continue;
            const uint32_t q = dfDestComponent(m->dstReg, i);
            p->dstReg = q;
            if (m->src[0].mods == 1) negate(p);
            const uint32_t d = dfFindDef(ds, q, m);
            if (d != DF_NONE) {
                dfSetDefInstr(ds, d, p);
                dfDef(ds, d)->component = 0;
            }
        }
        ds->program->progFlags |= kIrChanged;
        const int32_t s = optNarrowCopy(ds, func, block, m, remaining);
        if (scmFailed(s)) return s;
        m = next;
    }
    return SCM_OK;
}

int32_t optCoalesceCopiesLocal(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    int32_t s = dfResetChains(ds);
    if (scmFailed(s)) return s;
    s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(s)) return s;
    const uint8_t flowBefore = p->progFlags & kFlowChanged;
    p->progFlags &= uint8_t(~kFlowChanged);
    for (uint32_t f = 0; f < p->funcCount && !scmFailed(s); ++f) {
        IrFunction& fn = p->functions[f];
        for (uint32_t b = IR_FIRST_BLOCK; fn.blocks && b < fn.blockCapacity && fn.blocks[b].inUse && !scmFailed(s); ++b)
            if (!fn.blocks[b].dead) {
                s = optRetargetProducers(ds, f, b);
                if (!scmFailed(s)) s = optRetargetRemoteProducers(ds, f, b);
            }
    }
    if (p->progFlags & kFlowChanged) {
        prgRelinkBranchTargets(ds);
        prgResetCallLinks(ds);
        for (uint32_t f = 0; f < p->funcCount && !scmFailed(s); ++f) {
            s = prgFormBlocks(ds, f, 0);
            if (!scmFailed(s)) s = prgLinkBlocks(ds, f);
        }
        p->progFlags &= uint8_t(~kFlowChanged);
    }
    p->progFlags |= flowBefore;
    return s;
}
