// The memory-operation pass: a cycle-driven list scheduler that starts
// long-latency work (loads, memory reads, samples) as early as its
// dependences allow while the pressure check keeps the live fixed
// registers in bounds, and decides which consumers of long-latency results
// stay wait points. The steps both list schedulers share (candidates,
// emission, releasing successors) live here too.
#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_passes.h"

namespace {

constexpr uint8_t kForceIssue = 0x01;      // IrInstr.constFlags: issued at once when the output slice is marked
constexpr uint32_t kNoEarlyInputs = 0x04;  // ScmDataStruct.inputFlags
constexpr uint32_t kReadyStep = 64;

SchedNode& nodeAt(SchedState* s, uint32_t n) { return s->nodes.items[n]; }
bool waitPoint(const IrInstr* i) { return (i->branchMark & IR_CHECK) != 0; }
bool placed(const SchedState* s, uint32_t n) { return (s->nodes.items[n].state & SCHED_NODE_PLACED) != 0; }
bool samplerNode(const SchedState* s, uint32_t n) {
    const SchedNode& x = s->nodes.items[n];
    return x.instrCount && (schedIsSampler(x.instrs[0]->opcode) || (x.nodeFlags & SCHED_HAS_SAMPLER));
}
uint32_t counterIndex(const SchedState* s, uint32_t n) {
    const uint32_t level = s->nodes.items[n].level;
    return schedIsLongLatencyNode(s, n) && level ? level - 1 : level;
}
// The register query of a node (it changes nothing): the sum of its
// instructions' changes to the counted values, and whether one of them
// reads or writes a fixed register.
SchedCandidateQuery queryNode(SchedState* s, uint32_t n) {
    SchedCandidateQuery q{0, 0, 1};
    for (uint32_t k = 0; k < s->nodes.items[n].instrCount; ++k) {
        int32_t dst = -1;
        int32_t src[6] = {-1, -1, -1, -1, -1, -1};
        q.sum += schedRegisterChange(s, n, k, 0, 1, 0, &dst, src);
        if (dst != -1) q.touchesFixed = 1;
        for (int32_t v : src)
            if (v != -1) q.touchesFixed = 1;
    }
    return q;
}
bool earlyInput(uint32_t op) {
    return op == EU_INTP_CENTROID || op == EU_INTP_SAMP || op == EU_INTP_LINEAR || op == EU_ILD || op == EU_ILD_IO ||
           op == EU_ILD_IV || op == EU_ILD_IVO || op == EU_ILD_SGV;
}

// Moves a node's level count between the waiting and the other counter
// when its waiting flag changed.
void recountWaiting(SchedState* s, uint32_t n, bool wasWaiting) {
    const bool waiting = (nodeAt(s, n).nodeFlags & SCHED_WAITING) != 0;
    if (waiting == wasWaiting || placed(s, n) || !s->levelCountA) return;
    const uint32_t k = counterIndex(s, n);
    if (k >= s->levelCountLength) return;
    uint32_t* from = wasWaiting ? s->levelCountB : s->levelCountA;
    uint32_t* to = wasWaiting ? s->levelCountA : s->levelCountB;
    if (from[k]) --from[k];
    ++to[k];
}

// The consumers a chain of outstanding producers waits on, other than `r`:
// one waits less (undo 0) or more again (undo 1).
void touchConsumers(SchedState* s, IrInstr* chain, const IrInstr* r, bool undo) {
    for (IrInstr* m = chain; m; m = m->sched.nextOutstanding)
        for (uint32_t k = 0; k < m->sched.waitConsumerCount && m->sched.waitConsumers; ++k) {
            const SchedNodeSlot at = m->sched.waitConsumers[k];
            if (at.node >= s->nodes.count || at.slot >= nodeAt(s, at.node).instrCount) continue;
            IrInstr* c = nodeAt(s, at.node).instrs[at.slot];
            if (c == r) continue;
            const bool wasWaiting = (nodeAt(s, at.node).nodeFlags & SCHED_WAITING) != 0;
            if (!undo) {
                if (c->sched.waitProducerCount == 0) continue;
                if (--c->sched.waitProducerCount != 0) continue;
                c->branchMark &= uint8_t(~IR_CHECK);
            } else {
                if (c->sched.waitProducerCount++ != 0) continue;
                c->branchMark |= IR_CHECK;
            }
            schedNodeLevel(s, at.node, 0, 1, nullptr);
            recountWaiting(s, at.node, wasWaiting);
        }
}

int32_t pushReady(SchedState* s, uint32_t n) {
    if (s->ready.count >= s->ready.capacity && scmFailed(schedGrowList(s, SCHED_LIST_READY))) return SCM_E_OUTOFMEMORY;
    s->ready.items[s->ready.count++] = n;
    return SCM_OK;
}

}  // namespace

