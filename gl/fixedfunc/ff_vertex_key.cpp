// The fixed-function vertex key, brought up to date from the state the
// validation marks changed, and the selection of its program: the cache
// lookup, generation on a miss, and the binding of the program's hardware
// shader, inputs and constants to the context's fixed-function program.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/state_dirty.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

constexpr uint32_t kLightColourChanges = LIGHT_ENABLE | LIGHT_AMBIENT | LIGHT_DIFFUSE | LIGHT_SPECULAR;
constexpr uint32_t kStorageBytes = kFFVertexConstants * 16;

uint32_t genModeCode(uint32_t mode) {
    switch (mode) {
    case GL_EYE_LINEAR: return kGenEyeLinear;
    case GL_OBJECT_LINEAR: return kGenObjectLinear;
    case GL_SPHERE_MAP: return kGenSphereMap;
    case GL_NORMAL_MAP: return kGenNormalMap;
    case GL_REFLECTION_MAP: return kGenReflectionMap;
    default: return kGenOff;
    }
}

uint32_t materialMask(uint32_t mode) {
    switch (mode) {
    case GL_AMBIENT: return kMatAmbient;
    case GL_DIFFUSE: return kMatDiffuse;
    case GL_SPECULAR: return kMatSpecular;
    case GL_EMISSION: return kMatEmission;
    case GL_AMBIENT_AND_DIFFUSE: return kMatAmbient | kMatDiffuse;
    default: return 0;
    }
}

bool isIdentity(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

uint32_t lightLimit(const GLContext*) { return kLights; }

// True when a GLSL program supplies the vertex stage.
bool glslVertexStage(GLContext* context) {
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    return program && program->hasVertex;
}

void setBit(FFVertexState* s, uint32_t bit, bool on) { ffSetKeyBits(s->key, bit, 1, on ? 1 : 0); }

void colourSumBit(GLContext* context, FFVertexState* s) {
    const GLStateBlock& st = context->state;
    const bool separate = st.enables.lighting && !st.enables.vertexProgram && !glslVertexStage(context) &&
                          st.lighting.lightModelColorControl == GL_SEPARATE_SPECULAR_COLOR;
    const uint32_t before = ffKeyBits(s->key, kVkSecondaryColor, 1);
    setBit(s, kVkSecondaryColor, st.enables.colorSum || separate);
    if (before != ffKeyBits(s->key, kVkSecondaryColor, 1)) s->keyChanged = 1;
}

// The texture-unit part of the key for one marked unit.
void unitKey(GLContext* context, FFVertexState* s, uint32_t unit, uint64_t bits) {
    const TextureUnitRecord& rec = context->state.texture.units[unit];
    const TextureUnitEnables& en = context->state.enables.unitEnables[unit];
    uint32_t code = ffTexGenCode(s->key, unit);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t width = j == 3 ? 2 : 3;
        const uint32_t fieldMask = ((1u << width) - 1) << (3 * j);
        const bool enableChanged = bits & (TEXTURE_UNIT_GEN_S << j);
        const bool paramsChanged = bits & (TEXTURE_UNIT_GEN_PARAMETERS_S << j);
        uint32_t field = (code & fieldMask) >> (3 * j);
        if (enableChanged) field = en.texGen[j] ? genModeCode(rec.gen[j].mode) : 0;
        if (paramsChanged && en.texGen[j]) field = genModeCode(rec.gen[j].mode);
        // The Q field has two bits: no mode code of Q above 3 fits, and such
        // a Q reads as not generated.
        if (field >= (1u << width)) field = 0;
        code = (code & ~fieldMask) | (field << (3 * j));
    }
    if (code != ffTexGenCode(s->key, unit)) {
        ffSetTexGenCode(s->key, unit, code);
        s->keyChanged = 1;
    }
    if (bits & TEXTURE_UNIT_MATRIX) {
        MatrixStackEntry* e = matrixCurrentEntry(context, kMatrixTexture0 + int(unit));
        const bool inUse = e && !isIdentity(e->matrix);
        if (bool(ffTexMatrixInUse(s->key, unit)) != inUse) {
            ffSetTexMatrixInUse(s->key, unit, inUse);
            s->keyChanged = 1;
        }
    }
    if (bits & TEXTURE_UNIT_BINDING) ffSetUnitEnableBit(context, s, unit);
}

