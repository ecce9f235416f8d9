// Setting texture parameters: the checks of each value, the store into the
// texture and the copy of every unit that holds it (with the unit's dirty
// mark when the copy changed), the effective level range and the value
// conversions of the integer, I, fixed-point and direct-state-access
// entries.
#include "gl/objects/texture_parameters.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/pending_vertices.h"

#ifndef GL_TEXTURE_CROP_RECT_OES
#define GL_TEXTURE_CROP_RECT_OES 0x8B9D
#endif

namespace {

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

// Enumerated values arrive as floats: anything that is no unsigned 32-bit
// integer becomes a value no table accepts.
uint32_t toEnum(double value) {
    if (!(value >= 0.0 && value < 4294967296.0)) return 0xFFFFFFFFu;
    return uint32_t(value);
}

int32_t toSigned(double value) {
    if (!(value >= -2147483648.0 && value < 2147483648.0)) return value < 0 ? INT32_MIN : INT32_MAX;
    return int32_t(value);
}

// Level values: to the nearest integer, halves away from zero (truncated
// by the direct-state-access store).
int32_t levelValue(double value, bool truncate) {
    const double v = truncate ? std::trunc(value) : std::round(value);
    if (!(v < 2147483647.0)) return INT32_MAX;
    return int32_t(std::max(v, 0.0));
}

// A view's base and maximum level count from its first level, while its
// records keep the numbering of the storage owner's levels: the value as the
// texture keeps it.
int32_t ownerLevel(const TextureObject* texture, int32_t level) {
    if (!texture->isView || texture->params.viewMinLevel <= 0) return level;
    const int32_t first = texture->params.viewMinLevel;
    return level > INT32_MAX - first ? INT32_MAX : level + first;
}

// An immutable texture keeps its maximum level inside its levels: from the
// base level (or the last level, when the base lies past it) up to the last
// level of the storage or of the view, in the owner's level numbers.
int32_t immutableMaxLevel(const TextureObject* texture, int32_t level) {
    const TextureParams& p = texture->params;
    if (!p.immutable || p.immutableLevels <= 0) return level;
    const int32_t first = texture->isView ? p.viewMinLevel : 0;
    const int32_t count = texture->isView ? p.viewNumLevels : p.immutableLevels;
    const int32_t last = first + std::max(count, 1) - 1;
    return std::clamp(level, std::min(std::max(p.baseLevel, first), last), last);
}

float clamp01(double value) { return value < 0.0 ? 0.0f : value > 1.0 ? 1.0f : float(value); }

// A border colour travels to the stores as its four stored 32-bit words,
// each held exactly in a double: a float's bits for the float and
// normalised forms, the integer for the I forms.
double borderWordOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return double(bits);
}

uint32_t borderWordAt(double word) { return word >= 0.0 && word < 4294967296.0 ? uint32_t(word) : 0u; }

bool isPlainFilter(uint32_t filter) { return filter == GL_NEAREST || filter == GL_LINEAR; }

bool isMinFilter(uint32_t filter) {
    return isPlainFilter(filter) || filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

bool isSwizzle(int32_t value) {
    return value == GL_ZERO || value == GL_ONE || value == GL_RED || value == GL_GREEN || value == GL_BLUE ||
           value == GL_ALPHA;
}

bool withoutMipmaps(TextureTargetIndex index) { return index == kTextureRectangle || index == kTextureExternal; }

// The legacy parameters and GL_CLAMP are gone from forward-compatible
// contexts and from core contexts without the compatibility extension.
bool legacyRefused(const GLContext* context) {
    return context->forwardCompatible || (context->coreProfile && !extIsEnabled(context, "GL_ARB_compatibility"));
}

uint32_t wrapError(const GLContext* context, TextureTargetIndex index, uint32_t wrap) {
    switch (wrap) {
    case GL_CLAMP_TO_EDGE:
    case GL_CLAMP_TO_BORDER: return kGLNoError;
    // The textures without mipmaps clamp only: no repeat and no mirror.
    case GL_REPEAT:
    case GL_MIRRORED_REPEAT:
    case GL_MIRROR_CLAMP_EXT:
    case GL_MIRROR_CLAMP_TO_EDGE: return withoutMipmaps(index) ? kGLInvalidEnum : kGLNoError;
    case GL_CLAMP: return legacyRefused(context) ? kGLInvalidOperation : kGLNoError;
    default: return kGLInvalidEnum;
    }
}

bool isSamplerParameter(uint32_t pname) {
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_LOD_BIAS:
    case GL_TEXTURE_COMPARE_MODE:
    case GL_TEXTURE_COMPARE_FUNC: return true;
    default: return false;
    }
}

}  // namespace

