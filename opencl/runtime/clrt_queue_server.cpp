// A device queue's own service context and core server: kernel contexts and
// command buffers with the OpenCL hooks installed, the server with its
// per-application block and engine records, the hardware-context buffer of
// a queue that drives the 3D pipe, the two GPU queries, the queue fence, and
// the first state the queue sends.
#include <cstdlib>
#include <cstring>

#include "core/chip/blt3d.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/stm_init.h"
#include "core/server/server_create.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kHwContextBytes = 48 * 1024;
constexpr uint32_t kHwContextUsage = 54;
constexpr uint8_t kHwContextFlags = 0x80;
constexpr uint32_t kComputeStateDwords = CLRT_COMPUTE_STATE1_DWORDS + CLRT_COMPUTE_STATE2_DWORDS;
constexpr uint32_t kTimestampQuery = 1;

const char kAllocMessage[] = "osAlloc - Could not allocate memory \r\n";
const char kFreeMessage[] = "osFree - Could not free memory \r\n";

// Context ids of hardware-context buffers, process-wide.
int32_t g_lastContextId = -1;

void emptyList(CIL2_LINKLIST_NODE* head) { head->next = head->prev = head; }

bool allocHwContext(ClDeviceQueue* queue) {
    uint64_t offered[4] = {};
    if (!svcGetHwContext(queue->service, offered)) {
        MMARG_ALLOC_V7Q arg{};
        arg.size = kHwContextBytes;
        arg.flagsA = kHwContextFlags;
        arg.usage = kHwContextUsage;
        arg.allocation = &queue->hwContextBuffer;
        arg.range = MM_RANGE_NONE;
        if (mmAlloc_v7q(queue->server, &arg) != CORE_OK) {
            queue->hwContextBuffer = MM_ALLOCATION_V7Q{};
            return false;
        }
    }
    queue->contextId = __atomic_add_fetch(&g_lastContextId, 1, __ATOMIC_RELAXED);
    if (queue->contextId >= 0) {
        const __SvcHwCtxBufferInfoRec info{uint32_t(queue->contextId), 0};
        if (!svcAddHWCtxBuffer(queue->service, &info)) return false;
        queue->hwContextRegistered = 1;
    }
    return true;
}

void freeHwContext(ClDeviceQueue* queue) {
    if (!queue->hwContextBuffer.hAllocation) return;
    // The kernel may still save into it: flush and wait until it is idle.
    clrtFlushAndWait(queue);
    MM_ALLOCATION_V7Q* sync[] = {&queue->hwContextBuffer};
    mmSync_v7q(queue->server, sync, 1);
    if (queue->hwContextRegistered) {
        const __SvcHwCtxBufferInfoRec info{uint32_t(queue->contextId), 0};
        svcRemoveHWCtxBuffer(queue->service, &info);
        queue->hwContextRegistered = 0;
    }
    mmFree_v7q(queue->server, &queue->hwContextBuffer);
}

bool reserve(ClDeviceQueue* queue, uint32_t dwords, uint32_t entries, uint32_t** pos) {
    CMARG_GETSPACE get{int64_t(dwords), entries, entries, pos, 0};
    return cmGetSpace(queue->service, &get) == CORE_OK && *pos;
}

bool commit(ClDeviceQueue* queue, const uint32_t* start, const uint32_t* end) {
    const CMARG_RELEASESPACE release{0, int64_t(end - start)};
    return cmReleaseSpace(queue->service, &release) == CORE_OK;
}

// The 3D pipe's first state: the blit template, the compute context, the
// initial registers and the blit's saved context.
bool initThreeDState(ClDeviceQueue* queue) {
    CIL2Server_v7q* server = queue->server;
    if (rmInit3DBlt_v7q(server) != CORE_OK) return false;
    if (stmInitCsContextState_v7q(server, nullptr) != CORE_OK) return false;
    uint32_t* pos = nullptr;
    if (!reserve(queue, stmCalcInitHwCmdSize_v7q(server), 0, &pos)) return false;
    uint32_t* start = pos;
    stmInitHardware_v7q(server, &pos);
    if (!commit(queue, start, pos)) return false;
    return rmInit3DBltContextState_v7q(server, nullptr) == CORE_OK;
}

