// The hooks the core calls around a queue's submissions. Each finds its
// device queue through the service's client context.
#include <cstdio>
#include <cstdlib>

#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

// Opening words of every command buffer: a marker, the queue's hardware
// context id, the context command and its flag word (the core fills the
// buffer's length into the last one).
constexpr uint32_t kOpenMarker = 0xFFFFFFFFu;
constexpr uint32_t kOpenCommand = 0x10032009u;
constexpr uint32_t kOpenFlags = 4;
constexpr uint32_t kOpenDwords = 4;
constexpr uint32_t kHwContextUsage = 54;
// Queue slots whose list positions the core caches.
constexpr int32_t kCachedSlots = 4;

constexpr uint32_t kPadDword = 0x97009000u;

ClDeviceQueue* queueOf(__ServiceRec* service) {
    return service ? static_cast<ClDeviceQueue*>(service->clientContext) : nullptr;
}

uint64_t* profilingTimesOf(ClObjectHandle* handle) {
    auto* event = static_cast<ClEvent*>(handle->impl);
    auto* side = event ? static_cast<ClDeviceEvent*>(event->deviceEvent) : nullptr;
    return side ? side->profilingTimes : nullptr;
}

// The submissions of the queue's kernel contexts that the GPU stopped on a
// fault, as the kernel counts them.
uint64_t faultsOf(__ServiceRec* service) {
    uint64_t faults = 0;
    const int fd = service->device ? service->device->fd : -1;
    for (uint32_t i = 0; i < service->engineCount && i < SVC_MAX_MASKED_ENGINES; ++i) {
        const uint32_t context = service->engine[i].hContext;
        if (!(service->engineMask & (1u << i)) || !context) continue;
        QV_QUERY_INFO query{};
        query.type = QV_QUERY_CONTEXT_FAULTS;
        query.argument = context;
        if (kinterface_v2tovi->qvQueryInfo(fd, &query) == 0) faults += query.value;
    }
    return faults;
}

// A faulted submission ran only part of its commands: the queue is failed,
// so that its events not yet seen complete end in an error and its finish
// reports the fault.
void noteFaults(__ServiceRec* service, ClDeviceQueue* queue) {
    const uint64_t faults = faultsOf(service);
    if (faults <= queue->faultsSeen) return;
    queue->faultsSeen = faults;
    queue->faulted = 1;
    queue->health = CLRT_QUEUE_FAILED;
    std::fprintf(stderr, "tovi OpenCL: a submission of command queue slot %d stopped on a GPU fault\n", queue->slot);
}

}  // namespace

extern "C" {

uint32_t clrtHookAllocation(__ServiceRec* service, __SvcCmdBufferHookRec* request) {
    if (!request) return 1;
    ClDeviceQueue* queue = queueOf(service);
    switch (request->kind) {
    case CLRT_HOOK_SIZE_QUERY: request->dwords = SlotBase[MM_SLOT_KINDS - 1] + 1; return 1;
    case CLRT_HOOK_END_OF_DRAW:
        if (queue && queue->server->pService) hwmNotify_v7q(queue->server, 0);
        request->dwords = 0;
        return 1;
    default: break;
    }
    auto* pos = reinterpret_cast<uint32_t*>(uintptr_t(request->writePos));
    if (!queue || !pos || request->dwords < kOpenDwords) {
        request->dwords = 0;
        return 1;
    }
    queue->server->closingDwords = uint32_t(request->dwords);
    if (__SvcAllocation* context = queue->hwContextBuffer.hAllocation) {
        CMARG_ADDALLOCATION add{};
        add.allocation = context;
        add.flags = CM_ALLOCATION_WRITE;
        add.slot = SlotBase[kHwContextUsage];
        add.kind = kHwContextUsage;
        add.offset = CM_NO_OFFSET;
        add.location = pos;
        cmAddAllocation(service, &add);
        // With several engines the buffer must be listed again on each.
        if (service->engineCount > 1 && queue->slot < kCachedSlots) context->allocListPositions[queue->slot] = -1;
    }
    pos[0] = kOpenMarker;
    pos[1] = uint32_t(queue->contextId);
    pos[2] = kOpenCommand;
    pos[3] = kOpenFlags;
    request->dwords = kOpenDwords;
    return 1;
}

void clrtHookInsertPadDword(__ServiceRec* service, uint32_t engine) {
    ClDeviceQueue* queue = queueOf(service);
    if (!queue || !queue->server->computeContextCurrent || engine >= SVC_MAX_ENGINES) return;
    __SvcEngineRec& e = service->engine[engine];
    if (!e.writePos || e.spaceLeftInDW == 0) return;
    *e.writePos++ = kPadDword;
    --e.spaceLeftInDW;
}

void clrtHookStampSubmitTime(__ServiceRec* service) {
    ClDeviceQueue* queue = queueOf(service);
    if (!queue || !queue->profiling || !queue->pendingEvents) return;
    const uint64_t now = clrtQueryGpuTimestamp(queue->core->device);
    for (ClrtPendingEvent* node = queue->pendingEvents; node; node = node->next)
        if (uint64_t* times = profilingTimesOf(node->event)) times[1] = now;
}

void clrtHookMarkSubmitted(__ServiceRec* service) {
    ClDeviceQueue* queue = queueOf(service);
    if (!queue || !queue->profiling) return;
    ClrtPendingEvent* node = queue->pendingEvents;
    queue->pendingEvents = nullptr;
    queue->pendingCount = 0;
    while (node) {
        auto* event = static_cast<ClEvent*>(node->event->impl);
        pthread_mutex_lock(&event->statusMutex);
        if (event->status > CL_SUBMITTED) event->status = CL_SUBMITTED;
        pthread_mutex_unlock(&event->statusMutex);
        cliHandleReleaseInternal(node->event);
        ClrtPendingEvent* next = node->next;
        std::free(node);
        node = next;
    }
}

void clrtHookQueueAfterSubmit(__ServiceRec* service) {
    ClDeviceQueue* queue = queueOf(service);
    if (!queue) return;
    noteFaults(service, queue);
    if (queue->clQueue) cliQueueMarkSubmitted(queue->clQueue);
}

cl_int clrtQueuePendingEvent(ClDeviceQueue* queue, ClObjectHandle* event) {
    auto* node = static_cast<ClrtPendingEvent*>(std::malloc(sizeof(ClrtPendingEvent)));
    if (!node) return CL_OUT_OF_HOST_MEMORY;
    cliHandleRetainInternal(event);
    node->event = event;
    node->next = queue->pendingEvents;
    queue->pendingEvents = node;
    ++queue->pendingCount;
    return CL_SUCCESS;
}

void clrtDropPendingEvents(ClDeviceQueue* queue) {
    ClrtPendingEvent* node = queue->pendingEvents;
    queue->pendingEvents = nullptr;
    queue->pendingCount = 0;
    while (node) {
        ClrtPendingEvent* next = node->next;
        cliHandleReleaseInternal(node->event);
        std::free(node);
        node = next;
    }
}

}  // extern "C"
