// Cache-usage switches: when a resource changes use, the caches its old use
// went through may hold data the new use must see. The immediate switch
// flushes them at once; the deferred switches record the resource on the
// server's pending lists for the draw path to flush before its next draw.
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint64_t kUsageMask = uint64_t(0xFF) << RM_MISC_CACHE_USAGE_SHIFT;

constexpr uint32_t kForceFlushUsages[] = {RM_CACHE_USAGE_RENDER_TARGET, RM_CACHE_USAGE_RENDER_TARGET_1,
                                          RM_CACHE_USAGE_DEPTH, RM_CACHE_USAGE_FFC_1, RM_CACHE_USAGE_FFC_2};

struct CacheState {
    uint32_t usage;
    bool ffcCached;
    bool l2Cached;
    bool forceFlush;
};

CacheState stateOf(const RM_RESOURCE_V7Q* r) {
    return {rmGetCacheUsage(r), (r->MiscFlags & RM_MISC_FFC_CACHED) != 0, (r->MiscFlags & RM_MISC_L2_CACHED) != 0,
            (r->MiscFlags & RM_MISC_FORCE_FLUSH) != 0};
}

void storeState(RM_RESOURCE_V7Q* r, uint32_t usage, uint32_t ffcCached, uint32_t l2Cached) {
    uint64_t misc = r->MiscFlags & ~(kUsageMask | RM_MISC_FFC_CACHED | RM_MISC_L2_CACHED);
    misc |= uint64_t(usage & 0xFF) << RM_MISC_CACHE_USAGE_SHIFT;
    if (ffcCached) misc |= RM_MISC_FFC_CACHED;
    if (l2Cached) misc |= RM_MISC_L2_CACHED;
    r->MiscFlags = misc;
}

// Several GPCs each keep render-target data of their own part of the
// surface, so even an unchanged render-target usage must be flushed.
bool multiGpcRenderTarget(const CIL2Server_v7q* server, uint32_t usage) {
    return rmIsRenderTargetUsage(usage) && server->sliceMask != 1;
}

// A render target that becomes a shader resource needs its L2 lines written
// back, not dropped: the texture units read through L2.
bool l2FlushOnly(uint32_t oldUsage, uint32_t newUsage) {
    return rmIsRenderTargetUsage(oldUsage) && newUsage == RM_CACHE_USAGE_SHADER_RESOURCE;
}

void flushFfcNow(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t oldUsage, uint32_t** pos) {
    rmiSendCacheWaitPrefix(server, pos);
    rmFlushInvalidateResource_v7q(server, r, oldUsage | RM_CACHE_FLUSH_REQUEST, pos, 0);
}

void flushL2Now(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, bool flushOnly, uint32_t** pos) {
    rmiSendCacheWaitPrefix(server, pos);
    if (flushOnly) {
        rmFlushL2Cache_v7q(server, r, 0, pos, 0, 1);
        return;
    }
    rmFlushL2Cache_v7q(server, r, 0, pos, 0, 0);
    rmInvalidateL2Cache_v7q(server, r, 0, pos, 0);
}

void forceFlush(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t** pos) {
    rmiSendCacheWaitPrefix(server, pos);
    for (uint32_t usage : kForceFlushUsages)
        rmFlushInvalidateResource_v7q(server, r, usage | RM_CACHE_FLUSH_REQUEST, pos, 0);
    rmFlushL2Cache_v7q(server, r, 0, pos, 0, 0);
    rmInvalidateL2Cache_v7q(server, r, 0, pos, 0);
}

// Records the flushes a switch from `old` to the new usage needs on the
// lists of one family; a full list cannot wait for the draw path, so its
// flush is written at once.
void queueSwitch(CIL2Server_v7q* server, RM_USAGE_SWITCH_LISTS_V7Q& lists, RM_RESOURCE_V7Q* r, const CacheState& old,
                 uint32_t usage, uint32_t ffcCached, uint32_t l2Cached, uint32_t** pos) {
    if (old.ffcCached && (!ffcCached || usage != old.usage || multiGpcRenderTarget(server, usage))) {
        if (!rmResourceListAppend(lists.ffc[hwmGetFFCtypeFromUsage(old.usage)], r))
            flushFfcNow(server, r, old.usage, pos);
    }
    if (old.l2Cached && (rmCacheUsageClass(usage) != rmCacheUsageClass(old.usage) || !l2Cached)) {
        const bool flushOnly = l2FlushOnly(old.usage, usage);
        if (!rmResourceListAppend(flushOnly ? lists.l2FlushOnly : lists.l2FlushInvalidate, r))
            flushL2Now(server, r, flushOnly, pos);
    }
}

}  // namespace

extern "C" {

void rmResourceCacheUsageSwitch(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage, uint32_t ffcCached,
                                uint32_t l2Cached, uint32_t** pos, uint32_t mayFlushFfc, uint32_t keepState) {
    if (!server || !resource) return;
    usage &= 0xFF;
    const CacheState old = stateOf(resource);
    bool ffcFlush = old.ffcCached && mayFlushFfc;
    bool l2Flush = old.l2Cached;
    if (!keepState) {
        if (ffcCached) {
            if (old.usage == RM_CACHE_USAGE_NONE)
                ffcFlush = false;
            else if (usage == old.usage)
                ffcFlush = ffcFlush && multiGpcRenderTarget(server, usage);
        }
        if (l2Cached)
            l2Flush =
                l2Flush && old.usage != RM_CACHE_USAGE_NONE && rmCacheUsageClass(usage) != rmCacheUsageClass(old.usage);
        storeState(resource, usage, ffcCached, l2Cached);
    }

    if (old.forceFlush) {
        forceFlush(server, resource, pos);
        return;
    }
    if (ffcFlush) flushFfcNow(server, resource, old.usage, pos);
    if (l2Flush) flushL2Now(server, resource, l2FlushOnly(old.usage, usage), pos);
}

void rmResourceCacheUsageSwitch_New(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                    uint32_t ffcCached, uint32_t l2Cached, uint32_t** pos) {
    if (!server || !resource) return;
    usage &= 0xFF;
    const CacheState old = stateOf(resource);
    storeState(resource, usage, ffcCached, l2Cached);
    queueSwitch(server, server->usageSwitch[RM_USAGE_SWITCH_SWITCHED], resource, old, usage, ffcCached, l2Cached, pos);
}

void rmResourceCacheUsageSwitch_KeepUsage_New(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                              uint32_t ffcCached, uint32_t l2Cached, uint32_t** pos) {
    if (!server || !resource) return;
    queueSwitch(server, server->usageSwitch[RM_USAGE_SWITCH_KEPT], resource, stateOf(resource), usage & 0xFF, ffcCached,
                l2Cached, pos);
}

}  // extern "C"
