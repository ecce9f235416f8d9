// Per-draw state emission: the fixed order of the state groups before a
// draw packet, the pipeline configuration, the vertex count of a draw
// counted from transform feedback, the Z-cull key and the driver textures.
#include "gl/hw/hw_draw_state.h"

#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/zcull.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/stm_stage_partition.h"
#include "gl/hw/hw_stream_out.h"
#include "gl/hw/hw_draw_prologue.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_vertex_input.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"

namespace {

// GL enums the emission compares with.
constexpr uint32_t kGlAlways = 0x0207;

// The pixel shader information's second flag byte: bit 6, the depth and
// stencil tests run before the shader.
constexpr uint8_t kForceEarlyTests = 0x40;

// Board that copies textures sampled while bound as colour targets.
constexpr uint32_t kBoardCopiesSampledTargets = 5;

// Pipeline configuration (Reg_Eu_Fe_Glb bits 0-8): the stage layout in
// bits 0-3, the last geometry stage in bits 4-6, then two single bits.
constexpr uint32_t kLayoutVertex = 2, kLayoutTess = 6, kLayoutGeometry = 10, kLayoutTessGeometry = 14;
constexpr uint32_t kLastStageVertex = 0, kLastStageTessEval = 2, kLastStageGeometry = 3;
constexpr uint32_t kPipelineConfigMask = 0x1FF;
constexpr uint32_t kMultiviewMask = 0x7FF;
// Thread limits of the geometry stages: vertex 0x40, hull 0x10, domain
// 0x20, geometry 0x10.
constexpr uint32_t kMaxThreads =
    hwreg::Max_Threads_Cfg_Vcs_Max_Threads.bits(0x40) | hwreg::Max_Threads_Cfg_Hs_Max_Threads.bits(0x10) |
    hwreg::Max_Threads_Cfg_Ds_Max_Threads.bits(0x20) | hwreg::Max_Threads_Cfg_Gs_Max_Threads.bits(0x10);
static_assert(kMaxThreads == 0x10201040);
static_assert(cmdRegWrite(hwreg::Max_Threads_Cfg) == 0x41802401);
static_assert(cmdRegWriteMasked(hwreg::Eu_Fe_Glb) == 0x41800A02);
static_assert(cmdRegWriteMasked(hwreg::Mv_Cfg) == 0x41800E02);
static_assert(cmdRegWriteMasked(hwreg::Csp_Misc_Control) == 0x4000E602);
static_assert(cmdRegWrite(hwreg::Ia_Vb0_Offset) == 0x4000D001 && cmdRegWrite(hwreg::Ia_Vb0_Stride) == 0x4000D401 &&
              cmdRegWrite(hwreg::Ia_Bufferfilledsize) == 0x4000D801);

// The draw-flags bit of Reg_Csp_Misc_Control.
constexpr uint32_t kCspDrawFlagBit = 0x40;

// Internal fence and wait pairs: a unit in the low byte. The pair may be
// preceded by a tile-based-rendering kick-off.
constexpr uint32_t kFencePairDwords = 4 + RM_TBR_KICKOFF_DWORDS;
constexpr uint32_t kPairUnit6 = 0x31B20006;
constexpr uint32_t kPairUnit2 = 0x31B10002;
constexpr uint32_t kPairUnit8 = 0x31B30008;
constexpr uint32_t kPairUnit12 = 0x31B4000C;
constexpr uint32_t kPairUnit11 = 0x0117000B;
// The wait a draw counted from transform feedback puts on its counters.
constexpr uint32_t kFeedbackCounterWait = 0x1110007;
// Low two bits of the device's pipe-fence flag bytes once the unit-6 pair
// was written.
constexpr uint8_t kPipeFenceDone = 0x3;

// Patch-slot kinds of the allocations written here.
constexpr uint32_t kSlotFeedbackCounter = 61;
constexpr uint32_t kSlotDriverTexture = 28;
constexpr uint32_t kDriverTextureSubIndex = 15;

// Driver textures sit in descriptor slots past the application's: the
// slot numbers the context keeps count from the sixteenth.
constexpr uint32_t kFirstDriverSlot = 15;
constexpr uint32_t kRoundPointBlockWord = 0x95000000;
constexpr uint32_t kFragmentTextureBlockWord = 0x9A004000;
constexpr uint32_t kDescriptorDwords = 6, kSamplerDwords = 4;
static_assert(cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_VS.at(kFirstDriverSlot), kDescriptorDwords) ==
              (0x45000006 | (346 << 10)));
