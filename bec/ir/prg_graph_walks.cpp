// Depth-first walks, the cycle-finding numbering walk, dominators and
// post-dominators over the blocks of one function. The walks keep their own
// stack instead of recursing: a function of a few thousand chained blocks
// must not exhaust the compiling thread's stack.
#include "bec/ir/prg_graph_walks.h"

#include <cstring>

#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

IrFunction& fn(ScmDataStruct* ds, uint32_t func) { return ds->program->functions[func]; }

// The block records a function's sets range over: entry, exit and every
// block up to the end marker.
uint32_t recordCount(const IrFunction& f) {
    if (!f.blocks) return 0;
    const uint64_t n = uint64_t(f.blockCount) + IR_FIRST_BLOCK;
    return n < f.blockCapacity ? uint32_t(n) : f.blockCapacity;
}

// A successor or predecessor slot that names a block of the function.
bool names(const IrFunction& f, uint32_t b, uint32_t limit) { return b != IR_NONE && b < limit && f.blocks[b].inUse; }

// The walks' frames: a block and the next successor slot to look at.
struct Frames {
    uint32_t* words = nullptr;
    uint32_t top = 0;
    int32_t make(ScmContext* ctx, uint32_t capacity) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(capacity) * 8 + 8, &mem))) return SCM_E_OUTOFMEMORY;
        words = static_cast<uint32_t*>(mem);
        return SCM_OK;
    }
    void push(uint32_t b) {
        words[2 * top] = b;
        words[2 * top + 1] = 0;
        ++top;
    }
    uint32_t block() const { return words[2 * (top - 1)]; }
    uint32_t& slot() { return words[2 * (top - 1) + 1]; }
};

int32_t dfsWalk(ScmDataStruct* ds, uint32_t func, uint32_t start, uint32_t* list, uint32_t* count, bool pre) {
    IrFunction& f = fn(ds, func);
    const uint32_t limit = f.blocks ? f.blockCapacity : 0;
    if (!names(f, start, limit) || f.blocks[start].visited) return SCM_OK;
    Frames st;
    if (scmFailed(st.make(ds->context, limit))) return SCM_E_OUTOFMEMORY;
    auto enter = [&](uint32_t b) {
        f.blocks[b].visited = 1;
        if (pre) list[(*count)++] = b;
        st.push(b);
    };
    enter(start);
    while (st.top) {
        const uint32_t b = st.block();
        if (st.slot() < 2) {
            const uint32_t s = f.blocks[b].succ[st.slot()++];
            if (names(f, s, limit) && !f.blocks[s].visited) enter(s);
            continue;
        }
        if (!pre) list[(*count)++] = b;
        --st.top;
    }
    irFree(ds->context, st.words);
    return SCM_OK;
}

// Dense sets over the n block records: one row of `words` words per block
// and a scratch row behind them.
struct BitMatrix {
    uint32_t* bits = nullptr;
    uint32_t n = 0;
    uint32_t words = 0;
    int32_t make(ScmContext* ctx, uint32_t records) {
        n = records;
        words = (records + 31) / 32;
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, (uint64_t(records) + 1) * words * 4, &mem))) return SCM_E_OUTOFMEMORY;
        bits = static_cast<uint32_t*>(mem);
        return SCM_OK;
    }
    uint32_t* row(uint32_t r) { return bits + uint64_t(r) * words; }
    uint32_t* scratch() { return row(n); }
    bool has(uint32_t r, uint32_t b) { return (row(r)[b >> 5] >> (b & 31)) & 1; }
    void fillAll(uint32_t* v) const {
        std::memset(v, 0xFF, uint64_t(words) * 4);
        if (n & 31) v[words - 1] = (1u << (n & 31)) - 1;
    }
    void only(uint32_t r, uint32_t b) {
        std::memset(row(r), 0, uint64_t(words) * 4);
        row(r)[b >> 5] |= 1u << (b & 31);
    }
    // Replaces row r with the scratch row; true when that changed it.
    bool takeScratch(uint32_t r) {
        if (std::memcmp(row(r), scratch(), uint64_t(words) * 4) == 0) return false;
        std::memcpy(row(r), scratch(), uint64_t(words) * 4);
        return true;
    }
};

