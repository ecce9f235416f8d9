// Pairing before and during list scheduling: the sweeps that hand a
// producer's result to its consumer through SFWDD or IFWD, the search for
// that consumer in the def-use chains and the graph's true edges, the
// pairing of nodes that become ready together, and the merge of a committed
// pair's nodes into one node of the graph.
#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_opcode_groups.h"
#include "bec/sched/sched_passes.h"

using namespace schedop;

namespace {

constexpr uint32_t kOptionSfwdd = 5;
constexpr uint32_t kOptionIfwd = 12;
constexpr uint32_t kSpareStep = 32;

bool option(const ScmDataStruct* ds, uint32_t bit) { return (ds->optionFlags >> bit) & 1; }
SchedNode& nodeAt(SchedState* s, uint32_t n) { return s->nodes.items[n]; }
// A node takes part in pairing until it is merged into another: the graph
// build's open mark only covers the group being built, so a merged node is
// told by its empty instruction list.
bool isOpen(const SchedState* s, uint32_t n) { return n < s->nodes.count && s->nodes.items[n].instrCount != 0; }
bool isPaired(const IrInstr* i) { return (i->groupFlags & IR_GROUP_PAIRED) != 0; }
bool inReach2(const SchedState* s, uint32_t from, uint32_t to) {
    const uint32_t* r = s->nodes.items[from].reach2;
    return r && ((r[to >> 5] >> (to & 31)) & 1);
}
bool condCode(uint32_t reg) { return reg >= DF_CC_FIRST && reg <= DF_CC_FIRST + 16; }
bool special(uint8_t cls) { return cls >= 9 && cls <= 14; }

uint32_t classOfKind(uint32_t kind) {
    if (kind == IR_REG_PREDICATE) return DF_CLASS_PREDICATE;
    if (kind == IR_REG_LINK) return DF_CLASS_LINK;
    return DF_CLASS_GENERAL;
}
// The components of a forwarded value: one for accumulating producers and
// the condition codes, else one per repeat step.
uint32_t forwardedComponents(const IrInstr* producer, uint32_t reg) {
    if (acc(producer->opcode) || condCode(reg)) return 1;
    return (producer->repeat < 16 ? producer->repeat : 15) + 1;
}
bool webShared(const ScmDataStruct* ds, uint32_t web) {
    if (web == DF_NONE || web >= dfWebCount(ds)) return false;
    const uint32_t first = dfWebAt(ds, web)->firstDef;
    return first != DF_NONE && dfDef(ds, first)->nextInWeb != DF_NONE;
}
// The consumer reads some definition of the web other than `def`.
bool readsOtherDef(const ScmDataStruct* ds, uint32_t web, uint32_t def, const IrInstr* consumer) {
    if (web == DF_NONE || web >= dfWebCount(ds)) return false;
    for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        if (d == def) continue;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
            if (dfUseAt(ds, u)->instr == consumer) return true;
    }
    return false;
}
// Every read of the producer's value by the consumer goes through one of
// its three sources (or, for a predicate, its guard, which the trial
// refuses to forward). A value read as store data or through another
// position would be read from the register before the group wrote it.
bool readsThroughSources(ScmDataStruct* ds, const IrInstr* producer, uint32_t kind, uint32_t reg,
                         const IrInstr* consumer) {
    dfSelectRegClass(ds, classOfKind(kind));
    bool ok = true;
    for (uint32_t c = 0; c < forwardedComponents(producer, reg) && ok; ++c) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(reg, c), producer);
        if (d == DF_NONE) continue;
        for (uint32_t u = dfDef(ds, d)->firstUse; u != DF_NONE && ok; u = dfUseAt(ds, u)->nextUse) {
            const DfUse* use = dfUseAt(ds, u);
            ok = use->instr != consumer || use->slot < 3 || (kind == IR_REG_PREDICATE && use->slot == 5);
        }
    }
    return ok;
}

// Whether forwarding may be tried through this destination kind.
bool forwardableKind(uint32_t kind) {
    switch (kind) {
    case 1:
    case 5:
    case 12:
    case 18:
    case 20:
    case 33:
    case 34:
    case 41:
    case 42:
    case 43: return false;
    default: return true;
    }
}

