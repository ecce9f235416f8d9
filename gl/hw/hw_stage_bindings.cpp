// The binding records of the shader stages: uniform blocks, storage blocks
// and image units of the current program, bound from the context's indexed
// bindings, their storage views written into the command stream, and the
// bindings dropped with their buffers and textures.
#include "gl/hw/hw_stage_bindings.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_share.h"
#include "gl/hw/hw_texture_storage_copy.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/image_units.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// Uniform blocks are read through bank slot + 1; bank 0 is the default block.
constexpr uint32_t kFirstUniformSlot = 1;

const IndexedBufferBinding* indexedBinding(const GLContext* context, uint32_t kind, int32_t point) {
    const BufferBindingState* buffers = context->modules.buffers;
    if (!buffers || point < 0 || uint32_t(point) >= buffers->indexedCounts[kind] || !buffers->indexed[kind])
        return nullptr;
    return &buffers->indexed[kind][point];
}

HwResourceBlock* resourceOf(const BufferObject* buffer) {
    const auto* hw = buffer ? static_cast<const HwBuffer*>(buffer->hardware) : nullptr;
    return hw ? hw->resource : nullptr;
}

void freeStorageView(HwStageBindings* r, uint32_t slot) {
    if (slot >= kHwStorageSlots || !r->storageViews[slot]) return;
    if (HwResourceBlock* block = hwResourceBlockOf(r->storageViews[slot]->pResource)) block->storageBoundTypes = 0;
    hwFreeView(r->storageViews[slot]);
    r->storageViews[slot] = nullptr;
}

// Where a block is bound: the buffer, offset, range; prints the two
// warnings; false without a buffer.
struct Range {
    BufferObject* buffer;
    int64_t offset, range, size;
};
bool rangeOf(const IndexedBufferBinding* b, uint32_t dataSize, bool newline, Range* out) {
    if (!b || !b->buffer) return false;
    const int64_t size = b->buffer->size;
    if (b->offset + int64_t(dataSize) > size)
        OS_PRINT(1,
                 newline ? "Warning: offset + range > buf size: offset=%d dwDataSize=%d bufSize=%d\n"
                         : "Warning: offset + range > buf size: offset=%d dwDataSize=%d bufSize=%d",
                 int(b->offset), int(dataSize), int(size));
    const int64_t range = b->size == kWholeBuffer ? size - b->offset : b->size;
    if (range < int64_t(dataSize))
        OS_PRINT(1,
                 newline ? "Warning: buffer range is smaller than buffer data size: range=%d, dwDataSize=%d\n"
                         : "Warning: buffer range is smaller than buffer data size: range=%d, dwDataSize=%d",
                 int(range), int(dataSize));
    *out = Range{b->buffer, b->offset, range, size};
    return true;
}

uint32_t cacheableSetting(const HwContext* hw) { return hw->part.server.options.UavFFCacheable; }

// The two cache bits of a storage view's descriptor: how its resource goes
// through the fixed-function cache and L2 when used as storage.
constexpr uint32_t kStorageViewCacheWord = 7;
uint32_t storageViewCachedInFfc(const RM_VIEW_V7Q* v) { return v->Descriptor[kStorageViewCacheWord] >> 22 & 1; }
uint32_t storageViewCachedInL2(const RM_VIEW_V7Q* v) { return v->Descriptor[kStorageViewCacheWord] >> 23 & 1; }

// The board whose read views of incomplete images lose these bits of their
// second descriptor word.
constexpr uint32_t kBoardIncompleteImageExtent = 5;
constexpr uint32_t kViewExtentBits = 0x3FFFFFFF;
// The component selection of an empty texture descriptor: x, y, z, w.
constexpr uint32_t kEmptyTextureSwizzle = 0x688;

// A new storage view of the block's buffer in slot s.
void makeStorageView(HwContext* hw, HwStageBindings* r, const HwStageShaderInfo* info, uint32_t s,
                     HwResourceBlock* block, int64_t offset, bool cacheable) {
    freeStorageView(r, s);
    if (!block || !block->resource) return;
    RM_VIEW_V7Q* v = hwCreateUnorderedAccessView(&hw->part, block->resource, Hw_Surf_Format(kHwStorageBufferFormat), 0,
                                                 0, 0, 1, uint32_t(offset), kHwUavTypeRaw, cacheable ? 1 : 0);
    r->storageViews[s] = v;
    if (v && info && (info->writeMask & (1u << s))) {
        block->storageWritten = 1;
        v->ViewFlags |= kHwStorageViewWritten;
    }
}

// The elements of the trailing unsized array of a block bound over range
// bytes: its last member's own count when it has one, else what the range
// holds past the member's offset.
int32_t unsizedElements(const ProgramLinkInfo* link, const LinkedUniformBlock& block, int64_t range) {
    if (!block.activeVariables || !block.activeVariableCount || !link->uniforms) return 0;
    const uint32_t last = block.activeVariables[block.activeVariableCount - 1];
    if (last >= link->uniformCount) return 0;
    const LinkedUniform& member = link->uniforms[last];
    const bool ofStructures = member.name && std::strstr(member.name, "].") != nullptr;
    if (member.arraySize) return int32_t(member.arraySize);
    // A range that ends before the member holds none of it.
    const int64_t room = std::max<int64_t>(range - int64_t(member.offset), 0);
    if (ofStructures) return member.arrayStride ? int32_t(room / member.arrayStride + 1) : 1;
    return member.arrayStride ? int32_t(room / member.arrayStride) : 0;
}

