#include "core/services/svc_allocation.h"

#include <array>

#include "core/services/cm.h"
#include "core/services/os.h"

namespace {

// Where each bit of the lock flags L (and M bit 0) lands in the map request's
// first byte.
struct BitMove {
    uint8_t from;  // bit of L, or 8 for M bit 0
    uint8_t to;
};
constexpr std::array<BitMove, 5> kMapFlagBits{{{6, 0}, {0, 1}, {1, 2}, {7, 6}, {8, 7}}};
constexpr uint8_t kLockWaitsForAccess = 0x10;  // L bit 4

QV_BO_MAP mapRequest(uint8_t l, uint8_t m) {
    const uint32_t lm = uint32_t(l) | uint32_t(m & 1) << 8;
    QV_BO_MAP map{};
    for (const BitMove& b : kMapFlagBits)
        if (lm & (1u << b.from)) map.flags |= uint8_t(1u << b.to);
    map.flags2 = (l & kLockWaitsForAccess) ? 0 : 1;
    return map;
}

QV_BO* lookup(const __SvcDeviceInfoRec* dev, uint32_t handle) {
    return dev && dev->hBufmgr ? bufmgr_interface_v2->qvBoLookup(dev->hBufmgr, handle) : nullptr;
}

}  // namespace

extern "C" {

int __svcCreateAllocation(__ServiceRec* service, const MMARG_ALLOC* alloc, __SvcCreateAllocationRetInfoRec* ret) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !alloc || !ret || alloc->count > QV_MAX_ALLOCATIONS_PER_CALL || (alloc->count && !alloc->entries))
        return int(CORE_ERR_REFUSED);
    // A request that names a resource not yet known to the kernel asks it to
    // make one; the resource word goes in and comes back.
    const uint32_t shared = alloc->resource && alloc->resource->resourceWord == 0 ? 1 : 0;
    uint32_t resource = alloc->resource ? alloc->resource->resourceWord : 0;

    std::array<QV_CREATE_ALLOCATION_DESC, QV_MAX_ALLOCATIONS_PER_CALL> descs;
    for (uint32_t i = 0; i < alloc->count; ++i) {
        const MMARG_ALLOC_ENTRY& e = alloc->entries[i];
        QV_CREATE_ALLOCATION_DESC& d = descs[i];
        d = QV_CREATE_ALLOCATION_DESC{};
        d.hAllocation = e.firstWord;
        d.word = e.word;
        d.desc = e.desc;
        d.word24 = e.word24;
        if (e.desc) {
            d.descWord124 = uint32_t(e.desc->layout[0] >> 32);
            d.flags = e.desc->flagBytes[3] & 1;
        }
    }
    const int status =
        bufmgr_interface_v2->qvCreateAllocation(dev->hBufmgr, dev->hDevice, alloc->count, descs.data(),
                                                alloc->privateData, alloc->privateSize, shared, &resource);
    ret->resource = resource;
    for (uint32_t i = 0; i < alloc->count; ++i) ret->hAllocations[i] = descs[i].hAllocation;
    return status;
}

int __svcDestroyAllocation(__ServiceRec* service, const __SvcDestroyAllocationInfoRec* arg) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !arg || (arg->count && !arg->handles)) return int(CORE_ERR_REFUSED);
    return bufmgr_interface_v2->qvDestroyAllocation(dev->hBufmgr, dev->hDevice, arg->count, arg->handles, arg->flags);
}

CORE_STATUS __svcLockAllocation(__ServiceRec* service, const MMARG_LOCK* lock, __SvcLockAllocationRetInfoRec* ret) {
    if (!lock || !lock->allocation || !ret) return CORE_ERR_FAILED;
    QV_BO* bo = lookup(svc::device(service), lock->allocation->hKernel);
    if (!bo) return CORE_ERR_FAILED;
    QV_BO_MAP map = mapRequest(lock->flagsL, lock->flagsM);
    while (bufmgr_interface_v2->qvBoMap(bo, &map) != 0) {
        // A map that may not wait fails while the GPU still has the buffer in
        // commands that were never submitted: submit them and try once more.
        if (!(map.flags & QV_BO_MAP_DONT_WAIT) || (map.flags & QV_BO_MAP_RETRIED)) return CORE_ERR_FAILED;
        cmFlush(service, 0);
        map.flags |= QV_BO_MAP_RETRIED;
    }
    ret->pitch = map.pitch;
    ret->cpuAddress = map.address;
    return CORE_OK;
}

CORE_STATUS __svcUnlockAllocation(__ServiceRec* service, const MMARG_UNLOCK* unlock) {
    if (!unlock || unlock->count == 0 || !unlock->allocations || !unlock->allocations[0]) return CORE_ERR_FAILED;
    QV_BO* bo = lookup(svc::device(service), unlock->allocations[0]->hKernel);
    if (!bo || bufmgr_interface_v2->qvBoUnmap(bo) != 0) return CORE_ERR_FAILED;
    return CORE_OK;
}

CORE_STATUS __svcWaitAllocationIdle(__ServiceRec* service, const __SvcWaitAllocationIdleInfoRec* arg) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !arg || !arg->allocation) return CORE_ERR_FAILED;
    QV_WAIT_ALLOCATION_IDLE rec{arg->flags, arg->allocation->hKernel};
    return kinterface_v2tovi->qvWaitAllocationIdle(dev->fd, &rec) == 0 ? CORE_OK : CORE_ERR_FAILED;
}

CORE_STATUS svcGetSegmentFreeSize(__ServiceRec* service, __SvcSegmentInfoRec* rec) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    if (!dev || !rec) return CORE_ERR_FAILED;
    QV_QUERY_INFO query{};
    query.type = QV_QUERY_SEGMENT_FREE_SIZE;
    query.argument = rec->segment;
    if (kinterface_v2tovi->qvQueryInfo(dev->fd, &query) != 0) {
        OS_PRINT(1, "qvQueryInfo(): fail\n");
        return CORE_ERR_FAILED;
    }
    rec->freeSize = int32_t(uint32_t(query.value));
    if (rec->freeSize < 0) {
        OS_PRINT(1, "qvQueryInfo(): wrong segment index\n");
        return CORE_ERR_FAILED;
    }
    return CORE_OK;
}

uint32_t svcSupportPageSwizzle(__ServiceRec* service) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    QV_QUERY_INFO query{};
    query.type = QV_QUERY_PAGE_SWIZZLE;
    if (!dev || kinterface_v2tovi->qvQueryInfo(dev->fd, &query) != 0) {
        OS_PRINT(1, "qvQueryInfo(): fail\n");
        return 0;
    }
    return uint32_t(query.value);
}

uint32_t amiKMCreateAllocationDesc(void*, void*) { return 0; }
uint32_t amiKMCreateAllocation(void*, void*) { return 0; }
uint32_t amiKMDestroyAllocation(void*, void*) { return 0; }
uint32_t amiKMLockAllocation(void*, void*) { return 0; }
uint32_t amiKMUnLockAllocation(void*, void*) { return 0; }

}  // extern "C"
