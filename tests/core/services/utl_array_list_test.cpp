#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/services/utl_array_list.h"

namespace {

struct Item {
    UTL_ARRAYLIST_LINK link;
    uint32_t value;
};

class ArrayListTest : public ::testing::Test {
protected:
    void TearDown() override { utlArrayListDestroy(list_); }

    void make(uint32_t capacity) {
        list_ = utlArrayListCreate(sizeof(Item), capacity);
        ASSERT_NE(list_, nullptr);
    }
    Item* at(int32_t i) { return static_cast<Item*>(utlArrayListGetAt(list_, i)); }
    int32_t add(uint32_t value, int atEnd = 1) {
        const int32_t i = utlArrayListNew(list_);
        at(i)->value = value;
        utlArrayListAdd(list_, i, atEnd);
        return i;
    }
    // Values of the used list from the head, following next links.
    std::vector<uint32_t> walk() {
        std::vector<uint32_t> out;
        const int32_t head = utlArrayListGetHead(list_);
        if (head < 0) return out;
        int32_t i = head;
        do {
            out.push_back(at(i)->value);
            i = utlArrayListGetNext(list_, i);
        } while (i != head && out.size() <= utlArrayListGetCount(list_));
        return out;
    }

    UTL_ARRAYLIST* list_ = nullptr;
};

TEST_F(ArrayListTest, FreshListHandsOutLastIndexThenCountsUp) {
    make(4);
    std::vector<int32_t> got;
    for (int k = 0; k < 4; ++k) got.push_back(utlArrayListNew(list_));
    EXPECT_EQ(got, (std::vector<int32_t>{3, 0, 1, 2}));
}

TEST_F(ArrayListTest, NewElementIsClearedAndDetached) {
    make(2);
    const int32_t a = add(0xAAAA);
    utlArrayListDelete(list_, a);
    const int32_t b = utlArrayListNew(list_);
    ASSERT_EQ(b, a);  // a deleted index is handed out next
    EXPECT_EQ(at(b)->value, 0u);
    EXPECT_EQ(at(b)->link.prev, b);
    EXPECT_EQ(at(b)->link.next, b);
}

TEST_F(ArrayListTest, AddFlagChoosesHeadOrEnd) {
    make(8);
    add(1);
    add(2, 1);  // at the end
    add(0, 0);  // new head
    EXPECT_EQ(walk(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(utlArrayListGetCount(list_), 3u);
}

TEST_F(ArrayListTest, InsertGoesAfterGivenElementAndKeepsHead) {
    make(8);
    const int32_t a = add(1);
    add(3);
    const int32_t n = utlArrayListNew(list_);
    at(n)->value = 2;
    EXPECT_EQ(utlArrayListInsert(list_, n, a), 3u);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(ArrayListTest, DeleteMovesHeadAndEmptiesList) {
    make(4);
    const int32_t a = add(1);
    const int32_t b = add(2);
    EXPECT_EQ(utlArrayListDelete(list_, a), b);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(utlArrayListDelete(list_, b), -1);  // the only element
    EXPECT_EQ(utlArrayListGetHead(list_), -1);
    EXPECT_EQ(utlArrayListGetCount(list_), 0u);
    // Deleted data stays until the element is reused.
    EXPECT_EQ(at(b)->value, 2u);
}

TEST_F(ArrayListTest, GrowsByDoublingAndKeepsData) {
    make(2);
    for (uint32_t v = 0; v < 5; ++v) add(v);
    EXPECT_EQ(list_->capacity, 8u);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Every element is in exactly one list: used count plus free count = capacity.
    uint32_t freeCount = 0;
    for (int32_t i = list_->freeHead;;) {
        ++freeCount;
        i = at(i)->link.next;
        if (i == list_->freeHead) break;
    }
    EXPECT_EQ(freeCount + utlArrayListGetCount(list_), 8u);
}

TEST_F(ArrayListTest, SetSizeSplicesBehindNonEmptyFreeList) {
    make(4);
    const int32_t first = utlArrayListNew(list_);  // 3; free list 0, 1, 2
    ASSERT_EQ(utliArrayListSetSize(list_, 6), CORE_OK);
    std::vector<int32_t> got;
    for (int k = 0; k < 5; ++k) got.push_back(utlArrayListNew(list_));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 4, 5}));  // head stays, new ones behind
    EXPECT_EQ(utliArrayListSetSize(list_, 2), CORE_OK);     // never shrinks
    EXPECT_EQ(list_->capacity, 6u);
}

TEST_F(ArrayListTest, ReserveTakesAGivenFreeElement) {
    make(8);
    EXPECT_EQ(utlArrayListReserve(list_, 0), 0);
    EXPECT_EQ(utlArrayListGetHead(list_), 0);
    EXPECT_EQ(utlArrayListGetCount(list_), 1u);
    EXPECT_EQ(utlArrayListNew(list_), 7);  // the free head is untouched
    EXPECT_EQ(utlArrayListNew(list_), 1);  // 0 is gone from the free list
}

TEST_F(ArrayListTest, ReserveRefusesWhatItCannotTake) {
    make(4);
    EXPECT_EQ(utlArrayListReserve(list_, 4), -1);  // outside the array
    EXPECT_EQ(utlArrayListReserve(list_, -1), -1);
    ASSERT_EQ(utlArrayListReserve(list_, 1), 1);
    EXPECT_EQ(utlArrayListReserve(list_, 1), -1);  // already used
    EXPECT_EQ(utlArrayListGetCount(list_), 1u);
    EXPECT_EQ(utlArrayListReserve(list_, 3), 3);  // the free head itself
    EXPECT_EQ(utlArrayListNew(list_), 0);
}

TEST_F(ArrayListTest, LookForComparesCallerBytes) {
    make(4);
    add(10);
    const int32_t b = add(20);
    add(20);
    const uint32_t key20 = 20, key30 = 30;
    EXPECT_EQ(utlArrayListLookFor(list_, &key20), b);  // first from the head
    EXPECT_EQ(utlArrayListLookFor(list_, &key30), -1);
}

TEST_F(ArrayListTest, DeleteAllEmptiesUsedList) {
    make(4);
    for (uint32_t v = 0; v < 4; ++v) add(v);
    utlArrayListDeleteAll(list_);
    EXPECT_EQ(utlArrayListGetHead(list_), -1);
    EXPECT_EQ(utlArrayListGetCount(list_), 0u);
    for (int k = 0; k < 4; ++k) EXPECT_GE(utlArrayListNew(list_), 0);
    EXPECT_EQ(list_->capacity, 4u);  // all four came back without growing
}

TEST_F(ArrayListTest, BadArgumentsAreRefused) {
    EXPECT_EQ(utlArrayListCreate(4, 4), nullptr);  // no room for the links
    EXPECT_EQ(utlArrayListCreate(16, 0), nullptr);
    make(2);
    EXPECT_EQ(utlArrayListGetAt(list_, 2), nullptr);
    EXPECT_EQ(utlArrayListGetNext(list_, -5), -1);
    const int32_t a = add(1);
    EXPECT_EQ(utlArrayListAdd(list_, a, 0), 1u);  // already in the used list
    EXPECT_EQ(utlArrayListAdd(list_, 9, 0), 1u);
    EXPECT_EQ(utlArrayListDelete(list_, 9), a);
    utlArrayListDestroy(nullptr);
}

TEST(ArrayListLayout, OddElementSizesStayAligned) {
    UTL_ARRAYLIST* list = utlArrayListCreate(13, 3);
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < 3; ++k) {
        const int32_t i = utlArrayListNew(list);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(utlArrayListGetAt(list, i)) % 8, 0u);
        std::memset(static_cast<uint8_t*>(utlArrayListGetAt(list, i)) + 8, 0x5A, 5);
        utlArrayListAdd(list, i, 1);
    }
    const uint8_t key[5] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_GE(utlArrayListLookFor(list, key), 0);
    utlArrayListDestroy(list);
}

}  // namespace
