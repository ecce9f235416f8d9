// Register-pressure relief while the memory-operation pass places nodes:
// when too many fixed registers or counted values are live, a placed node
// that raised the count and an unplaced node that would lower it are
// chosen, the schedule is taken back to the placed node, and an ordering
// edge makes the freeing node go first.
#include <climits>
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_passes.h"

namespace {

constexpr uint32_t kUndoStep = 128;  // pairs
constexpr uint32_t kProfileLimit = 36;

SchedNode& nodeAt(SchedState* s, uint32_t n) { return s->nodes.items[n]; }
bool placed(const SchedState* s, uint32_t n) { return (s->nodes.items[n].state & SCHED_NODE_PLACED) != 0; }
bool unrelated(const SchedState* s, uint32_t a, uint32_t b) { return !schedReaches(s, a, b) && !schedReaches(s, b, a); }
bool holdsInputLoad(const SchedState* s, uint32_t n) {
    const SchedNode& x = s->nodes.items[n];
    for (uint32_t k = 0; k < x.instrCount; ++k) {
        const uint32_t op = x.instrs[k]->opcode;
        if (op == EU_INTP_CENTROID || op == EU_INTP_SAMP || op == EU_INTP_LINEAR || (op >> 24) == 0xE0 ||
            op == EU_ILD_SGV)
            return true;
    }
    return false;
}

int32_t startList(ScmContext* ctx, SchedList<uint32_t>& l) {
    l.count = 0;
    if (l.items) return SCM_OK;
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(kUndoStep) * 2 * sizeof(uint32_t), &p))) return SCM_E_OUTOFMEMORY;
    l.items = static_cast<uint32_t*>(p);
    l.capacity = kUndoStep * 2;
    return SCM_OK;
}

int32_t pushPair(ScmContext* ctx, SchedList<uint32_t>& l, uint32_t unplaced, uint32_t placedNode) {
    if (l.count + 2 > l.capacity && scmFailed(irGrowArray(ctx, &l, &l.capacity, kUndoStep * 2, sizeof(uint32_t))))
        return SCM_E_OUTOFMEMORY;
    l.items[l.count++] = unplaced;
    l.items[l.count++] = placedNode;
    return SCM_OK;
}

struct Best {
    int32_t sum;
    int32_t diff;
};

// 1 when the pair beats the best so far (which it then becomes).
uint32_t comparePair(SchedState* s, Best& best, uint32_t unplaced, uint32_t placedNode, uint32_t mode,
                     uint32_t repeatFlag) {
    const SchedNode& x = nodeAt(s, placedNode);
    const SchedNode& b = nodeAt(s, unplaced);
    if (mode == 1 && (x.nodeFlags & SCHED_HELD_PAIR)) return 0;
    bool repeats = false;
    for (uint32_t k = 0; k < x.instrCount; ++k) repeats |= x.instrs[k]->repeat != 0;
    if (mode == 0 && repeatFlag && repeats && x.heldValueCount <= 0) return 0;
    const int64_t diff = int64_t(x.priority) - int64_t(b.priority);
    const int64_t sum = int64_t(x.changeSum) + b.changeSum;
    bool accepted;
    if (diff <= 0)
        accepted = sum < best.sum || (sum == best.sum && (best.diff > 0 || !repeats));
    else
        accepted = sum < best.sum;
    if (!accepted) return 0;
    best.sum = int32_t(sum);
    best.diff = diff < INT32_MIN ? INT32_MIN : int32_t(diff);
    return 1;
}

uint32_t chooseFrom(SchedState* s, const SchedList<uint32_t>& l, Best& best, uint32_t mode, uint32_t repeatFlag,
                    uint32_t* outUnplaced, uint32_t* outPlaced) {
    uint32_t found = 0;
    for (uint32_t k = 0; k + 1 < l.count; k += 2)
        if (comparePair(s, best, l.items[k], l.items[k + 1], mode, repeatFlag)) {
            *outUnplaced = l.items[k];
            *outPlaced = l.items[k + 1];
            found = 1;
        }
    return found;
}

}  // namespace

int32_t schedPressureAddCandidate(SchedState* s, uint32_t b, uint32_t x) {
    ScmContext* ctx = s->owner->context;
    const SchedNode& xb = nodeAt(s, b);
    const SchedNode& xx = nodeAt(s, x);
    const int64_t level = xb.level;
    const int64_t d = schedIsLongLatencyNode(s, x) && xx.level ? int64_t(xx.level) - 1 : int64_t(xx.level);
    const int64_t g = xx.longPath;
    const int64_t e = xx.pathDepth;
    const int64_t reachLevel = e ? level + e : level;
    const int64_t maxLevel = s->maxLevel;
    const bool stretches = d < level && maxLevel < level + g - d &&
                           ((e && (xx.nodeFlags & SCHED_LONG_PATH_ENDS_LONG)) || g < reachLevel) &&
                           reachLevel >= maxLevel;
    if (stretches && s->maxLevel && s->undoList1.items) return pushPair(ctx, s->undoList1, b, x);
    return pushPair(ctx, s->undoList2, b, x);
}

