// Immutable storage: every level of the chain defined in one call, each
// through its per-level step (the hardware allocation hook after it), the
// texture immutable from the first level on and mutable again when a level
// fails. Views: a new texture whose level records describe the storage
// owner's levels and layers (absolute numbers), reinterpreted in a format
// of the parent's class, holding a reference on its parent.
#include "gl/objects/texture_storage.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"

namespace {

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

bool compressedFormat(FormatIndex index) { return formatDesc(index).compression != kCompressionNone; }

// After a level changed: the cached completeness, the framebuffers that
// have the texture attached, the units holding it, its change counter.
void levelsChanged(GLContext* context, TextureObject* texture) {
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    for (BufferUserNode* node = texture->framebufferUsers; node; node = node->next)
        if (auto* framebuffer = static_cast<FramebufferObject*>(node->item)) invalidateFramebufferObject(framebuffer);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

// ---- Per-level steps ------------------------------------------------------------

struct LevelFormat {
    uint32_t internalFormat;
    FormatIndex index;
    FormatIndex storageIndex;
};

bool defineLevel(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, const LevelFormat& f,
                 int32_t width, int32_t height, int32_t depth) {
    if (!ensureTextureFace(context, texture, face) || level >= texture->levelCount) return false;
    defineTextureImageLevel(context, texture, face, level, f.internalFormat, f.index, f.storageIndex, width, height,
                            depth, 0, 0);
    return true;
}

bool texStorageLevel1D(GLContext* context, TextureObject* texture, uint32_t target, uint32_t level,
                       const LevelFormat& f, int32_t width) {
    if (context->beginEnd == kBeginEndInside) return fail(context, kGLInvalidOperation);
    if (target != GL_TEXTURE_1D) return fail(context, kGLInvalidEnum);
    if (compressedFormat(f.index)) return fail(context, kGLInvalidOperation);
    if (!validateTexImageSize(context, target, int32_t(level), width, 1, 1, 0).ok) return false;
    releaseTextureDrawableImage(context, texture);
    if (!defineLevel(context, texture, 0, level, f, width, 1, 1)) return false;
    texture->storageFaceCount = 1;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    if (context->hooks.AllocTexImage1D) context->hooks.AllocTexImage1D(context, texture, level);
    levelsChanged(context, texture);
    return true;
}

// target is the cube face for cube maps.
bool texStorageLevel2D(GLContext* context, TextureObject* texture, uint32_t target, uint32_t level,
                       const LevelFormat& f, int32_t width, int32_t height, bool compressed) {
    if (context->beginEnd == kBeginEndInside) return fail(context, kGLInvalidOperation);
    uint32_t face = 0;
    int32_t faces = 1;
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        face = target - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
        faces = 6;
    } else if (target == GL_TEXTURE_1D_ARRAY) {
        faces = height;
    } else if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE && target != GL_TEXTURE_2D_MULTISAMPLE) {
        return fail(context, kGLInvalidEnum);
    }
    texture->storageFaceCount = faces;
    if (compressedFormat(f.index) != compressed) {
        // The compressed step takes compressed formats only, silently.
        return compressed ? false : fail(context, kGLInvalidOperation);
    }
    if (compressed && target != GL_TEXTURE_2D && faces != 6) return fail(context, kGLInvalidOperation);
    if (!validateTexImageSize(context, target, int32_t(level), width, height, 1, 0).ok) return false;
    if (!textureLevelFits(context, f.index, width, height, 1, 1)) return false;
    releaseTextureDrawableImage(context, texture);
    if (!defineLevel(context, texture, face, level, f, width, height, 1)) return false;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    auto alloc = compressed ? context->hooks.AllocCompressedTexImage2D : context->hooks.AllocTexImage2D;
    if (alloc) alloc(context, texture, face, level);
    levelsChanged(context, texture);
    return true;
}

bool stencilOnly(FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    return d.stencil.bits && !d.depth.bits;
}