// The fixed-function program's uniform storage of the vertex stage, made
// when missing.
UniformStorageHolder* vertexStorage(GLContext* context, ProgramObject* ff) {
    UniformStorageHolder*& holder = ff->uniformHolders[kStageVertex][0];
    if (!holder) holder = uniformStorageCreate(context, kStorageBytes, false, kStageVertex);
    if (!holder || !holder->storage) return nullptr;
    ff->uniformStorageBytes[kStageVertex][0] = kFFVertexConstants;
    ff->uniformHolderWords[kStageVertex][0] = 0;
    ff->uniformSlotCount[kStageVertex] = 1;
    return holder;
}

// Hands the changed constants to the program's storage.
void flushConstants(GLContext* context, FFVertexState* s, ProgramObject* ff) {
    UniformStorageHolder* holder = vertexStorage(context, ff);
    if (!holder || !s->anyConstantChanged) return;
    UniformStorage* storage = holder->storage;
    const uint32_t words = uint32_t(std::min<uint64_t>(storage->byteSize / 4, kFFVertexConstants * 4));
    for (uint32_t i = 0; i < words; ++i) {
        if (!s->constantChanged[i]) continue;
        std::memcpy(&storage->words[i], &s->constants[i], 4);
        storage->dirty[i] = 1;
        s->constantChanged[i] = 0;
    }
    holder->changed |= HOLDER_CONTENTS_CHANGED;
    s->anyConstantChanged = 0;
}

void markProgram(GLContext* context, uint8_t stageBit) {
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(PROGRAM_DRAW | stageBit));
}

// The coordinate codes and current-value mask of the draw; true when the
// selection must look the program up.
void selectionInputs(GLContext* context, FFVertexState* s, bool codes) {
    if (codes) {
        const VertexArrayState* arrays = currentVertexArray(context);
        for (uint32_t u = 0; u < 8; ++u) {
            uint32_t code = 0;
            if (arrays && (arrays->enabledMask & (1u << (kAttribTexCoord0 + u))))
                code = std::min<uint32_t>(arrays->attribs[kAttribTexCoord0 + u].size, 4);
            if (code != ffCoordCode(s->key, u)) {
                ffSetCoordCode(s->key, u, code);
                s->keyChanged = 1;
            }
        }
    }
    const uint32_t mask = context->currentValueAttribMask;
    const uint32_t stored = mask >= 0x10000 ? 0 : mask;
    if (mask >= 0x10000 || stored != ffKeyBits(s->key, kVkCurrentValues, 16)) {
        ffSetKeyBits(s->key, kVkCurrentValues, 16, stored);
        s->keyChanged = 1;
    }
}

// Input kind of a GLSL fragment program's texture-coordinate inputs; their
// index is the unit.
constexpr uint32_t kGlslTexCoordInput = 4;

// The GLSL program of the fragment stage, or null.
const ProgramObject* glslFragmentProgram(GLContext* context) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, kStageFragment);
    return programIsGlsl(program) && program->hasFragment ? program : nullptr;
}

bool readsInput(const ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    return linkedVaryingNamed(info ? &info->fragmentInputs : nullptr, name);
}

