// A texture a stage samples while it is also attached to the draw
// framebuffer: on boards that cannot read a surface they render to, the
// texture moves to a fresh copy of its storage before the draw; on boards
// that need it, the pipe is flushed after the draw so that the next draw
// samples what this one rendered.
#include <GL/glcorearb.h>

#include "core/chip/hwm_flush.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_storage_copy.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/objects/framebuffer_object.h"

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

// The texture attached at colour target position i of a user framebuffer.
TextureObject* attachedTexture(const FramebufferObject* fbo, uint32_t i) {
    const uint32_t buffer = i < kFramebufferColorAttachments ? fbo->drawBuffers[i] : 0;
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return nullptr;
    const FramebufferAttachment& a = fbo->attachments[buffer - GL_COLOR_ATTACHMENT0];
    return a.type == GL_TEXTURE ? static_cast<TextureObject*>(a.object) : nullptr;
}

// The stage's slots that show `resource` move to a copy of the texture's
// storage; false when none does or the copy cannot be made (the slots then
// keep what they show).
bool copyForStage(GLContext* context, HwContext* hw, uint32_t stage, const HwShader* shader, TextureObject* texture,
                  const RM_RESOURCE_V7Q* resource) {
    const HwStageTextures& list = hw->textureUnits.stages[stage];
    uint32_t count = list.slotCount < kHwStageSlotListMax ? list.slotCount : kHwStageSlotListMax;
    // The last slot of a stage that reads its constants from memory is
    // the constant buffer, not a texture.
    if (count && shader->desc && shader->desc->hasSamplerConstants) --count;
    uint32_t units[kHwStageSlotListMax];
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t u = list.slotUnits[i];
        if (u < kHwTextureUnits && resourceOf(hw->textureUnits.views[u]) == resource) units[found++] = u;
    }
    if (!found) return false;
    const HwResourceBlock* block = hwResourceBlockOf(const_cast<RM_RESOURCE_V7Q*>(resource));
    if (!block || !block->copyAllowed || !hwCopyTextureStorage(context, hw, texture, 0, true)) return false;
    RM_VIEW_V7Q* view = hwTextureOf(texture)->shaderView;
    for (uint32_t k = 0; k < found; ++k) {
        const uint32_t u = units[k];
        hw->textureUnits.views[u] = view;
        hw->dirty.resourceMasks[u / 64] |= uint64_t(1) << (u % 64);
    }
    return true;
}

}  // namespace

void hwCopySampledRenderTargets(GLContext* context, HwContext* hw) {
    auto* fbo = static_cast<FramebufferObject*>(context->drawFramebuffer);
    const HwFramebuffer* fb = hw->drawFramebuffer;
    if (!hwfboIsUser(fbo) || !fb || context->state.enables.rasterizerDiscard) return;
    const HwDrawState& d = hw->draw;
    const struct {
        const HwShader* shader;
        uint32_t stage;
    } stages[] = {{d.vertexShader, kHwDirtyVertex},
                  {d.tessControlShader, kHwDirtyTessControl},
                  {d.tessEvalShader, kHwDirtyTessEval},
                  {d.geometryShader, kHwDirtyGeometry},
                  {d.fragmentShader, kHwDirtyFragment}};
    // The targets' resources before any copy: a copy frees the views the
    // framebuffer record holds until it is built again below.
    const RM_RESOURCE_V7Q* targets[kHwColorTargets] = {};
    const uint32_t n = hwColorDrawBufferCount(hw);
    for (uint32_t i = 0; i < n && i < kHwColorTargets; ++i) targets[i] = resourceOf(fb->targets[i]);
    bool copied = false;
    for (uint32_t i = 0; i < n && i < kHwColorTargets; ++i) {
        TextureObject* texture = attachedTexture(fbo, i);
        if (!targets[i] || !texture) continue;
        for (const auto& s : stages)
            if (s.shader && copyForStage(context, hw, s.stage, s.shader, texture, targets[i])) {
                copied = true;
                break;
            }
    }
    if (!copied) return;
    // A texture's target views come with its storage: the copied ones are
    // made on the new resources before the targets are built again.
    for (uint32_t i = 0; i < n && i < kHwColorTargets; ++i)
        if (TextureObject* texture = attachedTexture(fbo, i)) hwTextureReattachTargets(context, hw, texture);
    hwfboUpdateAttachments(hw, fbo);
    hwfboBuildColorTargets(context, fbo);
}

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
