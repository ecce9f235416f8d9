// The state validation of GL ES 1.x and compatibility contexts: compare what
// the setters marked with the copy last handed to the hardware layer (equal
// items lose their marks, changed ones are copied), drive the fixed-function
// keys and programs, hand what is left to the hardware layer and clear what
// this validation answers for. A compatibility context also mirrors what
// compared equal into the software rasterizer's set.
#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_validation.h"
#include "gl/objects/framebuffer_completeness.h"

namespace {

constexpr uint32_t kGlFixedOnly = 0x891D;
constexpr uint32_t kNoProgram = 0xFFFFFFFF;
constexpr uint16_t kAllResources = 0xFFFF;
constexpr int32_t kBoardBlockStreams = 18;
constexpr uint32_t kFragmentStageIndex = 1;
// The texture-unit details whose hardware form depends on the fragment clamp:
// the environment colour and the border colour.
constexpr uint64_t kClampDependentUnitBits = (1ull << 13) | (1ull << 43);
constexpr uint32_t kLightingReusable = 0x7FF80;
constexpr uint32_t kProgramResourceGroups =
    DIRTY_IMAGE_UNITS | DIRTY_PROGRAM_PARAMS | DIRTY_SHADER_RESOURCES | DIRTY_UNIFORM_BLOCKS | DIRTY_STORAGE_BLOCKS;
constexpr uint32_t kRasterGroups = DIRTY_BLEND | DIRTY_VIEWPORTS | DIRTY_SCISSORS | DIRTY_MULTISAMPLE |
                                   DIRTY_FRAGMENT_TESTS | DIRTY_PATCH | DIRTY_EVALUATORS | DIRTY_HINTS |
                                   DIRTY_RASTER_MISC;
constexpr uint32_t kVertexGroups = 0xFFFC;  // DIRTY_TEXTURE_UNITS .. DIRTY_LINE

// Floats compare as floats (+0 equals -0, NaN equals nothing); everything
// else by value.
template <typename T>
bool same(const T* live, const T* copy, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!(live[i] == copy[i])) return false;
    return true;
}

bool sameFloatBits(const uint32_t* live, const uint32_t* copy, size_t n) {
    float a[4], b[4];
    std::memcpy(a, live, n * sizeof(float));
    std::memcpy(b, copy, n * sizeof(float));
    return same(a, b, n);
}

// The compare-and-copy of one item: a marked item equal to its copy loses
// its bit; a changed one is copied bit for bit and keeps it. True when it
// changed.
template <typename Bits, typename T>
bool compare(Bits& bits, uint32_t bit, const T* live, T* copy, size_t n = 1) {
    if (!(bits & bit)) return false;
    if (same(live, copy, n)) {
        bits = Bits(bits & ~bit);
        return false;
    }
    std::memcpy(copy, live, n * sizeof(T));
    return true;
}

void setGroup(uint32_t& groups, uint32_t group, bool on) { groups = on ? (groups | group) : (groups & ~group); }

struct Validation {
    GLContext* context;
    uint32_t mask;
    bool compat;
    GLStateBlock& s;
    GLStateBlock& c;
    StateDirtySet& hw;
    StateDirtySet& sw;

    Validation(GLContext* ctx, uint32_t m)
        : context(ctx),
          mask(m),
          compat(ctx->api == kApiCompat),
          s(ctx->state),
          c(ctx->hwStateCopy),
          hw(ctx->hwDirty),
          sw(ctx->swDirty) {}

    bool has(uint32_t group) const { return (hw.groups & group) != 0; }
    template <typename Bits>
    void mirror(Bits StateDirtySet::*member) {
        if (compat) sw.*member = hw.*member;
    }
    template <typename Bits>
    void finishGroup(uint32_t group, Bits StateDirtySet::*member) {
        setGroup(hw.groups, group, hw.*member != 0);
        mirror(member);
    }
    uint32_t viewportCount() const { return std::min<uint32_t>(context->limits.maxViewports, kMaxViewports); }
    uint32_t clipPlaneCount() const { return std::min<uint32_t>(context->limits.limit5, kDirtyClipPlanes); }
    uint32_t drawBuffers() const { return s.colorBuffer.drawBuffers ? context->limits.maxDrawBuffers : 0; }
    uint32_t unitCount() const { return std::min<uint32_t>(context->limits.maxCombinedTextureImageUnits, 128); }