template <typename T>
int32_t ensureRoom(ScmContext* ctx, SchedList<T>& l, uint32_t need) {
    if (need <= l.capacity && l.items) return SCM_OK;
    const uint32_t more = need - (l.items ? l.capacity : 0);
    const uint32_t step = (more + kSpareStep - 1) / kSpareStep * kSpareStep;
    if (!l.items) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(step) * sizeof(T), &p))) return SCM_E_OUTOFMEMORY;
        l.items = static_cast<T*>(p);
        l.capacity = step;
        l.count = 0;
        return SCM_OK;
    }
    return irGrowArray(ctx, &l, &l.capacity, step, sizeof(T));
}

bool listHas(const SchedList<uint32_t>& l, uint32_t v) {
    for (uint32_t k = 0; k < l.count; ++k)
        if (l.items[k] == v) return true;
    return false;
}

// One forwarding sweep over every open node.
int32_t forwardSweep(IrFunction*, IrBlock*, SchedState* s, bool viaSfwdd, int32_t* changed) {
    ScmDataStruct* ds = s->owner;
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        if (!isOpen(s, n)) continue;
        for (uint32_t k = 0; k < nodeAt(s, n).instrCount; ++k) {
            IrInstr* p = nodeAt(s, n).instrs[k];
            const uint8_t cls = p->sched.pairClass;
            if (isPaired(p)) continue;
            if (viaSfwdd ? (cls >= 8 && cls <= 14) : (cls >= 9 && cls <= 15)) continue;
            if (!viaSfwdd && p->sched.groupIndex != -1 &&
                !((p->opcode & 4) && (p->dstType == IR_REG_GENERAL || p->dstType == IR_REG_PREDICATE)))
                continue;
            const int32_t a = schedGroupOf(ds, p);
            if (a < 0) continue;
            SchedPairCandidate c{};
            schedResetCandidate(&c);
            c.producer = p;
            c.reg = -1;
            c.newKind = -1;
            c.flags = viaSfwdd ? SCHED_PAIR_VIA_SFWDD : 0;
            uint32_t fn = SCHED_NONE, fs = 0;
            schedFindPartner(s, &c, n, &fn, &fs);
            if (fn == SCHED_NONE || fn == n) continue;
            if (schedCommitPair(ds, &c) < 0) continue;
            if (scmFailed(schedMergeNodes(s, n, &fn, 1, &c))) return SCM_E_OUTOFMEMORY;
            *changed = 1;
        }
    }
    return SCM_OK;
}

// The instructions of a merge in issue order: along the group chain from
// its head, else in node order.
uint32_t mergedOrder(SchedState* s, uint32_t t, const uint32_t* list, uint32_t count, IrInstr** out) {
    IrInstr* all[9];
    uint32_t n = 0;
    for (uint32_t j = 0; j <= count; ++j) {
        const SchedNode& x = nodeAt(s, j == 0 ? t : list[j - 1]);
        for (uint32_t k = 0; k < x.instrCount && n < 9; ++k) all[n++] = x.instrs[k];
    }
    if (n > 3) return n;
    IrInstr* head = nullptr;
    for (uint32_t a = 0; a < n && !head; ++a) {
        bool pointedAt = false;
        for (uint32_t b = 0; b < n; ++b)
            if (b != a && isPaired(all[b]) && all[b]->partner == all[a]) pointedAt = true;
        if (!pointedAt) head = all[a];
    }
    uint32_t m = 0;
    for (IrInstr* i = head; i && m < n; i = isPaired(i) ? i->partner : nullptr) {
        bool member = false;
        for (uint32_t b = 0; b < n; ++b) member |= all[b] == i;
        if (!member) break;
        out[m++] = i;
    }
    if (m != n)
        for (uint32_t b = 0; b < n; ++b) out[b] = all[b];
    return n;
}

