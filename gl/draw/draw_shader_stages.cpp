// The shader stages before a draw: binding the stages' hardware shaders by
// serial, selecting the instance of each that fits the current state, and
// the stage fields that follow GL state; the blend words, colour-clamp
// outputs and the broadcast of one colour output.
#include "gl/hw/draw_shader_stages.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/chip/stm_records.h"
#include "core/chip/hw_format_table.h"
#include "core/services/scm_records.h"
#include "core/services/scm_state_records.h"
#include "gl/context/debug_output.h"
#include "gl/context/gl_context.h"
#include "gl/draw/draw_vertex_capture.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_state.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/framebuffer_queries.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"
#include "gl/draw/draw_shader_stages.h"

namespace {

constexpr uint32_t kGlNever = 0x0200, kGlLess = 0x0201, kGlEqual = 0x0202, kGlLequal = 0x0203, kGlNotEqual = 0x0205;
constexpr uint32_t kGlPoints = 0, kGlTriangles = 4, kGlTriangleStrip = 5, kGlTriangleFan = 6, kGlQuads = 7,
                   kGlQuadStrip = 8, kGlPolygon = 9, kGlTrianglesAdjacency = 0xC, kGlTriangleStripAdjacency = 0xD;
constexpr uint32_t kGlPoint = 0x1B00;
constexpr uint32_t kOutputPosition = 0, kOutputPointSize = 4, kOutputColor = 10, kOutputClipDistance = 20;
constexpr uint32_t kInputVertexAttribute = 15;
// Places of the stages in the back end's key table.
constexpr uint32_t kKeyTableVertex = 0, kKeyTableGeometry = 1, kKeyTableDomain = 3;
constexpr uint32_t kNoRegister = 255;
constexpr uint32_t kPointCoordInputType = 14;
constexpr uint32_t kEdgeFlagAttribute = 1u << 6;
constexpr uint32_t kEmulatedSpriteUnit = 0x8000;
constexpr uint32_t kSpriteUnits = 16;
constexpr uint32_t kColorRegisters[4] = {19, 20, 21, 22};
constexpr const char* kColorOutputs[4] = {"gl_FrontColor", "gl_BackColor", "gl_FrontSecondaryColor",
                                          "gl_BackSecondaryColor"};
// Dirty marks this step raises: the point-size group, and the blend groups
// (factors and equations) of the output merger.
constexpr uint8_t kRasterPointSizeDirty = 0x10;  // rasterDirty[1]
constexpr uint8_t kRasterPointRuleDirty = 0x10;  // rasterDirty[3]
constexpr uint8_t kBlendDirty = 0x03;            // outputDirty[0]
// The scissors and viewport transforms: both are written for the viewports
// the bound stages can select.
constexpr uint8_t kViewportInputsDirty = 0xA0;  // rasterDirty[0]
constexpr uint8_t kStageStateDirty = kHwStageProgramChanged | kHwStageRegisters | kHwStageCode;

struct StageFacts {
    uint32_t hwStage;  // HwDirtyStage and hardware-layer stage number
    HwShader* HwDrawState::*slot;
    uint32_t tableBit;
    uint32_t type;
    const char* word;  // in messages
};
constexpr StageFacts kStages[kHwStagesCount] = {
    {kHwDirtyVertex, &HwDrawState::vertexShader, kHwResourceTablesVertex, 0xFFFE, "vertex"},
    {kHwDirtyFragment, &HwDrawState::fragmentShader, kHwResourceTablesFragment, 0xFFFF, "fragment"},
    {kHwDirtyTessControl, &HwDrawState::tessControlShader, kHwResourceTablesTessControl, 0xFFFC,
     "tessellation control"},
    {kHwDirtyTessEval, &HwDrawState::tessEvalShader, kHwResourceTablesTessEval, 0xFFFB, "tessellation evaluation"},
    {kHwDirtyGeometry, &HwDrawState::geometryShader, kHwResourceTablesGeometry, 0xFFFD, "geometry"},
};
// The order stages are bound in.
constexpr uint32_t kBindOrder[kHwStagesCount] = {kHwStagesVertex, kHwStagesFragment, kHwStagesGeometry,
                                                 kHwStagesTessControl, kHwStagesTessEval};

HwShader* shaderOf(const HwContext* hw, uint32_t stage) { return hw->draw.*kStages[stage].slot; }

bool lists(const STM_SHADER_INSTANCE_V7Q* s, uint32_t kind) {
    if (!s) return false;
    const ScmComponentTable& t = s->desc.outputTable;
    for (uint32_t i = 0; t.entries && i < t.count; ++i)
        if (t.entries[i].semantic == kind) return true;
    return false;
}

const STM_SHADER_INSTANCE_V7Q* baseInstance(const HwShader* sh) {
    return sh && sh->instanceCache ? static_cast<const STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(sh->instanceCache, 0))
                                   : nullptr;
}

void markStage(HwContext* hw, uint32_t stage) {
    HwStageDirty& d = hw->dirty.stageDirty[kStages[stage].hwStage];
    d.flags |= kStageStateDirty;
    d.constantMask = kHwAllConstantRanges;
}

void noteLayout(HwContext* hw, uint32_t stage, const STM_SHADER_INSTANCE_V7Q* s) {
    HwShaderStages& st = hw->shaderStages;
    const uint32_t layout = s ? s->resourceLayout : 0;
    if (layout == st.resourceLayout[stage]) return;
    st.resourceLayout[stage] = layout;
    st.resourceTablesDirty |= kStages[stage].tableBit;
}

template <class T>
void store(T& shadow, T value, bool* changed) {
    if (shadow == value) return;
    shadow = value;
    *changed = true;
}

void bindVertexInputs(HwContext* hw, const STM_SHADER_INSTANCE_V7Q* s) {
    HwShaderStages& st = hw->shaderStages;
    st.positionOutput = lists(s, kOutputPosition) ? 1 : 0;
    if (!s) return;
    const ScmComponentTable& t = s->desc.inputTable;
    for (uint32_t i = 0; t.entries && i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        const uint32_t reg = stmEntryRegister(e);
        if (e.semantic != kInputVertexAttribute || reg == kNoRegister || reg >= kHwVertexInputRegisters) continue;
        if (st.vertexInputStamp[reg] == st.currentVertexStamp) continue;
        st.vertexInputStamp[reg] = st.currentVertexStamp;
        st.vertexInputDirty |= 1u << reg;
    }
}

void bindFragmentFlags(HwContext* hw, STM_SHADER_INSTANCE_V7Q* s) {
    HwShaderStages& st = hw->shaderStages;
    uint8_t a = uint8_t(st.pixelShaderFlags[0] & ~(kHwPsFlagA0 | kHwPsFlagA1 | kHwPsFlagA4 | 0x20));
    uint8_t b = uint8_t(st.pixelShaderFlags[1] & ~(kHwPsFlagB1 | kHwPsFlagB2));
    if (s) {
        const uint8_t f0 = stmFlagByte(s, 0), f2 = stmFlagByte(s, 2);
        if (f0 & 0x01) a |= kHwPsFlagA4;
        if (f0 & 0x04) a |= kHwPsFlagA0;
        if (f0 & 0x08) a |= kHwPsFlagA1;
        // The description's resource word stands for the word the chip asks
        // about.
        if (s->desc.resourceWord) b |= kHwPsFlagB1;
        if (f2 & 0x40) b |= kHwPsFlagB2;
    }
    st.pixelShaderFlags[0] = a;
    st.pixelShaderFlags[1] = b;
    const HwTransformFeedback* x = hw->draw.boundFeedback;
    st.fragmentInstanceInUse = x && x->capture ? nullptr : s;
}

bool drawsPoints(const GLContext* context, uint32_t mode) {
    if (mode == kGlPoints) return true;
    const PolygonState& p = context->state.polygon;
    if (p.frontMode != kGlPoint && p.backMode != kGlPoint) return false;
    switch (mode) {
    case kGlTriangles:
    case kGlTriangleStrip:
    case kGlTriangleFan:
    case kGlQuads:
    case kGlQuadStrip:
    case kGlPolygon:
    case kGlTrianglesAdjacency:
    case kGlTriangleStripAdjacency: return true;
    default: return false;
    }
}

bool pointsLarger(const GLContext* context, float than) {
    const PointState& p = context->state.point;
    return (p.size > than && p.sizeMax > than) || p.sizeMin > than;
}

bool programReadsPointCoord(GLContext* context) {
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    const ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    for (uint32_t i = 0; info && info->attributes && i < info->attributeCount; ++i)
        if (info->attributes[i].typeCode == kPointCoordInputType) return true;
    return false;
}

bool multisampled(const GLContext* context, const HwContext* hw) {
    return context->state.enables.multisample && hwDrawFramebufferSampleBuffers(context, hw);
}

// The alpha function as the chip takes it, rewritten as if the tested
// alpha were 1 when alpha-to-one replaces it.
uint32_t alphaFunction(const GLContext* context, const HwContext* hw, float ref) {
    const uint32_t func = context->state.colorBuffer.alphaFunc;
    const uint32_t code = func >= kGlNever && func <= kGlNever + 7 ? func - (kGlNever - 1) : 8;
    if (!(multisampled(context, hw) && context->state.enables.sampleAlphaToOne)) return code;
    if (func == kGlLess && ref <= 1.0f) return 1;
    if ((func == kGlEqual || func == kGlLequal) && ref == 1.0f) return 8;
    if (func == kGlNotEqual && ref != 1.0f) return 8;
    return code;
}