bool isScalarTexParameter(uint32_t pname) {
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_PRIORITY:
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
    case GL_GENERATE_MIPMAP:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
    case GL_TEXTURE_LOD_BIAS:
    case GL_DEPTH_TEXTURE_MODE:
    case GL_TEXTURE_COMPARE_MODE:
    case GL_TEXTURE_COMPARE_FUNC: return true;
    default: return false;
    }
}

namespace {

bool isTableParameter(uint32_t pname) {
    if (pname == GL_TEXTURE_BORDER_COLOR || isScalarTexParameter(pname)) return true;
    switch (pname) {
    case GL_TEXTURE_SRGB_DECODE_EXT:
    case GL_TEXTURE_CROP_RECT_OES:
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A:
    case GL_TEXTURE_SWIZZLE_RGBA:
    case GL_DEPTH_STENCIL_TEXTURE_MODE: return true;
    default: return false;
    }
}

bool isLegacyParameter(uint32_t pname) {
    return pname == GL_TEXTURE_PRIORITY || pname == GL_GENERATE_MIPMAP || pname == GL_DEPTH_TEXTURE_MODE;
}

// Parameters whose value is four components.
bool isVectorParameter(uint32_t pname) {
    return pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_CROP_RECT_OES || pname == GL_TEXTURE_SWIZZLE_RGBA;
}

}  // namespace

int32_t texParameterValueCount(uint32_t pname) {
    if (!isTableParameter(pname)) return -1;
    return isVectorParameter(pname) ? 4 : 1;
}

namespace {

// The value check of one single-valued parameter; GL_NO_ERROR when it
// passes. Level values are checked as given (a negative value fails
// before rounding).
uint32_t valueError(const GLContext* context, TextureTargetIndex index, uint32_t pname, double value, bool truncate) {
    const uint32_t e = toEnum(value);
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER: return isPlainFilter(e) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_MIN_FILTER:
        return isPlainFilter(e) || (isMinFilter(e) && !withoutMipmaps(index)) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R: return wrapError(context, index, e);
    case GL_TEXTURE_BASE_LEVEL: {
        const double v = truncate ? std::trunc(value) : value;
        if (!(v >= 0.0)) return kGLInvalidValue;
        const bool singleLevel =
            index == kTextureRectangle || index == kTexture2DMultisample || index == kTexture2DMultisampleArray;
        return singleLevel && levelValue(value, truncate) != 0 ? kGLInvalidOperation : kGLNoError;
    }
    case GL_TEXTURE_MAX_LEVEL: {
        const double v = truncate ? std::trunc(value) : value;
        return v >= 0.0 ? kGLNoError : kGLInvalidValue;
    }
    case GL_GENERATE_MIPMAP: return (e & 0xFF) <= 1 ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return value >= 1.0 ? kGLNoError : kGLInvalidValue;
    case GL_DEPTH_TEXTURE_MODE:
        return e == GL_RED || e == GL_ALPHA || e == GL_LUMINANCE || e == GL_INTENSITY ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_COMPARE_MODE: return e == GL_NONE || e == GL_COMPARE_REF_TO_TEXTURE ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_COMPARE_FUNC: return e >= GL_NEVER && e <= GL_ALWAYS ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_SRGB_DECODE_EXT: return e == GL_DECODE_EXT || e == GL_SKIP_DECODE_EXT ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A: return isSwizzle(toSigned(value)) ? kGLNoError : kGLInvalidEnum;
    case GL_DEPTH_STENCIL_TEXTURE_MODE:
        return e == GL_DEPTH_COMPONENT || e == GL_STENCIL_INDEX ? kGLNoError : kGLInvalidEnum;
    default: return kGLNoError;
    }
}

float anisotropyValue(const GLContext* context, double value) {
    return float(std::min(value, double(context->limits.maxTextureMaxAnisotropy)));
}

