// The call graph over the function records: call depths, recursion, chains
// deeper than the hardware's call stack, functions the main program cannot
// reach, and the orders the later passes walk functions in.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIlFunctionBody = 64;
constexpr uint32_t kInterfaceCall = 248;
constexpr uint32_t kRecursionWord = 32;

IrFunction* functions(ScmDataStruct* ds) { return ds->program->functions; }

// Frees what a failed build made and forgets it, so the release at the end
// of the compile frees nothing twice.
void dropStructure(ScmDataStruct* ds, uint32_t blockArrays) {
    IrProgram* p = ds->program;
    ScmContext* ctx = ds->context;
    for (uint32_t j = 0; j < blockArrays; ++j) {
        irFree(ctx, p->functions[j].blocks);
        p->functions[j].blocks = nullptr;
    }
    irFree(ctx, p->functions);
    p->functions = nullptr;
    p->funcCount = 0;
    irFree(ctx, p->callLinks);
    p->callLinks = nullptr;
    p->callLinkCapacity = p->callLinkCount = 0;
}

// The walk enumerates call paths, whose number can grow exponentially with
// the functions of a stream; past this many steps the program is refused.
constexpr uint64_t kMaxChainSteps = 1u << 20;

// The functions on the current call path: no function is on it twice, so
// it never holds more than the program's functions and one repeat.
struct Chain {
    uint32_t* at = nullptr;
    uint32_t depth = 0;
    uint64_t steps = 0;
};

void walkCallChains(ScmDataStruct* ds, Chain& chain) {
    IrProgram* p = ds->program;
    const uint32_t d = chain.depth;
    if (++chain.steps > kMaxChainSteps) return;
    IrFunction& f = p->functions[chain.at[d]];
    if (f.visitMark) {
        // Already on the chain: everything back to its earlier place recurses.
        for (uint32_t k = d; k > 0; --k) {
            IrFunction& callee = p->functions[chain.at[k]];
            callee.flags |= 0x02;
            callee.maxDepth = IR_NONE;
            IrFunction& caller = p->functions[chain.at[k - 1]];
            caller.flags |= 0x02;
            caller.maxDepth = IR_NONE;
            if (caller.reachRow) caller.reachRow[chain.at[k] / 32] |= 1u << (chain.at[k] % 32);
            if (chain.at[k - 1] == chain.at[d]) break;
        }
        return;
    }
    if (f.minDepth == IR_NONE || d < f.minDepth) f.minDepth = d;
    if (f.maxDepth != IR_NONE && d > f.maxDepth) f.maxDepth = d;
    f.visitMark = 1;
    for (uint32_t l = f.calleeHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
        chain.at[d + 1] = p->callLinks[l].other;
        chain.depth = d + 1;
        walkCallChains(ds, chain);
        chain.depth = d;
    }
    f.visitMark = 0;
}

void markDeepCallers(ScmDataStruct* ds, uint32_t func) {
    IrProgram* p = ds->program;
    p->functions[func].visitMark = 1;
    for (uint32_t l = p->functions[func].callerHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
        IrFunction& caller = p->functions[p->callLinks[l].other];
        caller.flags |= 0x10;
        if (!caller.visitMark) markDeepCallers(ds, p->callLinks[l].other);
    }
    p->functions[func].visitMark = 0;
}

uint32_t ilCallTarget(ScmDataStruct* ds, const IlInstr* i) {
    const IlSource& s = i->ilSrc[i->ilOpcode == IL_SM4_CALLC ? 1 : 0];
    return prgFindFunctionById(ds, s.type == kIlFunctionBody ? s.reg : s.reg + ds->program->bodyCount);
}

bool isIlCall(uint32_t op) {
    return op == IL_SM3_CALL || op == IL_SM3_CALLNZ || op == IL_SM4_CALL || op == IL_SM4_CALLC;
}

}  // namespace

