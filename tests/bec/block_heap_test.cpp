// Block heap: ranges, coalescing, arenas, and a random run against a model.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bec/block_heap.h"

namespace {

BhArena* onlyArena(BhHeap* h) {
    BhLink* s = &h->arenas->ring;
    return s->next == s ? nullptr : reinterpret_cast<BhArena*>(s->next);
}

size_t arenaCount(BhHeap* h) {
    size_t n = 0;
    for (BhLink* l = h->arenas->ring.next; l != &h->arenas->ring; l = l->next) ++n;
    return n;
}

// Free ranges of an arena as {start, size}, in ring order.
std::vector<std::pair<uint64_t, uint64_t>> freeRanges(BhArena* a) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (BhLink* l = a->ranges->freeRanges.next; l != &a->ranges->freeRanges; l = l->next) {
        auto* r = reinterpret_cast<BhRange*>(l);
        out.emplace_back(r->start, r->size);
    }
    return out;
}

TEST(BlockHeap, EmptyBlockTakesHeaderRoundedToTheGranule) {
    BhHeap* h = bhCreate(1024);
    ASSERT_NE(h, nullptr);
    void* p = nullptr;
    ASSERT_EQ(bhAlloc(h, 0, &p), 0u);
    BhArena* a = onlyArena(h);
    EXPECT_EQ(bhRangeFreeTotal(a->ranges), 1024u - 32u);
    EXPECT_EQ((static_cast<uint8_t*>(p) - 24 - a->memory) % 16, 0);
    EXPECT_EQ(bhFree(h, p), 0u);
    bhDestroy(h);
}

TEST(BlockHeap, NeighboursCoalesceIntoOneRange) {
    BhHeap* h = bhCreate(4096);
    void* b[4];
    for (void*& p : b) ASSERT_EQ(bhAlloc(h, 40, &p), 0u);  // 64-byte ranges at 0, 64, 128, 192
    BhArena* a = onlyArena(h);
    ASSERT_EQ(bhFree(h, b[0]), 0u);
    ASSERT_EQ(bhFree(h, b[2]), 0u);
    EXPECT_EQ(freeRanges(a), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 64}, {128, 64}, {256, 4096 - 256}}));
    ASSERT_EQ(bhFree(h, b[1]), 0u);  // between two free ranges: all three merge
    EXPECT_EQ(freeRanges(a), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 192}, {256, 4096 - 256}}));
    std::memset(b[3], 0xEE, 40);
    void* again = nullptr;
    ASSERT_EQ(bhAlloc(h, 100, &again), 0u);  // first fit: the merged range at 0
    EXPECT_EQ(static_cast<uint8_t*>(again) - 24, a->memory);
    EXPECT_EQ(static_cast<uint8_t*>(again)[99], 0);
    bhDestroy(h);
}

TEST(BlockHeap, LargeRequestGetsItsOwnArenaAndArenasGoWhenEmptied) {
    BhHeap* h = bhCreate(256);
    void* small = nullptr;
    ASSERT_EQ(bhAlloc(h, 100, &small), 0u);
    void* big = nullptr;
    ASSERT_EQ(bhAlloc(h, 1000, &big), 0u);  // more than twice the capacity
    ASSERT_EQ(arenaCount(h), 2u);
    EXPECT_EQ(reinterpret_cast<BhArena*>(h->arenas->ring.prev)->size, 1000u + 56u);
    EXPECT_EQ(h->capacity, 256u + 1056u);
    ASSERT_EQ(bhFree(h, big), 0u);  // a non-first arena goes
    EXPECT_EQ(arenaCount(h), 1u);
    ASSERT_EQ(bhFree(h, small), 0u);  // and so does the first
    EXPECT_EQ(arenaCount(h), 0u);
    void* p = nullptr;
    ASSERT_EQ(bhAlloc(h, 10, &p), 0u);  // the heap still serves
    EXPECT_EQ(arenaCount(h), 1u);
    bhDestroy(h);
}

