// glTexEnv and glTexGen state of the active texture unit.
#include "gl/objects/texture_env.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/room_hooks.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/texture_object.h"
#include "gl/context/fixed_point.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/lazy_validation.h"

namespace {

constexpr uint32_t kSourceRgb0 = GL_SOURCE0_RGB, kSourceAlpha0 = GL_SOURCE0_ALPHA;
constexpr uint32_t kOperandRgb0 = GL_OPERAND0_RGB, kOperandAlpha0 = GL_OPERAND0_ALPHA;

void refuseChecked(GLContext* context, uint32_t code) {
    if (glChecksArguments(context)) glRecordErrorIn(context, code);
}

// The active unit's record; null past the units the state keeps.
TextureUnitRecord* activeUnit(GLContext* context, uint32_t* unit) {
    *unit = context->state.texture.activeUnit;
    return *unit < uint32_t(kTextureUnitEnables) ? &context->state.texture.units[*unit] : nullptr;
}

// A dirty bit of the unit's texture record: (byte, value).
struct DirtyBit {
    uint8_t byte, bits;
};

bool oneOf(uint32_t v, std::initializer_list<uint32_t> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

bool validCombineRgb(uint32_t v) {
    return oneOf(v, {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB,
                     GL_DOT3_RGBA, GL_DOT3_RGB_EXT, GL_DOT3_RGBA_EXT, GL_MODULATE_ADD_ATI, GL_MODULATE_SIGNED_ADD_ATI,
                     GL_MODULATE_SUBTRACT_ATI});
}
bool validCombineAlpha(uint32_t v) {
    return oneOf(v, {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT, GL_MODULATE_ADD_ATI,
                     GL_MODULATE_SIGNED_ADD_ATI, GL_MODULATE_SUBTRACT_ATI});
}
bool validSource(uint32_t v) {
    return v == GL_ZERO || v == GL_ONE || (v >= GL_TEXTURE0 && v <= GL_TEXTURE7) ||
           oneOf(v, {GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS});
}

// Where a GL_TEXTURE_ENV parameter goes: its field, whether its value is
// good, and its dirty bit. False for a name GL_TEXTURE_ENV does not have.
struct EnvField {
    uint32_t* word = nullptr;  // enumerants
    float* number = nullptr;   // scales
    bool colour = false;
    bool valid = true;
    DirtyBit dirty{};
};

bool envField(TextureEnvState& env, uint32_t pname, uint32_t value, EnvField& f) {
    if (pname == GL_TEXTURE_ENV_MODE) {
        f.word = &env.mode;
        f.valid = oneOf(value, {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD, GL_COMBINE, GL_COMBINE4_NV});
        f.dirty = {1, 0x10};
    } else if (pname == GL_TEXTURE_ENV_COLOR) {
        f.colour = true;
        f.dirty = {1, 0x20};
    } else if (pname == GL_COMBINE_RGB) {
        f.word = &env.combineRGB;
        f.valid = validCombineRgb(value);
        f.dirty = {2, 0x01};
    } else if (pname == GL_COMBINE_ALPHA) {
        f.word = &env.combineAlpha;
        f.valid = validCombineAlpha(value);
        f.dirty = {1, 0x80};
    } else if (pname >= kSourceRgb0 && pname <= GL_SOURCE3_RGB_NV) {
        const uint32_t i = pname - kSourceRgb0;
        f.word = &env.srcRGB[i];
        f.valid = validSource(value);
        f.dirty = {2, uint8_t(0x02 << i)};
    } else if (pname >= kSourceAlpha0 && pname <= GL_SOURCE3_ALPHA_NV) {
        const uint32_t i = pname - kSourceAlpha0;
        f.word = &env.srcAlpha[i];
        f.valid = validSource(value);
        f.dirty = i < 3 ? DirtyBit{2, uint8_t(0x20 << i)} : DirtyBit{3, 0x01};
    } else if (pname >= kOperandRgb0 && pname <= GL_OPERAND3_RGB_NV) {
        const uint32_t i = pname - kOperandRgb0;
        f.word = &env.operandRGB[i];
        f.valid = oneOf(value, {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
        f.dirty = {3, uint8_t(0x02 << i)};
    } else if (pname >= kOperandAlpha0 && pname <= GL_OPERAND3_ALPHA_NV) {
        const uint32_t i = pname - kOperandAlpha0;
        f.word = &env.operandAlpha[i];
        f.valid = oneOf(value, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
        f.dirty = i < 3 ? DirtyBit{3, uint8_t(0x20 << i)} : DirtyBit{4, 0x01};
    } else if (pname == GL_RGB_SCALE) {
        f.number = &env.rgbScale;
        f.dirty = {4, 0x02};
    } else if (pname == GL_ALPHA_SCALE) {
        f.number = &env.alphaScale;
        f.dirty = {4, 0x04};
    } else {
        return false;
    }
    return true;
}

// GL_TEXTURE_ENV is not part of a forward-compatible context or a core
// profile without the compatibility extension.
bool legacyEnvRefused(GLContext* context) {
    if (!(context->forwardCompatible || (context->api == kApiCore && context->coreProfile))) return false;
    glRecordErrorIn(context, kGLInvalidOperation);
    return true;
}

// Integer colour components as GL scales them: 2^31 - 1 to 1.0, no lower
// than -1.
float intColour(int32_t v) { return std::max(float(double(v) * (2147483649.0 / 4611686018427387904.0)), -1.0f); }

bool fixedEnvScaled(uint32_t target, uint32_t pname) {
    return target == GL_TEXTURE_FILTER_CONTROL || pname == GL_ALPHA_SCALE || pname == GL_RGB_SCALE;
}
bool fixedEnvEnumerant(uint32_t pname) {
    return pname == GL_TEXTURE_ENV_MODE || pname == GL_COMBINE_RGB || pname == GL_COMBINE_ALPHA ||
           (pname >= kSourceRgb0 && pname <= GL_SOURCE2_RGB) || (pname >= kSourceAlpha0 && pname <= GL_SOURCE2_ALPHA) ||
           (pname >= kOperandRgb0 && pname <= GL_OPERAND2_RGB) ||
           (pname >= kOperandAlpha0 && pname <= GL_OPERAND2_ALPHA);
}

// The value a GLfixed glTexEnv hands on for a scalar parameter.
float fixedEnvValue(uint32_t target, uint32_t pname, int32_t value) {
    if (fixedEnvScaled(target, pname)) return fixedToFloat(value);
    if (target == GL_POINT_SPRITE || fixedEnvEnumerant(pname)) return float(value);
    return 0.0f;
}

// ---- Coordinate generation ----------------------------------------------------

TextureCoordGen* genCoord(GLContext* context, uint32_t coord, uint32_t* index) {
    uint32_t unit;
    TextureUnitRecord* r = activeUnit(context, &unit);
    if (!r || coord < GL_S || coord > GL_Q) return nullptr;
    *index = coord - GL_S;
    return &r->gen[*index];
}

bool genModeAccepted(uint32_t index, uint32_t mode) {
    switch (index) {
    case 0:
    case 1: return oneOf(mode, {GL_EYE_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP, GL_NORMAL_MAP, GL_REFLECTION_MAP});
    case 2: return oneOf(mode, {GL_EYE_LINEAR, GL_OBJECT_LINEAR, GL_NORMAL_MAP, GL_REFLECTION_MAP});
    default: return mode == GL_EYE_LINEAR || mode == GL_OBJECT_LINEAR;
    }
}

// The body of every glTexGen form: the plane values as floats, the mode as
// values[0].
void texGenCommon(GLContext* context, uint32_t coord, uint32_t pname, const float* values) {
    flushPendingVertices(context);
    uint32_t index = 0;
    TextureCoordGen* g = genCoord(context, coord, &index);
    if (!g) return refuseChecked(context, kGLInvalidEnum);
    markTextureUnitDirty(context, context->state.texture.activeUnit, 1, uint8_t(1u << index));
    armLazyDrawValidation(context);
    switch (pname) {
    case GL_OBJECT_PLANE: memcpy(g->objectPlane, values, sizeof g->objectPlane); return;
    case GL_EYE_PLANE:
        // Kept in eye space: later modelview changes leave the plane as it is.
        gRoomHooks.planeToEyeSpace(context, g->eyePlane, values);
        return;
    case GL_TEXTURE_GEN_MODE: {
        const uint32_t mode = uint32_t(values[0]);
        if (!genModeAccepted(index, mode)) return refuseChecked(context, kGLInvalidEnum);
        g->mode = mode;
        return;
    }
    default: return refuseChecked(context, kGLInvalidEnum);
    }
}

// The scalar forms set the mode only; other names are ignored here.
void texGenScalar(GLContext* context, uint32_t coord, uint32_t pname, float value) {
    if (pname != GL_TEXTURE_GEN_MODE) return;
    const float v[4] = {value, 0, 0, 0};
    texGenCommon(context, coord, pname, v);
}

// The queried values as floats: 1 for the mode, 4 for a plane, 0 (and the
// error) for anything else. *badCoord says the coordinate was not S..Q.
uint32_t texGenQuery(GLContext* context, uint32_t coord, uint32_t pname, float* out, bool* badCoord) {
    uint32_t index = 0;
    TextureCoordGen* g = genCoord(context, coord, &index);
    *badCoord = g == nullptr;
    const uint32_t count = pname == GL_TEXTURE_GEN_MODE                          ? 1
                           : (pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE) ? 4
                                                                                 : 0;
    if (!g || count == 0) {
        refuseChecked(context, kGLInvalidEnum);
        return *badCoord ? count : 0;
    }
    if (pname == GL_TEXTURE_GEN_MODE)
        out[0] = float(g->mode);
    else
        memcpy(out, pname == GL_OBJECT_PLANE ? g->objectPlane : g->eyePlane, 4 * sizeof(float));
    return count;
}

}  // namespace

void initTextureEnvDefaults(GLContext* context) {
    for (TextureUnitRecord& r : context->state.texture.units) {
        TextureEnvState& e = r.env;
        e = TextureEnvState{};
        e.mode = e.combineRGB = e.combineAlpha = GL_MODULATE;
        const uint32_t sources[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
        for (int i = 0; i < 3; ++i) e.srcRGB[i] = e.srcAlpha[i] = sources[i];
        for (int i = 0; i < 4; ++i) {
            e.operandRGB[i] = i == 2 ? GL_SRC_ALPHA : GL_SRC_COLOR;
            e.operandAlpha[i] = GL_SRC_ALPHA;
        }
        e.rgbScale = e.alphaScale = 1.0f;
        for (int k = 0; k < 4; ++k) {
            TextureCoordGen& g = r.gen[k];
            g = TextureCoordGen{};
            g.mode = GL_EYE_LINEAR;
            if (k < 2) g.eyePlane[k] = g.objectPlane[k] = 1.0f;
        }
    }
}

void texEnvCommon(GLContext* context, uint32_t target, uint32_t pname, const float* values) {
    uint32_t unit;
    TextureUnitRecord* r = activeUnit(context, &unit);
    // An enum value comes as a float; one outside the codes (or not a
    // number) names none.
    const float given = values[0];
    const uint32_t value = given >= 0.0f && given < 4294967296.0f ? uint32_t(given) : 0;
    if (target == GL_TEXTURE_FILTER_CONTROL) {
        if (pname != GL_TEXTURE_LOD_BIAS) return refuseChecked(context, kGLInvalidEnum);
        flushPendingVertices(context);
        if (!r) return;
        r->env.lodBias = values[0];
        return markTextureUnitDirty(context, unit, 1, 0x40);
    }
    if (target == GL_POINT_SPRITE) {
        if (pname != GL_COORD_REPLACE) return refuseChecked(context, kGLInvalidEnum);
        flushPendingVertices(context);
        if (!r) return;
        r->env.coordReplace = values[0] != 0.0f;
        return markTextureUnitDirty(context, unit, 4, 0x08);
    }
    if (target != GL_TEXTURE_ENV || !r) return refuseChecked(context, kGLInvalidEnum);
    EnvField f;
    if (!envField(r->env, pname, value, f) || !f.valid) return refuseChecked(context, kGLInvalidEnum);
    // The scales are 1, 2 or 4.
    if (f.number && values[0] != 1.0f && values[0] != 2.0f && values[0] != 4.0f)
        return refuseChecked(context, kGLInvalidValue);
    flushPendingVertices(context);
    if (f.word)
        *f.word = value;
    else if (f.number)
        *f.number = values[0];
    else
        memcpy(r->env.color, values, sizeof r->env.color);
    markTextureUnitDirty(context, unit, f.dirty.byte, f.dirty.bits);
}

int32_t texEnvValueCount(uint32_t pname) {
    if (pname == GL_TEXTURE_LOD_BIAS || pname == GL_COORD_REPLACE) return 1;
    TextureEnvState env{};
    EnvField f;
    if (!envField(env, pname, 0, f)) return -1;
    return f.colour ? 4 : 1;
}

void implTexEnvf(GLContext* context, uint32_t target, uint32_t pname, float value) {
    if (pname == GL_TEXTURE_ENV_COLOR) return;
    const float v[4] = {value, 0, 0, 0};
    texEnvCommon(context, target, pname, v);
}
void implTexEnvi(GLContext* context, uint32_t target, uint32_t pname, int32_t value) {
    implTexEnvf(context, target, pname, float(value));
}
void implTexEnvfv(GLContext* context, uint32_t target, uint32_t pname, const float* values) {
    texEnvCommon(context, target, pname, values);
}
void implTexEnviv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values) {
    float v[4] = {float(values[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_ENV_COLOR)
        for (int i = 0; i < 4; ++i) v[i] = intColour(values[i]);
    texEnvCommon(context, target, pname, v);
}
void implTexEnvx(GLContext* context, uint32_t target, uint32_t pname, int32_t value) {
    if (target == GL_TEXTURE_ENV && legacyEnvRefused(context)) return;
    if (target == GL_TEXTURE_FILTER_CONTROL && pname == GL_TEXTURE_LOD_BIAS && legacyEnvRefused(context)) return;
    if (pname == GL_TEXTURE_ENV_COLOR) return refuseChecked(context, kGLInvalidEnum);
    const float v[4] = {fixedEnvValue(target, pname, value), 0, 0, 0};
    texEnvCommon(context, target, pname, v);
}
void implTexEnvxv(GLContext* context, uint32_t target, uint32_t pname, const int32_t* values) {
    if (target == GL_TEXTURE_ENV && legacyEnvRefused(context)) return;
    float v[4] = {fixedEnvValue(target, pname, values[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_ENV_COLOR)
        for (int i = 0; i < 4; ++i) v[i] = fixedToFloat(values[i]);
    texEnvCommon(context, target, pname, v);
}

uint32_t getTexEnv(GLContext* context, uint32_t target, uint32_t pname, float* out) {
    uint32_t unit;
    const TextureUnitRecord* r = activeUnit(context, &unit);
    if (r && target == GL_TEXTURE_FILTER_CONTROL && pname == GL_TEXTURE_LOD_BIAS) {
        out[0] = r->env.lodBias;
        return 1;
    }
    if (r && target == GL_POINT_SPRITE && pname == GL_COORD_REPLACE) {
        out[0] = r->env.coordReplace ? 1.0f : 0.0f;
        return 1;
    }
    const bool sourceOrOperand =
        (pname >= kSourceRgb0 && pname <= GL_SOURCE2_RGB) || (pname >= kSourceAlpha0 && pname <= GL_SOURCE2_ALPHA) ||
        (pname >= kOperandRgb0 && pname <= GL_OPERAND2_RGB) || (pname >= kOperandAlpha0 && pname <= GL_OPERAND2_ALPHA);
    if (r && target == GL_TEXTURE_ENV &&
        (sourceOrOperand || oneOf(pname, {GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB, GL_COMBINE_ALPHA, GL_RGB_SCALE,
                                          GL_ALPHA_SCALE, GL_TEXTURE_ENV_COLOR}))) {
        TextureEnvState env = r->env;
        EnvField f;
        envField(env, pname, 0, f);
        if (f.word)
            out[0] = float(*f.word);
        else if (f.number)
            out[0] = *f.number;
        if (!f.colour) return 1;
        const bool clamp = fragmentClampInEffect(context);
        for (int i = 0; i < 4; ++i) out[i] = clamp ? std::clamp(env.color[i], 0.0f, 1.0f) : env.color[i];
        return 4;
    }
    refuseChecked(context, kGLInvalidEnum);
    return 0;
}

void implGetTexEnvfv(GLContext* context, uint32_t target, uint32_t pname, float* out) {
    float v[4];
    const uint32_t n = getTexEnv(context, target, pname, v);
    memcpy(out, v, n * sizeof(float));
}

void implGetTexEnvxv(GLContext* context, uint32_t target, uint32_t pname, int32_t* out) {
    float v[4];
    const uint32_t n = getTexEnv(context, target, pname, v);
    const bool scaled = pname == GL_RGB_SCALE || pname == GL_ALPHA_SCALE || pname == GL_TEXTURE_LOD_BIAS ||
                        pname == GL_TEXTURE_ENV_COLOR;
    for (uint32_t i = 0; i < n; ++i) out[i] = scaled ? floatToFixed(v[i]) : int32_t(v[i]);
}

void implTexGenfv(GLContext* context, uint32_t coord, uint32_t pname, const float* values) {
    texGenCommon(context, coord, pname, values);
}
void implTexGendv(GLContext* context, uint32_t coord, uint32_t pname, const double* values) {
    const int n = pname == GL_TEXTURE_GEN_MODE ? 1 : 4;
    float v[4] = {};
    for (int i = 0; i < n; ++i) v[i] = float(values[i]);
    texGenCommon(context, coord, pname, v);
}
void implTexGeniv(GLContext* context, uint32_t coord, uint32_t pname, const int32_t* values) {
    const int n = pname == GL_TEXTURE_GEN_MODE ? 1 : 4;
    float v[4] = {};
    for (int i = 0; i < n; ++i) v[i] = float(values[i]);
    texGenCommon(context, coord, pname, v);
}
void implTexGenxv(GLContext* context, uint32_t coord, uint32_t pname, const int32_t* values) {
    const int n = pname == GL_TEXTURE_GEN_MODE ? 1 : 4;
    float v[4] = {};
    for (int i = 0; i < n; ++i) v[i] = fixedToFloat(values[i]);
    texGenCommon(context, coord, pname, v);
}
void implTexGenf(GLContext* context, uint32_t coord, uint32_t pname, float value) {
    texGenScalar(context, coord, pname, value);
}
void implTexGend(GLContext* context, uint32_t coord, uint32_t pname, double value) {
    texGenScalar(context, coord, pname, float(value));
}
void implTexGeni(GLContext* context, uint32_t coord, uint32_t pname, int32_t value) {
    texGenScalar(context, coord, pname, float(value));
}
void implTexGenx(GLContext* context, uint32_t coord, uint32_t pname, int32_t value) {
    texGenScalar(context, coord, pname, fixedToFloat(value));
}

void implGetTexGenfv(GLContext* context, uint32_t coord, uint32_t pname, float* out) {
    float v[4];
    bool bad;
    const uint32_t n = texGenQuery(context, coord, pname, v, &bad);
    if (!bad) memcpy(out, v, n * sizeof(float));
}
void implGetTexGendv(GLContext* context, uint32_t coord, uint32_t pname, double* out) {
    float v[4] = {};
    bool bad;
    const uint32_t n = texGenQuery(context, coord, pname, v, &bad);
    for (uint32_t i = 0; i < n; ++i) out[i] = bad ? 0.0 : double(v[i]);
}
void implGetTexGeniv(GLContext* context, uint32_t coord, uint32_t pname, int32_t* out) {
    float v[4] = {};
    bool bad;
    const uint32_t n = texGenQuery(context, coord, pname, v, &bad);
    for (uint32_t i = 0; i < n; ++i) out[i] = bad ? 0 : int32_t(v[i]);
}
// Planes are not answered in fixed point: nothing written, no error.
void implGetTexGenxv(GLContext* context, uint32_t coord, uint32_t pname, int32_t* out) {
    if (pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE) return;
    float v[4];
    bool bad;
    const uint32_t n = texGenQuery(context, coord, pname, v, &bad);
    if (!bad && n == 1) out[0] = floatToFixed(v[0]);
}