void fillEntry(HwBufferBinding& e, const Range& b, uint32_t slot, uint8_t readOnly) {
    e.resource = resourceOf(b.buffer);
    e.bufferSize = uint32_t(b.size);
    e.offset = b.offset;
    e.range = b.range;
    e.slot = slot;
    e.readOnly = readOnly;
    e.unsizedCount = 0;
}

}  // namespace

HwStageBindings* hwStageBindingsOf(HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return nullptr;
    return &hw->stageBindings[stage];
}

HwStageResourceDirty* hwStageBindingDirtyOf(HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return nullptr;
    return &hw->dirty.stageResourceDirty[stage];
}

uint32_t hwStageUsedStorageMask(const HwStageBindings* r, const HwStageShaderInfo& info) {
    uint32_t mask = info.storageMask;
    for (uint32_t s = 0; s < kHwStorageSlots; ++s)
        if (r->storageViews[s]) mask |= 1u << s;
    return mask;
}

void hwBindStageUniformBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r,
                              ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageResourceDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !link->uniformBlocks || !dirty) return;
    for (uint32_t i = 0; i < link->uniformBlockCount; ++i) {
        const LinkedUniformBlock& block = link->uniformBlocks[i];
        const bool active = block.stageUsed[r->stage] != 0;
        const uint32_t slot = uniformBlockBank(link, i, r->stage);
        // A slot past the eight entries is not bound rather than written
        // past the table.
        if (slot < kFirstUniformSlot || slot - kFirstUniformSlot >= kHwBindingUniforms) continue;
        const uint32_t entry = slot - kFirstUniformSlot;
        Range b{};
        if (!rangeOf(indexedBinding(context, kBufferUniform, block.binding), block.dataSize, true, &b)) {
            if (active) {
                freeStorageView(r, slot);
                dirty->bufferMask |= 1u << slot;
            }
            continue;
        }
        if (!active) continue;
        fillEntry(r->uniforms[entry], b, slot, 1);
        if (entry + 1 > r->uniformCount) r->uniformCount = entry + 1;
        if (info && (info->storageMask & (1u << slot)) && slot < kHwStorageSlots) {
            // Uniform blocks are never written by the shader: cacheable when
            // the setting allows.
            makeStorageView(hw, r, info, slot, r->uniforms[entry].resource, b.offset, cacheableSetting(hw) != 0);
            dirty->bufferMask |= 1u << slot;
            ++r->storageSlotCount;
        }
        if (info && slot < 16 && (info->unsizedMask & (1u << slot))) {
            ++r->unsizedBlocks;
            r->uniforms[entry].unsizedCount = unsizedElements(link, block, b.range);
        }
        dirty->imageMask |= 1u << (kHwBindingUniformShift + entry);
    }
}

namespace {

// The storage entry and view of one slot from the buffer at an indexed
// binding point of `target`.
void bindStorageSlot(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r, HwStageResourceDirty* dirty,
                     uint32_t target, uint32_t binding, uint32_t slot, uint32_t dataSize, bool active) {
    HwContext* hw = hwctxOf(context);
    if (slot >= kHwBindingStorages) return;
    Range b{};
    if (!rangeOf(indexedBinding(context, target, int32_t(binding)), dataSize, false, &b)) {
        if (active) {
            freeStorageView(r, slot);
            dirty->bufferMask |= 1u << slot;
        }
        return;
    }
    if (!active) return;
    fillEntry(r->storages[slot], b, slot, 0);
    if (slot + 1 > r->storageCount) r->storageCount = slot + 1;
    if (info && (info->storageMask & (1u << slot))) {
        makeStorageView(hw, r, info, slot, r->storages[slot].resource, b.offset, cacheableSetting(hw) != 0);
        dirty->bufferMask |= 1u << slot;
        ++r->storageSlotCount;
        if (slot < 3) dirty->imageMask |= 1u << slot;
    }
}

}  // namespace

// Atomic-counter buffers are storage too: the shader reaches them as the
// views after its storage blocks, bound the same way.
void hwBindStageStorageBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r,
                              ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageResourceDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !dirty) return;
    for (uint32_t i = 0; link->storageBlocks && i < link->storageBlockCount; ++i) {
        const LinkedStorageBlock& block = link->storageBlocks[i];
        bindStorageSlot(context, info, r, dirty, kBufferShaderStorage, block.binding, block.slotBase, block.dataSize,
                        block.stageUsed[r->stage] != 0);
    }
    for (uint32_t i = 0; link->atomicBuffers && i < link->atomicBufferCount; ++i) {
        const LinkedAtomicCounterBuffer& buffer = link->atomicBuffers[i];
        bindStorageSlot(context, info, r, dirty, kBufferAtomicCounter, buffer.binding, buffer.slotBase, buffer.dataSize,
                        buffer.stageUsed[r->stage] != 0);
    }
}

