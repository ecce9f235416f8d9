// Textures that read memory they do not own, or hand theirs to others: a
// texture view reads its root's resource through a shader view of its own
// range, a buffer texture reads its buffer object's resource, and an
// exported texture level names the allocation that holds it.
#include "gl/hw/hw_texture_share.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_shadow.h"
#include "core/services/mm.h"
#include "core/services/svc_device.h"
#include "core/services/svc_resource.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shared_resource.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"

namespace {

constexpr uint32_t kGlTexture = 0x1702;
constexpr uint32_t kGlRenderbuffer = 0x8D41;

Hw_Surf_Format viewFormat(Hw_Surf_Format format) {
    if (format == HSF_S8_UINT_D24_UNORM) return HSF_D24_UNORM;
    if (format == HSF_S8_UINT_D32_FLOAT) return HSF_D32_FLOAT;
    return format;
}

uint32_t handleOf(const RM_RESOURCE_V7Q* r, uint32_t subresource) {
    if (!r || !r->pAllocation || !r->AllocationCount) return 0;
    uint32_t slot = 0;
    if (subresource && r->pSubResourceInfo && subresource < r->SubResourceCount)
        slot = (r->pSubResourceInfo[subresource].SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    if (slot >= r->AllocationCount) slot = 0;
    return hwAllocationShareHandle(r->pAllocation[slot].hAllocation);
}

// A resource over the one allocation of `root` opened in `open`: the root's
// shape, format and layout, its memory imported rather than allocated. Null
// (nothing left) when the core refuses it.
HwResourceBlock* resourceOverOpened(HwContext* hw, const RM_RESOURCE_V7Q* root, const HwSharedOpen& open) {
    // The root's layout bits (tiled or linear) describe the memory; the
    // imported bit keeps the core from allocating or freeing it.
    HwResourceBlock* block = hwAllocResourceBlockLike(&hw->part, root, root->Flags | RM_FLAG_IMPORTED);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    MM_ALLOCATION_V7Q described{};
    described.desc = *open.info->desc;
    const RM_IMPORTED_ALLOCATION_V7Q import{static_cast<__SvcAllocation*>(open.allocation), &described};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.ImportCount = 1;
    create.pImports = &import;
    if (rmCreateResource_v7q(&hw->part.server, &create) != CORE_OK) {
        hwDestroyResourceBlock(&hw->part, block);
        return nullptr;
    }
    if (g_VmiMode) block->handle = open.handle;
    return block;
}

// The view's own resource over its root's memory, so that the view can be
// rendered into like any texture. Only a root whose levels live in one
// allocation (no separate stencil plane) can be shared this way; any other
// keeps reading through the shader view alone.
void ownResourceOverRoot(HwContext* hw, HwTexture* record, const RM_RESOURCE_V7Q* root) {
    if (root->AllocationCount != 1 || !root->pAllocation || (root->ppStencilResource && *root->ppStencilResource))
        return;
    HwSharedOpen open{};
    open.handle = hwAllocationShareHandle(root->pAllocation[0].hAllocation);
    open.source = root->pAllocation;
    if (!hwOpenSharedResource(hw, &open)) return;
    HwResourceBlock* block = open.info && open.allocation ? resourceOverOpened(hw, root, open) : nullptr;
    if (!block) {
        svcFreeOpenResourceInfo(hw->part.service, open.info);
        return;
    }
    rmSetResourceForceFlushFlagForOGLOpenResource_v7q(const_cast<RM_RESOURCE_V7Q*>(root), block->resource);
    // The open information is kept, not freed at once: its hold keeps the
    // root's memory alive under this resource should the root go first.
    record->openHold = open.info;
    record->storage = block;
}

}  // namespace

void hwTextureViewCreate(GLContext* context, TextureObject* view, TextureObject* origin) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !view) return;
    if (!hwTextureOf(view)) hwTextureCreate(context, view);
    HwTexture* record = hwTextureOf(view);
    const TextureParams& p = view->params;
    const int32_t firstLevel = p.viewMinLevel > 0 ? p.viewMinLevel : 0;
    const int32_t levels = p.viewNumLevels > 0 ? p.viewNumLevels : 1;
    const int32_t firstLayer = p.viewMinLayer > 0 ? p.viewMinLayer : 0;
    uint32_t layers = uint32_t(p.viewNumLayers > 0 ? p.viewNumLayers : 1);
    TextureObject* root = hwTextureViewRoot(context, origin);
    const HwTexture* rootRecord = hwTextureOf(root);
    if (!record || !root || !rootRecord || !rootRecord->storage || !rootRecord->storage->resource) return;
    const TextureImage* image = textureImage(view, uint32_t(firstLayer), uint32_t(firstLevel));
    if (!image) image = textureImage(root, uint32_t(firstLayer), uint32_t(firstLevel));
    const Hw_Surf_Format format =
        image ? hwTextureSurfaceFormat(image->storageFormatIndex) : rootRecord->storage->resource->Format;
    const uint32_t dimension = hwViewDimension(view, root, &layers);
    // A view made again replaces what it had; nothing of it is carried over
    // (its content is its root's).
    record->keepOld = 0;
    hwTextureReleaseStorage(context, hw, view, record, false, false);
    RM_VIEW_V7Q* shader =
        hwCreateResourceViewFor(&hw->part, rootRecord->storage, viewFormat(format), dimension, uint32_t(firstLayer),
                                layers, uint32_t(firstLevel), uint32_t(firstLevel + levels));
    if (!shader) return;
    shader->ClientWord = (shader->ClientWord & ~0xFFFFFFFFull) | hwTextureDimension(view->targetIndex);
    shader->ViewFlags |= 1;
    record->shaderView = shader;
    // A target view for each layer, or each slice of a volume's first level.
    const uint32_t targets =
        view->targetIndex == kTexture3D && image ? uint32_t(std::max(image->depth, 1)) : std::max(layers, 1u);
    record->targetViewCount = targets;
    record->targetViewLayers = 0;
    record->targetViews = static_cast<RM_VIEW_V7Q**>(calloc(targets, sizeof(RM_VIEW_V7Q*)));
    record->baseLevel = rootRecord->baseLevel;
    record->levelCount = rootRecord->levelCount;
    record->format = rootRecord->format;
    record->faceCount = rootRecord->faceCount;
    ownResourceOverRoot(hw, record, rootRecord->storage->resource);
}

