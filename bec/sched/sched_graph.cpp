// Building one block's dependence graph: nodes for issue groups, pending
// dependences merged into edges when a node closes, the ready list, the
// pressure profile, and the release of the per-block storage.
#include "bec/sched/sched_graph.h"

#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_groups.h"

namespace {

constexpr uint32_t kNodeStep = 128;
constexpr uint32_t kReadyStep = 64;
constexpr uint32_t kEdgesPerChunk = 1024;
constexpr uint32_t kLogStep = 1024;
constexpr uint32_t kPendingStep = 128;
constexpr uint32_t kCandidateStep = 32;
constexpr uint32_t kSpareEntries = 32;
constexpr uint32_t kRunStep = 32;

ScmContext* ctxOf(const SchedState* s) { return s->owner->context; }

template <typename T>
int32_t listInit(ScmContext* ctx, SchedList<T>& l, uint32_t capacity) {
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(capacity) * sizeof(T), &p))) return SCM_E_OUTOFMEMORY;
    l.items = static_cast<T*>(p);
    l.count = 0;
    l.capacity = capacity;
    return SCM_OK;
}
template <typename T>
void listFree(ScmContext* ctx, SchedList<T>& l) {
    irFree(ctx, l.items);
    l = SchedList<T>{};
}
template <typename T>
int32_t listGrow(ScmContext* ctx, SchedList<T>& l, uint32_t step) {
    if (!l.items) return listInit(ctx, l, step);
    return irGrowArray(ctx, &l, &l.capacity, step, sizeof(T));
}
template <typename T>
int32_t listPush(ScmContext* ctx, SchedList<T>& l, const T& v, uint32_t step) {
    if (l.count >= l.capacity && scmFailed(listGrow(ctx, l, step))) return SCM_E_OUTOFMEMORY;
    l.items[l.count++] = v;
    return SCM_OK;
}

bool slotHas(const IrInstr* i, uint32_t flag) { return (i->branchMark & flag) != 0; }
bool paired(const IrInstr* i) { return (i->groupFlags & IR_GROUP_PAIRED) != 0; }

void facts(SchedState* s) {
    const ScmDataStruct* ds = s->owner;
    SchedProgramFacts& f = s->facts;
    f = SchedProgramFacts{};
    const IrProgram* p = ds->program;
    f.hasSubroutines = p && p->funcCount > 1;
    const uint32_t outCps = (ds->controlPointWord >> 6) & 0x3F;
    f.controlPointMax = outCps ? outCps - 1 : 0;
}

// Appends node n to the end of chain n mod 32.
void chainAppend(SchedState* s, uint32_t n) {
    uint32_t* at = &s->nodeChains[n % SCHED_CHAINS];
    while (*at != SCHED_NONE) at = &s->nodes.items[*at].chainNext;
    *at = n;
}

void openNode(SchedState* s, uint32_t n, IrInstr* instr) {
    SchedNode& node = s->nodes.items[n];
    std::memset(&node, 0, sizeof node);
    node.groupLink = -1;
    s->groupOpen = 0;
    s->groupPartner = nullptr;
    if (paired(instr)) {
        SchedGroup* g = schedBuildGroup(s->owner, nullptr, instr, nullptr, 0);
        if (g) {
            node.groupLink = int32_t(g->index);
            g->node = int32_t(n);
        }
        s->groupOpen = 1;
        s->groupPartner = instr->partner;
    }
    node.state = SCHED_NODE_OPEN;
    node.order = n;
    node.placedCycle = -1;
    node.growNext = node.shrinkNext = node.placedGrowNext = node.pendingShrinkNext = SCHED_NONE;
    node.chainNext = SCHED_NONE;
    node.orderEntry = SCHED_NONE;
    node.latestStart = -1;
    node.longPath = -1;
    node.feedsLongLatencyNode = -1;
    chainAppend(s, n);
    s->pending.count = 0;
    s->readyLevel = 0;
}