    void markUnitDetail(StateDirtySet& set, uint32_t unit, uint64_t bits) {
        set.textureUnitMask[unit / 64] |= 1ull << (unit % 64);
        set.textureUnitBits[unit] |= bits;
        set.groups |= DIRTY_TEXTURE_UNITS;
    }

    void colorClamping();
    void clearValues();
    void programIdentity();
    void lights();
    void clipPlanes();
    void fog();
    void colorSum();
    void lines();
    void normals();
    void polygons();
    void points();
    void textureUnits();
    void programParams();
    void evaluators();
    void patches();
    void rasterMisc();
    void multisample();
    void viewports();
    void scissors();
    void blending();
    void clearHandedOn();
    void run();
};

// The effective clamps of the draw framebuffer: an integer attachment turns
// both off; GL_FIXED_ONLY clamps exactly when the colour is not floating
// point. The window's visuals are all fixed point.
void Validation::colorClamping() {
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    const bool object = fb && fb->head.name != 0;
    if (object && fb->integerAttachment) {
        s.lighting.effectiveVertexClamp = 0;
        s.enables.effectiveFragmentClamp = 0;
    } else {
        const bool floatColor = object && fb->floatAttachment;
        auto effective = [&](uint32_t setting) -> uint8_t {
            return setting == kGlFixedOnly ? !floatColor : setting != 0;
        };
        s.lighting.effectiveVertexClamp = effective(s.lighting.clampVertexColor);
        s.enables.effectiveFragmentClamp = fragmentClampInEffect(context);
    }
    compare(hw.framebufferBits, FRAMEBUFFER_VERTEX_CLAMP, &s.lighting.effectiveVertexClamp,
            &c.lighting.effectiveVertexClamp);
    if (!(mask & (VALIDATE_PROGRAM_RESOURCES | VALIDATE_VERTEX_STATE))) {
        if (hw.framebufferBits & FRAMEBUFFER_FRAGMENT_CLAMP) hw.clearBits |= CLEAR_COLOR;
    } else if (compare(hw.framebufferBits, FRAMEBUFFER_FRAGMENT_CLAMP, &s.enables.effectiveFragmentClamp,
                       &c.enables.effectiveFragmentClamp)) {
        // Only detail bits: the groups of the fog, blend, fragment-test and
        // clear marks are not raised here.
        for (uint32_t unit = 0; unit < unitCount(); ++unit) {
            markUnitDetail(hw, unit, kClampDependentUnitBits);
            if (compat) markUnitDetail(sw, unit, kClampDependentUnitBits);
        }
        hw.fragmentTestBits |= FRAGMENT_ALPHA_FUNC;
        hw.fogBits |= FOG_COLOR;
        hw.blendBits |= BLEND_COLOR;
        hw.clearBits |= CLEAR_COLOR;
        if (compat) sw.fogBits |= FOG_COLOR;
    }
    if (hw.framebufferBits == 0) hw.groups &= ~DIRTY_FRAMEBUFFER;
    mirror(&StateDirtySet::framebufferBits);
}

void Validation::clearValues() {
    compare(hw.clearBits, CLEAR_STENCIL, &s.stencil.clearValue, &c.stencil.clearValue);
    compare(hw.clearBits, CLEAR_DEPTH, &s.depth.clearValue, &c.depth.clearValue);
    if (hw.clearBits & CLEAR_COLOR) {
        if (sameFloatBits(s.colorBuffer.clearColor, c.colorBuffer.clearColor, 4))
            hw.clearBits &= ~CLEAR_COLOR;
        else
            std::memcpy(c.colorBuffer.clearColor, s.colorBuffer.clearColor, sizeof c.colorBuffer.clearColor);
    }
    if (compat) compare(hw.clearBits, CLEAR_ACCUM, s.accum.clearValue, c.accum.clearValue, 4);
    finishGroup(DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits);
}

