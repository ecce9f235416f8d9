// GPU contexts and context bindings of the GL hardware layer and the flush
// that waits for the chip.
#include "gl/hw/hw_gpu_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_records.h"
#include "core/services/apm_appid.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/context/room_hooks.h"

// A GPU context: the core service record and what the hardware layer keeps
// beside it. The service record comes first, so the record is reached from
// the service pointer handed around.
struct HwGpuContext {
    __ServiceRec service;
    uint32_t secondary;  // 1 for a context of one GL context, 0 for the device's own
    uint32_t primary;
    uint32_t created;  // the kernel contexts and temporary buffers exist
    uint32_t bound;
    HwPart* owner;  // the part the record is bound to
    GLDevice* device;
    void* loaderValue;  // the device's, or the loader's while bound
    char name[kHwGpuContextNameBytes];
    void* staging[SVC_MAX_MASKED_ENGINES];
    // Which allocation each patch slot of an engine holds: a fresh command
    // buffer writes them all again, so that it lists the code and targets
    // the chip still points at.
    __SvcTrackedAllocation* tracking[SVC_MAX_MASKED_ENGINES];
};
static_assert(offsetof(HwGpuContext, service) == 0);

namespace {

// Engines of a GPU context in the VMI mode.
constexpr uint32_t kVmiEngineCount = 2;

HwGpuContext* recordOf(__ServiceRec* service) { return reinterpret_cast<HwGpuContext*>(service); }

bool engineSet(uint32_t mask, uint32_t engine) { return engine < SVC_MAX_MASKED_ENGINES && (mask & (1u << engine)); }

void bindTo(HwPart* part, __ServiceRec* gpu) {
    part->service = gpu;
    if (part->serverUp) part->server.pService = gpu;
}

void freeStaging(HwGpuContext* rec) {
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i) {
        if (i < SVC_MAX_ENGINES) {
            rec->service.engine[i].tempSpace = nullptr;
            if (rec->tracking[i]) cmSetAllocationTable(&rec->service, i, nullptr, 0);
        }
        free(rec->staging[i]);
        rec->staging[i] = nullptr;
        free(rec->tracking[i]);
        rec->tracking[i] = nullptr;
    }
}

// The kernel contexts of the record and one temporary buffer and tracking
// table per engine of the mask; made once per record. False with nothing made.
bool createKernelContexts(HwGpuContext* rec) {
    if (rec->created) return true;
    __ServiceRec* service = &rec->service;
    cmContentFlagEnable(service, 0, 1);
    if (!svcCreateContext(service)) {
        svcDestroyContext(service);
        return false;
    }
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i) {
        if (!engineSet(service->engineMask, i)) continue;
        rec->staging[i] = calloc(1, kHwStagingBytes);
        rec->tracking[i] =
            static_cast<__SvcTrackedAllocation*>(calloc(MM_TRACKED_SLOTS, sizeof(__SvcTrackedAllocation)));
        if (!rec->staging[i] || !rec->tracking[i]) {
            freeStaging(rec);
            svcDestroyContext(service);
            return false;
        }
        service->engine[i].tempSpace = rec->staging[i];
        cmSetAllocationTable(service, i, rec->tracking[i], MM_TRACKED_SLOTS);
    }
    rec->created = 1;
    return true;
}

uint32_t priorityOf(const HwContext* hw) { return hw ? hw->services.contextPriority : 0; }

// The high-priority binding: the record's kernel contexts (made once) bound
// with the normal priority first.
bool createAndBind(HwGpuContext* rec) {
    if (!createKernelContexts(rec)) return false;
    svcBindServiceGPUContext(&rec->service, SVC_GPU_CONTEXT_PRIORITY_NORMAL);
    return true;
}

void pointClientSlots(HwPart* part, __ServiceRec* gpu, uint32_t engines) {
    for (uint32_t i = 0; i < engines && i < SVC_MAX_MASKED_ENGINES; ++i)
        gpu->engine[i].client = part->engineTables[i].entries;
}

}  // namespace

