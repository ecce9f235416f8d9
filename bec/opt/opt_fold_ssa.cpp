// The SSA view of constant folding: the register table of every written
// component, definition sites, dominators and iterated frontiers per
// function, the read and write summaries of subroutines, the phis (at
// iterated frontiers, at subroutine entries and exits, and where calls
// return), and the renaming walk over the dominator trees of the whole
// program that links every read to its reaching definition.
#include <cstring>
#include <initializer_list>

#include "bec/ir/ir_opcode_classes.h"
#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/prg_blocks.h"
#include "bec/opt/df_framework.h"
#include "bec/opt/opt_fold.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIgnoredType = 4;
constexpr uint8_t kReturnSiteFlag = 0x08;  // function flag byte, bit 3
// Array registers past the last one a stride can hold are never named.
constexpr uint32_t kArrayRegisters = DF_ARRAY_STRIDE / 4;

bool isCallKind(uint32_t k) { return k == IR_FLOW_CALL || k == IR_FLOW_CALL_COND; }

uint32_t words(uint32_t bits) { return (bits + 31) / 32; }
bool bit(const uint32_t* set, uint32_t b) { return (set[b / 32] >> (b % 32)) & 1; }
void setBit(uint32_t* set, uint32_t b) { set[b / 32] |= 1u << (b % 32); }

template <typename T>
T* allocZeroed(ScmDataStruct* ds, uint64_t count) {
    void* mem = nullptr;
    if (count == 0) count = 1;
    if (scmFailed(irAlloc(ds->context, count * sizeof(T), &mem))) return nullptr;
    std::memset(mem, 0, count * sizeof(T));
    return static_cast<T*>(mem);
}

IrProgram& prog(ScmDataStruct* ds) { return *ds->program; }

// The instructions of a block in order.
template <typename Visit>
void eachInstr(IrBlock& b, Visit visit) {
    for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) visit(i);
}

// A written instruction in the sense of the view: a register write, or a
// write through an index (which always names the array it writes).
bool definesRegisters(const IrInstr* i) { return (i->opcode & 4) || i->dstType == IR_REG_RELATIVE; }

uint32_t lookupType(uint32_t type) {
    return type == IR_REG_GENERAL_INDEXED || type == IR_REG_RELATIVE ? IR_REG_GENERAL : type;
}

// The registers of the array an indexed write names: base and count. 0 when
// the declaration is missing: the write could reach any register of the
// array, so the view cannot be built.
bool arrayOf(ScmDataStruct* ds, const IrInstr* i, uint32_t* base, uint32_t* count) {
    const IrDeclEntry* e = irFindDeclEntry(ds, i->dstIndexReg);
    if (!e) return false;
    *base = DF_ARRAY_FIRST + DF_ARRAY_STRIDE * e->key;
    *count = e->size < kArrayRegisters ? e->size : kArrayRegisters;
    return true;
}