bool texStorageLevel3D(GLContext* context, TextureObject* texture, uint32_t target, uint32_t level,
                       const LevelFormat& f, int32_t width, int32_t height, int32_t depth, bool compressed) {
    const bool array = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ||
                       target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    if (!array && target != GL_TEXTURE_3D) return fail(context, compressed ? kGLInvalidValue : kGLInvalidEnum);
    texture->storageFaceCount = array ? depth : 1;
    if (compressed) {
        if (!compressedFormat(f.index)) return false;
        const FormatDesc& d = formatDesc(f.index);
        // ASTC joins ETC2 here: its extensions name the operation error for
        // the 3D textures they do not carry.
        if (target == GL_TEXTURE_3D && !astcIn3DTexture(context, d))
            return fail(context, d.compression == kCompressionEtc || d.compression == kCompressionAstc
                                     ? kGLInvalidOperation
                                     : kGLInvalidValue);
        if (target != GL_TEXTURE_3D && astcVolumeBlocks(d)) return fail(context, kGLInvalidOperation);
        if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) return fail(context, kGLInvalidValue);
    } else if (compressedFormat(f.index) || (target == GL_TEXTURE_3D && stencilOnly(f.index))) {
        return fail(context, kGLInvalidOperation);
    }
    if (!validateTexImageSize(context, target, int32_t(level), width, height, depth, 0).ok) return false;
    if (!textureLevelFits(context, f.index, width, height, depth, 1)) return false;
    if (!defineLevel(context, texture, 0, level, f, width, height, depth)) return false;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    auto alloc = compressed ? context->hooks.AllocCompressedTexImage3D : context->hooks.AllocTexImage3D;
    if (alloc) alloc(context, texture, level);
    levelsChanged(context, texture);
    return true;
}

// ---- The chain ------------------------------------------------------------------

// The unit's copy of the texture's parameters, when the unit holds the
// texture under its target (a named command may store into a texture the
// active unit does not hold).
TextureParams* unitCopyOf(GLContext* context, TextureObject* texture, TextureParams* record, uint32_t unit) {
    const TextureContextState* state = context->modules.textures;
    const TextureTargetIndex index = texture->targetIndex;
    if (!record || !state || unit >= state->unitCount || index >= kTextureTargets || texture->head.name == 0 ||
        state->units[unit].boundName[index] != texture->head.name)
        return nullptr;
    return record;
}

// The parameters past the write-back part follow the texture into the
// unit's copy: the effective levels, immutability and the view ranges.
void mirror(TextureObject* texture, TextureParams* copy) {
    if (!copy) return;
    const size_t from = offsetof(TextureParams, baseLevel);
    memcpy(reinterpret_cast<uint8_t*>(copy) + from, reinterpret_cast<const uint8_t*>(&texture->params) + from,
           sizeof(TextureParams) - from);
}

void effectiveLevels(GLContext* context, TextureObject* texture, int32_t levels, uint32_t unit, bool bound) {
    TextureParams& p = texture->params;
    const int32_t base = std::min(p.baseLevel, levels - 1);
    const bool baseChanged = base != p.effectiveBaseLevel;
    p.effectiveBaseLevel = base;
    int32_t max = std::min(std::max(p.maxLevel, base), levels - 1);
    const uint32_t minFilter = p.sampler.minFilter;
    if ((minFilter == GL_NEAREST || minFilter == GL_LINEAR) && max < base) max = base;
    const bool maxChanged = max != p.effectiveMaxLevel;
    p.effectiveMaxLevel = max;
    if (bound && (baseChanged || maxChanged)) markTextureUnitDirty(context, unit, 6, baseChanged ? 2 : 4);
}

enum class Shape { k1D, k2D, k3D };

