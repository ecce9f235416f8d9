// The per-class tables of the data-flow framework: class selection, the
// record arrays, lookups, and the operations passes use to keep the tables
// right while they edit the IR.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

DfClassTables* cur(const ScmDataStruct* ds) { return ds->program ? ds->program->current : nullptr; }

uint32_t arrayKey(uint32_t reg) { return reg >= DF_ARRAY_FIRST ? reg & ~(DF_ARRAY_STRIDE - 1) : reg; }

// A definition of `reg` as the lookups match it: the same register, or for
// an array register any member of the same array.
bool matches(const DfDefinition& d, uint32_t reg) {
    if (reg >= DF_ARRAY_FIRST) return d.reg == arrayKey(reg) && (d.kind & DF_KIND_ARRAY);
    return d.reg == reg;
}

// ---- The chains of each register.

uint32_t chainHash(uint32_t reg, uint32_t capacity) { return (reg * 0x9E3779B1u) >> (32 - __builtin_ctz(capacity)); }

// The entry of `reg`, or the free entry where it goes; null without a table.
DfRegChain* chainEntry(const DfClassTables* t, uint32_t reg) {
    if (t->regChainCapacity == 0) return nullptr;
    const uint32_t mask = t->regChainCapacity - 1;
    for (uint32_t k = chainHash(reg, t->regChainCapacity);; k = (k + 1) & mask) {
        DfRegChain* c = &t->regChains[k];
        if (c->reg == reg || c->reg == DF_NONE) return c;
    }
}

bool growChains(ScmDataStruct* ds, DfClassTables* t) {
    const uint32_t capacity = t->regChainCapacity ? t->regChainCapacity * 2 : 256;
    void* mem = nullptr;
    if (capacity == 0 || scmFailed(irAlloc(ds->context, uint64_t(capacity) * sizeof(DfRegChain), &mem))) return false;
    DfRegChain* old = t->regChains;
    const uint32_t oldCapacity = t->regChainCapacity;
    t->regChains = static_cast<DfRegChain*>(mem);
    t->regChainCapacity = capacity;
    std::memset(t->regChains, 0xFF, uint64_t(capacity) * sizeof(DfRegChain));
    for (uint32_t k = 0; k < oldCapacity; ++k)
        if (old[k].reg != DF_NONE) *chainEntry(t, old[k].reg) = old[k];
    irFree(ds->context, old);
    return true;
}

// The chain of `reg`, made when it has none; null (and the table given up
// until the next reset) when the table cannot grow.
DfRegChain* chainOf(ScmDataStruct* ds, DfClassTables* t, uint32_t reg) {
    if (t->regChainsLost) return nullptr;
    DfRegChain* c = chainEntry(t, reg);
    if (c && c->reg == reg) return c;
    if (uint64_t(t->regChainCount + 1) * 2 > t->regChainCapacity) {
        if (!growChains(ds, t)) {
            t->regChainsLost = true;
            return nullptr;
        }
        c = chainEntry(t, reg);
    }
    c->reg = reg;
    c->head = c->tail = DF_NONE;
    ++t->regChainCount;
    return c;
}

constexpr uint32_t kWalkTheChain = DF_NONE - 1;

uint32_t instrHash(const IrInstr* instr, uint32_t reg, uint32_t capacity) {
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(instr)) * 0x9E3779B97F4A7C15ull ^ reg * 0xC2B2AE3Du;
    return uint32_t((key * 0xFF51AFD7ED558CCDull) >> (64 - __builtin_ctz(capacity)));
}

DfInstrDef* instrEntry(const DfClassTables* t, const IrInstr* instr, uint32_t reg) {
    if (t->instrDefCapacity == 0) return nullptr;
    const uint32_t mask = t->instrDefCapacity - 1;
    for (uint32_t k = instrHash(instr, reg, t->instrDefCapacity);; k = (k + 1) & mask) {
        DfInstrDef* e = &t->instrDefs[k];
        if (!e->instr || (e->instr == instr && e->reg == reg)) return e;
    }
}

