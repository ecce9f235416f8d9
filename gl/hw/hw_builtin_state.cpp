// The GL state an assembly program binds (material, light sources, light
// products, scene colours, clip planes, texture-generation planes and
// environment colours, and the matrices in their four forms) written into
// the program's constant registers at the places its state map names. A
// full upload writes everything the program binds; a refresh only what the
// validation marks changed. Registers the program does not bind (-1) are
// skipped.
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Slots of the state map.
constexpr uint32_t kMaterialSlot = 512;      // + 5 x face + item (ambient, diffuse, specular, emission, shininess)
constexpr uint32_t kLightSlot = 522;         // + 7 x light + item
constexpr uint32_t kModelAmbientSlot = 746;  // then the front and back scene colours
constexpr uint32_t kProductSlot = 749;       // + 6 x light + 3 x face + item
constexpr uint32_t kEnvColorSlot = 941;      // + 8 x unit
constexpr uint32_t kTexGenSlot = 1456;       // + 8 x unit + coordinate, object planes 4 further

// Matrix groups: first slot, the matrices of the group, the group word and
// its shift rule (-1: four bits per index). The program matrices have no
// stacks in this driver and are not written.
struct MatrixGroup {
    uint32_t firstSlot;
    uint32_t count;
    uint8_t word;  // 0 A, 1 B, 2 C
    int8_t shift;
};
constexpr MatrixGroup kModelview{960, 1, 0, -1}, kProjection{1024, 1, 0, 16}, kMvp{1040, 1, 0, 20},
    kTextures{1056, 8, 1, -1};

// Material items and their marks per face.
constexpr uint32_t kMaterialMarks[2][5] = {{0x800, 0x1000, 0x200, 0x100, 0x400},
                                           {0x20000, 0x40000, 0x8000, 0x4000, 0x10000}};
constexpr uint32_t kModelAmbientMark = 0x08;
constexpr uint32_t kHalfVectorMark = 0x40;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

struct Writer {
    GLContext* context;
    HwArbProgram* p;

    void reg(uint32_t slot, const float* v) {
        if (slot < kArbStateSlots) hwArbWriteRegister(p, p->stateMap[slot], v);
    }
    bool used(uint32_t slot) const { return slot < kArbStateSlots && p->stateMap[slot] >= 0; }

    void material(uint32_t marks);
    void sceneColours();
    void lightSource(uint32_t light, uint32_t bits);
    void halfVector(uint32_t light);
    void lightProducts(uint32_t light);
    void clipPlane(uint32_t plane);
    void texGenPlanes(uint32_t unit, uint32_t bits);
    void matrixForms(const MatrixGroup& g, uint32_t index, MatrixStackEntry* e, uint32_t usage, bool freshInverse);
    uint32_t usage(const MatrixGroup& g, uint32_t index) const;
};

void Writer::material(uint32_t marks) {
    const LightingState& l = context->state.lighting;
    const Material* faces[2] = {&l.front, &l.back};
    for (uint32_t f = 0; f < 2; ++f) {
        const Material& m = *faces[f];
        const float* colours[4] = {m.ambient, m.diffuse, m.specular, m.emission};
        for (uint32_t item = 0; item < 4; ++item)
            if (marks & kMaterialMarks[f][item]) reg(kMaterialSlot + 5 * f + item, colours[item]);
        if (marks & kMaterialMarks[f][4]) {
            const float v[4] = {m.shininess, 0.0f, 0.0f, 1.0f};
            reg(kMaterialSlot + 5 * f + 4, v);
        }
    }
    if (marks & kModelAmbientMark) reg(kModelAmbientSlot, l.lightModelAmbient);
}

void Writer::sceneColours() {
    const LightingState& l = context->state.lighting;
    for (uint32_t f = 0; f < 2; ++f) {
        if (!(p->derivedWord & (f ? kArbDerivedBackSceneColor : kArbDerivedFrontSceneColor))) continue;
        const Material& m = f ? l.back : l.front;
        float v[4];
        for (int i = 0; i < 3; ++i) v[i] = std::fma(m.ambient[i], l.lightModelAmbient[i], m.emission[i]);
        // The alpha of a scene colour is the material's diffuse alpha.
        v[3] = m.diffuse[3];
        reg(kModelAmbientSlot + 1 + f, v);
    }
}

