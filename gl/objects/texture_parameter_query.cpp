// Reading texture parameters and level facts back: the float answers of
// each parameter, their integer conversions, the fixed-point query of GL ES
// 1 and the per-level queries of a texture, a cube face or a proxy.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_parameters.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

namespace {

// A generic compressed internal format is never a level's own: the level
// answers the specific compressed format it was stored in, or, where the
// generic format is stored uncompressed, the matching base format.
uint32_t reportedInternalFormat(const TextureImage& i) {
    struct Generic {
        uint32_t generic, base, specific;
    };
    static constexpr Generic kGeneric[] = {
        {GL_COMPRESSED_ALPHA, GL_ALPHA, 0},
        {GL_COMPRESSED_LUMINANCE, GL_LUMINANCE, GL_COMPRESSED_LUMINANCE_LATC1_EXT},
        {GL_COMPRESSED_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT},
        {GL_COMPRESSED_INTENSITY, GL_INTENSITY, 0},
        {GL_COMPRESSED_RED, GL_RED, 0},
        {GL_COMPRESSED_RG, GL_RG, 0},
        {GL_COMPRESSED_RGB, GL_RGB, 0},
        {GL_COMPRESSED_RGBA, GL_RGBA, 0},
        {GL_COMPRESSED_SRGB, GL_RGB, 0},
        {GL_COMPRESSED_SRGB_ALPHA, GL_RGBA, 0},
        {GL_COMPRESSED_SLUMINANCE, GL_LUMINANCE, 0},
        {GL_COMPRESSED_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 0},
    };
    for (const Generic& g : kGeneric)
        if (i.internalFormat == g.generic) return i.compressed && g.specific ? g.specific : g.base;
    return i.internalFormat;
}

void fail(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

bool legacyRefused(const GLContext* context) {
    return context->forwardCompatible || (context->coreProfile && !extIsEnabled(context, "GL_ARB_compatibility"));
}

bool isSwizzleQuery(uint32_t pname) {
    return pname == GL_TEXTURE_SWIZZLE_R || pname == GL_TEXTURE_SWIZZLE_G || pname == GL_TEXTURE_SWIZZLE_B ||
           pname == GL_TEXTURE_SWIZZLE_A;
}

uint32_t queryCount(uint32_t pname) {
    return pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_SWIZZLE_RGBA ? 4 : 1;
}

int32_t levelLimit(TextureTargetIndex index) {
    switch (index) {
    case kTexture3D: return kMax3DLevelCount - 1;
    case kTextureCubeMap:
    case kTextureCubeMapArray: return kMaxCubeMapLevelCount - 1;
    case kTextureRectangle:
    case kTextureBuffer:
    case kTexture2DMultisample:
    case kTexture2DMultisampleArray: return 0;
    default: return kMaxTextureLevelCount - 1;
    }
}

bool isProxy(const GLContext* context, const TextureObject* texture) {
    const TextureContextState* state = context->modules.textures;
    return state && texture >= state->proxies && texture < state->proxies + kTextureTargets;
}

}  // namespace

int32_t borderColorComponentToInt(double value) {
    const double clamped = std::min(std::max(value, -1.0), 1.0);
    const double scaled = clamped * 2147483647.0 + (clamped > 0 ? 0.5 : -0.5);
    return int32_t(scaled);
}

int32_t roundParameterToInt(double value) {
    const double rounded = std::round(value);
    if (!(rounded >= -2147483648.0)) return std::isnan(rounded) ? 0 : INT32_MIN;
    if (rounded > 2147483647.0) return INT32_MAX;
    return int32_t(rounded);
}

float normalisedIntToFloat(int32_t value) {
    const double scaled = double(value) * (2147483648.0 + 1.0) / 4611686018427387904.0;
    return float(std::max(scaled, -1.0));
}

int32_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (!(value > -2147483649.0)) return INT32_MIN;
    if (!(value < 2147483648.0)) return INT32_MAX;
    return int32_t(value);
}

uint32_t truncateToUint(double value) {
    if (std::isnan(value)) return 0;
    if (value < 0) return uint32_t(truncateToInt(value));
    if (!(value < 4294967296.0)) return UINT32_MAX;
    return uint32_t(value);
}