int32_t logAppend(SchedState* s, const SchedPendingEdge& r, uint32_t previous, uint32_t* outIndex) {
    SchedEdgeLog l{r.sourceNode, r.sourceSlot, r.targetNode, r.targetSlot, r.latency, r.kind, r.edgeClass, previous};
    *outIndex = s->edgeLog.count;
    return listPush(ctxOf(s), s->edgeLog, l, kLogStep);
}

// Fixed-register query of one instruction in the second build phase.
void fixedUse(SchedState* s, uint32_t n, uint32_t slot, uint32_t* reads, uint32_t* writes) {
    int32_t dst = -1;
    int32_t src[6] = {-1, -1, -1, -1, -1, -1};
    schedRegisterChange(s, n, slot, 0, 1, 0, &dst, src);
    *writes = dst != -1;
    *reads = 0;
    for (int32_t v : src) *reads |= v != -1;
}

int32_t appendRun(SchedState* s, SchedList<SchedNodeSlot>& run, SchedList<SchedNodeSlot>& other, int32_t which,
                  uint32_t n, uint32_t slot) {
    if (s->lastRun != which) run.count = 0;
    (void)other;
    s->lastRun = which;
    return listPush(ctxOf(s), run, SchedNodeSlot{n, slot}, kRunStep);
}

}  // namespace

// ---- Opcode groups.

bool schedIsSampler(uint32_t op) {
    const uint32_t m = schedMajor(op);
    return (m >= 0xC0 && m <= 0xCB) || (m >= 0x85 && m <= 0x88);
}
bool schedIsLoad(uint32_t op) { return op == EU_LDU || op == EU_LDT || op == EU_GM_LD || op == EU_PM_RD; }
bool schedIsLongLatencyRead(uint32_t op) { return schedIsLoad(op) || schedIsSampler(op); }
bool schedIsStore(uint32_t op) {
    return op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR;
}
bool schedIsBranch(uint32_t op) { return schedMajor(op) == 0xF8; }
bool schedIsEmit(uint32_t op) {
    const uint32_t m = schedMajor(op);
    return m >= 0xE4 && m <= 0xED && m != 0xE8;  // EMIT to EMITSTL; EMIT_IDX is not among them
}

// ---- State.

SchedState* schedCreateState(ScmDataStruct* ds, uint32_t mode) {
    ScmContext* ctx = ds->context;
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, sizeof(SchedState), &p))) return nullptr;
    auto* s = static_cast<SchedState*>(p);
    std::memset(s, 0, sizeof *s);
    s->owner = ds;
    irPoolInit(&s->edgePool, sizeof(SchedEdge), kEdgesPerChunk);
    if (scmFailed(listInit(ctx, s->nodes, kNodeStep)) || scmFailed(listInit(ctx, s->ready, kReadyStep)) ||
        scmFailed(listInit(ctx, s->edgeLog, kLogStep)) || scmFailed(listInit(ctx, s->pending, kPendingStep)) ||
        scmFailed(listInit(ctx, s->candidates, kCandidateStep)) ||
        scmFailed(listInit(ctx, s->candidateQueries, kCandidateStep)) ||
        scmFailed(listInit(ctx, s->spareList1, kSpareEntries)) ||
        scmFailed(listInit(ctx, s->spareList2, kSpareEntries))) {
        schedFreeState(s);
        return nullptr;
    }
    // The edge pool takes its first chunk now, so a state is never handed out
    // without room for edges.
    void* e = irPoolAlloc(ds, &s->edgePool);
    if (!e) {
        schedFreeState(s);
        return nullptr;
    }
    irPoolFree(&s->edgePool, e);
    for (uint32_t k = 0; k < SCHED_CHAINS; ++k)
        s->nodeChains[k] = s->growLists[k] = s->shrinkLists[k] = s->placedGrowLists[k] = s->pendingShrinkLists[k] =
            SCHED_NONE;
    s->stallRun = -1;
    s->limitCount = 9;
    s->mode = mode;
    s->phase = 1;
    facts(s);
    return s;
}

