// General registers that did not fit go to private memory: each spilled web
// takes one private slot, every definition stores its value there and every
// read reloads it into a staging register. The staging registers are the
// four components above the colouring limit; when an instruction group uses
// them all, a low register is borrowed and saved around the instruction in
// one of 32 save slots. Operands touched here become physical, so later
// passes treat them as allocated.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_instr.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSaveSlots = 32;
constexpr uint8_t kForceIssue = 0x04;  // constFlags: the value moved is not used as a float
constexpr uint32_t kBorrowable = 32;   // components a borrowed staging register may come from
constexpr uint32_t kBusyWords = 8;     // 256 components

struct BusySet {
    uint32_t w[kBusyWords];
    void set(uint32_t c) {
        if (c < 256) w[c >> 5] |= 1u << (c & 31);
    }
    bool has(uint32_t c) const { return c < 256 && ((w[c >> 5] >> (c & 31)) & 1); }
};

bool realInstr(const IrInstr* i) { return i && i != DF_NO_INSTR && i != DF_END_OF_PROGRAM; }

IrInstr* groupFirst(IrInstr* i) {
    raFirstOfGroup(&i);
    return i;
}
IrInstr* groupLast(IrInstr* i) {
    if (raPaired(i)) raLastOfGroup(&i);
    return i;
}
bool sameGroup(IrInstr* a, IrInstr* b) { return groupFirst(a) == groupFirst(b); }
// a comes before b inside one group.
bool earlierInGroup(IrInstr* a, IrInstr* b) {
    if (!sameGroup(a, b) || a == b) return false;
    for (IrInstr* x = a->next; x; x = x->next) {
        if (x == b) return true;
        if (!raPaired(x->prev)) break;
    }
    return false;
}

uint32_t lastStep(const IrInstr* i) { return i->repeat > 15 ? 15 : i->repeat; }

bool storesDestination(uint32_t op) { return dfIsStore(op); }

// The physical component an operand names at step s, or all ones.
uint32_t physical(ScmDataStruct* ds, IrInstr* i, uint32_t type, uint32_t reg, bool asUse) {
    if (type == IR_REG_HW_GENERAL) return reg;
    if (type != IR_REG_GENERAL) return DF_NONE;
    const uint32_t w = dfGetWeb(ds, reg, i, asUse ? 1 : 0);
    if (w == DF_NONE) return DF_NONE;
    return dfWebAt(ds, w)->assigned;
}

struct Spill {
    ScmDataStruct* ds;
    RaGraph* g;
    uint32_t limit;
    BusySet busy;
    int32_t status = SCM_OK;

    bool fail(int32_t s) {
        if (status == SCM_OK) status = s;
        return false;
    }
};

// The components live webs hold before instruction i. Only the low 64 are
// cleared first: the rest accumulate over the definitions of one web.
void liveRegisters(Spill& sp, const IrInstr* i) {
    sp.busy.w[0] = sp.busy.w[1] = 0;
    if (!i->liveDefs) return;
    dfEachBitIn(i->liveDefs, 0, dfDefCount(sp.ds), [&](uint32_t d) {
        const uint32_t web = dfDef(sp.ds, d)->web;
        if (web == DF_NONE || web >= dfWebCount(sp.ds)) return true;
        const uint32_t c = dfWebAt(sp.ds, web)->assigned;
        if (c != RA_NO_COLOUR) sp.busy.set(c);
        return true;
    });
}

bool readsForwarded(const IrInstr* i) {
    for (const IrOperand& o : i->src)
        if (o.opType == IR_REG_FORWARD) return true;
    return false;
}