int32_t prgAnalyzeCallGraph(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    IrFunction* f = functions(ds);
    for (uint32_t i = 0; i < p->funcCount; ++i) {
        f[i].visitMark = 0;
        for (IlInstr* in = f[i].firstIl; in && in != f[i].lastIl; in = in->next) {
            if (isIlCall(in->ilOpcode)) {
                const uint32_t target = ilCallTarget(ds, in);
                // A call to a label without a function makes no link.
                if (target < p->funcCount && prgAddCallLink(ds, i, target, in->ilBlockIndex) == IR_NONE)
                    return SCM_E_OUTOFMEMORY;
            } else if (in->ilOpcode == kInterfaceCall) {
                uint32_t cursor = IR_NONE, callee;
                while (prgResolveInterfaceCall(ds, in->ilSrc[0].relOffset, &cursor, in->ilSrc[0].imm[0], &callee))
                    if (prgAddCallLink(ds, i, callee, in->ilBlockIndex) == IR_NONE) return SCM_E_OUTOFMEMORY;
            }
        }
    }
    Chain chain;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, (uint64_t(p->funcCount) + 2) * 4, &mem))) return SCM_E_OUTOFMEMORY;
    chain.at = static_cast<uint32_t*>(mem);
    chain.at[0] = 0;
    walkCallChains(ds, chain);
    irFree(ds->context, chain.at);
    if (chain.steps > kMaxChainSteps) {
        for (uint32_t i = 0; i < p->funcCount; ++i) f[i].visitMark = 0;
        prgResetCallLinks(ds);
        return SCM_E_INVALIDARG;
    }
    for (uint32_t i = 0; i < p->funcCount; ++i) f[i].visitMark = (f[i].flags >> 1) & 1;
    for (;;) {
        uint32_t i = 0;
        while (i < p->funcCount && !f[i].visitMark) ++i;
        if (i == p->funcCount) break;
        f[i].visitMark = 0;
        for (uint32_t l = f[i].calleeHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
            IrFunction& c = f[p->callLinks[l].other];
            if (c.maxDepth != IR_NONE) {
                c.maxDepth = IR_NONE;
                c.visitMark = 1;
            }
        }
    }
    uint32_t least = IR_NONE;
    bool recursive = false;
    for (uint32_t i = 0; i < p->funcCount; ++i) {
        f[i].visitMark = 0;
        if (f[i].flags & 0x02) {
            recursive = true;
            if (f[i].minDepth < least) least = f[i].minDepth;
        }
    }
    if (recursive) ds->recursionWord = kRecursionWord;
    for (uint32_t i = 0; i < p->funcCount; ++i) {
        if (f[i].maxDepth <= PRG_DEEP_CHAIN) continue;  // unsigned: -1 counts as deep
        for (uint32_t l = f[i].callerHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
            f[p->callLinks[l].other].flags |= 0x10;
            markDeepCallers(ds, p->callLinks[l].other);
        }
    }
    p->leastRecursiveDepth = least;
    prgResetCallLinks(ds);
    return SCM_OK;
}

int32_t prgBuildCallGraph(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    ScmContext* ctx = ds->context;
    const uint32_t n = p->funcCount;
    for (uint32_t j = 0; j < n; ++j) {
        IrFunction& f = p->functions[j];
        if (!f.blocks) {
            // Sized from the function's own IL (a block per instruction at
            // most, with the entry, exit and end records); forming grows it.
            uint64_t il = 0;
            for (const IlInstr* in = f.firstIl; in && il < PRG_BLOCK_GROWTH; in = in == f.lastIl ? nullptr : in->next)
                ++il;
            const uint32_t capacity = uint32_t(il + 4 < PRG_BLOCK_GROWTH ? il + 4 : PRG_BLOCK_GROWTH);
            void* mem = nullptr;
            if (scmFailed(irAlloc(ctx, uint64_t(capacity) * sizeof(IrBlock), &mem))) {
                dropStructure(ds, j);
                return SCM_E_OUTOFMEMORY;
            }
            f.blocks = static_cast<IrBlock*>(mem);
            f.blockCapacity = capacity;
        }
        prgInitBlock(&f.blocks[0]);
        prgInitBlock(&f.blocks[1]);
        for (uint32_t b = 2; b < f.blockCapacity; ++b) f.blocks[b].inUse = 0;
        f.callerHead = f.calleeHead = IR_NONE;
        std::memset(f.analysisWords, 0, sizeof f.analysisWords);
        f.minDepth = IR_NONE;
        f.maxDepth = 0;
        f.reachRow = nullptr;
        f.flags &= uint8_t(~0x10);
    }
    irFree(ctx, p->orderScratch);
    p->orderScratch = nullptr;
    if (n < 2) return SCM_OK;
    if (!p->callLinks) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(n) * 4 * sizeof(IrCallLink), &mem))) {
            dropStructure(ds, n);
            return SCM_E_OUTOFMEMORY;
        }
        p->callLinks = static_cast<IrCallLink*>(mem);
    }
    p->callLinkCapacity = 4 * n;
    p->callLinkCount = 0;
    irFree(ctx, p->reachability);
    p->reachability = nullptr;
    const uint64_t rowWords = (uint64_t(n) + 31) / 32;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(n) * rowWords * 4, &mem))) {
        dropStructure(ds, n);
        return SCM_E_OUTOFMEMORY;
    }
    std::memset(mem, 0, uint64_t(n) * rowWords * 4);
    p->reachability = static_cast<uint32_t*>(mem);
    for (uint32_t j = 0; j < n; ++j) p->functions[j].reachRow = p->reachability + j * rowWords;
    // Only a call graph too large to walk is passed on.
    const int32_t s = prgAnalyzeCallGraph(ds);
    return s == SCM_E_INVALIDARG ? s : SCM_OK;
}

