// The draw prologue: the end of every draw's state emission, and the full
// re-emission of the bound state's addresses when the command manager asks
// for it.
#include "gl/hw/hw_draw_prologue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/stm_small_state.h"
#include "core/services/cm.h"
#include "core/services/svc_device.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/hw_stream_out.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_vertex_input.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/vertex_input_state.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/context/room_hooks.h"

namespace {

// Board that copies textures sampled while bound as colour targets.
constexpr uint32_t kBoardCopiesTargets = 5;

// The placeholder becomes a drain of the pixel stage when the pipeline
// configuration moved since the last drain.
constexpr uint32_t kDrainWord = 0x91801000;
constexpr uint32_t kShadowWords = 9;

// Dwords the rest of a draw may need beside its packet: the submit step,
// with the shader-blend path when a blended target is blended in the
// shader; the time stamps around it; a transform-feedback pass.
constexpr uint32_t kRestWords = 42;
constexpr uint32_t kRestWordsShaderBlend = 105;
constexpr uint32_t kTimeStampWords = 98;
constexpr uint32_t kMiuDumpWords = 89;
constexpr uint32_t kChipImageWords = 3;
constexpr uint32_t kFeedbackWords = 54;
// Room the deferred cache flushes of one draw may take.
constexpr uint32_t kCacheFlushDwords = 256;
// Room of a GPC synchronisation.
constexpr uint32_t kGpcSyncDwords = 32;

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

// stmGpcCount(server) != 1 without the call every draw made: a GPC is in
// use when one of its four slice bits is set.
bool severalGpcs(const CIL2Server_v7q* server) {
    const uint32_t m = server->sliceMask;
    const uint32_t used = (m | m >> 1 | m >> 2 | m >> 3) & 0x11111111u;
    return (used & (used - 1)) != 0;
}

void drainPlaceholder(HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    HwDrawState& d = hw->draw;
    if (!d.placeholderWritten) return;
    d.placeholderWritten = 0;
    bool moved = server->options.PerDrawFSdrain != 0;
    for (uint32_t i = 0; i < kShadowWords; ++i)
        moved = moved || server->pipelineConfigShadow[i] != server->pipelineConfigDrained[i];
    if (!moved) return;
    hw->cmdBegin[hw->cmdReservedIndex] = kDrainWord;
    for (uint32_t i = 0; i < kShadowWords; ++i) server->pipelineConfigDrained[i] = server->pipelineConfigShadow[i];
}

// One byte per draw buffer the context has (at least one): a GL ES 1.x
// context has a single draw buffer.
bool anyBlendEnabled(const GLContext* context) {
    const uint8_t* enables = context->state.enables.blendEnables;
    if (!enables) return false;
    const uint32_t count = context->limits.maxDrawBuffers ? context->limits.maxDrawBuffers : 1;
    for (uint32_t i = 0; i < count; ++i)
        if (enables[i]) return true;
    return false;
}

// In 64 bits: a multi-draw of hundreds of millions of sub-draws needs more
// words than a reservation can ask for, and must not wrap to a small one.
uint64_t restOfDraw(GLContext* context, HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    uint64_t d = gRoomHooks.hwDrawPacketSize(context, hw) + gRoomHooks.hwDrawSubmitWords(hw);
    d += hw->draw.euBlendMask && anyBlendEnabled(context) ? kRestWordsShaderBlend : kRestWords;
    const bool bridge = o.BridgeTimeStamp != 0 || (o.BridgeTimeStampFlag & 1);
    uint32_t stamp = kTimeStampWords;
    if (rmTbrActive(server->renderPath)) stamp += rmInsertTBRBeginCmd_v7q(server, nullptr);
    if (o.EnableMiuDump) stamp += kMiuDumpWords;
    // The allowance is asked for on both sides of the packet.
    if (bridge) d += stamp;
    if (o.DumpChipImagePerDraw) d += kChipImageWords;
    if (bridge) d += stamp;
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    // A capture pass ends with the counter stores and their fence.
    if (feedback && ((feedback->active & 1) || feedback->capture)) d += kFeedbackWords;
    if (o.EnableTBR && o.EnableTBRPerDrawMode) d += rmInsertTBRForceKickoffCmd_v7q(server, nullptr);
    return d;
}

// Replay of a draw's state words needs the temporary space the emission
// uses and no tile-based run.
bool replayPossible(HwContext* hw) {
    if (!hw->part.serverUp || !hw->part.service || g_DontUseTmpCmdBuffer != 0) return false;
    const __ServiceRec* service = hw->part.service;
    if (service->currentEngine >= SVC_MAX_ENGINES) return false;
    const CIL2Server_v7q* server = serverOf(hw);
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    if (o.EnableTBR || o.BridgeTimeStamp || o.BridgeTimeStampFlag || o.EnableMiuDump || o.DumpChipImagePerDraw ||
        o.CModelCounterDump)
        return false;
    return !(server->tbrDecision == 2 && server->tbrBufferState == 3);
}

// Hands every field of the key besides the dirty record, with the value
// the draw now has, to take(field, value), in order, while it answers true:
// the one list both the fill and the comparison in place go by.
// stateValidations is left to the caller.
template <typename Key, typename Take>
bool replayKeyFields(const GLContext* context, const HwContext* hw, Key& key, Take take) {
    const HwDrawState& d = hw->draw;
    const HwShader* const shaders[5] = {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader,
                                        d.fragmentShader};
    for (uint32_t i = 0; i < 5; ++i) {
        if (!take(key.shaders[i], shaders[i]) || !take(key.instances[i], shaders[i] ? shaders[i]->instance : nullptr) ||
            !take(key.programChanged[i], shaders[i] ? shaders[i]->programChanged : uint8_t(0)))
            return false;
    }
    const HwDrawPathState& path = hw->drawPath;
    const CIL2Server_v7q& server = hw->part.server;
    return take(key.fragmentDescriptor, d.fragmentDescriptor) && take(key.boundFeedback, d.boundFeedback) &&
           take(key.feedbackActive, d.boundFeedback ? d.boundFeedback->active : uint8_t(0)) &&
           take(key.feedbackCapture, d.boundFeedback ? d.boundFeedback->capture : uint8_t(0)) &&
           take(key.drawSourceFeedback, d.drawSourceFeedback) && take(key.streamOutRecord, path.streamOutRecord) &&
           take(key.drawFramebuffer, hw->drawFramebuffer) && take(key.primitiveMode, d.primitiveMode) &&
           take(key.activeQueryCount, d.activeQueryCount) && take(key.drawKindBits, path.drawKindBits) &&
           take(key.builderIndex, path.builderIndex) && take(key.renderMode, context->renderMode) &&
           take(key.depthFunc, context->state.depth.func) && take(key.depthTest, context->state.enables.depthTest) &&
           take(key.instanceCount, hw->drawParams.instanceCount) &&
           take(key.baseInstance, hw->drawParams.baseInstance) && take(key.stmStateDirty, server.stmDirty.stateDirty) &&
           take(key.stmSecondDirty, server.stmDirty.secondDirty) && take(key.tbrDecision, server.tbrDecision) &&
           take(key.renderPath, server.renderPath) && take(key.drawDirty, path.drawDirty) &&
           take(key.rasterControl, path.rasterControl) && take(key.drawBufferChanges, path.drawBufferChanges) &&
           take(key.indexedDraw, path.indexedDraw) && take(key.occlusionQueryActive, d.occlusionQueryActive) &&
           take(key.linkStateDirty, hw->stageLink.programStateDirty);
}

void fillReplayKey(const GLContext* context, const HwContext* hw, HwDrawReplayKey* key) {
    // Every field is written (a memset of the whole key first cost more than
    // the rest of the fill on a draw with nothing changed).
    key->dirty = hw->dirty;
    key->stateValidations = context->stateValidations;
    replayKeyFields(context, hw, *key, [](auto& field, auto value) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
        return true;
    });
    memset(key->unused, 0, sizeof key->unused);
}