bool schedIsLongLatencyNode(const SchedState* s, uint32_t n) {
    const SchedNode& x = s->nodes.items[n];
    return x.instrCount && (schedIsLongLatencyRead(x.instrs[0]->opcode) || (x.nodeFlags & SCHED_HAS_LONG_LATENCY));
}

// ---- Steps both list schedulers share.

void schedEmitNode(IrBlock* b, SchedState* s, uint32_t n) {
    SchedNode& x = nodeAt(s, n);
    for (uint32_t k = 0; k < x.instrCount; ++k) {
        IrInstr* i = x.instrs[k];
        if (!b->firstIr) {
            b->firstIr = i;
            i->prev = nullptr;
        } else {
            b->lastIr->next = i;
            i->prev = b->lastIr;
        }
        i->next = nullptr;
        b->lastIr = i;
    }
    x.state |= SCHED_NODE_PLACED;
    ++s->placedCount;
    s->stallRun = -1;
}

int32_t schedReleaseSuccessors(SchedState* s, uint32_t n) {
    const uint32_t c = s->cycle;
    schedRemoveReady(s, n, 0);
    const uint32_t own = nodeAt(s, n).earliest;
    for (SchedEdge* e = nodeAt(s, n).outEdges; e; e = e->nextOut) {
        const uint32_t t = e->targetNode;
        SchedNode& y = nodeAt(s, t);
        if (y.state & SCHED_NODE_PLACED) continue;
        if (--y.predCount == 0 && scmFailed(pushReady(s, t))) return SCM_E_OUTOFMEMORY;
        e->savedEarliest = y.earliest;
        uint32_t v = y.earliest;
        if (own > v) v = own;
        const uint32_t reach = c + uint32_t(e->distance < 0 ? 0 : e->distance);
        if (reach > v) v = reach;
        y.earliest = v;
    }
    return SCM_OK;
}

void schedStallCycle(IrFunction*, IrBlock* b, SchedState* s) {
    s->stallRun = s->stallRun == -1 ? 0 : s->stallRun + 1;
    if (b->lastIr) b->lastIr->sched.issueCycle = int32_t(s->cycle);
}

int32_t schedCollectCandidates(SchedState* s, uint32_t inOrder, uint32_t noWait) {
    SchedList<uint32_t>& c = s->candidates;
    SchedList<SchedCandidateQuery>& queries = s->candidateQueries;
    c.count = 0;
    s->candidateQueriesFresh = false;
    bool readyNeutral = false, readyLong = false, availNeutral = false, availLong = false;
    uint32_t first = SCHED_NONE;
    bool firstAvailable = false;
    for (uint32_t k = 0; k < s->ready.count; ++k) {
        const uint32_t n = s->ready.items[k];
        const SchedNode& x = nodeAt(s, n);
        if (s->facts.markOutputSlice && x.instrCount && (x.instrs[0]->constFlags & kForceIssue)) {
            if (c.count >= c.capacity && scmFailed(schedGrowList(s, SCHED_LIST_CANDIDATES))) return SCM_E_OUTOFMEMORY;
            if (c.count < queries.capacity) queries.items[c.count] = SchedCandidateQuery{};
            c.items[c.count++] = n;
            continue;
        }
        const bool available = s->cycle >= x.earliest;
        // In order mode nothing but the order key is tested.
        bool neutral = false, isLong = false;
        SchedCandidateQuery query{};
        if (!inOrder) {
            query = queryNode(s, n);
            neutral = query.sum <= 0;
            isLong = schedIsLongLatencyNode(s, n);
            readyNeutral |= neutral;
            readyLong |= isLong;
        }
        if (first == SCHED_NONE || x.order < nodeAt(s, first).order) {
            first = n;
            firstAvailable = available;
        }
        if (!available) continue;
        if (c.count >= c.capacity && scmFailed(schedGrowList(s, SCHED_LIST_CANDIDATES))) return SCM_E_OUTOFMEMORY;
        if (c.count < queries.capacity) queries.items[c.count] = query;
        c.items[c.count++] = n;
        availNeutral |= neutral;
        availLong |= isLong;
    }
    if (inOrder) {
        if (!noWait && first != SCHED_NONE && !firstAvailable) c.count = 0;
    } else if ((!noWait && readyLong && !availLong) || (s->pressure >= s->waitFloor && readyNeutral && !availNeutral)) {
        c.count = 0;
    }
    s->candidateQueriesFresh = !inOrder;
    return SCM_OK;
}

