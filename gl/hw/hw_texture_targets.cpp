// Texture levels attached to framebuffers: the resource gets the target
// usage of its attachment (made again, keeping its levels, when it was made
// without), and the attachment's view is made once and cached in the
// texture's record, one for each face or layer of each level.
#include "gl/hw/hw_texture_targets.h"

#include <algorithm>

#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_share.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"

namespace {

uint32_t usageFor(uint32_t attachment, const FormatDesc& d) {
    if (attachment < kFramebufferColorAttachments) return kHwTextureUsageColor;
    if (d.depth.bits && d.stencil.bits) return kHwTextureUsageDepth | kHwTextureUsageDepthStencil;
    if (d.depth.bits) return kHwTextureUsageDepth;
    return kHwTextureUsageStencil;
}

uint64_t coreUsageOf(uint32_t usage) {
    if (usage & kHwTextureUsageColor) return RM_USAGE_RENDER_TARGET;
    if (usage & kHwTextureUsageDepth) return RM_USAGE_DEPTH;
    return RM_USAGE_STENCIL;
}

}  // namespace

int32_t hwTextureChainTop(const TextureObject* texture, const TextureImage& base) {
    uint32_t size = uint32_t(std::max(base.innerWidth, 1));
    if (texture->targetIndex != kTexture1D && texture->targetIndex != kTexture1DArray)
        size = std::max(size, uint32_t(std::max(base.innerHeight, 1)));
    if (texture->targetIndex == kTexture3D) size = std::max(size, uint32_t(std::max(base.innerDepth, 1)));
    int32_t top = 0;
    while (size > 1) {
        size >>= 1;
        ++top;
    }
    return top;
}

int32_t hwTextureStorageTop(const TextureObject* texture) {
    int32_t top = std::min(texture->params.effectiveMaxLevel, texture->params.maxLevel);
    const int32_t baseLevel = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const TextureImage* base = textureImage(texture, 0, uint32_t(baseLevel));
    if (base && base->innerWidth > 0) top = std::min(top, baseLevel + hwTextureChainTop(texture, *base));
    // A view holds its own levels of the owner's chain and no others.
    if (texture->isView && texture->params.viewNumLevels > 0)
        top = std::min(top, texture->params.viewMinLevel + texture->params.viewNumLevels - 1);
    return top > 0 ? top : 0;
}

uint32_t hwTextureTargetSlot(const HwTexture* record, uint32_t index, uint32_t level) {
    if (!record || !record->targetViews) return UINT32_MAX;
    const uint32_t layers = record->targetViewLayers ? record->targetViewLayers : record->targetViewCount;
    if (index >= layers) return UINT32_MAX;
    const uint32_t levels = layers ? record->targetViewCount / layers : 0;
    return level < levels ? level * layers + index : index;
}