struct KeyFieldEquals {
    template <typename Field, typename Value>
    bool operator()(const Field& field, Value value) const {
        return field == static_cast<Field>(value);
    }
};

// Whether the key the draw would fill equals `kept`, compared where each
// value is read: a key made on the stack and compared whole stalled on its
// own stores.
bool replayKeyEquals(const GLContext* context, const HwContext* hw, const HwDrawReplayKey& kept) {
    if (kept.stateValidations != context->stateValidations || memcmp(&kept.dirty, &hw->dirty, sizeof kept.dirty) != 0)
        return false;
    return replayKeyFields(context, hw, kept, KeyFieldEquals{});
}

// The arguments of a draw whose set-up the next draw with the same ones may
// take over: one array or element draw, fetched as it is from buffer
// objects that exist, with no current values, indirect records, stream
// output or objects shared with another context, whose changes this
// context's commands would not show. False for any other draw.
bool drawArgsKept(const GLContext* context, const HwContext* hw, bool bindingsChecked = false) {
    const DrawDescription& d = context->draw;
    if (d.subDrawCount != 1 || d.layoutKind != kDrawLayoutArrays || !d.formatsDirect || d.edgeFlags ||
        context->currentValueAttribMask != 0 || context->drawCall.isIndirect || context->drawCall.drawCountFromBuffer)
        return false;
    if (context->sharedObjects || context->shareCount != 0) return false;
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    if ((feedback && (feedback->active || feedback->capture)) || hw->draw.drawSourceFeedback) return false;
    for (uint32_t b = 0; !bindingsChecked && b < d.bindingCount && b < uint32_t(kDrawBindings); ++b)
        if (!d.bindings[b].bufferObject || !d.bindings[b].buffer) return false;
    if (d.indexCountPtr) return d.indexBuffer && !d.indices && d.indexOffsets;
    return d.counts != nullptr;
}