void schedFreeState(SchedState* s) {
    if (!s) return;
    ScmContext* ctx = ctxOf(s);
    listFree(ctx, s->nodes);
    listFree(ctx, s->ready);
    irPoolRelease(s->owner, &s->edgePool);
    listFree(ctx, s->pending);
    listFree(ctx, s->candidates);
    listFree(ctx, s->candidateQueries);
    listFree(ctx, s->spareList1);
    listFree(ctx, s->spareList2);
    listFree(ctx, s->edgeLog);
    listFree(ctx, s->writerRun);
    listFree(ctx, s->readerRun);
    listFree(ctx, s->undoList1);
    listFree(ctx, s->undoList2);
    irFree(ctx, s->profile);
    irFree(ctx, s->roots);
    irFree(ctx, s->rootSegments);
    irFree(ctx, s->reachStorage);
    irFree(ctx, s->liveRegs);
    irFree(ctx, s->regOwner);
    irFree(ctx, s->liveInSet);
    irFree(ctx, s);
}

int32_t schedGrowList(SchedState* s, uint32_t which) {
    ScmContext* ctx = ctxOf(s);
    switch (which) {
    case SCHED_LIST_NODES: return listGrow(ctx, s->nodes, kNodeStep);
    case SCHED_LIST_READY: return listGrow(ctx, s->ready, kReadyStep);
    case SCHED_LIST_PENDING: return listGrow(ctx, s->pending, kPendingStep);
    case SCHED_LIST_CANDIDATES:
        // The queries keep the candidates' room (a failed growth of the
        // queries only leaves the selection to ask again).
        if (scmFailed(listGrow(ctx, s->candidates, kCandidateStep))) return SCM_E_OUTOFMEMORY;
        while (s->candidateQueries.capacity < s->candidates.capacity)
            if (scmFailed(listGrow(ctx, s->candidateQueries, kCandidateStep))) break;
        return SCM_OK;
    default: return SCM_E_OUTOFMEMORY;  // a caller error: no such list
    }
}

// ---- Levels and latencies.

uint8_t schedNodeLevel(SchedState* s, uint32_t n, uint32_t setLevels, uint32_t setWaitFlag, uint32_t* outLevel) {
    SchedNode& node = s->nodes.items[n];
    uint32_t a = 0;
    bool longLatency = false, sampler = false, branch = false, held = false, waiting = false;
    for (uint32_t k = 0; k < node.instrCount; ++k) {
        const IrInstr* i = node.instrs[k];
        const bool ll = schedIsLongLatencyRead(i->opcode);
        // A load's level counts from the cycle before it; a level of 0 has
        // no cycle before it.
        const uint32_t v = ll && i->sched.schedLevel ? i->sched.schedLevel - 1 : i->sched.schedLevel;
        if (v > a) a = v;
        longLatency |= ll;
        sampler |= schedIsSampler(i->opcode);
        branch |= schedIsBranch(i->opcode);
        held |= (i->groupFlags & 0x10) != 0;
        waiting |= slotHas(i, IR_CHECK);
    }
    uint8_t f = node.nodeFlags & (SCHED_LONG_PATH_ENDS_LONG | SCHED_FEEDS_LONG_LATENCY | SCHED_FMAD_CHAIN);
    if (longLatency) f |= SCHED_HAS_LONG_LATENCY;
    if (sampler) f |= SCHED_HAS_SAMPLER;
    if (branch) f |= SCHED_HAS_BRANCH;
    if (held) f |= SCHED_HELD_PAIR;
    if (setWaitFlag ? waiting : (node.nodeFlags & SCHED_WAITING)) f |= SCHED_WAITING;
    node.nodeFlags = f;
    if (setLevels) {
        for (uint32_t k = 0; k < node.instrCount; ++k) {
            IrInstr* i = node.instrs[k];
            i->sched.schedLevel = schedIsLongLatencyRead(i->opcode) ? a + 1 : a;
        }
        node.level = a + (longLatency ? 1 : 0);
        if (outLevel) *outLevel = node.level;
    }
    return f;
}

