// The fixed-function fragment key, its cache and selection, and the 17
// constants of the generated pixel programs. The key is rebuilt from the
// state whenever a group it reads is marked and compared with the one held:
// only a different key asks for a program lookup.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/state_dirty.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

constexpr uint32_t kStorageBytes = kFFFragmentConstants * 16;
constexpr uint32_t kGlCombine4 = 0x8503;  // GL_COMBINE4_NV
constexpr uint32_t kGlModulateAddAti = 0x8744;
constexpr uint32_t kGlModulateSignedAddAti = 0x8745;
constexpr uint32_t kGlModulateSubtractAti = 0x8746;
constexpr uint32_t kKeyGroups = DIRTY_FOG | DIRTY_LIGHTING | DIRTY_POLYGON | DIRTY_PRIMITIVE | DIRTY_FRAMEBUFFER |
                                DIRTY_POINT | DIRTY_COLOR_SUM | DIRTY_CLIP_PLANES | DIRTY_TEXTURE_UNITS |
                                DIRTY_PROGRAM_PARAMS | DIRTY_PROGRAMS;

void setUnit(FFFragmentKey* key, uint32_t unit, uint32_t rgbFn, uint32_t rgb0, uint32_t rgb1, uint32_t rgb2,
             uint32_t alphaFn, uint32_t alpha0, uint32_t alpha1, uint32_t alpha2) {
    FFUnitKey& k = key->units[unit];
    ffSetUnitField(k, kUfRgbFunction, rgbFn);
    ffSetUnitField(k, kUfRgbArg0, rgb0);
    ffSetUnitField(k, kUfRgbArg1, rgb1);
    ffSetUnitField(k, kUfRgbArg2, rgb2);
    ffSetUnitField(k, kUfAlphaFunction, alphaFn);
    ffSetUnitField(k, kUfAlphaArg0, alpha0);
    ffSetUnitField(k, kUfAlphaArg1, alpha1);
    ffSetUnitField(k, kUfAlphaArg2, alpha2);
}

// The colour (C) and alpha (A) halves of the base-format table.
enum class Half { ReplaceTex, ReplacePrev, ModulateTexPrev, AddTexPrev, BlendConst, Decal };
void write(FFFragmentKey* key, uint32_t unit, Half c, Half a) {
    auto fields = [](Half h, uint32_t* fn, uint32_t* a0, uint32_t* a1, uint32_t* a2) {
        *fn = *a0 = *a1 = *a2 = 0;
        switch (h) {
        case Half::ReplaceTex: *fn = kFnReplace, *a0 = kSrcTexture; break;
        case Half::ReplacePrev: *fn = kFnReplace, *a0 = kSrcPrevious; break;
        case Half::ModulateTexPrev: *fn = kFnModulate, *a0 = kSrcTexture, *a1 = kSrcPrevious; break;
        case Half::AddTexPrev: *fn = kFnAdd, *a0 = kSrcTexture, *a1 = kSrcPrevious; break;
        case Half::BlendConst: *fn = kFnInterpolate, *a0 = kSrcConstant, *a1 = kSrcPrevious, *a2 = kSrcTexture; break;
        case Half::Decal: *fn = kFnDecalBlend, *a0 = kSrcTexture, *a1 = kSrcPrevious; break;
        }
    };
    uint32_t cf, c0, c1, c2, af, a0, a1, a2;
    fields(c, &cf, &c0, &c1, &c2);
    fields(a, &af, &a0, &a1, &a2);
    setUnit(key, unit, cf, c0, c1, c2, af, a0, a1, a2);
}

// One row of the base-format table: the halves for REPLACE, MODULATE, ADD,
// BLEND and DECAL.
struct EnvRow {
    Half c[5], a[5];
};
void keyFromRow(FFFragmentKey* key, uint32_t mode, uint32_t unit, const EnvRow& row) {
    int i;
    switch (mode) {
    case GL_REPLACE: i = 0; break;
    case GL_MODULATE: i = 1; break;
    case GL_ADD: i = 2; break;
    case GL_BLEND: i = 3; break;
    case GL_DECAL: i = 4; break;
    default: return;
    }
    write(key, unit, row.c[i], row.a[i]);
}