bool drawArgsOf(const GLContext* context, const HwContext* hw, HwDrawArgs* args) {
    if (!drawArgsKept(context, hw)) return false;
    const DrawDescription& d = context->draw;
    args->primitive = d.primitive;
    args->instanceCount = d.instanceCount;
    args->baseInstance = d.baseInstance;
    args->bindingCount = d.bindingCount;
    const bool indexed = d.indexCountPtr != nullptr;
    args->indexed = indexed ? 1 : 0;
    args->count = indexed ? d.indexCountPtr[0] : d.counts[0];
    args->first = !indexed && d.firsts ? d.firsts[0] : 0;
    args->indexBuffer = indexed ? d.indexBuffer : nullptr;
    args->indexOffset = indexed ? d.indexOffsets[0] : 0;
    args->indexType = indexed ? d.indexType : 0;
    args->baseVertexGiven = indexed && d.baseVertexPtr != nullptr;
    args->baseVertex = indexed && d.baseVertexPtr ? d.baseVertexPtr[0] : 0;
    return true;
}

// Whether the draw's arguments are those kept: the same as drawArgsOf and a
// comparison, each argument compared where it is read (a record made on
// the stack and compared word by word stalled on its own stores). The
// caller has made sure the last draw was the one they were kept of: when
// this one kept that draw's vertex layout, its bindings are the ones
// drawArgsOf took then.
bool sameDrawArgsAs(const GLContext* context, const HwContext* hw, const HwDrawArgs& k) {
    if (!drawArgsKept(context, hw, context->drawLayoutKept != 0)) return false;
    const DrawDescription& d = context->draw;
    const bool indexed = d.indexCountPtr != nullptr;
    if (k.primitive != d.primitive || k.instanceCount != d.instanceCount || k.baseInstance != d.baseInstance ||
        k.bindingCount != d.bindingCount || k.indexed != (indexed ? 1 : 0))
        return false;
    if (!indexed) return k.count == d.counts[0] && k.first == (d.firsts ? d.firsts[0] : 0);
    const bool baseVertexGiven = d.baseVertexPtr != nullptr;
    return k.count == d.indexCountPtr[0] && k.first == 0 && k.indexBuffer == d.indexBuffer &&
           k.indexOffset == d.indexOffsets[0] && k.indexType == d.indexType &&
           k.baseVertexGiven == (baseVertexGiven ? 1 : 0) && k.baseVertex == (baseVertexGiven ? d.baseVertexPtr[0] : 0);
}

bool writeKeptWords(GLContext* context, HwContext* hw);

bool cachesPending(const CIL2Server_v7q* server, uint32_t family) {
    const RM_USAGE_SWITCH_LISTS_V7Q& l = server->usageSwitch[family];
    return (l.ffc[0].count | l.ffc[1].count | l.ffc[2].count | l.l2FlushInvalidate.count | l.l2FlushOnly.count) != 0;
}