// An application fragment program run with fixed-function vertex
// processing reads the coordinates, colours and fog coordinate it names:
// the vertex program must write them whether or not the units are enabled.
// An assembly program names its units and colours in its record; a GLSL
// program by its input variables.
void outputsForFragmentProgram(GLContext* context, FFVertexState* s) {
    const ArbProgram* fp =
        context->state.enables.fragmentProgram ? arbBoundProgram(context, kArbFragmentTarget) : nullptr;
    const bool valid = fp && (fp->state & kArbStateValid);
    const ProgramObject* glsl = valid ? nullptr : glslFragmentProgram(context);
    uint32_t coords = valid ? (fp->inputMask >> 8) & 0xFF : 0;
    const LinkedVaryingTable* inputs = glsl && glsl->linkInfo ? &glsl->linkInfo->fragmentInputs : nullptr;
    for (uint32_t i = 0; inputs && inputs->entries && i < inputs->count; ++i)
        if (inputs->entries[i].kind == kGlslTexCoordInput && inputs->entries[i].index < 8)
            coords |= 1u << inputs->entries[i].index;
    // Feedback of the textured types records unit 0's coordinates, enabled
    // or not.
    const uint32_t type = context->feedbackBuffer.type;
    const bool fedBack =
        context->renderMode == GL_FEEDBACK && (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE);
    for (uint32_t u = 0; u < 8; ++u) {
        const bool read = (coords >> u) & 1;
        if (read) ffSetCoordCode(s->key, u, 4);
        setBit(s, kVkTexCoordOutput + u,
               read || (u == 0 && fedBack) || context->state.enables.unitEnables[u].enabledTarget != 0);
    }
    bool reads[3] = {};
    if (valid) {
        reads[0] = fp->primaryColourInput != 0;
        reads[1] = fp->secondaryColourInput != 0;
        reads[2] = fp->fogInput != 0;
    } else if (glsl) {
        reads[0] = readsInput(glsl, "gl_Color");
        reads[1] = readsInput(glsl, "gl_SecondaryColor");
        reads[2] = readsInput(glsl, "gl_FogFragCoord");
    }
    for (uint32_t i = 0; i < 3; ++i) setBit(s, kVkProgramReadsColor + i, reads[i]);
    setBit(s, kVkApplicationFragment, valid || glsl);
}

void bindEntry(GLContext* context, FFVertexState* s, FFVertexCacheEntry* e) {
    ProgramObject* ff = context->modules.fixedFunctionProgram;
    if (e != s->currentEntry) {
        s->currentEntry = e;
        markProgram(context, PROGRAM_VERTEX);
        if (ff) advanceProgramStateSerial(ff);
    }
    ffStoreTexCoordSizes(context, e->payload.coordSizes);
    if (!ff) return;
    if (context->hooks.CreateFixedFunctionProgram)
        context->hooks.CreateFixedFunctionProgram(context, ff, kGlVertexShader, e->hwShader);
    if (!ff->attribLocations) ff->attribLocations = static_cast<int32_t*>(calloc(32, sizeof(int32_t)));
    if (ff->attribLocations) std::memcpy(ff->attribLocations, e->payload.inputMap, sizeof e->payload.inputMap);
    ff->activeInputMask = ff->activeAttribMask = e->payload.usedAttribMask;
    ff->currentValuesInConstants = ffKeyBits(s->key, kVkCurrentValues, 16) != 0;
    ff->hasVertex = 1;
    flushConstants(context, s, ff);
}

void selectProgram(GLContext* context, FFVertexState* s) {
    if (!s->keyChanged) {
        // The program stays; constants that moved still go to its storage.
        if (ProgramObject* ff = context->modules.fixedFunctionProgram) flushConstants(context, s, ff);
        return;
    }
    bool generate = false;
    FFVertexCacheEntry* e = s->cache.lookup(s->key, s->keyMode, s->shortKey, &generate,
                                            [context](FFVertexCacheEntry* old) { ffVsCacheEntryFree(context, old); });
    if (generate) {
        const uint32_t words = ffGenerateVertexProgram(s, e);
        if (words && context->hooks.CompileFixedFunctionProgram)
            context->hooks.CompileFixedFunctionProgram(context, s->tokens, words, kGlVertexShader, &e->hwShader);
    }
    bindEntry(context, s, e);
    s->keyChanged = 0;
}

}  // namespace

// ---- Key fields --------------------------------------------------------------

uint32_t ffKeyBits(const uint8_t* key, uint32_t first, uint32_t count) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = first + i;
        v |= uint32_t((key[b / 8] >> (b % 8)) & 1) << i;
    }
    return v;
}

void ffSetKeyBits(uint8_t* key, uint32_t first, uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = first + i;
        const uint8_t bit = uint8_t(1u << (b % 8));
        key[b / 8] = (value >> i) & 1 ? uint8_t(key[b / 8] | bit) : uint8_t(key[b / 8] & ~bit);
    }
}

namespace {
// Where each unit's texture-generation code lives: the low part, and for
// units 3 and 6 the tenth bit elsewhere.
constexpr uint32_t kGenCodeAt[8] = {48, 96, 107, 118, 128, 139, 150, 160};
constexpr uint32_t kGenCodeLowBits[8] = {11, 11, 11, 10, 11, 11, 10, 11};
uint32_t genHighBit(uint32_t unit) { return unit == 3 ? 171 : 172; }
uint32_t matrixBit(uint32_t unit) { return unit < 3 ? 59 + unit : 90 + (unit - 3); }
uint32_t coordAt(uint32_t unit) { return unit < 6 ? 3 * unit : 80 + 3 * (unit - 6); }
}  // namespace

