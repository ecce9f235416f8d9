#include "gl/state/builtin_uniforms.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/state/state_validation.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;  // bit pattern 0x3C8EFA35
constexpr int32_t kRectangleKind = 5;

static_assert(builtinClipPlaneSlot(0) == kBuiltinMiscSlot + 3 && builtinClipPlaneSlot(6) == kBuiltinMaterialSlot + 15 &&
                  builtinClipPlaneSlot(kBuiltinClipPlanes - 1) < uint32_t(kStateUniformSlotCount),
              "the clip planes' slots follow the misc and material slots");

// The eleven of sixteen words of a 4x4 matrix that a 3x3 one occupies.
constexpr uint32_t kBlockWords[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
constexpr uint32_t kPairWords[4] = {0, 1, 4, 5};

void writeAt(const uint32_t* location, const StageStorageView* view, const uint32_t* rel, const float* values,
             uint32_t n) {
    for (uint32_t s = 0; s < kProgramStages; ++s) {
        if (!location[s]) continue;
        const uint32_t bank = location[kProgramStages + s];
        const uint32_t word = location[2 * kProgramStages + s];
        const StageStorageView& v = view[s];
        if (bank >= v.banks || !v.words[bank]) continue;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t w = word + rel[i];
            if (w >= v.wordCount[bank]) continue;
            memcpy(&v.words[bank][w], &values[i], 4);
            if (v.dirty[bank]) v.dirty[bank][w] = 1;
        }
        *v.changed[bank] = 1;
    }
}

void transpose(const float* m, float* t) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[c * 4 + r] = m[r * 4 + c];
}

void ensureInverse(MatrixStackEntry* e) {
    if (!e->inverseDirty) return;
    matrixInvert(e->inverse, e);
    e->inverseDirty = 0;
}

float clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

// One program's upload: its layout, its stages' storages and the context.
struct Upload {
    GLContext* c;
    const StateUniformLayout& layout;
    StageStorageView view[kProgramStages];

    Upload(GLContext* context, ProgramObject* program)
        : c(context), layout(program->linkInfo->stateUniformLayout), view{} {
        for (uint32_t s = 0; s < kProgramStages; ++s) {
            StageStorageView& v = view[s];
            v.banks = program->uniformSlotCount[s] < kProgramStorageSlots ? program->uniformSlotCount[s]
                                                                          : kProgramStorageSlots;
            for (uint32_t b = 0; b < v.banks; ++b) {
                UniformStorageHolder* holder = program->uniformHolders[s][b];
                if (!holder || !holder->storage) continue;
                v.words[b] = holder->storage->words;
                v.wordCount[b] = uint32_t(holder->storage->byteSize / 4);
                v.changed[b] = &holder->changed;
                v.dirty[b] = holder->storage->dirty;
            }
        }
    }

    const uint32_t* at(uint32_t slot) const { return layout.slots[slot]; }
    void one(uint32_t slot, float value) { setBuiltinUniformFloat(at(slot), view, value); }
    void vec(uint32_t slot, const float* values, uint32_t n) { setBuiltinUniformArray(at(slot), view, values, n); }
    void mat(uint32_t slot, const float* m) { setBuiltinUniformVec8(at(slot), view, m); }

