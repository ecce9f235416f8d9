// The shared checks of the texture image calls: sizes and levels, sub-image
// regions, multisample images, buffer-texture formats, pixel-unpack ranges
// and paletted images.
#include "gl/objects/texture_image_validation.h"

#include "gl/objects/pixel_validate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/gl_es_enums.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#ifndef GL_PALETTE4_RGB8_OES
#define GL_PALETTE4_RGB8_OES 0x8B90
#endif

namespace {

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

// Without a visual the context cannot hold images.
bool noVisual(const GLContext* context) { return context->visual.rgbaMode == 0; }

bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

bool isCubeFace(uint32_t target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

int32_t levelLimitOf(TextureTargetIndex index) {
    if (index == kTexture3D) return kMax3DLevelCount;
    if (index == kTextureCubeMap) return kMaxCubeMapLevelCount;
    return kMaxTextureLevelCount;
}

bool isDepthStencilFormat(uint32_t format) {
    return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL || format == GL_STENCIL_INDEX;
}

// What a level's format allows in a GL ES sub-image call.
bool esSubImageFormatAllowed(const GLContext* context, FormatIndex level, uint32_t format, uint32_t type) {
    switch (level) {
    case 78:
    case 80:
    case 82:
    case 91:
    case 92:
    case 93: return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
    case 83: return format == GL_STENCIL_INDEX && type == GL_UNSIGNED_BYTE;
    case 136:
    case 137:
    case 146:
    case 235: return format == GL_RGBA;
    case 158: return format == GL_RGBA && extIsEnabled(context, "GL_OES_texture_half_float");
    case 165: return format == GL_RGBA && extIsEnabled(context, "GL_OES_texture_float");
    case 211: return format == GL_RGBA && extIsEnabled(context, "GL_EXT_texture_type_2_10_10_10_REV");
    // A BGRA level takes the one pair its extension names.
    case 175: return format == GL_BGRA_EXT && type == GL_UNSIGNED_BYTE;
    default: return format != GL_DEPTH_COMPONENT;
    }
}

// An integer level or client format: the integer rule, which reads no
// intensity channel, or an integer intensity (GL_EXT_texture_integer's
// intensity formats hold integers as its others do).
bool integerImage(FormatIndex index) {
    if (formatIsInteger(index)) return true;
    if (index >= kFormatEmpty) return false;
    const FormatChannel& i = formatDesc(index).intensity;
    return i.bits && (i.type == GL_INT || i.type == GL_UNSIGNED_INT);
}

bool isStencilBase(uint32_t base) {
    return base == GL_STENCIL_INDEX || (base >= GL_STENCIL_INDEX1 && base <= GL_STENCIL_INDEX16);
}

FormatIndex formatIndexOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

bool isDepthBase(uint32_t base) { return base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL; }

bool inRange(uint32_t value, uint32_t first, uint32_t last) { return value >= first && value <= last; }

// The classes of desktop internal formats, by what data they take.
enum class InternalClass { Unknown, Astc, Colour, Integer, Depth, DepthStencil, Stencil };

bool isRgtc(uint32_t f) { return inRange(f, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RG_RGTC2); }
bool isEtc2(uint32_t f) { return inRange(f, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC); }

bool isIntegerInternal(uint32_t f) {
    return inRange(f, GL_R8I, GL_RG32UI) || inRange(f, GL_RGBA32UI, GL_LUMINANCE_ALPHA8I_EXT) || f == GL_RGB10_A2UI;
}

// The alpha, luminance and intensity integer formats of EXT_texture_integer:
// six formats a size and kind with RGBA and RGB first, then the four 8-bit
// signed ones.
bool isLegacyIntegerInternal(uint32_t f) {
    return (inRange(f, GL_RGBA32UI, GL_RGB8I) && (f - GL_RGBA32UI) % 6 >= 2) ||
           inRange(f, GL_ALPHA8I_EXT, GL_LUMINANCE_ALPHA8I_EXT);
}

InternalClass internalFormatClass(uint32_t f) {
    if (f == GL_DEPTH_COMPONENT32F_NV) f = GL_DEPTH_COMPONENT32F;
    if (inRange(f, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR) ||
        inRange(f, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR))
        return InternalClass::Astc;
    if (isIntegerInternal(f)) return InternalClass::Integer;
    if (f == GL_DEPTH_COMPONENT || inRange(f, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32) || f == GL_DEPTH_COMPONENT32F)
        return InternalClass::Depth;
    if (f == GL_DEPTH_STENCIL || f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH32F_STENCIL8)
        return InternalClass::DepthStencil;
    if (f == GL_STENCIL_INDEX || inRange(f, GL_STENCIL_INDEX1, GL_STENCIL_INDEX16)) return InternalClass::Stencil;
    const bool colour = isEtc2(f) || isRgtc(f) ||
                        inRange(f, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT) ||
                        inRange(f, GL_RED_SNORM, GL_RGBA16_SNORM) || inRange(f, GL_ALPHA_SNORM, GL_INTENSITY16_SNORM) ||
                        inRange(f, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT) ||
                        inRange(f, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) ||
                        inRange(f, GL_RGB_S3TC, GL_RGBA4_S3TC) || inRange(f, GL_COMPRESSED_ALPHA, GL_COMPRESSED_RGBA) ||
                        inRange(f, GL_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) || f == GL_RGB9_E5 ||
                        inRange(f, GL_RGBA32F, GL_LUMINANCE_ALPHA16F_ARB) || f == GL_R11F_G11F_B10F ||
                        inRange(f, GL_R8, GL_RG32F) || inRange(f, GL_RGB4, GL_RGBA16) || f == GL_COMPRESSED_RED ||
                        f == GL_COMPRESSED_RG || f == GL_RG || inRange(f, GL_ALPHA4, GL_INTENSITY16) || f == GL_RED ||
                        f == GL_ALPHA || f == GL_RGB || f == GL_RGBA || f == GL_LUMINANCE || f == GL_LUMINANCE_ALPHA ||
                        f == GL_R3_G3_B2 || f == GL_RGB565 || f == GL_ETC1_RGB8_OES || inRange(f, 1, 4);
    return colour ? InternalClass::Colour : InternalClass::Unknown;
}

// Alpha, luminance and intensity formats core and forward-compatible
// contexts no longer have.
bool isLegacyInternal(uint32_t f) {
    return f == GL_ALPHA || f == GL_LUMINANCE || f == GL_LUMINANCE_ALPHA || inRange(f, 1, 4) ||
           inRange(f, GL_ALPHA4, GL_INTENSITY16) || inRange(f, GL_ALPHA32F_ARB, GL_LUMINANCE_ALPHA32F_ARB) ||
           inRange(f, GL_ALPHA16F_ARB, GL_LUMINANCE_ALPHA16F_ARB) || inRange(f, GL_SLUMINANCE_ALPHA, GL_SLUMINANCE8) ||
           f == GL_COMPRESSED_SLUMINANCE || f == GL_COMPRESSED_SLUMINANCE_ALPHA ||
           inRange(f, GL_COMPRESSED_ALPHA, GL_COMPRESSED_INTENSITY) ||
           inRange(f, GL_ALPHA_SNORM, GL_INTENSITY16_SNORM) || isLegacyIntegerInternal(f);
}

bool isIntegerFormat(uint32_t format) {
    return format == GL_RG_INTEGER || inRange(format, GL_RED_INTEGER, GL_BGRA_INTEGER) ||
           format == GL_LUMINANCE_INTEGER_EXT || format == GL_LUMINANCE_ALPHA_INTEGER_EXT;
}

// Targets depth and stencil images may be defined on.
bool isDepthTarget(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_PROXY_TEXTURE_1D:
    case GL_PROXY_TEXTURE_2D:
    case GL_TEXTURE_RECTANGLE:
    case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP:
    case GL_PROXY_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return isCubeFace(target);
    }
}

// Targets whose images are two-dimensional blocks.
bool isBlockTarget(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_2D:
    case GL_PROXY_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_PROXY_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return true;
    default: return isCubeFace(target);
    }
}