uint32_t schedWaitsForLongLatency(ScmDataStruct*, SchedState* s, uint32_t n) {
    const SchedNode& x = nodeAt(s, n);
    if (!(x.nodeFlags & SCHED_WAITING) && !(x.instrCount && waitPoint(x.instrs[0]))) return 0;
    const uint32_t k = counterIndex(s, n);
    if (!s->levelCountA) return 0;
    for (uint32_t j = 0; j < k && j < s->levelCountLength; ++j)
        if (s->levelCountA[j]) return 1;
    return 0;
}

uint32_t schedSelectCandidate(SchedState* s, IrBlock*, uint32_t* outNode, uint32_t over) {
    ScmDataStruct* ds = s->owner;
    const SchedList<uint32_t>& c = s->candidates;
    // The collection just before asked each candidate's query.
    const bool kept = s->candidateQueriesFresh;
    s->candidateQueriesFresh = false;
    *outNode = SCHED_NONE;
    if (c.count == 0) return 0;
    if (c.count == 1 && s->ready.count > 1) {
        const SchedNode& x = nodeAt(s, c.items[0]);
        if (x.instrCount && (schedIsBranch(x.instrs[0]->opcode) || (x.nodeFlags & SCHED_HAS_BRANCH))) return 0;
    }
    uint32_t best = SCHED_NONE;
    int32_t bestChange = 255, bestSum = 255;
    uint32_t bestPlaced = 0xFFFFFFFFu, bestPriority = 0, bestEarliest = 0xFFFFFFFFu;
    bool bestHeld = false, bestLong = false;
    bool anyTaken = false;
    auto take = [&](uint32_t n, const IrInstr* i, int32_t sum) {
        const SchedNode& x = nodeAt(s, n);
        best = n;
        bestChange = i->sched.regChange;
        bestSum = sum;
        bestPlaced = uint32_t(x.placedCycle);
        bestPriority = x.priority;
        bestEarliest = x.earliest;
        bestHeld = (x.nodeFlags & SCHED_HELD_PAIR) != 0;
        bestLong = schedIsLongLatencyNode(s, n);
        anyTaken = true;
    };
    for (uint32_t k = 0; k < c.count; ++k) {
        const uint32_t n = c.items[k];
        const SchedNode& x = nodeAt(s, n);
        if (!x.instrCount) continue;
        const IrInstr* i = x.instrs[0];
        if (s->facts.markOutputSlice && (i->constFlags & kForceIssue)) {
            *outNode = n;
            return 1;
        }
        const SchedCandidateQuery query = kept && k < s->candidateQueries.capacity && s->candidateQueries.items[k].known
                                              ? s->candidateQueries.items[k]
                                              : queryNode(s, n);
        const int32_t sum = query.sum;
        const bool touchesFixed = query.touchesFixed != 0;
        const bool wasPlaced = x.placedCycle != -1;
        const bool bestWasPlaced = best != SCHED_NONE && bestPlaced != 0xFFFFFFFFu;
        const bool higher = x.priority > bestPriority;
        const bool tieEarlier = x.priority == bestPriority && x.earliest < bestEarliest;
        bool taken = false;
        int rule;
        if (schedWaitsForLongLatency(ds, s, n)) {
            if (!over || samplerNode(s, n)) continue;
            rule = wasPlaced ? 3 : 5;
        } else {
            rule = wasPlaced ? 3 : samplerNode(s, n) ? 4 : 5;
        }
        if (rule == 3) {
            taken = !(best != SCHED_NONE && bestPlaced < uint32_t(x.placedCycle));
        } else if (rule == 4) {
            if (best == SCHED_NONE)
                taken = true;
            else if (bestWasPlaced)
                taken = false;
            else if (!bestLong || higher || tieEarlier)
                taken = !over || !(touchesFixed && sum > 0) || bestLong;
        } else if (touchesFixed) {
            if (best == SCHED_NONE) {
                taken = true;
            } else if (!bestWasPlaced && (over || !bestLong)) {
                const int32_t change = i->sched.regChange;
                if ((sum <= bestSum || change < bestChange) && (!over || change <= bestChange))
                    taken = sum != bestSum || higher || tieEarlier;
            }
        } else if (!(x.nodeFlags & SCHED_HELD_PAIR)) {
            if (best == SCHED_NONE) {
                taken = true;
            } else if (!bestWasPlaced && (over || !bestLong)) {
                if (bestSum < 0 || (over && bestChange < i->sched.regChange) || bestHeld)
                    taken = false;
                else
                    taken = bestSum != 0 || schedIsLoad(i->opcode) || higher || tieEarlier;
            }
        } else {
            if (best == SCHED_NONE) {
                taken = true;
            } else if (!bestWasPlaced) {
                bool skip = over ? (bestSum < 0 || bestChange < i->sched.regChange) : (bestLong || bestSum < 0);
                if (!skip && bestHeld && !higher && (x.priority < bestPriority || bestEarliest <= x.earliest))
                    skip = true;
                taken = !skip;
            }
        }
        if (!taken) continue;
        take(n, i, sum);
        if (!(ds->inputFlags & kNoEarlyInputs) && earlyInput(i->opcode)) break;
    }
    if (!anyTaken) return 0;
    *outNode = best;
    return 1;
}