static_assert(cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(kFirstDriverSlot), kDescriptorDwords) ==
              (0x4A000006 | (346 << 10)));

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

GLDeviceHw* deviceOf(HwContext* hw) { return hw->part.device ? hw->part.device->hw : nullptr; }

void put(HwContext* hw, uint32_t word) { *hw->cmdCur++ = word; }

void putMasked(HwContext* hw, const HwRegister& reg, uint32_t value, uint32_t mask) {
    put(hw, cmdRegWriteMasked(reg));
    put(hw, value);
    put(hw, mask);
}

// Registers the address dword at `at` under slot kind + sub-index.
void addAllocation(HwContext* hw, const MM_ALLOCATION_V7Q* allocation, uint32_t kind, uint32_t subIndex,
                   uint64_t offset, uint32_t* at, bool write) {
    if (!allocation || !allocation->hAllocation || !hw->part.service) return;
    CMARG_ADDALLOCATION arg{allocation->hAllocation,
                            uint8_t(write ? CM_ALLOCATION_WRITE : 0),
                            (kind < MM_SLOT_KINDS ? SlotBase[kind] : 0) + subIndex,
                            kind,
                            offset,
                            at};
    cmAddAllocation(hw->part.service, &arg);
}

bool fencePair(HwContext* hw, uint32_t code) {
    if (!hwCmdRoom(hw, kFencePairDwords)) return false;
    hwmSendInternalFenceWaitPair_v7q(serverOf(hw), code, &hw->cmdCur);
    return true;
}

const HwShaderDescriptor* descOf(const HwShader* shader) { return shader ? shader->desc : nullptr; }

uint32_t pipelineConfigWord(const HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const bool tess = d.tessControlShader && d.tessEvalShader;
    const bool geometry = d.geometryShader != nullptr;
    uint32_t word = tess && geometry ? kLayoutTessGeometry
                    : tess           ? kLayoutTess
                    : geometry       ? kLayoutGeometry
                                     : kLayoutVertex;
    const HwShader* last = geometry ? d.geometryShader : d.tessEvalShader ? d.tessEvalShader : d.vertexShader;
    const uint32_t lastStage = geometry ? kLastStageGeometry : d.tessEvalShader ? kLastStageTessEval : kLastStageVertex;
    word |= lastStage << 4;
    const HwShaderDescriptor* lastDesc = descOf(last);
    bool bit7 = lastDesc && (lastDesc->streamOutput & 1) && d.fragmentDescriptor;
    if (d.secondDescriptor && (d.secondDescriptor->mode & 0xC)) bit7 = true;
    if (bit7) word |= 1u << 7;
    if (d.boundFeedback && (d.boundFeedback->active & 1)) word |= 1u << 8;
    return word;
}

uint32_t multiviewWord(const HwContext* hw) {
    const HwShaderDescriptor* vs = descOf(hw->draw.vertexShader);
    if (!vs) return 2;
    const uint32_t views = vs->viewCount & 0xF;
    const uint32_t index = uint32_t(vs->viewIndexRegister & 0x3F) << 5;
    return views ? 1 | views << 1 | index : 2 | index;
}

bool stageProgramChanged(const HwContext* hw, HwDirtyStage stage) {
    return hw->dirty.stageDirty[stage].flags & kHwStageProgramChanged;
}

// The depth test as the draw sees it.
bool depthTestOn(const GLContext* context) { return context && context->state.enables.depthTest; }
uint32_t depthFunc(const GLContext* context) { return context ? context->state.depth.func : 0; }

