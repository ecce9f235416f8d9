// glEnable, glDisable, glEnablei, glDisablei and glIsEnabled. Most
// capabilities follow one pattern (no-change test, vertex flush, store,
// marks, hook, lazy draw re-selection); they are rows of one table. The
// rest have steps of their own below it.
#include <cstddef>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/hook_calls.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/shader/program_lookup.h"
#include "gl/state/enables.h"
#include "gl/state/enum_index.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/context/state_mark.h"
#include "gl/context/pending_vertices.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

// Where a capability's change is marked.
enum class Mark : uint8_t {
    None,
    Lighting,
    Normal,
    Fog,
    ColorSum,
    Evaluators,
    ProgramParams,
    Point,
    Resources,
    Line,
    Polygon,
    RasterMisc,
    Multisample,
    FragmentTests,
    Pixel,  // compatibility contexts only: swDirty's pixelBits
};

// What the core profile's glEnable and glDisable do with a capability.
enum class Core : uint8_t {
    Passed,
    Removed,
    PointSprite,    // glEnable passes only with GL_ARB_compatibility
    EnableRemoved,  // glEnable refused, glDisable passed (the cube-map target)
};

struct CapabilityRow {
    uint32_t cap;
    uint16_t offset;  // of the enable byte in EnableState
    Mark mark;
    uint32_t bits;
    DriverHook DriverHookTable::*hook;
    bool arms;  // the fixed-function vertex inputs may change
    Core core;
    bool queried;  // glIsEnabled answers it
};

#define AT(member) uint16_t(offsetof(EnableState, member))
#define HOOK(name) &DriverHookTable::name