IrInstr* newInstr(Spill& sp, IrInstr* anchor, bool before) {
    IrInstr* at = anchor;
    if (scmFailed(irInsertInstrInBlock(&at, sp.ds, nullptr, before ? 1 : 0))) {
        sp.fail(SCM_E_OUTOFMEMORY);
        return nullptr;
    }
    at->dstFlags &= uint8_t(~0x18);
    at->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    at->partner = nullptr;
    for (IrOperand& o : at->src) {
        o.opType = IR_REG_VOID;
        o.reg = 0;
        o.mods = 0;
        o.elemFlags = 0;
    }
    at->funcIndex = anchor->funcIndex;
    at->blockIndex = anchor->blockIndex;
    return at;
}

IrInstr* privateWrite(Spill& sp, IrInstr* anchor, bool before, uint32_t staging, uint32_t slot) {
    IrInstr* w = newInstr(sp, anchor, before);
    if (!w) return nullptr;
    w->opcode = EU_PM_WR;
    w->dstType = IR_REG_VOID;
    w->dstReg = 0;
    w->src[0].opType = IR_REG_HW_GENERAL;
    w->src[0].reg = staging;
    w->src[1].opType = IR_REG_IMMEDIATE;
    w->src[1].reg = slot;
    return w;
}

IrInstr* privateRead(Spill& sp, IrInstr* anchor, bool before, uint32_t staging, uint32_t slot) {
    IrInstr* r = newInstr(sp, anchor, before);
    if (!r) return nullptr;
    r->opcode = EU_PM_RD;
    r->dstType = IR_REG_HW_GENERAL;
    r->dstReg = staging;
    r->src[1].opType = IR_REG_IMMEDIATE;
    r->src[1].reg = slot;
    return r;
}

// Whether the borrowed register is saved into the slot among the private
// memory moves just before the instruction already: the web of another
// component may have borrowed it for the same instruction and reloaded a
// value into it since, which a second save would keep in place of the
// register's own.
bool savedBefore(const IrInstr* at, uint32_t reg, uint32_t slot) {
    for (const IrInstr* x = at->prev; x && (x->opcode == EU_PM_WR || x->opcode == EU_PM_RD); x = x->prev)
        if (x->opcode == EU_PM_WR && x->src[0].opType == IR_REG_HW_GENERAL && x->src[0].reg == reg &&
            x->src[1].opType == IR_REG_IMMEDIATE && x->src[1].reg == slot)
            return true;
    return false;
}

// A store that repeats a definition's guard reads what the definition's
// guard reads.
bool addGuardRead(Spill& sp, const IrInstr* def, IrInstr* store) {
    const int32_t s = raAddGuardRead(sp.ds, def, store);
    return s == SCM_OK || sp.fail(s);
}

// Whether the instruction reading a spilled value uses its own result as a
// float (the private-memory move is marked when it does not).
bool usedAsFloat(ScmDataStruct* ds, const IrInstr* reader, uint32_t component) {
    return !realInstr(reader) || dfCheckDefUses(ds, reader, component) != 0;
}

// A staging register partly written under a guard must not carry another
// value's bits in the parts it leaves: zero it once at the program start.
void ensureStagingInit(Spill& sp, const IrInstr* at, uint32_t staging) {
    ScmDataStruct* ds = sp.ds;
    IrProgram* p = ds->program;
    if (staging < ds->inputSlots.count || !at->liveDefs) return;
    bool guardedWriter = false;
    dfEachBitIn(at->liveDefs, 0, dfDefCount(ds), [&](uint32_t d) {
        const DfDefinition* def = dfDef(ds, d);
        if (def->web == DF_NONE || dfWebAt(ds, def->web)->assigned != staging) return true;
        guardedWriter = realInstr(def->instr) && dfIsGuarded(def->instr);
        return !guardedWriter;
    });
    if (!guardedWriter) return;
    IrInstr* first = p->functions[0].firstIr;
    uint32_t k = 0;
    for (IrInstr* i = first; i && k < p->stagingInitCount; i = i->next, ++k)
        if (i->opcode == EU_MOV && i->dstType == IR_REG_HW_GENERAL && i->dstReg == staging) return;
    IrInstr* mov = newInstr(sp, first, true);
    if (!mov) return;
    mov->opcode = EU_MOV;
    mov->dstType = IR_REG_HW_GENERAL;
    mov->dstReg = staging;
    mov->src[0].opType = IR_REG_PREDEFINED;
    mov->src[0].reg = 0;
    ++p->stagingInitCount;
}

