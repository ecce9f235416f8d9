// Object-id heaps: ids, growth, reuse, lookups across kinds, iteration.
#include "Linux/video/va/va_object_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Element {
    object_base base;
    int payload;
};

class ObjectHeapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(object_heap_init(&heap, sizeof(Element), 0x4000000), 0); }
    void TearDown() override {
        int32_t it = 0;
        for (object_base* e = object_heap_first(&heap, &it); e; e = object_heap_next(&heap, &it))
            object_heap_free(&heap, e);
        object_heap_destroy(&heap);
    }
    object_heap heap{};
};

TEST_F(ObjectHeapTest, IdsGrowByBlocksAndFreedIdsComeBackFirst) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 17; ++i) ids.push_back(object_heap_allocate(&heap));
    EXPECT_EQ(ids[0], 0x4000000);
    EXPECT_EQ(ids[16], 0x4000000 + 16);
    EXPECT_EQ(heap.count, 32);
    object_heap_free(&heap, object_heap_lookup(&heap, ids[3]));
    object_heap_free(&heap, object_heap_lookup(&heap, ids[5]));
    EXPECT_EQ(object_heap_allocate(&heap), ids[5]);
    EXPECT_EQ(object_heap_allocate(&heap), ids[3]);
}

TEST_F(ObjectHeapTest, AllocatedElementsAreZeroedAndFreeingTwiceIsIgnored) {
    const int32_t id = object_heap_allocate(&heap);
    auto* e = reinterpret_cast<Element*>(object_heap_lookup(&heap, id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->payload, 0);
    e->payload = 7;
    object_heap_free(&heap, &e->base);
    object_heap_free(&heap, &e->base);
    EXPECT_EQ(object_heap_lookup(&heap, id), nullptr);
    EXPECT_EQ(object_heap_allocate(&heap), id);
    EXPECT_EQ(e->payload, 0);
    EXPECT_NE(object_heap_allocate(&heap), id);  // freed once, handed out once
}

TEST_F(ObjectHeapTest, LookupsRefuseOtherKindsFreedAndOutOfRangeIds) {
    const int32_t id = object_heap_allocate(&heap);
    struct Case {
        int32_t id;
        bool found;
    };
    const Case cases[] = {
        {id, true},
        {0x1000000, false},       // a config id
        {0x4000000 + 16, false},  // beyond the 16 elements held
        {0x8000000, false},       // a buffer id
        {0x4000000 + 1, false},   // free
        {-1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(object_heap_lookup(&heap, c.id) != nullptr, c.found) << std::hex << c.id;
}

TEST_F(ObjectHeapTest, IterationVisitsAllocatedElementsInIndexOrder) {
    int32_t ids[4];
    for (int32_t& id : ids) id = object_heap_allocate(&heap);
    object_heap_free(&heap, object_heap_lookup(&heap, ids[1]));
    std::vector<int32_t> seen;
    int32_t it = 0;
    for (object_base* e = object_heap_first(&heap, &it); e; e = object_heap_next(&heap, &it)) seen.push_back(e->id);
    EXPECT_EQ(seen, (std::vector<int32_t>{ids[0], ids[2], ids[3]}));
    EXPECT_EQ(it, heap.count);
}

TEST_F(ObjectHeapTest, DestroyKeepsAHeapWithLiveElements) {
    object_heap_allocate(&heap);
    object_heap_destroy(&heap);
    EXPECT_NE(heap.blocks, nullptr);
    EXPECT_EQ(heap.count, 16);
}

TEST(ObjectHeapBound, GrowthStopsBeforeIdsReachTheNextKind) {
    object_heap heap{};
    ASSERT_EQ(object_heap_init(&heap, sizeof(Element), 0x4000000), 0);
    // Pretend the heap already holds every index below the bound.
    heap.count = OBJECT_HEAP_MAX_COUNT;
    heap.first_free = -1;
    EXPECT_EQ(object_heap_grow(&heap), -1);
    EXPECT_EQ(object_heap_allocate(&heap), -1);
    heap.count = 16;
    object_heap_destroy(&heap);
    EXPECT_EQ(heap.blocks, nullptr);
}

TEST(ObjectHeapBound, AnUninitialisedHeapIsNeverDestroyed) {
    object_heap heap{};
    object_heap_destroy(&heap);
    EXPECT_EQ(heap.initialised, 0);
}

}  // namespace
