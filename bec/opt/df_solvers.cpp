// The flow records of the data-flow framework and its two interprocedural
// bit-vector solvers: blocks in the order of a depth-first walk, functions
// callers first (forward) or in call order (backward), a worklist of queued
// blocks, and facts that enter a subroutine at its call sites and leave it at
// its returns.
#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_copy_propagation.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kAlwaysCondition = 7;
constexpr uint32_t kCallPredicate = 8196;

// Problem 0, the union problem: out |= (B ? A : C), meet ORs, start empty.
void unionTransfer(uint32_t* out, const DfBlockEntry& e, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] |= (e.b[i] & e.a[i]) | (~e.b[i] & e.c[i]);
}
void unionMeet(uint32_t* out, const uint32_t* in, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] |= in[i];
}
void clearVector(uint32_t* v, uint32_t n) { std::memset(v, 0, uint64_t(n) * 4); }
// The must-problems of the copy and load passes start from every bit and
// meet by intersection; those passes bring their own transfer.
void intersectMeet(uint32_t* out, const uint32_t* in, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] &= in[i];
}
void fillVector(uint32_t* v, uint32_t n) { std::memset(v, 0xFF, uint64_t(n) * 4); }

bool isCallBlock(const IrBlock& b) { return b.flowKind == IR_FLOW_CALL || b.flowKind == IR_FLOW_CALL_COND; }

bool listed(const DfFlowRecord& fr, uint32_t block) {
    return fr.entryOfBlock && block != IR_NONE && fr.entryOfBlock[block] != DF_NONE;
}

struct Solver {
    ScmDataStruct* ds;
    IrProgram* prog;
    const uint32_t* funcs;
    uint32_t funcCount;
    uint32_t words;
    const DfProblem& problem;
    uint32_t* scratch = nullptr;

    IrFunction& fn(uint32_t i) const { return prog->functions[i]; }
    DfFlowRecord& rec(uint32_t i) const { return *fn(i).flow; }
    DfBlockEntry* entryOf(uint32_t func, uint32_t block) const {
        DfFlowRecord& fr = rec(func);
        return block < fn(func).blockCapacity && listed(fr, block) ? &fr.entries[fr.entryOfBlock[block]] : nullptr;
    }
    void queue(uint32_t func, uint32_t block, bool low = false) const {
        DfBlockEntry* e = entryOf(func, block);
        if (!e) return;
        e->queued = 1;
        if (low) e->lowPriority = 1;
    }
    void queueAll(uint32_t func) const {
        DfFlowRecord& fr = rec(func);
        for (uint32_t e = 0; e < fr.entryCount; ++e) fr.entries[e].queued = 1;
    }
    bool isListedFunction(uint32_t func) const {
        for (uint32_t i = 0; i < funcCount && funcs[i] != DF_NONE; ++i)
            if (funcs[i] == func) return true;
        return false;
    }
    // The functions a call block of `func` reaches.
    template <typename Visit>
    void eachCallee(uint32_t func, uint32_t block, Visit visit) const {
        for (uint32_t l = fn(func).calleeHead; l != IR_NONE && l < prog->callLinkCount; l = prog->callLinks[l].next)
            if (prog->callLinks[l].callSite == block && prog->callLinks[l].other < prog->funcCount &&
                fn(prog->callLinks[l].other).flow && isListedFunction(prog->callLinks[l].other))
                visit(prog->callLinks[l].other);
    }
    // The call sites of `func`: caller and call block.
    template <typename Visit>
    void eachCallSite(uint32_t func, Visit visit) const {
        for (uint32_t l = fn(func).callerHead; l != IR_NONE && l < prog->callLinkCount; l = prog->callLinks[l].next) {
            const uint32_t caller = prog->callLinks[l].other, block = prog->callLinks[l].callSite;
            if (caller >= prog->funcCount || !isListedFunction(caller)) continue;
            if (block >= fn(caller).blockCapacity || fn(caller).blocks[block].dead) continue;
            visit(caller, block);
        }
    }
    bool lastCalleeMarked(uint32_t func, uint32_t block) const {
        uint32_t last = DF_NONE;
        eachCallee(func, block, [&](uint32_t c) { last = c; });
        const uint32_t* bits = fn(func).calleeBits;
        return bits && last != DF_NONE && ((bits[last >> 5] >> (last & 31)) & 1);
    }
    // A call that certainly runs: facts do not pass around it.
    bool callAlwaysRuns(uint32_t func, uint32_t block, bool backward) const {
        const IrBlock& b = fn(func).blocks[block];
        const IrInstr* last = b.lastIr;
        if (b.flowKind != IR_FLOW_CALL || !last) return false;
        if (dfIsGuarded(last)) return false;
        if (last->subOp != 0 && last->subOp != kAlwaysCondition) return false;
        if (last->src[0].opType == IR_REG_PREDICATE && last->src[0].reg != kCallPredicate) return false;
        if (lastCalleeMarked(func, block)) return false;
        if (backward) {
            const uint32_t op = last->opcode;
            if ((op == EU_BI || op == EU_BLI || op == EU_IFANYI || op == EU_IFALLI) && last->src[1].opType == 0)
                return false;
        }
        return true;
    }
    // The first queued entry, or with `preferHigh` the first queued one
    // without the low-priority flag when there is one.
    uint32_t pick(DfFlowRecord& fr, bool preferHigh) const {
        uint32_t first = DF_NONE;
        for (uint32_t e = 0; e < fr.entryCount; ++e) {
            if (!fr.entries[e].queued) continue;
            if (first == DF_NONE) first = e;
            if (!preferHigh || !fr.entries[e].lowPriority) return e;
        }
        return first;
    }
};

}  // namespace