bool growInstrDefs(ScmDataStruct* ds, DfClassTables* t) {
    const uint32_t capacity = t->instrDefCapacity ? t->instrDefCapacity * 2 : 512;
    void* mem = nullptr;
    if (capacity == 0 || scmFailed(irAlloc(ds->context, uint64_t(capacity) * sizeof(DfInstrDef), &mem))) return false;
    DfInstrDef* old = t->instrDefs;
    const uint32_t oldCapacity = t->instrDefCapacity;
    t->instrDefs = static_cast<DfInstrDef*>(mem);
    t->instrDefCapacity = capacity;
    std::memset(static_cast<void*>(t->instrDefs), 0, uint64_t(capacity) * sizeof(DfInstrDef));
    for (uint32_t k = 0; k < oldCapacity; ++k)
        if (old[k].instr) *instrEntry(t, old[k].instr, old[k].reg) = old[k];
    irFree(ds->context, old);
    return true;
}

// Notes that `def` (of `reg`, written by `instr`) joins its chain: the
// first of its instruction and register is indexed; a later one (an
// array's further components) leaves the first in place, or, with `moved`
// (it may go ahead of the first), sends the lookups along the chain. False
// when the index cannot grow.
bool indexInstrDef(ScmDataStruct* ds, DfClassTables* t, const IrInstr* instr, uint32_t reg, uint32_t def, bool moved) {
    if (t->regChainsLost) return true;
    DfInstrDef* e = instrEntry(t, instr, reg);
    if (e && e->instr) {
        if (moved) e->def = kWalkTheChain;
        return true;
    }
    if (uint64_t(t->instrDefCount + 1) * 2 > t->instrDefCapacity) {
        if (!growInstrDefs(ds, t)) {
            t->regChainsLost = true;
            return false;
        }
        e = instrEntry(t, instr, reg);
    }
    *e = DfInstrDef{instr, reg, def};
    ++t->instrDefCount;
    return true;
}

// A definition leaving (instruction, register): the lookups walk for it.
void unindexInstrDef(DfClassTables* t, const IrInstr* instr, uint32_t reg, uint32_t def) {
    DfInstrDef* e = t->regChainsLost ? nullptr : instrEntry(t, instr, reg);
    if (e && e->instr && e->def == def) e->def = kWalkTheChain;
}

// False when the table could not grow (the lookups then walk the buckets).
bool appendToChain(ScmDataStruct* ds, DfClassTables* t, uint32_t def) {
    DfDefinition* d = static_cast<DfDefinition*>(irArrayAt(&t->defs, def));
    d->nextOfReg = DF_NONE;
    if (t->regChainsLost) return true;
    DfRegChain* c = chainOf(ds, t, d->reg);
    if (!c) return false;
    if (c->tail == DF_NONE)
        c->head = def;
    else
        static_cast<DfDefinition*>(irArrayAt(&t->defs, c->tail))->nextOfReg = def;
    c->tail = def;
    return indexInstrDef(ds, t, d->instr, d->reg, def, false);
}

// The first definition whose register is exactly `reg`, DF_NONE when it has none.
uint32_t chainHead(const DfClassTables* t, uint32_t reg) {
    const DfRegChain* c = chainEntry(t, reg);
    return c && c->reg == reg ? c->head : DF_NONE;
}

template <typename Record>
Record* appendZeroed(IrArray* array, ScmDataStruct* ds) {
    auto* r = static_cast<Record*>(irArrayAppend(array, ds, nullptr));
    if (r) std::memset(static_cast<void*>(r), 0, sizeof(Record));
    return r;
}

}  // namespace

// ---- Opcode facts.

bool dfIsStore(uint32_t op) {
    return (op & 0xFF7FFFFFu) == EU_STU || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR;
}
bool dfIsSampler(uint32_t op) {
    const uint32_t major = op >> 24;
    return (major >= 0xC0 && major <= 0xCB) || (major >= 0x85 && major <= 0x88);
}
bool dfIsLoad(uint32_t op) {
    return dfIsSampler(op) || (op & 0xFF7FFFFFu) == EU_LDU || op == EU_GM_LD || op == EU_PM_RD;
}
bool dfIsGuarded(const IrInstr* i) {
    const IrPredSlot& r = i->pred[IR_RESOLVED_PRED];
    return r.enabled && r.reg != IR_ENTRY_PREDICATE;
}