// The choice of a staging register for the spilled register at
// instruction i: S, and the save slot T of a borrowed register (all ones
// when nothing is borrowed). Where an operand of the group stages the
// spilled web already (another web of a vector operand put it in its quad,
// or the web's own definition or read in the group), S is the component of
// that operand's step that holds it. An operand naming the register in
// another web (a read of the earlier value beside the definition of a new
// one) holds another value.
struct Staging {
    uint32_t s = DF_NONE;
    uint32_t t = DF_NONE;
    // S is the register that holds the spilled component already (an
    // operand of the group staged it): the caller does not move it to the
    // component's place in a quad, it is there.
    bool held = false;
};

Staging chooseStaging(Spill& sp, IrInstr* i, uint32_t web, uint32_t spilled, bool member, uint32_t extent) {
    ScmDataStruct* ds = sp.ds;
    const uint32_t limit = sp.limit;
    BusySet group{};
    Staging out;
    uint32_t counter = 4 * ds->privateArraySize;
    uint32_t spilledSlot = DF_NONE;
    for (IrInstr* x = groupFirst(i); x; x = x->next) {
        for (uint32_t s = 0; s <= lastStep(x); ++s) {
            for (uint32_t k = 0; k < raSourceCount(x->opcode); ++k) {
                IrOperand& o = x->src[k];
                if (irOperandCount(o) - 1 < s || (s > 0 && (o.elemFlags & IR_NO_REPEAT))) continue;
                if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_HW_GENERAL) continue;
                const uint32_t reg = (o.elemFlags & IR_NO_REPEAT) ? o.reg : raStep(o.reg, s);
                const uint32_t slot = counter++;
                const uint32_t phys = o.opType == IR_REG_HW_GENERAL ? reg : physical(ds, x, IR_REG_GENERAL, reg, true);
                // The spilled value's own reads are what is being staged:
                // they hold no register of their own.
                const bool own = o.opType == IR_REG_GENERAL && (reg >> 2) == (spilled >> 2) &&
                                 dfGetWeb(ds, reg, x, 1) != DF_NONE &&
                                 dfWebAt(ds, dfGetWeb(ds, reg, x, 1))->assigned >= limit;
                if (phys < limit + 4 && !own) group.set(phys);
                if (o.opType == IR_REG_GENERAL && reg == spilled && spilledSlot == DF_NONE) spilledSlot = slot;
                if (o.opType == IR_REG_HW_GENERAL && o.savedType == IR_REG_GENERAL &&
                    raStep(o.savedReg, s) == spilled && out.s == DF_NONE && dfGetWeb(ds, spilled, x, 1) == web) {
                    out.s = reg;
                    out.t = reg < limit ? slot : DF_NONE;
                    out.held = true;
                }
            }
            const bool hasDst = (x->opcode & 4) || storesDestination(x->opcode);
            if (!hasDst || (s > 0 && (x->opcode == EU_FMAC || x->opcode == EU_FMADC || x->opcode == EU_IMAC ||
                                      x->opcode == EU_IMAC24)))
                continue;
            if (x->dstType != IR_REG_GENERAL && x->dstType != IR_REG_HW_GENERAL) continue;
            if (!storesDestination(x->opcode) && s > irWriteMaskCode(x)) continue;
            const uint32_t reg = storesDestination(x->opcode) ? raStep(x->dstReg, s) : dfDestComponent(x->dstReg, s);
            const uint32_t slot = counter++;
            const uint32_t phys = x->dstType == IR_REG_HW_GENERAL
                                      ? reg
                                      : physical(ds, x, IR_REG_GENERAL, reg, storesDestination(x->opcode));
            if (phys < limit + 4 && (phys >> 2) != (spilled >> 2)) group.set(phys);
            if (x->dstType == IR_REG_GENERAL && reg == spilled && spilledSlot == DF_NONE) spilledSlot = slot;
            if (x->dstType == IR_REG_HW_GENERAL && x->dstSavedType == IR_REG_GENERAL &&
                dfDestComponent(x->dstSavedReg, s) == spilled && out.s == DF_NONE &&
                dfGetWeb(ds, spilled, x, storesDestination(x->opcode) ? 1 : 0) == web) {
                out.s = reg;
                out.t = reg < limit ? slot : DF_NONE;
                out.held = true;
            }
        }
        if (!raPaired(x)) break;
    }
    if (out.s != DF_NONE) return out;
    // Save slots past the 32 reserved ones would land on spilled values.
    if (spilledSlot != DF_NONE && spilledSlot >= 4 * ds->privateArraySize + kSaveSlots) spilledSlot = DF_NONE;
    const uint32_t saveSlot = spilledSlot != DF_NONE ? spilledSlot : 4 * ds->privateArraySize;
    if (member && extent) {
        bool quadFree = true;
        for (uint32_t c = limit; c < limit + 4; ++c) quadFree = quadFree && !group.has(c);
        if (quadFree) return Staging{limit, DF_NONE};
        for (uint32_t q = 0; q + 4 <= limit; q += 4) {
            bool free = true;
            for (uint32_t c = q; c < q + 4; ++c) free = free && !group.has(c);
            if (!free) continue;
            // Prefer a free quad the live values leave wholly unused.
            for (uint32_t r = q; r + 4 <= limit; r += 4) {
                bool take = true;
                for (uint32_t c = r; c < r + 4; ++c) take = take && !group.has(c) && sp.busy.has(c);
                if (take) return Staging{r, saveSlot};
            }
            return Staging{q, saveSlot};
        }
        return Staging{};
    }
    for (uint32_t c = limit; c < limit + 4; ++c)
        if (!group.has(c)) return Staging{c, DF_NONE};
    for (uint32_t c = 0; c < kBorrowable && c < limit; ++c)
        if (!group.has(c)) return Staging{c, saveSlot};
    return Staging{};
}

