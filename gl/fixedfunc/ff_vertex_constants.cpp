// The constants of the generated vertex programs: one layout of 199
// registers for every program of the context (ff_vertex_state.h), filled at
// creation and then refreshed only where the validation marks state
// changed, each written component marked for upload.
#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr float kLog2E = 1.442695f;
constexpr float kDegreesToRadians = 0.017453292f;

// Row r of a column-major matrix.
void row(const float* m, uint32_t r, float* out) {
    for (uint32_t c = 0; c < 4; ++c) out[c] = m[4 * c + r];
}

void setRows(FFVertexState* s, uint32_t first, const float* m) {
    for (uint32_t r = 0; r < 4; ++r) {
        float v[4];
        row(m, r, v);
        ffSetVertexConstant(s, first + r, v);
    }
}

void setOne(FFVertexState* s, uint32_t reg, uint32_t component, float value) {
    float v[4] = {};
    v[component] = value;
    ffSetVertexConstant(s, reg, v, 1u << component);
}

bool isIdentity(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

const float* currentAttrib(const GLContext* context, uint32_t attrib) {
    const CurrentAttribSlot* slots = context->state.current.attribs;
    return slots ? &slots[attrib].x : nullptr;
}

void copyAttrib(GLContext* context, FFVertexState* s, uint32_t attrib, uint32_t reg) {
    const float* v = currentAttrib(context, attrib);
    if (!v) return;
    const float* held = &s->constants[reg * 4];
    if (std::memcmp(held, v, 16) != 0) ffSetVertexConstant(s, reg, v);
}

void fogConstants(GLContext* context, FFVertexState* s) {
    const FogState& f = context->state.fog;
    float v[4] = {f.density * kLog2E, 1.0f, f.density, 0.0f};
    if (f.end != f.start) {
        const float r = 1.0f / (f.end - f.start);
        v[1] = f.end * r;
        v[3] = r;
    }
    ffSetVertexConstant(s, kVcFog, v);
}

void pointConstants(GLContext* context, FFVertexState* s, bool size, bool attenuation) {
    const PointState& p = context->state.point;
    if (size) {
        float v[4] = {context->state.enables.multisample ? p.size : std::nearbyint(p.size), p.sizeMin, p.sizeMax,
                      p.fadeThresholdSize};
        if (p.sizeMin < 1.0f) {
            v[1] = 1.0f;
            v[2] = std::max(p.sizeMax, 1.0f);
        }
        ffSetVertexConstant(s, kVcPoint, v);
    }
    if (attenuation) {
        const float v[4] = {p.distanceAttenuation[0], p.distanceAttenuation[1], p.distanceAttenuation[2], 0.0f};
        ffSetVertexConstant(s, kVcPointAttenuation, v, 0x7);
    }
}

void materialConstants(GLContext* context, FFVertexState* s, uint32_t bits) {
    const LightingState& l = context->state.lighting;
    const Material* faces[2] = {&l.front, &l.back};
    if (bits & LIGHTING_MODEL_AMBIENT) {
        ffSetVertexConstant(s, kVcModelAmbient, l.lightModelAmbient);
        s->changedConstants |= kVgFrontScene | kVgBackScene;
    }
    for (uint32_t f = 0; f < 2; ++f) {
        const Material& m = *faces[f];
        const uint32_t shift = f ? 6 : 0;  // the back face's bits lie six higher
        const uint32_t scene = f ? kVgBackScene : kVgFrontScene;
        if (bits & (LIGHTING_FRONT_EMISSION << shift)) {
            ffSetVertexConstant(s, kVcEmission + f, m.emission);
            s->changedConstants |= scene;
        }
        if (bits & (LIGHTING_FRONT_AMBIENT << shift)) {
            ffSetVertexConstant(s, kVcAmbient + f, m.ambient);
            s->changedConstants |= scene;
        }
        if (bits & (LIGHTING_FRONT_DIFFUSE << shift)) ffSetVertexConstant(s, kVcDiffuse + f, m.diffuse);
        if (bits & (LIGHTING_FRONT_SPECULAR << shift)) ffSetVertexConstant(s, kVcSpecular + f, m.specular);
        if (bits & (LIGHTING_FRONT_SHININESS << shift)) setOne(s, kVcShininess + f, 0, m.shininess);
        if (bits & (LIGHTING_FRONT_COLOR_INDEXES << shift)) {
            const float v[4] = {0, m.colorIndexes[0], m.colorIndexes[1], m.colorIndexes[2]};
            ffSetVertexConstant(s, kVcShininess + f, v, 0xE);
        }
    }
}

void lightRegisters(GLContext* context, FFVertexState* s, uint32_t light, uint32_t slot, uint32_t changed) {
    const LightSource& l = context->state.lighting.lights[light];
    if (changed & LIGHT_AMBIENT) ffSetVertexConstant(s, kVcLightAmbient + slot, l.ambient);
    if (changed & LIGHT_DIFFUSE) ffSetVertexConstant(s, kVcLightDiffuse + slot, l.diffuse);
    if (changed & LIGHT_SPECULAR) ffSetVertexConstant(s, kVcLightSpecular + slot, l.specular);
    if (changed & LIGHT_POSITION) ffSetVertexConstant(s, kVcLightPosition + slot, l.eyePosition);
    if (changed &
        (LIGHT_CONSTANT_ATTENUATION | LIGHT_LINEAR_ATTENUATION | LIGHT_QUADRATIC_ATTENUATION | LIGHT_SPOT_EXPONENT)) {
        const float v[4] = {l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.spotExponent};
        ffSetVertexConstant(s, kVcLightAttenuation + slot, v);
    }
    if (changed & (LIGHT_SPOT_CUTOFF | LIGHT_SPOT_DIRECTION)) {
        const float* d = l.eyeSpotDirection;
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float k = len > 0.0f ? 1.0f / len : 0.0f;
        const float v[4] = {d[0] * k, d[1] * k, d[2] * k, std::cos(l.spotCutoff * kDegreesToRadians)};
        ffSetVertexConstant(s, kVcLightSpot + slot, v);
    }
}

void textureUnitConstants(GLContext* context, FFVertexState* s, uint32_t unit, uint64_t bits) {
    if (bits & TEXTURE_UNIT_MATRIX) {
        MatrixStackEntry* e = matrixCurrentEntry(context, kMatrixTexture0 + int(unit));
        if (e && !isIdentity(e->matrix)) setRows(s, kVcTextureMatrices + 4 * unit, e->matrix);
    }
    const TextureUnitRecord& rec = context->state.texture.units[unit];
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(bits & (TEXTURE_UNIT_GEN_PARAMETERS_S << j))) continue;
        ffSetVertexConstant(s, kVcObjectPlanes + 4 * unit + j, rec.gen[j].objectPlane);
        s->changedConstants |= kVgEyePlaneS << j;
    }
}

}  // namespace