// ---- Level counters and wait points.

void schedAdjustLevelCounter(SchedState* s, uint32_t n, uint32_t add) {
    if (!s->levelCountA) return;
    const uint32_t k = counterIndex(s, n);
    // A level raised after the counters were sized has no entry: it is
    // counted at the last one rather than past the end.
    const uint32_t at = k < s->levelCountLength ? k : s->levelCountLength - 1;
    uint32_t* counters[2] = {(nodeAt(s, n).nodeFlags & SCHED_WAITING) ? s->levelCountB : s->levelCountA,
                             schedIsLongLatencyNode(s, n) ? s->levelCountC : nullptr};
    for (uint32_t* v : counters) {
        if (!v) continue;
        if (add)
            ++v[at];
        else if (v[at])
            --v[at];
    }
}

void schedCountLevelsFrom(SchedState* s, uint32_t n) {
    SchedNode& x = nodeAt(s, n);
    if (x.state & SCHED_NODE_VISITED) return;
    x.state |= SCHED_NODE_VISITED;
    schedAdjustLevelCounter(s, n, 1);
    for (SchedEdge* e = x.outEdges; e; e = e->nextOut)
        if (!(nodeAt(s, e->targetNode).state & (SCHED_NODE_VISITED | SCHED_NODE_PLACED)))
            schedCountLevelsFrom(s, e->targetNode);
}

