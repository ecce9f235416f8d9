// Pools, the symbol hash table and the parse context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_hash.h"
#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_symbols.h"

namespace {

struct Context {
    explicit Context(uint32_t target = kArbFragmentTarget, const char* text = "") {
        ArbProgramRecord record{};
        record.programText = text;
        record.programLength = uint32_t(std::strlen(text));
        ctx = arbCreateParseContext(target, &record);
    }
    ~Context() { arbDestroyParseContext(ctx); }
    ArbParseContext* ctx;
};

TEST(ArbPools, ElementPoolHandsOutItsBlockThenDoubles) {
    Context c;
    ASSERT_NE(c.ctx, nullptr);
    // Destination operands: 2^7 per first block.
    auto base = arbPoolInfo(c.ctx, 1, kPoolDests);
    auto* first = arbPoolNew<ArbDestOperand>(c.ctx, kPoolDests);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first), base);
    for (int i = 1; i < 128; ++i) arbPoolNew<ArbDestOperand>(c.ctx, kPoolDests);
    EXPECT_EQ(arbPoolInfo(c.ctx, 4, kPoolDests), 7u);
    auto* next = arbPoolNew<ArbDestOperand>(c.ctx, kPoolDests);
    EXPECT_EQ(arbPoolInfo(c.ctx, 4, kPoolDests), 8u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next), arbPoolInfo(c.ctx, 1, kPoolDests));
}

TEST(ArbPools, ContiguousTokenPoolKeepsEarlierWordsInTheNewestBlock) {
    Context c;
    for (uint32_t i = 0; i < 5000; ++i) *arbPoolNew<uint32_t>(c.ctx, kPoolTokens) = i * 7;
    auto* words = reinterpret_cast<uint32_t*>(arbPoolInfo(c.ctx, 1, kPoolTokens));
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(words[i], i * 7) << i;
}

TEST(ArbPools, ArrayRequestEndingAtTheBlockEndTakesANewBlock) {
    Context c;
    // Register arrays start with a block of one u32.
    auto firstBase = arbPoolInfo(c.ctx, 1, kPoolVariableRegisters);
    auto* a = arbPoolArray<int32_t>(c.ctx, kPoolVariableRegisters, 1);
    EXPECT_NE(reinterpret_cast<uintptr_t>(a), firstBase);
    auto* b = arbPoolArray<int32_t>(c.ctx, kPoolVariableRegisters, 300);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(b[i], 0);
}

TEST(ArbPools, FixedPoolsFailWithError16AtTheirLimit) {
    Context c;
    for (int i = 0; i < 1024; ++i) ASSERT_NE(arbNewParamBinding(c.ctx), nullptr) << i;
    EXPECT_EQ(c.ctx->parser->errorIndex, kArbErrNone);
    EXPECT_EQ(arbNewParamBinding(c.ctx), nullptr);
    EXPECT_EQ(c.ctx->parser->errorIndex, kArbErrFixedPool);
    EXPECT_EQ(c.ctx->info->bindingCount, 1024u);
    // Fragment contexts hold their 16 sampler words already: the pool is full.
    EXPECT_EQ(arbPoolNew<uint32_t>(c.ctx, kPoolSamplers), nullptr);
}

TEST(ArbPools, ReadInputDeliversTextThenCrLfNul) {
    Context c(kArbVertexTarget, "0123456789");
    char buffer[8192];
    EXPECT_EQ(arbReadInput(c.ctx, buffer, 8192), 13u);
    EXPECT_EQ(std::string(buffer, 13), std::string("0123456789\r\n", 12) + '\0');
    EXPECT_EQ(arbReadInput(c.ctx, buffer, 8192), 0u);
}

TEST(ArbPools, TextCopyStopsAtAnEmbeddedNul) {
    const char text[] = {'A', '\0', 'B', 'C'};
    ArbProgramRecord record{};
    record.programText = text;
    record.programLength = 4;
    ArbParseContext* ctx = arbCreateParseContext(kArbVertexTarget, &record);
    ASSERT_NE(ctx, nullptr);
    char buffer[16];
    ASSERT_EQ(arbReadInput(ctx, buffer, 16), 7u);
    EXPECT_EQ(std::string(buffer, 7), std::string("A\0\0\0\r\n\0", 7));
    arbDestroyParseContext(ctx);
}