void ffSetVertexConstant(FFVertexState* s, uint32_t reg, const float* values, uint32_t mask) {
    if (reg >= kFFVertexConstants) return;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        s->constants[reg * 4 + c] = values[c];
        s->constantChanged[reg * 4 + c] = 1;
    }
    s->anyConstantChanged = 1;
}

void ffUpdateMatrixConstants(GLContext* context, FFVertexState* s) {
    const uint32_t groups = s->changedConstants;
    MatrixStackEntry* mv = matrixCurrentEntry(context, kMatrixModelview);
    if ((groups & kVgMvp) && mv) setRows(s, kVcMvp, mv->product);
    const LightingState& l = context->state.lighting;
    for (uint32_t f = 0; f < 2; ++f) {
        if (!(groups & (f ? kVgBackScene : kVgFrontScene))) continue;
        const Material& m = f ? l.back : l.front;
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = std::fma(m.ambient[i], l.lightModelAmbient[i], m.emission[i]);
        ffSetVertexConstant(s, kVcSceneColor + f, v);
    }
    if ((groups & kVgNormalMatrix) && mv) {
        if (mv->inverseDirty) {
            matrixInvert(mv->inverse, mv);
            mv->inverseDirty = 0;
        }
        // The inverse is kept row by row: its columns are the rows of the
        // inverse transpose.
        const float* inv = mv->inverse;
        float scale = 1.0f;
        if (context->state.enables.rescaleNormal) {
            const float a = inv[8], b = inv[9], c = inv[10];
            scale = 1.0f / std::sqrt(a * a + b * b + c * c);
        }
        for (uint32_t r = 0; r < 3; ++r) {
            const float v[4] = {inv[r] * scale, inv[4 + r] * scale, inv[8 + r] * scale, 0.0f};
            ffSetVertexConstant(s, kVcNormalMatrix + r, v, 0x7);
        }
        s->constantChanged[(kVcNormalMatrix + 3) * 4 + 3] = 1;
    }
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(groups & (kVgEyePlaneS << j))) continue;
        for (uint32_t u = 0; u < 8; ++u)
            ffSetVertexConstant(s, kVcEyePlanes + 4 * u + j, context->state.texture.units[u].gen[j].eyePlane);
    }
    s->changedConstants = 0;
}

void ffUpdateLightConstants(GLContext* context, FFVertexState* s) {
    uint32_t base[8], next = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        base[k] = next;
        next += ffLightKindCount(s->key, k);
    }
    const uint16_t* bits = context->hwDirty.lightBits;
    for (uint32_t i = 0; i < uint32_t(kLights); ++i) {
        if (!(s->enabledLights & (1u << i))) continue;
        const uint32_t slot = base[s->lightKinds[i] & 7]++;
        // A key whose counts disagree with the lights gives slots past the
        // eight registers of each kind: such a light is left out.
        if (slot >= 8) continue;
        if (int32_t(slot) != s->lightSlots[i])
            lightRegisters(context, s, i, slot, 0xFFFF);
        else if (bits)
            lightRegisters(context, s, i, slot, bits[i] & ~LIGHT_ENABLE);
        s->lightSlots[i] = int32_t(slot);
    }
}

