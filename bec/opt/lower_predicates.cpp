// Bringing every instruction down to one guard: the guards of an instruction
// are combined into one resolved predicate with inserted predicate logic
// (reused within a block through a small cache), and the resolved predicate
// is written back into a guard slot once the optimiser is done.
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kVertexShader = 0xFFFE;
constexpr uint32_t kPixelShader = 0xFFFF;

struct Guard {
    uint32_t reg;
    uint32_t cond;
};

PredComboCache& cache(ScmDataStruct* ds) { return ds->program->predCache; }

void cacheReset(ScmDataStruct* ds) {
    PredComboCache& c = cache(ds);
    c.ring = 0;
    for (PredComboEntry& e : c.entries) e.valid = 0;
}

int32_t cacheFind(ScmDataStruct* ds, uint32_t mask, const IrPredSlot* slots) {
    const PredComboCache& c = cache(ds);
    for (uint32_t n = 0; n < IR_PRED_CACHE_ENTRIES; ++n) {
        const PredComboEntry& e = c.entries[n];
        if (!e.valid || e.slotMask != mask) continue;
        bool same = true;
        for (uint32_t k = 0; k < IR_GUARD_SLOTS && same; ++k)
            if (mask & (1u << k)) same = e.regs[k] == slots[k].reg && e.conds[k] == slots[k].negated;
        if (same) return int32_t(n);
    }
    return -1;
}

void cacheAdd(ScmDataStruct* ds, Guard result, uint32_t mask, const IrPredSlot* slots) {
    PredComboCache& c = cache(ds);
    PredComboEntry& e = c.entries[c.ring];
    e.valid = 1;
    e.reg = result.reg;
    e.cond = result.cond;
    e.slotMask = mask;
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k) {
        e.conds[k] = slots[k].negated;
        e.regs[k] = slots[k].reg;
    }
    c.ring = (c.ring + 1) % IR_PRED_CACHE_ENTRIES;
}

void cacheInvalidate(ScmDataStruct* ds, uint32_t reg) {
    for (PredComboEntry& e : cache(ds).entries)
        for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
            if ((e.slotMask & (1u << k)) && e.regs[k] == reg) e.valid = 0;
}

// Inserts `dst = a OP b` on predicates before `at`.
bool insertLogic(ScmDataStruct* ds, IrInstr* at, uint32_t op, uint32_t dst, uint32_t a, uint32_t b) {
    IrInstr* i = at;
    if (scmFailed(irInsertInstrInBlock(&i, ds, nullptr, 1))) return false;
    i->opcode = op;
    i->dstType = IR_REG_PREDICATE;
    i->dstReg = dst;
    i->dstFlags &= uint8_t(~0x18);
    i->dstResultMod = 0;
    i->src[0].opType = i->src[1].opType = IR_REG_PREDICATE;
    i->src[0].reg = a;
    i->src[1].reg = b;
    i->src[0].mods = i->src[1].mods = 0;
    return true;
}

// Combines two guards with new logic before `at`; the combined guard lands
// in *out.
bool combine(ScmDataStruct* ds, IrInstr* at, Guard first, Guard second, Guard* out) {
    if ((first.cond != 0) != (second.cond != 0)) {
        // The guard with the nonzero condition is inverted first.
        Guard& inverted = first.cond ? first : second;
        const uint32_t t = irNewPredicateReg(ds);
        if (!insertLogic(ds, at, EU_NOR, t, inverted.reg, inverted.reg)) return false;
        inverted = Guard{t, 0};
    }
    const bool bothNegated = first.cond && second.cond;
    const uint32_t m = irNewPredicateReg(ds);
    if (!insertLogic(ds, at, bothNegated ? EU_OR : EU_AND, m, first.reg, second.reg)) return false;
    *out = Guard{m, bothNegated ? 1u : 0u};
    return true;
}

bool zEmit(uint32_t op) { return op == EU_EMITZ || op == EU_EMITALPHA || op == EU_EMITCLR; }

