// The typed pools of one ARB compile. Records are never released one by one;
// destroying the parse context releases every block.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArbParseContext;

enum ArbPool : uint32_t {
    kPoolChars = 0,
    kPoolSelectorItems = 1,
    kPoolBindingElements = 2,
    kPoolSymbols = 3,
    kPoolSources = 4,
    kPoolDests = 5,
    kPoolInstructions = 6,
    kPoolParamBindings = 7,
    kPoolLiterals = 8,
    kPoolStateRecords = 9,
    kPoolVariables = 10,
    kPoolIndexRecords = 11,
    kPoolVariableRegisters = 12,
    kPoolInputDecls = 13,
    kPoolUsage = 14,
    kPoolTokens = 15,
    kPoolTextureInstructions = 16,
    kPoolSamplers = 17,
    kPoolOutputMasks = 18,
    kPoolCount = 19,
};

enum ArbPoolFlags : uint32_t { kPoolFixed = 1, kPoolArray = 8, kPoolContiguous = 16 };

struct ArbPoolBlock {
    unsigned char* base;
    unsigned char* end;
    unsigned char* current;  // element handed out last; null before the first
    uint32_t exponent;       // the block holds 2^exponent elements
    size_t used;             // array pools
    ArbPoolBlock* next;      // next older block of the same pool
};

struct ArbPoolSet {
    ArbParseContext* ctx;
    ArbPoolBlock* newest[kPoolCount];
    void* (*allocBlock)(size_t);
    void (*freeBlock)(void*);
};

size_t arbPoolElementSize(uint32_t pool);
uint32_t arbPoolFlags(uint32_t pool);

bool arbCreatePools(ArbParseContext* ctx);
void* arbPoolAlloc(ArbParseContext* ctx, uint32_t word);
// Array-pool allocation whose count does not fit the 16 bits of the word.
void* arbPoolAllocArray(ArbParseContext* ctx, uint32_t pool, size_t count);
ArbPoolBlock* arbPoolGrow(ArbParseContext* ctx, uint32_t pool);
ArbPoolBlock* arbPoolNewBlock(ArbParseContext* ctx, uint32_t pool, bool doubling);
uintptr_t arbPoolInfo(ArbParseContext* ctx, uint32_t item, uint32_t pool);
void arbPoolFreeChain(ArbParseContext* ctx, uint32_t pool);
void arbDestroyPools(ArbParseContext* ctx);

// Typed helpers over arbPoolAlloc.
template <typename T>
T* arbPoolNew(ArbParseContext* ctx, uint32_t pool) {
    return static_cast<T*>(arbPoolAlloc(ctx, pool));
}
template <typename T>
T* arbPoolArray(ArbParseContext* ctx, uint32_t pool, size_t count) {
    return static_cast<T*>(arbPoolAllocArray(ctx, pool, count));
}
