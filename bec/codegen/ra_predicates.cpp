// Predicate register allocation: optimistic colouring of the predicate webs
// into the hardware predicates, and for what does not fit a general register
// that every definition writes and every use reloads into a fresh predicate
// just before it; then the whole analysis runs again.
#include <algorithm>
#include <cstring>

#include "bec/codegen/codegen_services.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kEntryColour = 7;
constexpr uint32_t kCcColourBase = 12;
constexpr uint32_t kSpillRegFirst = 49632;  // component x of temporary 12408
constexpr uint32_t kReloadFirst = 0x4000;   // above every number the front end and lowering hand out
constexpr uint8_t kProgSetsCc = 0x08;
constexpr uint32_t kSlotPredicate = 5;

bool isCc(uint32_t reg) { return reg >= DF_CC_FIRST && reg <= DF_CC_FIRST + 16; }
uint32_t hardwarePredicate(uint32_t colour) { return colour + 1 >= kEntryColour ? colour + 2 : colour + 1; }

bool realInstr(const IrInstr* i) { return i && i != DF_NO_INSTR && i != DF_END_OF_PROGRAM; }

}  // namespace

bool raPickLowestColour(ScmDataStruct*, RaGraph* g, uint32_t node, uint32_t k) {
    uint64_t taken = 0;
    const uint32_t* row = raRow(g, node);
    for (uint32_t w = 0; w < g->rowWords; ++w)
        for (uint32_t bits = row[w]; bits; bits &= bits - 1) {
            const uint32_t m = w * 32 + uint32_t(__builtin_ctz(bits));
            const uint32_t c = g->nodes[m].colour;
            if (c < 64) taken |= uint64_t(1) << c;
        }
    for (uint32_t c = 0; c < k && c < 64; ++c)
        if (!(taken & (uint64_t(1) << c))) {
            g->nodes[node].colour = c;
            raMarkColoured(g, node);
            return true;
        }
    return false;
}

int32_t raColourPredicates(ScmDataStruct* ds, RaGraph* g, uint32_t k) {
    const uint32_t n = g->nodeCount;
    const uint64_t matrixBytes = uint64_t(g->dimension) * g->rowWords * 4 + 4;
    void* stackMem = nullptr;
    void* work = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(n) * 4 + 4, &stackMem)) ||
        scmFailed(irAlloc(ds->context, matrixBytes, &work))) {
        irFree(ds->context, stackMem);
        irFree(ds->context, work);
        return SCM_E_OUTOFMEMORY;
    }
    auto* stack = static_cast<uint32_t*>(stackMem);
    uint32_t top = 0;
    uint32_t* full = g->matrix;
    std::memcpy(work, full, matrixBytes);
    g->matrix = static_cast<uint32_t*>(work);
    uint32_t remaining = n;
    while (remaining) {
        for (bool progress = true; progress;) {
            progress = false;
            for (uint32_t x = 0; x < n; ++x) {
                RaNode& node = g->nodes[x];
                if ((node.state & RA_NODE_REMOVED) || node.degree >= k || (node.defFlags & 3)) continue;
                if (node.colour == RA_NO_COLOUR) stack[top++] = x;
                raRemoveNode(g, x);
                --remaining;
                progress = true;
            }
        }
        if (!remaining) break;
        uint32_t best = DF_NONE, bestKey = 0;
        for (uint32_t x = 0; x < n; ++x) {
            const RaNode& node = g->nodes[x];
            if (node.state & RA_NODE_REMOVED) continue;
            if ((node.defFlags & 3) && best != DF_NONE) continue;
            const uint32_t key =
                node.degree && node.reg < ds->firstReloadPredicate ? node.cost / node.degree : 0xFFFFFFFFu;
            if (best == DF_NONE || key <= bestKey) {
                best = x;
                bestKey = key;
            }
        }
        if (g->nodes[best].colour == RA_NO_COLOUR) stack[top++] = best;
        raRemoveNode(g, best);
        --remaining;
    }
    g->matrix = full;
    irFree(ds->context, work);
    g->spillCount = 0;
    while (top) {
        const uint32_t x = stack[--top];
        if (!raPickLowestColour(ds, g, x, k)) {
            g->nodes[x].state |= RA_NODE_SPILLED;
            ++g->spillCount;
        }
    }
    irFree(ds->context, stackMem);
    return g->spillCount ? RA_E_UNCOLOURED : SCM_OK;
}

