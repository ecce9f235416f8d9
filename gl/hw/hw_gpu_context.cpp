// GPU contexts, context bindings and the device-wide resources of the GL
// hardware layer.
#include "gl/hw/hw_gpu_context.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_list.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/hw_context.h"

// A GPU context: the core service record and what the hardware layer keeps
// beside it. The service record comes first, so the record is reached from
// the service pointer handed around.
struct HwGpuContext {
    __ServiceRec service;
    uint32_t bind;
    GLDevice* device;
    void* staging[SVC_MAX_MASKED_ENGINES];
};
static_assert(offsetof(HwGpuContext, service) == 0);

// The compute state of a hardware context: what dispatches last set.
struct HwComputeState {
    uint32_t patternMode;
    uint32_t localSize[3];
};

namespace {

// Engines of a GPU context in the VMI mode.
constexpr uint32_t kVmiEngineCount = 2;
// Bytes of a binding's streaming upload memory.
constexpr uint32_t kUploadBytes = 64 * 1024;
constexpr uint32_t kPointTextureSize = 64;

struct HwUploadBuffers {
    uint8_t* memory;
    uint32_t size;
    uint32_t used;
};

HwGpuContext* recordOf(__ServiceRec* service) { return reinterpret_cast<HwGpuContext*>(service); }

bool engineSet(uint32_t mask, uint32_t engine) { return engine < SVC_MAX_MASKED_ENGINES && (mask & (1u << engine)); }

void bindTo(HwPart* part, __ServiceRec* gpu) {
    part->service = gpu;
    if (part->serverUp) part->server.pService = gpu;
}

}  // namespace

bool hwCreateGpuContext(GLDevice* device, __ServiceRec** field, uint32_t bind) {
    if (!device || !field) return false;
    auto* rec = static_cast<HwGpuContext*>(calloc(1, sizeof(HwGpuContext)));
    if (!rec) return false;
    rec->bind = bind;
    rec->device = device;
    __ServiceRec* service = &rec->service;
    service->device = &device->core;
    service->engineCount = g_VmiMode ? kVmiEngineCount : svcGetGPUNumber(service);
    service->engineMask = 1;
    service->bufferHook = hwctxAllocResources;
    cmContentFlagEnable(service, 0, 1);
    if (!svcCreateContext(service)) {
        svcDestroyContext(service);
        free(rec);
        return false;
    }
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i) {
        if (!engineSet(service->engineMask, i)) continue;
        rec->staging[i] = calloc(1, kHwStagingBytes);
        if (!rec->staging[i]) {
            __ServiceRec* made = service;
            hwDestroyGpuContext(&made);
            return false;
        }
    }
    *field = service;
    return true;
}

void hwDestroyGpuContext(__ServiceRec** field) {
    if (!field || !*field) return;
    HwGpuContext* rec = recordOf(*field);
    // A part never keeps a GPU context that is gone: it falls back to the
    // device's own one (or to none when that is the one going).
    if (auto* part = static_cast<HwPart*>(rec->service.clientContext); part && part->service == &rec->service) {
        __ServiceRec* deviceGpu = rec->device && rec->device->hw ? rec->device->hw->gpuContext : nullptr;
        bindTo(part, deviceGpu == &rec->service ? nullptr : deviceGpu);
    }
    svcDestroyContext(&rec->service);
    for (void*& staging : rec->staging) {
        free(staging);
        staging = nullptr;
    }
    free(rec);
    *field = nullptr;
}

void hwctxFreeDeviceObject(HwContextBinding* binding) {
    if (!binding) return;
    hwDestroyUploadBuffers(&binding->uploadBuffers);
    hwDestroyGpuContext(&binding->gpuContext);
    free(binding);
}

bool hwCreateUploadBuffers(GLContext*, HwContext*, void** out) {
    if (!out) return false;
    auto* buffers = static_cast<HwUploadBuffers*>(calloc(1, sizeof(HwUploadBuffers)));
    if (!buffers) return false;
    buffers->memory = static_cast<uint8_t*>(calloc(1, kUploadBytes));
    if (!buffers->memory) {
        free(buffers);
        return false;
    }
    buffers->size = kUploadBytes;
    *out = buffers;
    return true;
}

void hwDestroyUploadBuffers(void** buffers) {
    if (!buffers || !*buffers) return;
    auto* b = static_cast<HwUploadBuffers*>(*buffers);
    free(b->memory);
    free(b);
    *buffers = nullptr;
}

void hwBindGpuContext(HwPart* part, __ServiceRec* gpu) {
    if (!part || !gpu) return;
    bindTo(part, gpu);
    gpu->clientContext = part;
    svcBindServiceGPUContext(gpu, hwAllocationKind());
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(gpu->engineMask, i)) gpu->engine[i].client = part->engineTables[i].entries;
    // The screen services carry no client hook to ask here.
    cmAllocationTracking(gpu, 0, 1);
}