TEST(BlockHeap, FreeRefusesAPointerWithoutTheMagic) {
    BhHeap* h = bhCreate(512);
    void* p = nullptr;
    ASSERT_EQ(bhAlloc(h, 64, &p), 0u);
    const uint64_t before = bhRangeFreeTotal(onlyArena(h)->ranges);
    EXPECT_EQ(bhFree(h, static_cast<uint8_t*>(p) + 16), 1u);
    EXPECT_EQ(bhRangeFreeTotal(onlyArena(h)->ranges), before);
    EXPECT_EQ(bhFree(h, p), 0u);
    bhDestroy(h);
}

TEST(BlockHeap, HugeLengthsAreRefusedNotWrapped) {
    BhHeap* h = bhCreate(512);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(bhAlloc(h, (1ull << 32) + 8, &p), 1u);
    EXPECT_EQ(bhAlloc(h, UINT64_MAX - 10, &p), 1u);
    EXPECT_EQ(p, reinterpret_cast<void*>(0x1));
    bhDestroy(h);
}

TEST(BlockHeap, PoolGrowsByDoublingAndReleasesEmptiedChunks) {
    BhPoolChunk* pool = bhPoolCreateChunk(24, 2);
    std::vector<void*> e;
    for (int i = 0; i < 7; ++i) e.push_back(bhPoolAlloc(pool));  // chunks of 2, 4, 8
    size_t chunks = 1;
    for (BhLink* l = pool->ring.next; l != &pool->ring; l = l->next) ++chunks;
    EXPECT_EQ(chunks, 3u);
    for (size_t i = 2; i < 7; ++i) bhPoolFree(pool, e[i]);
    chunks = 1;
    for (BhLink* l = pool->ring.next; l != &pool->ring; l = l->next) ++chunks;
    EXPECT_EQ(chunks, 1u);  // only the first stays
    bhPoolDestroy(pool);
}

// Random allocations and frees, checked after every step against a model of
// the live blocks: no overlap, aligned ranges, contents kept, full
// coalescing (adjacent free ranges never stay apart), arenas released.
TEST(BlockHeap, RandomRunMatchesAModel) {
    std::mt19937 rng(7);
    BhHeap* h = bhCreate(2048);
    std::map<uint8_t*, std::pair<uint64_t, uint8_t>> live;  // payload to {length, fill}
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const uint64_t n = rng() % 4 == 0 ? rng() % 5000 : rng() % 200;
            void* p = nullptr;
            ASSERT_EQ(bhAlloc(h, n, &p), 0u);
            auto* b = static_cast<uint8_t*>(p);
            for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(b[i], 0);
            const uint8_t fill = uint8_t(rng());
            std::memset(b, fill, n);
            ASSERT_EQ((b - 24 - reinterpret_cast<BhBlockHeader*>(b - 24)->arena->memory) % 16, 0);
            live[b] = {n, fill};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            for (uint64_t i = 0; i < it->second.first; ++i) ASSERT_EQ(it->first[i], it->second.second);
            ASSERT_EQ(bhFree(h, it->first), 0u);
            live.erase(it);
        }
        // Live blocks never overlap (headers included).
        uint8_t* end = nullptr;
        for (auto& [b, info] : live) {
            ASSERT_TRUE(end == nullptr || b - 24 >= end);
            end = b + info.first;
        }
        for (BhLink* l = h->arenas->ring.next; l != &h->arenas->ring; l = l->next) {
            auto* a = reinterpret_cast<BhArena*>(l);
            ASSERT_LT(bhRangeFreeTotal(a->ranges), a->size);  // an empty arena is released
            uint64_t prevEnd = UINT64_MAX;
            for (auto [start, size] : freeRanges(a)) {
                ASSERT_NE(start, prevEnd) << "adjacent free ranges left apart";
                ASSERT_TRUE(prevEnd == UINT64_MAX || start > prevEnd);
                prevEnd = start + size;
            }
        }
    }
    for (auto& [b, info] : live) ASSERT_EQ(bhFree(h, b), 0u);
    EXPECT_EQ(arenaCount(h), 0u);
    bhDestroy(h);
}

}  // namespace
