#include "gl/hw/hw_tbr.h"

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_shader.h"
#include "gl/objects/transform_feedback_object.h"

namespace {

constexpr uint32_t kColorTargets = 8;
// Transform-feedback state bits of the bound object.
constexpr uint8_t kFeedbackActive = 0x1;
constexpr uint8_t kFeedbackStateBits = 0x3;
// A resource whose flag byte has this bit set cannot be a tile-based
// target.
constexpr uint8_t kResourceNoTileBased = 0x80;

CIL2Server_v7q* serverOf(HwContext* hw) { return &hw->part.server; }

bool targetsBound(GLContext*, HwContext* hw) {
    for (const RM_VIEW_V7Q* view : serverOf(hw)->boundTargets.color)
        if (view) return true;
    return false;
}

bool noCapture(GLContext* context, HwContext*) {
    const TransformFeedbackState* x = context->modules.transformFeedback;
    const TransformFeedbackObject* bound = x ? x->bound : nullptr;
    // Capturing (active, not paused) writes every vertex out as it goes.
    return !bound || (bound->head.state & kFeedbackStateBits) != kFeedbackActive;
}

bool noWritableResources(GLContext*, HwContext* hw) {
    for (const RM_VIEW_V7Q* view : serverOf(hw)->boundTargets.color)
        if (view && view->pResource && (view->pResource->bBorder & kResourceNoTileBased)) return false;
    return true;
}

// The run's tile size was chosen for the targets it began with: new
// targets are remembered for the begin of the next run.
bool sameTargets(GLContext*, HwContext* hw) {
    CIL2Server_v7q* server = serverOf(hw);
    const RM_BOUND_TARGETS_V7Q& bound = server->boundTargets;
    RM_BOUND_VIEWS_V7Q& last = server->tbr.views;
    bool same = bound.depth == last.depth && bound.stencil == last.stencil;
    for (uint32_t i = 0; i < kColorTargets; ++i) same = same && bound.color[i] == last.renderTarget[i];
    if (same) return true;
    for (uint32_t i = 0; i < kColorTargets; ++i) last.renderTarget[i] = bound.color[i];
    last.depth = bound.depth;
    last.stencil = bound.stencil;
    return false;
}

bool modeAllowed(GLContext*, HwContext* hw) { return rmTbrActive(serverOf(hw)->renderPath); }

bool always(GLContext*, HwContext*) { return true; }

// Constants a run may keep are those inside the stage's mask; any other
// range the shader reads and that changed ends the run.
bool stageConstantsKept(HwContext* hw, const HwShader* shader, uint32_t stage) {
    const uint32_t kept = hw->tbrConstantMask[stage];
    if (!shader || !shader->desc || !shader->desc->hasSamplerConstants || kept == 0) return true;
    const HwStageDirty& dirty = hw->dirty.stageDirty[stage];
    const uint32_t changed = (dirty.flags & kHwStageProgramChanged) ? kHwAllConstantRanges : dirty.constantMask;
    return (shader->constantRangeMask & changed & ~kept) == 0;
}

bool stageConstants(GLContext*, HwContext* hw) {
    const HwDrawState& d = hw->draw;
    return stageConstantsKept(hw, d.vertexShader, kHwDirtyVertex) &&
           stageConstantsKept(hw, d.tessControlShader, kHwDirtyTessControl) &&
           stageConstantsKept(hw, d.tessEvalShader, kHwDirtyTessEval) &&
           stageConstantsKept(hw, d.geometryShader, kHwDirtyGeometry);
}

// A fragment stage that samples a target it renders to needs the target's
// pixels written out first, which a tile-based run holds back.
bool fragmentResources(GLContext*, HwContext* hw) {
    const HwShader* fragment = hw->draw.fragmentShader;
    const HwStageTextures& slots = hw->textureUnits.stages[kHwDirtyFragment];
    uint32_t count = slots.slotCount < kHwStageSlotListMax ? slots.slotCount : kHwStageSlotListMax;
    // The last slot of a stage with sampler constants holds the constants.
    if (fragment && fragment->desc && fragment->desc->hasSamplerConstants && count) --count;
    const RM_BOUND_TARGETS_V7Q& bound = serverOf(hw)->boundTargets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t unit = slots.slotUnits[i];
        if (unit >= kHwTextureUnits) continue;
        const RM_VIEW_V7Q* view = hw->textureUnits.views[unit];
        if (!view || !view->pResource) continue;
        for (const RM_VIEW_V7Q* target : bound.color)
            if (target && target->pResource == view->pResource) return false;
    }
    return stageConstantsKept(hw, fragment, kHwDirtyFragment);
}