void fragmentState(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const uint32_t groups = context->hwDirty.groups;
    HwStageDirty& dirty = hw->dirty.stageDirty[kHwDirtyFragment];
    if (groups & DIRTY_FRAGMENT_TESTS) {
        float ref = context->state.colorBuffer.alphaRef;
        if (context->state.enables.effectiveFragmentClamp) ref = std::clamp(ref, 0.0f, 1.0f);
        st.alphaRef = ref;
        st.alphaFunc = alphaFunction(context, hw, ref);
    }
    if (groups & DIRTY_LINE) {
        st.lineStippleFactor = float(context->state.line.stippleRepeat);
        st.lineStipplePattern = context->state.line.stipplePattern;
    }
    if (groups & DIRTY_PROGRAMS) {
        const EnableState& e = context->state.enables;
        bool changed = false;
        store(st.twoSide, uint8_t(e.vertexProgram && e.vertexProgramTwoSide), &changed);
        if (changed) dirty.flags |= kHwStageRegisters;
    }
    // The sprite mask follows every draw, except in core contexts.
    const bool core = context->coreProfile != 0;
    if (!core) {
        const EnableState& e = context->state.enables;
        const uint32_t mode = hw->draw.primitiveMode;
        const bool points = drawsPoints(context, mode);
        const bool emulate = points && !e.pointSprite &&
                             ((e.pointSmooth && pointsLarger(context, 1.0f)) ||
                              (multisampled(context, hw) && pointsLarger(context, 4.0f)));
        bool changed = false;
        store(st.pointEmulation, uint8_t(emulate), &changed);
        if (changed) {
            dirty.flags |= kHwStageRegisters;
            hw->dirty.rasterDirty[1] |= kRasterPointSizeDirty;
            hw->dirty.rasterDirty[3] |= kRasterPointRuleDirty;
        }
        uint32_t mask = emulate ? kEmulatedSpriteUnit : 0;
        if (emulate || (points && e.pointSprite && !programReadsPointCoord(context))) {
            const uint64_t units = context->hwDirty.textureUnitMask[0];
            const bool all = groups & DIRTY_ALL_MARKER;
            for (uint32_t u = 0; u < kSpriteUnits; ++u) {
                if (!all && !(units >> u & 1)) continue;
                if (emulate && u == 15) continue;
                if (context->state.texture.units[u].env.coordReplace) mask |= 1u << u;
            }
        }
        st.pointSpriteMask = uint16_t(mask);
    }
    // Inputs of the fragment shader that share a register with a sprite
    // coordinate.
    HwShader* fs = shaderOf(hw, kHwStagesFragment);
    if ((context->hwDirty.textureUnitMask[0] || (groups & DIRTY_TEXTURE_UNITS)) && fs &&
        !programReadsPointCoord(context)) {
        const STM_SHADER_INSTANCE_V7Q* base = baseInstance(fs);
        const STM_SHADER_INSTANCE_V7Q* current = fs->instance;
        uint32_t share = 0;
        const ScmComponentTable* t = base ? &base->desc.inputTable : nullptr;
        const uint32_t major = current ? current->desc.versionToken >> 8 & 0xFF : 0;
        const auto spriteUnit = [&](const ScmComponentEntry& e) {
            const int u = int(e.semanticIndex) - (major > 2 ? 23 : 0);
            return u >= 0 && u <= 7 && (st.pointSpriteMask >> u & 1);
        };
        for (uint32_t i = 0; t && t->entries && i < t->count; ++i) {
            for (uint32_t j = 0; j < i; ++j) {
                const ScmComponentEntry& a = t->entries[i];
                const ScmComponentEntry& b = t->entries[j];
                if (a.reg / 4 != b.reg / 4) continue;
                if (a.semanticIndex == b.semanticIndex && a.semantic == b.semantic) continue;
                for (const ScmComponentEntry* e : {&a, &b})
                    if (spriteUnit(*e) && e->semanticIndex < 32) share |= 1u << e->semanticIndex;
            }
        }
        bool changed = false;
        store(st.spriteShareMask, share, &changed);
        if (changed) dirty.flags |= kHwStageRegisters;
    }
    // The broadcast follows the program's outputs and the bound targets as
    // well as the blend state: it is checked on every draw.
    hwMatchFragColorOutput(context, hw);
}

// The last stage before the rasteriser.
uint32_t lastVertexStage(const HwContext* hw) {
    if (shaderOf(hw, kHwStagesGeometry)) return kHwStagesGeometry;
    if (shaderOf(hw, kHwStagesTessEval)) return kHwStagesTessEval;
    return kHwStagesVertex;
}

// Where the planes a vertex program is clipped by come from when it
// computes no clip distances: none (the fixed-function programs compute
// their own), a GLSL vertex shader (the planes as given, against
// gl_Position) or an ARB vertex program (the planes taken into clip space by
// the inverse of the projection: GL measures the eye position against them,
// and a position-invariant program's position is the projected eye
// position).
enum class PlaneSource { None, Glsl, Arb };

PlaneSource planeSource(GLContext* context) {
    ProgramObject* vertex = nullptr;
    getStageProgram(context, &vertex, kStageVertex);
    if (vertex) return PlaneSource::Glsl;
    return isArbVertexProgramActive(context) ? PlaneSource::Arb : PlaneSource::None;
}

// The planes of an application vertex program that writes no clip
// distances of its own: the back end's rebuild of the vertex instance
// measures the position against them, and the fragment stage kills by the
// distances it exports. Only a vertex stage that is the last before the
// rasteriser is rebuilt so.
uint32_t rebuiltClipPlanes(GLContext* context, HwContext* hw, PlaneSource source) {
    const HwShaderStages& st = hw->shaderStages;
    if (source == PlaneSource::None || (st.vertexClipByte & kHwVertexClipWritten) ||
        lastVertexStage(hw) != kHwStagesVertex)
        return 0;
    return context->state.enables.clipPlaneMask & ((1u << kHwRebuiltClipPlanes) - 1);
}

// The coefficients of the rebuilt planes in the table the back end reads;
// a change moves the serial the vertex key carries.
void rebuiltPlaneTable(GLContext* context, HwContext* hw, uint32_t planes, PlaneSource source) {
    HwShaderStages& st = hw->shaderStages;
    hw->stageKeys.furtherState = st.clipPlaneTable;
    bool changed = false;
    for (uint32_t i = 0; i < kHwRebuiltClipPlanes; ++i) {
        float coefficients[4] = {};
        if (planes >> i & 1) {
            const float* eye = context->state.transform.clipPlanes[i];
            MatrixStackEntry* projection = matrixCurrentEntry(context, kMatrixProjection);
            if (source == PlaneSource::Arb && projection)
                vec4TransformByInverse(context, coefficients, eye, projection, false);
            else
                std::copy(eye, eye + 4, coefficients);
        }
        float* row = st.clipPlaneTable[i] + 1;
        if (std::memcmp(row, coefficients, sizeof coefficients) == 0) continue;
        std::memcpy(row, coefficients, sizeof coefficients);
        changed = true;
    }
    if (changed && ++st.clipPlaneSerial == 0) st.clipPlaneSerial = 1;
}

// The user clip planes reach the vertex stage as constants, unless its
// shader writes clip distances of its own; the planes an application
// vertex program is rebuilt for go into the vertex control word and the
// fragment control byte. Without an application program nothing clips
// against them here.
void userClipPlanes(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const PlaneSource source = planeSource(context);
    const uint32_t rebuilt = rebuiltClipPlanes(context, hw, source);
    if (rebuilt) rebuiltPlaneTable(context, hw, rebuilt, source);
    const uint32_t planes = context->state.enables.clipPlaneMask & 0xFF;
    bool constants = false;
    if ((context->hwDirty.groups & DIRTY_CLIP_PLANES) && !(st.fragmentClipByte & kHwFragmentClipWritten)) {
        for (uint32_t i = 0; i < kHwUserClipPlanes; ++i) {
            if (!(planes >> i & 1)) continue;
            const float* plane = context->state.transform.clipPlanes[i];
            if (std::equal(plane, plane + 4, st.clipPlaneConstants[i])) continue;
            std::copy(plane, plane + 4, st.clipPlaneConstants[i]);
            constants = true;
        }
    }
    constexpr uint16_t kPlaneBits = 0xFFu << kHwVertexControlClipPlaneShift;
    bool vertexChanged = false, fragmentChanged = false;
    store(st.vertexControl, uint16_t((st.vertexControl & ~kPlaneBits) | rebuilt << kHwVertexControlClipPlaneShift),
          &vertexChanged);
    store(st.fragmentControl,
          uint8_t(rebuilt ? st.fragmentControl | kHwFragmentControlClipPlanes
                          : st.fragmentControl & ~kHwFragmentControlClipPlanes),
          &fragmentChanged);
    HwStageDirty& vertex = hw->dirty.stageDirty[kHwDirtyVertex];
    if (constants) vertex.constantMask = kHwAllConstantRanges;
    if (vertexChanged) vertex.flags |= kHwStageRegisters;
    if (fragmentChanged) hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRegisters;
}