// Re-expresses the log records of a node's out (or in) edges with the
// current node and slot of their instructions into the pending list, and
// unlinks the edges.
int32_t takeEdges(SchedState* s, uint32_t t, uint32_t n, bool outgoing) {
    ScmDataStruct* ds = s->owner;
    for (SchedEdge* e = outgoing ? nodeAt(s, n).outEdges : nodeAt(s, n).inEdges; e;) {
        for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count; l = s->edgeLog.items[l].previous) {
            const SchedEdgeLog r = s->edgeLog.items[l];
            const SchedNode& from = nodeAt(s, r.sourceNode);
            const SchedNode& to = nodeAt(s, r.targetNode);
            if (r.sourceSlot >= from.instrCount || r.targetSlot >= to.instrCount) continue;
            const IrInstr* si = from.instrs[r.sourceSlot];
            const IrInstr* ti = to.instrs[r.targetSlot];
            const uint32_t a = uint32_t(si->sched.schedNode), b = uint32_t(ti->sched.schedNode);
            if (a == t && b == t) continue;
            const SchedPendingEdge p{
                a,      uint32_t(si->sched.schedSlot),        b,          uint32_t(ti->sched.schedSlot),
                r.kind, schedEdgeLatency(ds, si, ti, r.kind), r.edgeClass};
            bool known = false;
            for (uint32_t k = 0; k < s->pending.count && !known; ++k) {
                const SchedPendingEdge& q = s->pending.items[k];
                known = q.sourceNode == p.sourceNode && q.sourceSlot == p.sourceSlot && q.targetNode == p.targetNode &&
                        q.targetSlot == p.targetSlot && q.kind == p.kind && q.latency >= p.latency;
            }
            if (known) continue;
            if (s->pending.count >= s->pending.capacity && scmFailed(schedGrowList(s, SCHED_LIST_PENDING)))
                return SCM_E_OUTOFMEMORY;
            s->pending.items[s->pending.count++] = p;
        }
        const uint32_t from = e->sourceNode, to = e->targetNode;
        SchedEdge* next = outgoing ? e->nextOut : e->nextIn;
        schedUnlinkEdge(s, from, to, e, outgoing ? 1 : 0);
        // Only unplaced sources count as predecessors.
        if (nodeAt(s, from).state & SCHED_NODE_PLACED) ++nodeAt(s, to).predCount;
        e = next;
    }
    return SCM_OK;
}

}  // namespace

void schedResetCandidate(SchedPairCandidate* c) {
    c->orderState = SCHED_ORDER_NATURAL;
    c->orderApplied = SCHED_ORDER_NATURAL;
}

// ---- The sweeps.

int32_t schedFormPairs(IrFunction* f, IrBlock* b, SchedState* s, uint32_t pairingMode, int32_t* outChanged) {
    ScmDataStruct* ds = s->owner;
    *outChanged = 0;
    int32_t st = SCM_OK;
    // A sweep ends at a failed merge. Its pair is committed by then while
    // its nodes are apart, so the failure ends the pass instead of letting
    // the members issue separately.
    if (option(ds, kOptionSfwdd) && (pairingMode == 0 || pairingMode == 2))
        st = schedPairForwardSfwdd(f, b, s, outChanged);
    if (!scmFailed(st) && option(ds, kOptionIfwd) && pairingMode != 0) st = schedPairForwardIfwd(f, b, s, outChanged);
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    return scmFailed(st) ? st : SCM_OK;
}

int32_t schedPairForwardSfwdd(IrFunction* f, IrBlock* b, SchedState* s, int32_t* outChanged) {
    return forwardSweep(f, b, s, true, outChanged);
}

int32_t schedPairForwardIfwd(IrFunction* f, IrBlock* b, SchedState* s, int32_t* outChanged) {
    return forwardSweep(f, b, s, false, outChanged);
}

