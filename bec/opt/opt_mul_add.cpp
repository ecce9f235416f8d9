// Multiply-add fusion: a float multiply whose only reader is a float add
// becomes one FMAD, at the add's place or, when a source of the multiply is
// rewritten in between, at the multiply's; (x + 1) * y becomes x * y + y.
// The class-0 use records are kept pointing at the instruction that now
// reads each register.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kNoFuse = 0x01;    // flags word: saturating, never fused
constexpr uint8_t kNoPairing = 0x04;  // translation flags (flagsA[0])
constexpr uint8_t kIrChanged = 0x80;
constexpr uint32_t kMaxComponents = 16;  // beyond any register: broken input

uint32_t componentsRead(const IrOperand& o) { return (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o); }
bool sameOperand(const IrOperand& a, const IrOperand& b) { return a.reg == b.reg && a.opType == b.opType; }
bool isOne(const IrOperand& o) { return o.opType == IR_REG_IMMEDIATE && o.reg == kOne; }

// The components an instruction writes.
template <typename Visit>
void eachWritten(const IrInstr* i, Visit visit) {
    if (!(i->opcode & 4)) return;
    const uint32_t last = irWriteMaskCode(i) > i->repeat ? irWriteMaskCode(i) : i->repeat;
    for (uint32_t k = 0; k <= last && k < kMaxComponents; ++k) visit(dfDestComponent(i->dstReg, k));
}

bool writes(const IrInstr* i, uint32_t type, uint32_t reg) {
    bool hit = false;
    if (i->dstType == type) eachWritten(i, [&](uint32_t c) { hit = hit || c == reg; });
    return hit;
}

// The uses of the definitions an instruction makes (components 0 up to its
// repeat count) all name `only`.
bool usedOnlyBy(ScmDataStruct* ds, const IrInstr* m, const IrInstr* only) {
    for (uint32_t k = 0; k <= m->repeat && k < kMaxComponents; ++k) {
        const uint32_t d = dfLookupReg(ds, dfDestComponent(m->dstReg, k), m, 0);
        if (d == DF_NONE) continue;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const IrInstr* reader = dfUseAt(ds, u)->instr;
            if (reader == DF_END_OF_PROGRAM) break;
            if (reader != only) return false;
        }
    }
    return true;
}

// Use records of the webs of `reg` that name `from` now name `to`, slot `slot`.
void retargetUses(ScmDataStruct* ds, uint32_t reg, const IrInstr* from, IrInstr* to, uint32_t slot) {
    for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
        const DfWeb* web = dfWebAt(ds, w);
        if (web->firstDef == DF_NONE || dfDef(ds, web->firstDef)->reg != reg) continue;
        for (uint32_t d = web->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
            for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
                DfUse* use = dfUseAt(ds, u);
                if (use->instr != from) continue;
                use->instr = to;
                use->slot = slot;
            }
    }
}

void retargetAllUses(ScmDataStruct* ds, const IrInstr* from, IrInstr* to, uint32_t slot) {
    for (uint32_t u = 0; u < dfUseCount(ds); ++u) {
        DfUse* use = dfUseAt(ds, u);
        if (use->instr != from) continue;
        use->instr = to;
        use->slot = slot;
    }
}

IrInstr* firstDefInstr(ScmDataStruct* ds, uint32_t reg) {
    uint32_t cursor = DF_NONE;
    const uint32_t d = dfNextDefOfReg(ds, reg, &cursor);
    if (d == DF_NONE) return nullptr;
    IrInstr* i = dfDef(ds, d)->instr;
    return i == DF_NO_INSTR || (i->dstResultMod & kNoFuse) ? nullptr : i;
}

// Where the fused result goes: 1 at the add, 0 at the multiply, -1 nowhere.
int placeOf(ScmDataStruct* ds, IrInstr* m, IrInstr* n) {
    if (!optRangeConflicts(ds, m->next, n, m)) return 1;
    if (optRangeConflicts(ds, m->next, n, n) || optRangeReadsDest(ds, m->next, n, n)) return -1;
    return 0;
}

bool fuseAt(ScmDataStruct* ds, IrInstr* m, IrInstr* n, uint32_t addend, uint32_t func, uint32_t block) {
    const int at = placeOf(ds, m, n);
    return at >= 0 && optFuseIntoMad(ds, m, n, addend, func, block, uint32_t(at));
}