// A draw marked for it keeps its state words when the prologue wrote
// nothing after them and no address of them waits for a patch.
void keepStateWords(HwContext* hw, uint32_t stateWords) {
    HwDrawReplay& r = hw->drawReplay;
    if (!r.recording) return;
    r.recording = 0;
    const __ServiceRec* service = hw->part.service;
    if (hw->cmdDropped || stateWords == 0 || stateWords > kHwDrawReplayWords || hwCmdWritten(hw) != stateWords ||
        service->engine[service->currentEngine].patchListCount != r.patchCount)
        return;
    memcpy(r.words, hw->cmdBegin, size_t(stateWords) * 4);
    r.wordCount = stateWords;
}

}  // namespace

namespace {

// The scratch descriptors the stages still point at, with the instance
// of the highest stage slot that asks for scratch and the pixel instance.
void hwReemitScratchAddresses(HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const HwShader* const slots[kScratchStageSlots] = {d.vertexShader, d.tessControlShader, d.tessEvalShader,
                                                       d.geometryShader};
    const STM_SHADER_INSTANCE_V7Q* highest = nullptr;
    for (uint32_t i = 0; i < kScratchStageSlots; ++i)
        if (hw->scratch.requests[i] && slots[i]) highest = slots[i]->instance;
    const STM_SHADER_INSTANCE_V7Q* pixel = d.fragmentShader ? d.fragmentShader->instance : nullptr;
    if (!hwCmdRoom(hw, 2 * (1 + kScratchDescriptorWords))) return;
    stmEmitScratchAddresses_v7q(serverOf(hw), &hw->scratch, &hw->cmdCur, highest, pixel);
}

}  // namespace

void hwReemitFullAddresses(GLContext* context, HwContext* hw) {
    __ServiceRec* service = hw->part.service;
    const CIL2_AllocationState* states = service ? cmGetAllocationState(service) : nullptr;
    if (!states) return;
    CIL2Server_v7q* server = serverOf(hw);
    hwReemitVertexBufferAddresses(hw);
    hwReemitStreamOutAddresses(hw);
    // Program and target addresses: block, register, slot kind, sub-index,
    // written by the GPU.
    struct Address {
        uint32_t block, reg, kind, index, write;
    };
    Address addresses[5 + 2 + kHwColorTargets] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4; ++i) addresses[n++] = {3, 86 + 3 * i, 7 + 5 * i, 0, 0};
    addresses[n++] = {9, 22, 27, 0, 0};
    addresses[n++] = {6, 10, 33, 0, 1};
    addresses[n++] = {6, 11, 34, 0, 1};
    const uint32_t targets = hwColorDrawBufferCount(hw);
    for (uint32_t i = 0; i < targets; ++i) addresses[n++] = {6, 24 + 3 * i, 32, i, 1};
    if (!hwCmdRoom(hw, n * 3)) return;
    for (uint32_t i = 0; i < n; ++i) {
        const Address& a = addresses[i];
        hw->cmdCur = stmProgramAllocation_v7q(server, states, hw->cmdCur, a.block, a.reg, a.kind, a.index, 1, a.write);
    }
    hwReemitScratchAddresses(hw);
    // Every unit of every bound stage again, without cache switches.
    HwDirtyState all{};
    all.resourceMasks[0] = ~uint64_t(0);
    all.resourceMasks[1] = 0xFFFF;
    const HwDrawState& d = hw->draw;
    const struct {
        const HwShader* shader;
        uint32_t code;
    } stages[] = {{d.vertexShader, kHwStageCodeVertex},
                  {d.tessControlShader, kHwStageCodeTessControl},
                  {d.tessEvalShader, kHwStageCodeTessEval},
                  {d.geometryShader, kHwStageCodeGeometry},
                  {d.fragmentShader, kHwStageCodeFragment}};
    for (const auto& s : stages)
        if (s.shader) hwEmitStageResources(context, hw, &all, 0, s.code, 1);
    // Every stage's storage views, then the images read through texture
    // slots of the vertex stage and of the other stages that are bound.
    for (const auto& s : stages) hwEmitStageBindingRecord(context, hw, s.shader, s.code, true, false, 1);
    for (const auto& s : stages)
        if (s.shader || s.code == kHwStageCodeVertex)
            hwEmitStageBindingRecord(context, hw, s.shader, s.code, false, true, 1);
}

