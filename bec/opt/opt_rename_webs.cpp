// Web renaming: every web of a temporary or a predicate gets a register of
// its own, so that unrelated values that happened to share a register stop
// constraining scheduling and allocation. Webs whose components one
// instruction reads or writes together move as one group into consecutive
// components of one new register. General registers first, then
// predicates.
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kRenamedFirst = 85344;
constexpr uint32_t kRenamedLast = 811007;
constexpr uint32_t kRenamedBase = 21336;
constexpr uint32_t kHighestRenamable = 0xC5FFF;
constexpr uint8_t kIrChanged = 0x80;
constexpr uint32_t kSlotStoreData = 3;
constexpr uint32_t kSlotDestination = 4;
constexpr uint32_t kSlotPredicate = 5;
// Webs one component slot of a group may hold: values that shared one
// register component keep sharing the new one.
constexpr uint32_t kWebsPerSlot = 8;

struct Group {
    uint32_t webs[4][kWebsPerSlot];
    uint32_t count[4];
    uint32_t baseReg;  // the register (component 0) every member names
    bool failed;
};

// Register r moved back by k components inside its four-component register.
uint32_t backBy(uint32_t r, uint32_t k) { return (r & ~3u) | ((r - k) & 3u); }

bool isIndexType(uint32_t t) {
    return t == IR_REG_GENERAL_INDEXED || t == IR_REG_RELATIVE || t == IR_REG_CONST_RELATIVE;
}

// Components a source reads: one with its no-repeat bit, else as many as
// its last-component bits or the instruction's repeat name.
uint32_t sourceReads(const IrInstr* u, const IrOperand& o) {
    if (o.elemFlags & IR_NO_REPEAT) return 1;
    const uint32_t n = irOperandCount(o);
    return n > u->repeat + 1 ? n : u->repeat + 1;
}

void addWeb(Group& g, ScmDataStruct* ds, uint32_t def, bool* grew) {
    if (def == DF_NONE) return;
    const DfDefinition* d = dfDef(ds, def);
    if (d->web == DF_NONE) return;
    if ((d->reg & ~3u) != g.baseReg) {
        g.failed = true;
        return;
    }
    const uint32_t s = d->reg & 3;
    for (uint32_t i = 0; i < g.count[s]; ++i)
        if (g.webs[s][i] == d->web) return;
    if (g.count[s] == kWebsPerSlot) {
        g.failed = true;
        return;
    }
    g.webs[s][g.count[s]++] = d->web;
    *grew = true;
}

// Rewrites (or with dryRun only recognises) what reader u reads of register
// f through `slot`; false when the reader names f in a way renaming cannot
// follow.
bool rewriteUse(IrInstr* u, uint32_t slot, uint32_t f, uint32_t d, uint32_t type, bool dryRun) {
    if (!u || u == DF_END_OF_PROGRAM || u == DF_NO_INSTR) return false;
    bool found = false;
    if (slot <= 2) {
        IrOperand& o = u->src[slot];
        if (o.opType == type) {
            const uint32_t n = type == IR_REG_GENERAL ? sourceReads(u, o) : 1;
            if (n > 4) return false;
            for (uint32_t k = 0; k < n && !found; ++k)
                if (dfSourceComponent(o.reg, k) == f) {
                    if (!dryRun) o.reg = backBy(d, k);
                    found = true;
                }
        } else if (type == IR_REG_GENERAL && isIndexType(o.opType) && o.reg == f) {
            if (o.indexType == IR_REG_LOOP_COUNTER) return false;
            if (!dryRun) o.reg = d;
            found = true;
        }
        // The same register read again through a later source.
        for (uint32_t s = slot + 1; s < 3 && !dryRun; ++s) {
            IrOperand& x = u->src[s];
            if (x.opType != type) continue;
            const uint32_t n = type == IR_REG_GENERAL ? sourceReads(u, x) : 1;
            for (uint32_t k = 0; k < n && k < 4; ++k)
                if (dfSourceComponent(x.reg, k) == f) {
                    x.reg = backBy(d, k);
                    break;
                }
        }
        return found;
    }
    if (slot == kSlotStoreData) {
        if (!dfIsStore(u->opcode) || u->dstType != type) return false;
        for (uint32_t k = 0; k <= irWriteMaskCode(u); ++k)
            if (dfSourceComponent(u->dstReg, k) == f) {
                if (!dryRun) u->dstReg = backBy(d, k);
                return true;
            }
        return false;
    }
    if (slot == kSlotDestination) {
        if ((u->dstType != IR_REG_GENERAL_INDEXED && u->dstType != IR_REG_RELATIVE) || u->dstReg != f) return false;
        if (!dryRun) u->dstReg = d;
        return true;
    }
    if (slot == kSlotPredicate && type == IR_REG_PREDICATE) {
        for (IrPredSlot& p : u->pred)
            if (p.reg == f) {
                found = true;
                if (!dryRun) p.reg = d;
            }
        return found;
    }
    return false;
}

