// Per-stage binding records: what a stage's uniform blocks, storage blocks
// and image units are bound to, filled from the GL bindings when the
// program's resources are marked dirty, and the storage views and the images
// read through texture slots written into the command stream when the stage
// is emitted. Bindings go when their buffer or texture does.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwResourceBlock;
struct HwStageResourceDirty;
struct HwTexture;
struct ImageUnitBinding;
struct ProgramObject;
struct RM_VIEW_V7Q;
struct TextureObject;

constexpr uint32_t kHwBindingUniforms = 8;
constexpr uint32_t kHwBindingStorages = 8;
constexpr uint32_t kHwBindingImages = 16;
constexpr uint32_t kHwStorageSlots = 32;

// Stage numbers of the binding records.
enum : uint32_t {
    kHwBindVertex = 0,
    kHwBindFragment = 1,
    kHwBindCompute = 2,
    kHwBindGeometry = 3,
    kHwBindTessControl = 4,
    kHwBindTessEval = 5,
    kHwBindStages = 6,
};

struct HwBufferBinding {
    HwResourceBlock* resource;
    uint32_t bufferSize;
    int64_t offset;
    int64_t range;
    int32_t unsizedCount;  // elements of the block's trailing unsized array
    int64_t slot;          // the block's hardware slot
    uint8_t readOnly;
};

// Flag bits of an image entry.
enum : uint8_t {
    kHwImageReadable = 0x1,
    kHwImageComplete = 0x2,
    kHwImageSampled = 0x4,  // read through a texture slot in some stage
};

struct HwImageBinding {
    RM_VIEW_V7Q* view;  // the texture's default view
    uint16_t unit;
    uint8_t flags;
    RM_VIEW_V7Q* readView;  // with its default sampler, when read through a texture slot
    uint32_t* sampler;
    int64_t subresource;
    int32_t element;
    uint32_t storageSlot;
    uint32_t layoutWord;
    uint32_t width, height, depth;
    uint32_t samples;
    TextureObject* texture;
};

struct HwStageBindings {
    HwBufferBinding uniforms[kHwBindingUniforms];
    uint32_t uniformCount;
    uint32_t unsizedBlocks;
    HwBufferBinding storages[kHwBindingStorages];
    uint32_t storageCount;
    HwImageBinding images[kHwBindingImages];
    uint32_t imageCount;
    RM_VIEW_V7Q* storageViews[kHwStorageSlots];
    uint32_t storageSlotCount;
    uint32_t stage;
};

// The change marks of a stage's bindings live in the stage's entry of the
// hardware dirty record (HwStageResourceDirty): in its first word storage
// blocks of slots 0-2 (bits 0-2), uniform entries (bits 4-11) and images
// (bit 12); in the second the storage slots; in the third the image read
// views.
enum : uint32_t {
    kHwBindingUniformShift = 4,
    kHwBindingImagesChanged = 1u << 12,
};

// What the binding builders read of a stage's shader.
struct HwStageShaderInfo {
    uint32_t storageMask;    // slots the shader accesses as storage
    uint32_t imageReadMask;  // slots it reads as images
    uint32_t writeMask;      // slots it writes
    uint16_t unsizedMask;    // blocks with a trailing unsized array
    uint32_t readViewMask;   // texture slots that need a per-binding read view
    uint8_t textureSlot[kHwStorageSlots];
    uint8_t hasTextureSlot[kHwStorageSlots];
    uint8_t sampled[kHwStorageSlots];
    uint32_t cacheSwitchMask;
    uint8_t flags;  // kHwShaderImagesThroughTextures
};
enum : uint8_t {
    kHwShaderImagesThroughTextures = 0x08,
};

// Slot kinds of the allocation patch entries.
constexpr uint32_t kHwStorageSlotKind = 44;
constexpr uint32_t kHwImageTextureSlotKind = 41;
// View flag of a storage view whose resource the shader writes.
constexpr uint32_t kHwStorageViewWritten = 1u << 7;
// The storage view format of buffer-backed blocks.
constexpr uint32_t kHwStorageBufferFormat = 122;

// The binding record and change marks of a stage number.
HwStageBindings* hwStageBindingsOf(HwContext* hw, uint32_t stage);
HwStageResourceDirty* hwStageBindingDirtyOf(HwContext* hw, uint32_t stage);
// The storage slots a stage's emission walks: those its shader reaches as
// storage and those its binding record holds a view for.
uint32_t hwStageUsedStorageMask(const HwStageBindings* record, const HwStageShaderInfo& info);

void hwBindStageUniformBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* record,
                              ProgramObject* program);
void hwBindStageStorageBlocks(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* record,
                              ProgramObject* program);
void hwMarkStageWrittenBuffers(GLContext* context, HwStageBindings* record, ProgramObject* program);
void hwBindStageImages(GLContext* context, const HwStageShaderInfo* info, HwStageBindings* record,
                       ProgramObject* program);
// Writes the storage-view descriptors and slot masks of one stage at the
// context's command pointer; the number of words written.
// Unless told to skip, the resources of the cache-switch mask's slots then
// go over to storage cache usage.
uint32_t hwEmitStageStorageBindings(GLContext* context, HwContext* hw, HwStageBindings* record, uint32_t shaderType,
                                    uint32_t usedMask, uint32_t cacheSwitchMask, uint8_t skipCacheSwitch);
uint32_t hwEmitStageImageSamplers(GLContext* context, HwContext* hw, HwStageBindings* record,
                                  const HwStageShaderInfo* info, uint32_t usedMask, uint8_t skipCacheSwitch);
// Clears the level's bit of the texture's image-layout words: in the
// layer's word for a binding of one layer, else in every layer's word.
void hwClearImageLevelBit(HwTexture* texture, int32_t level, bool oneLayer, int32_t layer);
// The four sampler words an image read through a texture slot is
// sampled with (the caller frees them); null when out of memory.
uint32_t* hwCreateDefaultSamplerState();
// A shader-resource view of the image unit's bound level (its layer, or
// every layer when layered) in the unit's format; null when the texture
// has no resource or the core refuses the view.
RM_VIEW_V7Q* hwCreateImageReadView(HwContext* hw, TextureObject* texture, const ImageUnitBinding& unit);
void hwFreeStageBindings(HwContext* hw, HwStageBindings* record);
void hwResetStageBindings(GLContext* context, HwContext* hw, HwStageBindings* record);
void hwDropResourceBindings(HwContext* hw, const HwResourceBlock* resource);
void hwDropTextureBindings(HwContext* hw, const TextureObject* texture);
void hwCompactImageEntries(HwStageBindings* record);
uint32_t hwFindImageEntry(const HwStageBindings* record, uint32_t unit);

// Words a stage's storage emission may write: 18 a slot, plus an immediate
// cache flush of each switched resource when a pending list is full.
constexpr uint32_t kHwStorageSlotWords = 18;
