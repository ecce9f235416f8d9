// The fixed-function vertex side of a context: the 28-byte vertex key that
// decides the generated program's text, the cache of generated programs,
// the generator's results (input locations, coordinate sizes) and the 199
// constant registers every generated vertex program reads.
#pragma once

#include <cstdint>

#include "gl/fixedfunc/ff_program_cache.h"

struct GLContext;

constexpr uint32_t kFFVertexKeyBytes = 28;
constexpr uint32_t kFFVertexConstants = 199;
// The largest program a key can describe (eight local spot lights on both
// faces, generated coordinates through texture matrices on all units, every
// clip plane, fog and point size) stays well below this.
constexpr uint32_t kFFVertexTokenWords = 8192;

// Attribute numbers of the input map and the current-value mask.
enum : uint32_t {
    kFFAttribPosition = 0,
    kFFAttribNormal = 2,
    kFFAttribColor = 3,
    kFFAttribSecondaryColor = 4,
    kFFAttribFogCoord = 5,
    kFFAttribPointSize = 7,
    kFFAttribTexCoord0 = 8,
};

// Bits of the vertex key (numbered from bit 0 of its first byte).
enum : uint32_t {
    kVkFrontMaterial = 18,  // 4 bits
    kVkFrontColor = 22,
    kVkBackColor = 23,
    kVkLocalViewer = 24,
    kVkSingleColor = 25,
    kVkFogSource = 26,  // 2 bits: 1 fog coordinate, 2 fragment depth
    kVkFogOutput = 28,
    kVkLighting = 29,
    // Vertex colour clamping is off (GL_CLAMP_VERTEX_COLOR false, or
    // GL_FIXED_ONLY with a floating-point target): colours leave unclamped.
    kVkColourUnclamped = 30,
    // An application fragment program runs with the program: its clip
    // distances are declared as such, so that the back end kills that
    // program's fragments by them (a generated fragment program kills by
    // them itself).
    kVkApplicationFragment = 31,
    kVkLightCountsLow = 32,  // 8 x 2 bits
    kVkPointSize = 62,
    kVkPointAttenuation = 63,
    kVkLightCountsHigh = 64,  // 8 x 2 bits
    kVkSecondaryColor = 89,
    kVkNormalize = 95,
    kVkTexCoordOutput = 173,  // 8 bits
    kVkClipPlanes = 182,      // 8 bits
    kVkPointSizeArray = 190,
    kVkCurrentValues = 192,  // 16 bits
    kVkBackMaterial = 208,   // 4 bits
    kVkProgramReadsColor = 221,
    kVkProgramReadsSecondary = 222,
    kVkProgramReadsFog = 223,
};

// Colour-material mask bits.
enum : uint32_t { kMatAmbient = 1, kMatDiffuse = 2, kMatEmission = 4, kMatSpecular = 8 };
// Texture-generation modes as the key codes them.
enum : uint32_t {
    kGenOff = 0,
    kGenObjectLinear = 1,
    kGenEyeLinear = 2,
    kGenSphereMap = 3,
    kGenReflectionMap = 4,
    kGenNormalMap = 5
};

// Constant registers of the vertex programs.
enum : uint32_t {
    kVcModelview = 4,
    kVcMvp = 8,
    kVcNormalMatrix = 12,
    kVcPoint = 16,
    kVcPointAttenuation = 17,
    kVcLiterals = 18,  // (0, 0.5, 1, -1)
    kVcCurrentPosition = 19,
    kVcCurrentNormal = 20,
    kVcCurrentColor = 21,
    kVcCurrentSecondary = 22,
    kVcCurrentFog = 23,
    kVcCurrentTexCoord0 = 24,
    kVcDiffuse = 32,    // front, back
    kVcSpecular = 34,   // front, back
    kVcEmission = 36,   // front, back
    kVcAmbient = 38,    // front, back
    kVcShininess = 40,  // front, back: x shininess, yzw colour indexes
    kVcSceneColor = 42,
    kVcModelAmbient = 44,
    kVcLightPosition = 45,
    kVcLightAttenuation = 53,
    kVcLightSpot = 61,
    kVcLightAmbient = 69,
    kVcLightDiffuse = 77,
    kVcLightSpecular = 85,
    kVcObjectPlanes = 93,
    kVcEyePlanes = 125,
    kVcTextureMatrices = 157,
    kVcFog = 189,
    kVcClipPlanes = 191,
};

// Changed-constant groups.
enum : uint32_t {
    kVgMvp = 0x01,
    kVgFrontScene = 0x02,
    kVgBackScene = 0x04,
    kVgNormalMatrix = 0x08,
    kVgEyePlaneS = 0x10,  // T, R, Q: the next three bits
};