uint32_t schedFindPartner(SchedState* s, SchedPairCandidate* c, uint32_t producerNode, uint32_t* outNode,
                          uint32_t* outSlot) {
    *outNode = SCHED_NONE;
    IrInstr* p = c->producer;
    uint32_t sole = 0;
    if ((p->opcode & 4) && forwardableKind(p->dstType)) {
        c->kind = p->dstType;
        c->reg = int32_t(p->dstReg);
        sole = schedFindConsumer(s, c, producerNode, outNode, outSlot);
    }
    if (*outNode == SCHED_NONE && (c->flags & SCHED_PAIR_VIA_SFWDD) && (p->groupFlags2 & IR_SETS_CC))
        for (uint32_t k = 0; k < 5 && *outNode == SCHED_NONE; ++k) {
            c->kind = IR_REG_PREDICATE;
            c->reg = int32_t(DF_CC_FIRST + 4 * k);
            sole = schedFindConsumer(s, c, producerNode, outNode, outSlot);
        }
    return sole;
}

uint32_t schedFindConsumer(SchedState* s, SchedPairCandidate* c, uint32_t producerNode, uint32_t* outNode,
                           uint32_t* outSlot) {
    ScmDataStruct* ds = s->owner;
    *outNode = SCHED_NONE;
    IrInstr* p = c->producer;
    IrInstr* unique = nullptr;
    uint32_t isUnique = 0, cls = 0;
    if (!schedFindUniqueConsumer(ds, p, c->kind, uint32_t(c->reg), &unique, &isUnique, &cls)) return 0;
    c->flags = uint8_t(isUnique ? c->flags | SCHED_PAIR_SOLE_USE : c->flags & ~SCHED_PAIR_SOLE_USE);
    if (isUnique) {
        if (!unique) return 0;
        // Only a consumer of this block's graph can join the producer: a
        // reader in another block is never paired with it.
        uint32_t slot = 0;
        const uint32_t m = schedFindNode(s, unique, &slot);
        if (m == SCHED_NONE || !isOpen(s, m)) return 0;
        c->consumer = unique;
        schedForwardedSourceMask(ds, c);
        if (!readsThroughSources(ds, p, c->kind, uint32_t(c->reg), unique)) return 0;
        if (!schedTryPair(ds, c) || inReach2(s, producerNode, m)) return 0;
        if (p->sched.groupIndex != -1 && p->sched.groupIndex == unique->sched.groupIndex) return 0;
        *outNode = m;
        *outSlot = uint32_t(unique->sched.schedSlot);
        return 1;
    }
    const uint32_t producerSlot = uint32_t(p->sched.schedSlot);
    SchedPairCandidate best = *c;
    IrInstr* bestInstr = nullptr;
    for (const SchedEdge* e = nodeAt(s, producerNode).outEdges; e; e = e->nextOut)
        for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count; l = s->edgeLog.items[l].previous) {
            const SchedEdgeLog r = s->edgeLog.items[l];
            if (r.sourceNode != producerNode || r.sourceSlot != producerSlot || r.kind != SCHED_EDGE_TRUE ||
                r.edgeClass != cls)
                continue;
            const uint32_t m = r.targetNode;
            if (m >= s->nodes.count || r.targetSlot >= nodeAt(s, m).instrCount || !isOpen(s, m)) continue;
            IrInstr* t = nodeAt(s, m).instrs[r.targetSlot];
            if (!schedConsumerReadsOnlyDef(ds, p, c->kind, uint32_t(c->reg), t)) continue;
            if (*outNode != SCHED_NONE && m > *outNode) continue;
            SchedPairCandidate trial = *c;
            schedResetCandidate(&trial);
            trial.consumer = t;
            schedForwardedSourceMask(ds, &trial);
            if (!readsThroughSources(ds, p, c->kind, uint32_t(c->reg), t)) continue;
            if (!schedTryPair(ds, &trial) || inReach2(s, producerNode, m)) continue;
            *outNode = m;
            *outSlot = uint32_t(t->sched.schedSlot);
            best = trial;
            bestInstr = t;
        }
    if (*outNode == SCHED_NONE) return 0;
    *c = best;
    if (p->sched.groupIndex != -1 && bestInstr && p->sched.groupIndex == bestInstr->sched.groupIndex) {
        *outNode = SCHED_NONE;
        return 0;
    }
    return 0;
}

