// Fence tracking of a draw's resources.
#include "gl/hw/hw_draw_fences.h"

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/hw_transform_feedback.h"

namespace {

// Room a wait or fence request may take (with a tile-based-rendering
// kick-off in front).
constexpr uint32_t kRequestDwords = 32;

// Z-cull key facts that tell whether the targets are written.
constexpr uint8_t kKeyDepthWrites = 0x20;    // byte 0
constexpr uint8_t kKeyStencilWrites = 0x70;  // byte 1: a fail, depth-pass or depth-fail operation writes

HWM_SYNC_RESOURCE_V7Q* syncOf(RM_RESOURCE_V7Q* resource) { return resource ? resource->pSyncInfo : nullptr; }

// Records the wait and the fence of one resource; the waits go out
// together once every resource is recorded, the fences with the draw.
void track(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t code) {
    hw->draw.drawFenceRequest |= hwTrackResourceSync(&hw->part.server, resource, code);
}

RM_RESOURCE_V7Q* resourceOf(const RM_VIEW_V7Q* view) { return view ? view->pResource : nullptr; }

}  // namespace

uint32_t hwTrackResourceSync(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t code) {
    HWM_SYNC_RESOURCE_V7Q* sync = syncOf(resource);
    if (!sync) return 0;
    HWM_SYNC_FENCE_V7Q wait{};
    wait.resource = sync;
    wait.code = code;
    hwmUpdateInternalWait_v7q(server, &wait);
    HWM_SYNC_FENCE_V7Q fence{};
    fence.resource = sync;
    fence.code = code;
    hwmUpdateInternalFence_v7q(server, &fence);
    return fence.requestMask;
}

uint32_t hwDrawUsageCode(HwDrawUse use, bool stageUavs, bool writes) {
    switch (use) {
    case HwDrawUse::IndexBuffer: return stageUavs ? 0x40001 : 0;
    case HwDrawUse::VertexBuffer: return stageUavs ? 0x50001 : 0x10000;
    case HwDrawUse::GeometryStageUav: return 0x1100002;
    case HwDrawUse::FragmentUav: return 0x1120006;
    case HwDrawUse::FeedbackBuffer: return 0x1110007;
    case HwDrawUse::StageResource: return stageUavs ? 0x70001 : 0x30000;
    case HwDrawUse::FragmentResource: return 0xD0005;
    case HwDrawUse::FragmentResourceFirst: return 0xA0003;
    case HwDrawUse::FragmentResourceSecond: return 0xB0004;
    case HwDrawUse::ColorTarget: return 0x1130008;
    case HwDrawUse::DepthTarget: return writes ? 0x114000C : 0xE000B;
    case HwDrawUse::StencilTarget: return writes ? 0x115000C : 0xF000B;
    }
    return 0;
}

void hwTrackWait(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t code, uint32_t** pos) {
    HWM_SYNC_RESOURCE_V7Q* sync = syncOf(resource);
    if (!sync || !hwCmdRoom(hw, kRequestDwords)) return;
    HWM_SYNC_FENCE_V7Q wait{};
    wait.resource = sync;
    wait.code = code;
    hwmUpdateInternalWait_v7q(&hw->part.server, &wait);
    hwmSendInternalWaitReq_v7q(&hw->part.server, pos);
}

void hwTrackFence(HwContext* hw, RM_RESOURCE_V7Q* resource, uint32_t code, uint32_t** pos) {
    HWM_SYNC_RESOURCE_V7Q* sync = syncOf(resource);
    if (!sync || !hwCmdRoom(hw, kRequestDwords)) return;
    HWM_SYNC_FENCE_V7Q fence{};
    fence.resource = sync;
    fence.code = code;
    hwmUpdateInternalFence_v7q(&hw->part.server, &fence);
    hwmSendInternalFenceReq_v7q(&hw->part.server, &fence.requestMask, pos);
}

namespace {

RM_RESOURCE_V7Q* bufferResource(const HwBuffer* b) { return b && b->resource ? b->resource->resource : nullptr; }

bool unitInMask(const uint64_t* masks, uint32_t u) { return u < 128 && (masks[u / 64] >> (u % 64) & 1); }

}  // namespace

