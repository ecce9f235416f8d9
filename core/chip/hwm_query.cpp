// Queries and predicated rendering.
#include "core/chip/hwm_query.h"

#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/services/options_registry.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kBeginQueryDwords = 24;
constexpr uint32_t kEndQueryDwords = 48;
constexpr uint32_t kPredicateDwords = 7;
constexpr uint32_t kEventSequenceOffset = 16;
constexpr uint32_t kPacketStride = 8;  // bytes between the targets of consecutive packets
constexpr uint32_t kPredicateHeader = 6u << 28 | 2;
constexpr uint32_t kPredicateOnZero = 1u << 26;
constexpr uint32_t kPredicateNoSync = 1u << 27;
constexpr uint32_t kNoItem = ~0u;  // a GPC slot without an item

const uint32_t kQuerySyncCodes[] = {HWM_SYNC_3D_BACK, HWM_SYNC_COPY_READ, HWM_SYNC_3D_OUTPUT, HWM_SYNC_3D_PIPE,
                                    HWM_SYNC_COMPUTE_PIPE};

bool validType(int32_t type) { return type >= 0 && type < int32_t(HWM_QUERY_TYPE_COUNT); }
const HWM_QUERY_TYPE_INFO& typeInfo(int32_t type) { return kHwmQueryTypes[size_t(type)]; }
bool perGpc(int32_t type) { return hwmQueryPerGpc(typeInfo(type)); }

// GPCs the query works on: those whose four slice bits are not all 0 (GPC 0
// alone when none is), only the first for the types counted once per chip.
uint32_t gpcSet(const CIL2Server_v7q* server, int32_t type, bool emptyMeansGpc0 = true) {
    uint32_t set = 0;
    for (uint32_t g = 0; g < HWM_MAX_GPCS; ++g)
        if ((server->sliceMask >> (4 * g)) & 0xF) set |= 1u << g;
    if (!set) return emptyMeansGpc0 ? 1u : 0u;
    if (!perGpc(type)) set &= ~(set - 1);
    return set;
}

template <class Fn>
void forEachGpc(uint32_t set, Fn&& fn) {
    for (uint32_t m = set; m; m &= m - 1) fn(uint32_t(__builtin_ctz(m)));
}

int32_t activeGroup(int32_t type) {
    if (type == 3 || type == 5) return HWM_QUERY_GROUP_OCCLUSION;
    if (type >= 18 && type <= 32) return HWM_QUERY_GROUP_XFB;
    if ((type >= 6 && type <= 13) || type == 15 || type == 16) return HWM_QUERY_GROUP_STATISTICS;
    return -1;
}

HWM_ALLOC_POOL_V7Q* queryPool(CIL2Server_v7q* server) { return server->pPool[HWM_POOL_QUERY]; }

void* itemData(CIL2Server_v7q* server, const HWM_QUERY_V7Q* query, uint32_t g) {
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, queryPool(server), query->blockIndex[g], query->itemIndex[g], &cpu);
    return cpu;
}

MM_ALLOCATION_V7Q* itemAt(CIL2Server_v7q* server, const HWM_QUERY_V7Q* query, uint32_t g, uint32_t* offset) {
    MM_ALLOCATION_V7Q* allocation = nullptr;
    *offset = 0;
    hwmAllocPoolGetAt_v7q(server, queryPool(server), query->blockIndex[g], query->itemIndex[g], &allocation, offset);
    return allocation;
}

// Runs fn(allocation, offset, GPC) on each item of the query in GPC order,
// each cleared first when `clear`; the status of the last.
template <class Fn>
CORE_STATUS forEachItem(CIL2Server_v7q* server, HWM_QUERY_V7Q* query, bool clear, Fn&& fn) {
    CORE_STATUS status = CORE_OK;
    forEachGpc(gpcSet(server, query->type), [&](uint32_t g) {
        void* cpu = itemData(server, query, g);
        if (cpu && clear) std::memset(cpu, 0, HWM_QUERY_ITEM_BYTES);
        uint32_t offset = 0;
        MM_ALLOCATION_V7Q* allocation = itemAt(server, query, g, &offset);
        status = fn(allocation, offset, g);
    });
    return status;
}

uint32_t state(const HWM_QUERY_V7Q* query) { return query->flags & HWM_QUERY_STATE_MASK; }
void setState(HWM_QUERY_V7Q* query, uint32_t s) { query->flags = uint8_t((query->flags & ~HWM_QUERY_STATE_MASK) | s); }