bool legacyRefused(const GLContext* context) {
    // The process-wide switch that keeps the legacy formats in core
    // contexts has no setting: it reads as off.
    return context->coreProfile || context->forwardCompatible;
}

// Colour components a format row carries (luminance and intensity read
// back as colour too).
bool hasColourBits(FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    return d.red.bits || d.alpha.bits || d.luminance.bits || d.intensity.bits;
}

// The six faces of the cube's base level are defined, square and alike.
bool cubeComplete(const TextureObject* texture) {
    const uint32_t level = uint32_t(texture->params.baseLevel);
    const TextureImage* first = textureImage(texture, 0, level);
    if (!first || first->width <= 0 || first->width != first->height) return false;
    for (uint32_t face = 1; face < 6; ++face) {
        const TextureImage* image = textureImage(texture, face, level);
        if (!image || image->width != first->width || image->height != first->height ||
            image->internalFormat != first->internalFormat || image->border != first->border)
            return false;
    }
    return true;
}

struct PaletteRow {
    uint32_t indexBits, entryBytes;
};
constexpr PaletteRow kPaletteRows[] = {
    {4, 3},  // GL_PALETTE4_RGB8_OES
    {4, 4},  // GL_PALETTE4_RGBA8_OES
    {4, 2},  // GL_PALETTE4_R5_G6_B5_OES
    {4, 2},  // GL_PALETTE4_RGBA4_OES
    {4, 2},  // GL_PALETTE4_RGB5_A1_OES
    {8, 3},  // GL_PALETTE8_RGB8_OES
    {8, 4},  // GL_PALETTE8_RGBA8_OES
    {8, 2},  // GL_PALETTE8_R5_G6_B5_OES
    {8, 2},  // GL_PALETTE8_RGBA4_OES
    {8, 2},  // GL_PALETTE8_RGB5_A1_OES
};

}  // namespace

bool isKnownInternalFormat(uint32_t internalFormat) {
    return internalFormatClass(internalFormat) != InternalClass::Unknown;
}

bool isLegacyInternalFormat(uint32_t internalFormat) { return isLegacyInternal(internalFormat); }

TexImageSizeResult validateTexImageSize(GLContext* context, uint32_t target, int32_t level, int32_t width,
                                        int32_t height, int32_t depth, int32_t border) {
    const int64_t layers = context->limits.maxArrayTextureLayers;
    int32_t limit = kMaxTextureLevelCount;
    // The border widens only the dimensions the target has: a 2D image with
    // a border keeps depth 1, a 1D image height 1.
    const bool oneDimensional = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
    const bool threeDimensional = target == GL_TEXTURE_3D || target == GL_PROXY_TEXTURE_3D;
    int64_t effectiveHeight = oneDimensional ? height : int64_t(height) - 2 * int64_t(border);
    int64_t effectiveDepth = threeDimensional ? int64_t(depth) - 2 * int64_t(border) : depth;
    bool sizedByFaces = true;
    if (target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY) {
        if (height < 0 || height > layers) return {fail(context, kGLInvalidValue), false};
        effectiveHeight = 1;
    }
    if (target == GL_TEXTURE_2D_ARRAY || target == GL_PROXY_TEXTURE_2D_ARRAY) {
        if (depth < 0 || depth > layers) return {fail(context, kGLInvalidValue), false};
        effectiveDepth = 1;
    } else if (target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_PROXY_TEXTURE_CUBE_MAP_ARRAY) {
        if (depth < 0 || depth > layers || depth % 6 != 0 || width != height)
            return {fail(context, kGLInvalidValue), false};
        effectiveDepth = 1;
        sizedByFaces = false;
    }
    if (sizedByFaces) {
        if (isCubeFace(target)) {
            if (width != height) return {fail(context, kGLInvalidValue), false};
            limit = kMaxCubeMapLevelCount;
        }
        if (target == GL_TEXTURE_3D || target == GL_PROXY_TEXTURE_3D) limit = kMax3DLevelCount;
    }
    const int64_t effectiveWidth = int64_t(width) - 2 * int64_t(border);
    if (border < 0 || border > 1 || level < 0 || level > limit - 1 || effectiveWidth < 0)
        return {fail(context, kGLInvalidValue), false};
    const int64_t most = int64_t(1) << (limit - 1 - level);
    for (int64_t size : {effectiveWidth, effectiveHeight, effectiveDepth})
        if (size < 0 || size > most) return {fail(context, kGLInvalidValue), false};
    if (effectiveWidth == 0 || effectiveHeight == 0 || effectiveDepth == 0) return {true, false};
    if (border == 1 && context->coreProfile) return {fail(context, kGLInvalidValue), false};
    return {true, true};
}