// ---- Class selection.

void dfSelectRegClass(ScmDataStruct* ds, uint32_t regClass) {
    IrProgram* prog = ds->program;
    if (!prog) return;
    prog->regClassCurrent = regClass;
    if (regClass < IR_REG_CLASSES) prog->current = &prog->classes[regClass];
    for (uint32_t i = 0; prog->functions && i < prog->funcCount; ++i) {
        IrFunction& f = prog->functions[i];
        f.flow = regClass == DF_CLASS_GENERAL ? &f.flow0 : &f.flow12;
    }
}

IrProgram* dfSelectRegClassTables(ScmDataStruct* ds, uint32_t regClass) {
    IrProgram* prog = ds->program;
    prog->regClassCurrent = regClass;
    if (regClass < IR_REG_CLASSES) prog->current = &prog->classes[regClass];
    return prog;
}

int32_t dfResetChains(ScmDataStruct* ds) {
    DfClassTables* t = cur(ds);
    if (!t) return SCM_OK;
    t->defs.count = t->uses.count = t->webs.count = 0;
    t->groupedWebs = t->inputWebs = t->arrayWebs = 0;
    dfResetBuckets(ds);
    return SCM_OK;
}

void dfResetBuckets(ScmDataStruct* ds) {
    DfClassTables* t = cur(ds);
    if (!t) return;
    std::memset(t->buckets, 0xFF, sizeof t->buckets);
    std::memset(t->bucketTails, 0xFF, sizeof t->bucketTails);
    if (t->regChainCapacity) std::memset(t->regChains, 0xFF, uint64_t(t->regChainCapacity) * sizeof(DfRegChain));
    if (t->instrDefCapacity)
        std::memset(static_cast<void*>(t->instrDefs), 0, uint64_t(t->instrDefCapacity) * sizeof(DfInstrDef));
    t->regChainCount = t->instrDefCount = 0;
    t->regChainsLost = false;
}

uint32_t dfFirstDefOfReg(const ScmDataStruct* ds, uint32_t reg) {
    const DfClassTables* t = cur(ds);
    return t && !t->regChainsLost ? chainHead(t, reg) : DF_NONE;
}

bool dfRegChainsKept(const ScmDataStruct* ds) { return cur(ds) && !cur(ds)->regChainsLost; }

uint32_t dfDefCount(const ScmDataStruct* ds) { return cur(ds) ? cur(ds)->defs.count : 0; }
uint32_t dfUseCount(const ScmDataStruct* ds) { return cur(ds) ? cur(ds)->uses.count : 0; }
uint32_t dfWebCount(const ScmDataStruct* ds) { return cur(ds) ? cur(ds)->webs.count : 0; }
DfDefinition* dfDef(const ScmDataStruct* ds, uint32_t i) {
    return static_cast<DfDefinition*>(irArrayAt(&cur(ds)->defs, i));
}
DfUse* dfUseAt(const ScmDataStruct* ds, uint32_t i) { return static_cast<DfUse*>(irArrayAt(&cur(ds)->uses, i)); }
DfWeb* dfWebAt(const ScmDataStruct* ds, uint32_t i) { return static_cast<DfWeb*>(irArrayAt(&cur(ds)->webs, i)); }

// ---- Growing the tables.

DfDefinition* dfSpareDef(ScmDataStruct* ds) {
    DfClassTables* t = cur(ds);
    DfDefinition* d = appendZeroed<DfDefinition>(&t->defs, ds);
    if (!d) return nullptr;
    --t->defs.count;  // counted by dfAddDef
    return d;
}