// How many components past the spilled register the instruction's operands
// cover.
uint32_t useExtent(const IrInstr* i, uint32_t spilled, bool member) {
    uint32_t best = 0;
    auto count = [&](uint32_t reg, uint32_t ext) {
        if (member && spilled >= reg && spilled <= reg + ext) {
            if (ext > best) best = ext;
            return false;
        }
        return reg == spilled;
    };
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k) {
        const IrOperand& o = i->src[k];
        const uint32_t reg = o.opType == IR_REG_GENERAL ? o.reg : o.opType == IR_REG_HW_GENERAL ? o.savedReg : DF_NONE;
        if (reg == DF_NONE) continue;
        if (count(reg, irOperandCount(o) - 1)) break;
    }
    if (i->opcode == EU_GM_ST || i->opcode == EU_SM_WR || (i->opcode & 0xFF7FFFFFu) == EU_STU) {
        const uint32_t reg = i->dstType == IR_REG_GENERAL      ? i->dstReg
                             : i->dstType == IR_REG_HW_GENERAL ? i->dstSavedReg
                                                               : DF_NONE;
        if (reg != DF_NONE) count(reg, irWriteMaskCode(i));
    }
    return best;
}

bool readsSpilled(const IrOperand& o, uint32_t spilled, bool member) {
    if (o.opType != IR_REG_GENERAL && o.opType != IR_REG_RELATIVE && o.opType != IR_REG_CONST_RELATIVE) return false;
    return member ? (o.reg >> 2) == (spilled >> 2) : o.reg == spilled;
}

uint32_t physicalKind(uint32_t type) {
    return type == IR_REG_RELATIVE         ? RA_KIND_HW_RELATIVE
           : type == IR_REG_CONST_RELATIVE ? IR_REG_CONST_HW_INDEXED
                                           : IR_REG_HW_GENERAL;
}

