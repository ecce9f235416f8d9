// The hardware texture record and the bookkeeping every texture path shares:
// the record's life, the residency answers, the test whether the resource
// must be made again, the release of the resource (parking it for a content
// copy when asked) and the detaching of its views.
#include "gl/hw/hw_texture.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

constexpr uint32_t kGlTexture = 0x1702;

TextureObject* asTexture(void* object) { return static_cast<TextureObject*>(object); }

void freeRecordArrays(HwTexture* record) {
    if (record->levelDesc) free(record->levelDesc[0]);
    free(record->levelDesc);
    free(record->levelMask);
    free(record->oldLevelMask);
    free(record->targetViews);
    free(record->imageLevelBits);
    record->imageLevelBits = nullptr;
    record->imageLevelBitWords = 0;
}

const TextureImage* baseImage(const TextureObject* texture, uint32_t face) {
    const int32_t base = texture->params.baseLevel;
    return base < 0 ? nullptr : textureImage(texture, face, uint32_t(base));
}

void releaseViews(HwTexture* record) {
    hwFreeView(record->shaderView);
    record->shaderView = nullptr;
    if (record->targetViews) {
        for (uint32_t i = 0; i < record->targetViewCount; ++i) hwFreeView(record->targetViews[i]);
        free(record->targetViews);
        record->targetViews = nullptr;
    }
    hwFreeView(record->depthView);
    hwFreeView(record->stencilView);
    record->depthView = record->stencilView = nullptr;
}

// The hold on a view's root allocation goes with the last resource made
// over it.
void dropOpenHold(HwContext* hw, HwTexture* record) {
    if (record->storage || record->oldStorage) return;
    if (record->openHold && hw && hw->part.service) {
        svcFreeOpenResourceInfo(hw->part.service, record->openHold);
        record->openHold = nullptr;
    }
    if (record->importedAllocation) {
        mmCloseSharedAllocation(record->importedAllocation);
        record->importedAllocation = nullptr;
    }
}

void clearMasks(uint32_t* masks, uint32_t faces) {
    if (masks) memset(masks, 0, faces * sizeof *masks);
}

// The texture no longer has levels of any format.
void forgetLevels(HwTexture* record) {
    record->levelCount = 0;
    record->baseLevel = 0;
    record->format = kFormatNone;
    clearMasks(record->levelMask, record->allocatedFaces);
    record->faceCount = 0;
}

void forgetUnitViews(HwContext* hw, const RM_VIEW_V7Q* view) {
    const RM_VIEW_V7Q* companion = hwViewCompanion(view);
    for (RM_VIEW_V7Q*& unit : hw->textureUnits.views)
        if (unit && (unit == view || unit == companion)) unit = nullptr;
}

bool attaches(const FramebufferObject* fb, const TextureObject* texture) {
    if (!hwfboIsUser(fb)) return false;
    for (const FramebufferAttachment& a : fb->attachments)
        if (a.type == kGlTexture && a.object == texture) return true;
    return false;
}

}  // namespace

// ---- Record life ---------------------------------------------------------------

int hwTextureCreate(GLContext*, void* object) {
    TextureObject* texture = asTexture(object);
    if (!texture) return 0;
    if (texture->hwTexture) return 1;
    auto* record = static_cast<HwTexture*>(calloc(1, sizeof(HwTexture)));
    if (!record) return 0;
    const uint32_t faces = texture->faceCount ? texture->faceCount : 1;
    const uint32_t levels = texture->levelCount ? texture->levelCount : 1;
    record->usage = kHwTextureUsageMade;
    record->format = kFormatNone;
    record->oldFormat = kFormatNone;
    record->allocatedFaces = faces;
    record->allocatedLevels = levels;
    record->levelMask = static_cast<uint32_t*>(calloc(faces, sizeof(uint32_t)));
    record->oldLevelMask = static_cast<uint32_t*>(calloc(faces, sizeof(uint32_t)));
    record->levelDesc = static_cast<HwLevelDesc**>(calloc(faces, sizeof(HwLevelDesc*)));
    // One block holds every face's level shapes; the per-face pointers
    // index into it.
    auto* shapes = static_cast<HwLevelDesc*>(malloc(size_t(faces) * levels * sizeof(HwLevelDesc)));
    if (!record->levelMask || !record->oldLevelMask || !record->levelDesc || !shapes) {
        // A record missing one of its arrays is no record: the texture goes
        // on without one and every later hook sees no storage.
        free(shapes);
        freeRecordArrays(record);
        free(record);
        return 0;
    }
    for (size_t i = 0; i < size_t(faces) * levels; ++i) shapes[i] = HwLevelDesc{0, 0, 0, 0, 0, int32_t(kFormatNone)};
    for (uint32_t f = 0; f < faces; ++f) record->levelDesc[f] = shapes + size_t(f) * levels;
    texture->hwTexture = record;
    return 1;
}

