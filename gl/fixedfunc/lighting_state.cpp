// Lights, light model and materials. A light's position and spot direction
// are taken into eye coordinates once, when given; the state queries return
// those eye-space values. Material colours the current colour drives
// (colour material) are left to the colour.
#include "gl/fixedfunc/lighting_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/context/fixed_point.h"
#include "gl/context/room_hooks.h"
#include "gl/fixedfunc/pending_values.h"
#include "gl/shader/program_lookup.h"

namespace {

bool checks(const GLContext* context) { return glChecksArguments(context); }

void refuseChecked(GLContext* context, uint32_t code) {
    if (checks(context)) glRecordErrorIn(context, code);
}

bool lightParam(uint32_t pname) { return pname >= GL_AMBIENT && pname <= GL_QUADRATIC_ATTENUATION; }

// How many values a light parameter has.
uint32_t lightValueCount(uint32_t pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return lightParam(pname) ? 1 : 0;
    }
}

uint16_t lightMark(uint32_t pname) {
    switch (pname) {
    case GL_AMBIENT: return LIGHT_AMBIENT;
    case GL_DIFFUSE: return LIGHT_DIFFUSE;
    case GL_SPECULAR: return LIGHT_SPECULAR;
    case GL_POSITION: return LIGHT_POSITION;
    case GL_SPOT_DIRECTION: return LIGHT_SPOT_DIRECTION;
    case GL_SPOT_EXPONENT: return LIGHT_SPOT_EXPONENT;
    case GL_SPOT_CUTOFF: return LIGHT_SPOT_CUTOFF;
    case GL_CONSTANT_ATTENUATION: return LIGHT_CONSTANT_ATTENUATION;
    case GL_LINEAR_ATTENUATION: return LIGHT_LINEAR_ATTENUATION;
    default: return LIGHT_QUADRATIC_ATTENUATION;
    }
}

// The error a light value earns with the checks on; 0 when it is taken.
uint32_t lightValueError(uint32_t pname, float v) {
    switch (pname) {
    case GL_SPOT_EXPONENT: return v >= 0.0f && v <= 128.0f ? 0u : uint32_t(kGLInvalidValue);
    case GL_SPOT_CUTOFF: return v == 180.0f || (v >= 0.0f && v <= 90.0f) ? 0u : uint32_t(kGLInvalidValue);
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return v >= 0.0f ? 0u : uint32_t(kGLInvalidValue);
    default: return 0;
    }
}

const float* modelviewTop(GLContext* context) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const MatrixStackEntry* e = matrixCurrentEntry(context, kMatrixModelview);
    return e ? e->matrix : kIdentity;
}

// ---- Materials ------------------------------------------------------------------

// The lighting marks of one face's parameter; the back face's are six bits
// above the front's.
uint32_t materialMarks(uint32_t pname, bool back) {
    uint32_t bits = 0;
    switch (pname) {
    case GL_AMBIENT: bits = LIGHTING_FRONT_AMBIENT; break;
    case GL_DIFFUSE: bits = LIGHTING_FRONT_DIFFUSE; break;
    case GL_AMBIENT_AND_DIFFUSE: bits = LIGHTING_FRONT_AMBIENT | LIGHTING_FRONT_DIFFUSE; break;
    case GL_SPECULAR: bits = LIGHTING_FRONT_SPECULAR; break;
    case GL_EMISSION: bits = LIGHTING_FRONT_EMISSION; break;
    case GL_SHININESS: bits = LIGHTING_FRONT_SHININESS; break;
    case GL_COLOR_INDEXES: bits = LIGHTING_FRONT_COLOR_INDEXES; break;
    default: return 0;
    }
    return back ? bits << 6 : bits;
}

float clampShininess(float v) { return v < 0.0f ? 0.0f : (v > 128.0f ? 128.0f : v); }