using H = Half;
constexpr EnvRow kAlphaRow{{H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev},
                           {H::ReplaceTex, H::ModulateTexPrev, H::ModulateTexPrev, H::ModulateTexPrev, H::ReplacePrev}};
constexpr EnvRow kRgbRow{{H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::ReplaceTex},
                         {H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev}};
constexpr EnvRow kRgbaRow{{H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::Decal},
                          {H::ReplaceTex, H::ModulateTexPrev, H::ModulateTexPrev, H::ModulateTexPrev, H::ReplacePrev}};
constexpr EnvRow kIntensityRow{{H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::ReplacePrev},
                               {H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::ReplacePrev}};
constexpr EnvRow kLuminanceRow{{H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::ReplacePrev},
                               {H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev, H::ReplacePrev}};
constexpr EnvRow kLuminanceAlphaRow{
    {H::ReplaceTex, H::ModulateTexPrev, H::AddTexPrev, H::BlendConst, H::ReplacePrev},
    {H::ReplaceTex, H::ModulateTexPrev, H::ModulateTexPrev, H::ModulateTexPrev, H::ReplacePrev}};

uint32_t functionCode(uint32_t fn, bool alpha) {
    switch (fn) {
    case GL_REPLACE: return kFnReplace;
    case GL_MODULATE: return kFnModulate;
    case GL_ADD: return kFnAdd;
    case GL_ADD_SIGNED: return kFnAddSigned;
    case GL_SUBTRACT: return kFnSubtract;
    case GL_INTERPOLATE: return kFnInterpolate;
    case kGlModulateAddAti: return kFnModulateAdd;
    case kGlModulateSignedAddAti: return kFnModulateSignedAdd;
    case kGlModulateSubtractAti: return kFnModulateSubtract;
    case GL_DOT3_RGB: return alpha ? kFnNone : kFnDot3Rgb;
    case GL_DOT3_RGBA: return alpha ? kFnNone : kFnDot3Rgba;
    case GL_DOT3_RGB_EXT: return alpha ? kFnNone : kFnDot3RgbExt;
    case GL_DOT3_RGBA_EXT: return alpha ? kFnNone : kFnDot3RgbaExt;
    default: return kFnNone;
    }
}

uint32_t sourceCode(uint32_t source) {
    switch (source) {
    case GL_PREVIOUS: return kSrcPrevious;
    case GL_TEXTURE: return kSrcTexture;
    case GL_CONSTANT: return kSrcConstant;
    case GL_ZERO: return kSrcZero;
    default:
        if (source >= GL_TEXTURE0 && source <= GL_TEXTURE7) return kSrcTexture0 + (source - GL_TEXTURE0);
        return kSrcPrimary;
    }
}

uint32_t argumentCode(uint32_t source, uint32_t operand, bool alpha) {
    uint32_t m = 0;
    if (alpha) {
        if (operand == GL_ONE_MINUS_SRC_ALPHA) m = kArgOneMinus;
    } else if (operand >= GL_SRC_COLOR && operand <= GL_ONE_MINUS_SRC_ALPHA) {
        m = (operand - GL_SRC_COLOR) << 5;
    }
    return sourceCode(source) | m;
}

uint32_t scaleCode(float s) { return s >= 4.0f ? 4 : s >= 2.0f ? 2 : 1; }