// The pixel key byte of the alpha test: bit 0 on, bits 1-4 the function;
// bits 5-7 (fog) are the key's other use of the byte.
constexpr uint32_t kPixelAlphaFogByte = offsetof(ScmPixelState, alphaFog);
constexpr uint8_t kPixelAlphaBits = 0x1F;
constexpr uint32_t kAlphaAlways = 8;
constexpr uint32_t kPixelDriverBytes = offsetof(ScmPixelState, driverOnly);
// The pixel key's flag of the fetched pattern kill (bit 7 of the GL pixel
// operations), which the bitmap pass takes; its origin follows the alpha
// reference in the driver bytes.
constexpr uint32_t kPixelStateBits = offsetof(ScmPixelState, stateBits);
constexpr uint32_t kPixelPatternFetchKill = 1u << 23;
// The polygon stipple's kill: the pattern sampled at the pixel's position.
constexpr uint32_t kPixelPolygonStippleKill = 1u << 21;
// The key's colour targets, and its flag that exports go to the targets of
// that mask the code does not write (flag 2).
constexpr uint32_t kPixelColorTargetMask = offsetof(ScmPixelState, colorTargetMask);
constexpr uint32_t kPixelExtraTargets = 1u << 18;
// Without multisampling (GL_MULTISAMPLE off or a single-sample
// framebuffer) the mask the code writes has no effect: the key's flag 1
// has the back end put 1 into it before it joins the pixel's coverage.
constexpr uint32_t kPixelSampleMaskSelect = 1u << 17;
constexpr uint32_t kSemanticSampleMaskOut = 34;

bool writesSampleMask(const ScmShaderInfo* info) {
    const ScmComponentTable& out = info->outputTable;
    for (uint32_t i = 0; out.entries && i < out.count; ++i)
        if (out.entries[i].semantic == kSemanticSampleMaskOut) return true;
    return false;
}
constexpr uint32_t kPixelClipDistanceBits = 0x1FF, kPixelClipDistancesActiveShift = 8;
constexpr uint32_t kPixelDriverBitmapOrigin = kPixelDriverBytes + 4;
// Stippled lines: the pixel key's flag (the back end's line-stipple kill),
// the factor (1-255) and the pattern after the bitmap origin in the driver
// bytes, so that each stipple has an instance of its own; the vertex key's
// flag that passes the line distance (its input of semantic 68) on.
constexpr uint32_t kPixelFlagsC = offsetof(ScmPixelState, flagsC);
constexpr uint8_t kPixelLineStipple = 0x01;
constexpr uint32_t kPixelDriverStipple = kPixelDriverBitmapOrigin + 4;
constexpr uint32_t kVertexForwardLineDistance = 1u << 23;
// The vertex key's flag that has a vertex shader reading gl_VertexID take it
// from an added input: the gathered copies of a stippled draw hand in the id
// of the vertex each copies.
constexpr uint32_t kVertexCopiedVertexId = 1u << 16;
// The vertex key's flag that has the back end convert the inputs the fetch
// hands over as raw 32-bit integers.
constexpr uint32_t kVertexIntegerInputs = 1u << 18;
// The user clip planes of the rebuilt vertex instance (bits 0-5 of the
// vertex key's word, bit 6 that they apply) and of the pixel key's clip
// field (bits 4-9, bit 10 that the stage before computes them).
constexpr uint32_t kVertexClipPlaneBits = 0x3F, kVertexClipPlanesActive = 1u << 6;
constexpr uint32_t kPixelClipPlaneBits = 0x3F, kPixelClipPlaneShift = 4;
constexpr uint16_t kPixelClipPlanesActive = 1u << 10;
constexpr uint16_t kPixelClipPlaneField =
    uint16_t(kPixelClipPlaneBits << kPixelClipPlaneShift) | kPixelClipPlanesActive;

// The line stipple of this pass: factor and pattern, or false.
bool passStipple(const GLContext* context, const HwContext* hw, uint8_t* factor, uint16_t* pattern) {
    if (!hw->drawPath.stippledLines) return false;
    *factor = uint8_t(std::clamp<uint32_t>(context->state.line.stippleRepeat, 1, 255));
    *pattern = context->state.line.stipplePattern;
    return true;
}

// The key's blending in the fragment code (the targets of state bits
// 9-16): each target's blend word, the constant colour, and the clamps of
// its colours, to [0, 1] for an unsigned normalized target (or while the
// fragment colour is clamped), to [-1, 1] for a signed one. All zero when
// no target is blended there, so that such draws share their instance.
constexpr uint32_t kPixelShaderBlendBits = 0xFFu << kHwBlendEnableShift;

bool shaderBlendKey(const GLContext* context, const HwContext* hw, uint8_t* key, uint8_t blended) {
    const HwShaderStages& st = hw->shaderStages;
    uint8_t words[sizeof ScmPixelState::blendTargets] = {};
    float constant[4] = {};
    uint8_t unit = 0, sign = 0, kept = 0;
    for (uint32_t k = 0; k < kHwBlendTargets; ++k) {
        if (!(blended >> k & 1)) continue;
        std::memcpy(words + 16 * k, &st.blendWords[k], sizeof st.blendWords[k]);
        const RM_VIEW_V7Q* view = hw->drawFramebuffer ? hw->drawFramebuffer->targets[k] : nullptr;
        const uint32_t format = view ? view->Format : HSF_FORMAT_COUNT;
        const uint32_t row = format < HSF_FORMAT_COUNT ? g_HwFormatTable[format].MappedDstFormat : HSF_FORMAT_COUNT;
        const HW_SURF_FORMAT_INFO* f =
            format < HSF_FORMAT_COUNT ? &g_HwFormatTable[row < HSF_FORMAT_COUNT ? row : format] : nullptr;
        // GL ES clamps no fragment colour: a signed normalised target keeps
        // -1 to 1.
        const bool esSigned = f && f->bSnorm && context->api == kApiGles2;
        if (f && f->bUnorm) {
            unit |= uint8_t(1u << k);
        } else if (context->state.enables.effectiveFragmentClamp && !esSigned) {
            // The colours are clamped; the constant keeps the range of the
            // target's format.
            unit |= uint8_t(1u << k);
            if (f && f->bSnorm)
                sign |= uint8_t(1u << k);
            else
                kept |= uint8_t(1u << k);
        } else if (f && f->bSnorm) {
            sign |= uint8_t(1u << k);
        }
    }
    if (blended) std::memcpy(constant, context->state.colorBuffer.blendColor, sizeof constant);
    bool changed = false;
    auto put = [&](uint32_t offset, const void* bytes, size_t n) {
        if (std::memcmp(key + offset, bytes, n) == 0) return;
        std::memcpy(key + offset, bytes, n);
        changed = true;
    };
    put(offsetof(ScmPixelState, blendTargets), words, sizeof words);
    put(offsetof(ScmPixelState, blendExtra), constant, sizeof constant);
    put(offsetof(ScmPixelState, blendClampUnit), &unit, 1);
    put(offsetof(ScmPixelState, blendClampSigned), &sign, 1);
    put(offsetof(ScmPixelState, blendConstantKept), &kept, 1);
    return changed;
}

constexpr uint32_t kPointCoordSemantic = 55;  // input semantic of the point coordinate

// The input slots of the fragment code whose texture coordinates a point
// sprite replaces: those of the units with GL_COORD_REPLACE while the draw
// rasterises points with GL_POINT_SPRITE on (never in a core-profile
// context, which has neither). Code that reads the point's coordinates
// itself (the generated fixed-function programs, gl_PointCoord) is left as
// it is; other code reads the unit's coordinate input, which the back end
// then fills from the point.
uint32_t spriteCoordSlots(GLContext* context, HwContext* hw, HwShader* sh, const ScmShaderInfo* base) {
    if (context->coreProfile || !base || !base->inputTable.entries || !context->state.enables.pointSprite) return 0;
    if (!drawsPoints(context, hw->draw.primitiveMode) || programReadsPointCoord(context)) return 0;
    const ScmComponentTable& in = base->inputTable;
    for (uint32_t i = 0; i < in.count; ++i)
        if (in.entries[i].semantic == kPointCoordSemantic) return 0;
    uint32_t units = 0;
    for (uint32_t u = 0; u < 8; ++u)
        if (context->state.texture.units[u].env.coordReplace) units |= 1u << u;
    if (!units) return 0;
    // Shader models above 2 name a texture coordinate by its register, 23
    // and up.
    const uint32_t major = sh && sh->instance ? sh->instance->desc.versionToken >> 8 & 0xFF : 0;
    uint32_t slots = 0;
    for (uint32_t i = 0; i < in.count; ++i) {
        const ScmComponentEntry& e = in.entries[i];
        const int u = int(e.semanticIndex) - (major > 2 ? 23 : 0);
        if (u >= 0 && u < 8 && (units >> u & 1) && e.slot < 32) slots |= 1u << e.slot;
    }
    return slots;
}

// Every fragment program of a compatibility context, the generated
// fixed-function ones among them (their code has no test of its own), gets
// the alpha test from the back end, patched in front of its alpha export.