int32_t schedPressureCollect(SchedState* s, uint32_t registerMode) {
    ScmContext* ctx = s->owner->context;
    if (scmFailed(startList(ctx, s->undoList2))) return SCM_E_OUTOFMEMORY;
    if (s->maxLevel && scmFailed(startList(ctx, s->undoList1))) return SCM_E_OUTOFMEMORY;
    for (uint32_t head = 0; head < SCHED_CHAINS; ++head)
        for (uint32_t b = s->pendingShrinkLists[head]; b != SCHED_NONE; b = nodeAt(s, b).pendingShrinkNext) {
            if (placed(s, b)) continue;
            if (registerMode) {
                for (uint32_t r = 0; r < s->fixedRegLimit && s->liveRegs && s->regOwner; ++r) {
                    const uint32_t x = s->regOwner[r].node;
                    if (!s->liveRegs[r] || x == SCHED_NONE || x >= s->nodes.count || !placed(s, x) ||
                        !unrelated(s, b, x))
                        continue;
                    if (scmFailed(schedPressureAddCandidate(s, b, x))) return SCM_E_OUTOFMEMORY;
                }
                continue;
            }
            if (nodeAt(s, b).rollbackEdges) continue;
            for (uint32_t h = 0; h < SCHED_CHAINS; ++h)
                for (uint32_t x = s->placedGrowLists[h]; x != SCHED_NONE; x = nodeAt(s, x).placedGrowNext) {
                    if (!placed(s, x) || holdsInputLoad(s, x) || !unrelated(s, b, x)) continue;
                    if (scmFailed(schedPressureAddCandidate(s, b, x))) return SCM_E_OUTOFMEMORY;
                }
        }
    return SCM_OK;
}

uint32_t schedPressureChoose(SchedState* s, uint32_t mode, uint32_t repeatFlag, uint32_t* outUnplaced,
                             uint32_t* outPlaced) {
    Best best{255, INT32_MAX};
    if (chooseFrom(s, s->undoList2, best, mode, repeatFlag, outUnplaced, outPlaced)) return 1;
    if (mode == 0) return chooseFrom(s, s->undoList1, best, mode, repeatFlag, outUnplaced, outPlaced);
    return 0;
}

int32_t schedReopenNode(SchedState* s, uint32_t n) {
    if (nodeAt(s, n).predCount == 0) {
        if (s->ready.count >= s->ready.capacity && scmFailed(schedGrowList(s, SCHED_LIST_READY)))
            return SCM_E_OUTOFMEMORY;
        s->ready.items[s->ready.count++] = n;
    }
    for (SchedEdge* e = nodeAt(s, n).outEdges; e; e = e->nextOut) {
        SchedNode& y = nodeAt(s, e->targetNode);
        if (y.predCount++ == 0 && !(y.state & SCHED_NODE_PLACED)) schedRemoveReady(s, e->targetNode, 0);
    }
    return SCM_OK;
}

void schedRestoreSuccessorEarliest(SchedState* s, uint32_t n) {
    for (SchedEdge* e = nodeAt(s, n).outEdges; e; e = e->nextOut) nodeAt(s, e->targetNode).earliest = e->savedEarliest;
}

