// A drawable's colour buffer shown as a texture (texture from pixmap, bound
// pbuffers). The texture borrows the drawable's resource and views for as
// long as it is bound: its own storage goes first, the levels count as
// present in the drawable's resource and their CPU copies are dropped.
// Nothing borrowed is freed here; the drawable owns it. The texture holds
// the buffer, so a buffer the drawable drops while the texture is bound
// lives until the texture lets go of it.
#include <cstdlib>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_image_dumps.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

// The cache use of a resource sampled by shaders.
constexpr uint32_t kCacheUsageTexture = 16;

// The faces and levels the drawable gives the texture, bounded by the
// record's arrays.
uint32_t drawableFaces(const TextureObject* texture, const HwTexture* record) {
    const uint32_t faces = texture->faceCount ? texture->faceCount : 1;
    return faces < record->allocatedFaces ? faces : record->allocatedFaces;
}

uint32_t drawableLevels(const TextureObject* texture, const HwTexture* record) {
    // The GL side names the levels the drawable has; a plain colour buffer
    // has the one.
    uint32_t levels = texture->drawableLevelCount > 0 ? uint32_t(texture->drawableLevelCount) : 1;
    if (levels > record->allocatedLevels) levels = record->allocatedLevels;
    return levels < 32 ? levels : 32;
}

}  // namespace

int hwBindDrawableTexture(GLContext* context, void*, void* drawableBuffer, TextureObject* texture) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !texture) return 0;
    if (!hwTextureOf(texture)) hwTextureCreate(context, texture);
    HwTexture* record = hwTextureOf(texture);
    if (!record) return 0;
    // Own storage goes; storage borrowed from a drawable bound before is
    // let go of, so that a rebind never leaves a header behind.
    record->keepOld = 0;
    hwTextureReleaseStorage(context, hw, texture, record, false, false);

    const auto* buffer = static_cast<const DrawableBuffer*>(drawableBuffer);
    HwDrawableResources* colour = buffer ? buffer->resources : nullptr;
    if (!colour || !colour->resource) return 0;
    auto* header = static_cast<HwResourceBlock*>(calloc(1, sizeof(HwResourceBlock)));
    auto* targets = static_cast<RM_VIEW_V7Q**>(calloc(1, sizeof(RM_VIEW_V7Q*)));
    if (!header || !targets) {
        free(header);
        free(targets);
        return 0;
    }
    header->next = header->prev = header;
    header->resource = colour->resource;
    targets[0] = colour->renderTarget;

    const TextureImage* image = textureImage(texture, 0, 0);
    record->usage |= kHwTextureUsageColor;
    record->storage = header;
    record->shaderView = colour->shaderResource;
    record->targetViews = targets;
    record->targetViewCount = 1;
    record->targetViewLayers = 0;
    record->levelCount = drawableLevels(texture, record);
    record->baseLevel = 0;
    record->format = image ? image->storageFormatIndex : kFormatNone;
    record->borrowedFrom = colour;
    // The drawable may let go of its buffer (a new size, a new buffer from
    // the loader, the drawable destroyed) while the texture samples it.
    hwDrawableResourcesHold(colour);

    rmResourceCacheUsageSwitch(&hw->part.server, colour->resource, kCacheUsageTexture, 0, 1, nullptr, 1, 1);

    const uint32_t faces = drawableFaces(texture, record);
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < record->levelCount; ++level) {
            if (const TextureImage* l = textureImage(texture, face, level))
                record->levelDesc[face][level] = HwLevelDesc{l->width,      l->height, l->depth,
                                                             l->layerCount, l->border, int32_t(l->storageFormatIndex)};
            record->levelMask[face] |= 1u << level;
            hwTextureDropCpuCopy(texture, face, level);
        }
    if (hw->resourceDump) dumpResourceBmp(context, colour->resource, 0);
    return 1;
}

int hwReleaseDrawableTexture(GLContext* context, TextureObject* texture) {
    hwTextureRelease(context, texture);
    HwTexture* record = hwTextureOf(texture);
    if (!record || !record->borrowedFrom) return 1;
    const uint32_t levels = drawableLevels(texture, record);
    hwTextureDropBorrowedStorage(hwctxOf(context), record);
    record->levelCount = 0;
    record->format = kFormatNone;
    const uint32_t faces = drawableFaces(texture, record);
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            record->levelDesc[face][level] = HwLevelDesc{0, 0, 0, 1, 0, int32_t(kFormatNone)};
            record->levelMask[face] |= 1u << level;
            hwTextureDropCpuCopy(texture, face, level);
        }
    return 1;
}