void hwMarkStageWrittenBuffers(GLContext* context, HwStageBindings* r, ProgramObject* program) {
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    if (!link) return;
    // Uniform blocks are read-only: only storage blocks can be written.
    for (uint32_t i = 0; i < link->uniformBlockCount && link->uniformBlocks; ++i) {
        const IndexedBufferBinding* b = indexedBinding(context, kBufferUniform, link->uniformBlocks[i].binding);
        if (!b || !b->buffer) break;
    }
    for (uint32_t i = 0; i < link->storageBlockCount && link->storageBlocks; ++i) {
        const LinkedStorageBlock& block = link->storageBlocks[i];
        const IndexedBufferBinding* b = indexedBinding(context, kBufferShaderStorage, block.binding);
        if (!b || !b->buffer) break;
        auto* hwBuffer = static_cast<HwBuffer*>(b->buffer->hardware);
        if (block.stageUsed[r->stage] && hwBuffer) hwBufferContentsChanged(hwBuffer);
    }
}

namespace {

// Dimension codes of the binding records.
enum : uint32_t {
    kDimBuffer = 1,
    kDim1D = 2,
    kDim2D = 3,
    kDim3D = 4,
    kDimCube = 5,
    kDimCubeArray = 6,
    kDim2DArray = 7,
    kDim1DArray = 8,
};

uint32_t dimensionCode(const TextureObject* texture) {
    switch (texture->targetIndex) {
    case kTexture1D: return kDim1D;
    case kTexture3D: return kDim3D;
    case kTextureCubeMap: return kDimCube;
    case kTextureCubeMapArray: return kDimCubeArray;
    case kTexture1DArray: return kDim1DArray;
    case kTexture2DArray:
    case kTexture2DMultisampleArray: return kDim2DArray;
    case kTextureBuffer: return kDimBuffer;
    default: return kDim2D;
    }
}

// Textures whose binding names one layer unless it is layered.
bool hasLayers(uint32_t dim) {
    return dim == kDim3D || dim == kDimCube || dim == kDimCubeArray || dim == kDim2DArray || dim == kDim1DArray;
}

uint32_t levelSize(uint32_t size, int32_t level) {
    const uint32_t v = level >= 0 && level < 32 ? size >> level : 0;
    return v ? v : 1;
}

// The layers of the texture's resource: the depth of a 3D texture, the
// faces (times the cubes) of cube maps, else the array size.
uint32_t layerCount(const RM_RESOURCE_V7Q* r, uint32_t dim) {
    if (dim == kDim3D) return r->Depth ? r->Depth : 1;
    return r->ArraySize ? r->ArraySize : 1;
}

bool anyImageUnitBound(const GLContext* context) {
    for (const ImageUnitBinding& u : context->imageUnits)
        if (u.texture) return true;
    return false;
}

bool sampledInSomeStage(const HwTexture* t) {
    for (const HwImageSampled& s : t->sampledAsImage)
        if (s.active) return true;
    return false;
}

bool uploadPendingLevels(GLContext* context, TextureObject* texture) {
    return texture->targetIndex == kTexture3D ? hwTexture3DUploadPending(context, texture)
                                              : hwTextureUploadPending(context, texture);
}

// A texture bound to an image unit before anything gave it a resource:
// the resource is made and the levels the GL side holds go into it, as
// for a texture bound for sampling.
void makeImageStorage(GLContext* context, TextureObject* texture) {
    const TextureImage* base = textureImage(texture, 0, uint32_t(std::max(texture->params.baseLevel, 0)));
    if (!base) return;
    const int32_t top = hwTextureStorageTop(texture);
    if (hwTextureCheckStorage(context, texture, base->storageFormatIndex, top > 0 ? uint32_t(top) : 0))
        hwTextureCreateResource(context, texture);
    if (hwTextureHasPendingLevels(context, texture)) uploadPendingLevels(context, texture);
}

// A level a shader may write through an image lives in the resource from
// then on, as a drawn attachment's does: what the GL side holds of it goes
// into the resource first, and its CPU copy is no longer current.
void markImageLevelWritten(GLContext* context, TextureObject* texture, uint32_t level, bool oneLayer, int32_t layer) {
    HwTexture* record = hwTextureOf(texture);
    if (!record || !record->storage || !texture->levelDirtyMask || level >= 32) return;
    if (hwTextureHasPendingLevels(context, texture)) {
        CountedMutex* lock = textureLock();
        if (context->services.mutexLock) context->services.mutexLock(lock);
        const bool uploaded = uploadPendingLevels(context, texture);
        if (context->services.mutexUnlock) context->services.mutexUnlock(lock);
        if (!uploaded) return;
    }
    const uint32_t bit = 1u << level;
    const uint32_t first = oneLayer && layer > 0 ? uint32_t(layer) : 0;
    const uint32_t last = oneLayer ? first + 1 : std::max(texture->faceCount, 1u);
    // A level whose only content is its CPU copy (the upload did not take
    // it) keeps it.
    for (uint32_t f = first; f < last && f < texture->faceCount && f < record->allocatedFaces; ++f) {
        const bool inResource = (record->levelMask[f] & bit) != 0;
        if (!inResource && (texture->levelDirtyMask[f] & bit)) continue;
        texture->levelDirtyMask[f] &= ~bit;
        record->levelMask[f] |= bit;
    }
}

// A view bound to an image unit reaches its root's resource: the root is
// given its storage and its pending levels as any bound texture is, and
// the view its own resource over the root's memory (made again when the
// root's storage was made anew here).
void prepareViewImage(GLContext* context, TextureObject* view) {
    TextureObject* root = hwTextureViewRoot(context, view);
    if (!root || root == view) return;
    CountedMutex* lock = textureLock();
    if (context->services.mutexLock) context->services.mutexLock(lock);
    const HwTexture* rootRecord = hwTextureOf(root);
    const HwResourceBlock* before = rootRecord ? rootRecord->storage : nullptr;
    if (!before)
        makeImageStorage(context, root);
    else if (hwTextureHasPendingLevels(context, root))
        uploadPendingLevels(context, root);
    rootRecord = hwTextureOf(root);
    const HwTexture* record = hwTextureOf(view);
    if (rootRecord && rootRecord->storage &&
        (!record || !record->storage || !record->shaderView || rootRecord->storage != before))
        hwTextureViewCreate(context, view, root);
    if (context->services.mutexUnlock) context->services.mutexUnlock(lock);
}

// Where a view's level 0 and layer 0 are in its root's resource, and how
// many layers it has there; a texture that is no view starts at 0 and has
// all of its resource's.
struct ImageRange {
    uint32_t firstLevel = 0, firstLayer = 0, layers = 0;
};

ImageRange imageRangeOf(const TextureObject* texture, const RM_RESOURCE_V7Q* r, uint32_t dim) {
    ImageRange range;
    range.layers = layerCount(r, dim);
    if (!texture->isView) return range;
    const TextureParams& p = texture->params;
    range.firstLevel = uint32_t(std::max(p.viewMinLevel, 0));
    // A volume's view has the volume's slices; the others their own layers.
    if (dim == kDim3D) return range;
    range.firstLayer = uint32_t(std::max(p.viewMinLayer, 0));
    range.layers = uint32_t(std::max(p.viewNumLayers, 1));
    return range;
}

// The read view an image unit's entry holds for its texture goes: the
// texture slot then reads zeros through an empty descriptor.
void dropImageReadView(HwStageBindings* r, uint32_t unit, const TextureObject* texture, HwStageResourceDirty* dirty,
                       const HwStageShaderInfo* info, uint32_t slot) {
    const uint32_t n = r->imageCount < kHwBindingImages ? r->imageCount : kHwBindingImages;
    for (uint32_t i = 0; i < n; ++i) {
        HwImageBinding& e = r->images[i];
        if (e.unit != unit || e.texture != texture || !e.readView) continue;
        hwFreeView(e.readView);
        free(e.sampler);
        e.readView = nullptr;
        e.sampler = nullptr;
    }
    if (info->hasTextureSlot[slot] && info->textureSlot[slot] < 32) dirty->uavWord |= 1u << info->textureSlot[slot];
}

}  // namespace

