// Fence tracking of a draw's resources.
#include "gl/hw/hw_draw_fences.h"

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_output_merger.h"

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
    HWM_SYNC_RESOURCE_V7Q* sync = syncOf(resource);
    if (!sync) return;
    CIL2Server_v7q* server = &hw->part.server;
    HWM_SYNC_FENCE_V7Q wait{};
    wait.resource = sync;
    wait.code = code;
    hwmUpdateInternalWait_v7q(server, &wait);
    HWM_SYNC_FENCE_V7Q fence{};
    fence.resource = sync;
    fence.code = code;
    hwmUpdateInternalFence_v7q(server, &fence);
    hw->draw.drawFenceRequest |= fence.requestMask;
}

RM_RESOURCE_V7Q* resourceOf(const RM_VIEW_V7Q* view) { return view ? view->pResource : nullptr; }

}  // namespace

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

// Index, vertex, UAV, feedback and shader-resource bindings have no
// records in the hardware context yet; the targets do.
void hwTrackDrawResourceFences(GLContext*, HwContext* hw) {
    const HwFramebuffer* fb = hw->drawFramebuffer;
    const uint8_t* out = hw->dirty.outputDirty;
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
    if (hw->part.server.hwmFence.pendingMask && hwCmdRoom(hw, kRequestDwords))
        hwmSendInternalWaitReq_v7q(&hw->part.server, &hw->cmdCur);
}