const DfProblem dfProblemTable[3] = {
    {0, unionTransfer, unionMeet, clearVector},
    {1, optTransferAvailCopies, optMeetIntersectEntry, fillVector},
    {2, optTransferAvailLoads, intersectMeet, fillVector},
};

int32_t dfOrderFunctions(ScmDataStruct* ds, bool callersFirst) {
    IrProgram* p = ds->program;
    if (p->funcCount == 0) return SCM_OK;
    if (!p->funcOrder) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(p->funcCount) * 4, &mem))) return SCM_E_OUTOFMEMORY;
        p->funcOrder = static_cast<uint32_t*>(mem);
    }
    for (uint32_t i = 0; i < p->funcCount; ++i) {
        p->functions[i].visitMark = 0;
        p->funcOrder[i] = DF_NONE;
    }
    uint32_t n = 0;
    if (callersFirst) {
        prgCallGraphPostorder(ds, 0, p->funcOrder, &n);
        for (uint32_t i = 0; i < n / 2; ++i) {
            const uint32_t t = p->funcOrder[i];
            p->funcOrder[i] = p->funcOrder[n - 1 - i];
            p->funcOrder[n - 1 - i] = t;
        }
    } else {
        prgCallOrder(ds, 0, p->funcOrder, &n);
    }
    return SCM_OK;
}

int32_t dfPrepareFlowRecord(ScmDataStruct* ds, uint32_t func, uint32_t walk, uint32_t words) {
    IrFunction& f = ds->program->functions[func];
    ScmContext* ctx = ds->context;
    if (!f.flow) f.flow = &f.flow0;
    DfFlowRecord& fr = *f.flow;
    const uint32_t capacity = f.blocks ? f.blockCapacity : 0;
    if (fr.entryCapacity < capacity || !fr.entries) {
        irFree(ctx, fr.entries);
        irFree(ctx, fr.entryOfBlock);
        fr.entries = nullptr;
        fr.entryOfBlock = nullptr;
        fr.entryCapacity = 0;
        void* a = nullptr;
        void* b = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(capacity) * sizeof(DfBlockEntry) + sizeof(DfBlockEntry), &a)))
            return SCM_E_OUTOFMEMORY;
        fr.entries = static_cast<DfBlockEntry*>(a);
        if (scmFailed(irAlloc(ctx, uint64_t(capacity) * 4 + 4, &b))) return SCM_E_OUTOFMEMORY;
        fr.entryOfBlock = static_cast<uint32_t*>(b);
        fr.entryCapacity = capacity;
    }
    fr.entryCount = 0;
    for (uint32_t b = 0; b < capacity; ++b) {
        fr.entryOfBlock[b] = DF_NONE;
        f.blocks[b].visited = 0;
    }
    uint32_t n = 0;
    if (capacity > IR_FIRST_BLOCK && f.blocks[0].inUse) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(capacity) * 4 + 4, &mem))) return SCM_E_OUTOFMEMORY;
        auto* list = static_cast<uint32_t*>(mem);
        const int32_t s =
            walk == DF_WALK_PREORDER ? prgDfsPreorder(ds, func, 0, list, &n) : prgDfsPostorder(ds, func, 0, list, &n);
        if (scmFailed(s)) {
            irFree(ctx, list);
            return s;
        }
        for (uint32_t k = 0; k < n; ++k) {
            fr.entries[k] = DfBlockEntry{list[n - 1 - k], nullptr, nullptr, nullptr, 0, 0};
            fr.entryOfBlock[list[n - 1 - k]] = k;
        }
        irFree(ctx, list);
    }
    fr.entryCount = n;
    const uint64_t bytes = (2 + 3 * uint64_t(n)) * words * 4;
    if (fr.storageBytes < bytes || !fr.storage) {
        irFree(ctx, fr.storage);
        fr.storage = nullptr;
        fr.storageBytes = 0;
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, bytes, &mem))) return SCM_E_OUTOFMEMORY;
        fr.storage = static_cast<uint32_t*>(mem);
        fr.storageBytes = bytes;
    }
    std::memset(fr.storage, 0, bytes);
    fr.exitVector = fr.storage + words;
    fr.firstBlockVector = fr.storage + 2 * uint64_t(words);
    for (uint32_t k = 0; k < n; ++k) {
        DfBlockEntry& e = fr.entries[k];
        e.a = fr.firstBlockVector + 3 * uint64_t(k) * words;
        e.b = e.a + words;
        e.c = e.b + words;
    }
    return SCM_OK;
}

