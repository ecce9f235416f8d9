// Dirty tracking: what the GL state setters changed since the state was last
// handed to the hardware layer. Setters mark detail bits and their group bit
// in `hwDirty` (and, in compatibility contexts, in `swDirty` for the software
// rasterizer); the per-draw validation compares the marked items with
// `hwStateCopy`, clears what did not really change and hands the rest on.
//
// The layout is what the hardware layer's state translation addresses by
// byte: the group word at 0, the detail members at the offsets pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;
struct GLStateBlock;

// One set of dirty bits. `hwDirty` uses every member; `swDirty` leaves the
// hardware-only members (image units, uniform and storage blocks) unused and
// alone uses `pixelBits`.
struct StateDirtySet {
    uint32_t groups;              // DIRTY_* group bits
    uint64_t textureUnitMask[2];  // units 0-127 whose textureUnitBits entry is marked
    uint64_t* textureUnitBits;    // one word per texture image unit
    uint32_t lightingBits;
    uint16_t* lightBits;     // kDirtyLightSlots entries
    uint64_t imageUnitMask;  // hardware only
    uint8_t* imageUnitBits;  // hardware only; kDirtyImageUnits entries, 0xFF when dirty
    uint8_t blendBits;
    uint8_t* viewportBits;  // one byte per viewport
    uint16_t currentBits;
    uint8_t framebufferBits;
    uint16_t programParamBits;
    uint16_t resourceBits;
    uint8_t programBits;
    uint8_t* clipPlaneBits;  // one byte per user clip plane
    uint16_t multisampleBits;
    uint32_t fragmentTestBits;
    uint8_t clearBits;
    uint8_t patchBits;
    uint32_t evaluatorBits;
    uint8_t hintBits;
    uint8_t matrixBits;
    uint8_t normalBits;
    uint8_t rasterMiscBits;
    uint8_t colorSumBits;
    uint8_t primitiveBits;
    uint8_t fogBits;
    uint16_t polygonBits;
    uint16_t pointBits;
    uint8_t lineBits;
    uint16_t pixelBits;         // software set only
    uint8_t* uniformBlockBits;  // hardware only; one byte per uniform-buffer binding point
    uint8_t* storageBlockBits;  // hardware only; one byte per shader-storage binding point
};
static_assert(offsetof(StateDirtySet, lightingBits) == 0x20 && offsetof(StateDirtySet, blendBits) == 0x40 &&
              offsetof(StateDirtySet, framebufferBits) == 0x52 && offsetof(StateDirtySet, programParamBits) == 0x54 &&
              offsetof(StateDirtySet, resourceBits) == 0x56 && offsetof(StateDirtySet, programBits) == 0x58 &&
              offsetof(StateDirtySet, multisampleBits) == 0x68 && offsetof(StateDirtySet, fragmentTestBits) == 0x6C &&
              offsetof(StateDirtySet, patchBits) == 0x71 && offsetof(StateDirtySet, rasterMiscBits) == 0x7B &&
              offsetof(StateDirtySet, primitiveBits) == 0x7D && offsetof(StateDirtySet, polygonBits) == 0x80 &&
              offsetof(StateDirtySet, pointBits) == 0x82 && offsetof(StateDirtySet, lineBits) == 0x84);

constexpr int kDirtyLightSlots = 32;
constexpr int kDirtyImageUnits = 16;
// User clip planes: the state block stores eight, each with its byte; the
// hardware layer's translation looks at the first kStateDirtyClipPlanes.
constexpr int kDirtyClipPlanes = 8;
constexpr uint32_t kStateDirtyClipPlanes = 7;