// Calls `visit(type, reg, k)` for every register component the instruction
// defines, k the written component (the array's components all count as
// component 0 of an indexed write). False when an indexed write names no
// declared array.
template <typename Visit>
bool eachDefinition(ScmDataStruct* ds, const IrInstr* i, Visit visit) {
    if (!definesRegisters(i)) return true;
    if (i->dstType == IR_REG_RELATIVE) {
        uint32_t base = 0, count = 0;
        if (!arrayOf(ds, i, &base, &count)) return false;
        for (uint32_t r = 0; r < count; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (!visit(uint32_t(IR_REG_GENERAL), base + 4 * r + c, 0u)) return true;
        return true;
    }
    const uint32_t mask = optFoldWrittenMask(i);
    for (uint32_t k = 0; k < 4; ++k)
        if ((mask >> k) & 1)
            if (!visit(i->dstType, optFoldAdvance(i->dstReg, k), k)) return true;
    return true;
}

// Calls `visit(source, j, type, reg)` for every source component the
// instruction reads.
template <typename Visit>
void eachRead(const IrInstr* i, Visit visit) {
    if (optFoldReadsNothing(i)) return;
    const uint32_t last = i->repeat < 3 ? i->repeat : 3;
    for (uint32_t j = 0; j <= last; ++j)
        for (uint32_t s = 0; s < (i->opcode & 3); ++s) {
            const IrOperand& o = i->src[s];
            if (j > 0 && (o.elemFlags & IR_NO_REPEAT)) continue;
            visit(s, j, lookupType(o.opType), optFoldAdvance(o.reg, j));
        }
}

// The phis by register entry and block, in an open hash: a return site
// merges every register its callee writes, and a search of the block's list
// for each of them was quadratic.
uint32_t phiHash(const FoldRegEntry* e, uint32_t func, uint32_t block, uint32_t capacity) {
    const uint64_t key =
        uint64_t(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B97F4A7C15ull ^ (func * 0x85EBCA77u) ^ (block * 0xC2B2AE3Du);
    return uint32_t((key * 0xFF51AFD7ED558CCDull) >> (64 - __builtin_ctz(capacity)));
}

FoldPhi** phiSlot(FoldState* st, const FoldRegEntry* e, uint32_t func, uint32_t block) {
    const uint32_t mask = st->phiIndexCapacity - 1;
    for (uint32_t k = phiHash(e, func, block, st->phiIndexCapacity);; k = (k + 1) & mask) {
        FoldPhi** at = &st->phiIndex[k];
        if (!*at || ((*at)->entry == e && (*at)->func == func && (*at)->block == block)) return at;
    }
}

FoldPhi* findPhi(ScmDataStruct* ds, uint32_t func, uint32_t block, const FoldRegEntry* e) {
    FoldState* st = optFoldState(ds);
    return st->phiIndexCapacity ? *phiSlot(st, e, func, block) : nullptr;
}

// Files a new phi, the table doubled at half full; false when it cannot
// grow.
bool indexPhi(ScmDataStruct* ds, FoldPhi* p) {
    FoldState* st = optFoldState(ds);
    if (uint64_t(st->phiIndexCount + 1) * 2 > st->phiIndexCapacity) {
        const uint32_t capacity = st->phiIndexCapacity ? st->phiIndexCapacity * 2 : 256;
        FoldPhi** grown = capacity ? allocZeroed<FoldPhi*>(ds, capacity) : nullptr;
        if (!grown) return false;
        FoldPhi** old = st->phiIndex;
        const uint32_t oldCapacity = st->phiIndexCapacity;
        st->phiIndex = grown;
        st->phiIndexCapacity = capacity;
        for (uint32_t k = 0; k < oldCapacity; ++k)
            if (old[k]) *phiSlot(st, old[k]->entry, old[k]->func, old[k]->block) = old[k];
        irFree(ds->context, old);
    }
    *phiSlot(st, p->entry, p->func, p->block) = p;
    ++st->phiIndexCount;
    return true;
}

FoldPhi* newPhi(ScmDataStruct* ds, uint32_t func, uint32_t block, FoldRegEntry* e) {
    FoldState* st = optFoldState(ds);
    FoldPhi* p = foldPoolNew<FoldPhi>(ds, &st->phis);
    if (!p) return nullptr;
    p->func = func;
    p->block = block;
    p->reg = e->reg;
    p->type = e->type;
    p->mask = 1;
    p->entry = e;
    FoldBlockInfo& b = st->funcs[func].blocks[block];
    p->next = b.phis;
    b.phis = p;
    if (!indexPhi(ds, p)) return nullptr;
    if (scmFailed(optSsaAddDefSite(ds, func, block, e->type, e->reg, 1))) return nullptr;
    return p;
}

int32_t addOperand(ScmDataStruct* ds, FoldPhi* p, uint32_t func, uint32_t block) {
    FoldPhiOperand* o = foldPoolNew<FoldPhiOperand>(ds, &optFoldState(ds)->phiOperands);
    if (!o) return SCM_E_OUTOFMEMORY;
    o->reg = p->reg;
    o->type = p->type;
    o->source = func << 16 | block;
    o->next = p->operands;
    p->operands = o;
    return SCM_OK;
}

// One operand for every block `from` to block count + 1 of a function.
int32_t addBlockOperands(ScmDataStruct* ds, FoldPhi* p, uint32_t func, uint32_t from) {
    const uint32_t n = optFoldBlockRecords(prog(ds).functions[func]);
    for (uint32_t b = from; b < n; ++b)
        if (scmFailed(addOperand(ds, p, func, b))) return SCM_E_OUTOFMEMORY;
    return SCM_OK;
}

template <typename Visit>
void eachEntry(FoldState* st, Visit visit) {
    for (FoldRegEntry* head : st->buckets)
        for (FoldRegEntry* e = head; e; e = e->next) visit(e);
}

bool hasSiteIn(const FoldRegEntry* e, uint32_t func) {
    for (const FoldDefSite* s = e->sites; s; s = s->next)
        if (s->func == func) return true;
    return false;
}

// ---- Function summaries.

int32_t functionSummaries(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    uint32_t n = 0;
    eachEntry(st, [&](FoldRegEntry* e) { e->ordinal = n++; });
    st->entryCount = n;
    st->summaryWords = words(n);
    for (uint32_t i = 1; i < p.funcCount; ++i) {
        FoldFunctionInfo& fi = st->funcs[i];
        fi.written = allocZeroed<uint32_t>(ds, st->summaryWords);
        fi.read = allocZeroed<uint32_t>(ds, st->summaryWords);
        if (!fi.written || !fi.read) return SCM_E_OUTOFMEMORY;
        eachEntry(st, [&](FoldRegEntry* e) {
            if (e->type != kIgnoredType && hasSiteIn(e, i)) setBit(fi.written, e->ordinal);
        });
        IrFunction& f = p.functions[i];
        for (IrInstr* x = f.firstIr; x; x = x == f.lastIr ? nullptr : x->next) {
            eachRead(x, [&](uint32_t s, uint32_t, uint32_t type, uint32_t reg) {
                const uint32_t t = x->src[s].opType;
                if (t == IR_REG_IMMEDIATE || t == IR_REG_INPUT || t == IR_REG_BANK_CONST) return;
                if (FoldRegEntry* e = optSsaFindReg(ds, type, reg)) setBit(fi.read, e->ordinal);
            });
            if (irIsStoreWord(x->opcode) && x->dstType != IR_REG_VOID) {
                const uint32_t count = irWriteMaskCode(x) + 1;
                for (uint32_t k = 0; k < count; ++k)
                    if (FoldRegEntry* e = optSsaFindReg(ds, lookupType(x->dstType), optFoldAdvance(x->dstReg, k)))
                        setBit(fi.read, e->ordinal);
            }
        }
    }
    uint32_t* list = allocZeroed<uint32_t>(ds, p.funcCount);
    if (!list) return SCM_E_OUTOFMEMORY;
    for (uint32_t i = 1; i < p.funcCount; ++i) {
        // Cleared for every function: each one collects everything it reaches.
        for (uint32_t g = 0; g < p.funcCount; ++g) p.functions[g].visitMark = 0;
        uint32_t count = 0;
        prgCallGraphPostorder(ds, i, list, &count);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t g = list[k];
            if (g == i || g == 0) continue;
            for (uint32_t w = 0; w < st->summaryWords; ++w) {
                st->funcs[i].written[w] |= st->funcs[g].written[w];
                st->funcs[i].read[w] |= st->funcs[g].read[w];
            }
        }
    }
    irFree(ds->context, list);
    return SCM_OK;
}

void freeSummaries(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    for (uint32_t i = 0; i < st->funcCount; ++i) {
        irFree(ds->context, st->funcs[i].written);
        irFree(ds->context, st->funcs[i].read);
        st->funcs[i].written = st->funcs[i].read = nullptr;
    }
}

bool inSet(const uint32_t* set, const FoldRegEntry* e) { return set && bit(set, e->ordinal); }

// ---- Phis of subroutines and return sites.

int32_t calleeEntryPhis(ScmDataStruct* ds, uint32_t f) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    if (!optFoldBlockRecords(p.functions[f])) return SCM_OK;
    int32_t s = SCM_OK;
    eachEntry(st, [&](FoldRegEntry* e) {
        if (scmFailed(s) || e->type == kIgnoredType) return;
        if (!inSet(st->funcs[f].read, e) && !inSet(st->funcs[f].written, e)) return;
        for (uint32_t g = 0; g < p.funcCount; ++g) p.functions[g].visitMark = 0;
        FoldPhi* phi = nullptr;
        for (uint32_t l = p.functions[f].callerHead; l != IR_NONE && l < p.callLinkCount; l = p.callLinks[l].next) {
            const uint32_t g = p.callLinks[l].other;
            if (g >= p.funcCount || p.functions[g].visitMark) continue;
            p.functions[g].visitMark = 1;
            if (!phi && !(phi = newPhi(ds, f, IR_FIRST_BLOCK, e))) {
                s = SCM_E_OUTOFMEMORY;
                return;
            }
            if (scmFailed(s = addBlockOperands(ds, phi, g, IR_EXIT_BLOCK))) return;
        }
    });
    return s;
}

