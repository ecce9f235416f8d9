// Compute dispatch on the chip (see hw_compute_dispatch.h).
#include "gl/hw/hw_compute_dispatch.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "core/chip/stm_small_state.h"
#include "core/gl/dbg_state.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/debug_output.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_shader_descriptor.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_tbr.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/context/room_hooks.h"

namespace {

constexpr uint32_t kGlInvalidValue = 0x0501;
constexpr uint32_t kDispatchRegisterBlock = 3;

// Synchronisation codes of what a dispatch reads and writes.
constexpr uint32_t kSyncComputeBuffer = 0x1100002;
constexpr uint32_t kSyncComputeImageRead = 0x10420001;
constexpr uint32_t kSyncComputeImageWrite = 0x11430002;
constexpr uint32_t kSyncIndirectArguments = 0x10000;
constexpr uint32_t kSyncIndirectNow = 0x1B000F;
constexpr uint32_t kSyncComputeMemory = 0x20000;
// Allocation kind of the indirect arguments.
constexpr uint32_t kIndirectSlotKind = 60;
// The compute program words: the code address sits in words 6 and 7.
constexpr uint32_t kProgramWords = 10;
constexpr uint32_t kProgramAddressWord = 6;
constexpr uint32_t kCodeAddressShift = 4;
// Room a dispatch's state may need besides the stage emitters, which ask
// for their own.
constexpr uint32_t kRegisterWords = 2 + 4 + 4;
constexpr uint32_t kProgramWordsRoom = 8 + kProgramWords;
constexpr uint32_t kDispatchRoom = 64 + 1 + kHwDispatchDirectWords;
// The cache flushes of the pending usage switches.
constexpr uint32_t kCacheFlushRoom = 256;
// A time-stamp pair, and a signature capture with the pipe flush before it.
constexpr uint32_t kTimeStampRoom = 98;
constexpr uint32_t kSignatureRoom = 1024;
// Time-stamp kinds: the frame marker and a dispatch.
constexpr uint32_t kFrameMarkerStamp = 49;
constexpr uint32_t kDispatchStamp = 46;
// The compute code's address register, programmed again with full
// addresses.
constexpr uint32_t kFullAddressBlock = 3;
constexpr uint32_t kFullAddressRegister = 86;
constexpr uint32_t kFullAddressKind = 40;
// The code is entered under the kind its address register is programmed
// from again, so that a fresh command buffer finds it in the tracking
// table and lists it.
constexpr uint32_t kCodeSlotKind = kFullAddressKind;
// The descriptors of both scratch allocations written again.
constexpr uint32_t kScratchAddressWords = 2 * (1 + kScratchDescriptorWords);
// The command stream whose dispatches never carry the option bit.
constexpr uint32_t kHighPriorityStream = 0x3101;

HwShader* computeShader(HwContext* hw) { return hw->stageStates[kHwStageCompute].shader; }

// The private memory each invocation of the shader's current instance
// uses, as the back end reported it.
uint32_t scratchBytesOf(const HwShader* sh) {
    const STM_SHADER_INSTANCE_V7Q* s = sh->instance;
    const auto* info = static_cast<const ScmShaderInfo*>(s && s->pShaderInfo ? s->pShaderInfo : sh->shaderInfo);
    return info ? info->scratchBytes : 0;
}

HwStageDirty& stageDirty(HwContext* hw) { return hw->dirty.stageDirty[kHwDirtyCompute]; }

// Whether the shader's current instance reaches the server's compute memory.
bool usesComputeMemory(const HwShader* sh) {
    return sh && sh->instance && (sh->instance->infoFlags & STM_SHADER_INFO_COMPUTE_MEMORY);
}

RM_RESOURCE_V7Q* resourceOf(const HwResourceBlock* block) { return block ? block->resource : nullptr; }
RM_RESOURCE_V7Q* indirectResource(const GLContext* context) {
    const BufferObject* b = context->computeDispatch.indirectBuffer;
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    return hb ? resourceOf(hb->resource) : nullptr;
}

// The wait before the dispatch and the fence after it of one resource; the
// fences' requests gather in *fences.
void track(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t code, uint32_t* fences) {
    *fences |= hwTrackResourceSync(server, resource, code);
}

void putRegisters(HwContext* hw, uint32_t reg, const uint32_t* values, uint32_t count) {
    *hw->cmdCur++ = cmdRegWrite(hwRegisterAt(kDispatchRegisterBlock, reg), count);
    for (uint32_t i = 0; i < count; ++i) *hw->cmdCur++ = values[i];
}

// The switch into the compute context, with the marker of a fresh compute
// set-up when the context was not already compute.
void emitContextSwitch(GLContext* context, HwContext* hw) {
    if (!hwCmdRoom(hw, STM_CS_SWITCH_DWORDS + 1)) return;
    const bool entering = hw->part.server.cs.current != STM_CONTEXT_COMPUTE;
    hwSwitchComputeContext(context, hw, &hw->cmdCur, STM_CONTEXT_COMPUTE);
    if (entering) *hw->cmdCur++ = kHwComputeContextMarker;
}

void emitDispatchRegisters(HwContext* hw, const HwComputeState* cs) {
    if (!hwCmdRoom(hw, kRegisterWords)) return;
    if (cs->changed & kHwComputeModeChanged) putRegisters(hw, cs->registerBase, &cs->mode, 1);
    if (cs->changed & kHwComputeLocalSizeChanged) putRegisters(hw, cs->registerBase + 4, cs->localSize, 3);
    if (cs->changed & kHwComputeGroupCountChanged) putRegisters(hw, cs->registerBase + 1, cs->groupCount, 3);
}

void emitStageResources(GLContext* context, HwContext* hw, HwShader* sh) {
    hwReloadConstantsOfMappedBuffers(hw);
    // What the dispatch writes may be read as constants later.
    hwBufferContentsMayChange();
    HwDirtyState* dirty = &hw->dirty;
    const HwStageDirty& e = stageDirty(hw);
    const bool full = (e.flags & kHwStageProgramChanged) != 0;
    if (full || e.constantMask) hwEmitStageConstants(context, hw, dirty, full ? 1 : 0, kHwStageCodeCompute);
    // Constants the code reads through memory (run-time indices, rows past
    // the constant file) are copied into the stage's buffer each dispatch,
    // as the draw stages do theirs: the copy skips what the buffer holds.
    if (sh->desc && sh->desc->hasSamplerConstants) hwUploadStageConstantBuffers(context, hw, kHwStageCodeCompute);
    const bool resources = full || hwStageHasResources(dirty);
    if (resources) hwWriteTextureSizeConstants(context, hw, dirty, full ? 1 : 0, kHwStageCodeCompute);
    if (sh->flags & kHwShaderDriverImageConstants) hwEmitStageBufferSlots(context, hw, dirty, kHwStageCodeCompute);
    if (e.flags & kHwStageUavEnables) hwEmitStageHandleTable(context, hw, 0, kHwDirtyCompute);
    if (usesComputeMemory(sh)) hwEmitStageResourceSync(context, hw, kHwStageCodeCompute);
    if (resources) hwEmitStageResources(context, hw, dirty, full ? 1 : 0, kHwStageCodeCompute, 0);
    const HwStageResourceDirty& r = dirty->stageResourceDirty[kHwDirtyCompute];
    const bool buffers = full || r.bufferMask || (sh->desc && sh->desc->usesBuffers);
    const bool images = full || (r.imageMask & kHwBindingImagesChanged);
    hwEmitStageBindingRecord(context, hw, sh, kHwStageCodeCompute, buffers, images, 0);
}

// The compute stage takes stage slot 0 of the scratch requests, which the
// vertex stage of the draws shares: a draw in between may have set another
// need there.
void emitScratch(HwContext* hw, HwComputeState* cs) {
    ScratchState& s = hw->scratch;
    if (!cs->scratchChanged && s.requests[0] == stmScratchRequest(cs->scratchSize)) return;
    if (!hwCmdRoom(hw, kScratchStateMaxWords)) return;
    stmSetScratchRequest(&s, 0, cs->scratchSize);
    stmEmitScratchMemoryState_v7q(&hw->part.server, &s, &hw->cmdCur, nullptr);
    cs->scratchChanged = 0;
}

void emitCode(HwContext* hw, HwShader* sh) {
    STM_SHADER_INSTANCE_V7Q* s = sh->instance;
    HwStageDirty& e = stageDirty(hw);
    CIL2Server_v7q* server = &hw->part.server;
    if (s && (sh->codeDirty || (e.flags & kHwStageCode))) {
        stmUploadShaderCode_v7q(server, s, &hw->cmdCur);
        stmUpdateFfcUavEnable(server, s);
        hwBuildShaderDescriptor(sh);
        sh->codeDirty = 0;
    }
    if (!s || !(e.flags & kHwStageRegisters) || s->programWordCount < kProgramWords) return;
    if (!hwCmdRoom(hw, kProgramWordsRoom)) return;
    stmWriteStageUnitCmd_v7q(server, kHwStageCodeCompute, &hw->cmdCur);
    uint32_t* words = hw->cmdCur;
    for (uint32_t i = 0; i < kProgramWords; ++i) *hw->cmdCur++ = s->programWords[i];
    const MM_ALLOCATION_V7Q* code = s->pCodeResource ? s->pCodeResource->pAllocation : nullptr;
    if (!code || !code->hAllocation) return;
    const uint64_t address = code->desc.gpuAddress;
    words[kProgramAddressWord] = uint32_t(address);
    words[kProgramAddressWord + 1] = uint32_t(address >> 32) & 0xFF;
    if (hw->part.service) {
        CMARG_ADDALLOCATION arg{code->hAllocation, 0, SlotBase[kCodeSlotKind],
                                kCodeSlotKind,     0, words + kProgramAddressWord};
        cmAddAllocation(hw->part.service, &arg);
    }
}

void waitResources(GLContext* context, HwContext* hw, uint32_t* fences) {
    CIL2Server_v7q* server = &hw->part.server;
    // The caches of resources whose usage changed since their last flush,
    // as before a draw.
    if (hwCmdRoom(hw, kCacheFlushRoom)) {
        rmHandlePendingCaches(server, &hw->cmdCur, RM_USAGE_SWITCH_SWITCHED);
        rmHandlePendingCaches(server, &hw->cmdCur, RM_USAGE_SWITCH_KEPT);
    }
    const HwStageResourceDirty& pending = hw->dirty.stageResourceDirty[kHwDirtyCompute];
    HwShader* sh = computeShader(hw);
    if (sh && (pending.bufferMask || pending.imageMask || (stageDirty(hw).flags & kHwStageProgramChanged))) {
        ProgramObject* program = nullptr;
        getActiveStageProgram(context, &program, kStageCompute);
        hwSyncStageResources(hw, server, &hw->dirty, nullptr, fences, program, kHwStageCompute, sh->shaderInfo);
    }
    if (usesComputeMemory(sh)) track(server, server->cs.memory, kSyncComputeMemory, fences);
    const HwStageBindings& b = hw->stageBindings[kHwBindCompute];
    for (uint32_t i = 0; i < b.uniformCount && i < kHwBindingUniforms; ++i)
        track(server, resourceOf(b.uniforms[i].resource), kSyncComputeBuffer, fences);
    for (uint32_t i = 0; i < b.storageCount && i < kHwBindingStorages; ++i)
        track(server, resourceOf(b.storages[i].resource), kSyncComputeBuffer, fences);
    for (uint32_t i = 0; i < b.imageCount && i < kHwBindingImages; ++i) {
        const HwImageBinding& image = b.images[i];
        RM_RESOURCE_V7Q* resource = image.view ? image.view->pResource : nullptr;
        track(server, resource, (image.flags & kHwImageReadable) ? kSyncComputeImageRead : kSyncComputeImageWrite,
              fences);
    }
    if (context->computeDispatch.isIndirect) track(server, indirectResource(context), kSyncIndirectArguments, fences);
    if (hwCmdRoom(hw, 64)) hwmSendInternalWaitReq_v7q(server, &hw->cmdCur);
}

uint32_t dispatchHeader(const HwContext* hw, bool indirect) {
    const DBG_STATE_V7Q* dbg = dbgStateOf(&hw->part.server);
    uint32_t h =
        kHwDispatchHeader | (indirect ? kHwDispatchIndirectBit | kHwDispatchIndirectWords : kHwDispatchDirectWords);
    if (dbg && (dbg->gpDataWordType & 1)) h |= kHwDispatchTypeBit;
    if (hw->part.server.predicationEnabled) h |= kHwDispatchPredicatedBit;
    if (hw->computeState->dispatchOption && hw->services.contextPriority != kHighPriorityStream)
        h |= kHwDispatchOptionBit;
    return h;
}

void emitDispatch(GLContext* context, HwContext* hw, HwComputeState* cs, HwShader* sh) {
    const STM_SHADER_INSTANCE_V7Q* s = sh->instance;
    if (s && (cs->changed & kHwComputeLocalSizeChanged) && hwCmdRoom(hw, STM_CS_LOCAL_SIZE_DWORDS))
        stmCsSetLocalSize_v7q(&hw->part.server, s, &hw->cmdCur);
    const MM_ALLOCATION_V7Q* code = s && s->pCodeResource ? s->pCodeResource->pAllocation : nullptr;
    const uint32_t codeWord = code ? uint32_t(code->desc.gpuAddress >> kCodeAddressShift) : 0;
    const ComputeDispatchRecord& record = context->computeDispatch;
    if (!record.isIndirect) {
        if (!hwCmdRoom(hw, 1 + kHwDispatchDirectWords)) return;
        uint32_t*& p = hw->cmdCur;
        *p++ = dispatchHeader(hw, false);
        for (uint32_t v : cs->groupCount) *p++ = v;
        for (uint32_t v : cs->localSize) *p++ = v;
        for (int i = 0; i < 4; ++i) *p++ = 0;
        *p++ = codeWord;
        *p++ = 0;
        *p++ = 0;
        return;
    }
    RM_RESOURCE_V7Q* resource = indirectResource(context);
    const MM_ALLOCATION_V7Q* a = resource ? resource->pAllocation : nullptr;
    if (!a || !a->hAllocation || !hwCmdRoom(hw, 32 + 4 + 1 + kHwDispatchIndirectWords)) return;
    hwTrackWait(hw, resource, kSyncIndirectNow, &hw->cmdCur);
    const uint64_t offset = uint64_t(record.indirectOffset);
    const uint64_t address = a->desc.gpuAddress + offset;
    uint32_t*& p = hw->cmdCur;
    // The group counts come from the buffer; the dispatch carries its
    // address too.
    *p++ = cmdRegWriteLoad(hwRegisterAt(kDispatchRegisterBlock, cs->registerBase + 1));
    uint32_t* load = p;
    *p++ = cmdRegLoadLow(address);
    *p++ = cmdRegLoadHigh(address, 3);
    // The count registers, which the program reads as its work-group count,
    // now hold what the buffer held: the next direct dispatch writes its
    // counts again, whatever they are.
    memset(cs->groupCount, 0, sizeof cs->groupCount);
    *p++ = dispatchHeader(hw, true);
    uint32_t* body = p;
    *p++ = uint32_t(address);
    *p++ = 0;
    for (uint32_t v : cs->localSize) *p++ = v;
    for (int i = 0; i < 4; ++i) *p++ = 0;
    *p++ = codeWord;
    *p++ = 0;
    *p++ = 0;
    if (hw->part.service) {
        CMARG_ADDALLOCATION first{a->hAllocation, 0, SlotBase[kIndirectSlotKind], kIndirectSlotKind, offset, load};
        cmAddAllocation(hw->part.service, &first);
        CMARG_ADDALLOCATION second{a->hAllocation, 0, SlotBase[kIndirectSlotKind], kIndirectSlotKind, offset, body};
        cmAddAllocation(hw->part.service, &second);
    }
}

// A fresh command buffer, or one too short for what is written, needs
// every address in full: the code address register, then the stage's
// descriptors and both binding records.
void reemitFullAddresses(GLContext* context, HwContext* hw, HwShader* sh) {
    __ServiceRec* service = hw->part.service;
    if (!service || !cmNeedUpdateFullAddressCs(service, 0, hwCmdWritten(hw))) return;
    const CIL2_AllocationState* states = cmGetAllocationState(service);
    if (!states || !hwCmdRoom(hw, 4)) return;
    hw->cmdCur = stmProgramAllocation_v7q(&hw->part.server, states, hw->cmdCur, kFullAddressBlock, kFullAddressRegister,
                                          kFullAddressKind, 0, 1, 0);
    if (hwCmdRoom(hw, kScratchAddressWords))
        stmEmitScratchAddresses_v7q(&hw->part.server, &hw->scratch, &hw->cmdCur, nullptr, nullptr);
    HwDirtyState all{};
    all.resourceMasks[0] = ~uint64_t(0);
    all.resourceMasks[1] = 0xFFFF;
    hwEmitStageResources(context, hw, &all, 0, kHwStageCodeCompute, 1);
    hwEmitStageBindingRecord(context, hw, sh, kHwStageCodeCompute, true, false, 1);
    hwEmitStageBindingRecord(context, hw, sh, kHwStageCodeCompute, false, true, 1);
}

void beginStamps(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    if ((o.BridgeTimeStampFlag & 1) && !server->frameMarkerWritten && hwCmdRoom(hw, kTimeStampRoom)) {
        hwmBeginTimeStamp_v7q(server, kFrameMarkerStamp, &hw->cmdCur);
        hwmEndTimeStamp_v7q(server, &hw->cmdCur);
    }
    if (o.BridgeTimeStamp && hwCmdRoom(hw, kTimeStampRoom)) hwmBeginTimeStamp_v7q(server, kDispatchStamp, &hw->cmdCur);
}

void endStamps(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    if (!server->options.BridgeTimeStamp) return;
    // The dispatch's line names no draw and no graphics shaders.
    HWM_COUNTER_STATE_V7Q& c = server->counters;
    c.drawInfo = c.vsId = c.psId = 0;
    if (hwCmdRoom(hw, kTimeStampRoom)) hwmEndTimeStamp_v7q(server, &hw->cmdCur);
}

void signature(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    if (server->counters.signatureMode == 1 && hwCmdRoom(hw, kSignatureRoom))
        hwmIssueSignature_v7q(server, &hw->cmdCur);
    else if (server->counters.signatureMode == 2)
        server->counters.signatureTrigger = 1;
}

void emitState(GLContext* context, HwContext* hw, HwComputeState* cs, HwShader* sh) {
    emitContextSwitch(context, hw);
    emitDispatchRegisters(hw, cs);
    emitStageResources(context, hw, sh);
    emitScratch(hw, cs);
    emitCode(hw, sh);
    beginStamps(hw);
    reemitFullAddresses(context, hw, sh);
    uint32_t fences = 0;
    waitResources(context, hw, &fences);
    emitDispatch(context, hw, cs, sh);
    signature(hw);
    cs->workEmitted = 1;
    if (hwQueryActive(hw)) cs->queryWorkEmitted = 1;
    if (!hwCmdRoom(hw, 64)) return;
    if (fences) hwmSendInternalFenceReq_v7q(&hw->part.server, &fences, &hw->cmdCur);
    hwmSendPostDispatchFence_v7q(&hw->part.server, &hw->cmdCur);
    endStamps(hw);
}

// The storage buffers the compute program writes may hold new contents
// after every dispatch: vertex streams reading them are emitted again.
void trackBufferAccess(GLContext* context, HwContext* hw) {
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, kStageCompute);
    hwMarkStageWrittenBuffers(context, &hw->stageBindings[kHwBindCompute], program);
}