void hwTextureDestroy(GLContext* context, void* object) {
    TextureObject* texture = asTexture(object);
    if (!texture) return;
    if (HwTexture* record = hwTextureOf(texture)) {
        record->keepOld = 0;
        hwTextureReleaseStorage(context, hwctxOf(context), texture, record, false, false);
        freeRecordArrays(record);
        free(record);
    }
    texture->hwTexture = nullptr;
}

void hwCreateDefaultTextureRecords(GLContext* context) {
    for (TextureTargetIndex index = 0; index < kTextureTargets; ++index)
        if (TextureObject* texture = defaultTexture(context, index)) hwTextureCreate(context, texture);
}

// ---- Residency -----------------------------------------------------------------

bool hwTextureHasResource(const HwTexture* texture) { return texture && texture->storage; }

int hwTextureIsAllocated(GLContext*, void* object) {
    const HwTexture* record = hwTextureOf(asTexture(object));
    return record && record->storage && record->levelCount ? 1 : 0;
}

int hwTextureLevelIsAllocated(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    if (!hwTextureIsAllocated(context, texture) || level >= 32) return 0;
    const HwTexture* record = hwTextureOf(texture);
    return face < record->allocatedFaces && (record->levelMask[face] >> level & 1) ? 1 : 0;
}

uint32_t hwLevelRangeMask(uint32_t base, uint32_t top) {
    if (base > 31 || top < base) return 0;
    if (top > 31) top = 31;
    return uint32_t((uint64_t(1) << (top + 1)) - (uint64_t(1) << base));
}

bool hwTextureCheckStorage(GLContext* context, TextureObject* texture, uint32_t format, uint32_t topLevel) {
    if (!texture) return false;
    TextureObject* subject = texture;
    if (texture->isView) {
        TextureObject* root = hwTextureViewRoot(context, texture);
        if (!root || hwTextureIsAllocated(context, root)) return false;
        if (!(root->params.maxLevel >= int32_t(topLevel) && texture->params.baseLevel >= root->params.baseLevel))
            return true;
        subject = root;
    }
    if (subject->targetIndex == kTextureBuffer) return false;
    const TextureImage* base = baseImage(subject, 0);
    if (!base || base->storageFormatIndex == kFormatNone) return false;
    const HwTexture* record = hwTextureOf(subject);
    if (!record) return false;
    if (uint64_t(topLevel) + 1 > record->levelCount || record->format != format) return true;
    if (record->baseLevel > uint32_t(subject->params.baseLevel))
        return !(base->width == 1 && base->height == 1 && base->depth == 1);
    if (texture->vdpauMapped && texture->vdpauPlane &&
        static_cast<const TextureImportRecord*>(texture->vdpauPlane)->reopen)
        return true;
    return false;
}

bool hwTextureHasPendingLevels(GLContext* context, TextureObject* texture) {
    if (!texture) return false;
    TextureObject* root = texture->isView ? hwTextureViewRoot(context, texture) : texture;
    const HwTexture* record = hwTextureOf(root);
    if (!record) return false;
    int32_t base = texture->params.baseLevel, top = hwTextureStorageTop(texture);
    if (texture->targetIndex == kTextureBuffer) base = top = 0;
    if (base < 0 || top < base) return false;
    const uint32_t want = hwLevelRangeMask(uint32_t(base), uint32_t(top));
    const uint32_t faces = root->faceCount < record->allocatedFaces ? root->faceCount : record->allocatedFaces;
    for (uint32_t f = 0; f < faces; ++f)
        if ((record->levelMask[f] & want) != want) return true;
    return false;
}

// ---- Level shapes and release --------------------------------------------------