uint32_t swizzleSlot(uint32_t pname) { return pname - GL_TEXTURE_SWIZZLE_R; }

// Writes the unit copy (marking when it held another value) and the texture.
template <class T>
bool storeChanged(GLContext* context, uint32_t unit, T& texture, T& copy, T value, uint32_t byte, uint8_t bit) {
    const bool changed = !(copy == value);
    if (changed) {
        copy = value;
        markTextureUnitDirty(context, unit, byte, bit);
    }
    texture = value;
    return changed;
}

template <class T>
void storeAlways(GLContext* context, uint32_t unit, T& texture, T& copy, T value, uint32_t byte, uint8_t bit) {
    texture = copy = value;
    markTextureUnitDirty(context, unit, byte, bit);
}

struct LevelChange {
    bool minFilter;  // the minification filter of the copy changed
    bool base;       // a base level was processed
    bool maxLevel;   // the copy's max level changed
};

struct EffectiveLevels {
    int32_t base, max;
};

// The levels sampling uses: an immutable texture's range bounds both (a
// view's own levels, not all of its owner's), and a filter without mipmaps
// never reads above the base.
EffectiveLevels effectiveLevels(const TextureParams& p) {
    int32_t last = p.immutableLevels - 1;
    if (p.viewNumLevels > 0) last = std::min(last, p.viewMinLevel + p.viewNumLevels - 1);
    const int32_t base = p.immutable ? std::min(p.baseLevel, last) : p.baseLevel;
    const int32_t upper = p.immutable ? std::min(std::max(p.maxLevel, base), last) : p.maxLevel;
    return {base, isPlainFilter(p.sampler.minFilter) && upper < base ? base : upper};
}

// The texture's own effective levels, for a change made by name: a texture
// that no unit holds must not keep the range of its old levels until it is
// bound and set again. The units that hold it compare their copies next.
void settleTextureLevels(GLContext* context, TextureObject* texture) {
    TextureParams& p = texture->params;
    const EffectiveLevels levels = effectiveLevels(p);
    if (levels.base == p.effectiveBaseLevel && levels.max == p.effectiveMaxLevel) return;
    p.effectiveBaseLevel = levels.base;
    p.effectiveMaxLevel = levels.max;
    computeTextureMipmapRange(context, texture);
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
}

// The effective level range of the texture and the unit's copy.
void applyLevelRule(GLContext* context, uint32_t unit, TextureObject* texture, TextureParams& copy,
                    const LevelChange& change) {
    TextureParams& p = texture->params;
    const auto [base, max] = effectiveLevels(p);
    const bool baseChanged = base != copy.effectiveBaseLevel;
    const bool maxChanged = max != copy.effectiveMaxLevel;
    const bool recompute =
        change.minFilter || baseChanged || maxChanged || base != p.effectiveBaseLevel || max != p.effectiveMaxLevel;
    if (recompute) {
        p.effectiveBaseLevel = copy.effectiveBaseLevel = base;
        p.effectiveMaxLevel = copy.effectiveMaxLevel = max;
        computeTextureMipmapRange(context, texture);
        texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    }
    if (change.minFilter || change.maxLevel || maxChanged || recompute) markTextureUnitDirty(context, unit, 6, 0x04);
    if (change.base || baseChanged) {
        markTextureUnitDirty(context, unit, 0, 0x04);
        markTextureUnitDirty(context, unit, 6, 0x02);
    }
}

// Units of the context whose slot for index holds the texture (the unit
// list may name units since rebound).
template <class Fn>
void forEachHoldingUnit(GLContext* context, TextureObject* texture, TextureTargetIndex index, Fn fn) {
    TextureContextState* state = context->modules.textures;
    if (!state || !state->bindings || index >= kTextureTargets) return;
    for (const BufferUserNode* node = texture->unitUsers; node; node = node->next) {
        const uint32_t unit = uint32_t(uintptr_t(node->item));
        if (unit < state->unitCount && state->bindings[unit].slots[index] == texture) fn(unit);
    }
}

void setOnHolders(GLContext* context, TextureObject* texture, TextureTargetIndex index, uint32_t pname,
                  const double* values) {
    if (!texture) return;
    const uint32_t target = textureIndexToTarget(index);
    forEachHoldingUnit(context, texture, index,
                       [&](uint32_t unit) { texParameterCommon(context, unit, target, index, pname, values); });
}