uint32_t schedEdgeLatency(const ScmDataStruct*, const IrInstr* from, const IrInstr* to, uint32_t kind) {
    if (kind != SCHED_EDGE_TRUE) return 0;
    if (paired(from) && from->partner) {
        const IrInstr* p = from->partner;
        if (p == to || (paired(p) && p->partner == to)) return 0;
    }
    if (schedIsLongLatencyRead(from->opcode) || schedIsStore(from->opcode)) return 0;
    if (to->opcode == EU_JUMP) return 0;
    if (from->next == to && from->opcode == EU_PM_RD && to->opcode == EU_PM_RD) return 0;
    return SCHED_TRUE_LATENCY;
}

// ---- Dependences.

uint32_t schedFindNode(const SchedState* s, const IrInstr* instr, uint32_t* outSlot) {
    if (instr->sched.schedNode < 0) return SCHED_NONE;
    for (uint32_t n = s->nodeChains[uint32_t(instr->sched.schedNode) % SCHED_CHAINS]; n != SCHED_NONE;
         n = s->nodes.items[n].chainNext) {
        const SchedNode& node = s->nodes.items[n];
        for (uint32_t k = 0; k < node.instrCount; ++k)
            if (node.instrs[k] == instr) {
                if (outSlot) *outSlot = k;
                return n;
            }
    }
    return SCHED_NONE;
}

int32_t schedAddPendingEdge(SchedState* s, uint32_t source, uint32_t sourceSlot, uint32_t target, uint32_t targetSlot,
                            uint32_t kind, uint32_t edgeClass) {
    const IrInstr* from = s->nodes.items[source].instrs[sourceSlot];
    const IrInstr* to = s->nodes.items[target].instrs[targetSlot];
    const uint32_t latency = schedEdgeLatency(s->owner, from, to, kind);
    for (uint32_t k = 0; k < s->pending.count; ++k) {
        const SchedPendingEdge& p = s->pending.items[k];
        if (p.sourceNode == source && p.sourceSlot == sourceSlot && p.targetNode == target &&
            p.targetSlot == targetSlot && p.latency >= latency)
            return SCM_OK;
    }
    return listPush(ctxOf(s), s->pending,
                    SchedPendingEdge{source, sourceSlot, target, targetSlot, kind, latency, edgeClass}, kPendingStep);
}

int32_t schedAddDependence(SchedState* s, const IrInstr* producer, uint32_t sourceNode, uint32_t sourceSlot,
                           uint32_t targetNode, uint32_t targetSlot, uint32_t kind, uint32_t edgeClass) {
    if (producer) {
        sourceNode = schedFindNode(s, producer, &sourceSlot);
        if (sourceNode == SCHED_NONE) return SCM_OK;  // a later instruction, or one of another block
    }
    if (sourceNode == targetNode) return SCM_OK;
    const SchedNode& src = s->nodes.items[sourceNode];
    SchedNode& dst = s->nodes.items[targetNode];
    const IrInstr* p = src.instrs[sourceSlot];
    const IrInstr* t = dst.instrs[targetSlot];
    uint32_t level = src.level;
    if ((schedIsLongLatencyRead(p->opcode) || (src.nodeFlags & SCHED_HAS_LONG_LATENCY)) && !slotHas(t, IR_CHECK) &&
        !(dst.nodeFlags & SCHED_WAITING) && level > 0)
        --level;
    if (level > s->readyLevel) s->readyLevel = level;
    const int32_t st = schedAddPendingEdge(s, sourceNode, sourceSlot, targetNode, targetSlot, kind, edgeClass);
    if (scmFailed(st)) return st;
    if (schedIsLongLatencyRead(t->opcode) && kind == SCHED_EDGE_TRUE && edgeClass == SCHED_CLASS_GENERAL)
        s->nodes.items[sourceNode].feedsLongLatencyNode = int32_t(targetNode);
    return SCM_OK;
}