void ffCopyClipPlanes(GLContext* context, FFVertexState* s) {
    for (uint32_t p = 0; p < 8; ++p)
        if (context->state.enables.clipPlaneMask & (1u << p))
            ffSetVertexConstant(s, kVcClipPlanes + p, context->state.transform.clipPlanes[p]);
}

void ffCopyCurrentAttribConstants(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    const uint32_t mask = ffKeyBits(s->key, kVkCurrentValues, 16);
    const uint32_t regs[6] = {kVcCurrentPosition, 0, kVcCurrentNormal, kVcCurrentColor, kVcCurrentSecondary,
                              kVcCurrentFog};
    for (uint32_t a = 0; a < 16; ++a) {
        if (!(mask & (1u << a))) continue;
        if (a >= kFFAttribTexCoord0)
            copyAttrib(context, s, a, kVcCurrentTexCoord0 + (a - kFFAttribTexCoord0));
        else if (a < 6 && a != 1)
            copyAttrib(context, s, a, regs[a]);
    }
}

void ffVertexConstantsFill(GLContext* context, FFVertexState* s) {
    const float literals[4] = {0.0f, 0.5f, 1.0f, -1.0f};
    ffSetVertexConstant(s, kVcLiterals, literals);
    if (const float* mv = matrixModelview(context)) setRows(s, kVcModelview, mv);
    for (uint32_t a : {0u, 2u, 3u, 4u, 5u}) {
        const uint32_t regs[6] = {kVcCurrentPosition, 0, kVcCurrentNormal, kVcCurrentColor, kVcCurrentSecondary,
                                  kVcCurrentFog};
        if (const float* v = currentAttrib(context, a)) ffSetVertexConstant(s, regs[a], v);
    }
    for (uint32_t u = 0; u < 8; ++u)
        if (const float* v = currentAttrib(context, kFFAttribTexCoord0 + u))
            ffSetVertexConstant(s, kVcCurrentTexCoord0 + u, v);
    // The material and light-model constants start as the validation's
    // copy of the lighting state does (zero): the first draw's validation
    // writes each value that differs from it, so a value set to zero
    // before any draw is not left at its default here.
    std::fill(std::begin(s->lightSlots), std::end(s->lightSlots), -1);
    ffUpdateLightConstants(context, s);
    pointConstants(context, s, true, true);
    fogConstants(context, s);
    ffCopyClipPlanes(context, s);
    for (uint32_t u = 0; u < 8; ++u)
        textureUnitConstants(context, s, u, TEXTURE_UNIT_MATRIX | TEXTURE_UNIT_GEN_PARAMETERS);
    s->changedConstants = 0xFF;
    ffUpdateMatrixConstants(context, s);
}

void ffUpdateVertexConstants(GLContext* context) {
    FFVertexState* s = context->modules.ffVertex;
    if (!s) return;
    const StateDirtySet& d = context->hwDirty;
    if (d.fogBits & (FOG_DENSITY | FOG_START | FOG_END)) fogConstants(context, s);
    if (d.pointBits)
        pointConstants(context, s, d.pointBits & ~POINT_DISTANCE_ATTENUATION, d.pointBits & POINT_DISTANCE_ATTENUATION);
    if ((d.groups & DIRTY_MULTISAMPLE) && (d.multisampleBits & MULTISAMPLE_ENABLE))
        pointConstants(context, s, true, false);
    if (d.matrixBits & MATRIX_MODELVIEW) {
        if (const float* mv = matrixModelview(context)) setRows(s, kVcModelview, mv);
        s->changedConstants |= kVgMvp | kVgNormalMatrix | 0xF0;
    }
    if (d.matrixBits & MATRIX_PROJECTION) s->changedConstants |= kVgMvp;
    if (d.normalBits & NORMAL_RESCALE) s->changedConstants |= kVgNormalMatrix;
    if (d.lightingBits) materialConstants(context, s, d.lightingBits);
    if (d.currentBits & CURRENT_COLOR)
        if (const float* v = currentAttrib(context, kFFAttribColor)) ffSetVertexConstant(s, kVcCurrentColor, v);
    if (d.groups & DIRTY_LIGHTS) ffUpdateLightConstants(context, s);
    if ((d.groups & DIRTY_CLIP_PLANES) && context->state.enables.clipPlaneMask) ffCopyClipPlanes(context, s);
    if (d.textureUnitBits)
        for (uint32_t u = 0; u < 8; ++u)
            if ((d.textureUnitMask[0] >> u) & 1) textureUnitConstants(context, s, u, d.textureUnitBits[u]);
    if (s->changedConstants) ffUpdateMatrixConstants(context, s);
}