// The compute program the dispatch runs (its instance already chosen):
// everything of it goes again when the GL program or the shader moved.
HwShader* bindProgram(HwContext* hw, HwComputeState* cs, bool programChanged) {
    HwShader* sh = computeShader(hw);
    if (!sh) return nullptr;
    const uint32_t id = sh->shaderId + 1;
    if (programChanged || cs->boundShader != id) {
        cs->boundShader = id;
        stageDirty(hw).flags |= kHwStageProgramChanged | kHwStageRegisters;
    }
    const uint32_t scratch = scratchBytesOf(sh);
    if (scratch != cs->scratchSize) {
        cs->scratchSize = scratch;
        cs->scratchChanged = 1;
    }
    return sh;
}

}  // namespace

HwComputeState* hwComputeStateCreate() {
    auto* cs = static_cast<HwComputeState*>(calloc(1, sizeof(HwComputeState)));
    if (!cs) return nullptr;
    cs->registerBase = kHwComputeRegisterBase;
    cs->constantLimit = kHwComputeConstantLimit;
    cs->stageIndex = kHwComputeStageIndex;
    return cs;
}

void hwComputeStateRelease(GLContext*, HwContext* hw) {
    if (!hw) return;
    hwFreeStageBindings(hw, &hw->stageBindings[kHwBindCompute]);
}