// May this web move to a new register? Every definition an instruction's
// plain write of the class's own type, none at program entry, none already
// renamed; every reader one the rewrite can follow.
bool webRenamable(ScmDataStruct* ds, uint32_t web, uint32_t cls) {
    const IrProgram* p = ds->program;
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE; x = dfDef(ds, x)->nextInWeb) {
        const DfDefinition* d = dfDef(ds, x);
        IrInstr* i = d->instr;
        if (!i || i == DF_NO_INSTR || d->reg > kHighestRenamable) return false;
        if (cls == DF_CLASS_GENERAL) {
            if (i->dstType != IR_REG_GENERAL || dfDestComponent(i->dstReg, d->component) != d->reg) return false;
            if (d->reg >= kRenamedFirst && d->reg <= kRenamedLast) return false;
        } else {
            if (i->dstType != IR_REG_PREDICATE || i->dstReg != d->reg || d->reg == IR_ENTRY_PREDICATE) return false;
            if (d->reg >= p->renameFirstNew && d->reg < p->laterRegCounter) return false;
        }
        const uint32_t type = cls == DF_CLASS_GENERAL ? IR_REG_GENERAL : IR_REG_PREDICATE;
        for (uint32_t u = d->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            if (!rewriteUse(dfUseAt(ds, u)->instr, dfUseAt(ds, u)->slot, d->reg, d->reg, type, true)) return false;
    }
    return true;
}

// The webs that the readers of the web in `slot` read together with it.
void collectPartners(ScmDataStruct* ds, Group& g, uint32_t web, bool* grew) {
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE && !g.failed; x = dfDef(ds, x)->nextInWeb) {
        const DfDefinition* d = dfDef(ds, x);
        for (uint32_t u = d->firstUse; u != DF_NONE && !g.failed; u = dfUseAt(ds, u)->nextUse) {
            const DfUse* use = dfUseAt(ds, u);
            IrInstr* r = use->instr;
            if (!r || r == DF_END_OF_PROGRAM || r == DF_NO_INSTR) continue;
            if (use->slot <= 2) {
                const IrOperand& o = r->src[use->slot];
                if (o.opType != IR_REG_GENERAL) continue;
                const uint32_t n = sourceReads(r, o);
                if (n > 4) {
                    g.failed = true;
                    return;
                }
                for (uint32_t k = 0; n > 1 && k < n; ++k)
                    addWeb(g, ds, dfLookupReg(ds, dfSourceComponent(o.reg, k), r, 1), grew);
            } else if (use->slot == kSlotStoreData) {
                for (uint32_t k = 0; k <= irWriteMaskCode(r); ++k)
                    addWeb(g, ds, dfLookupReg(ds, dfSourceComponent(r->dstReg, k), r, 1), grew);
            }
        }
        // The other components the defining instruction writes.
        for (uint32_t k = 0; k < 4 && !g.failed; ++k)
            addWeb(g, ds, dfLookupReg(ds, dfDestComponent(d->instr->dstReg, k), d->instr, 0), grew);
    }
}

void renameWeb(ScmDataStruct* ds, uint32_t web, uint32_t d, uint32_t type) {
    for (uint32_t x = dfWebAt(ds, web)->firstDef; x != DF_NONE; x = dfDef(ds, x)->nextInWeb) {
        DfDefinition* def = dfDef(ds, x);
        const uint32_t f = def->reg;
        IrInstr* p = def->instr;
        if (type == IR_REG_PREDICATE) {
            if (p->dstReg == f) p->dstReg = d;
        } else if (dfDestComponent(p->dstReg, def->component) == f) {
            p->dstReg = backBy(d, def->component);
        }
        for (uint32_t u = def->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            rewriteUse(dfUseAt(ds, u)->instr, dfUseAt(ds, u)->slot, f, d, type, false);
        dfMoveDefToReg(ds, x, d);
    }
}

// Renames the webs of one class that the walk finds renamable.
void renameClass(ScmDataStruct* ds, uint32_t cls) {
    IrProgram* p = ds->program;
    for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
        const uint32_t first = dfWebAt(ds, w)->firstDef;
        if (first == DF_NONE) continue;
        const DfDefinition* d = dfDef(ds, first);
        const IrInstr* i = d->instr;
        if (!i || i == DF_NO_INSTR || d->reg > kHighestRenamable) continue;
        if (cls == DF_CLASS_PREDICATE && i->dstType == IR_REG_PREDICATE && i->dstReg == IR_ENTRY_PREDICATE) continue;
        bool rename;
        if (i->dstType == IR_REG_GENERAL)
            rename = i->dstReg < kRenamedFirst || i->dstReg > kRenamedLast;
        else if (i->dstType == IR_REG_PREDICATE)
            rename = i->dstReg < p->renameFirstNew;
        else
            rename = true;
        if (rename) optRenameWebGroup(ds, w);
    }
}

