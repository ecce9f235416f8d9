// Flushes and invalidations of one resource's caches: the fixed-function
// cache of a usage, L2, and the EU caches (which need no command here).
#include <array>

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/server/server_v7q.h"

namespace {

// Fixed-function cache of each usage: the sync code its flush is ordered
// with, the cache of hwmFlushInvCache_v7q, and the fence channel whose value
// tells when the flush is done.
struct FfcUsage {
    uint32_t usage;
    uint32_t code;
    uint32_t cacheMask;
    uint32_t channel;
};
constexpr std::array<FfcUsage, 5> kFfcUsages = {{
    {RM_CACHE_USAGE_RENDER_TARGET, 0x01190006, HWM_CACHE_MASK_UNIT19, 3},
    {RM_CACHE_USAGE_RENDER_TARGET_1, 0x01190006, HWM_CACHE_MASK_UNIT19, 3},
    {RM_CACHE_USAGE_DEPTH, 0x01160008, HWM_CACHE_MASK_DEPTH, 4},
    {RM_CACHE_USAGE_FFC_1, 0x0117000B, HWM_CACHE_MASK_FFC_A, 2},
    {RM_CACHE_USAGE_FFC_2, 0x0117000B, HWM_CACHE_MASK_FFC_B, 2},
}};
static_assert(hwmSyncUnit(0x01190006) == 6 && kHwmSyncUnits[6].channel == 3);
static_assert(hwmSyncUnit(0x01160008) == 8 && kHwmSyncUnits[8].channel == 4);
static_assert(hwmSyncUnit(0x0117000B) == 11 && kHwmSyncUnits[11].channel == 2);

const FfcUsage* ffcUsage(uint32_t usage) {
    if (!(usage & RM_CACHE_FLUSH_REQUEST)) return nullptr;
    const uint32_t u = usage & 0x3FFFFFFF;
    for (const FfcUsage& f : kFfcUsages)
        if (f.usage == u) return &f;
    return nullptr;
}

constexpr uint32_t kWaitPrefixCodes[] = {HWM_SYNC_3D_PIPE, HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT, HWM_SYNC_COMPUTE_PIPE};

constexpr uint32_t kL2FlushWord = HWM_CACHE_L2_FLUSH;
constexpr uint32_t kL2InvalidateWord = HWM_CACHE_L2_INVALIDATE;
constexpr uint32_t kL2SecondMode = 0x4000;
constexpr uint32_t kL2IndexShift = 15;

// Own space of the FFC flush. A wait request writes at most one wait pair per
// channel and one kick-off; the flush may close and reopen a tile pass around
// its four words; the fence may wait for the other pipe first and guard its
// channel's wrap, each behind a kick-off.
uint32_t ffcFlushDwords(CIL2Server_v7q* server) {
    const uint32_t kickoff = rmInsertTBRForceKickoffCmd_v7q(server, nullptr);
    const uint32_t waits = kickoff + 2 * HWM_FENCE_CHANNELS;
    const uint32_t flush = rmInsertTBREndCmd_v7q(server, nullptr) + rmInsertTBRBeginCmd_v7q(server, nullptr) + 4;
    const uint32_t fence = 2 * kickoff + 6;
    return waits + flush + fence;
}
constexpr uint32_t kL2FlushDwords = 94;
constexpr uint32_t kL2AllocationDwords = 30;
// Before an allocation's L2 lines go: the 3D back end, the copy engine and
// both pipes must be done with it.
constexpr uint32_t kL2AllocationPairs[] = {0x01130008, HWM_SYNC_COPY_READ, HWM_SYNC_3D_PIPE, HWM_SYNC_COMPUTE_PIPE};

bool isBuffer(const RM_RESOURCE_V7Q* resource) { return resource->Dimension == RESOURCE_DIMENSION_BUFFER; }

HWM_SYNC_FENCE_V7Q syncRecord(RM_RESOURCE_V7Q* resource, uint32_t code) {
    HWM_SYNC_FENCE_V7Q record{};
    record.resource = resource ? resource->pSyncInfo : nullptr;
    record.code = code;
    return record;
}

// Flush or invalidate of one L2 cache, ordered with the resource's accesses.
void l2Operation(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t** pos, uint32_t word) {
    HwmCmdSpace space(server, pos, kL2FlushDwords, 1, 2);
    if (!space.ok()) return;
    HWM_SYNC_FENCE_V7Q& sync = server->rmCache.l2Sync;
    sync = syncRecord(resource, HWM_SYNC_L2);
    hwmUpdateAndSendInternalWait_v7q(server, &sync, space.pos());
    hwmUpdateInternalFence_v7q(server, &sync);
    space.put(word);
    hwmSendInternalFenceReq_v7q(server, &sync.requestMask, space.pos());
}

void setMiscBit(RM_RESOURCE_V7Q* resource, uint64_t bit, uint32_t value) {
    if (!resource) return;
    resource->MiscFlags = (value & 1) ? (resource->MiscFlags | bit) : (resource->MiscFlags & ~bit);
}

}  // namespace

void rmiSendCacheWaitPrefix(CIL2Server_v7q* server, uint32_t** pos) {
    // OpenCL servers run no 3D work that could still write the caches.
    const uint32_t count = server->subKind == CIL2_SUBKIND_OPENCL ? 1 : 4;
    for (uint32_t i = 0; i < count; ++i) hwmSendInternalFenceWaitPair_v7q(server, kWaitPrefixCodes[i], pos);
}

