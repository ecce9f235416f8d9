// Texture objects and texture units: the texture record with the sampler
// block it shares with sampler objects, the per-level image records, the
// numbering of texture targets, the context's units (bindings, the unit's
// copy of each bound texture's parameters) and the process-wide lock that
// serialises binding and deletion across sharing contexts.
//
// State validation reads from here: slot kUnitSampledSlot of each unit's
// bindings (the texture the current draw samples), and the dirty records
// markTextureUnitDirty writes in the context's dirty sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/context/texture_params.h"
#include "gl/objects/format_desc.h"
#include "gl/context/named_object.h"
#include "gl/objects/context_modules.h"

struct BufferObject;
struct BufferUserNode;
struct CountedMutex;
struct DrawableRecord;
struct DrawableTexBinding;
struct GLContext;

// Levels of the mipmapped targets: enough for the largest texture size.
constexpr uint32_t kMaxTextureLevels = 15;

// Binding slots of a unit: one per target, then the sampled texture and the
// sampler object.
constexpr uint32_t kUnitSampledSlot = 12;
constexpr uint32_t kUnitSamplerSlot = 13;
constexpr uint32_t kUnitBindingSlots = 14;

// Bits of the texture's flags word (bit 0 is the head's delete request).
constexpr uint32_t kTextureDeleteRequested = 0x1;
constexpr uint32_t kTextureCompletenessCached = 0x100;
constexpr uint32_t kTextureComplete = 0x200;

// Names that bind nothing.
constexpr uint32_t kTextureNoBind = 0xFFFFFFFFu;

struct TextureImage;
struct TextureObject;
// One texel of the image's CPU copy as red, green, blue and alpha bytes at
// (slice, row, column); a 2D fetch ignores the slice.
using FetchTexelFn = void (*)(const TextureImage* image, const TextureObject* texture, int32_t slice, int32_t row,
                              int32_t column, uint8_t* texel);

// One (face, level) image of a texture.
struct TextureImage {
    uint8_t* data;  // CPU copy; a layered level's layers point into layer 0's allocation
    uint8_t hasCpuCopy;
    int64_t imageSize;            // bytes of one layer in the storage format
    BufferObject* pendingBuffer;  // holds a reference while set
    uint64_t pendingData;         // client address, or offset into pendingBuffer
    int32_t pendingWidth, pendingHeight, pendingDepth;
    int32_t width, height, depth;  // with the border
    int32_t sliceTexels;
    int32_t innerWidth, innerHeight, innerDepth;
    float innerWidthF, innerHeightF, innerDepthF;
    int32_t log2Width, log2Height, log2Depth;
    int32_t dirtyBox[6];  // xMin, xMax, yMin, yMax, zMin, zMax; half-open
    int32_t border;
    int32_t layerCount;
    uint8_t compressed;
    int64_t compressedSize;  // bytes of the whole level
    FormatIndex formatIndex;
    FormatIndex storageFormatIndex;
    uint32_t internalFormat;
    FormatIndex uploadFormatIndex;
    int32_t generation;
    uint8_t exportedToEglImage;
    uint8_t importedFromEglImage;
    FetchTexelFn fetchTexel;
    FetchTexelFn fetchTexel2D, fetchTexel2DBordered, fetchTexel3D, fetchTexel3DBordered;
};

// Memory a texture shows from outside: an EGL image (eglImageDesc) or a
// mapped video-surface plane (vdpauPlane). The plane's re-open word asks
// for the memory to be opened again at the next use.
struct TextureImportRecord {
    uint32_t handle;
    uint32_t width, height;
    uint32_t layout[4];
    uint32_t reopen;
};

struct TextureObject {
    NamedObject head;  // name, flags (kTexture*), label
    uint32_t refCount;
    BufferUserNode* framebufferUsers;
    BufferUserNode* unitUsers;  // item = unit index; stays after a rebind
    BufferUserNode* imageUnitUsers;
    uint32_t changeSerial;
    void* hwTexture;
    void* swrastData;
    TextureTargetIndex targetIndex;
    uint8_t isView;
    uint32_t viewParentName;
    TextureObject* viewParent;  // holds one reference
    TextureParams params;
    TextureImage** faceImages;  // faceCount arrays of levelCount records
    uint32_t* levelDirtyMask;   // faceCount masks
    int32_t computedMaxLevel;
    uint8_t clampToBaseLevel;
    int32_t drawableLevelCount, drawableBuffer;
    void* drawable;
    int32_t storageFaceCount;
    uint8_t clearValue[16];
    uint32_t faceCount, levelCount;
    BufferObject* buffer;
    int64_t bufferOffset, bufferSize;
    uint8_t exportedAsImage, eglImageBacked;
    void* eglImageDesc;
    uint8_t vdpauMapped;
    void* vdpauPlane;
    void* eglImage;
    uint8_t respecified;
    uint32_t copyTextureName;
    int32_t* contextBindCounts;  // per share index; only while the table is shared
    uint32_t contextBindCountsCapacity;
    uint8_t uploadSwizzle;
    // Set once by the hardware's band upload of overlay images (0: not
    // learnt yet): how far its scans look in from the edges.
    float bandScale;
};

// One unit's bindings: slots 0-11 by target (never null), the sampled
// texture, the sampler object.
struct TextureUnitBindings {
    void* slots[kUnitBindingSlots];
};

// One unit's record: per target the bound name and the parameter copy.
// Coordinate generation and the environment are kept by their module.
struct TextureUnitState {
    uint32_t boundName[kTextureTargets];
    TextureParams params[kTextureTargets];
};