void hwTextureSyncLevelDesc(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level,
                            bool keepOld) {
    HwTexture* record = hwTextureOf(texture);
    const TextureImage* image = textureImage(texture, face, level);
    if (!record || !image || face >= record->allocatedFaces || level >= record->allocatedLevels) return;
    const HwLevelDesc now{image->width,      image->height, image->depth,
                          image->layerCount, image->border, int32_t(image->storageFormatIndex)};
    const HwLevelDesc& was = record->levelDesc[face][level];
    const bool same = was.width == now.width && was.height == now.height && was.depth == now.depth &&
                      was.layerCount == now.layerCount && was.border == now.border && was.format == now.format;
    if (same && !texture->respecified) return;
    if (!texture->params.immutable) {
        // A cube's faces are given one at a time: the faces of this level
        // not given anew keep their texels, which the resource about to go
        // may be alone in holding.
        const bool kept =
            texture->targetIndex != kTextureCubeMap || hwTextureKeepOtherFaces(context, texture, face, level);
        record->keepOld = keepOld ? 1 : 0;
        hwTextureReleaseStorage(context, hw, texture, record, false, false);
        // The level changed: its old content must not come back. Faces
        // that could not be read keep theirs in the put-aside resource.
        if (level < 32)
            for (uint32_t f = 0; f < record->allocatedFaces; ++f)
                if (kept || f == face) record->oldLevelMask[f] &= ~(1u << level);
    }
    for (uint32_t f = 0; f < record->allocatedFaces; ++f) record->levelDesc[f][level] = now;
}

void hwTextureResetStorage(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level) {
    HwTexture* record = hwTextureOf(texture);
    if (!record) return;
    record->keepOld = 0;
    hwTextureReleaseStorage(context, hw, texture, record, false, false);
    const TextureImage* image = textureImage(texture, face, level);
    if (image && face < record->allocatedFaces && level < record->allocatedLevels)
        record->levelDesc[face][level] =
            HwLevelDesc{image->width,      image->height, image->depth,
                        image->layerCount, image->border, int32_t(image->storageFormatIndex)};
}

void hwReleaseTextureBlock(HwPart* part, HwResourceBlock* block) {
    if (!block) return;
    if (block->shareCount) {
        --block->shareCount;
        return;
    }
    hwDestroyResourceBlock(part, block);
}

void hwTextureReleaseStorage(GLContext* context, HwContext* hw, TextureObject* texture, HwTexture* record,
                             bool keepLevelState, bool readBackOld) {
    if (!record) return;
    HwPart* part = hw ? &hw->part : nullptr;
    if (record->keepOld) {
        if (readBackOld && record->oldStorage && record->oldStorage->resource) {
            // The levels the new resource will not hold come back to the
            // CPU before the old resource goes.
            const uint32_t oldLevels = record->oldStorage->resource->MipLevels;
            const int32_t first = texture->params.effectiveMaxLevel + 1;
            for (uint32_t level = first < 0 ? 0 : uint32_t(first); level < oldLevels && level < 32; ++level)
                if (record->oldLevelMask[0] >> level & 1) hwTextureReadBackFromOld(context, texture, level);
        }
    } else {
        hwReleaseTextureBlock(part, record->oldStorage);
        record->oldStorage = nullptr;
        clearMasks(record->oldLevelMask, record->allocatedFaces);
    }
    if (record->borrowedFrom) {
        hwTextureRelease(context, texture);
        hwTextureDropBorrowedStorage(hw, record);
        if (!keepLevelState) forgetLevels(record);
        dropOpenHold(hw, record);
        return;
    }
    if (!record->storage) {
        // A view or buffer texture may hold a shader view over memory it does
        // not own: the view still goes, and nothing keeps pointing at it.
        if (record->shaderView) {
            hwTextureRelease(context, texture);
            if (hw) forgetUnitViews(hw, record->shaderView);
            releaseViews(record);
        }
        dropOpenHold(hw, record);
        return;
    }
    if (hw) {
        hwForgetResourceBindings(hw, record->storage);
        hwForgetTextureBindings(hw, record);
        hwDropTextureBindings(hw, texture);
        // A view's shader view reads its root's resource, not its own.
        if (record->shaderView) forgetUnitViews(hw, record->shaderView);
    }
    hwTextureRelease(context, texture);
    releaseViews(record);
    if (record->keepOld) {
        hwReleaseTextureBlock(part, record->oldStorage);
        record->oldStorage = record->storage;
        record->oldFormat = record->format;
        record->storage = nullptr;
        memcpy(record->oldLevelMask, record->levelMask, record->allocatedFaces * sizeof(uint32_t));
    } else {
        hwReleaseTextureBlock(part, record->storage);
        record->storage = nullptr;
        hwReleaseTextureBlock(part, record->oldStorage);
        record->oldStorage = nullptr;
        clearMasks(record->oldLevelMask, record->allocatedFaces);
    }
    if (!keepLevelState) forgetLevels(record);
    dropOpenHold(hw, record);
}