namespace {

// targetIsNew: `to` is the node being closed. Every edge into it was made
// by its close, after all other edges of the source, so they lead the
// source's list and the search for one ends at the first edge elsewhere
// (a long straight block gives each source thousands of edges).
int32_t insertEdge(SchedState* s, uint32_t from, uint32_t to, const SchedPendingEdge& r, uint32_t afterBuild,
                   uint32_t* outResult, bool targetIsNew) {
    *outResult = 0;
    if (from == to) return SCM_OK;
    if (afterBuild && (schedReaches(s, from, to) || schedReaches(s, to, from))) return SCM_OK;
    SchedNode& src = s->nodes.items[from];
    int32_t distance = int32_t(r.latency) + int32_t(r.sourceSlot) - int32_t(r.targetSlot) + 1 - int32_t(src.instrCount);
    if (distance < 0) distance = 0;
    uint32_t logIndex = 0;
    if (!afterBuild) {
        for (SchedEdge* e = src.outEdges; e; e = e->nextOut) {
            if (e->targetNode != to) {
                if (targetIsNew) break;
                continue;
            }
            if (scmFailed(logAppend(s, r, e->logHead, &logIndex))) return SCM_E_OUTOFMEMORY;
            e->logHead = logIndex;
            if (distance <= e->distance) return SCM_OK;
            e->sourceSlot = r.sourceSlot;
            e->targetSlot = r.targetSlot;
            e->latency = int32_t(r.latency);
            e->kind = r.kind;
            e->edgeClass = r.edgeClass;
            e->distance = distance;
            e->mark = 0;
            *outResult = 2;
            return SCM_OK;
        }
    }
    auto* e = static_cast<SchedEdge*>(irPoolAlloc(s->owner, &s->edgePool));
    if (!e) return SCM_E_OUTOFMEMORY;
    if (scmFailed(logAppend(s, r, SCHED_NONE, &logIndex))) {
        irPoolFree(&s->edgePool, e);
        return SCM_E_OUTOFMEMORY;
    }
    SchedNode& dst = s->nodes.items[to];
    *e = SchedEdge{from, r.sourceSlot, to, r.targetSlot, int32_t(r.latency), distance,   r.kind,
                   0,    r.edgeClass,  0,  logIndex,     src.outEdges,       dst.inEdges};
    src.outEdges = e;
    dst.inEdges = e;
    *outResult = 1;
    if (!afterBuild) return SCM_OK;
    if (++dst.predCount == 1 && !(dst.state & SCHED_NODE_PLACED)) schedRemoveReady(s, to, 1);
    uint32_t changed = 0;
    return schedAfterEdgeInsert(s, from, r.sourceSlot, to, r.targetSlot, &changed);
}

}  // namespace

int32_t schedInsertEdge(SchedState* s, uint32_t from, uint32_t to, const SchedPendingEdge& r, uint32_t,
                        uint32_t afterBuild, uint32_t* outResult) {
    return insertEdge(s, from, to, r, afterBuild, outResult, false);
}