uint32_t ffTexGenCode(const uint8_t* key, uint32_t unit) {
    uint32_t code = ffKeyBits(key, kGenCodeAt[unit], kGenCodeLowBits[unit]);
    if (kGenCodeLowBits[unit] == 10) code |= ffKeyBits(key, genHighBit(unit), 1) << 10;
    return code;
}

void ffSetTexGenCode(uint8_t* key, uint32_t unit, uint32_t code) {
    ffSetKeyBits(key, kGenCodeAt[unit], kGenCodeLowBits[unit], code);
    if (kGenCodeLowBits[unit] == 10) ffSetKeyBits(key, genHighBit(unit), 1, code >> 10);
}

uint32_t ffTexMatrixInUse(const uint8_t* key, uint32_t unit) { return ffKeyBits(key, matrixBit(unit), 1); }
void ffSetTexMatrixInUse(uint8_t* key, uint32_t unit, bool on) { ffSetKeyBits(key, matrixBit(unit), 1, on); }
uint32_t ffCoordCode(const uint8_t* key, uint32_t unit) { return ffKeyBits(key, coordAt(unit), 3); }
void ffSetCoordCode(uint8_t* key, uint32_t unit, uint32_t code) { ffSetKeyBits(key, coordAt(unit), 3, code); }

uint32_t ffLightKindCount(const uint8_t* key, uint32_t kind) {
    return ffKeyBits(key, kVkLightCountsLow + 2 * kind, 2) | ffKeyBits(key, kVkLightCountsHigh + 2 * kind, 2) << 2;
}

void ffSetLightKindCount(uint8_t* key, uint32_t kind, uint32_t count) {
    ffSetKeyBits(key, kVkLightCountsLow + 2 * kind, 2, count & 3);
    ffSetKeyBits(key, kVkLightCountsHigh + 2 * kind, 2, count >> 2);
}

// ---- Lights ------------------------------------------------------------------

uint32_t ffLightKind(const GLContext* context, uint32_t light) {
    const LightSource& l = context->state.lighting.lights[light];
    uint32_t kind = 0;
    if (l.position[3] != 0.0f) kind |= 1;
    if (l.spotCutoff != 180.0f) kind |= 2;
    if (l.specular[0] != 0.0f || l.specular[1] != 0.0f || l.specular[2] != 0.0f) kind |= 4;
    return kind;
}

bool ffLightCounts(const GLContext* context, uint32_t light) {
    if (light >= uint32_t(kLights) || !context->state.enables.lights[light]) return false;
    const LightSource& l = context->state.lighting.lights[light];
    for (int i = 0; i < 3; ++i)
        if (l.ambient[i] != 0.0f || l.diffuse[i] != 0.0f || l.specular[i] != 0.0f) return true;
    return false;
}

void ffResetLightingKey(FFVertexState* s) {
    ffSetKeyBits(s->key, kVkFrontMaterial, 8, 0);  // bits 18-25
    for (uint32_t k = 0; k < 8; ++k) ffSetLightKindCount(s->key, k, 0);
    ffSetKeyBits(s->key, kVkBackMaterial, 4, 0);
    ffSetKeyBits(s->key, kVkLighting, 1, 0);
    std::fill(std::begin(s->lightSlots), std::end(s->lightSlots), -1);
    s->enabledLights = 0;
}

void ffCountLightKinds(GLContext* context, FFVertexState* s) {
    uint32_t counts[8] = {};
    std::fill(std::begin(s->lightKinds), std::end(s->lightKinds), 0);
    s->enabledLights = 0;
    for (uint32_t i = 0; i < lightLimit(context); ++i) {
        if (!ffLightCounts(context, i)) continue;
        s->lightKinds[i] = ffLightKind(context, i);
        ++counts[s->lightKinds[i]];
        s->enabledLights |= 1u << i;
    }
    for (uint32_t k = 0; k < 8; ++k) ffSetLightKindCount(s->key, k, counts[k]);
}