bool hwEmitDrawPrologue(GLContext* context, HwContext* hw) {
    drainPlaceholder(hw);
    const uint32_t stateWords = hwCmdWritten(hw);
    CIL2Server_v7q* server = serverOf(hw);
    // Most draws find every list empty, where the handling writes nothing:
    // the lists are looked at here, without the two calls.
    if (hwCmdRoom(hw, kCacheFlushDwords)) {
        if (cachesPending(server, RM_USAGE_SWITCH_SWITCHED))
            rmHandlePendingCaches(server, &hw->cmdCur, RM_USAGE_SWITCH_SWITCHED);
        if (cachesPending(server, RM_USAGE_SWITCH_KEPT))
            rmHandlePendingCaches(server, &hw->cmdCur, RM_USAGE_SWITCH_KEPT);
    }
    // Draws on more than one GPC synchronise them once after every copy or
    // blit, which leave them out of step.
    if (server->gpcDrawSynced != 1 && severalGpcs(server) && hwCmdRoom(hw, kGpcSyncDwords)) {
        hwmMultiGPCSync(server, &hw->cmdCur);
        server->gpcDrawSynced = 1;
    }
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    hwTrackDrawResourceFences(context, hw, feedback && (feedback->active || feedback->capture));
    hwResetDirtyStateRecord(&hw->dirty);
    // The output cache's UAV enable was taken by this draw.
    server->stmDirty.stateDirty = 0;
    server->stmDirty.secondDirty = 0;
    const uint64_t words = restOfDraw(context, hw);
    if (words > UINT32_MAX - hwCmdWritten(hw)) {
        // No command buffer holds the draw: it is refused and what the
        // state emission wrote is dropped with it.
        glRecordErrorIn(context, kGLOutOfMemory);
        hw->cmdDropped = 1;
        return hwCmdCopyTempSpace(hw, 0);
    }
    const auto rest = uint32_t(words);
    if (hwNeedFullAddressUpdate(hw, rest + hwCmdWritten(hw))) hwReemitFullAddresses(context, hw);
    // A run begins for a draw that restarts it, or that would continue a
    // run something else has ended meanwhile.
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const bool tileBased = o.EnableTBR && o.EnableTBRPerDrawMode;
    const bool running = rmTbrActive(server->renderPath);
    if (tileBased && (server->tbrDecision == kHwTbrRestart || (server->tbrDecision == kHwTbrContinue && !running)) &&
        hwCmdRoom(hw, rmInsertTBRBeginCmd_v7q(server, nullptr)))
        hwTbrBegin(&hw->part, &hw->cmdCur);
    keepStateWords(hw, stateWords);
    return hwCmdCopyTempSpace(hw, rest);
}

bool hwReplayDrawState(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    r.recording = 0;
    __ServiceRec* service = hw->part.service;
    if (!replayPossible(hw)) {
        r.keyValid = 0;
        return false;
    }
    const __SvcEngineRec& engine = service->engine[service->currentEngine];
    // Commands written since the last plain draw end (or a flush) start the
    // comparison afresh.
    const bool moved = engine.writePos != r.endPosition;
    // The vertex input set-up marks only what it found moved since the draw
    // before (array formats and sources change with no state validated): a
    // draw with such marks writes other values than the chip holds, even
    // where the draw before carried the same marks.
    const HwDirtyState& dirty = hw->dirty;
    const bool inputsMoved = dirty.vertexElementsDirty || dirty.vertexBuffersDirty || dirty.vertexBufferWordsADirty ||
                             dirty.vertexBufferWordsBDirty || dirty.indexBufferDirty || dirty.vertexCountDirty;
    if (inputsMoved) {
        r.keyValid = 0;
        return false;
    }
    if (moved || !r.keyValid || !replayKeyEquals(context, hw, r.key)) {
        fillReplayKey(context, hw, &r.key);
        r.keyValid = !moved;
        r.wordCount = 0;
        return false;
    }
    if (!r.wordCount) {
        r.recording = 1;
        r.patchCount = engine.patchListCount;
        return false;
    }
    return writeKeptWords(context, hw);
}