uint32_t rmiL2FlushWord(uint32_t cacheIndex, uint32_t secondMode) {
    return kL2FlushWord | cacheIndex << kL2IndexShift | (secondMode ? kL2SecondMode : 0);
}

uint32_t rmiL2InvalidateWord(uint32_t cacheIndex) { return kL2InvalidateWord | cacheIndex << kL2IndexShift; }

uint32_t rmGetCacheUsage(const RM_RESOURCE_V7Q* resource) {
    return uint32_t(resource->MiscFlags >> RM_MISC_CACHE_USAGE_SHIFT) & 0xFF;
}

extern "C" {

void rmFlushInvalidateResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage, uint32_t** pos,
                                   uint32_t mode) {
    if (!server || !resource || isBuffer(resource)) return;
    HwmCmdSpace space(server, pos, ffcFlushDwords(server));
    if (!space.ok()) return;
    const FfcUsage* ffc = ffcUsage(usage);
    if (!ffc) {
        hwmSendInternalWaitReq_v7q(server, space.pos());
        space.commit(true);
        return;
    }
    HWM_SYNC_FENCE_V7Q sync = syncRecord(resource, ffc->code);
    hwmUpdateInternalWait_v7q(server, &sync);
    hwmUpdateInternalFence_v7q(server, &sync);
    hwmSendInternalWaitReq_v7q(server, space.pos());
    hwmFlushInvCache_v7q(server, ffc->cacheMask, space.pos(), int(mode));
    if (sync.requestMask) hwmSendInternalFenceReq_v7q(server, &sync.requestMask, space.pos());
    space.commit(true);
}

uint32_t rmFlushInvalidateResourceWithoutWait_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t usage,
                                                  uint32_t* fenceValue, uint32_t** pos, uint32_t mode) {
    if (!server) return 0;
    const FfcUsage* ffc = ffcUsage(usage);
    if (resource && !isBuffer(resource) && ffc) {
        HwmCmdSpace space(server, pos, ffcFlushDwords(server));
        if (space.ok()) {
            HWM_SYNC_FENCE_V7Q sync = syncRecord(resource, ffc->code);
            hwmUpdateInternalFence_v7q(server, &sync);
            hwmFlushInvCache_v7q(server, ffc->cacheMask, space.pos(), int(mode));
            if (sync.requestMask) hwmSendInternalFenceReq_v7q(server, &sync.requestMask, space.pos());
            space.commit(true);
        }
    }
    const uint32_t value = server->hwmFence.counter[ffc ? ffc->channel : 0];
    if (fenceValue) *fenceValue = value;
    return value;
}

void rmFlushL2Cache_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t /*ignored*/, uint32_t** pos,
                        uint32_t cacheIndex, uint32_t secondMode) {
    if (!server || cacheIndex >= RM_L2_CACHE_COUNT) return;
    l2Operation(server, resource, pos, rmiL2FlushWord(cacheIndex, secondMode));
}

void rmInvalidateL2Cache_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t /*ignored*/, uint32_t** pos,
                             uint32_t cacheIndex) {
    if (!server || cacheIndex >= RM_L2_CACHE_COUNT) return;
    l2Operation(server, resource, pos, rmiL2InvalidateWord(cacheIndex));
}

void rmInvalidateL2CacheAllocation_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* /*allocation*/, uint32_t** pos,
                                       uint32_t cacheIndex, uint32_t shortForm) {
    if (!server || cacheIndex >= RM_L2_CACHE_COUNT) return;
    HwmCmdSpace space(server, pos, kL2AllocationDwords, 1, 2);
    if (!space.ok()) return;
    if (shortForm) {
        hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_3D_PIPE, space.pos());
    } else {
        for (uint32_t code : kL2AllocationPairs) hwmSendInternalFenceWaitPair_v7q(server, code, space.pos());
    }
    space.put(rmiL2FlushWord(cacheIndex, 0));
    space.put(rmiL2InvalidateWord(cacheIndex));
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_L2, space.pos());
}

uint32_t rmGetFlushEUCacheSize_v7q(CIL2Server_v7q* /*server*/) { return RM_FLUSH_EU_CACHE_DWORDS; }
uint32_t rmGetInvalidateEUCacheSize_v7q(CIL2Server_v7q* /*server*/) { return RM_INVALIDATE_EU_CACHE_DWORDS; }
void rmFlushEUCache_v7q(CIL2Server_v7q* /*server*/, uint32_t** /*pos*/) {}
void rmInvalidateEUCache_v7q(CIL2Server_v7q* /*server*/, uint32_t** /*pos*/) {}

void rmSetEUCacheNeedFlush_v7q(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* resource, uint32_t value) {
    setMiscBit(resource, RM_MISC_EU_NEED_FLUSH, value);
}

void rmSetEUCacheNeedInvalidate_v7q(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* resource, uint32_t value) {
    setMiscBit(resource, RM_MISC_EU_NEED_INVALIDATE, value);
}

void rmSetEUCacheTouched_v7q(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* resource, uint32_t value) {
    setMiscBit(resource, RM_MISC_EU_NEED_FLUSH, value);
    setMiscBit(resource, RM_MISC_EU_NEED_INVALIDATE, value);
}

void rmSetResourceForceFlushFlagForOGLOpenResource_v7q(RM_RESOURCE_V7Q* first, RM_RESOURCE_V7Q* second) {
    for (RM_RESOURCE_V7Q* r : {first, second})
        if (r) r->MiscFlags |= RM_MISC_FORCE_FLUSH;
}

}  // extern "C"