uint32_t getTexParameter(GLContext* context, TextureObject* texture, uint32_t pname, double* out, uint32_t type) {
    if (!texture || !out) return 0;
    const TextureParams& p = texture->params;
    const SamplerState& s = p.sampler;
    const bool check = glChecksArguments(context);
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: {
        const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
        const bool userFramebuffer = draw && draw->head.name != 0;
        const bool borderClamped = fragmentClampInEffect(context) &&
                                   (userFramebuffer || context->state.colorBuffer.clampFragmentColor != GL_FIXED_ONLY);
        for (int i = 0; i < 4; ++i) {
            const uint32_t bits = s.borderColor[i];
            if (type == GL_INT) {
                out[i] = double(int32_t(bits));
            } else if (type == GL_UNSIGNED_INT) {
                out[i] = double(bits);
            } else {
                // Read back clamped as the bound framebuffer object clamps
                // fragment colours; under GL_FIXED_ONLY the window's
                // framebuffer reads it back as stored (as llvmpipe does).
                float value;
                memcpy(&value, &bits, sizeof value);
                out[i] = borderClamped ? std::clamp(value, 0.0f, 1.0f) : value;
            }
        }
        return 4;
    }
    case GL_TEXTURE_TARGET: out[0] = double(p.glTarget); return 1;
    case GL_TEXTURE_MAG_FILTER: out[0] = double(s.magFilter); return 1;
    case GL_TEXTURE_MIN_FILTER: out[0] = double(s.minFilter); return 1;
    case GL_TEXTURE_WRAP_S: out[0] = double(s.wrapS); return 1;
    case GL_TEXTURE_WRAP_T: out[0] = double(s.wrapT); return 1;
    case GL_TEXTURE_WRAP_R: out[0] = double(s.wrapR); return 1;
    case GL_TEXTURE_PRIORITY:
    case GL_GENERATE_MIPMAP:
        if (check && legacyRefused(context)) {
            fail(context, kGLInvalidOperation);
            return 0;
        }
        out[0] = pname == GL_TEXTURE_PRIORITY ? p.priority : float(p.autoGenerateMipmap);
        return 1;
    case GL_TEXTURE_RESIDENT:
        out[0] = context->hooks.IsTextureResident && context->hooks.IsTextureResident(context, texture) ? 1.0f : 0.0f;
        return 1;
    case GL_TEXTURE_MIN_LOD: out[0] = s.minLod; return 1;
    case GL_TEXTURE_MAX_LOD: out[0] = s.maxLod; return 1;
    case GL_TEXTURE_LOD_BIAS: out[0] = s.lodBias; return 1;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: out[0] = s.maxAnisotropy; return 1;
    // A view answers its level range from its own first level.
    case GL_TEXTURE_BASE_LEVEL:
        out[0] = double(int64_t(p.baseLevel) - (texture->isView ? p.viewMinLevel : 0));
        return 1;
    case GL_TEXTURE_MAX_LEVEL: out[0] = double(int64_t(p.maxLevel) - (texture->isView ? p.viewMinLevel : 0)); return 1;
    case GL_TEXTURE_VIEW_MIN_LEVEL: out[0] = double(p.viewMinLevel); return 1;
    case GL_TEXTURE_VIEW_NUM_LEVELS: out[0] = double(p.viewNumLevels); return 1;
    case GL_TEXTURE_VIEW_MIN_LAYER: out[0] = double(p.viewMinLayer); return 1;
    case GL_TEXTURE_VIEW_NUM_LAYERS: out[0] = double(p.viewNumLayers); return 1;
    case GL_TEXTURE_IMMUTABLE_LEVELS: out[0] = double(p.immutableLevels); return 1;
    case GL_DEPTH_TEXTURE_MODE: out[0] = double(p.depthTextureMode); return 1;
    case GL_TEXTURE_COMPARE_MODE: out[0] = double(s.compareMode); return 1;
    case GL_TEXTURE_COMPARE_FUNC: out[0] = double(s.compareFunc); return 1;
    case GL_TEXTURE_SRGB_DECODE_EXT: out[0] = double(s.srgbDecode); return 1;
    case GL_DEPTH_STENCIL_TEXTURE_MODE: out[0] = double(p.depthStencilTextureMode); return 1;
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A: out[0] = double(int32_t(p.swizzle[pname - GL_TEXTURE_SWIZZLE_R])); return 1;
    case GL_TEXTURE_SWIZZLE_RGBA:
        for (int i = 0; i < 4; ++i) out[i] = double(int32_t(p.swizzle[i]));
        return 4;
    case GL_IMAGE_FORMAT_COMPATIBILITY_TYPE: out[0] = double(p.imageFormatCompatibilityType); return 1;
    case GL_TEXTURE_IMMUTABLE_FORMAT: out[0] = double(p.immutable); return 1;
    default:
        if (check) fail(context, kGLInvalidEnum);
        return 0;
    }
}