namespace {

bool writeKeptWords(GLContext* context, HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    // Whatever the prologue would write besides the state sends the draw
    // through the emission: deferred cache flushes, a GPC synchronisation,
    // every address again.
    if (cachesPending(server, RM_USAGE_SWITCH_SWITCHED) || cachesPending(server, RM_USAGE_SWITCH_KEPT)) return false;
    if (server->gpcDrawSynced != 1 && severalGpcs(server)) return false;
    const uint64_t words = restOfDraw(context, hw);
    if (words > UINT32_MAX) return false;
    const auto rest = uint32_t(words);
    if (hwNeedFullAddressUpdate(hw, rest)) return false;
    const HwTransformFeedback* feedback = hw->draw.boundFeedback;
    hwTrackDrawResourceFences(context, hw, feedback && (feedback->active || feedback->capture));
    hwResetDirtyStateRecord(&hw->dirty);
    server->stmDirty.stateDirty = 0;
    server->stmDirty.secondDirty = 0;
    // The kept words stand on the chip: the draw before wrote them, or
    // stood on them itself, and nothing was written since. The draw goes
    // out alone.
    if (!hwCmdGetSpace(hw, rest)) return true;
    hw->cmdCur = hw->cmdBegin;
    hw->cmdEnd = hw->cmdCur + rest;
    // The records as a copy out of temporary space leaves them.
    server->tempSpaceFlags[0] = 1;
    server->tempSpaceFlags[1] = 0;
    server->tbrBufferState = server->tbr.status[server->tbr.statusSelector & 1];
    if (server->tbrDecision == 1 && (server->renderPath == 1 || server->renderPath == 2)) server->tbrDecision = 2;
    return true;
}

}  // namespace

void hwNoteDrawEnd(HwContext* hw, bool plain) {
    const __ServiceRec* service = hw->part.service;
    const bool known = plain && service && service->currentEngine < SVC_MAX_ENGINES;
    hw->drawReplay.endPosition = known ? service->engine[service->currentEngine].writePos : nullptr;
    if (!known) hw->drawReplay.drawSerial = 0;
}

void hwNoteDrawSetUp(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    r.drawSerial = 0;
    if (!drawArgsOf(context, hw, &r.args)) return;
    r.drawSerial = context->callSerial;
    r.fixedCalls = context->fixedStateCalls;
    r.layoutCalls = context->arrayLayoutCalls;
    r.rangeFirst = context->draw.first;
    r.rangeLast = context->draw.last;
    r.rangeStorage = hw->drawPath.rangeStorage;
    r.rangeStamp = hw->drawPath.rangeStamp;
}

bool hwDrawArgsAsLastSetUp(const GLContext* context, const HwContext* hw) {
    return sameDrawArgsAs(context, hw, hw->drawReplay.args);
}

bool hwCleanDrawMayReplay(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    const uint64_t serial = r.drawSerial;
    const uint64_t fixedCalls = context->fixedStateCalls - r.fixedCalls;
    r.drawSerial = 0;
    r.recording = 0;
    r.replayedDraw = 0;
    // Nothing but this draw called since the last one; or, in a core
    // context, besides it only calls that set fixed-function state, which
    // the draw layer validated alone (no program state reads it there).
    const bool clean = serial && context->callSerial == serial + 1;
    const bool fixed = serial && !clean && fixedCalls != 0 && context->drawFixedOnly && context->coreProfile &&
                       context->callSerial == serial + 1 + fixedCalls;
    r.fixedDraw = fixed ? 1 : 0;
    if ((!clean && !fixed) || !r.keyValid || (clean && !r.wordCount) || !replayPossible(hw)) return false;
    if (!sameDrawArgsAs(context, hw, r.args)) return false;
    // Buffers written since the set-up are compared (and emitted again) by
    // the next one. With no buffer marked anywhere since this draw's buffers
    // were last found unmarked, none of them is.
    const uint64_t marks = hwBufferChangeMarks();
    if (marks != r.bufferMarks) {
        const HwVertexInputState& v = hw->drawPath.vertexInput;
        for (uint32_t b = 0; b < v.bindingCount && b < kHwInputBindings; ++b)
            if (v.bindings[b].buffer && v.bindings[b].buffer->changed) return false;
        if (hw->drawParams.indexBuffer && hw->drawParams.indexBuffer->changed) return false;
        r.bufferMarks = marks;
    }
    // Stages with built-in uniforms refresh them at every set-up.
    const HwDrawState& d = hw->draw;
    for (const HwShader* sh :
         {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader, d.fragmentShader})
        if (sh && sh->instance && (stmFlagByte(sh->instance, 3) & 0x02)) return false;
    const __ServiceRec* service = hw->part.service;
    if (service->engine[service->currentEngine].writePos != r.endPosition) return false;
    // What the set-up found besides its records: the vertex range and the
    // count of draws.
    context->draw.first = r.rangeFirst;
    context->draw.last = r.rangeLast;
    hw->drawParams.drawCount = context->draw.subDrawCount;
    return true;
}