constexpr CapabilityRow kRows[] = {
    // Fixed-function vertex state.
    {0x0B50, AT(lighting), Mark::Lighting, LIGHTING_ENABLE, nullptr, true, Core::Removed, true},   // GL_LIGHTING
    {0x0BA1, AT(normalize), Mark::Normal, NORMAL_NORMALIZE, nullptr, false, Core::Removed, true},  // GL_NORMALIZE
    {0x803A, AT(rescaleNormal), Mark::Normal, NORMAL_RESCALE, nullptr, false, Core::Removed, true},
    {0x0B60, AT(fog), Mark::Fog, FOG_ENABLE, nullptr, true, Core::Removed, true},                  // GL_FOG
    {0x8458, AT(colorSum), Mark::ColorSum, COLOR_SUM_ENABLE, nullptr, true, Core::Removed, true},  // GL_COLOR_SUM
    {0x0D80, AT(autoNormal), Mark::None, 0, nullptr, false, Core::Removed, true},                  // GL_AUTO_NORMAL
    {0x0D90, AT(map1[0]), Mark::Evaluators, 1u << 0, nullptr, false, Core::Passed, true},          // GL_MAP1_COLOR_4
    {0x0D91, AT(map1[1]), Mark::Evaluators, 1u << 1, nullptr, false, Core::Passed, true},          // GL_MAP1_INDEX
    {0x0D92, AT(map1[2]), Mark::Evaluators, 1u << 2, nullptr, false, Core::Passed, true},          // GL_MAP1_NORMAL
    {0x0D93, AT(map1[3]), Mark::Evaluators, 1u << 3, nullptr, false, Core::Passed, true},  // GL_MAP1_TEXTURE_COORD_1
    {0x0D94, AT(map1[4]), Mark::Evaluators, 1u << 4, nullptr, false, Core::Passed, true},  // GL_MAP1_TEXTURE_COORD_2
    {0x0D95, AT(map1[5]), Mark::Evaluators, 1u << 5, nullptr, false, Core::Passed, true},  // GL_MAP1_TEXTURE_COORD_3
    {0x0D96, AT(map1[6]), Mark::Evaluators, 1u << 6, nullptr, false, Core::Passed, true},  // GL_MAP1_TEXTURE_COORD_4
    {0x0D97, AT(map1[7]), Mark::Evaluators, 1u << 7, nullptr, false, Core::Passed, true},  // GL_MAP1_VERTEX_3
    {0x0D98, AT(map1[8]), Mark::Evaluators, 1u << 8, nullptr, false, Core::Passed, true},  // GL_MAP1_VERTEX_4
    {0x0DB0, AT(map2[0]), Mark::Evaluators, 1u << 9, nullptr, false, Core::Passed, true},  // GL_MAP2_COLOR_4
    {0x0DB1, AT(map2[1]), Mark::Evaluators, 1u << 10, nullptr, false, Core::Passed, true},
    {0x0DB2, AT(map2[2]), Mark::Evaluators, 1u << 11, nullptr, false, Core::Passed, true},
    {0x0DB3, AT(map2[3]), Mark::Evaluators, 1u << 12, nullptr, false, Core::Passed, true},
    {0x0DB4, AT(map2[4]), Mark::Evaluators, 1u << 13, nullptr, false, Core::Passed, true},
    {0x0DB5, AT(map2[5]), Mark::Evaluators, 1u << 14, nullptr, false, Core::Passed, true},
    {0x0DB6, AT(map2[6]), Mark::Evaluators, 1u << 15, nullptr, false, Core::Passed, true},
    {0x0DB7, AT(map2[7]), Mark::Evaluators, 1u << 16, nullptr, false, Core::Passed, true},
    {0x0DB8, AT(map2[8]), Mark::Evaluators, 1u << 17, nullptr, false, Core::Passed, true},  // GL_MAP2_VERTEX_4
    {0x8643, AT(vertexProgramTwoSide), Mark::ProgramParams, PROGRAM_PARAM_VERTEX_TWO_SIDE, nullptr, false,
     Core::Removed, true},  // GL_VERTEX_PROGRAM_TWO_SIDE
    // Rasterization and multisample state.
    {0x0B10, AT(pointSmooth), Mark::Point, POINT_SMOOTH, nullptr, false, Core::Removed, true},      // GL_POINT_SMOOTH
    {0x8861, AT(pointSprite), Mark::Point, POINT_SPRITE, nullptr, false, Core::PointSprite, true},  // GL_POINT_SPRITE
    {0x8642, AT(programPointSize), Mark::Resources, kResourceProgramPointSize, nullptr, false, Core::Passed,
     true},                                                                                 // GL_PROGRAM_POINT_SIZE
    {0x0B20, AT(lineSmooth), Mark::Line, LINE_SMOOTH, nullptr, false, Core::Passed, true},  // GL_LINE_SMOOTH
    {0x0B41, AT(polygonSmooth), Mark::Polygon, POLYGON_SMOOTH, nullptr, false, Core::Passed, true},
    {0x0B42, AT(polygonStipple), Mark::Polygon, POLYGON_STIPPLE, nullptr, false, Core::Removed, true},
    {0x0B44, AT(cullFace), Mark::Polygon, POLYGON_CULL_FACE, nullptr, false, Core::Passed, true},  // GL_CULL_FACE
    {0x2A01, AT(polygonOffsetPoint), Mark::Polygon, POLYGON_OFFSET_POINT, nullptr, false, Core::Passed, true},
    {0x2A02, AT(polygonOffsetLine), Mark::Polygon, POLYGON_OFFSET_LINE, nullptr, false, Core::Passed, true},
    {0x864F, AT(depthClamp), Mark::RasterMisc, RASTER_DEPTH_CLAMP, nullptr, false, Core::Passed, true},
    {0x8C89, AT(rasterizerDiscard), Mark::RasterMisc, RASTER_DISCARD, nullptr, false, Core::Passed, true},
    {0x8DB9, AT(framebufferSrgb), Mark::RasterMisc, RASTER_FRAMEBUFFER_SRGB, nullptr, false, Core::Passed, true},
    {0x8F9D, AT(primitiveRestart), Mark::RasterMisc, RASTER_PRIMITIVE_RESTART, nullptr, false, Core::Passed, true},
    {0x8D69, AT(primitiveRestartFixedIndex), Mark::RasterMisc, RASTER_PRIMITIVE_RESTART_FIXED_INDEX, nullptr, false,
     Core::Passed, true},
    {0x809D, AT(multisample), Mark::Multisample, 0x1E, nullptr, false, Core::Passed, true},  // GL_MULTISAMPLE
    {0x809E, AT(sampleAlphaToCoverage), Mark::Multisample, MULTISAMPLE_ALPHA_TO_COVERAGE, nullptr, false, Core::Passed,
     true},
    {0x809F, AT(sampleAlphaToOne), Mark::Multisample, MULTISAMPLE_ALPHA_TO_ONE, nullptr, false, Core::Passed, true},
    {0x80A0, AT(sampleCoverage), Mark::Multisample, MULTISAMPLE_SAMPLE_COVERAGE, nullptr, false, Core::Passed, true},
    {0x8E51, AT(sampleMask), Mark::Multisample, MULTISAMPLE_SAMPLE_MASK, nullptr, false, Core::Passed, true},
    {0x8C36, AT(sampleShading), Mark::Multisample, MULTISAMPLE_SAMPLE_SHADING, nullptr, false, Core::Passed, true},
    // Fragment and framebuffer state.
    {0x0BC0, AT(alphaTest), Mark::FragmentTests, FRAGMENT_ALPHA_TEST, nullptr, false, Core::Removed, true},
    {0x0B90, AT(stencilTest), Mark::FragmentTests, 0xFE00, nullptr, false, Core::Passed, true},  // GL_STENCIL_TEST
    {0x8910, AT(stencilTestTwoSide), Mark::FragmentTests, FRAGMENT_STENCIL_TEST, nullptr, false, Core::Passed, true},
    {0x8890, AT(depthBoundsTest), Mark::FragmentTests, FRAGMENT_DEPTH_BOUNDS_TEST, nullptr, false, Core::Passed, true},
    {0x0BD0, AT(dither), Mark::FragmentTests, FRAGMENT_DITHER, nullptr, false, Core::Passed, true},  // GL_DITHER
    {0x9285, AT(blendAdvancedCoherent), Mark::None, 0, nullptr, false, Core::Passed, true},
    // Programs and imaging.
    {0x8780, AT(vertexShaderExt), Mark::ProgramParams, PROGRAM_PARAM_VERTEX_SHADER_EXT, nullptr, true, Core::Passed,
     true},
    {0x8920, AT(fragmentShaderAti), Mark::ProgramParams, PROGRAM_PARAM_FRAGMENT_SHADER_ATI, nullptr, false,
     Core::Passed, true},
    {0x8010, AT(convolution1D), Mark::Pixel, PIXEL_CONVOLUTION_1D, HOOK(Convolution1DEnableChanged), false,
     Core::Passed, true},
    {0x8011, AT(convolution2D), Mark::Pixel, PIXEL_CONVOLUTION_2D, HOOK(Convolution2DEnableChanged), false,
     Core::Passed, true},
    {0x8012, AT(separable2D), Mark::Pixel, PIXEL_SEPARABLE_2D, HOOK(Separable2DEnableChanged), false, Core::Passed,
     true},
    {0x8024, AT(histogram), Mark::Pixel, PIXEL_HISTOGRAM, HOOK(HistogramEnableChanged), false, Core::Passed, true},
    {0x802E, AT(minmax), Mark::Pixel, PIXEL_MINMAX, HOOK(MinmaxEnableChanged), false, Core::Passed, true},
    {0x80D0, AT(colorTable), Mark::Pixel, PIXEL_COLOR_TABLE, HOOK(ColorTableEnableChanged), false, Core::Passed, true},
    {0x80D1, AT(postConvolutionColorTable), Mark::Pixel, PIXEL_POST_CONVOLUTION_COLOR_TABLE,
     HOOK(PostConvolutionColorTableEnableChanged), false, Core::Passed, true},
    {0x80D2, AT(postColorMatrixColorTable), Mark::Pixel, PIXEL_POST_COLOR_MATRIX_COLOR_TABLE,
     HOOK(PostColorMatrixColorTableEnableChanged), false, Core::Passed, true},
};