bool texImageTooLarge(const GLContext* context, uint32_t target, int32_t level, int32_t width, int32_t height,
                      int32_t depth, int32_t border) {
    if (border < 0 || border > 1 || width < 0 || height < 0 || depth < 0) return false;
    const int64_t layers = context->limits.maxArrayTextureLayers;
    const bool oneDimensional = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
    const bool threeDimensional = target == GL_TEXTURE_3D || target == GL_PROXY_TEXTURE_3D;
    int64_t effectiveHeight = oneDimensional ? height : int64_t(height) - 2 * int64_t(border);
    int64_t effectiveDepth = threeDimensional ? int64_t(depth) - 2 * int64_t(border) : depth;
    bool overLayers = false;
    int32_t limit = kMaxTextureLevelCount;
    if (target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY) {
        overLayers = height > layers;
        effectiveHeight = 1;
    } else if (target == GL_TEXTURE_2D_ARRAY || target == GL_PROXY_TEXTURE_2D_ARRAY) {
        overLayers = depth > layers;
        effectiveDepth = 1;
    } else if (target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_PROXY_TEXTURE_CUBE_MAP_ARRAY) {
        if (depth % 6 != 0 || width != height) return false;
        overLayers = depth > layers;
        effectiveDepth = 1;
    } else if (isCubeFace(target)) {
        if (width != height) return false;
        limit = kMaxCubeMapLevelCount;
    } else if (threeDimensional) {
        limit = kMax3DLevelCount;
    }
    const int64_t effectiveWidth = int64_t(width) - 2 * int64_t(border);
    if (level < 0 || level > limit - 1 || effectiveWidth < 0 || effectiveHeight < 0 || effectiveDepth < 0) return false;
    const int64_t most = int64_t(1) << (limit - 1 - level);
    return overLayers || effectiveWidth > most || effectiveHeight > most || effectiveDepth > most;
}

bool validateTexSubImageRegion(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t x,
                               int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t format,
                               uint32_t type, int checkFormat) {
    if (!texture) return fail(context, kGLInvalidOperation);
    const TextureTargetIndex index = texture->targetIndex;
    if (level < 0 || level > levelLimitOf(index) - 1) return fail(context, kGLInvalidValue);
    if (noVisual(context) || format == GL_COLOR_INDEX) return fail(context, kGLInvalidOperation);
    // Stencil indices replace a region from GL 4.4 on, or where the context
    // names the stencil-texture extension.
    if (format == GL_STENCIL_INDEX && (context->major < 4 || (context->major == 4 && context->minor < 4)) &&
        !isEs(context) && !extIsEnabled(context, "GL_ARB_texture_stencil8"))
        return fail(context, kGLInvalidOperation);
    if (width < 0 || height < 0 || depth < 0 || x < 0 || y < 0 || z < 0) return fail(context, kGLInvalidValue);

    // A level never defined has no region to replace. The layers of a level
    // are the layer records it holds, not the face slots the target could
    // hold.
    const TextureImage* image = textureImage(texture, index == kTextureCubeMap ? face : 0, uint32_t(level));
    if (!image || image->width <= 0) return fail(context, kGLInvalidOperation);
    if (index == kTexture1DArray) {
        if (int64_t(y) + height > image->layerCount) return fail(context, kGLInvalidValue);
        y = 0;
        height = 1;
    } else if (index == kTexture2DArray || index == kTexture2DMultisampleArray || index == kTextureCubeMapArray) {
        if (int64_t(z) + depth > image->layerCount) return fail(context, kGLInvalidValue);
        z = 0;
        depth = 1;
    }
    if (!validateReadFormatType(context, format, type)) return false;
    if (isEs(context) && !esSubImageFormatAllowed(context, image->formatIndex, format, type))
        return fail(context, kGLInvalidOperation);
    if (checkFormat || !image->compressed) {
        const bool levelInteger = integerImage(image->formatIndex);
        const bool givenInteger = integerImage(formatIndexOf(format, type));
        if (levelInteger != givenInteger) return fail(context, kGLInvalidOperation);
        if (!levelInteger) {
            // The level's base format (the table's, which the base-and-type
            // lookup gives only for compressed formats).
            const uint32_t base = image->formatIndex < kFormatEmpty ? formatDesc(image->formatIndex).baseFormat : 0;
            if (isStencilBase(base)) {
                if (format != GL_STENCIL_INDEX && format != GL_DEPTH_STENCIL) return fail(context, kGLInvalidOperation);
            } else if (isDepthBase(base)) {
                if (format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL)
                    return fail(context, kGLInvalidOperation);
            } else if (isDepthStencilFormat(format)) {
                return fail(context, kGLInvalidOperation);
            }
        }
    }
    const int64_t right = int64_t(x) + width, top = int64_t(y) + height, back = int64_t(z) + depth;
    if (right > image->width || top > image->height || back > image->depth) return fail(context, kGLInvalidValue);
    if (image->compressed) {
        // Whole blocks, but for a region that ends at the level's edge.
        if (x % 4 || y % 4 || (width % 4 && right != image->width) || (height % 4 && top != image->height))
            return fail(context, kGLInvalidOperation);
    } else {
        // The border runs along the dimensions the target has.
        const int32_t b = image->border;
        const int32_t by = index == kTexture1D || index == kTexture1DArray ? 0 : b;
        const int32_t bz = index == kTexture3D ? b : 0;
        if (x < -b || right > image->width - b || y < -by || top > image->height - by || z < -bz ||
            back > image->depth - bz)
            return fail(context, kGLInvalidValue);
    }
    return int64_t(width) * height * depth != 0;
}