void storeChain(GLContext* context, Shape shape, uint32_t target, int32_t levels, uint32_t internalFormat,
                int32_t width, int32_t height, int32_t depth, TextureObject* texture, TextureParams* record,
                uint32_t unit, FormatIndex index) {
    if (!texture || levels < 1) return;
    TextureParams* copy = unitCopyOf(context, texture, record, unit);
    TextureParams& p = texture->params;
    p.immutable = 1;
    p.immutableLevels = levels;
    p.viewMinLevel = 0;
    p.viewNumLevels = levels;
    p.viewMinLayer = 0;
    effectiveLevels(context, texture, levels, unit, copy != nullptr);
    const LevelFormat f{internalFormat, index, textureStorageFormat(context, index)};
    const bool compressed = compressedFormat(index);
    bool ok = true;
    for (int32_t i = 0; ok && i < levels; ++i) {
        const uint32_t level = uint32_t(i);
        switch (shape) {
        case Shape::k1D: ok = texStorageLevel1D(context, texture, target, level, f, width); break;
        case Shape::k2D:
            if (target == GL_TEXTURE_CUBE_MAP) {
                for (uint32_t face = 0; ok && face < 6; ++face)
                    ok = texStorageLevel2D(context, texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, f, width,
                                           height, compressed);
            } else {
                ok = texStorageLevel2D(context, texture, target, level, f, width, height, compressed);
            }
            break;
        case Shape::k3D: ok = texStorageLevel3D(context, texture, target, level, f, width, height, depth, compressed);
        }
        width = std::max(1, width / 2);
        if (target != GL_TEXTURE_1D_ARRAY) height = std::max(1, height / 2);
        if (target == GL_TEXTURE_3D) depth = std::max(1, depth / 2);
    }
    if (!ok) {
        p.immutable = 0;
        p.immutableLevels = 0;
    }
    p.viewNumLayers = texture->storageFaceCount;
    computeTextureMipmapRange(context, texture);
    mirror(texture, copy);
}

// A named texture gets its hardware record before its first storage.
void ensureHardwareRecord(GLContext* context, TextureObject* texture) {
    if (texture && !texture->hwTexture && context->hooks.EnsureTextureObject)
        context->hooks.EnsureTextureObject(context, texture);
}

// ---- Multisample storage --------------------------------------------------------

bool multisampleRenderable(const GLContext* context, FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    const bool renderable = (d.caps & kFormatCapRender) != 0;
    const bool colour = d.red.bits || d.alpha.bits;
    if (!colour) return renderable;
    if (context->api != kApiGles2) return renderable || index == kFormatRgb9E5;
    if (formatHasSnormComponent(index)) return false;
    const bool integerOrFloat = formatIsInteger(index) || formatHasFloatComponent(index);
    if (integerOrFloat && d.red.bits && d.green.bits && d.blue.bits && !d.alpha.bits) return false;
    if (index == kFormatA8 || index == kFormatA16 || index == kFormatSrgb8) return false;
    return renderable;
}

// Fields every multisample storage sets; false (left mutable) when its
// level could not be defined.
void storeMultisample(GLContext* context, TextureObject* texture, uint32_t target, int32_t samples,
                      uint32_t internalFormat, int32_t width, int32_t height, int32_t depth,
                      uint8_t fixedSampleLocations) {
    TextureParams& p = texture->params;
    const bool array = target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    {
        uint8_t sized = 0;
        const FormatIndex index = formatIndexFromFormatType(internalFormat, GL_FLOAT, &sized);
        if (!textureLevelFits(context, index, width, height, array ? depth : 1, samples)) return;
    }
    p.immutable = 1;
    p.immutableLevels = 1;
    p.viewMinLevel = p.effectiveBaseLevel;
    p.viewNumLevels = 1;
    p.viewMinLayer = 0;
    p.viewNumLayers = array ? depth : 1;
    texture->storageFaceCount = array ? depth : 1;
    p.samples = samples;
    p.fixedSampleLocations = fixedSampleLocations ? 1 : 0;
    p.multisampleStorage = 1;
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, GL_FLOAT, &sized);
    const LevelFormat f{internalFormat, index, textureStorageFormat(context, index)};
    const bool compressed = compressedFormat(index);
    const bool ok = array ? texStorageLevel3D(context, texture, target, 0, f, width, height, depth, compressed)
                          : texStorageLevel2D(context, texture, target, 0, f, width, height, compressed);
    if (!ok) {
        p.immutable = 0;
        p.immutableLevels = 0;
    }
}

