// State validation of core-profile and GL ES 2.0-3.2 contexts: the shader-
// only sibling of the GL ES 1.x and compatibility validations, with the same
// mask, comparison rule and order of steps but no fixed-function group, key
// or program.
#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_compare.h"
#include "gl/state/state_validation.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_queries.h"

namespace {

constexpr uint32_t kNoProgram = 0xFFFFFFFFu;
// Groups 2-15, 16-20 and 21-29 of the clearing steps.
constexpr uint32_t kVertexGroups = 0x0000FFFCu;
constexpr uint32_t kResourceGroups = 0x001F0000u;
constexpr uint32_t kRasterGroups = 0x3FE00000u;
static_assert((kFixedStateGroups & ~kRasterGroups) == 0, "the fixed-function groups are raster groups");

bool isCore(const GLContext* c) { return c->api == kApiCore; }

// Two items compared and copied together under one bit.
template <typename Bits, typename A, typename B>
void syncPair(Bits& bits, Bits bit, const A* liveA, A* copyA, size_t countA, const B* liveB, B* copyB, size_t countB) {
    if (!(bits & bit)) return;
    if (sameItem(liveA, copyA, countA) && sameItem(liveB, copyB, countB)) {
        bits = Bits(bits & ~bit);
        return;
    }
    for (size_t i = 0; i < countA; ++i) copyA[i] = liveA[i];
    for (size_t i = 0; i < countB; ++i) copyB[i] = liveB[i];
}

template <typename Bits>
void setGroup(uint32_t& groups, uint32_t group, Bits bits) {
    if (bits)
        groups |= group;
    else
        groups &= ~group;
}

// The draw framebuffer when it is an object (the window's is not).
const FramebufferObject* drawObject(const GLContext* c) {
    const auto* fb = static_cast<const FramebufferObject*>(c->drawFramebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

void resolveFragmentClamp(GLContext* c) { c->state.enables.effectiveFragmentClamp = fragmentClampInEffect(c); }

void syncFramebuffer(GLContext* c, uint32_t mask) {
    StateDirtySet& d = c->hwDirty;
    resolveFragmentClamp(c);
    if ((mask & (VALIDATE_PROGRAM_RESOURCES | VALIDATE_VERTEX_STATE)) &&
        (d.framebufferBits & FRAMEBUFFER_FRAGMENT_CLAMP))
        syncItem(d.framebufferBits, uint8_t(FRAMEBUFFER_FRAGMENT_CLAMP), &c->state.enables.effectiveFragmentClamp,
                 &c->hwStateCopy.enables.effectiveFragmentClamp);
}

void syncClearValues(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    GLStateBlock& s = c->state;
    GLStateBlock& h = c->hwStateCopy;
    syncItem(d.clearBits, uint8_t(CLEAR_STENCIL), &s.stencil.clearValue, &h.stencil.clearValue);
    syncItem(d.clearBits, uint8_t(CLEAR_DEPTH), &s.depth.clearValue, &h.depth.clearValue);
    if (d.clearBits & CLEAR_COLOR) {
        float live[4], last[4];
        memcpy(live, s.colorBuffer.clearColor, 16);
        memcpy(last, h.colorBuffer.clearColor, 16);
        uint8_t bits = d.clearBits;
        syncItem(bits, uint8_t(CLEAR_COLOR), live, last, 4);
        if (bits & CLEAR_COLOR) memcpy(h.colorBuffer.clearColor, s.colorBuffer.clearColor, 16);
        d.clearBits = bits;
    }
    setGroup(d.groups, DIRTY_CLEAR_VALUES, d.clearBits);
}

void syncProgramIdentity(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_PROGRAMS) || !(d.programBits & PROGRAM_DRAW)) return;
    ProgramObject* program = nullptr;
    getActiveStageProgramFF(c, &program, kWorkGraphics, kStageAny);
    if (!program) {
        c->lastProgramName = kNoProgram;
        c->lastProgramSerial = kNoProgram;
        return;
    }
    if (program->head.name == c->lastProgramName && program->stateSerial == c->lastProgramSerial) {
        d.programBits = uint8_t(d.programBits & ~PROGRAM_DRAW);
        return;
    }
    c->lastProgramName = program->head.name;
    c->lastProgramSerial = program->stateSerial;
    d.resourceBits = 0xFFFF;
    d.groups |= DIRTY_SHADER_RESOURCES;
}

void syncLines(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_LINE)) return;
    syncItem(d.lineBits, uint8_t(LINE_WIDTH), &c->state.line.width, &c->hwStateCopy.line.width);
    syncItem(d.lineBits, uint8_t(LINE_SMOOTH), &c->state.enables.lineSmooth, &c->hwStateCopy.enables.lineSmooth);
    setGroup(d.groups, DIRTY_LINE, d.lineBits);
}