void storeMaterial(Material& m, uint32_t pname, const float* v) {
    switch (pname) {
    case GL_AMBIENT: memcpy(m.ambient, v, sizeof m.ambient); return;
    case GL_DIFFUSE: memcpy(m.diffuse, v, sizeof m.diffuse); return;
    case GL_AMBIENT_AND_DIFFUSE:
        memcpy(m.ambient, v, sizeof m.ambient);
        memcpy(m.diffuse, v, sizeof m.diffuse);
        return;
    case GL_SPECULAR: memcpy(m.specular, v, sizeof m.specular); return;
    case GL_EMISSION: memcpy(m.emission, v, sizeof m.emission); return;
    case GL_SHININESS: m.shininess = clampShininess(v[0]); return;
    case GL_COLOR_INDEXES: memcpy(m.colorIndexes, v, sizeof m.colorIndexes); return;
    default: return;
    }
}

bool frontFace(uint32_t face) { return face == GL_FRONT || face == GL_FRONT_AND_BACK; }
bool backFace(uint32_t face) { return face == GL_BACK || face == GL_FRONT_AND_BACK; }

// A program of the vertex or fragment stage other than the fixed-function
// one: GLSL and assembly programs read the material as built-in state.
bool programReadsMaterial(GLContext* context) {
    for (const uint32_t stage : {uint32_t(kStageVertex), uint32_t(kStageFragment)}) {
        ProgramObject* program = nullptr;
        getActiveStageProgram(context, &program, stage);
        if (program && program != context->modules.fixedFunctionProgram) return true;
    }
    return false;
}

// Lighting on, or a program that reads the material: the vertices held
// back (or, inside glBegin/glEnd, those given so far) are drawn with the
// old material first.
void flushForMaterial(GLContext* context) {
    if (!context->state.enables.lighting && !programReadsMaterial(context)) return;
    if (context->beginEnd == kBeginEndInside)
        immFlushForMaterialChange(context, 0);
    else
        flushPendingVertices(context);
}

// A change the setter may hold back: a valid face, name and value (a
// refused one is refused at once, by storeAndMark).
bool materialChangeValid(uint32_t face, uint32_t pname, const float* values) {
    if (!frontFace(face) && !backFace(face)) return false;
    if (!materialMarks(pname, false)) return false;
    return pname != GL_SHININESS || (values[0] >= 0.0f && values[0] <= 128.0f);
}

// Between glBegin and glEnd a program's material does not change until the
// primitive ends (GL leaves it open whether it does before glEnd): the
// change is held for glEnd, which draws the vertices given so far first.
// With the hold full the change is made now, as with lighting.
bool deferMaterialChange(GLContext* context, uint32_t face, uint32_t pname, const float* values) {
    if (context->beginEnd != kBeginEndInside || !programReadsMaterial(context)) return false;
    ImmediateState& s = context->imm;
    constexpr uint32_t kHeld = sizeof s.deferredMaterials / sizeof s.deferredMaterials[0];
    if (s.deferredMaterialCount >= kHeld || !materialChangeValid(face, pname, values)) return false;
    ImmediateState::DeferredMaterial& d = s.deferredMaterials[s.deferredMaterialCount++];
    d.face = face;
    d.pname = pname;
    const uint32_t n = pname == GL_SHININESS ? 1 : 4;
    for (uint32_t i = 0; i < 4; ++i) d.values[i] = i < n ? values[i] : 0.0f;
    return true;
}

// Steps 3 to 5 of every material setter: the face and the name checked,
// the value stored and marked.
void storeAndMark(GLContext* context, uint32_t face, uint32_t pname, const float* values) {
    if (!frontFace(face) && !backFace(face)) return refuseChecked(context, kGLInvalidEnum);
    if (!materialMarks(pname, false)) return refuseChecked(context, kGLInvalidEnum);
    // A shininess outside [0, 128] is refused; unchecked it is clamped.
    if (pname == GL_SHININESS && !(values[0] >= 0.0f && values[0] <= 128.0f))
        return refuseChecked(context, kGLInvalidValue);
    LightingState& l = context->state.lighting;
    uint32_t bits = 0;
    if (frontFace(face)) {
        storeMaterial(l.front, pname, values);
        bits |= materialMarks(pname, false);
    }
    if (backFace(face)) {
        storeMaterial(l.back, pname, values);
        bits |= materialMarks(pname, true);
    }
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, bits);
}

uint32_t materialValueCount(uint32_t pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return 0;
    }
}

