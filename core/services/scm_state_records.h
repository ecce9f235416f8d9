// The render-state records a driver keeps per shader type for the back
// end's recompile check and rebuild (passed through
// `ScmInstanceRequest::stateRecord` and `keyOut`).
#pragma once

#include <cstddef>
#include <cstdint>

// The render state a compiled shader may have to be patched for, one record
// per shader type, as the driver keeps it. The back end takes the fields
// below into its own key and hands the fields that matter back. Slot masks
// have bit n for texture or sampler slot n; `cubeCodes` holds two bits per
// texture slot (bit 1 cube, bit 0 cube array).
struct ScmVertexState {
    // bits 0-5 user clip planes enabled, 6 planes computed by the shader,
    // 7-14 clip distances enabled, 16 the vertex id from an added input (of
    // the lowest slot left free after the line distance's), 17-24 flags (0 output slot 1
    // reserved, 1 integer inputs, 2 forward semantic 15, 3 cube LOD samples,
    // 4 release fetch samplers, 5 multisample fetch, 6 forward semantic 68,
    // 7 heap selection), 25-27 texture heap, 28-30 sampler heap
    uint32_t state;
    uint32_t state2;  // not read by the back end
    uint16_t signedNormInputs;
    uint16_t unsignedNormInputs;
    uint16_t signedIntInputs;
    uint16_t unsignedIntInputs;
    uint16_t unscaledWInputs;
    uint16_t legacySamplerMask;
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    uint64_t clampOutputMask;  // output slots
    uint32_t srgbDecodeMask;
};
static_assert(sizeof(ScmVertexState) == 88);
static_assert(offsetof(ScmVertexState, cubeCodes) == 20 && offsetof(ScmVertexState, threeComponentFetchMask) == 68 &&
              offsetof(ScmVertexState, clampOutputMask) == 72 && offsetof(ScmVertexState, srgbDecodeMask) == 80);

struct ScmGeometryState {
    // bits 0 cube LOD samples, 1 release fetch samplers, 2 multisample
    // fetch, 3 heap selection, 4-6 texture heap, 7-9 sampler heap, 10 the
    // line distance of the strips emitted (for the line stipple), measured
    // by the viewport's half width and half height below, 11 measured
    // instead by the viewport each line's provoking vertex names, from the
    // half sizes the driver writes into the code's moves (the two words
    // below then hold the driver's serial of those sizes), 12 the line's
    // first vertex provokes (else its last)
    uint16_t state;
    uint32_t passThroughProgram;  // nonzero: replace the program by a pass-through
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    float lineHalfWidth;
    uint64_t clampOutputMask;
    uint32_t srgbDecodeMask;
    float lineHalfHeight;
};
static_assert(sizeof(ScmGeometryState) == 80);
static_assert(offsetof(ScmGeometryState, cubeCodes) == 8 && offsetof(ScmGeometryState, clampOutputMask) == 64 &&
              offsetof(ScmGeometryState, srgbDecodeMask) == 72);
static_assert(offsetof(ScmGeometryState, lineHalfWidth) == 60 && offsetof(ScmGeometryState, lineHalfHeight) == 76);

struct ScmHullState {
    uint16_t state;  // as the geometry state's
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    uint32_t srgbDecodeMask;
    uint32_t reserved;
};
static_assert(sizeof(ScmHullState) == 64);
static_assert(offsetof(ScmHullState, cubeCodes) == 4 && offsetof(ScmHullState, srgbDecodeMask) == 56);

struct ScmDomainState {
    // bits 0 add a point size, 1 cube LOD samples, 2 release fetch samplers,
    // 3 multisample fetch, 4 heap selection, 5-7 texture heap
    uint8_t state;
    uint8_t samplerHeap;  // bits 0-2
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    uint64_t clampOutputMask;
    uint32_t srgbDecodeMask;
};
static_assert(sizeof(ScmDomainState) == 72);
static_assert(offsetof(ScmDomainState, cubeCodes) == 4 && offsetof(ScmDomainState, clampOutputMask) == 56 &&
              offsetof(ScmDomainState, srgbDecodeMask) == 64);

struct ScmPixelState {
    uint8_t colorTargetMask;
    uint8_t alphaFog;  // bit 0 alpha test, 1-4 alpha function, 5-7 fog mode
    // bits 0-3 low flags (bit 1 flat colour inputs), 4-9 user clip planes
    // enabled, 10 planes computed by the previous stage
    uint16_t clipState;
    // bits 0-7 passed through, 8 clip distances active, 9-16 blending of
    // render targets 0-7, 17-23 flags 1-7 (1 sample-mask select, 2 colour
    // targets beyond the written ones, 3 release fetch samplers, 4
    // multisample fetch, 5-7 GL pixel operations), 24-25 passed through
    uint32_t stateBits;
    uint8_t flagsB;  // bit 0, bit 1 cube LOD samples, 2-7 passed through
    // Shader blending, bit k for render target k: clamp colours and the
    // constant to [0, 1], else (bit clear) to [-1, 1] when the second is set.
    uint8_t blendClampUnit;
    uint8_t blendClampSigned;
    uint32_t pointCoordReplaceSlots;
    uint8_t flagsC;          // bit 0, 1 heap selection, 2-4 texture heap, 5-7 sampler heap
    uint8_t driverOnly[11];  // not read by the back end
    uint16_t legacySamplerMask;
    uint16_t yuvSamplerMask;
    uint32_t cubeCodes[8];
    uint32_t multisampleFetchMask[4];
    uint32_t threeComponentFetchMask;
    uint8_t blendTargets[128];
    uint8_t blendExtra[16];  // the constant blend colour: red, green, blue, alpha (f32)
    uint8_t flipY;
    // Bit k: render target k keeps GL's alpha in its red channel (an
    // alpha-only image) / in its green channel (luminance-alpha, the
    // luminance in red) for want of an alpha channel: the target's
    // exports move the alpha there.
    uint8_t alphaInRedTargets;
    uint8_t alphaInGreenTargets;
    // Bit k: render target k's exports are clamped to [0, 1] (a float
    // target while the fragment colour is clamped).
    uint8_t clampTargets;
    uint32_t srgbDecodeMask;
    uint16_t planeSamplerMask;
    // Shader blending, bit k for render target k: the constant keeps its
    // range although the colours are clamped to [0, 1] (a float target
    // whose colour GL_CLAMP_FRAGMENT_COLOR clamps).
    uint8_t blendConstantKept;
    uint64_t planeAliasNibbles;
};
static_assert(sizeof(ScmPixelState) == 248);
static_assert(offsetof(ScmPixelState, blendClampSigned) == 10 &&
              offsetof(ScmPixelState, pointCoordReplaceSlots) == 12 &&
              offsetof(ScmPixelState, legacySamplerMask) == 28 && offsetof(ScmPixelState, cubeCodes) == 32 &&
              offsetof(ScmPixelState, blendTargets) == 84 && offsetof(ScmPixelState, flipY) == 228 &&
              offsetof(ScmPixelState, srgbDecodeMask) == 232 && offsetof(ScmPixelState, planeAliasNibbles) == 240);

struct ScmComputeState {
    uint8_t state;  // bit 0 heap selection, 1-3 texture heap, 4-6 sampler heap
    uint8_t reserved[3];
};
static_assert(sizeof(ScmComputeState) == 4);
