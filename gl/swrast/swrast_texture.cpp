// Texture sampling of software fragments. The level of detail is kept
// squared (rho^2) so that no square root is taken per fragment; the level
// sampler compares it with the switch-over point between magnification and
// minification, the filters pick levels, the samplers wrap and filter.
#include "gl/swrast/swrast_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/texture_object.h"
#include "gl/swrast/swrast_context.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;

SwrastTextureUnit* unitOf(GLContext* context, uint32_t unit) {
    SwrastContext* s = swrastOf(context);
    return s && unit < 8 ? &s->texUnits[unit] : nullptr;
}

const TextureSamplingRecord* recordOf(const TextureObject* texture) {
    return texture ? static_cast<const TextureSamplingRecord*>(texture->swrastData) : nullptr;
}

const TextureImage* levelImage(const TextureObject* texture, int32_t level) {
    if (!texture || level < 0) return nullptr;
    const TextureImage* image = textureImage(texture, 0, uint32_t(level));
    // A level never defined has no size: it gives no texel.
    return image && image->innerWidth > 0 && image->fetchTexel ? image : nullptr;
}

// The base format the channels of a filtered texel follow.
uint32_t baseOf(const TextureImage* image) {
    const FormatIndex f = image->formatIndex;
    if (f >= kFormatIndexCount || f == kFormatEmpty) return GL_RGBA;
    const uint32_t base = formatDesc(f).baseFormat;
    return base == GL_COLOR_INDEX || base == 0 ? GL_RGBA : base;
}

// The channels (bit c for channel c) a filter writes for a base format.
uint32_t channelsOf(uint32_t base) {
    switch (base) {
    case GL_ALPHA: return 0x8;
    case GL_RGB: return 0x7;
    case GL_LUMINANCE:
    case GL_INTENSITY:
    case GL_RED: return 0x1;
    case GL_LUMINANCE_ALPHA: return 0x9;
    case GL_RG: return 0x3;
    default: return 0xF;
    }
}

bool powerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// GL_REPEAT: AND (n - 1) for power-of-two sizes; other sizes wrap by the
// true modulo, so that every index stays inside the image.
int32_t repeatIndex(double f, int32_t n) {
    const int64_t i = int64_t(f);
    if (powerOfTwo(n)) return int32_t(i & (n - 1));
    const int64_t m = i % n;
    return int32_t(m < 0 ? m + n : m);
}

// The mirrored position g x n (0 .. n) of u.
double mirrored(float u, int32_t n) {
    const double q = double(u) / n, m = std::floor(q);
    double g = q - m;
    if (int64_t(m) & 1) g = 1.0 - g;
    return g * n;
}

void fetch(const TextureObject* texture, const TextureImage* image, int32_t k, int32_t j, int32_t i, uint8_t* out) {
    image->fetchTexel(image, texture, k, j, i, out);
}

// Weighted sum of `count` texels into the channels of the image's base
// format, truncated toward zero; other channels keep their contents.
void blend(const TextureImage* image, const uint8_t (*texels)[4], const float* weights, int count, uint8_t* texel) {
    const uint32_t channels = channelsOf(baseOf(image));
    for (int c = 0; c < 4; ++c) {
        if (!(channels & (1u << c))) continue;
        float sum = 0;
        for (int n = 0; n < count; ++n) sum += weights[n] * float(texels[n][c]);
        texel[c] = uint8_t(std::clamp(sum, 0.0f, 255.0f));
    }
}

// The filters sample an image by its own size: coordinates from 0 to 1
// become texels.
void sampleImage(SwrastSampler sampler, const SwrastTextureUnit* unit, const TextureImage* image, const float* coords,
                 uint8_t* texel) {
    if (!image || !sampler) return;
    const float scaled[3] = {coords[0] * image->innerWidthF, coords[1] * image->innerHeightF,
                             coords[2] * image->innerDepthF};
    sampler(unit->texture, image, scaled, texel);
}

int32_t baseLevelOf(const TextureObject* texture) { return texture ? texture->params.baseLevel : 0; }

template <bool Linear>
void filterBase(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel) {
    sampleImage(Linear ? unit->linear : unit->nearest, unit, levelImage(unit->texture, baseLevelOf(unit->texture)),
                coords, texel);
}

template <bool Linear>
void filterMipmapNearest(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda) {
    const TextureSamplingRecord* r = recordOf(unit->texture);
    const int32_t base = baseLevelOf(unit->texture);
    int32_t level = base;
    if (lambda > 0.5f && r) {
        const float o = float(base) + lambda;
        level = o > r->lastLevel + 0.5f ? int32_t(r->lastLevel) : int32_t(std::ceil(o + 0.5f)) - 1;
    }
    sampleImage(Linear ? unit->linear : unit->nearest, unit, levelImage(unit->texture, level), coords, texel);
}

