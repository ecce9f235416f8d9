// Hardware GL context: creation with its hook functions, make-current and
// destruction.
#include "gl/hw/hw_context.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/services/svc_context.h"
#include "core/services/utl_instance_cache.h"
#include "gl/dri/context_caps.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/draw_steps.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/context/drawable.h"
#include "gl/hw/hw_bitmap.h"
#include "gl/hw/hw_compute_dispatch.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/hw/hw_hooks.h"
#include "gl/hw/hw_init_stream.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_read_pixels.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_link.h"
#include "core/services/scm_records.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/hw_part.h"
#include "gl/draw/draw_steps.h"
#include "gl/dri/hw_context.h"

namespace {

// Taken by every hardware context while it lives.
CountedMutex g_hwContextMutex;

constexpr uint32_t kWord95 = 95;
// Signature mode of a server that issues one more signature at the end.
constexpr uint32_t kSignatureModeTriggered = 2;
// Instance caches: instance size, key size, buckets, capacity, flags.
constexpr uint32_t kAllocationCache[5] = {288, 20, 64, 8, 2};
constexpr uint32_t kStateCache[5] = {512, 56, 64, 8, 0};

constexpr uint32_t kShaderStateWord0 = 0x40001;
constexpr uint32_t kShaderStateWord1 = 12;
constexpr uint64_t kShaderDefaultWord = 0x38efbfbfffe71eull;

UTL_INSTANCE_CACHE* makeCache(const uint32_t (&a)[5]) { return utlCreateInstanceCache(a[0], a[1], a[2], a[3], a[4]); }

GLDevice* deviceOf(const HwContext* hw) { return hw->part.device; }

// The C library's fast copy routine, where it has one: the library is
// already loaded, so it is looked up where it is rather than loaded again
// with its own symbols first (which sanitizers do not allow).
void findCopyRoutine(GLContext* context) {
    void* libc = dlopen("libc.so.6", RTLD_NOW);
    if (!libc) {
        context->copyRoutine = nullptr;
        // A diagnostic, never on the client's output.
        fprintf(stderr, "Cant open libc.so.6\n");
        return;
    }
    context->copyRoutine = dlsym(libc, "mesa_memcpy");
    dlclose(libc);
}

// Workaround flag bytes of the shader state.
void applyWorkaroundFlags(const GLContext* context, HwContext* hw) {
    uint8_t* f = hw->shaderFlags;
    switch (context->workaroundCode) {
    case 17: f[0] |= 0x10; break;
    case 7:
        f[0] |= 0x60;
        f[1] |= 0x02;
        break;
    case 0:
    case 1:
    case 22: f[2] |= 0x02; break;
    case 4: f[1] |= 0x80; break;
    case 21: f[2] |= 0x04; break;
    default: break;
    }
    f[0] &= uint8_t(~0x04);
}

void freeAllocationCache(HwContext* hw) {
    UTL_INSTANCE_CACHE* cache = hw->allocationCache;
    if (!cache) return;
    for (uint32_t i = 0; i < cache->capacity; ++i) {
        auto* allocation = static_cast<MM_ALLOCATION_V7Q*>(utlGetInstance(cache, i));
        if (allocation && allocation->hAllocation && hw->part.serverUp) mmFree_v7q(&hw->part.server, allocation);
    }
    utlDestroyInstanceCache(cache);
    hw->allocationCache = nullptr;
}

// Everything creation built, in reverse; safe on a part-built context.
void release(GLContext* context, HwContext* hw) {
    hwctxRemoveLive(hw);
    hwfboDestroyForgottenViews(hw->forgotten);
    hw->forgotten = nullptr;
    hwDestroyContextTextures(hw);
    hwBitmapOverlayDestroy(context);
    hwfboFreeWindowTarget(hw);
    hwReadPixelsRelease(hw);
    for (HwStageBindings& stage : hw->stageBindings) hwFreeStageBindings(hw, &stage);
    stmFreeStageLinkState_v7q(&hw->stageSet);
    hwDestroyStageShaderStates(hw);
    free(hw->programBuilds);
    hw->programBuilds = nullptr;
    hwFreeConstantWindows(hw);
    freeAllocationCache(hw);
    if (hw->stateCache) utlDestroyInstanceCache(hw->stateCache);
    hw->stateCache = nullptr;
    hwComputeStateDestroy(context, hw);
    hwXfbDestroyCapture(hw);
    if (hw->part.serverUp) stmFreeScratchMemory_v7q(&hw->part.server, &hw->scratch);
    osFreeMem(hw->drawPath.indexOffsets);
    hw->drawPath.indexOffsets = nullptr;
    osFree(context, &hw->part);
    hwForgetPart(&hw->part);
    free(hw);
    context->hooks.HwContext = nullptr;
}

// The bound framebuffers get their hardware records, and those with
// anything bound are built again from the drawables and attachments they
// have now; status 0x10000 follows the draw buffer set.
void refreshFramebuffers(GLContext* context, HwContext* hw) {
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    HwFramebuffer* drawRecord = hwfboRecordOf(hw, draw);
    HwFramebuffer* readRecord = hwfboRecordOf(hw, read);
    if (drawRecord && (hwfboIsUser(draw) || hw->drawFramebuffer != drawRecord || !hwfboIsEmpty(drawRecord)))
        hwfboUpdateDrawState(context, draw);
    if (readRecord && (hwfboIsUser(read) || hw->readFramebuffer != readRecord || !hwfboIsEmpty(readRecord)))
        hwfboRefreshReadState(context, read);
    const auto* set = static_cast<const DrawableBufferSet*>(context->drawBuffers);
    if (set && set->state && set->state->valid)
        context->status &= ~kCtxStatusFramebufferUnusable;
    else
        context->status |= kCtxStatusFramebufferUnusable;
}

// The device's point mask is filled once, by whichever context is made
// current first; until a fill succeeds each make-current tries again rather
// than leave points sampling an empty mask.
void fillPointTexture(GLContext* context, HwContext* hw) {
    CountedMutex* lock = devPointTextureMutex();
    pthread_mutex_lock(&lock->mutex);
    hwFillRoundPointTexture(context, hw);
    pthread_mutex_unlock(&lock->mutex);
}

}  // namespace