uint32_t schedFindUniqueConsumer(ScmDataStruct* ds, IrInstr* producer, uint32_t kind, uint32_t reg,
                                 IrInstr** outConsumer, uint32_t* outUnique, uint32_t* outClass) {
    const uint32_t cls = classOfKind(kind);
    *outClass = cls;
    *outConsumer = nullptr;
    *outUnique = 0;
    dfSelectRegClass(ds, cls);
    IrInstr* consumer = nullptr;
    uint32_t sourceIndex = DF_NONE;
    bool shared = false;
    for (uint32_t c = 0; c < forwardedComponents(producer, reg); ++c) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(reg, c), producer);
        if (d == DF_NONE) return 0;
        const DfDefinition* def = dfDef(ds, d);
        shared |= webShared(ds, def->web);
        if (def->firstUse == DF_NONE) continue;
        const DfUse* use = dfUseAt(ds, def->firstUse);
        if (use->nextUse != DF_NONE) return 1;
        // The end-of-program reader keeps the value in its register: the
        // producer cannot give its result to the forwarding register alone.
        if (use->instr == DF_END_OF_PROGRAM || use->instr == DF_NO_INSTR) return 1;
        IrInstr* u = use->instr;
        if (u->funcIndex != producer->funcIndex) return 1;
        if (shared && readsOtherDef(ds, def->web, d, u)) return 0;
        if ((consumer && u != consumer) || (sourceIndex != DF_NONE && use->slot != sourceIndex)) return 1;
        if (use->slot < 3 &&
            (u->src[use->slot].opType == IR_REG_GENERAL_INDEXED || u->src[use->slot].opType == IR_REG_RELATIVE)) {
            *outConsumer = u;
            return 1;
        }
        consumer = u;
        sourceIndex = use->slot;
    }
    *outConsumer = consumer;
    *outUnique = 1;
    return 1;
}

uint32_t schedConsumerReadsOnlyDef(ScmDataStruct* ds, IrInstr* producer, uint32_t kind, uint32_t reg,
                                   IrInstr* consumer) {
    dfSelectRegClass(ds, classOfKind(kind));
    bool examined = false;
    for (uint32_t c = 0; c < forwardedComponents(producer, reg); ++c) {
        const uint32_t d = dfFindDef(ds, dfSourceComponent(reg, c), producer);
        if (d == DF_NONE) return 0;
        const uint32_t web = dfDef(ds, d)->web;
        const bool sameFunction = producer->funcIndex == consumer->funcIndex;
        const bool several = webShared(ds, web);
        const bool skip = several ? !sameFunction : (!examined || !sameFunction);
        examined = true;
        if (skip) continue;
        if (readsOtherDef(ds, web, d, consumer)) return 0;
    }
    return 1;
}

// ---- Ready-list pairing.

int32_t schedPairReadyNodes(IrFunction*, IrBlock*, SchedState* s, uint32_t pairingMode) {
    ScmContext* ctx = s->owner->context;
    if (s->candidates.count <= s->spareList1.count) return SCM_OK;
    SchedList<uint32_t>& fresh = s->spareList2;
    if (scmFailed(ensureRoom(ctx, fresh, s->candidates.count))) return SCM_E_OUTOFMEMORY;
    fresh.count = 0;
    for (uint32_t k = 0; k < s->candidates.count; ++k)
        if (!listHas(s->spareList1, s->candidates.items[k])) fresh.items[fresh.count++] = s->candidates.items[k];
    for (uint32_t k = 0; k < fresh.count; ++k) {
        const uint32_t n = fresh.items[k];
        if (!isOpen(s, n)) continue;
        uint32_t paired = 0;
        for (uint32_t j = 0; j < s->spareList1.count && !paired; ++j) {
            const uint32_t m = s->spareList1.items[j];
            if (m == n || !isOpen(s, m)) continue;
            if (scmFailed(schedTryPairReady(s, n, m, pairingMode, &paired))) return SCM_E_OUTOFMEMORY;
        }
        for (uint32_t j = k + 1; j < fresh.count && !paired; ++j) {
            const uint32_t m = fresh.items[j];
            if (m == n || !isOpen(s, m)) continue;
            if (scmFailed(schedTryPairReady(s, n, m, pairingMode, &paired))) return SCM_E_OUTOFMEMORY;
        }
        for (SchedEdge* e = nodeAt(s, n).outEdges; e && !paired; e = e->nextOut) {
            const uint32_t m = e->targetNode;
            if (nodeAt(s, m).predCount != 1 || !isOpen(s, m) || (nodeAt(s, m).state & SCHED_NODE_PLACED)) continue;
            bool carries = false;
            for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count && !carries;
                 l = s->edgeLog.items[l].previous)
                carries = s->edgeLog.items[l].kind == SCHED_EDGE_OUTPUT || s->edgeLog.items[l].kind == SCHED_EDGE_TRUE;
            if (carries) continue;
            if (scmFailed(schedTryPairReady(s, n, m, pairingMode, &paired))) return SCM_E_OUTOFMEMORY;
        }
    }
    return SCM_OK;
}