void storeTexParameterAsInt(GLContext*, uint32_t pname, int32_t* out, const double* values) {
    if (!out || !values) return;
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = borderColorComponentToInt(values[i]);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (int i = 0; i < 4; ++i) out[i] = truncateToInt(values[i]);
    } else if (isSwizzleQuery(pname)) {
        out[0] = truncateToInt(values[0]);
    } else {
        out[0] = roundParameterToInt(values[0]);
    }
}

void storeTexParameterAsIntI(GLContext*, uint32_t pname, int32_t* out, const double* values) {
    if (!out || !values) return;
    for (uint32_t i = 0; i < queryCount(pname); ++i) out[i] = truncateToInt(values[i]);
}

void storeTexParameterAsUintI(GLContext*, uint32_t pname, uint32_t* out, const double* values) {
    if (!out || !values) return;
    for (uint32_t i = 0; i < queryCount(pname); ++i) out[i] = truncateToUint(values[i]);
}

void implGetTexParameterxv(GLContext* context, uint32_t target, uint32_t pname, int32_t* out) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_EXTERNAL_OES:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: break;
    default: return fail(context, kGLInvalidEnum);
    }
    TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, textureTargetToIndex(target));
    double values[4] = {};
    if (!getTexParameter(context, texture, pname, values, GL_FLOAT) || !out) return;
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_GENERATE_MIPMAP:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: out[0] = truncateToInt(values[0]); break;
    default: break;
    }
}

void getTexLevelParameter(GLContext* context, TextureObject* texture, int32_t level, uint32_t face, uint32_t pname,
                          int32_t* out) {
    if (!texture || !out) return;
    const bool check = glChecksArguments(context);
    const TextureTargetIndex index = texture->targetIndex;
    if (check && (level < 0 || level > levelLimit(index))) return fail(context, kGLInvalidValue);
    // A view keeps its levels and layers where its parent has them: its
    // level 0 and face 0 are its first level and layer there.
    if (texture->isView && level >= 0) {
        level += texture->params.viewMinLevel;
        face += uint32_t(texture->params.viewMinLayer);
    }
    // Unchecked, a level or face outside the records answers nothing.
    const TextureImage* image = level >= 0 ? textureImage(texture, face, uint32_t(level)) : nullptr;
    const TextureImage empty{};
    const TextureImage& i = image ? *image : empty;
    const FormatDesc* desc = i.formatIndex <= kFormatEmpty ? &formatDesc(i.formatIndex) : nullptr;
    // A buffer texture of three 32-bit components reads its texels as
    // three of one component, but has the channels of its own format.
    if (index == kTextureBuffer && desc && image) {
        uint8_t sized = 0;
        const FormatIndex own = formatIndexFromFormatType(i.internalFormat, GL_FLOAT, &sized);
        if (own < kFormatEmpty) desc = &formatDesc(own);
    }
    auto bits = [&](const FormatChannel FormatDesc::*channel) { return desc ? int32_t((desc->*channel).bits) : 0; };
    auto type = [&](const FormatChannel FormatDesc::*channel) { return desc ? int32_t((desc->*channel).type) : 0; };
    // The border and the luminance and intensity channels left the core
    // profile with the formats that had them (whatever the compatibility
    // record of the extension table says there).
    const bool legacyPname = pname == GL_TEXTURE_BORDER || pname == GL_TEXTURE_LUMINANCE_SIZE ||
                             pname == GL_TEXTURE_INTENSITY_SIZE || pname == GL_TEXTURE_LUMINANCE_TYPE ||
                             pname == GL_TEXTURE_INTENSITY_TYPE;
    if (check && legacyPname && (context->coreProfile || context->forwardCompatible))
        return fail(context, kGLInvalidEnum);
    int32_t value = 0;
    switch (pname) {
    case GL_TEXTURE_WIDTH: value = i.width; break;
    case GL_TEXTURE_HEIGHT: value = index == kTexture1DArray ? i.layerCount : i.height; break;
    case GL_TEXTURE_DEPTH:
        value = index == kTexture2DArray || index == kTextureCubeMapArray || index == kTexture2DMultisampleArray
                    ? i.layerCount
                    : i.depth;
        break;
    case GL_TEXTURE_INTERNAL_FORMAT:
        value = i.formatIndex == kFormatEmpty ? int32_t(GL_COLOR_INDEX) : int32_t(reportedInternalFormat(i));
        break;
    case GL_TEXTURE_BORDER: value = i.border; break;
    case GL_TEXTURE_RED_SIZE: value = bits(&FormatDesc::red); break;
    case GL_TEXTURE_GREEN_SIZE: value = bits(&FormatDesc::green); break;
    case GL_TEXTURE_BLUE_SIZE: value = bits(&FormatDesc::blue); break;
    case GL_TEXTURE_ALPHA_SIZE: value = bits(&FormatDesc::alpha); break;
    case GL_TEXTURE_LUMINANCE_SIZE: value = bits(&FormatDesc::luminance); break;
    case GL_TEXTURE_INTENSITY_SIZE: value = bits(&FormatDesc::intensity); break;
    case GL_TEXTURE_DEPTH_SIZE: value = bits(&FormatDesc::depth); break;
    case GL_TEXTURE_STENCIL_SIZE: value = bits(&FormatDesc::stencil); break;
    case GL_TEXTURE_SHARED_SIZE: value = desc ? int32_t(desc->sharedExponentBits) : 0; break;
    case GL_TEXTURE_RED_TYPE: value = type(&FormatDesc::red); break;
    case GL_TEXTURE_GREEN_TYPE: value = type(&FormatDesc::green); break;
    case GL_TEXTURE_BLUE_TYPE: value = type(&FormatDesc::blue); break;
    case GL_TEXTURE_ALPHA_TYPE: value = type(&FormatDesc::alpha); break;
    case GL_TEXTURE_LUMINANCE_TYPE: value = type(&FormatDesc::luminance); break;
    case GL_TEXTURE_INTENSITY_TYPE: value = type(&FormatDesc::intensity); break;
    case GL_TEXTURE_DEPTH_TYPE: value = type(&FormatDesc::depth); break;
    case GL_TEXTURE_COMPRESSED: value = i.compressed; break;
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE:
        if (check && (!i.compressed || isProxy(context, texture))) return fail(context, kGLInvalidOperation);
        // The record counts bytes in 64 bits; the query answers 32.
        value = int32_t(std::min<int64_t>(i.compressedSize, INT32_MAX));
        break;
    case GL_TEXTURE_BUFFER_DATA_STORE_BINDING: value = texture->buffer ? int32_t(texture->buffer->head.name) : 0; break;
    case GL_TEXTURE_BUFFER_OFFSET: value = int32_t(texture->bufferOffset); break;
    case GL_TEXTURE_BUFFER_SIZE: value = int32_t(texture->bufferSize); break;
    case GL_TEXTURE_SAMPLES: value = texture->params.samples; break;
    case GL_TEXTURE_FIXED_SAMPLE_LOCATIONS: value = texture->params.fixedSampleLocations; break;
    default:
        if (check) fail(context, kGLInvalidEnum);
        return;
    }
    if (!image && !check) return;
    *out = value;
}

