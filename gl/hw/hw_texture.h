// The hardware record of a GL texture object: the one GPU resource that
// holds the texture's levels, the views made over it and, per face, the
// levels whose content the resource holds. The texture object points at it
// through its hardware pointer; everything else of the hardware layer reads
// a texture through hwTextureOf.
//
// A face is one entry of the texture object's per-face arrays (a cube face,
// an array layer, or the one entry of other targets); a level is bit L of a
// 32-bit mask. The GL side keeps the matching per-face masks of levels whose
// CPU copy is current (TextureObject::levelDirtyMask); every transfer sets
// one side's bit and keeps or clears the other's.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct GLContext;
struct HwContext;
struct HwDrawableResources;
struct HwPart;
struct HwResourceBlock;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;
struct TextureImage;
struct TextureObject;
struct __SvcAllocation;
struct __SvcOpenResourceInfoRec;
struct MM_ALLOCATION_V7Q;

// The shape a level had when the resource was made or last compared.
struct HwLevelDesc {
    int32_t width, height, depth, layerCount, border, format;
};

// Usage bits of a texture's resource.
enum : uint32_t {
    kHwTextureUsageMade = 0x1,
    kHwTextureUsageColor = 0x2,
    kHwTextureUsageDepth = 0x4,
    kHwTextureUsageDepthStencil = 0x8,
    kHwTextureUsageStencil = 0x10,
};

// The open request kept for storage that comes from an EGL image or a
// mapped video surface.
struct HwSharedOpen {
    uint32_t handle;
    uint32_t openFlag;
    uint32_t width, height;
    uint32_t layout[4];
    uint32_t fourthWord;
    __SvcOpenResourceInfoRec* info;  // out: freed as soon as the resource is made
    void* allocation;                // out: the opened allocation
    // In: the allocation array of a resource of this process to open in
    // place of a kernel handle, or null.
    const MM_ALLOCATION_V7Q* source;
};

constexpr uint32_t kHwImageSampledStages = 6;
struct HwImageSampled {
    uint8_t active;
    uint32_t storageSlot;
    uint32_t levelWidth;
    uint32_t sampleMask;
};

struct HwTexture {
    HwResourceBlock* storage;  // null while the texture has no resource
    RM_VIEW_V7Q* shaderView;   // over the whole resource; its companion is the stencil plane
    uint32_t usage;
    uint32_t* levelMask;  // per face: levels whose content the resource holds
    uint32_t levelCount;  // 0 without a resource
    uint32_t faceCount;
    uint32_t format;  // FormatIndex of the resource
    // The format-table class of the texture's image and the mode a
    // depth-stencil texture is sampled in (5 or 6); set by the texture
    // layer, 0 until it does.
    uint32_t formatClass;
    uint32_t samplingMode;
    uint32_t baseLevel;
    HwLevelDesc** levelDesc;
    RM_VIEW_V7Q** targetViews;  // render-target views by face (layer for 3D) and level, made on demand
    RM_VIEW_V7Q* depthView;
    RM_VIEW_V7Q* stencilView;
    uint32_t targetViewCount;
    uint32_t targetViewLayers;  // faces or layers a level takes in targetViews; 0: the whole array, one level
    HwResourceBlock* oldStorage;
    uint8_t keepOld;
    uint32_t* oldLevelMask;
    uint32_t oldFormat;  // FormatIndex the put-aside resource was made in
    HwSharedOpen sharedOpen;
    // Per-face arrays above hold this many faces and levels (the texture
    // object's allocated counts when the record was made).
    uint32_t allocatedFaces, allocatedLevels;
    // Set while the texture shows a drawable's colour buffer: `storage` is a
    // header of ours over the drawable's resource, and the shader view and
    // the first target view are the drawable's. The drawable owns all of
    // them, so every release frees only what the texture made itself.
    HwDrawableResources* borrowedFrom;  // held while borrowed
    // A view's resource is made over its root's allocation; the open that
    // described it holds that allocation until the view's resource is gone,
    // whichever of the two textures goes first.
    __SvcOpenResourceInfoRec* openHold;
    // The record through which the resource of a texture showing an EGL
    // image or a mapped video surface names the imported memory; given
    // back once that resource is gone.
    __SvcAllocation* importedAllocation;
    // Image bindings. The resource must be copied into a writable one
    // before a shader may write it; per stage (binding-record numbering),
    // whether one of the stage's texture slots also reads the image, with
    // its storage slot, the bound level's width and the sample mask; per
    // layer, a word of the levels whose contents are in the image layout
    // (bit = level), none until the texture layer keeps them.
    uint8_t imageCopy;
    HwImageSampled sampledAsImage[kHwImageSampledStages];
    uint32_t* imageLevelBits;
    uint32_t imageLevelBitWords;
};

// The texture's hardware record, null when it has none.
inline HwTexture* hwTextureOf(const TextureObject* texture);