int32_t dfSolveForward(ScmDataStruct* ds, const uint32_t* funcs, uint32_t funcCount, uint32_t bits,
                       const uint32_t* entry, uint32_t problem) {
    IrProgram* prog = ds->program;
    const uint32_t words = (bits + 31) / 32 + 1;
    Solver sv{ds, prog, funcs, funcCount, words, dfProblemTable[problem < 3 ? problem : 0]};
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(words) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    sv.scratch = static_cast<uint32_t*>(mem);
    for (uint32_t i = 0; i < funcCount && funcs[i] != DF_NONE; ++i) {
        const uint32_t fi = funcs[i];
        DfFlowRecord& fr = sv.rec(fi);
        for (uint32_t e = 0; e < fr.entryCount; ++e) fr.entries[e].queued = 1, fr.entries[e].lowPriority = 0;
        if (fi == 0)
            std::memcpy(fr.storage, entry, uint64_t(words) * 4);
        else
            sv.problem.init(fr.storage, words);
    }
    for (bool any = true; any;) {
        any = false;
        for (uint32_t i = 0; i < funcCount && funcs[i] != DF_NONE; ++i) {
            const uint32_t fi = funcs[i];
            IrFunction& f = sv.fn(fi);
            DfFlowRecord& fr = sv.rec(fi);
            for (uint32_t e = sv.pick(fr, true); e != DF_NONE; e = sv.pick(fr, true)) {
                any = true;
                DfBlockEntry& be = fr.entries[e];
                be.queued = be.lowPriority = 0;
                const uint32_t block = be.block;
                if (block == IR_ENTRY_BLOCK) {
                    sv.eachCallSite(fi, [&](uint32_t caller, uint32_t cb) {
                        if (const DfBlockEntry* ce = sv.entryOf(caller, cb))
                            sv.problem.transfer(fr.storage, *ce, words);
                    });
                    std::memcpy(sv.scratch, fr.storage, uint64_t(words) * 4);
                } else {
                    sv.problem.init(sv.scratch, words);
                    for (uint32_t p : f.blocks[block].preds) {
                        const DfBlockEntry* pe = p == IR_NONE ? nullptr : sv.entryOf(fi, p);
                        if (!pe) continue;
                        if (isCallBlock(f.blocks[p])) {
                            sv.eachCallee(
                                fi, p, [&](uint32_t c) { sv.problem.meet(sv.scratch, sv.rec(c).exitVector, words); });
                            if (!sv.callAlwaysRuns(fi, p, false)) sv.problem.meet(sv.scratch, pe->c, words);
                        } else {
                            sv.problem.transfer(sv.scratch, *pe, words);
                        }
                    }
                }
                if (std::memcmp(sv.scratch, be.c, uint64_t(words) * 4) == 0) continue;
                std::memcpy(be.c, sv.scratch, uint64_t(words) * 4);
                for (uint32_t s : f.blocks[block].succ)
                    if (s != IR_NONE) sv.queue(fi, s);
                if (isCallBlock(f.blocks[block]))
                    sv.eachCallee(fi, block, [&](uint32_t c) {
                        sv.queueAll(c);
                        // A recursive call: the rest of the function first.
                        if (c == fi) sv.queue(c, IR_FIRST_BLOCK, true);
                    });
                if (block == IR_EXIT_BLOCK) {
                    sv.problem.meet(fr.exitVector, be.c, words);
                    sv.eachCallSite(fi, [&](uint32_t caller, uint32_t cb) {
                        for (uint32_t s : sv.fn(caller).blocks[cb].succ)
                            if (s != IR_NONE) sv.queue(caller, s);
                    });
                }
            }
        }
    }
    irFree(ds->context, sv.scratch);
    return SCM_OK;
}

