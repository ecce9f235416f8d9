// Texture units on the chip: before a draw or a dispatch, every GL texture
// unit that changed gets its texture's resource and uploads, the view it
// presents (with the depth or stencil plane, level range, swizzle and the
// legacy expansion of alpha, luminance and intensity formats) and its 16
// bytes of sampler words with the border colour. Each shader stage keeps
// its 16 texture slots with the read counts of their resources, so that a
// later write can be fenced against the last read.
#pragma once

#include <cstdint>

#include "gl/hw/hw_sampler_words.h"

struct GLContext;
struct HwContext;
struct HwTexture;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;
struct SamplerState;
struct TextureObject;

constexpr uint32_t kHwTextureUnits = 128;
// The unit the fragment stage's bitmap slot reads while a bitmap is drawn:
// past every unit the GL side has, so no texture binding reaches it.
constexpr uint32_t kHwBitmapUnit = kHwTextureUnits - 1;
// The fragment-stage slot the bitmap kill fetches from.
constexpr uint32_t kHwBitmapSlot = 15;
constexpr uint32_t kHwStageTextureSlots = 16;
constexpr uint32_t kHwStageSlotListMax = 80;
constexpr uint32_t kHwNoUnit = 80;  // a slot-list entry without a unit
constexpr uint32_t kHwBorderColourBytes = 359;
constexpr uint32_t kHwStageUavSlots = 32;

// A border colour as the cache keys it: four words (floats) and the
// format class of the sampled image.
struct HwBorderColourKey {
    uint32_t colour[4];
    uint32_t formatClass;
};
static_assert(sizeof(HwBorderColourKey) == 20, "the allocation cache keys 20 bytes");

// One instance of the hardware context's allocation cache that holds a
// border colour: its GPU descriptor first (the cache's owner frees it), then
// the key.
struct HwBorderColourInstance;

// The unit's sampler state. The border colour is named by its key, never by
// a pointer into the cache: the cache moves its instances when it grows and
// frees them when it is emptied, and the descriptor writer looks the key up
// again before every write.
struct HwSamplerSlot {
    uint8_t borderColour;     // a wrap mode clamps to the border
    uint8_t compare;          // depth comparison is on
    uint8_t hasBorderColour;  // borderKey names this slot's instance
    uint32_t words[kHwSamplerWords];
    HwBorderColourKey borderKey;
};

// A stage's texture slots and the slot list the program binding builds.
struct HwStageTextures {
    uint32_t slotCount;                       // entries of slotUnits
    uint32_t slotUnits[kHwStageSlotListMax];  // unit per slot; kHwNoUnit none
    HwTexture* slots[kHwStageTextureSlots];
    uint32_t changedSlots[2];  // the slots the GL side changed since the last update
    uint8_t programSamples;    // the stage's program samples textures
};

// A stage's share of the descriptor registers (set by the division of the
// on-chip space), the descriptors the core queued for it, and the resource
// its constants are copied into when it reads them from memory.
struct HwStageDescriptors {
    uint32_t textureBase;    // T: first texture-descriptor slot
    uint32_t slotCountWord;  // N
    uint32_t samplerBase;    // S: first sampler-descriptor slot
    uint32_t pending;        // descriptors queued by the core's copy paths
    uint32_t pendingEnd;
    RM_RESOURCE_V7Q* constantResource;
};

struct HwTextureUnits {
    RM_VIEW_V7Q* views[kHwTextureUnits];
    HwSamplerSlot samplers[kHwTextureUnits];
    uint64_t esUnits;           // units of a GL ES context or marked by unit bit 35 (bit u mod 64)
    uint64_t externalImage[2];  // units whose texture carries an external image
    HwStageTextures stages[6];  // by HwDirtyStage
    HwStageDescriptors descriptors[6];
    // Constants read through a buffer texture come from a staging copy per
    // stage (the chip's internal constant resources, read through the
    // server's prebuilt descriptor) instead of the stage's own resource.
    uint8_t constantStaging;
    // Images the stages write, as the image bindings leave them: the stage
    // UAV flags (bit 0 vertex, 1 tessellation control, 2 tessellation
    // evaluation, 3 geometry), the fragment stage's flag, and each stage's
    // UAV slots (by HwDirtyStage) with their resources.
    uint32_t stageUavFlags;
    uint8_t fragmentUav;
    RM_RESOURCE_V7Q* uavSlots[6][kHwStageUavSlots];
};

// Bits of a unit's dirty word the binding reads.
enum : uint64_t {
    kHwUnitBinding = 1ull << 0,
    kHwUnitContents = 1ull << 1,
    kHwUnitDefinition = 1ull << 2,
};

// kind 0 for draws, 1 for a compute dispatch.
void hwBindTextureUnits(GLContext* context, uint32_t kind);
void hwUpdateStageTextureSlots(GLContext* context, HwContext* hw, uint32_t stage);
// Whether the texture a unit samples has its sRGB decoding skipped
// (GL_SKIP_DECODE_EXT, the texture's or the unit's sampler object's).
bool hwUnitSkipsSrgbDecode(GLContext* context, uint32_t unit);

// Steps of the unit binding.
void hwBuildSamplerWords(GLContext* context, uint32_t unit, TextureObject* texture, HwSamplerSlot* slot);
void hwSetTextureExpansion(GLContext* context, uint32_t unit, TextureObject* texture, HwSamplerSlot* slot);
void hwSelectDepthStencilView(TextureObject* texture, RM_VIEW_V7Q** unitView);
bool hwIsSeamlessCube(GLContext* context, TextureObject* texture, const SamplerState* params);
void hwApplyTextureSwizzle(GLContext* context, TextureObject* texture, RM_VIEW_V7Q* view, uint64_t unitDirty);
void hwSetViewLevelRange(GLContext* context, TextureObject* texture);
bool isClampWrapMode(uint32_t mode);
void hwTextureUnitRebindNoop(GLContext* context, uint32_t unit);

// A minimum or maximum LOD as the sampler words hold it: the integer part
// times 256 (0xF00 from 16 up) ORed with the fraction times 256, rounded
// (256 from 255/256 up).
uint32_t hwEncodeSamplerLod(float lod);
// The border-colour class of a FormatIndex.
uint32_t hwBorderColourClass(uint32_t format);
// The GPU allocation of the slot's border colour, looked up again (and made
// when the cache lost it); null when the slot has none or it cannot be made.
MM_ALLOCATION_V7Q* hwSamplerBorderColour(HwContext* hw, HwSamplerSlot* slot);
