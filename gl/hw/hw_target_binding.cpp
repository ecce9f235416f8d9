// Render-target binding and the write fences of targets that stop being
// bound.
#include "gl/hw/hw_target_binding.h"

#include <GL/glcorearb.h>

#include <algorithm>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"

namespace {

constexpr uint32_t kTextureTarget3D = 2;  // attachments index volumes by layer
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

// Drops one colour or depth-stencil writer of a resource; the last one
// records the unit's current fence as the resource's last write.
void releaseWriter(HwContext* hw, RM_RESOURCE_V7Q* r, bool depthStencil, uint32_t bindingBit) {
    if (!r) return;
    if (HWM_SYNC_RESOURCE_V7Q* sync = r->pSyncInfo) {
        uint32_t& count = depthStencil ? sync->computeWrite : sync->drawWrite;
        if (count > 0 && --count == 0) hwmUpdateWriteFenceToUnboundResource(&hw->part.server, sync, depthStencil);
    }
    r->TargetBindingMask &= ~bindingBit;
}

void acquireWriter(RM_RESOURCE_V7Q* r, bool depthStencil, uint32_t bindingBit) {
    if (!r) return;
    if (HWM_SYNC_RESOURCE_V7Q* sync = r->pSyncInfo) ++(depthStencil ? sync->computeWrite : sync->drawWrite);
    r->TargetBindingMask |= bindingBit;
}

RM_RESOURCE_V7Q* companionOf(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view ? view->pResource : nullptr;
    return r && r->ppStencilResource ? *r->ppStencilResource : nullptr;
}

// Depth formats whose class change makes the depth-test state be written
// again: float depth, 24-bit depth, and everything else.
int depthClass(const RM_VIEW_V7Q* view) {
    switch (view ? uint32_t(view->Format) : 0u) {
    case 119:
    case 404: return 1;
    case 134:
    case 402: return 2;
    default: return 0;
    }
}

uint32_t stencilCode(const RM_VIEW_V7Q* view) {
    const uint32_t format = view->Format;
    if (isDepthStencilSurfaceFormat(format)) return 8;
    return format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0;
}

uint32_t levelOf(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    return r && r->MipLevels ? view->FirstSubresource % r->MipLevels : 0;
}
// A volume's slice is not a subresource: its view names the level as its
// first subresource and the slice as its first depth slice.
bool isVolume(const RM_VIEW_V7Q* view) {
    return view->pResource && view->pResource->Dimension == RESOURCE_DIMENSION_3D;
}
uint32_t sliceOf(const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    if (isVolume(view)) return view->FirstDepthSlice;
    return r && r->MipLevels ? view->FirstSubresource / r->MipLevels : 0;
}

void subresourceSize(const RM_VIEW_V7Q* view, uint32_t* width, uint32_t* height) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    if (!r) {
        *width = *height = 0;
        return;
    }
    if (r->pSubResourceInfo && view->FirstSubresource < r->SubResourceCount) {
        *width = r->pSubResourceInfo[view->FirstSubresource].Width;
        *height = r->pSubResourceInfo[view->FirstSubresource].Height;
        return;
    }
    const uint32_t level = levelOf(view);
    *width = std::max(r->Width >> level, 1u);
    *height = std::max(r->Height >> level, 1u);
}

uint32_t sampleCodeOf(const RM_VIEW_V7Q* view) {
    return view && view->pResource ? uint32_t(view->pResource->MsaaMode) : 0;
}

// The sample mode of a framebuffer without attachments: its default sample
// count rounded up to the next mode the chip has (1, 2, 4 or 8 samples).
uint32_t defaultSampleCode(const FramebufferObject* framebuffer) {
    uint32_t code = 0;
    while (code < 3 && (1u << code) < framebuffer->defaultSamples) ++code;
    return code;
}