int32_t calleeExitPhis(ScmDataStruct* ds, uint32_t f) {
    FoldState* st = optFoldState(ds);
    if (!optFoldBlockRecords(prog(ds).functions[f])) return SCM_OK;
    int32_t s = SCM_OK;
    eachEntry(st, [&](FoldRegEntry* e) {
        if (scmFailed(s) || e->type == kIgnoredType || !inSet(st->funcs[f].written, e)) return;
        FoldPhi* phi = newPhi(ds, f, IR_EXIT_BLOCK, e);
        s = phi ? addBlockOperands(ds, phi, f, IR_FIRST_BLOCK) : SCM_E_OUTOFMEMORY;
    });
    return s;
}

// The phis where a call to g returns into block c of j.
int32_t returnSitePhis(ScmDataStruct* ds, uint32_t j, uint32_t k, uint32_t c, uint32_t g) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    FoldBlockInfo& site = st->funcs[j].blocks[c];
    site.mark = 1;
    const IrInstr* call = p.functions[j].blocks[k].lastIr;
    const bool allBlocks =
        (call && call->flowKind == IR_FLOW_CALL_COND) || (p.functions[g].flags & kReturnSiteFlag) || site.idom != k;
    int32_t s = SCM_OK;
    eachEntry(st, [&](FoldRegEntry* e) {
        if (scmFailed(s) || e->type == kIgnoredType || !inSet(st->funcs[g].written, e)) return;
        FoldPhi* phi = findPhi(ds, j, c, e);
        if (!phi && !(phi = newPhi(ds, j, c, e))) {
            s = SCM_E_OUTOFMEMORY;
            return;
        }
        if (scmFailed(s = addOperand(ds, phi, g, IR_EXIT_BLOCK))) return;
        if (allBlocks) s = addBlockOperands(ds, phi, j, IR_FIRST_BLOCK);
    });
    return s;
}

int32_t returnSiteMerge(ScmDataStruct* ds, uint32_t j, uint32_t k, uint32_t c, uint32_t h) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    const IrInstr* call = p.functions[j].blocks[k].lastIr;
    const bool allBlocks = (call && call->flowKind == IR_FLOW_CALL_COND) || (p.functions[j].flags & kReturnSiteFlag);
    int32_t s = SCM_OK;
    eachEntry(st, [&](FoldRegEntry* e) {
        if (scmFailed(s) || e->type == kIgnoredType || !inSet(st->funcs[h].written, e)) return;
        if (FoldPhi* phi = findPhi(ds, j, c, e)) {
            s = addOperand(ds, phi, h, IR_EXIT_BLOCK);
            return;
        }
        FoldPhi* phi = newPhi(ds, j, c, e);
        if (!phi || scmFailed(s = addOperand(ds, phi, h, IR_EXIT_BLOCK))) {
            s = SCM_E_OUTOFMEMORY;
            return;
        }
        if (allBlocks) s = addBlockOperands(ds, phi, j, IR_FIRST_BLOCK);
    });
    return s;
}

