// Cache maintenance of resources. A resource's data moves between the GPU's
// caches as its use changes (render target, depth, the other fixed-function
// cache usages, shader resource): the chip layer keeps, per resource, which
// caches may hold its data, and flushes or invalidates them when the use
// changes or before a draw reads them. Every flush is ordered behind internal
// fence/wait pairs so that no pipe still writes what is being flushed.
//
// Road of a usage change: the immediate switch writes the flushes at once;
// the deferred switches only record the resource on the server's pending
// lists (stm_records.h), which the draw path hands back through a cache-handle
// list to rmHandleCacheBeforeDraw.
//
// Writers take the address of the caller's write pointer, or null to reserve
// their own space.
#pragma once

#include <cstdint>

#include "core/chip/hwm_fence.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;

// Cache usages (RM_CACHE_USAGE_V7Q); the upper four bits are the usage class.
enum : uint32_t {
    RM_CACHE_USAGE_NONE = 0,
    RM_CACHE_USAGE_SHADER_RESOURCE = 0x10,
    RM_CACHE_USAGE_RENDER_TARGET = 0x20,
    RM_CACHE_USAGE_RENDER_TARGET_1 = 0x21,
    RM_CACHE_USAGE_DEPTH = 0x30,
    RM_CACHE_USAGE_FFC_1 = 0x31,
    RM_CACHE_USAGE_FFC_2 = 0x32,
};
constexpr uint32_t rmCacheUsageClass(uint32_t usage) { return (usage >> 4) & 0xF; }
constexpr bool rmIsRenderTargetUsage(uint32_t usage) {
    return usage == RM_CACHE_USAGE_RENDER_TARGET || usage == RM_CACHE_USAGE_RENDER_TARGET_1;
}

// The usage argument of the FFC flushes: bit 31 asks for the flush.
constexpr uint32_t RM_CACHE_FLUSH_REQUEST = 1u << 31;

// The resource's cache state lives in MiscFlags bits 32-63.
enum : uint64_t {
    RM_MISC_EU_NEED_FLUSH = 1ull << 36,
    RM_MISC_EU_NEED_INVALIDATE = 1ull << 37,
    RM_MISC_FFC_CACHED = 1ull << 51,   // may be held in the fixed-function cache of its usage
    RM_MISC_L2_CACHED = 1ull << 52,    // may be held in L2
    RM_MISC_FORCE_FLUSH = 1ull << 53,  // every usage switch flushes every cache of it
};
constexpr uint32_t RM_MISC_CACHE_USAGE_SHIFT = 43;  // 8 bits: the last usage switched to

// An L2 cache index that names no cache.
constexpr uint32_t RM_L2_CACHE_NONE = 0xFFFFFFFF;
constexpr uint32_t RM_L2_CACHE_COUNT = 8;

// The draw path's lists of resources whose caches may need a flush.
enum : uint32_t {
    RM_CACHE_LIST_DEPTH_FFC = 0,
    RM_CACHE_LIST_OTHER_FFC = 1,
    RM_CACHE_LIST_RT_FFC = 2,
    RM_CACHE_LIST_L2 = 3,         // flush and invalidate
    RM_CACHE_LIST_L2_SINGLE = 4,  // the single-word L2 flush-and-invalidate
    RM_CACHE_LISTS = 5,
};

struct CACHE_HANDLELIST_ENTRY {
    RM_RESOURCE_V7Q** resources;
    uint32_t count;
};
struct CACHE_HANDLELIST {
    CACHE_HANDLELIST_ENTRY list[RM_CACHE_LISTS];
};

// The server's cache words.
struct RM_CACHE_STATE_V7Q {
    // Per list of rmHandleCacheBeforeDraw: the fence counters at its last flush.
    uint32_t snapshot[RM_CACHE_LISTS][HWM_FENCE_CHANNELS];
    HWM_SYNC_FENCE_V7Q l2Sync;  // the L2 flushes' sync record
};

// Own-space sizes (dwords).
constexpr uint32_t RM_FLUSH_EU_CACHE_DWORDS = 4;
constexpr uint32_t RM_INVALIDATE_EU_CACHE_DWORDS = 6;

extern "C" {

// Flush and invalidate the fixed-function cache of one usage (with bit 31),
// behind a wait for the resource's earlier writers. `mode` set keeps a tile
// pass open around the flush.
void rmFlushInvalidateResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage, uint32_t** pos,
                                   uint32_t mode);
// The same without the wait; returns (and stores in *fenceValue) the current
// fence value of the usage's channel.
uint32_t rmFlushInvalidateResourceWithoutWait_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                                  uint32_t* fenceValue, uint32_t** pos, uint32_t mode);
// L2 caches 0-7; any other index writes nothing.
void rmFlushL2Cache_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t ignored, uint32_t** pos,
                        uint32_t cacheIndex, uint32_t secondMode);
void rmInvalidateL2Cache_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t ignored, uint32_t** pos,
                             uint32_t cacheIndex);
void rmInvalidateL2CacheAllocation_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t** pos,
                                       uint32_t cacheIndex, uint32_t shortForm);

// The EU caches need no command on this chip; callers still reserve room.
uint32_t rmGetFlushEUCacheSize_v7q(CIL2Server_v7q* server);
uint32_t rmGetInvalidateEUCacheSize_v7q(CIL2Server_v7q* server);
void rmFlushEUCache_v7q(CIL2Server_v7q* server, uint32_t** pos);
void rmInvalidateEUCache_v7q(CIL2Server_v7q* server, uint32_t** pos);
void rmSetEUCacheNeedFlush_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t value);
void rmSetEUCacheNeedInvalidate_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t value);
void rmSetEUCacheTouched_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t value);

// A GL resource opened from another process: its caches are flushed at every
// usage switch, since the other process's use is not tracked here.
void rmSetResourceForceFlushFlagForOGLOpenResource_v7q(RM_RESOURCE_V7Q* first, RM_RESOURCE_V7Q* second);

// Usage switches. `ffcCached` and `l2Cached` say whether the new usage goes
// through the fixed-function cache and L2.
void rmResourceCacheUsageSwitch(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage, uint32_t ffcCached,
                                uint32_t l2Cached, uint32_t** pos, uint32_t mayFlushFfc, uint32_t keepState);
// Deferred forms: they record the resource on the server's pending lists and
// write only when a list is full (then the flush happens at once, at pos).
void rmResourceCacheUsageSwitch_New(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                    uint32_t ffcCached, uint32_t l2Cached, uint32_t** pos);
void rmResourceCacheUsageSwitch_KeepUsage_New(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                              uint32_t ffcCached, uint32_t l2Cached, uint32_t** pos);

// Flushes the caches of every list that holds a resource used since the
// list's last flush, and empties the lists.
void rmHandleCacheBeforeDraw(CIL2Server_v7q* server, uint32_t** pos, CACHE_HANDLELIST* lists);

}  // extern "C"

// Hands the server's pending lists of one usage-switch family
// (RM_USAGE_SWITCH_*) to rmHandleCacheBeforeDraw, which empties them.
void rmHandlePendingCaches(CIL2Server_v7q* server, uint32_t** pos, uint32_t family);

// The resource's current cache usage.
uint32_t rmGetCacheUsage(const RM_RESOURCE_V7Q* resource);