void ffUpdateLightKinds(GLContext* context, FFVertexState* s) {
    uint32_t before[8], counts[8];
    for (uint32_t k = 0; k < 8; ++k) before[k] = counts[k] = ffLightKindCount(s->key, k);
    const uint16_t* bits = context->hwDirty.lightBits;
    for (uint32_t i = 0; bits && i < lightLimit(context); ++i) {
        const uint32_t changed = bits[i];
        if (!changed) continue;
        const bool counted = s->enabledLights & (1u << i);
        const bool nowCounts = ffLightCounts(context, i);
        if (changed & kLightColourChanges) {
            if (counted && !nowCounts) {
                if (counts[s->lightKinds[i]]) --counts[s->lightKinds[i]];
                s->enabledLights &= ~(1u << i);
                s->lightSlots[i] = -1;
                continue;
            }
            if (!counted && nowCounts) {
                s->lightKinds[i] = ffLightKind(context, i);
                ++counts[s->lightKinds[i]];
                s->enabledLights |= 1u << i;
                continue;
            }
        }
        if (!nowCounts || !counted) continue;
        uint32_t kind = s->lightKinds[i];
        const uint32_t now = ffLightKind(context, i);
        if (changed & LIGHT_SPECULAR) kind = (kind & ~4u) | (now & 4u);
        if (changed & LIGHT_POSITION) kind = (kind & ~1u) | (now & 1u);
        if (changed & LIGHT_SPOT_CUTOFF) kind = (kind & ~2u) | (now & 2u);
        if (kind != s->lightKinds[i]) {
            if (counts[s->lightKinds[i]]) --counts[s->lightKinds[i]];
            ++counts[kind];
            s->lightKinds[i] = kind;
        }
    }
    for (uint32_t k = 0; k < 8; ++k) {
        if (counts[k] == before[k]) continue;
        ffSetLightKindCount(s->key, k, counts[k]);
        s->keyChanged = 1;
    }
}

void ffBuildLightingKey(GLContext* context, FFVertexState* s, uint32_t changed) {
    const GLStateBlock& st = context->state;
    const uint32_t before = ffKeyBits(s->key, kVkFrontColor, 4);
    const uint32_t masksBefore = ffKeyBits(s->key, kVkFrontMaterial, 4) | ffKeyBits(s->key, kVkBackMaterial, 4) << 4;
    if (changed & kLkTwoSided) {
        if (!st.lighting.lightModelTwoSide) {
            setBit(s, kVkFrontColor, true);
        } else if (!st.enables.cullFace) {
            setBit(s, kVkFrontColor, true);
            setBit(s, kVkBackColor, true);
        } else if (st.polygon.cullFaceMode == GL_FRONT) {
            setBit(s, kVkBackColor, true);
        } else if (st.polygon.cullFaceMode == GL_BACK) {
            setBit(s, kVkFrontColor, true);
        }
        if (context->drawPrimitive < GL_TRIANGLES) setBit(s, kVkBackColor, false);
    }
    if (changed & kLkLocalViewer) setBit(s, kVkLocalViewer, st.lighting.lightModelLocalViewer != 0);
    if (changed & kLkColorControl) setBit(s, kVkSingleColor, st.lighting.lightModelColorControl == GL_SINGLE_COLOR);
    if (changed & kLkColorMaterial) {
        uint32_t front = 0, back = 0;
        if (st.enables.colorMaterialEnable) {
            const uint32_t m = materialMask(st.lighting.colorMaterialMode);
            const uint32_t face = st.lighting.colorMaterialFace;
            if (face == GL_FRONT || face == GL_FRONT_AND_BACK) front = m;
            if (face == GL_BACK || face == GL_FRONT_AND_BACK) back = m;
        }
        ffSetKeyBits(s->key, kVkFrontMaterial, 4, front);
        ffSetKeyBits(s->key, kVkBackMaterial, 4, back);
    }
    const uint32_t masksAfter = ffKeyBits(s->key, kVkFrontMaterial, 4) | ffKeyBits(s->key, kVkBackMaterial, 4) << 4;
    if (before != ffKeyBits(s->key, kVkFrontColor, 4) || masksBefore != masksAfter) s->keyChanged = 1;
}