// The fragment stage's key, from the state only the shader can apply: the
// selection runs again when it moved, or when another shader comes with a
// key that asks for more than the base instance, or that leaves an instance
// behind.
void fragmentKey(GLContext* context, HwContext* hw, StageShaderState& state, HwShader* sh) {
    if (!state.currentKey || state.keyLength < sizeof(ScmPixelState)) return;
    // The test's state as it stands for this draw, whatever marks reached
    // the hardware layer since the last one.
    HwShaderStages& st = hw->shaderStages;
    float ref = context->state.colorBuffer.alphaRef;
    if (context->state.enables.effectiveFragmentClamp) ref = std::clamp(ref, 0.0f, 1.0f);
    st.alphaRef = ref;
    st.alphaFunc = alphaFunction(context, hw, ref);
    // Draw buffer zero of an integer format has no alpha to test.
    const bool test = !context->coreProfile && context->state.enables.alphaTest && st.alphaFunc != kAlphaAlways &&
                      !hwDrawBufferZeroInteger(context, hw);
    uint8_t& byte = state.currentKey[kPixelAlphaFogByte];
    const uint8_t bits = test ? uint8_t(1 | (st.alphaFunc & 0xF) << 1) : 0;
    const uint8_t next = uint8_t((byte & ~kPixelAlphaBits) | bits);
    if (next != byte) {
        byte = next;
        state.keyChanged = 1;
    }
    // The reference goes into the key's driver bytes, which the back end
    // leaves alone but the instance cache tells apart: each reference has an
    // instance of its own, so the code of one that earlier draws of the
    // command buffer still run is never written again.
    uint32_t reference = 0;
    if (test) std::memcpy(&reference, &st.alphaRef, sizeof reference);
    uint8_t* driver = state.currentKey + kPixelDriverBytes;
    if (std::memcmp(driver, &reference, sizeof reference) != 0) {
        std::memcpy(driver, &reference, sizeof reference);
        state.keyChanged = 1;
    }
    // One gl_FragColor broadcast: the back end exports the colour to every
    // bound target the code leaves out.
    const uint8_t targets = st.broadcast ? uint8_t(hw->boundColorTargets) : 0;
    // Targets blended by the code: with more than the first among the
    // targets it writes, the key names them all, so that each is blended.
    const uint8_t shaderBlend = uint8_t(st.blendControl >> kHwBlendEnableShift);
    const STM_SHADER_INSTANCE_V7Q* first = baseInstance(sh);
    const ScmShaderInfo* base = first ? static_cast<const ScmShaderInfo*>(first->pShaderInfo) : nullptr;
    const uint8_t written = uint8_t(base ? base->outputMask : 1);
    uint8_t keyTargets = targets;
    if (shaderBlend && !targets) keyTargets = uint8_t(hw->boundColorTargets & (written | shaderBlend));
    if (keyTargets == 1 && !targets) keyTargets = 0;
    uint8_t& targetMask = state.currentKey[kPixelColorTargetMask];
    if (targetMask != keyTargets) {
        targetMask = keyTargets;
        state.keyChanged = 1;
    }
    if (shaderBlendKey(context, hw, state.currentKey, shaderBlend)) state.keyChanged = 1;
    // The texture coordinates a point sprite replaces: the code reads the
    // point's coordinates in their place.
    const uint32_t replaced = spriteCoordSlots(context, hw, sh, base);
    uint8_t* replacedKey = state.currentKey + offsetof(ScmPixelState, pointCoordReplaceSlots);
    if (std::memcmp(replacedKey, &replaced, sizeof replaced) != 0) {
        std::memcpy(replacedKey, &replaced, sizeof replaced);
        state.keyChanged = 1;
    }
    // Bound targets that keep GL's alpha in their red or green channel (the
    // back end moves the alpha of their exports there), and those whose
    // exports it clamps.
    const HwFramebuffer* fb = hw->drawFramebuffer;
    const uint8_t bound = uint8_t(hw->boundColorTargets);
    // With the fragment colour clamped, the exports of the float and the
    // signed-normalized targets are clamped too (the unsigned fixed-point
    // targets' formats clamp what they store to 0-1, a signed one only to
    // -1-1; a target the code blends clamps its colour before the blend).
    uint8_t clamped = 0;
    for (uint32_t k = 0; fb && context->state.enables.effectiveFragmentClamp && k < kHwColorTargets; ++k) {
        const RM_VIEW_V7Q* view = fb->targets[k];
        if (!view || !(bound >> k & 1) || (fb->integerTargets >> k & 1) || (shaderBlend >> k & 1)) continue;
        const uint32_t f = view->Format;
        const HW_SURF_FORMAT_INFO* row = f < HSF_FORMAT_COUNT ? &g_HwFormatTable[f] : nullptr;
        // GL ES clamps no fragment colour: its signed normalised targets
        // keep what their format stores, -1 to 1.
        if (row && row->bSnorm && context->api == kApiGles2) continue;
        if (row && !row->bUnorm && !row->bSrgb) clamped |= uint8_t(1u << k);
    }
    const uint8_t moved[3] = {uint8_t(fb ? fb->alphaInRedTargets & bound : 0),
                              uint8_t(fb ? fb->alphaInGreenTargets & bound : 0), clamped};
    static_assert(offsetof(ScmPixelState, alphaInGreenTargets) == offsetof(ScmPixelState, alphaInRedTargets) + 1 &&
                  offsetof(ScmPixelState, clampTargets) == offsetof(ScmPixelState, alphaInRedTargets) + 2);
    uint8_t* movedKey = state.currentKey + offsetof(ScmPixelState, alphaInRedTargets);
    if (std::memcmp(movedKey, moved, sizeof moved) != 0) {
        std::memcpy(movedKey, moved, sizeof moved);
        state.keyChanged = 1;
    }
    // The bitmap pass: one instance per origin, as for the reference. The
    // clip distances of the stage before: the enable byte (bits 0-7) and
    // whether that stage writes any (bit 8); the back end kills the pixels
    // where an enabled one is negative.
    uint32_t stateBits = 0;
    std::memcpy(&stateBits, state.currentKey + kPixelStateBits, sizeof stateBits);
    uint32_t nextBits = st.bitmapMode ? stateBits | kPixelPatternFetchKill : stateBits & ~kPixelPatternFetchKill;
    const bool polygonStipple = hw->draw.stippleActive && !st.bitmapMode;
    nextBits = polygonStipple ? nextBits | kPixelPolygonStippleKill : nextBits & ~kPixelPolygonStippleKill;
    nextBits = (nextBits & ~kPixelClipDistanceBits) | st.fragmentClipEnable |
               uint32_t(st.fragmentClipByte & kHwFragmentClipWritten) << kPixelClipDistancesActiveShift;
    nextBits = targets ? nextBits | kPixelExtraTargets : nextBits & ~kPixelExtraTargets;
    // GL_SAMPLE_BUFFERS as the application sees it: a framebuffer object
    // of one sample has them, though it is drawn as a single-sample one.
    const auto* fbo = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    const bool sampleBuffers =
        fbo && fbo->head.name != 0 ? framebufferObjectSamples(fbo) > 0 : context->visual.sampleBuffers != 0;
    const bool maskIgnored = !(context->state.enables.multisample && sampleBuffers) && base && writesSampleMask(base);
    nextBits = maskIgnored ? nextBits | kPixelSampleMaskSelect : nextBits & ~kPixelSampleMaskSelect;
    // The user clip planes the vertex instance measures its position
    // against: the back end kills by the distances it exports.
    const uint32_t rebuilt = (st.fragmentControl & kHwFragmentControlClipPlanes)
                                 ? (st.vertexControl >> kHwVertexControlClipPlaneShift) & kPixelClipPlaneBits
                                 : 0;
    uint16_t clipState = 0;
    std::memcpy(&clipState, state.currentKey + offsetof(ScmPixelState, clipState), sizeof clipState);
    const uint16_t nextClip = uint16_t((clipState & ~kPixelClipPlaneField) | rebuilt << kPixelClipPlaneShift |
                                       (rebuilt ? kPixelClipPlanesActive : 0));
    if (nextClip != clipState) {
        std::memcpy(state.currentKey + offsetof(ScmPixelState, clipState), &nextClip, sizeof nextClip);
        state.keyChanged = 1;
    }
    nextBits = (nextBits & ~kPixelShaderBlendBits) | uint32_t(shaderBlend) << kHwBlendEnableShift;
    if (nextBits != stateBits) {
        std::memcpy(state.currentKey + kPixelStateBits, &nextBits, sizeof nextBits);
        state.keyChanged = 1;
    }
    int16_t origin[2] = {};
    if (st.bitmapMode) {
        origin[0] = int16_t(std::clamp(st.bitmapX0, int32_t(INT16_MIN), int32_t(INT16_MAX)));
        origin[1] = int16_t(std::clamp(st.bitmapY0, int32_t(INT16_MIN), int32_t(INT16_MAX)));
    }
    if (std::memcmp(state.currentKey + kPixelDriverBitmapOrigin, origin, sizeof origin) != 0) {
        std::memcpy(state.currentKey + kPixelDriverBitmapOrigin, origin, sizeof origin);
        state.keyChanged = 1;
    }
    uint8_t stipple[3] = {};
    uint16_t pattern = 0;
    const bool stippled = passStipple(context, hw, &stipple[0], &pattern);
    std::memcpy(&stipple[1], &pattern, sizeof pattern);
    uint8_t& flagsC = state.currentKey[kPixelFlagsC];
    const uint8_t nextFlags = uint8_t(stippled ? flagsC | kPixelLineStipple : flagsC & ~kPixelLineStipple);
    if (nextFlags != flagsC || std::memcmp(state.currentKey + kPixelDriverStipple, stipple, sizeof stipple) != 0) {
        flagsC = nextFlags;
        std::memcpy(state.currentKey + kPixelDriverStipple, stipple, sizeof stipple);
        state.keyChanged = 1;
    }
    if (st.fragmentKeyedShader != sh->shaderId + 1 &&
        (bits || st.bitmapMode || polygonStipple || (nextBits & kPixelClipDistanceBits) || rebuilt || targets ||
         shaderBlend || moved[0] || moved[1] || moved[2] || maskIgnored || sh->boundInstance > 0))
        state.keyChanged = 1;
    st.fragmentKeyedShader = sh->shaderId + 1;
}