namespace {

// The three-channel surface format of a buffer texture's 96-bit internal
// format; HSF_UNKNOWN for every other.
Hw_Surf_Format tripleChannelFormat(uint32_t internalFormat) {
    switch (internalFormat) {
    case GL_RGB32F: return HSF_R32G32B32_FLOAT;
    case GL_RGB32I: return HSF_R32G32B32_SINT;
    case GL_RGB32UI: return HSF_R32G32B32_UINT;
    default: return HSF_UNKNOWN;
    }
}

}  // namespace

void hwTexBuffer(GLContext* context, TextureObject* texture, int releaseOnly) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !texture) return;
    if (!hwTextureOf(texture)) hwTextureCreate(context, texture);
    HwTexture* record = hwTextureOf(texture);
    if (!record) return;
    hwTextureResetStorage(context, hw, texture, 0, 0);
    if (releaseOnly) return;
    const auto* buffer = texture->buffer ? static_cast<const HwBuffer*>(texture->buffer->hardware) : nullptr;
    const TextureImage* image = textureImage(texture, 0, 0);
    const RM_RESOURCE_V7Q* source = buffer && buffer->resource ? buffer->resource->resource : nullptr;
    if (!source || !image || source->AllocationCount != 1 || !source->pAllocation) return;
    const uint32_t format = image->storageFormatIndex;
    // A three-component 32-bit level is kept as three single-channel texels
    // a texel; the view reads them as the one three-channel texel they are,
    // so that a fetch gives all three components and the size query the
    // texel count.
    const Hw_Surf_Format triple = tripleChannelFormat(image->internalFormat);
    const Hw_Surf_Format surface = triple != HSF_UNKNOWN ? triple : hwTextureSurfaceFormat(format);
    const int32_t elements = image->width > 0 ? (triple != HSF_UNKNOWN ? image->width / 3 : image->width) : 0;
    // The texture gets a buffer resource of its own format over the
    // buffer's memory; the open's hold keeps that memory should the buffer
    // go first.
    HwSharedOpen open{};
    open.handle = hwAllocationShareHandle(source->pAllocation[0].hAllocation);
    open.source = source->pAllocation;
    if (!hwOpenSharedResource(hw, &open)) return;
    HwResourceBlock* block = nullptr;
    if (open.info && open.allocation) {
        RM_RESOURCE_V7Q shape{};
        shape.Pool = source->Pool;
        shape.Dimension = RESOURCE_DIMENSION_BUFFER;
        shape.Width = uint32_t(elements > 0 ? elements : 1);
        shape.Height = shape.Depth = shape.MipLevels = shape.ArraySize = shape.SubResourceCount = 1;
        shape.SampleCount = 1;
        shape.Flags = source->Flags & (RM_FLAG_TILED | RM_FLAG_HW_LINEAR_PITCH);
        shape.Usage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;
        shape.Format = surface;
        block = resourceOverOpened(hw, &shape, open);
    }
    if (!block) {
        svcFreeOpenResourceInfo(hw->part.service, open.info);
        return;
    }
    rmSetResourceForceFlushFlagForOGLOpenResource_v7q(buffer->resource->resource, block->resource);
    record->openHold = open.info;
    record->storage = block;
    RM_VIEW_V7Q* view = hwCreateResourceViewFor(&hw->part, block, surface, RESOURCE_DIMENSION_BUFFER, 0, 1, 0, 1);
    if (view) {
        view->FirstElementOffset = uint32_t(texture->bufferOffset);
        view->ElementCount = uint32_t(elements);
    }
    record->shaderView = view;
    record->levelCount = 1;
    record->faceCount = 1;
    record->baseLevel = 0;
    record->format = format;
}