bool hwCreateGpuContext(GLDevice* device, __ServiceRec** field, uint32_t secondary) {
    if (!device || !field) return false;
    auto* rec = static_cast<HwGpuContext*>(calloc(1, sizeof(HwGpuContext)));
    if (!rec) return false;
    rec->secondary = secondary ? 1 : 0;
    rec->primary = rec->secondary ^ 1;
    rec->device = device;
    __ServiceRec* service = &rec->service;
    service->device = &device->core;
    service->engineCount = g_VmiMode ? kVmiEngineCount : svcGetGPUNumber(service);
    service->engineMask = 1;
    service->bufferHook = gRoomHooks.hwctxAllocResources;
    // The name is the process's; it always ends inside the field.
    char process[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(process);
    snprintf(rec->name, sizeof rec->name, "%s", process);
    if (!createKernelContexts(rec)) {
        free(rec);
        return false;
    }
    *field = service;
    return true;
}

uint32_t hwDestroyGpuContext(__ServiceRec** field) {
    if (!field || !*field) return 0;
    HwGpuContext* rec = recordOf(*field);
    const uint32_t secondary = rec->secondary;
    // A part never keeps a GPU context that is gone: it falls back to the
    // device's own one (or to none when that is the one going).
    if (HwPart* part = rec->owner; part && part->service == &rec->service) {
        __ServiceRec* deviceGpu = rec->device && rec->device->hw ? rec->device->hw->gpuContext : nullptr;
        bindTo(part, deviceGpu == &rec->service ? nullptr : deviceGpu);
    }
    if (rec->created) svcDestroyContext(&rec->service);
    freeStaging(rec);
    free(rec);
    *field = nullptr;
    return secondary;
}

uint32_t hwGpuContextSecondary(const __ServiceRec* gpu) {
    return gpu ? reinterpret_cast<const HwGpuContext*>(gpu)->secondary : 0;
}
uint32_t hwGpuContextPrimary(const __ServiceRec* gpu) {
    return gpu ? reinterpret_cast<const HwGpuContext*>(gpu)->primary : 0;
}
const char* hwGpuContextName(const __ServiceRec* gpu) {
    return gpu ? reinterpret_cast<const HwGpuContext*>(gpu)->name : nullptr;
}
bool hwGpuContextBound(const __ServiceRec* gpu, const HwPart** owner) {
    if (!gpu) return false;
    const auto* rec = reinterpret_cast<const HwGpuContext*>(gpu);
    if (owner) *owner = rec->owner;
    return rec->bound != 0;
}
void* hwGpuContextStaging(const __ServiceRec* gpu, uint32_t engine) {
    return gpu && engine < SVC_MAX_MASKED_ENGINES ? reinterpret_cast<const HwGpuContext*>(gpu)->staging[engine]
                                                  : nullptr;
}
void* hwGpuContextLoaderValue(const __ServiceRec* gpu) {
    return gpu ? reinterpret_cast<const HwGpuContext*>(gpu)->loaderValue : nullptr;
}

void hwctxFreeDeviceObject(GLDevice* device, HwContextBinding* binding) {
    if (!binding) return;
    hwFreeUploadBuffers(device, static_cast<HwUploadBuffers*>(binding->uploadBuffers));
    binding->uploadBuffers = nullptr;
    hwDestroyGpuContext(&binding->gpuContext);
    free(binding);
}

bool hwBindGpuContext(HwContext* hw, __ServiceRec* gpu) {
    if (!hw || !gpu) return false;
    HwPart* part = &hw->part;
    HwGpuContext* rec = recordOf(gpu);
    const uint32_t priority = priorityOf(hw);
    if (priority == SVC_GPU_CONTEXT_PRIORITY_HIGH && !createAndBind(rec)) return false;
    bindTo(part, gpu);
    rec->bound = 1;
    rec->owner = part;
    gpu->clientContext = part;
    svcBindServiceGPUContext(gpu, priority ? priority : gRoomHooks.hwAllocationKind());
    pointClientSlots(part, gpu, gpu->engineCount);
    if (hw->services.acquireGpu) rec->loaderValue = hw->services.acquireGpu(hw->services.loaderArgument);
    cmAllocationTracking(gpu, 0, 1);
    return true;
}

void hwReleaseGpuContext(HwContext* hw, __ServiceRec* gpu) {
    if (!hw || !gpu) return;
    HwGpuContext* rec = recordOf(gpu);
    rec->bound = 0;
    rec->owner = nullptr;
    if (gpu->clientContext == &hw->part) gpu->clientContext = nullptr;
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(gpu->engineMask, i)) gpu->engine[i].client = nullptr;
    if (hw->services.releaseGpu) hw->services.releaseGpu(hw->services.loaderArgument, rec->loaderValue);
    rec->loaderValue = nullptr;  // the device's loader value
    hwRebindGpuContext(hw);
}

void hwRebindGpuContext(HwContext* hw) {
    HwPart* part = hw ? &hw->part : nullptr;
    if (!part || !part->device || !part->device->hw) return;
    __ServiceRec* gpu = part->device->hw->gpuContext;
    bindTo(part, gpu);
    if (gpu && priorityOf(hw) == SVC_GPU_CONTEXT_PRIORITY_HIGH) createAndBind(recordOf(gpu));
}

void hwForgetPart(HwPart* part) {
    __ServiceRec* gpu = part ? part->service : nullptr;
    if (!gpu) return;
    HwGpuContext* rec = recordOf(gpu);
    if (rec->owner == part) {
        rec->owner = nullptr;
        rec->bound = 0;
    }
    if (gpu->clientContext == part) gpu->clientContext = nullptr;
    part->service = nullptr;
}

void hwRebindPartGpuContext(HwPart* part) {
    if (!part || !part->device || !part->device->hw) return;
    bindTo(part, part->device->hw->gpuContext);
}

void hwBindGpuContextForAlloc(HwPart* part) {
    if (!part || !part->device || !part->device->hw) return;
    __ServiceRec* gpu = part->device->hw->gpuContext;
    if (!gpu) return;
    bindTo(part, gpu);
    recordOf(gpu)->bound = 1;
    recordOf(gpu)->owner = part;
    gpu->clientContext = part;
    svcBindServiceGPUContext(gpu, gRoomHooks.hwAllocationKind());
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(gpu->engineMask, i)) gpu->engine[i].client = part->engineTables[i].entries;
}

void hwResetCommandManager(const HwContext* hw, __ServiceRec* service) {
    if (!service) return;
    // The high-priority engine is the one the binding selected; every other
    // binding works on the engines of the mask.
    if (priorityOf(hw) == SVC_GPU_CONTEXT_PRIORITY_HIGH) {
        cmReset(service, service->highPriorityEngine);
        return;
    }
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(service->engineMask, i)) cmReset(service, i);
}

void hwClearStageScratch(GLContext*, HwContext* hw) {
    if (!hw) return;
    STM_SHADER_SERVER_STATE_V7Q& shader = hw->part.server.shader;
    for (RM_RESOURCE_V7Q*& slot : shader.stageInternal) slot = nullptr;
    shader.poolUsed = 0;
}

void hwFlushAndWaitIdle(HwPart* part) {
    if (!part || !part->service) return;
    cmFlush(part->service, 0);
    if (gRoomHooks.waitIdleOnFlush() && part->serverUp) hwmWaitChipIdle_v7q(&part->server, 0);
}
