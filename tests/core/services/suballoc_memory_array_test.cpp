#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/services/suballoc_memory_array.h"

namespace {

UTL_MEMORY_ARRAY* nextBlock(UTL_MEMORY_ARRAY* b) { return reinterpret_cast<UTL_MEMORY_ARRAY*>(b->ring.next); }

int blockCount(UTL_MEMORY_ARRAY* array) {
    int n = 1;
    for (UTL_MEMORY_ARRAY* b = nextBlock(array); b != array; b = nextBlock(b)) ++n;
    return n;
}

class MemoryArrayTest : public ::testing::Test {
protected:
    void TearDown() override { utlMemoryArrayDestroy(array_); }
    void make(uint32_t size, uint32_t count) {
        array_ = utlMemoryArrayCreate(size, count);
        ASSERT_NE(array_, nullptr);
    }
    UTL_MEMORY_ARRAY* array_ = nullptr;
};

TEST_F(MemoryArrayTest, HandsOutFirstBlockInAddressOrder) {
    make(24, 4);
    std::vector<uint8_t*> e;
    for (int k = 0; k < 4; ++k) e.push_back(static_cast<uint8_t*>(utlMemoryArrayAllocate(array_)));
    for (int k = 1; k < 4; ++k) EXPECT_EQ(e[k] - e[k - 1], 32) << k;  // 24 bytes and the link word
    EXPECT_EQ(array_->usedCount, 4u);
    EXPECT_EQ(blockCount(array_), 1);
}

TEST_F(MemoryArrayTest, FullBlocksAddBlocksOfTwiceTheCount) {
    make(16, 4);
    for (int k = 0; k < 4; ++k) utlMemoryArrayAllocate(array_);
    ASSERT_NE(utlMemoryArrayAllocate(array_), nullptr);
    ASSERT_EQ(blockCount(array_), 2);
    EXPECT_EQ(nextBlock(array_)->elementCount, 8u);
    for (int k = 0; k < 7; ++k) utlMemoryArrayAllocate(array_);
    utlMemoryArrayAllocate(array_);  // both full: a third block, twice the second
    ASSERT_EQ(blockCount(array_), 3);
    EXPECT_EQ(nextBlock(nextBlock(array_))->elementCount, 16u);
}

TEST_F(MemoryArrayTest, ElementsComeBackZeroedAndFreedFirst) {
    make(40, 4);
    void* a = utlMemoryArrayAllocate(array_);
    std::memset(a, 0xEE, 40);
    utlMemoryArrayFree(array_, a);
    uint8_t* b = static_cast<uint8_t*>(utlMemoryArrayAllocate(array_));
    EXPECT_EQ(b, a);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(b[k], 0) << k;
}

TEST_F(MemoryArrayTest, UnusedLaterBlockIsReleasedButFirstStays) {
    make(8, 2);
    void* a = utlMemoryArrayAllocate(array_);
    void* b = utlMemoryArrayAllocate(array_);
    void* c = utlMemoryArrayAllocate(array_);  // second block
    ASSERT_EQ(blockCount(array_), 2);
    utlMemoryArrayFree(array_, c);
    EXPECT_EQ(blockCount(array_), 1);
    utlMemoryArrayFree(array_, a);
    utlMemoryArrayFree(array_, b);
    EXPECT_EQ(blockCount(array_), 1);
    EXPECT_EQ(array_->usedCount, 0u);
}

TEST_F(MemoryArrayTest, StrayAndRepeatedFreesAreIgnored) {
    make(16, 4);
    uint8_t* a = static_cast<uint8_t*>(utlMemoryArrayAllocate(array_));
    uint8_t* b = static_cast<uint8_t*>(utlMemoryArrayAllocate(array_));
    utlMemoryArrayFree(array_, a);
    utlMemoryArrayFree(array_, a);      // again
    utlMemoryArrayFree(array_, b + 4);  // inside an element
    int outside = 0;
    utlMemoryArrayFree(array_, &outside);
    utlMemoryArrayFree(array_, nullptr);
    EXPECT_EQ(array_->usedCount, 1u);
    // The free list holds a once: two allocations give two different elements.
    void* x = utlMemoryArrayAllocate(array_);
    void* y = utlMemoryArrayAllocate(array_);
    EXPECT_NE(x, y);
}

TEST(MemoryArray, OddSizesStayAlignedAndBadSizesFail) {
    UTL_MEMORY_ARRAY* array = utlMemoryArrayCreate(13, 3);
    ASSERT_NE(array, nullptr);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(reinterpret_cast<uintptr_t>(utlMemoryArrayAllocate(array)) % 8, 0u);
    utlMemoryArrayDestroy(array);
    EXPECT_EQ(utlMemoryArrayCreate(0, 4), nullptr);
    EXPECT_EQ(utlMemoryArrayCreate(8, 0), nullptr);
    EXPECT_EQ(utlMemoryArrayAllocate(nullptr), nullptr);
    utlMemoryArrayDestroy(nullptr);
}

}  // namespace