    // ---- Matrices ---------------------------------------------------------
    bool usesMatrix(uint32_t bit) const { return layout.stateMatrixMask & (1u << bit); }
    void matrices(bool modelview, bool projection) {
        MatrixStackEntry* mv = matrixCurrentEntry(c, kMatrixModelview);
        MatrixStackEntry* p = matrixCurrentEntry(c, kMatrixProjection);
        float t[16];
        if (mv && modelview) {
            if (usesMatrix(0)) mat(0, mv->matrix);
            if (usesMatrix(1)) transpose(mv->matrix, t), mat(1, t);
            if (usesMatrix(2) || usesMatrix(3) || usesMatrix(12) || usesMatrix(13)) ensureInverse(mv);
            if (usesMatrix(2)) transpose(mv->inverse, t), mat(2, t);
            if (usesMatrix(3)) mat(3, mv->inverse);
            if (usesMatrix(12)) setBuiltinUniformBlock(at(12), view, mv->inverse);
            if (usesMatrix(13)) {
                // The rescale-normal factor: one over the length of the third
                // row of the inverse's upper 3x3.
                const float* r = &mv->inverse[8];
                one(13, float(1.0 / std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2])));
            }
        }
        if (p && projection) {
            if (usesMatrix(4)) mat(4, p->matrix);
            if (usesMatrix(5)) transpose(p->matrix, t), mat(5, t);
            if (usesMatrix(6) || usesMatrix(7)) ensureInverse(p);
            if (usesMatrix(6)) transpose(p->inverse, t), mat(6, t);
            if (usesMatrix(7)) mat(7, p->inverse);
        }
        if (mv && (modelview || projection)) {
            if (usesMatrix(8)) mat(8, mv->product);
            if (usesMatrix(9)) transpose(mv->product, t), mat(9, t);
            if (usesMatrix(10) || usesMatrix(11)) {
                // A singular product leaves the inverse as it was: zero here.
                float s[16] = {};
                matrixInvert(s, mv->product, MATRIX_GENERAL);
                if (usesMatrix(10)) transpose(s, t), mat(10, t);
                if (usesMatrix(11)) mat(11, s);
            }
        }
    }

    // ---- Depth range, clip planes, points, fog ----------------------------
    bool usesMisc(uint32_t bit) const { return layout.stateMiscMaskA & (1u << bit); }
    void misc(uint32_t bit) {
        if (!usesMisc(bit)) return;
        const GLStateBlock& s = c->state;
        const uint32_t slot = bit < 21 ? kBuiltinMiscSlot + bit : builtinClipPlaneSlot(6 + bit - 21);
        const double nearV = s.viewport.depthRanges[0][0], farV = s.viewport.depthRanges[0][1];
        float color[4];
        switch (bit) {
        case 0: return one(slot, float(nearV));
        case 1: return one(slot, float(farV));
        case 2: return one(slot, float(farV - nearV));
        case 9: return one(slot, s.point.size);
        case 10: return one(slot, s.point.sizeMin);
        case 11: return one(slot, s.point.sizeMax);
        case 12: return one(slot, s.point.fadeThresholdSize);
        case 13:
        case 14:
        case 15: return one(slot, s.point.distanceAttenuation[bit - 13]);
        case 16:
            memcpy(color, s.fog.color, sizeof color);
            if (s.enables.effectiveFragmentClamp)
                for (float& v : color) v = clamp01(v);
            return vec(slot, color, 4);
        case 17: return one(slot, s.fog.density);
        case 18: return one(slot, s.fog.start);
        case 19: return one(slot, s.fog.end);
        case 20: return one(slot, 1.0f / (s.fog.end - s.fog.start));
        case 21:
        case 22: return vec(slot, s.transform.clipPlanes[6 + bit - 21], 4);
        default: return vec(slot, s.transform.clipPlanes[bit - 3], 4);  // 3-8
        }
    }

    // ---- Material and light model -----------------------------------------
    bool usesMaterial(uint32_t bit) const { return layout.stateMiscMaskB & (1u << bit); }
    void material(uint32_t bit) {
        if (!usesMaterial(bit)) return;
        const LightingState& l = c->state.lighting;
        const uint32_t slot = kBuiltinMaterialSlot + bit;
        const Material& m = bit < 5 ? l.front : l.back;
        const uint32_t k = bit < 5 ? bit : bit - 5;
        if (bit <= 9) {
            const float* colors[4] = {m.emission, m.ambient, m.diffuse, m.specular};
            return k == 4 ? one(slot, m.shininess) : vec(slot, colors[k], 4);
        }
        if (bit == 10) return vec(slot, l.lightModelAmbient, 4);
        if (bit == 11 || bit == 12) {
            const Material& face = bit == 11 ? l.front : l.back;
            float scene[4];
            for (int i = 0; i < 3; ++i) scene[i] = std::fma(face.ambient[i], l.lightModelAmbient[i], face.emission[i]);
            // The alpha of the colour lighting gives: the diffuse alpha.
            scene[3] = face.diffuse[3];
            return vec(slot, scene, 4);
        }
        // The sample count, as an integer; the two-sided colour switch as
        // all bits or none.
        const int32_t value =
            bit == 13 ? drawFramebufferSampleCount(c) : (c->state.enables.vertexProgramTwoSide ? -1 : 0);
        float word;
        memcpy(&word, &value, 4);
        one(slot, word);
    }

    // ---- Lights -----------------------------------------------------------
    bool usesLight(uint32_t light, uint32_t bit) const {
        return (layout.stateLightMask & (1u << light)) && (layout.lightFieldMask[light] & (1u << bit));
    }
    void light(uint32_t i, uint32_t bit) {
        if (i >= uint32_t(kLights) || !usesLight(i, bit)) return;
        const LightingState& l = c->state.lighting;
        const LightSource& s = l.lights[i];
        const uint32_t slot = kBuiltinLightSlot + 18 * i + bit;
        switch (bit) {
        case 0: return vec(slot, s.ambient, 4);
        case 1: return vec(slot, s.diffuse, 4);
        case 2: return vec(slot, s.specular, 4);
        case 3: return vec(slot, s.eyePosition, 4);
        case 4: {
            float direction[3], half[4];
            vec3NormalizeTo(s.eyePosition, direction, half);
            half[3] = 1.0f;
            return vec(slot, half, 4);
        }
        case 5: return vec(slot, s.eyeSpotDirection, 3);
        case 6: return one(slot, s.spotExponent);
        case 7: return one(slot, s.spotCutoff);
        case 8: return one(slot, float(std::cos(double(s.spotCutoff * kDegreesToRadians))));
        case 9: return one(slot, s.constantAttenuation);
        case 10: return one(slot, s.linearAttenuation);
        case 11: return one(slot, s.quadraticAttenuation);
        default: {  // 12-17: the light products
            const Material& m = bit < 15 ? l.front : l.back;
            const uint32_t k = (bit - 12) % 3;
            const float* mc[3] = {m.ambient, m.diffuse, m.specular};
            const float* lc[3] = {s.ambient, s.diffuse, s.specular};
            const float product[4] = {mc[k][0] * lc[k][0], mc[k][1] * lc[k][1], mc[k][2] * lc[k][2], mc[k][3]};
            return vec(slot, product, 4);
        }
        }
    }

    // ---- Texture units ----------------------------------------------------
    bool usesUnit(uint32_t unit, uint32_t bit) const {
        return (layout.stateUnitMask & (1u << unit)) && (layout.unitItemMask[unit] & (1u << bit));
    }
    void unit(uint32_t u, uint32_t bit) {
        if (u >= uint32_t(kStateUniformUnitCount) || !usesUnit(u, bit)) return;
        const TextureUnitRecord& r = c->state.texture.units[u];
        const uint32_t slot = kBuiltinUnitSlot + 14 * u + bit;
        if (bit == 0) {
            float color[4];
            memcpy(color, r.env.color, sizeof color);
            if (c->state.enables.effectiveFragmentClamp)
                for (float& v : color) v = clamp01(v);
            return vec(slot, color, 4);
        }
        if (bit <= 4) return vec(slot, r.gen[bit - 1].eyePlane, 4);
        if (bit <= 8) return vec(slot, r.gen[bit - 5].objectPlane, 4);
        if (bit <= 12) {
            MatrixStackEntry* e = matrixCurrentEntry(c, kMatrixTexture0 + int(u));
            if (!e) return;
            float t[16];
            if (bit == 9) return mat(slot, e->matrix);
            if (bit == 10) return transpose(e->matrix, t), mat(slot, t);
            ensureInverse(e);
            if (bit == 11) return transpose(e->inverse, t), mat(slot, t);
            return mat(slot, e->inverse);
        }
        // The rectangle texture's size, only while the unit samples one.
        if (r.activeKind != kRectangleKind) return;
        const TextureObject* texture = boundTexture(c, u, kTextureRectangle);
        const TextureImage* image =
            texture ? textureImage(texture, 0, uint32_t(texture->params.baseLevel > 0 ? texture->params.baseLevel : 0))
                    : nullptr;
        if (!image) return;
        const float size[2] = {float(image->width), float(image->height)};
        vec(slot, size, 2);
    }
};