int32_t schedUnplaceTail(IrFunction* f, IrBlock* b, SchedState* s, uint32_t p) {
    if (!nodeAt(s, p).instrCount || !b->firstIr) return SCM_OK;
    IrInstr* first = nodeAt(s, p).instrs[0];
    IrInstr* tailLast = b->lastIr;
    if (first == b->firstIr) {
        b->firstIr = b->lastIr = nullptr;
        s->pressure = s->pressurePeak = s->touched = s->touchedPeak = int32_t(s->liveInValues);
        s->cycle = 0;
    } else {
        IrInstr* prev = first->prev;
        prev->next = nullptr;
        b->lastIr = prev;
        s->pressure = prev->sched.pressureAfter;
        s->pressurePeak = prev->sched.pressurePeak;
        s->touched = prev->sched.touchedAfter;
        s->touchedPeak = prev->sched.touchedPeak;
        s->cycle = prev->sched.issueCycle < 0 ? 0 : uint32_t(prev->sched.issueCycle);
    }
    first->prev = nullptr;
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).state &= uint8_t(~SCHED_NODE_VISITED);
    for (IrInstr* i = first; i; i = i == tailLast ? nullptr : i->next) {
        if (i->opcode == EU_VOID) continue;
        const uint32_t n = schedFindNode(s, i, nullptr);
        if (n == SCHED_NONE || (nodeAt(s, n).state & SCHED_NODE_VISITED)) continue;
        if (scmFailed(schedReopenNode(s, n))) return SCM_E_OUTOFMEMORY;
        SchedNode& x = nodeAt(s, n);
        if (schedReaches(s, p, n)) x.placedCycle = -1;
        x.state &= uint8_t(~SCHED_NODE_PLACED);
        if (s->placedCount) --s->placedCount;
        x.state |= SCHED_NODE_VISITED;
    }
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).state &= uint8_t(~SCHED_NODE_VISITED);
    for (IrInstr* i = tailLast; i; i = i == first ? nullptr : i->prev) {
        const uint32_t n = schedFindNode(s, i, nullptr);
        if (n == SCHED_NONE || (nodeAt(s, n).state & SCHED_NODE_VISITED)) continue;
        if (scmFailed(schedUpdateUseCounts(f, b, s, n, 1))) return SCM_E_OUTOFMEMORY;
        schedTrackLongLatency(s, n, 1);
        schedAdjustLevelCounter(s, n, 1);
        schedAccountPressure(s, n, 1);
        schedRestoreSuccessorEarliest(s, n);
        nodeAt(s, n).state |= SCHED_NODE_VISITED;
    }
    // The taken-back instructions are no longer in any list.
    for (IrInstr* i = first; i;) {
        IrInstr* next = i == tailLast ? nullptr : i->next;
        i->next = i->prev = nullptr;
        i = next;
    }
    return SCM_OK;
}

int32_t schedRelievePressure(IrFunction* f, IrBlock* b, SchedState* s, uint32_t* outUndone, uint32_t* outOver) {
    *outUndone = 0;
    *outOver = 0;
    uint32_t live = 0;
    for (uint32_t r = 0; r < s->fixedRegLimit && s->liveRegs; ++r) live += s->liveRegs[r] != 0;
    if (s->limitBase < 32) s->limitBase = 32;
    const int64_t pressure = s->pressure;
    const bool settled = s->phase == 2 || !s->rebuildRequested;
    const bool high = pressure > int64_t(s->limitBase) && settled;
    s->limitCount = 9;
    const IrInstr* last = b->lastIr;
    if (last && last->sched.schedLevel && last->sched.schedLevel - 1 < s->profileLength && s->profile) {
        const uint32_t d = s->profile[last->sched.schedLevel - 1];
        if (d <= kProfileLimit) s->limitCount = (72 - d) / 4;
    }
    const bool countOver = s->limitCount < live;
    if (countOver && s->phase == 1) {
        *outOver = 1;
    } else {
        *outOver = pressure > 2 * int64_t(s->limitHigh) || (pressure > int64_t(s->limitHigh) && settled);
        if (!high) return SCM_OK;
    }
    uint32_t u = SCHED_NONE, p = SCHED_NONE, chosen = 0;
    bool decided = false;
    if (countOver) {
        if (s->phase == 1) {
            if (scmFailed(schedPressureCollect(s, 1))) return SCM_E_OUTOFMEMORY;
            if (s->undoList1.count == 0 && s->undoList2.count == 0) return SCM_OK;
            chosen = schedPressureChoose(s, 0, 1, &u, &p);
            decided = true;
        } else if (s->phase != 2) {
            return SCM_OK;
        }
    } else if (s->phase != 2 && s->rebuildRequested) {
        return SCM_OK;
    }
    if (!decided) {
        if (scmFailed(schedPressureCollect(s, 0))) return SCM_E_OUTOFMEMORY;
        if (pressure > int64_t(s->limitHigh)) {
            if (s->undoList1.count == 0 && s->undoList2.count == 0) return SCM_OK;
            chosen = schedPressureChoose(s, 0, 0, &u, &p);
        } else {
            if (s->undoList2.count == 0) return SCM_OK;
            chosen = schedPressureChoose(s, 1, 0, &u, &p);
        }
    }
    if (!chosen) return SCM_OK;
    if (scmFailed(schedUnplaceTail(f, b, s, p))) return SCM_E_OUTOFMEMORY;
    const uint32_t slot = nodeAt(s, u).instrCount ? nodeAt(s, u).instrCount - 1u : 0;
    const SchedPendingEdge r{u, slot, p, 0, SCHED_EDGE_ORDER, 0, SCHED_CLASS_ORDER};
    uint32_t result = 0;
    if (scmFailed(schedInsertEdge(s, u, p, r, 0, 1, &result))) return SCM_E_OUTOFMEMORY;
    // Levels may have moved with the edge: the counters are counted again
    // from the ready nodes.
    if (result && scmFailed(schedInitLevelCounters(f, b, s, 1))) return SCM_E_OUTOFMEMORY;
    ++nodeAt(s, u).rollbackEdges;
    *outUndone = 1;
    return SCM_OK;
}