void writeRoundPointDescriptors(HwContext* hw) {
    GLDeviceHw* device = deviceOf(hw);
    auto* texture = device ? static_cast<RM_RESOURCE_V7Q*>(device->pointTexture) : nullptr;
    const uint32_t words = texture ? 1 + 1 + kDescriptorDwords + 1 + kSamplerDwords : 1;
    if (!hwCmdRoom(hw, words)) return;
    put(hw, kRoundPointBlockWord);
    if (!texture) return;
    const HwDrawState& d = hw->draw;
    put(hw, cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_VS.at(kFirstDriverSlot + d.driverTextureSlot), kDescriptorDwords));
    uint32_t* first = hw->cmdCur;
    const MM_ALLOCATION_V7Q* allocation = texture->pAllocation;
    device->pointDescriptor[0] = allocation ? uint32_t(allocation->desc.gpuAddress >> 8) : 0;
    for (uint32_t word : device->pointDescriptor) put(hw, word);
    addAllocation(hw, allocation, kSlotDriverTexture, kDriverTextureSubIndex, 0, first, false);
    put(hw, cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_VS.at(kFirstDriverSlot + d.driverSamplerSlot), kSamplerDwords));
    for (uint32_t word : device->pointSampler) put(hw, word);
}

void writeFragmentDriverTexture(HwContext* hw) {
    const HwDrawState& d = hw->draw;
    if (!hwCmdRoom(hw, 1 + 1 + kDescriptorDwords + 1 + kSamplerDwords)) return;
    put(hw, kFragmentTextureBlockWord);
    put(hw, cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(kFirstDriverSlot + d.driverTextureSlot), kDescriptorDwords));
    uint32_t* first = hw->cmdCur;
    for (uint32_t word : d.fragmentDriverTexture.descriptor) put(hw, word);
    if (const RM_RESOURCE_V7Q* texture = d.fragmentDriverTexture.resource)
        addAllocation(hw, texture->pAllocation, kSlotDriverTexture, 0, 0, first, false);
    put(hw, cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(kFirstDriverSlot + d.driverSamplerSlot), kSamplerDwords));
    for (uint32_t i = 0; i < kSamplerDwords; ++i) put(hw, 0);
}

// A changed depth function drains the units that read depth before the
// depth cache is flushed and invalidated.
void writeDepthFunctionChange(HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    if (!fencePair(hw, kPairUnit2)) return;
    if (server->subKind != CIL2_SUBKIND_OPENCL)
        for (uint32_t code : {kPairUnit8, kPairUnit12, kPairUnit6})
            if (!fencePair(hw, code)) return;
    if (!hwCmdRoom(hw, 2)) return;
    put(hw, server->hwCommandHeader[HWM_HDR_F6B]);
    put(hw, server->hwCommandHeader[HWM_HDR_I6B]);
    fencePair(hw, kPairUnit11);
}

}  // namespace

void hwEmitPipelineConfig(GLContext*, HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    const uint32_t config = pipelineConfigWord(hw);
    uint32_t& feGlb = server->pipelineConfigShadow[0];
    feGlb = (feGlb & ~kPipelineConfigMask) | config;
    if (!hwCmdRoom(hw, 1)) return;
    hw->cmdReservedIndex = hwCmdWritten(hw);
    hw->draw.placeholderWritten = 1;
    put(hw, 0);
    GLDeviceHw* device = deviceOf(hw);
    if (device && ((device->pipeFenceFlags[0] & kPipeFenceDone) != kPipeFenceDone ||
                   (device->pipeFenceFlags[1] & kPipeFenceDone) != kPipeFenceDone)) {
        if (!fencePair(hw, kPairUnit6)) return;
        device->pipeFenceFlags[0] |= kPipeFenceDone;
        device->pipeFenceFlags[1] |= kPipeFenceDone;
    }
    if (!hwCmdRoom(hw, 2 + 3 + 3)) return;
    put(hw, cmdRegWrite(hwreg::Max_Threads_Cfg));
    put(hw, kMaxThreads);
    putMasked(hw, hwreg::Eu_Fe_Glb, config, kPipelineConfigMask);
    const uint32_t multiview = multiviewWord(hw);
    putMasked(hw, hwreg::Mv_Cfg, multiview, kMultiviewMask);
    uint32_t& mvCfg = server->pipelineConfigShadow[1];
    mvCfg = (mvCfg & ~kMultiviewMask) | multiview;
}