namespace {

// The texture's resource made with the target usage and holding `level`
// (made again, its levels carried over, when it was made without), its
// pending levels and `level` uploaded. False when it has none or `level`
// could not reach it.
bool targetStorage(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t usage, uint32_t level) {
    if (!hwTextureOf(texture)) hwTextureCreate(context, texture);
    HwTexture* record = hwTextureOf(texture);
    const int32_t baseLevel = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const TextureImage* base = textureImage(texture, 0, uint32_t(baseLevel));
    if (!record || !base) return false;
    record->usage |= usage;
    // The levels the base image's chain has: an effective maximum level
    // not yet settled (GL's default 1000) would ask for more levels than
    // any resource holds.
    int32_t top = std::min(texture->params.effectiveMaxLevel, texture->params.maxLevel);
    top = std::min(top, baseLevel + hwTextureChainTop(texture, *base));
    if (top < int32_t(level)) top = int32_t(level);
    if (record->storage && !(record->storage->resource->Usage & coreUsageOf(usage))) {
        // Made for sampling only: made again with the target usage, its
        // levels carried over.
        record->keepOld = 1;
        hwTextureCreateResource(context, hw, texture, record->format,
                                record->levelCount - 1 > uint32_t(top) ? record->levelCount - 1 : uint32_t(top));
    } else if (hwTextureCheckStorage(context, texture, base->storageFormatIndex, uint32_t(top))) {
        hwTextureCreateResource(context, hw, texture, base->storageFormatIndex, uint32_t(top));
    }
    if (!record->storage) return false;
    if (hwTextureHasPendingLevels(context, texture)) {
        if (texture->targetIndex == kTexture3D)
            hwTexture3DUploadPending(context, texture);
        else
            hwTextureUploadPending(context, texture);
    }
    // The pending uploads cover the level range a sampler reads; a level
    // drawn into or read back outside it (below the base level, above the
    // maximum) must reach the chip too, or the target shows what the chip
    // held before.
    return hwTextureUploadLevel(context, texture, level);
}

// A view is drawn into its root's resource. The root gets the target usage
// (the view, whose shader view reads the root's resource, is made again
// over a new one), and the view caches target views of its own format over
// the root's resource; binding points them at the view's level and layer in
// the root's numbering.
void ensureViewTarget(GLContext* context, HwContext* hw, TextureObject* view, uint32_t attachment, uint32_t level,
                      uint32_t face, uint32_t layer) {
    TextureObject* root = hwTextureViewRoot(context, view);
    if (!root || root == view) return;
    const TextureParams& p = view->params;
    const uint32_t firstLevel = uint32_t(std::max(p.viewMinLevel, 0));
    const uint32_t firstLayer = uint32_t(std::max(p.viewMinLayer, 0));
    const bool volume = view->targetIndex == kTexture3D;
    // The view's records, like its root's, are numbered from the root's
    // first level and layer.
    const TextureImage* image = textureImage(view, face + firstLayer, level + firstLevel);
    const uint32_t format = !image                                     ? kFormatNone
                            : image->storageFormatIndex != kFormatNone ? image->storageFormatIndex
                                                                       : image->formatIndex;
    if (format == kFormatNone) return;
    const FormatDesc& d = formatDesc(format);
    const uint32_t usage = usageFor(attachment, d);
    const HwTexture* rootRecord = hwTextureOf(root);
    const HwResourceBlock* before = rootRecord ? rootRecord->storage : nullptr;
    if (!targetStorage(context, hw, root, usage, level + firstLevel)) return;
    rootRecord = hwTextureOf(root);
    HwTexture* record = hwTextureOf(view);
    if (!record || rootRecord->storage != before || !record->shaderView) hwTextureViewCreate(context, view, root);
    record = hwTextureOf(view);
    if (!record || !rootRecord->storage) return;
    HwResourceBlock* storage = rootRecord->storage;
    const uint32_t slice = volume ? 0 : face + firstLayer;
    const uint32_t depthSlice = volume ? layer : 0;
    if (attachment < kFramebufferColorAttachments) {
        // Cached by the slot the framebuffer looks the view up by.
        const bool byLayer = volume || textureIndexIsLayered(view->targetIndex);
        const uint32_t at = hwTextureTargetSlot(record, byLayer ? layer : face, level);
        if (at >= record->targetViewCount || record->targetViews[at]) return;
        record->targetViews[at] = hwCreateRenderTargetView(&hw->part, storage, hwTextureTargetFormat(format), slice,
                                                           level + firstLevel, depthSlice, 1);
        return;
    }
    RM_VIEW_V7Q** target =
        (d.depth.bits || attachment == kFramebufferDepthAttachment) ? &record->depthView : &record->stencilView;
    if (!*target)
        *target = hwCreateDepthStencilView(&hw->part, storage, hwTextureSurfaceFormat(format), slice,
                                           level + firstLevel, depthSlice, 1);
}

}  // namespace

void hwTextureEnsureTarget(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t attachment,
                           uint32_t level, uint32_t face, uint32_t layer) {
    if (!context || !hw || !texture || attachment >= kFramebufferAttachmentCount) return;
    if (texture->isView) return ensureViewTarget(context, hw, texture, attachment, level, face, layer);
    if (!hwTextureOf(texture)) hwTextureCreate(context, texture);
    HwTexture* record = hwTextureOf(texture);
    const TextureImage* image = textureImage(texture, face, level);
    const int32_t baseLevel = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const TextureImage* base = textureImage(texture, 0, uint32_t(baseLevel));
    if (!record || !image || !base || image->storageFormatIndex == kFormatNone) return;
    const FormatDesc& d = formatDesc(image->storageFormatIndex);
    if (!targetStorage(context, hw, texture, usageFor(attachment, d), level)) return;
    const Hw_Surf_Format format = hwTextureSurfaceFormat(image->storageFormatIndex);
    // Volumes are addressed by depth slice, arrays by layer (their array
    // slice), cube maps by face.
    const bool volume = texture->targetIndex == kTexture3D;
    const bool layered = textureIndexIsLayered(texture->targetIndex);
    const uint32_t slice = volume ? 0 : layered ? layer : face;
    const uint32_t depthSlice = volume ? layer : 0;
    if (attachment < kFramebufferColorAttachments) {
        const uint32_t index = volume || layered ? layer : face;
        const uint32_t at = hwTextureTargetSlot(record, index, level);
        if (at >= record->targetViewCount || record->targetViews[at]) return;
        record->targetViews[at] = hwCreateRenderTargetView(
            &hw->part, record->storage, hwTextureTargetFormat(image->storageFormatIndex), slice, level, depthSlice, 1);
        return;
    }
    RM_VIEW_V7Q** view =
        (d.depth.bits || attachment == kFramebufferDepthAttachment) ? &record->depthView : &record->stencilView;
    if (!*view) *view = hwCreateDepthStencilView(&hw->part, record->storage, format, slice, level, depthSlice, 1);
}
