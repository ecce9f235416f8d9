// Out-of-line calls of the core for the video devices, and the
// synchronisation of allocations shared with other processes.
#include "Server/vpm/Video/vpm_memman.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_sync.h"

namespace {

constexpr int64_t kAccessWaitTimeout = 1000000;

// The access-finished callback's context: where the fence write goes.
struct AccessPoint {
    uint32_t** cursor;
    uint32_t kind;
};

int writeAccessFence(uint32_t /*handle*/, uint64_t address, uint64_t value, void* context) {
    auto* point = static_cast<AccessPoint*>(context);
    uint32_t*& c = *point->cursor;
    c[0] = point->kind == 4 ? VPM_CMD_FENCE_WRITE : VPM_CMD_MEMORY_WRITE;
    c[1] = uint32_t(address);
    c[2] = uint32_t(address >> 32);
    c[3] = uint32_t(value);
    c[4] = uint32_t(value >> 32);
    c += 5;
    return 0;
}

}  // namespace

CORE_STATUS vpmAlloc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg) { return mmAlloc_v7q(server, arg); }

CORE_STATUS vpmFree_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation) {
    return mmFree_v7q(server, allocation);
}

CORE_STATUS vpmCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg) {
    return rmCreateResource_v7q(server, arg);
}

CORE_STATUS vpmDestroyResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource) {
    return rmDestroyResource_v7q(server, resource);
}

int vpmAllocationNeedSync(const MM_ALLOCATION_V7Q* allocation) {
    return allocation && cmAllocationNeedSync(allocation->hAllocation);
}

CORE_STATUS vpmWaitAllocationAccessFinished(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation,
                                            uint32_t access) {
    return cmWaitAllocationAccessFinished(server->pService, allocation->hAllocation, 1, access, kAccessWaitTimeout);
}

CORE_STATUS vpmInsertAllocationAccessFinishedPoint(CIL2Server_v7q* server, uint32_t** cursor, uint32_t kind,
                                                   const MM_ALLOCATION_V7Q* allocation, uint32_t access) {
    AccessPoint point{cursor, kind};
    return cmInsertAllocationAccessFinishedPoint(server->pService, allocation->hAllocation, access, writeAccessFence,
                                                 &point);
}