void Validation::programIdentity() {
    if (!(hw.programBits & PROGRAM_DRAW)) return;
    auto refreshAll = [&] {
        hw.resourceBits = kAllResources;
        hw.groups |= DIRTY_SHADER_RESOURCES;
        if (compat) {
            sw.resourceBits = kAllResources;
            sw.groups |= DIRTY_SHADER_RESOURCES;
        }
    };
    if (compat) {
        // Mixed stages refresh every uniform of the program each time.
        ProgramObject* ff = context->modules.fixedFunctionProgram;
        ProgramObject *vertex = nullptr, *fragment = nullptr;
        getActiveStageProgram(context, &vertex, kStageVertex);
        getActiveStageProgram(context, &fragment, kStageFragment);
        const bool vertexFF = vertex && vertex == ff, fragmentFF = fragment && fragment == ff;
        const bool vertexGlsl = vertex && !vertexFF && !s.enables.vertexProgram;
        const bool fragmentGlsl = fragment && !fragmentFF && !s.enables.fragmentProgram;
        if (!((vertexFF && fragmentFF) || (vertexGlsl && fragmentGlsl))) {
            context->lastProgramName = context->lastProgramSerial = kNoProgram;
            refreshAll();
            return;
        }
    }
    ProgramObject* program = nullptr;
    getActiveStageProgramFF(context, &program, kWorkGraphics, kStageAny);
    if (!program) {
        context->lastProgramName = context->lastProgramSerial = kNoProgram;
        return;
    }
    if (program->head.name == context->lastProgramName && program->stateSerial == context->lastProgramSerial) {
        hw.programBits &= uint8_t(~PROGRAM_DRAW);
        return;
    }
    context->lastProgramName = program->head.name;
    context->lastProgramSerial = program->stateSerial;
    refreshAll();
}

void Validation::lights() {
    bool any = false;
    for (int i = 0; i < kDirtyLightSlots; ++i) {
        uint16_t& bits = hw.lightBits[i];
        if (bits) {
            compare(bits, LIGHT_ENABLE, &s.enables.lights[i], &c.enables.lights[i]);
            if (i < kLights) {
                const LightSource& l = s.lighting.lights[i];
                LightSource& k = c.lighting.lights[i];
                compare(bits, LIGHT_AMBIENT, l.ambient, k.ambient, 4);
                compare(bits, LIGHT_DIFFUSE, l.diffuse, k.diffuse, 4);
                compare(bits, LIGHT_SPECULAR, l.specular, k.specular, 4);
                compare(bits, LIGHT_POSITION, l.eyePosition, k.eyePosition, 4);
                compare(bits, LIGHT_CONSTANT_ATTENUATION, &l.constantAttenuation, &k.constantAttenuation);
                compare(bits, LIGHT_LINEAR_ATTENUATION, &l.linearAttenuation, &k.linearAttenuation);
                compare(bits, LIGHT_QUADRATIC_ATTENUATION, &l.quadraticAttenuation, &k.quadraticAttenuation);
                compare(bits, LIGHT_SPOT_DIRECTION, l.eyeSpotDirection, k.eyeSpotDirection, 3);
                compare(bits, LIGHT_SPOT_EXPONENT, &l.spotExponent, &k.spotExponent);
                compare(bits, LIGHT_SPOT_CUTOFF, &l.spotCutoff, &k.spotCutoff);
            }
            if (compat) sw.lightBits[i] = bits;
        }
        any = any || bits;
    }
    setGroup(hw.groups, DIRTY_LIGHTS, any);
}

void Validation::clipPlanes() {
    bool any = false;
    for (uint32_t i = 0; i < clipPlaneCount(); ++i) {
        uint8_t& bits = hw.clipPlaneBits[i];
        if (!bits) continue;
        compare(bits, CLIP_PLANE_EQUATION, s.transform.clipPlanes[i], c.transform.clipPlanes[i], 4);
        if (bits & CLIP_PLANE_ENABLE) {
            const uint32_t bit = 1u << i;
            if ((s.enables.clipPlaneMask & bit) == (c.enables.clipPlaneMask & bit))
                bits &= uint8_t(~CLIP_PLANE_ENABLE);
            else
                c.enables.clipPlaneMask = (c.enables.clipPlaneMask & ~bit) | (s.enables.clipPlaneMask & bit);
        }
        if (compat) sw.clipPlaneBits[i] = bits;
        any = any || bits;
    }
    setGroup(hw.groups, DIRTY_CLIP_PLANES, any);
}