// Group bits of `groups`, the same in both sets.
enum : uint32_t {
    DIRTY_FRAMEBUFFER = 1u << 0,
    DIRTY_CLEAR_VALUES = 1u << 1,
    DIRTY_TEXTURE_UNITS = 1u << 2,
    DIRTY_LIGHTING = 1u << 3,
    DIRTY_LIGHTS = 1u << 4,
    DIRTY_CURRENT_VALUES = 1u << 5,
    DIRTY_PROGRAMS = 1u << 6,
    DIRTY_CLIP_PLANES = 1u << 7,
    DIRTY_MATRICES = 1u << 8,
    DIRTY_NORMALIZE = 1u << 9,
    DIRTY_COLOR_SUM = 1u << 10,
    DIRTY_PRIMITIVE = 1u << 11,
    DIRTY_FOG = 1u << 12,
    DIRTY_POLYGON = 1u << 13,
    DIRTY_POINT = 1u << 14,
    DIRTY_LINE = 1u << 15,
    DIRTY_IMAGE_UNITS = 1u << 16,
    DIRTY_PROGRAM_PARAMS = 1u << 17,
    DIRTY_SHADER_RESOURCES = 1u << 18,
    DIRTY_UNIFORM_BLOCKS = 1u << 19,
    DIRTY_STORAGE_BLOCKS = 1u << 20,
    DIRTY_BLEND = 1u << 21,
    DIRTY_VIEWPORTS = 1u << 22,
    DIRTY_SCISSORS = 1u << 23,
    DIRTY_MULTISAMPLE = 1u << 24,
    DIRTY_FRAGMENT_TESTS = 1u << 25,
    DIRTY_PATCH = 1u << 26,
    DIRTY_EVALUATORS = 1u << 27,
    DIRTY_HINTS = 1u << 28,
    DIRTY_RASTER_MISC = 1u << 29,
    DIRTY_PIXEL_TRANSFER = 1u << 30,
    // Set only by the all-ones store of stateMarkAllDirty, which clears it
    // again in hwDirty.
    DIRTY_ALL_MARKER = 1u << 31,
};

// Groups whose changes reach only the chip's fixed-function words: the
// viewports and scissors, the multisample and coverage enables and the
// restart, discard, clamp and clip-control switches. No draw check, vertex
// layout, program binding, constant storage, block or texture unit reads
// them in a context without built-in state programs.
constexpr uint32_t kFixedStateGroups = DIRTY_VIEWPORTS | DIRTY_SCISSORS | DIRTY_MULTISAMPLE | DIRTY_RASTER_MISC;