// A classic entry sets the parameter on the active unit's texture of its
// target; a target without an index records GL_INVALID_ENUM.
void setOnActiveTexture(GLContext* context, uint32_t target, uint32_t pname, const double* values) {
    const TextureTargetIndex index = textureTargetToIndex(target);
    if (index == kTextureInvalid) {
        fail(context, kGLInvalidEnum);
        return;
    }
    setOnHolders(context, boundTexture(context, context->state.texture.activeUnit, index), index, pname, values);
}

void fromInts(uint32_t pname, const int32_t* values, double* out) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = borderWordOf(normalisedIntToFloat(values[i]));
    } else if (pname == GL_TEXTURE_PRIORITY) {
        out[0] = normalisedIntToFloat(values[0]);
    } else if (pname == GL_TEXTURE_CROP_RECT_OES || pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (int i = 0; i < 4; ++i) out[i] = double(values[i]);
    } else {
        out[0] = double(values[0]);
    }
}

template <class Int>
void fromIntegerBits(uint32_t pname, const Int* values, double* out) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = double(uint32_t(values[i]));
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (int i = 0; i < 4; ++i) out[i] = double(values[i]);
    } else {
        out[0] = double(values[0]);
    }
}

void fromFloats(uint32_t pname, const float* values, double* out) {
    const int n = isVectorParameter(pname) ? 4 : 1;
    for (int i = 0; i < n; ++i) out[i] = pname == GL_TEXTURE_BORDER_COLOR ? borderWordOf(values[i]) : values[i];
}

// The fixed-point forms: what they take and how.
bool fromFixed(GLContext* context, uint32_t target, uint32_t pname, int32_t value, bool vector, double* out) {
    const bool known =
        isTableParameter(pname) && (vector || (pname != GL_TEXTURE_BORDER_COLOR && pname != GL_TEXTURE_SWIZZLE_RGBA));
    if (!known) return fail(context, kGLInvalidEnum);
    if (isLegacyParameter(pname) && legacyRefused(context)) return fail(context, kGLInvalidOperation);
    if (textureTargetToIndex(target) == kTextureInvalid) return fail(context, kGLInvalidEnum);
    flushPendingVertices(context);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_GENERATE_MIPMAP: out[0] = double(value); return true;
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: out[0] = double(value) / 65536.0; return true;
    default: return fail(context, kGLInvalidEnum);
    }
}

}  // namespace

bool validateTexParameter(GLContext* context, uint32_t target, uint32_t pname, bool isVector) {
    if ((pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_SWIZZLE_RGBA) && !isVector)
        return fail(context, kGLInvalidEnum);
    if (isLegacyParameter(pname) && legacyRefused(context)) return fail(context, kGLInvalidOperation);
    if (pname == GL_TEXTURE_CROP_RECT_OES && context->api != kApiGles1 && context->api != kApiGles2)
        return fail(context, kGLInvalidEnum);
    if (!isTableParameter(pname)) return fail(context, kGLInvalidEnum);
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: return true;
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return isSamplerParameter(pname) ? fail(context, kGLInvalidEnum) : true;
    default: return fail(context, kGLInvalidEnum);
    }
}