namespace {

// The wait points at the block's start that wait for results from before
// the block hang under one scratch record, the outstanding chain's only
// member until the first of them is placed.
int32_t gatherBlockEntryWaits(SchedState* s, IrBlock* b, uint32_t count) {
    ScmContext* ctx = s->owner->context;
    if (s->waitListHead) {
        irFree(ctx, s->waitListHead->sched.waitConsumers);
        irFree(ctx, s->waitListHead);
        s->waitListHead = nullptr;
    }
    void* head = nullptr;
    void* list = nullptr;
    if (scmFailed(irAlloc(ctx, sizeof(IrInstr), &head))) return SCM_E_OUTOFMEMORY;
    if (scmFailed(irAlloc(ctx, uint64_t(count) * sizeof(SchedNodeSlot), &list))) {
        irFree(ctx, head);
        return SCM_E_OUTOFMEMORY;
    }
    std::memset(head, 0, sizeof(IrInstr));
    IrInstr* h = static_cast<IrInstr*>(head);
    h->sched.waitConsumers = static_cast<SchedNodeSlot*>(list);
    for (IrInstr* i = b->firstIr; h->sched.waitConsumerCount < count; i = i->next) {
        if (waitPoint(i) && (i->listFlags & IR_WAIT_LISTED)) {
            uint32_t slot = 0;
            const uint32_t n = schedFindNode(s, i, &slot);
            h->sched.waitConsumers[h->sched.waitConsumerCount++] = {n, slot};
            ++i->sched.waitProducerCount;
        }
        if (i == b->lastIr || !i->next) break;
    }
    s->waitListHead = h;
    s->outstanding = h;
    return SCM_OK;
}

}  // namespace

int32_t schedInitLevelCounters(IrFunction*, IrBlock* b, SchedState* s, uint32_t recount) {
    ScmContext* ctx = s->owner->context;
    for (uint32_t** v : {&s->levelCountA, &s->levelCountB, &s->levelCountC}) {
        irFree(ctx, *v);
        *v = nullptr;
    }
    s->levelCountLength = 0;
    const uint64_t entries = uint64_t(s->maxLevel) + 1;
    for (uint32_t** v : {&s->levelCountA, &s->levelCountB, &s->levelCountC}) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ctx, entries * 4, &p))) return SCM_E_OUTOFMEMORY;
        std::memset(p, 0, entries * 4);
        *v = static_cast<uint32_t*>(p);
    }
    s->levelCountLength = uint32_t(entries);
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).state &= uint8_t(~SCHED_NODE_VISITED);
    if (recount) {
        for (uint32_t k = 0; k < s->ready.count; ++k) schedCountLevelsFrom(s, s->ready.items[k]);
        return SCM_OK;
    }
    if (!b->firstIr || !b->lastIr) return SCM_OK;
    uint32_t gathered = 0;
    for (IrInstr* i = b->firstIr;; i = i->next) {
        const uint32_t n = schedFindNode(s, i, nullptr);
        if (n != SCHED_NONE && !(nodeAt(s, n).state & (SCHED_NODE_PLACED | SCHED_NODE_VISITED))) {
            schedAdjustLevelCounter(s, n, 1);
            nodeAt(s, n).state |= SCHED_NODE_VISITED;
        }
        if (waitPoint(i) && (i->listFlags & IR_WAIT_LISTED)) ++gathered;
        if (i == b->lastIr || !i->next) break;
    }
    return gathered ? gatherBlockEntryWaits(s, b, gathered) : SCM_OK;
}

void schedTrackLongLatency(SchedState* s, uint32_t n, uint32_t undo) {
    SchedNode& x = nodeAt(s, n);
    if (!undo) {
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            IrInstr* r = x.instrs[k];
            if (waitPoint(r) && s->outstanding) {
                touchConsumers(s, s->outstanding, r, false);
                r->sched.savedOutstanding = s->outstanding;
                s->outstanding = nullptr;
                if (r->opcode == EU_LDU || r->opcode == EU_LDT) {
                    r->sched.nextOutstanding = nullptr;
                    s->outstanding = r;
                    continue;
                }
            }
            if (schedIsLongLatencyRead(r->opcode)) {
                r->sched.nextOutstanding = s->outstanding;
                s->outstanding = r;
            }
        }
        return;
    }
    for (uint32_t k = x.instrCount; k-- > 0;) {
        IrInstr* r = x.instrs[k];
        if (schedIsLongLatencyRead(r->opcode) && s->outstanding == r) {
            s->outstanding = r->sched.nextOutstanding;
            r->sched.nextOutstanding = nullptr;
        }
        if (r->sched.savedOutstanding) {
            s->outstanding = r->sched.savedOutstanding;
            r->sched.savedOutstanding = nullptr;
            touchConsumers(s, s->outstanding, r, true);
        }
    }
}