#undef AT
#undef HOOK

// Capabilities with steps of their own.
enum : uint32_t {
    kGlLineStipple = 0x0B24,
    kGlPolygonOffsetFill = 0x8037,
    kGlDepthTest = 0x0B71,
    kGlColorMaterial = 0x0B57,
    kGlLight0 = 0x4000,
    kGlClipPlane0 = 0x3000,
    kGlTextureGenS = 0x0C60,
    kGlTextureGenQ = 0x0C63,
    kGlIndexLogicOp = 0x0BF1,
    kGlColorLogicOp = 0x0BF2,
    kGlBlend = 0x0BE2,
    kGlScissorTest = 0x0C11,
    kGlTexture1D = 0x0DE0,
    kGlTexture2D = 0x0DE1,
    kGlTexture3D = 0x806F,
    kGlTextureCubeMap = 0x8513,
    kGlTextureRectangle = 0x84F5,
    kGlTextureExternal = 0x8D65,
    kGlTextureCubeMapSeamless = 0x884F,
    kGlVertexProgramArb = 0x8620,
    kGlFragmentProgramArb = 0x8804,
    kGlDebugOutput = 0x92E0,
    kGlDebugOutputSynchronous = 0x8242,
    kGlTexture1DArray = 0x8C18,
    kGlTexture2DArray = 0x8C1A,
    // Client arrays reachable through glEnable.
    kGlVertexArray = 0x8074,
    kGlNormalArray = 0x8075,
    kGlColorArray = 0x8076,
    kGlIndexArray = 0x8077,
    kGlTextureCoordArray = 0x8078,
    kGlEdgeFlagArray = 0x8079,
    kGlWeightArray = 0x86AD,
    kGlSecondaryColorArray = 0x845E,
    kGlFogCoordArray = 0x8457,
    kGlPointSizeArray = 0x8B9C,
};

// Values some applications disable expecting the cube-map target to go off
// (driver option bit 6).
constexpr uint32_t kDisableZeroAlias = 0;
constexpr uint32_t kDisableTruncatedAlias = 0xF99999A0;
constexpr uint64_t kOptionDisableAliasesCubeMap = 1ull << 6;
constexpr uint32_t kTexGenUnits = 8;
constexpr uint32_t kTextureTargetUnits = 8;  // units whose targets the assembly-program switches re-mark

// glEnable and glDisable look a capability up at least once per call.
constexpr auto kRowIndex = makeEnumIndex<10>(kRows, [](const CapabilityRow& row) { return row.cap; });

const CapabilityRow* findRow(uint32_t cap) { return kRowIndex.find(cap); }

// The capabilities with steps of their own, by step.
enum class Step : uint8_t {
    Unknown,  // no step: refused by the core profile, unknown to the others
    Light,
    ClipPlane,
    TexGen,
    ClientArray,
    Pending,
    ColorMaterial,
    LogicOp,
    Blend,
    Scissor,
    TextureTarget,
    CubeMapSeamless,
    VertexProgram,
    FragmentProgram,
    DebugOutput,
    DebugOutputSync,
};

struct OwnStep {
    uint32_t cap;
    Step step;
    Core core;
};