// Points a view at (level, first face or layer, count) of its resource and
// has the core describe it again. True when anything moved.
bool repoint(HwContext* hw, RM_VIEW_V7Q* view, uint32_t level, uint32_t slice, uint32_t count) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    if (!r) return false;
    if (levelOf(view) == level && sliceOf(view) == slice && view->ArrayCount == count) return false;
    const uint32_t oldFirst = view->FirstSubresource, oldCount = view->ArrayCount, oldDepth = view->FirstDepthSlice;
    if (isVolume(view)) {
        view->FirstSubresource = level;
        view->FirstDepthSlice = slice;
    } else {
        view->FirstSubresource = slice * std::max(r->MipLevels, 1u) + level;
    }
    view->ArrayCount = count;
    RM_CREATEVIEW_ARG_V7Q arg{view, 0, 0};
    const bool depth = hwViewKind(view) == kHwViewDepthStencil;
    auto create = [&] {
        return depth ? rmCreateDepthStencilView_v7q(&hw->part.server, &arg)
                     : rmCreateRenderTargetView_v7q(&hw->part.server, &arg);
    };
    if (create() != CORE_OK) {
        // The attachment names nothing the resource has: keep the view as
        // it was rather than leave it half described.
        view->FirstSubresource = oldFirst;
        view->ArrayCount = oldCount;
        view->FirstDepthSlice = oldDepth;
        create();
        return false;
    }
    return true;
}

const FramebufferAttachment* textureAttachment(const FramebufferObject* fb, uint32_t index) {
    if (!hwfboIsUser(fb) || index >= kFramebufferAttachmentCount) return nullptr;
    const FramebufferAttachment* a = &fb->attachments[index];
    return a->type == GL_TEXTURE && a->object ? a : nullptr;
}

uint32_t layerCountOf(const FramebufferAttachment* a, bool byLayer) {
    if (!a->layered) return 1;
    const auto* texture = static_cast<const TextureObject*>(a->object);
    // A view's records are numbered from its root's first level and layer,
    // and it spans its own layers only.
    const bool view = texture->isView != 0;
    const uint32_t face = a->face + (view ? uint32_t(std::max(texture->params.viewMinLayer, 0)) : 0);
    const uint32_t level = a->level + (view ? uint32_t(std::max(texture->params.viewMinLevel, 0)) : 0);
    if (byLayer && face < texture->faceCount && texture->faceImages && texture->faceImages[face] &&
        level < texture->levelCount)
        return std::max<uint32_t>(uint32_t(texture->faceImages[face][level].depth), 1u);
    if (view) return uint32_t(std::max(texture->params.viewNumLayers, 1));
    return std::max(texture->faceCount, 1u);
}

bool describe(HwContext* hw, const FramebufferAttachment* a, RM_VIEW_V7Q* view, bool alwaysFace) {
    const auto* texture = static_cast<const TextureObject*>(a->object);
    const bool byLayer = !alwaysFace && uint32_t(texture->targetIndex) == kTextureTarget3D;
    uint32_t level = a->level;
    uint32_t slice = byLayer ? a->layer : a->face;
    if (alwaysFace) slice = a->face ? a->face : a->layer;
    if (texture->isView) {
        level += uint32_t(texture->params.viewMinLevel);
        slice += uint32_t(texture->params.viewMinLayer);
    }
    return repoint(hw, view, level, slice, layerCountOf(a, byLayer));
}

void setColourDirty(HwDirtyState& d, uint32_t slot) {
    const uint8_t bit = uint8_t(1u << slot);
    d.outputDirty[8] |= bit;
    d.outputDirty[9] |= bit;
    d.outputDirty[10] |= bit;
    d.outputDirty[2] |= 0x01;
    d.outputDirty[1] |= 0x01;
    // Bit 3 too: the blend colour's words are in the form of the target's
    // format, written again for the new target.
    d.outputDirty[0] |= 0x9F;
    d.outputDirty[6] |= 0x80;
    d.outputDirty[4] |= 0x01;
    d.rasterDirty[2] |= 0x02;
}

bool isBoundDraw(const GLContext* context, const FramebufferObject* framebuffer) {
    if (!hwfboIsUser(framebuffer)) return !hwfboIsUser(static_cast<const FramebufferObject*>(context->drawFramebuffer));
    return context->drawFramebuffer == framebuffer;
}