// Every viewport's half width and half height in grid steps of 1/256 of a
// pixel (f32 bits), as a geometry instance measures its lines by.
void viewportHalves(const GLContext* context, uint32_t (&halves)[STM_VIEWPORTS][2]) {
    for (uint32_t i = 0; i < STM_VIEWPORTS; ++i)
        for (uint32_t axis = 0; axis < 2; ++axis) {
            const float half = context->state.viewport.viewports[i][2 + axis] / 2 * 256.0f;
            std::memcpy(&halves[i][axis], &half, sizeof half);
        }
}

// The values of the moves the back end left in a new instance's code for the
// driver, taken before its code first goes up.
void codePatchValues(const GLContext* context, HwContext* hw, HwShader* sh) {
    STM_SHADER_INSTANCE_V7Q* s = sh->instance;
    if (!s || s->pCodeResource) return;
    std::memcpy(&s->alphaReference, &hw->shaderStages.alphaRef, sizeof s->alphaReference);
    const float origin[2] = {float(hw->shaderStages.bitmapX0), float(hw->shaderStages.bitmapY0)};
    std::memcpy(s->bitmapOrigin, origin, sizeof s->bitmapOrigin);
    uint8_t factor = 1;
    uint16_t pattern = 0xFFFF;
    passStipple(context, hw, &factor, &pattern);
    const float f = float(factor);
    std::memcpy(&s->lineStipple[0], &f, sizeof f);
    s->lineStipple[1] = pattern;
    // The viewports' half sizes a geometry instance measures its lines by.
    static_assert(STM_VIEWPORTS == kMaxViewports && sizeof s->viewportHalves == sizeof HwShaderStages::viewportHalves);
    viewportHalves(context, s->viewportHalves);
    // The planes the instance was rebuilt for, in order: those its key kept.
    if (sh->stageType != kStmShaderVertex) return;
    uint32_t state = 0;
    std::memcpy(&state, stmInstanceKey(s) + offsetof(ScmVertexState, state), sizeof state);
    const HwShaderStages& st = hw->shaderStages;
    uint32_t place = 0;
    for (uint32_t i = 0; i < kHwRebuiltClipPlanes && place < STM_CLIP_PLANES; ++i)
        if ((state & kVertexClipPlanesActive) && (state >> i & 1))
            std::memcpy(s->clipPlanes[place++], st.clipPlaneTable[i] + 1, sizeof s->clipPlanes[0]);
}

// The vertex stage's key: the line distance passed on while the pass
// stipples its lines, the vertex id taken from an added input while it
// draws gathered copies, and the inputs whose 32-bit integer components the
// shader converts (normalized and scaled GL_INT and GL_UNSIGNED_INT
// attributes, which the chip fetches raw).
void vertexKey(GLContext* context, HwContext* hw, StageShaderState& state) {
    if (!state.currentKey || state.keyLength < sizeof(ScmVertexState)) return;
    uint8_t factor = 0;
    uint16_t pattern = 0;
    const bool stippled = passStipple(context, hw, &factor, &pattern);
    const HwVertexInputState& v = hw->drawPath.vertexInput;
    // In the key's order: signed and unsigned normalized, signed and
    // unsigned scaled, then the normalized inputs whose w is not scaled.
    const uint16_t masks[5] = {v.snorm32Inputs, v.unorm32Inputs, v.sscaled32Inputs, v.uscaled32Inputs,
                               v.shortNormInputs};
    static_assert(offsetof(ScmVertexState, unscaledWInputs) - offsetof(ScmVertexState, signedNormInputs) ==
                  4 * sizeof(uint16_t));
    const bool converted = masks[0] | masks[1] | masks[2] | masks[3];
    uint32_t bits = 0;
    std::memcpy(&bits, state.currentKey + offsetof(ScmVertexState, state), sizeof bits);
    // A geometry stage measures its own strips: the vertex stage has no
    // distance to pass on then.
    const bool forward = stippled && !hw->drawPath.stippleInGeometry;
    uint32_t next = forward ? bits | kVertexForwardLineDistance : bits & ~kVertexForwardLineDistance;
    next = hwDrawGathersCopies(hw) ? next | kVertexCopiedVertexId : next & ~kVertexCopiedVertexId;
    next = converted ? next | kVertexIntegerInputs : next & ~kVertexIntegerInputs;
    // The user clip planes the instance is rebuilt for, and the serial of
    // their coefficients in the word the back end does not read.
    const HwShaderStages& st = hw->shaderStages;
    const uint32_t planes = (st.vertexControl >> kHwVertexControlClipPlaneShift) & kVertexClipPlaneBits;
    next = (next & ~(kVertexClipPlaneBits | kVertexClipPlanesActive)) | planes | (planes ? kVertexClipPlanesActive : 0);
    const uint32_t serial = planes ? st.clipPlaneSerial : 0;
    uint32_t keptSerial = 0;
    std::memcpy(&keptSerial, state.currentKey + offsetof(ScmVertexState, state2), sizeof keptSerial);
    uint8_t* keyMasks = state.currentKey + offsetof(ScmVertexState, signedNormInputs);
    if (next == bits && serial == keptSerial && std::memcmp(keyMasks, masks, sizeof masks) == 0) return;
    std::memcpy(state.currentKey + offsetof(ScmVertexState, state), &next, sizeof next);
    std::memcpy(state.currentKey + offsetof(ScmVertexState, state2), &serial, sizeof serial);
    std::memcpy(keyMasks, masks, sizeof masks);
    state.keyChanged = 1;
}

// The geometry stage's key while it measures the strips it emits for the
// line stipple: the flag, and the viewport's half size the window distances
// are measured by (all zero otherwise, so that other draws share their
// instance).
// A program that picks a viewport per primitive has its lines measured by
// the viewport of each one's provoking vertex, from the half sizes of every
// viewport that the driver writes into the instance's code: the key then
// carries a serial of those sizes in place of the half size, new whenever
// they change, so that each set of them gets an instance of its own.
constexpr uint16_t kGeometryLineDistance = 1u << 10, kGeometryByViewport = 1u << 11,
                   kGeometryFirstVertexProvokes = 1u << 12;
constexpr uint16_t kGeometryLineBits = kGeometryLineDistance | kGeometryByViewport | kGeometryFirstVertexProvokes;
constexpr uint32_t kGlFirstVertexConvention = 0x8E4D;

void geometryKey(const GLContext* context, HwContext* hw, StageShaderState& state) {
    if (!state.currentKey || state.keyLength < sizeof(ScmGeometryState)) return;
    auto* key = reinterpret_cast<uint8_t*>(state.currentKey);
    uint16_t bits = 0;
    std::memcpy(&bits, key + offsetof(ScmGeometryState, state), sizeof bits);
    float half[2] = {};
    uint16_t line = 0;
    if (hw->drawPath.stippleInGeometry) {
        line = kGeometryLineDistance;
        if (hwOutputListContains(shaderOf(hw, kHwStagesGeometry), kHwOutputViewportIndex)) {
            HwShaderStages& st = hw->shaderStages;
            uint32_t halves[STM_VIEWPORTS][2];
            viewportHalves(context, halves);
            if (!st.viewportHalvesSerial || std::memcmp(halves, st.viewportHalves, sizeof halves) != 0) {
                std::memcpy(st.viewportHalves, halves, sizeof halves);
                st.viewportHalvesSerial = stmNextInstanceSerial();
            }
            std::memcpy(&half[0], &st.viewportHalvesSerial, sizeof half[0]);
            line |= kGeometryByViewport;
            if (context->state.lighting.provokingVertex == kGlFirstVertexConvention)
                line |= kGeometryFirstVertexProvokes;
        } else {
            half[0] = context->state.viewport.viewports[0][2] / 2;
            half[1] = context->state.viewport.viewports[0][3] / 2;
        }
    }
    const uint16_t next = uint16_t((bits & ~kGeometryLineBits) | line);
    float kept[2] = {};
    std::memcpy(&kept[0], key + offsetof(ScmGeometryState, lineHalfWidth), sizeof kept[0]);
    std::memcpy(&kept[1], key + offsetof(ScmGeometryState, lineHalfHeight), sizeof kept[1]);
    if (next == bits && std::memcmp(kept, half, sizeof half) == 0) return;
    std::memcpy(key + offsetof(ScmGeometryState, state), &next, sizeof next);
    std::memcpy(key + offsetof(ScmGeometryState, lineHalfWidth), &half[0], sizeof half[0]);
    std::memcpy(key + offsetof(ScmGeometryState, lineHalfHeight), &half[1], sizeof half[1]);
    state.keyChanged = 1;
}