TextureObject* levelParameterTexture(GLContext* context, uint32_t target, uint32_t* face) {
    *face = 0;
    const uint32_t unit = context->state.texture.activeUnit;
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_BUFFER:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return boundTexture(context, unit, textureTargetToIndex(target));
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z:
        *face = target - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
        return boundTexture(context, unit, kTextureCubeMap);
    case GL_PROXY_TEXTURE_1D: return proxyTexture(context, kTexture1D);
    case GL_PROXY_TEXTURE_2D: return proxyTexture(context, kTexture2D);
    case GL_PROXY_TEXTURE_3D: return proxyTexture(context, kTexture3D);
    case GL_PROXY_TEXTURE_RECTANGLE: return proxyTexture(context, kTextureRectangle);
    case GL_PROXY_TEXTURE_CUBE_MAP: return proxyTexture(context, kTextureCubeMap);
    case GL_PROXY_TEXTURE_1D_ARRAY: return proxyTexture(context, kTexture1DArray);
    case GL_PROXY_TEXTURE_2D_ARRAY: return proxyTexture(context, kTexture2DArray);
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return proxyTexture(context, kTextureCubeMapArray);
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return proxyTexture(context, kTexture2DMultisample);
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return proxyTexture(context, kTexture2DMultisampleArray);
    default: return nullptr;
    }
}

void implGetTexLevelParameteriv(GLContext* context, uint32_t target, int32_t level, uint32_t pname, int32_t* out) {
    uint32_t face = 0;
    TextureObject* texture = levelParameterTexture(context, target, &face);
    if (!texture) return fail(context, kGLInvalidEnum);
    getTexLevelParameter(context, texture, level, face, pname, out);
}
