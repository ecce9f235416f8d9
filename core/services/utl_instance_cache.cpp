#include "core/services/utl_instance_cache.h"

#include <cstring>

#include "core/services/utl_crc32.h"
#include "core/services/utl_pow2.h"

namespace {

// Growth limits when the cache is full and may not grow without limit.
constexpr uint32_t kDefaultLimit = 1024;
constexpr uint32_t kLimit4 = 4;
constexpr uint32_t kLimit24 = 24;

class CriticalSection {
public:
    CriticalSection(UTL_INSTANCE_CACHE* cache, bool take) : cs_(take ? cache->criticalSection : nullptr) {
        if (cs_) osEnterCriticalSection(cs_);
    }
    ~CriticalSection() {
        if (cs_) osLeaveCriticalSection(cs_);
    }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

private:
    OS_CRITICAL_SECTION cs_;
};

uint32_t bucketOf(const UTL_INSTANCE_CACHE* cache, uint32_t crc) {
    return cache->hashBits ? crc >> (32 - cache->hashBits) : 0;
}

uint32_t findInChain(const UTL_INSTANCE_CACHE* cache, uint32_t crc) {
    for (uint32_t e = cache->buckets[bucketOf(cache, crc)]; e != UTL_INSTANCE_CHAIN_END; e = cache->entries[e].link)
        if (cache->entries[e].crc == crc) return e;
    return UTL_INSTANCE_NONE;
}

// One block holds the entries and, behind them, the instance data.
bool allocEntryBlock(UTL_INSTANCE_CACHE* cache, uint32_t capacity, UTL_INSTANCE_ENTRY** entries, uint8_t** data) {
    const uint64_t bytes = uint64_t(capacity) * (sizeof(UTL_INSTANCE_ENTRY) + cache->instanceStride);
    if (capacity == 0 || capacity > UTL_INSTANCE_CHAIN_END || bytes > UINT32_MAX) return false;
    void* mem = nullptr;
    if (osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &mem) != OS_OK) return false;
    *entries = static_cast<UTL_INSTANCE_ENTRY*>(mem);
    *data = static_cast<uint8_t*>(mem) + size_t(capacity) * sizeof(UTL_INSTANCE_ENTRY);
    return true;
}

// Chains entries first..last-1 as free entries ending the free list at last.
void chainFree(UTL_INSTANCE_CACHE* cache, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) cache->entries[i].link = (i + 1) | UTL_INSTANCE_FREE_BIT;
    cache->entries[last].link = UTL_INSTANCE_NONE;
    cache->freeHead = first;
}

void dropEntryBlock(UTL_INSTANCE_CACHE* cache) {
    osFreeMem(cache->entries);
    cache->entries = nullptr;
    cache->instanceData = nullptr;
    cache->capacity = 0;
    cache->freeHead = UTL_INSTANCE_NONE;
}

bool grow(UTL_INSTANCE_CACHE* cache) {
    UTL_INSTANCE_ENTRY* entries = nullptr;
    uint8_t* data = nullptr;
    if (!cache->entries) {
        if (!allocEntryBlock(cache, 1, &entries, &data)) return false;
        cache->entries = entries;
        cache->instanceData = data;
        cache->capacity = 1;
        chainFree(cache, 0, 0);
        return true;
    }
    const uint32_t old = cache->capacity;
    if (!allocEntryBlock(cache, old * 2, &entries, &data)) return false;
    std::memcpy(entries, cache->entries, size_t(old) * sizeof(UTL_INSTANCE_ENTRY));
    std::memcpy(data, cache->instanceData, size_t(old) * cache->instanceStride);
    osFreeMem(cache->entries);
    cache->entries = entries;
    cache->instanceData = data;
    cache->capacity = old * 2;
    chainFree(cache, old, old * 2 - 1);
    return true;
}

uint32_t deleteEntry(UTL_INSTANCE_CACHE* cache, uint32_t index) {
    if (!cache->entries || index >= cache->capacity) return 0;
    uint32_t* link = &cache->buckets[bucketOf(cache, cache->entries[index].crc)];
    while (*link != index) {
        if (*link == UTL_INSTANCE_CHAIN_END) return 0;  // free, or never inserted
        link = &cache->entries[*link].link;
    }
    *link = cache->entries[index].link;
    cache->entries[index].link = cache->freeHead | UTL_INSTANCE_FREE_BIT;
    cache->freeHead = index;
    if (--cache->liveCount == 0) dropEntryBlock(cache);
    return 1;
}

uint32_t growthLimit(uint32_t flags) {
    if (flags & UTL_INSTANCE_LIMIT_4) return kLimit4;
    if (flags & UTL_INSTANCE_LIMIT_24) return kLimit24;
    return kDefaultLimit;
}

}  // namespace