void storeDraw(HwFramebuffer* record, uint32_t count, uint8_t yInverted, uint32_t integerMask, uint32_t floatMask,
               uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth, RM_VIEW_V7Q* stencil,
               const HwTargetExtents& e) {
    for (uint32_t i = 0; i < kHwColorTargets; ++i) record->targets[i] = i < count ? colour[i] : nullptr;
    record->packedDepthStencil = packed;
    record->yInverted = yInverted;
    record->integerTargets = uint8_t(integerMask);
    record->floatTargets = uint8_t(floatMask);
    record->depthView = depth;
    record->stencilView = stencil;
    record->width = e.width;
    record->height = e.height;
    record->sampleCode = e.sampleCode;
}

// Steps shared by both draw bindings once the record is the bound one.
void bindDraw(GLContext* context, HwContext* hw, uint8_t yInverted, uint32_t integerMask, uint32_t floatMask,
              uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth, RM_VIEW_V7Q* stencil,
              HwFramebuffer* record, HwFramebuffer* old, FramebufferObject* framebuffer) {
    RM_VIEW_V7Q* none[kHwColorTargets] = {};
    if (!colour) colour = none;
    HwFramebuffer probe{};
    for (uint32_t i = 0; i < kHwColorTargets; ++i) probe.targets[i] = colour[i];
    const uint32_t count = hwColorSlotCount(context, framebuffer, &probe, old);
    const HwTargetExtents e = hwComputeTargetExtents(colour, count, depth, stencil, framebuffer);
    for (uint32_t i = 0; i < count; ++i)
        hwBindColorTarget(hw, framebuffer, colour[i], old ? old->targets[i] : nullptr, i);
    hwBindDepthTarget(hw, framebuffer, depth, old ? old->depthView : nullptr);
    hwBindStencilTarget(hw, framebuffer, stencil, depth, packed, old ? old->stencilView : nullptr,
                        old ? old->depthView : nullptr, old ? old->packedDepthStencil : 0);
    hwCompareTargetFlags(hw, yInverted, integerMask, floatMask, record, old);
    hwCompareTargetSize(hw, e.width, e.height, e.sampleCode, old, record);
    if (!record) return;
    storeDraw(record, count, yInverted, integerMask, floatMask, packed, colour, depth, stencil, e);
    RM_BOUND_TARGETS_V7Q& bound = hw->part.server.boundTargets;
    for (uint32_t i = 0; i < kHwColorTargets; ++i) bound.color[i] = record->targets[i];
    bound.depth = depth;
    bound.stencil = stencil;
}

}  // namespace

uint32_t hwColorSlotCount(const GLContext* context, const FramebufferObject* framebuffer, const HwFramebuffer* a,
                          const HwFramebuffer* b) {
    uint32_t count = 0;
    if (hwfboIsUser(framebuffer)) {
        count = framebuffer->drawBufferCount;
    } else if (context && context->state.colorBuffer.drawBuffers) {
        const uint32_t limit = std::min(context->limits.maxDrawBuffers, kHwColorTargets);
        for (uint32_t i = 0; i < limit; ++i)
            if (context->state.colorBuffer.drawBuffers[i]) count = i + 1;
    }
    for (const HwFramebuffer* r : {a, b}) {
        if (!r) continue;
        for (uint32_t i = 0; i < kHwColorTargets; ++i)
            if (r->targets[i]) count = std::max(count, i + 1);
    }
    return std::min(count, kHwColorTargets);
}

bool hwDescribeColorAttachment(HwContext* hw, FramebufferObject* framebuffer, uint32_t slot, RM_VIEW_V7Q* view,
                               bool useDrawBuffer) {
    if (!view || !hwfboIsUser(framebuffer)) return false;
    uint32_t buffer =
        useDrawBuffer ? (slot < kHwColorTargets ? framebuffer->drawBuffers[slot] : 0) : framebuffer->readBuffer;
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return false;
    const FramebufferAttachment* a = textureAttachment(framebuffer, buffer - GL_COLOR_ATTACHMENT0);
    return a && describe(hw, a, view, false);
}

bool hwDescribeDepthAttachment(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* view) {
    const FramebufferAttachment* a = view ? textureAttachment(framebuffer, kFramebufferDepthAttachment) : nullptr;
    return a && describe(hw, a, view, true);
}