int32_t schedTryPairReady(SchedState* s, uint32_t n, uint32_t m, uint32_t pairingMode, uint32_t* outPaired) {
    ScmDataStruct* ds = s->owner;
    *outPaired = 0;
    SchedNode& a = nodeAt(s, n);
    SchedNode& b = nodeAt(s, m);
    if (!a.instrCount || !b.instrCount || uint32_t(a.instrCount) + b.instrCount > 3) return SCM_OK;
    IrInstr* first = a.instrs[0];
    IrInstr* second = b.instrs[0];
    const uint32_t mode = ds->program->scheduleMode;
    if (mode == 0 || mode == 1 || (mode == 3 && pairingMode == 0)) {
        auto effective = [](const SchedNode& x) {
            const bool ll = schedIsLongLatencyRead(x.instrs[0]->opcode) || (x.nodeFlags & SCHED_HAS_LONG_LATENCY);
            return ll ? x.level - 1 : x.level;
        };
        if (effective(b) < effective(a)) return SCM_OK;
    }
    SchedPairCandidate c{};
    c.producer = first;
    c.consumer = second;
    c.reg = -1;
    c.newKind = -1;
    c.kind = IR_REG_GENERAL;
    schedResetCandidate(&c);
    const bool specialA = special(first->sched.pairClass), specialB = special(second->sched.pairClass);
    auto attempt = [&](uint8_t flags, bool* tried) -> int32_t {
        c.flags = flags;
        schedResetCandidate(&c);
        *tried = schedTryPair(ds, &c) != 0;
        if (!*tried) return SCM_OK;
        if (schedCommitPair(ds, &c) < 0) return SCM_OK;
        if (scmFailed(schedMergeNodes(s, n, &m, 1, &c))) return SCM_E_OUTOFMEMORY;
        *outPaired = 1;
        return SCM_OK;
    };
    bool tried = false;
    if (option(ds, kOptionSfwdd) && (pairingMode == 0 || pairingMode == 2) && !specialA && !specialB) {
        if (scmFailed(attempt(SCHED_PAIR_VIA_SFWDD, &tried))) return SCM_E_OUTOFMEMORY;
        if (tried) return SCM_OK;
    }
    if (option(ds, kOptionIfwd) && pairingMode != 0) {
        if (scmFailed(attempt(0, &tried))) return SCM_E_OUTOFMEMORY;
    }
    return SCM_OK;
}

// ---- Merging nodes.

void schedRemoveCandidate(SchedState* s, uint32_t node) {
    SchedList<uint32_t>& c = s->candidates;
    for (uint32_t k = 0; k < c.count; ++k)
        if (c.items[k] == node) {
            std::memmove(&c.items[k], &c.items[k + 1], (c.count - k - 1) * sizeof(uint32_t));
            --c.count;
            return;
        }
}