extern "C" {

UTL_INSTANCE_CACHE* utlCreateInstanceCache(uint32_t instanceSize, uint32_t keySize, uint32_t bucketCount,
                                           uint32_t capacity, uint32_t flags) {
    const uint32_t hashBits = utlNearestLog2(bucketCount);
    const uint32_t capBits = utlNearestLog2(capacity);
    if (hashBits > 24 || capBits > 30 || instanceSize > UINT32_MAX - 7) return nullptr;
    const uint32_t buckets = 1u << hashBits;

    void* mem = nullptr;
    if (osAllocMem(uint32_t(sizeof(UTL_INSTANCE_CACHE) + buckets * sizeof(uint32_t)), OS_TAG_GENERAL, &mem) != OS_OK)
        return nullptr;
    UTL_INSTANCE_CACHE* cache = static_cast<UTL_INSTANCE_CACHE*>(mem);
    cache->instanceSize = instanceSize;
    cache->instanceStride = (instanceSize + 7u) & ~7u;
    cache->keySize = keySize;
    cache->validKeySize = keySize;
    cache->bucketCount = buckets;
    cache->hashBits = hashBits;
    cache->flags = flags;
    cache->buckets = reinterpret_cast<uint32_t*>(cache + 1);
    for (uint32_t b = 0; b < buckets; ++b) cache->buckets[b] = UTL_INSTANCE_CHAIN_END;

    const uint32_t entries = 1u << capBits;
    if (!allocEntryBlock(cache, entries, &cache->entries, &cache->instanceData)) {
        osFreeMem(cache);
        return nullptr;
    }
    cache->capacity = entries;
    chainFree(cache, 0, entries - 1);

    if ((flags & UTL_INSTANCE_LOCKED) && osInitCriticalSection(&cache->criticalSection) != OS_OK) {
        osFreeMem(cache->entries);
        osFreeMem(cache);
        return nullptr;
    }
    return cache;
}

void utlDestroyInstanceCache(UTL_INSTANCE_CACHE* cache) {
    if (!cache) return;
    if (cache->criticalSection) osDeleteCriticalSection(cache->criticalSection);
    osFreeMem(cache->entries);
    osFreeMem(cache);
}

uint32_t utlLookupInstance(UTL_INSTANCE_CACHE* cache, const void* key, uint32_t* index) {
    if (!cache || !key || !index) {
        if (index) *index = UTL_INSTANCE_NONE;
        return UTL_INSTANCE_FAILED;
    }
    // Left by utlReleaseInstance, after the caller has used the instance.
    if (cache->criticalSection) osEnterCriticalSection(cache->criticalSection);
    *index = 0;

    const uint32_t crc = utlGetCRC32(key, cache->validKeySize);
    const uint32_t found = findInChain(cache, crc);
    if (found != UTL_INSTANCE_NONE) {
        *index = found;
        return UTL_INSTANCE_FOUND;
    }

    if (cache->liveCount == cache->capacity || !cache->entries) {
        if (cache->liveCount < growthLimit(cache->flags) || (cache->flags & UTL_INSTANCE_UNLIMITED)) {
            if (!grow(cache)) {
                *index = UTL_INSTANCE_NONE;
                return UTL_INSTANCE_FAILED;
            }
        } else if (cache->flags & UTL_INSTANCE_NO_EVICT) {
            return UTL_INSTANCE_FULL;
        } else {
            // Full at its limit: start over, keeping only the first instance.
            for (uint32_t i = cache->liveCount - 1; i >= 1; --i) deleteEntry(cache, i);
        }
    }

    const uint32_t c = cache->freeHead;
    const uint32_t nextFree = cache->entries[c].link;
    cache->freeHead = nextFree == UTL_INSTANCE_NONE ? UTL_INSTANCE_NONE : nextFree & ~UTL_INSTANCE_FREE_BIT;

    uint32_t* link = &cache->buckets[bucketOf(cache, crc)];
    while (*link != UTL_INSTANCE_CHAIN_END) link = &cache->entries[*link].link;
    *link = c;
    cache->entries[c].crc = crc;
    cache->entries[c].link = UTL_INSTANCE_CHAIN_END;
    std::memset(cache->instanceData + size_t(c) * cache->instanceStride, 0, cache->instanceStride);
    ++cache->liveCount;
    *index = c;
    return UTL_INSTANCE_NEW;
}

uint32_t utlIsInstanceExisted(UTL_INSTANCE_CACHE* cache, const void* key, uint32_t* index) {
    if (!cache || !key || !index) {
        if (index) *index = 0;
        return 0;
    }
    if (cache->criticalSection) osEnterCriticalSection(cache->criticalSection);
    *index = 0;
    const uint32_t found = findInChain(cache, utlGetCRC32(key, cache->validKeySize));
    if (found == UTL_INSTANCE_NONE) return 0;
    *index = found;
    return 1;
}

void utlReleaseInstance(UTL_INSTANCE_CACHE* cache, uint32_t /*ignored*/) {
    if (cache && cache->criticalSection) osLeaveCriticalSection(cache->criticalSection);
}

uint32_t utlDeleteInstance(UTL_INSTANCE_CACHE* cache, uint32_t index, uint32_t lock) {
    if (!cache) return 0;
    CriticalSection cs(cache, lock != 0);
    return deleteEntry(cache, index);
}

void utlDeleteAllInstance(UTL_INSTANCE_CACHE* cache, uint32_t lock) {
    if (!cache) return;
    CriticalSection cs(cache, lock != 0);
    for (uint32_t b = 0; b < cache->bucketCount; ++b) cache->buckets[b] = UTL_INSTANCE_CHAIN_END;
    dropEntryBlock(cache);
    cache->liveCount = 0;
}

void* utlGetInstance(UTL_INSTANCE_CACHE* cache, uint32_t index) {
    if (!cache || !cache->entries || index >= cache->capacity) return nullptr;
    return cache->instanceData + size_t(index) * cache->instanceStride;
}

uint32_t utlGetInstanceCnt(UTL_INSTANCE_CACHE* cache) { return cache ? cache->liveCount : 0; }

uint32_t utlGetInstanceUniqueId(UTL_INSTANCE_CACHE* cache, uint32_t index) {
    if (!cache || !cache->entries || index >= cache->capacity) return UTL_INSTANCE_NONE;
    return cache->entries[index].crc;
}

void utlSetValidKeySize(UTL_INSTANCE_CACHE* cache, uint32_t size) {
    // Never hash past the key the callers hand in.
    if (cache) cache->validKeySize = size < cache->keySize ? size : cache->keySize;
}

}  // extern "C"