// The renamed-temporary count that clears every register of the renamed
// range the program already names, so that no new number lands on a live
// value.
uint32_t firstFreeRenamed(const IrProgram* p) {
    uint32_t n = 0;
    auto see = [&](uint32_t type, uint32_t reg) {
        if (type == IR_REG_GENERAL && reg >= kRenamedFirst && reg <= kRenamedLast && reg / 4 - kRenamedBase + 1 > n)
            n = reg / 4 - kRenamedBase + 1;
    };
    for (uint32_t f = 0; f < p->funcCount; ++f)
        for (const IrInstr* i = p->functions[f].firstIr; i; i = i == p->functions[f].lastIr ? nullptr : i->next) {
            see(i->dstType, i->dstReg);
            for (const IrOperand& o : i->src) see(o.opType, o.reg);
        }
    return n;
}

}  // namespace

uint32_t optNewWebRegister(ScmDataStruct* ds, uint32_t component, uint32_t nonTemporary) {
    IrProgram* p = ds->program;
    if (nonTemporary) return p->laterRegCounter++;
    return ((p->renamedTemps++ + kRenamedBase) * 4) | (component & 3);
}

uint32_t optRenameWebGroup(ScmDataStruct* ds, uint32_t web) {
    IrProgram* p = ds->program;
    const uint32_t cls = p->regClassCurrent;
    const DfDefinition* head = dfDef(ds, dfWebAt(ds, web)->firstDef);
    const uint32_t type = head->instr->dstType;
    // Only a general register's plain write, or a predicate's, names a
    // register that a new number can stand for.
    if ((cls == DF_CLASS_GENERAL && type != IR_REG_GENERAL) || (cls == DF_CLASS_PREDICATE && type != IR_REG_PREDICATE))
        return 0;
    Group g{};
    g.baseReg = head->reg & ~3u;
    if (type != IR_REG_GENERAL) {
        g.webs[0][0] = web;
        g.count[0] = 1;
    } else {
        bool grew = false;
        addWeb(g, ds, dfWebAt(ds, web)->firstDef, &grew);
        for (grew = true; grew && !g.failed;) {
            grew = false;
            for (uint32_t s = 0; s < 4 && !g.failed; ++s)
                for (uint32_t i = 0; i < g.count[s] && !g.failed; ++i) collectPartners(ds, g, g.webs[s][i], &grew);
        }
    }
    if (g.failed) return 0;
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t i = 0; i < g.count[s]; ++i)
            if (!webRenamable(ds, g.webs[s][i], cls)) return 0;
    const uint32_t d = optNewWebRegister(ds, 0, type != IR_REG_GENERAL);
    uint32_t offset = 0;
    bool started = false;
    for (uint32_t s = 0; s < 4; ++s) {
        if (g.count[s]) started = true;
        if (!started) continue;
        for (uint32_t i = 0; i < g.count[s]; ++i)
            renameWeb(ds, g.webs[s][i], type == IR_REG_GENERAL ? (d & ~3u) | offset : d, type);
        ++offset;
    }
    p->progFlags |= kIrChanged;
    return 1;
}

int32_t optRenameWebs(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    p->renamedTemps = firstFreeRenamed(p);
    p->renameFirstNew = p->laterRegCounter;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    int32_t s = dfResetChains(ds);
    if (scmFailed(s)) return s;
    if (!scmFailed(dfBuildChains(ds))) renameClass(ds, DF_CLASS_GENERAL);
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    if (scmFailed(s = dfResetChains(ds))) return s;
    s = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (!scmFailed(s)) renameClass(ds, DF_CLASS_PREDICATE);
    // Every definition of one renamed predicate forms one web from here on.
    p->predRenameBound = p->laterRegCounter;
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    dfFreeChains(ds);
    return s;
}