void hwClearImageLevelBit(HwTexture* t, int32_t level, bool oneLayer, int32_t layer) {
    if (!t || !t->imageLevelBits || level < 0 || level >= 32) return;
    const uint32_t bit = 1u << level;
    if (oneLayer) {
        if (layer >= 0 && uint32_t(layer) < t->imageLevelBitWords) t->imageLevelBits[layer] &= ~bit;
        return;
    }
    for (uint32_t w = 0; w < t->imageLevelBitWords; ++w) t->imageLevelBits[w] &= ~bit;
}

uint32_t* hwCreateDefaultSamplerState() {
    auto* words = static_cast<uint32_t*>(malloc(4 * sizeof(uint32_t)));
    if (!words) return nullptr;
    words[0] = 0x08000000;
    words[1] = 0x00920000;  // three 3-bit fields at 16, 19 and 22, each 2
    words[2] = 0x00000000;
    words[3] = 0x0000F000;
    return words;
}

RM_VIEW_V7Q* hwCreateImageReadView(HwContext* hw, TextureObject* texture, const ImageUnitBinding& unit) {
    const HwTexture* t = hwTextureOf(texture);
    if (!hw || !t || !t->storage || !t->storage->resource) return nullptr;
    RM_RESOURCE_V7Q* r = t->storage->resource;
    uint32_t dim = dimensionCode(texture);
    const ImageRange range = imageRangeOf(texture, r, dim);
    if (dim == kDimBuffer) dim = kDim1D;
    if (dim == kDimCube || dim == kDimCubeArray) dim = kDim2DArray;
    const bool oneLayer = !unit.layered && dim != kDim3D;
    const uint32_t level = (unit.level > 0 ? uint32_t(unit.level) : 0) + range.firstLevel;
    const uint32_t first = (oneLayer && unit.layer > 0 ? uint32_t(unit.layer) : 0) + range.firstLayer;
    // The core rejects a view it cannot make; nothing is left then.
    return hwCreateShaderResourceView(&hw->part, r, hwTextureSurfaceFormat(unit.formatIndex), dim, first,
                                      unit.layered ? range.layers : 1, level, level + 1);
}