void Validation::fog() {
    const FogState& f = s.fog;
    FogState& k = c.fog;
    compare(hw.fogBits, FOG_COLOR, f.color, k.color, 4);
    compare(hw.fogBits, FOG_INDEX, &f.index, &k.index);
    compare(hw.fogBits, FOG_DENSITY, &f.density, &k.density);
    compare(hw.fogBits, FOG_START, &f.start, &k.start);
    compare(hw.fogBits, FOG_END, &f.end, &k.end);
    compare(hw.fogBits, FOG_MODE, &f.mode, &k.mode);
    compare(hw.fogBits, FOG_ENABLE, &s.enables.fog, &c.enables.fog);
    finishGroup(DIRTY_FOG, &StateDirtySet::fogBits);
}

void Validation::colorSum() {
    compare(hw.colorSumBits, COLOR_SUM_ENABLE, &s.enables.colorSum, &c.enables.colorSum);
    finishGroup(DIRTY_COLOR_SUM, &StateDirtySet::colorSumBits);
}

void Validation::lines() {
    compare(hw.lineBits, LINE_WIDTH, &s.line.width, &c.line.width);
    compare(hw.lineBits, LINE_SMOOTH, &s.enables.lineSmooth, &c.enables.lineSmooth);
    if (compat) {
        if (hw.lineBits & LINE_STIPPLE_PATTERN) {
            if (s.line.stipplePattern == c.line.stipplePattern && s.line.stippleRepeat == c.line.stippleRepeat) {
                hw.lineBits &= uint8_t(~LINE_STIPPLE_PATTERN);
            } else {
                c.line.stipplePattern = s.line.stipplePattern;
                c.line.stippleRepeat = s.line.stippleRepeat;
            }
        }
        compare(hw.lineBits, LINE_STIPPLE_ACTIVE, &s.enables.lineStippleActive, &c.enables.lineStippleActive);
    }
    finishGroup(DIRTY_LINE, &StateDirtySet::lineBits);
}

void Validation::normals() {
    compare(hw.normalBits, NORMAL_NORMALIZE, &s.enables.normalize, &c.enables.normalize);
    compare(hw.normalBits, NORMAL_RESCALE, &s.enables.rescaleNormal, &c.enables.rescaleNormal);
    finishGroup(DIRTY_NORMALIZE, &StateDirtySet::normalBits);
}

void Validation::polygons() {
    const PolygonState& p = s.polygon;
    PolygonState& k = c.polygon;
    uint16_t& bits = hw.polygonBits;
    compare(bits, POLYGON_FRONT_FACE, &p.frontFace, &k.frontFace);
    compare(bits, POLYGON_CULL_FACE_MODE, &p.cullFaceMode, &k.cullFaceMode);
    compare(bits, POLYGON_CULL_FACE, &s.enables.cullFace, &c.enables.cullFace);
    if (bits & POLYGON_OFFSET) {
        const float live[3] = {p.offsetFactor, p.offsetUnits, p.offsetClamp};
        const float copy[3] = {k.offsetFactor, k.offsetUnits, k.offsetClamp};
        if (same(live, copy, 3)) {
            bits &= uint16_t(~POLYGON_OFFSET);
        } else {
            k.offsetFactor = p.offsetFactor;
            k.offsetUnits = p.offsetUnits;
            k.offsetClamp = p.offsetClamp;
        }
    }
    compare(bits, POLYGON_OFFSET_FILL, &s.enables.polygonOffsetFill, &c.enables.polygonOffsetFill);
    if (compat) {
        if (bits & POLYGON_MODES) {
            if (p.frontMode == k.frontMode && p.backMode == k.backMode) {
                bits &= uint16_t(~POLYGON_MODES);
            } else {
                k.frontMode = p.frontMode;
                k.backMode = p.backMode;
            }
        }
        compare(bits, POLYGON_OFFSET_POINT, &s.enables.polygonOffsetPoint, &c.enables.polygonOffsetPoint);
        compare(bits, POLYGON_OFFSET_LINE, &s.enables.polygonOffsetLine, &c.enables.polygonOffsetLine);
        compare(bits, POLYGON_SMOOTH, &s.enables.polygonSmooth, &c.enables.polygonSmooth);
        compare(bits, POLYGON_STIPPLE, &s.enables.polygonStipple, &c.enables.polygonStipple);
    }
    finishGroup(DIRTY_POLYGON, &StateDirtySet::polygonBits);
}

