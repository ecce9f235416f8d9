// Fences of the memory manager: the client writes and reads them through the
// service's hooks; pooled allocations remember the fence of the flush that
// last named them, so their memory is reused only after the GPU passed it.
#include "core/services/am_manager.h"
#include "core/services/mm.h"
#include "core/services/svc_service.h"

extern "C" {

uint32_t mmSendFence(__ServiceRec* service, uint64_t value, uint32_t** writePos, uint32_t engineId,
                     uint32_t contentWord) {
    if (!service || !service->sendFenceHook) return 0;
    return service->sendFenceHook(service, service->fenceRecord[engineId % SVC_MAX_ENGINES], value, 0, contentWord,
                                  writePos);
}

uint64_t mmGetCurrentFence(void* context, uint32_t engineId) {
    __ServiceRec* service = static_cast<__ServiceRec*>(context);
    if (!service || !service->currentFenceHook) return 0;
    // An engine id counts list slots in steps of 40 engines; the hook is
    // asked with five times the slot.
    return service->currentFenceHook(service, service->fenceRecord[engineId % SVC_MAX_ENGINES],
                                     5 * (engineId / SVC_MAX_ENGINES));
}

void* mmGetActiveDevice(void* record, uint32_t engineId) {
    __ServiceRec* service = static_cast<__ServiceRec*>(record);
    if (!service || !service->activeDeviceHook) return record;
    return service->activeDeviceHook(service, engineId);
}

void mmSaveFenceID(__ServiceRec* service, __SvcAllocation* allocation, uint64_t value, uint32_t engineId,
                   uint32_t allocationId) {
    const __SvcDeviceInfoRec* dev = svc::device(service);
    AM_MANAGER* manager = dev ? dev->allocationManager : nullptr;
    if (!manager || !allocation || !allocation->fromPool) return;
    osEnterCriticalSection(manager->lock);
    amSaveFenceID(service, manager, int32_t(allocationId), value, engineId);
    osLeaveCriticalSection(manager->lock);
}

}  // extern "C"
