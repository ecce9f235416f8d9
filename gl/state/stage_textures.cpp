// Texture validation before a draw or dispatch: per dirty texture unit,
// the kind the programs sample, the complete texture that stands for the
// unit, and which of its dirty items really differ from what the hardware
// last received.
#include <GL/gl.h>

#include <cstring>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_compare.h"
#include "gl/state/state_validation.h"

namespace {

// The board on which two sampler kinds at one unit are not an error.
constexpr int32_t kBoardLenientSamplerKinds = 22;
constexpr uint32_t kGlRG = 0x8227;
constexpr uint32_t kGlRed = 0x1903;
constexpr uint32_t kGlRGBInteger83AA = 0x83AA;
constexpr FormatIndex kLastDecalFormat = 411;

constexpr uint64_t bit(uint32_t n) { return 1ull << n; }
constexpr uint64_t bits(uint32_t first, uint32_t last) {
    return (last >= 63 ? ~0ull : (bit(last + 1) - 1)) & ~(bit(first) - 1);
}
constexpr uint64_t kParamBits = bits(36, 62);
constexpr uint64_t kActivationSet = bits(36, 61);
// Parameter items that stay marked when the texture changed, even if equal.
constexpr uint64_t kKeptWhenTextureChanged =
    bit(36) | bit(37) | bit(49) | bit(50) | bit(51) | bit(54) | bits(55, 58) | bit(60);
constexpr uint64_t kSwizzleBits = bits(55, 58);

enum class Variant { Draw, Dispatch, ComputeOnly };

// One item of the parameter block: its dirty bit and its bytes.
struct ParamItem {
    uint32_t bit;
    size_t offset;
    size_t size;
};
#define PARAM(b, field) \
    { b, offsetof(TextureParams, field), sizeof(TextureParams::field) }
#define SAMPLER(b, field) \
    { b, offsetof(TextureParams, sampler) + offsetof(SamplerState, field), sizeof(SamplerState::field) }
const ParamItem kParamItems[] = {
    PARAM(36, autoGenerateMipmap),
    PARAM(37, priority),
    SAMPLER(38, wrapS),
    SAMPLER(39, wrapT),
    SAMPLER(40, wrapR),
    SAMPLER(41, minFilter),
    SAMPLER(42, magFilter),
    SAMPLER(43, borderColor),
    SAMPLER(45, lodBias),
    SAMPLER(46, minLod),
    SAMPLER(47, maxLod),
    SAMPLER(48, maxAnisotropy),
    PARAM(49, baseLevel),
    PARAM(50, maxLevel),
    PARAM(51, depthTextureMode),
    SAMPLER(52, compareMode),
    SAMPLER(53, compareFunc),
    PARAM(54, compareFailValue),
    {55, offsetof(TextureParams, swizzle), 4},
    {56, offsetof(TextureParams, swizzle) + 4, 4},
    {57, offsetof(TextureParams, swizzle) + 8, 4},
    {58, offsetof(TextureParams, swizzle) + 12, 4},
    PARAM(60, depthStencilTextureMode),
};
#undef PARAM
#undef SAMPLER

bool sameBytes(const TextureParams& a, const TextureParams& b, const ParamItem& item) {
    return memcmp(reinterpret_cast<const uint8_t*>(&a) + item.offset,
                  reinterpret_cast<const uint8_t*>(&b) + item.offset, item.size) == 0;
}
void copyItem(TextureParams& to, const TextureParams& from, const ParamItem& item) {
    memcpy(reinterpret_cast<uint8_t*>(&to) + item.offset, reinterpret_cast<const uint8_t*>(&from) + item.offset,
           item.size);
}

struct StagePrograms {
    ProgramObject* program[kProgramStages] = {};
    uint64_t usedUnits[2] = {};
};

StagePrograms collectPrograms(GLContext* context, bool compute) {
    StagePrograms p;
    if (compute) {
        getStageProgram(context, &p.program[kStageCompute], kStageCompute);
    } else {
        for (const uint32_t stage : {kStageVertex, kStageTessControl, kStageTessEval, kStageGeometry, kStageFragment})
            getActiveStageProgram(context, &p.program[stage], stage);
    }
    for (uint32_t s = 0; s < kProgramStages; ++s) {
        if (!p.program[s]) continue;
        p.usedUnits[0] |= p.program[s]->unitStageMask[s][0];
        p.usedUnits[1] |= p.program[s]->unitStageMask[s][1];
    }
    return p;
}

// The kinds a stage's samplers declare at a unit, refined by the compiled
// shader once there is one.
uint32_t stageKinds(GLContext* context, ProgramObject* program, uint32_t stage, uint32_t unit, bool* refined) {
    *refined = false;
    if (unit >= uint32_t(kLinkTextureUnitCount)) return 0;
    uint32_t d = program->unitUsage[unit][stage].classMask;
    if (d && program->hwProgram && program->linkInfo && program->linkInfo->samplerCount &&
        context->hooks.GetUnitSamplerKinds) {
        d = context->hooks.GetUnitSamplerKinds(context, program, stage, unit);
        *refined = true;
    }
    return d;
}

bool decalRefuses(const GLContext* context, uint32_t unit, const TextureObject* texture) {
    if (context->state.texture.units[unit].env.mode != GL_DECAL) return false;
    const TextureImage* base =
        textureImage(texture, 0, uint32_t(texture->params.baseLevel > 0 ? texture->params.baseLevel : 0));
    if (!base) return true;
    if (base->formatIndex > kLastDecalFormat) return true;
    const uint32_t f = formatDesc(base->formatIndex).baseFormat;
    return !(f == GL_RGB || f == GL_RGBA || f == kGlRG || f == kGlRed || f == kGlRGBInteger83AA);
}

void setUnit(uint64_t* mask, uint32_t unit, bool on) {
    if (on)
        mask[unit / 64] |= bit(unit % 64);
    else
        mask[unit / 64] &= ~bit(unit % 64);
}
bool unitIn(const uint64_t* mask, uint32_t unit) { return mask[unit / 64] & bit(unit % 64); }

// The fixed-function items of a unit (GL ES 1.x and compatibility).
void syncFixedFunctionItems(GLContext* context, GLStateBlock* state, GLStateBlock* copy, uint32_t u, uint64_t& h) {
    TextureUnitEnables& e = state->enables.unitEnables[u];
    TextureUnitEnables& ce = copy->enables.unitEnables[u];
    TextureUnitRecord& r = state->texture.units[u];
    TextureUnitRecord& cr = copy->texture.units[u];
    for (uint32_t k = 0; k < 4; ++k) syncItem(h, bit(4 + k), &e.texGen[k], &ce.texGen[k]);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint64_t b = bit(8 + k);
        if (!(h & b)) continue;
        const TextureCoordGen& g = r.gen[k];
        TextureCoordGen& cg = cr.gen[k];
        bool same = g.mode == cg.mode;
        if (g.mode == GL_EYE_LINEAR) same = same && sameItem(g.eyePlane, cg.eyePlane, 4);
        if (g.mode == GL_OBJECT_LINEAR) same = same && sameItem(g.objectPlane, cg.objectPlane, 4);
        if (same) {
            h &= ~b;
        } else {
            cg.mode = g.mode;
            if (g.mode == GL_EYE_LINEAR) memcpy(cg.eyePlane, g.eyePlane, sizeof g.eyePlane);
            if (g.mode == GL_OBJECT_LINEAR) memcpy(cg.objectPlane, g.objectPlane, sizeof g.objectPlane);
        }
    }
    const TextureEnvState& v = r.env;
    TextureEnvState& cv = cr.env;
    syncItem(h, bit(12), &v.mode, &cv.mode);
    syncItem(h, bit(13), v.color, cv.color, 4);
    syncItem(h, bit(15), &v.combineAlpha, &cv.combineAlpha);
    syncItem(h, bit(16), &v.combineRGB, &cv.combineRGB);
    for (uint32_t k = 0; k < 4; ++k) {
        syncItem(h, bit(17 + k), &v.srcRGB[k], &cv.srcRGB[k]);
        syncItem(h, bit(21 + k), &v.srcAlpha[k], &cv.srcAlpha[k]);
        syncItem(h, bit(25 + k), &v.operandRGB[k], &cv.operandRGB[k]);
        syncItem(h, bit(29 + k), &v.operandAlpha[k], &cv.operandAlpha[k]);
    }
    syncItem(h, bit(33), &v.rgbScale, &cv.rgbScale);
    syncItem(h, bit(34), &v.alphaScale, &cv.alphaScale);
    syncItem(h, bit(35), &v.coordReplace, &cv.coordReplace);
    (void)context;
}

