// Instance cache: a hash table from the CRC-32 of a key to a slot of
// caller-sized instance data. Shader instances, Z-cull state words and other
// objects derived from a state key are kept here so that each distinct key is
// worked out once. Only the CRC is stored, never the key: two keys with equal
// CRC-32 are the same instance, and the CRC doubles as the instance's unique id.
#pragma once

#include <cstdint>

#include "core/services/os.h"

// Creation flags.
enum : uint32_t {
    UTL_INSTANCE_UNLIMITED = 1u << 0,  // grow without limit
    UTL_INSTANCE_NO_EVICT = 1u << 1,   // a full cache refuses new keys instead of evicting
    UTL_INSTANCE_LOCKED = 1u << 2,     // the cache has its own critical section
    UTL_INSTANCE_LIMIT_4 = 1u << 3,    // grow up to 4 instances (else 1,024)
    UTL_INSTANCE_LIMIT_24 = 1u << 4,   // grow up to 24 instances
};

// Results of utlLookupInstance.
enum : uint32_t {
    UTL_INSTANCE_NEW = 0,     // a zero-filled instance was inserted
    UTL_INSTANCE_FOUND = 1,   // an instance with the key's CRC exists
    UTL_INSTANCE_FULL = 2,    // full, and the cache may not evict
    UTL_INSTANCE_FAILED = 3,  // nothing inserted: memory exhausted (or no key); index is UTL_INSTANCE_NONE
};

constexpr uint32_t UTL_INSTANCE_NONE = 0xFFFFFFFFu;       // no entry / end of the free list
constexpr uint32_t UTL_INSTANCE_CHAIN_END = 0x7FFFFFFFu;  // empty bucket / end of a bucket chain
constexpr uint32_t UTL_INSTANCE_FREE_BIT = 0x80000000u;   // marks the link of a free entry

struct UTL_INSTANCE_ENTRY {
    uint32_t crc;   // the key's CRC-32
    uint32_t link;  // live: next entry of the bucket; free: next free entry | UTL_INSTANCE_FREE_BIT
};

struct UTL_INSTANCE_CACHE {
    uint32_t instanceSize;
    uint32_t keySize;
    uint32_t validKeySize;  // key bytes hashed
    uint32_t bucketCount;   // a power of two
    uint32_t capacity;      // entries (a power of two; 0 after the cache was emptied)
    uint32_t liveCount;
    uint32_t hashBits;  // log2 of bucketCount
    uint32_t flags;
    uint32_t freeHead;            // UTL_INSTANCE_NONE when no entry is free
    uint32_t instanceStride;      // instanceSize rounded up to 8 so that instances stay aligned
    uint32_t* buckets;            // behind this header, bucketCount entry indices
    UTL_INSTANCE_ENTRY* entries;  // capacity entries, then the instance data, in one block
    uint8_t* instanceData;
    OS_CRITICAL_SECTION criticalSection;  // with UTL_INSTANCE_LOCKED
};

extern "C" {

// Bucket count and capacity are rounded up to powers of two. Null when memory
// is exhausted.
UTL_INSTANCE_CACHE* utlCreateInstanceCache(uint32_t instanceSize, uint32_t keySize, uint32_t bucketCount,
                                           uint32_t capacity, uint32_t flags);
void utlDestroyInstanceCache(UTL_INSTANCE_CACHE* cache);

// Both enter the cache's critical section; the caller reads or fills the
// instance and then calls utlReleaseInstance, whatever the result.
uint32_t utlLookupInstance(UTL_INSTANCE_CACHE* cache, const void* key, uint32_t* index);
// 1 and the index when present, else 0 (index 0); inserts nothing.
uint32_t utlIsInstanceExisted(UTL_INSTANCE_CACHE* cache, const void* key, uint32_t* index);
void utlReleaseInstance(UTL_INSTANCE_CACHE* cache, uint32_t ignored);

// 1, or 0 when the index is not a live entry.
uint32_t utlDeleteInstance(UTL_INSTANCE_CACHE* cache, uint32_t index, uint32_t lock);
void utlDeleteAllInstance(UTL_INSTANCE_CACHE* cache, uint32_t lock);

// Null outside the entry block. The address changes when the cache grows.
void* utlGetInstance(UTL_INSTANCE_CACHE* cache, uint32_t index);
uint32_t utlGetInstanceCnt(UTL_INSTANCE_CACHE* cache);
// The entry's key CRC; UTL_INSTANCE_NONE for index UTL_INSTANCE_NONE.
uint32_t utlGetInstanceUniqueId(UTL_INSTANCE_CACHE* cache, uint32_t index);
// Later lookups hash only the first size bytes of the key (at most the key size).
void utlSetValidKeySize(UTL_INSTANCE_CACHE* cache, uint32_t size);

}  // extern "C"