int32_t raInsertPredicateReload(ScmDataStruct* ds, IrInstr* use, bool direct, uint32_t fresh, uint32_t spill,
                                bool noGroup) {
    if (direct) {
        IrOperand& o = use->src[0];
        o.opType = IR_REG_GENERAL;
        o.reg = spill;
        if (use->opcode == EU_MOV && o.mods) {
            // A negated read of the flag: all ones NOR 0 is the negation.
            o.mods = 0;
            use->opcode = EU_NOR;
            use->src[1] = IrOperand{};
            use->src[1].opType = IR_REG_PREDEFINED;
            use->src[1].reg = 0;
            use->src[1].indexReg = IR_NO_INDEX;
        }
        return SCM_OK;
    }
    IrInstr* at = use;
    if (!noGroup) raFirstOfGroup(&at);
    if (scmFailed(irInsertInstrInBlock(&at, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
    IrInstr* mov = at;
    mov->opcode = EU_MOV;
    mov->dstType = IR_REG_PREDICATE;
    mov->dstReg = fresh;
    mov->dstFlags &= uint8_t(~0x18);
    for (IrOperand& o : mov->src) {
        o.opType = IR_REG_VOID;
        o.reg = 0;
        o.mods = 0;
    }
    mov->src[0].opType = IR_REG_GENERAL;
    mov->src[0].reg = spill;
    mov->funcIndex = use->funcIndex;
    mov->blockIndex = use->blockIndex;
    return SCM_OK;
}

bool raUseReadsSpillDirectly(const IrInstr* use) {
    return (use->opcode == EU_MOV || use->opcode == EU_FMOV) && !dfIsGuarded(use);
}

namespace {

bool isCompare(uint32_t op) {
    switch (op) {
    case EU_FCLAMP:
    case EU_FMAX:
    case EU_FMIN:
    case EU_FCMP:
    case EU_DCLAMP:
    case EU_DMAX:
    case EU_DMIN:
    case EU_DCMP:
    case EU_ICLAMP:
    case EU_IMAX:
    case EU_IMIN:
    case EU_ICMP:
    case EU_ICLAMPI:
    case EU_IMAXI:
    case EU_IMINI:
    case EU_ICMPI: return true;
    default: return false;
    }
}
bool isLogic(uint32_t op) {
    switch (op) {
    case EU_NOR:
    case EU_AND:
    case EU_OR:
    case EU_XOR:
    case EU_NORI:
    case EU_ANDI:
    case EU_ORI:
    case EU_XORI:
    case EU_SEL: return true;
    default: return false;
    }
}
bool isUnitPartner(uint32_t op) {
    const uint32_t major = op >> 24;
    return op == EU_SM_RD || op == EU_SM_WR || op == EU_SM_REDU || major == 0xE0 || major == 0xE1 || raIsEmit(op) ||
           (major >= 0xF0 && major <= 0xF6);
}

}  // namespace

int32_t raUnpairSpilledDef(ScmDataStruct* ds, IrInstr* d) {
    IrInstr* p = d->prev;
    if (p && (p->groupFlags & (IR_GROUP_PAIRED | IR_GROUP_CONT)) == (IR_GROUP_PAIRED | IR_GROUP_CONT)) {
        const uint32_t t = p->dstType;
        if (t == IR_REG_GENERAL || t == IR_REG_GENERAL_INDEXED || t == IR_REG_HW_GENERAL || t == IR_REG_RELATIVE ||
            t == 35)
            p->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
    }
    IrInstr* q = d->partner;
    if (!raPaired(d) || !isCompare(d->opcode) || !q) return SCM_OK;
    if ((d->groupFlags & IR_GROUP_CONT) && isLogic(q->opcode) && d->dstType != IR_REG_PREDICATE &&
        d->dstType != IR_REG_FORWARD) {
        d->groupFlags &= uint8_t(~(IR_GROUP_PAIRED | IR_GROUP_CONT));
        for (uint32_t k = 0; k < raSourceCount(q->opcode); ++k) {
            IrOperand& o = q->src[k];
            if (o.opType != IR_REG_FORWARD) continue;
            if (q->opcode == EU_SEL) {
                const uint32_t fresh = ds->program->nextPredicateReg++;
                if (scmFailed(raInsertPredicateReload(ds, q, false, fresh, d->dstReg, true))) return SCM_E_OUTOFMEMORY;
                o.opType = IR_REG_PREDICATE;
                o.reg = fresh;
            } else {
                o.opType = d->dstType;
                o.reg = d->dstReg;
            }
        }
        return SCM_OK;
    }
    if (isUnitPartner(q->opcode) && q->src[0].opType != IR_REG_FORWARD && d->dstType != IR_REG_PREDICATE)
        d->groupFlags &= uint8_t(~IR_GROUP_PAIRED);
    return SCM_OK;
}

namespace {

// The nearest earlier instruction of the block that defines or reads a
// predicate, or null.
const IrInstr* previousPredicateTouch(ScmDataStruct* ds, const IrInstr* u) {
    const IrBlock* blk = nullptr;
    if (u->funcIndex < ds->program->funcCount) {
        const IrFunction& f = ds->program->functions[u->funcIndex];
        if (u->blockIndex < f.blockCapacity) blk = &f.blocks[u->blockIndex];
    }
    if (!blk || u == blk->firstIr) return nullptr;
    for (const IrInstr* x = u->prev; x; x = x == blk->firstIr ? nullptr : x->prev) {
        if (x->dstType == IR_REG_PREDICATE && dfFindDef(ds, x->dstReg, x) != DF_NONE) return x;
        for (uint32_t k = 0; k < raSourceCount(x->opcode); ++k)
            if (x->src[k].opType == IR_REG_PREDICATE && dfLookupReg(ds, x->src[k].reg, x, 1) != DF_NONE) return x;
        if (dfIsGuarded(x) && dfLookupReg(ds, x->pred[IR_RESOLVED_PRED].reg, x, 1) != DF_NONE) return x;
        if (x == blk->firstIr) break;
    }
    return nullptr;
}

void renameIn(IrInstr* i, uint32_t from, uint32_t to, bool defines) {
    for (uint32_t k = 0; k < raSourceCount(i->opcode); ++k)
        if (i->src[k].opType == IR_REG_PREDICATE && i->src[k].reg == from) i->src[k].reg = to;
    for (IrPredSlot& p : i->pred)
        if (p.enabled && p.reg == from) p.reg = to;
    if (defines && i->dstType == IR_REG_PREDICATE && i->dstReg == from) i->dstReg = to;
}

struct UseEntry {
    IrInstr* instr;
    uint32_t slot;
    uint32_t pending;  // the entry whose rename covers this one
};

// Spills one web; *changed is set when the IR changed.
int32_t spillWeb(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t spillReg, bool* changed) {
    IrProgram* p = ds->program;
    const uint32_t web = g->nodes[node].web;
    const uint32_t reg = g->nodes[node].reg;
    uint32_t count = 0;
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
        if (realInstr(dfUseAt(ds, u)->instr)) ++count;
    if (!count) return SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(count) * sizeof(UseEntry), &mem))) return SCM_E_OUTOFMEMORY;
    auto* list = static_cast<UseEntry*>(mem);
    uint32_t n = 0;
    for (uint32_t u = dfWebAt(ds, web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        const DfUse* use = dfUseAt(ds, u);
        if (realInstr(use->instr)) {
            list[n] = UseEntry{use->instr, use->slot, n};
            ++n;
        }
    }
    // Instructions that define the web keep their predicate destination name
    // only through the rename of their own reads.
    auto definesWeb = [&](const IrInstr* i) {
        for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb)
            if (dfDef(ds, d)->instr == i) return true;
        return false;
    };
    int32_t s = SCM_OK;
    for (uint32_t k = 0; k < n && s == SCM_OK; ++k) {
        UseEntry& e = list[k];
        const IrInstr* before = previousPredicateTouch(ds, e.instr);
        bool folded = false;
        if (before)
            for (uint32_t j = k + 1; j < n; ++j)
                if (list[j].instr == before && list[j].pending == j) {
                    for (uint32_t x = 0; x <= k; ++x)
                        if (list[x].pending == k) list[x].pending = j;
                    folded = true;
                    break;
                }
        if (folded) continue;
        if (!(e.slot == kSlotPredicate && !dfIsGuarded(e.instr))) {
            // A direct read names the flag in its first source only; the
            // uses that share this entry's reload all read it directly or
            // none does (a use left out would read a reload never made).
            bool direct = true;
            for (uint32_t x = 0; x <= k; ++x) {
                if (list[x].pending != k) continue;
                const IrInstr* i = list[x].instr;
                if (!raUseReadsSpillDirectly(i) || !(i->src[0].opType == IR_REG_PREDICATE && i->src[0].reg == reg))
                    direct = false;
            }
            if (direct) {
                for (uint32_t x = 0; x <= k && s == SCM_OK; ++x)
                    if (list[x].pending == k)
                        s = raInsertPredicateReload(ds, list[x].instr, true, p->nextPredicateReg, spillReg, false);
            } else {
                s = raInsertPredicateReload(ds, e.instr, false, p->nextPredicateReg, spillReg, false);
            }
        }
        for (uint32_t x = 0; x <= k; ++x)
            if (list[x].pending == k) renameIn(list[x].instr, reg, p->nextPredicateReg, definesWeb(list[x].instr));
        ++p->nextPredicateReg;
        *changed = true;
    }
    irFree(ds->context, list);
    return s;
}

}  // namespace