void buildCombine(FFFragmentKey* key, uint32_t unit, const TextureEnvState& env) {
    FFUnitKey& k = key->units[unit];
    const bool four = env.mode == kGlCombine4;
    auto four4 = [](uint32_t fn) {
        return fn == GL_ADD ? uint32_t(kFnCombine4Add) : fn == GL_ADD_SIGNED ? uint32_t(kFnCombine4AddSigned) : 0u;
    };
    const uint32_t rgbFn = four ? four4(env.combineRGB) : functionCode(env.combineRGB, false);
    const uint32_t alphaFn = four ? four4(env.combineAlpha) : functionCode(env.combineAlpha, true);
    setUnit(key, unit, rgbFn, argumentCode(env.srcRGB[0], env.operandRGB[0], false),
            argumentCode(env.srcRGB[1], env.operandRGB[1], false),
            argumentCode(env.srcRGB[2], env.operandRGB[2], false), alphaFn,
            argumentCode(env.srcAlpha[0], env.operandAlpha[0], true),
            argumentCode(env.srcAlpha[1], env.operandAlpha[1], true),
            argumentCode(env.srcAlpha[2], env.operandAlpha[2], true));
    ffSetUnitField(k, kUfRgbScale, scaleCode(env.rgbScale));
    ffSetUnitField(k, kUfAlphaScale, scaleCode(env.alphaScale));
    key->combine4[unit] = four ? (argumentCode(env.srcRGB[3], env.operandRGB[3], false) |
                                  argumentCode(env.srcAlpha[3], env.operandAlpha[3], true) << 7)
                               : 0;
}

TextureObject* boundTexture(GLContext* context, uint32_t unit, uint32_t code) {
    const TextureContextState* t = context->modules.textures;
    if (!t || !t->bindings || unit >= t->unitCount || code == 0 || code > kTextureTargets) return nullptr;
    return static_cast<TextureObject*>(t->bindings[unit].slots[code - 1]);
}

// The texture complete under the sampler state the unit applies: its
// sampler object's, else the texture's own.
bool unitTextureComplete(GLContext* context, uint32_t unit, TextureObject* tex) {
    if (!tex) return false;
    const TextureContextState* t = context->modules.textures;
    const auto* sampler = t && t->bindings && unit < t->unitCount
                              ? static_cast<const SamplerObject*>(t->bindings[unit].slots[kUnitSamplerSlot])
                              : nullptr;
    return checkTextureCompleteness(context, tex, sampler ? &sampler->sampler : &tex->params.sampler, 0);
}

const TextureImage* baseImage(const TextureObject* tex) {
    if (!tex || !tex->faceImages || !tex->faceImages[0]) return nullptr;
    const int32_t level = tex->params.baseLevel;
    if (level < 0 || uint32_t(level) >= tex->levelCount) return nullptr;
    return &tex->faceImages[0][level];
}

// The key function of a texture's base-level format.
FFTexEnvKeyFn keyFunction(const TextureObject* tex, bool* depth) {
    *depth = false;
    const TextureImage* image = baseImage(tex);
    if (!image || image->formatIndex >= kFormatIndexCount || image->formatIndex == kFormatEmpty)
        return ffTexEnvKeyLuminance;
    const uint32_t base = formatDesc(image->formatIndex).baseFormat;
    switch (base) {
    case GL_ALPHA: return ffTexEnvKeyAlpha;
    case GL_RED:
    case GL_RGB:
    case GL_BGR:
    case GL_RG:
    case 0x83AA:
    case 0x83AB:
    case 0x83AC:
    case 0x83AD: return ffTexEnvKeyRgb;
    case GL_RGBA:
    case GL_BGRA: return ffTexEnvKeyRgba;
    case GL_LUMINANCE_ALPHA: return ffTexEnvKeyLuminanceAlpha;
    case GL_INTENSITY: return ffTexEnvKeyIntensity;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        *depth = true;
        switch (tex->params.depthTextureMode) {
        case GL_RED: return ffTexEnvKeyRgb;
        case GL_ALPHA: return ffTexEnvKeyAlpha;
        case GL_INTENSITY: return ffTexEnvKeyIntensity;
        default: return ffTexEnvKeyLuminance;
        }
    default: return ffTexEnvKeyLuminance;
    }
}

bool fragmentProgramStage(GLContext* context) {
    if (context->state.enables.fragmentProgram) return true;
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    return program && program->hasFragment;
}

