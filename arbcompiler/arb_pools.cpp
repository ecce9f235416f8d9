#include "arbcompiler/arb_pools.h"

#include <cstring>
#include <mutex>

#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_records.h"

namespace {

struct PoolRow {
    uint32_t flags;
    uint32_t exponent;
    size_t elementSize;
};

// Flags 2 and 4 are carried as the pools were described and change nothing.
constexpr PoolRow kPools[kPoolCount] = {
    {10, 0, 1},                          // names, program text, token texts, error report
    {6, 10, sizeof(ArbSelectorItem)},    //
    {6, 10, sizeof(ArbBindingElement)},  // binding elements and literal-constant records
    {6, 10, sizeof(ArbSymbol)},          //
    {6, 10, sizeof(ArbSourceOperand)},   //
    {6, 7, sizeof(ArbDestOperand)},      //
    {6, 7, sizeof(ArbInstruction)},      //
    {5, 10, sizeof(ArbParamBinding)},    // fixed: 1024 binding entries
    {5, 10, sizeof(void*)},              // fixed: 1024 literal constants
    {6, 0, sizeof(ArbStateRecord)},      //
    {6, 10, sizeof(ArbVariable)},        //
    {6, 10, sizeof(ArbIndexRecord)},     //
    {10, 0, sizeof(uint32_t)},           // register arrays of vertex variables
    {5, 4, sizeof(uint32_t)},            // fixed: 16 input-declaration words
    {10, 0, sizeof(ArbUsagePair)},       // usage arrays
    {22, 0, sizeof(uint32_t)},           // the token stream
    {22, 0, sizeof(void*)},              // fragment texture-instruction list
    {5, 4, sizeof(uint32_t)},            // fixed: 16 sampler words
    {5, 4, sizeof(uint32_t)},            // texture-coordinate output masks
};

void* poolAllocBlock(size_t size) {
    void* p = nullptr;
    return arbAllocMem(size, kArbMemTag, &p) == 0 ? p : nullptr;
}

void poolFreeBlock(void* p) { arbFreeMem(p); }

// The newest (largest) block of each pool, kept from one compile for the
// next, so that a compile neither allocates and zeroes every pool afresh nor
// grows the growing pools again. A kept block is zero again: a compile that
// ends clears what it used of it, no more.
struct KeptBlocks {
    std::mutex mutex;
    ArbPoolBlock* block[kPoolCount] = {};
    ~KeptBlocks() {
        for (ArbPoolBlock*& b : block) {
            if (b) poolFreeBlock(b->base);
            arbFreeMem(b);
            b = nullptr;
        }
    }
};
KeptBlocks g_kept;

ArbPoolBlock* takeKept(uint32_t pool) {
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    ArbPoolBlock* b = g_kept.block[pool];
    g_kept.block[pool] = nullptr;
    return b;
}

// Keeps the block for the next compile unless one is kept already; false
// when the caller is to free it.
bool keep(uint32_t pool, ArbPoolBlock* b) {
    const size_t s = kPools[pool].elementSize;
    const size_t total = ((size_t(1) << b->exponent) + 1) * s;
    size_t used = (kPools[pool].flags & kPoolArray) ? b->used : b->current ? size_t(b->current - b->base) + s : 0;
    used = used + s < total ? used + s : total;  // and the element past the last one handed out
    // Fixed pools are also written through their base (sampler words, output
    // masks), past what was handed out: cleared whole.
    if (kPools[pool].flags & kPoolFixed) used = total;
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    if (g_kept.block[pool]) return false;
    std::memset(b->base, 0, used);
    b->current = nullptr;
    b->used = 0;
    b->next = nullptr;
    g_kept.block[pool] = b;
    return true;
}

}  // namespace

size_t arbPoolElementSize(uint32_t pool) { return kPools[pool].elementSize; }
uint32_t arbPoolFlags(uint32_t pool) { return kPools[pool].flags; }

bool arbCreatePools(ArbParseContext* ctx) {
    void* p = nullptr;
    if (arbAllocMem(sizeof(ArbPoolSet), kArbMemTag, &p) != 0) return false;
    auto* set = static_cast<ArbPoolSet*>(p);
    set->ctx = ctx;
    set->allocBlock = poolAllocBlock;
    set->freeBlock = poolFreeBlock;
    ctx->pools = set;
    for (uint32_t pool = 0; pool < kPoolCount; ++pool) {
        ArbPoolBlock* block = arbPoolNewBlock(ctx, pool, false);
        if (!block) return false;
        set->newest[pool] = block;
    }
    return true;
}