// A multiply with a repeat count whose later source components overlap the
// add's destination cannot move to the add.
bool overlapsAdd(const IrInstr* m, const IrInstr* n) {
    if (!m->repeat) return false;
    for (uint32_t s = 0; s < 2; ++s) {
        const IrOperand& o = m->src[s];
        if (o.opType != n->dstType) continue;
        for (uint32_t k = 1; k <= m->repeat && k < kMaxComponents; ++k) {
            const uint32_t c = (o.elemFlags & IR_NO_REPEAT) ? o.reg : dfSourceComponent(o.reg, k);
            if (writes(n, n->dstType, c)) return true;
        }
    }
    return false;
}

// The product in source `slot` of n: the multiply whose definition's first
// use is n.
IrInstr* productIn(ScmDataStruct* ds, IrInstr* n, uint32_t slot) {
    const uint32_t reg = n->src[slot].reg;
    uint32_t cursor = DF_NONE;
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor)) {
        const uint32_t u = dfDef(ds, d)->firstUse;
        if (u == DF_NONE || dfUseAt(ds, u)->instr != n) continue;
        IrInstr* m = dfDef(ds, d)->instr;
        return m != DF_NO_INSTR && m->opcode == EU_FMUL ? m : nullptr;
    }
    return nullptr;
}

bool fuseAdd(ScmDataStruct* ds, IrInstr* n, uint32_t func, uint32_t block) {
    IrInstr* m0 = n->src[0].opType == IR_REG_GENERAL ? firstDefInstr(ds, n->src[0].reg) : nullptr;
    IrInstr* m1 = n->src[1].opType == IR_REG_GENERAL ? firstDefInstr(ds, n->src[1].reg) : nullptr;
    // Two scaled products: the smaller scale is fused.
    if (m0 && m1 && m0->opcode == EU_FMUL && m1->opcode == EU_FMUL && m0->src[1].opType == IR_REG_IMMEDIATE &&
        m1->src[1].opType == IR_REG_IMMEDIATE) {
        const bool first = m0->src[1].reg <= m1->src[1].reg;
        if (fuseAt(ds, first ? m0 : m1, n, first ? 1 : 0, func, block)) return true;
    }
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (n->src[slot].opType != IR_REG_GENERAL) continue;
        IrInstr* m = productIn(ds, n, slot);
        if (!m) continue;
        if (overlapsAdd(m, n)) return false;
        if (fuseAt(ds, m, n, 1 - slot, func, block) || slot == 1) return true;
    }
    return false;
}

}  // namespace

uint32_t optRangeConflicts(ScmDataStruct*, IrInstr* first, IrInstr* end, const IrInstr* x) {
    for (IrInstr* i = first; i && i != end; i = i->next) {
        if (writes(i, x->dstType, x->dstReg)) return 1;
        for (uint32_t s = 0; s < irSourceCount(x->opcode) && s < 3; ++s) {
            const IrOperand& o = x->src[s];
            for (uint32_t k = 0; k < componentsRead(o) && k < kMaxComponents; ++k)
                if (writes(i, o.opType, dfSourceComponent(o.reg, k))) return 1;
        }
    }
    return 0;
}

uint32_t optRangeReadsDest(ScmDataStruct*, IrInstr* first, IrInstr* end, const IrInstr* x) {
    for (IrInstr* i = first; i && i != end; i = i->next) {
        bool hit = false;
        eachWritten(x, [&](uint32_t c) {
            for (uint32_t s = 0; s < irSourceCount(i->opcode) && s < 3 && !hit; ++s) {
                const IrOperand& o = i->src[s];
                if (o.opType != x->dstType) continue;
                for (uint32_t k = 0; k < componentsRead(o) && k < kMaxComponents && !hit; ++k)
                    hit = dfSourceComponent(o.reg, k) == c;
            }
            hit = hit || writes(i, x->dstType, c);
        });
        if (hit) return 1;
    }
    return 0;
}

