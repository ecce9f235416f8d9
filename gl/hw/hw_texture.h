// The hardware record of a GL texture object: the one GPU resource that
// holds the texture's levels, the views made over it and, per face, the
// levels whose content the resource holds. The texture object points at it
// through its hardware pointer; everything else of the hardware layer reads
// a texture through hwTextureOf.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct HwResourceBlock;
struct RM_VIEW_V7Q;
struct TextureObject;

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

struct HwTexture {
    HwResourceBlock* storage;  // null while the texture has no resource
    RM_VIEW_V7Q* shaderView;   // over the whole resource; its companion is the stencil plane
    uint32_t usage;
    uint32_t* levelMask;  // per face: levels whose content the resource holds
    uint32_t levelCount;  // 0 without a resource
    uint32_t faceCount;
    uint32_t format;  // FormatIndex of the resource
    uint32_t baseLevel;
    HwLevelDesc** levelDesc;
    RM_VIEW_V7Q** targetViews;  // render-target views by face (layer for 3D), made on demand
    RM_VIEW_V7Q* depthView;
    RM_VIEW_V7Q* stencilView;
    uint32_t targetViewCount;
    HwResourceBlock* oldStorage;
    uint8_t keepOld;
    uint32_t* oldLevelMask;
};

// The texture's hardware record, null when it has none.
inline HwTexture* hwTextureOf(const TextureObject* texture);

// The texture has a resource (the record must exist).
bool hwTextureHasResource(const HwTexture* texture);
// The resource must be (re)made for levels up to topLevel in this format.
bool hwTextureCheckStorage(GLContext* context, TextureObject* texture, uint32_t format, uint32_t topLevel);
// Makes the texture's resource; false when it could not be made.
bool hwTextureCreateResource(GLContext* context, TextureObject* texture);
// A face lacks hardware content for a level of the current level range.
bool hwTextureHasPendingLevels(GLContext* context, TextureObject* texture);
// Moves the CPU levels the resource lacks into it (3D textures through the
// volume path).
void hwTextureUploadLevels(GLContext* context, TextureObject* texture);
void hwTextureUploadLevels3D(GLContext* context, TextureObject* texture);

#include "gl/objects/texture_object.h"

inline HwTexture* hwTextureOf(const TextureObject* texture) {
    return texture ? static_cast<HwTexture*>(texture->hwTexture) : nullptr;
}