int32_t allReturnSitePhis(ScmDataStruct* ds) {
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    for (uint32_t j = 0; j < p.funcCount; ++j) {
        IrFunction& f = p.functions[j];
        const uint32_t n = optFoldBlockRecords(f);
        for (uint32_t k = 0; k < n; ++k) {
            IrBlock& blk = f.blocks[k];
            if (blk.dead || !isCallKind(blk.flowKind) || !blk.lastIr || !blk.firstIr) continue;
            uint32_t cursor = IR_NONE, g = 0;
            if (!prgResolveInterfaceCall(ds, blk.lastIr->ifaceIndex, &cursor, blk.firstIr->callSite, &g)) continue;
            for (uint32_t c : blk.succ) {
                if (c == IR_NONE || c >= n) continue;
                int32_t s = returnSitePhis(ds, j, k, c, g);
                if (scmFailed(s)) return s;
                uint32_t more = cursor, h = 0;
                while (prgResolveInterfaceCall(ds, blk.lastIr->ifaceIndex, &more, blk.firstIr->callSite, &h))
                    if (scmFailed(s = returnSiteMerge(ds, j, k, c, h))) return s;
            }
        }
    }
    (void)st;
    return SCM_OK;
}

// ---- Phis at iterated frontiers.

int32_t placePhis(ScmDataStruct* ds, uint32_t f) {
    FoldState* st = optFoldState(ds);
    FoldFunctionInfo& fi = st->funcs[f];
    const uint32_t n = fi.records;
    if (!n || !fi.blocks) return SCM_OK;
    const uint32_t w = words(n);
    uint32_t* a = allocZeroed<uint32_t>(ds, uint64_t(w) * 2);
    if (!a) return SCM_E_OUTOFMEMORY;
    uint32_t* b = a + w;
    int32_t s = SCM_OK;
    eachEntry(st, [&](FoldRegEntry* e) {
        if (scmFailed(s) || e->type == kIgnoredType) return;
        std::memset(a, 0, sizeof(uint32_t) * w * 2);
        uint32_t sites = 0;
        for (const FoldDefSite* d = e->sites; d; d = d->next) {
            if (d->func != f || d->block >= n) continue;
            ++sites;
            setBit(b, d->block);
            if (const uint32_t* df = fi.blocks[d->block].frontier)
                for (uint32_t x = 0; x < w; ++x) a[x] |= df[x];
        }
        if (sites < 2) return;
        for (uint32_t x = 0; x < w; ++x) b[x] |= a[x];
        for (uint32_t i = 0; i < n; ++i) {
            if (!bit(a, i)) continue;
            FoldBlockInfo& blk = fi.blocks[i];
            FoldPhi* phi = nullptr;
            const bool merge = (f != 0 && (i == IR_EXIT_BLOCK || i == IR_FIRST_BLOCK)) || blk.mark == 1;
            if (merge) phi = findPhi(ds, f, i, e);
            if (!phi && !(phi = newPhi(ds, f, i, e))) {
                s = SCM_E_OUTOFMEMORY;
                return;
            }
            for (uint32_t x = 0; x < n && !scmFailed(s); ++x)
                if (bit(b, x)) s = addOperand(ds, phi, f, x);
            if (scmFailed(s)) return;
        }
    });
    irFree(ds->context, a);
    return s;
}

// ---- The index of the entries.

uint32_t indexHash(uint32_t type, uint32_t reg, uint32_t capacity) {
    return ((reg * 0x9E3779B1u) ^ (type * 0x85EBCA77u)) >> (32 - __builtin_ctz(capacity));
}

// The slot of (type, reg): its entry, or the empty slot where it goes.
FoldRegEntry** indexSlot(FoldState* st, uint32_t type, uint32_t reg) {
    const uint32_t mask = st->indexCapacity - 1;
    for (uint32_t k = indexHash(type, reg, st->indexCapacity);; k = (k + 1) & mask) {
        FoldRegEntry** at = &st->index[k];
        if (!*at || ((*at)->reg == reg && (*at)->type == type)) return at;
    }
}

void insertIndexed(FoldState* st, FoldRegEntry* e) {
    *indexSlot(st, e->type, e->reg) = e;
    ++st->indexCount;
}

// Files a new entry, the table doubled at half full; false when it cannot
// grow (the pass then ends with the shortage, as for its other records).
bool indexEntry(ScmDataStruct* ds, FoldRegEntry* e) {
    FoldState* st = optFoldState(ds);
    if (uint64_t(st->indexCount + 1) * 2 > st->indexCapacity) {
        const uint32_t capacity = st->indexCapacity ? st->indexCapacity * 2 : 256;
        FoldRegEntry** grown = capacity ? allocZeroed<FoldRegEntry*>(ds, capacity) : nullptr;
        if (!grown) return false;
        FoldRegEntry** old = st->index;
        const uint32_t oldCapacity = st->indexCapacity;
        st->index = grown;
        st->indexCapacity = capacity;
        st->indexCount = 0;
        for (uint32_t k = 0; k < oldCapacity; ++k)
            if (old[k]) insertIndexed(st, old[k]);
        irFree(ds->context, old);
    }
    insertIndexed(st, e);
    return true;
}

// ---- Renaming.

int32_t push(ScmDataStruct* ds, FoldRegEntry* e, uint32_t func, uint32_t block, uint32_t byPhi, void* def,
             uint32_t* version) {
    FoldDefStackEntry* x = foldPoolNew<FoldDefStackEntry>(ds, &optFoldState(ds)->stack);
    if (!x) return SCM_E_OUTOFMEMORY;
    *x = FoldDefStackEntry{e->counter, func, block, byPhi, def, e->stack};
    if (version) *version = e->counter;
    e->stack = x;
    ++e->counter;
    return SCM_OK;
}