constexpr OwnStep kOwnSteps[] = {
    {kGlLight0 + 0, Step::Light, Core::Removed},
    {kGlLight0 + 1, Step::Light, Core::Removed},
    {kGlLight0 + 2, Step::Light, Core::Removed},
    {kGlLight0 + 3, Step::Light, Core::Removed},
    {kGlLight0 + 4, Step::Light, Core::Removed},
    {kGlLight0 + 5, Step::Light, Core::Removed},
    {kGlLight0 + 6, Step::Light, Core::Removed},
    {kGlLight0 + 7, Step::Light, Core::Removed},
    {kGlClipPlane0 + 0, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 1, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 2, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 3, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 4, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 5, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 6, Step::ClipPlane, Core::Passed},
    {kGlClipPlane0 + 7, Step::ClipPlane, Core::Passed},
    {kGlTextureGenS + 0, Step::TexGen, Core::Removed},
    {kGlTextureGenS + 1, Step::TexGen, Core::Removed},
    {kGlTextureGenS + 2, Step::TexGen, Core::Removed},
    {kGlTextureGenS + 3, Step::TexGen, Core::Removed},
    {kGlVertexArray, Step::ClientArray, Core::Passed},
    {kGlNormalArray, Step::ClientArray, Core::Passed},
    {kGlColorArray, Step::ClientArray, Core::Passed},
    {kGlIndexArray, Step::ClientArray, Core::Passed},
    {kGlTextureCoordArray, Step::ClientArray, Core::Passed},
    {kGlEdgeFlagArray, Step::ClientArray, Core::Passed},
    {kGlLineStipple, Step::Pending, Core::Removed},
    {kGlPolygonOffsetFill, Step::Pending, Core::Passed},
    {kGlDepthTest, Step::Pending, Core::Passed},
    {kGlColorMaterial, Step::ColorMaterial, Core::Removed},
    {kGlIndexLogicOp, Step::LogicOp, Core::Passed},
    {kGlColorLogicOp, Step::LogicOp, Core::Passed},
    {kGlBlend, Step::Blend, Core::Passed},
    {kGlScissorTest, Step::Scissor, Core::Passed},
    {kGlTexture1D, Step::TextureTarget, Core::Removed},
    {kGlTexture2D, Step::TextureTarget, Core::Removed},
    {kGlTexture3D, Step::TextureTarget, Core::Removed},
    {kGlTextureCubeMap, Step::TextureTarget, Core::EnableRemoved},
    {kGlTextureRectangle, Step::TextureTarget, Core::Passed},
    {kGlTextureExternal, Step::TextureTarget, Core::Passed},
    {kGlTextureCubeMapSeamless, Step::CubeMapSeamless, Core::Passed},
    {kGlVertexProgramArb, Step::VertexProgram, Core::Passed},
    {kGlFragmentProgramArb, Step::FragmentProgram, Core::Passed},
    {kGlDebugOutput, Step::DebugOutput, Core::Passed},
    {kGlDebugOutputSynchronous, Step::DebugOutputSync, Core::Passed},
    {kGlTexture1DArray, Step::Unknown, Core::Removed},
    {kGlTexture2DArray, Step::Unknown, Core::Removed},
};

// Every capability glEnable and glDisable know, rows and own steps in one
// index, so that a call looks its capability up once for the core
// profile's refusal and for the change.
constexpr uint8_t kNoRow = 0xFF;
struct CapabilityKey {
    uint32_t cap;
    uint8_t row;  // into kRows, or kNoRow: an own step
    Step step;
    Core core;
    // What the calls would otherwise test the enum for again after its
    // lookup: a client array the core profile refuses, and fixed-function
    // state the draw shortcut counts.
    bool clientArray;
    bool fixedState;
};

constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr size_t kOwnStepCount = sizeof kOwnSteps / sizeof kOwnSteps[0];
static_assert(kRowCount < kNoRow, "row numbers fit a key");

struct CapabilityKeys {
    CapabilityKey keys[kRowCount + kOwnStepCount];
};

// The multisample and coverage enables and primitive restart: fixed-function
// state that no draw check or vertex layout reads.
constexpr bool fixedStateEnum(uint32_t cap) {
    return (cap >= 0x809D && cap <= 0x80A0) || cap == 0x8E51 || cap == 0x8C36 || cap == 0x8F9D || cap == 0x8D69;
}

// The client arrays, which the core profile's glEnable and glDisable refuse.
constexpr bool clientArrayEnum(uint32_t cap) {
    switch (cap) {
    case kGlVertexArray:
    case kGlNormalArray:
    case kGlColorArray:
    case kGlIndexArray:
    case kGlTextureCoordArray:
    case kGlEdgeFlagArray:
    case kGlWeightArray:
    case kGlSecondaryColorArray:
    case kGlFogCoordArray:
    case kGlPointSizeArray: return true;
    default: return false;
    }
}

constexpr CapabilityKeys makeCapabilityKeys() {
    CapabilityKeys k{};
    for (size_t r = 0; r < kRowCount; ++r)
        k.keys[r] = {kRows[r].cap, uint8_t(r), Step::Unknown, kRows[r].core, false, fixedStateEnum(kRows[r].cap)};
    for (size_t o = 0; o < kOwnStepCount; ++o)
        k.keys[kRowCount + o] = {kOwnSteps[o].cap,
                                 kNoRow,
                                 kOwnSteps[o].step,
                                 kOwnSteps[o].core,
                                 kOwnSteps[o].step == Step::ClientArray,
                                 fixedStateEnum(kOwnSteps[o].cap)};
    return k;
}

constexpr CapabilityKeys kCapabilityKeys = makeCapabilityKeys();

constexpr bool capabilitiesDistinct() {
    for (size_t i = 0; i < kRowCount + kOwnStepCount; ++i)
        for (size_t j = i + 1; j < kRowCount + kOwnStepCount; ++j)
            if (kCapabilityKeys.keys[i].cap == kCapabilityKeys.keys[j].cap) return false;
    return true;
}
static_assert(capabilitiesDistinct(), "a capability is a row or an own step, once");

constexpr bool clientArraysKeyed() {
    for (const CapabilityKey& key : kCapabilityKeys.keys)
        if (key.clientArray != clientArrayEnum(key.cap)) return false;
    return true;
}
static_assert(clientArraysKeyed(), "a keyed client array is known as one by its key");

constexpr auto kKeyIndex = makeEnumIndex<10>(kCapabilityKeys.keys, [](const CapabilityKey& key) { return key.cap; });

const CapabilityKey* findKey(uint32_t cap) { return kKeyIndex.find(cap); }