int32_t schedResetReadyList(SchedState* s) {
    s->ready.count = 0;
    for (uint32_t k = 0; k < s->rootCount; ++k)
        if (scmFailed(pushReady(s, s->roots[k]))) return SCM_E_OUTOFMEMORY;
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        SchedNode& x = nodeAt(s, n);
        x.state &= uint8_t(~SCHED_NODE_PLACED);
        x.earliest = 0;
        x.predCount = 0;
    }
    for (uint32_t n = 0; n < s->nodes.count; ++n)
        for (SchedEdge* e = nodeAt(s, n).outEdges; e; e = e->nextOut) ++nodeAt(s, e->targetNode).predCount;
    return SCM_OK;
}

// ---- One block.

int32_t schedPrepareBlock(IrFunction* f, IrBlock* b, SchedState* s) {
    int32_t st;
    schedTopoOrder(s);
    if (scmFailed(st = schedComputeReachability(f, b, s))) return st;
    schedComputePriorities(f, b, s);
    if (scmFailed(st = schedComputePaths(f, b, s))) return st;
    if (scmFailed(st = schedOrderFixedRegisterLiveOuts(f, b, s))) return st;
    if (scmFailed(st = schedComputeChanges(f, b, s, 1))) return st;
    return schedInitLevelCounters(f, b, s, 0);
}

int32_t schedListScheduleBlockByPressure(IrFunction* f, IrBlock* b, SchedState* s) {
    IrInstr* oldFirst = b->firstIr;
    IrInstr* oldLast = b->lastIr;
    if (!oldFirst || !oldLast) return SCM_OK;
    IrInstr* before = oldFirst->prev;
    IrInstr* after = oldLast->next;
    b->firstIr = b->lastIr = nullptr;
    s->cycle = 0;
    s->pressure = s->pressurePeak = s->touched = s->touchedPeak = int32_t(s->liveInValues);
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).earliest = 0;
    s->placedCount = 0;
    s->undoList1.count = 0;
    s->undoList2.count = 0;
    s->waitFloor = 0;
    s->limitCount = 9;
    s->limitBase = uint32_t(s->pressure);
    s->limitHigh = uint32_t(s->pressure) + 32;
    s->stallRun = -1;
    int32_t st = SCM_OK;
    if (s->fixedRegLimit) st = schedInitLiveRegisters(s);
    // Every relief adds an ordering edge between two unrelated nodes, so it
    // cannot repeat for ever; the bound only keeps a block from spending
    // more than a few passes over its nodes on it.
    uint32_t reliefs = 0;
    const uint32_t reliefLimit = 8 * s->nodes.count + 64;
    bool afterPlacement = false;
    uint32_t over = 0;
    while (!scmFailed(st) && s->ready.count) {
        if (afterPlacement) {
            afterPlacement = false;
            for (;;) {
                uint32_t undone = 0;
                if (reliefs >= reliefLimit) break;
                if (scmFailed(st = schedRelievePressure(f, b, s, &undone, &over))) break;
                if (!undone) break;
                ++reliefs;
                if (!s->ready.count) break;
            }
            if (scmFailed(st)) break;
        }
        if (scmFailed(st = schedCollectCandidates(s, 0, over))) break;
        uint32_t n = SCHED_NONE;
        if (!schedSelectCandidate(s, b, &n, over)) {
            ++s->cycle;
            schedStallCycle(f, b, s);
            continue;
        }
        const SchedNode& x = nodeAt(s, n);
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            const uint32_t op = x.instrs[k]->opcode;
            s->cycle += 1 + (schedIsLongLatencyRead(op) || schedIsStore(op) ? 0 : x.instrs[k]->repeat);
        }
        schedAccountPressure(s, n, 0);
        schedAdjustLevelCounter(s, n, 0);
        schedTrackLongLatency(s, n, 0);
        if (scmFailed(st = schedUpdateUseCounts(f, b, s, n, 0))) break;
        schedEmitNode(b, s, n);
        if (scmFailed(st = schedReleaseSuccessors(s, n))) break;
        afterPlacement = true;
    }
    // Nothing is lost from the block: nodes a failed step left behind follow
    // in their node order (the pass then ends with the failure).
    for (uint32_t n = 0; n < s->nodes.count; ++n)
        if (!placed(s, n) && nodeAt(s, n).instrCount) {
            schedEmitNode(b, s, n);
            if (!scmFailed(st)) st = SCM_E_UNEXPECTED;
        }
    IrInstr* first = b->firstIr;
    if (!first) {
        b->firstIr = oldFirst;
        b->lastIr = oldLast;
        return st;
    }
    first->prev = before;
    if (before) before->next = first;
    b->lastIr->next = after;
    if (after) after->prev = b->lastIr;
    if (f->firstIr == oldFirst) f->firstIr = first;
    if (f->lastIr == oldLast) f->lastIr = b->lastIr;
    if (first != oldFirst) irMoveBranchTargetFlag(f, oldFirst, first);
    return st;
}