// The parameter items of the unit's active texture.
void syncParameters(GLContext* context, GLStateBlock* copy, uint32_t u, int32_t a, bool previousWasNone,
                    bool textureChanged, uint64_t& h, Variant variant) {
    TextureContextState* textures = context->modules.textures;
    TextureParams& last = copy->texture.units[u].hwParams;
    const TextureParams& kindBlock = textures->units[u].params[a - 1];
    TextureParams effective = kindBlock;
    if (const auto* sampler = static_cast<const SamplerObject*>(textures->bindings[u].slots[kUnitSamplerSlot])) {
        effective = last;
        const SamplerState& s = sampler->sampler;
        SamplerState& e = effective.sampler;
        e.wrapS = s.wrapS, e.wrapT = s.wrapT, e.wrapR = s.wrapR;
        memcpy(e.borderColor, s.borderColor, sizeof e.borderColor);
        e.minFilter = s.minFilter, e.magFilter = s.magFilter;
        e.compareMode = s.compareMode, e.compareFunc = s.compareFunc;
        e.minLod = s.minLod, e.maxLod = s.maxLod, e.lodBias = s.lodBias, e.maxAnisotropy = s.maxAnisotropy;
        e.srgbDecode = s.srgbDecode;
        effective.baseLevel = kindBlock.baseLevel;
        effective.maxLevel = kindBlock.maxLevel;
        effective.depthTextureMode = kindBlock.depthTextureMode;
        effective.depthStencilTextureMode = kindBlock.depthStencilTextureMode;
    }
    // The decode counts in the comparison of the blocks, but its mark is
    // never dropped item by item: it stands whenever the blocks differ.
    SamplerState& lastSampler = last.sampler;
    const bool sameDecode = lastSampler.srgbDecode == effective.sampler.srgbDecode;
    lastSampler.srgbDecode = effective.sampler.srgbDecode;
    if (previousWasNone) {
        for (const ParamItem& item : kParamItems) copyItem(last, effective, item);
        return;
    }
    bool allSame = sameDecode;
    for (const ParamItem& item : kParamItems) allSame = allSame && sameBytes(effective, last, item);
    if (allSame && variant != Variant::ComputeOnly) {
        // The seamless-cube switch is the context's, not a parameter of the
        // texture: unchanged parameters leave its mark standing.
        if (!textureChanged) h &= ~(kParamBits & ~TEXTURE_UNIT_CUBE_MAP_SEAMLESS);
        return;
    }
    for (const ParamItem& item : kParamItems) {
        const uint64_t b = bit(item.bit);
        if (!(h & b)) continue;
        if (variant == Variant::ComputeOnly && (b & kSwizzleBits)) continue;
        if (sameBytes(effective, last, item)) {
            if (!(textureChanged && (b & kKeptWhenTextureChanged))) h &= ~b;
        } else {
            copyItem(last, effective, item);
        }
    }
}