void pop(ScmDataStruct* ds, FoldRegEntry* e) {
    if (!e || !e->stack) return;
    FoldDefStackEntry* top = e->stack;
    e->stack = top->next;
    irPoolFree(&optFoldState(ds)->stack, top);
}

}  // namespace

// ---- Shared helpers.

FoldState* optFoldState(ScmDataStruct* ds) { return ds->program->fold; }

uint32_t optFoldBlockRecords(const IrFunction& f) {
    if (!f.blocks || !f.firstIr || f.blockCount == 0) return 0;
    const uint64_t n = uint64_t(f.blockCount) + IR_FIRST_BLOCK;
    return n < f.blockCapacity ? uint32_t(n) : f.blockCapacity;
}

uint32_t optFoldWrittenMask(const IrInstr* i) {
    if (i->opcode == EU_FMAC || i->opcode == EU_FMADC || i->opcode == EU_IMAC || i->opcode == EU_IMAC24) return 1;
    const uint32_t last = i->repeat < 3 ? i->repeat : 3;
    uint32_t mask = (2u << last) - 1;
    if (euIsSampleOpcode(i->opcode)) {
        // A sampler's result never folds, so naming more components than it
        // writes only makes their readers varying; naming fewer could let a
        // reader see an older constant.
        const uint32_t written = i->samplerSlotWord & 0xF;
        const uint32_t code = irWriteMaskCode(i);
        mask = written ? written : (2u << (code > last ? code : last)) - 1;
    }
    return mask;
}

uint32_t optFoldReadsNothing(const IrInstr* i) {
    if (i->subOp != 7) return 0;
    // Code 7 is "always" only for branches and comparisons; elsewhere the
    // word is a shift, and the instruction still reads its sources.
    const uint32_t op = i->opcode;
    return irIsBranchWord(op) || op == EU_FCMP || op == EU_DCMP || op == EU_ICMP || op == EU_LPCMP || op == EU_ICMPI ||
           op == EU_LPCMPI;
}

FoldInstrLinks* optFoldLinks(ScmDataStruct* ds, IrInstr* i) {
    if (i->passPointer) return static_cast<FoldInstrLinks*>(i->passPointer);
    FoldInstrLinks* l = foldPoolNew<FoldInstrLinks>(ds, &optFoldState(ds)->links);
    i->passPointer = l;
    return l;
}

int32_t optSsaInitPools(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    FoldState* st = allocZeroed<FoldState>(ds, 1);
    if (!st) return SCM_E_OUTOFMEMORY;
    p.fold = st;
    irPoolInit(&st->phiOperands, sizeof(FoldPhiOperand), 16);
    irPoolInit(&st->phis, sizeof(FoldPhi), 32);
    irPoolInit(&st->sites, sizeof(FoldDefSite), 32);
    irPoolInit(&st->entries, sizeof(FoldRegEntry), 32);
    irPoolInit(&st->stack, sizeof(FoldDefStackEntry), 64);
    irPoolInit(&st->cells, sizeof(FoldCell), 64);
    irPoolInit(&st->edges, sizeof(FoldUseEdge), 64);
    irPoolInit(&st->links, sizeof(FoldInstrLinks), 64);
    st->funcCount = p.funcCount;
    st->funcs = allocZeroed<FoldFunctionInfo>(ds, p.funcCount);
    if (!st->funcs) return SCM_E_OUTOFMEMORY;
    // Links of an earlier run are stale: every instruction starts without.
    for (uint32_t i = 0; i < p.funcCount; ++i) {
        IrFunction& f = p.functions[i];
        for (IrInstr* x = f.firstIr; x; x = x == f.lastIr ? nullptr : x->next) x->passPointer = nullptr;
    }
    return SCM_OK;
}

void optSsaReleasePools(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    FoldState* st = p.fold;
    if (!st) return;
    optFoldReleaseValueGraph(ds);
    for (uint32_t i = 0; i < p.funcCount; ++i) {
        IrFunction& f = p.functions[i];
        for (IrInstr* x = f.firstIr; x; x = x == f.lastIr ? nullptr : x->next) x->passPointer = nullptr;
    }
    if (st->funcs) {
        freeSummaries(ds);
        for (uint32_t i = 0; i < st->funcCount; ++i) {
            FoldFunctionInfo& fi = st->funcs[i];
            for (uint32_t b = 0; fi.blocks && b < fi.records; ++b) irFree(ds->context, fi.blocks[b].frontier);
            irFree(ds->context, fi.blocks);
        }
        irFree(ds->context, st->funcs);
    }
    irFree(ds->context, st->index);
    irFree(ds->context, st->phiIndex);
    for (IrPool* pool :
         {&st->phiOperands, &st->phis, &st->sites, &st->entries, &st->stack, &st->cells, &st->edges, &st->links})
        irPoolRelease(ds, pool);
    irFree(ds->context, st);
    p.fold = nullptr;
}

FoldRegEntry* optSsaFindReg(ScmDataStruct* ds, uint32_t type, uint32_t reg) {
    FoldState* st = optFoldState(ds);
    return st->indexCapacity ? *indexSlot(st, type, reg) : nullptr;
}