// Whether the reader x, or a member of its issue group after it, writes the
// staging register the reader's value is reloaded into: the value spilled is
// defined there again, and the definition's store and the borrowed
// register's restore follow the group. A restore of the reader's own would
// be inserted after the group too, ahead of that store, and the store would
// write the borrowed register's old value in place of the new one.
bool groupWritesStaging(IrInstr* x, uint32_t spilled, bool member, uint32_t position, uint32_t staging) {
    if (x->dstType == IR_REG_HW_GENERAL && x->dstReg + position == staging && !storesDestination(x->opcode))
        return true;
    for (IrInstr* y = x; raPaired(y) && y->next; y = y->next) {
        const IrInstr* z = y->next;
        if (z->dstType == IR_REG_HW_GENERAL && z->dstSavedType == IR_REG_GENERAL && !storesDestination(z->opcode) &&
            (member ? (z->dstSavedReg >> 2) == (spilled >> 2) : z->dstSavedReg == spilled) &&
            (member ? (z->dstReg & ~3u) + position : z->dstReg) == staging)
            return true;
    }
    return false;
}

bool definedLaterInGroup(ScmDataStruct* ds, const DfDefinition& d, IrInstr* i) {
    for (uint32_t u = d.firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
        IrInstr* x = dfUseAt(ds, u)->instr;
        if (realInstr(x) && earlierInGroup(i, x)) return true;
    }
    return false;
}

