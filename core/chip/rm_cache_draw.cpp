// Cache handling before a draw: the draw path lists the resources whose
// caches its previous use may have filled; a list's cache is flushed once
// when any of its resources was used after that cache's last flush.
#include <array>
#include <cstring>

#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

enum class Flush { Ffc, L2 };

struct ListFlush {
    uint32_t list;
    Flush kind;
    uint32_t arg;          // cache mask, or the single-word L2 flag
    uint32_t closingCode;  // pair that orders later work behind the flush
};

// In this order: the fixed-function caches before L2, whose flush must also
// write back what they just flushed into it.
constexpr std::array<ListFlush, RM_CACHE_LISTS> kListFlushes = {{
    {RM_CACHE_LIST_DEPTH_FFC, Flush::Ffc, HWM_CACHE_MASK_DEPTH, 0x01160008},
    {RM_CACHE_LIST_OTHER_FFC, Flush::Ffc, HWM_CACHE_MASK_FFC_A, 0x0117000B},
    {RM_CACHE_LIST_RT_FFC, Flush::Ffc, HWM_CACHE_MASK_UNIT19, 0x01190006},
    {RM_CACHE_LIST_L2_SINGLE, Flush::L2, 1, HWM_SYNC_L2},
    {RM_CACHE_LIST_L2, Flush::L2, 0, HWM_SYNC_L2},
}};

bool usedSinceFlush(CIL2Server_v7q* server, const CACHE_HANDLELIST_ENTRY& entry, const uint32_t* snapshot) {
    if (!entry.resources) return false;
    for (uint32_t i = 0; i < entry.count; ++i) {
        const RM_RESOURCE_V7Q* r = entry.resources[i];
        if (r && r->pSyncInfo && hwmCheckingIfNeedFlushInvCache_v7q(server, r->pSyncInfo, snapshot)) return true;
    }
    return false;
}

}  // namespace

extern "C" {

void rmHandleCacheBeforeDraw(CIL2Server_v7q* server, uint32_t** pos, CACHE_HANDLELIST* lists) {
    if (!server || !lists) return;
    for (const ListFlush& f : kListFlushes) {
        CACHE_HANDLELIST_ENTRY& entry = lists->list[f.list];
        uint32_t* snapshot = server->rmCache.snapshot[f.list];
        if (usedSinceFlush(server, entry, snapshot)) {
            rmiSendCacheWaitPrefix(server, pos);
            static_assert(sizeof server->hwmFence.counter == sizeof server->rmCache.snapshot[0]);
            std::memcpy(snapshot, server->hwmFence.counter, sizeof server->hwmFence.counter);
            if (f.kind == Flush::Ffc)
                hwmFlushInvCache_v7q(server, f.arg, pos, 0);
            else
                hwmFlushInvL2Cache_v7q(server, pos, int(f.arg));
            hwmSendInternalFenceWaitPair_v7q(server, f.closingCode, pos);
        }
        entry.count = 0;
    }
}

}  // extern "C"

void rmHandlePendingCaches(CIL2Server_v7q* server, uint32_t** pos, uint32_t family) {
    RM_USAGE_SWITCH_LISTS_V7Q& l = server->usageSwitch[family];
    RM_RESOURCE_LIST_V7Q* lists[RM_CACHE_LISTS] = {&l.ffc[0], &l.ffc[1], &l.ffc[2], &l.l2FlushInvalidate,
                                                   &l.l2FlushOnly};
    // Most draws find every list empty: nothing to flush, nothing to clear.
    uint32_t pending = 0;
    for (const RM_RESOURCE_LIST_V7Q* list : lists) pending |= list->count;
    if (!pending) return;
    CACHE_HANDLELIST handles{};
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) handles.list[i] = {lists[i]->resource, lists[i]->count};
    rmHandleCacheBeforeDraw(server, pos, &handles);
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) lists[i]->count = handles.list[i].count;
}