void syncPolygons(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_POLYGON)) return;
    const PolygonState& p = c->state.polygon;
    PolygonState& q = c->hwStateCopy.polygon;
    const EnableState& e = c->state.enables;
    EnableState& f = c->hwStateCopy.enables;
    uint16_t& b = d.polygonBits;
    syncItem(b, uint16_t(POLYGON_FRONT_FACE), &p.frontFace, &q.frontFace);
    syncItem(b, uint16_t(POLYGON_CULL_FACE_MODE), &p.cullFaceMode, &q.cullFaceMode);
    syncItem(b, uint16_t(POLYGON_CULL_FACE), &e.cullFace, &f.cullFace);
    if (b & POLYGON_OFFSET) {
        const float live[3] = {p.offsetFactor, p.offsetUnits, p.offsetClamp};
        const float last[3] = {q.offsetFactor, q.offsetUnits, q.offsetClamp};
        if (sameItem(live, last, 3)) {
            b = uint16_t(b & ~POLYGON_OFFSET);
        } else {
            q.offsetFactor = p.offsetFactor;
            q.offsetUnits = p.offsetUnits;
            q.offsetClamp = p.offsetClamp;
        }
    }
    syncItem(b, uint16_t(POLYGON_OFFSET_FILL), &e.polygonOffsetFill, &f.polygonOffsetFill);
    if (isCore(c)) {
        syncPair(b, uint16_t(POLYGON_MODES), &p.frontMode, &q.frontMode, 1, &p.backMode, &q.backMode, 1);
        syncItem(b, uint16_t(POLYGON_OFFSET_POINT), &e.polygonOffsetPoint, &f.polygonOffsetPoint);
        syncItem(b, uint16_t(POLYGON_OFFSET_LINE), &e.polygonOffsetLine, &f.polygonOffsetLine);
        syncItem(b, uint16_t(POLYGON_SMOOTH), &e.polygonSmooth, &f.polygonSmooth);
    }
    setGroup(d.groups, DIRTY_POLYGON, b);
}

void syncPoints(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_POINT)) return;
    if (isCore(c)) {
        syncItem(d.pointBits, uint16_t(POINT_FADE_THRESHOLD), &c->state.point.fadeThresholdSize,
                 &c->hwStateCopy.point.fadeThresholdSize);
        syncItem(d.pointBits, uint16_t(POINT_SPRITE_ORIGIN), &c->state.point.spriteCoordOrigin,
                 &c->hwStateCopy.point.spriteCoordOrigin);
    }
    setGroup(d.groups, DIRTY_POINT, d.pointBits);
}

void syncProgramParams(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_PROGRAM_PARAMS)) return;
    const EnableState& e = c->state.enables;
    EnableState& f = c->hwStateCopy.enables;
    uint16_t& b = d.programParamBits;
    syncItem(b, uint16_t(PROGRAM_PARAM_VERTEX_PROGRAM), &e.vertexProgram, &f.vertexProgram);
    syncItem(b, uint16_t(PROGRAM_PARAM_VERTEX_SHADER_EXT), &e.vertexShaderExt, &f.vertexShaderExt);
    // The state block keeps no enable byte of its own for the other
    // assembly program (PROGRAM_PARAM_OTHER_PROGRAM): that bit is left for
    // the hardware layer as the setter marked it.
    syncItem(b, uint16_t(PROGRAM_PARAM_VERTEX_TWO_SIDE), &e.vertexProgramTwoSide, &f.vertexProgramTwoSide);
    syncItem(b, uint16_t(PROGRAM_PARAM_FRAGMENT_PROGRAM), &e.fragmentProgram, &f.fragmentProgram);
    syncItem(b, uint16_t(PROGRAM_PARAM_FRAGMENT_SHADER_ATI), &e.fragmentShaderAti, &f.fragmentShaderAti);
    setGroup(d.groups, DIRTY_PROGRAM_PARAMS, b);
}