// Turns the (post-)dominator rows of `sets` into immediate ones in `out`:
// a block's strict (post-)dominators less every block that strictly
// (post-)dominates one of them. The rows of `sets` stay whole, so the order
// in which the blocks are taken does not matter.
//
// Where the strict ones form a chain (a tree's dominators) that is only the
// nearest of them, the one whose own row is the block's strict row and that
// no other of them names: found from the rows' sizes, and checked, without
// taking the rows of the others out one by one (a long program's blocks
// have thousands of dominators each).
bool nearestOnly(BitMatrix& sets, BitMatrix& out, const uint32_t* sizes, uint32_t c) {
    uint32_t* r = out.row(c);
    uint32_t best = IR_NONE, bestSize = 0, strict = 0;
    bool tie = false;
    for (uint32_t w = 0; w < sets.words; ++w)
        for (uint32_t bits = r[w]; bits; bits &= bits - 1) {
            const uint32_t l = w * 32 + uint32_t(__builtin_ctz(bits));
            ++strict;
            if (sizes[l] > bestSize || best == IR_NONE) {
                best = l, bestSize = sizes[l], tie = false;
            } else if (sizes[l] == bestSize) {
                tie = true;
            }
        }
    if (best == IR_NONE || tie || bestSize != strict) return false;
    if (std::memcmp(sets.row(best), r, uint64_t(sets.words) * 4) != 0) return false;
    for (uint32_t w = 0; w < sets.words; ++w)
        for (uint32_t bits = r[w]; bits; bits &= bits - 1) {
            const uint32_t l = w * 32 + uint32_t(__builtin_ctz(bits));
            if (l != best && sets.has(l, best)) return false;
        }
    std::memset(r, 0, uint64_t(sets.words) * 4);
    r[best >> 5] |= 1u << (best & 31);
    return true;
}

// `sizes` is room for a word per block.
void immediateRows(BitMatrix& sets, BitMatrix& out, const uint32_t* order, uint32_t count, uint32_t root,
                   uint32_t* sizes) {
    std::memcpy(out.bits, sets.bits, (uint64_t(sets.n) + 1) * sets.words * 4);
    for (uint32_t b = 0; b < sets.n; ++b) out.row(b)[b >> 5] &= ~(1u << (b & 31));
    for (uint32_t b = 0; b < sets.n; ++b) {
        uint32_t size = 0;
        for (uint32_t w = 0; w < sets.words; ++w) size += uint32_t(__builtin_popcount(sets.row(b)[w]));
        sizes[b] = size;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t c = order[k];
        if (c == root) continue;
        if (nearestOnly(sets, out, sizes, c)) continue;
        uint32_t* r = out.row(c);
        for (uint32_t l = 0; l < sets.n; ++l) {
            if (l == c || !sets.has(c, l)) continue;
            const uint32_t* strictOfL = sets.row(l);
            for (uint32_t w = 0; w < sets.words; ++w) {
                uint32_t drop = strictOfL[w];
                if ((l >> 5) == w) drop &= ~(1u << (l & 31));
                r[w] &= ~drop;
            }
        }
    }
}

void clearVisited(IrFunction& f, uint32_t n) {
    for (uint32_t b = 0; b < n; ++b) f.blocks[b].visited = 0;
}

}  // namespace

int32_t prgDfsPreorder(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count) {
    return dfsWalk(ds, func, block, list, count, true);
}

int32_t prgDfsPreorderFrom(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count, uint32_t,
                           uint32_t) {
    return dfsWalk(ds, func, block, list, count, true);
}

int32_t prgDfsPostorder(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count) {
    return dfsWalk(ds, func, block, list, count, false);
}