void hwComputeStateDestroy(GLContext* context, HwContext* hw) {
    if (!hw || !hw->computeState) return;
    hwComputeStateRelease(context, hw);
    free(hw->computeState);
    hw->computeState = nullptr;
}

uint32_t hwComputeUpdateDispatch(GLContext* context, HwContext* hw, uint32_t x, uint32_t y, uint32_t z) {
    HwComputeState* cs = hw->computeState;
    const HwShader* sh = computeShader(hw);
    const uint32_t id = sh ? sh->shaderId + 1 : 0;
    if (context->hwDirty.programBits || cs->boundShader != id) {
        cs->mode = 0;
        memset(cs->localSize, 0, sizeof cs->localSize);
        memset(cs->groupCount, 0, sizeof cs->groupCount);
    }
    const STM_SHADER_INSTANCE_V7Q* s = sh ? sh->instance : nullptr;
    const uint32_t local[3] = {s ? s->desc.typeWords[0] : 0, s ? s->desc.typeWords[1] : 0,
                               s ? s->desc.typeWords[2] : 0};
    if (!local[0] || !local[1] || !local[2]) return kGlInvalidValue;
    if (cs->mode != kHwComputeMode) {
        cs->mode = kHwComputeMode;
        cs->changed |= kHwComputeModeChanged;
    }
    if (memcmp(cs->localSize, local, sizeof local) != 0) {
        memcpy(cs->localSize, local, sizeof local);
        cs->changed |= kHwComputeLocalSizeChanged;
    }
    const uint32_t groups[3] = {x, y, z};
    if (memcmp(cs->groupCount, groups, sizeof groups) != 0) {
        memcpy(cs->groupCount, groups, sizeof groups);
        cs->changed |= kHwComputeGroupCountChanged;
    }
    return 0;
}