void syncPatch(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_PATCH)) return;
    const PatchState& p = c->state.patch;
    PatchState& q = c->hwStateCopy.patch;
    syncItem(d.patchBits, uint8_t(PATCH_VERTICES), &p.vertices, &q.vertices);
    syncItem(d.patchBits, uint8_t(PATCH_OUTER_LEVEL), p.defaultOuterLevel, q.defaultOuterLevel, 4);
    syncItem(d.patchBits, uint8_t(PATCH_INNER_LEVEL), p.defaultInnerLevel, q.defaultInnerLevel, 2);
    setGroup(d.groups, DIRTY_PATCH, d.patchBits);
}

void syncRasterMisc(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_RASTER_MISC)) return;
    const EnableState& e = c->state.enables;
    EnableState& f = c->hwStateCopy.enables;
    uint8_t& b = d.rasterMiscBits;
    syncItem(b, uint8_t(RASTER_DISCARD), &e.rasterizerDiscard, &f.rasterizerDiscard);
    syncItem(b, uint8_t(RASTER_DEPTH_CLAMP), &e.depthClamp, &f.depthClamp);
    syncItem(b, uint8_t(RASTER_FRAMEBUFFER_SRGB), &e.framebufferSrgb, &f.framebufferSrgb);
    syncItem(b, uint8_t(RASTER_PRIMITIVE_RESTART), &e.primitiveRestart, &f.primitiveRestart);
    syncItem(b, uint8_t(RASTER_PRIMITIVE_RESTART_FIXED_INDEX), &e.primitiveRestartFixedIndex,
             &f.primitiveRestartFixedIndex);
    syncItem(b, uint8_t(RASTER_CLIP_ORIGIN), &c->state.clipControl.origin, &c->hwStateCopy.clipControl.origin);
    syncItem(b, uint8_t(RASTER_CLIP_DEPTH_MODE), &c->state.clipControl.depthMode,
             &c->hwStateCopy.clipControl.depthMode);
    // The restart index (RASTER_PRIMITIVE_RESTART_INDEX) is never compared:
    // it reaches the hardware layer whenever it was marked.
    setGroup(d.groups, DIRTY_RASTER_MISC, b);
}

void syncMultisample(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_MULTISAMPLE)) return;
    MultisampleState& m = c->state.multisample;
    MultisampleState& n = c->hwStateCopy.multisample;
    const EnableState& e = c->state.enables;
    EnableState& f = c->hwStateCopy.enables;
    uint16_t& b = d.multisampleBits;
    syncPair(b, uint16_t(MULTISAMPLE_COVERAGE_VALUE), &m.coverageValue, &n.coverageValue, 1, &m.coverageInvert,
             &n.coverageInvert, 1);
    syncItem(b, uint16_t(MULTISAMPLE_SAMPLE_MASK_WORD), &c->state.sampleMaskWord, &c->hwStateCopy.sampleMaskWord);
    syncItem(b, uint16_t(MULTISAMPLE_ENABLE), &e.multisample, &f.multisample);
    syncItem(b, uint16_t(MULTISAMPLE_SAMPLE_SHADING), &e.sampleShading, &f.sampleShading);
    syncItem(b, uint16_t(MULTISAMPLE_ALPHA_TO_COVERAGE), &e.sampleAlphaToCoverage, &f.sampleAlphaToCoverage);
    syncItem(b, uint16_t(MULTISAMPLE_ALPHA_TO_ONE), &e.sampleAlphaToOne, &f.sampleAlphaToOne);
    syncItem(b, uint16_t(MULTISAMPLE_SAMPLE_COVERAGE), &e.sampleCoverage, &f.sampleCoverage);
    syncItem(b, uint16_t(MULTISAMPLE_SAMPLE_MASK), &e.sampleMask, &f.sampleMask);
    syncItem(b, uint16_t(MULTISAMPLE_MIN_SAMPLE_SHADING), &m.minSampleShading, &n.minSampleShading);
    if (b & MULTISAMPLE_SAMPLE_COUNT) {
        m.sampleCount = drawFramebufferSampleCount(c);
        syncItem(b, uint16_t(MULTISAMPLE_SAMPLE_COUNT), &m.sampleCount, &n.sampleCount);
    }
    setGroup(d.groups, DIRTY_MULTISAMPLE, b);
}