void texParameterCommon(GLContext* context, uint32_t unit, uint32_t target, TextureTargetIndex index, uint32_t pname,
                        const double* values) {
    (void)target;
    TextureContextState* state = context->modules.textures;
    if (!state || !state->units || unit >= state->unitCount || index >= kTextureTargets || !values) return;
    TextureObject* texture = boundTexture(context, unit, index);
    if (!texture) return;
    TextureParams& t = texture->params;
    TextureParams& c = state->units[unit].params[index];
    SamplerState& ts = t.sampler;
    SamplerState& cs = c.sampler;

    if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        // Components are taken in order; a bad one stops the rest.
        bool changed = false;
        for (uint32_t i = 0; i < 4; ++i) {
            const int32_t value = toSigned(values[i]);
            if (!isSwizzle(value)) {
                fail(context, kGLInvalidEnum);
                break;
            }
            changed |= c.swizzle[i] != uint32_t(value);
            t.swizzle[i] = c.swizzle[i] = uint32_t(value);
        }
        if (changed) {
            markTextureUnitDirty(context, unit, 7, 0x08);
            ++texture->changeSerial;
        }
        return;
    }
    if (!isTableParameter(pname)) {
        fail(context, kGLInvalidEnum);
        return;
    }
    if (const uint32_t error = valueError(context, index, pname, values[0], false)) {
        fail(context, error);
        // A refused decode value still counts as a change of the texture.
        if (pname == GL_TEXTURE_SRGB_DECODE_EXT) ++texture->changeSerial;
        return;
    }

    const uint32_t e = toEnum(values[0]);
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; ++i) ts.borderColor[i] = borderWordAt(values[i]);
        memcpy(cs.borderColor, ts.borderColor, sizeof cs.borderColor);
        markTextureUnitDirty(context, unit, 5, 0x08);
        break;
    case GL_TEXTURE_MAG_FILTER: storeChanged(context, unit, ts.magFilter, cs.magFilter, e, 5, 0x04); break;
    case GL_TEXTURE_MIN_FILTER:
        if (storeChanged(context, unit, ts.minFilter, cs.minFilter, e, 5, 0x02))
            applyLevelRule(context, unit, texture, c, {true, false, false});
        break;
    case GL_TEXTURE_WRAP_S: storeChanged(context, unit, ts.wrapS, cs.wrapS, e, 4, 0x40); break;
    case GL_TEXTURE_WRAP_T: storeChanged(context, unit, ts.wrapT, cs.wrapT, e, 4, 0x80); break;
    case GL_TEXTURE_WRAP_R: storeChanged(context, unit, ts.wrapR, cs.wrapR, e, 5, 0x01); break;
    case GL_TEXTURE_PRIORITY: storeAlways(context, unit, t.priority, c.priority, clamp01(values[0]), 4, 0x20); break;
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB:
        storeAlways(context, unit, t.compareFailValue, c.compareFailValue, clamp01(values[0]), 6, 0x40);
        break;
    case GL_TEXTURE_MIN_LOD: storeChanged(context, unit, ts.minLod, cs.minLod, float(values[0]), 5, 0x40); break;
    case GL_TEXTURE_MAX_LOD: storeChanged(context, unit, ts.maxLod, cs.maxLod, float(values[0]), 5, 0x80); break;
    case GL_TEXTURE_BASE_LEVEL: {
        const int32_t level = ownerLevel(texture, levelValue(values[0], false));
        t.baseLevel = c.baseLevel = level;
        // A base level past the level records changes nothing else.
        if (uint32_t(level) >= texture->levelCount) return;
        applyLevelRule(context, unit, texture, c, {false, true, false});
        break;
    }
    case GL_TEXTURE_MAX_LEVEL: {
        const int32_t level = immutableMaxLevel(texture, ownerLevel(texture, levelValue(values[0], false)));
        const bool changed = c.maxLevel != level;
        t.maxLevel = c.maxLevel = level;
        applyLevelRule(context, unit, texture, c, {false, false, changed});
        break;
    }
    case GL_GENERATE_MIPMAP:
        storeAlways(context, unit, t.autoGenerateMipmap, c.autoGenerateMipmap, uint8_t(e & 0xFF), 4, 0x10);
        break;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        storeChanged(context, unit, ts.maxAnisotropy, cs.maxAnisotropy, anisotropyValue(context, values[0]), 6, 0x01);
        break;
    case GL_TEXTURE_LOD_BIAS: storeAlways(context, unit, ts.lodBias, cs.lodBias, float(values[0]), 5, 0x20); break;
    case GL_DEPTH_TEXTURE_MODE: storeChanged(context, unit, t.depthTextureMode, c.depthTextureMode, e, 6, 0x08); break;
    case GL_TEXTURE_COMPARE_MODE: storeChanged(context, unit, ts.compareMode, cs.compareMode, e, 6, 0x10); break;
    case GL_TEXTURE_COMPARE_FUNC: storeChanged(context, unit, ts.compareFunc, cs.compareFunc, e, 6, 0x20); break;
    case GL_TEXTURE_SRGB_DECODE_EXT: storeChanged(context, unit, ts.srgbDecode, cs.srgbDecode, e, 5, 0x10); break;
    case GL_TEXTURE_CROP_RECT_OES:
        for (int i = 0; i < 4; ++i) t.cropRect[i] = c.cropRect[i] = toSigned(values[i]);
        break;
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A: {
        static constexpr uint8_t kByte[4] = {6, 7, 7, 7}, kBit[4] = {0x80, 0x01, 0x02, 0x04};
        const uint32_t slot = swizzleSlot(pname);
        storeChanged(context, unit, t.swizzle[slot], c.swizzle[slot], uint32_t(toSigned(values[0])), kByte[slot],
                     kBit[slot]);
        break;
    }
    case GL_DEPTH_STENCIL_TEXTURE_MODE:
        storeChanged(context, unit, t.depthStencilTextureMode, c.depthStencilTextureMode, e, 7, 0x10);
        break;
    default: break;
    }
    ++texture->changeSerial;
}