void hwPartitionStageResources(GLContext*, HwContext* hw) {
    constexpr HwDirtyStage kStages[] = {kHwDirtyVertex, kHwDirtyTessControl, kHwDirtyTessEval, kHwDirtyGeometry,
                                        kHwDirtyFragment};
    bool changed = false;
    for (HwDirtyStage stage : kStages) changed = changed || stageProgramChanged(hw, stage);
    if (!changed) return;
    const HwDrawState& d = hw->draw;
    uint8_t moved[kPartitionStages] = {};
    if (!hwCmdRoom(hw, kStagePartitionMaxWords)) return;
    if (!stmPartitionStageResources_v7q(serverOf(hw), d.vertexShader, d.tessControlShader, d.tessEvalShader,
                                        d.geometryShader, d.fragmentShader, moved, &hw->cmdCur))
        return;
    constexpr HwDirtyStage kMoved[] = {kHwDirtyVertex, kHwDirtyTessControl, kHwDirtyTessEval, kHwDirtyGeometry};
    // The stages' constants go where the partition placed them, the offset
    // the chip reads from each stage's constant-buffer register.
    const CIL2Server_v7q* server = serverOf(hw);
    constexpr uint32_t kRecords[] = {CIL2_STAGE_VERTEX, CIL2_STAGE_HULL, CIL2_STAGE_DOMAIN, CIL2_STAGE_GEOMETRY};
    for (uint32_t i = 0; i < 4; ++i) {
        if (!moved[i]) continue;
        if (!server->computeContextCurrent)
            hw->draw.stageConstantBase[kMoved[i]] = server->stagePartition[kRecords[i]].offset;
        hw->dirty.stageDirty[kMoved[i]].constantMask = kHwAllConstantRanges;
    }
}

void hwCheckZcullKeyChanged(GLContext* context, HwContext* hw) {
    HwDrawState& d = hw->draw;
    const HwFramebuffer* fb = hw->drawFramebuffer;
    const bool userFramebuffer = fb && fb != &hw->windowFramebuffer;
    if (d.occlusionQueryActive && userFramebuffer && depthTestOn(context) && depthFunc(context) == kGlAlways)
        d.zcullKey[5] |= kHwZcullOcclusionAlways;
    bool same = true;
    for (uint32_t i = 0; i < kHwZcullKeyBytes; ++i) same = same && d.zcullKey[i] == d.zcullKeyEmitted[i];
    if (same) return;
    hw->dirty.outputDirty[6] |= 0x02;
    hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRoutines;
}

void hwEmitZcullState(GLContext*, HwContext* hw) {
    // The chip layer works the Z-cull state out from the key the state
    // translation and the output-merger groups built, the fragment shader's
    // instance and what the colour targets take; it writes the words only
    // when its instance cache holds no identical key.
    HwDrawState& d = hw->draw;
    CIL2Server_v7q* server = serverOf(hw);
    STM_ZLX_STATEKEY_V7Q* key = stmGetCurZlxStateKey_v7q(server);
    if (!key || !hwCmdRoom(hw, STM_ZLX_WORDS)) return;
    static_assert(sizeof *key == kHwZcullKeyBytes, "the GL side builds the chip layer's key");
    memcpy(key, d.zcullKey, kHwZcullKeyBytes);
    STM_OM_STATE_V7Q om{};
    om.colorWriteRtMask = d.writtenChannels;
    om.alphaToCoverage = (d.outputFlags & kHwOutputAlphaToCoverage) ? 0x02 : 0;
    // A fragment shader whose tests run before it hands its information
    // over: the key then carries the force-early flag (the flag byte's
    // facts are not kept for GL shaders; the colour output is assumed as
    // without information).
    const HwShaderDescriptor* fs = d.fragmentShader ? d.fragmentShader->desc : nullptr;
    STM_PS_SHADER_INFO_V7Q info{};
    info.outputFlag = 1;
    info.flagByte2 = kForceEarlyTests;
    const bool early = fs && fs->earlyFragmentTests;
    const STM_PSHADER_V7Q pixelShader{d.fragmentShader ? d.fragmentShader->instance : nullptr, early ? &info : nullptr};
    const STM_ZLX_UPDATE_ARG_V7Q update{&pixelShader, &om, &hw->cmdCur};
    stmUpdateZlx_v7q(server, &update);
    for (uint32_t i = 0; i < kHwZcullKeyBytes; ++i) d.zcullKeyEmitted[i] = d.zcullKey[i];
    d.zcullInstanceEmitted = pixelShader.pInstance;
    d.zcullChannelsEmitted = om.colorWriteRtMask;
    d.zcullCoverageEmitted = om.alphaToCoverage;
}