void hwTrackStageResources(HwContext* hw, HwDirtyState* dirty, bool stageUavs, uint32_t stage,
                           const HwShaderDescriptor* desc) {
    const HwStageTextures& list = hw->textureUnits.stages[stage];
    const bool constants = desc && desc->hasSamplerConstants;
    uint32_t count = list.slotCount < kHwStageSlotListMax ? list.slotCount : kHwStageSlotListMax;
    if (constants && count > 0) --count;
    const bool all = (dirty->stageDirty[stage].flags & kHwStageProgramChanged) != 0;
    const bool any = dirty->resourceMasks[0] || dirty->resourceMasks[1];
    const bool fragment = stage == kHwDirtyFragment;
    for (uint32_t i = 0; (all || any) && i < count; ++i) {
        const uint32_t u = list.slotUnits[i];
        if (u >= kHwNoUnit || !(all || unitInMask(dirty->resourceMasks, u))) continue;
        const RM_VIEW_V7Q* view = hw->textureUnits.views[u];
        if (!view) continue;
        if (!fragment) {
            track(hw, view->pResource, hwDrawUsageCode(HwDrawUse::StageResource, stageUavs, false));
        } else if (desc && desc->usesBuffers) {
            track(hw, view->pResource, hwDrawUsageCode(HwDrawUse::FragmentResource, stageUavs, false));
        } else {
            track(hw, view->pResource, hwDrawUsageCode(HwDrawUse::FragmentResourceFirst, stageUavs, false));
            track(hw, view->pResource, hwDrawUsageCode(HwDrawUse::FragmentResourceSecond, stageUavs, false));
        }
    }
    if (constants)
        track(hw, hwStageConstantResource(hw, hwStageCodeOfIndex(stage)),
              hwDrawUsageCode(HwDrawUse::StageResource, stageUavs, false));
}

namespace {

// Whether the draw has a resource to track: a marked index or vertex
// buffer, a stage that writes images, further bindings, stream output, a
// changed view or stage program, or a marked target. A draw that repeats
// the one before has none, and the walk below would visit every stage and
// binding to find that out.
bool anythingToTrack(const HwContext* hw, bool feedbackActive) {
    const HwDrawState& d = hw->draw;
    const HwDirtyState& dirty = hw->dirty;
    const HwTextureUnits& units = hw->textureUnits;
    if ((dirty.indexBufferDirty & 1) || dirty.vertexBuffersDirty || (units.stageUavFlags & 0xF) || units.fragmentUav)
        return true;
    if (d.furtherBindings[0].buffer || d.furtherBindings[1].buffer || (feedbackActive && d.boundFeedback)) return true;
    if (dirty.resourceMasks[0] || dirty.resourceMasks[1]) return true;
    for (uint32_t s : {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyTessControl, kHwDirtyTessEval, kHwDirtyGeometry})
        if (dirty.stageDirty[s].flags & kHwStageProgramChanged) return true;
    const uint8_t* out = dirty.outputDirty;
    return out[8] || (out[2] & 0x10) || (out[3] & 0x40);
}

void sendPendingWaits(HwContext* hw) {
    if (hw->part.server.hwmFence.pendingMask && hwCmdRoom(hw, kRequestDwords))
        hwmSendInternalWaitReq_v7q(&hw->part.server, &hw->cmdCur);
}

// Out of line, so that a draw with nothing to track keeps no stack frame
// for the walk.
__attribute__((noinline)) void trackDrawResources(HwContext* hw, bool feedbackActive);

}  // namespace

void hwTrackDrawResourceFences(GLContext*, HwContext* hw, bool feedbackActive) {
    if (anythingToTrack(hw, feedbackActive)) trackDrawResources(hw, feedbackActive);
    sendPendingWaits(hw);
}