template <bool Linear>
void filterMipmapLinear(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda) {
    const TextureSamplingRecord* r = recordOf(unit->texture);
    const SwrastSampler sampler = Linear ? unit->linear : unit->nearest;
    const int32_t base = baseLevelOf(unit->texture);
    const float last = r ? r->lastLevel : float(base);
    // A negative level value (a negative bias) stays on the base level:
    // there is no level below it.
    const float o = float(base) + std::max(lambda, 0.0f);
    if (o >= last) {
        sampleImage(sampler, unit, levelImage(unit->texture, int32_t(last)), coords, texel);
        return;
    }
    const int32_t d = int32_t(std::floor(o));
    const float f = o - float(d);
    uint8_t texels[2][4];
    std::memcpy(texels[0], texel, 4);
    std::memcpy(texels[1], texel, 4);
    sampleImage(sampler, unit, levelImage(unit->texture, d), coords, texels[0]);
    sampleImage(sampler, unit, levelImage(unit->texture, d + 1), coords, texels[1]);
    const TextureImage* image = levelImage(unit->texture, d);
    if (!image) return;
    const float weights[2] = {1.0f - f, f};
    blend(image, texels, weights, 2, texel);
}

void runEnvironment(GLContext* context, SwrastTextureUnit* u, float* colour, const float* base, const uint8_t* texel,
                    uint32_t unit) {
    if (u->env) u->env(context, colour, base, texel, unit);
}

float clampLod(const TextureSamplingRecord* r, float lod) {
    if (!r) return lod;
    return std::min(std::max(lod, r->minLodSquared), r->maxLodSquared);
}

// (2^lod)^2, or the float range's end for a magnitude above 63.
float lodSquared(float lod) {
    if (std::fabs(lod) > 63.0f) return lod > 0 ? kFloatMax : -kFloatMax;
    const double scale = std::exp2(double(lod));
    return float(scale * scale);
}

int32_t log2Of(const TextureImage* image) {
    if (!image) return 0;
    return std::max({image->log2Width, image->log2Height, image->log2Depth, 0});
}

SwrastFilter filterFor(uint32_t filter) {
    switch (filter) {
    case GL_NEAREST: return swrastFilterNearestBase;
    case GL_LINEAR: return swrastFilterLinearBase;
    case GL_NEAREST_MIPMAP_NEAREST: return swrastFilterNearestMipmapNearest;
    case GL_LINEAR_MIPMAP_NEAREST: return swrastFilterLinearMipmapNearest;
    case GL_NEAREST_MIPMAP_LINEAR: return swrastFilterNearestMipmapLinear;
    case GL_LINEAR_MIPMAP_LINEAR: return swrastFilterLinearMipmapLinear;
    default: return nullptr;
    }
}

// The texture a unit's fixed-function texturing samples.
TextureObject* unitTexture(GLContext* context, uint32_t u) {
    if (!(context->state.texture.enabledTextureUnitMask & (1u << u))) return nullptr;
    // The target the unit's enables select (a kind is the target index + 1).
    const uint32_t kind = context->state.enables.unitEnables[u].enabledTarget;
    if (kind == 0 || kind > kTextureTargets) return nullptr;
    return boundTexture(context, u, TextureTargetIndex(kind - 1));
}

}  // namespace

int32_t swrastWrapNearest(uint32_t mode, float u, int32_t n) {
    switch (mode) {
    case GL_REPEAT: return repeatIndex(std::floor(u), n);
    case GL_CLAMP_TO_EDGE:
        if (u <= 0.5f) return 0;
        if (u >= float(n) - 0.5f) return n - 1;
        return int32_t(std::floor(u));
    case GL_CLAMP_TO_BORDER:
        if (u <= -0.5f) return -1;
        if (u >= float(n) + 0.5f) return n;
        return int32_t(std::floor(u));
    case GL_MIRRORED_REPEAT:
        // g = 1 (an odd period's start) would read index n, past the
        // image: the last texel is the mirror's edge.
        return std::min(int32_t(std::floor(mirrored(u, n))), n - 1);
    default:
        if (u <= 0) return 0;
        if (u >= float(n)) return n - 1;
        return int32_t(std::floor(u));
    }
}