void unitEntry(GLContext* context, FFFragmentKey* key, uint32_t unit) {
    const GLStateBlock& st = context->state;
    uint32_t code = st.enables.unitEnables[unit].enabledTarget;
    // The external-image target samples as a 2D texture.
    if (code == 12) code = 2;
    if (code > 5) code = 0;
    const bool enabled = (st.texture.enabledTextureUnitMask >> unit) & 1;
    if (!code || (!enabled && fragmentProgramStage(context))) return;
    TextureObject* tex =
        boundTexture(context, unit, st.enables.unitEnables[unit].enabledTarget == 12 ? kTextureExternal + 1 : code);
    // A unit whose texture is missing or incomplete applies nothing: the
    // colour passes through it as through a disabled unit.
    if (!unitTextureComplete(context, unit, tex)) return;
    key->targetsAndFlags |= code << (3 * unit);
    const TextureEnvState& env = st.texture.units[unit].env;
    bool depth = false;
    const FFTexEnvKeyFn fn = keyFunction(tex, &depth);
    if (env.mode == GL_COMBINE || env.mode == kGlCombine4) {
        buildCombine(key, unit, env);
    } else {
        // A unit whose environment was never set runs the GL default.
        fn(key, env.mode ? env.mode : GL_MODULATE, unit);
        ffSetUnitField(key->units[unit], kUfRgbScale, 1);
        ffSetUnitField(key->units[unit], kUfAlphaScale, 1);
    }
    ffSetUnitField(key->units[unit], kUfShadow, depth && tex && tex->params.sampler.compareMode != GL_NONE);
    ffSetUnitField(key->units[unit], kUfCoordReplace, env.coordReplace != 0);
}

// Whether a GLSL program's vertex stage writes the output of this name.
bool writesOutput(const ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    return linkedVaryingNamed(info ? &info->vertexOutputs : nullptr, name);
}

void buildKey(GLContext* context, FFFragmentState* s, FFFragmentKey* key) {
    const GLStateBlock& st = context->state;
    *key = FFFragmentKey{};
    key->coordSizes = s->key.coordSizes;
    if (st.enables.fog) {
        const uint32_t mode = st.fog.mode == GL_LINEAR ? 1 : st.fog.mode == GL_EXP ? 2 : st.fog.mode == GL_EXP2 ? 3 : 0;
        key->targetsAndFlags |= mode << kFkFogShift;
    }
    if (st.enables.effectiveFragmentClamp) key->targetsAndFlags |= kFkClamp;
    if (st.lighting.effectiveVertexClamp) key->targetsAndFlags |= kFkVertexClamp;
    const bool separate = st.enables.lighting && st.lighting.lightModelColorControl == GL_SEPARATE_SPECULAR_COLOR &&
                          !st.enables.vertexProgram && !st.enables.vertexShaderExt;
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    if (st.enables.colorSum || (separate && !(program && program->hasVertex))) key->targetsAndFlags |= kFkColorSum;
    // A GLSL vertex program's back colours are picked while
    // GL_VERTEX_PROGRAM_TWO_SIDE is on, the fixed-function stage's while
    // two-sided lighting is.
    const bool glslVertex = program && program->hasVertex && programIsGlsl(program);
    const bool twoSide =
        glslVertex ? st.enables.vertexProgramTwoSide &&
                         (writesOutput(program, "gl_BackColor") || writesOutput(program, "gl_BackSecondaryColor"))
                   : st.enables.lighting && st.lighting.lightModelTwoSide;
    if (twoSide) {
        const bool polygon = context->drawPrimitive > GL_LINE_STRIP;
        const uint32_t cull = st.polygon.cullFaceMode;
        bool two = s->key.misc & kFkTwoSided;
        if (!st.enables.cullFace || cull == GL_FRONT)
            two = polygon;
        else if (cull == GL_BACK)
            two = false;
        else
            two = two && polygon;
        if (two) key->misc |= kFkTwoSided;
    }
    if (st.enables.pointSprite) key->misc |= kFkPointSprite;
    if (st.lighting.shadeModel == GL_FLAT) key->misc |= kFkFlat;
    if (st.enables.lighting) key->misc |= kFkLighting;
    key->misc |= st.enables.clipPlaneMask & 0xFF;
    key->misc |= s->key.misc & (0x7FFu << kFkConstantShift);
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    // The window's rows run down from its top, a framebuffer object's up:
    // the clip planes' tie-break follows the rows (only where they clip).
    if ((st.enables.clipPlaneMask & 0xFF) && (!fb || fb->head.name == 0)) key->misc |= kFkRowsDown;
    key->colorOutputs = fb && fb->drawBufferCount ? fb->drawBufferCount : 1;
    for (uint32_t u = 0; u < 8; ++u) unitEntry(context, key, u);
}