void hwRebindGpuContext(HwPart* part) {
    if (!part || !part->device || !part->device->hw) return;
    bindTo(part, part->device->hw->gpuContext);
}

void hwBindGpuContextForAlloc(HwPart* part) {
    if (!part || !part->device || !part->device->hw) return;
    __ServiceRec* gpu = part->device->hw->gpuContext;
    if (!gpu) return;
    bindTo(part, gpu);
    gpu->clientContext = part;
    svcBindServiceGPUContext(gpu, hwAllocationKind());
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(gpu->engineMask, i)) gpu->engine[i].client = part->engineTables[i].entries;
}

void hwResetCommandManager(GLContext*, __ServiceRec* service) {
    if (!service) return;
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i)
        if (engineSet(service->engineMask, i)) cmReset(service, i);
}

bool hwCreatePointTexture(GLDeviceHw* hw) {
    if (!hw || hw->pointTexture) return hw != nullptr;
    CIL2Server_v7q* server = &hw->part.server;
    RMARG_CALC_V7Q calc{0, 0, 0, 1, 1, RESOURCE_DIMENSION_2D, HSF_R8_UNORM, 0};
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (bytes == 0 || osAllocMem(bytes, coreTag("DVY0"), &memory) != 0 || !memory) return false;
    auto* texture = static_cast<RM_RESOURCE_V7Q*>(memory);
    texture->Pool = RM_POOL_INTERNAL;
    texture->Dimension = RESOURCE_DIMENSION_2D;
    texture->Width = kPointTextureSize;
    texture->Height = kPointTextureSize;
    texture->Depth = texture->MipLevels = texture->ArraySize = 1;
    texture->SubResourceCount = texture->SampleCount = 1;
    texture->Format = HSF_R8_UNORM;
    texture->ClientWord = 1;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = texture;
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        rmDestroyResource_v7q(server, texture);
        osFreeMem(texture);
        return false;
    }
    hw->pointTexture = texture;
    return true;
}

void hwDestroyPointTexture(GLDeviceHw* hw) {
    if (!hw || !hw->pointTexture) return;
    auto* texture = static_cast<RM_RESOURCE_V7Q*>(hw->pointTexture);
    rmDestroyResource_v7q(&hw->part.server, texture);
    osFreeMem(texture);
    hw->pointTexture = nullptr;
}

int hwTextureCreate(GLContext*, void*) {
    // Texture objects carry no hardware record until their storage is
    // specified; nothing to make yet.
    return 1;
}

HwComputeState* hwComputeStateCreate() { return static_cast<HwComputeState*>(calloc(1, sizeof(HwComputeState))); }

void hwComputeStateDestroy(GLContext*, HwContext* hw) {
    if (!hw) return;
    free(hw->computeState);
    hw->computeState = nullptr;
}

void hwTbrEnd(HwPart* part) {
    if (!part || !part->service || !part->serverUp) return;
    CIL2Server_v7q* server = &part->server;
    HwmCmdSpace space(server, nullptr, rmInsertTBREndCmd_v7q(server, nullptr));
    if (space.ok()) rmInsertTBREndCmd_v7q(server, space.pos());
}

void hwFlushAndWaitIdle(HwPart* part) {
    if (!part || !part->service) return;
    cmFlush(part->service, 0);
    if (devWaitIdleOnFlush() && part->serverUp) hwmWaitChipIdle_v7q(&part->server, 0);
}

void hwFillRoundPointTexture(GLContext*, HwContext* hw) {
    GLDeviceHw* device = hw && hw->part.device ? hw->part.device->hw : nullptr;
    if (!device || !device->pointTexture || device->pointTextureFilled) return;
    auto* texture = static_cast<RM_RESOURCE_V7Q*>(device->pointTexture);
    uint64_t address = 0;
    uint32_t pitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = texture;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &address;
    lock.pRowPitch = &pitch;
    if (rmLock_v7q(&device->part.server, &lock) != CORE_OK || !address) return;
    // A disc of the texture's full width: texels whose centre lies inside
    // it are set.
    constexpr float kCentre = kPointTextureSize / 2.0f;
    auto* rows = reinterpret_cast<uint8_t*>(uintptr_t(address));
    const uint32_t rowBytes = pitch ? pitch : kPointTextureSize;
    for (uint32_t y = 0; y < kPointTextureSize; ++y) {
        for (uint32_t x = 0; x < kPointTextureSize; ++x) {
            const float dx = float(x) + 0.5f - kCentre, dy = float(y) + 0.5f - kCentre;
            rows[y * rowBytes + x] = dx * dx + dy * dy <= kCentre * kCentre ? 0xFF : 0x00;
        }
    }
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = texture;
    unlock.AccessFlags = RM_LOCK_WRITE;
    rmUnlock_v7q(&device->part.server, &unlock);
    device->pointTextureFilled = 1;
}