// The copies of a query are done once the shared sequence item has reached
// the query's number; an event query's own item says so itself.
bool copiesDone(const CIL2Server_v7q* server, const HWM_QUERY_V7Q* query) {
    if (query->type == HWM_QUERY_EVENT) return true;
    if (!server->pQuerySequence) return false;
    const uint32_t reached = *static_cast<const volatile uint32_t*>(server->pQuerySequence);
    return uint64_t(reached) - query->endSequence <= 0x7FFFFFFF;
}

// The statistics counted per GPC, reported as the sum over the GPCs.
bool summedOverGpcs(int32_t type) { return type == 6 || (type >= 9 && type <= 17); }

// The begin copy and one word of the end copy.
void takePair(uint64_t* r, const uint64_t* s, uint32_t endWord) {
    r[0] = s[0];
    r[1] = s[endWord];
}

// End minus begin of each of n counters (the end copy from word 8).
void takeDifferences(uint64_t* r, const uint64_t* s, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) r[k] = s[8 + k] - s[k];
}

// The result of one item's words s into the query; false where the item
// holds none yet (or the type has none).
bool readResult(HWM_QUERY_V7Q* query, const uint64_t* s, bool summed) {
    uint64_t* r = query->results;
    const bool model = pfnGetCModelInfo != nullptr;
    switch (query->type) {
    case HWM_QUERY_EVENT: r[1] = s[2] >= query->sequence ? 1 : 0; return r[1] != 0;
    case 18: takeDifferences(r, s, 8); return true;
    case 21:
    case 22:
    case 23:
    case 24: takeDifferences(r, s, 2); return true;
    case 3:
    case 7:
    case 8: takePair(r, s, 2); return true;
    case HWM_QUERY_OCCLUSION:
        if (!s[3]) return false;
        takePair(r, s, 2);
        return true;
    case HWM_QUERY_TIMESTAMP:
        r[0] = 0;
        if (!model) r[1] = s[2];
        return true;
    case HWM_QUERY_TIME_ELAPSED:
        r[0] = model ? 0 : s[0];
        r[1] = model ? 1 : s[2];
        return true;
    case 19:
    case 20:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32: takePair(r, s, 8); return true;
    default:
        if (!summed) return false;  // no result for this type
        r[0] += s[0];
        r[1] += s[2];
        return true;
    }
}

// The 64-bit external fence write of a sequence number.
void putSequenceWrite(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* allocation, uint64_t offset,
                      uint64_t value) {
    *(*pos)++ = server->queryEndWriteHeader ? server->queryEndWriteHeader : HWM_QUERY_END_WRITE_HEADER;
    hwmPutAddress(server, pos, allocation, offset, HWM_PATCH_KIND_QUERY, true);
    uint32_t* p = *pos;
    p[0] = hwmAddressHighByte(allocation);
    p[1] = uint32_t(value);
    p[2] = uint32_t(value >> 32);
    *pos = p + 3;
}

void putPacket(CIL2Server_v7q* server, uint32_t** pos, const uint32_t* packet, const MM_ALLOCATION_V7Q* allocation,
               uint64_t offset) {
    *(*pos)++ = packet[0];
    hwmPutAddress(server, pos, allocation, offset, HWM_PATCH_KIND_QUERY, true);
    *(*pos)++ = packet[2];
}

}  // namespace

extern "C" {

CORE_STATUS hwmCreateQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query, int32_t type, uint8_t flags) {
    if (!server || !query || !validType(type) || !queryPool(server)) return CORE_ERR_REFUSED;
    std::memset(query, 0, sizeof *query);
    for (uint32_t g = 0; g < HWM_MAX_GPCS; ++g) query->blockIndex[g] = query->itemIndex[g] = kNoItem;
    query->flags = uint8_t(flags & ~HWM_QUERY_STATE_MASK);
    query->type = type;
    const HWM_QUERY_TYPE_INFO& info = typeInfo(type);
    CORE_STATUS status = CORE_OK;
    forEachGpc(gpcSet(server, type), [&](uint32_t g) {
        if (coreFailed(status)) return;
        uint32_t block = 0, item = 0;
        status = hwmAllocPoolNew_v7q(server, queryPool(server), &block, &item, HWM_DRIVERID_ITEM);
        if (coreFailed(status)) return;
        query->blockIndex[g] = block;
        query->itemIndex[g] = item;
        itemData(server, query, g);  // items stay mapped for the pool's life
        const HwRegister counter = perGpc(type) ? info.counter.at(g) : info.counter;
        query->packet[g][0] = cmdRegStore(counter, info.count);
        query->packet[g][1] = 0;
        query->packet[g][2] = cmdRegStoreSource(counter);
    });
    // A query that could not have all its items keeps none, so that nothing
    // is lost and a later destroy gives back nothing it does not own.
    if (coreFailed(status)) hwmDestroyQuery_v7q(server, query);
    return status;
}

