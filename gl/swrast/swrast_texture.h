// Texturing of software fragments: per unit a level sampler (magnification
// or minification by the squared level-of-detail value), filters that pick
// the mipmap level or levels, samplers per dimension that wrap the
// coordinates, fetch texels through the image's texel fetch and filter
// them, and the texture-environment function that combines the texel with
// the fragment colour. Texels are four bytes (red, green, blue, alpha;
// luminance and intensity in the first).
#pragma once

#include <cstdint>

struct GLContext;
struct TextureObject;
struct TextureImage;
struct SwrastVertex;
struct SwrastTexSteps;

// Kept with each texture object while the software path samples it.
struct TextureSamplingRecord {
    float lastLevel;
    float minLodSquared, maxLodSquared;
    int32_t largestLog2;
    float switchOver;
};

struct SwrastTextureUnit;

// Samplers: coordinates in texels (u, v, w) of `image`.
using SwrastSampler = void (*)(const TextureObject* texture, const TextureImage* image, const float* coords,
                               uint8_t* texel);
// Filters: coordinates from 0 to 1 and the level value lambda.
using SwrastFilter = void (*)(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
// Environment: colour (in place), the fragment's primary colour, the texel.
using SwrastTexEnv = void (*)(GLContext* context, float* colour, const float* primary, const uint8_t* texel,
                              uint32_t unit);
// Level of detail of a triangle fragment (coordinates s, t, r, q and the
// unit's span gradients) and of a line fragment (the line's end vertices);
// both give rho squared.
using SwrastGradientLod = float (*)(GLContext* context, uint32_t unit, const float* coords,
                                    const SwrastTexSteps* steps);
using SwrastLineLod = float (*)(GLContext* context, uint32_t unit, const SwrastVertex* v0, const SwrastVertex* v1,
                                const float* coords);

struct SwrastTextureUnit {
    TextureObject* texture;
    int32_t dimension;  // 1, 2, 3, or 4 for the cube map
    SwrastFilter magFilter, minFilter;
    SwrastSampler linear, nearest;
    SwrastTexEnv env;
    SwrastGradientLod gradientLod;
    SwrastLineLod lineLod;
    float lodBias;
    // The texel GL_COMBINE reads, fetched once per fragment.
    uint8_t fetched;
    float cacheCoords[3];
    uint8_t cacheTexel[4];
};

// Level samplers (a unit's two sample slots).
void swrastSampleLevelSameFilter(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                                 float lod);
void swrastSampleLevelMinMag(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                             float lod);
void swrastSampleMipmap(GLContext* context, float* colour, const float* base, const float* proj, uint32_t unit,
                        float lod);
float swrastTexDerivatives(GLContext* context, uint32_t unit, const float* coords, const SwrastTexSteps* steps);
float swrastNoGradient(GLContext* context, uint32_t unit, const float* coords, const SwrastTexSteps* steps);
float swrastComputeLod(GLContext* context, uint32_t unit, const SwrastVertex* v0, const SwrastVertex* v1,
                       const float* coords);
float swrastNoLod(GLContext* context, uint32_t unit, const SwrastVertex* v0, const SwrastVertex* v1,
                  const float* coords);
// log2 of v, exact at powers of two and linear between them.
float swrastApproxLog2(float v);

void swrastFilterNearestBase(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
void swrastFilterLinearBase(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
void swrastFilterNearestMipmapNearest(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
void swrastFilterLinearMipmapNearest(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
void swrastFilterNearestMipmapLinear(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);
void swrastFilterLinearMipmapLinear(const SwrastTextureUnit* unit, const float* coords, uint8_t* texel, float lambda);

void swrastSampleNearest1D(const TextureObject* texture, const TextureImage* image, const float* coords,
                           uint8_t* texel);
void swrastSampleNearest2D(const TextureObject* texture, const TextureImage* image, const float* coords,
                           uint8_t* texel);
void swrastSampleNearest3D(const TextureObject* texture, const TextureImage* image, const float* coords,
                           uint8_t* texel);
void swrastSampleLinear1D(const TextureObject* texture, const TextureImage* image, const float* coords, uint8_t* texel);
void swrastSampleLinear2D(const TextureObject* texture, const TextureImage* image, const float* coords, uint8_t* texel);
void swrastSampleLinear3D(const TextureObject* texture, const TextureImage* image, const float* coords, uint8_t* texel);

// Wrap of one coordinate in texels against the size n: the nearest index,
// and the two linear indices with the weight of the upper one.
int32_t swrastWrapNearest(uint32_t mode, float u, int32_t n);
void swrastWrapLinear(uint32_t mode, float u, int32_t n, int32_t* i0, int32_t* i1, float* w);

// The chooser: per unit the texture, its sampling record, the level
// sampler, filters, samplers and environment function.
void swrast_choose_texture_functions(GLContext* context);
void swrastFreeTextureSamplingRecord(GLContext* context, void* texture);
// A new fragment's coordinates of a unit (s/q, t/q, r/q): GL_COMBINE's
// texel of that unit is fetched again on first use.
void swrastTexelCacheStore(GLContext* context, uint32_t unit, const float* proj);

// The environment functions.
void swrastTexEnvDefault(GLContext* context, float* colour, const float* primary, const uint8_t* texel, uint32_t unit);
void swrastTexEnvCombine(GLContext* context, float* colour, const float* primary, const uint8_t* texel, uint32_t unit);
// The function of a mode (GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE,
// GL_ADD, GL_COMBINE) and a base format; swrastTexEnvDefault for pairs
// without one.
SwrastTexEnv swrastTexEnvFor(uint32_t mode, uint32_t baseFormat);
// GL_COMBINE's arguments: RGB (three channels) and alpha of argument n.
void swrastCombineFetchRgbArg(GLContext* context, float* out, const float* previous, const float* primary, int n,
                              uint32_t unit);
float swrastCombineFetchAlphaArg(GLContext* context, const float* previous, const float* primary, int n, uint32_t unit);