const float* currentColor(const GLContext* context) {
    return context->state.current.attribs ? &context->state.current.attribs[kCurrentAttribColor].x : nullptr;
}

}  // namespace

// ---- Lights ---------------------------------------------------------------------

void lightSetParam(GLContext* context, uint32_t light, uint32_t pname, const float* values) {
    if (!values) return;
    // An index past the lights is refused with the checks on and dropped
    // without them: it would write past the light records.
    if (light >= uint32_t(kLights)) return refuseChecked(context, kGLInvalidEnum);
    if (!lightParam(pname)) return refuseChecked(context, kGLInvalidEnum);
    if (checks(context))
        if (const uint32_t error = lightValueError(pname, values[0])) return glRecordErrorIn(context, error);
    LightSource& s = context->state.lighting.lights[light];
    switch (pname) {
    case GL_AMBIENT: memcpy(s.ambient, values, sizeof s.ambient); break;
    case GL_DIFFUSE: memcpy(s.diffuse, values, sizeof s.diffuse); break;
    case GL_SPECULAR: memcpy(s.specular, values, sizeof s.specular); break;
    case GL_POSITION:
        memcpy(s.position, values, sizeof s.position);
        if (values[0] == 0.0f && values[1] == 0.0f && values[2] == 0.0f && values[3] == 0.0f) {
            const float kHeadOn[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            memcpy(s.eyePosition, kHeadOn, sizeof kHeadOn);
        } else {
            vec4TransformByMatrix(s.eyePosition, values, modelviewTop(context));
        }
        break;
    case GL_SPOT_DIRECTION: {
        const float direction[4] = {values[0], values[1], values[2], 0.0f};
        vec4TransformByMatrix(s.eyeSpotDirection, direction, modelviewTop(context));
        s.eyeSpotDirection[3] = 0.0f;
        vec3Normalize(s.eyeSpotDirectionNormalized, s.eyeSpotDirection);
        s.eyeSpotDirectionNormalized[3] = 0.0f;
        break;
    }
    case GL_SPOT_EXPONENT: s.spotExponent = values[0]; break;
    case GL_SPOT_CUTOFF: s.spotCutoff = values[0]; break;
    case GL_CONSTANT_ATTENUATION: s.constantAttenuation = values[0]; break;
    case GL_LINEAR_ATTENUATION: s.linearAttenuation = values[0]; break;
    default: s.quadraticAttenuation = values[0]; break;
    }
    stateMarkLight(context, light, lightMark(pname));
}

void lightfv(GLContext* context, uint32_t light, uint32_t pname, const float* values) {
    lightSetParam(context, light - GL_LIGHT0, pname, values);
}

void lightx(GLContext* context, uint32_t light, uint32_t pname, int32_t value) {
    if (pname < GL_SPOT_EXPONENT || pname > GL_QUADRATIC_ATTENUATION) return refuseChecked(context, kGLInvalidEnum);
    const float v = fixedToFloat(value);
    lightfv(context, light, pname, &v);
}

void lightxv(GLContext* context, uint32_t light, uint32_t pname, const int32_t* values) {
    const uint32_t n = lightValueCount(pname);
    if (!n) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!values) return;
    float v[4] = {};
    for (uint32_t i = 0; i < n; ++i) v[i] = fixedToFloat(values[i]);
    lightfv(context, light, pname, v);
}

// ---- Light model ----------------------------------------------------------------

void lightModelSetParam(GLContext* context, uint32_t pname, const float* values) {
    if (!values) return;
    LightingState& l = context->state.lighting;
    uint32_t mark = 0;
    switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
        l.lightModelLocalViewer = values[0] != 0.0f;
        mark = LIGHTING_MODEL_LOCAL_VIEWER;
        break;
    case GL_LIGHT_MODEL_TWO_SIDE:
        l.lightModelTwoSide = values[0] != 0.0f;
        mark = LIGHTING_MODEL_TWO_SIDE;
        break;
    case GL_LIGHT_MODEL_AMBIENT:
        memcpy(l.lightModelAmbient, values, sizeof l.lightModelAmbient);
        mark = LIGHTING_MODEL_AMBIENT;
        break;
    case GL_LIGHT_MODEL_COLOR_CONTROL: {
        const float v = values[0];
        const uint32_t control = v >= 0.0f && v < 4294967296.0f ? uint32_t(v) : 0;
        if (checks(context) && control != GL_SINGLE_COLOR && control != GL_SEPARATE_SPECULAR_COLOR)
            return glRecordErrorIn(context, kGLInvalidEnum);
        l.lightModelColorControl = control;
        mark = LIGHTING_MODEL_COLOR_CONTROL;
        break;
    }
    default: return refuseChecked(context, kGLInvalidEnum);
    }
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, mark);
}