// ---- Views ----------------------------------------------------------------------

bool viewTargetAllowed(TextureTargetIndex parent, uint32_t target) {
    switch (parent) {
    case kTexture1D:
    case kTexture1DArray: return target == GL_TEXTURE_1D || target == GL_TEXTURE_1D_ARRAY;
    case kTexture2D: return target == GL_TEXTURE_2D || target == GL_TEXTURE_2D_ARRAY;
    case kTexture3D: return target == GL_TEXTURE_3D;
    case kTextureRectangle: return target == GL_TEXTURE_RECTANGLE;
    case kTextureCubeMap:
    case kTexture2DArray:
    case kTextureCubeMapArray:
        return target == GL_TEXTURE_2D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP ||
               target == GL_TEXTURE_CUBE_MAP_ARRAY;
    case kTexture2DMultisample:
    case kTexture2DMultisampleArray:
        return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    default: return false;  // buffer textures have no views
    }
}

bool viewLayersAllowed(uint32_t target, uint32_t numLayers) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_2D_MULTISAMPLE: return numLayers == 1;
    case GL_TEXTURE_CUBE_MAP: return numLayers == 6;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return numLayers % 6 == 0;
    default: return true;
    }
}

// The parent's record the view starts from: its first level and layer.
const TextureImage* viewSourceImage(const TextureObject* parent) {
    return textureImage(parent, uint32_t(parent->params.viewMinLayer), uint32_t(parent->params.viewMinLevel));
}

}  // namespace

// ---- Formats --------------------------------------------------------------------

bool isSizedInternalFormat(uint32_t internalFormat) {
    switch (internalFormat) {
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_INTENSITY:
    case GL_RG:
    case GL_DEPTH_STENCIL:
    // The generic compressed formats and the unsized sRGB ones name a base
    // format only, the implementation picking the storage.
    case GL_COMPRESSED_ALPHA:
    case GL_COMPRESSED_LUMINANCE:
    case GL_COMPRESSED_LUMINANCE_ALPHA:
    case GL_COMPRESSED_INTENSITY:
    case GL_COMPRESSED_RED:
    case GL_COMPRESSED_RG:
    case GL_COMPRESSED_RGB:
    case GL_COMPRESSED_RGBA:
    case GL_COMPRESSED_SRGB:
    case GL_COMPRESSED_SRGB_ALPHA:
    case GL_COMPRESSED_SLUMINANCE:
    case GL_COMPRESSED_SLUMINANCE_ALPHA:
    case GL_SRGB:
    case GL_SRGB_ALPHA:
    case GL_SLUMINANCE:
    case GL_SLUMINANCE_ALPHA: return false;
    default: return true;
    }
}

uint32_t textureViewClass(uint32_t internalFormat) {
    struct Row {
        uint32_t viewClass;
        uint32_t formats[17];
    };
    static constexpr Row kClasses[] = {
        {0, {GL_RGBA32F, GL_RGBA32UI, GL_RGBA32I}},
        {1, {GL_RGB32F, GL_RGB32UI, GL_RGB32I}},
        {2, {GL_RGBA16F, GL_RG32F, GL_RGBA16UI, GL_RG32UI, GL_RGBA16I, GL_RG32I, GL_RGBA16, GL_RGBA16_SNORM}},
        {3, {GL_RGB16, GL_RGB16_SNORM, GL_RGB16F, GL_RGB16UI, GL_RGB16I}},
        {4,
         {GL_RG16F, GL_R11F_G11F_B10F, GL_R32F, GL_RGB10_A2UI, GL_RGBA8UI, GL_RG16UI, GL_R32UI, GL_RGBA8I, GL_RG16I,
          GL_R32I, GL_RGB10_A2, GL_RGBA8, GL_RG16, GL_RGBA8_SNORM, GL_RG16_SNORM, GL_SRGB8_ALPHA8, GL_RGB9_E5}},
        {5, {GL_RGB8, GL_RGB8_SNORM, GL_SRGB8, GL_RGB8UI, GL_RGB8I}},
        {6, {GL_R16F, GL_RG8UI, GL_R16UI, GL_RG8I, GL_R16I, GL_RG8, GL_R16, GL_RG8_SNORM, GL_R16_SNORM}},
        {7, {GL_R8UI, GL_R8I, GL_R8, GL_R8_SNORM}},
        {8, {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1}},
        {9, {GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2}},
        {10, {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM}},
        {11, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT}},
    };
    for (const Row& row : kClasses)
        for (uint32_t format : row.formats)
            if (format && format == internalFormat) return row.viewClass;
    return 12;
}