// The colour outputs a vertex-side stage saturates (the last before the
// rasteriser while vertex colours are clamped): its key's clamp mask, which
// the rebuilt instance's emits of those outputs saturate by.
void clampKey(HwContext* hw, uint32_t stage, StageShaderState& state) {
    size_t at = 0, length = 0;
    switch (stage) {
    case kHwStagesVertex: at = offsetof(ScmVertexState, clampOutputMask), length = sizeof(ScmVertexState); break;
    case kHwStagesTessEval: at = offsetof(ScmDomainState, clampOutputMask), length = sizeof(ScmDomainState); break;
    case kHwStagesGeometry: at = offsetof(ScmGeometryState, clampOutputMask), length = sizeof(ScmGeometryState); break;
    default: return;
    }
    if (!state.currentKey || state.keyLength < length) return;
    const uint64_t mask = hw->shaderStages.colorClampMask[stage];
    uint64_t kept = 0;
    std::memcpy(&kept, state.currentKey + at, sizeof kept);
    if (kept == mask) return;
    std::memcpy(state.currentKey + at, &mask, sizeof mask);
    state.keyChanged = 1;
}

// The stages before the fragment stage, whose outputs its patches read (the
// clip distances): their data structures in the key table's vertex,
// geometry and domain places.
void previousStages(HwContext* hw, StageShaderState& state) {
    StageKeyTable* table = state.keyTable;
    if (!table) return;
    const struct {
        uint32_t stage, place;
    } places[] = {{kHwStagesVertex, kKeyTableVertex},
                  {kHwStagesGeometry, kKeyTableGeometry},
                  {kHwStagesTessEval, kKeyTableDomain}};
    for (const auto& p : places) {
        const HwShader* sh = shaderOf(hw, p.stage);
        table->stages[p.place].backEndState = sh ? sh->dataStruct : nullptr;
    }
}

// A rebuild the back end could not make leaves the stage's instance without
// code, and every draw skips its work while that state holds (the cache finds
// the instance again without a second attempt): the debug output hears it
// once, when the rebuild fails.
void noteFailedRebuild(GLContext* context, const char* stageWord) {
    constexpr uint32_t kShaderCompilerSource = 0x8248, kErrorType = 0x824C, kHighSeverity = 0x9146;
    char text[192];
    const int n =
        snprintf(text, sizeof text,
                 "The shader back end cannot rebuild the %s shader for this state: draws in it are skipped", stageWord);
    if (n > 0)
        debugInsertMessage(context, kShaderCompilerSource, kErrorType, kHighSeverity, 3,
                           std::min(n, int(sizeof text) - 1), text);
}

bool instanceHasCode(const STM_SHADER_INSTANCE_V7Q* s) { return !s || (s->desc.code && s->desc.codeSize); }

// The instance of the stage's key, rebuilt when the cache has none: a
// rebuild that fails is told to the debug output when `failedWord` names
// the stage.
void selectInstance(GLContext* context, HwContext* hw, StageShaderState& state, HwShader* sh, const char* failedWord) {
    CIL2Server_v7q* server = &hw->part.server;
    STM_SHADER_INSTANCE_V7Q* s = nullptr;
    const int sel = stmSelectShaderInstance_v7q(server, &state, &s);
    if (!sel || !s) return;
    if (!stmRecompileShaderInstance_v7q(server, &state, s) && failedWord) noteFailedRebuild(context, failedWord);
    // A rebuilt instance's code goes up at once, as a compiled one's does
    // when its program is prepared: the GPU copies it into a fresh code
    // buffer ahead of this draw's commands, behind the draws queued before,
    // which keep their instances' code.
    codePatchValues(context, hw, sh);
    stmUploadShaderCode_v7q(server, s, nullptr);
}

// Selection and constants of one stage.
void selectStage(GLContext* context, HwContext* hw, uint32_t stage) {
    HwShader* sh = shaderOf(hw, stage);
    if (stage == kHwStagesVertex) {
        HwShaderStages& st = hw->shaderStages;
        const bool edge = context->consumedAttribMask & kEdgeFlagAttribute;
        st.vertexControl = uint16_t(edge ? st.vertexControl | kHwVertexControlEdgeFlags
                                         : st.vertexControl & ~kHwVertexControlEdgeFlags);
        userClipPlanes(context, hw);
    }
    if (stage == kHwStagesFragment && sh) fragmentState(context, hw);
    if (!sh) return;
    StageShaderState& state = hw->stageStates[kStages[stage].hwStage];
    if (stage == kHwStagesFragment) {
        previousStages(hw, state);
        fragmentKey(context, hw, state, sh);
    }
    if (stage == kHwStagesVertex) vertexKey(context, hw, state);
    if (stage == kHwStagesGeometry) geometryKey(context, hw, state);
    clampKey(hw, stage, state);
    // The stages share their key records with every shader bound there: a
    // shader bound again may hold an instance made for another key than
    // the one the record holds now, so that its instance is chosen again.
    uint32_t& keyed = hw->shaderStages.keyedShader[stage];
    if (stage != kHwStagesFragment && keyed != sh->shaderId + 1) {
        keyed = sh->shaderId + 1;
        state.keyChanged = 1;
    }
    state.shader = sh;
    if (state.keyChanged) {
        // A geometry program whose strips the back end cannot measure (it
        // refuses the count for the way the program writes its position, or
        // has no room for it) is drawn without the stipple rather than
        // skipped: the instance of the other key has no code, and the one
        // without the count is chosen in its place.
        const bool measuring = stage == kHwStagesGeometry && hw->drawPath.stippleInGeometry;
        selectInstance(context, hw, state, sh, measuring ? nullptr : kStages[stage].word);
        if (measuring && !instanceHasCode(sh->instance)) {
            hw->drawPath.stippleInGeometry = 0;
            hw->drawPath.stippledLines = 0;
            hwNoteUnstippledLines(context);
            geometryKey(context, hw, state);
            selectInstance(context, hw, state, sh, kStages[stage].word);
        }
        if (sh->changed) {
            const HwTransformFeedback* x = hw->draw.boundFeedback;
            if (stage != kHwStagesFragment || !(x && x->capture))
                hw->shaderStages.currentInstance[stage] = sh->instance;
            markStage(hw, stage);
            hw->shaderStages.resourceCount[stage] = sh->resourceCount = hwStageResourceCount(sh->instance);
            hwBuildStageSlotList(context, hw, kStages[stage].hwStage);
            noteLayout(hw, stage, sh->instance);
            sh->changed = 0;
        }
        state.keyChanged = 0;
    }
    if (sh->instance && (stmFlagByte(sh->instance, 3) & 0x02))
        sh->constantsResult = hwRefreshBuiltinUniforms(context, hw, kStages[stage].type);
}

void clipDistances(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const uint32_t changed = st.changedStages;
    const bool fragmentChanged = (changed >> kHwStagesFragment & 1) && shaderOf(hw, kHwStagesFragment);
    const uint32_t vertexSide = 1u << kHwStagesVertex | 1u << kHwStagesGeometry | 1u << kHwStagesTessEval;
    const uint32_t planes = context->state.enables.clipPlaneMask & 0xFF;
    bool dirtyV = false, dirtyF = false;
    if (fragmentChanged || (changed & vertexSide)) {
        const bool clip = lists(baseInstance(shaderOf(hw, lastVertexStage(hw))), kOutputClipDistance);
        store(st.vertexClipByte,
              uint8_t(clip ? st.vertexClipByte | kHwVertexClipWritten : st.vertexClipByte & ~kHwVertexClipWritten),
              &dirtyV);
    }
    const uint16_t vHalf =
        uint16_t((st.vertexClipHalf & ~(0xFFu << kHwVertexClipPlaneShift)) | planes << kHwVertexClipPlaneShift);
    store(st.vertexClipHalf, vHalf, &dirtyV);
    uint16_t fHalf = uint16_t((st.fragmentClipHalf & ~(0x3Fu << kHwFragmentClipPlaneShift)) |
                              (planes & 0x3F) << kHwFragmentClipPlaneShift);
    // The fixed-function vertex programs write one distance per enabled
    // plane, packed in the planes' order: the enables of their distances
    // are the low bits, one per enabled plane.
    const bool packed = lastVertexStage(hw) == kHwStagesVertex && planeSource(context) == PlaneSource::None;
    uint32_t enables = packed ? (1u << __builtin_popcount(planes)) - 1 : planes;
    // The fragment stage kills by the distances only while one is enabled.
    // The enables change without the programs, so this follows the vertex
    // side's written bit at every draw: a bit cleared at a draw with none
    // enabled would otherwise leave the distances enabled later unkilled.
    bool kills = (st.vertexClipByte & kHwVertexClipWritten) && planes;
    // Without a graphics program the fragment stage clips nothing.
    if (fHalf || enables || kills) {
        ProgramObject* program = nullptr;
        getActiveProgramForWork(context, &program, kWorkGraphics);
        if (!program) {
            fHalf = uint16_t(fHalf & ~(0x3Fu << kHwFragmentClipPlaneShift));
            enables = 0;
            kills = false;
        }
    }
    store(st.fragmentClipHalf, fHalf, &dirtyF);
    store(st.fragmentClipEnable, uint8_t(enables), &dirtyF);
    store(st.fragmentClipByte,
          uint8_t(kills ? st.fragmentClipByte | kHwFragmentClipWritten : st.fragmentClipByte & ~kHwFragmentClipWritten),
          &dirtyF);
    if (dirtyV) hw->dirty.stageDirty[kHwDirtyVertex].flags |= kHwStageRegisters;
    if (dirtyF) hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRegisters;
}

