// Facts over a finished graph: the order list (every node after all nodes it
// reaches, grouped by root), reachability sets with the removal of redundant
// ordering edges, longest-path priorities, path values and wait consumers,
// and their incremental update when an edge is added to the finished graph.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "bec/sched/sched_graph.h"

namespace {

SchedNode& nodeAt(SchedState* s, uint32_t n) { return s->nodes.items[n]; }
uint32_t entry(const SchedState* s, uint32_t position) { return s->nodes.items[position].orderEntry; }
bool hasLL(const SchedNode& n) { return (n.nodeFlags & SCHED_HAS_LONG_LATENCY) != 0; }
bool waitPoint(const IrInstr* i) { return (i->branchMark & IR_CHECK) != 0; }
const IrInstr* target(const SchedState* s, const SchedEdge* e) {
    return s->nodes.items[e->targetNode].instrs[e->targetSlot];
}

void mergeInto(SchedState* s, SchedNode& x, const SchedNode& y) {
    for (uint32_t w = 0; w < s->reachWords; ++w) {
        x.reach2[w] |= x.reach[w] & y.reach[w];
        x.reach2[w] |= y.reach2[w];
        x.reach[w] |= y.reach[w];
    }
}

void reachOf(SchedState* s, uint32_t n) {
    SchedNode& x = nodeAt(s, n);
    std::memset(x.reach, 0, s->reachWords * 4u);
    std::memset(x.reach2, 0, s->reachWords * 4u);
    x.reach[n >> 5] |= 1u << (n & 31);
    for (SchedEdge* e = x.outEdges; e; e = e->nextOut) {
        mergeInto(s, x, nodeAt(s, e->targetNode));
        if (s->mode == 0) {
            const SchedNode& y = nodeAt(s, e->targetNode);
            const bool fmad = e->kind == SCHED_EDGE_TRUE && y.instrCount == 1 && y.instrs[0]->opcode == EU_FMAD;
            x.nodeFlags = uint8_t(fmad ? x.nodeFlags | SCHED_FMAD_CHAIN : x.nodeFlags & ~SCHED_FMAD_CHAIN);
        }
    }
}

uint32_t priorityOf(SchedState* s, uint32_t n, bool afterEdge) {
    const SchedNode& x = nodeAt(s, n);
    if (!x.outEdges) return 0;
    uint32_t best = 0;
    for (const SchedEdge* e = x.outEdges; e; e = e->nextOut) {
        const uint32_t v = uint32_t(e->distance) + nodeAt(s, e->targetNode).priority;
        if (v > best) best = v;
    }
    const bool samplerOnly = s->facts.samplerLatencyOnly;
    const uint32_t lastOp = x.instrs[x.instrCount - 1]->opcode;
    if (!samplerOnly) {
        if (hasLL(x)) best += SCHED_LONG_LATENCY_PRIORITY;
    } else if (schedIsSampler(lastOp)) {
        best += afterEdge && lastOp == EU_SAMP_LD ? SCHED_SAMP_LD_PRIORITY : SCHED_LONG_LATENCY_PRIORITY;
    }
    return best;
}

// Steps of the path values every recomputation shares.
void pathsOf(SchedState* s, uint32_t n) {
    SchedNode& x = nodeAt(s, n);
    const bool firstLL = schedIsLongLatencyRead(x.instrs[0]->opcode);
    if (!x.outEdges) {
        x.longPath = int32_t(x.level);
        const bool ll = firstLL || hasLL(x);
        x.pathDepth = ll ? 1 : 0;
        x.nodeFlags = uint8_t(ll ? x.nodeFlags | SCHED_LONG_PATH_ENDS_LONG : x.nodeFlags & ~SCHED_LONG_PATH_ENDS_LONG);
        return;
    }
    uint32_t latest = 0xFFFFFFFFu;
    int32_t c = -1;
    bool e = false, eSet = false;
    uint32_t depth = 0;
    for (const SchedEdge* edge = x.outEdges; edge; edge = edge->nextOut) {
        const SchedNode& y = nodeAt(s, edge->targetNode);
        const uint32_t adjusted = schedAdjustedLevel(s, edge->targetNode, target(s, edge));
        const uint32_t v =
            y.latestStart != -1 && uint32_t(y.latestStart) > adjusted ? uint32_t(y.latestStart) : adjusted;
        if (v < latest) latest = v;
        if (y.longPath > c) c = y.longPath;
        if (!eSet && (y.nodeFlags & SCHED_LONG_PATH_ENDS_LONG)) e = eSet = true;
        if (y.pathDepth > depth) depth = y.pathDepth;
    }
    x.latestStart = int32_t(latest);
    const int32_t level = int32_t(x.level);
    bool bit;
    if (c < level) {
        x.longPath = level;
        bit = firstLL || hasLL(x);
    } else if (c == level) {
        if (!firstLL && !hasLL(x)) {
            x.longPath = c;
            bit = e;
        } else {
            x.longPath = level;
            bit = true;
        }
    } else {
        x.longPath = c;
        bit = e;
    }
    x.nodeFlags = uint8_t(bit ? x.nodeFlags | SCHED_LONG_PATH_ENDS_LONG : x.nodeFlags & ~SCHED_LONG_PATH_ENDS_LONG);
    x.pathDepth = depth + (firstLL || hasLL(x) ? 1 : 0);
}

}  // namespace