void swrastWrapLinear(uint32_t mode, float u, int32_t n, int32_t* i0, int32_t* i1, float* w) {
    double a;
    switch (mode) {
    case GL_REPEAT: {
        a = double(u) - 0.5;
        const double f = std::floor(a);
        *i0 = repeatIndex(f, n);
        *i1 = repeatIndex(f + 1, n);
        *w = float(a - f);
        return;
    }
    case GL_CLAMP_TO_EDGE: a = std::clamp(double(u), 0.5, n - 0.5) - 0.5; break;
    case GL_CLAMP_TO_BORDER: a = std::clamp(double(u), -0.5, n + 0.5) - 0.5; break;
    case GL_MIRRORED_REPEAT: {
        // The mirror never reaches the border: both indices stay on the
        // image's edge texels.
        a = mirrored(u, n) - 0.5;
        const double f = std::floor(a);
        *i0 = std::clamp(int32_t(f), 0, n - 1);
        *i1 = std::clamp(int32_t(f) + 1, 0, n - 1);
        *w = float(a - f);
        return;
    }
    default:
        if (u <= 0) {
            *i0 = -1, *i1 = 0, *w = 0.5f;
            return;
        }
        a = u >= float(n) ? n - 0.5 : double(u) - 0.5;
        break;
    }
    const double f = std::floor(a);
    *i0 = int32_t(f);
    *i1 = *i0 + 1;
    *w = float(a - f);
}

void swrastSampleNearest1D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    fetch(t, image, 0, 0, swrastWrapNearest(t->params.sampler.wrapS, c[0], image->innerWidth), texel);
}

void swrastSampleNearest2D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    const SamplerState& s = t->params.sampler;
    fetch(t, image, 0, swrastWrapNearest(s.wrapT, c[1], image->innerHeight),
          swrastWrapNearest(s.wrapS, c[0], image->innerWidth), texel);
}

void swrastSampleNearest3D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    const SamplerState& s = t->params.sampler;
    fetch(t, image, swrastWrapNearest(s.wrapR, c[2], image->innerDepth),
          swrastWrapNearest(s.wrapT, c[1], image->innerHeight), swrastWrapNearest(s.wrapS, c[0], image->innerWidth),
          texel);
}

void swrastSampleLinear1D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    int32_t i0, i1;
    float w;
    swrastWrapLinear(t->params.sampler.wrapS, c[0], image->innerWidth, &i0, &i1, &w);
    uint8_t texels[2][4] = {};
    fetch(t, image, 0, 0, i0, texels[0]);
    fetch(t, image, 0, 0, i1, texels[1]);
    const float weights[2] = {1 - w, w};
    blend(image, texels, weights, 2, texel);
}

void swrastSampleLinear2D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    const SamplerState& s = t->params.sampler;
    int32_t i0, i1, j0, j1;
    float wi, wj;
    swrastWrapLinear(s.wrapS, c[0], image->innerWidth, &i0, &i1, &wi);
    swrastWrapLinear(s.wrapT, c[1], image->innerHeight, &j0, &j1, &wj);
    uint8_t texels[4][4] = {};
    fetch(t, image, 0, j0, i0, texels[0]);
    fetch(t, image, 0, j0, i1, texels[1]);
    fetch(t, image, 0, j1, i0, texels[2]);
    fetch(t, image, 0, j1, i1, texels[3]);
    const float weights[4] = {(1 - wi) * (1 - wj), wi * (1 - wj), (1 - wi) * wj, wi * wj};
    blend(image, texels, weights, 4, texel);
}

void swrastSampleLinear3D(const TextureObject* t, const TextureImage* image, const float* c, uint8_t* texel) {
    const SamplerState& s = t->params.sampler;
    int32_t i0, i1, j0, j1, k0, k1;
    float wi, wj, wk;
    swrastWrapLinear(s.wrapS, c[0], image->innerWidth, &i0, &i1, &wi);
    swrastWrapLinear(s.wrapT, c[1], image->innerHeight, &j0, &j1, &wj);
    swrastWrapLinear(s.wrapR, c[2], image->innerDepth, &k0, &k1, &wk);
    uint8_t texels[8][4] = {};
    float weights[8];
    int n = 0;
    for (int layer = 0; layer < 2; ++layer) {
        const int32_t k = layer ? k1 : k0;
        const float lw = layer ? wk : 1 - wk;
        fetch(t, image, k, j0, i0, texels[n]);
        weights[n++] = (1 - wi) * (1 - wj) * lw;
        fetch(t, image, k, j0, i1, texels[n]);
        weights[n++] = wi * (1 - wj) * lw;
        fetch(t, image, k, j1, i0, texels[n]);
        weights[n++] = (1 - wi) * wj * lw;
        fetch(t, image, k, j1, i1, texels[n]);
        weights[n++] = wi * wj * lw;
    }
    blend(image, texels, weights, 8, texel);
}