void pointSize(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const uint32_t vertexSide =
        1u << kHwStagesVertex | 1u << kHwStagesGeometry | 1u << kHwStagesTessEval | 1u << kHwStagesTessControl;
    if (!(st.changedStages & vertexSide) && !(context->hwDirty.groups & DIRTY_PRIMITIVE)) return;
    const HwShader* gs = shaderOf(hw, kHwStagesGeometry);
    const HwShader* tcs = shaderOf(hw, kHwStagesTessControl);
    const HwShader* tes = shaderOf(hw, kHwStagesTessEval);
    const HwShader* vs = shaderOf(hw, kHwStagesVertex);
    const auto writes = [](const HwShader* s) { return s && lists(s->instance, kOutputPointSize); };
    // Geometry output topology 1: points; the evaluation stage's point mode.
    const bool gsPoints = gs && gs->instance && gs->instance->desc.typeWords[1] == 1;
    const bool tesPointMode = tes && tes->instance && (tes->instance->desc.typeWords[0] >> 6 & 3);
    const bool size = (writes(gs) && gsPoints) || (writes(tcs) && writes(tes) && !tesPointMode) ||
                      (writes(vs) && hw->draw.primitiveMode == kGlPoints);
    bool changed = false;
    store(st.shaderPointSize, uint8_t(size), &changed);
    if (changed) hw->dirty.rasterDirty[1] |= kRasterPointSizeDirty;
}

}  // namespace

uint32_t hwStageResourceCount(const STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return 0;
    // The back end reports the highest slot it reads, not a count.
    if (s->desc.resourceCount) return s->desc.resourceCount + 1;
    uint32_t n = 0;
    for (uint32_t word : s->desc.resourceMask) n += uint32_t(__builtin_popcount(word));
    return n;
}

bool hwStagesHaveCode(const HwContext* hw) {
    for (uint32_t stage = 0; stage < kHwStagesCount; ++stage) {
        const HwShader* sh = shaderOf(hw, stage);
        if (sh && !instanceHasCode(sh->instance)) return false;
    }
    return true;
}

void hwBindStagePrograms(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    bool changed = false;
    for (uint32_t stage : kBindOrder) {
        HwShader* sh = hw->stageStates[kStages[stage].hwStage].shader;
        const int32_t serial = sh ? int32_t(sh->shaderId) : -1;
        if (serial == st.lastBoundSerial[stage] && (sh != nullptr) == (shaderOf(hw, stage) != nullptr)) continue;
        st.lastBoundSerial[stage] = serial;
        changed = true;
        hw->draw.*kStages[stage].slot = sh;
        STM_SHADER_INSTANCE_V7Q* s = sh ? sh->instance : nullptr;
        st.currentInstance[stage] = s;
        st.resourceCount[stage] = sh ? sh->resourceCount : 0;
        st.changedStages |= 1u << stage;
        markStage(hw, stage);
        if (sh) sh->programChanged = 1;
        if (stage == kHwStagesVertex || stage == kHwStagesGeometry) hw->dirty.rasterDirty[0] |= kViewportInputsDirty;
        noteLayout(hw, stage, s);
        if (stage == kHwStagesVertex) bindVertexInputs(hw, s);
        if (stage == kHwStagesFragment) bindFragmentFlags(hw, s);
    }
    if (changed) hwClearStageScratch(context, hw);
}

bool hwStageSetUpStands(GLContext* context, HwContext* hw) {
    const HwShaderStages& st = hw->shaderStages;
    const bool looks = (context->hwDirty.groups & (DIRTY_FRAMEBUFFER | DIRTY_MULTISAMPLE)) || st.framebufferTracking;
    if (looks && st.fragmentSingleSample != uint8_t(!multisampled(context, hw))) return false;
    hwSetupBlend(context, hw);
    return true;
}

void hwUploadVertexStageConstants(GLContext* context, HwContext* hw) { selectStage(context, hw, kHwStagesVertex); }
void hwUploadFragmentStageConstants(GLContext* context, HwContext* hw) { selectStage(context, hw, kHwStagesFragment); }
void hwUploadGeometryStageConstants(GLContext* context, HwContext* hw) { selectStage(context, hw, kHwStagesGeometry); }
void hwUploadTessControlStageConstants(GLContext* context, HwContext* hw) {
    selectStage(context, hw, kHwStagesTessControl);
}
void hwUploadTessEvalStageConstants(GLContext* context, HwContext* hw) { selectStage(context, hw, kHwStagesTessEval); }

void hwSetupShaderStages(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    if (st.framebufferTracking) {
        const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
        st.userFramebuffer = fb && fb->head.name != 0;
    }
    clipDistances(context, hw);
    hwSetupStageSamplers(context, hw);
    if (context->hwDirty.groups & (DIRTY_FRAMEBUFFER | DIRTY_MULTISAMPLE) || st.framebufferTracking) {
        bool changed = false;
        store(st.fragmentSingleSample, uint8_t(!multisampled(context, hw)), &changed);
        if (changed) hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRegisters;
    }
    hwSetupImageBindings(context, hw);
    pointSize(context, hw);
    hwSetupBlend(context, hw);
    hwSetupColorClampOutputs(context, hw);
    hwUploadVertexStageConstants(context, hw);
    hwUploadTessControlStageConstants(context, hw);
    hwUploadTessEvalStageConstants(context, hw);
    hwUploadGeometryStageConstants(context, hw);
    hwUploadFragmentStageConstants(context, hw);
    st.changedStages = 0;
}

// ---- The compute stage.

int hwBindComputeProgram(GLContext* context, HwContext* hw) {
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkCompute);
    HwProgram* record = hwProgramOf(program);
    HwShader* sh = record ? record->compute : nullptr;
    StageShaderState& state = hw->stageStates[kHwStageCompute];
    state.shader = sh;
    if (!sh) return -1;
    HwShaderStages& st = hw->shaderStages;
    if (!st.computeProgramChanged && int32_t(sh->shaderId) == st.computeSerial) return 0;
    st.computeProgramChanged = 0;
    st.computeSerial = int32_t(sh->shaderId);
    st.computeInstance = sh->instance;
    HwStageDirty& d = hw->dirty.stageDirty[kHwDirtyCompute];
    d.flags |= kStageStateDirty;
    d.constantMask = kHwAllConstantRanges;
    const uint32_t layout = sh->instance ? sh->instance->resourceLayout : 0;
    if (layout != st.computeLayout) {
        st.computeLayout = layout;
        st.computeTablesDirty = 1;
    }
    return 0;
}

void hwSelectComputeInstance(GLContext* context, HwContext* hw) {
    StageShaderState& state = hw->stageStates[kHwStageCompute];
    HwShader* sh = state.shader;
    if (!sh) return;
    HwShaderStages& st = hw->shaderStages;
    CIL2Server_v7q* server = &hw->part.server;
    if (state.keyChanged) {
        STM_SHADER_INSTANCE_V7Q* s = nullptr;
        if (stmSelectShaderInstance_v7q(server, &state, &s) && s && !stmRecompileShaderInstance_v7q(server, &state, s))
            noteFailedRebuild(context, "compute");
        if (sh->changed) {
            st.computeInstance = sh->instance;
            HwStageDirty& d = hw->dirty.stageDirty[kHwDirtyCompute];
            d.flags |= kStageStateDirty;
            d.constantMask = kHwAllConstantRanges;
            sh->resourceCount = hwStageResourceCount(sh->instance);
            hwBuildStageSlotList(context, hw, kHwStageCompute);
            const uint32_t layout = sh->instance ? sh->instance->resourceLayout : 0;
            if (layout != st.computeLayout) {
                st.computeLayout = layout;
                st.computeTablesDirty = 1;
            }
            sh->changed = 0;
        }
        state.keyChanged = 0;
    }
    if (sh->instance && (stmFlagByte(sh->instance, 3) & 0x02))
        sh->constantsResult = hwRefreshBuiltinUniforms(context, hw, kStmShaderCompute);
}

int hwSetupComputeStage(GLContext* context, HwContext* hw) {
    hwBindComputeProgram(context, hw);
    hwSelectComputeInstance(context, hw);
    return 0;
}

void hwResetComputeDirty(GLContext*, HwContext* hw) {
    hw->dirty.stageDirty[kHwDirtyCompute] = HwStageDirty{};
    hw->shaderStages.computePendingChange = 0;
}

void hwResetComputeBindingsDirty(GLContext*, HwContext* hw) {
    hw->dirty.stageResourceDirty[kHwDirtyCompute] = HwStageResourceDirty{};
    hw->shaderStages.computeTablesDirty = 0;
}

// ---- Blend and colour outputs.