// A capability's change is a function of its own, called from the one
// switch glEnable and glDisable share: built into that switch together, the
// steps made every call of it save and restore six registers around the
// few stores of the common ones.
#define STEP __attribute__((noinline))

uint8_t& enableByte(GLContext* context, const CapabilityRow& row) {
    return reinterpret_cast<uint8_t*>(&context->state.enables)[row.offset];
}

void markRow(GLContext* context, const CapabilityRow& row) {
    const uint32_t b = row.bits;
    switch (row.mark) {
    case Mark::None: break;
    case Mark::Lighting: stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, b); break;
    case Mark::Normal: stateMark(context, DIRTY_NORMALIZE, &StateDirtySet::normalBits, uint8_t(b)); break;
    case Mark::Fog: stateMark(context, DIRTY_FOG, &StateDirtySet::fogBits, uint8_t(b)); break;
    case Mark::ColorSum: stateMark(context, DIRTY_COLOR_SUM, &StateDirtySet::colorSumBits, uint8_t(b)); break;
    case Mark::Evaluators: stateMark(context, DIRTY_EVALUATORS, &StateDirtySet::evaluatorBits, b); break;
    case Mark::ProgramParams:
        stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits, uint16_t(b));
        break;
    case Mark::Point: stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, uint16_t(b)); break;
    case Mark::Resources: stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, uint16_t(b)); break;
    case Mark::Line: stateMark(context, DIRTY_LINE, &StateDirtySet::lineBits, uint8_t(b)); break;
    case Mark::Polygon: stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits, uint16_t(b)); break;
    case Mark::RasterMisc: stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(b)); break;
    case Mark::Multisample: stateMark(context, DIRTY_MULTISAMPLE, &StateDirtySet::multisampleBits, uint16_t(b)); break;
    case Mark::FragmentTests: stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, b); break;
    case Mark::Pixel: stateMarkPixel(context, uint16_t(b)); break;
    }
}

STEP void setRow(GLContext* context, const CapabilityRow& row, uint8_t value) {
    uint8_t& member = enableByte(context, row);
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    // The imaging hooks hear of the change before it is marked.
    if (row.hook) (context->hooks.*row.hook)(context);
    markRow(context, row);
    if (row.arms) armLazyDrawValidation(context);
}

uint32_t drawBufferCount(const GLContext* context) { return context->limits.maxDrawBuffers; }

uint32_t viewportCount(const GLContext* context) {
    const uint32_t n = context->limits.maxViewports;
    return n < uint32_t(kMaxViewports) ? n : uint32_t(kMaxViewports);
}

uint32_t allViewportsMask(const GLContext* context) {
    const uint32_t n = viewportCount(context);
    return n >= 32 ? ~0u : (1u << n) - 1;
}

TextureUnitEnables* activeUnitEnables(GLContext* context) {
    const uint32_t unit = context->state.texture.activeUnit;
    return unit < uint32_t(kTextureUnitEnables) ? &context->state.enables.unitEnables[unit] : nullptr;
}

// The depth test, fill offset and line stipple reach the state through the
// pending mask word, so that a run of such changes commits once.
STEP void setPendingCapability(GLContext* context, uint32_t cap, uint8_t value) {
    flushListVertices(context);
    if (cap == kGlLineStipple) {
        context->state.enables.lineStipple = value;
        setPendingWriteMaskBits(context, value && context->state.line.stipplePattern != 0xFFFF, kPendingLineStipple);
    } else {
        setPendingWriteMaskBits(context, value, cap == kGlDepthTest ? kPendingDepthTest : kPendingPolygonOffsetFill);
    }
    updatePendingMaskFlags(context, kPendingMaskWord);
}

STEP void setColorMaterial(GLContext* context, uint8_t value) {
    EnableState& e = context->state.enables;
    if (e.colorMaterialEnable == value) return;
    flushPendingVertices(context);
    if (!e.colorMaterialEnable) {
        if (context->pendingStateFlags & kPendingColor) {
            commitPendingColorNormal(context, kPendingColor);
            context->pendingStateFlags &= uint16_t(~kPendingColor);
        }
        // The tracked material takes the current colour at once.
        const LightingState& l = context->state.lighting;
        if (context->state.current.attribs)
            materialSetParam(context, l.colorMaterialFace, l.colorMaterialMode,
                             &context->state.current.attribs[kCurrentAttribColor].x);
    }
    e.colorMaterialEnable = value;
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, uint32_t(LIGHTING_COLOR_MATERIAL_ENABLE));
    if (context->hooks.ColorMaterialChanged) context->hooks.ColorMaterialChanged(context);
    armLazyDrawValidation(context);
}

STEP void setLight(GLContext* context, uint32_t light, uint8_t value) {
    uint8_t& member = context->state.enables.lights[light];
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    stateMarkLight(context, light, LIGHT_ENABLE);
}

STEP void setClipPlane(GLContext* context, uint32_t plane, uint8_t value) {
    flushPendingVertices(context);
    uint32_t& mask = context->state.enables.clipPlaneMask;
    mask = value ? (mask | (1u << plane)) : (mask & ~(1u << plane));
    stateMarkClipPlane(context, plane, CLIP_PLANE_ENABLE);
}

STEP void setTexGen(GLContext* context, uint32_t coord, uint8_t value) {
    const uint32_t unit = context->state.texture.activeUnit;
    if (unit >= kTexGenUnits) return glRecordErrorIn(context, kGLInvalidOperation);
    uint8_t& member = context->state.enables.unitEnables[unit].texGen[coord];
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    stateMarkTextureUnit(context, unit, TEXTURE_UNIT_GEN_S << coord);
    if (coord != 3) armLazyDrawValidation(context);
}

