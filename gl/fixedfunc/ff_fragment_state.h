// The fixed-function fragment side of a context: the fragment key (texture
// units with their environments, colour sum, fog, clip planes, colour
// outputs), the cache of generated pixel programs and the 17 constant
// registers they read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/fixedfunc/ff_program_cache.h"

struct GLContext;

constexpr uint32_t kFFFragmentConstants = 17;
// The largest program a key can describe (eight units with projective
// coordinates and one-minus combine-4 arguments in separate passes, eight
// clip planes, fog and eight outputs) stays well below this.
constexpr uint32_t kFFFragmentTokenWords = 4096;

// Unit entry words W0-W2 (W3 stays zero).
struct FFUnitKey {
    uint32_t w[4];
};

struct FFFragmentKey {
    uint32_t targetsAndFlags;  // bits 0-23 unit target codes; 24 colour sum, 25-26 fog mode, 27 clamp
    uint32_t coordSizes;       // bits 0-23: 3 per unit (0 means 2)
    FFUnitKey units[8];
    uint32_t combine4[8];  // bits 0-6 argument 3 RGB, 7-13 argument 3 alpha
    uint32_t misc;         // bits 0-7 clip planes, 8 point sprite, 9 flat, 10 lighting, 11 two-sided, 12-22 constants,
                           // 23 the target's rows run down the window
    uint32_t colorOutputs;
    uint32_t reserved[8];
};
static_assert(sizeof(FFFragmentKey) == 208, "the fragment key is hashed and compared as 208 bytes");

// Flag bits of targetsAndFlags.
enum : uint32_t {
    kFkColorSum = 1u << 24,
    kFkFogShift = 25,
    kFkClamp = 1u << 27,
    // Vertex colour clamping in effect: a colour taken from its current
    // value is clamped as the vertex stage would have clamped it.
    kFkVertexClamp = 1u << 28,
};
// Bits of misc.
enum : uint32_t {
    kFkPointSprite = 1u << 8,
    kFkFlat = 1u << 9,
    kFkLighting = 1u << 10,
    kFkTwoSided = 1u << 11,
    kFkConstantShift = 12,
    kFkRowsDown = 1u << 23,
};

// Function codes of the unit entries.
enum : uint32_t {
    kFnNone = 0,
    kFnReplace = 2,
    kFnModulate = 4,
    kFnAdd = 7,
    kFnAddSigned = 8,
    kFnSubtract = 10,
    kFnDecalBlend = 13,
    kFnDot3Rgb = 24,
    kFnModulateAdd = 25,
    kFnInterpolate = 26,
    kFnModulateSignedAdd = 27,
    kFnModulateSubtract = 28,
    kFnDot3Rgba = 29,
    kFnDot3RgbExt = 30,
    kFnDot3RgbaExt = 31,
    kFnCombine4Add = 32,
    kFnCombine4AddSigned = 33,
};
// Argument sources and modifiers.
enum : uint32_t {
    kSrcPrimary = 0,
    kSrcPrevious = 1,
    kSrcTexture = 2,
    kSrcConstant = 6,
    kSrcTexture0 = 7,
    kSrcZero = 15,
    kArgOneMinus = 0x20,
    kArgAlpha = 0x40,
};

// Unit entry fields.
uint32_t ffUnitField(const FFUnitKey& k, uint32_t field);
void ffSetUnitField(FFUnitKey& k, uint32_t field, uint32_t value);
enum : uint32_t {
    kUfRgbScale,
    kUfAlphaScale,
    kUfRgbFunction,
    kUfRgbArg0,
    kUfRgbArg1,
    kUfRgbArg2,
    kUfAlphaFunction,
    kUfAlphaArg0,
    kUfAlphaArg1,
    kUfAlphaArg2,
    kUfShadow,
    kUfCoordReplace,
};

struct FFFragmentProgramInfo {
    int32_t samplerMap[8];
};
using FFFragmentProgramCache = FFProgramCache<sizeof(FFFragmentKey), FFFragmentProgramInfo>;
using FFFragmentCacheEntry = FFFragmentProgramCache::Entry;

struct FFFragmentState {
    FFFragmentKey key;
    uint32_t inputsNeeded;  // bit 0 primary colour, 1 secondary colour, 2 fog coordinate
    FFFragmentCacheEntry* currentEntry;
    float constants[kFFFragmentConstants * 4];
    uint8_t constantChanged[kFFFragmentConstants * 4];
    uint8_t anyConstantChanged;
    uint32_t* tokens;
    uint32_t tokenWords;
    FFFragmentProgramCache cache;
    uint8_t changed;
    uint32_t mode;  // 0 full key, 1 short key
    uint32_t shortKey;
    // What the generator reads besides the key.
    uint8_t primaryShortcut, secondaryShortcut;
    uint32_t unitLimit;
    // Bits 8-15: units whose complete texture the immediate-mode paths feed
    // (ffUpdateTexUnitEnableMask).
    uint32_t unitEnableMask;
};

// The generator: the program for the key into the token buffer and the
// entry's sampler map; the number of words, 0 when it did not fit.
uint32_t ffGenerateFragmentProgram(FFFragmentState* state, FFFragmentCacheEntry* entry);
// Which inputs the program needs and whether the colours come from the
// current-value constants (before generation).
void ffFragmentInputs(GLContext* context, FFFragmentState* state);

// The six environment key functions of the base formats: write the unit
// entry for GL_REPLACE, GL_MODULATE, GL_ADD, GL_BLEND and GL_DECAL.
using FFTexEnvKeyFn = void (*)(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyAlpha(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyRgb(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyRgba(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyIntensity(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyLuminance(FFFragmentKey* key, uint32_t mode, uint32_t unit);
void ffTexEnvKeyLuminanceAlpha(FFFragmentKey* key, uint32_t mode, uint32_t unit);

// The vertex side's coordinate-size word (3 bits per unit); sets changed
// when it differs.
void ffStoreTexCoordSizes(GLContext* context, uint32_t sizes);
void ffUpdateTexUnitEnableMask(GLContext* context);
void ffSetFragmentConstant(FFFragmentState* state, uint32_t reg, const float* values, uint32_t mask = 0xF);