bool dfAddDef(ScmDataStruct* ds) {
    DfClassTables* t = cur(ds);
    const uint32_t index = t->defs.count++;
    DfDefinition* d = dfDef(ds, index);
    d->nextInBucket = DF_NONE;
    const uint32_t bucket = arrayKey(d->reg) & 0xFF;
    uint32_t& tail = t->bucketTails[bucket];
    if (t->buckets[bucket] == DF_NONE || tail == DF_NONE || tail >= index) {
        // No tail known: walk the chain to its end.
        uint32_t* link = &t->buckets[bucket];
        while (*link != DF_NONE) link = &dfDef(ds, *link)->nextInBucket;
        *link = index;
    } else {
        dfDef(ds, tail)->nextInBucket = index;
    }
    tail = index;
    return appendToChain(ds, t, index);
}

DfUse* dfNewUse(ScmDataStruct* ds, uint32_t* index) {
    DfClassTables* t = cur(ds);
    DfUse* u = appendZeroed<DfUse>(&t->uses, ds);
    if (!u) return nullptr;
    *index = t->uses.count - 1;
    u->nextUse = u->nextWebUse = DF_NONE;
    return u;
}

void dfLinkUse(ScmDataStruct* ds, uint32_t def, uint32_t use) {
    uint32_t* link = &dfDef(ds, def)->firstUse;
    while (*link != DF_NONE) link = &dfUseAt(ds, *link)->nextUse;
    *link = use;
    dfUseAt(ds, use)->nextUse = DF_NONE;
}

DfWeb* dfNewWeb(ScmDataStruct* ds, uint32_t* index) {
    DfClassTables* t = cur(ds);
    DfWeb* w = appendZeroed<DfWeb>(&t->webs, ds);
    if (!w) return nullptr;
    *index = t->webs.count - 1;
    w->firstDef = w->firstUse = DF_NONE;
    return w;
}

uint32_t optGetFieldA(const DfWeb* web) { return web->userWords[0]; }
void optSetFieldA(DfWeb* web, uint32_t value) { web->userWords[0] = value; }
uint32_t optGetFieldB(const DfWeb* web) { return web->userWords[1]; }
void optSetFieldB(DfWeb* web, uint32_t value) { web->userWords[1] = value; }

void dfAddDefToWeb(ScmDataStruct* ds, uint32_t web, uint32_t def) {
    DfDefinition* d = dfDef(ds, def);
    d->web = web;
    d->nextInWeb = DF_NONE;
    uint32_t* link = &dfWebAt(ds, web)->firstDef;
    while (*link != DF_NONE) link = &dfDef(ds, *link)->nextInWeb;
    *link = def;
}

// ---- Lookups.

// Every definition a lookup of `reg` may match is in the chain of its key
// (the register, or an array's base), in the order its bucket holds them.
uint32_t dfFindDef(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr) {
    DfClassTables* t = cur(ds);
    if (!t || t->defs.count == 0) return DF_NONE;
    const bool chains = !t->regChainsLost;
    uint32_t from = DF_NONE;
    if (chains) {
        // The instruction's first definition of the key: none before it in
        // the chain is the instruction's.
        const DfInstrDef* x = instrEntry(t, instr, arrayKey(reg));
        if (!x || !x->instr) return DF_NONE;
        from = x->def == kWalkTheChain ? chainHead(t, arrayKey(reg)) : x->def;
    }
    for (uint32_t d = chains ? from : t->buckets[arrayKey(reg) & 0xFF]; d != DF_NONE;) {
        const DfDefinition* e = dfDef(ds, d);
        if (e->instr == instr && (e->reg == reg || (reg >= DF_ARRAY_FIRST && matches(*e, reg)))) return d;
        d = chains ? e->nextOfReg : e->nextInBucket;
    }
    return DF_NONE;
}

