// The texture environment: one function per mode and base format combines
// a unit's texel with the fragment colour (colour units, 0 to the channel
// maxima M of the draw colour buffer); GL_COMBINE builds its arguments from
// the unit's sources and operands. Nothing is clamped here but the scaled
// combine results: the colour writers clamp.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/texture_object.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_texture.h"

namespace {

constexpr float kByteScale = 0.003921569f;

inline float t(const uint8_t* texel, int c) { return float(texel[c]) * kByteScale; }
const float* maxOf(GLContext* context) { return swrastOf(context)->channelMax; }
const float* envOf(GLContext* context, uint32_t unit) { return swrastOf(context)->envColor[unit & 7]; }

enum Format { kL, kLA, kRgb, kRgba, kRed, kRg, kAlpha, kI, kFormats };

// Modulate.
template <Format F>
void modulate(GLContext*, float* c, const float*, const uint8_t* x, uint32_t) {
    switch (F) {
    case kL:
        for (int k = 0; k < 3; ++k) c[k] *= t(x, 0);
        break;
    case kLA:
        for (int k = 0; k < 3; ++k) c[k] *= t(x, 0);
        c[3] *= t(x, 3);
        break;
    case kRgb:
        for (int k = 0; k < 3; ++k) c[k] *= t(x, k);
        break;
    case kRgba:
        for (int k = 0; k < 4; ++k) c[k] *= t(x, k);
        break;
    case kRed: c[0] *= t(x, 0); break;
    case kRg:
        c[0] *= t(x, 0);
        c[1] *= t(x, 1);
        break;
    case kAlpha: c[3] *= t(x, 3); break;
    case kI:
        for (int k = 0; k < 4; ++k) c[k] *= t(x, 0);
        break;
    default: break;
    }
}

template <Format F>
void decal(GLContext* context, float* c, const float*, const uint8_t* x, uint32_t) {
    const float* m = maxOf(context);
    switch (F) {
    case kRgba:
        for (int k = 0; k < 3; ++k) c[k] = (1 - t(x, 3)) * c[k] + t(x, 3) * t(x, k) * m[k];
        break;
    case kRgb:
        for (int k = 0; k < 3; ++k) c[k] = t(x, k) * m[k];
        break;
    case kRed: c[0] = t(x, 0) * m[0]; break;
    case kRg:
        c[0] = t(x, 0) * m[0];
        c[1] = t(x, 1) * m[1];
        break;
    default: break;
    }
}

// GL_BLEND mixes in the environment colour scaled to colour units, as
// GL_COMBINE's constant source does: the colour it is mixed with is in
// colour units too.
template <Format F>
void blendEnv(GLContext* context, float* c, const float*, const uint8_t* x, uint32_t unit) {
    const float* m = maxOf(context);
    const float* e = envOf(context, unit);
    auto mix = [&](int k, float f) { c[k] = (1 - f) * c[k] + f * e[k] * m[k]; };
    switch (F) {
    case kL:
        for (int k = 0; k < 3; ++k) mix(k, t(x, 0));
        break;
    case kLA:
        for (int k = 0; k < 3; ++k) mix(k, t(x, 0));
        c[3] *= t(x, 3);
        break;
    case kRgb:
        for (int k = 0; k < 3; ++k) mix(k, t(x, k));
        break;
    case kRgba:
        for (int k = 0; k < 3; ++k) mix(k, t(x, k));
        c[3] *= t(x, 3);
        break;
    case kRed: mix(0, t(x, 0)); break;
    case kRg:
        mix(0, t(x, 0));
        mix(1, t(x, 1));
        break;
    case kAlpha: c[3] *= t(x, 3); break;
    case kI:
        for (int k = 0; k < 4; ++k) mix(k, t(x, 0));
        break;
    default: break;
    }
}

template <Format F>
void replace(GLContext* context, float* c, const float*, const uint8_t* x, uint32_t) {
    const float* m = maxOf(context);
    switch (F) {
    case kL:
        for (int k = 0; k < 3; ++k) c[k] = t(x, 0) * m[k];
        break;
    case kLA:
        for (int k = 0; k < 3; ++k) c[k] = t(x, 0) * m[k];
        c[3] = t(x, 3) * m[3];
        break;
    case kRgb:
        for (int k = 0; k < 3; ++k) c[k] = t(x, k) * m[k];
        break;
    case kRgba:
        for (int k = 0; k < 4; ++k) c[k] = t(x, k) * m[k];
        break;
    case kRed: c[0] = t(x, 0) * m[0]; break;
    case kRg:
        c[0] = t(x, 0) * m[0];
        c[1] = t(x, 1) * m[1];
        break;
    case kAlpha: c[3] = t(x, 3) * m[3]; break;
    case kI:
        for (int k = 0; k < 4; ++k) c[k] = t(x, 0) * m[k];
        break;
    default: break;
    }
}

template <Format F>
void add(GLContext* context, float* c, const float*, const uint8_t* x, uint32_t) {
    const float* m = maxOf(context);
    switch (F) {
    case kL:
        for (int k = 0; k < 3; ++k) c[k] += t(x, 0) * m[k];
        break;
    case kLA:
        for (int k = 0; k < 3; ++k) c[k] += t(x, 0) * m[k];
        c[3] *= t(x, 3);
        break;
    case kRgb:
        for (int k = 0; k < 3; ++k) c[k] += t(x, k) * m[k];
        break;
    case kRgba:
        for (int k = 0; k < 3; ++k) c[k] += t(x, k) * m[k];
        c[3] *= t(x, 3);
        break;
    case kRed: c[0] += t(x, 0) * m[0]; break;
    case kRg:
        c[0] += t(x, 0) * m[0];
        c[1] += t(x, 1) * m[1];
        break;
    case kAlpha: c[3] *= t(x, 3); break;
    case kI:
        for (int k = 0; k < 4; ++k) c[k] += t(x, 0) * m[k];
        break;
    default: break;
    }
}

#define ENV_ROW(fn) \
    { fn<kL>, fn<kLA>, fn<kRgb>, fn<kRgba>, fn<kRed>, fn<kRg>, fn<kAlpha>, fn<kI> }

const SwrastTexEnv kModulate[kFormats] = ENV_ROW(modulate);
const SwrastTexEnv kBlend[kFormats] = ENV_ROW(blendEnv);
const SwrastTexEnv kReplace[kFormats] = ENV_ROW(replace);
const SwrastTexEnv kAdd[kFormats] = ENV_ROW(add);
const SwrastTexEnv kDecal[kFormats] = {swrastTexEnvDefault, swrastTexEnvDefault, decal<kRgb>,
                                       decal<kRgba>,        decal<kRed>,         decal<kRg>,
                                       swrastTexEnvDefault, swrastTexEnvDefault};
#undef ENV_ROW

int formatColumn(uint32_t base) {
    switch (base) {
    case GL_LUMINANCE: return kL;
    case GL_LUMINANCE_ALPHA: return kLA;
    case GL_RGB: return kRgb;
    case GL_RGBA:
    case GL_COLOR_INDEX: return kRgba;
    case GL_RED: return kRed;
    case GL_RG: return kRg;
    case GL_ALPHA: return kAlpha;
    case GL_INTENSITY: return kI;
    default: return -1;
    }
}

// The base format of a unit's texture for the combine arguments: 0 for
// colour-index images and images without a base format.
uint32_t texelBase(const SwrastTextureUnit& u) {
    const TextureImage* image =
        u.texture ? textureImage(u.texture, 0, uint32_t(std::max(u.texture->params.baseLevel, 0))) : nullptr;
    if (!image || image->formatIndex >= kFormatIndexCount || image->formatIndex == kFormatEmpty) return 0;
    const uint32_t base = formatDesc(image->formatIndex).baseFormat;
    return base == GL_COLOR_INDEX ? 0 : base;
}

// The texel unit of argument n: GL_TEXTUREk names unit k, every other
// source the unit itself.
uint32_t texelUnitOf(uint32_t source, uint32_t unit) {
    return source >= GL_TEXTURE0 && source < GL_TEXTURE0 + 8 ? source - GL_TEXTURE0 : unit;
}

const uint8_t* cachedTexel(GLContext* context, uint32_t k) {
    SwrastTextureUnit& u = swrastOf(context)->texUnits[k];
    if (!u.fetched) {
        u.cacheTexel[0] = u.cacheTexel[1] = u.cacheTexel[2] = u.cacheTexel[3] = 0;
        if (u.magFilter && u.texture) u.magFilter(&u, u.cacheCoords, u.cacheTexel, 0.0f);
        u.fetched = 1;
    }
    return u.cacheTexel;
}

bool isTextureSource(uint32_t source) {
    return source == GL_TEXTURE || (source >= GL_TEXTURE0 && source < GL_TEXTURE0 + 8);
}

}  // namespace