int32_t schedMergeNodes(SchedState* s, uint32_t t, const uint32_t* list, uint32_t count, SchedPairCandidate*) {
    if (count == 0 || count > 2) return SCM_OK;
    int32_t predsBefore[2] = {};
    for (uint32_t j = 0; j < count; ++j) predsBefore[j] = nodeAt(s, list[j]).predCount;
    const bool targetHadPreds = nodeAt(s, t).predCount != 0;
    IrInstr* members[9];
    const uint32_t total = mergedOrder(s, t, list, count, members);
    // A node holds at most three instructions; a commit never joins more.
    if (total > 3) return SCM_E_UNEXPECTED;
    for (uint32_t k = 0; k < total; ++k) {
        members[k]->sched.schedNode = int32_t(t);
        members[k]->sched.schedSlot = int32_t(k);
    }
    bool targetMoved = false;
    for (uint32_t k = 0; k < nodeAt(s, t).instrCount; ++k) {
        const IrInstr* i = nodeAt(s, t).instrs[k];
        targetMoved |= i->sched.schedSlot != i->sched.schedSlotBuilt;
    }
    s->pending.count = 0;
    for (const bool outgoing : {true, false}) {
        for (uint32_t j = 0; j < count; ++j)
            if (scmFailed(takeEdges(s, t, list[j], outgoing))) return SCM_E_OUTOFMEMORY;
        if (targetMoved && scmFailed(takeEdges(s, t, t, outgoing))) return SCM_E_OUTOFMEMORY;
    }
    // The instructions.
    SchedNode& target = nodeAt(s, t);
    for (uint32_t k = 0; k < total; ++k) {
        IrInstr* i = members[k];
        i->sched.schedNodeBuilt = i->sched.schedNode;
        i->sched.schedSlotBuilt = i->sched.schedSlot;
        target.instrs[k] = i;
    }
    target.instrCount = uint8_t(total);
    target.groupLink = members[0]->sched.groupIndex;
    // The long-latency link: the nearest long-latency node any of them feeds.
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t v = uint32_t(nodeAt(s, list[j]).feedsLongLatencyNode);
        if (v < uint32_t(target.feedsLongLatencyNode)) target.feedsLongLatencyNode = int32_t(v);
    }
    // The re-expressed edges.
    for (uint32_t k = 0; k < s->pending.count; ++k) {
        const SchedPendingEdge r = s->pending.items[k];
        uint32_t result = 0;
        if (scmFailed(schedInsertEdge(s, r.sourceNode, r.targetNode, r, s->readyLevel, 0, &result)))
            return SCM_E_OUTOFMEMORY;
        if (result == 1 && !(nodeAt(s, r.sourceNode).state & SCHED_NODE_PLACED)) ++nodeAt(s, r.targetNode).predCount;
    }
    s->pending.count = 0;
    if (!targetHadPreds && nodeAt(s, t).predCount > 0 && !(nodeAt(s, t).state & SCHED_NODE_PLACED))
        schedRemoveReady(s, t, 0);
    // Detach the merged nodes.
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t x = list[j];
        SchedNode& node = nodeAt(s, x);
        if (predsBefore[j] == 0 && !(node.state & SCHED_NODE_PLACED)) {
            schedRemoveReady(s, x, 1);
            schedRemoveCandidate(s, x);
        }
        node.state &= uint8_t(~SCHED_NODE_OPEN);
        node.groupLink = -1;
        node.outEdges = node.inEdges = nullptr;
        node.instrCount = 0;
        node.predCount = 0;
        if (s->blockNodeCount) --s->blockNodeCount;
    }
    schedTopoOrder(s);
    for (uint32_t j = 0; j < count; ++j) schedMergeReach(s, t, list[j]);
    // Levels: the joined node issues at the later of the two.
    bool relevel = false;
    for (uint32_t j = 0; j < count; ++j) {
        const SchedNode& x = nodeAt(s, list[j]);
        const uint32_t tl = (target.nodeFlags & SCHED_HAS_LONG_LATENCY) ? 1 : 0;
        const uint32_t xl = (x.nodeFlags & SCHED_HAS_LONG_LATENCY) ? 1 : 0;
        relevel |= target.level + xl != x.level + tl;
    }
    if (relevel) {
        uint32_t level = 0;
        schedNodeLevel(s, t, 1, 1, &level);
        uint32_t m = s->block ? s->block->schedMaxLevel : s->maxLevel;
        if (level > m) m = level;
        m = schedPushLevels(s, t, m);
        if (s->block) s->block->schedMaxLevel = m;
        s->maxLevel = m;
    } else {
        schedNodeLevel(s, t, 0, 1, nullptr);
    }
    return SCM_OK;
}