void lightModelx(GLContext* context, uint32_t pname, int32_t value) {
    if (pname != GL_LIGHT_MODEL_TWO_SIDE) return glRecordErrorIn(context, kGLInvalidEnum);
    const float v = float(value);
    lightModelSetParam(context, pname, &v);
}

void lightModelxv(GLContext* context, uint32_t pname, const int32_t* values) {
    if (pname != GL_LIGHT_MODEL_TWO_SIDE && pname != GL_LIGHT_MODEL_AMBIENT)
        return glRecordErrorIn(context, kGLInvalidEnum);
    if (!values) return;
    float v[4] = {float(values[0]), 0.0f, 0.0f, 0.0f};
    if (pname == GL_LIGHT_MODEL_AMBIENT)
        for (int i = 0; i < 4; ++i) v[i] = fixedToFloat(values[i]);
    lightModelSetParam(context, pname, v);
}

// ---- Materials ------------------------------------------------------------------

bool materialIsColorTracked(const GLContext* context, uint32_t face, uint32_t pname) {
    if (pname == GL_SHININESS || pname == GL_COLOR_INDEX) return false;
    const LightingState& l = context->state.lighting;
    if (l.colorMaterialFace != GL_FRONT_AND_BACK && l.colorMaterialFace != face) return false;
    return pname == l.colorMaterialMode ||
           (l.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE && (pname == GL_AMBIENT || pname == GL_DIFFUSE));
}

void materialfv(GLContext* context, uint32_t face, uint32_t pname, const float* values) {
    if (!values) return;
    if (context->state.enables.colorMaterialEnable && materialIsColorTracked(context, face, pname)) return;
    if (deferMaterialChange(context, face, pname, values)) return;
    flushForMaterial(context);
    storeAndMark(context, face, pname, values);
}

void materialiv(GLContext* context, uint32_t face, uint32_t pname, const float* converted) {
    materialfv(context, face, pname, converted);
}

void materialf(GLContext* context, uint32_t face, uint32_t pname, float value) {
    if (pname != GL_SHININESS) return;
    if (deferMaterialChange(context, face, GL_SHININESS, &value)) return;
    flushForMaterial(context);
    storeAndMark(context, face, GL_SHININESS, &value);
}

void materiali(GLContext* context, uint32_t face, uint32_t pname, int32_t value) {
    materialf(context, face, pname, float(value));
}

void materialx(GLContext* context, uint32_t face, uint32_t pname, int32_t value) {
    flushForMaterial(context);
    if (pname != GL_SHININESS) return glRecordErrorIn(context, kGLInvalidEnum);
    const float v = fixedToFloat(value);
    if (deferMaterialChange(context, face, pname, &v)) return;
    storeAndMark(context, face, pname, &v);
}

void materialxv(GLContext* context, uint32_t face, uint32_t pname, const int32_t* values) {
    const uint32_t n = pname == GL_COLOR_INDEXES ? 0 : materialValueCount(pname);
    if (!n) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!values) return;
    float v[4] = {};
    for (uint32_t i = 0; i < n; ++i) v[i] = fixedToFloat(values[i]);
    if (!(context->state.enables.colorMaterialEnable && materialIsColorTracked(context, face, pname)) &&
        deferMaterialChange(context, face, pname, v))
        return;
    flushForMaterial(context);
    if (context->state.enables.colorMaterialEnable && materialIsColorTracked(context, face, pname)) return;
    storeAndMark(context, face, pname, v);
}

void materialSetParam(GLContext* context, uint32_t face, uint32_t pname, const float* values) {
    storeAndMark(context, face, pname, values);
}