int32_t schedCloseNode(SchedState* s, uint32_t n) {
    SchedNode& node = s->nodes.items[n];
    node.state &= uint8_t(~SCHED_NODE_OPEN);
    if (s->pending.count == 0) {
        if (scmFailed(listPush(ctxOf(s), s->ready, n, kReadyStep))) return SCM_E_OUTOFMEMORY;
    } else {
        int32_t created = 0;
        for (uint32_t k = 0; k < s->pending.count; ++k) {
            const SchedPendingEdge r = s->pending.items[k];
            uint32_t result = 0;
            if (scmFailed(insertEdge(s, r.sourceNode, n, r, 0, &result, true))) return SCM_E_OUTOFMEMORY;
            created += result == 1;
        }
        s->nodes.items[n].predCount = created;
    }
    s->pending.count = 0;
    if (s->nodes.count + 1 >= s->nodes.capacity && scmFailed(schedGrowList(s, SCHED_LIST_NODES)))
        return SCM_E_OUTOFMEMORY;
    ++s->nodes.count;
    s->nodes.items[s->nodes.count].state = 0;
    return SCM_OK;
}

uint32_t schedRemoveReady(SchedState* s, uint32_t node, uint32_t alsoRoots) {
    uint32_t found = 0;
    for (uint32_t k = 0; k < s->ready.count; ++k)
        if (s->ready.items[k] == node) {
            std::memmove(&s->ready.items[k], &s->ready.items[k + 1], (s->ready.count - k - 1) * sizeof(uint32_t));
            --s->ready.count;
            found = 1;
            break;
        }
    if (alsoRoots && s->roots)
        for (uint32_t k = 0; k < s->rootCount; ++k)
            if (s->roots[k] == node) {
                std::memmove(&s->roots[k], &s->roots[k + 1], (s->rootCount - k - 1) * sizeof(uint32_t));
                if (s->rootSegments)
                    std::memmove(&s->rootSegments[k], &s->rootSegments[k + 1],
                                 (s->rootCount - k - 1) * sizeof(uint32_t));
                --s->rootCount;
                break;
            }
    return found;
}

SchedEdge* schedUnlinkEdge(SchedState* s, uint32_t from, uint32_t to, SchedEdge* edge, uint32_t returnNextOut) {
    SchedNode& src = s->nodes.items[from];
    SchedNode& dst = s->nodes.items[to];
    for (SchedEdge** at = &src.outEdges; *at; at = &(*at)->nextOut)
        if (*at == edge) {
            *at = edge->nextOut;
            break;
        }
    for (SchedEdge** at = &dst.inEdges; *at; at = &(*at)->nextIn)
        if (*at == edge) {
            *at = edge->nextIn;
            break;
        }
    --dst.predCount;
    return returnNextOut ? edge->nextOut : edge->nextIn;
}

// ---- The build.