uint32_t schedAdjustedLevel(const SchedState* s, uint32_t y, const IrInstr* t) {
    const SchedNode& n = s->nodes.items[y];
    const bool lower = schedIsLongLatencyRead(t->opcode) || hasLL(n);
    return lower && n.level ? n.level - 1 : n.level;
}

// ---- Order list.

uint32_t schedTopoVisit(SchedState* s, uint32_t n) {
    SchedNode& x = nodeAt(s, n);
    x.state |= SCHED_NODE_VISITED;
    for (SchedEdge* e = x.outEdges; e; e = e->nextOut)
        if (!(nodeAt(s, e->targetNode).state & SCHED_NODE_VISITED)) schedTopoVisit(s, e->targetNode);
    // The list never holds more entries than nodes.
    if (s->orderCount < s->nodes.count) nodeAt(s, s->orderCount++).orderEntry = n;
    return s->orderCount;
}

void schedTopoOrder(SchedState* s) {
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).state &= uint8_t(~SCHED_NODE_VISITED);
    s->orderCount = 0;
    for (uint32_t k = 0; k < s->rootCount; ++k) {
        const uint32_t before = s->orderCount;
        if (!(nodeAt(s, s->roots[k]).state & SCHED_NODE_VISITED)) schedTopoVisit(s, s->roots[k]);
        if (s->rootSegments) s->rootSegments[k] = s->orderCount - before;
    }
}

uint32_t schedTopoIndex(const SchedState* s, uint32_t n) {
    for (uint32_t p = 0; p < s->orderCount; ++p)
        if (entry(s, p) == n) return p;
    return SCHED_NONE;
}

void schedTopoOrderAfterEdge(SchedState* s, uint32_t fromPosition, uint32_t toPosition) {
    for (uint32_t n = 0; n < s->nodes.count; ++n) nodeAt(s, n).state &= uint8_t(~SCHED_NODE_VISITED);
    uint32_t d = 0;
    for (uint32_t k = 0; k < s->rootCount && s->rootSegments; ++k) {
        const uint32_t e = d + s->rootSegments[k];
        const bool fromIn = fromPosition >= d && fromPosition < e;
        const bool toIn = toPosition >= d && toPosition < e;
        if (fromIn && toIn) {
            if (fromPosition < toPosition) {
                const uint32_t saved = s->orderCount;
                for (uint32_t p = 0; p < d; ++p) nodeAt(s, entry(s, p)).state |= SCHED_NODE_VISITED;
                s->orderCount = d;
                schedTopoVisit(s, s->roots[k]);
                s->orderCount = saved;
            }
            return;
        }
        d = e;
    }
    schedTopoOrder(s);
}

// ---- Reachability.

int32_t schedComputeReachability(IrFunction*, IrBlock*, SchedState* s) {
    ScmContext* ctx = s->owner->context;
    irFree(ctx, s->reachStorage);
    s->reachStorage = nullptr;
    s->reachWords = (s->nodes.count + 31) / 32;
    const uint64_t words = uint64_t(s->nodes.count) * 2 * s->reachWords;
    void* p = nullptr;
    if (words && scmFailed(irAlloc(ctx, words * 4, &p))) return SCM_E_OUTOFMEMORY;
    s->reachStorage = static_cast<uint32_t*>(p);
    for (uint32_t n = 0; n < s->nodes.count; ++n) {
        nodeAt(s, n).reach = s->reachStorage + uint64_t(2 * n) * s->reachWords;
        nodeAt(s, n).reach2 = s->reachStorage + uint64_t(2 * n + 1) * s->reachWords;
    }
    for (uint32_t p2 = 0; p2 < s->orderCount; ++p2) {
        const uint32_t n = entry(s, p2);
        reachOf(s, n);
        SchedNode& x = nodeAt(s, n);
        bool removed = false;
        for (SchedEdge* e = x.outEdges; e;) {
            const uint32_t y = e->targetNode;
            if (e->kind != SCHED_EDGE_TRUE && ((x.reach2[y >> 5] >> (y & 31)) & 1)) {
                e = schedUnlinkEdge(s, n, y, e, 1);
                removed = true;
            } else {
                e = e->nextOut;
            }
        }
        if (removed) reachOf(s, n);
    }
    return SCM_OK;
}