bool hwDescribeStencilAttachment(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* view) {
    const FramebufferAttachment* a = view ? textureAttachment(framebuffer, kFramebufferStencilAttachment) : nullptr;
    return a && describe(hw, a, view, true);
}

HwTargetExtents hwComputeTargetExtents(RM_VIEW_V7Q* const* views, uint32_t count, RM_VIEW_V7Q* depth,
                                       RM_VIEW_V7Q* stencil, const FramebufferObject* framebuffer) {
    uint32_t minWidth = kNoTarget, minHeight = kNoTarget;
    RM_VIEW_V7Q* lastColour = nullptr;
    for (uint32_t i = 0; views && i < std::min(count, kHwColorTargets); ++i) {
        if (!views[i]) continue;
        uint32_t w = 0, h = 0;
        subresourceSize(views[i], &w, &h);
        minWidth = std::min(minWidth, w);
        minHeight = std::min(minHeight, h);
        lastColour = views[i];
    }
    RM_VIEW_V7Q* reference = depth ? depth : stencil ? stencil : lastColour;
    if (!reference) {
        if (hwfboIsUser(framebuffer))
            return {framebuffer->defaultWidth, framebuffer->defaultHeight, defaultSampleCode(framebuffer)};
        return {kNoTarget, kNoTarget, 0};
    }
    uint32_t w = 0, h = 0;
    subresourceSize(reference, &w, &h);
    return {std::min(w, minWidth), std::min(h, minHeight), sampleCodeOf(reference)};
}

void hwBindColorTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newView, RM_VIEW_V7Q* oldView,
                       uint32_t slot) {
    if (!hw || slot >= kHwColorTargets) return;
    const bool changed = hwDescribeColorAttachment(hw, framebuffer, slot, newView, true);
    if (newView && newView == oldView && !changed) return;
    const uint32_t bit = 1u << slot;
    if (oldView) releaseWriter(hw, oldView->pResource, false, bit);
    setColourDirty(hw->dirty, slot);
    if (newView) {
        acquireWriter(newView->pResource, false, bit);
        hw->boundColorTargets |= bit;
    } else {
        hw->boundColorTargets &= ~bit;
    }
    hw->boundColorTargetsByte = uint8_t(hw->boundColorTargets);
}

void hwBindDepthTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newView, RM_VIEW_V7Q* oldView) {
    if (!hw) return;
    const bool changed = hwDescribeDepthAttachment(hw, framebuffer, newView);
    if (newView && newView == oldView && !changed) return;
    HwDirtyState& d = hw->dirty;
    uint8_t& enable = hw->part.server.boundTargets.enableA;
    if (oldView) {
        releaseWriter(hw, oldView->pResource, true, RM_TARGET_BOUND_DEPTH);
    }
    if (!oldView || !newView) {
        d.outputDirty[3] |= 0x80;
        d.rasterDirty[2] |= 0x20;
    }
    d.outputDirty[2] |= 0x10;
    d.rasterDirty[0] |= 0x40;
    if (!newView) {
        enable &= uint8_t(~(RM_TARGET_ENABLE_DEPTH | RM_TARGET_ENABLE_DEPTH_FLAG));
        return;
    }
    acquireWriter(newView->pResource, true, RM_TARGET_BOUND_DEPTH);
    enable |= RM_TARGET_ENABLE_DEPTH;
    const uint8_t flagBit = (newView->ViewFlags & 1u) ? RM_TARGET_ENABLE_DEPTH_FLAG : 0;
    enable = uint8_t((enable & ~RM_TARGET_ENABLE_DEPTH_FLAG) | flagBit);
    if (!oldView || depthClass(oldView) != depthClass(newView)) d.outputDirty[6] |= 0x10;
}