void spillWeb(Spill& sp, uint32_t node) {
    ScmDataStruct* ds = sp.ds;
    RaNode& n = sp.g->nodes[node];
    const uint32_t web = n.web;
    const uint32_t spilled = n.reg;
    const bool member = (n.defFlags & DF_KIND_GROUPED) && !(n.defFlags & DF_KIND_ARRAY);
    const uint32_t position = member ? raGroupPosition(n) : 0;
    const uint32_t slot = ds->spillCounter;
    DfWeb* w = dfWebAt(ds, web);
    // The stores of the value, linked to its first reload once there is one:
    // what reads a stored index sum is found through it.
    IrInstr* stores[64];
    uint32_t storeCount = 0;
    // Definitions.
    for (uint32_t di = w->firstDef; di != DF_NONE && sp.status == SCM_OK; di = dfDef(ds, di)->nextInWeb) {
        const DfDefinition& d = *dfDef(ds, di);
        IrInstr* i = realInstr(d.instr) ? d.instr : ds->program->functions[0].firstIr;
        if (!i) continue;
        const bool entry = !realInstr(d.instr);
        // A definition nothing reads still writes a register: one the
        // colouring gave none of its own writes the staging register, which
        // is restored after it when borrowed.
        if (d.firstUse == DF_NONE && entry) continue;
        liveRegisters(sp, i);
        Staging st = chooseStaging(sp, i, web, spilled, member, lastStep(i));
        if (st.s == DF_NONE) {
            sp.fail(SCM_E_INVALIDARG);
            return;
        }
        // A single component no reader of its own group takes from the
        // staging register is stored from wherever it was staged; otherwise
        // the staging quad holds the group in its places.
        const bool quad = !(member && !i->repeat && !definedLaterInGroup(ds, d, i));
        if (quad && !st.held) st.s += position;
        if (st.t != DF_NONE && !savedBefore(i, st.s, st.t)) {
            if (!privateWrite(sp, i, true, st.s, st.t)) return;
            ensureStagingInit(sp, i, st.s);
        }
        IrInstr* after = i;
        if (d.firstUse == DF_NONE) {
            if (st.t != DF_NONE && !privateRead(sp, i, false, st.s, st.t)) return;
        } else {
            const bool onlyUseInGroup = dfUseAt(ds, d.firstUse)->nextUse == DF_NONE && definedLaterInGroup(ds, d, i);
            if (!onlyUseInGroup) {
                // The store follows the issue group and is guarded like the
                // definition: a partner that writes a predicate (the guard
                // itself, or one the predicate colouring gave the guard's
                // register, the guard being dead there before the store
                // existed) would change the store's guard. A partner that
                // reads the definition's forwarded result stays paired
                // unless it writes the guard itself.
                if (!entry && dfIsGuarded(i) && i->partner && i->partner->dstType == IR_REG_PREDICATE &&
                    (i->partner->dstReg == i->pred[IR_RESOLVED_PRED].reg || !readsForwarded(i->partner))) {
                    i->partner = nullptr;
                    i->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
                }
                IrInstr* store = privateWrite(sp, i, false, st.s, slot);
                if (!store) return;
                if (storeCount < 64) stores[storeCount++] = store;
                if (!entry) {
                    for (uint32_t k = 0; k < 4; ++k) store->pred[k] = i->pred[k];
                    if (dfIsGuarded(i) && !addGuardRead(sp, i, store)) return;
                }
                uint32_t last = d.firstUse;
                while (dfUseAt(ds, last)->nextUse != DF_NONE) last = dfUseAt(ds, last)->nextUse;
                if (!usedAsFloat(ds, dfUseAt(ds, last)->instr, dfUseAt(ds, last)->component))
                    store->constFlags |= kForceIssue;
                after = store;
                w->assigned = st.s;
            }
            if (st.t != DF_NONE && !privateRead(sp, after, false, st.s, st.t)) return;
        }
        if (!entry && i->dstType == IR_REG_GENERAL && (i->dstReg >> 2) == (spilled >> 2)) {
            i->dstSavedType = IR_REG_GENERAL;
            i->dstSavedReg = i->dstReg;
            i->dstType = IR_REG_HW_GENERAL;
            i->dstReg = member && quad ? (st.s & ~3u) | (i->dstReg & 3u) : st.s;
        }
    }
    // Uses.
    IrInstr* reloadedGroups[64];
    uint32_t reloaded = 0;
    for (uint32_t u = w->firstUse; u != DF_NONE && sp.status == SCM_OK; u = dfUseAt(ds, u)->nextWebUse) {
        IrInstr* x = dfUseAt(ds, u)->instr;
        if (!realInstr(x) || x->opcode == EU_VOID) continue;
        IrInstr* first = groupFirst(x);
        bool shares = false;
        for (uint32_t k = 0; k < reloaded && !shares; ++k) shares = reloadedGroups[k] == first;
        // The value is still in the staging register when its definition
        // sits earlier in the same group.
        bool keep = false;
        for (uint32_t di = w->firstDef; di != DF_NONE; di = dfDef(ds, di)->nextInWeb) {
            const DfDefinition& d = *dfDef(ds, di);
            if (realInstr(d.instr) && earlierInGroup(d.instr, x))
                for (uint32_t v = d.firstUse; v != DF_NONE; v = dfUseAt(ds, v)->nextUse)
                    if (dfUseAt(ds, v)->instr == x) keep = true;
        }
        uint32_t extent = useExtent(x, spilled, member);
        if (member)
            for (IrInstr* y = first; y && y != x; y = y->next) {
                const uint32_t e = useExtent(y, spilled, member);
                if (e > extent) extent = e;
            }
        Staging st = chooseStaging(sp, x, web, spilled, member, extent);
        if (st.s == DF_NONE) {
            sp.fail(SCM_E_INVALIDARG);
            return;
        }
        // A read of the group's components takes the staging quad, each in
        // its place; a read of this component alone takes the one staging
        // register it is reloaded into (the group's other components, read
        // alone elsewhere in the instruction, are reloaded where their own
        // webs are spilled).
        const bool quad = extent || (shares && st.t != DF_NONE && member);
        if (quad && !st.held) st.s += position;
        const uint32_t base = st.s & ~3u;
        for (uint32_t k = 0; k < raSourceCount(x->opcode); ++k) {
            IrOperand& o = x->src[k];
            if (!readsSpilled(o, spilled, member && quad)) continue;
            o.savedType = o.opType;
            o.savedReg = o.reg;
            o.opType = physicalKind(o.opType);
            o.reg = member && quad ? base | (o.reg & 3u) : st.s;
        }
        if (x->dstType == IR_REG_RELATIVE && (member ? (x->dstReg >> 2) == (spilled >> 2) : x->dstReg == spilled)) {
            x->dstSavedType = int32_t(x->dstType);
            x->dstSavedReg = x->dstReg;
            x->dstType = RA_KIND_HW_RELATIVE;
            x->dstReg = st.s;
        }
        if (storesDestination(x->opcode) && x->dstType == IR_REG_GENERAL && x->dstReg == (spilled & ~3u)) {
            x->dstSavedType = IR_REG_GENERAL;
            x->dstSavedReg = x->dstReg;
            x->dstType = IR_REG_HW_GENERAL;
            x->dstReg = member ? (base | ((st.s - position) & 3u)) : st.s;
        }
        if (keep || shares) continue;
        if (reloaded < 64) reloadedGroups[reloaded++] = first;
        const bool writesStaging = groupWritesStaging(x, spilled, member, position, st.s);
        if (st.t != DF_NONE && !savedBefore(x, st.s, st.t) && (storesDestination(x->opcode) || !writesStaging))
            if (!privateWrite(sp, x, true, st.s, st.t)) return;
        IrInstr* reload = privateRead(sp, x, true, st.s, slot);
        if (!reload) return;
        for (uint32_t k = 0; k < storeCount; ++k)
            if (!stores[k]->spillLink) stores[k]->spillLink = reload;
        if (!usedAsFloat(ds, x, dfUseAt(ds, u)->component)) reload->constFlags |= kForceIssue;
        if (st.t != DF_NONE && (storesDestination(x->opcode) || !writesStaging)) {
            IrInstr* next = groupLast(x)->next;
            if (!(next && next->flowKind == IR_FLOW_PROGRAM_END) && !privateRead(sp, x, false, st.s, st.t)) return;
        }
    }
    ++ds->spillCounter;
}

}  // namespace