void hwEmitZcullStateIfMoved(GLContext* context, HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const CIL2Server_v7q* server = serverOf(hw);
    bool same = !(server->stmDirty.stateDirty & STM_DIRTY_ZLX_KEY) &&
                d.zcullInstanceEmitted == (d.fragmentShader ? d.fragmentShader->instance : nullptr) &&
                d.zcullChannelsEmitted == uint8_t(d.writtenChannels) &&
                d.zcullCoverageEmitted == ((d.outputFlags & kHwOutputAlphaToCoverage) ? 0x02 : 0);
    for (uint32_t i = 0; same && i < kHwZcullKeyBytes; ++i) same = d.zcullKey[i] == d.zcullKeyEmitted[i];
    if (!same) hwEmitZcullState(context, hw);
}

void hwEmitFeedbackVertexCount(GLContext*, HwContext* hw) {
    const HwTransformFeedback* source = hw->draw.drawSourceFeedback;
    if (!source) return;
    const uint32_t stream = hw->draw.drawSourceStream < kHwFeedbackBuffers ? hw->draw.drawSourceStream : 0;
    const uint32_t buffer = source->streamBuffer[stream] % kHwFeedbackBuffers;
    if (!hwCmdRoom(hw, 4)) return;
    put(hw, cmdRegWrite(hwreg::Ia_Vb0_Offset));
    put(hw, source->words[buffer].offset);
    put(hw, cmdRegWrite(hwreg::Ia_Vb0_Stride));
    put(hw, source->words[buffer].stride);
    const RM_RESOURCE_V7Q* counters = source->counterBuffer;
    if (source->knownFilledSize != kHwFeedbackSizeUnknown || !counters || !counters->pAllocation) {
        if (!hwCmdRoom(hw, 2)) return;
        // With no counters to load from and no size known, nothing was
        // captured that a draw could rely on: draw no vertices.
        put(hw, cmdRegWrite(hwreg::Ia_Bufferfilledsize));
        put(hw, source->knownFilledSize == kHwFeedbackSizeUnknown ? 0u : uint32_t(source->knownFilledSize));
        return;
    }
    // Only the chip knows how much was written: it loads the size from the
    // counter buffer once the writes to it are done.
    CIL2Server_v7q* server = serverOf(hw);
    HWM_SYNC_FENCE_V7Q wait{};
    wait.resource = counters->pSyncInfo;
    wait.code = kFeedbackCounterWait;
    if (!hwCmdRoom(hw, kFencePairDwords + 3)) return;
    if (wait.resource) {
        hwmUpdateInternalWait_v7q(server, &wait);
        hwmSendInternalWaitReq_v7q(server, &hw->cmdCur);
    }
    const uint64_t offset = uint64_t(kHwFeedbackCounterStride) * buffer;
    const uint64_t address = counters->pAllocation->desc.gpuAddress + offset;
    put(hw, cmdRegWriteLoad(hwreg::Ia_Bufferfilledsize));
    uint32_t* at = hw->cmdCur;
    put(hw, cmdRegLoadLow(address));
    put(hw, cmdRegLoadHigh(address, 1));
    addAllocation(hw, counters->pAllocation, kSlotFeedbackCounter, 0, offset, at, true);
}

void hwEmitDrawFlags(GLContext*, HwContext* hw) {
    if (!hwCmdRoom(hw, 3)) return;
    putMasked(hw, hwreg::Csp_Misc_Control, uint32_t(hw->draw.drawFlagsByte & 1) << 6, kCspDrawFlagBit);
}

void hwEmitDriverTextureState(GLContext* context, HwContext* hw) {
    const uint8_t* out = hw->dirty.outputDirty;
    HwDrawState& d = hw->draw;
    if (out[6] || out[7]) {
        if ((out[7] & 0x02) && (d.driverTextureFlags & kHwDriverTextureRoundPoint)) writeRoundPointDescriptors(hw);
        if ((out[7] & 0x01) && d.fragmentShader && (d.driverTextureFlags & kHwDriverTextureFragment))
            writeFragmentDriverTexture(hw);
    }
    if (depthTestOn(context) && depthFunc(context) != d.lastDepthFunc) {
        writeDepthFunctionChange(hw);
        d.lastDepthFunc = depthFunc(context);
    }
}