void textureParameterCommon(GLContext* context, TextureObject* texture, uint32_t pname, const double* values) {
    if (!texture || !values) return;
    const TextureTargetIndex index = texture->targetIndex;
    const bool check = glChecksArguments(context);
    TextureParams& t = texture->params;
    if (check) {
        if (index == kTextureBuffer || index == kTextureExternal || index >= kTextureTargets)
            return void(fail(context, kGLInvalidEnum));
        // The texture's kind, not an argument, refuses: the named form's
        // error (its target-based form's is GL_INVALID_ENUM).
        if ((index == kTexture2DMultisample || index == kTexture2DMultisampleArray) && isSamplerParameter(pname))
            return void(fail(context, kGLInvalidOperation));
        if (pname == GL_TEXTURE_SRGB_DECODE_EXT || pname == GL_TEXTURE_CROP_RECT_OES || !isTableParameter(pname))
            return void(fail(context, kGLInvalidEnum));
    }
    if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (uint32_t i = 0; i < 4; ++i) {
            const int32_t value = toSigned(values[i]);
            if (check && !isSwizzle(value)) {
                fail(context, kGLInvalidEnum);
                break;
            }
            t.swizzle[i] = uint32_t(value);
        }
        ++texture->changeSerial;
        return;
    }
    if (check) {
        if (const uint32_t error = valueError(context, index, pname, values[0], true))
            return void(fail(context, error));
    }
    const uint32_t e = toEnum(values[0]);
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; ++i) t.sampler.borderColor[i] = borderWordAt(values[i]);
        break;
    case GL_TEXTURE_MAG_FILTER: t.sampler.magFilter = e; break;
    case GL_TEXTURE_MIN_FILTER: t.sampler.minFilter = e; break;
    case GL_TEXTURE_WRAP_S: t.sampler.wrapS = e; break;
    case GL_TEXTURE_WRAP_T: t.sampler.wrapT = e; break;
    case GL_TEXTURE_WRAP_R: t.sampler.wrapR = e; break;
    case GL_TEXTURE_PRIORITY: t.priority = clamp01(values[0]); break;
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: t.compareFailValue = clamp01(values[0]); break;
    case GL_TEXTURE_MIN_LOD: t.sampler.minLod = float(values[0]); break;
    case GL_TEXTURE_MAX_LOD: t.sampler.maxLod = float(values[0]); break;
    case GL_TEXTURE_BASE_LEVEL: t.baseLevel = ownerLevel(texture, levelValue(values[0], true)); break;
    case GL_TEXTURE_MAX_LEVEL:
        t.maxLevel = immutableMaxLevel(texture, ownerLevel(texture, levelValue(values[0], true)));
        break;
    case GL_GENERATE_MIPMAP: t.autoGenerateMipmap = uint8_t(e & 0xFF); break;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: t.sampler.maxAnisotropy = anisotropyValue(context, values[0]); break;
    case GL_TEXTURE_LOD_BIAS: t.sampler.lodBias = float(values[0]); break;
    case GL_DEPTH_TEXTURE_MODE: t.depthTextureMode = e; break;
    case GL_TEXTURE_COMPARE_MODE: t.sampler.compareMode = e; break;
    case GL_TEXTURE_COMPARE_FUNC: t.sampler.compareFunc = e; break;
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A: t.swizzle[swizzleSlot(pname)] = uint32_t(toSigned(values[0])); break;
    case GL_DEPTH_STENCIL_TEXTURE_MODE: t.depthStencilTextureMode = e; break;
    default: return;
    }
    const bool levelsMove =
        pname == GL_TEXTURE_MAX_LEVEL || pname == GL_TEXTURE_MIN_FILTER ||
        (pname == GL_TEXTURE_BASE_LEVEL && t.baseLevel >= 0 && uint32_t(t.baseLevel) < texture->levelCount);
    if (levelsMove) settleTextureLevels(context, texture);
    ++texture->changeSerial;
}