void Validation::points() {
    const PointState& p = s.point;
    PointState& k = c.point;
    uint16_t& bits = hw.pointBits;
    compare(bits, POINT_FADE_THRESHOLD, &p.fadeThresholdSize, &k.fadeThresholdSize);
    compare(bits, POINT_SPRITE_ORIGIN, &p.spriteCoordOrigin, &k.spriteCoordOrigin);
    compare(bits, POINT_SIZE_MIN, &p.sizeMin, &k.sizeMin);
    compare(bits, POINT_SIZE_MAX, &p.sizeMax, &k.sizeMax);
    compare(bits, POINT_SIZE, &p.size, &k.size);
    compare(bits, POINT_SMOOTH, &s.enables.pointSmooth, &c.enables.pointSmooth);
    compare(bits, POINT_DISTANCE_ATTENUATION, p.distanceAttenuation, k.distanceAttenuation, 3);
    compare(bits, POINT_SPRITE, &s.enables.pointSprite, &c.enables.pointSprite);
    finishGroup(DIRTY_POINT, &StateDirtySet::pointBits);
}

// The fixed-function program samples the enabled target of every unit with
// one; the stages' texture validation follows.
void Validation::textureUnits() {
    if (ProgramObject* ff = context->modules.fixedFunctionProgram) {
        std::memset(ff->unitStageMask, 0, sizeof ff->unitStageMask);
        std::memset(ff->unitUsage, 0, sizeof ff->unitUsage);
        for (uint32_t units = s.texture.enabledTextureUnitMask; units; units &= units - 1) {
            const uint32_t unit = uint32_t(__builtin_ctz(units));
            const uint32_t target = s.enables.unitEnables[unit].enabledTarget;
            ff->unitStageMask[kFragmentStageIndex][0] |= 1ull << unit;
            UnitUsage& usage = ff->unitUsage[unit][kFragmentStageIndex];
            if (target < 16) {
                ++usage.classCount[target];
                usage.classMask |= 1u << target;
            }
        }
    }
    validateStageTextures(context, &s, &c, kWorkGraphics, context->api);
}

void Validation::programParams() {
    uint16_t& bits = hw.programParamBits;
    compare(bits, PROGRAM_PARAM_VERTEX_PROGRAM, &s.enables.vertexProgram, &c.enables.vertexProgram);
    compare(bits, PROGRAM_PARAM_VERTEX_SHADER_EXT, &s.enables.vertexShaderExt, &c.enables.vertexShaderExt);
    compare(bits, PROGRAM_PARAM_VERTEX_TWO_SIDE, &s.enables.vertexProgramTwoSide, &c.enables.vertexProgramTwoSide);
    compare(bits, PROGRAM_PARAM_FRAGMENT_PROGRAM, &s.enables.fragmentProgram, &c.enables.fragmentProgram);
    compare(bits, PROGRAM_PARAM_FRAGMENT_SHADER_ATI, &s.enables.fragmentShaderAti, &c.enables.fragmentShaderAti);
    setGroup(hw.groups, DIRTY_PROGRAM_PARAMS, bits != 0);
}

void Validation::evaluators() {
    for (uint32_t i = 0; i < 9; ++i) {
        compare(hw.evaluatorBits, EVALUATOR_MAP1_FIRST << i, &s.enables.map1[i], &c.enables.map1[i]);
        compare(hw.evaluatorBits, EVALUATOR_MAP2_FIRST << i, &s.enables.map2[i], &c.enables.map2[i]);
    }
    finishGroup(DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits);
}

void Validation::patches() {
    compare(hw.patchBits, PATCH_VERTICES, &s.patch.vertices, &c.patch.vertices);
    compare(hw.patchBits, PATCH_OUTER_LEVEL, s.patch.defaultOuterLevel, c.patch.defaultOuterLevel, 4);
    compare(hw.patchBits, PATCH_INNER_LEVEL, s.patch.defaultInnerLevel, c.patch.defaultInnerLevel, 2);
    finishGroup(DIRTY_PATCH, &StateDirtySet::patchBits);
}