void hwTextureDropBorrowedStorage(HwContext* hw, HwTexture* record) {
    HwDrawableResources* drawable = record ? record->borrowedFrom : nullptr;
    if (!drawable) return;
    if (hw) {
        if (record->shaderView) forgetUnitViews(hw, record->shaderView);
        hwForgetResourceBindings(hw, record->storage);
        hwForgetTextureBindings(hw, record);
    }
    if (record->targetViews) {
        for (uint32_t i = 0; i < record->targetViewCount; ++i)
            if (!hwDrawableOwnsView(drawable, record->targetViews[i])) hwFreeView(record->targetViews[i]);
        free(record->targetViews);
    }
    hwFreeView(record->depthView);
    hwFreeView(record->stencilView);
    // The header was ours; the resource behind its pointer is the drawable's.
    free(record->storage);
    record->storage = nullptr;
    record->shaderView = nullptr;
    record->targetViews = nullptr;
    record->targetViewCount = 0;
    record->targetViewLayers = 0;
    record->depthView = record->stencilView = nullptr;
    record->borrowedFrom = nullptr;
    hwDrawableResourcesDrop(drawable);
}

// ---- Views in framebuffers and stage slots -------------------------------------

void hwForgetResourceBindings(HwContext* hw, HwResourceBlock* block) {
    if (!hw || !block || !block->resource) return;
    const RM_RESOURCE_V7Q* resource = block->resource;
    const RM_RESOURCE_V7Q* stencil = resource->ppStencilResource ? *resource->ppStencilResource : nullptr;
    // Storage views of image bindings over the resource go with it.
    hwDropResourceBindings(hw, block);
    HwTextureUnits& units = hw->textureUnits;
    for (RM_VIEW_V7Q*& view : units.views)
        if (view && (view->pResource == resource || (stencil && view->pResource == stencil))) view = nullptr;
    for (auto& stage : units.uavSlots)
        for (RM_RESOURCE_V7Q*& slot : stage)
            if (slot == resource) slot = nullptr;
}

void hwForgetTextureBindings(HwContext* hw, HwTexture* record) {
    if (!hw || !record) return;
    for (HwStageTextures& stage : hw->textureUnits.stages)
        for (uint32_t i = 0; i < kHwStageTextureSlots; ++i)
            if (stage.slots[i] == record) {
                stage.slots[i] = nullptr;
                stage.changedSlots[i / 32] |= 1u << (i % 32);
            }
}

void hwTextureRelease(GLContext* context, void* object) {
    TextureObject* texture = asTexture(object);
    HwTexture* record = hwTextureOf(texture);
    HwContext* hw = hwctxOf(context);
    if (!record || !hw) return;
    // The bound framebuffers are the ones whose targets may hold the views;
    // they are looked at whatever the texture's user list says.
    auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    for (FramebufferObject* fb : {draw, read == draw ? nullptr : read}) {
        if (!attaches(fb, texture)) continue;
        if (record->targetViews)
            hwfboUnbindResourceViews(context, hw, record->targetViews, fb, record->targetViewCount);
        if (record->depthView) hwfboUnbindResourceViews(context, hw, &record->depthView, fb, 1);
        if (record->stencilView) hwfboUnbindResourceViews(context, hw, &record->stencilView, fb, 1);
    }
    hwForgetTextureBindings(hw, record);
}