UniformStorageHolder* fragmentStorage(GLContext* context, ProgramObject* ff) {
    UniformStorageHolder*& holder = ff->uniformHolders[kStageFragment][0];
    if (!holder) holder = uniformStorageCreate(context, kStorageBytes, false, kStageFragment);
    if (!holder || !holder->storage) return nullptr;
    ff->uniformStorageBytes[kStageFragment][0] = kFFFragmentConstants;
    ff->uniformHolderWords[kStageFragment][0] = 0;
    ff->uniformSlotCount[kStageFragment] = 1;
    return holder;
}

void flushConstants(GLContext* context, FFFragmentState* s) {
    ProgramObject* ff = context->modules.fixedFunctionProgram;
    UniformStorageHolder* holder = ff ? fragmentStorage(context, ff) : nullptr;
    if (!holder || !s->anyConstantChanged) return;
    UniformStorage* storage = holder->storage;
    const uint32_t words = uint32_t(std::min<uint64_t>(storage->byteSize / 4, kFFFragmentConstants * 4));
    for (uint32_t i = 0; i < words; ++i) {
        if (!s->constantChanged[i]) continue;
        std::memcpy(&storage->words[i], &s->constants[i], 4);
        storage->dirty[i] = 1;
        s->constantChanged[i] = 0;
    }
    holder->changed |= HOLDER_CONTENTS_CHANGED;
    s->anyConstantChanged = 0;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void fogConstants(GLContext* context, FFFragmentState* s, bool colour, bool params) {
    const FogState& f = context->state.fog;
    if (colour) {
        float c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = context->state.enables.effectiveFragmentClamp ? clamp01(f.color[i]) : f.color[i];
        ffSetFragmentConstant(s, 10, c);
    }
    if (params) {
        constexpr float kLog2E = 1.442694f;
        float v[4] = {-(f.density * f.density * kLog2E), 1.0f, -(f.density * kLog2E), 0.0f};
        if (f.end != f.start) {
            const float r = 1.0f / (f.end - f.start);
            v[1] = f.end * r;
            v[3] = r;
        }
        ffSetFragmentConstant(s, 11, v);
    }
}

void envColour(GLContext* context, FFFragmentState* s, uint32_t unit) {
    const float* c = context->state.texture.units[unit].env.color;
    const float v[4] = {clamp01(c[0]), clamp01(c[1]), clamp01(c[2]), clamp01(c[3])};
    ffSetFragmentConstant(s, 2 + unit, v);
}

void currentColours(GLContext* context, FFFragmentState* s) {
    const CurrentAttribSlot* slots = context->state.current.attribs;
    if (!slots) return;
    ffSetFragmentConstant(s, 14, &slots[kCurrentAttribColor].x);
    ffSetFragmentConstant(s, 15, &slots[kCurrentAttribSecondaryColor].x);
}

void markProgram(GLContext* context) {
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(PROGRAM_DRAW | PROGRAM_FRAGMENT));
}

}  // namespace

// ---- Key functions of the base formats ------------------------------------------