STEP void setLogicOp(GLContext* context, uint32_t cap, uint8_t value) {
    EnableState& e = context->state.enables;
    // Compared with the effective logic-op enable, not the capability's own byte.
    if (e.logicOp == value) return;
    flushPendingVertices(context);
    (cap == kGlColorLogicOp ? e.colorLogicOp : e.indexLogicOp) = value;
    const bool rgba = context->visual.rgbaMode != 0;
    if ((cap == kGlColorLogicOp) == rgba) {
        e.logicOp = value;
        stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, uint32_t(FRAGMENT_LOGIC_OP_ENABLE));
    }
}

// The enables of the first `buffers` draw buffers set to value, eight at a
// time as one word, then one at a time (no loop turns into a call to
// memset), and the blend mark raised.
void storeBlendEnables(GLContext* context, uint8_t* enables, uint32_t buffers, uint8_t value) {
    const uint64_t fill = 0x0101010101010101ull * value;
    uint32_t i = 0;
    for (; i + 8 <= buffers; i += 8) memcpy(enables + i, &fill, sizeof fill);
    for (; i < buffers; ++i) enables[i] = value;
    stateMark(context, DIRTY_BLEND, &StateDirtySet::blendBits, uint8_t(BLEND_ENABLES));
}

// The held-back vertices drawn with the enables they were given, then the
// change.
__attribute__((noinline, cold)) void storeBlendEnablesAfterFlush(GLContext* context, uint8_t value) {
    flushPendingVertices(context);
    storeBlendEnables(context, context->state.enables.blendEnables, drawBufferCount(context), value);
}

// Only a change is stored. The common road makes no call (the flush of
// held-back vertices is its own function, reached by a jump), so that a
// run of glEnable and glDisable of blending saves no registers.
STEP void setBlendAll(GLContext* context, uint8_t value) {
    const uint32_t buffers = drawBufferCount(context);
    uint8_t* enables = context->state.enables.blendEnables;
    if (buffers == 0 || !enables) return;
    const uint64_t fill = 0x0101010101010101ull * value;
    bool changed = false;
    uint32_t i = 0;
    for (; i + 8 <= buffers; i += 8) {
        uint64_t word;
        memcpy(&word, enables + i, sizeof word);
        changed |= word != fill;
    }
    for (; i < buffers; ++i) changed |= enables[i] != value;
    if (!changed) return;
    if (context->beginEnd == kBeginEndListVerticesPending || context->beginEnd == kBeginEndVcachePending)
        return storeBlendEnablesAfterFlush(context, value);
    storeBlendEnables(context, enables, buffers, value);
}

STEP void setScissorMask(GLContext* context, uint32_t mask) {
    uint32_t& current = context->state.enables.scissorMask;
    if (current == mask) return;
    flushPendingVertices(context);
    current = mask;
    if (viewportCount(context)) stateMarkGroup(context, DIRTY_SCISSORS);
}

STEP void setTextureTarget(GLContext* context, uint32_t cap, uint8_t value) {
    if (!context->visual.rgbaMode) return;  // colour-index visuals do not texture
    const uint32_t unit = context->state.texture.activeUnit;
    TextureUnitEnables* u = activeUnitEnables(context);
    if (!u) return;
    uint8_t* member = nullptr;
    switch (cap) {
    case kGlTexture1D: member = &u->target1D; break;
    case kGlTexture2D: member = &u->target2D; break;
    case kGlTexture3D: member = &u->target3D; break;
    case kGlTextureCubeMap: member = &u->targetCube; break;
    case kGlTextureRectangle: member = &u->targetRect; break;
    default: member = &u->targetExternal; break;
    }
    if (*member == value) return;
    flushPendingVertices(context);
    *member = value;
    // An external image is sampled through the rectangle target.
    if (cap == kGlTextureExternal) u->targetRect = value;
    updateTextureUnitEnables(context, unit);
    armLazyDrawValidation(context);
}

STEP void setCubeMapSeamless(GLContext* context, uint8_t value) {
    uint8_t& member = context->state.enables.textureCubeMapSeamless;
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    const uint32_t units = context->limits.maxCombinedTextureImageUnits;
    for (uint32_t u = 0; u < units; ++u) stateMarkTextureUnit(context, u, TEXTURE_UNIT_CUBE_MAP_SEAMLESS);
}

// The assembly-program switches re-mark the program and the targets of the
// first eight units, whose sampling they change.
STEP void setAssemblyProgram(GLContext* context, bool vertex, uint8_t value) {
    uint8_t& member = vertex ? context->state.enables.vertexProgram : context->state.enables.fragmentProgram;
    if (member == value) return;
    flushPendingVertices(context);
    member = value;
    stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits,
              uint16_t(vertex ? PROGRAM_PARAM_VERTEX_PROGRAM : PROGRAM_PARAM_FRAGMENT_PROGRAM));
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits,
              uint8_t(PROGRAM_DRAW | (vertex ? PROGRAM_VERTEX : PROGRAM_FRAGMENT)));
    uint64_t units[2] = {(1ull << kTextureTargetUnits) - 1, 0};
    markTextureUnitsDirty(context, units);
    if (!value)
        stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits,
                  uint16_t(vertex ? PROGRAM_PARAM_VERTEX_PROGRAM_OFF : PROGRAM_PARAM_FRAGMENT_PROGRAM_OFF));
    // Behind the fixed-function vertex stage a fragment program decides
    // which attributes pass through, so both targets change the inputs.
    armLazyDrawValidation(context);
}