int32_t prgDfsNumbering(ScmDataStruct* ds, uint32_t func, uint32_t block, PrgNumbering* state, uint32_t* count) {
    IrFunction& f = fn(ds, func);
    const uint32_t limit = recordCount(f);
    if (!names(f, block, limit) || state->discovery[block]) return SCM_OK;
    Frames st;
    if (scmFailed(st.make(ds->context, limit))) return SCM_E_OUTOFMEMORY;
    PrgNumbering& s = *state;
    // The visited word marks a block that is on the component stack.
    auto enter = [&](uint32_t b) {
        f.blocks[b].visited = 1;
        s.discovery[b] = s.low[b] = uint32_t(++s.counter);
        s.stack[s.top++] = b;
        ++*count;
        st.push(b);
    };
    auto lower = [](uint32_t& v, uint32_t by) { v = by < v ? by : v; };
    enter(block);
    while (st.top) {
        const uint32_t b = st.block();
        if (st.slot() < 2) {
            const uint32_t n = f.blocks[b].succ[st.slot()++];
            if (!names(f, n, limit)) continue;
            if (s.discovery[n] == 0)
                enter(n);
            else if (f.blocks[n].visited)
                lower(s.low[b], s.discovery[n]);
            continue;
        }
        --st.top;
        if (st.top) lower(s.low[st.block()], s.low[b]);
        if (s.discovery[b] != s.low[b]) continue;
        // b roots a component: pop it. A component of several blocks is a
        // cycle; so is one block that branches to itself, which a pass
        // that drops the first write of a loop must see as a loop too.
        uint32_t popped = 0, first = s.top;
        uint32_t m;
        do {
            m = s.stack[--s.top];
            f.blocks[m].visited = 0;
            ++popped;
        } while (m != b);
        const bool selfEdge = f.blocks[b].succ[0] == b || f.blocks[b].succ[1] == b;
        if (popped > 1 || selfEdge)
            for (uint32_t k = s.top; k < first; ++k) s.loopSet[s.stack[k] >> 5] |= 1u << (s.stack[k] & 31);
    }
    irFree(ds->context, st.words);
    return SCM_OK;
}

int32_t prgAllocBlockLists(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    ScmContext* ctx = ds->context;
    prgFreeBlockLists(ds);
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(p->funcCount) * sizeof(IrBlockList*) + sizeof(IrBlockList*), &mem)))
        return SCM_E_OUTOFMEMORY;
    p->blockLists = static_cast<IrBlockList**>(mem);
    std::memset(p->blockLists, 0, uint64_t(p->funcCount) * sizeof(IrBlockList*));
    for (uint32_t k = 0; k < p->funcCount; ++k) {
        const IrFunction& f = p->functions[k];
        const uint32_t capacity = f.blocks ? f.blockCapacity : 0;
        mem = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(capacity) * sizeof(IrBlockList) + sizeof(IrBlockList), &mem))) {
            // Leave nothing half made: a caller that fails here frees nothing.
            prgFreeBlockLists(ds);
            return SCM_E_OUTOFMEMORY;
        }
        auto* nodes = static_cast<IrBlockList*>(mem);
        std::memset(nodes, 0, uint64_t(capacity) * sizeof(IrBlockList));
        // Every record up to the end marker names its block, entry and exit
        // and the last real blocks included.
        const uint32_t n = recordCount(f);
        for (uint32_t j = 0; j < n; ++j) nodes[j].block = &f.blocks[j];
        p->blockLists[k] = nodes;
    }
    return SCM_OK;
}

void prgFreeBlockLists(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p || !p->blockLists) return;
    for (uint32_t k = 0; k < p->funcCount; ++k) irFree(ds->context, p->blockLists[k]);
    irFree(ds->context, p->blockLists);
    p->blockLists = nullptr;
}

int32_t prgComputeDominators(ScmDataStruct* ds, uint32_t func) {
    IrProgram* p = ds->program;
    IrFunction& f = fn(ds, func);
    if (!p->blockLists || !p->blockLists[func]) return SCM_E_INVALIDARG;
    const uint32_t n = recordCount(f);
    if (n == 0) return SCM_OK;
    ScmContext* ctx = ds->context;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(n) * 8, &mem))) return SCM_E_OUTOFMEMORY;
    auto* order = static_cast<uint32_t*>(mem);  // and the rows' sizes behind
    BitMatrix dom, idom;
    if (scmFailed(dom.make(ctx, n)) || scmFailed(idom.make(ctx, n))) {
        irFree(ctx, order);
        irFree(ctx, dom.bits);
        return SCM_E_OUTOFMEMORY;
    }
    int32_t status = SCM_OK;
    uint32_t count = 0;
    clearVisited(f, n);
    if (scmFailed(status = prgDfsPreorder(ds, func, IR_ENTRY_BLOCK, order, &count))) count = 0;

    dom.only(IR_ENTRY_BLOCK, IR_ENTRY_BLOCK);
    for (uint32_t b = 1; b < n; ++b) dom.fillAll(dom.row(b));
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t d = order[k];
            if (d == IR_ENTRY_BLOCK) continue;
            uint32_t* s = dom.scratch();
            dom.fillAll(s);
            for (uint32_t pred : f.blocks[d].preds) {
                if (pred == IR_NONE || pred >= n) continue;
                for (uint32_t w = 0; w < dom.words; ++w) s[w] &= dom.row(pred)[w];
            }
            s[d >> 5] |= 1u << (d & 31);
            changed |= dom.takeScratch(d);
        }
    }
    immediateRows(dom, idom, order, count, IR_ENTRY_BLOCK, order + n);

    IrBlockList* nodes = p->blockLists[func];
    for (uint32_t b = 0; b < n; ++b) nodes[b].parent = nodes[b].firstChild = nodes[b].nextSibling = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t c = order[k];
        for (uint32_t l = 0; l < n; ++l) {
            if (!idom.has(c, l)) continue;
            nodes[c].parent = &nodes[l];
            nodes[c].nextSibling = nodes[l].firstChild;
            nodes[l].firstChild = &nodes[c];
            break;
        }
    }
    irFree(ctx, order);
    irFree(ctx, dom.bits);
    irFree(ctx, idom.bits);
    return status;
}