void prgCallGraphPostorder(ScmDataStruct* ds, uint32_t func, uint32_t* list, uint32_t* count) {
    IrProgram* p = ds->program;
    p->functions[func].visitMark = 1;
    for (uint32_t l = p->functions[func].calleeHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
        const uint32_t c = p->callLinks[l].other;
        if (c < p->funcCount && !p->functions[c].visitMark) prgCallGraphPostorder(ds, c, list, count);
    }
    list[(*count)++] = func;
}

void prgCallOrder(ScmDataStruct* ds, uint32_t func, uint32_t* list, uint32_t* count) {
    IrProgram* p = ds->program;
    IrFunction& f = p->functions[func];
    f.visitMark = 1;
    auto positionOf = [&](uint32_t x) {
        for (uint32_t k = *count; k-- > 0;)
            if (list[k] == x) return k;
        return IR_NONE;
    };
    uint32_t a = *count;
    list[(*count)++] = func;
    for (uint32_t l = f.calleeHead; l != IR_NONE && l < p->callLinkCount; l = p->callLinks[l].next) {
        const uint32_t c = p->callLinks[l].other;
        if (c >= p->funcCount) continue;
        if (p->functions[c].visitMark) {
            const uint32_t b = positionOf(c);
            if (b != IR_NONE && b < a && !(f.flags & 0x02)) {
                // Move f in front of c.
                for (uint32_t k = a; k > b + 1; --k) list[k] = list[k - 1];
                list[b] = func;
                list[b + 1] = c;
                a = b;
            }
        } else {
            prgCallOrder(ds, c, list, count);
            const uint32_t at = positionOf(func);
            if (at != IR_NONE) a = at;
        }
    }
}

int32_t prgDropUnreachableFunctions(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    ScmContext* ctx = ds->context;
    if (!p->orderScratch) {
        void* mem = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(p->funcCount) * 4, &mem))) return SCM_E_OUTOFMEMORY;
        p->orderScratch = static_cast<uint32_t*>(mem);
    }
    for (uint32_t i = 0; i < p->funcCount; ++i) p->functions[i].visitMark = 0;
    uint32_t listed = 0;
    prgCallGraphPostorder(ds, 0, p->orderScratch, &listed);
    int32_t result = 1;
    if (listed < p->funcCount) {
        uint32_t j = 0;
        for (uint32_t i = 0; i < p->funcCount; ++i) {
            IrFunction& f = p->functions[i];
            if (!f.visitMark) {
                // Cut its instructions out of the IL list.
                IlInstr* first = f.firstIl;
                IlInstr* last = f.lastIl;
                if (first && last) {
                    if (first->prev)
                        first->prev->next = last->next;
                    else
                        ds->ilList = last->next;
                    if (last->next) last->next->prev = first->prev;
                }
                irFree(ctx, f.blocks);
                f.blocks = nullptr;
                continue;
            }
            if (i != j) {
                for (uint32_t l = 0; l < p->callLinkCount; ++l)
                    if (p->callLinks[l].other == i) p->callLinks[l].other = j;
                if (p->bodyCount && f.id < p->bodyCapacity) p->bodies[f.id].function = j;
                for (IlInstr* in = f.firstIl; in; in = in == f.lastIl ? nullptr : in->next) in->ilFuncIndex = j;
                p->functions[j] = f;
                f.blocks = nullptr;
            }
            ++j;
        }
        p->funcCount = j;
        result = 0;
    }
    irFree(ctx, p->orderScratch);
    p->orderScratch = nullptr;
    return result;
}