// Everything glEnable and glDisable share, the capability's key (null:
// none) already found; false for a capability no path knows.
bool setCapabilityOf(GLContext* context, uint32_t cap, uint8_t value, const CapabilityKey* key) {
    if (!key) return false;
    if (key->row != kNoRow) {
        setRow(context, kRows[key->row], value);
        return true;
    }
    switch (key->step) {
    case Step::Unknown: return false;
    case Step::Light: setLight(context, cap - kGlLight0, value); return true;
    case Step::ClipPlane: setClipPlane(context, cap - kGlClipPlane0, value); return true;
    case Step::TexGen: setTexGen(context, cap - kGlTextureGenS, value); return true;
    case Step::ClientArray:
        value ? implEnableClientState(context, cap) : implDisableClientState(context, cap);
        return true;
    case Step::Pending: setPendingCapability(context, cap, value); return true;
    case Step::ColorMaterial: setColorMaterial(context, value); return true;
    case Step::LogicOp: setLogicOp(context, cap, value); return true;
    case Step::Blend: setBlendAll(context, value); return true;
    case Step::Scissor: setScissorMask(context, value ? allViewportsMask(context) : 0); return true;
    case Step::TextureTarget: setTextureTarget(context, cap, value); return true;
    case Step::CubeMapSeamless: setCubeMapSeamless(context, value); return true;
    case Step::VertexProgram: setAssemblyProgram(context, true, value); return true;
    case Step::FragmentProgram: setAssemblyProgram(context, false, value); return true;
    case Step::DebugOutput: context->state.enables.debugOutput = value; return true;
    case Step::DebugOutputSync: context->state.enables.debugOutputSync = value; return true;
    }
    return false;
}

#undef STEP

uint8_t clientArrayEnabled(GLContext* context, uint32_t cap, bool* known) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    *known = true;
    int bit;
    switch (cap) {
    case kGlVertexArray: bit = 0; break;
    case kGlWeightArray: bit = 1; break;
    case kGlNormalArray: bit = 2; break;
    case kGlColorArray: bit = 3; break;
    case kGlSecondaryColorArray: bit = 4; break;
    case kGlFogCoordArray: bit = 5; break;
    case kGlEdgeFlagArray: bit = 6; break;
    case kGlIndexArray: bit = 7; break;
    case kGlTextureCoordArray: bit = 8 + int(arrays ? arrays->defaultVertexArray.clientActiveTexture % 8 : 0); break;
    case kGlPointSizeArray:
        // Read from the default record whatever is bound.
        return arrays && ((arrays->defaultVertexArray.enabledMask >> 7) & 1);
    default: *known = false; return 0;
    }
    const VertexArrayState* record = arrays ? arrays->currentVertexArray : nullptr;
    return record && ((record->enabledMask >> bit) & 1);
}

// The core profile's refusal of the legacy capabilities, for glEnable
// (enable set) or glDisable.
bool removedFromCore(const GLContext* context, bool enable, const CapabilityKey* key) {
    if (!key) return false;
    switch (key->core) {
    case Core::Removed: return true;
    case Core::PointSprite: return !enable || !extIsEnabled(context, "GL_ARB_compatibility");
    case Core::EnableRemoved: return enable;
    case Core::Passed: return false;
    }
    return false;
}

}  // namespace

bool clientArrayOutsideCore(const GLContext* context, uint32_t cap) {
    if (!clientArrayEnum(cap)) return false;
    // A core-profile context keeps the extension's flag on without naming
    // the extension: its profile decides.
    return context->coreProfile || context->forwardCompatible || !extIsEnabled(context, "GL_ARB_compatibility");
}

// The multisample and coverage enables and primitive restart: fixed-function
// state that no draw check or vertex layout reads.
bool fixedStateCapability(uint32_t cap) { return fixedStateEnum(cap); }

namespace {

// Every capability the draw shortcut counts has a key, so a call without
// one counts nothing.
void enableByKey(GLContext* context, uint32_t cap, const CapabilityKey* key) {
    if (key && key->fixedState) ++context->fixedStateCalls;
    if (!setCapabilityOf(context, cap, 1, key)) glRecordErrorIn(context, kGLInvalidEnum);
}

void disableByKey(GLContext* context, uint32_t cap, const CapabilityKey* key) {
    if (key && key->fixedState) ++context->fixedStateCalls;
    if (setCapabilityOf(context, cap, 0, key)) return;
    if ((cap == kDisableZeroAlias || cap == kDisableTruncatedAlias) &&
        (hookGetDriverFlags(context) & kOptionDisableAliasesCubeMap)) {
        setTextureTarget(context, kGlTextureCubeMap, 0);
        return;
    }
    glRecordErrorIn(context, kGLInvalidEnum);
}

}  // namespace

void implEnable(GLContext* context, uint32_t cap) { enableByKey(context, cap, findKey(cap)); }

void implDisable(GLContext* context, uint32_t cap) { disableByKey(context, cap, findKey(cap)); }

// The client arrays without a key (those glEnable never takes) are tested
// by their enum; a keyed capability's key says whether it is one.
void implEnableCore(GLContext* context, uint32_t cap) {
    const CapabilityKey* key = findKey(cap);
    if (removedFromCore(context, true, key)) return glRecordErrorIn(context, kGLInvalidOperation);
    if ((key ? key->clientArray : true) && clientArrayOutsideCore(context, cap))
        return glRecordErrorIn(context, kGLInvalidEnum);
    enableByKey(context, cap, key);
}

