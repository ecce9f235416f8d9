#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/services/suballoc_list_heap.h"

namespace {

// {start, size} of every free range in list order.
std::vector<std::pair<uint32_t, uint32_t>> freeRanges(UTL_LIST_HEAP* heap) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (CIL2_LINKLIST_NODE* l = heap->freeList.next; l != &heap->freeList && out.size() < 64; l = l->next) {
        auto* n = reinterpret_cast<UTL_LIST_HEAP_NODE*>(l);
        out.emplace_back(n->startOffset, n->size);
    }
    return out;
}

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

class ListHeapTest : public ::testing::Test {
protected:
    void TearDown() override { utlListHeapDestroy(heap_); }
    void make(uint32_t size, uint32_t granularity) {
        heap_ = utlListHeapCreate(size, granularity);
        ASSERT_NE(heap_, nullptr);
    }
    UTL_LIST_HEAP* heap_ = nullptr;
};

TEST_F(ListHeapTest, OnePagePoolServesOneRequest) {
    make(4096, 4096);
    UTL_LIST_HEAP_NODE* a = utlListHeapAllocate(heap_, 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(utlListHeapGetNodeSize(heap_, a), 4096u);
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 0u);
    EXPECT_EQ(utlListHeapAllocate(heap_, 1, 0), nullptr);
    utlListHeapFree(heap_, a);
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 4096u);
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 4096}}));
}

TEST_F(ListHeapTest, FreeingFirstThirdSecondMergesIntoOneRange) {
    make(256, 16);
    UTL_LIST_HEAP_NODE* a = utlListHeapAllocate(heap_, 16, 0);
    UTL_LIST_HEAP_NODE* b = utlListHeapAllocate(heap_, 32, 0);
    UTL_LIST_HEAP_NODE* c = utlListHeapAllocate(heap_, 20, 0);  // rounds up to 32
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(utlListHeapGetNodeOffset(heap_, c), 48u);
    EXPECT_EQ(freeRanges(heap_), (Ranges{{80, 176}}));

    utlListHeapFree(heap_, a);
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 16}, {80, 176}}));
    utlListHeapFree(heap_, c);  // joins the range behind it
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 16}, {48, 208}}));
    utlListHeapFree(heap_, b);  // joins both neighbours
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 256}}));
    EXPECT_EQ(heap_->count, 0u);
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 256u);
}

TEST_F(ListHeapTest, AlignmentPaddingBelongsToThePiece) {
    make(1024, 16);
    UTL_LIST_HEAP_NODE* a = utlListHeapAllocate(heap_, 16, 0);
    UTL_LIST_HEAP_NODE* b = utlListHeapAllocate(heap_, 16, 256);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->startOffset, 16u);
    EXPECT_EQ(utlListHeapGetNodeOffset(heap_, b), 256u);
    EXPECT_EQ(utlListHeapGetNodeSize(heap_, b), 256u);  // 240 bytes of padding and 16 of data
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 1024u - 16 - 256);
    utlListHeapFree(heap_, b);
    utlListHeapFree(heap_, a);
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 1024}}));
}

TEST_F(ListHeapTest, EnoughBytesButNoRangeLargeEnough) {
    make(64, 16);
    UTL_LIST_HEAP_NODE* a = utlListHeapAllocate(heap_, 16, 0);
    utlListHeapAllocate(heap_, 16, 0);
    utlListHeapAllocate(heap_, 16, 0);
    utlListHeapFree(heap_, a);
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 32u);
    EXPECT_EQ(utlListHeapAllocate(heap_, 32, 0), nullptr);
    UTL_LIST_HEAP_NODE* d = utlListHeapAllocate(heap_, 16, 0);  // first fit: the hole at 0
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(utlListHeapGetNodeOffset(heap_, d), 0u);
}

TEST_F(ListHeapTest, RepeatedFreeIsIgnored) {
    make(256, 16);
    UTL_LIST_HEAP_NODE* a = utlListHeapAllocate(heap_, 16, 0);
    UTL_LIST_HEAP_NODE* b = utlListHeapAllocate(heap_, 16, 0);
    utlListHeapFree(heap_, b);  // merged into the free range behind it
    utlListHeapFree(heap_, b);
    EXPECT_EQ(utlListHeapAvailableSize(heap_), 240u);
    EXPECT_EQ(heap_->count, 1u);
    utlListHeapFree(heap_, a);
    utlListHeapFree(heap_, nullptr);
    EXPECT_EQ(freeRanges(heap_), (Ranges{{0, 256}}));
}

TEST(ListHeap, BadArguments) {
    EXPECT_EQ(utlListHeapCreate(1024, 0), nullptr);
    EXPECT_EQ(utlListHeapCreate(1024, 24), nullptr);  // not a power of two
    UTL_LIST_HEAP* heap = utlListHeapCreate(1024, 16);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(utlListHeapAllocate(heap, 0, 0), nullptr);
    EXPECT_EQ(utlListHeapAllocate(heap, 0xFFFFFFFFu, 0), nullptr);
    EXPECT_EQ(utlListHeapAllocate(nullptr, 16, 0), nullptr);
    EXPECT_EQ(utlListHeapAvailableSize(nullptr), 0u);
    utlListHeapDestroy(heap);
}

}  // namespace