void hwBindStencilTarget(HwContext* hw, FramebufferObject* framebuffer, RM_VIEW_V7Q* newStencil, RM_VIEW_V7Q* newDepth,
                         uint8_t newPacked, RM_VIEW_V7Q* oldStencil, RM_VIEW_V7Q* oldDepth, uint8_t oldPacked) {
    if (!hw) return;
    const bool changed = hwDescribeStencilAttachment(hw, framebuffer, newStencil);
    if (newStencil && newStencil == oldStencil && !changed) return;
    RM_BOUND_TARGETS_V7Q& bound = hw->part.server.boundTargets;
    if (oldStencil)
        releaseWriter(hw, oldStencil->pResource, true, RM_TARGET_BOUND_STENCIL);
    else if (oldPacked && oldDepth)
        releaseWriter(hw, companionOf(oldDepth), true, RM_TARGET_BOUND_STENCIL);
    uint32_t code = 0;
    if (newStencil) {
        acquireWriter(newStencil->pResource, true, RM_TARGET_BOUND_STENCIL);
        code = stencilCode(newStencil);
        bound.enableA |= RM_TARGET_ENABLE_STENCIL;
    } else if (newPacked && newDepth && companionOf(newDepth)) {
        acquireWriter(companionOf(newDepth), true, RM_TARGET_BOUND_STENCIL);
        code = 8;
        bound.enableA |= RM_TARGET_ENABLE_STENCIL;
    } else {
        bound.enableA &= uint8_t(~RM_TARGET_ENABLE_STENCIL);
        bound.enableB &= uint8_t(~RM_TARGET_ENABLE_STENCIL_KEPT);
    }
    HwDirtyState& d = hw->dirty;
    d.outputDirty[3] |= 0x40;
    if (code != hw->stencilFormatCode) {
        hw->stencilFormatCode = code;
        d.outputDirty[2] |= 0xA0;
        d.outputDirty[3] |= 0x06;
    }
}

void hwCompareTargetFlags(HwContext* hw, uint8_t yInverted, uint32_t integerMask, uint32_t floatMask,
                          const HwFramebuffer* next, const HwFramebuffer* old) {
    HwDirtyState& d = hw->dirty;
    const bool all = (next == nullptr) != (old == nullptr);
    if (!all && !old) return;
    if (all || (old->yInverted != 0) != (yInverted != 0)) {
        d.rasterDirty[0] |= 0xA1;
        d.rasterDirty[1] |= 0x80;
        d.rasterDirty[3] |= 0x50;
        d.outputDirty[11] |= 0x02;
    }
    if (all || old->integerTargets != uint8_t(integerMask)) {
        d.outputDirty[9] = 1;
        d.outputDirty[4] |= 0x40;
        d.outputDirty[0] |= 0x04;
    }
    if (all || old->floatTargets != uint8_t(floatMask)) d.outputDirty[1] |= 0x01;
}

void hwCompareTargetSize(HwContext* hw, uint32_t width, uint32_t height, uint32_t sampleCode, const HwFramebuffer* old,
                         const HwFramebuffer* next) {
    HwDirtyState& d = hw->dirty;
    const bool one = (next == nullptr) != (old == nullptr);
    if (one || (old && (old->width != width || old->height != height))) {
        d.rasterDirty[0] |= 0xA0;
        d.outputDirty[11] |= 0x01;
        d.stageDirty[kHwDirtyVertex].flags |= kHwStageRoutines;
    }
    if (!old ? sampleCode == 0 : old->sampleCode == sampleCode) return;
    if (old && old->sampleCode && sampleCode) {
        d.outputDirty[4] |= 0x08;
    } else {
        d.outputDirty[4] = 0xFF;
        d.outputDirty[5] = 0xFF;
    }
    d.outputDirty[1] |= 0x02;
    d.stageDirty[kHwDirtyFragment].constantMask |= 1u << 20;
    hw->currentSampleCode = sampleCode;
}

void hwSetDrawFramebuffer(GLContext* context, HwContext* hw, uint8_t yInverted, uint32_t integerMask,
                          uint32_t floatMask, uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth,
                          RM_VIEW_V7Q* stencil, HwFramebuffer* record, uint32_t, FramebufferObject* framebuffer) {
    if (!hw) return;
    hwfboDropForgottenViews(hw);
    HwFramebuffer* old = hw->drawFramebuffer;
    hw->drawFramebuffer = record;
    if (!old && !record) return;
    bindDraw(context, hw, yInverted, integerMask, floatMask, packed, colour, depth, stencil, record, old, framebuffer);
}