void implTexParameterf(GLContext* context, uint32_t target, uint32_t pname, float value) {
    implTexParameterfv(context, target, pname, &value);
}

void implTexParameteri(GLContext* context, uint32_t target, uint32_t pname, int32_t value) {
    const double values[4] = {pname == GL_TEXTURE_PRIORITY ? double(normalisedIntToFloat(value)) : double(value), 0, 0,
                              0};
    setOnActiveTexture(context, target, pname, values);
}

void implTexParameterfv(GLContext* context, uint32_t target, uint32_t pname, const float* values) {
    if (!values) return;
    double converted[4] = {};
    fromFloats(pname, values, converted);
    setOnActiveTexture(context, target, pname, converted);
}

void implTexParameteriv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values) {
    if (!values) return;
    double converted[4] = {};
    fromInts(pname, values, converted);
    setOnActiveTexture(context, target, pname, converted);
}

void implTexParameterIiv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values) {
    if (!values) return;
    double converted[4] = {};
    fromIntegerBits(pname, values, converted);
    setOnActiveTexture(context, target, pname, converted);
}

void implTexParameterIuiv(GLContext* context, uint32_t target, uint32_t pname, const uint32_t* values) {
    if (!values) return;
    double converted[4] = {};
    fromIntegerBits(pname, values, converted);
    setOnActiveTexture(context, target, pname, converted);
}

void implTexParameterx(GLContext* context, uint32_t target, uint32_t pname, int32_t value) {
    double converted[4] = {};
    if (!fromFixed(context, target, pname, value, false, converted)) return;
    setOnActiveTexture(context, target, pname, converted);
}

void implTexParameterxv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values) {
    if (!values) return;
    double converted[4] = {};
    if (!fromFixed(context, target, pname, values[0], true, converted)) return;
    setOnActiveTexture(context, target, pname, converted);
}

void implTextureParameterf(GLContext* context, uint32_t pname, float value, TextureTargetIndex index,
                           TextureObject* texture) {
    implTextureParameterfv(context, pname, &value, index, texture);
}

void implTextureParameteri(GLContext* context, uint32_t pname, int32_t value, TextureTargetIndex index,
                           TextureObject* texture) {
    const double values[4] = {pname == GL_TEXTURE_PRIORITY ? double(normalisedIntToFloat(value)) : double(value), 0, 0,
                              0};
    setOnHolders(context, texture, index, pname, values);
}

void implTextureParameterfv(GLContext* context, uint32_t pname, const float* values, TextureTargetIndex index,
                            TextureObject* texture) {
    if (!values) return;
    double converted[4] = {};
    fromFloats(pname, values, converted);
    setOnHolders(context, texture, index, pname, converted);
}

void implTextureParameteriv(GLContext* context, uint32_t pname, const int32_t* values, TextureTargetIndex index,
                            TextureObject* texture) {
    if (!values) return;
    double converted[4] = {};
    fromInts(pname, values, converted);
    setOnHolders(context, texture, index, pname, converted);
}

void implTextureParameterIiv(GLContext* context, uint32_t pname, const int32_t* values, TextureTargetIndex index,
                             TextureObject* texture) {
    if (!values) return;
    double converted[4] = {};
    fromIntegerBits(pname, values, converted);
    setOnHolders(context, texture, index, pname, converted);
}

void implTextureParameterIuiv(GLContext* context, uint32_t pname, const uint32_t* values, TextureTargetIndex index,
                              TextureObject* texture) {
    if (!values) return;
    double converted[4] = {};
    fromIntegerBits(pname, values, converted);
    setOnHolders(context, texture, index, pname, converted);
}