int32_t schedBuildBlockGraph(IrFunction* function, IrBlock* block, SchedState* s) {
    ScmContext* ctx = ctxOf(s);
    s->nodes.count = 0;
    s->ready.count = 0;
    irFree(ctx, s->roots);
    irFree(ctx, s->rootSegments);
    s->roots = s->rootSegments = nullptr;
    s->rootCount = 0;
    s->edgeLog.count = 0;
    s->blockNodeCount = 0;
    s->block = block;
    for (uint32_t& c : s->nodeChains) c = SCHED_NONE;
    if (s->mode == 0) s->phase = 1;
    if (s->mode != 0 && s->phase == 2) {
        if (scmFailed(listInit(ctx, s->writerRun, kRunStep)) || scmFailed(listInit(ctx, s->readerRun, kRunStep)))
            return SCM_E_OUTOFMEMORY;
    }
    s->lastRun = 0;
    s->nodes.items[0].state = 0;
    s->groupOpen = 0;
    s->groupPartner = nullptr;
    if (s->facts.markOutputSlice) {
        const uint32_t cls = s->owner->program->regClassCurrent;
        schedMarkOutputSlice(s->owner, block);
        dfSelectRegClass(s->owner, cls);
    }
    uint32_t maxLevel = 0;
    IrInstr* first = block->firstIr;
    IrInstr* last = block->lastIr;
    if (first && last && first != last->next) {
        for (IrInstr* i = first;; i = i->next) {
            const uint32_t n = s->nodes.count;
            SchedNode& node = s->nodes.items[n];
            if (node.state & SCHED_NODE_OPEN) {
                node.instrs[node.instrCount++] = i;
                s->groupOpen = paired(i) && i->partner ? 1 : 0;
                s->groupPartner = s->groupOpen ? i->partner : nullptr;
            } else {
                openNode(s, n, i);
                s->nodes.items[n].instrs[0] = i;
                s->nodes.items[n].instrCount = 1;
            }
            const uint32_t slot = s->nodes.items[n].instrCount - 1u;
            i->sched.schedNode = i->sched.schedNodeBuilt = int32_t(n);
            i->sched.schedSlot = i->sched.schedSlotBuilt = int32_t(slot);
            uint32_t readsFixed = 0, writesFixed = 0;
            if (s->mode != 0) {
                if (s->phase == 1)
                    i->branchMark = uint8_t((i->branchMark & ~IR_CHECK_SAVED) | ((i->branchMark & IR_CHECK) << 1));
                else
                    i->branchMark = uint8_t((i->branchMark & ~IR_CHECK) | ((i->branchMark & IR_CHECK_SAVED) >> 1));
                if (s->phase == 2) fixedUse(s, n, slot, &readsFixed, &writesFixed);
            }
            int32_t st = schedAddInstrDeps(function, block, s, i, writesFixed, readsFixed, n, slot);
            if (scmFailed(st)) return st;
            i->sched.schedLevel = s->readyLevel + (schedIsLongLatencyRead(i->opcode) ? 1 : 0);
            uint32_t level = 0;
            schedNodeLevel(s, n, 1, 1, &level);
            if (level > maxLevel) maxLevel = level;
            if (s->mode != 0 && s->phase == 2) {
                if (readsFixed && scmFailed(appendRun(s, s->readerRun, s->writerRun, 2, n, slot)))
                    return SCM_E_OUTOFMEMORY;
                if (writesFixed && scmFailed(appendRun(s, s->writerRun, s->readerRun, 1, n, slot)))
                    return SCM_E_OUTOFMEMORY;
            }
            // A node holds at most three instructions; a group chain that
            // runs on, or one cut by the block's end, closes its node anyway.
            const bool full = s->nodes.items[n].instrCount == 3;
            if (!s->groupOpen || full || i == last) {
                if (scmFailed(st = schedCloseNode(s, n))) return st;
                s->groupOpen = 0;
                s->groupPartner = nullptr;
            }
            if (i == last || !i->next) break;
        }
    }
    if (s->mode != 0 && s->phase == 2) {
        listFree(ctx, s->writerRun);
        listFree(ctx, s->readerRun);
    }
    if (s->ready.count) {
        void* r = nullptr;
        void* seg = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(s->ready.count) * 4, &r))) return SCM_E_OUTOFMEMORY;
        if (scmFailed(irAlloc(ctx, uint64_t(s->ready.count) * 4, &seg))) {
            irFree(ctx, r);
            return SCM_E_OUTOFMEMORY;
        }
        s->roots = static_cast<uint32_t*>(r);
        s->rootSegments = static_cast<uint32_t*>(seg);
        std::memcpy(s->roots, s->ready.items, s->ready.count * 4);
        std::memset(s->rootSegments, 0, s->ready.count * 4);
        s->rootCount = s->ready.count;
    }
    block->schedMaxLevel = s->maxLevel = maxLevel;
    const int32_t st = schedBuildPressureProfile(s);
    s->blockNodeCount = s->nodes.count;
    return st;
}