// Detail bits, by member.
enum : uint8_t {  // framebufferBits
    FRAMEBUFFER_VERTEX_CLAMP = 1u << 0,
    FRAMEBUFFER_FRAGMENT_CLAMP = 1u << 1,
};
enum : uint8_t {            // clearBits
    CLEAR_COLOR = 1u << 0,  // also the clear index
    CLEAR_DEPTH = 1u << 1,
    CLEAR_STENCIL = 1u << 2,
    CLEAR_ACCUM = 1u << 3,
};
enum : uint32_t {  // lightingBits
    LIGHTING_ENABLE = 1u << 0,
    LIGHTING_COLOR_MATERIAL_ENABLE = 1u << 1,
    LIGHTING_SHADE_MODEL = 1u << 2,
    LIGHTING_MODEL_AMBIENT = 1u << 3,
    LIGHTING_MODEL_TWO_SIDE = 1u << 4,
    LIGHTING_MODEL_LOCAL_VIEWER = 1u << 5,
    LIGHTING_MODEL_COLOR_CONTROL = 1u << 6,
    LIGHTING_FRONT_COLOR_INDEXES = 1u << 7,
    LIGHTING_FRONT_EMISSION = 1u << 8,
    LIGHTING_FRONT_SPECULAR = 1u << 9,
    LIGHTING_FRONT_SHININESS = 1u << 10,
    LIGHTING_FRONT_AMBIENT = 1u << 11,
    LIGHTING_FRONT_DIFFUSE = 1u << 12,
    LIGHTING_BACK_COLOR_INDEXES = 1u << 13,
    LIGHTING_BACK_EMISSION = 1u << 14,
    LIGHTING_BACK_SPECULAR = 1u << 15,
    LIGHTING_BACK_SHININESS = 1u << 16,
    LIGHTING_BACK_AMBIENT = 1u << 17,
    LIGHTING_BACK_DIFFUSE = 1u << 18,
    LIGHTING_COLOR_MATERIAL = 1u << 19,  // face and mode
    LIGHTING_PROVOKING_VERTEX = 1u << 20,
};
enum : uint16_t {  // lightBits, per light
    LIGHT_ENABLE = 1u << 0,
    LIGHT_SPECULAR = 1u << 1,
    LIGHT_POSITION = 1u << 2,
    LIGHT_SPOT_CUTOFF = 1u << 3,
    LIGHT_SPOT_DIRECTION = 1u << 4,
    LIGHT_AMBIENT = 1u << 5,
    LIGHT_DIFFUSE = 1u << 6,
    LIGHT_CONSTANT_ATTENUATION = 1u << 7,
    LIGHT_LINEAR_ATTENUATION = 1u << 8,
    LIGHT_QUADRATIC_ATTENUATION = 1u << 9,
    LIGHT_SPOT_EXPONENT = 1u << 10,
};
enum : uint16_t {  // currentBits
    CURRENT_NORMAL = 1u << 0,
    CURRENT_COLOR = 1u << 1,
    CURRENT_SECONDARY_COLOR = 1u << 2,
    CURRENT_FOG_COORD = 1u << 3,
    CURRENT_EDGE_FLAG = 1u << 4,
    CURRENT_TEX_COORD0 = 1u << 5,  // unit u: CURRENT_TEX_COORD0 << u, units 0-7
};
enum : uint8_t {  // programBits
    PROGRAM_DRAW = 1u << 0,
    PROGRAM_VERTEX = 1u << 1,
    PROGRAM_FRAGMENT = 1u << 2,
};
enum : uint8_t {  // clipPlaneBits, per plane
    CLIP_PLANE_EQUATION = 1u << 0,
    CLIP_PLANE_ENABLE = 1u << 1,
};
enum : uint8_t {  // matrixBits
    MATRIX_MODELVIEW = 1u << 0,
    MATRIX_PROJECTION = 1u << 1,
};
enum : uint8_t {  // normalBits
    NORMAL_NORMALIZE = 1u << 0,
    NORMAL_RESCALE = 1u << 1,
};
enum : uint8_t {  // colorSumBits
    COLOR_SUM_ENABLE = 1u << 0,
};
enum : uint8_t {  // primitiveBits
    PRIMITIVE_MODE = 1u << 0,
    PRIMITIVE_INSTANCE_COUNT = 1u << 1,
};
enum : uint8_t {  // fogBits
    FOG_COLOR = 1u << 0,
    FOG_INDEX = 1u << 1,
    FOG_DENSITY = 1u << 2,
    FOG_START = 1u << 3,
    FOG_END = 1u << 4,
    FOG_MODE = 1u << 5,
    FOG_COORD_SOURCE = 1u << 6,
    FOG_ENABLE = 1u << 7,
};
enum : uint16_t {  // polygonBits
    POLYGON_FRONT_FACE = 1u << 0,
    POLYGON_CULL_FACE_MODE = 1u << 1,
    POLYGON_CULL_FACE = 1u << 2,
    POLYGON_MODES = 1u << 3,
    POLYGON_OFFSET = 1u << 4,  // factor, units and clamp
    POLYGON_OFFSET_POINT = 1u << 5,
    POLYGON_OFFSET_LINE = 1u << 6,
    POLYGON_OFFSET_FILL = 1u << 7,
    POLYGON_SMOOTH = 1u << 8,
    POLYGON_STIPPLE = 1u << 9,
    POLYGON_STIPPLE_PATTERN = 1u << 10,
};
enum : uint16_t {  // pointBits
    POINT_SMOOTH = 1u << 0,
    POINT_SIZE = 1u << 1,
    POINT_SIZE_MIN = 1u << 2,
    POINT_SIZE_MAX = 1u << 3,
    POINT_SIZE_ARRAY = 1u << 4,
    POINT_FADE_THRESHOLD = 1u << 5,
    POINT_DISTANCE_ATTENUATION = 1u << 6,
    POINT_SPRITE = 1u << 7,
    POINT_SPRITE_ORIGIN = 1u << 8,
    POINT_SIZE_CROSSED_ONE = 1u << 9,
};
enum : uint8_t {  // lineBits
    LINE_WIDTH = 1u << 0,
    LINE_SMOOTH = 1u << 1,
    LINE_STIPPLE_PATTERN = 1u << 2,
    LINE_STIPPLE_ACTIVE = 1u << 3,
    LINE_WIDTH_CROSSED_ONE = 1u << 4,
};
enum : uint16_t {  // programParamBits
    PROGRAM_PARAM_VERTEX_PROGRAM = 1u << 0,
    PROGRAM_PARAM_OTHER_PROGRAM = 1u << 1,
    PROGRAM_PARAM_VERTEX_TWO_SIDE = 1u << 2,
    PROGRAM_PARAM_FRAGMENT_PROGRAM = 1u << 3,
    PROGRAM_PARAM_STRING = 1u << 4,
    PROGRAM_PARAM_BINDING = 1u << 5,
    PROGRAM_PARAM_ENV = 3u << 6,
    PROGRAM_PARAM_LOCAL = 3u << 8,
    PROGRAM_PARAM_TRACKED_MATRIX = 1u << 10,
    PROGRAM_PARAM_VERTEX_SHADER_EXT = 1u << 11,
    PROGRAM_PARAM_VERTEX_PROGRAM_OFF = 1u << 12,
    PROGRAM_PARAM_FRAGMENT_SHADER_ATI = 1u << 13,
    PROGRAM_PARAM_FRAGMENT_PROGRAM_OFF = 1u << 14,
};
// resourceBits: what changed among the GLSL program's resources.
constexpr uint16_t kResourceUniformValues = 0x1;
constexpr uint16_t kResourceUniformBuffers = 0x2;  // uniform-buffer bindings or the data of a bound buffer
constexpr uint16_t kResourceAtomicCounterBuffers = 0x4;
constexpr uint16_t kResourceStorageBuffers = 0x8;
constexpr uint16_t kResourceImages = 0x10;  // also the redefinition of a texture image in use
constexpr uint16_t kResourceSubroutines = 0x20;
constexpr uint16_t kResourceSamplerUnits = 0x40;
constexpr uint16_t kResourceProgramPointSize = 0x80;
constexpr uint16_t kResourceOutputLayout = 0x100;  // of the last vertex-processing stage
enum : uint8_t {                                   // blendBits
    BLEND_EQUATIONS = 1u << 0,
    BLEND_FUNCTIONS = 1u << 1,
    BLEND_ENABLES = 1u << 2,
    BLEND_COLOR = 1u << 3,
};
enum : uint8_t {  // viewportBits, per viewport
    VIEWPORT_RECT = 1u << 0,
    VIEWPORT_DEPTH_RANGE = 1u << 1,
};
enum : uint16_t {  // multisampleBits
    MULTISAMPLE_COVERAGE_VALUE = 1u << 0,
    MULTISAMPLE_ENABLE = 1u << 1,
    MULTISAMPLE_ALPHA_TO_COVERAGE = 1u << 2,
    MULTISAMPLE_ALPHA_TO_ONE = 1u << 3,
    MULTISAMPLE_SAMPLE_COVERAGE = 1u << 4,
    MULTISAMPLE_SAMPLE_MASK = 1u << 5,
    MULTISAMPLE_SAMPLE_MASK_WORD = 1u << 6,
    MULTISAMPLE_SAMPLE_SHADING = 1u << 7,
    MULTISAMPLE_MIN_SAMPLE_SHADING = 1u << 8,
    MULTISAMPLE_SAMPLE_COUNT = 1u << 9,
};
enum : uint32_t {  // fragmentTestBits
    FRAGMENT_ALPHA_FUNC = 1u << 0,
    FRAGMENT_ALPHA_TEST = 1u << 1,
    FRAGMENT_LOGIC_OP = 1u << 2,
    FRAGMENT_LOGIC_OP_ENABLE = 1u << 3,
    FRAGMENT_DITHER = 1u << 4,
    FRAGMENT_COLOR_WRITE_MASKS = 1u << 5,
    FRAGMENT_DEPTH_FUNC = 1u << 6,
    FRAGMENT_DEPTH_WRITE_MASK = 1u << 7,
    FRAGMENT_DEPTH_TEST = 1u << 8,
    FRAGMENT_STENCIL_FRONT_FUNC = 1u << 9,
    FRAGMENT_STENCIL_FRONT_OPS = 1u << 10,
    FRAGMENT_STENCIL_FRONT_WRITE_MASK = 1u << 11,
    FRAGMENT_STENCIL_BACK_FUNC = 1u << 12,
    FRAGMENT_STENCIL_BACK_OPS = 1u << 13,
    FRAGMENT_STENCIL_BACK_WRITE_MASK = 1u << 14,
    FRAGMENT_STENCIL_TEST = 1u << 15,
    FRAGMENT_DEPTH_BOUNDS = 1u << 16,
    FRAGMENT_DEPTH_BOUNDS_TEST = 1u << 17,
};
enum : uint8_t {  // patchBits
    PATCH_VERTICES = 1u << 0,
    PATCH_OUTER_LEVEL = 1u << 1,
    PATCH_INNER_LEVEL = 1u << 2,
};
// evaluatorBits: bit k for GL_MAP1_COLOR_4 + k (k 0-8), bit 9 + k for the
// GL_MAP2 target of the same order.
constexpr uint32_t EVALUATOR_MAP1_FIRST = 1u << 0;
constexpr uint32_t EVALUATOR_MAP2_FIRST = 1u << 9;
constexpr uint32_t EVALUATOR_ALL = 0x3FFFF;
enum : uint8_t {  // hintBits, in GL enum order of the hint targets
    HINT_PERSPECTIVE_CORRECTION = 1u << 0,
    HINT_POINT_SMOOTH = 1u << 1,
    HINT_LINE_SMOOTH = 1u << 2,
    HINT_POLYGON_SMOOTH = 1u << 3,
    HINT_FOG = 1u << 4,
    HINT_GENERATE_MIPMAP = 1u << 5,
    HINT_TEXTURE_COMPRESSION = 1u << 6,
    HINT_FRAGMENT_SHADER_DERIVATIVE = 1u << 7,
};
enum : uint8_t {  // rasterMiscBits
    RASTER_DISCARD = 1u << 0,
    RASTER_FRAMEBUFFER_SRGB = 1u << 1,
    RASTER_DEPTH_CLAMP = 1u << 2,
    RASTER_PRIMITIVE_RESTART = 1u << 3,
    RASTER_PRIMITIVE_RESTART_INDEX = 1u << 4,
    RASTER_PRIMITIVE_RESTART_FIXED_INDEX = 1u << 5,
    RASTER_CLIP_ORIGIN = 1u << 6,
    RASTER_CLIP_DEPTH_MODE = 1u << 7,
};
enum : uint16_t {  // pixelBits (software set)
    PIXEL_RENDER_MODE = 1u << 0,
    PIXEL_DRAW_BUFFER = 1u << 1,
    PIXEL_READ_BUFFER = 1u << 2,
    PIXEL_STORE = 1u << 3,
    PIXEL_TRANSFER = 1u << 4,  // also the pixel maps
    PIXEL_ZOOM = 1u << 5,
    PIXEL_COLOR_TABLE = 1u << 6,
    PIXEL_POST_CONVOLUTION_COLOR_TABLE = 1u << 7,
    PIXEL_POST_COLOR_MATRIX_COLOR_TABLE = 1u << 8,
    PIXEL_CONVOLUTION_1D = 1u << 9,
    PIXEL_CONVOLUTION_2D = 1u << 10,
    PIXEL_SEPARABLE_2D = 1u << 11,
    PIXEL_HISTOGRAM = 1u << 12,
    PIXEL_MINMAX = 1u << 13,
};
// textureUnitBits, per unit (a 64-bit word; bytes 1-7 carry the texture
// environment, sampler and texture parameter details their setters choose).
constexpr uint64_t TEXTURE_UNIT_BINDING = 1ull << 0;
constexpr uint64_t TEXTURE_UNIT_IMAGE_CONTENTS = 1ull << 1;
constexpr uint64_t TEXTURE_UNIT_IMAGE_DEFINITION = 1ull << 2;
constexpr uint64_t TEXTURE_UNIT_MATRIX = 1ull << 3;
constexpr uint64_t TEXTURE_UNIT_GEN_S = 1ull << 4;  // T, R, Q: the next three bits
// The generation parameters (mode and planes) of S, T, R and Q: one bit
// each, S's first; the mask stands for any of them.
constexpr uint64_t TEXTURE_UNIT_GEN_PARAMETERS_S = 1ull << 8;
constexpr uint64_t TEXTURE_UNIT_GEN_PARAMETERS = 0xFull << 8;
constexpr uint64_t TEXTURE_UNIT_PRIORITY_AND_PARAMETERS = 1ull << 37;
constexpr uint64_t TEXTURE_UNIT_IMMUTABLE_STORAGE = 1ull << 49;
constexpr uint64_t TEXTURE_UNIT_MIPMAP_RANGE = 1ull << 50;
constexpr uint64_t TEXTURE_UNIT_CUBE_MAP_SEAMLESS = 1ull << 62;
// uniformBlockBits, storageBlockBits: a block of the program was assigned to
// the binding point.
constexpr uint8_t BLOCK_BINDING_ASSIGNED = 1u << 0;