int32_t prgComputeBlockSets(ScmDataStruct* ds, uint32_t func, IrLinkArray* links) {
    IrFunction& f = fn(ds, func);
    const uint32_t n = recordCount(f);
    if (n == 0) return SCM_OK;
    ScmContext* ctx = ds->context;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(n) * 8, &mem))) return SCM_E_OUTOFMEMORY;
    auto* order = static_cast<uint32_t*>(mem);  // and the rows' sizes behind
    BitMatrix pdom, ipdom;
    if (scmFailed(pdom.make(ctx, n)) || scmFailed(ipdom.make(ctx, n))) {
        irFree(ctx, order);
        irFree(ctx, pdom.bits);
        return SCM_E_OUTOFMEMORY;
    }
    int32_t status = SCM_OK;
    uint32_t count = 0;
    clearVisited(f, n);
    if (scmFailed(status = prgDfsPostorder(ds, func, IR_ENTRY_BLOCK, order, &count))) count = 0;

    for (uint32_t b = 0; b < n; ++b) pdom.fillAll(pdom.row(b));
    if (n > IR_EXIT_BLOCK) pdom.only(IR_EXIT_BLOCK, IR_EXIT_BLOCK);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t d = order[k];
            if (d == IR_EXIT_BLOCK) continue;
            uint32_t* s = pdom.scratch();
            pdom.fillAll(s);
            for (uint32_t succ : f.blocks[d].succ) {
                if (succ == IR_NONE || succ >= n) continue;
                for (uint32_t w = 0; w < pdom.words; ++w) s[w] &= pdom.row(succ)[w];
            }
            s[d >> 5] |= 1u << (d & 31);
            changed |= pdom.takeScratch(d);
        }
    }
    immediateRows(pdom, ipdom, order, count, IR_EXIT_BLOCK, order + n);

    auto fill = [&](BitMatrix& m, uint32_t c, IrLinkList& list) {
        list = IrLinkList{0, IR_NONE, IR_NONE};
        for (uint32_t b = 0; b < n && !scmFailed(status); ++b)
            if (m.has(c, b)) status = lowerAppendLinkRecord(ds, links, &list, int32_t(b), 0);
    };
    for (uint32_t k = 0; k < count && !scmFailed(status); ++k) fill(pdom, order[k], f.blocks[order[k]].pdomList);
    for (uint32_t k = 0; k < count && !scmFailed(status); ++k) fill(ipdom, order[k], f.blocks[order[k]].ipdomList);
    irFree(ctx, order);
    irFree(ctx, pdom.bits);
    irFree(ctx, ipdom.bits);
    return status;
}

int32_t lowerAppendLinkRecord(ScmDataStruct* ds, IrLinkArray* links, IrLinkList* list, int32_t value, uint32_t extra) {
    // Grow before writing: a full array (or one never allocated) takes no
    // record past its end.
    if (links->used >= links->capacity &&
        scmFailed(irGrowArray(ds->context, links, &links->capacity, IR_LINK_GROWTH, sizeof(IrLinkRecord))))
        return SCM_E_OUTOFMEMORY;
    const uint32_t at = links->used++;
    links->records[at] = IrLinkRecord{value, IR_NONE, extra};
    if (list->count == 0 || list->tail == IR_NONE)
        list->head = at;
    else
        links->records[list->tail].next = at;
    list->tail = at;
    ++list->count;
    return SCM_OK;
}
