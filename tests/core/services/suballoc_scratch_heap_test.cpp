#include <gtest/gtest.h>

#include <cstring>

#include "core/services/suballoc_scratch_heap.h"

namespace {

int itemCount(UTIL_SCRATCH_HEAP* heap) {
    int n = 0;
    for (CIL2_LINKLIST_NODE* l = heap->items->ring.next; l != &heap->items->ring; l = l->next) ++n;
    return n;
}

class ScratchHeapTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(UtilDestroyScratchHeap(heap_), 0u); }
    void make(uint32_t size) {
        heap_ = UtilCreateScratchHeap(size);
        ASSERT_NE(heap_, nullptr);
    }
    void* alloc(uint32_t length) {
        void* p = nullptr;
        EXPECT_EQ(UtilAllocateScratchHeap(heap_, length, &p), 0u);
        return p;
    }
    UTIL_SCRATCH_HEAP* heap_ = nullptr;
};

TEST_F(ScratchHeapTest, BlockIsZeroedAndMarked) {
    make(4096);
    EXPECT_EQ(itemCount(heap_), 1);
    uint8_t* p = static_cast<uint8_t*>(alloc(100));
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(p[k], 0) << k;
    EXPECT_EQ(std::memcmp(p - 4, "PHCS", 4), 0);  // the magic word just before the caller's bytes
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, 0x77, 100);
    EXPECT_EQ(UtilFreeScratchHeap(heap_, p), 0u);
}

TEST_F(ScratchHeapTest, GrowsByAnItemOfTwiceTheTotalOrTheRequest) {
    make(256);
    void* big = alloc(1000);  // max(2 x 256, 1000 + 56)
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(itemCount(heap_), 2);
    EXPECT_EQ(heap_->totalSize, 256u + 1056);
    void* small = alloc(100);  // fits in the first item
    EXPECT_EQ(itemCount(heap_), 2);
    void* more = alloc(1000);  // neither has room: max(2 x 1312, 1056)
    EXPECT_EQ(heap_->totalSize, 1312u + 2624);
    UtilFreeScratchHeap(heap_, big);
    UtilFreeScratchHeap(heap_, small);
    UtilFreeScratchHeap(heap_, more);
}

TEST_F(ScratchHeapTest, ItemIsReleasedWhenEntirelyFree) {
    make(256);
    void* a = alloc(1000);
    void* b = alloc(8);  // first item
    ASSERT_EQ(itemCount(heap_), 2);
    EXPECT_EQ(UtilFreeScratchHeap(heap_, a), 0u);
    EXPECT_EQ(itemCount(heap_), 1);
    EXPECT_EQ(heap_->totalSize, 256u);
    EXPECT_EQ(UtilFreeScratchHeap(heap_, b), 0u);
    EXPECT_EQ(itemCount(heap_), 0);
    EXPECT_NE(alloc(8), nullptr);  // a new item for what is asked
}

TEST_F(ScratchHeapTest, OverwrittenHeaderIsRefusedAndChangesNothing) {
    make(1024);
    void* other = alloc(8);  // keeps the item alive after p is freed
    uint8_t* p = static_cast<uint8_t*>(alloc(64));
    const uint32_t available =
        utlListHeapAvailableSize(reinterpret_cast<UTIL_SCRATCH_HEAP_ITEM*>(heap_->items->ring.next)->heap);
    p[-1] ^= 0xFF;
    EXPECT_EQ(UtilFreeScratchHeap(heap_, p), 1u);
    EXPECT_EQ(itemCount(heap_), 1);
    EXPECT_EQ(utlListHeapAvailableSize(reinterpret_cast<UTIL_SCRATCH_HEAP_ITEM*>(heap_->items->ring.next)->heap),
              available);
    p[-1] ^= 0xFF;
    EXPECT_EQ(UtilFreeScratchHeap(heap_, p), 0u);
    EXPECT_EQ(UtilFreeScratchHeap(heap_, p), 1u);  // a second free
    EXPECT_EQ(UtilFreeScratchHeap(heap_, nullptr), 1u);
    UtilFreeScratchHeap(heap_, other);
}

TEST_F(ScratchHeapTest, AlternatingLargeRequestsDoNotInflateTheHeap) {
    make(256);
    void* keep = alloc(16);  // keeps the first item alive
    for (int k = 0; k < 64; ++k) {
        void* p = alloc(100000);
        ASSERT_NE(p, nullptr) << k;
        ASSERT_EQ(UtilFreeScratchHeap(heap_, p), 0u);
    }
    EXPECT_EQ(heap_->totalSize, 256u);
    UtilFreeScratchHeap(heap_, keep);
}

TEST_F(ScratchHeapTest, EmptyHeapAndEdgeLengths) {
    make(0);
    EXPECT_EQ(itemCount(heap_), 0);
    void* z = alloc(0);
    EXPECT_NE(z, nullptr);
    void* p = nullptr;
    EXPECT_EQ(UtilAllocateScratchHeap(heap_, 0xFFFFFFF0u, &p), 1u);  // more than any item can be
    EXPECT_EQ(UtilAllocateScratchHeap(nullptr, 8, &p), 1u);
    EXPECT_EQ(UtilAllocateScratchHeap(heap_, 8, nullptr), 1u);
    UtilFreeScratchHeap(heap_, z);
}

TEST(ScratchHeapItem, DestroyReportsBlocksStillHandedOut) {
    UTIL_SCRATCH_HEAP_ITEM* item = UtilCreateScratchHeapItem(512);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(utlListHeapAllocate(item->heap, 32, 16), nullptr);
    EXPECT_EQ(UtilDestroyScratchHeapItem(item), 1u);
    item = UtilCreateScratchHeapItem(512);
    EXPECT_EQ(UtilDestroyScratchHeapItem(item), 0u);
    EXPECT_EQ(UtilCreateScratchHeapItem(0), nullptr);
}

}  // namespace