uint32_t viewportLimit(const GLContext* c) {
    return c->limits.maxViewports < uint32_t(kMaxViewports) ? c->limits.maxViewports : uint32_t(kMaxViewports);
}

// A viewport's four floats compared as floats (sameItem's rule) in one
// step, and copied whole: glViewport marks every viewport, and the
// comparison one float at a time was most of a draw's validation after it.
void syncRect(uint8_t& bits, const float* live, float* copy) {
    if (!(bits & VIEWPORT_RECT)) return;
    typedef float Four __attribute__((vector_size(16)));
    typedef int32_t Lanes __attribute__((vector_size(16)));
    Four a, b;
    memcpy(&a, live, sizeof a);
    memcpy(&b, copy, sizeof b);
    const Lanes equal = a == b;
    uint64_t halves[2];
    memcpy(halves, &equal, sizeof halves);
    if ((halves[0] & halves[1]) == ~uint64_t(0))
        bits = uint8_t(bits & ~VIEWPORT_RECT);
    else
        memcpy(copy, live, sizeof a);
}

void syncViewports(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_VIEWPORTS)) return;
    const uint32_t limit = viewportLimit(c);
    const ViewportState& v = c->state.viewport;
    ViewportState& w = c->hwStateCopy.viewport;
    bool left = false;
    // Read once: the stores to the bits could be to anything, as far as the
    // compiler knows.
    uint8_t* const viewportBits = d.viewportBits;
    for (uint32_t i = 0; i < limit; ++i) {
        uint8_t& bits = viewportBits[i];
        if (!bits) continue;
        syncRect(bits, v.viewports[i], w.viewports[i]);
        syncItem(bits, uint8_t(VIEWPORT_DEPTH_RANGE), v.depthRanges[i], w.depthRanges[i], 2);
        left = left || bits;
    }
    if (!left) d.groups &= ~DIRTY_VIEWPORTS;
}

void syncScissors(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_SCISSORS)) return;
    const ScissorState& s = c->state.scissor;
    ScissorState& t = c->hwStateCopy.scissor;
    const uint32_t boxes = s.boxesSpread ? viewportLimit(c) : 1;
    bool differed = false;
    for (uint32_t i = 0; i < boxes; ++i) {
        if (sameItem(s.boxes[i], t.boxes[i], 4)) continue;
        memcpy(t.boxes[i], s.boxes[i], sizeof(s.boxes[i]));
        differed = true;
    }
    if (c->state.enables.scissorMask != c->hwStateCopy.enables.scissorMask) {
        c->hwStateCopy.enables.scissorMask = c->state.enables.scissorMask;
        differed = true;
    }
    if (!differed) d.groups &= ~DIRTY_SCISSORS;
}

// One per-draw-buffer array item: every element that differs is copied with
// its partner; the bit clears only when none differed.
template <typename T>
void syncBlendArray(uint8_t& bits, uint8_t bit, uint32_t buffers, const T* a, T* ca, const T* b = nullptr,
                    T* cb = nullptr) {
    if (!(bits & bit)) return;
    bool differed = false;
    for (uint32_t i = 0; i < buffers; ++i) {
        const bool same = a[i] == ca[i] && (!b || b[i] == cb[i]);
        if (same) continue;
        ca[i] = a[i];
        if (b) cb[i] = b[i];
        differed = true;
    }
    if (!differed) bits = uint8_t(bits & ~bit);
}