void hwBindStageImages(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* r, ProgramObject* program) {
    HwContext* hw = hwctxOf(context);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    HwStageResourceDirty* dirty = hwStageBindingDirtyOf(hw, r->stage);
    if (!link || !link->images || !dirty || !anyImageUnitBound(context)) return;
    const HwStageShaderInfo none{};
    if (!info) info = &none;
    // The images' elements take consecutive slots after the uniform storage
    // and the storage views bound before them, in the program's order of
    // images, each its own whether or not its unit is bound or it is read
    // through a texture slot (neither raises the count of storage views, so
    // a slot made from that count would give the next image the slot of the
    // one before).
    const uint32_t base = program->uniformSlotCount[r->stage] + r->storageSlotCount;
    uint32_t before = 0;
    for (uint32_t i = 0; i < link->imageCount; ++i) {
        const LinkedImage& image = link->images[i];
        const bool active = image.stageUsed[r->stage] != 0;
        const uint32_t elements = image.arraySize ? image.arraySize : 1;
        const uint32_t first = base + before;
        before += elements;
        for (uint32_t e = 0; e < elements && image.units; ++e) {
            const int32_t unitNumber = image.units[e];
            if (unitNumber < 0 || unitNumber >= int32_t(kImageUnitCount)) continue;
            const uint32_t slot = first + e;
            // A storage slot past the 32 views is not bound.
            if (slot >= kHwStorageSlots) continue;
            const uint32_t bit = 1u << slot;
            const ImageUnitBinding& unit = context->imageUnits[unitNumber];
            TextureObject* texture = unit.texture;
            // A texture whose format the unit's cannot stand for is accessed
            // as no texture: loads read zeros, stores write nothing.
            const bool invalid = texture && !imageUnitFormatValid(unit);
            if (invalid) dropImageReadView(r, uint32_t(unitNumber), texture, dirty, info, slot);
            if (!texture || invalid) {
                if (active) {
                    freeStorageView(r, slot);
                    dirty->bufferMask |= bit;
                }
                continue;
            }
            // The storage is made complete first; a texture that still has
            // none is left as it is.
            if (texture->isView) {
                prepareViewImage(context, texture);
            } else if (!hwTextureOf(texture) || !hwTextureOf(texture)->storage) {
                CountedMutex* lock = textureLock();
                if (context->services.mutexLock) context->services.mutexLock(lock);
                hwTextureEnsureStorage(context, texture, unit.level > 0 ? uint32_t(unit.level) : 0);
                makeImageStorage(context, texture);
                if (context->services.mutexUnlock) context->services.mutexUnlock(lock);
            }
            HwTexture* t = hwTextureOf(texture);
            if (!t || !t->storage || !t->storage->resource) continue;
            // A resource the shader cannot write as it is moves into a
            // writable copy first; a failed copy leaves it as it was.
            if ((info->writeMask & bit) && t->imageCopy &&
                hwCopyTextureStorage(context, hw, texture, kHwWritableImageFlag, false))
                t->imageCopy = 0;
            if (!t->storage || !t->storage->resource) continue;
            RM_RESOURCE_V7Q* resource = t->storage->resource;
            const uint32_t dim = dimensionCode(texture);
            const bool oneLayer = hasLayers(dim) && !unit.layered;
            // A view's levels and layers are its root's from its first ones:
            // its resource has the root's shape.
            const ImageRange range = imageRangeOf(texture, resource, dim);
            const uint32_t level = (unit.level > 0 ? uint32_t(unit.level) : 0) + range.firstLevel;
            const uint32_t unitLayer = (oneLayer && unit.layer > 0 ? uint32_t(unit.layer) : 0) + range.firstLayer;
            TextureObject* holder = texture->isView ? hwTextureViewRoot(context, texture) : texture;

            const uint32_t index = hwFindImageEntry(r, uint32_t(unitNumber));
            HwImageBinding& entry = r->images[index];
            uint8_t flags = 0;
            if (!info->sampled[slot]) {
                if (sampledInSomeStage(t)) flags |= kHwImageSampled;
            } else if (r->stage < kHwImageSampledStages) {
                const uint32_t samples = resource->SampleCount > 1 ? resource->SampleCount : 1;
                t->sampledAsImage[r->stage] = HwImageSampled{1, slot, levelSize(resource->Width, int32_t(level)),
                                                             samples >= 32 ? ~0u : (1u << samples) - 1};
                flags |= kHwImageSampled;
            }
            if (unit.access != GL_WRITE_ONLY || (info->imageReadMask & bit)) flags |= kHwImageReadable;
            if (checkTextureCompleteness(context, texture, nullptr, 0)) flags |= kHwImageComplete;
            entry.flags = flags;
            entry.view = t->shaderView;
            entry.unit = uint16_t(unitNumber);
            entry.storageSlot = slot;
            entry.texture = texture;

            if (!info->hasTextureSlot[slot] || (flags & kHwImageSampled)) {
                hwClearImageLevelBit(t, int32_t(level), oneLayer, unit.layer);
                freeStorageView(r, slot);
                const uint32_t layers = range.layers;
                const uint32_t first = unitLayer;
                // Cube faces are written as the layers of an array; the
                // slices of a 3D texture are depth slices of its levels. One
                // layer of a multisample array that the program reads as a
                // multisample image of no layers is a view of that layer
                // alone, since the address's third component is then the
                // sample.
                const uint32_t declared = glslTypeToEnum(image.typeCode);
                const bool multisampleLayer =
                    oneLayer && dim == kDim2DArray && resource->SampleCount > 1 &&
                    (declared == GL_IMAGE_2D_MULTISAMPLE || declared == GL_INT_IMAGE_2D_MULTISAMPLE ||
                     declared == GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE);
                const uint32_t viewDim = dim == kDimCube || dim == kDimCubeArray ? kDim2DArray
                                         : multisampleLayer                      ? kDim2D
                                                                                 : dim;
                // Images a shader may write bypass the fixed-function cache.
                const bool cacheable = unit.access == GL_READ_ONLY && cacheableSetting(hw) != 0;
                RM_VIEW_V7Q* v = hwCreateUnorderedAccessView(
                    &hw->part, resource, hwTextureSurfaceFormat(unit.formatIndex), level, dim == kDim3D ? 0 : first,
                    first, oneLayer ? 1 : layers, 0, viewDim, cacheable ? 1 : 0);
                r->storageViews[slot] = v;
                if (v && (info->writeMask & bit)) {
                    if (HwResourceBlock* block = hwResourceBlockOf(resource)) block->storageWritten = 1;
                    v->ViewFlags |= kHwStorageViewWritten;
                    // A view's layers are some of its root's: only they
                    // are written.
                    const bool someLayers = (oneLayer || (texture->isView && range.layers == 1)) && dim != kDim3D;
                    if (holder) markImageLevelWritten(context, holder, level, someLayers, int32_t(first));
                }
                dirty->bufferMask |= bit;
                ++r->storageSlotCount;
            } else if (info->textureSlot[slot] < 32 && (info->readViewMask & (1u << info->textureSlot[slot]))) {
                hwFreeView(entry.readView);
                free(entry.sampler);
                entry.readView = hwCreateImageReadView(hw, texture, unit);
                entry.sampler = hwCreateDefaultSamplerState();
                dirty->uavWord |= 1u << info->textureSlot[slot];
            }
            const uint32_t sub = (dim != kDim3D ? unitLayer : 0) * resource->MipLevels + level;
            entry.layoutWord = resource->pSubResourceInfo && sub < resource->SubResourceCount
                                   ? resource->pSubResourceInfo[sub].SubFlags
                                   : 0;

            const uint32_t w = levelSize(resource->Width, int32_t(level));
            const uint32_t h = levelSize(resource->Height, int32_t(level));
            uint32_t layers = range.layers;
            if (dim == kDimCubeArray && unit.layered) layers /= 6;
            switch (dim) {
            case kDim3D:
                entry.width = w;
                entry.height = h;
                entry.depth = levelSize(resource->Depth, int32_t(level));
                break;
            case kDimCube:
            case kDimCubeArray:
            case kDim2DArray:
                entry.width = w;
                entry.height = h;
                entry.depth = layers;
                break;
            case kDim1DArray:
                entry.width = w;
                entry.height = layers;
                entry.depth = 1;
                break;
            case kDim2D:
                entry.width = w;
                entry.height = h;
                entry.depth = 1;
                break;
            default:
                entry.width = w;
                entry.height = entry.depth = 1;
                break;
            }
            entry.samples = resource->SampleCount > 1 ? resource->SampleCount : 1;
            entry.subresource = int64_t(sub);
            entry.element = int32_t(e);
            dirty->imageMask |= kHwBindingImagesChanged;
            if (index == r->imageCount && r->imageCount < kHwBindingImages) ++r->imageCount;
        }
    }
}