bool hwLayoutCallsAloneSinceSetUp(const GLContext* context, const HwContext* hw) {
    const HwDrawReplay& r = hw->drawReplay;
    const uint64_t layoutCalls = context->arrayLayoutCalls - r.layoutCalls;
    if (!r.drawSerial || !context->drawLayoutOnly || layoutCalls == 0 ||
        context->callSerial != r.drawSerial + 1 + layoutCalls)
        return false;
    // Stages with built-in uniforms refresh them at every set-up.
    const HwDrawState& d = hw->draw;
    for (const HwShader* sh :
         {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader, d.fragmentShader})
        if (sh && sh->instance && (stmFlagByte(sh->instance, 3) & 0x02)) return false;
    return true;
}

bool hwReplayKeptState(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    if (!replayKeyEquals(context, hw, r.key) || !writeKeptWords(context, hw)) return false;
    r.drawSerial = context->callSerial;
    r.fixedCalls = context->fixedStateCalls;
    r.layoutCalls = context->arrayLayoutCalls;
    r.replayedDraw = 1;
    return true;
}

namespace {

// Nothing a draw consumes is marked beside the fixed-function groups. A
// stage's binding marks outlive draws, and the emission writes its binding
// record again at every draw while they stand; after fixed-function calls
// alone the record is the one the last draw wrote, which the chip holds.
bool onlyFixedGroupsMarked(const HwDirtyState& d) {
    if (d.vertexElementsDirty || d.vertexBuffersDirty || d.vertexBufferWordsADirty || d.vertexBufferWordsBDirty ||
        d.indexBufferDirty || d.vertexCountDirty || (d.miscDirty & 0x01) || d.streamOutDirty || d.resourceMaskExtra)
        return false;
    for (uint64_t mask : d.resourceMasks)
        if (mask) return false;
    for (HwDirtyStage stage :
         {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyGeometry, kHwDirtyTessControl, kHwDirtyTessEval}) {
        const HwStageDirty& e = d.stageDirty[stage];
        if ((e.flags & ~kHwStageRoutines) || e.constantMask) return false;
    }
    return true;
}

// Whether n bytes are the same, as one fold of word differences the
// compiler lays out for the size: the call to memcmp and its branches were
// most of the comparison below.
template <size_t n>
bool sameBytes(const uint8_t* a, const uint8_t* b) {
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        memcpy(&x, a + i, sizeof x);
        memcpy(&y, b + i, sizeof y);
        diff |= x ^ y;
    }
    for (; i < n; ++i) diff |= uint64_t(a[i] ^ b[i]);
    return diff == 0;
}

// The dirty record now and the kept one's, compared in place beside the
// groups a draw after fixed-function calls writes by itself: every raster
// and output-merger group, and the built-in routines of the vertex and
// fragment stages (which the viewport and the Z-cull key mark).
bool sameBesideFixedGroups(const HwDirtyState& now, const HwDirtyState& kept) {
    static_assert(
        offsetof(HwDirtyState, rasterDirty) + sizeof now.rasterDirty == offsetof(HwDirtyState, outputDirty) &&
            offsetof(HwDirtyState, outputDirty) + sizeof now.outputDirty <= offsetof(HwDirtyState, stageResourceDirty),
        "the raster and output groups lie together before the stages' resource words");
    if (memcmp(&now, &kept, offsetof(HwDirtyState, stageDirty)) != 0) return false;
    for (uint32_t stage = 0; stage < kHwDirtyStageCount; ++stage) {
        const uint8_t routines = stage == kHwDirtyVertex || stage == kHwDirtyFragment ? kHwStageRoutines : 0;
        const HwStageDirty& a = now.stageDirty[stage];
        const HwStageDirty& b = kept.stageDirty[stage];
        if ((a.flags & ~routines) != (b.flags & ~routines) || a.constantMask != b.constantMask) return false;
    }
    if (now.miscDirty != kept.miscDirty || now.streamOutDirty != kept.streamOutDirty) return false;
    constexpr size_t from = offsetof(HwDirtyState, stageResourceDirty);
    return sameBytes<sizeof now - from>(reinterpret_cast<const uint8_t*>(&now) + from,
                                        reinterpret_cast<const uint8_t*>(&kept) + from);
}