void hwctxInitDefaults(HwPart* part) {
    if (!part || !part->chipCaps) return;
    const CIL2_HWM_INFO_V7Q* info = part->server.pHWMInfo;
    part->chipCaps->featureWord = info && info->chipId == 49 ? kChipFeatureChip49 : kChipFeatureDefault;
}

int hwctxInitCaches(GLContext* context, HwContext* hw) {
    hw->shaderStateWords[0] = kShaderStateWord0;
    hw->shaderStateWords[1] = kShaderStateWord1;
    hw->shaderDefaultWord = kShaderDefaultWord;
    applyWorkaroundFlags(context, hw);
    if (!hw->stateCache) hw->stateCache = makeCache(kStateCache);
    for (int i = 0; i < 6; ++i) hw->minusOne[i] = -1;
    // The default shaders come from the shader back end's stage defaults,
    // which the chip layer does not build yet: the context goes on without
    // them.
    for (int i = 0; i < 6; ++i) hw->defaultShaders[i] = HwDefaultShader{kHwDefaultShaderIds[i], nullptr};
    hwInitStageShaderStates(hw);
    hwInitStageDescriptorWindows(hw);
    for (int32_t& serial : hw->shaderStages.lastBoundSerial) serial = -1;
    hw->shaderStages.computeSerial = -1;
    return 0;
}

int hwctxCreateAndFillHooks(GLContext* context) {
    if (!context || !context->services.device) return 0;
    auto* hw = static_cast<HwContext*>(calloc(1, sizeof(HwContext)));
    if (!hw) return 0;
    hw->word95 = kWord95;
    hw->initialised = 0;
    context->hooks.HwContext = hw;
    hw->services = context->services;
    hw->servicesWord = hw->services.hardwareWord;
    hw->part.device = hw->services.device;
    hw->allocationCache = makeCache(kAllocationCache);
    if (!hw->allocationCache || !stmInitStageLinkDefaults_v7q(hw, &hw->stageSet) || !osAlloc(context, &hw->part)) {
        release(context, hw);
        return 0;
    }
    GLDevice* device = deviceOf(hw);
    if (device->hw->adapter.keepDefaultHooks == 0) {
        hwFillHooks(&context->hooks, hw);
        hwFillDrawHooks(context);
        findCopyRoutine(context);
        // The default textures were made before the hooks were written.
        hwCreateDefaultTextureRecords(context);
    } else {
        // Every default stays but the one that gives the hardware context
        // back: without it the context's server and save memory would
        // outlive the context.
        context->hooks.DestroyContext = hwctxDestroy;
    }
    hw->computeState = hwComputeStateCreate();
    stmInitShaderServerState_v7q(&hw->part.server);
    // A shader that indexes its constants at run time reads them through a
    // two-dimensional view: one 64 KiB row per constant range, the range
    // picked by the row. Only the stages' internal constant buffers are
    // laid out that way.
    hw->textureUnits.constantStaging = 1;
    hwctxInitDefaults(&hw->part);
    hwctxAppSettings(context, hw);
    hwctxInitCaches(context, hw);
    hw->cleared[0] = hw->cleared[1] = hw->cleared[2] = 0;
    hw->stageLink.clientKind = SCM_CLIENT_GL;
    // The table is process-wide: the switch and this context's string are
    // made together.
    hwctxSwitchAndBuildExtensions(context);
    for (uint32_t i = 0; i < kHwBindStages; ++i) hw->stageBindings[i].stage = i;
    countedMutexInit(&g_hwContextMutex);
    ++device->hw->contextCount;
    hw->forgotten = hwfboCreateForgottenViews();
    hwctxAddLive(hw);
    return 1;
}