uint32_t optFuseIntoMad(ScmDataStruct* ds, IrInstr* m, IrInstr* a, uint32_t s, uint32_t func, uint32_t block,
                        uint32_t atAdd) {
    (void)func;
    (void)block;
    const IrOperand& product = a->src[1 - s];
    if ((m->dstResultMod & kNoFuse) || m->dstWord || a->dstWord) return 0;
    if (m->funcIndex != a->funcIndex || m->blockIndex != a->blockIndex || m->repeat != a->repeat) return 0;
    if (product.reg != m->dstReg || product.opType != m->dstType) return 0;
    const bool mConst = m->src[0].opType == IR_REG_CONST || m->src[1].opType == IR_REG_CONST;
    const bool aConst = a->src[0].opType == IR_REG_CONST || a->src[1].opType == IR_REG_CONST;
    if (mConst && aConst) return 0;
    if ((m->flagsA[0] & kNoPairing) || (a->flagsA[0] & kNoPairing)) return 0;
    // FMAD has no double form: a double product and sum stay apart.
    if ((m->encodeFlags | a->encodeFlags) & IR_ENCODE_DOUBLE) return 0;
    if ((m->src[0].elemFlags & IR_NO_REPEAT) && (m->src[1].elemFlags & IR_NO_REPEAT)) return 0;
    if (!usedOnlyBy(ds, m, a)) return 0;
    ds->program->structFlags |= kIrChanged;
    const bool negated = product.mods & 1;
    a->opcode = EU_FMAD;
    a->src[2] = a->src[s];
    a->src[0] = m->src[0];
    a->src[1] = m->src[1];
    if (negated) {
        // The product's sign moves into one of its factors.
        if (a->src[0].mods & 1)
            a->src[0].mods &= ~1u;
        else if (a->src[1].mods & 1)
            a->src[1].mods &= ~1u;
        else if (m->src[0].elemFlags & IR_NO_REPEAT)
            a->src[0].mods |= 1;
        else
            a->src[1].mods |= 1;
    }
    a->branchMark |= m->branchMark & IR_CHECK;
    retargetUses(ds, m->src[0].reg, m, a, 0);
    retargetUses(ds, m->src[1].reg, m, a, 1);
    if (atAdd) {
        irRemoveInstrInPlace(ds, m);
    } else {
        irCopyInstr(a, m);
        irRemoveInstrInPlace(ds, a);
    }
    return 1;
}

void optFuseAddOneMul(ScmDataStruct* ds, IrInstr* a, uint32_t func, uint32_t block) {
    (void)func;
    (void)block;
    const uint32_t d = dfFindDef(ds, a->dstReg, a);
    if (d == DF_NONE) return;
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        IrInstr* f = dfUseAt(ds, u)->instr;
        const uint32_t c = dfUseAt(ds, u)->slot;
        if (f == DF_END_OF_PROGRAM || f->opcode != EU_FMUL || c > 1) return;
        if (f->src[c].reg != a->dstReg || f->src[c].opType != a->dstType || f->repeat != a->repeat) return;
        if (sameOperand(f->src[0], f->src[1]) || f->dstWord || a->dstWord || a->dstResultMod) return;
        if (f->funcIndex != a->funcIndex || f->blockIndex != a->blockIndex) return;
        if ((f->encodeFlags | a->encodeFlags) & IR_ENCODE_DOUBLE) return;
        if (isOne(a->src[0])) {
            const IrOperand t = a->src[0];
            a->src[0] = a->src[1];
            a->src[1] = t;
        }
        if (!isOne(a->src[1])) return;
        const IrOperand x = a->src[0];
        const IrOperand y = f->src[1 - c];
        if (x.opType == a->dstType && x.reg == a->dstReg) return;
        if (optRangeConflicts(ds, a->next, f, a) || !usedOnlyBy(ds, a, f)) return;
        const bool slotNegated = f->src[c].mods & 1;
        f->opcode = EU_FMAD;
        f->src[c] = x;
        f->src[2] = y;
        if (slotNegated) {
            f->src[c].mods ^= 1;
            f->src[2].mods ^= 1;
        }
        if (a->src[1].mods & 1) f->src[2].mods ^= 1;
        ds->program->structFlags |= kIrChanged;
        retargetAllUses(ds, a, f, c);
        if (dfUseAt(ds, u)->nextUse == DF_NONE) {
            irRemoveInstrInPlace(ds, a);
            return;
        }
    }
}

void optFuseMulAdd(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            if (f.blocks[b].dead) continue;
            for (IrInstr* n = f.blocks[b].firstIr; n;) {
                IrInstr* next = n == f.blocks[b].lastIr ? nullptr : n->next;
                if (n->opcode == EU_FADD && !sameOperand(n->src[0], n->src[1])) fuseAdd(ds, n, fi, b);
                n = next;
            }
            for (IrInstr* n = f.blocks[b].firstIr; n;) {
                IrInstr* next = n == f.blocks[b].lastIr ? nullptr : n->next;
                if (n->opcode == EU_FADD && !(n->dstResultMod & kNoFuse) && !n->dstWord) optFuseAddOneMul(ds, n, fi, b);
                n = next;
            }
        }
    }
}