void Validation::rasterMisc() {
    uint8_t& bits = hw.rasterMiscBits;
    const EnableState& e = s.enables;
    EnableState& k = c.enables;
    compare(bits, RASTER_DISCARD, &e.rasterizerDiscard, &k.rasterizerDiscard);
    compare(bits, RASTER_DEPTH_CLAMP, &e.depthClamp, &k.depthClamp);
    compare(bits, RASTER_FRAMEBUFFER_SRGB, &e.framebufferSrgb, &k.framebufferSrgb);
    compare(bits, RASTER_PRIMITIVE_RESTART, &e.primitiveRestart, &k.primitiveRestart);
    compare(bits, RASTER_PRIMITIVE_RESTART_FIXED_INDEX, &e.primitiveRestartFixedIndex, &k.primitiveRestartFixedIndex);
    compare(bits, RASTER_CLIP_ORIGIN, &s.clipControl.origin, &c.clipControl.origin);
    compare(bits, RASTER_CLIP_DEPTH_MODE, &s.clipControl.depthMode, &c.clipControl.depthMode);
    finishGroup(DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits);
}

void Validation::multisample() {
    uint16_t& bits = hw.multisampleBits;
    MultisampleState& m = s.multisample;
    MultisampleState& k = c.multisample;
    const EnableState& e = s.enables;
    EnableState& ke = c.enables;
    if (bits & MULTISAMPLE_COVERAGE_VALUE) {
        if (m.coverageValue == k.coverageValue && m.coverageInvert == k.coverageInvert) {
            bits &= uint16_t(~MULTISAMPLE_COVERAGE_VALUE);
        } else {
            k.coverageValue = m.coverageValue;
            k.coverageInvert = m.coverageInvert;
        }
    }
    compare(bits, MULTISAMPLE_SAMPLE_MASK_WORD, &s.sampleMaskWord, &c.sampleMaskWord);
    compare(bits, MULTISAMPLE_ENABLE, &e.multisample, &ke.multisample);
    compare(bits, MULTISAMPLE_SAMPLE_SHADING, &e.sampleShading, &ke.sampleShading);
    compare(bits, MULTISAMPLE_ALPHA_TO_COVERAGE, &e.sampleAlphaToCoverage, &ke.sampleAlphaToCoverage);
    compare(bits, MULTISAMPLE_ALPHA_TO_ONE, &e.sampleAlphaToOne, &ke.sampleAlphaToOne);
    compare(bits, MULTISAMPLE_SAMPLE_COVERAGE, &e.sampleCoverage, &ke.sampleCoverage);
    compare(bits, MULTISAMPLE_SAMPLE_MASK, &e.sampleMask, &ke.sampleMask);
    compare(bits, MULTISAMPLE_MIN_SAMPLE_SHADING, &m.minSampleShading, &k.minSampleShading);
    if (bits & MULTISAMPLE_SAMPLE_COUNT) {
        m.sampleCount = drawFramebufferSampleCount(context);
        compare(bits, MULTISAMPLE_SAMPLE_COUNT, &m.sampleCount, &k.sampleCount);
    }
    finishGroup(DIRTY_MULTISAMPLE, &StateDirtySet::multisampleBits);
}

void Validation::viewports() {
    const uint32_t count = viewportCount();
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t& bits = hw.viewportBits[i];
        if (!bits) continue;
        compare(bits, VIEWPORT_RECT, s.viewport.viewports[i], c.viewport.viewports[i], 4);
        compare(bits, VIEWPORT_DEPTH_RANGE, s.viewport.depthRanges[i], c.viewport.depthRanges[i], 2);
        if (compat) sw.viewportBits[i] = bits;
        any = any || bits;
    }
    setGroup(hw.groups, DIRTY_VIEWPORTS, any && count);
}

void Validation::scissors() {
    const uint32_t boxes = s.scissor.boxesSpread ? std::max<uint32_t>(viewportCount(), 1) : 1;
    bool changed = false;
    for (uint32_t i = 0; i < boxes; ++i) {
        if (same(s.scissor.boxes[i], c.scissor.boxes[i], 4)) continue;
        std::memcpy(c.scissor.boxes[i], s.scissor.boxes[i], sizeof s.scissor.boxes[i]);
        changed = true;
    }
    if (s.enables.scissorMask != c.enables.scissorMask) {
        c.enables.scissorMask = s.enables.scissorMask;
        changed = true;
    }
    setGroup(hw.groups, DIRTY_SCISSORS, changed);
}