// Stages whose emission uploads at every draw besides their marked groups
// (constants read through a resource slot, the driver's image constants)
// or whose code goes up again: their draws take the whole emission.
bool stagesEmitEveryDraw(const HwContext* hw) {
    const HwDrawState& d = hw->draw;
    for (const HwShader* sh :
         {d.vertexShader, d.tessControlShader, d.tessEvalShader, d.geometryShader, d.fragmentShader}) {
        if (!sh) continue;
        if (!sh->desc || sh->desc->hasSamplerConstants || (sh->flags & kHwShaderDriverImageConstants) || sh->codeDirty)
            return true;
    }
    return false;
}

}  // namespace

namespace {

// Nothing but the vertex input is marked: no stage, raster, output,
// resource or stream-output mark (the stages' binding words that outlive
// draws are the ones the last draw wrote).
bool onlyVertexInputMarked(const HwDirtyState& d) {
    if ((d.miscDirty & 0x01) || d.streamOutDirty || d.resourceMaskExtra) return false;
    for (uint64_t mask : d.resourceMasks)
        if (mask) return false;
    for (HwDirtyStage stage :
         {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyGeometry, kHwDirtyTessControl, kHwDirtyTessEval}) {
        const HwStageDirty& e = d.stageDirty[stage];
        if (e.flags || e.constantMask) return false;
    }
    for (uint8_t byte : d.rasterDirty)
        if (byte) return false;
    for (uint8_t byte : d.outputDirty)
        if (byte) return false;
    return true;
}

// What a replay sends after its own groups: the groups the calls since the
// last draw marked, the render-target and Z-cull words where they moved,
// and the draw's prologue, in the emission's order.
void emitMarkedGroupsAndPrologue(GLContext* context, HwContext* hw) {
    hwEmitDirtyStateGroups(context, hw);
    hwCheckZcullKeyChanged(context, hw);
    hwEmitRenderTargetState(context, hw);
    hwEmitZcullStateIfMoved(context, hw);
    hwSwitchDrawBufferCacheUsage(context, hw);
    hwEmitDriverTextureState(context, hw);
    hwEmitDrawPrologue(context, hw);
}

}  // namespace

bool hwReplayVertexInputGroups(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    if (!replayPossible(hw) || !onlyVertexInputMarked(hw->dirty) || stagesEmitEveryDraw(hw) ||
        hwBoardId(hw) == kBoardCopiesTargets)
        return false;
    const __ServiceRec* service = hw->part.service;
    if (service->engine[service->currentEngine].writePos != r.endPosition) return false;
    // The words the chip holds move with these: no kept words stand for the
    // next draw.
    r.recording = 0;
    r.keyValid = 0;
    r.wordCount = 0;
    if (!hwCmdBeginDraw(hw)) return false;
    hwEmitVertexInputState(context, hw);
    emitMarkedGroupsAndPrologue(context, hw);
    r.replayedDraw = 1;
    return true;
}

bool hwReplayFixedGroups(GLContext* context, HwContext* hw) {
    HwDrawReplay& r = hw->drawReplay;
    if (!onlyFixedGroupsMarked(hw->dirty) || stagesEmitEveryDraw(hw) || hwBoardId(hw) == kBoardCopiesTargets)
        return false;
    // The last draw's key and this one's, beside the fixed-function groups
    // and the count of validations (this draw's validated only those
    // groups).
    if (!sameBesideFixedGroups(hw->dirty, r.key.dirty) || !replayKeyFields(context, hw, r.key, KeyFieldEquals{}))
        return false;
    // Nothing was written since the last draw ended: every word it and the
    // draws before it sent stands on the chip, and this draw sends only the
    // groups the calls in between marked, in the emission's order.
    if (!hwCmdBeginDraw(hw)) return false;
    emitMarkedGroupsAndPrologue(context, hw);
    r.drawSerial = context->callSerial;
    r.fixedCalls = context->fixedStateCalls;
    r.layoutCalls = context->arrayLayoutCalls;
    r.replayedDraw = 1;
    return true;
}
