// GL object names: generation and deletion over the used ranges, storage in
// the direct array and the hash buckets, the pending-delete test, shared
// tables used from several threads, and the block pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/context/named_object.h"
#include "gl/objects/named_object.h"

namespace {

int g_freed = 0;
bool countingFree(GLContext*, void* object) {
    ++g_freed;
    namedObjectFree(static_cast<NamedObject*>(object));
    return true;
}

std::string ranges(const NameTable* table) {
    std::string out;
    for (const NameRange* r = table->ranges; r; r = r->next)
        out += "{" + std::to_string(r->first) + "," + std::to_string(r->count) + "}";
    return out;
}

NamedObject* newObject(uint32_t name) {
    auto* object = static_cast<NamedObject*>(calloc(1, sizeof(NamedObject)));
    object->name = name;
    return object;
}

struct GenCase {
    const char* what;
    uint32_t start;                                     // names generated first
    std::vector<std::pair<uint32_t, int32_t>> deletes;  // then deleted
    int32_t request;                                    // then one generation of this many
    uint32_t expected;                                  // its first name
    const char* after;                                  // the used ranges after it
};

// Generation after deletions: where the run lands and how ranges merge.
TEST(NameTableTest, GenerationAndDeletionKeepSortedRanges) {
    const GenCase cases[] = {
        {"empty table starts at 1", 0, {}, 1, 1, "{1,1}"},
        {"fills the gap and merges both ranges", 7, {{4, 2}}, 2, 4, "{1,7}"},
        {"a gap of exactly n before the first range", 7, {{1, 3}}, 3, 1, "{1,7}"},
        {"a gap wider than n before the first range", 7, {{1, 5}}, 2, 1, "{1,2}{6,2}"},
        {"a gap too small is skipped", 7, {{3, 1}}, 2, 8, "{1,2}{4,6}"},
        {"deleting inside splits a range", 7, {{3, 2}}, 0, 0, "{1,2}{5,3}"},
        {"deleting a span covering several ranges", 9, {{2, 1}, {4, 1}, {1, 6}}, 0, 0, "{7,3}"},
        {"deleting the head of a range", 7, {{1, 2}}, 0, 0, "{3,5}"},
        {"deleting names never generated changes nothing", 3, {{10, 5}}, 0, 0, "{1,3}"},
        {"deleting a negative count changes nothing", 3, {{1, -2}}, 0, 0, "{1,3}"},
    };
    for (const GenCase& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable* table = nameTableCreate(nametable::kBuffers, countingFree);
        ASSERT_NE(table, nullptr);
        if (c.start) {
            ASSERT_EQ(nameTableGen(nullptr, table, int32_t(c.start)), 1u);
        }
        for (auto [first, n] : c.deletes) nameTableDeleteRange(nullptr, table, first, n);
        if (c.request) {
            EXPECT_EQ(nameTableGen(nullptr, table, c.request), c.expected);
        }
        EXPECT_EQ(ranges(table), c.after);
        nameTableRelease(nullptr, table);
    }
}

// A single name marked used (a bind of a name never generated): the ranges
// next to it grow or merge, else it gets a range of its own, in order.
TEST(NameTableTest, MarkingOneNameUsedExtendsMergesOrInserts) {
    struct Case {
        const char* what;
        uint32_t start;                                     // names generated first
        std::vector<std::pair<uint32_t, int32_t>> deletes;  // then deleted
        uint32_t mark;
        const char* after;
    } cases[] = {
        {"an empty table", 0, {}, 5, "{5,1}"},
        {"just after a range", 3, {}, 4, "{1,4}"},
        {"just before a range", 5, {{1, 2}}, 2, "{2,4}"},
        {"the gap between two ranges closes", 7, {{4, 1}}, 4, "{1,7}"},
        {"before the first range", 7, {{1, 3}}, 1, "{1,1}{4,4}"},
        {"between two ranges, touching neither", 9, {{3, 5}}, 5, "{1,2}{5,1}{8,2}"},
        {"past the last range", 2, {}, 100, "{1,2}{100,1}"},
        {"a name already used", 4, {}, 2, "{1,4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable* table = nameTableCreate(nametable::kBuffers, countingFree);
        ASSERT_NE(table, nullptr);
        if (c.start) {
            ASSERT_EQ(nameTableGen(nullptr, table, int32_t(c.start)), 1u);
        }
        for (auto [first, n] : c.deletes) nameTableDeleteRange(nullptr, table, first, n);
        EXPECT_TRUE(nameTableMarkUsed(nullptr, table, c.mark));
        EXPECT_EQ(ranges(table), c.after);
        nameTableRelease(nullptr, table);
    }
}

TEST(NameTableTest, GenerationRefusesRunsPastTheLastName) {
    NameTable* table = nameTableCreate(nametable::kQueries, countingFree);
    ASSERT_EQ(nameTableGen(nullptr, table, 0x7FFFFFFF), 1u);
    ASSERT_EQ(nameTableGen(nullptr, table, 0x7FFFFFFF), 0x80000000u);
    // Names 1 .. 0xFFFFFFFE are in use; a run of two would pass 2^32 - 1.
    EXPECT_EQ(nameTableGen(nullptr, table, 2), 0u);
    EXPECT_EQ(ranges(table), "{1,4294967294}");
    nameTableRelease(nullptr, table);
}

TEST(NameTableTest, LookupFindsStoredObjectsOfUsedNamesOnly) {
    NameTable* table = nameTableCreate(nametable::kTextures, countingFree);
    const uint32_t name = nameTableGen(nullptr, table, 1);
    NamedObject* object = newObject(name);
    ASSERT_TRUE(nameTableStore(nullptr, table, name, object));
    void* found = nullptr;
    EXPECT_TRUE(nameTableLookup(nullptr, table, name, &found));
    EXPECT_EQ(found, object);
    EXPECT_FALSE(nameTableLookup(nullptr, table, 0, &found));
    // Stored but no longer marked used: not found by the lookup, still in
    // the table's storage.
    nameTableDeleteRange(nullptr, table, name, 1);
    EXPECT_FALSE(nameTableLookup(nullptr, table, name, &found));
    EXPECT_EQ(nameTableObject(nullptr, table, name), object);
    g_freed = 0;
    nameTableRelease(nullptr, table);
    EXPECT_EQ(g_freed, 1);
}

TEST(NameTableTest, ReservingPastTheMaximumMovesEveryObjectIntoTheBuckets) {
    NameTable* table = nameTableCreate(nametable::kBuffers, countingFree);
    ASSERT_EQ(nameTableGen(nullptr, table, 3), 1u);
    for (uint32_t name = 1; name <= 3; ++name) ASSERT_TRUE(nameTableStore(nullptr, table, name, newObject(name)));
    // Growth below the maximum: the name plus 500.
    ASSERT_TRUE(nameTableReserve(nullptr, table, 2000));
    EXPECT_EQ(table->directLength, 2500u);
    ASSERT_TRUE(nameTableReserve(nullptr, table, 20000));
    EXPECT_EQ(table->direct, nullptr);
    EXPECT_EQ(table->directLength, 0u);
    for (uint32_t name = 1; name <= 3; ++name) {
        void* found = nullptr;
        EXPECT_TRUE(nameTableLookup(nullptr, table, name, &found));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(static_cast<NamedObject*>(found)->name, name);
        EXPECT_NE(nameTableLookupHashed(nullptr, table, name), nullptr);
    }
    // Names beyond the old array go straight into the buckets.
    const uint32_t big = 20000;
    ASSERT_TRUE(nameTableStore(nullptr, table, big, newObject(big)));
    NameHashNode** link = nameTableLookupHashed(nullptr, table, big);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ((*link)->name, big);
    // Not marked used, so the ranged lookup misses it.
    EXPECT_FALSE(nameTableLookup(nullptr, table, big, nullptr));
    g_freed = 0;
    nameTableRelease(nullptr, table);
    EXPECT_EQ(g_freed, 4);
}

TEST(NameTableTest, PendingDeleteHidesTransformFeedbackObjects) {
    NameTable* table = nameTableCreate(nametable::kTransformFeedbacks, countingFree);
    const uint32_t name = nameTableGen(nullptr, table, 1);
    NamedObject* object = newObject(name);
    ASSERT_TRUE(nameTableStore(nullptr, table, name, object));
    EXPECT_TRUE(nameTableIsName(nullptr, table, name, 0, nullptr));
    object->state |= 0x8;  // deleted while bound
    EXPECT_FALSE(nameTableIsName(nullptr, table, name, 0, nullptr));
    EXPECT_TRUE(nameTableLookup(nullptr, table, name, nullptr));
    // The other kinds test bit 0 of their flag word.
    EXPECT_TRUE(nameTableIsName(nullptr, table, name, 1, nullptr));
    object->flags = 1;
    EXPECT_FALSE(nameTableIsName(nullptr, table, name, 1, nullptr));
    nameTableRelease(nullptr, table);
}

TEST(NameTableTest, TheLastReferenceFreesTheObjects) {
    NameTable* table = nameTableCreate(nametable::kSamplers, countingFree);
    const uint32_t name = nameTableGen(nullptr, table, 1);
    ASSERT_TRUE(nameTableStore(nullptr, table, name, newObject(name)));
    nameTableAddRef(table);
    g_freed = 0;
    nameTableRelease(nullptr, table);
    EXPECT_EQ(g_freed, 0);
    EXPECT_EQ(table->refCount, 1);
    nameTableRelease(nullptr, table);
    EXPECT_EQ(g_freed, 1);
}

// Contexts of one share group may be current on different threads and
// generate, store, look up and delete names at once.
TEST(NameTableTest, ASharedTableStaysConsistentUnderThreads) {
    NameTable* table = nameTableCreate(nametable::kBuffers, countingFree);
    constexpr int kThreads = 4, kRounds = 5000;
    std::vector<std::vector<uint32_t>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const uint32_t name = nameTableGen(nullptr, table, 1);
                if (!nameTableStore(nullptr, table, name, newObject(name))) return;
                void* found = nullptr;
                if (!nameTableLookup(nullptr, table, name, &found) || static_cast<NamedObject*>(found)->name != name)
                    return;
                names[size_t(t)].push_back(name);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<uint32_t> all;
    for (const auto& list : names) {
        EXPECT_EQ(list.size(), size_t(kRounds));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kRounds));
    EXPECT_EQ(ranges(table), "{1," + std::to_string(kThreads * kRounds) + "}");
    // The table outgrew its direct array on the way and hashes now.
    EXPECT_EQ(table->direct, nullptr);
    g_freed = 0;
    nameTableRelease(nullptr, table);
    EXPECT_EQ(g_freed, kThreads * kRounds);
}

TEST(BlockPoolTest, RequestsTakeTheirSizeCutToEightPlusEight) {
    BlockPool* pool = blockPoolCreate(nullptr);
    ASSERT_NE(pool, nullptr);
    struct Case {
        uint32_t size, takes;
    } cases[] = {{16, 24}, {17, 24}, {23, 24}, {0, 8}, {1, 8}};
    for (const Case& c : cases) {
        const uint32_t before = pool->last->used;
        auto* at = static_cast<uint8_t*>(blockPoolAlloc(pool, c.size));
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at, pool->last->data + before);
        EXPECT_EQ(pool->last->used - before, c.takes) << c.size;
    }
    blockPoolDestroy(pool);
}

TEST(BlockPoolTest, ALargeRequestOpensAChunkOfExactlyItsSize) {
    BlockPool* pool = blockPoolCreate(nullptr);
    ASSERT_NE(blockPoolAlloc(pool, 100), nullptr);
    // 300000 takes 300008 bytes, more than a chunk: a chunk of that size.
    void* big = blockPoolAlloc(pool, 300000);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(pool->first, pool->last);
    EXPECT_EQ(pool->last->size, 300008u);
    EXPECT_EQ(pool->last->used, 300008u);
    EXPECT_EQ(big, pool->last->data);
    // The next request does not fit the full chunk: a standard one.
    ASSERT_NE(blockPoolAlloc(pool, 8), nullptr);
    EXPECT_EQ(pool->last->size, kBlockChunkSize);
    blockPoolReset(pool);
    EXPECT_EQ(pool->first, pool->last);
    EXPECT_EQ(pool->first->next, nullptr);
    EXPECT_EQ(pool->first->used, 0u);
    blockPoolDestroy(pool);
}

}  // namespace