bool textureLevelFits(GLContext* context, FormatIndex index, int32_t width, int32_t height, int32_t layers,
                      int32_t samples) {
    const GLDevice* device = context->services.device;
    if (!device || device->videoMemorySize == 0 || index >= kFormatEmpty) return true;
    const FormatDesc& d = formatDesc(textureStorageFormat(context, index));
    // A compressed format counts whole blocks; its bits are per block.
    const uint64_t blockWidth = d.compression != kCompressionNone ? std::max((d.block >> 8) & 0xFFu, 1u) : 1;
    const uint64_t blockHeight = d.compression != kCompressionNone ? std::max((d.block >> 16) & 0xFFu, 1u) : 1;
    const auto count = [](int32_t n) { return uint64_t(n > 0 ? n : 0); };
    // Each factor is at most 2^16 and the bits per block at most 2^8: the
    // product stays inside 64 bits.
    const uint64_t bytes = (count(width) + blockWidth - 1) / blockWidth *
                           ((count(height) + blockHeight - 1) / blockHeight) * count(layers) * count(samples) *
                           d.bitsPerPixel / 8;
    if (bytes <= device->videoMemorySize) return true;
    return fail(context, kGLOutOfMemory);
}

bool validateTexImageMultisample(GLContext* context, uint32_t target, uint32_t internalFormat, int32_t width,
                                 int32_t height, int32_t depth, int32_t samples) {
    // The most samples the format takes (one when the device names none).
    const uint32_t asked = target == GL_PROXY_TEXTURE_2D_MULTISAMPLE         ? GL_TEXTURE_2D_MULTISAMPLE
                           : target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                                                                             : target;
    int64_t limit = 0;
    getInternalformat(context, asked, internalFormat, GL_SAMPLES, 1, &limit);
    const int32_t maxSamples = limit > 0 ? int32_t(limit) : 1;
    // A format the target cannot hold is refused before its sample count
    // is looked at: it has none.
    const uint32_t f = internalFormat;
    const bool renderable =
        f == GL_STENCIL_INDEX || f == GL_DEPTH_COMPONENT || f == GL_RED || f == GL_RGB || f == GL_RGBA ||
        f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGBA16) || f == GL_DEPTH_COMPONENT16 ||
        f == GL_DEPTH_COMPONENT24 || f == GL_DEPTH_COMPONENT32 || f == GL_DEPTH_COMPONENT32F || f == GL_DEPTH_STENCIL ||
        f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH32F_STENCIL8 || f == GL_RG || (f >= GL_R8 && f <= GL_RG32UI) ||
        f == GL_RGBA32F || f == GL_RGB32F || f == GL_RGBA16F || f == GL_RGB16F || (f >= 0x8880 && f <= 0x8883) ||
        f == GL_R11F_G11F_B10F || f == GL_RGB9_E5 || (f >= GL_SRGB && f <= GL_SRGB8_ALPHA8) ||
        (f >= GL_STENCIL_INDEX1 && f <= GL_STENCIL_INDEX16) ||
        (f >= GL_RGBA32UI && f <= GL_RGB8I && !isLegacyIntegerInternal(f)) ||
        (f >= GL_R8_SNORM && f <= GL_RGBA16_SNORM) || f == GL_RGB10_A2UI;
    // A compatibility context draws into the alpha, luminance and
    // intensity formats too, their integer ones among them: they are
    // colour-renderable there.
    const bool legacy = f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_INTENSITY16) || f == GL_LUMINANCE ||
                        f == GL_LUMINANCE_ALPHA || f == GL_INTENSITY || isLegacyIntegerInternal(f);
    if (!renderable && !(legacy && !isEs(context) && !legacyRefused(context))) return fail(context, kGLInvalidEnum);
    const int64_t maxSize = context->limits.maxTextureSize;
    // No samples at all is refused as GL 4.3 and later refuse it.
    if (width < 0 || width > maxSize || height < 0 || height > maxSize || samples < 1 || samples > maxSamples)
        return fail(context, kGLInvalidValue);
    if ((target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY) &&
        (depth < 0 || depth > int64_t(context->limits.maxArrayTextureLayers)))
        return fail(context, kGLInvalidValue);
    if (noVisual(context)) return fail(context, kGLInvalidOperation);
    const bool layered = target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY;
    return width != 0 && height != 0 && (!layered || depth != 0);
}