int32_t optSsaAddDefSite(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t type, uint32_t reg, uint32_t mask) {
    FoldState* st = optFoldState(ds);
    FoldRegEntry* e = optSsaFindReg(ds, type, reg);
    if (!e) {
        if (!mask) return SCM_OK;
        if (!(e = foldPoolNew<FoldRegEntry>(ds, &st->entries))) return SCM_E_OUTOFMEMORY;
        e->type = type;
        e->reg = reg;
        e->mask = 1;
        e->next = st->buckets[reg % FOLD_REG_BUCKETS];
        st->buckets[reg % FOLD_REG_BUCKETS] = e;
        if (!indexEntry(ds, e)) return SCM_E_OUTOFMEMORY;
    }
    for (const FoldDefSite* s = e->sites; s; s = s->next)
        if (s->block == block && s->func == func) return SCM_OK;
    FoldDefSite* s = foldPoolNew<FoldDefSite>(ds, &st->sites);
    if (!s) return SCM_E_OUTOFMEMORY;
    *s = FoldDefSite{block, func, e->sites};
    e->sites = s;
    return SCM_OK;
}

int32_t optSsaComputeDominators(ScmDataStruct* ds, uint32_t func) {
    FoldState* st = optFoldState(ds);
    IrFunction& f = prog(ds).functions[func];
    FoldFunctionInfo& fi = st->funcs[func];
    const uint32_t n = optFoldBlockRecords(f);
    fi.records = n;
    if (!n) return SCM_OK;
    fi.blocks = allocZeroed<FoldBlockInfo>(ds, n);
    if (!fi.blocks) return SCM_E_OUTOFMEMORY;
    for (uint32_t b = 0; b < n; ++b) {
        fi.blocks[b].idom = fi.blocks[b].firstChild = fi.blocks[b].nextSibling = IR_NONE;
        f.blocks[b].visited = 0;
    }
    const uint32_t w = words(n);
    uint32_t* list = allocZeroed<uint32_t>(ds, n);
    uint32_t* dom = allocZeroed<uint32_t>(ds, uint64_t(n) * w + w);
    int32_t s = list && dom ? SCM_OK : SCM_E_OUTOFMEMORY;
    uint32_t count = 0;
    if (!scmFailed(s)) s = prgDfsPreorder(ds, func, IR_ENTRY_BLOCK, list, &count);
    if (!scmFailed(s)) {
        uint32_t* tmp = dom + uint64_t(n) * w;
        auto set = [&](uint32_t b) { return dom + uint64_t(b) * w; };
        for (uint32_t b = 0; b < n; ++b) std::memset(set(b), b == 0 ? 0 : 0xFF, w * sizeof(uint32_t));
        setBit(set(0), 0);
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t x = 1; x < count; ++x) {
                const uint32_t b = list[x];
                std::memset(tmp, 0xFF, w * sizeof(uint32_t));
                for (uint32_t pr : f.blocks[b].preds)
                    if (pr != IR_NONE && pr < n)
                        for (uint32_t k = 0; k < w; ++k) tmp[k] &= set(pr)[k];
                setBit(tmp, b);
                if (std::memcmp(tmp, set(b), w * sizeof(uint32_t)) != 0) {
                    std::memcpy(set(b), tmp, w * sizeof(uint32_t));
                    changed = true;
                }
            }
        }
        // Strict dominators; the immediate one is the member with one
        // strict dominator fewer.
        for (uint32_t x = 0; x < count; ++x) set(list[x])[list[x] / 32] &= ~(1u << (list[x] % 32));
        uint32_t* population = allocZeroed<uint32_t>(ds, n);
        if (!population) s = SCM_E_OUTOFMEMORY;
        for (uint32_t b = 0; population && b < n; ++b)
            for (uint32_t k = 0; k < w; ++k) population[b] += uint32_t(__builtin_popcount(set(b)[k]));
        for (uint32_t x = 1; population && x < count; ++x) {
            const uint32_t b = list[x];
            const uint32_t want = population[b] - 1;
            for (uint32_t m = 0; m < n; ++m) {
                if (!bit(set(b), m) || population[m] != want) continue;
                fi.blocks[b].idom = m;
                fi.blocks[b].nextSibling = fi.blocks[m].firstChild;
                fi.blocks[m].firstChild = b;
                break;
            }
        }
        irFree(ds->context, population);
    }
    irFree(ds->context, list);
    irFree(ds->context, dom);
    return s;
}

int32_t optSsaCollectDefSites(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = prog(ds).functions[func];
    const uint32_t n = optFoldBlockRecords(f);
    int32_t s = SCM_OK;
    for (uint32_t b = 0; b < n && s == SCM_OK; ++b) {
        if (f.blocks[b].dead) continue;
        eachInstr(f.blocks[b], [&](IrInstr* i) {
            if (s != SCM_OK) return;
            const bool known = eachDefinition(ds, i, [&](uint32_t type, uint32_t reg, uint32_t) {
                s = optSsaAddDefSite(ds, func, b, type, reg, 1);
                return !scmFailed(s);
            });
            if (!known && !scmFailed(s)) s = FOLD_SKIP;
        });
    }
    return s;
}