void ffTexEnvKeyAlpha(FFFragmentKey* key, uint32_t mode, uint32_t unit) { keyFromRow(key, mode, unit, kAlphaRow); }
void ffTexEnvKeyRgb(FFFragmentKey* key, uint32_t mode, uint32_t unit) { keyFromRow(key, mode, unit, kRgbRow); }
void ffTexEnvKeyRgba(FFFragmentKey* key, uint32_t mode, uint32_t unit) { keyFromRow(key, mode, unit, kRgbaRow); }
void ffTexEnvKeyIntensity(FFFragmentKey* key, uint32_t mode, uint32_t unit) {
    keyFromRow(key, mode, unit, kIntensityRow);
}
void ffTexEnvKeyLuminance(FFFragmentKey* key, uint32_t mode, uint32_t unit) {
    keyFromRow(key, mode, unit, kLuminanceRow);
}
void ffTexEnvKeyLuminanceAlpha(FFFragmentKey* key, uint32_t mode, uint32_t unit) {
    keyFromRow(key, mode, unit, kLuminanceAlphaRow);
}

// ---- Inputs the program reads ------------------------------------------------------

namespace {

// Whether a linked GLSL program's vertex stage writes the named output.

}  // namespace

void ffFragmentInputs(GLContext* context, FFFragmentState* s) {
    const FFFragmentKey& key = s->key;
    uint32_t needed = 0;
    const uint32_t targets = key.targetsAndFlags & 0xFFFFFF;
    if (!targets) needed |= 1;
    bool first = true;
    for (uint32_t u = 0; u < 8; ++u) {
        if (!((targets >> (3 * u)) & 7)) continue;
        const FFUnitKey& k = key.units[u];
        const uint32_t args[8] = {ffUnitField(k, kUfRgbArg0),   ffUnitField(k, kUfRgbArg1),
                                  ffUnitField(k, kUfRgbArg2),   key.combine4[u] & 0x7F,
                                  ffUnitField(k, kUfAlphaArg0), ffUnitField(k, kUfAlphaArg1),
                                  ffUnitField(k, kUfAlphaArg2), (key.combine4[u] >> 7) & 0x7F};
        for (uint32_t a : args) {
            if ((a & 0x1F) == kSrcPrimary) needed |= 1;
            if (first && (a & 0x1F) == kSrcPrevious) needed |= 1;
        }
        first = false;
    }
    if (key.targetsAndFlags & kFkColorSum) needed |= 2;
    if ((key.targetsAndFlags >> kFkFogShift) & 3) needed |= 4;
    const uint32_t constants = key.misc >> kFkConstantShift;
    const bool lit = key.misc & kFkLighting;
    s->primaryShortcut = (constants & (1u << kCurrentAttribColor)) && !lit;
    s->secondaryShortcut = (constants & (1u << kCurrentAttribSecondaryColor)) && !lit;
    s->inputsNeeded = needed;
    if (!context) return;
    // A vertex program of the application that writes the colours or the
    // fog coordinate is read instead: a GLSL program says which by its
    // outputs; an assembly one is taken to write both colours, and says
    // whether it writes the fog coordinate.
    ProgramObject* vertex = nullptr;
    getActiveProgramForWork(context, &vertex, kWorkGraphics);
    if (vertex && vertex->hasVertex && programIsGlsl(vertex)) {
        if (writesOutput(vertex, "gl_FrontColor")) s->primaryShortcut = false;
        if (writesOutput(vertex, "gl_FrontSecondaryColor")) s->secondaryShortcut = false;
        if (writesOutput(vertex, "gl_FogFragCoord")) s->inputsNeeded |= 4;
    } else if (context->state.enables.vertexProgram) {
        s->primaryShortcut = s->secondaryShortcut = false;
        const ArbProgram* vp = arbBoundProgram(context, kArbVertexTarget);
        if (vp && vp->fogOutput) s->inputsNeeded |= 4;
    }
}

// ---- Key update and selection ------------------------------------------------------

void ffStoreTexCoordSizes(GLContext* context, uint32_t sizes) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s) return;
    const uint32_t word = (s->key.coordSizes & 0xFF000000u) | (sizes & 0xFFFFFF);
    if (word == s->key.coordSizes) return;
    s->key.coordSizes = word;
    s->changed = 1;
}

void ffUpdateFragmentKey(GLContext* context) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s || !(context->hwDirty.groups & kKeyGroups)) return;
    FFFragmentKey key;
    buildKey(context, s, &key);
    if (std::memcmp(&key, &s->key, sizeof key) == 0) return;
    s->key = key;
    s->changed = 1;
}