ArbPoolBlock* arbPoolNewBlock(ArbParseContext* ctx, uint32_t pool, bool doubling) {
    ArbPoolSet* set = ctx->pools;
    ArbPoolBlock* newest = set->newest[pool];
    uint32_t exponent = doubling && newest ? newest->exponent + 1 : kPools[pool].exponent;
    if (exponent > 30) return nullptr;
    if (!doubling && set->allocBlock == poolAllocBlock)
        if (ArbPoolBlock* kept = takeKept(pool)) return kept;
    size_t s = kPools[pool].elementSize;
    void* record = nullptr;
    if (arbAllocMem(sizeof(ArbPoolBlock), kArbMemTag, &record) != 0) return nullptr;
    auto* block = static_cast<ArbPoolBlock*>(record);
    // One element more than is ever handed out.
    block->base = static_cast<unsigned char*>(set->allocBlock(((size_t(1) << exponent) + 1) * s));
    if (!block->base) {
        arbFreeMem(block);
        return nullptr;
    }
    block->end = block->base + (size_t(1) << exponent) * s;
    block->exponent = exponent;
    return block;
}

ArbPoolBlock* arbPoolGrow(ArbParseContext* ctx, uint32_t pool) {
    ArbPoolSet* set = ctx->pools;
    ArbPoolBlock* old = set->newest[pool];
    if ((kPools[pool].flags & kPoolFixed) && old) {
        if (ctx->parser) ctx->parser->errorIndex = kArbErrFixedPool;
        return nullptr;
    }
    ArbPoolBlock* block = arbPoolNewBlock(ctx, pool, true);
    if (!block) return nullptr;
    block->next = old;
    set->newest[pool] = block;
    if (old && (kPools[pool].flags & kPoolContiguous)) {
        // The newest block always holds everything allocated so far.
        size_t bytes = size_t(old->end - old->base);
        std::memcpy(block->base, old->base, bytes);
        if (kPools[pool].flags & kPoolArray) {
            block->used = bytes;
        } else {
            block->current = block->base + bytes;
        }
    } else if (!(kPools[pool].flags & kPoolArray)) {
        block->current = block->base;
    }
    return block;
}

void* arbPoolAlloc(ArbParseContext* ctx, uint32_t word) {
    uint32_t pool = word & 0xFFFF;
    if (pool >= kPoolCount) return nullptr;
    ArbPoolBlock* block = ctx->pools->newest[pool];
    size_t s = kPools[pool].elementSize;
    if (!(kPools[pool].flags & kPoolArray)) {
        if (!block->current) {
            block->current = block->base;
        } else {
            block->current += s;
            if (block->current >= block->end) {
                block->current -= s;
                block = arbPoolGrow(ctx, pool);
                if (!block) return nullptr;
            }
        }
        return block->current;
    }
    return arbPoolAllocArray(ctx, pool, word >> 16);
}

void* arbPoolAllocArray(ArbParseContext* ctx, uint32_t pool, size_t n) {
    if (pool >= kPoolCount || !(kPools[pool].flags & kPoolArray) || n > (size_t(1) << 30)) return nullptr;
    ArbPoolBlock* block = ctx->pools->newest[pool];
    size_t s = kPools[pool].elementSize;
    size_t bytes = (pool == kPoolChars ? n + 1 : n) * s;
    unsigned char* start = block->base + block->used;
    while (start + bytes >= block->end) {
        block = arbPoolGrow(ctx, pool);
        if (!block) return nullptr;
        start = block->base + block->used;
    }
    block->used += bytes;
    return start;
}

uintptr_t arbPoolInfo(ArbParseContext* ctx, uint32_t item, uint32_t pool) {
    ArbPoolBlock* block = ctx->pools->newest[pool];
    switch (item) {
    case 1: return reinterpret_cast<uintptr_t>(block->base);
    case 2: return reinterpret_cast<uintptr_t>(block->current);
    case 3: return reinterpret_cast<uintptr_t>(block->end);
    case 4: return block->exponent;
    default: return 0;
    }
}

void arbPoolFreeChain(ArbParseContext* ctx, uint32_t pool) {
    ArbPoolSet* set = ctx->pools;
    for (ArbPoolBlock* b = set->newest[pool]; b;) {
        ArbPoolBlock* next = b->next;
        if (b != set->newest[pool] || set->freeBlock != poolFreeBlock || !keep(pool, b)) {
            set->freeBlock(b->base);
            arbFreeMem(b);
        }
        b = next;
    }
    set->newest[pool] = nullptr;
}

void arbDestroyPools(ArbParseContext* ctx) {
    if (!ctx->pools) return;
    for (uint32_t pool = 0; pool < kPoolCount; ++pool) arbPoolFreeChain(ctx, pool);
    arbFreeMem(ctx->pools);
    ctx->pools = nullptr;
}