void applyDeferredMaterials(GLContext* context) {
    ImmediateState& s = context->imm;
    const uint32_t n = s.deferredMaterialCount;
    s.deferredMaterialCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ImmediateState::DeferredMaterial& d = s.deferredMaterials[i];
        storeAndMark(context, d.face, d.pname, d.values);
    }
}

void colorMaterial(GLContext* context, uint32_t face, uint32_t mode) {
    LightingState& l = context->state.lighting;
    if (context->state.enables.colorMaterialEnable) {
        if (context->pendingStateFlags & kPendingColor) {
            // The colour given before the change still drives the old
            // parameter.
            commitPendingColorNormal(context, kPendingColor);
            context->pendingStateFlags &= uint16_t(~kPendingColor);
            if (const float* color = currentColor(context))
                materialSetParam(context, l.colorMaterialFace, l.colorMaterialMode, color);
        }
        l.colorMaterialFace = face;
        l.colorMaterialMode = mode;
        if (const float* color = currentColor(context)) materialSetParam(context, face, mode, color);
    } else {
        l.colorMaterialFace = face;
        l.colorMaterialMode = mode;
    }
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, uint32_t(LIGHTING_COLOR_MATERIAL));
}

// ---- Reading --------------------------------------------------------------------

uint32_t lightParamValues(const GLContext* context, uint32_t light, uint32_t pname, const float** values) {
    if (light >= uint32_t(kLights)) return 0;
    const LightSource& s = context->state.lighting.lights[light];
    switch (pname) {
    case GL_AMBIENT: *values = s.ambient; return 4;
    case GL_DIFFUSE: *values = s.diffuse; return 4;
    case GL_SPECULAR: *values = s.specular; return 4;
    case GL_POSITION: *values = s.eyePosition; return 4;
    case GL_SPOT_DIRECTION: *values = s.eyeSpotDirection; return 3;
    case GL_SPOT_EXPONENT: *values = &s.spotExponent; return 1;
    case GL_SPOT_CUTOFF: *values = &s.spotCutoff; return 1;
    case GL_CONSTANT_ATTENUATION: *values = &s.constantAttenuation; return 1;
    case GL_LINEAR_ATTENUATION: *values = &s.linearAttenuation; return 1;
    case GL_QUADRATIC_ATTENUATION: *values = &s.quadraticAttenuation; return 1;
    default: return 0;
    }
}

uint32_t materialParamValues(const GLContext* context, uint32_t face, uint32_t pname, const float** values) {
    const LightingState& l = context->state.lighting;
    const Material* m = face == GL_FRONT ? &l.front : (face == GL_BACK ? &l.back : nullptr);
    if (!m) return 0;
    switch (pname) {
    case GL_AMBIENT: *values = m->ambient; return 4;
    case GL_DIFFUSE: *values = m->diffuse; return 4;
    case GL_SPECULAR: *values = m->specular; return 4;
    case GL_EMISSION: *values = m->emission; return 4;
    case GL_SHININESS: *values = &m->shininess; return 1;
    case GL_COLOR_INDEXES: *values = m->colorIndexes; return 3;
    default: return 0;
    }
}

void getLightxv(GLContext* context, uint32_t light, uint32_t pname, int32_t* out) {
    const float* values = nullptr;
    const uint32_t n = lightParamValues(context, light - GL_LIGHT0, pname, &values);
    if (!n) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!out) return;
    for (uint32_t i = 0; i < n; ++i) out[i] = floatToFixed(values[i]);
}

void getMaterialxv(GLContext* context, uint32_t face, uint32_t pname, int32_t* out) {
    const float* values = nullptr;
    const uint32_t n = pname == GL_COLOR_INDEXES ? 0 : materialParamValues(context, face, pname, &values);
    if (!n) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!out) return;
    for (uint32_t i = 0; i < n; ++i) out[i] = floatToFixed(values[i]);
}

// The vertices given so far are drawn with the material they were given
// under; the last of them (final) are left to the glEnd that ends the
// primitive.
void immFlushForMaterialChange(GLContext* context, uint8_t final) {
    if (!final) gRoomHooks.immHandOverForMaterialChange(context);
}
