// The texture parameters a context's units keep copies of: the target
// numbering, the sampler block and the parameter block of a texture. The
// texture records (gl/objects/texture_object.h) embed them; the context's
// state block holds one parameter block per unit.
#pragma once

#include <cstddef>
#include <cstdint>

// Texture targets by number; 12 stands for every invalid target.
using TextureTargetIndex = uint32_t;
enum : TextureTargetIndex {
    kTexture1D = 0,
    kTexture2D = 1,
    kTexture3D = 2,
    kTextureCubeMap = 3,
    kTextureRectangle = 4,
    kTexture1DArray = 5,
    kTexture2DArray = 6,
    kTextureBuffer = 7,
    kTexture2DMultisample = 8,
    kTexture2DMultisampleArray = 9,
    kTextureCubeMapArray = 10,
    kTextureExternal = 11,
    kTextureInvalid = 12,
};
constexpr uint32_t kTextureTargets = 12;

// Sampler parameters, one block in every texture and sampler object.
struct SamplerState {
    uint32_t wrapS, wrapT, wrapR;
    uint32_t borderColor[4];  // float bits or integer bits, as last set
    uint32_t srgbDecode;
    uint32_t minFilter;
    uint32_t magFilter;
    uint32_t compareMode;
    uint32_t compareFunc;
    float minLod;
    float maxLod;
    float lodBias;
    float maxAnisotropy;
    uint8_t modernEsFlag;  // GL ES 3 and above; travels with the block
};

// The texture's parameters from its GL target through the crop rectangle:
// each unit keeps a copy of them per target, copied as one block, and the
// parameter setters compare against the copy. The part before baseLevel is
// what a unit writes back into a texture it stops holding.
struct TextureParams {
    uint32_t glTarget;
    float priority;
    uint8_t autoGenerateMipmap;
    float compareFailValue;
    uint32_t completenessMinFilter;
    SamplerState sampler;
    int32_t baseLevel;
    int32_t maxLevel;
    int32_t effectiveBaseLevel;
    int32_t effectiveMaxLevel;
    uint32_t depthTextureMode;
    uint32_t depthStencilTextureMode;
    uint32_t hwComponentMapping;
    uint32_t swizzle[4];
    uint8_t immutable;
    int32_t immutableLevels;
    uint32_t imageFormatCompatibilityType;
    int32_t viewMinLevel, viewNumLevels, viewMinLayer, viewNumLayers;
    int32_t samples;
    int32_t multisampleStorage;
    uint8_t fixedSampleLocations;
    int32_t cropRect[4];
    uint32_t trailingWord;  // carried with the copy, unused
};
constexpr size_t kTextureWriteBackBytes = offsetof(TextureParams, baseLevel);