namespace {

// The alpha, luminance, luminance-alpha and intensity formats the buffer
// texture extension of the compatibility profile names besides the core
// ones: 8- and 16-bit normalized, 16- and 32-bit float and 8-, 16- and
// 32-bit integer texels.
bool legacyBufferFormat(uint32_t f) {
    switch (f) {
    case GL_ALPHA8:
    case GL_ALPHA16:
    case GL_ALPHA16F_ARB:
    case GL_ALPHA32F_ARB:
    case GL_ALPHA8I_EXT:
    case GL_ALPHA16I_EXT:
    case GL_ALPHA32I_EXT:
    case GL_ALPHA8UI_EXT:
    case GL_ALPHA16UI_EXT:
    case GL_ALPHA32UI_EXT:
    case GL_LUMINANCE8:
    case GL_LUMINANCE16:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
    case GL_LUMINANCE8I_EXT:
    case GL_LUMINANCE16I_EXT:
    case GL_LUMINANCE32I_EXT:
    case GL_LUMINANCE8UI_EXT:
    case GL_LUMINANCE16UI_EXT:
    case GL_LUMINANCE32UI_EXT:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE16_ALPHA16:
    case GL_LUMINANCE_ALPHA16F_ARB:
    case GL_LUMINANCE_ALPHA32F_ARB:
    case GL_LUMINANCE_ALPHA8I_EXT:
    case GL_LUMINANCE_ALPHA16I_EXT:
    case GL_LUMINANCE_ALPHA32I_EXT:
    case GL_LUMINANCE_ALPHA8UI_EXT:
    case GL_LUMINANCE_ALPHA16UI_EXT:
    case GL_LUMINANCE_ALPHA32UI_EXT:
    case GL_INTENSITY8:
    case GL_INTENSITY16:
    case GL_INTENSITY16F_ARB:
    case GL_INTENSITY32F_ARB:
    case GL_INTENSITY8I_EXT:
    case GL_INTENSITY16I_EXT:
    case GL_INTENSITY32I_EXT:
    case GL_INTENSITY8UI_EXT:
    case GL_INTENSITY16UI_EXT:
    case GL_INTENSITY32UI_EXT: return true;
    default: return false;
    }
}

}  // namespace

bool validateTexBufferFormat(GLContext* context, uint32_t target, uint32_t internalFormat) {
    const uint32_t f = internalFormat;
    const bool listed = (f >= GL_R8 && f <= GL_RG32UI) || f == GL_RGBA8 || f == GL_RGBA16 || f == GL_RGBA16F ||
                        f == GL_RGBA32F || f == GL_RGB32F || f == GL_RGBA8I || f == GL_RGBA8UI || f == GL_RGBA16I ||
                        f == GL_RGBA16UI || f == GL_RGBA32I || f == GL_RGBA32UI || f == GL_RGB32I || f == GL_RGB32UI;
    // A compatibility context names the extension, whose formats it takes.
    const bool legacy = legacyBufferFormat(f) && !isEs(context) && !legacyRefused(context);
    if (target != GL_TEXTURE_BUFFER || !(listed || legacy)) return fail(context, kGLInvalidEnum);
    return true;
}

bool validateUnpackBufferRange(GLContext* context, TextureObject* texture, int32_t width, int32_t height, int32_t depth,
                               FormatIndex index, uint32_t type, BufferObject* buffer, uint64_t offset) {
    if (!buffer) return false;
    if (buffer->mapped && !(buffer->mapAccessFlags & GL_MAP_PERSISTENT_BIT)) return fail(context, kGLInvalidOperation);
    // The bytes the upload reads: the source described exactly as the upload
    // describes it, so skips, row length, image height and row alignment of
    // the unpack state all count.
    uint64_t needed = 0;
    if (!gRoomHooks.unpackClientSpan(context, texture, width, height, depth, index, &needed))
        return fail(context, kGLOutOfMemory);
    // The offset is the application's pointer value: the sum is kept in 64
    // bits and a range that would wrap is refused.
    const uint64_t size = buffer->size > 0 ? uint64_t(buffer->size) : 0;
    if (offset > size || needed > size - offset) return fail(context, kGLInvalidOperation);
    const uint64_t typeBytes = typeBytesPerComponent(type);
    if (typeBytes && (size - offset) % typeBytes != 0) return fail(context, kGLInvalidOperation);
    return true;
}