int32_t optSsaComputeFrontiers(ScmDataStruct* ds, uint32_t func) {
    FoldFunctionInfo& fi = optFoldState(ds)->funcs[func];
    IrFunction& f = prog(ds).functions[func];
    const uint32_t n = fi.records;
    if (!n) return SCM_OK;
    const uint32_t w = words(n);
    for (uint32_t b = 0; b < n; ++b)
        if (!(fi.blocks[b].frontier = allocZeroed<uint32_t>(ds, w))) return SCM_E_OUTOFMEMORY;
    // Children before their dominator: the reverse of a preorder of the tree.
    uint32_t* order = allocZeroed<uint32_t>(ds, uint64_t(n) * 2);
    if (!order) return SCM_E_OUTOFMEMORY;
    uint32_t* stack = order + n;
    uint32_t count = 0, top = 0;
    stack[top++] = IR_ENTRY_BLOCK;
    while (top && count < n) {
        const uint32_t b = stack[--top];
        order[count++] = b;
        for (uint32_t c = fi.blocks[b].firstChild; c != IR_NONE && top < n; c = fi.blocks[c].nextSibling)
            stack[top++] = c;
    }
    for (uint32_t x = count; x-- > 0;) {
        const uint32_t b = order[x];
        if (b == IR_EXIT_BLOCK || f.blocks[b].dead) continue;
        uint32_t* df = fi.blocks[b].frontier;
        for (uint32_t s : f.blocks[b].succ)
            if (s != IR_NONE && s < n && fi.blocks[s].idom != b) setBit(df, s);
        for (uint32_t c = fi.blocks[b].firstChild; c != IR_NONE; c = fi.blocks[c].nextSibling)
            for (uint32_t m = 0; m < n; ++m)
                if (bit(fi.blocks[c].frontier, m) && fi.blocks[m].idom != b) setBit(df, m);
    }
    irFree(ds->context, order);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t b = 0; b < n; ++b) {
            uint32_t* df = fi.blocks[b].frontier;
            for (uint32_t m = 0; m < n; ++m) {
                if (!bit(df, m) || m == b) continue;
                const uint32_t* other = fi.blocks[m].frontier;
                for (uint32_t k = 0; k < w; ++k)
                    if ((df[k] | other[k]) != df[k]) {
                        df[k] |= other[k];
                        changed = true;
                    }
            }
        }
    }
    return SCM_OK;
}

int32_t optSsaPlaceAllPhis(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    FoldState* st = optFoldState(ds);
    if (p.funcCount == 0) return SCM_OK;
    uint64_t total = 0;
    for (uint32_t i = 0; i < p.funcCount; ++i)
        if (optFoldBlockRecords(p.functions[i])) total += p.functions[i].blockCount;
    if (total > FOLD_MAX_BLOCKS) return FOLD_SKIP;
    int32_t s = SCM_OK;
    if (p.funcCount >= 2) {
        if (scmFailed(functionSummaries(ds))) {
            freeSummaries(ds);
            return FOLD_SKIP;
        }
        for (uint32_t f = 1; f < p.funcCount && !scmFailed(s); ++f) s = calleeEntryPhis(ds, f);
        for (uint32_t f = 1; f < p.funcCount && !scmFailed(s); ++f) s = calleeExitPhis(ds, f);
    }
    for (uint32_t f = 0; f < p.funcCount; ++f)
        for (uint32_t b = 0; st->funcs[f].blocks && b < st->funcs[f].records; ++b) st->funcs[f].blocks[b].mark = 0;
    if (!scmFailed(s) && p.funcCount >= 2) s = allReturnSitePhis(ds);
    for (uint32_t f = 0; f < p.funcCount && !scmFailed(s); ++f) s = placePhis(ds, f);
    freeSummaries(ds);
    return s;
}

int32_t optSsaPrepare(ScmDataStruct* ds) {
    int32_t s = optSsaInitPools(ds);
    IrProgram& p = prog(ds);
    for (uint32_t i = 0; i < p.funcCount && !scmFailed(s); ++i) s = optSsaComputeDominators(ds, i);
    if (!scmFailed(s)) s = optSsaBuild(ds);
    if (FoldState* st = optFoldState(ds))
        for (uint32_t i = 0; st->funcs && i < st->funcCount; ++i)
            for (uint32_t b = 0; st->funcs[i].blocks && b < st->funcs[i].records; ++b) {
                irFree(ds->context, st->funcs[i].blocks[b].frontier);
                st->funcs[i].blocks[b].frontier = nullptr;
            }
    return s;
}

// 1 when every call of the program names the functions it enters: the
// view follows calls into their callees and back, and a call it cannot
// follow would look like an instruction that writes nothing.
bool callsResolve(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    for (uint32_t i = 0; i < p.funcCount; ++i) {
        IrFunction& f = p.functions[i];
        for (IrInstr* x = f.firstIr; x; x = x == f.lastIr ? nullptr : x->next) {
            const bool call =
                isCallKind(x->flowKind) || x->opcode == EU_BL || x->opcode == EU_BLI || x->opcode == EU_BRL;
            uint32_t cursor = IR_NONE, g = 0;
            if (call && !prgResolveInterfaceCall(ds, x->ifaceIndex, &cursor, x->callSite, &g)) return false;
        }
    }
    return true;
}

int32_t optSsaBuild(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    FoldState* st = optFoldState(ds);
    if (!callsResolve(ds)) return FOLD_SKIP;
    int32_t s = SCM_OK;
    for (uint32_t i = 0; i < p.funcCount; ++i) {
        if (scmFailed(s = optSsaCollectDefSites(ds, i)) || s == FOLD_SKIP) return s;
        if (scmFailed(s = optSsaComputeFrontiers(ds, i))) return s;
    }
    s = optSsaPlaceAllPhis(ds);
    if (s != SCM_OK) return s;
    for (uint32_t i = 0; i < p.funcCount; ++i) {
        p.functions[i].visitMark = 0;
        for (uint32_t b = 0; st->funcs[i].blocks && b < st->funcs[i].records; ++b) st->funcs[i].blocks[b].mark = 0;
    }
    return optSsaRename(ds, 0);
}