void swrastFilterNearestBase(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float) {
    filterBase<false>(unit, coords, texel);
}
void swrastFilterLinearBase(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float) {
    filterBase<true>(unit, coords, texel);
}
void swrastFilterNearestMipmapNearest(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel,
                                      float lambda) {
    filterMipmapNearest<false>(unit, coords, texel, lambda);
}
void swrastFilterLinearMipmapNearest(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda) {
    filterMipmapNearest<true>(unit, coords, texel, lambda);
}
void swrastFilterNearestMipmapLinear(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda) {
    filterMipmapLinear<false>(unit, coords, texel, lambda);
}
void swrastFilterLinearMipmapLinear(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda) {
    filterMipmapLinear<true>(unit, coords, texel, lambda);
}

float swrastApproxLog2(float v) {
    const double rounded = std::nearbyint(double(v));
    if (!(rounded >= 1.0)) return 0.0f;
    const int n = std::ilogb(rounded);
    const double p = std::ldexp(1.0, n);
    return float(n + (double(v) - p) / p);
}

void swrastSampleLevelSameFilter(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                                 float) {
    SwrastTextureUnit* u = unitOf(context, unit);
    if (!u || !u->magFilter) return;
    uint8_t texel[4] = {};
    u->magFilter(u, proj, texel, 0.0f);
    runEnvironment(context, u, colour, base, texel, unit);
}

void swrastSampleLevelMinMag(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                             float lod) {
    SwrastTextureUnit* u = unitOf(context, unit);
    const TextureSamplingRecord* r = u ? recordOf(u->texture) : nullptr;
    if (!u || !r || !u->magFilter || !u->minFilter) return;
    const float v = clampLod(r, lod);
    uint8_t texel[4] = {};
    (v <= r->switchOver ? u->magFilter : u->minFilter)(u, proj, texel, v);
    runEnvironment(context, u, colour, base, texel, unit);
}

void swrastSampleMipmap(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                        float lod) {
    SwrastTextureUnit* u = unitOf(context, unit);
    const TextureSamplingRecord* r = u ? recordOf(u->texture) : nullptr;
    if (!u || !r || !u->magFilter || !u->minFilter) return;
    const float v = clampLod(r, lod);
    uint8_t texel[4] = {};
    if (v <= r->switchOver)
        u->magFilter(u, proj, texel, v);
    else
        u->minFilter(u, proj, texel, 0.5f * swrastApproxLog2(v) + u->lodBias);
    runEnvironment(context, u, colour, base, texel, unit);
}

float swrastTexDerivatives(GLContext* context, uint32_t unit, const float* c, const SwrastTexSteps* steps) {
    SwrastTextureUnit* u = unitOf(context, unit);
    const TextureImage* image = u ? levelImage(u->texture, baseLevelOf(u->texture)) : nullptr;
    if (!image || !steps) return 0.0f;
    const float size[3] = {image->innerWidthF, image->innerHeightF, u->dimension == 3 ? image->innerDepthF : 0.0f};
    auto along = [&](const float* d) {
        const float qa = c[3] + d[3], qb = c[3] - d[3];
        float sum = 0;
        for (int k = 0; k < 3; ++k) {
            if (!size[k]) continue;
            const float delta = ((c[k] + d[k]) / qa - (c[k] - d[k]) / qb) * size[k];
            sum += delta * delta;
        }
        return std::isfinite(sum) ? sum : kFloatMax;
    };
    return std::max(along(steps->dx), along(steps->dy)) * 0.25f;
}

float swrastNoGradient(GLContext*, uint32_t, const float*, const SwrastTexSteps*) { return 0.0f; }

float swrastComputeLod(GLContext* context, uint32_t unit, const SwrastVertex* v0, const SwrastVertex* v1,
                       const float* c) {
    SwrastTextureUnit* u = unitOf(context, unit);
    const TextureImage* image = u ? levelImage(u->texture, baseLevelOf(u->texture)) : nullptr;
    if (!image || !v0 || !v1 || unit >= 8) return 0.0f;
    const float dx = v1->position[0] - v0->position[0], dy = v1->position[1] - v0->position[1];
    const float len2 = dx * dx + dy * dy;
    if (!(len2 > 0) || c[3] == 0) return 0.0f;
    const float ds = (v1->texCoords[unit][0] - v0->texCoords[unit][0] - c[0]) / c[3] * image->innerWidthF;
    const float dt = (v1->texCoords[unit][1] - v0->texCoords[unit][1] - c[1]) / c[3] * image->innerHeightF;
    return (ds * ds + dt * dt) / len2;
}