uint32_t hwEmitStageStorageBindings(GLContext*, HwContext* hw, HwStageBindings* r, uint32_t shaderType,
                                    uint32_t usedMask, uint32_t cacheSwitchMask, uint8_t skipCacheSwitch) {
    const bool compute = shaderType == 0xFFFA, pixel = shaderType == 0xFFFF;
    const uint32_t limit = compute ? 63 : 15;
    const uint32_t base = compute ? hw->storageBaseShared : pixel ? hw->storageBasePixel : hw->storageBase[r->stage];
    const uint32_t bitOffset = compute || pixel ? 0 : hw->storageBase[r->stage] - hw->storageBaseShared;
    const uint32_t maskedHeader = pixel ? 0x44800202u : 0x41800202u;
    const uint32_t extra = pixel ? 11 : 0, extraB = pixel ? 19 : 0, extraC = pixel ? 9 : 0;
    uint32_t* start = hw->cmdCur;
    uint32_t* p = hw->cmdCur;
    const auto masked = [&](uint32_t reg, uint32_t value, uint32_t mask) {
        *p++ = maskedHeader | (reg & 0x1FFF) << 10;
        *p++ = value;
        *p++ = mask;
    };
    for (uint32_t bits = usedMask; bits; bits &= bits - 1) {
        const uint32_t s = uint32_t(__builtin_ctz(bits));
        if (s >= limit) break;
        const uint32_t reg = ((base + s) * 8 + 24) & 0x1FFF;
        const uint32_t v = bitOffset + s;
        RM_VIEW_V7Q* view = s < kHwStorageSlots ? r->storageViews[s] : nullptr;
        const bool bound = view && view->pResource;
        // What earlier work of the EU left in its cache must not be read
        // through the new view.
        if (bound) {
            rmFlushEUCache_v7q(&hw->part.server, &p);
            rmInvalidateEUCache_v7q(&hw->part.server, &p);
        }
        *p++ = 0x44000008u | reg << 10;
        if (bound) {
            HwResourceBlock* block = hwResourceBlockOf(view->pResource);
            if (block && block->storageWritten) view->ViewFlags |= kHwStorageViewWritten;
            uint32_t* first = p;
            for (uint32_t w = 0; w < 8; ++w) *p++ = view->Descriptor[w];
            const MM_ALLOCATION_V7Q* a = view->pResource->pAllocation;
            if (a && a->hAllocation && hw->part.service) {
                // An image on an imported plane is stored into at the plane.
                const uint64_t base = hwResourceBaseOffset(view->pResource);
                CMARG_ADDALLOCATION arg{
                    a->hAllocation, CM_ALLOCATION_WRITE, SlotBase[kHwStorageSlotKind] + s, kHwStorageSlotKind, base,
                    first};
                cmAddAllocation(hw->part.service, &arg);
                *first = uint32_t((a->desc.gpuAddress + base) >> 8);
            }
            if (block) block->storageBoundTypes |= 1u << (shaderType & 0xF);
            const uint32_t mode = (view->Descriptor[1] >> 28) & 0xF;
            masked((v >> 3) + 62 + extra, mode << (4 * (v & 7)), 0xFu << (4 * (v & 7)));
            masked((v >> 5) + 78 + extraB, 1u << (v & 31), 1u << (v & 31));
            masked((v >> 5) + 58 + extraC, 1u << (v & 31), 1u << (v & 31));
        } else {
            for (uint32_t w = 0; w < 8; ++w) *p++ = 0;
            masked((v >> 5) + 58 + extraC, 0, 1u << (v & 31));
        }
    }
    if (!skipCacheSwitch) {
        const uint32_t usage = pixel ? RM_CACHE_USAGE_RENDER_TARGET_1 : RM_CACHE_USAGE_RENDER_TARGET;
        for (uint32_t bits = cacheSwitchMask; bits; bits &= bits - 1) {
            const uint32_t s = uint32_t(__builtin_ctz(bits));
            const RM_VIEW_V7Q* view = s < kHwStorageSlots ? r->storageViews[s] : nullptr;
            if (!view || !view->pResource) continue;
            rmResourceCacheUsageSwitch_New(&hw->part.server, view->pResource, usage, storageViewCachedInFfc(view),
                                           storageViewCachedInL2(view), &p);
        }
    }
    hw->cmdCur = p;
    return uint32_t(p - start);
}