namespace {

void trackDrawResources(HwContext* hw, bool feedbackActive) {
    HwDrawState& d = hw->draw;
    HwDirtyState& dirty = hw->dirty;
    HwTextureUnits& units = hw->textureUnits;
    const bool stageUavs = (units.stageUavFlags & 0xF) != 0;
    // Buffers the draw reads.
    if ((dirty.indexBufferDirty & 1) && d.indexBufferBinding.buffer)
        track(hw, bufferResource(d.indexBufferBinding.buffer),
              hwDrawUsageCode(HwDrawUse::IndexBuffer, stageUavs, false));
    if (dirty.vertexBuffersDirty)
        for (uint32_t b = 0; b < d.vertexBufferCount && b < kHwVertexBuffers; ++b)
            track(hw, bufferResource(d.vertexBufferBindings[b].buffer),
                  hwDrawUsageCode(HwDrawUse::VertexBuffer, stageUavs, false));
    // Images the stages write: vertex, tessellation control, tessellation
    // evaluation and geometry by their flag bits, then the fragment stage.
    const HwShader* shaders[kHwDirtyStageCount] = {d.vertexShader,   d.fragmentShader,    nullptr,
                                                   d.geometryShader, d.tessControlShader, d.tessEvalShader};
    auto uavs = [&](uint32_t stage, HwDrawUse use) {
        const HwShaderDescriptor* desc = shaders[stage] ? shaders[stage]->desc : nullptr;
        if (!desc) return;
        for (uint32_t i = 0; i < kHwStageUavSlots; ++i)
            if (desc->uavSlotMask >> i & 1) track(hw, units.uavSlots[stage][i], hwDrawUsageCode(use, stageUavs, false));
    };
    if (stageUavs) {
        const uint32_t byFlag[4] = {kHwDirtyVertex, kHwDirtyTessControl, kHwDirtyTessEval, kHwDirtyGeometry};
        for (uint32_t k = 0; k < 4; ++k)
            if (units.stageUavFlags >> k & 1) uavs(byFlag[k], HwDrawUse::GeometryStageUav);
    }
    if (units.fragmentUav) uavs(kHwDirtyFragment, HwDrawUse::FragmentUav);
    for (const HwVertexBufferBinding& b : d.furtherBindings)
        if (b.buffer) track(hw, bufferResource(b.buffer), hwDrawUsageCode(HwDrawUse::VertexBuffer, stageUavs, false));
    if (feedbackActive && d.boundFeedback)
        for (const HwFeedbackBuffer& b : d.boundFeedback->buffers)
            track(hw, bufferResource(b.binding), hwDrawUsageCode(HwDrawUse::FeedbackBuffer, stageUavs, false));
    // What the stages sample: every bound stage when a unit's view changed,
    // else the stages whose program changed.
    const uint32_t order[] = {kHwDirtyVertex, kHwDirtyFragment, kHwDirtyTessControl, kHwDirtyTessEval,
                              kHwDirtyGeometry};
    const bool viewsChanged = dirty.resourceMasks[0] || dirty.resourceMasks[1];
    for (uint32_t s : order) {
        const bool flagged = (dirty.stageDirty[s].flags & kHwStageProgramChanged) != 0;
        const bool bound = shaders[s] != nullptr;
        if (viewsChanged ? bound : (flagged && (bound || s == kHwDirtyVertex)))
            hwTrackStageResources(hw, &dirty, stageUavs, s, bound ? shaders[s]->desc : nullptr);
    }
    // Targets the draw writes.
    const HwFramebuffer* fb = hw->drawFramebuffer;
    const uint8_t* out = dirty.outputDirty;
    if (fb && out[8]) {
        const uint32_t count = hwColorDrawBufferCount(hw);
        for (uint32_t i = 0; i < count; ++i)
            if (out[8] >> i & 1)
                track(hw, resourceOf(fb->targets[i]), hwDrawUsageCode(HwDrawUse::ColorTarget, false, true));
    }
    const uint8_t* key = hw->draw.zcullKey;
    if (fb && (out[2] & 0x10) && fb->depthView)
        track(hw, resourceOf(fb->depthView),
              hwDrawUsageCode(HwDrawUse::DepthTarget, false, (key[0] & kKeyDepthWrites) != 0));
    if (fb && (out[3] & 0x40) && fb->stencilView)
        track(hw, resourceOf(fb->stencilView),
              hwDrawUsageCode(HwDrawUse::StencilTarget, false, (key[1] & kKeyStencilWrites) != 0));
}

}  // namespace

void hwSyncStageResources(HwContext*, CIL2Server_v7q*, HwDirtyState*, HWM_SYNC_FENCE_V7Q*, uint32_t*,
                          const ProgramObject*, uint32_t, const ScmShaderInfo*) {}