int32_t raSpillPredicates(ScmDataStruct* ds, RaGraph* g, uint32_t* changedWebs) {
    *changedWebs = 0;
    // The spill register of each spilled node, all ones for a web without
    // uses, whose definitions only lose their result.
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(g->nodeCount) * 4 + 4, &mem))) return SCM_E_OUTOFMEMORY;
    auto* regs = static_cast<uint32_t*>(mem);
    int32_t s = SCM_OK;
    for (uint32_t x = 0; x < g->nodeCount && s == SCM_OK; ++x) {
        regs[x] = DF_NONE;
        if (!(g->nodes[x].state & RA_NODE_SPILLED)) continue;
        bool hasUses = false;
        for (uint32_t u = dfWebAt(ds, g->nodes[x].web)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
            if (realInstr(dfUseAt(ds, u)->instr)) hasUses = true;
        if (!hasUses) continue;
        regs[x] = kSpillRegFirst + ds->spillCounter++;
        bool changed = false;
        s = spillWeb(ds, g, x, regs[x], &changed);
    }
    for (uint32_t x = 0; x < g->nodeCount && s == SCM_OK; ++x) {
        if (!(g->nodes[x].state & RA_NODE_SPILLED)) continue;
        for (uint32_t d = dfWebAt(ds, g->nodes[x].web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
            IrInstr* i = dfDef(ds, d)->instr;
            if (!realInstr(i) || i->dstType != IR_REG_PREDICATE) continue;
            ++*changedWebs;
            if (regs[x] == DF_NONE) {
                // Nobody reads it: the result is discarded.
                i->dstType = IR_REG_VOID;
                i->dstReg = 0;
                continue;
            }
            i->dstType = IR_REG_GENERAL;
            i->dstReg = regs[x];
            s = raUnpairSpilledDef(ds, i);
            if (scmFailed(s)) break;
        }
    }
    irFree(ds->context, regs);
    return s;
}

int32_t raAllocatePredicates(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return SCM_OK;
    // Reloads take numbers above every other: the renamed predicates' and
    // those past the virtual ones (irNewPredicateReg).
    if (p->nextPredicateReg == 0) p->nextPredicateReg = std::max({p->predRenameBound, kReloadFirst, p->predOverflow});
    ds->firstReloadPredicate = p->nextPredicateReg;
    dfSelectRegClass(ds, DF_CLASS_PREDICATE);
    ds->spillCounter = 0;
    dfFreeChains(ds);
    dfFreeLiveSets(ds);
    RaGraph g{};
    int32_t s = SCM_OK;
    uint32_t round = 0, bound = 0;
    for (;;) {
        dfResetChains(ds);
        if (scmFailed(s = dfBuildChains(ds))) break;
        if (dfDefCount(ds) == 0) break;
        const DfClassTables* t = p->current;
        // Every round spills at least one web for good, so there are never
        // more rounds than the first round had webs.
        if (round == 0) bound = dfWebCount(ds) + 1;
        if (++round > bound) {
            s = SCM_E_INVALIDARG;
            break;
        }
        g = RaGraph{};
        g.nodeCount = dfWebCount(ds);
        g.groupWebs = t->groupedWebs;
        g.interfaceWebs = t->inputWebs;
        g.arrayWebs = t->arrayWebs;
        if (scmFailed(s = raGraphAlloc(ds, &g))) break;
        for (uint32_t w = 0; w < g.nodeCount; ++w) {
            DfWeb* web = dfWebAt(ds, w);
            web->node = w;
            RaNode& n = g.nodes[w];
            const DfDefinition* d = web->firstDef != DF_NONE ? dfDef(ds, web->firstDef) : nullptr;
            n.web = w;
            n.reg = d ? d->reg : 0;
            n.defFlags = d ? d->kind : 0;
            n.group = d ? d->group : 0;
            n.colour = isCc(n.reg) ? ((n.reg - DF_CC_FIRST) >> 2) + kCcColourBase : RA_NO_COLOUR;
        }
        if (scmFailed(s = dfComputeLiveSets(ds))) break;
        if (scmFailed(s = raBuildInterference(ds, &g))) break;
        raComputeSpillCosts(ds, &g);
        const uint32_t k = (p->structFlags & kProgSetsCc) ? 10 : 14;
        s = raColourPredicates(ds, &g, k);
        if (s == SCM_OK) {
            for (uint32_t x = 0; x < g.nodeCount; ++x) {
                const RaNode& n = g.nodes[x];
                DfWeb* web = dfWebAt(ds, n.web);
                if (n.reg == IR_ENTRY_PREDICATE) {
                    web->assigned = kEntryColour;
                } else if (isCc(n.reg)) {
                    web->assigned = n.colour;
                } else {
                    web->assigned = hardwarePredicate(n.colour);
                    if (web->assigned > ds->highestPredicate) ds->highestPredicate = web->assigned;
                }
            }
            break;
        }
        if (s != RA_E_UNCOLOURED) break;
        uint32_t changed = 0;
        if (scmFailed(s = raSpillPredicates(ds, &g, &changed))) break;
        if (!changed) {
            // Nothing was rewritten: the next round would colour the same graph.
            s = SCM_E_INVALIDARG;
            break;
        }
        dfFreeLiveSets(ds);
        raGraphFree(ds, &g);
        dfFreeChains(ds);
    }
    dfFreeLiveSets(ds);
    raGraphFree(ds, &g);
    ds->spillCounter = 0;
    return s;
}