void ffUpdateLightingKey(GLContext* context, FFVertexState* s) {
    if (context->state.enables.lighting) {
        ffBuildLightingKey(context, s, kLkColorMaterial | kLkTwoSided | kLkLocalViewer | kLkColorControl);
        ffCountLightKinds(context, s);
        setBit(s, kVkLighting, true);
        ffUpdateLightConstants(context, s);
    } else {
        ffResetLightingKey(s);
    }
    s->keyChanged = 1;
}

void ffUpdatePrimitiveKey(GLContext* context, FFVertexState* s) {
    const GLStateBlock& st = context->state;
    const bool points = context->drawPrimitive == GL_POINTS || st.polygon.frontMode == GL_POINT;
    if (bool(ffKeyBits(s->key, kVkPointSize, 1)) != points) s->keyChanged = 1;
    setBit(s, kVkPointSize, points);
    if (st.enables.lighting) ffBuildLightingKey(context, s, kLkTwoSided);
}

void ffSetUnitEnableBit(GLContext* context, FFVertexState* s, uint32_t unit) {
    const bool on = context->state.enables.unitEnables[unit].enabledTarget != 0;
    setBit(s, kVkTexCoordOutput + unit, on);
    s->keyChanged = 1;
}

// ---- Key update ----------------------------------------------------------------

void ffBuildVertexKey(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    const StateDirtySet& d = context->hwDirty;
    const GLStateBlock& st = context->state;
    ffSetKeyBits(s->key, 212, 9, 0);
    if (d.fogBits & (FOG_COORD_SOURCE | FOG_ENABLE)) {
        ffSetKeyBits(s->key, kVkFogSource, 2, st.fog.coordSource == GL_FOG_COORD ? 1 : 2);
        setBit(s, kVkFogOutput, st.enables.fog != 0);
        s->keyChanged = 1;
    }
    const bool lit = st.enables.lighting != 0;
    if ((d.polygonBits & (POLYGON_CULL_FACE | POLYGON_CULL_FACE_MODE)) && lit)
        ffBuildLightingKey(context, s, kLkTwoSided);
    if ((d.primitiveBits & PRIMITIVE_MODE) || (d.polygonBits & POLYGON_MODES)) ffUpdatePrimitiveKey(context, s);
    if (d.pointBits) {
        if (d.pointBits & POINT_DISTANCE_ATTENUATION) {
            const float* a = st.point.distanceAttenuation;
            setBit(s, kVkPointAttenuation, !(a[0] == 1.0f && a[1] == 0.0f && a[2] == 0.0f));
        }
        const VertexArrayState* arrays = currentVertexArray(context);
        setBit(s, kVkPointSizeArray, arrays && (arrays->enabledMask & (1u << kFFAttribPointSize)));
        s->keyChanged = 1;
    }
    if (d.normalBits) {
        setBit(s, kVkNormalize, st.enables.normalize != 0);
        s->changedConstants |= kVgNormalMatrix;
        s->keyChanged = 1;
    }
    if (d.colorSumBits) colourSumBit(context, s);
    if (d.lightingBits) {
        if (d.lightingBits & LIGHTING_ENABLE) {
            ffUpdateLightingKey(context, s);
            colourSumBit(context, s);
        } else if (lit) {
            uint32_t flags = 0;
            if (d.lightingBits & (LIGHTING_COLOR_MATERIAL | LIGHTING_COLOR_MATERIAL_ENABLE)) flags |= kLkColorMaterial;
            if (d.lightingBits & LIGHTING_MODEL_TWO_SIDE) flags |= kLkTwoSided;
            if (d.lightingBits & LIGHTING_MODEL_LOCAL_VIEWER) flags |= kLkLocalViewer;
            if (d.lightingBits & LIGHTING_MODEL_COLOR_CONTROL) {
                flags |= kLkColorControl;
                colourSumBit(context, s);
            }
            ffBuildLightingKey(context, s, flags);
        }
    }
    if ((d.groups & DIRTY_LIGHTS) && lit) ffUpdateLightKinds(context, s);
    if (d.groups & DIRTY_CLIP_PLANES) {
        const uint32_t mask = st.enables.clipPlaneMask & 0xFF;
        if (mask != ffKeyBits(s->key, kVkClipPlanes, 8)) s->keyChanged = 1;
        ffSetKeyBits(s->key, kVkClipPlanes, 8, mask);
    }
    if (d.textureUnitBits)
        for (uint32_t u = 0; u < 8; ++u)
            if ((d.textureUnitMask[0] >> u) & 1) unitKey(context, s, u, d.textureUnitBits[u]);
}