// The context's texture module record (GLContext::modules.textures).
struct TextureContextState {
    uint32_t unitCount;
    uint32_t clientActiveUnit;
    TextureUnitBindings* bindings;  // unitCount entries
    TextureUnitState* units;        // unitCount entries
    TextureObject templateTexture;
    TextureObject defaults[kTextureTargets];
    TextureObject proxies[kTextureTargets];
    uint8_t lockTaken;             // the context holds a user of the texture lock
    SamplerState samplerTemplate;  // what every new sampler object starts from
};

// The process-wide texture lock (a counted mutex: the first context
// initialises it, the last destroys it).
CountedMutex* textureLock();

// Target numbering.
TextureTargetIndex textureTargetToIndex(uint32_t target);
// The kind a bind or create names: a cube-map face names an image of a
// cube map, not a kind of texture, and is refused as an unknown target.
TextureTargetIndex textureKindOfTarget(uint32_t target);
uint32_t textureIndexToTarget(TextureTargetIndex index);
void textureTargetFacesAndLevels(const GLContext* context, TextureTargetIndex index, uint32_t* faces, uint32_t* levels);

// Records.
void initTextureUnitDefaults(GLContext* context);
// Builds a texture in place; false (GL_OUT_OF_MEMORY recorded, nothing left
// allocated) when its arrays could not be made.
bool initTextureObject(GLContext* context, TextureObject* texture, uint32_t name, TextureTargetIndex index,
                       int useGivenSizes, uint32_t faces = 0, uint32_t levels = 0);
void freeTextureObjectStorage(GLContext* context, TextureObject* texture);
// The (face, level) record, null outside the arrays or for a layer slot
// whose records were never made.
TextureImage* textureImage(const TextureObject* texture, uint32_t face, uint32_t level);
// The record of (face or layer, level) as GL names them for the texture: a
// view's records are numbered from its storage owner's, so its level 0 and
// layer 0 are those at its first level and first layer.
TextureImage* textureViewImage(const TextureObject* texture, uint32_t face, uint32_t level);
// The level records of a face, made on first use for the layer slots of
// layered targets; null (GL_OUT_OF_MEMORY recorded) without memory.
TextureImage* ensureTextureFace(GLContext* context, TextureObject* texture, uint32_t face);
// 1D, 2D and cube-map arrays and 2D multisample arrays: one face slot per layer.
bool textureIndexIsLayered(TextureTargetIndex index);
// The texture bound to (unit, index), null outside the units.
TextureObject* boundTexture(const GLContext* context, uint32_t unit, TextureTargetIndex index);
TextureObject* defaultTexture(const GLContext* context, TextureTargetIndex index);
TextureObject* proxyTexture(const GLContext* context, TextureTargetIndex index);

// Binding.
void bindTextureToUnit(GLContext* context, uint32_t unit, TextureTargetIndex index, uint32_t name);
void implBindTexture(GLContext* context, uint32_t target, uint32_t name);
void implBindTextureUnit(GLContext* context, uint32_t unit, uint32_t name, TextureObject* texture);
void bindMultiTexture(GLContext* context, uint32_t texunit, uint32_t target, uint32_t name, TextureTargetIndex index);
void implActiveTexture(GLContext* context, uint32_t texunit);
void implClientActiveTexture(GLContext* context, uint32_t texunit);
void markTextureUnitDirty(GLContext* context, uint32_t unit, uint32_t byteIndex, uint8_t bits);
// A reference a binding point of this context holds on a named texture
// (its count and, while the names are shared, the context's count). The
// drop frees a texture whose name was deleted when it was the last one.
void textureTakeReference(GLContext* context, TextureObject* texture);
void textureDropReference(GLContext* context, TextureObject* texture);

// Names and life.
void implGenTextures(GLContext* context, int32_t n, uint32_t* names);
void implCreateTextures(GLContext* context, uint32_t target, int32_t n, uint32_t* names, TextureTargetIndex index);
void implDeleteTextures(GLContext* context, int32_t n, const uint32_t* names);
TextureObject* implIsTexture(GLContext* context, uint32_t name);
void implPrioritizeTextures(GLContext* context, int32_t n, const uint32_t* names, const float* priorities);
// The name table's free callback (also run when the last reference of a
// delete-requested texture goes); answers true.
bool releaseTextureObject(GLContext* context, void* texture);
bool releaseTextureContextUses(GLContext* context, TextureObject* texture);
void releaseImageUnpackBuffer(GLContext* context, TextureImage* image, BufferObject* buffer, uint64_t offset);

// Derived facts.
void computeTextureMipmapRange(GLContext* context, TextureObject* texture);
bool checkTextureCompleteness(GLContext* context, TextureObject* texture, const SamplerState* samplerState,
                              int integerFilterOverride);
// The base level is defined: on all six faces of a cube map, on every layer
// of a cube-map array.
bool textureHasBaseImage(const TextureObject* texture);
// Whether glGenerateMipmap may build levels from the base level's format:
// not from an integer or stencil format (an undefined base passes here).
bool textureBaseMipmappable(const TextureObject* texture);

// Drawable images. The release lets the texture's images go (the hardware
// told first); the drawable-image form runs before a texture bound to a
// drawable is given new images. The two context operations of the DRI
// layer bind the drawable's front buffer as the image of the texture its
// binding's target names on the active unit, and release it; false when
// nothing was bound or released.
void releaseTextureExternalImage(GLContext* context, TextureObject* texture);
void releaseTextureDrawableImage(GLContext* context, TextureObject* texture);
bool setTexBufferImpl(GLContext* context, DrawableRecord* drawable, DrawableTexBinding* binding);
bool releaseTexBufferImpl(GLContext* context, DrawableRecord* drawable, int attachmentIndex);

// The framebuffer-texture copy.
void bindFramebufferTextureCopy(GLContext* context, uint32_t target, TextureTargetIndex index, uint32_t name);