uint32_t dfNextDefOfReg(ScmDataStruct* ds, uint32_t reg, uint32_t* cursor) {
    DfClassTables* t = cur(ds);
    if (!t || t->defs.count == 0) return *cursor = DF_NONE;
    const uint32_t key = arrayKey(reg);
    // A cursor of another register goes on along its bucket.
    if (!t->regChainsLost && (*cursor == DF_NONE || dfDef(ds, *cursor)->reg == key)) {
        uint32_t d = *cursor == DF_NONE ? chainHead(t, key) : dfDef(ds, *cursor)->nextOfReg;
        while (d != DF_NONE && !matches(*dfDef(ds, d), reg)) d = dfDef(ds, d)->nextOfReg;
        return *cursor = d;
    }
    uint32_t d = *cursor == DF_NONE ? t->buckets[key & 0xFF] : dfDef(ds, *cursor)->nextInBucket;
    while (d != DF_NONE && !matches(*dfDef(ds, d), reg)) d = dfDef(ds, d)->nextInBucket;
    return *cursor = d;
}

void dfSetDefInstr(ScmDataStruct* ds, uint32_t def, IrInstr* instr) {
    DfClassTables* t = cur(ds);
    DfDefinition* e = dfDef(ds, def);
    if (e->instr == instr) return;
    unindexInstrDef(t, e->instr, e->reg, def);
    e->instr = instr;
    indexInstrDef(ds, t, instr, e->reg, def, true);
}

void dfMoveDefToReg(ScmDataStruct* ds, uint32_t def, uint32_t newReg) {
    DfClassTables* t = cur(ds);
    DfDefinition* e = dfDef(ds, def);
    const uint32_t oldReg = e->reg;
    if (oldReg == newReg) return;
    unindexInstrDef(t, e->instr, oldReg, def);
    // Out of the old register's chain.
    if (!t->regChainsLost) {
        DfRegChain* c = chainEntry(t, oldReg);
        uint32_t prev = DF_NONE;
        for (uint32_t x = c && c->reg == oldReg ? c->head : DF_NONE; x != DF_NONE;
             prev = x, x = dfDef(ds, x)->nextOfReg) {
            if (x != def) continue;
            if (prev == DF_NONE)
                c->head = e->nextOfReg;
            else
                dfDef(ds, prev)->nextOfReg = e->nextOfReg;
            if (c->tail == def) c->tail = prev;
            break;
        }
    }
    const uint32_t from = oldReg & 0xFF, to = newReg & 0xFF;
    e->reg = newReg;
    if (from != to) {
        // To the end of the new register's bucket.
        uint32_t prev = DF_NONE;
        for (uint32_t x = t->buckets[from]; x != DF_NONE; prev = x, x = dfDef(ds, x)->nextInBucket) {
            if (x != def) continue;
            if (prev == DF_NONE)
                t->buckets[from] = e->nextInBucket;
            else
                dfDef(ds, prev)->nextInBucket = e->nextInBucket;
            if (t->bucketTails[from] == def) t->bucketTails[from] = prev;
            break;
        }
        e->nextInBucket = DF_NONE;
        if (t->bucketTails[to] == DF_NONE || t->buckets[to] == DF_NONE)
            t->buckets[to] = def;
        else
            dfDef(ds, t->bucketTails[to])->nextInBucket = def;
        t->bucketTails[to] = def;
        appendToChain(ds, t, def);
        return;
    }
    // The bucket keeps its place: in the new register's chain it goes before
    // the first of that register after it in the bucket.
    uint32_t after = e->nextInBucket;
    while (after != DF_NONE && dfDef(ds, after)->reg != newReg) after = dfDef(ds, after)->nextInBucket;
    if (after == DF_NONE) {
        appendToChain(ds, t, def);
        return;
    }
    DfRegChain* c = t->regChainsLost ? nullptr : chainEntry(t, newReg);
    if (!c || c->reg != newReg) return;
    uint32_t prev = DF_NONE;
    for (uint32_t x = c->head; x != DF_NONE && x != after; x = dfDef(ds, x)->nextOfReg) prev = x;
    e->nextOfReg = after;
    if (prev == DF_NONE)
        c->head = def;
    else
        dfDef(ds, prev)->nextOfReg = def;
    indexInstrDef(ds, t, e->instr, newReg, def, true);
}

