// A texture a stage samples while it is also attached to the draw
// framebuffer: on boards that need it, the pipe is flushed after the draw
// so that the next draw samples what this one rendered.
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_view.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_texture_units.h"

namespace {

const RM_RESOURCE_V7Q* resourceOf(const RM_VIEW_V7Q* v) { return v ? v->pResource : nullptr; }

bool attached(const HwContext* hw, const RM_RESOURCE_V7Q* r) {
    const HwFramebuffer* fb = hw->drawFramebuffer;
    if (!fb || !r) return false;
    const uint32_t n = hwColorDrawBufferCount(hw);
    for (uint32_t i = 0; i < n && i < kHwColorTargets; ++i)
        if (resourceOf(fb->targets[i]) == r) return true;
    return resourceOf(fb->depthView) == r || resourceOf(fb->stencilView) == r;
}

}  // namespace

void hwFlushPipeForQuery(GLContext*, HwContext* hw) {
    const HwDrawState& d = hw->draw;
    const struct {
        const HwShader* shader;
        uint32_t stage;
    } stages[] = {{d.vertexShader, kHwDirtyVertex},
                  {d.fragmentShader, kHwDirtyFragment},
                  {d.geometryShader, kHwDirtyGeometry},
                  {d.tessControlShader, kHwDirtyTessControl},
                  {d.tessEvalShader, kHwDirtyTessEval}};
    for (const auto& s : stages) {
        if (!s.shader) continue;
        const HwStageTextures& list = hw->textureUnits.stages[s.stage];
        for (uint32_t i = 0; i < list.slotCount && i < kHwStageSlotListMax; ++i) {
            const uint32_t u = list.slotUnits[i];
            if (u >= kHwTextureUnits || !attached(hw, resourceOf(hw->textureUnits.views[u]))) continue;
            CIL2Server_v7q* server = &hw->part.server;
            if (!hwCmdGetSpace(hw, hwmFlushPipeSize(server))) return;
            hwmFlushPipe_v7q(server, &hw->cmdCur);
            hwCmdCommit(hw);
            return;
        }
    }
}