namespace {

// The texture's record with a resource made for its current level range
// (the levels of its base image's chain up to the effective top one when it
// is complete, else its base level, and at least up to `level`); null when
// it has none.
HwTexture* withResource(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t level) {
    if (!hwTextureOf(texture)) hwTextureCreate(context, texture);
    HwTexture* record = hwTextureOf(texture);
    const int32_t base = texture->params.baseLevel > 0 ? texture->params.baseLevel : 0;
    const TextureImage* image = textureImage(texture, 0, uint32_t(base));
    if (!record || !image) return nullptr;
    int32_t top = 0;
    if (checkTextureCompleteness(context, texture, nullptr, 0)) {
        // An effective top level not yet settled (GL's default 1000) would
        // ask for more levels than any resource holds.
        top = std::min(texture->params.effectiveMaxLevel, texture->params.maxLevel);
        top = std::max(std::min(top, base + hwTextureChainTop(texture, *image)), 0);
    }
    if (top < int32_t(level)) top = int32_t(level);
    if (!record->storage || hwTextureCheckStorage(context, texture, image->storageFormatIndex, uint32_t(top)))
        hwTextureCreateResource(context, hw, texture, image->storageFormatIndex, uint32_t(top));
    return record->storage ? record : nullptr;
}

}  // namespace

RM_RESOURCE_V7Q* hwTextureShareResource(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    HwContext* hw = hwctxOf(context);
    HwTexture* record = hw && texture && level < 32 ? withResource(context, hw, texture, level) : nullptr;
    if (!record || face >= record->faceCount || level >= record->levelCount) return nullptr;
    // Whoever reads the memory next finds every level GL was given.
    const bool uploaded = texture->targetIndex == kTexture3D ? hwTexture3DUploadPending(context, texture)
                                                             : hwTextureUploadPending(context, texture);
    return uploaded ? record->storage->resource : nullptr;
}

uint32_t hwTextureExportImage(GLContext* context, void* object, uint32_t type, uint32_t face, uint32_t level) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !object) return 0;
    if (type == kGlRenderbuffer) {
        const auto* rb = static_cast<const RenderbufferObject*>(object);
        return rb->hw && rb->hw->block ? handleOf(rb->hw->block->resource, 0) : 0;
    }
    if (type != kGlTexture) return 0;
    auto* texture = static_cast<TextureObject*>(object);
    HwTexture* record = withResource(context, hw, texture, 0);
    if (!record) return 0;
    // The image's other users read the memory: every level GL was given is
    // put there, and the commands that put it there are sent now.
    const bool uploaded = texture->targetIndex == kTexture3D ? hwTexture3DUploadPending(context, texture)
                                                             : hwTextureUploadPending(context, texture);
    if (!uploaded || !record->storage) return 0;
    const uint32_t subresource = face || level ? level + face * record->levelCount : 0;
    // An image of a level inside the chain is read from its place as plain
    // texels: the level's compressed pixels are resolved first.
    RM_RESOURCE_V7Q* resource = record->storage->resource;
    if (subresource && resource->HwCompressFormat && subresource < resource->SubResourceCount &&
        rmResolveSubresource_v7q(&hw->part.server, resource, subresource, nullptr, nullptr, nullptr) != CORE_OK)
        return 0;
    if (context->hooks.Flush) context->hooks.Flush(context);
    return handleOf(record->storage->resource, subresource);
}

bool hwTextureLevelPlace(const TextureObject* texture, uint32_t face, uint32_t level, HwTextureLevelPlace* place) {
    const HwTexture* record = texture ? hwTextureOf(texture) : nullptr;
    const RM_RESOURCE_V7Q* r = record && record->storage ? record->storage->resource : nullptr;
    if (!r || !r->pSubResourceInfo) return false;
    const uint32_t subresource = face || level ? level + face * record->levelCount : 0;
    if (subresource >= r->SubResourceCount) return false;
    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[subresource];
    place->offset = s.pSliceInfo && s.SliceCount ? s.pSliceInfo[0].SliceOffset : 0;
    place->pitch = s.RowPitch;
    place->width = s.Width;
    place->height = s.Height;
    place->tiled = rmIsTiled(r);
    return true;
}

void hwFillTextureShareHooks(DriverHookTable* t) {
    t->TextureView = hwTextureViewCreate;
    t->TexBuffer = hwTexBuffer;
    t->GetTextureImageResource = hwTextureExportImage;
}