void schedMergeReachOnEdge(SchedState* s, uint32_t from, uint32_t to) {
    if (!s->reachStorage) return;
    uint32_t p = 0;
    while (p < s->orderCount && entry(s, p) != from) ++p;
    for (; p < s->orderCount; ++p) {
        const uint32_t n = entry(s, p);
        if (schedReaches(s, n, from)) mergeInto(s, nodeAt(s, n), nodeAt(s, to));
    }
}

void schedMergeReach(SchedState* s, uint32_t into, uint32_t from) {
    if (!s->reachStorage) return;
    SchedNode& a = nodeAt(s, into);
    const SchedNode& b = nodeAt(s, from);
    for (uint32_t w = 0; w < s->reachWords; ++w) a.reach[w] |= b.reach[w];
    for (uint32_t i = 0; i < s->nodes.count; ++i) {
        if (i == from || !schedReaches(s, from, i)) continue;
        const SchedNode& x = nodeAt(s, i);
        const uint32_t w = i >> 5;
        a.reach2[w] |= (a.reach[w] & x.reach[w]) | x.reach2[w];
    }
    uint32_t p = schedTopoIndex(s, into);
    for (; p < s->orderCount; ++p) {
        const uint32_t n = entry(s, p);
        if (n != into && (schedReaches(s, n, into) || schedReaches(s, n, from))) mergeInto(s, nodeAt(s, n), a);
    }
}

// ---- Priorities and paths.

void schedComputePriorities(IrFunction*, IrBlock*, SchedState* s) {
    for (uint32_t p = 0; p < s->orderCount; ++p) {
        const uint32_t n = entry(s, p);
        nodeAt(s, n).priority = priorityOf(s, n, false);
    }
}

void schedUpdatePriorities(SchedState* s, uint32_t from, uint32_t to) {
    if (nodeAt(s, from).priority >= nodeAt(s, to).priority) return;
    uint32_t p = schedTopoIndex(s, from);
    for (; p < s->orderCount; ++p) {
        const uint32_t n = entry(s, p);
        if (schedReaches(s, n, from)) nodeAt(s, n).priority = priorityOf(s, n, true);
    }
}

int32_t schedComputePaths(IrFunction*, IrBlock*, SchedState* s) {
    ScmContext* ctx = s->owner->context;
    for (uint32_t p = 0; p < s->orderCount; ++p) {
        const uint32_t n = entry(s, p);
        SchedNode& x = nodeAt(s, n);
        for (uint32_t k = 0; k < x.instrCount; ++k) {
            IrSchedFields& f = x.instrs[k]->sched;
            irFree(ctx, f.waitConsumers);
            f.waitConsumers = nullptr;
            f.waitConsumerCount = 0;
        }
        if (x.outEdges) {
            for (const SchedEdge* e = x.outEdges; e; e = e->nextOut)
                for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count;
                     l = s->edgeLog.items[l].previous) {
                    const SchedEdgeLog& r = s->edgeLog.items[l];
                    if (r.kind != SCHED_EDGE_TRUE || r.edgeClass != SCHED_CLASS_GENERAL) continue;
                    IrInstr* t = nodeAt(s, r.targetNode).instrs[r.targetSlot];
                    IrInstr* src = x.instrs[r.sourceSlot];
                    if (schedIsLongLatencyRead(t->opcode)) x.nodeFlags |= SCHED_FEEDS_LONG_LATENCY;
                    if (schedIsLongLatencyRead(src->opcode) && waitPoint(t)) {
                        ++src->sched.waitConsumerCount;
                        ++t->sched.waitProducerCount;
                    }
                }
            for (const SchedEdge* e = x.outEdges; e; e = e->nextOut)
                if (nodeAt(s, e->targetNode).nodeFlags & SCHED_FEEDS_LONG_LATENCY)
                    x.nodeFlags |= SCHED_FEEDS_LONG_LATENCY;
            for (uint32_t k = 0; k < x.instrCount; ++k) {
                IrSchedFields& f = x.instrs[k]->sched;
                if (!f.waitConsumerCount) continue;
                void* mem = nullptr;
                if (scmFailed(irAlloc(ctx, uint64_t(f.waitConsumerCount) * sizeof(SchedNodeSlot), &mem)))
                    return SCM_E_OUTOFMEMORY;
                f.waitConsumers = static_cast<SchedNodeSlot*>(mem);
            }
            uint32_t filled[3] = {0, 0, 0};
            for (const SchedEdge* e = x.outEdges; e; e = e->nextOut)
                for (uint32_t l = e->logHead; l != SCHED_NONE && l < s->edgeLog.count;
                     l = s->edgeLog.items[l].previous) {
                    const SchedEdgeLog& r = s->edgeLog.items[l];
                    if (r.kind != SCHED_EDGE_TRUE || r.edgeClass != SCHED_CLASS_GENERAL || r.sourceSlot > 2) continue;
                    IrInstr* src = x.instrs[r.sourceSlot];
                    if (!schedIsLongLatencyRead(src->opcode) ||
                        !waitPoint(nodeAt(s, r.targetNode).instrs[r.targetSlot]))
                        continue;
                    uint32_t& at = filled[r.sourceSlot];
                    if (at < src->sched.waitConsumerCount)
                        src->sched.waitConsumers[at++] = {r.targetNode, r.targetSlot};
                }
        }
        pathsOf(s, n);
    }
    return SCM_OK;
}