float swrastNoLod(GLContext*, uint32_t, const SwrastVertex*, const SwrastVertex*, const float*) { return 0.0f; }

void swrastTexelCacheStore(GLContext* context, uint32_t unit, const float* proj) {
    SwrastTextureUnit* u = unitOf(context, unit);
    if (!u) return;
    std::memcpy(u->cacheCoords, proj, sizeof u->cacheCoords);
    u->fetched = 0;
}

void swrastFreeTextureSamplingRecord(GLContext*, void* object) {
    auto* texture = static_cast<TextureObject*>(object);
    if (!texture) return;
    free(texture->swrastData);
    texture->swrastData = nullptr;
}

void swrast_choose_texture_functions(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    for (uint32_t unit = 0; unit < 8; ++unit) {
        SwrastTextureUnit& u = s->texUnits[unit];
        TextureObject* t = unitTexture(context, unit);
        u.texture = t;
        u.fetched = 0;
        const TextureImage* baseImage = t ? levelImage(t, t->params.baseLevel) : nullptr;
        if (!t || !baseImage) {
            s->sample[unit][0] = s->sample[unit][1] = nullptr;
            continue;
        }
        if (!t->swrastData) t->swrastData = calloc(1, sizeof(TextureSamplingRecord));
        auto* r = static_cast<TextureSamplingRecord*>(t->swrastData);
        if (!r) {
            // Without its record the unit cannot sample: it leaves the
            // colour as it is.
            s->sample[unit][0] = s->sample[unit][1] = nullptr;
            continue;
        }
        const TextureParams& p = t->params;
        const SamplerState& sampler = p.sampler;
        r->largestLog2 = log2Of(baseImage);
        r->minLodSquared = lodSquared(sampler.minLod);
        r->maxLodSquared = lodSquared(sampler.maxLod);
        float last = float(p.baseLevel) + sampler.maxLod;
        last = std::min(std::max(last, float(p.baseLevel)), float(p.maxLevel));
        r->lastLevel = std::min(std::max(last, 0.0f), float(r->largestLog2));
        const TextureUnitRecord& unitState = context->state.texture.units[unit];
        u.lodBias = unitState.env.lodBias;
        u.gradientLod = swrastTexDerivatives;
        u.lineLod = swrastComputeLod;
        const uint32_t minFilter = sampler.minFilter, magFilter = sampler.magFilter;
        SwrastTexelFunction level;
        if ((minFilter == GL_NEAREST || minFilter == GL_LINEAR) && minFilter == magFilter) {
            u.gradientLod = swrastNoGradient;
            u.lineLod = swrastNoLod;
            level = swrastSampleLevelSameFilter;
            r->switchOver = 1.0f;
        } else if (minFilter == GL_NEAREST || minFilter == GL_LINEAR) {
            r->switchOver = 1.0f;
            level = swrastSampleLevelMinMag;
        } else {
            r->switchOver = magFilter == GL_LINEAR &&
                                    (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_NEAREST_MIPMAP_LINEAR)
                                ? 2.0f
                                : 1.0f;
            level = swrastSampleMipmap;
        }
        s->sample[unit][0] = s->sample[unit][1] = level;
        uint32_t base = baseOf(baseImage);
        if (baseImage->formatIndex == kFormatEmpty) base = GL_RGBA;
        u.env = swrastTexEnvFor(unitState.env.mode, base);
        u.dimension = t->targetIndex == kTexture1D        ? 1
                      : t->targetIndex == kTexture3D      ? 3
                      : t->targetIndex == kTextureCubeMap ? 4
                                                          : 2;
        u.linear = u.dimension == 1   ? swrastSampleLinear1D
                   : u.dimension == 3 ? swrastSampleLinear3D
                                      : swrastSampleLinear2D;
        u.nearest = u.dimension == 1   ? swrastSampleNearest1D
                    : u.dimension == 3 ? swrastSampleNearest3D
                                       : swrastSampleNearest2D;
        u.magFilter = filterFor(magFilter) ? filterFor(magFilter) : swrastFilterNearestBase;
        u.minFilter = filterFor(minFilter) ? filterFor(minFilter) : swrastFilterNearestBase;
        // GL_NEAREST and GL_LINEAR magnify; a mipmap enum is no
        // magnification filter.
        if (magFilter != GL_NEAREST && magFilter != GL_LINEAR) u.magFilter = swrastFilterNearestBase;
    }
}