void syncBlend(GLContext* c) {
    StateDirtySet& d = c->hwDirty;
    if (!(d.groups & DIRTY_BLEND)) return;
    const ColorBufferState& s = c->state.colorBuffer;
    ColorBufferState& t = c->hwStateCopy.colorBuffer;
    const uint32_t n = c->limits.maxDrawBuffers;
    uint8_t& b = d.blendBits;
    const bool arrays = n && s.blendEquationRGB && t.blendEquationRGB;
    if (arrays) {
        syncBlendArray(b, uint8_t(BLEND_EQUATIONS), n, s.blendEquationRGB, t.blendEquationRGB, s.blendEquationAlpha,
                       t.blendEquationAlpha);
        if (b & BLEND_FUNCTIONS) {
            uint8_t rgb = b, alpha = b;
            syncBlendArray(rgb, uint8_t(BLEND_FUNCTIONS), n, s.blendSrcRGB, t.blendSrcRGB, s.blendDstRGB,
                           t.blendDstRGB);
            syncBlendArray(alpha, uint8_t(BLEND_FUNCTIONS), n, s.blendSrcAlpha, t.blendSrcAlpha, s.blendDstAlpha,
                           t.blendDstAlpha);
            if (!(rgb & BLEND_FUNCTIONS) && !(alpha & BLEND_FUNCTIONS)) b = uint8_t(b & ~BLEND_FUNCTIONS);
        }
        syncBlendArray(b, uint8_t(BLEND_ENABLES), n, c->state.enables.blendEnables,
                       c->hwStateCopy.enables.blendEnables);
    } else {
        b = uint8_t(b & ~(BLEND_EQUATIONS | BLEND_FUNCTIONS | BLEND_ENABLES));
    }
    syncItem(b, uint8_t(BLEND_COLOR), s.blendColor, t.blendColor, 4);
    setGroup(d.groups, DIRTY_BLEND, b);
}

void clearRasterGroups(StateDirtySet& d, uint32_t viewports) {
    d.blendBits = 0;
    if (d.viewportBits) memset(d.viewportBits, 0, viewports);
    d.multisampleBits = 0;
    d.fragmentTestBits = 0;
    d.patchBits = 0;
    d.hintBits = 0;
    d.rasterMiscBits = 0;
    d.groups &= ~kRasterGroups;
}

void clearValidated(GLContext* c, uint32_t mask) {
    StateDirtySet& d = c->hwDirty;
    if (d.groups & DIRTY_CLEAR_VALUES) {
        d.clearBits = 0;
        d.groups &= ~DIRTY_CLEAR_VALUES;
    }
    if ((d.groups & DIRTY_FRAMEBUFFER) && (mask & VALIDATE_PROGRAM_RESOURCES)) {
        d.framebufferBits = 0;
        d.groups &= ~DIRTY_FRAMEBUFFER;
    }
    const GLLimits& l = c->limits;
    if ((mask & VALIDATE_PROGRAM_RESOURCES) && (d.groups & kResourceGroups)) {
        if (d.uniformBlockBits) memset(d.uniformBlockBits, 0, l.maxUniformBufferBindings);
        if (d.storageBlockBits) memset(d.storageBlockBits, 0, l.maxShaderStorageBufferBindings);
        if (d.imageUnitBits) memset(d.imageUnitBits, 0, kDirtyImageUnits);
        d.imageUnitMask = 0;
        d.resourceBits = 0;
        d.groups &= ~kResourceGroups;
    }
    if ((mask & VALIDATE_RASTER_STATE) && (d.groups & kRasterGroups)) clearRasterGroups(d, l.maxViewports);
    if ((mask & VALIDATE_VERTEX_STATE) && (d.groups & kVertexGroups)) {
        d.textureUnitMask[0] = d.textureUnitMask[1] = 0;
        if (d.textureUnitBits) memset(d.textureUnitBits, 0, sizeof(uint64_t) * l.maxCombinedTextureImageUnits);
        d.lightingBits = 0;
        d.programBits = 0;
        if (d.clipPlaneBits) memset(d.clipPlaneBits, 0, kDirtyClipPlanes);
        d.primitiveBits = 0;
        d.polygonBits = 0;
        d.pointBits = 0;
        d.lineBits = 0;
        d.groups &= ~kVertexGroups;
    }
}

}  // namespace