void hwTextureReattachTargets(GLContext* context, HwContext*, TextureObject* texture) {
    HwTexture* record = hwTextureOf(texture);
    if (!record) return;
    for (FramebufferObject* fb : {static_cast<FramebufferObject*>(context->drawFramebuffer),
                                  static_cast<FramebufferObject*>(context->readFramebuffer)}) {
        if (!attaches(fb, texture)) continue;
        for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
            const FramebufferAttachment& a = fb->attachments[i];
            if (a.type != kGlTexture || a.object != texture) continue;
            const uint32_t index = texture->targetIndex == kTexture3D ? a.layer : a.face;
            const uint32_t at = hwTextureTargetSlot(record, index, a.level);
            const bool cached = at < record->targetViewCount && record->targetViews[at];
            if (!cached && !record->depthView && !record->stencilView)
                hwfboAttachTexture(context, fb, i, texture, a.level, a.face);
        }
    }
}

// ---- Dimensions ----------------------------------------------------------------

uint32_t hwTextureDimension(uint32_t targetIndex) {
    static constexpr uint32_t kDimension[kTextureTargets] = {
        RESOURCE_DIMENSION_1D, RESOURCE_DIMENSION_2D,       RESOURCE_DIMENSION_3D,         RESOURCE_DIMENSION_CUBE,
        RESOURCE_DIMENSION_2D, RESOURCE_DIMENSION_1D_ARRAY, RESOURCE_DIMENSION_2D_ARRAY,   RESOURCE_DIMENSION_BUFFER,
        RESOURCE_DIMENSION_2D, RESOURCE_DIMENSION_2D_ARRAY, RESOURCE_DIMENSION_CUBE_ARRAY, RESOURCE_DIMENSION_2D,
    };
    return targetIndex < kTextureTargets ? kDimension[targetIndex] : 0;
}

uint32_t hwViewDimension(const TextureObject* view, const TextureObject* parent, uint32_t* layerCount) {
    if (!parent) return 0;
    // A cube or cube-array view is sampled as one, whatever it was made
    // from: its faces are the six layers from its first.
    if (view && view->targetIndex == kTextureCubeMap) {
        if (layerCount) *layerCount = 6;
        return RESOURCE_DIMENSION_CUBE;
    }
    if (view && view->targetIndex == kTextureCubeMapArray) return RESOURCE_DIMENSION_CUBE_ARRAY;
    if (parent->targetIndex == kTextureCubeMapArray) return RESOURCE_DIMENSION_2D_ARRAY;
    if (parent->targetIndex == kTextureCubeMap) {
        if (layerCount) *layerCount = 6;
        return RESOURCE_DIMENSION_2D_ARRAY;
    }
    return hwTextureDimension(parent->targetIndex);
}

// ---- The hook table ------------------------------------------------------------

void hwFillTextureHooks(DriverHookTable* t) {
    t->EnsureTextureObject = hwTextureCreate;
    t->FreeTextureObject = hwTextureDestroy;
    t->IsTextureResident = hwTextureIsAllocated;
    t->IsTextureLevelResident = hwTextureLevelIsAllocated;
    t->TextureReleaseTargets = hwTextureRelease;
    t->SelectUploadFormat = hwTextureCheckUploadSwizzle;
    t->CanUploadFormat = hwFormatIsSupported;
    t->GetCompressedTextureFormats = hwGetCompressedTextureFormats;
    t->AllocTexImage1D = hwAllocTexImage1D;
    t->AllocTexImage2D = hwAllocTexImage2D;
    t->AllocTexImage3D = hwAllocTexImage3D;
    t->AllocCompressedTexImage1D = hwAllocCompressedTexImage1D;
    t->AllocCompressedTexImage2D = hwAllocCompressedTexImage2D;
    t->AllocCompressedTexImage3D = hwAllocCompressedTexImage3D;
    t->TexSubImage1D = hwTexSubImage1D;
    t->TexSubImage2D = hwTexSubImage2D;
    t->TexSubImage3D = hwTexSubImage3D;
    t->CompressedTexSubImage1D = hwCompressedTexSubImage1D;
    t->CompressedTexSubImage2D = hwCompressedTexSubImage2D;
    t->CompressedTexSubImage3D = hwCompressedTexSubImage3D;
    t->EnsureTextureStorage = hwTextureEnsureStorage;
    t->GetTexImage = hwGetTexImage;
    t->BindImageTexture = hwBindImageTexture;
    t->ClearTexImage = hwClearTexImage;
    t->BindDrawableTexture = hwBindDrawableTexture;
    t->ReleaseDrawableTexture = hwReleaseDrawableTexture;
}