namespace {

// The first use by `instr` at or after `use` along a definition's list.
uint32_t useBy(ScmDataStruct* ds, uint32_t use, const IrInstr* instr) {
    while (use != DF_NONE && dfUseAt(ds, use)->instr != instr) use = dfUseAt(ds, use)->nextUse;
    return use;
}

}  // namespace

uint32_t dfFindUse(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t* def, uint32_t* use) {
    uint32_t cursor = DF_NONE;
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor)) {
        const uint32_t u = useBy(ds, dfDef(ds, d)->firstUse, instr);
        if (u != DF_NONE) {
            *def = d;
            *use = u;
            return 1;
        }
    }
    return 0;
}

uint32_t dfNextUse(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t* def, uint32_t* use) {
    uint32_t u = useBy(ds, dfUseAt(ds, *use)->nextUse, instr);
    if (u != DF_NONE) {
        *use = u;
        return 1;
    }
    uint32_t cursor = *def;
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor)) {
        u = useBy(ds, dfDef(ds, d)->firstUse, instr);
        if (u != DF_NONE) {
            *def = d;
            *use = u;
            return 1;
        }
    }
    return 0;
}

uint32_t dfLookupReg(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode) {
    if (mode) {
        uint32_t def = DF_NONE, use = DF_NONE;
        return dfFindUse(ds, reg, instr, &def, &use) ? def : DF_NONE;
    }
    uint32_t cursor = DF_NONE;
    const DfClassTables* t = cur(ds);
    if (t && t->defs.count && !t->regChainsLost) {
        const DfInstrDef* x = instrEntry(t, instr, arrayKey(reg));
        if (!x || !x->instr) return DF_NONE;
        if (x->def != kWalkTheChain) {
            if (matches(*dfDef(ds, x->def), reg)) return x->def;
            cursor = x->def;
        }
    }
    for (uint32_t d = dfNextDefOfReg(ds, reg, &cursor); d != DF_NONE; d = dfNextDefOfReg(ds, reg, &cursor))
        if (dfDef(ds, d)->instr == instr) return d;
    return DF_NONE;
}

uint32_t dfLookupRegClass0(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return dfLookupReg(ds, reg, instr, mode);
}

uint32_t dfLookupRegClass1(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode) {
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    return dfLookupReg(ds, reg, instr, mode);
}

uint32_t dfGetWeb(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode) {
    const uint32_t d = dfLookupReg(ds, reg, instr, mode);
    return d == DF_NONE ? DF_NONE : dfDef(ds, d)->web;
}

IrInstr* dfFirstUseInstr(ScmDataStruct* ds, const IrInstr* instr) {
    uint32_t best = DF_NONE;
    for (uint32_t c = 0; c <= irWriteMaskCode(instr); ++c) {
        const uint32_t d = dfFindDef(ds, dfDestComponent(instr->dstReg, c), instr);
        if (d == DF_NONE) continue;
        const uint32_t u = dfDef(ds, d)->firstUse;
        if (u != DF_NONE && (best == DF_NONE || u < best)) best = u;
    }
    return best == DF_NONE ? nullptr : dfUseAt(ds, best)->instr;
}

uint32_t dfFindWebUseOf(ScmDataStruct* ds, uint32_t web, const IrInstr* instr) {
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
        if (dfUseAt(ds, u)->instr == instr) return u;
    return DF_NONE;
}

// ---- Maintenance.

void dfFindWebUse(ScmDataStruct* ds, IrInstr* instr, uint32_t slot, IrInstr* newInstr, uint32_t newSlot,
                  uint32_t component, uint32_t newComponent) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t reg = dfSourceComponent(instr->src[slot].reg, component);
    const uint32_t web = dfGetWeb(ds, reg, instr, 1);
    if (web == DF_NONE) return;
    auto retarget = [&](uint32_t u) {
        DfUse* use = dfUseAt(ds, u);
        if (use->instr != instr || use->slot != slot || use->component != component) return;
        use->instr = newInstr;
        use->slot = newSlot;
        use->component = uint8_t(newComponent);
    };
    // The web's list holds one use per reader; the definitions' lists hold
    // the rest, so both are walked.
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) retarget(u);
    for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) retarget(u);
}