// ---- Selection ---------------------------------------------------------------

void ffSelectVertexProgram(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    selectionInputs(context, s, true);
    ffCopyCurrentAttribConstants(context);
    uint8_t before[kFFVertexKeyBytes];
    std::memcpy(before, s->key, sizeof before);
    outputsForFragmentProgram(context, s);
    setBit(s, kVkColourUnclamped, !context->state.lighting.effectiveVertexClamp);
    if (std::memcmp(before, s->key, sizeof before) != 0) s->keyChanged = 1;
    selectProgram(context, s);
}

void ffSelectVertexProgramCompat(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    selectionInputs(context, s, false);
    ffCopyCurrentAttribConstants(context);
    selectProgram(context, s);
}

void ffVsCacheEntryFree(GLContext* context, FFVertexCacheEntry* entry) {
    if (entry->hwShader && context->hooks.DestroyProgramHardware)
        context->hooks.DestroyProgramHardware(context, entry->hwShader);
    entry->hwShader = nullptr;
}

void ffUpdateProgramInputs(GLContext* context, uint32_t flag) {
    const GLStateBlock& st = context->state;
    const bool material = st.enables.colorMaterialEnable != 0;
    const bool units = st.texture.enabledTextureUnitMask != 0;
    auto unitInputs = [&] {
        bool normal = false;
        for (uint32_t u = 0; u < 8; ++u) {
            if (!((st.texture.enabledTextureUnitMask >> u) & 1)) continue;
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t m = st.texture.units[u].gen[j].mode;
                if (st.enables.unitEnables[u].texGen[j] && m != GL_EYE_LINEAR && m != GL_OBJECT_LINEAR) normal = true;
            }
        }
        uint32_t mask = normal ? 0x05 : 0x01;
        if (!st.enables.lighting || material) mask |= 0x08;
        return mask;
    };
    uint32_t mask;
    if (!st.enables.lighting) {
        mask = units ? unitInputs() : 0x09;
    } else {
        int first = -1;
        for (uint32_t i = 0; i < 8 && first < 0; ++i)
            if (ffLightCounts(context, i)) first = int(i);
        if (first >= 0)
            mask = material ? 0x0D : 0x05;
        else
            mask = units ? unitInputs() : (material ? 0x09 : 0x01);
    }
    if (context->api == kApiGles1 && (!flag || st.polygon.frontMode == GL_POINT)) mask |= 0x80;
    if (st.enables.lighting || st.enables.colorSum) mask |= 0x10;
    if (st.enables.fog && st.fog.coordSource == GL_FOG_COORD) mask |= 0x20;
    if (ProgramObject* ff = context->modules.fixedFunctionProgram) ff->immediateInputMask = mask;
}

// ---- Life ----------------------------------------------------------------------

void ffVertexCreateContext(GLContext* context) {
    if (context->modules.ffVertex) return;
    auto* s = static_cast<FFVertexState*>(calloc(1, sizeof(FFVertexState)));
    if (!s) return;
    s->tokens = static_cast<uint32_t*>(calloc(kFFVertexTokenWords, sizeof(uint32_t)));
    if (!s->tokens || !s->cache.create()) {
        free(s->tokens);
        free(s);
        return;
    }
    s->tokenWords = kFFVertexTokenWords;
    s->lightKinds[0] = 4;
    std::fill(std::begin(s->lightSlots), std::end(s->lightSlots), -1);
    s->keyChanged = 1;
    context->modules.ffVertex = s;
    ffVertexConstantsFill(context, s);
}

void ffVertexFreeContext(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    for (uint32_t i = 0; s->cache.entries && i < kFFCacheEntries; ++i)
        ffVsCacheEntryFree(context, &s->cache.entries[i]);
    s->cache.destroy();
    free(s->tokens);
    if (ProgramObject* ff = context->modules.fixedFunctionProgram) {
        UniformStorageHolder*& holder = ff->uniformHolders[kStageVertex][0];
        uniformStorageRelease(context, holder);
        holder = nullptr;
        ff->uniformSlotCount[kStageVertex] = 0;
    }
    free(s);
    context->modules.ffVertex = nullptr;
}