int32_t optSsaRename(ScmDataStruct* ds, uint32_t func) {
    FoldState* st = optFoldState(ds);
    eachEntry(st, [&](FoldRegEntry* e) {
        e->counter = func << 16;
        e->stack = nullptr;
    });
    if (func >= st->funcCount || !st->funcs[func].records) return SCM_OK;
    prog(ds).functions[func].visitMark = 1;
    return optSsaRenameBlock(ds, func, IR_ENTRY_BLOCK, 0);
}

void optSsaLinkPhiOperands(ScmDataStruct* ds, uint32_t func, uint32_t block) {
    FoldState* st = optFoldState(ds);
    if (func >= st->funcCount || block >= st->funcs[func].records) return;
    for (FoldPhi* phi = st->funcs[func].blocks[block].phis; phi; phi = phi->next) {
        const FoldDefStackEntry* top = phi->entry->stack;
        if (!top) continue;
        const uint32_t source = top->func << 16 | top->block;
        for (FoldPhiOperand* o = phi->operands; o; o = o->next)
            if (o->source == source) {
                o->link = FoldLink{top->version, top->byPhi, 1, top->def};
                break;
            }
    }
}

int32_t optSsaRenameBlock(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t depth) {
    if (depth > FOLD_MAX_DEPTH) return FOLD_SKIP;
    FoldState* st = optFoldState(ds);
    IrProgram& p = prog(ds);
    IrFunction& f = p.functions[func];
    FoldFunctionInfo& fi = st->funcs[func];
    if (block >= fi.records) return SCM_OK;
    FoldBlockInfo& info = fi.blocks[block];
    IrBlock& blk = f.blocks[block];
    if (blk.dead || info.mark) return SCM_OK;
    info.mark = 1;
    for (FoldPhi* phi = info.phis; phi; phi = phi->next)
        if (scmFailed(push(ds, phi->entry, func, block, 1, phi, &phi->version))) return SCM_E_OUTOFMEMORY;
    int32_t s = SCM_OK;
    eachInstr(blk, [&](IrInstr* i) {
        if (scmFailed(s)) return;
        FoldInstrLinks* links = optFoldLinks(ds, i);
        if (!links) {
            s = SCM_E_OUTOFMEMORY;
            return;
        }
        eachRead(i, [&](uint32_t src, uint32_t j, uint32_t type, uint32_t reg) {
            FoldLink& l = links->src[src][j];
            l.byPhi = 0;
            const FoldRegEntry* e = optSsaFindReg(ds, type, reg);
            if (e && e->stack)
                l = FoldLink{e->stack->version, e->stack->byPhi, 1, e->stack->def};
            else
                l.hasDef = 0;
            // The listing names an operand by the version of its first component.
            if (j == 0) i->src[src].version = uint16_t(l.hasDef ? l.version : 0);
        });
        bool firstWrite = true;
        eachDefinition(ds, i, [&](uint32_t type, uint32_t reg, uint32_t k) {
            FoldRegEntry* e = optSsaFindReg(ds, type, reg);
            if (e) s = push(ds, e, func, block, 0, i, &links->version[k]);
            if (e && firstWrite && !scmFailed(s)) i->dstVersion = uint16_t(links->version[k]);
            firstWrite = false;
            return !scmFailed(s);
        });
    });
    if (scmFailed(s)) return s;
    auto linkSuccessors = [&]() {
        for (uint32_t c : blk.succ)
            if (c != IR_NONE) optSsaLinkPhiOperands(ds, func, c);
    };
    if (isCallKind(blk.flowKind) && blk.lastIr && blk.firstIr) {
        const IrInstr* call = blk.lastIr;
        uint32_t cursor = IR_NONE, g = 0;
        while (prgResolveInterfaceCall(ds, call->ifaceIndex, &cursor, blk.firstIr->callSite, &g))
            optSsaLinkPhiOperands(ds, g, IR_FIRST_BLOCK);
        // The return site's phis also merge the values that reach it without
        // the callee's write (a conditional call); they come from this block.
        linkSuccessors();
        cursor = IR_NONE;
        while (prgResolveInterfaceCall(ds, call->ifaceIndex, &cursor, blk.firstIr->callSite, &g)) {
            if (p.functions[g].visitMark) continue;
            p.functions[g].visitMark = 1;
            s = optSsaRenameBlock(ds, g, IR_FIRST_BLOCK, depth + 1);
            if (s != SCM_OK) return s;
        }
    } else if (block == IR_EXIT_BLOCK && func != 0) {
        for (uint32_t l = f.callerHead; l != IR_NONE && l < p.callLinkCount; l = p.callLinks[l].next) {
            const uint32_t caller = p.callLinks[l].other;
            if (caller >= p.funcCount) continue;
            IrFunction& cf = p.functions[caller];
            const uint32_t n = st->funcs[caller].records;
            for (uint32_t c = 0; c < n; ++c) {
                const IrInstr* first = cf.blocks[c].firstIr;
                if (first && first->prev && isCallKind(first->prev->flowKind)) optSsaLinkPhiOperands(ds, caller, c);
            }
        }
    } else {
        linkSuccessors();
    }
    for (uint32_t c = info.firstChild; c != IR_NONE; c = fi.blocks[c].nextSibling) {
        s = optSsaRenameBlock(ds, func, c, depth + 1);
        if (s != SCM_OK) return s;
    }
    for (FoldPhi* phi = info.phis; phi; phi = phi->next) pop(ds, phi->entry);
    eachInstr(blk, [&](IrInstr* i) {
        eachDefinition(ds, i, [&](uint32_t type, uint32_t reg, uint32_t) {
            pop(ds, optSsaFindReg(ds, type, reg));
            return true;
        });
    });
    return SCM_OK;
}