CORE_STATUS hwmDestroyQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query) {
    if (!server || !query || !queryPool(server)) return CORE_OK;
    for (uint32_t g = 0; g < HWM_MAX_GPCS; ++g) {
        if (query->itemIndex[g] == kNoItem) continue;
        hwmAllocPoolDelete_v7q(server, queryPool(server), query->blockIndex[g], query->itemIndex[g]);
        query->blockIndex[g] = query->itemIndex[g] = kNoItem;
    }
    return CORE_OK;
}

CORE_STATUS hwmBeginQueryCmd_v7q(CIL2Server_v7q* server, uint32_t count, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                 const uint32_t* packets, uint32_t** pos) {
    if (!server || !allocation || (count && !packets)) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, pos, rmInsertTBRForceKickoffCmd_v7q(server, nullptr) + 3 * count + kBeginQueryDwords, 1,
                      count);
    if (!space.ok()) return CORE_ERR_FAILED;
    for (uint32_t code : kQuerySyncCodes) hwmSendInternalFenceWaitPair_v7q(server, code, space.pos());
    for (uint32_t i = 0; i < count; ++i)
        putPacket(server, space.pos(), &packets[3 * i], allocation, uint64_t(offset) + kPacketStride * i);
    space.commit(true);
    return CORE_OK;
}

CORE_STATUS hwmEndQueryCmd_v7q(CIL2Server_v7q* server, uint32_t count, int32_t type, MM_ALLOCATION_V7Q* allocation,
                               uint32_t offset, uint32_t endOffset, uint32_t* packets, uint64_t* sequence,
                               uint64_t* fenceValue, uint32_t** pos) {
    if (!server || !allocation || !sequence || (count && !packets)) return CORE_ERR_FAILED;
    MM_ALLOCATION_V7Q* sequenceItem = nullptr;
    uint32_t sequenceOffset = 0;
    if (type != HWM_QUERY_EVENT) {
        hwmAllocPoolGetAt_v7q(server, queryPool(server), server->querySequenceBlock, server->querySequenceItem,
                              &sequenceItem, &sequenceOffset);
        if (!sequenceItem) return CORE_ERR_FAILED;
    }
    // The query's item and the sequence item: two allocations at most.
    HwmCmdSpace space(server, pos,
                      rmInsertTBRForceKickoffCmd_v7q(server, nullptr) + rmInsertTBRBeginCmd_v7q(server, nullptr) +
                          rmInsertTBREndCmd_v7q(server, nullptr) + 3 * count + kEndQueryDwords,
                      2, count + 1);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** p = space.pos();
    if (type == HWM_QUERY_EVENT) {
        // Everything before the event is done once the pipe flush is.
        hwmFlushPipe_v7q(server, p);
        *sequence = ++server->queryNextSequence;
        putSequenceWrite(server, p, allocation, uint64_t(offset) + kEventSequenceOffset, *sequence);
        space.commit(true);
        return CORE_OK;
    }
    for (uint32_t code : kQuerySyncCodes) hwmSendInternalFenceWaitPair_v7q(server, code, p);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t* packet = &packets[3 * i];
        if (type == HWM_QUERY_OCCLUSION_RAW || type == HWM_QUERY_OCCLUSION) packet[0] |= HWM_QUERY_HEADER_END_FLAG;
        putPacket(server, p, packet, allocation, uint64_t(offset) + endOffset + kPacketStride * i);
    }
    if (fenceValue) {
        HWM_SYNC_FENCE_V7Q fence{};
        fence.code = HWM_SYNC_QUERY_RESULT;
        hwmSendInternalFence_v7q(server, &fence, p);
        *fenceValue = fence.value;
    }
    hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_COPY_READ, p);
    // The copies above are done once the GPU has written this number.
    *sequence = server->queryNextSequence++;
    putSequenceWrite(server, p, sequenceItem, sequenceOffset, *sequence);
    space.commit(true);
    return CORE_OK;
}