void implDisableCore(GLContext* context, uint32_t cap) {
    const CapabilityKey* key = findKey(cap);
    if (removedFromCore(context, false, key)) return glRecordErrorIn(context, kGLInvalidOperation);
    if ((key ? key->clientArray : true) && clientArrayOutsideCore(context, cap))
        return glRecordErrorIn(context, kGLInvalidEnum);
    disableByKey(context, cap, key);
}

void implEnableDisablei(GLContext* context, uint32_t cap, uint32_t index, uint8_t enable) {
    const uint8_t value = enable ? 1 : 0;
    if (cap == kGlBlend) {
        // Unchecked, an index past the draw buffers is not in the state: it
        // is ignored rather than written beyond the array.
        if (index >= drawBufferCount(context) || !context->state.enables.blendEnables) {
            if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidValue);
            return;
        }
        uint8_t& entry = context->state.enables.blendEnables[index];
        if (entry == value) return;
        flushPendingVertices(context);
        entry = value;
        stateMark(context, DIRTY_BLEND, &StateDirtySet::blendBits, uint8_t(BLEND_ENABLES));
        return;
    }
    if (cap == kGlScissorTest) {
        if (index >= viewportCount(context)) {
            if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidValue);
            return;
        }
        const uint32_t mask = context->state.enables.scissorMask;
        const uint32_t next = value ? (mask | (1u << index)) : (mask & ~(1u << index));
        if (next == mask) return;
        flushPendingVertices(context);
        context->state.enables.scissorMask = next;
        stateMarkGroup(context, DIRTY_SCISSORS);
        return;
    }
    value ? implEnable(context, cap) : implDisable(context, cap);
}

uint8_t implIsEnabled(GLContext* context, uint32_t cap) {
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    const EnableState& e = context->state.enables;
    if (const CapabilityRow* row = findRow(cap); row && row->queried)
        return reinterpret_cast<const uint8_t*>(&e)[row->offset] ? 1 : 0;
    if (cap >= kGlLight0 && cap < kGlLight0 + 8) return e.lights[cap - kGlLight0] ? 1 : 0;
    if (cap >= kGlClipPlane0 && cap < kGlClipPlane0 + 8) return (e.clipPlaneMask >> (cap - kGlClipPlane0)) & 1;
    const TextureUnitEnables* u = activeUnitEnables(context);
    if (cap >= kGlTextureGenS && cap <= kGlTextureGenQ) return u && u->texGen[cap - kGlTextureGenS] ? 1 : 0;
    bool known = false;
    const uint8_t array = clientArrayEnabled(context, cap, &known);
    if (known) return array ? 1 : 0;
    switch (cap) {
    case kGlBlend: return e.blendEnables && drawBufferCount(context) && e.blendEnables[0] ? 1 : 0;
    case kGlScissorTest: return e.scissorMask ? 1 : 0;
    case kGlLineStipple: return e.lineStipple ? 1 : 0;
    case kGlDepthTest: return e.depthTest ? 1 : 0;
    case kGlPolygonOffsetFill: return e.polygonOffsetFill ? 1 : 0;
    case kGlColorMaterial: return e.colorMaterialEnable ? 1 : 0;
    case kGlIndexLogicOp: return e.indexLogicOp ? 1 : 0;
    case kGlColorLogicOp: return e.colorLogicOp ? 1 : 0;
    case kGlTextureCubeMapSeamless: return e.textureCubeMapSeamless ? 1 : 0;
    case kGlTexture1D: return u && u->target1D;
    case kGlTexture2D: return u && u->target2D;
    case kGlTexture3D: return u && u->target3D;
    case kGlTextureCubeMap: return u && u->targetCube;
    case kGlTextureRectangle: return u && u->targetRect;
    case kGlTextureExternal: return u && u->targetExternal;
    // Every capability glEnable takes is answered: a GL 4.5 core context
    // enables the assembly programs through the entries it carries.
    case kGlVertexProgramArb: return e.vertexProgram ? 1 : 0;
    case kGlFragmentProgramArb: return e.fragmentProgram ? 1 : 0;
    case kGlDebugOutput: return e.debugOutput ? 1 : 0;
    case kGlDebugOutputSynchronous: return e.debugOutputSync ? 1 : 0;
    default: break;
    }
    if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
    return 0;
}

void updateTextureUnitEnables(GLContext* context, uint32_t unit) {
    if (unit >= uint32_t(kTextureUnitEnables)) return;
    TextureUnitEnables& u = context->state.enables.unitEnables[unit];
    uint32_t& enabledUnits = context->state.texture.enabledTextureUnitMask;
    const uint32_t before = u.enabledTarget;
    const uint32_t bit = 1u << (unit % 32);
    enabledUnits |= bit;
    // The target a unit samples, by priority: a kind is the target index + 1.
    uint32_t target = 0;
    if (u.targetCube)
        target = 4;
    else if (u.target3D)
        target = 3;
    else if (u.targetRect)
        target = 5;
    else if (u.target2D)
        target = 2;
    else if (u.target1D)
        target = 1;
    else if (u.targetExternal)
        target = 12;
    u.enabledTarget = target;
    if (target == 0) enabledUnits &= ~bit;
    if (target != before) stateMarkTextureUnit(context, unit, TEXTURE_UNIT_BINDING);
}