bool hwEmitDrawState(GLContext* context, HwContext* hw) {
    if (!context || !hw || !hwCmdBeginDraw(hw)) return false;
    hwEmitPipelineConfig(context, hw);
    hwPartitionStageResources(context, hw);
    if (hwBoardId(hw) == kBoardCopiesSampledTargets) hwCopySampledRenderTargets(context, hw);
    hwEmitVertexInputState(context, hw);
    hwEmitVertexStage(context, hw);
    hwEmitTessControlStage(context, hw);
    hwEmitTessEvalStage(context, hw);
    hwEmitGeometryStage(context, hw);
    hwEmitDirtyStateGroups(context, hw);
    hwCheckZcullKeyChanged(context, hw);
    hwEmitFragmentStage(context, hw);
    hwEmitRenderTargetState(context, hw);
    hwEmitZcullState(context, hw);
    hwEmitFeedbackVertexCount(context, hw);
    hwEmitDrawFlags(context, hw);
    hwEmitShaderProgramState(context, hw);
    hwSwitchDrawBufferCacheUsage(context, hw);
    hwEmitDriverTextureState(context, hw);
    // The stream-out block comes after the stage link: both write the
    // output-slot registers of block 3, and a capture pass captures through
    // the stream-out block's slots.
    hwEmitStreamOutState(context, hw);
    return hwEmitDrawPrologue(context, hw);
}

bool hwEmitImmediateDrawState(GLContext* context, HwContext* hw) {
    if (!context || !hw || !hwCmdBeginDraw(hw)) return false;
    hwEmitVertexInputState(context, hw);
    // A batch's edge flags come and go with its vertices (glEdgeFlag
    // inside glBegin/glEnd).
    if (hw->dirty.rasterDirty[4] & 0x01) {
        hwEmitEdgeFlagState(context, hw);
        hw->dirty.rasterDirty[4] &= uint8_t(~0x01);
    }
    hwEmitImmediateStages(context, hw);
    return hwEmitDrawPrologue(context, hw);
}

uint32_t hwBoardId(const HwContext* hw) {
    const GLDeviceHw* device = hw->part.device ? hw->part.device->hw : nullptr;
    return device ? device->adapter.deviceId : 0;
}

bool hwGeometryStagesFlagged(const HwContext* hw) {
    const HwDrawState& d = hw->draw;
    for (const HwShader* s : {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader})
        if (descOf(s) && descOf(s)->postDrawFlag) return true;
    return false;
}

bool hwFragmentStageFlagged(const HwContext* hw) {
    const HwShaderDescriptor* fs = descOf(hw->draw.fragmentShader);
    return fs && fs->postDrawFlag;
}

bool hwDrawStagesFlagged(const HwContext* hw) { return hwGeometryStagesFlagged(hw) || hwFragmentStageFlagged(hw); }

bool hwQueryActive(const HwContext* hw) { return hw->draw.activeQueryCount > 0; }

bool hwHasMultisampleTarget(const HwContext* hw) { return hwGeometryStagesFlagged(hw); }

bool hwOutputListContains(const HwShader* shader, uint32_t kind) {
    // A compiled shader's current instance lists its outputs itself.
    if (shader && shader->instance) {
        const ScmComponentTable& t = shader->instance->desc.outputTable;
        for (uint32_t i = 0; t.entries && i < t.count; ++i)
            if (t.entries[i].semantic == kind) return true;
        return false;
    }
    const HwShaderDescriptor* desc = descOf(shader);
    if (!desc || !desc->outputKinds) return false;
    for (uint32_t i = 0; i < desc->outputCount; ++i)
        if (desc->outputKinds[i] == kind) return true;
    return false;
}

void hwEmitPostDrawFence(HwContext* hw, uint32_t lastPass) {
    // Five fences at most, each behind a pipe interlock and followed by a
    // wrap guard with its kick-off: the draw's reservation holds them.
    constexpr uint32_t kPostDrawFenceMostDwords = 5 * 7;
    if (!hw || !hw->part.serverUp || !hwCmdRoom(hw, kPostDrawFenceMostDwords)) return;
    const HwTextureUnits& units = hw->textureUnits;
    hwmSendPostDrawFence_v7q_opt(&hw->part.server, &hw->cmdCur, int(units.stageUavFlags), units.fragmentUav,
                                 int(lastPass));
}
