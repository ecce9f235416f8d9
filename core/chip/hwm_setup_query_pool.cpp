// The query pool: 128-byte result items for the query writers, and the
// shared sequence item into which the GPU writes the number of each ended
// query, so that the CPU can tell which results are complete.
#include <cstring>

#include "core/chip/hwm.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/svc_service.h"
#include "core/server/server_v7q.h"

extern "C" {

CORE_STATUS hwmInitQueryPool_v7q(CIL2Server_v7q* server, uint32_t poolBytes) {
    if (!server) return CORE_ERR_REFUSED;
    server->queryNextSequence = 1;
    HWM_ALLOC_POOL_V7Q* pool =
        hwmAllocPoolInit_v7q(server, poolBytes, poolBytes / HWM_QUERY_ITEM_BYTES, HWM_POOL_CPU_ACCESS_DEFAULT);
    if (!pool) return CORE_ERR_OUT_OF_MEMORY;
    server->pPool[HWM_POOL_QUERY] = pool;

    CORE_STATUS status =
        hwmAllocPoolNew_v7q(server, pool, &server->querySequenceBlock, &server->querySequenceItem, HWM_DRIVERID_ITEM);
    if (coreFailed(status)) return status;
    // Readers poll the sequence item through this address for the pool's
    // whole life; a server that cannot map it could never see a result.
    void* sequence = nullptr;
    status = hwmAllocPoolGetData_v7q(server, pool, server->querySequenceBlock, server->querySequenceItem, &sequence);
    if (coreFailed(status)) return status;
    std::memset(sequence, 0, HWM_QUERY_SEQUENCE_CLEAR_BYTES);
    server->pQuerySequence = sequence;
    server->queryEndWriteHeader = HWM_QUERY_END_WRITE_HEADER;
    return CORE_OK;
}

CORE_STATUS hwmDestroyQueryPool_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_OK;
    hwmAllocPoolDestroy_v7q(server, server->pPool[HWM_POOL_QUERY]);
    server->pPool[HWM_POOL_QUERY] = nullptr;
    server->pQuerySequence = nullptr;
    return CORE_OK;
}

}  // extern "C"

CORE_STATUS hwmDestroyQueryPool_v7q(CIL2Server_v7q* server, HWM_QUERYPOOL_V7Q* pool) {
    if (!server || !pool) return CORE_OK;
    __ServiceRec* service = server->pService;
    // The GPU may still write results into the allocation from commands not
    // yet submitted; they go first (a flush submits every engine).
    if (service && pool->allocation.hAllocation && cmCheckAllocationState(service, 0, pool->allocation.hAllocation))
        cmFlush(service, service->currentEngine);
    osFreeMem(pool->pItems);
    osFreeMem(pool->pResults);
    pool->pItems = pool->pResults = nullptr;
    mmFree_v7q(server, &pool->allocation);
    return CORE_OK;
}