CORE_STATUS hwmBeginQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query) {
    if (!server || !query || !validType(query->type) || !queryPool(server)) return CORE_ERR_REFUSED;
    const int32_t group = activeGroup(query->type);
    if (group >= 0) ++server->query.active[group];
    const bool begun = state(query) == HWM_QUERY_STATE_BEGUN;
    const CORE_STATUS status =
        forEachItem(server, query, !begun, [&](MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t g) {
            return hwmBeginQueryCmd_v7q(server, 1, allocation, offset, query->packet[g], nullptr);
        });
    setState(query, HWM_QUERY_STATE_BEGUN);
    return status;
}

CORE_STATUS hwmEndQuery_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query) {
    if (!server || !query || !validType(query->type) || !queryPool(server)) return CORE_ERR_REFUSED;
    const int32_t group = activeGroup(query->type);
    if (group >= 0 && server->query.active[group]) --server->query.active[group];
    const bool begun = state(query) == HWM_QUERY_STATE_BEGUN;
    const HWM_QUERY_TYPE_INFO& info = typeInfo(query->type);
    // An end without a begin reports zero counts, not stale ones.
    const CORE_STATUS status =
        forEachItem(server, query, !begun, [&](MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t g) {
            return hwmEndQueryCmd_v7q(server, 1, query->type, allocation, offset, info.endOffset, query->packet[g],
                                      &query->sequence, nullptr, nullptr);
        });
    query->endSequence = query->sequence;
    setState(query, HWM_QUERY_STATE_ENDED);
    if (query->type == HWM_QUERY_TIMESTAMP && pfnGetCModelInfo) query->results[1] = 0;
    return status;
}

uint32_t hwmQueryGetData_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query) {
    if (!server || !query || !validType(query->type) || !queryPool(server)) return 1;
    if (state(query) == HWM_QUERY_STATE_AVAILABLE) return 0;
    if (!copiesDone(server, query)) return 1;
    const bool summed = summedOverGpcs(query->type);
    if (summed) query->results[0] = query->results[1] = 0;
    bool complete = true;
    forEachGpc(gpcSet(server, query->type), [&](uint32_t g) {
        const auto* item = static_cast<const volatile uint64_t*>(itemData(server, query, g));
        if (!item) {
            complete = false;
            return;
        }
        query->pResultItem = const_cast<uint64_t*>(item);
        uint64_t s[16];
        for (uint32_t i = 0; i < 16; ++i) s[i] = item[i];
        if (!readResult(query, s, summed)) complete = false;
    });
    if (!complete) return 1;
    setState(query, HWM_QUERY_STATE_AVAILABLE);
    return 0;
}

CORE_STATUS hwmSetPredicate_v7q(CIL2Server_v7q* server, HWM_QUERY_V7Q* query, int value) {
    if (!server || !query || !validType(query->type) || !queryPool(server)) return CORE_ERR_FAILED;
    const int32_t type = query->type;
    const bool noSync = query->flags & HWM_QUERY_FLAG_NO_PREDICATE_SYNC;
    uint32_t header = kPredicateHeader;
    header |= (type == HWM_QUERY_OCCLUSION ? 0u : type == HWM_QUERY_XFB_OVERFLOW ? 2u : 1u) << 2;
    if (value == 0) header |= kPredicateOnZero;
    if (type == HWM_QUERY_OCCLUSION && noSync) header |= kPredicateNoSync;
    CORE_STATUS status = 1;
    forEachGpc(gpcSet(server, type, false), [&](uint32_t g) {
        if (status != 1) return;
        uint32_t offset = 0;
        MM_ALLOCATION_V7Q* allocation = itemAt(server, query, g, &offset);
        if (!allocation) {
            status = CORE_ERR_FAILED;
            return;
        }
        HwmCmdSpace space(server, nullptr, kPredicateDwords, 1, 1);
        if (!space.ok()) {
            status = CORE_ERR_FAILED;
            return;
        }
        HWM_PREDICATE_V7Q& pred = server->query.predicate;
        if (!noSync) {
            hwmSendInternalFenceWaitPair_v7q(server, HWM_SYNC_QUERY_RESULT, space.pos());
            pred.pendingSync = 1;
        } else {
            pred.pendingSync = 0;
        }
        space.put(header);
        hwmPutAddress(server, space.pos(), allocation, offset, HWM_PATCH_KIND_QUERY, false);
        space.put(hwmAddressHighByte(allocation));
        pred.header = header;
        pred.target = *allocation;
        pred.allocation = &pred.target;
        pred.offset = offset;
        space.commit(true);
    });
    return status;
}

}  // extern "C"