void Validation::blending() {
    uint8_t& bits = hw.blendBits;
    const uint32_t buffers = drawBuffers();
    ColorBufferState& b = s.colorBuffer;
    ColorBufferState& k = c.colorBuffer;
    // An array bit: every draw buffer that differs is copied with its
    // partners; the bit goes only when none differed.
    auto arrays = [&](uint8_t bit, std::initializer_list<std::pair<uint32_t*, uint32_t*>> members) {
        if (!(bits & bit)) return;
        bool differed = false;
        for (uint32_t i = 0; i < buffers; ++i) {
            bool differs = false;
            for (const auto& m : members) differs = differs || m.first[i] != m.second[i];
            if (!differs) continue;
            differed = true;
            for (const auto& m : members) m.second[i] = m.first[i];
        }
        if (!differed) bits &= uint8_t(~bit);
    };
    arrays(BLEND_EQUATIONS, {{b.blendEquationRGB, k.blendEquationRGB}, {b.blendEquationAlpha, k.blendEquationAlpha}});
    arrays(BLEND_FUNCTIONS, {{b.blendSrcRGB, k.blendSrcRGB},
                             {b.blendDstRGB, k.blendDstRGB},
                             {b.blendSrcAlpha, k.blendSrcAlpha},
                             {b.blendDstAlpha, k.blendDstAlpha}});
    if (bits & BLEND_ENABLES) {
        bool differed = false;
        for (uint32_t i = 0; i < buffers; ++i) {
            if (s.enables.blendEnables[i] == c.enables.blendEnables[i]) continue;
            c.enables.blendEnables[i] = s.enables.blendEnables[i];
            differed = true;
        }
        if (!differed) bits &= uint8_t(~BLEND_ENABLES);
    }
    compare(bits, BLEND_COLOR, b.blendColor, k.blendColor, 4);
    finishGroup(DIRTY_BLEND, &StateDirtySet::blendBits);
}

// What the hardware layer took is no longer dirty: the groups of the mask's
// parts, with their detail fields.
void Validation::clearHandedOn() {
    const GLLimits& l = context->limits;
    if (has(DIRTY_CLEAR_VALUES)) {
        hw.clearBits = 0;
        hw.groups &= ~DIRTY_CLEAR_VALUES;
    }
    if (has(DIRTY_FRAMEBUFFER) && (mask & (VALIDATE_PROGRAM_RESOURCES | VALIDATE_VERTEX_STATE))) {
        hw.framebufferBits = 0;
        hw.groups &= ~DIRTY_FRAMEBUFFER;
    }
    if ((mask & VALIDATE_PROGRAM_RESOURCES) && has(kProgramResourceGroups)) {
        if (hw.uniformBlockBits) std::memset(hw.uniformBlockBits, 0, l.maxUniformBufferBindings);
        if (hw.storageBlockBits) std::memset(hw.storageBlockBits, 0, l.maxShaderStorageBufferBindings);
        if (hw.imageUnitBits) std::memset(hw.imageUnitBits, 0, kDirtyImageUnits);
        hw.imageUnitMask = 0;
        hw.resourceBits = 0;
        hw.programParamBits = 0;
        hw.groups &= ~kProgramResourceGroups;
    }
    if ((mask & VALIDATE_RASTER_STATE) && has(kRasterGroups)) {
        hw.blendBits = 0;
        if (hw.viewportBits) std::memset(hw.viewportBits, 0, l.maxViewports);
        hw.multisampleBits = 0;
        hw.fragmentTestBits = 0;
        hw.patchBits = 0;
        hw.evaluatorBits = 0;
        hw.hintBits = 0;
        hw.rasterMiscBits = 0;
        hw.groups &= ~kRasterGroups;
    }
    if ((mask & VALIDATE_VERTEX_STATE) && has(kVertexGroups)) {
        hw.textureUnitMask[0] = hw.textureUnitMask[1] = 0;
        if (hw.textureUnitBits) std::memset(hw.textureUnitBits, 0, l.maxCombinedTextureImageUnits * sizeof(uint64_t));
        hw.lightingBits = 0;
        if (hw.lightBits) std::memset(hw.lightBits, 0, kDirtyLightSlots * sizeof(uint16_t));
        hw.currentBits = 0;
        hw.programBits = 0;
        if (hw.clipPlaneBits) std::memset(hw.clipPlaneBits, 0, kDirtyClipPlanes);
        hw.matrixBits = 0;
        hw.normalBits = 0;
        hw.colorSumBits = 0;
        hw.primitiveBits = 0;
        hw.fogBits = 0;
        hw.polygonBits = 0;
        hw.pointBits = 0;
        hw.lineBits = 0;
        hw.groups &= ~kVertexGroups;
    }
}