namespace {

// The colours an application vertex program writes: they reach the
// fragments through the interpolators whatever the current values are, so
// that the key does not count them among the constant attributes (a program
// made for a constant colour would be taken again under the vertex program).
uint32_t programColours(GLContext* context) {
    constexpr uint32_t kBoth = 1u << kCurrentAttribColor | 1u << kCurrentAttribSecondaryColor;
    ProgramObject* vertex = nullptr;
    getActiveProgramForWork(context, &vertex, kWorkGraphics);
    if (vertex && vertex->hasVertex && programIsGlsl(vertex))
        return (writesOutput(vertex, "gl_FrontColor") ? 1u << kCurrentAttribColor : 0) |
               (writesOutput(vertex, "gl_FrontSecondaryColor") ? 1u << kCurrentAttribSecondaryColor : 0);
    return context->state.enables.vertexProgram ? kBoth : 0;
}

}  // namespace

void ffSelectFragmentProgram(GLContext* context) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s) return;
    const uint32_t mask = context->currentValueAttribMask;
    const uint32_t stored = mask >= 0x10000 ? 0 : (mask & 0x7FF & ~programColours(context));
    if (mask >= 0x10000 || stored != ((s->key.misc >> kFkConstantShift) & 0x7FF)) {
        s->key.misc = (s->key.misc & ~(0x7FFu << kFkConstantShift)) | stored << kFkConstantShift;
        s->changed = 1;
    }
    if (!s->changed) {
        flushConstants(context, s);
        return;
    }
    s->unitLimit = std::min<uint32_t>(context->limits.maxCombinedTextureImageUnits, kProgramSamplerSlots);
    bool generate = false;
    FFFragmentCacheEntry* e = s->cache.lookup(reinterpret_cast<const uint8_t*>(&s->key), s->mode, s->shortKey,
                                              &generate, [context](FFFragmentCacheEntry* old) {
                                                  if (old->hwShader && context->hooks.DestroyProgramHardware)
                                                      context->hooks.DestroyProgramHardware(context, old->hwShader);
                                                  old->hwShader = nullptr;
                                              });
    if (generate) {
        ffFragmentInputs(context, s);
        const uint32_t words = ffGenerateFragmentProgram(s, e);
        if (words && context->hooks.CompileFixedFunctionProgram)
            context->hooks.CompileFixedFunctionProgram(context, s->tokens, words, kGlFragmentShader, &e->hwShader);
    }
    ProgramObject* ff = context->modules.fixedFunctionProgram;
    if (e != s->currentEntry) {
        s->currentEntry = e;
        markProgram(context);
        if (ff) advanceProgramStateSerial(ff);
    }
    if (ff) {
        if (context->hooks.CreateFixedFunctionProgram)
            context->hooks.CreateFixedFunctionProgram(context, ff, kGlFragmentShader, e->hwShader);
        const uint32_t limit = s->unitLimit;
        for (uint32_t i = 0; i < kProgramSamplerSlots; ++i)
            ff->samplerUnits[kStageFragment][i] = i < 8 ? uint32_t(e->payload.samplerMap[i]) : limit;
        ff->hasFragment = 1;
    }
    flushConstants(context, s);
    s->changed = 0;
}

void ffUpdateTexUnitEnableMask(GLContext* context) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s) return;
    const GLStateBlock& st = context->state;
    uint32_t mask = 0;
    for (uint32_t u = 0; u < 8; ++u) {
        if (!((st.texture.enabledTextureUnitMask >> u) & 1)) continue;
        const TextureUnitEnables& en = st.enables.unitEnables[u];
        if (en.texGen[0] && en.texGen[1] && en.texGen[2] && en.texGen[3]) continue;
        const uint32_t code = en.enabledTarget == 12 ? kTextureExternal + 1 : en.enabledTarget;
        // The unit's coordinates are taken whether or not its texture is
        // complete now: completeness may change (a filter, a level) with no
        // new validation of the draw paths, while the fragment key follows
        // it at every draw.
        if (boundTexture(context, u, code)) mask |= 1u << (8 + u);
    }
    s->unitEnableMask = mask;
}