void Writer::lightSource(uint32_t n, uint32_t bits) {
    const LightSource& l = context->state.lighting.lights[n];
    const uint32_t base = kLightSlot + 7 * n;
    if (bits & LIGHT_AMBIENT) reg(base + 0, l.ambient);
    if (bits & LIGHT_DIFFUSE) reg(base + 1, l.diffuse);
    if (bits & LIGHT_SPECULAR) reg(base + 2, l.specular);
    if (bits & LIGHT_POSITION) reg(base + 3, l.eyePosition);
    if (bits &
        (LIGHT_CONSTANT_ATTENUATION | LIGHT_LINEAR_ATTENUATION | LIGHT_QUADRATIC_ATTENUATION | LIGHT_SPOT_EXPONENT)) {
        const float v[4] = {l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.spotExponent};
        reg(base + 4, v);
    }
    if (bits & (LIGHT_SPOT_CUTOFF | LIGHT_SPOT_DIRECTION)) {
        // The direction as glLight stored it in eye coordinates, not made
        // unit: the binding is GL's spot direction, and a program that
        // wants it normalised does so itself.
        const float* d = l.eyeSpotDirection;
        const float v[4] = {d[0], d[1], d[2], std::cos(l.spotCutoff * kDegreesToRadians)};
        reg(base + 5, v);
    }
}

// normalize(u + (0, 0, 1)), u the unit vector towards the light.
void Writer::halfVector(uint32_t n) {
    const float* pos = context->state.lighting.lights[n].eyePosition;
    float u[3] = {pos[0], pos[1], pos[2]};
    float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u) c = len > 0.0f ? c / len : 0.0f;
    u[2] += 1.0f;
    len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float v[4] = {len > 0.0f ? u[0] / len : 0.0f, len > 0.0f ? u[1] / len : 0.0f, len > 0.0f ? u[2] / len : 1.0f,
                        1.0f};
    reg(kLightSlot + 7 * n + 6, v);
}

void Writer::lightProducts(uint32_t n) {
    const LightingState& l = context->state.lighting;
    const LightSource& light = l.lights[n];
    const float* lightColours[3] = {light.ambient, light.diffuse, light.specular};
    for (uint32_t f = 0; f < 2; ++f) {
        const uint32_t marks = p->lightProducts[2 * n + f];
        const Material& m = f ? l.back : l.front;
        const float* materialColours[3] = {m.ambient, m.diffuse, m.specular};
        for (uint32_t item = 0; item < 3; ++item) {
            if (!(marks & ((f ? 8u : 1u) << item))) continue;
            float v[4];
            for (int i = 0; i < 3; ++i) v[i] = lightColours[item][i] * materialColours[item][i];
            v[3] = materialColours[item][3];
            reg(kProductSlot + 6 * n + 3 * f + item, v);
        }
    }
}

void Writer::clipPlane(uint32_t plane) { reg(arbClipPlaneSlot(plane), context->state.transform.clipPlanes[plane]); }

void Writer::texGenPlanes(uint32_t unit, uint32_t bits) {
    const TextureUnitRecord& rec = context->state.texture.units[unit];
    for (uint32_t j = 0; j < 4; ++j) {
        if (!(bits & (0x100u << j))) continue;
        reg(kTexGenSlot + 8 * unit + j, rec.gen[j].eyePlane);
        reg(kTexGenSlot + 8 * unit + 4 + j, rec.gen[j].objectPlane);
    }
    if (bits & 0x2000) {
        const float* c = rec.env.color;
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = context->state.enables.effectiveFragmentClamp ? clamp01(c[i]) : c[i];
        reg(kEnvColorSlot + 8 * unit, v);
    }
}

uint32_t Writer::usage(const MatrixGroup& g, uint32_t index) const {
    const uint32_t word = g.word == 0 ? p->matrixGroupA : g.word == 1 ? p->matrixGroupB : p->matrixGroupC[index / 8];
    const uint32_t shift = g.shift >= 0 ? uint32_t(g.shift) : 4 * (index % 8);
    return (word >> shift) & 0xF;
}

// The four forms, each as four registers (the columns of the form): 0x1 the
// transpose, 0x2 the inverse, 0x4 the matrix, 0x8 the inverse transposed.
// The inverse is read as it is stored and its transpose across, as the
// matrix and its transpose are.
void Writer::matrixForms(const MatrixGroup& g, uint32_t index, MatrixStackEntry* e, uint32_t forms, bool freshInverse) {
    if (!e || !forms) return;
    const float* m = e->matrix;
    float inverse[16];  // row by row, as the stack keeps it
    if (forms & 0xA) {
        if (freshInverse) {
            matrixInvert(inverse, e);
        } else {
            if (e->inverseDirty) {
                matrixInvert(e->inverse, e);
                e->inverseDirty = 0;
            }
            std::memcpy(inverse, e->inverse, sizeof inverse);
        }
    }
    const uint32_t base = g.firstSlot + 16 * index;
    for (uint32_t k = 0; k < 4; ++k) {
        float v[4];
        if (forms & 0x1) {
            for (uint32_t i = 0; i < 4; ++i) v[i] = m[4 * i + k];
            reg(base + k, v);
        }
        if (forms & 0x2) reg(base + 4 + k, &inverse[4 * k]);
        if (forms & 0x4) reg(base + 8 + k, &m[4 * k]);
        if (forms & 0x8) {
            for (uint32_t i = 0; i < 4; ++i) v[i] = inverse[4 * i + k];
            reg(base + 12 + k, v);
        }
    }
}