// ---- Format hooks and record creation.
// Gives the texture its record (an existing one stays); 1, or 0 when it
// could not be allocated (the texture then has none).
int hwTextureCreate(GLContext* context, void* texture);
int hwTextureCheckUploadSwizzle(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
// Whether a level uploads as it is; the GL side passes its source
// FormatIndex as both arguments.
int hwFormatIsSupported(GLContext* context, uint32_t formatIndex, uint32_t uploadIndex);
int hwGetCompressedTextureFormats(GLContext* context, uint32_t* list);
constexpr int kHwCompressedTextureFormats = 61;
// The first texture of a view chain that is not a view; null for a broken chain.
TextureObject* hwTextureViewRoot(GLContext* context, TextureObject* texture);
// The surface format of a FormatIndex (0 above the table).
Hw_Surf_Format hwTextureSurfaceFormat(uint32_t formatIndex);
// The format a texture image of a FormatIndex is drawn into as a colour
// target: its surface format, or for the luminance and intensity formats,
// which the chip samples but cannot render, the red format of the same
// bytes (an alpha-only image kept in a depth format: the alpha format).
Hw_Surf_Format hwTextureTargetFormat(uint32_t formatIndex);
// The chip channel that holds the alpha of an image of a FormatIndex drawn
// through a target of a chip format: 0 (red) for an alpha-only image, 1
// (green) for a luminance-alpha one, kept in a format without an alpha
// channel (the float and integer forms); 3 for every other image.
uint32_t hwTargetAlphaChannel(uint32_t formatIndex, uint32_t chipFormat);

// ---- Record and storage bookkeeping.
void hwTextureDestroy(GLContext* context, void* texture);
int hwTextureIsAllocated(GLContext* context, void* texture);
int hwTextureLevelIsAllocated(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
// The texture's views leave the bound framebuffers and the stages' slots.
void hwTextureRelease(GLContext* context, void* texture);
// The texture has a resource (the record must exist).
bool hwTextureHasResource(const HwTexture* texture);
// The resource must be (re)made for levels up to topLevel in this format.
bool hwTextureCheckStorage(GLContext* context, TextureObject* texture, uint32_t format, uint32_t topLevel);
// A face lacks hardware content for a level of the current level range.
bool hwTextureHasPendingLevels(GLContext* context, TextureObject* texture);
// The mask of levels base..top; 64-bit arithmetic so that top 31 fits.
uint32_t hwLevelRangeMask(uint32_t base, uint32_t top);
void hwTextureSyncLevelDesc(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level,
                            bool keepOld);
void hwTextureResetStorage(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level);
void hwTextureReleaseStorage(GLContext* context, HwContext* hw, TextureObject* texture, HwTexture* record,
                             bool keepLevelState, bool readBackOld);
void hwTextureReattachTargets(GLContext* context, HwContext* hw, TextureObject* texture);
uint32_t hwTextureDimension(uint32_t targetIndex);
// The shader-view dimension of a view over its parent; a cube-map parent
// forces six layers.
uint32_t hwViewDimension(const TextureObject* view, const TextureObject* parent, uint32_t* layerCount);
// Nothing of the hardware context keeps a pointer into the block's
// resource (unit views, image slots) or to the record (stage slots).
void hwForgetResourceBindings(HwContext* hw, HwResourceBlock* block);
void hwForgetTextureBindings(HwContext* hw, HwTexture* record);
// Gives a block back: a shared one loses a holder, the last holder destroys
// the resource and frees the block.
void hwReleaseTextureBlock(HwPart* part, HwResourceBlock* block);
// Lets go of a drawable's storage the record borrows: what points at it is
// forgotten, the views the texture made over it are freed, the drawable's
// own resource and views are left alone.
void hwTextureDropBorrowedStorage(HwContext* hw, HwTexture* record);

// ---- Drawable textures.
// Binds the colour buffer of a drawable buffer record (DrawableBuffer) as
// the texture's storage: 1, or 0 when the drawable has no colour buffer.
int hwBindDrawableTexture(GLContext* context, void* ignored, void* drawableBuffer, TextureObject* texture);
int hwReleaseDrawableTexture(GLContext* context, TextureObject* texture);

// ---- Resource creation and the level-allocation hooks.
// Bits of a resource's compression code that make a blit into it flush and
// invalidate the caches around the copy.
constexpr uint32_t kHwCompressionBits = 0x0C;
struct RMARG_BLT_V7Q;
// The blit flags every texture copy sets: same format (bits copied without
// conversion), and the cache flush a compressed destination needs.
void hwSetBlitFlags(RMARG_BLT_V7Q* blt, bool sameFormat);
// Opens the EGL image a texture shows again (its storage may have moved);
// what the open returns is given back at once.
void hwTextureReopenImage(GLContext* context, HwContext* hw, TextureObject* texture);
bool hwTextureCreateResource(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t format,
                             uint32_t topLevel);
// The usage bits a new resource of the FormatIndex gets.
uint32_t hwTextureUsageBits(GLContext* context, TextureObject* texture, uint32_t format);
void hwTextureAllocLevel(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level);
void hwAllocTexImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
void hwAllocCompressedTexImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
void hwAllocCompressedTexImage3D(GLContext* context, TextureObject* texture, uint32_t level);
void hwAllocTexImage1D(GLContext* context, TextureObject* texture, uint32_t level);
void hwAllocTexImage3D(GLContext* context, TextureObject* texture, uint32_t level);
void hwAllocCompressedTexImage1D(GLContext* context, TextureObject* texture, uint32_t level);
// Whether the texture is complete under the active unit's sampler.
bool hwTextureCompleteForActiveUnit(GLContext* context, TextureObject* texture);

// ---- Level transfers.
bool hwTextureUploadPending(GLContext* context, TextureObject* texture);
bool hwTexture3DUploadPending(GLContext* context, TextureObject* texture);
bool hwTextureEnsureLevel(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level);
// Every face's (layer's) record of one level that holds texels the chip
// lacks is uploaded, inside the texture's level range or not; false when
// one of them could not be.
bool hwTextureUploadLevel(GLContext* context, TextureObject* texture, uint32_t level);
bool hwTextureReadBackLevel(GLContext* context, HwContext* hw, TextureObject* texture, const int32_t box[6],
                            uint32_t face, uint32_t level, bool fromOld);
bool hwTextureReadBackFromOld(GLContext* context, TextureObject* texture, uint32_t level);
// Before one face of a level is given a new image, the level's other faces
// that only the resource (or the one put aside) holds come back to their CPU
// copies; false when one of them could not be read.
bool hwTextureKeepOtherFaces(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
// Whether a level's image has the size the resource gives that level (its
// base size halved level by level). A level defined at another size (levels
// given smallest first, a level left from an earlier size) is no part of the
// resource's chain: it is neither uploaded into nor copied out of it, and
// keeps its CPU copy for a resource whose chain it is part of.
bool hwTextureLevelFitsResource(const TextureObject* root, const RM_RESOURCE_V7Q* resource, const TextureImage& image,
                                uint32_t level);
// The sub-image entries: the region's level (or layers) lose their hardware
// bit when the level has new data, gain it when it has none, and what is
// pending is uploaded when the texture has its resource.
void hwTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t x, int32_t width);
void hwCompressedTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t x, int32_t width);
void hwTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x, int32_t y,
                     int32_t width, int32_t height);
void hwCompressedTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x,
                               int32_t y, int32_t width, int32_t height);
void hwTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x, int32_t y,
                     int32_t z, int32_t width, int32_t height, int32_t depth);
void hwCompressedTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x,
                               int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth);
// The same body with its result: false when an upload failed.
bool hwTextureSubImage(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t firstLayer,
                       int32_t layerCount);
int hwTextureEnsureStorage(GLContext* context, TextureObject* texture, uint32_t level);
int hwGetTexImage(GLContext* context, TextureObject* texture, uint32_t level);
int hwBindImageTexture(GLContext* context, void* imageUnit);
void hwClearTexImage(GLContext* context, TextureObject* texture);
// Drops the CPU copy of (face, level) under the shared-layer ownership rule
// and clears its CPU-valid bit.
void hwTextureDropCpuCopy(TextureObject* texture, uint32_t face, uint32_t level);

// ---- Band upload of mostly transparent images.
// Whether a re-specified level takes the band path: the application's
// workaround code, a client pointer, a ready texture with a resource.
bool hwBandUploadApplies(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
void hwBandUpload(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level);
// Whether a row of RGBA bytes shows anything where the mode looks: the
// first and (or) last `edge` pixels (mode bits 0 or 2, 1 or 3), then the
// centre pixel.
bool hwTextureBandRowTest(uint32_t mode, const uint8_t* row, uint32_t width, uint32_t edge);
// Visits the bands of rows of an RGBA image that show something, in row
// order, as the scan under the texture's scale sees them; answers their
// number.
using HwBandVisit = void (*)(void* user, uint32_t firstRow, uint32_t rowCount);
uint32_t hwTextureFindBands(const uint8_t* data, int32_t width, int32_t height, float scale, HwBandVisit visit,
                            void* user);
// Scans the level's client rows and uploads their visible bands (or only
// clears the texture when none is visible); false without client data.
bool hwTextureBandScan(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level);
// Uploads rows [firstRow, firstRow + rowCount) of every level in range
// from the client data, clearing the texture first for a scan's first band.
bool hwTextureBandUpload(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t firstRow,
                         uint32_t rowCount, uint32_t width, bool firstBand);
// Clears every level in range to transparent black and marks it present.
bool hwTextureClearTransparent(GLContext* context, HwContext* hw, TextureObject* texture);

// Least forms the bind-time path uses (the texture units): make the
// resource when it must be made, and upload what it lacks.
bool hwTextureCreateResource(GLContext* context, TextureObject* texture);
void hwTextureUploadLevels(GLContext* context, TextureObject* texture);
void hwTextureUploadLevels3D(GLContext* context, TextureObject* texture);

// Fills the texture entries of the hook table.
struct DriverHookTable;
void hwFillTextureHooks(DriverHookTable* table);
// The record of each of the context's default textures.
void hwCreateDefaultTextureRecords(GLContext* context);

#include "gl/objects/texture_object.h"

inline HwTexture* hwTextureOf(const TextureObject* texture) {
    return texture ? static_cast<HwTexture*>(texture->hwTexture) : nullptr;
}