bool validateTextureViewFormat(uint32_t viewFormat, uint32_t parentFormat) {
    const uint32_t parentClass = textureViewClass(parentFormat);
    if (parentClass == 12) return viewFormat == parentFormat;
    return textureViewClass(viewFormat) == parentClass;
}

// ---- Storage --------------------------------------------------------------------

void implTexStorage1D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      TextureObject* texture, TextureParams* parameterRecord, uint32_t unit, FormatIndex index) {
    if (target != GL_TEXTURE_1D) return;
    storeChain(context, Shape::k1D, target, levels, internalFormat, width, 1, 1, texture, parameterRecord, unit, index);
}

void implTexStorage2D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      int32_t height, TextureObject* texture, TextureParams* parameterRecord, uint32_t unit,
                      FormatIndex index) {
    storeChain(context, Shape::k2D, target, levels, internalFormat, width, height, 1, texture, parameterRecord, unit,
               index);
}

void implTexStorage3D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      int32_t height, int32_t depth, TextureObject* texture, TextureParams* parameterRecord,
                      uint32_t unit, FormatIndex index) {
    storeChain(context, Shape::k3D, target, levels, internalFormat, width, height, depth, texture, parameterRecord,
               unit, index);
}

void implTextureStorage1D(GLContext* context, uint32_t, int32_t levels, uint32_t internalFormat, int32_t width,
                          uint32_t target, TextureObject* texture, TextureParams* parameterRecord, uint32_t unit,
                          FormatIndex index) {
    ensureHardwareRecord(context, texture);
    implTexStorage1D(context, target, levels, internalFormat, width, texture, parameterRecord, unit, index);
}

void implTextureStorage2D(GLContext* context, uint32_t, int32_t levels, uint32_t internalFormat, int32_t width,
                          int32_t height, uint32_t target, TextureObject* texture, TextureParams* parameterRecord,
                          uint32_t unit, FormatIndex index) {
    ensureHardwareRecord(context, texture);
    implTexStorage2D(context, target, levels, internalFormat, width, height, texture, parameterRecord, unit, index);
}

void implTextureStorage3D(GLContext* context, uint32_t, int32_t levels, uint32_t internalFormat, int32_t width,
                          int32_t height, int32_t depth, uint32_t target, TextureObject* texture,
                          TextureParams* parameterRecord, uint32_t unit, FormatIndex index) {
    ensureHardwareRecord(context, texture);
    implTexStorage3D(context, target, levels, internalFormat, width, height, depth, texture, parameterRecord, unit,
                     index);
}