uint32_t hwEmitStageImageSamplers(GLContext* context, HwContext* hw, HwStageBindings* r, const HwStageShaderInfo* info,
                                  uint32_t usedMask, uint8_t skipCacheSwitch) {
    if (!info || !(info->flags & kHwShaderImagesThroughTextures)) return 0;
    const bool pixel = r->stage == kHwBindFragment;
    uint32_t* p = hw->cmdCur;
    *p++ = pixel ? 0x9A004000u : 0x95000000u;
    const uint32_t block = pixel ? 20 : 10;
    bool samplerWritten = false;
    uint32_t textureSlot = 0, written = 0;
    // The stage's own texture and sampler windows, as its sampled textures
    // use.
    const HwStageDescriptors& windows = hw->textureUnits.descriptors[r->stage];
    const auto header = [&](uint32_t slot, uint32_t base, uint32_t words) {
        return block << 23 | 0x40000000u | (((slot + base) * 6 + 256) & 0x1FFF) << 10 | words;
    };
    for (uint32_t i = 0; i < r->imageCount && i < kHwBindingImages; ++i) {
        HwImageBinding& e = r->images[i];
        if (!(e.flags & kHwImageReadable) || !e.readView || e.storageSlot >= kHwStorageSlots ||
            !(usedMask & (1u << e.storageSlot)))
            continue;
        // An entry whose unit no longer holds its texture (the unit was
        // emptied since the binding) is not read.
        if (context && (e.unit >= kImageUnitCount || context->imageUnits[e.unit].texture != e.texture)) continue;
        if (info->hasTextureSlot[e.storageSlot]) textureSlot = info->textureSlot[e.storageSlot];
        RM_RESOURCE_V7Q* resource = e.readView->pResource;
        const MM_ALLOCATION_V7Q* a = resource ? resource->pAllocation : nullptr;
        *p++ = header(textureSlot, windows.textureBase, 6);
        if (textureSlot < 32) written |= 1u << textureSlot;
        uint32_t* first = p;
        if (a && a->hAllocation && hw->part.service) {
            const uint64_t base = hwResourceBaseOffset(resource);
            CMARG_ADDALLOCATION arg{a->hAllocation,          0,    SlotBase[kHwImageTextureSlotKind],
                                    kHwImageTextureSlotKind, base, first};
            cmAddAllocation(hw->part.service, &arg);
            hwTextureViewWords(e.readView)[0] = uint32_t((a->desc.gpuAddress + base) >> 8);
        }
        // Board 5 takes the read view of an image that is not complete
        // with the low 30 bits of its second word clear.
        if (hwBoardId(hw) == kBoardIncompleteImageExtent && !(e.flags & kHwImageComplete))
            hwTextureViewWords(e.readView)[1] &= ~kViewExtentBits;
        for (uint32_t w = 0; w < kHwTextureViewWords; ++w) *p++ = hwTextureViewWords(e.readView)[w];
        // The image's default sampler goes with its texture slot, in the
        // stage's sampler window.
        if (!samplerWritten && e.sampler) {
            *p++ = header(textureSlot, windows.samplerBase, 4);
            for (uint32_t w = 0; w < 4; ++w) *p++ = e.sampler[w];
            samplerWritten = true;
        }
        // Read as every texture slot is: past the fixed-function cache,
        // through L2.
        if (!skipCacheSwitch && resource)
            rmResourceCacheUsageSwitch_New(&hw->part.server, resource, RM_CACHE_USAGE_SHADER_RESOURCE, 0, 1, &p);
    }
    // A texture slot whose image unit holds no texture reads zeros through
    // an empty descriptor: no address, the identity swizzle.
    for (uint32_t s = 0; s < kHwStorageSlots; ++s) {
        if (!info->hasTextureSlot[s] || !(usedMask & (1u << s)) || info->textureSlot[s] >= 32) continue;
        const uint32_t bit = 1u << info->textureSlot[s];
        if (!(info->readViewMask & bit) || (written & bit)) continue;
        written |= bit;
        *p++ = header(info->textureSlot[s], windows.textureBase, 6);
        for (uint32_t w = 0; w + 1 < kHwTextureViewWords; ++w) *p++ = 0;
        *p++ = kEmptyTextureSwizzle;
    }
    const uint32_t n = uint32_t(p - hw->cmdCur);
    hw->cmdCur = p;
    return n;
}