void validateUnits(GLContext* context, GLStateBlock* state, GLStateBlock* copy, Variant variant, int32_t api) {
    TextureContextState* textures = context->modules.textures;
    StateDirtySet& d = context->hwDirty;
    if (!textures || !textures->bindings || !d.textureUnitBits) return;
    const bool compute = variant != Variant::Draw;
    const bool fixedFunction = variant == Variant::Draw && (api == kApiCompat || api == kApiGles1);
    const StagePrograms programs = collectPrograms(context, compute);
    uint64_t* conflicts =
        variant == Variant::ComputeOnly ? context->computeConflictUnitMask : context->conflictingUnitMask;
    uint32_t units = context->limits.maxCombinedTextureImageUnits;
    if (units > textures->unitCount) units = textures->unitCount;
    if (units > uint32_t(kTextureUnitEnables)) units = kTextureUnitEnables;
    uint64_t left[2] = {d.textureUnitMask[0], d.textureUnitMask[1]};

    for (uint32_t u = 0; u < 128; ++u) {
        if (!unitIn(d.textureUnitMask, u)) continue;
        if (u >= units) continue;
        uint64_t h = d.textureUnitBits[u];
        TextureUnitRecord& record = state->texture.units[u];
        void** slots = textures->bindings[u].slots;
        const auto* previous = static_cast<TextureObject*>(slots[kUnitSampledSlot]);
        int32_t a = 0;
        slots[kUnitSampledSlot] = nullptr;
        if (u < 32) context->completeUnitMask &= ~(1u << u);
        if (!unitIn(programs.usedUnits, u)) {
            setUnit(conflicts, u, false);
        } else {
            int32_t k = record.sampledKind;
            if (h & TEXTURE_UNIT_BINDING) {
                uint32_t c = 0;
                for (uint32_t s = 0; s < kProgramStages; ++s) {
                    ProgramObject* program = programs.program[s];
                    if (!program) continue;
                    bool refined = false;
                    const uint32_t kinds = stageKinds(context, program, s, u, &refined);
                    // A fragment stage's declaration does not count while
                    // nothing is rasterized.
                    if (s == kStageFragment && !refined && state->enables.rasterizerDiscard) continue;
                    c |= kinds;
                }
                if (c == 0) {
                    k = 0;
                } else if (c & (c - 1)) {
                    if (variant == Variant::ComputeOnly || context->workaroundCode != kBoardLenientSamplerKinds)
                        glRecordErrorIn(context, kGLInvalidOperation);
                    setUnit(conflicts, u, true);
                    k = 0;
                } else {
                    setUnit(conflicts, u, false);
                    k = int32_t(__builtin_ctz(c));
                }
                record.sampledKind = k;
            }
            if (k > 0 && k <= int32_t(kTextureTargets)) {
                auto* texture = static_cast<TextureObject*>(slots[k - 1]);
                const auto* sampler = static_cast<const SamplerObject*>(slots[kUnitSamplerSlot]);
                const SamplerState* samplerState = sampler ? &sampler->sampler : &texture->params.sampler;
                const bool refused = fixedFunction && texture && decalRefuses(context, u, texture);
                if (texture && !refused && checkTextureCompleteness(context, texture, samplerState, 0)) {
                    slots[kUnitSampledSlot] = texture;
                    if (u < 32) context->completeUnitMask |= 1u << u;
                    a = k;
                }
            }
        }

        // The active kind against what the hardware last had.
        record.activeKind = a;
        int32_t& twin = copy->texture.units[u].activeKind;
        const bool previousWasNone = twin == 0;
        bool kindChanged = false;
        if (twin == a) {
            h &= ~TEXTURE_UNIT_BINDING;
        } else {
            twin = a;
            kindChanged = true;
            h |= TEXTURE_UNIT_BINDING | TEXTURE_UNIT_IMAGE_CONTENTS | TEXTURE_UNIT_IMAGE_DEFINITION;
            if (a) h = (h | kActivationSet) & ~bit(62);
        }
        if (fixedFunction) {
            syncFixedFunctionItems(context, state, copy, u, h);
        }
        const auto* current = static_cast<TextureObject*>(slots[kUnitSampledSlot]);
        if (a && (h & kParamBits)) {
            const bool textureChanged = kindChanged || current != previous;
            syncParameters(context, copy, u, a, previousWasNone, textureChanged, h, variant);
        }
        if ((h & TEXTURE_UNIT_IMAGE_DEFINITION) && previous && current && previous != current) {
            const TextureImage* p =
                textureImage(previous, 0, uint32_t(previous->params.baseLevel > 0 ? previous->params.baseLevel : 0));
            const TextureImage* n =
                textureImage(current, 0, uint32_t(current->params.baseLevel > 0 ? current->params.baseLevel : 0));
            if (p && n && p->formatIndex == n->formatIndex) h &= ~TEXTURE_UNIT_IMAGE_DEFINITION;
        }
        if (fixedFunction) syncItem(h, bit(14), &record.env.lodBias, &copy->texture.units[u].env.lodBias);

        d.textureUnitBits[u] = h;
        if (variant == Variant::ComputeOnly) {
            if (!h) setUnit(d.textureUnitMask, u, false);
            continue;
        }
        if (h) {
            collectProgramSamplerMasks(context, u);
            if (api == kApiCompat && context->swDirty.textureUnitBits) context->swDirty.textureUnitBits[u] = h;
        } else {
            setUnit(left, u, false);
        }
    }

    ProgramObject* owner = nullptr;
    ProgramPipelineObject* pipeline = nullptr;
    if (variant == Variant::ComputeOnly) {
        getStageProgram(context, &owner, kStageCompute);
    } else {
        owner = currentProgram(context);
        if (!owner) pipeline = boundPipeline(context);
    }
    const bool conflicted = conflicts[0] || conflicts[1];
    uint32_t* flags = owner ? &owner->validateFlags : pipeline ? &pipeline->invalidFlags : nullptr;
    if (flags) *flags = conflicted ? (*flags | kValidateSamplerKinds) : (*flags & ~kValidateSamplerKinds);
    if (variant == Variant::ComputeOnly) return;
    if (conflicted)
        context->status |= kCtxStatusTexturesInvalid;
    else
        context->status &= ~kCtxStatusTexturesInvalid;

    d.textureUnitMask[0] = left[0];
    d.textureUnitMask[1] = left[1];
    if (api == kApiCompat) {
        context->swDirty.textureUnitMask[0] = left[0];
        context->swDirty.textureUnitMask[1] = left[1];
    }
    if (!left[0] && !left[1]) d.groups &= ~DIRTY_TEXTURE_UNITS;
}

}  // namespace

void validateStageTextures(GLContext* context, GLStateBlock* state, GLStateBlock* copy, uint32_t mode, int32_t api) {
    validateUnits(context, state, copy, mode == 1 ? Variant::Dispatch : Variant::Draw, api);
}

void validateComputeTextures(GLContext* context, GLStateBlock* state, GLStateBlock* copy) {
    validateUnits(context, state, copy, Variant::ComputeOnly, context->api);
}