bool textureStorageMultisample(GLContext* context, TextureObject* texture, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, int32_t depth, uint8_t) {
    if (!texture || texture->head.name == 0) return fail(context, kGLInvalidOperation);
    const GLLimits& l = context->limits;
    if (width < 1 || uint32_t(width) > l.maxTextureSize || height < 1 || uint32_t(height) > l.maxTextureSize ||
        depth < 1 || uint32_t(depth) > l.maxArrayTextureLayers || samples < 1)
        return fail(context, kGLInvalidValue);
    if (!isSizedInternalFormat(internalFormat)) return fail(context, kGLInvalidEnum);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, GL_FLOAT, &sized);
    if (index >= kFormatEmpty || !multisampleRenderable(context, index)) return fail(context, kGLInvalidEnum);
    // The device's count for the format; without its answer, the
    // context's limit for the format's kind.
    const FormatDesc& d = formatDesc(index);
    int64_t most = formatIsInteger(index)           ? l.maxIntegerSamples
                   : d.depth.bits || d.stencil.bits ? l.maxDepthTextureSamples
                                                    : l.maxColorTextureSamples;
    if (context->hooks.GetInternalformat)
        context->hooks.GetInternalformat(context, texture->params.glTarget, index, GL_SAMPLES, 1, &most);
    if (samples > most) return fail(context, kGLInvalidOperation);
    if (texture->params.immutable) return fail(context, kGLInvalidOperation);
    return true;
}

void implTexStorage2DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                 int32_t width, int32_t height, uint8_t fixedSampleLocations, TextureObject* texture,
                                 int proxy) {
    if (proxy || target != GL_TEXTURE_2D_MULTISAMPLE) return;
    if (!textureStorageMultisample(context, texture, samples, internalFormat, width, height, 1, fixedSampleLocations))
        return;
    storeMultisample(context, texture, target, samples, internalFormat, width, height, 1, fixedSampleLocations);
}

void implTexStorage3DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                 int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                                 TextureObject* texture, int proxy) {
    if (proxy || target != GL_TEXTURE_2D_MULTISAMPLE_ARRAY) return;
    if (!textureStorageMultisample(context, texture, samples, internalFormat, width, height, depth,
                                   fixedSampleLocations))
        return;
    storeMultisample(context, texture, target, samples, internalFormat, width, height, depth, fixedSampleLocations);
}

void implTextureStorage2DMultisample(GLContext* context, uint32_t, int32_t samples, uint32_t internalFormat,
                                     int32_t width, int32_t height, uint8_t fixedSampleLocations,
                                     TextureObject* texture) {
    if (!texture || texture->targetIndex != kTexture2DMultisample) return;
    ensureHardwareRecord(context, texture);
    storeMultisample(context, texture, GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, 1,
                     fixedSampleLocations);
}

void implTextureStorage3DMultisample(GLContext* context, uint32_t, int32_t samples, uint32_t internalFormat,
                                     int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                                     TextureObject* texture) {
    if (!texture || texture->targetIndex != kTexture2DMultisampleArray) return;
    ensureHardwareRecord(context, texture);
    storeMultisample(context, texture, GL_TEXTURE_2D_MULTISAMPLE_ARRAY, samples, internalFormat, width, height, depth,
                     fixedSampleLocations);
}

// ---- Views ----------------------------------------------------------------------

bool validateTextureView(GLContext* context, TextureObject* parent, uint32_t target, uint32_t internalFormat,
                         uint32_t minLevel, uint32_t minLayer, uint32_t numLevels, uint32_t numLayers) {
    if (!glChecksArguments(context)) return true;
    const TextureParams& p = parent->params;
    if (!p.immutable) return fail(context, kGLInvalidOperation);
    if (minLevel >= uint32_t(p.viewNumLevels) || minLayer >= uint32_t(p.viewNumLayers))
        return fail(context, kGLInvalidValue);
    if (numLevels == 0 || numLayers == 0) return fail(context, kGLInvalidOperation);
    if (parent->targetIndex > kTextureCubeMapArray) return fail(context, kGLInvalidEnum);
    if (!viewTargetAllowed(parent->targetIndex, target)) return fail(context, kGLInvalidOperation);
    const TextureImage* image = viewSourceImage(parent);
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (cube && parent->targetIndex == kTexture2DArray && image &&
        (uint32_t(image->width) > context->limits.maxCubeMapTextureSize ||
         uint32_t(image->height) > context->limits.maxCubeMapTextureSize))
        return fail(context, kGLInvalidOperation);
    // The layer count the view may have is the smaller of the caller's and
    // what the parent has past minLayer.
    const uint32_t layers = std::min(numLayers, uint32_t(p.viewNumLayers) - minLayer);
    if (!viewLayersAllowed(target, layers)) return fail(context, kGLInvalidValue);
    if (!image || !validateTextureViewFormat(internalFormat, image->internalFormat))
        return fail(context, kGLInvalidOperation);
    if (cube && image->width != image->height) return fail(context, kGLInvalidOperation);
    return true;
}