void upload(GLContext* context, HwArbProgram* p, bool all) {
    Writer w{context, p};
    const StateDirtySet& d = context->hwDirty;
    const uint32_t lightingMarks = all ? ~0u : d.lightingBits;
    if (p->usesState) {
        uint32_t productLights = 0;
        if (lightingMarks & (p->materialMask | 0x7FF08)) {
            w.material(p->materialMask & lightingMarks);
            w.sceneColours();
            productLights = ~0u;
        }
        if (p->flagWord & kArbLightPropertiesBound || p->lightCount) {
            for (uint32_t n = 0; n < p->lightCount && n < uint32_t(kLights); ++n) {
                const uint32_t changed = all ? 0xFFFF : (d.lightBits ? d.lightBits[n] : 0);
                if (!changed) continue;
                if (const uint32_t bits = p->lightFlags[n] & changed) w.lightSource(n, bits);
                if ((p->lightProducts[2 * n] & kHalfVectorMark) && (changed & LIGHT_POSITION)) w.halfVector(n);
                productLights |= 1u << n;
            }
        }
        for (uint32_t n = 0; n < p->lightCount && n < uint32_t(kLights); ++n)
            if ((productLights >> n) & 1) w.lightProducts(n);
        for (uint32_t u = 0; u < 8 && u < kArbMaxUnits; ++u) {
            const uint64_t changed = all                                                        ? ~0ull
                                     : (d.textureUnitBits && ((d.textureUnitMask[0] >> u) & 1)) ? d.textureUnitBits[u]
                                                                                                : 0;
            // The planes of the coordinates whose parameters changed.
            uint32_t bits = 0;
            for (uint32_t j = 0; j < 4; ++j)
                if (changed & (TEXTURE_UNIT_GEN_PARAMETERS_S << j)) bits |= 0x100u << j;
            if (changed & (1ull << 13)) bits |= 0x2000;
            if ((bits &= uint32_t(p->matrixMasks[u])) != 0) w.texGenPlanes(u, bits);
            if ((changed & TEXTURE_UNIT_MATRIX) && w.usage(kTextures, u))
                w.matrixForms(kTextures, u, matrixCurrentEntry(context, kMatrixTexture0 + int(u)),
                              w.usage(kTextures, u), false);
        }
        for (uint32_t plane = 0; plane < kArbClipPlaneSlotCount; ++plane) {
            const bool changed =
                all || (d.clipPlaneBits && plane < uint32_t(kDirtyClipPlanes) && d.clipPlaneBits[plane]);
            if (p->unitFlags[plane] && changed) w.clipPlane(plane);
        }
        const bool modelview = all || (d.matrixBits & MATRIX_MODELVIEW);
        const bool projection = all || (d.matrixBits & MATRIX_PROJECTION);
        MatrixStackEntry* mv = matrixCurrentEntry(context, kMatrixModelview);
        if (modelview) w.matrixForms(kModelview, 0, mv, w.usage(kModelview, 0), false);
        if (projection)
            w.matrixForms(kProjection, 0, matrixCurrentEntry(context, kMatrixProjection), w.usage(kProjection, 0),
                          false);
        if ((modelview || projection) && mv && w.usage(kMvp, 0)) {
            // The product's inverse is made every time from the product.
            MatrixStackEntry product{};
            std::memcpy(product.matrix, mv->product, sizeof product.matrix);
            w.matrixForms(kMvp, 0, &product, w.usage(kMvp, 0), true);
        }
    }
}

}  // namespace

void hwUploadBuiltinStateUniforms(GLContext* context, HwContext* hw, HwArbProgram* program) {
    if (!context || !program || !program->usesState) return;
    program->uploaded = 0;
    upload(context, program, false);
    hwArbFinishUpload(hw, program);
}

void hwUploadBuiltinStateAll(GLContext* context, HwArbProgram* program) {
    if (!context || !program || !program->usesState) return;
    upload(context, program, true);
}