// Marking, the one way setters record a change. Each ORs the bits and the
// group bit into hwDirty and, in a compatibility context, into swDirty; the
// hardware-only groups (DIRTY_IMAGE_UNITS, DIRTY_UNIFORM_BLOCKS,
// DIRTY_STORAGE_BLOCKS) go to hwDirty alone, and pixel-transfer state to
// swDirty's pixelBits with its group bit in hwDirty (stateMarkPixel).
// stateMark is defined in state_mark.h.
template <typename Bits>
void stateMark(GLContext* context, uint32_t group, Bits StateDirtySet::*member, Bits bits);
// The scissor group has no detail field.
void stateMarkGroup(GLContext* context, uint32_t group);
void stateMarkTextureUnit(GLContext* context, uint32_t unit, uint64_t bits);
void stateMarkLight(GLContext* context, uint32_t light, uint16_t bits);
void stateMarkViewport(GLContext* context, uint32_t viewport, uint8_t bits);
// Viewports 0 to count - 1 at once (the commands that set every viewport).
void stateMarkViewports(GLContext* context, uint32_t count, uint8_t bits);
void stateMarkClipPlane(GLContext* context, uint32_t plane, uint8_t bits);
void stateMarkImageUnit(GLContext* context, uint32_t unit);
void stateMarkUniformBlock(GLContext* context, uint32_t binding);
void stateMarkStorageBlock(GLContext* context, uint32_t binding);
// Compatibility contexts only; nothing elsewhere.
void stateMarkPixel(GLContext* context, uint16_t bits);

// Marks every state of the context's API dirty (context creation,
// make-current, a change of the drawable's configuration).
void stateMarkAllDirty(GLContext* context);

// The per-element arrays of both sets, made after the limits are known, each
// only when still absent. False without memory (what was made is freed by
// stateDirtyFreeArrays).
bool stateDirtyAllocArrays(GLContext* context);
void stateDirtyFreeArrays(GLContext* context);

// Compare-and-copy of the lighting (A), hint (B) and fragment-test (C)
// groups against hwStateCopy: equal items lose their bits, changed ones are
// copied and keep them.
void syncHwStateCopyA(GLContext* context, const GLStateBlock* state, GLStateBlock* copy, int32_t api);
void syncHwStateCopyB(GLContext* context, const GLStateBlock* state, GLStateBlock* copy, int32_t api);
void syncHwStateCopyC(GLContext* context, GLStateBlock* state, GLStateBlock* copy);

// Bytes of one component of a GL data type; 0 for an unknown type.
uint32_t glTypeSize(uint32_t type);