void implTextureView(GLContext* context, uint32_t name, uint32_t, uint32_t parentName, uint32_t internalFormat,
                     TextureObject* view, TextureObject* parent, TextureTargetIndex targetIndex, uint32_t firstLevel,
                     uint32_t firstLayer, uint32_t numLevels, uint32_t numLayers) {
    NameTable* table = context->names.textures;
    const TextureImage* source = parent ? textureImage(parent, firstLayer, firstLevel) : nullptr;
    if (!view || !table || !source || numLevels == 0 || numLayers == 0) return;
    if (!initTextureObject(context, view, name, targetIndex, 1, firstLayer + numLayers, firstLevel + numLevels)) return;
    if (!nameTableStore(context, table, name, view) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        freeTextureObjectStorage(context, view);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    TextureParams& p = view->params;
    view->isView = 1;
    view->viewParentName = parentName;
    // The view holds its parent from here on (the walks to the storage's
    // owner follow it), also when a level below cannot be made.
    view->viewParent = parent;
    ++parent->refCount;
    if (table->sharingContexts > 1 && parent->contextBindCounts &&
        uint32_t(context->slotIndex) < parent->contextBindCountsCapacity)
        ++parent->contextBindCounts[context->slotIndex];
    p.immutable = 1;
    p.immutableLevels = parent->params.immutableLevels;
    p.viewMinLevel = int32_t(firstLevel);
    p.viewNumLevels = int32_t(numLevels);
    p.viewMinLayer = int32_t(firstLayer);
    p.viewNumLayers = int32_t(numLayers);
    p.samples = parent->params.samples;
    p.baseLevel = p.effectiveBaseLevel = int32_t(firstLevel);
    // Sampling reaches the view's own levels from the start, as it does a
    // storage's: the effective maximum is its last level, not GL's default
    // maximum moved by the first level.
    p.effectiveMaxLevel = int32_t(firstLevel + numLevels - 1);
    // The view's records keep the owner's level numbers, while its level
    // parameters count from its first level: its default maximum level
    // moves with them.
    p.maxLevel += int32_t(firstLevel);
    view->computedMaxLevel = int32_t(firstLevel + numLevels - 1);
    view->storageFaceCount = int32_t(numLayers);
    if (context->hooks.EnsureTextureObject) context->hooks.EnsureTextureObject(context, view);

    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, GL_FLOAT, &sized);
    const LevelFormat f{internalFormat, index, textureStorageFormat(context, index)};
    int32_t width = source->width, height = source->height, depth = source->depth;
    const uint32_t target = textureIndexToTarget(targetIndex);
    for (uint32_t level = firstLevel; level < firstLevel + numLevels; ++level) {
        for (uint32_t layer = firstLayer; layer < firstLayer + numLayers; ++layer) {
            if (!ensureTextureFace(context, view, layer)) {
                p.immutable = 0;
                p.immutableLevels = 0;
                return;
            }
            defineTextureImageLevel(context, view, layer, level, internalFormat, f.index, f.storageIndex, width, height,
                                    depth, source->border, 0);
        }
        width = std::max(1, width / 2);
        if (target != GL_TEXTURE_1D && target != GL_TEXTURE_1D_ARRAY) height = std::max(1, height / 2);
        if (target == GL_TEXTURE_3D) depth = std::max(1, depth / 2);
    }
    if (context->hooks.TextureView) context->hooks.TextureView(context, view, parent);
    levelsChanged(context, view);
}