int32_t schedBuildPressureProfile(SchedState* s) {
    ScmContext* ctx = ctxOf(s);
    irFree(ctx, s->profile);
    s->profile = nullptr;
    s->profileLength = 0;
    if (s->maxLevel == 0) return SCM_OK;
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(s->maxLevel) * 4, &p))) return SCM_E_OUTOFMEMORY;
    s->profile = static_cast<uint32_t*>(p);
    s->profileLength = s->maxLevel;
    std::memset(s->profile, 0, uint64_t(s->maxLevel) * 4);
    auto loadLike = [](const IrInstr* i) {
        return schedIsSampler(i->opcode) || i->opcode == EU_LDU || i->opcode == EU_LDT || i->opcode == EU_PM_RD ||
               i->opcode == EU_GM_LD;
    };
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        const SchedNode& node = s->nodes.items[n];
        if (!node.outEdges || loadLike(node.instrs[0])) continue;
        uint32_t c = 0;
        for (uint32_t k = 0; k < node.instrCount; ++k) {
            const IrInstr* i = node.instrs[k];
            if ((i->opcode & 4) && i->dstType == IR_REG_GENERAL) c += i->repeat + 1;
        }
        uint32_t d = 0;
        for (const SchedEdge* e = node.outEdges; e; e = e->nextOut)
            for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count; l = s->edgeLog.items[l].previous) {
                const SchedEdgeLog& r = s->edgeLog.items[l];
                if (r.kind != SCHED_EDGE_TRUE) continue;
                const IrInstr* t = s->nodes.items[r.targetNode].instrs[r.targetSlot];
                if (!loadLike(t) && t->sched.schedLevel > d) d = t->sched.schedLevel;
            }
        // Levels above the profile (a target raised after the build) are
        // not counted rather than written past its end.
        for (uint32_t l = node.instrs[0]->sched.schedLevel; l < d && l < s->profileLength; ++l) s->profile[l] += c;
    }
    return SCM_OK;
}

void schedReleaseBlock(IrFunction*, IrBlock* block, SchedState* s, uint32_t full) {
    ScmContext* ctx = ctxOf(s);
    for (uint32_t** p : {&s->levelCountA, &s->levelCountB, &s->levelCountC, &s->reachStorage, &s->liveInSet, &s->roots,
                         &s->rootSegments}) {
        irFree(ctx, *p);
        *p = nullptr;
    }
    s->levelCountLength = 0;
    irFree(ctx, s->liveRegs);
    s->liveRegs = nullptr;
    irFree(ctx, s->regOwner);
    s->regOwner = nullptr;
    s->rootCount = 0;
    listFree(ctx, s->undoList1);
    listFree(ctx, s->undoList2);
    for (uint32_t n = 0; n < s->nodes.count; ++n) s->nodes.items[n].reach = s->nodes.items[n].reach2 = nullptr;
    if (block->firstIr && block->lastIr)
        for (IrInstr* i = block->firstIr;; i = i->next) {
            IrSchedFields& f = i->sched;
            if (f.waitConsumerCount || f.waitConsumers) irFree(ctx, f.waitConsumers);
            f.waitConsumers = nullptr;
            if (full) {
                std::memset(f.lastUseMask, 0, sizeof f.lastUseMask);
                f.countedDefMask = 0;
                f.useCount = f.pressureAfter = f.pressurePeak = f.touchedAfter = f.touchedPeak = 0;
                f.regChange = f.regTouched = f.regChangeLeft = 0;
                f.waitConsumerCount = f.waitProducerCount = 0;
                f.nextOutstanding = f.savedOutstanding = f.nextWaitListed = nullptr;
                f.issueCycle = f.schedNode = f.fixedDst = -1;
            }
            f.groupIndex = f.groupSlot = -1;
            if (i == block->lastIr || !i->next) break;
        }
    if (s->waitListHead) {
        irFree(ctx, s->waitListHead->sched.waitConsumers);
        irFree(ctx, s->waitListHead);
        s->waitListHead = nullptr;
    }
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        s->nodes.items[n].state &= uint8_t(~SCHED_NODE_OPEN);
        s->nodes.items[n].instrCount = 0;
    }
    s->outstanding = nullptr;
    schedFreeAllGroups(s->owner);
}
