#include <gtest/gtest.h>

#include <cstring>

#include "core/services/utl_crc32.h"
#include "core/services/utl_instance_cache.h"

namespace {

struct Key {
    uint32_t a;
    uint32_t b;
};

class InstanceCacheTest : public ::testing::Test {
protected:
    void TearDown() override { utlDestroyInstanceCache(cache_); }

    void make(uint32_t instanceSize, uint32_t buckets, uint32_t capacity, uint32_t flags) {
        cache_ = utlCreateInstanceCache(instanceSize, sizeof(Key), buckets, capacity, flags);
        ASSERT_NE(cache_, nullptr);
    }
    uint32_t lookup(uint32_t a, uint32_t* index, uint32_t b = 0) {
        const Key key{a, b};
        const uint32_t r = utlLookupInstance(cache_, &key, index);
        utlReleaseInstance(cache_, 0);
        return r;
    }
    bool exists(uint32_t a) {
        const Key key{a, 0};
        uint32_t index = 0;
        const uint32_t r = utlIsInstanceExisted(cache_, &key, &index);
        utlReleaseInstance(cache_, 0);
        return r == 1;
    }

    UTL_INSTANCE_CACHE* cache_ = nullptr;
};

TEST_F(InstanceCacheTest, CreationRoundsCountsUpToPowersOfTwo) {
    make(50, 40, 5, 0);
    EXPECT_EQ(cache_->bucketCount, 64u);
    EXPECT_EQ(cache_->hashBits, 6u);
    EXPECT_EQ(cache_->capacity, 8u);
    EXPECT_EQ(cache_->freeHead, 0u);
    EXPECT_EQ(utlGetInstanceCnt(cache_), 0u);
}

TEST_F(InstanceCacheTest, NewKeyInsertsZeroedInstanceAndSameKeyFindsIt) {
    make(50, 64, 8, 0);
    uint32_t i = 99;
    ASSERT_EQ(lookup(7, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(i, 0u);
    uint8_t* data = static_cast<uint8_t*>(utlGetInstance(cache_, i));
    for (int k = 0; k < 50; ++k) EXPECT_EQ(data[k], 0) << k;
    std::memset(data, 0xCD, 50);

    uint32_t j = 99;
    EXPECT_EQ(lookup(7, &j), UTL_INSTANCE_FOUND);
    EXPECT_EQ(j, i);
    EXPECT_EQ(static_cast<uint8_t*>(utlGetInstance(cache_, j))[49], 0xCD);

    const Key key{7, 0};
    EXPECT_EQ(utlGetInstanceUniqueId(cache_, i), utlGetCRC32(&key, sizeof(key)));
    EXPECT_EQ(utlGetInstanceUniqueId(cache_, UTL_INSTANCE_NONE), UTL_INSTANCE_NONE);
    EXPECT_EQ(utlGetInstanceCnt(cache_), 1u);
}

TEST_F(InstanceCacheTest, IsInstanceExistedInsertsNothing) {
    make(16, 64, 8, 0);
    EXPECT_FALSE(exists(5));
    EXPECT_EQ(utlGetInstanceCnt(cache_), 0u);
    uint32_t i;
    lookup(5, &i);
    EXPECT_TRUE(exists(5));
}

TEST_F(InstanceCacheTest, OnlyValidKeyBytesAreHashed) {
    make(16, 64, 8, 0);
    utlSetValidKeySize(cache_, 4);
    uint32_t i, j;
    ASSERT_EQ(lookup(1, &i, 100), UTL_INSTANCE_NEW);
    EXPECT_EQ(lookup(1, &j, 200), UTL_INSTANCE_FOUND);  // differs only in the second word
    EXPECT_EQ(i, j);
    utlSetValidKeySize(cache_, 1000);  // never beyond the key
    EXPECT_EQ(cache_->validKeySize, sizeof(Key));
}

TEST_F(InstanceCacheTest, GrowthKeepsInstanceData) {
    make(24, 64, 2, 0);
    uint32_t idx[5];
    for (uint32_t k = 0; k < 5; ++k) {
        ASSERT_EQ(lookup(k, &idx[k]), UTL_INSTANCE_NEW);
        *static_cast<uint32_t*>(utlGetInstance(cache_, idx[k])) = 1000 + k;
    }
    EXPECT_EQ(cache_->capacity, 8u);
    for (uint32_t k = 0; k < 5; ++k) {
        uint32_t i;
        ASSERT_EQ(lookup(k, &i), UTL_INSTANCE_FOUND);
        EXPECT_EQ(i, idx[k]);
        EXPECT_EQ(*static_cast<uint32_t*>(utlGetInstance(cache_, i)), 1000 + k);
    }
}

TEST_F(InstanceCacheTest, FullCacheAtLimitEvictsAllButFirst) {
    make(16, 64, 4, UTL_INSTANCE_LIMIT_4);
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t i;
        ASSERT_EQ(lookup(k, &i), UTL_INSTANCE_NEW);
        ASSERT_EQ(i, k);
    }
    uint32_t i;
    ASSERT_EQ(lookup(4, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(i, 1u);  // instances 3, 2, 1 went; 1 was freed last and is reused first
    EXPECT_EQ(utlGetInstanceCnt(cache_), 2u);
    EXPECT_EQ(cache_->capacity, 4u);
    EXPECT_TRUE(exists(0));
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));
    EXPECT_FALSE(exists(3));
    EXPECT_TRUE(exists(4));
}

TEST_F(InstanceCacheTest, NoEvictFlagRefusesWhenFull) {
    make(16, 64, 4, UTL_INSTANCE_NO_EVICT | UTL_INSTANCE_LIMIT_4);
    uint32_t i;
    for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(lookup(k, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(lookup(9, &i), UTL_INSTANCE_FULL);
    EXPECT_EQ(utlGetInstanceCnt(cache_), 4u);
    EXPECT_FALSE(exists(9));
    EXPECT_EQ(lookup(2, &i), UTL_INSTANCE_FOUND);  // known keys are still found
}

// The capacity at which a cache growing from one entry first evicts.
struct LimitCase {
    uint32_t flags;
    uint32_t capacityAtEviction;
};
class InstanceCacheLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(InstanceCacheLimit, GrowsUntilLimitThenEvicts) {
    UTL_INSTANCE_CACHE* cache = utlCreateInstanceCache(8, 4, 16, 1, GetParam().flags);
    ASSERT_NE(cache, nullptr);
    for (uint32_t k = 0; k < 2048; ++k) {
        const uint32_t before = utlGetInstanceCnt(cache);
        uint32_t i;
        ASSERT_EQ(utlLookupInstance(cache, &k, &i), UTL_INSTANCE_NEW);
        utlReleaseInstance(cache, 0);
        if (utlGetInstanceCnt(cache) != before + 1) break;
    }
    EXPECT_EQ(cache->capacity, GetParam().capacityAtEviction);
    utlDestroyInstanceCache(cache);
}

INSTANTIATE_TEST_SUITE_P(Flags, InstanceCacheLimit,
                         ::testing::Values(LimitCase{UTL_INSTANCE_LIMIT_4, 4}, LimitCase{UTL_INSTANCE_LIMIT_24, 32},
                                           LimitCase{0, 1024},
                                           // unlimited: 2048 keys fit without eviction
                                           LimitCase{UTL_INSTANCE_UNLIMITED | UTL_INSTANCE_LIMIT_4, 2048}));

TEST_F(InstanceCacheTest, DeletingLastInstanceFreesEntriesAndNextLookupStartsAtOne) {
    make(16, 64, 8, 0);
    uint32_t i;
    lookup(1, &i);
    EXPECT_EQ(utlDeleteInstance(cache_, i, 1), 1u);
    EXPECT_EQ(cache_->capacity, 0u);
    EXPECT_EQ(cache_->entries, nullptr);
    EXPECT_EQ(utlGetInstance(cache_, 0), nullptr);
    ASSERT_EQ(lookup(2, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(cache_->capacity, 1u);
    ASSERT_EQ(lookup(3, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(cache_->capacity, 2u);
}

TEST_F(InstanceCacheTest, DeleteUnlinksFromSharedChain) {
    make(16, 1, 8, 0);  // one bucket: every key in the same chain
    uint32_t idx[4];
    for (uint32_t k = 0; k < 4; ++k) lookup(k, &idx[k]);
    EXPECT_EQ(utlDeleteInstance(cache_, idx[1], 0), 1u);
    EXPECT_EQ(utlDeleteInstance(cache_, idx[1], 0), 0u);  // no longer in its chain
    EXPECT_EQ(utlDeleteInstance(cache_, 77, 0), 0u);      // outside the entries
    EXPECT_TRUE(exists(0));
    EXPECT_FALSE(exists(1));
    EXPECT_TRUE(exists(2));
    EXPECT_TRUE(exists(3));
    uint32_t i;
    EXPECT_EQ(lookup(9, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(i, idx[1]);  // the freed entry is reused first
}

TEST_F(InstanceCacheTest, DeleteAllEmptiesTheCache) {
    make(16, 64, 8, UTL_INSTANCE_LOCKED);
    EXPECT_NE(cache_->criticalSection, nullptr);
    uint32_t i;
    for (uint32_t k = 0; k < 5; ++k) lookup(k, &i);
    utlDeleteAllInstance(cache_, 1);
    EXPECT_EQ(utlGetInstanceCnt(cache_), 0u);
    EXPECT_EQ(cache_->capacity, 0u);
    EXPECT_EQ(cache_->freeHead, UTL_INSTANCE_NONE);
    EXPECT_FALSE(exists(3));
    EXPECT_EQ(lookup(3, &i), UTL_INSTANCE_NEW);
    EXPECT_EQ(i, 0u);
}

TEST_F(InstanceCacheTest, MissingArgumentsFailWithoutInserting) {
    make(16, 64, 8, 0);
    uint32_t i = 0;
    EXPECT_EQ(utlLookupInstance(cache_, nullptr, &i), UTL_INSTANCE_FAILED);
    EXPECT_EQ(i, UTL_INSTANCE_NONE);
    EXPECT_EQ(utlLookupInstance(nullptr, &i, &i), UTL_INSTANCE_FAILED);
    EXPECT_EQ(utlGetInstanceCnt(cache_), 0u);
    EXPECT_EQ(utlGetInstance(cache_, 8), nullptr);
    utlDestroyInstanceCache(nullptr);
}

}  // namespace