void raMarkOverLimit(RaGraph* g, uint32_t limit) {
    for (uint32_t x = 0; x < g->nodeCount; ++x) {
        RaNode& n = g->nodes[x];
        if ((n.state & RA_NODE_SPILLED) || (n.colour != RA_NO_COLOUR && n.colour < limit)) continue;
        n.state |= RA_NODE_SPILLED;
        if (!(n.defFlags & DF_KIND_GROUPED) || (n.defFlags & DF_KIND_ARRAY)) continue;
        uint32_t members[RA_GROUP_SLOTS];
        raCollectGroupMembers(g, n.group, members);
        for (uint32_t p = 0; p < 4; ++p)
            if (members[p] != DF_NONE) g->nodes[members[p]].state |= RA_NODE_SPILLED;
    }
}

int32_t raSpillGeneral(ScmDataStruct* ds, RaGraph* g, uint32_t limit) {
    raMarkOverLimit(g, limit);
    for (uint32_t x = 0; x < g->nodeCount; ++x)
        if (g->nodes[x].state & RA_NODE_SPILLED) dfWebAt(ds, g->nodes[x].web)->assigned = RA_NO_COLOUR;
    ds->spillCounter += kSaveSlots;
    Spill sp{ds, g, limit, {}, SCM_OK};
    for (uint32_t pass = 0; pass < 2 && sp.status == SCM_OK; ++pass)
        for (uint32_t x = 0; x < g->nodeCount && sp.status == SCM_OK; ++x) {
            const RaNode& n = g->nodes[x];
            if (!(n.state & RA_NODE_SPILLED)) continue;
            const bool member = (n.defFlags & DF_KIND_GROUPED) != 0;
            if (member == (pass == 0)) spillWeb(sp, x);
        }
    return sp.status;
}
