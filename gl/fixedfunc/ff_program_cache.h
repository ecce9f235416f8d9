// The cache both fixed-function program kinds keep: entries from a fixed
// pool of 512, found through 256 buckets by the XOR of the key's bytes,
// each bucket a move-to-front chain, and all entries in one ring by last
// use, whose oldest entry is reused (its hardware shader destroyed first)
// once the pool is spent. An entry records the key mode that made it, so a
// full-key lookup never matches a short-key program or the reverse.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr uint32_t kFFCacheEntries = 512;
constexpr uint32_t kFFCacheBuckets = 256;

template <uint32_t KeyBytes, typename Payload>
struct FFCacheEntry {
    uint32_t hash;
    uint32_t mode;  // key mode of the program it holds
    uint8_t key[KeyBytes];
    uint32_t shortKey;
    FFCacheEntry* bucketPrev;
    FFCacheEntry* bucketNext;
    FFCacheEntry* lruPrev;
    FFCacheEntry* lruNext;
    void* hwShader;
    Payload payload;
};

inline uint32_t ffKeyHash(const uint8_t* bytes, uint32_t n) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < n; ++i) h ^= bytes[i];
    return h & (kFFCacheBuckets - 1);
}

template <uint32_t KeyBytes, typename Payload>
struct FFProgramCache {
    using Entry = FFCacheEntry<KeyBytes, Payload>;
    Entry* entries;
    Entry** buckets;
    Entry* lruHead;
    uint32_t capacity;
    uint32_t used;

    // The pool linked into one ring in pool order. False without memory
    // (nothing is left allocated).
    bool create() {
        entries = static_cast<Entry*>(calloc(kFFCacheEntries, sizeof(Entry)));
        buckets = static_cast<Entry**>(calloc(kFFCacheBuckets, sizeof(Entry*)));
        if (!entries || !buckets) {
            destroy();
            return false;
        }
        for (uint32_t k = 0; k < kFFCacheEntries; ++k) {
            entries[k].lruNext = &entries[(k + 1) % kFFCacheEntries];
            entries[k].lruPrev = &entries[(k + kFFCacheEntries - 1) % kFFCacheEntries];
        }
        lruHead = entries;
        capacity = kFFCacheEntries;
        used = 0;
        return true;
    }
    void destroy() {
        free(entries);
        free(buckets);
        entries = nullptr;
        buckets = nullptr;
        lruHead = nullptr;
        used = 0;
    }

    // The entry for the key; *generate is set on a miss, whose entry (a
    // fresh one, or the least recently used one after `release` freed its
    // shader) must then be filled.
    template <typename Release>
    Entry* lookup(const uint8_t* key, uint32_t mode, uint32_t shortKey, bool* generate, Release release) {
        uint32_t sk[1] = {shortKey};
        const uint32_t hash = mode ? ffKeyHash(reinterpret_cast<const uint8_t*>(sk), 4) : ffKeyHash(key, KeyBytes);
        Entry* e = buckets[hash];
        for (; e; e = e->bucketNext) {
            if (e->mode != mode) continue;
            if (mode ? e->shortKey == shortKey : std::memcmp(e->key, key, KeyBytes) == 0) break;
        }
        *generate = e == nullptr;
        if (!e) {
            if (used < capacity) {
                e = &entries[used++];
            } else {
                e = lruHead->lruPrev;
                release(e);
                unlinkBucket(e);
            }
            e->mode = mode;
        }
        e->hash = hash;
        if (e != lruHead) {
            e->lruPrev->lruNext = e->lruNext;
            e->lruNext->lruPrev = e->lruPrev;
            e->lruNext = lruHead;
            e->lruPrev = lruHead->lruPrev;
            lruHead->lruPrev->lruNext = e;
            lruHead->lruPrev = e;
            lruHead = e;
        }
        if (buckets[hash] != e) {
            unlinkBucket(e);
            e->bucketNext = buckets[hash];
            if (e->bucketNext) e->bucketNext->bucketPrev = e;
            buckets[hash] = e;
        }
        return e;
    }

private:
    void unlinkBucket(Entry* e) {
        if (e->bucketPrev)
            e->bucketPrev->bucketNext = e->bucketNext;
        else if (buckets[e->hash] == e)
            buckets[e->hash] = e->bucketNext;
        if (e->bucketNext) e->bucketNext->bucketPrev = e->bucketPrev;
        e->bucketPrev = e->bucketNext = nullptr;
    }
};