uint32_t hwDispatchCompute(GLContext* context, uint32_t x, uint32_t y, uint32_t z) {
    HwContext* hw = hwctxOf(context);
    // A context whose compute record could not be made cannot dispatch.
    if (!hw || !hw->computeState || !hw->part.serverUp) return 0;
    HwComputeState* cs = hw->computeState;
    cs->changed = 0;
    const bool programChanged = context->hwDirty.programBits != 0;

    uint8_t validation = 0, bind = 0;
    hwProgramBindFlags(context, &validation, &bind);
    hwBindProgramStages(context, validation, bind, 1);
    // The texture units the dispatch samples: storage, views and samplers
    // of the units whose state changed, for the compute stage.
    hwBindTextureUnits(context, 1);
    gRoomHooks.hwSetupComputeStage(context, hw);
    // No compute code (the back end refused the shader, or its build ran
    // out of memory): the dispatch is refused, not dropped in silence.
    const HwShader* code = computeShader(hw);
    if (!code || !code->instance) {
        constexpr uint32_t kApiSource = 0x8246, kErrorType = 0x824C, kHighSeverity = 0x9146;
        static const char kText[] = "glDispatchCompute: the compute program has no code for this GPU";
        debugInsertMessage(context, kApiSource, kErrorType, kHighSeverity, 3, int32_t(sizeof kText - 1), kText);
        return kGLInvalidOperation;
    }
    if (const uint32_t error = hwComputeUpdateDispatch(context, hw, x, y, z)) return error;
    HwShader* sh = bindProgram(hw, cs, programChanged);
    if (!sh || !sh->instance) return kGLInvalidOperation;

    trackBufferAccess(context, hw);

    CIL2Server_v7q* server = &hw->part.server;
    const bool counterDump = server->options.CModelCounterDump && hw->part.service;
    if (counterDump) {
        cmFlush(hw->part.service, 0);
        hwmBeginDumpCModelCounter(server);
    }
    hwTbrEnd(&hw->part);
    if (!hwCmdGetTempSpace(hw)) return kGLOutOfMemory;
    emitState(context, hw, cs, sh);
    if (hwCmdCopyTempSpace(hw, 0)) hwCmdCommit(hw);
    if (counterDump) {
        cmFlush(hw->part.service, 0);
        hwmEndDumpCModelCounter(server, 0);
    }

    gRoomHooks.hwResetComputeDirty(context, hw);
    gRoomHooks.hwResetComputeBindingsDirty(context, hw);
    if (hw->part.service) cmAddSplitPoint(hw->part.service, 0);
    hwmNotify_v7q(server, 1);
    if (server->options.DumpChipImagePerDraw) gRoomHooks.hwSaveContextBufferToFile(hw);
    return 0;
}

void hwSwitchComputeContext(GLContext*, HwContext* hw, uint32_t** pos, uint32_t mode) {
    if (!hw || !hw->part.serverUp) return;
    __ServiceRec* service = hw->part.service;
    if (mode == STM_CONTEXT_COMPUTE) {
        if (service) cmSetOpenCLOnlyFlags(service);
    } else if (mode == STM_CONTEXT_3D) {
        if (service) cmClearOpenCLOnlyFlags(service);
    } else {
        return;
    }
    stmCsSwitchToContext_v7q(&hw->part.server, pos, mode);
}

void hwFillComputeHooks(DriverHookTable* t) {
    t->DispatchCompute = [](GLContext* context, uint32_t x, uint32_t y, uint32_t z) {
        // What the dispatch could not do is the GL error of the call.
        if (const uint32_t error = hwDispatchCompute(context, x, y, z)) glRecordErrorIn(context, error);
    };
}