using Check = bool (*)(GLContext*, HwContext*);
// The first three decide whether the draw can be tile-based at all; the
// rest whether it continues the open run.
constexpr Check kEligibility[] = {targetsBound, noCapture, noWritableResources};
constexpr Check kContinuation[] = {sameTargets, modeAllowed, always, stageConstants, always, fragmentResources, always};

bool allPass(const Check* checks, size_t count, GLContext* context, HwContext* hw) {
    for (size_t i = 0; i < count; ++i)
        if (!checks[i](context, hw)) return false;
    return true;
}

}  // namespace

bool hwTbrShouldEnable(GLContext* context, HwContext* hw) {
    if (!context || !hw) return false;
    CIL2Server_v7q* server = serverOf(hw);
    // Without tile-based rendering every draw comes here: no run to end
    // unless one is active.
    if (!server->options.EnableTBR) {
        server->tbrDecision = kHwTbrIneligible;
        if (rmTbrActive(server->renderPath)) hwTbrEnd(&hw->part);
        return false;
    }
    if (!allPass(kEligibility, sizeof kEligibility / sizeof kEligibility[0], context, hw)) {
        server->tbrDecision = kHwTbrIneligible;
        hwTbrEnd(&hw->part);
        return false;
    }
    if (allPass(kContinuation, sizeof kContinuation / sizeof kContinuation[0], context, hw)) {
        server->tbrDecision = kHwTbrContinue;
    } else {
        server->tbrDecision = kHwTbrRestart;
        hwTbrEnd(&hw->part);
    }
    ++server->tbrDrawCount;
    return true;
}

uint32_t hwTbrBegin(HwPart* part, uint32_t** cmd) {
    if (!part) return rmInsertTBRBeginCmd_v7q(nullptr, nullptr);
    CIL2Server_v7q* server = &part->server;
    const uint32_t size = rmInsertTBRBeginCmd_v7q(server, nullptr);
    if (cmd) {
        if (*cmd) rmInsertTBRBeginCmd_v7q(server, cmd);
        return size;
    }
    if (!part->service || !part->serverUp) return size;
    HwmCmdSpace space(server, nullptr, size);
    if (space.ok()) rmInsertTBRBeginCmd_v7q(server, space.pos());
    return size;
}

uint32_t hwTbrEnd(HwPart* part, uint32_t** cmd) {
    if (!part) return rmInsertTBREndCmd_v7q(nullptr, nullptr);
    CIL2Server_v7q* server = &part->server;
    const uint32_t size = rmInsertTBREndCmd_v7q(server, nullptr);
    if (!rmTbrActive(server->renderPath)) return size;
    if (cmd) {
        if (*cmd) rmInsertTBREndCmd_v7q(server, cmd);
        return size;
    }
    if (!part->service || !part->serverUp) return size;
    HwmCmdSpace space(server, nullptr, size);
    if (space.ok()) rmInsertTBREndCmd_v7q(server, space.pos());
    return size;
}

uint32_t hwTbrFlushHook(HwPart* part, uint32_t** cmd) {
    const uint32_t size = rmInsertTBREndCmd_v7q(nullptr, nullptr);
    if (!part || !cmd || !*cmd) return size;
    CIL2Server_v7q* server = &part->server;
    if (server->tbrBufferState == kHwTbrBufferOpen) {
        *(*cmd)++ = RM_TBR_END_WORD;
        server->tbrBufferState = kHwTbrBufferClosed;
    }
    return size;
}