bool initComputeState(ClDeviceQueue* queue) {
    uint32_t* pos = nullptr;
    if (!reserve(queue, kComputeStateDwords, 0, &pos)) return false;
    clrtWriteComputeState(queue->computeState, queue->computeState2, 0);
    std::memcpy(pos, queue->computeState, sizeof queue->computeState);
    std::memcpy(pos + CLRT_COMPUTE_STATE1_DWORDS, queue->computeState2, sizeof queue->computeState2);
    std::memcpy(&queue->computeState2Tail, &queue->computeState2[16], sizeof queue->computeState2Tail);
    queue->computeState2Last = queue->computeState2[18];
    return commit(queue, pos, pos + kComputeStateDwords);
}

}  // namespace

extern "C" {

int clrtCreateServiceContext(ClDevice* device, ClDeviceQueue* queue, int32_t slot) {
    auto* service = static_cast<__ServiceRec*>(std::calloc(1, sizeof(__ServiceRec)));
    if (!service) return 0;
    service->listSlot = uint32_t(slot);
    service->singleEngine = 1;
    service->device = &device->svcDevice;
    service->engineCount = svcGetGPUNumber(service);
    if (service->engineCount > SVC_MAX_ENGINES) service->engineCount = SVC_MAX_ENGINES;
    service->engineMask = ~0u;
    service->bufferHook = clrtHookAllocation;
    service->openCLHook[0] = clrtHookStampSubmitTime;
    service->openCLHook[1] = clrtHookMarkSubmitted;
    service->openCLHook[2] = clrtHookQueueAfterSubmit;
    service->clientContext = queue;
    if (!svcCreateContext(service)) {
        // Whatever engines were made before the failure go back too.
        svcDestroyContext(service);
        std::free(service);
        return 0;
    }
    for (uint32_t i = 0; i < service->engineCount; ++i) {
        if (!(service->engineMask & (1u << (i & 31))) || i >= SVC_MAX_MASKED_ENGINES) continue;
        __SvcEngineRec& engine = service->engine[i];
        emptyList(&engine.singleFreeList);
        emptyList(&engine.batchFreeList);
        engine.client = &queue->engineRecords[i];
    }
    cmAllocationTracking(service, 0, 1);
    queue->service = service;
    return 1;
}

void clrtDestroyServiceContext(ClDeviceQueue* queue) {
    if (!queue->service) return;
    svcDestroyContext(queue->service);
    std::free(queue->service);
    queue->service = nullptr;
}

int clrtCreateServer(ClDeviceQueue* queue) {
    for (int32_t& value : queue->lastThreadGroup) value = -1;
    queue->highPriorityRing = 1;
    queue->scratchFactor = 8;
    CIL2_CREATESERVER_V7Q create{};
    create.apiKind = CIL2_API_3D;
    create.subKind = CIL2_SUBKIND_OPENCL;
    create.pService = queue->service;
    create.pAdapterInfo = &queue->core->adapterInfo;
    create.pUserSetting = &queue->appSetting;
    create.pServer = queue->server;
    if (InitServer_v7q(&create) != CORE_OK) return 0;
    queue->serverUp = 1;
    CIL2Server_v7q* server = queue->server;
    queue->initWord = 1;
    // On the 3D pipe a kernel's textures and samplers go into the compute
    // stage's two descriptor windows, which the compute context image sets
    // from the server's compute partition: textures from the first
    // window's base, samplers from the second's. Both share the descriptor
    // registers, so neither may start at the other's slots.
    queue->textureBase = server->partition[CIL2_PART_COMPUTE][0].start;
    queue->samplerBase = server->partition[CIL2_PART_COMPUTE][1].start;

    if (server->options.EnableMiuDump) hwmEnableHWSaveMiuCounter_v7q(server);
    const int32_t forced = queue->core->device->forceOclTo3D;
    if (forced != -1) server->forceTo3D = uint32_t(forced);

    void* patch = nullptr;
    if (osAllocMem(2 * sizeof(uint64_t), OS_TAG_GENERAL, &patch) != 0 || !patch) {
        OS_PRINT(1, "%s", kAllocMessage);
        return 0;
    }
    queue->appPatch = static_cast<uint64_t*>(patch);
    queue->appPatch[0] = uint64_t(uintptr_t(server->pAppPatch));
    queue->appPatch[1] = 0;
    __SvcCmdBufferHookRec size{CLRT_HOOK_SIZE_QUERY, 0, 0};
    clrtHookAllocation(queue->service, &size);
    void* entries = nullptr;
    if (osAllocMem(uint32_t(size.dwords * 3 * sizeof(uint64_t)), OS_TAG_GENERAL, &entries) != 0 || !entries) {
        OS_PRINT(1, "%s", kAllocMessage);
        return 0;
    }
    queue->engineRecords[0].entries = static_cast<uint64_t(*)[3]>(entries);
    queue->engineRecords[0].count = uint32_t(size.dwords);
    // The entries are the core's tracking table of the first engine.
    queue->service->engine[0].tracking.table = static_cast<__SvcTrackedAllocation*>(entries);
    queue->service->engine[0].tracking.tableSize = uint32_t(size.dwords);

    if (server->forceTo3D && !allocHwContext(queue)) return 0;

    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES && i < queue->service->engineCount; ++i)
        if (queue->service->engineMask & (1u << i)) cmReset(queue->service, i);
    queue->queries[0] = clrtQueryCreate(queue);
    queue->queries[1] = clrtQueryCreate(queue);
    if (!queue->queries[0] || !queue->queries[1] || !clrtCreateFence(queue)) return 0;

    if (server->forceTo3D ? !initThreeDState(queue) : !initComputeState(queue)) return 0;
    queue->initWord = 0;
    return 1;
}