// ---- Constants ------------------------------------------------------------------------

void ffSetFragmentConstant(FFFragmentState* s, uint32_t reg, const float* values, uint32_t mask) {
    if (reg >= kFFFragmentConstants) return;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        s->constants[reg * 4 + c] = values[c];
        s->constantChanged[reg * 4 + c] = 1;
    }
    s->anyConstantChanged = 1;
}

void ffUpdateFragmentConstants(GLContext* context) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s) return;
    const StateDirtySet& d = context->hwDirty;
    if (d.currentBits & (CURRENT_COLOR | CURRENT_SECONDARY_COLOR)) currentColours(context, s);
    if (d.fogBits) fogConstants(context, s, d.fogBits & FOG_COLOR, d.fogBits & (FOG_DENSITY | FOG_START | FOG_END));
    if (d.textureUnitBits)
        for (uint32_t u = 0; u < 8; ++u)
            if (((d.textureUnitMask[0] >> u) & 1) && (d.textureUnitBits[u] & (1ull << 13))) envColour(context, s, u);
}

// ---- Life ---------------------------------------------------------------------------------

void ffFragmentCreateContext(GLContext* context) {
    if (context->modules.ffFragment) return;
    auto* s = static_cast<FFFragmentState*>(calloc(1, sizeof(FFFragmentState)));
    if (!s) return;
    s->tokens = static_cast<uint32_t*>(calloc(kFFFragmentTokenWords, sizeof(uint32_t)));
    if (!s->tokens || !s->cache.create()) {
        free(s->tokens);
        free(s);
        return;
    }
    s->tokenWords = kFFFragmentTokenWords;
    s->changed = 1;
    s->key.colorOutputs = 1;
    const float literals[4] = {0.5f, 1.0f, 0.03125f, 4.0f}, zeroOne[4] = {0, 1, 0, 0};
    ffSetFragmentConstant(s, 0, literals);
    ffSetFragmentConstant(s, 1, zeroOne);
    fogConstants(context, s, true, true);
    float ref = context->state.colorBuffer.alphaRef;
    if (context->state.enables.effectiveFragmentClamp) ref = std::clamp(ref, 0.0f, 1.0f);
    const float alphaRef[4] = {ref, 0, 0, 0};
    ffSetFragmentConstant(s, 12, alphaRef, 0x1);
    float logic[4] = {-1.0f, -1.0f, 0, 0};
    const uint32_t op = context->state.colorBuffer.logicOpMode;
    if (op == GL_NOOP) logic[0] = logic[1] = 0.0f;
    if (op == GL_CLEAR || op == GL_SET) {
        const uint32_t allBits = 0xFFFFFFFFu;
        std::memcpy(&logic[0], &allBits, 4);
        logic[1] = op == GL_SET ? 1.0f : 0.0f;
    }
    ffSetFragmentConstant(s, 13, logic, 0x3);
    currentColours(context, s);
    context->modules.ffFragment = s;
}

void ffFragmentFreeContext(GLContext* context) {
    FFFragmentState* s = context->modules.ffFragment;
    if (!s) return;
    for (uint32_t i = 0; s->cache.entries && i < kFFCacheEntries; ++i) {
        FFFragmentCacheEntry& e = s->cache.entries[i];
        if (e.hwShader && context->hooks.DestroyProgramHardware)
            context->hooks.DestroyProgramHardware(context, e.hwShader);
        e.hwShader = nullptr;
    }
    s->cache.destroy();
    free(s->tokens);
    if (ProgramObject* ff = context->modules.fixedFunctionProgram) {
        UniformStorageHolder*& holder = ff->uniformHolders[kStageFragment][0];
        uniformStorageRelease(context, holder);
        holder = nullptr;
        ff->uniformSlotCount[kStageFragment] = 0;
    }
    free(s);
    context->modules.ffFragment = nullptr;
}