void swrastTexEnvDefault(GLContext*, float*, const float*, const uint8_t*, uint32_t) {}

SwrastTexEnv swrastTexEnvFor(uint32_t mode, uint32_t baseFormat) {
    if (mode == GL_COMBINE) return swrastTexEnvCombine;
    const int column = formatColumn(baseFormat);
    if (column < 0) return swrastTexEnvDefault;
    switch (mode) {
    case GL_MODULATE: return kModulate[column];
    case GL_DECAL: return kDecal[column];
    case GL_BLEND: return kBlend[column];
    case GL_REPLACE: return kReplace[column];
    case GL_ADD: return kAdd[column];
    default: return swrastTexEnvDefault;
    }
}

void swrastCombineFetchRgbArg(GLContext* context, float* out, const float* previous, const float* primary, int n,
                              uint32_t unit) {
    SwrastContext* s = swrastOf(context);
    const TextureEnvState& env = context->state.texture.units[unit & 7].env;
    const float* m = s->channelMax;
    const uint32_t source = env.srcRGB[n], operand = env.operandRGB[n];
    const bool alphaOperand = operand == GL_SRC_ALPHA || operand == GL_ONE_MINUS_SRC_ALPHA;
    if (!alphaOperand) {
        if (source == GL_CONSTANT) {
            for (int k = 0; k < 3; ++k) out[k] = env.color[k] * m[k];
        } else if (source == GL_PRIMARY_COLOR) {
            for (int k = 0; k < 3; ++k) out[k] = primary[k];
        } else if (source == GL_PREVIOUS) {
            const float* c = unit == 0 ? primary : previous;
            for (int k = 0; k < 3; ++k) out[k] = c[k];
        } else if (isTextureSource(source)) {
            const uint32_t k = texelUnitOf(source, unit);
            const uint8_t* x = cachedTexel(context, k);
            const uint32_t base = texelBase(s->texUnits[k]);
            if (base == GL_ALPHA || base == 0) {
                out[0] = out[1] = out[2] = 0;
            } else if (base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA || base == GL_INTENSITY) {
                out[0] = out[1] = out[2] = t(x, 0) * m[0];
            } else {
                for (int c = 0; c < 3; ++c) out[c] = t(x, c) * m[c];
            }
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    } else {
        float d = 0;
        const float ma = m[3] > 0 ? m[3] : 1.0f;
        if (source == GL_CONSTANT) {
            d = env.color[3];
        } else if (source == GL_PRIMARY_COLOR) {
            d = primary[3] / ma;
        } else if (source == GL_PREVIOUS) {
            d = (unit == 0 ? primary : previous)[3] / ma;
        } else if (isTextureSource(source)) {
            const uint32_t k = texelUnitOf(source, unit);
            const uint8_t* x = cachedTexel(context, k);
            const uint32_t base = texelBase(s->texUnits[k]);
            d = base == 0 || base == GL_RGB || base == GL_LUMINANCE ? 1.0f : base == GL_INTENSITY ? t(x, 0) : t(x, 3);
        }
        for (int k = 0; k < 3; ++k) out[k] = d * m[k];
    }
    if (operand == GL_ONE_MINUS_SRC_COLOR || operand == GL_ONE_MINUS_SRC_ALPHA)
        for (int k = 0; k < 3; ++k) out[k] = m[k] - out[k];
}

float swrastCombineFetchAlphaArg(GLContext* context, const float* previous, const float* primary, int n,
                                 uint32_t unit) {
    SwrastContext* s = swrastOf(context);
    const TextureEnvState& env = context->state.texture.units[unit & 7].env;
    const float ma = s->channelMax[3];
    const uint32_t source = env.srcAlpha[n];
    float v = 0;
    if (source == GL_CONSTANT) {
        v = env.color[3] * ma;
    } else if (source == GL_PRIMARY_COLOR) {
        v = primary[3];
    } else if (source == GL_PREVIOUS) {
        v = (unit == 0 ? primary : previous)[3];
    } else if (isTextureSource(source)) {
        const uint32_t k = texelUnitOf(source, unit);
        const uint8_t* x = cachedTexel(context, k);
        const uint32_t base = texelBase(s->texUnits[k]);
        v = base == GL_RGB || base == GL_LUMINANCE ? ma
            : base == GL_INTENSITY                 ? t(x, 0) * ma
            : base == 0                            ? 0.0f
                                                   : t(x, 3) * ma;
    }
    return env.operandAlpha[n] == GL_ONE_MINUS_SRC_ALPHA ? ma - v : v;
}

void swrastTexEnvCombine(GLContext* context, float* colour, const float* primary, const uint8_t*, uint32_t unit) {
    const TextureEnvState& env = context->state.texture.units[unit & 7].env;
    const float* m = maxOf(context);
    auto arguments = [](uint32_t mode) {
        switch (mode) {
        case GL_REPLACE: return 1;
        case GL_MODULATE:
        case GL_ADD:
        case GL_ADD_SIGNED:
        case GL_SUBTRACT: return 2;
        case GL_INTERPOLATE: return 3;
        default: return 0;
        }
    };
    auto combine = [](uint32_t mode, const float* a, float max, float keep) {
        const float inv = max > 0 ? 1.0f / max : 0.0f;
        switch (mode) {
        case GL_REPLACE: return a[0];
        case GL_MODULATE: return a[0] * a[1] * inv;
        case GL_ADD: return a[0] + a[1];
        case GL_ADD_SIGNED: return a[0] + a[1] - 0.5f * max;
        case GL_INTERPOLATE: return (a[0] - a[1]) * a[2] * inv + a[1];
        case GL_SUBTRACT: return a[0] - a[1];
        default: return keep;
        }
    };
    const float previous[4] = {colour[0], colour[1], colour[2], colour[3]};
    float rgbArgs[3][3] = {}, alphaArgs[3] = {};
    const int rgbCount = arguments(env.combineRGB), alphaCount = arguments(env.combineAlpha);
    for (int n = 0; n < rgbCount; ++n) swrastCombineFetchRgbArg(context, rgbArgs[n], previous, primary, n, unit);
    for (int n = 0; n < alphaCount; ++n) alphaArgs[n] = swrastCombineFetchAlphaArg(context, previous, primary, n, unit);
    for (int k = 0; k < 3; ++k) {
        const float a[3] = {rgbArgs[0][k], rgbArgs[1][k], rgbArgs[2][k]};
        colour[k] = combine(env.combineRGB, a, m[k], previous[k]);
        if (env.rgbScale != 1.0f) colour[k] = std::min(colour[k] * env.rgbScale, m[k]);
    }
    colour[3] = combine(env.combineAlpha, alphaArgs, m[3], previous[3]);
    if (env.alphaScale != 1.0f) colour[3] = std::min(colour[3] * env.alphaScale, m[3]);
}