TEST(ArbHash, DoublesBeforeItFillsAndKeepsEveryName) {
    ArbHashTable* table = arbHashCreate();
    ASSERT_NE(table, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("name" + std::to_string(i));
    for (int i = 0; i < 3000; ++i) {
        if (i == 1025) {
            EXPECT_EQ(table->slotCount, 2048u);
        }
        EXPECT_STREQ(arbHashSet(table, names[size_t(i)].c_str(), &names[size_t(i)]), "");
        if (i == 1025) {
            EXPECT_EQ(table->slotCount, 4096u);  // the 1026th name grew it first
        }
    }
    EXPECT_EQ(table->entries, 3000u);
    for (auto& n : names) EXPECT_EQ(arbHashFind(table, n.c_str()), &n);
    EXPECT_EQ(arbHashFind(table, "absent"), nullptr);
    // A present name takes the new value without a new entry.
    int other = 0;
    arbHashSet(table, names[5].c_str(), &other);
    EXPECT_EQ(arbHashFind(table, names[5].c_str()), &other);
    EXPECT_EQ(table->entries, 3000u);
    arbHashDestroy(table);
}

TEST(ArbMemory, AllocatorContracts) {
    void* p = nullptr;
    EXPECT_EQ(arbAllocMem(0, kArbMemTag, &p), 1u);
    EXPECT_EQ(arbAllocMem(16, kArbMemTag, &p), 0u);
    arbFreeMem(p);
    void* array = nullptr;
    uint32_t capacity = 0;
    EXPECT_EQ(arbGrowArray(&array, &capacity, 0, 4), 7u);
    ASSERT_EQ(arbGrowArray(&array, &capacity, 32, 4), 0u);
    static_cast<uint32_t*>(array)[31] = 9;
    ASSERT_EQ(arbGrowArray(&array, &capacity, 32, 4), 0u);
    EXPECT_EQ(capacity, 64u);
    EXPECT_EQ(static_cast<uint32_t*>(array)[31], 9u);
    arbFreeMem(array);
    auto* s = static_cast<char*>(arbScanAlloc(4));
    std::memcpy(s, "abcd", 4);
    s = static_cast<char*>(arbScanRealloc(s, 8));
    EXPECT_EQ(std::string(s, 4), "abcd");
    arbScanFree(s);
}

TEST(ArbSymbols, BindingsAndSelectors) {
    Context c;
    ArbParseContext* ctx = c.ctx;
    // A five-row range becomes five single-row elements in row order.
    ArbSelectorItem* row = arbNewSelectorItem(ctx, 1, nullptr);
    row->argument = arbArgumentWord(2, 0, 0, 4);
    ArbSelectorItem* items = arbNewSelectorItem(ctx, 2, arbNewSelectorItem(ctx, 14, row));
    ArbBindingElement* e = arbNewBindingElement(ctx, nullptr);
    arbExpandRange(ctx, e, items);
    ArbSymbol* s = arbDeclareSymbol(ctx, "m");
    arbAttachBindings(ctx, s, e);
    EXPECT_EQ(s->count, 5u);
    uint32_t r = 0;
    for (ArbBindingElement* x = e; x; x = x->next, ++r)
        EXPECT_EQ(x->items->next->next->argument, arbArgumentWord(1, r));
    // Equal low and high stays one element with its range argument.
    ArbSelectorItem* one = arbNewSelectorItem(ctx, 1, nullptr);
    one->argument = arbArgumentWord(2, 0, 3, 3);
    ArbBindingElement* e2 = arbNewBindingElement(ctx, nullptr);
    arbExpandRange(ctx, e2, one);
    EXPECT_EQ(e2->next, nullptr);
    EXPECT_EQ(one->argument, arbArgumentWord(2, 0, 3, 3));
    // Six items are too many for an entry.
    ArbSelectorItem* six = nullptr;
    for (int i = 0; i < 6; ++i) six = arbNewSelectorItem(ctx, 1, six);
    ArbParamBinding entry;
    EXPECT_EQ(arbBuildSelector(ctx, six, &entry), 0u);
    // A range argument 2..5 covers four registers and raises the count by three.
    ArbParamBinding* b = arbNewParamBinding(ctx);
    uint32_t before = ctx->info->constRegisters;
    arbSetSelectorField(ctx, b, 2 | 5 << 16, arbArgumentWord(2, 0, 2, 5));
    EXPECT_EQ(b->registerCount, 4u);
    EXPECT_EQ(ctx->info->constRegisters, before + 3);
    EXPECT_EQ(b->selector, 0x50u);
}

TEST(ArbSymbols, VariableNamesAndAliases) {
    Context c(kArbVertexTarget);
    ArbVariable* v = arbNewVariable(c.ctx, kArbParam, 26, 1);
    char name[16];
    EXPECT_STREQ(arbVariableName(c.ctx, v, name), "0000001Ap");
    ArbSymbol* a = arbDeclareSymbol(c.ctx, "a");
    a->kind = kArbTemp;
    ArbSymbol* b = arbDeclareSymbol(c.ctx, "b");
    b->kind = kArbAlias;
    b->aliasTarget = a;
    ArbSymbol* bb = arbDeclareSymbol(c.ctx, "bb");
    bb->kind = kArbAlias;
    bb->aliasTarget = b;
    ArbSymbol* lone = arbDeclareSymbol(c.ctx, "lone");
    lone->kind = kArbAlias;
    EXPECT_EQ(arbResolveAlias(bb), a);
    EXPECT_EQ(arbResolveAlias(lone), lone);
}

}  // namespace