// ---- The pass.

int32_t schedScheduleMemoryOps(ScmDataStruct* ds, uint32_t function) {
    IrProgram* prog = ds->program;
    if (function >= prog->funcCount) return SCM_OK;
    int32_t st = schedAllocGroupPool(ds);
    if (scmFailed(st)) return st;
    SchedState* s = schedCreateState(ds, 1);
    if (!s) {
        schedFreeGroupPool(ds);
        return SCM_E_OUTOFMEMORY;
    }
    prog->sched = s;
    IrFunction* f = &prog->functions[function];
    ScmContext* ctx = ds->context;
    uint32_t* walk = nullptr;
    uint32_t count = 0;
    const uint32_t blocks = f->blocks ? f->blockCapacity : 0;
    auto finish = [&](int32_t status) {
        schedFreeState(s);
        prog->sched = nullptr;
        irFree(ctx, walk);
        schedFreeGroupPool(ds);
        return status;
    };
    if (!blocks) return finish(SCM_OK);
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(blocks) * 4 + 4, &mem))) return finish(SCM_E_OUTOFMEMORY);
    walk = static_cast<uint32_t*>(mem);
    for (uint32_t k = 0; k < blocks; ++k) f->blocks[k].visited = 0;
    if (scmFailed(st = prgDfsPostorder(ds, function, 0, walk, &count))) return finish(st);
    for (uint32_t w = 0; w < count && w < blocks; ++w) {
        const uint32_t bi = walk[w];
        if (bi < IR_FIRST_BLOCK || bi >= blocks) continue;
        IrBlock* b = &f->blocks[bi];
        if (!b->inUse || b->skip) continue;
        s->rebuildRequested = 0;
        s->phase = 1;
        schedAssignPairClasses(ds, function, bi);
        st = schedBuildBlockGraph(f, b, s);
        for (uint32_t round = 0; !scmFailed(st) && round < 2; ++round) {
            if (s->nodes.count && b->firstIr != b->lastIr) {
                st = schedPrepareBlock(f, b, s);
                if (!scmFailed(st) && b->firstIr) st = schedListScheduleBlockByPressure(f, b, s);
            }
            if (scmFailed(st) || !s->rebuildRequested || s->phase == 2) break;
            schedReleaseBlock(f, b, s, 1);
            s->phase = 2;
            st = schedBuildBlockGraph(f, b, s);
        }
        const uint32_t mode = prog->scheduleMode;
        if (!scmFailed(st) && (mode == 2 || mode == 3) && s->nodes.count && b->firstIr != b->lastIr) {
            st = schedResetReadyList(s);
            if (!scmFailed(st)) st = schedListScheduleBlock(f, b, s, 1, 2, 0);
        }
        schedReleaseBlock(f, b, s, 0);
        if (scmFailed(st)) return finish(st);
    }
    prog->memOpsScheduled = 1;
    return finish(SCM_OK);
}