void schedComputeLatestStart(SchedState* s, uint32_t from, uint32_t, uint32_t to, uint32_t, uint32_t force) {
    const SchedNode& a = nodeAt(s, from);
    const SchedNode& b = nodeAt(s, to);
    const uint32_t depth = a.pathDepth - (hasLL(a) && a.pathDepth ? 1 : 0);
    if (!force && depth >= b.pathDepth && a.longPath >= b.longPath) return;
    for (uint32_t p = 0; p < s->orderCount; ++p) pathsOf(s, entry(s, p));
}

// ---- Levels after an edge.

uint32_t schedPushLevels(SchedState* s, uint32_t n, uint32_t m) {
    SchedNode& x = nodeAt(s, n);
    for (SchedEdge* e = x.outEdges; e; e = e->nextOut) {
        const uint32_t y = e->targetNode;
        IrInstr* t = nodeAt(s, y).instrs[e->targetSlot];
        const IrInstr* src = x.instrs[e->sourceSlot];
        uint32_t want = x.level;
        if ((schedIsLongLatencyRead(src->opcode) || hasLL(x)) && !waitPoint(t) &&
            !(nodeAt(s, y).nodeFlags & SCHED_WAITING) && want)
            --want;
        if (schedAdjustedLevel(s, y, t) < want) {
            t->sched.schedLevel = want + (schedIsLongLatencyRead(t->opcode) ? 1 : 0);
            uint32_t level = 0;
            schedNodeLevel(s, y, 1, 0, &level);
            if (level > m) m = level;
        } else {
            e->mark = 1;
        }
    }
    for (SchedEdge* e = x.outEdges; e; e = e->nextOut) {
        if (e->mark)
            e->mark = 0;
        else
            m = schedPushLevels(s, e->targetNode, m);
    }
    return m;
}

uint32_t schedRelevelAfterEdge(SchedState* s, uint32_t from, uint32_t fromSlot, uint32_t to, uint32_t toSlot,
                               uint32_t* outChanged) {
    SchedNode& a = nodeAt(s, from);
    IrInstr* p = a.instrs[fromSlot];
    IrInstr* t = nodeAt(s, to).instrs[toSlot];
    const uint32_t b = schedAdjustedLevel(s, to, t);
    uint32_t d = a.level;
    const bool keep =
        waitPoint(t) || (nodeAt(s, to).nodeFlags & SCHED_WAITING) || (!schedIsLongLatencyRead(p->opcode) && !hasLL(a));
    if (!keep && d) --d;
    uint32_t m = s->block ? s->block->schedMaxLevel : s->maxLevel;
    if (s->maxLevel > m) m = s->maxLevel;
    uint32_t raised = 0;
    if (b < d) {
        t->sched.schedLevel = d + (schedIsLongLatencyRead(t->opcode) ? 1 : 0);
        uint32_t level = 0;
        schedNodeLevel(s, to, 1, 0, &level);
        if (level > m) m = level;
        m = schedPushLevels(s, to, m);
        raised = 1;
        if (outChanged) *outChanged = 1;
    }
    if (s->block) s->block->schedMaxLevel = m;
    s->maxLevel = m;
    return raised;
}

int32_t schedAfterEdgeInsert(SchedState* s, uint32_t from, uint32_t fromSlot, uint32_t to, uint32_t toSlot,
                             uint32_t* outChanged) {
    const uint32_t fp = schedTopoIndex(s, from);
    const uint32_t tp = schedTopoIndex(s, to);
    schedTopoOrderAfterEdge(s, fp, tp);
    schedMergeReachOnEdge(s, from, to);
    uint32_t changed = 0;
    schedRelevelAfterEdge(s, from, fromSlot, to, toSlot, &changed);
    schedComputeLatestStart(s, from, fromSlot, to, toSlot, changed);
    schedUpdatePriorities(s, from, to);
    if (outChanged) *outChanged = changed;
    return SCM_OK;
}