bool combineInstr(ScmDataStruct* ds, IrInstr* i, uint32_t n, uint32_t mask) {
    IrPredSlot* slot = i->pred;
    IrPredSlot& resolved = i->pred[IR_RESOLVED_PRED];
    const uint32_t type = scmShaderType(ds->versionToken);
    if (type == kPixelShader && scmMajorVersion(ds->versionToken) >= 4 && zEmit(i->opcode)) {
        for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k) slot[k].enabled = 0;
        resolved.reg = IR_ENTRY_PREDICATE;
        resolved.negated = 0;
        resolved.enabled = 1;
        return true;
    }
    resolved.enabled = 1;
    const int32_t hit = cacheFind(ds, mask, slot);
    if (hit >= 0) {
        const PredComboEntry& e = cache(ds).entries[hit];
        resolved.reg = e.reg;
        resolved.negated = e.cond;
        for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k) slot[k].enabled = 0;
        return true;
    }
    const IrPredSlot saved[IR_GUARD_SLOTS] = {slot[0], slot[1], slot[2]};
    const uint32_t a = slot[0].enabled ? 0 : 1;
    const uint32_t b = slot[0].enabled && slot[1].enabled ? 1 : 2;
    Guard g{};
    if (!combine(ds, i, Guard{slot[a].reg, slot[a].negated}, Guard{slot[b].reg, slot[b].negated}, &g)) return false;
    if (type == kVertexShader && (slot[a].reg == IR_ENTRY_PREDICATE || slot[b].reg == IR_ENTRY_PREDICATE))
        resolved.spare = 1;
    slot[a].enabled = slot[b].enabled = 0;
    if (n == 3) {
        if (!combine(ds, i, g, Guard{slot[2].reg, slot[2].negated}, &g)) return false;
        slot[2].enabled = 0;
    }
    resolved.reg = g.reg;
    resolved.negated = g.cond;
    cacheAdd(ds, g, mask, saved);
    return true;
}

}  // namespace

int32_t lowerCombinePredicates(ScmDataStruct* ds, uint32_t func) {
    IrProgram* p = ds->program;
    if (!p || func >= p->funcCount) return SCM_OK;
    IrFunction& f = p->functions[func];
    for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
        if (f.blocks[b].dead) continue;
        cacheReset(ds);
        IrInstr* last = f.blocks[b].lastIr;
        for (IrInstr* i = f.blocks[b].firstIr; i; i = i == last ? nullptr : i->next) {
            uint32_t n = 0, mask = 0;
            for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
                if (i->pred[k].enabled) {
                    ++n;
                    mask |= 1u << k;
                }
            if (n == 1) {
                const IrPredSlot& only = i->pred[mask == 1 ? 0 : mask == 2 ? 1 : 2];
                IrPredSlot& resolved = i->pred[IR_RESOLVED_PRED];
                resolved.enabled = 1;
                resolved.reg = only.reg;
                resolved.negated = only.negated;
            } else if (n >= 2 && !combineInstr(ds, i, n, mask)) {
                return SCM_E_OUTOFMEMORY;
            }
            if (i->dstType == IR_REG_PREDICATE) cacheInvalidate(ds, i->dstReg);
        }
    }
    return SCM_OK;
}

void lowerCommitPredicates(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    for (uint32_t fi = 0; fi < p->funcCount; ++fi) {
        IrFunction& f = p->functions[fi];
        f.visitMark = 0;
        for (uint32_t b = IR_FIRST_BLOCK; f.blocks && b < f.blockCapacity && f.blocks[b].inUse; ++b) {
            IrBlock& blk = f.blocks[b];
            blk.visited = 0;
            if (blk.dead) continue;
            for (IrInstr* i = blk.firstIr; i; i = i == blk.lastIr ? nullptr : i->next) {
                IrPredSlot& resolved = i->pred[IR_RESOLVED_PRED];
                if (resolved.enabled) {
                    uint32_t k = 0;
                    while (k < IR_GUARD_SLOTS && !i->pred[k].enabled) ++k;
                    if (k == IR_GUARD_SLOTS) {
                        k = 2;
                        i->pred[k].enabled = 1;
                    }
                    i->pred[k].reg = resolved.reg;
                    i->pred[k].negated = resolved.negated;
                }
                resolved.enabled = 0;
            }
        }
    }
}