void hwfboEmitColorTargets(GLContext* context, HwContext* hw, uint8_t yInverted, uint32_t integerMask,
                           uint32_t floatMask, uint8_t packed, RM_VIEW_V7Q* const* colour, RM_VIEW_V7Q* depth,
                           RM_VIEW_V7Q* stencil, HwFramebuffer* record, FramebufferObject* framebuffer) {
    if (!hw) return;
    hwfboDropForgottenViews(hw);
    if (isBoundDraw(context, framebuffer)) {
        HwFramebuffer* old = hw->drawFramebuffer;
        hw->drawFramebuffer = record;
        if (!old && !record) return;
        bindDraw(context, hw, yInverted, integerMask, floatMask, packed, colour, depth, stencil, record, old,
                 framebuffer);
        return;
    }
    if (!record) return;
    RM_VIEW_V7Q* none[kHwColorTargets] = {};
    if (!colour) colour = none;
    HwFramebuffer probe{};
    for (uint32_t i = 0; i < kHwColorTargets; ++i) probe.targets[i] = colour[i];
    const uint32_t count = hwColorSlotCount(context, framebuffer, &probe, nullptr);
    const HwTargetExtents e = hwComputeTargetExtents(colour, count, depth, stencil, framebuffer);
    storeDraw(record, count, yInverted, integerMask, floatMask, packed, colour, depth, stencil, e);
}

void hwSetReadFramebuffer(GLContext*, HwContext* hw, uint8_t yInverted, uint8_t readInteger, uint8_t readFloat,
                          uint8_t packed, RM_VIEW_V7Q* readView, RM_VIEW_V7Q* depth, RM_VIEW_V7Q* stencil,
                          HwFramebuffer* record, FramebufferObject* framebuffer) {
    if (!hw || (!hw->readFramebuffer && !record)) return;
    hwfboDropForgottenViews(hw);
    RM_VIEW_V7Q* reference = depth ? depth : stencil ? stencil : readView;
    if (reference && record) {
        uint32_t w = 0, h = 0;
        subresourceSize(reference, &w, &h);
        record->sampleCode = sampleCodeOf(reference);
        record->width = w;
        record->height = h;
    }
    hwDescribeColorAttachment(hw, framebuffer, 0, readView, false);
    hwDescribeDepthAttachment(hw, framebuffer, depth);
    hwDescribeStencilAttachment(hw, framebuffer, stencil);
    if (record) {
        record->yInverted = yInverted;
        record->readInteger = readInteger;
        record->readFloat = readFloat;
        record->packedDepthStencil = packed;
        record->depthView = depth;
        record->stencilView = stencil;
        record->readView = readView;
    }
    hw->readFramebuffer = record;
}

void hwMarkAllStateDirty(GLContext*, HwContext* hw) {
    if (!hw) return;
    HwDirtyState& d = hw->dirty;
    for (uint8_t& b : d.rasterDirty) b = 0xFF;
    for (uint8_t& b : d.outputDirty) b = 0xFF;
    d.miscDirty = 0xFF;
    d.streamOutDirty = 0xFF;
    d.vertexElementsDirty = 0xFFFFFFFFu;
    // The vertex-buffer words too: the chip keeps the registers another
    // context of the device wrote last, and a binding whose base or stride
    // equals what this context's record starts with would never be written.
    constexpr uint16_t kAllBuffers = uint16_t((1u << kHwVertexBuffers) - 1);
    d.vertexBufferWordsADirty = d.vertexBufferWordsBDirty = kAllBuffers;
    const HwDrawState& s = hw->draw;
    const struct {
        HwDirtyStage stage;
        const HwShader* shader;
    } stages[] = {{kHwDirtyVertex, s.vertexShader},
                  {kHwDirtyFragment, s.fragmentShader},
                  {kHwDirtyGeometry, s.geometryShader},
                  {kHwDirtyTessControl, s.tessControlShader},
                  {kHwDirtyTessEval, s.tessEvalShader}};
    for (const auto& e : stages)
        if (e.shader) d.stageDirty[e.stage].flags |= kHwStageProgramChanged;
    // The emitters compare against the depth function written last: none is.
    hw->draw.lastDepthFunc = 0xFFFFFFFFu;
    for (uint8_t& b : hw->draw.zcullKeyEmitted) b = 0xFF;
}