// What a vertex cache entry keeps besides its key.
struct FFVertexProgramInfo {
    int32_t inputMap[32];  // input register of each attribute, -1 when not read
    uint32_t usedAttribMask;
    uint32_t coordSizes;
};
using FFVertexProgramCache = FFProgramCache<kFFVertexKeyBytes, FFVertexProgramInfo>;
using FFVertexCacheEntry = FFVertexProgramCache::Entry;

struct FFVertexState {
    uint8_t key[kFFVertexKeyBytes];
    FFVertexCacheEntry* currentEntry;
    uint32_t inputLocations[14][2];  // (register, kind 1 input or 8 constant)
    uint32_t needs;
    uint32_t changedConstants;  // kVg*
    uint32_t coordSizes;
    uint32_t lightKinds[8];
    int32_t lightSlots[32];
    uint32_t enabledLights;
    uint8_t generatorFlags;
    // The constants and their per-component changed bytes; handed to the
    // fixed-function program's storage when a program is bound.
    float constants[kFFVertexConstants * 4];
    uint8_t constantChanged[kFFVertexConstants * 4];
    uint8_t anyConstantChanged;
    uint32_t* tokens;
    uint32_t tokenWords;
    FFVertexProgramCache cache;
    uint8_t keyChanged;
    uint32_t highestConstant;
    uint32_t keyMode;  // 0 full key, 1 short key
    uint32_t shortKey;
};

// Key bit fields.
uint32_t ffKeyBits(const uint8_t* key, uint32_t first, uint32_t count);
void ffSetKeyBits(uint8_t* key, uint32_t first, uint32_t count, uint32_t value);
// The texture-generation code of a unit (11 bits, S T R Q).
uint32_t ffTexGenCode(const uint8_t* key, uint32_t unit);
void ffSetTexGenCode(uint8_t* key, uint32_t unit, uint32_t code);
uint32_t ffTexMatrixInUse(const uint8_t* key, uint32_t unit);
void ffSetTexMatrixInUse(uint8_t* key, uint32_t unit, bool on);
uint32_t ffCoordCode(const uint8_t* key, uint32_t unit);
void ffSetCoordCode(uint8_t* key, uint32_t unit, uint32_t code);
uint32_t ffLightKindCount(const uint8_t* key, uint32_t kind);
void ffSetLightKindCount(uint8_t* key, uint32_t kind, uint32_t count);

// Generation: the program for the state's key into its token buffer, the
// entry's input map, used attributes and coordinate sizes. The number of
// words written; 0 when the buffer could not hold it.
uint32_t ffGenerateVertexProgram(FFVertexState* state, FFVertexCacheEntry* entry);

// Constants.
void ffVertexConstantsFill(GLContext* context, FFVertexState* state);
void ffUpdateMatrixConstants(GLContext* context, FFVertexState* state);
void ffUpdateLightConstants(GLContext* context, FFVertexState* state);
void ffCopyClipPlanes(GLContext* context, FFVertexState* state);
void ffCopyCurrentAttribConstants(GLContext* context);
// Writes register `reg` from `values` (components in `mask`), marking them.
void ffSetVertexConstant(FFVertexState* state, uint32_t reg, const float* values, uint32_t mask = 0xF);

// Key writers.
void ffUpdateLightingKey(GLContext* context, FFVertexState* state);
void ffBuildLightingKey(GLContext* context, FFVertexState* state, uint32_t changed);
void ffResetLightingKey(FFVertexState* state);
void ffCountLightKinds(GLContext* context, FFVertexState* state);
void ffUpdateLightKinds(GLContext* context, FFVertexState* state);
void ffUpdatePrimitiveKey(GLContext* context, FFVertexState* state);
void ffSetUnitEnableBit(GLContext* context, FFVertexState* state, uint32_t unit);
// Flags of ffBuildLightingKey.
enum : uint32_t {
    kLkColorMaterial = 1,
    kLkTwoSided = 2,
    kLkLocalViewer = 4,
    kLkColorControl = 8,
};
// The kind of a light (bit 0 local, bit 1 spot, bit 2 specular); whether it
// counts for lighting.
uint32_t ffLightKind(const GLContext* context, uint32_t light);
bool ffLightCounts(const GLContext* context, uint32_t light);

// The immediate-mode draw paths' input mask of the fixed-function program.
void ffUpdateProgramInputs(GLContext* context, uint32_t flag);
// Destroys the entry's hardware shader.
void ffVsCacheEntryFree(GLContext* context, FFVertexCacheEntry* entry);