void hwFreeStageBindings(HwContext*, HwStageBindings* r) {
    for (uint32_t s = 0; s < kHwStorageSlots; ++s) freeStorageView(r, s);
    for (HwImageBinding& e : r->images) {
        hwFreeView(e.readView);
        free(e.sampler);
        e.readView = nullptr;
        e.sampler = nullptr;
    }
}

void hwResetStageBindings(GLContext*, HwContext* hw, HwStageBindings* r) {
    // Board 5 keeps the views of the last build.
    if (hwBoardId(hw) != 5) hwFreeStageBindings(hw, r);
    r->uniformCount = r->unsizedBlocks = r->storageCount = r->imageCount = r->storageSlotCount = 0;
}

void hwDropResourceBindings(HwContext* hw, const HwResourceBlock* resource) {
    if (!hw || !resource) return;
    for (HwStageBindings& r : hw->stageBindings)
        for (uint32_t s = 0; s < kHwStorageSlots; ++s)
            if (r.storageViews[s] && hwResourceBlockOf(r.storageViews[s]->pResource) == resource)
                freeStorageView(&r, s);
}

void hwDropTextureBindings(HwContext* hw, const TextureObject* texture) {
    if (!hw || !texture) return;
    for (HwStageBindings& r : hw->stageBindings) {
        bool removed = false;
        for (uint32_t i = 0; i < r.imageCount && i < kHwBindingImages; ++i) {
            HwImageBinding& e = r.images[i];
            if (e.texture != texture) continue;
            hwFreeView(e.readView);
            free(e.sampler);
            e.readView = nullptr;
            e.sampler = nullptr;
            e.texture = nullptr;
            removed = true;
        }
        if (removed) hwCompactImageEntries(&r);
    }
}

void hwCompactImageEntries(HwStageBindings* r) {
    uint32_t kept = 0;
    const uint32_t n = r->imageCount < kHwBindingImages ? r->imageCount : kHwBindingImages;
    for (uint32_t i = 0; i < n; ++i)
        if (r->images[i].texture) r->images[kept++] = r->images[i];
    for (uint32_t i = kept; i < n; ++i) r->images[i] = HwImageBinding{};
    r->imageCount = kept;
}

uint32_t hwFindImageEntry(const HwStageBindings* r, uint32_t unit) {
    const uint32_t n = r->imageCount < kHwBindingImages ? r->imageCount : kHwBindingImages;
    for (uint32_t i = 0; i < n; ++i)
        if (r->images[i].unit == unit) return i;
    return r->imageCount < kHwBindingImages ? r->imageCount : 0;
}
