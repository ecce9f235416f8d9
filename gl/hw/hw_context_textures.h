// The driver's own textures: the device's round-point texture, and what a
// hardware context makes for itself: the 32 x 32 polygon-stipple texture
// the fragment stage samples while polygon stippling is on, and the list of
// per-context texture records the context frees when it goes.
#pragma once

#include <cstdint>

#include "gl/hw/hw_bitmap.h"
#include "gl/hw/hw_sampler_words.h"

struct GLContext;
struct GLDeviceHw;
struct HwContext;
struct HwPart;
struct HwResourceBlock;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;

// One per-context texture record: a resource block, its CPU copy and one
// more heap record.
struct HwContextTextureNode {
    HwContextTextureNode* next;
    HwResourceBlock* block;
    void* cpuCopy;
    void* extra;
};

struct HwContextTextures {
    HwResourceBlock* stippleBlock;
    RM_VIEW_V7Q* stippleView;
    uint32_t stippleSampler[kHwSamplerWords];
    uint32_t lastPattern[32];  // the pattern last converted
    uint8_t allOnes;           // no bit of that pattern is clear
    uint32_t depthFunction;    // GL_LESS once the textures are made
    HwContextTextureNode* list;
    HwBitmapCache bitmaps;  // glBitmap's textures
};

// The device's 64 x 64 single-channel point texture with its seven levels,
// view and sampler words, made at device open: 1 when it is there, 0 when it
// could not be made (nothing left behind).
int hwCreatePointTexture(GLDeviceHw* device);
void hwDestroyPointTexture(GLDeviceHw* device);
// Fills every level with the disc mask, once per device: 1 when it is
// filled, 0 when the copy failed (the next make-current tries again). The
// caller holds the device's point-texture mutex (devPointTextureMutex).
int hwFillRoundPointTexture(GLContext* context, HwContext* hw);

// A one-level resource over CPU memory holding a tightly packed image of
// like's size and format; null when it cannot be made.
HwResourceBlock* hwMakeTexelStaging(HwPart* part, const RM_RESOURCE_V7Q* like, const uint8_t* texels);
// Copies the whole source image into one level of the destination, scaled
// to that level's size; false when the copy was refused.
bool hwCopyWholeImage(HwPart* part, RM_RESOURCE_V7Q* src, RM_RESOURCE_V7Q* dst, uint32_t level = 0);

// At a context's first make-current: the stipple texture. 1, or 0 when it
// could not be made (the context then goes on without it, nothing left
// behind).
int hwCreateContextTextures(GLContext* context, HwContext* hw);
// At context destruction: the texture list, the bitmap cache, then the
// stipple texture.
void hwDestroyContextTextures(HwContext* hw);
void hwDestroyTextureList(HwContext* hw);
// Converts the context's polygon-stipple pattern and, when it changed,
// uploads it into the stipple texture.
void hwUpdatePolygonStippleTexture(GLContext* context, HwContext* hw);
// While polygon stippling is on, the fragment stage's pattern slot reads
// the stipple texture (nothing while a bitmap holds the slot).
void hwBindPolygonStipple(GLContext* context, HwContext* hw);