int32_t drawFramebufferSampleCount(const GLContext* context) {
    // A framebuffer object draws with the samples GL_SAMPLES answers for it:
    // its attachments', or without any its default sample count rounded up.
    if (const FramebufferObject* fb = drawObject(context)) return std::max(framebufferObjectSamples(fb), 1);
    return context->visual.sampleBuffers == 1 ? context->visual.samples : 1;
}

namespace {

// Only fixed-function groups marked (the draw after an enable of
// multisampling, coverage, restart or clamping, a viewport or a scissor):
// their steps, in the order of the whole validation; the steps of every
// other group would find it clear.
void validateFixedGroups(GLContext* context, uint32_t mask) {
    StateDirtySet& d = context->hwDirty;
    if (mask & VALIDATE_RASTER_STATE) {
        syncRasterMisc(context);
        syncMultisample(context);
        syncViewports(context);
        syncScissors(context);
    }
    if (mask & VALIDATE_PROGRAM_RESOURCES) validateStageUniforms(context, kWorkGraphics);
    if (d.groups == 0) return;
    if (context->hooks.ValidateResourceBindings) context->hooks.ValidateResourceBindings(context, mask);
    context->drawSetupReusable = 0;
    context->cachedStreamRecord = nullptr;
    // The clearing of the raster groups, the only ones marked.
    if (mask & VALIDATE_RASTER_STATE) clearRasterGroups(d, context->limits.maxViewports);
}

}  // namespace

void validateStateCore(GLContext* context, uint32_t mask) {
    StateDirtySet& d = context->hwDirty;
    if ((d.groups & ~kFixedStateGroups) == 0 && d.programBits == 0) return validateFixedGroups(context, mask);
    if (d.groups & DIRTY_FRAMEBUFFER) syncFramebuffer(context, mask);
    if (d.groups & DIRTY_CLEAR_VALUES) syncClearValues(context);
    if (mask & VALIDATE_VERTEX_STATE) {
        syncProgramIdentity(context);
        if (d.groups & DIRTY_LIGHTING) syncHwStateCopyA(context, &context->state, &context->hwStateCopy, context->api);
        syncLines(context);
        syncPolygons(context);
        syncPoints(context);
        if (d.groups & DIRTY_TEXTURE_UNITS)
            validateStageTextures(context, &context->state, &context->hwStateCopy, 0, context->api);
    }
    if (mask & VALIDATE_PROGRAM_RESOURCES) {
        if (d.groups & DIRTY_SHADER_RESOURCES) {
            if (d.resourceBits & kResourceUniformBuffers) syncProgramUniformStorage(context);
            setGroup(d.groups, DIRTY_SHADER_RESOURCES, d.resourceBits);
        }
        syncProgramParams(context);
    }
    if (mask & VALIDATE_RASTER_STATE) {
        if (d.groups & DIRTY_HINTS) syncHwStateCopyB(context, &context->state, &context->hwStateCopy, context->api);
        syncPatch(context);
        syncRasterMisc(context);
        syncMultisample(context);
        if (d.groups & DIRTY_FRAGMENT_TESTS) syncHwStateCopyC(context, &context->state, &context->hwStateCopy);
        syncViewports(context);
        syncScissors(context);
        syncBlend(context);
    }
    if (mask & VALIDATE_PROGRAM_RESOURCES) validateStageUniforms(context, kWorkGraphics);
    if (d.groups == 0) return;
    if (context->hooks.ValidateResourceBindings) context->hooks.ValidateResourceBindings(context, mask);
    if (!(d.groups == DIRTY_FRAMEBUFFER && d.lightingBits == 0)) {
        context->drawSetupReusable = 0;
        context->cachedStreamRecord = nullptr;
    }
    clearValidated(context, mask);
}