namespace {

// The compressed formats GL ES's S3TC, RGTC and BPTC extensions let
// glTexImage2D name, the driver compressing the client's image: S3TC with
// any pair (the extension names none), RGTC from red or red-green data of
// the plain component types, BPTC from 8-bit RGBA data (the unsigned normalized
// formats) or RGB floats (the float formats).
bool esCompressedByUpload(uint32_t internalFormat, uint32_t format, uint32_t type) {
    if (internalFormat >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT && internalFormat <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
        return true;
    const bool plainType = type == GL_UNSIGNED_BYTE || type == GL_BYTE || type == GL_FLOAT || type == GL_HALF_FLOAT;
    if (internalFormat == GL_COMPRESSED_RED_RGTC1 || internalFormat == GL_COMPRESSED_SIGNED_RED_RGTC1)
        return format == GL_RED && plainType;
    if (internalFormat == GL_COMPRESSED_RG_RGTC2 || internalFormat == GL_COMPRESSED_SIGNED_RG_RGTC2)
        return format == GL_RG && plainType;
    if (internalFormat == GL_COMPRESSED_RGBA_BPTC_UNORM || internalFormat == GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM)
        return format == GL_RGBA && type == GL_UNSIGNED_BYTE;
    if (internalFormat == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT ||
        internalFormat == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT)
        return format == GL_RGB && (type == GL_FLOAT || type == GL_HALF_FLOAT);
    return false;
}

}  // namespace

bool validateTexImageFormatEs(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                              uint32_t type) {
    const bool stencilAllowed = context->major > 3 || (context->major == 3 && context->minor >= 2) ||
                                (context->major == 3 && extIsEnabled(context, "GL_OES_texture_stencil8"));
    if (noVisual(context) || (format == GL_STENCIL_INDEX && !stencilAllowed)) return fail(context, kGLInvalidOperation);
    const bool depthTarget = target == GL_TEXTURE_2D || target == GL_TEXTURE_2D_MULTISAMPLE ||
                             target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ||
                             target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY || isCubeFace(target);
    if ((format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL) && !depthTarget)
        return fail(context, kGLInvalidOperation);
    // GL ES 1 has no depth textures (its packed depth-stencil extension
    // names renderbuffers only): an internal format it does not take.
    if (context->major < 2 && (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL ||
                               internalFormat == GL_DEPTH_COMPONENT || internalFormat == GL_DEPTH_STENCIL ||
                               internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH_COMPONENT16 ||
                               internalFormat == GL_DEPTH_COMPONENT24 || internalFormat == GL_DEPTH_COMPONENT32))
        return fail(context, kGLInvalidValue);
    if (type == 0 || format == 0) return fail(context, kGLInvalidEnum);
    if (internalFormat == 0) return fail(context, kGLInvalidValue);
    if ((internalFormat == GL_STENCIL_INDEX8 || internalFormat == GL_STENCIL_INDEX) &&
        (format != GL_STENCIL_INDEX || !depthTarget))
        return fail(context, kGLInvalidOperation);
    // Extension rows count whether or not their extension is on.
    if (!esFormatTypeAllowed(internalFormat, format, type) && !esCompressedByUpload(internalFormat, format, type))
        return fail(context, kGLInvalidOperation);
    return true;
}

// Uncompressed images are compressed on the way into the BPTC formats, as
// GL defines for every specific compressed format the driver encodes; the
// ETC2 and EAC formats have no encoder here.
bool rejectCompressedTexImageFormat(GLContext* context, uint32_t internalFormat) {
    const bool etc2 = internalFormat >= GL_COMPRESSED_R11_EAC && internalFormat <= GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC;
    if (etc2) return fail(context, kGLInvalidOperation);
    return true;
}

bool paletteFormatInfo(uint32_t internalFormat, uint32_t* indexBits, uint32_t* entryBytes) {
    const uint32_t row = internalFormat - GL_PALETTE4_RGB8_OES;
    if (row >= sizeof kPaletteRows / sizeof kPaletteRows[0]) return false;
    if (indexBits) *indexBits = kPaletteRows[row].indexBits;
    if (entryBytes) *entryBytes = kPaletteRows[row].entryBytes;
    return true;
}

bool validatePaletteTexImage(GLContext* context, int32_t level, int32_t width, int32_t height, int32_t border) {
    if (level > 0 || border != 0 || width < 0 || height < 0) return fail(context, kGLInvalidValue);
    return true;
}

bool validateTexImage(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                      int32_t height, int32_t depth, int32_t border, uint32_t format, uint32_t type,
                      int uncompressedData) {
    if (!validateTexImageFormat(context, target, internalFormat, format, type, border, uncompressedData)) return false;
    return validateTexImageSize(context, target, level, width, height, depth, border).ok;
}

bool validateTexImageFormat(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                            uint32_t type, int32_t border, int uncompressedData) {
    if (isEs(context)) {
        // The format and type of a compressed image are its format's own, not
        // the client's: the table of client (format, type, internal format)
        // rows, which names no compressed format, does not apply to them.
        if (uncompressedData == kTexImageCompressed) {
            if (noVisual(context)) return fail(context, kGLInvalidOperation);
        } else if (!validateTexImageFormatEs(context, target, internalFormat, format, type)) {
            return false;
        }
    } else {
        if (!validateTexImageFormatDesktop(context, target, internalFormat, format, type, border)) return false;
        if (uncompressedData > 0 && !rejectCompressedTexImageFormat(context, internalFormat)) return false;
    }
    return true;
}

bool validateTexImageFormatDesktop(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                                   uint32_t type, int32_t border) {
    const uint32_t f = internalFormat == GL_DEPTH_COMPONENT32F_NV ? uint32_t(GL_DEPTH_COMPONENT32F) : internalFormat;
    if (noVisual(context)) return fail(context, kGLInvalidOperation);
    if (!validateReadFormatType(context, format, type)) return false;
    if (f == GL_STENCIL_INDEX && format != GL_STENCIL_INDEX) return fail(context, kGLInvalidOperation);
    if ((f == GL_DEPTH_COMPONENT || f == GL_DEPTH_STENCIL) && format != GL_DEPTH_COMPONENT &&
        format != GL_DEPTH_STENCIL)
        return fail(context, kGLInvalidOperation);

    const bool depthData = isDepthStencilFormat(format);
    switch (internalFormatClass(f)) {
    case InternalClass::Unknown:
        // Not an internal format at all.
        return fail(context, kGLInvalidValue);
    case InternalClass::Astc:
        if (format != GL_RGBA) return fail(context, kGLInvalidEnum);
        break;
    case InternalClass::Colour:
        if (depthData) return fail(context, kGLInvalidOperation);
        break;
    case InternalClass::Integer:
        if (depthData || !formatIsInteger(formatIndexOf(format, type))) return fail(context, kGLInvalidOperation);
        break;
    case InternalClass::Depth:
        // A depth image is the texture's own storage: whether the framebuffer
        // drawn to has a depth buffer does not matter to it.
        if ((format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL) || !isDepthTarget(target))
            return fail(context, kGLInvalidOperation);
        break;
    case InternalClass::DepthStencil:
        if ((format != GL_DEPTH_STENCIL && format != GL_DEPTH_COMPONENT) || !isDepthTarget(target))
            return fail(context, kGLInvalidOperation);
        break;
    case InternalClass::Stencil:
        if ((format != GL_DEPTH_STENCIL && format != GL_STENCIL_INDEX) || !isDepthTarget(target))
            return fail(context, kGLInvalidOperation);
        break;
    }
    if ((isRgtc(f) || isEtc2(f)) && (border != 0 || !isBlockTarget(target))) return fail(context, kGLInvalidOperation);
    if (legacyRefused(context) && isLegacyInternal(f)) return fail(context, kGLInvalidOperation);
    if (isIntegerFormat(format)) {
        if (!isIntegerInternal(f)) return fail(context, kGLInvalidOperation);
        if (legacyRefused(context) && (format == GL_ALPHA_INTEGER || format == GL_LUMINANCE_INTEGER_EXT ||
                                       format == GL_LUMINANCE_ALPHA_INTEGER_EXT))
            return fail(context, kGLInvalidOperation);
    }
    return true;
}

bool validateGetTexImage(GLContext* context, TextureObject* texture, int32_t level, uint32_t face, uint32_t format,
                         uint32_t type) {
    if (!texture) return fail(context, kGLInvalidOperation);
    if (level < 0 || level > kMaxTextureLevelCount - 1) return fail(context, kGLInvalidValue);

    const bool colourFormat = inRange(format, GL_STENCIL_INDEX, GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT ||
                              format == GL_BGR || format == GL_BGRA || format == GL_RG || format == GL_RG_INTEGER ||
                              inRange(format, GL_RED_INTEGER, GL_BGRA_INTEGER);
    const FormatIndex requested = formatIndexOf(format, type);
    if (colourFormat) {
        const bool rgb = format == GL_RGB || format == GL_RGB_INTEGER;
        const bool rgba = format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA ||
                          format == GL_RGBA_INTEGER || format == GL_BGRA_INTEGER;
        switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_INT:
        case GL_UNSIGNED_INT: break;
        case GL_FLOAT:
        case GL_HALF_FLOAT:
        case GL_HALF_FLOAT_OES:
            if (isIntegerFormat(format) || formatIsInteger(requested)) return fail(context, kGLInvalidEnum);
            break;
        case GL_UNSIGNED_BYTE_3_3_2:
        case GL_UNSIGNED_BYTE_2_3_3_REV:
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_5_6_5_REV:
            if (!rgb) return fail(context, kGLInvalidOperation);
            break;
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV:
            if (format != GL_RGB) return fail(context, kGLInvalidOperation);
            break;
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        case GL_UNSIGNED_INT_8_8_8_8:
        case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_10_10_10_2:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10_10_10_2_OES:
            if (!rgba) return fail(context, kGLInvalidOperation);
            break;
        case GL_UNSIGNED_INT_24_8:
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return fail(context, kGLInvalidOperation);
        default: return fail(context, kGLInvalidEnum);
        }
    } else if (format == GL_DEPTH_STENCIL) {
        if (type != GL_UNSIGNED_INT_24_8 && type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV)
            return fail(context, kGLInvalidOperation);
    } else {
        return fail(context, kGLInvalidEnum);
    }

    // Layers of an array share their level's format. A view is checked in
    // its own format, at its own level and layer numbers.
    const bool layered = textureIndexIsLayered(texture->targetIndex);
    const TextureImage* image = textureViewImage(texture, layered ? 0 : face, uint32_t(level));
    if (!image) return fail(context, kGLInvalidOperation);
    const FormatDesc& asked = formatDesc(requested);
    const FormatDesc& held = formatDesc(image->formatIndex);
    if ((asked.red.bits || asked.alpha.bits) && !hasColourBits(image->formatIndex))
        return fail(context, kGLInvalidOperation);
    if (asked.depth.bits && asked.stencil.bits && !(held.depth.bits && held.stencil.bits))
        return fail(context, kGLInvalidOperation);
    // Stencil indexes and depth values are converted to any type: neither
    // makes a read an integer one.
    const bool depthOrStencilRead = format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT;
    if (!depthOrStencilRead && integerImage(requested) != integerImage(image->formatIndex))
        return fail(context, kGLInvalidOperation);
    return true;
}

bool validateGetTexImageFormat(GLContext* context, uint32_t format, uint32_t levelInternalFormat) {
    const uint32_t f = format, i = levelInternalFormat;
    const bool depthSized = inRange(f, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32);
    const bool stencilSized = inRange(f, GL_STENCIL_INDEX1, GL_STENCIL_INDEX16);
    // The unsized depth and stencil formats take their own families only.
    if (i == GL_DEPTH_COMPONENT) {
        if (f == GL_DEPTH_COMPONENT || depthSized || f == GL_DEPTH_COMPONENT32F) return true;
        return fail(context, kGLInvalidOperation);
    }
    if (i == GL_DEPTH_STENCIL) {
        if (f == GL_DEPTH_STENCIL || f == GL_STENCIL_INDEX || f == GL_DEPTH_COMPONENT || depthSized ||
            f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH_COMPONENT32F || f == GL_DEPTH32F_STENCIL8 || stencilSized)
            return true;
        return fail(context, kGLInvalidOperation);
    }
    if (i == GL_STENCIL_INDEX) {
        if (f == GL_STENCIL_INDEX || stencilSized) return true;
        return fail(context, kGLInvalidOperation);
    }

    const bool depthAsked = f == GL_DEPTH_COMPONENT || f == GL_DEPTH_STENCIL;
    const bool stencilSizedLevel = inRange(i, GL_STENCIL_INDEX1, GL_STENCIL_INDEX16);
    bool ok = false;
    if (inRange(i, 1, 4) || i == GL_ALPHA || i == GL_LUMINANCE || i == GL_LUMINANCE_ALPHA ||
        inRange(i, GL_ALPHA4, GL_INTENSITY16) || inRange(i, GL_COMPRESSED_ALPHA, GL_COMPRESSED_INTENSITY) ||
        // Every float alpha, luminance and intensity format reads back as
        // its unsized family does (GL_ARB_texture_float), not only
        // GL_LUMINANCE32F_ARB.
        inRange(i, GL_ALPHA32F_ARB, GL_LUMINANCE_ALPHA32F_ARB) ||
        inRange(i, GL_ALPHA16F_ARB, GL_LUMINANCE_ALPHA16F_ARB) || inRange(i, GL_SLUMINANCE_ALPHA, GL_SLUMINANCE8) ||
        i == GL_COMPRESSED_SLUMINANCE || i == GL_COMPRESSED_SLUMINANCE_ALPHA ||
        inRange(i, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT) ||
        // The signed-normalized alpha, luminance and intensity formats of
        // GL_EXT_texture_snorm.
        inRange(i, GL_ALPHA_SNORM, GL_INTENSITY16_SNORM)) {
        ok = !depthAsked;
    } else if (inRange(i, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32)) {
        ok = depthAsked;
    } else if (i == GL_DEPTH24_STENCIL8 || i == GL_DEPTH32F_STENCIL8) {
        // A packed level's stencil is read on its own too.
        ok = depthAsked || f == GL_STENCIL_INDEX;
    } else if (stencilSizedLevel) {
        ok = f == GL_STENCIL_INDEX;
    } else if (i == GL_RED || i == GL_RGB || i == GL_RGBA || i == GL_R3_G3_B2 || i == GL_RGB565 ||
               inRange(i, GL_RGB4, GL_RGBA16) || i == GL_COMPRESSED_RED || i == GL_COMPRESSED_RG || i == GL_RG ||
               inRange(i, GL_R8, GL_RG32F) ||
               inRange(i, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) ||
               i == GL_COMPRESSED_RGB || i == GL_COMPRESSED_RGBA || inRange(i, GL_RGBA32F, GL_RGB32F) ||
               inRange(i, GL_RGBA16F, GL_RGB16F) || i == GL_R11F_G11F_B10F || i == GL_RGB9_E5 ||
               inRange(i, GL_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) || isRgtc(i) ||
               inRange(i, GL_RED_SNORM, GL_RGBA16_SNORM) || i == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT ||
               i == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT || i == GL_COMPRESSED_RGBA_BPTC_UNORM ||
               i == GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM) {
        ok = f != GL_RED_INTEGER && !isDepthStencilFormat(f);
    } else if (isIntegerInternal(i) && i != GL_RGB10_A2UI) {
        ok = f == GL_RG_INTEGER || inRange(f, GL_RED_INTEGER, GL_LUMINANCE_ALPHA_INTEGER_EXT);
    } else if (i == GL_DEPTH_COMPONENT32F) {
        ok = f == GL_DEPTH_COMPONENT;
    } else if (i == GL_RGB10_A2UI) {
        ok = f == GL_RG_INTEGER || inRange(f, GL_RED_INTEGER, GL_BLUE_INTEGER) ||
             inRange(f, GL_RGB_INTEGER, GL_BGRA_INTEGER);
    }
    if (!ok) return fail(context, kGLInvalidOperation);

    // The requested format against the level's kind.
    const InternalClass kind = internalFormatClass(i);
    const bool depthOrStencil =
        kind == InternalClass::Depth || kind == InternalClass::DepthStencil || kind == InternalClass::Stencil;
    const bool colourAsked = inRange(f, GL_RED, GL_LUMINANCE_ALPHA) || f == GL_BGR || f == GL_BGRA || f == GL_RG;
    if (colourAsked && depthOrStencil) return fail(context, kGLInvalidOperation);
    if (f == GL_DEPTH_STENCIL && i != GL_DEPTH24_STENCIL8 && i != GL_DEPTH32F_STENCIL8 && depthOrStencil)
        return fail(context, kGLInvalidOperation);
    if ((f == GL_RG_INTEGER || inRange(f, GL_GREEN_INTEGER, GL_LUMINANCE_ALPHA_INTEGER_EXT)) &&
        kind != InternalClass::Integer)
        return fail(context, kGLInvalidOperation);
    return true;
}

bool validateGetTextureSubImage(GLContext* context, TextureObject* texture, int32_t level, int32_t x, int32_t y,
                                int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                                int32_t* firstLayer) {
    if (!texture) return fail(context, kGLInvalidOperation);
    if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0) return fail(context, kGLInvalidValue);
    const uint32_t target = texture->params.glTarget;
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: break;
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return fail(context, kGLInvalidOperation);
    default: return fail(context, kGLInvalidEnum);
    }
    if (level < 0 || level > kMaxTextureLevelCount - 1 || (target == GL_TEXTURE_RECTANGLE && level != 0))
        return fail(context, kGLInvalidValue);
    const TextureImage* image = textureViewImage(texture, 0, uint32_t(level));
    if (!image) return fail(context, kGLInvalidValue);
    const int64_t right = int64_t(x) + width, top = int64_t(y) + height, back = int64_t(z) + depth;
    const bool inX = right <= image->width, inXY = inX && top <= image->height;
    int32_t first = 0;
    switch (target) {
    case GL_TEXTURE_1D:
        if (y != 0 || height != 1 || z != 0 || depth != 1 || !inX) return fail(context, kGLInvalidValue);
        break;
    case GL_TEXTURE_2D:
        if (z != 0 || depth != 1 || !inXY) return fail(context, kGLInvalidValue);
        break;
    case GL_TEXTURE_3D:
        if (!inXY || back > image->depth) return fail(context, kGLInvalidValue);
        break;
    case GL_TEXTURE_RECTANGLE:
        if (depth != 1 || z != 0 || !inXY) return fail(context, kGLInvalidValue);
        break;
    case GL_TEXTURE_CUBE_MAP:
        if (!inXY || back > int64_t(texture->faceCount)) return fail(context, kGLInvalidValue);
        if (!cubeComplete(texture)) return fail(context, kGLInvalidOperation);
        first = z;
        break;
    case GL_TEXTURE_1D_ARRAY:
        if (z != 0 || depth != 1 || !inX || top > image->layerCount) return fail(context, kGLInvalidValue);
        first = y;
        break;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        if (!inXY || back > image->layerCount) return fail(context, kGLInvalidValue);
        first = z;
        break;
    default: break;
    }
    if (!image->compressed && !validateGetTexImage(context, texture, level, uint32_t(first), format, type))
        return false;
    if (firstLayer) *firstLayer = first;
    return true;
}

bool astcVolumeBlocks(const FormatDesc& d) { return d.compression == kCompressionAstc && (d.block >> 24) > 1; }

bool astcIn3DTexture(const GLContext* context, const FormatDesc& d) {
    if (d.compression != kCompressionAstc) return false;
    if (astcVolumeBlocks(d)) return extIsEnabled(context, "GL_OES_texture_compression_astc") != 0;
    // The HDR extension carries the sliced form with it.
    return extIsEnabled(context, "GL_KHR_texture_compression_astc_sliced_3d") ||
           extIsEnabled(context, "GL_KHR_texture_compression_astc_hdr");
}