int hwctxCreate(GLDevice* device, GLContext* context, HwContextBinding** out) {
    if (!device || !out) return 0;
    auto* binding = static_cast<HwContextBinding*>(calloc(1, sizeof(HwContextBinding)));
    if (!binding) return 0;
    if (!hwCreateGpuContext(device, &binding->gpuContext, 1)) {
        free(binding);
        return 0;
    }
    if (!hwCreateUploadBuffers(context, hwctxOf(context), &binding->uploadBuffers)) {
        hwDestroyGpuContext(&binding->gpuContext);
        free(binding);
        return 0;
    }
    *out = binding;
    return 1;
}

int hwctxMakeCurrent(GLContext* context, void** slot) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !slot) return 0;
    hwfboEnterThread(hw);
    auto* binding = static_cast<HwContextBinding*>(*slot);
    if (!binding) {
        if (!hwctxCreate(deviceOf(hw), context, &binding)) return 0;
        *slot = binding;
    }
    if (context->workaroundCode == 7 && !binding->uploadBuffers &&
        !hwCreateUploadBuffers(context, hw, &binding->uploadBuffers))
        return 0;
    HwAllocationRecord* record = hw->part.currentAllocation;
    if (!hw->initialised && record && !record->allocation.hAllocation && osAllocGpuMemory(context, &hw->part) &&
        record->id >= 0) {
        const __SvcHwCtxBufferInfoRec info{uint32_t(record->id), record->kind};
        if (svcAddHWCtxBuffer(binding->gpuContext, &info)) record->registeredOn = binding->gpuContext;
    }
    if (!hwBindGpuContext(hw, binding->gpuContext)) return 0;
    hwResetCommandManager(hw, binding->gpuContext);
    hw->part.uploadBuffers = binding->uploadBuffers;
    refreshFramebuffers(context, hw);
    if (!hw->initialised) {
        rmInit3DBlt_v7q(&hw->part.server);
        stmInitCsContextState_v7q(&hw->part.server, nullptr);
        // A context whose initial state did not reach the chip is not
        // current: the next make-current tries again.
        if (!hwInitHardwareState(hw)) {
            hwReleaseGpuContext(hw, binding->gpuContext);
            return 0;
        }
        // A context without its stipple texture still renders; polygon
        // stippling then samples nothing.
        hwCreateContextTextures(context, hw);
        fillPointTexture(context, hw);
        // Nothing of the API state has reached the chip yet, and the
        // initialisation stream overwrote what the emitters think they wrote
        // last: the first draw emits every group.
        hwMarkAllStateDirty(context, hw);
        hw->initialised = 1;
    } else {
        fillPointTexture(context, hw);
    }
    hwfboAfterMakeCurrent(context);
    return 1;
}

int hwctxDestroy(GLContext* context) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return 1;
    GLDevice* device = deviceOf(hw);
    if (hw->part.serverUp) {
        CIL2Server_v7q* server = &hw->part.server;
        if (server->counters.signatureMode == kSignatureModeTriggered) hwmIssueSignature_v7q(server, nullptr);
        if (server->counters.signatureMode) hwmDumpSignature_v7q(server);
        stmDestroyShaderServerState_v7q(server);
    }
    countedMutexRelease(&g_hwContextMutex);
    release(context, hw);
    if (device && device->hw && device->hw->contextCount) --device->hw->contextCount;
    return 1;
}