int32_t dfSolveBackward(ScmDataStruct* ds, const uint32_t* funcs, uint32_t funcCount, uint32_t bits,
                        const uint32_t* exit, uint32_t problem) {
    IrProgram* prog = ds->program;
    const uint32_t words = (bits + 31) / 32;
    Solver sv{ds, prog, funcs, funcCount, words, dfProblemTable[problem < 3 ? problem : 0]};
    if (words == 0) return SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(words) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    sv.scratch = static_cast<uint32_t*>(mem);
    for (uint32_t i = 0; i < funcCount && funcs[i] != DF_NONE; ++i) {
        const uint32_t fi = funcs[i];
        DfFlowRecord& fr = sv.rec(fi);
        sv.queueAll(fi);
        if (fi == 0)
            std::memcpy(fr.exitVector, exit, uint64_t(words) * 4);
        else
            sv.problem.init(fr.exitVector, words);
    }
    for (bool any = true; any;) {
        any = false;
        for (uint32_t i = 0; i < funcCount && funcs[i] != DF_NONE; ++i) {
            const uint32_t fi = funcs[i];
            IrFunction& f = sv.fn(fi);
            DfFlowRecord& fr = sv.rec(fi);
            for (uint32_t e = sv.pick(fr, false); e != DF_NONE; e = sv.pick(fr, false)) {
                any = true;
                DfBlockEntry& be = fr.entries[e];
                be.queued = 0;
                const uint32_t block = be.block;
                if (block == IR_EXIT_BLOCK) {
                    sv.eachCallSite(fi, [&](uint32_t caller, uint32_t cb) {
                        if (const DfBlockEntry* ce = sv.entryOf(caller, cb))
                            sv.problem.meet(fr.exitVector, ce->c, words);
                    });
                    std::memcpy(sv.scratch, fr.exitVector, uint64_t(words) * 4);
                } else {
                    sv.problem.init(sv.scratch, words);
                    for (uint32_t s : f.blocks[block].succ) {
                        const DfBlockEntry* se = s == IR_NONE ? nullptr : sv.entryOf(fi, s);
                        if (!se) continue;
                        if (isCallBlock(f.blocks[s])) {
                            sv.eachCallee(fi, s,
                                          [&](uint32_t c) { sv.problem.meet(sv.scratch, sv.rec(c).storage, words); });
                            if (!sv.callAlwaysRuns(fi, s, true)) sv.problem.transfer(sv.scratch, *se, words);
                        } else {
                            sv.problem.transfer(sv.scratch, *se, words);
                        }
                    }
                }
                if (std::memcmp(sv.scratch, be.c, uint64_t(words) * 4) == 0) continue;
                std::memcpy(be.c, sv.scratch, uint64_t(words) * 4);
                for (uint32_t p : f.blocks[block].preds)
                    if (p != IR_NONE) sv.queue(fi, p);
                if (isCallBlock(f.blocks[block])) sv.eachCallee(fi, block, [&](uint32_t c) { sv.queueAll(c); });
                if (block == IR_ENTRY_BLOCK) {
                    sv.problem.transfer(fr.storage, be, words);
                    sv.eachCallSite(fi, [&](uint32_t caller, uint32_t cb) {
                        for (uint32_t p : sv.fn(caller).blocks[cb].preds)
                            if (p != IR_NONE) sv.queue(caller, p);
                    });
                }
            }
        }
    }
    irFree(ds->context, sv.scratch);
    return SCM_OK;
}

void dfFreeLiveSets(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (!p) return;
    irFree(ds->context, p->funcOrder);
    p->funcOrder = nullptr;
    for (uint32_t i = 0; p->functions && i < p->funcCount; ++i) {
        DfFlowRecord* fr = p->functions[i].flow;
        if (!fr) continue;
        irFree(ds->context, fr->entries);
        irFree(ds->context, fr->entryOfBlock);
        irFree(ds->context, fr->storage);
        *fr = DfFlowRecord{};
    }
}