void dfUnlinkWebUse(ScmDataStruct* ds, uint32_t web, const IrInstr* instr) {
    uint32_t* link = &dfWebAt(ds, web)->firstUse;
    while (*link != DF_NONE) {
        DfUse* u = dfUseAt(ds, *link);
        if (u->instr == instr) {
            *link = u->nextWebUse;
            return;
        }
        link = &u->nextWebUse;
    }
}

void dfUnlinkUse(ScmDataStruct* ds, uint32_t def, const IrInstr* instr) {
    uint32_t* link = &dfDef(ds, def)->firstUse;
    while (*link != DF_NONE) {
        DfUse* u = dfUseAt(ds, *link);
        if (u->instr == instr) {
            *link = u->nextUse;
            return;
        }
        link = &u->nextUse;
    }
}

uint32_t dfMoveDefToInstr(ScmDataStruct* ds, const IrInstr* instr, IrInstr* newInstr) {
    DfClassTables* t = cur(ds);
    if (!t || t->defs.count == 0) return 0;
    for (uint32_t d = t->buckets[instr->dstReg & 0xFF]; d != DF_NONE; d = dfDef(ds, d)->nextInBucket)
        if (dfDef(ds, d)->instr == instr) {
            dfSetDefInstr(ds, d, newInstr);
            return 1;
        }
    return 0;
}

// ---- The float-result test.

namespace {

bool floatResultOp(uint32_t op) {
    const uint32_t m = op >> 24;
    if (m >= 0xF0 && m <= 0xF6) return true;  // the special functions
    if (dfIsSampler(op)) return op != EU_SAMP_LD && op != EU_SAMP_LD_LZ && op != EU_SAMP_LD2DMS;
    switch (op) {
    case EU_FADD:
    case EU_FMUL:
    case EU_FMAC:
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_FRC:
    case EU_FMOV:
    case EU_ROUND:
    case EU_FNCVT:
    case EU_FREXP:
    case EU_FPTFX:
    case EU_FPTFXCC:
    case EU_FPTDP:
    case EU_FMAD:
    case EU_FMADC:
    case EU_FMA: return true;
    default: return false;
    }
}
bool emitOp(uint32_t op) { return (op >> 24) >= 0xE4 && (op >> 24) <= 0xED; }
bool followsValue(uint32_t op) { return op == EU_MOV || op == EU_SEL || op == EU_DEALI; }

uint32_t followResult(ScmDataStruct* ds, const IrInstr* instr, uint32_t component, uint32_t* seen) {
    const uint32_t d = dfFindDef(ds, dfDestComponent(instr->dstReg, component), instr);
    if (d == DF_NONE || dfBit(seen, d)) return 0;
    dfSetBit(seen, d);
    for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        const DfUse& use = *dfUseAt(ds, u);
        if (use.instr == instr) continue;
        if (use.instr == DF_END_OF_PROGRAM) return 1;
        const uint32_t op = use.instr->opcode;
        // Output formats are not looked at here: an emitted value and a
        // typed store count as floating point.
        if (floatResultOp(op) || emitOp(op) || (op & 0xFF7FFFFFu) == EU_STU) return 1;
        if (followsValue(op)) return followResult(ds, use.instr, use.component, seen);
        return 0;
    }
    return 1;
}

}  // namespace

uint32_t dfCheckDefUses(ScmDataStruct* ds, const IrInstr* instr, uint32_t component) {
    if (floatResultOp(instr->opcode) || emitOp(instr->opcode)) return 1;
    if (!followsValue(instr->opcode)) return 0;
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    const uint32_t words = (dfDefCount(ds) + 31) / 32 + 1;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(words) * 4, &mem))) return 0;
    std::memset(mem, 0, uint64_t(words) * 4);
    const uint32_t r = followResult(ds, instr, component, static_cast<uint32_t*>(mem));
    irFree(ds->context, mem);
    return r;
}