void Validation::run() {
    if (has(DIRTY_FRAMEBUFFER)) colorClamping();
    if (has(DIRTY_CLEAR_VALUES)) clearValues();
    if (mask & VALIDATE_VERTEX_STATE) {
        if (has(DIRTY_PROGRAMS)) programIdentity();
        if (has(DIRTY_LIGHTING)) syncHwStateCopyA(context, &s, &c, context->api);
        if (has(DIRTY_LIGHTS)) lights();
        if (has(DIRTY_CLIP_PLANES)) clipPlanes();
        if (has(DIRTY_CURRENT_VALUES)) syncFixedFunctionState(context, &context->state, &context->hwStateCopy);
        if (has(DIRTY_FOG)) fog();
        if (compat && has(DIRTY_COLOR_SUM)) colorSum();
        if (has(DIRTY_LINE)) lines();
        if (has(DIRTY_NORMALIZE)) normals();
        if (has(DIRTY_POLYGON)) polygons();
        if (has(DIRTY_POINT)) points();
        if (has(DIRTY_TEXTURE_UNITS)) textureUnits();
        // The keys read the marks the compares left.
        ffBuildVertexKey(context);
        ffUpdateFragmentKey(context);
        ffUpdateVertexConstants(context);
        ffUpdateFragmentConstants(context);
        ffBuildFogKey(context);
    }
    if (mask & VALIDATE_PROGRAM_RESOURCES) {
        if (has(DIRTY_SHADER_RESOURCES)) {
            if (hw.resourceBits & kResourceUniformBuffers) syncProgramUniformStorage(context);
            setGroup(hw.groups, DIRTY_SHADER_RESOURCES, hw.resourceBits != 0);
        }
        if (has(DIRTY_PROGRAM_PARAMS)) programParams();
    }
    if (mask & VALIDATE_FF_PROGRAMS) {
        if (compat && context->workaroundCode == kBoardBlockStreams)
            ffSelectVertexProgramCompat(context);
        else
            ffSelectVertexProgram(context);
        ffSelectFragmentProgram(context);
    }
    if (mask & VALIDATE_RASTER_STATE) {
        if (has(DIRTY_EVALUATORS)) evaluators();
        if (has(DIRTY_HINTS)) syncHwStateCopyB(context, &s, &c, context->api);
        if (has(DIRTY_PATCH)) patches();
        if (has(DIRTY_RASTER_MISC)) rasterMisc();
        if (has(DIRTY_MULTISAMPLE)) multisample();
        if (has(DIRTY_FRAGMENT_TESTS)) syncHwStateCopyC(context, &s, &c);
        if (has(DIRTY_VIEWPORTS)) viewports();
        if (has(DIRTY_SCISSORS)) scissors();
        if (has(DIRTY_BLEND)) blending();
    }
    if (mask & VALIDATE_PROGRAM_RESOURCES) validateStageUniforms(context, kWorkGraphics);
    if (hw.groups == 0) return;
    if (context->hooks.ValidateResourceBindings) context->hooks.ValidateResourceBindings(context, mask);
    // Only a framebuffer change with this lighting state keeps the stream
    // set-up of the immediate and block draws.
    if (!(hw.groups == DIRTY_FRAMEBUFFER && hw.lightingBits == kLightingReusable)) {
        context->drawSetupReusable = 0;
        context->cachedStreamRecord = nullptr;
    }
    clearHandedOn();
}

}  // namespace

void validateStateES1(GLContext* context, uint32_t mask) { Validation(context, mask).run(); }

void validateStateCompat(GLContext* context, uint32_t mask) { Validation(context, mask).run(); }