bool hasLayout(const ProgramObject* program) { return program && program->linkInfo; }

}  // namespace

void setBuiltinUniformFloat(const uint32_t* location, const StageStorageView* view, float value) {
    static constexpr uint32_t rel[1] = {0};
    writeAt(location, view, rel, &value, 1);
}

void setBuiltinUniformArray(const uint32_t* location, const StageStorageView* view, const float* values, uint32_t n) {
    static constexpr uint32_t rel[4] = {0, 1, 2, 3};
    writeAt(location, view, rel, values, n > 4 ? 4 : n);
}

void setBuiltinUniformPair(const uint32_t* location, const StageStorageView* view, const float* values) {
    writeAt(location, view, kPairWords, values, 4);
}

void setBuiltinUniformRecord(const uint32_t* location, const StageStorageView* view, const float* values) {
    writeAt(location, view, kBlockWords, values, 9);
}

void setBuiltinUniformVec8(const uint32_t* location, const StageStorageView* view, const float* values) {
    static constexpr uint32_t rel[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    writeAt(location, view, rel, values, 16);
}

void setBuiltinUniformBlock(const uint32_t* location, const StageStorageView* view, const float* matrix) {
    float values[9];
    for (int i = 0; i < 9; ++i) values[i] = matrix[kBlockWords[i]];
    writeAt(location, view, kBlockWords, values, 9);
}

void uploadBuiltinUniformsAll(GLContext* context, ProgramObject* program) {
    if (!hasLayout(program)) return;
    Upload u(context, program);
    u.matrices(true, true);
    for (uint32_t bit = 0; bit <= 22; ++bit) u.misc(bit);
    for (uint32_t bit = 0; bit <= 14; ++bit) u.material(bit);
    for (uint32_t i = 0; i < uint32_t(kLights); ++i)
        for (uint32_t bit = 0; bit < 18; ++bit) u.light(i, bit);
    for (uint32_t unit = 0; unit < uint32_t(kStateUniformUnitCount); ++unit)
        for (uint32_t bit = 0; bit < 14; ++bit) u.unit(unit, bit);
}

void uploadBuiltinUniformsDirty(GLContext* context, ProgramObject* program) {
    if (!hasLayout(program)) return;
    const StateDirtySet& d = context->hwDirty;
    const uint32_t g = d.groups;
    Upload u(context, program);

    // Depth range, fog, points.
    if ((g & DIRTY_VIEWPORTS) && d.viewportBits && (d.viewportBits[0] & VIEWPORT_DEPTH_RANGE))
        for (uint32_t bit : {0u, 1u, 2u}) u.misc(bit);
    if (g & DIRTY_FOG) {
        if (d.fogBits & FOG_COLOR) u.misc(16);
        if (d.fogBits & FOG_DENSITY) u.misc(17);
        if (d.fogBits & FOG_START) u.misc(18);
        if (d.fogBits & FOG_END) u.misc(19);
        if (d.fogBits & (FOG_START | FOG_END)) u.misc(20);
    }
    if (g & DIRTY_POINT) {
        if (d.pointBits & POINT_SIZE) u.misc(9);
        if (d.pointBits & POINT_SIZE_MIN) u.misc(10);
        if (d.pointBits & POINT_SIZE_MAX) u.misc(11);
        if (d.pointBits & POINT_FADE_THRESHOLD) u.misc(12);
        if (d.pointBits & POINT_DISTANCE_ATTENUATION)
            for (uint32_t bit : {13u, 14u, 15u}) u.misc(bit);
    }

    // Matrices and the sample count.
    if (g & (DIRTY_MATRICES | DIRTY_MULTISAMPLE)) {
        u.matrices(d.matrixBits & MATRIX_MODELVIEW, d.matrixBits & MATRIX_PROJECTION);
        if (d.multisampleBits & MULTISAMPLE_SAMPLE_COUNT) u.material(13);
    }
    if ((g & DIRTY_PROGRAM_PARAMS) && (d.programParamBits & PROGRAM_PARAM_VERTEX_TWO_SIDE)) u.material(14);

    // Material and light model; the products each change asks for.
    bool productFront[3] = {}, productBack[3] = {};
    bool lightProduct[kLights][6] = {};
    if (g & DIRTY_LIGHTING) {
        const uint32_t l = d.lightingBits;
        const bool ambient = l & LIGHTING_MODEL_AMBIENT;
        if (ambient) u.material(10);
        const bool front = l & 0x1F80u, back = l & 0x7E000u;  // bits 7-12, 13-18
        const bool frontEmission = front && (l & LIGHTING_FRONT_EMISSION);
        const bool frontAmbient = front && (l & LIGHTING_FRONT_AMBIENT);
        const bool backEmission = back && (l & LIGHTING_BACK_EMISSION);
        const bool backAmbient = back && (l & LIGHTING_BACK_AMBIENT);
        if (front) {
            if (frontEmission) u.material(0);
            if (l & LIGHTING_FRONT_SPECULAR) u.material(3), productFront[2] = true;
            if (l & LIGHTING_FRONT_SHININESS) u.material(4);
            if (frontAmbient) u.material(1), productFront[0] = true;
            if (l & LIGHTING_FRONT_DIFFUSE) u.material(2), productFront[1] = true;
        }
        if (back) {
            if (backEmission) u.material(5);
            if (l & LIGHTING_BACK_SPECULAR) u.material(8), productBack[2] = true;
            if (l & LIGHTING_BACK_SHININESS) u.material(9);
            if (backAmbient) u.material(6), productBack[0] = true;
            if (l & LIGHTING_BACK_DIFFUSE) u.material(7), productBack[1] = true;
        }
        if (ambient || frontEmission || frontAmbient) u.material(11);
        if (ambient || backEmission || backAmbient) u.material(12);
    }
    const uint32_t lights = kLights;  // the implementation's light count
    for (uint32_t i = 0; i < lights; ++i)
        for (int k = 0; k < 3; ++k) {
            lightProduct[i][k] = productFront[k];
            lightProduct[i][3 + k] = productBack[k];
        }
    if ((g & DIRTY_LIGHTS) && d.lightBits) {
        for (uint32_t i = 0; i < lights; ++i) {
            const uint16_t b = d.lightBits[i];
            if (!b || !u.layout.lightFieldMask[i]) continue;
            if (b & LIGHT_AMBIENT) u.light(i, 0), lightProduct[i][0] = lightProduct[i][3] = true;
            if (b & LIGHT_DIFFUSE) u.light(i, 1), lightProduct[i][1] = lightProduct[i][4] = true;
            if (b & LIGHT_SPECULAR) u.light(i, 2), lightProduct[i][2] = lightProduct[i][5] = true;
            if (b & LIGHT_POSITION) u.light(i, 3), u.light(i, 4);
            if (b & LIGHT_SPOT_DIRECTION) u.light(i, 5);
            if (b & LIGHT_SPOT_CUTOFF) u.light(i, 7), u.light(i, 8);
            if (b & LIGHT_SPOT_EXPONENT) u.light(i, 6);
            if (b & LIGHT_CONSTANT_ATTENUATION) u.light(i, 9);
            if (b & LIGHT_LINEAR_ATTENUATION) u.light(i, 10);
            if (b & LIGHT_QUADRATIC_ATTENUATION) u.light(i, 11);
        }
    }
    for (uint32_t i = 0; i < uint32_t(kLights); ++i)
        for (uint32_t k = 0; k < 6; ++k)
            if (lightProduct[i][k]) u.light(i, 12 + k);

    // Clip planes, then texture units up to the highest marked one below 64.
    if ((g & DIRTY_CLIP_PLANES) && d.clipPlaneBits)
        for (uint32_t i = 0; i < kBuiltinClipPlanes && i < uint32_t(kDirtyClipPlanes); ++i)
            if (d.clipPlaneBits[i] & CLIP_PLANE_EQUATION) u.misc(builtinClipPlaneBit(i));
    if ((g & DIRTY_TEXTURE_UNITS) && d.textureUnitBits && d.textureUnitMask[0]) {
        const uint32_t highest = 63 - uint32_t(__builtin_clzll(d.textureUnitMask[0]));
        constexpr uint64_t kUnitTriggers = 0x2F0Aull;  // bits 1, 3, 8-11, 13
        for (uint32_t unit = 0; unit <= highest && unit < uint32_t(kStateUniformUnitCount); ++unit) {
            const uint64_t b = d.textureUnitBits[unit];
            if (!(b & kUnitTriggers) || !u.layout.unitItemMask[unit]) continue;
            if (b & (1ull << 1)) u.unit(unit, 13);
            if (b & (1ull << 3))
                for (uint32_t bit : {9u, 10u, 11u, 12u}) u.unit(unit, bit);
            for (uint32_t coord = 0; coord < 4; ++coord)
                if (b & (1ull << (8 + coord))) u.unit(unit, 1 + coord), u.unit(unit, 5 + coord);
            if (b & (1ull << 13)) u.unit(unit, 0);
        }
    }
}