void clrtDestroyServer(ClDeviceQueue* queue) {
    CIL2Server_v7q* server = queue->server;
    if (!queue->serverUp) return;
    queue->serverUp = 0;
    clrtReclaimStagingBuffers(queue, 1);
    clrtDestroyFence(queue);
    for (HWM_QUERY_V7Q*& query : queue->queries) {
        clrtQueryDestroy(queue, query);
        query = nullptr;
    }
    mmFree_v7q(server, &queue->scratch);
    for (MM_ALLOCATION_V7Q& border : queue->borderColour) mmFree_v7q(server, &border);
    for (ClDeviceMem*& buffer : queue->queueBuffers) {
        if (buffer) clrtDestroyDeviceMem(server, buffer);
        buffer = nullptr;
    }
    freeHwContext(queue);
    DestroyServer_v7q(server);
    if (osFreeMem(queue->appPatch) != 0) {
        OS_PRINT(1, "%s", kFreeMessage);
        return;
    }
    queue->appPatch = nullptr;
    for (ClrtEngineRecord& record : queue->engineRecords) {
        if (osFreeMem(record.entries) != 0) {
            OS_PRINT(1, "%s", kFreeMessage);
            return;
        }
        record = ClrtEngineRecord{};
    }
}

HWM_QUERY_V7Q* clrtQueryCreate(ClDeviceQueue* queue) {
    auto* query = static_cast<HWM_QUERY_V7Q*>(std::calloc(1, sizeof(HWM_QUERY_V7Q)));
    if (!query) return nullptr;
    const uint8_t option = pfnCModelFlushEngine ? 4 : 0;
    if (hwmCreateQuery_v7q(queue->server, query, kTimestampQuery, option) != CORE_OK) {
        std::free(query);
        return nullptr;
    }
    return query;
}

void clrtQueryDestroy(ClDeviceQueue* queue, HWM_QUERY_V7Q* query) {
    if (!query) return;
    hwmDestroyQuery_v7q(queue->server, query);
    std::free(query);
}

int clrtQueryEnd(ClDeviceQueue* queue, HWM_QUERY_V7Q* query) {
    return hwmEndQuery_v7q(queue->server, query) == CORE_OK ? 1 : 0;
}

uint64_t clrtQueryGetData(ClDeviceQueue* queue, HWM_QUERY_V7Q* query) {
    // Nothing until the GPU has copied the counters.
    if (hwmQueryGetData_v7q(queue->server, query) != 0) return 0;
    // A time stamp is the one word the end copies; the chip keeps it second.
    return query->type == HWM_QUERY_TIMESTAMP ? query->results[1] : query->results[0];
}

}  // extern "C"