uint32_t hwBlendWordFactorCode(uint32_t factor) {
    switch (factor) {
    case 0: return 0;
    case 1: return 1;
    case 0x0300: return 2;
    case 0x0301: return 3;
    case 0x0302: return 4;
    case 0x0303: return 5;
    case 0x0304: return 6;
    case 0x0305: return 7;
    case 0x0306: return 8;
    case 0x0307: return 9;
    case 0x0308: return 10;
    case 0x8001: return 11;
    case 0x8002: return 12;
    case 0x8003: return 13;
    case 0x8004: return 14;
    default: return 0;
    }
}

namespace {

// Advanced equations in code order (5-19) with their blend_support bits.
constexpr struct {
    uint32_t equation, bit;
} kAdvanced[] = {
    {0x9297, 0x8},   {0x9298, 0x10},  {0x9294, 0x1},    {0x9295, 0x2},    {0x9296, 0x4},
    {0x9299, 0x20},  {0x929A, 0x40},  {0x929B, 0x80},   {0x929C, 0x100},  {0x929E, 0x200},
    {0x92A0, 0x400}, {0x92AD, 0x800}, {0x92AE, 0x1000}, {0x92AF, 0x2000}, {0x92B0, 0x4000},
};

}  // namespace

uint32_t hwBlendWordEquationCode(uint32_t equation) {
    switch (equation) {
    case 0x800A: return 1;  // GL_FUNC_SUBTRACT
    case 0x800B: return 2;  // GL_FUNC_REVERSE_SUBTRACT
    case 0x8007: return 3;  // GL_MIN
    case 0x8008: return 4;  // GL_MAX
    default: break;
    }
    for (uint32_t i = 0; i < sizeof kAdvanced / sizeof kAdvanced[0]; ++i)
        if (kAdvanced[i].equation == equation) return 5 + i;
    return 0;
}

uint32_t hwAdvancedBlendSupportBit(uint32_t equation) {
    for (const auto& a : kAdvanced)
        if (a.equation == equation) return a.bit;
    return 0;
}

uint64_t hwBlendWord(uint32_t srcRgb, uint32_t srcAlpha, uint32_t dstRgb, uint32_t dstAlpha, uint32_t eqRgb,
                     uint32_t eqAlpha) {
    return uint64_t(hwBlendWordFactorCode(srcRgb)) | uint64_t(hwBlendWordFactorCode(srcAlpha)) << 6 |
           uint64_t(hwBlendWordFactorCode(dstRgb)) << 12 | uint64_t(hwBlendWordFactorCode(dstAlpha)) << 18 |
           uint64_t(hwBlendWordEquationCode(eqRgb)) << 24 | uint64_t(hwBlendWordEquationCode(eqAlpha)) << 32;
}

void hwSetupBlend(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    constexpr uint32_t kEnableMask = 0xFFu << kHwBlendEnableShift;
    // The words are derived at every set-up: the blend and framebuffer
    // marks have reached the hardware layer's own records by now, and the
    // fragment key reads the words whatever moved.
    if (!(context->hwDirty.groups & (DIRTY_BLEND | DIRTY_FRAMEBUFFER)) && (st.blendControlSent & kEnableMask))
        hw->dirty.outputDirty[0] |= kBlendDirty;
    const ColorBufferState& c = context->state.colorBuffer;
    const uint8_t* enables = context->state.enables.blendEnables;
    // Nothing blended before and no target's blend enabled now: the words
    // stay the zeros that were sent, whatever the targets.
    if (!(st.blendControlSent & kEnableMask) && !(st.blendControl & kEnableMask)) {
        bool any = false;
        // The enables run as far as the context's draw buffers: eight of them
        // are read as one word.
        const uint32_t n = std::min<uint32_t>(kHwBlendTargets, context->limits.maxDrawBuffers);
        if (enables && n == sizeof(uint64_t)) {
            uint64_t eight;
            std::memcpy(&eight, enables, sizeof eight);
            any = eight != 0;
        } else {
            for (uint32_t i = 0; enables && i < n; ++i) any |= enables[i] != 0;
        }
        if (!any) return;
    }
    st.blendControl &= ~kEnableMask;
    for (uint32_t i = 0; i < kHwBlendTargets; ++i) {
        st.blendWords[i] = 0;
        st.blendFlags[i] = 0;
        // The words are the fragment code's: only targets the fixed blender
        // cannot blend get them.
        const RM_VIEW_V7Q* view = hw->drawFramebuffer ? hw->drawFramebuffer->targets[i] : nullptr;
        if (!view || !enables || !enables[i] || !c.blendSrcRGB) continue;
        if (!hwGetTargetFormatInfo(context, hw, i, nullptr)) continue;
        st.blendWords[i] = hwBlendWord(c.blendSrcRGB[i], c.blendSrcAlpha[i], c.blendDstRGB[i], c.blendDstAlpha[i],
                                       c.blendEquationRGB[i], c.blendEquationAlpha[i]);
        st.blendFlags[i] = uint8_t(view->Format);
        st.blendControl |= 1u << (kHwBlendEnableShift + i);
    }
    const bool same = st.blendControl == st.blendControlSent &&
                      std::equal(st.blendWords, st.blendWords + kHwBlendTargets, st.blendWordsSent) &&
                      std::equal(st.blendFlags, st.blendFlags + kHwBlendTargets, st.blendFlagsSent);
    if (same) return;
    std::copy(st.blendWords, st.blendWords + kHwBlendTargets, st.blendWordsSent);
    std::copy(st.blendFlags, st.blendFlags + kHwBlendTargets, st.blendFlagsSent);
    st.blendControlSent = st.blendControl;
    hw->dirty.outputDirty[0] |= kBlendDirty;
}

void hwSetupColorClampOutputs(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const uint32_t vertexSide = 1u << kHwStagesVertex | 1u << kHwStagesGeometry | 1u << kHwStagesTessEval;
    // The clamp in effect changes with glClampColor and the framebuffer's
    // formats, whose marks the validation has taken by now: the masks are
    // made again when it is not the one they were made for.
    const uint8_t made = context->state.lighting.effectiveVertexClamp ? 1 : 2;
    if (!(st.changedStages & vertexSide) && !(context->hwDirty.groups & DIRTY_LIGHTING) && st.colorClampMade == made)
        return;
    st.colorClampMade = made;
    const uint32_t last = lastVertexStage(hw);
    uint32_t mask = 0;
    if (context->state.lighting.effectiveVertexClamp) {
        uint32_t count = 0;
        const LinkedVarying* table = nullptr;
        ProgramObject* program = nullptr;
        const uint32_t stage = kStages[last].hwStage;
        hwGetStageResources(context, stage, &count, &table, &program);
        bool present[4] = {};
        for (uint32_t i = 0; table && i < count; ++i)
            for (int k = 0; k < 4; ++k)
                if (table[i].name && std::strcmp(table[i].name, kColorOutputs[k]) == 0) present[k] = true;
        const STM_SHADER_INSTANCE_V7Q* s = baseInstance(shaderOf(hw, last));
        const ScmComponentTable* t = s ? &s->desc.outputTable : nullptr;
        // An ARB vertex program's colour results (front and back, primary
        // and secondary) are its colour outputs.
        const bool arb = last == kHwStagesVertex && planeSource(context) == PlaneSource::Arb;
        for (uint32_t i = 0; t && t->entries && i < t->count; ++i) {
            const uint32_t reg = stmEntryRegister(t->entries[i]);
            if (arb && t->entries[i].semantic == kOutputColor && reg < 32) mask |= 1u << reg;
            for (int k = 0; k < 4; ++k)
                if (reg == kColorRegisters[k] && present[k]) mask |= 1u << reg;
        }
    }
    // Only the last stage clamps; one that was last before clamps no more.
    for (uint32_t stage : {kHwStagesVertex, kHwStagesTessEval, kHwStagesGeometry}) {
        const uint32_t want = stage == last ? mask : 0;
        if (st.colorClampMask[stage] == want) continue;
        st.colorClampMask[stage] = want;
        hw->dirty.stageDirty[kStages[stage].hwStage].flags |= kHwStageRegisters;
    }
}

void hwMatchFragColorOutput(GLContext* context, HwContext* hw) {
    HwShaderStages& st = hw->shaderStages;
    const HwShader* fs = shaderOf(hw, kHwStagesFragment);
    const STM_SHADER_INSTANCE_V7Q* s = fs ? fs->instance : nullptr;
    if (!s) return;
    ProgramObject* program = nullptr;
    getActiveStageProgramFF(context, &program, kWorkGraphics, kStageFragment);
    const ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    bool fragColor = false;
    for (uint32_t i = 0; info && info->fragmentOutputs && i < info->fragmentOutputCount; ++i)
        if (info->fragmentOutputs[i].name && std::strcmp(info->fragmentOutputs[i].name, "gl_FragColor") == 0)
            fragColor = true;
    // The instance compiled from the program: an instance rebuilt for the
    // broadcast writes every target.
    const STM_SHADER_INSTANCE_V7Q* base = baseInstance(fs);
    const bool oneColour = __builtin_popcount((base ? base : s)->desc.outputMask) == 1;
    // Any target but the first alone: the first draw buffer may be
    // GL_NONE, the colour still goes to the others.
    const bool otherTargets = (hw->boundColorTargets & ~1u) != 0;
    bool changed = false;
    store(st.broadcast, uint8_t(fragColor && oneColour && otherTargets), &changed);
    if (changed) hw->dirty.stageDirty[kHwDirtyFragment].flags |= kHwStageRegisters;
}
