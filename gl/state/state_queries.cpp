// The state query switch. Each pname's answer is collected in its native
// kind into local storage and handed to the conversion; the stencil queries
// report the effective pair, refreshed at every query.
#include "gl/state/state_queries.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/query_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/glsl_versions.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/program_binary.h"
#include "gl/state/attrib_stacks.h"
#include "gl/state/enables.h"
#include "gl/state/enum_index.h"
#include "gl/state/framebuffer_samples.h"
#include "gl/context/pending_values.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

// GL_FRAGMENT_SHADER_DISCARDS_SAMPLES_EXT, which the GL headers name only
// in GL ES.
constexpr uint32_t kGlFragmentShaderDiscardsSamples = 0x8A52;

// What one query collected: count values of one kind.
struct Answer {
    uint32_t kind = 0;
    int32_t count = 0;
    uint32_t error = 0;    // recorded instead of an answer
    bool intOnly = false;  // other request kinds take nothing
    int32_t ints[100];
    int64_t longs[4];
    float floats[200];
    uint8_t bytes[104];

    void integer(int32_t v) { set(QUERY_TYPE_INT, &v, 1); }
    void unsignedInt(uint32_t v) { set(QUERY_TYPE_UINT, &v, 1); }
    void boolean(bool v) {
        kind = QUERY_TYPE_BOOLEAN;
        count = 1;
        bytes[0] = v ? 1 : 0;
    }
    void real(float v) { set(QUERY_TYPE_FLOAT, &v, 1); }
    void set(uint32_t k, const int32_t* v, int32_t n) {
        kind = k;
        count = n;
        memcpy(ints, v, size_t(n) * sizeof *v);
    }
    void set(uint32_t k, const uint32_t* v, int32_t n) {
        kind = k;
        count = n;
        memcpy(ints, v, size_t(n) * sizeof *v);
    }
    void set(uint32_t k, const float* v, int32_t n) {
        kind = k;
        count = n;
        memcpy(floats, v, size_t(n) * sizeof *v);
    }
    const void* data() const {
        switch (kind) {
        case QUERY_TYPE_FLOAT:
        case QUERY_TYPE_NORMALIZED: return floats;
        case QUERY_TYPE_BOOLEAN: return bytes;
        case QUERY_TYPE_INT64: return longs;
        default: return ints;
        }
    }
};

// Answers read as they are stored in one four-byte field of the context:
// the limits and the version. They are looked up before every other group
// (none of those answers these pnames), through an index, so that a limit
// no longer waits for the groups before it to say no.
struct PlainRow {
    uint32_t pname;
    size_t offset;  // in GLContext
    uint32_t kind;  // QUERY_TYPE_INT, _UINT or _FLOAT
    size_t bytes;
};

#define PLAIN(pname, field, kind) \
    { pname, offsetof(GLContext, field), kind, sizeof(static_cast<const GLContext*>(nullptr)->field) }
#define LIMIT(pname, field, kind) PLAIN(pname, limits.field, kind)
constexpr PlainRow kPlainRows[] = {
    PLAIN(GL_CONTEXT_PROFILE_MASK, profileMask, QUERY_TYPE_INT),
    PLAIN(GL_MAJOR_VERSION, reportedMajor, QUERY_TYPE_INT),
    PLAIN(GL_MINOR_VERSION, reportedMinor, QUERY_TYPE_INT),
    LIMIT(GL_NUM_EXTENSIONS, extensionCount, QUERY_TYPE_INT),
    LIMIT(0x0B31, maxListNesting, QUERY_TYPE_INT),           // GL_MAX_LIST_NESTING
    LIMIT(0x0D30, limit141, QUERY_TYPE_INT),                 // GL_MAX_EVAL_ORDER
    LIMIT(0x0D31, limit4, QUERY_TYPE_INT),                   // GL_MAX_LIGHTS
    LIMIT(0x0D34, limit3, QUERY_TYPE_INT),                   // GL_MAX_PIXEL_MAP_TABLE
    LIMIT(0x0D36, maxModelviewStackDepth, QUERY_TYPE_INT),   // GL_MAX_MODELVIEW_STACK_DEPTH
    LIMIT(0x0D38, maxProjectionStackDepth, QUERY_TYPE_INT),  // GL_MAX_PROJECTION_STACK_DEPTH
    LIMIT(0x0D50, limit139, QUERY_TYPE_INT),                 // GL_SUBPIXEL_BITS
    LIMIT(GL_MAX_3D_TEXTURE_SIZE, max3DTextureSize, QUERY_TYPE_INT),
    LIMIT(GL_VIEWPORT_INDEX_PROVOKING_VERTEX, viewportIndexProvokingVertex, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_UNIFORM_COMPONENTS, limit60, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTERS, limit116, QUERY_TYPE_UINT),
    LIMIT(GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION, quadsFollowProvokingVertexConvention, QUERY_TYPE_INT),
    LIMIT(0x0D32, limit5, QUERY_TYPE_INT),  // GL_MAX_CLIP_PLANES
    LIMIT(0x0D35, maxAttribStackDepth, QUERY_TYPE_INT),
    LIMIT(0x0D37, maxNameStackDepth, QUERY_TYPE_INT),
    LIMIT(0x0D39, maxTextureStackDepth, QUERY_TYPE_INT),
    LIMIT(0x0D3B, maxClientAttribStackDepth, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_SIZE, maxTextureSize, QUERY_TYPE_INT),
    LIMIT(0x80B3, maxColorMatrixStackDepth, QUERY_TYPE_INT),
    LIMIT(GL_MAX_ELEMENTS_VERTICES, maxElementsVertices, QUERY_TYPE_INT),
    LIMIT(GL_MAX_ELEMENTS_INDICES, maxElementsIndices, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VIEWPORTS, maxViewports, QUERY_TYPE_INT),
    LIMIT(GL_VIEWPORT_SUBPIXEL_BITS, viewportSubpixelBits, QUERY_TYPE_INT),
    LIMIT(GL_LAYER_PROVOKING_VERTEX, layerProvokingVertex, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, maxComputeSharedMemorySize, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS, maxCombinedComputeUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS, maxComputeAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DEBUG_GROUP_STACK_DEPTH, maxDebugGroupStackDepth, QUERY_TYPE_INT),
    LIMIT(GL_MAX_UNIFORM_LOCATIONS, maxUniformLocations, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET, maxVertexAttribRelativeOffset, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_ATTRIB_BINDINGS, maxVertexAttribBindings, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_ATTRIB_STRIDE, maxVertexAttribStride, QUERY_TYPE_INT),
    LIMIT(GL_MAX_LABEL_LENGTH, maxLabelLength, QUERY_TYPE_INT),
    LIMIT(GL_MAX_CULL_DISTANCES, maxCullDistances, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES, maxCombinedClipAndCullDistances, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_UNITS, maxTextureUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_RENDERBUFFER_SIZE, maxRenderbufferWidth, QUERY_TYPE_INT),
    LIMIT(GL_MAX_RECTANGLE_TEXTURE_SIZE, maxRectangleTextureSize, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, maxTextureMaxAnisotropy, QUERY_TYPE_INT),
    LIMIT(GL_MAX_CUBE_MAP_TEXTURE_SIZE, maxCubeMapTextureSize, QUERY_TYPE_INT),
    LIMIT(GL_NUM_PROGRAM_BINARY_FORMATS, numProgramBinaryFormats, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DRAW_BUFFERS, maxDrawBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_ATTRIBS, maxVertexAttribs, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_INPUT_COMPONENTS, maxTessControlInputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS, maxTessEvaluationInputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_COORDS, maxTextureCoords, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS, maxTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, maxDualSourceDrawBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_ARRAY_TEXTURE_LAYERS, maxArrayTextureLayers, QUERY_TYPE_INT),
    LIMIT(GL_MIN_PROGRAM_TEXEL_OFFSET, minProgramTexelOffset, QUERY_TYPE_INT),
    LIMIT(GL_MAX_PROGRAM_TEXEL_OFFSET, maxProgramTexelOffset, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS, maxVertexUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_UNIFORM_BLOCKS, maxGeometryUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, maxFragmentUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS, maxCombinedUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS, maxUniformBufferBindings, QUERY_TYPE_INT),
    LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE, maxUniformBlockSize, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, maxCombinedVertexUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS, maxCombinedGeometryUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, maxCombinedFragmentUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, uniformBufferOffsetAlignment, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, maxFragmentUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_UNIFORM_COMPONENTS, maxVertexUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VARYING_FLOATS, maxVaryingComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, maxVertexTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, maxCombinedTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, maxGeometryTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TEXTURE_BUFFER_SIZE, maxTextureBufferSize, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, maxTransformFeedbackSeparateComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, maxTransformFeedbackInterleavedComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, maxTransformFeedbackSeparateAttribs, QUERY_TYPE_INT),
    LIMIT(GL_MAX_SAMPLES, maxSamples, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, maxGeometryUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, maxGeometryTotalOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_SUBROUTINES, maxSubroutines, QUERY_TYPE_INT),
    LIMIT(GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS, maxSubroutineUniformLocations, QUERY_TYPE_INT),
    LIMIT(GL_NUM_SHADER_BINARY_FORMATS, numShaderBinaryFormats, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS, maxCombinedTessControlUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS, maxCombinedTessEvaluationUniformComponents,
          QUERY_TYPE_INT),
    LIMIT(GL_MAX_SAMPLE_MASK_WORDS, maxSampleMaskWords, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_SHADER_INVOCATIONS, maxGeometryShaderInvocations, QUERY_TYPE_INT),
    LIMIT(GL_FRAGMENT_INTERPOLATION_OFFSET_BITS, fragmentInterpolationOffsetBits, QUERY_TYPE_INT),
    LIMIT(GL_MIN_PROGRAM_TEXTURE_GATHER_OFFSET, minProgramTextureGatherOffset, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, maxTransformFeedbackBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_STREAMS, maxVertexStreams, QUERY_TYPE_INT),
    LIMIT(GL_MAX_PATCH_VERTICES, maxPatchVertices, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_GEN_LEVEL, maxTessGenLevel, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS, maxTessControlUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS, maxTessEvaluationUniformComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS, maxTessControlTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS, maxTessEvaluationTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS, maxTessControlOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_PATCH_COMPONENTS, maxTessPatchComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS, maxTessControlTotalOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS, maxTessEvaluationOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS, maxTessControlUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS, maxTessEvaluationUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_IMAGE_UNITS, maxImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_IMAGE_UNITS_AND_FRAGMENT_OUTPUTS, maxCombinedShaderOutputResources, QUERY_TYPE_INT),
    LIMIT(GL_MAX_IMAGE_SAMPLES, maxImageSamples, QUERY_TYPE_INT),
    LIMIT(GL_MIN_MAP_BUFFER_ALIGNMENT, minMapBufferAlignment, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, maxVertexShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS, maxGeometryShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS, maxTessControlShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS, maxTessEvaluationShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, maxFragmentShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS, maxComputeShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS, maxCombinedShaderStorageBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, maxShaderStorageBufferBindings, QUERY_TYPE_INT),
    LIMIT(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, maxShaderStorageBlockSize, QUERY_TYPE_INT),
    LIMIT(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, shaderStorageBufferOffsetAlignment, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, maxComputeWorkGroupInvocations, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COLOR_TEXTURE_SAMPLES, maxColorTextureSamples, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DEPTH_TEXTURE_SAMPLES, maxDepthTextureSamples, QUERY_TYPE_INT),
    LIMIT(GL_MAX_INTEGER_SAMPLES, maxIntegerSamples, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_OUTPUT_COMPONENTS, maxVertexOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_INPUT_COMPONENTS, maxGeometryInputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS, maxGeometryOutputComponents, QUERY_TYPE_INT),
    // GL_ARB_geometry_shader4's names of the components between stages.
    LIMIT(GL_MAX_GEOMETRY_VARYING_COMPONENTS_ARB, maxGeometryOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_VARYING_COMPONENTS_ARB, maxVertexOutputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAGMENT_INPUT_COMPONENTS, maxFragmentInputComponents, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DEBUG_MESSAGE_LENGTH, maxDebugMessageLength, QUERY_TYPE_INT),
    LIMIT(GL_MAX_DEBUG_LOGGED_MESSAGES, maxDebugLoggedMessages, QUERY_TYPE_INT),
    LIMIT(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, textureBufferOffsetAlignment, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_UNIFORM_BLOCKS, maxComputeUniformBlocks, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, maxComputeTextureImageUnits, QUERY_TYPE_INT),
    LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTER_BUFFERS, maxVertexAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_CONTROL_ATOMIC_COUNTER_BUFFERS, maxTessControlAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTER_BUFFERS, maxTessEvaluationAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_ATOMIC_COUNTER_BUFFERS, maxGeometryAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTER_BUFFERS, maxFragmentAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS, maxCombinedAtomicCounterBuffers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTERS, maxCombinedAtomicCounters, QUERY_TYPE_INT),
    LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE, maxAtomicCounterBufferSize, QUERY_TYPE_INT),
    LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, maxAtomicCounterBufferBindings, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAMEBUFFER_WIDTH, maxFramebufferWidth, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAMEBUFFER_HEIGHT, maxFramebufferHeight, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAMEBUFFER_LAYERS, maxFramebufferLayers, QUERY_TYPE_INT),
    LIMIT(GL_MAX_FRAMEBUFFER_SAMPLES, maxFramebufferSamples, QUERY_TYPE_INT),
    LIMIT(GL_MAX_GEOMETRY_OUTPUT_VERTICES, maxGeometryOutputVertices, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_PROGRAM_TEXTURE_GATHER_OFFSET, maxProgramTextureGatherOffset, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_VERTEX_IMAGE_UNIFORMS, maxVertexImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_TESS_CONTROL_IMAGE_UNIFORMS, maxTessControlImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_TESS_EVALUATION_IMAGE_UNIFORMS, maxTessEvaluationImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_GEOMETRY_IMAGE_UNIFORMS, maxGeometryImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_FRAGMENT_IMAGE_UNIFORMS, maxFragmentImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_COMBINED_IMAGE_UNIFORMS, maxCombinedImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_COMPUTE_IMAGE_UNIFORMS, maxComputeImageUniforms, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTERS, maxVertexAtomicCounters, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS, maxTessControlAtomicCounters, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS, maxTessEvaluationAtomicCounters, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_GEOMETRY_ATOMIC_COUNTERS, maxGeometryAtomicCounters, QUERY_TYPE_UINT),
    LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTERS, maxFragmentAtomicCounters, QUERY_TYPE_UINT),
    LIMIT(GL_POINT_SIZE_GRANULARITY, pointSizeGranularity, QUERY_TYPE_FLOAT),
    LIMIT(GL_LINE_WIDTH_GRANULARITY, lineWidthGranularity, QUERY_TYPE_FLOAT),
    LIMIT(GL_MIN_FRAGMENT_INTERPOLATION_OFFSET, minFragmentInterpolationOffset, QUERY_TYPE_FLOAT),
    LIMIT(GL_MAX_FRAGMENT_INTERPOLATION_OFFSET, maxFragmentInterpolationOffset, QUERY_TYPE_FLOAT),
};
#undef LIMIT
#undef PLAIN

constexpr bool everyPlainFieldHasFourBytes() {
    for (const PlainRow& row : kPlainRows)
        if (row.bytes != 4) return false;
    return true;
}
static_assert(everyPlainFieldHasFourBytes(), "a plain answer is one 32-bit value");

constexpr auto kPlainIndex = makeEnumIndex<11>(kPlainRows, [](const PlainRow& row) { return row.pname; });

// The plain answer's stored value, and its kind; null for other pnames.
const void* plainAnswer(const GLContext* context, uint32_t pname, uint32_t* kind) {
    const PlainRow* row = kPlainIndex.find(pname);
    if (!row) return nullptr;
    *kind = row->kind;
    return reinterpret_cast<const uint8_t*>(context) + row->offset;
}

// Capabilities reported by the enable code; every clip plane below
// GL_MAX_CLIP_PLANES (8) among them.
constexpr uint32_t kCapabilityPnames[] = {
    0x0B10, 0x0B20, 0x0B24, 0x0B41, 0x0B42, 0x0B44, 0x0B50, 0x0B57, 0x0B60, 0x0B71, 0x0B90, 0x0BA1, 0x0BC0, 0x0BD0,
    0x0BE2, 0x0BF1, 0x0BF2, 0x0C11, 0x0C60, 0x0C61, 0x0C62, 0x0C63, 0x0D80, 0x0D90, 0x0D91, 0x0D92, 0x0D93, 0x0D94,
    0x0D95, 0x0D96, 0x0D97, 0x0D98, 0x0DB0, 0x0DB1, 0x0DB2, 0x0DB3, 0x0DB4, 0x0DB5, 0x0DB6, 0x0DB7, 0x0DB8, 0x0DE0,
    0x0DE1, 0x2A01, 0x2A02, 0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006, 0x3007, 0x4000, 0x4001, 0x4002,
    0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x8010, 0x8011, 0x8012, 0x8024, 0x802E, 0x8037, 0x803A, 0x806F, 0x8074,
    0x8075, 0x8076, 0x8077, 0x8078, 0x8079, 0x80D0, 0x80D1, 0x80D2, 0x8457, 0x8458, 0x845E, 0x84F5, 0x8513, 0x8861,
};
constexpr auto kCapabilityIndex = makeEnumIndex<10>(kCapabilityPnames, [](uint32_t pname) { return pname; });

uint8_t lowByte(uint32_t value) { return uint8_t(value & 0xFF); }

bool answerPixelStore(GLContext* context, uint32_t pname, Answer& a) {
    if (pname == GL_CLIENT_ACTIVE_TEXTURE || pname == GL_PRIMITIVE_RESTART_INDEX) {
        // The client unit and restart index of the context's own vertex
        // array state.
        const VertexArrayContext* arrays = context->modules.vertexArrays;
        const VertexArrayState* state = arrays ? &arrays->defaultVertexArray : nullptr;
        if (pname == GL_CLIENT_ACTIVE_TEXTURE)
            a.integer(int32_t(GL_TEXTURE0 + (state ? state->clientActiveTexture : 0)));
        else
            a.integer(int32_t(state ? state->primitiveRestartIndex : 0));
        return true;
    }
    int32_t* field = pixelStoreField(&context->pixelStore, pname);
    if (!field) return false;
    switch (pname) {
    case GL_UNPACK_SWAP_BYTES:
    case GL_UNPACK_LSB_FIRST:
    case GL_PACK_SWAP_BYTES:
    case GL_PACK_LSB_FIRST: a.boolean(lowByte(uint32_t(*field)) != 0); return true;
    default: a.integer(*field); return true;
    }
}

const StencilFaceState& queriedStencilFace(const GLContext* context) {
    const StencilState& s = context->state.stencil;
    return s.effective[s.activeFace == GL_BACK ? 1 : 0];
}

// The scales, biases and zooms, stored as floats.
struct PixelRealRow {
    uint32_t pname;
    size_t offset;  // in PixelModeState
};

#define PIXEL_REAL(pname, field) \
    { pname, offsetof(PixelModeState, field) }
constexpr PixelRealRow kPixelRealRows[] = {
    PIXEL_REAL(GL_RED_SCALE, redScale),
    PIXEL_REAL(GL_RED_BIAS, redBias),
    PIXEL_REAL(GL_ZOOM_X, zoomX),
    PIXEL_REAL(GL_ZOOM_Y, zoomY),
    PIXEL_REAL(GL_GREEN_SCALE, greenScale),
    PIXEL_REAL(GL_GREEN_BIAS, greenBias),
    PIXEL_REAL(GL_BLUE_SCALE, blueScale),
    PIXEL_REAL(GL_BLUE_BIAS, blueBias),
    PIXEL_REAL(GL_ALPHA_SCALE, alphaScale),
    PIXEL_REAL(GL_ALPHA_BIAS, alphaBias),
    PIXEL_REAL(GL_DEPTH_SCALE, depthScale),
    PIXEL_REAL(GL_DEPTH_BIAS, depthBias),
    PIXEL_REAL(GL_POST_CONVOLUTION_RED_SCALE, postConvolutionScale[0]),
    PIXEL_REAL(GL_POST_CONVOLUTION_GREEN_SCALE, postConvolutionScale[1]),
    PIXEL_REAL(GL_POST_CONVOLUTION_BLUE_SCALE, postConvolutionScale[2]),
    PIXEL_REAL(GL_POST_CONVOLUTION_ALPHA_SCALE, postConvolutionScale[3]),
    PIXEL_REAL(GL_POST_CONVOLUTION_RED_BIAS, postConvolutionBias[0]),
    PIXEL_REAL(GL_POST_CONVOLUTION_GREEN_BIAS, postConvolutionBias[1]),
    PIXEL_REAL(GL_POST_CONVOLUTION_BLUE_BIAS, postConvolutionBias[2]),
    PIXEL_REAL(GL_POST_CONVOLUTION_ALPHA_BIAS, postConvolutionBias[3]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_RED_SCALE, postColorMatrixScale[0]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_GREEN_SCALE, postColorMatrixScale[1]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_BLUE_SCALE, postColorMatrixScale[2]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_ALPHA_SCALE, postColorMatrixScale[3]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_RED_BIAS, postColorMatrixBias[0]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_GREEN_BIAS, postColorMatrixBias[1]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_BLUE_BIAS, postColorMatrixBias[2]),
    PIXEL_REAL(GL_POST_COLOR_MATRIX_ALPHA_BIAS, postColorMatrixBias[3]),
};
#undef PIXEL_REAL

constexpr auto kPixelRealIndex = makeEnumIndex<8>(kPixelRealRows, [](const PixelRealRow& row) { return row.pname; });

// The pixel-transfer state: scales, biases and zoom as floats, the index
// shift and offset and the map sizes as integers, the two map switches as
// booleans.
bool answerPixelMode(const GLContext* context, uint32_t pname, Answer& a) {
    const PixelModeState& p = context->state.pixelMode;
    if (const PixelRealRow* row = kPixelRealIndex.find(pname)) {
        float value;
        memcpy(&value, reinterpret_cast<const uint8_t*>(&p) + row->offset, sizeof value);
        a.real(value);
        return true;
    }
    switch (pname) {
    case GL_INDEX_SHIFT: a.integer(p.indexShift); return true;
    case GL_INDEX_OFFSET: a.integer(p.indexOffset); return true;
    case GL_MAP_COLOR: a.boolean(p.mapColor != 0); return true;
    case GL_MAP_STENCIL: a.boolean(p.mapStencil != 0); return true;
    default: break;
    }
    if (pname >= GL_PIXEL_MAP_I_TO_I_SIZE && pname <= GL_PIXEL_MAP_A_TO_A_SIZE) {
        a.integer(int32_t(pixelMapSize(context, pname - GL_PIXEL_MAP_I_TO_I_SIZE)));
        return true;
    }
    return false;
}

// Colours reported clamped to [0, 1] while fragment colour clamping is in
// force.
// Read back clamped as the draw framebuffer bound now clamps, not as the
// last draw did: glClampColor and framebuffer changes show at once.
void colorAnswer(const GLContext* context, const float* colour, Answer& a) {
    float values[4];
    if (fragmentClampInEffect(context))
        clampColor01(values, colour);
    else
        memcpy(values, colour, sizeof values);
    a.set(QUERY_TYPE_NORMALIZED, values, 4);
}

bool userDrawFramebuffer(const GLContext* context) {
    const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    return draw && draw->head.name != 0;
}

// The raster position is kept with y growing upwards; a y-flipped window
// reports it counted from its other edge.
void rasterPositionAnswer(const GLContext* context, Answer& a) {
    float position[4];
    memcpy(position, context->state.current.rasterPos, sizeof position);
    const DrawableRecord* drawable = context->drawDrawable;
    if (!userDrawFramebuffer(context) && drawable && (drawable->flags & kDrawableYFlipped))
        position[1] = float(drawable->height) - position[1];
    a.set(QUERY_TYPE_FLOAT, position, 4);
}

// Points, lines and polygons.
bool answerRasterState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_POINT_SIZE: a.real(s.point.size); return true;
    case GL_POINT_SIZE_MIN: a.real(s.point.sizeMin); return true;
    case GL_POINT_SIZE_MAX: a.real(s.point.sizeMax); return true;
    case GL_POINT_FADE_THRESHOLD_SIZE: a.real(s.point.fadeThresholdSize); return true;
    case GL_POINT_DISTANCE_ATTENUATION: a.set(QUERY_TYPE_FLOAT, s.point.distanceAttenuation, 3); return true;
    case GL_POINT_SPRITE_COORD_ORIGIN: a.integer(int32_t(s.point.spriteCoordOrigin)); return true;
    case GL_LINE_WIDTH: a.real(s.line.width); return true;
    case GL_LINE_STIPPLE_PATTERN: a.integer(s.line.stipplePattern); return true;
    case GL_LINE_STIPPLE_REPEAT: a.integer(int16_t(s.line.stippleRepeat)); return true;
    case GL_POLYGON_MODE: {
        const uint32_t modes[2] = {s.polygon.frontMode, s.polygon.backMode};
        a.set(QUERY_TYPE_INT, modes, 2);
        return true;
    }
    case GL_CULL_FACE_MODE: a.integer(int32_t(s.polygon.cullFaceMode)); return true;
    case GL_FRONT_FACE: a.integer(int32_t(s.polygon.frontFace)); return true;
    case GL_POLYGON_OFFSET_FACTOR: a.real(s.polygon.offsetFactor); return true;
    case GL_POLYGON_OFFSET_UNITS: a.real(s.polygon.offsetUnits); return true;
    default: return false;
    }
}

// Lighting, fog and the evaluator grids.
bool answerLightingState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_SHADE_MODEL: a.integer(int32_t(s.lighting.shadeModel)); return true;
    case GL_PROVOKING_VERTEX: a.integer(int32_t(s.lighting.provokingVertex)); return true;
    case GL_CLAMP_VERTEX_COLOR: a.integer(int32_t(s.lighting.clampVertexColor)); return true;
    case GL_FOG_DENSITY: a.real(s.fog.density); return true;
    case GL_FOG_START: a.real(s.fog.start); return true;
    case GL_FOG_END: a.real(s.fog.end); return true;
    case GL_FOG_MODE: a.integer(int32_t(s.fog.mode)); return true;
    case GL_FOG_INDEX: a.real(s.fog.index); return true;
    case GL_FOG_COORDINATE_SOURCE: a.integer(int32_t(s.fog.coordSource)); return true;
    case GL_COLOR_MATERIAL_FACE: a.integer(int32_t(s.lighting.colorMaterialFace)); return true;
    case GL_COLOR_MATERIAL_PARAMETER: a.integer(int32_t(s.lighting.colorMaterialMode)); return true;
    case GL_LIGHT_MODEL_COLOR_CONTROL: a.integer(int32_t(s.lighting.lightModelColorControl)); return true;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: a.boolean(s.lighting.lightModelLocalViewer != 0); return true;
    case GL_LIGHT_MODEL_TWO_SIDE: a.boolean(s.lighting.lightModelTwoSide != 0); return true;
    case GL_LIGHT_MODEL_AMBIENT: a.set(QUERY_TYPE_NORMALIZED, s.lighting.lightModelAmbient, 4); return true;
    case GL_MAP1_GRID_DOMAIN: a.set(QUERY_TYPE_FLOAT, s.eval.map1GridDomain, 2); return true;
    case GL_MAP2_GRID_DOMAIN: a.set(QUERY_TYPE_FLOAT, s.eval.map2GridDomain, 4); return true;
    case GL_MAP1_GRID_SEGMENTS: a.integer(int32_t(s.eval.map1GridSegments)); return true;
    case GL_MAP2_GRID_SEGMENTS: a.set(QUERY_TYPE_INT, s.eval.map2GridSegments, 2); return true;
    case GL_FOG_COLOR: colorAnswer(context, s.fog.color, a); return true;
    default: return false;
    }
}

// Depth and stencil; the stencil front face as the active face selects it.
bool answerDepthStencilState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_DEPTH_FUNC: a.integer(int32_t(s.depth.func)); return true;
    case GL_DEPTH_WRITEMASK: a.boolean(s.depth.writeMask != 0); return true;
    case GL_DEPTH_CLEAR_VALUE: a.set(QUERY_TYPE_NORMALIZED, &s.depth.clearValue, 1); return true;
    case GL_DEPTH_BOUNDS_EXT: {
        const float bounds[2] = {s.depth.boundsMin, s.depth.boundsMax};
        a.set(QUERY_TYPE_FLOAT, bounds, 2);
        return true;
    }
    case GL_STENCIL_CLEAR_VALUE: a.integer(s.stencil.clearValue); return true;
    case GL_STENCIL_FUNC: a.integer(int32_t(queriedStencilFace(context).func)); return true;
    case GL_STENCIL_VALUE_MASK: a.unsignedInt(queriedStencilFace(context).valueMask); return true;
    case GL_STENCIL_FAIL: a.integer(int32_t(queriedStencilFace(context).failOp)); return true;
    case GL_STENCIL_PASS_DEPTH_FAIL: a.integer(int32_t(queriedStencilFace(context).depthFailOp)); return true;
    case GL_STENCIL_PASS_DEPTH_PASS: a.integer(int32_t(queriedStencilFace(context).depthPassOp)); return true;
    case GL_STENCIL_REF: a.integer(queriedStencilFace(context).ref); return true;
    // The mask as far as a stencil buffer reaches: every stencil buffer
    // has 8 bits at most, so the default of all ones reads 255.
    case GL_STENCIL_WRITEMASK: a.integer(int32_t(queriedStencilFace(context).writeMask & 0xFFu)); return true;
    case GL_STENCIL_BACK_FUNC: a.integer(int32_t(s.stencil.effective[1].func)); return true;
    case GL_STENCIL_BACK_FAIL: a.integer(int32_t(s.stencil.effective[1].failOp)); return true;
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL: a.integer(int32_t(s.stencil.effective[1].depthFailOp)); return true;
    case GL_STENCIL_BACK_PASS_DEPTH_PASS: a.integer(int32_t(s.stencil.effective[1].depthPassOp)); return true;
    case GL_STENCIL_BACK_REF: a.integer(s.stencil.effective[1].ref); return true;
    case GL_STENCIL_BACK_WRITEMASK: a.integer(int32_t(s.stencil.effective[1].writeMask & 0xFFu)); return true;
    case GL_STENCIL_BACK_VALUE_MASK: a.unsignedInt(s.stencil.effective[1].valueMask); return true;
    default: return false;
    }
}

// Viewports and scissors: entry 0.
bool answerViewportState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_VIEWPORT: {
        int32_t box[4];
        for (int i = 0; i < 4; ++i) box[i] = int32_t(s.viewport.viewports[0][i]);
        a.set(QUERY_TYPE_INT, box, 4);
        return true;
    }
    case GL_DEPTH_RANGE: {
        const float range[2] = {float(s.viewport.depthRanges[0][0]), float(s.viewport.depthRanges[0][1])};
        a.set(QUERY_TYPE_NORMALIZED, range, 2);
        return true;
    }
    case GL_SCISSOR_BOX: a.set(QUERY_TYPE_INT, s.scissor.boxes[0], 4); return true;
    case GL_MATRIX_MODE: a.integer(int32_t(s.transform.matrixMode)); return true;
    default: return false;
    }
}

// Enables read directly, hints in the order of the hint words, the list
// base, multisampling and the active texture unit.
bool answerEnableHintState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_MULTISAMPLE: a.boolean(s.enables.multisample); return true;
    case GL_SAMPLE_ALPHA_TO_COVERAGE: a.boolean(s.enables.sampleAlphaToCoverage); return true;
    case GL_SAMPLE_ALPHA_TO_ONE: a.boolean(s.enables.sampleAlphaToOne); return true;
    case GL_SAMPLE_COVERAGE: a.boolean(s.enables.sampleCoverage); return true;
    case GL_SAMPLE_SHADING: a.boolean(s.enables.sampleShading); return true;
    case GL_DEPTH_CLAMP: a.boolean(s.enables.depthClamp); return true;
    case GL_TEXTURE_CUBE_MAP_SEAMLESS: a.boolean(s.enables.textureCubeMapSeamless); return true;
    case GL_DEBUG_OUTPUT: a.boolean(s.enables.debugOutput); return true;
    case GL_DEBUG_OUTPUT_SYNCHRONOUS: a.boolean(s.enables.debugOutputSync); return true;
    case GL_RASTERIZER_DISCARD: a.integer(s.enables.rasterizerDiscard); return true;
    case GL_PRIMITIVE_RESTART_FIXED_INDEX: a.integer(s.enables.primitiveRestartFixedIndex); return true;
    case GL_FRAMEBUFFER_SRGB: a.integer(s.enables.framebufferSrgb); return true;
    case GL_SAMPLE_MASK: a.integer(s.enables.sampleMask); return true;
    case 0x8910: a.integer(s.enables.stencilTestTwoSide); return true;  // GL_STENCIL_TEST_TWO_SIDE_EXT
    case GL_PERSPECTIVE_CORRECTION_HINT: a.integer(int32_t(s.hints.hints[0])); return true;
    case GL_POINT_SMOOTH_HINT: a.integer(int32_t(s.hints.hints[1])); return true;
    case GL_LINE_SMOOTH_HINT: a.integer(int32_t(s.hints.hints[2])); return true;
    case GL_POLYGON_SMOOTH_HINT: a.integer(int32_t(s.hints.hints[3])); return true;
    case GL_FOG_HINT: a.integer(int32_t(s.hints.hints[4])); return true;
    case GL_GENERATE_MIPMAP_HINT: a.integer(int32_t(s.hints.hints[5])); return true;
    case GL_TEXTURE_COMPRESSION_HINT: a.integer(int32_t(s.hints.hints[6])); return true;
    case GL_FRAGMENT_SHADER_DERIVATIVE_HINT: a.integer(int32_t(s.hints.hints[7])); return true;
    case GL_LIST_BASE: a.integer(int32_t(s.list.base)); return true;
    case GL_SAMPLE_COVERAGE_VALUE: a.real(s.multisample.coverageValue); return true;
    case GL_MIN_SAMPLE_SHADING_VALUE: a.real(s.multisample.minSampleShading); return true;
    case GL_SAMPLE_COVERAGE_INVERT: a.boolean(s.multisample.coverageInvert); return true;
    case GL_ACTIVE_TEXTURE: a.integer(int32_t(GL_TEXTURE0 + s.texture.activeUnit)); return true;
    default: return false;
    }
}

// Colour buffers (draw buffer 0 of the per-buffer arrays), clip control and
// patches.
bool answerColorBufferState(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    const ColorBufferState& cb = s.colorBuffer;
    switch (pname) {
    case GL_ALPHA_TEST_FUNC: a.integer(int32_t(cb.alphaFunc)); return true;
    case GL_ALPHA_TEST_REF: {
        float ref = cb.alphaRef;
        if (fragmentClampInEffect(context)) ref = ref < 0 ? 0.0f : (ref > 1 ? 1.0f : ref);
        a.set(QUERY_TYPE_NORMALIZED, &ref, 1);
        return true;
    }
    case GL_LOGIC_OP_MODE: a.integer(int32_t(cb.logicOpMode)); return true;
    case GL_INDEX_WRITEMASK: a.integer(int32_t(cb.indexWriteMask)); return true;
    case GL_CLAMP_FRAGMENT_COLOR: a.integer(int32_t(cb.clampFragmentColor)); return true;
    case GL_CLAMP_READ_COLOR: a.integer(int32_t(cb.clampReadColor)); return true;
    case GL_BLEND_EQUATION_RGB: a.integer(int32_t(cb.blendEquationRGB[0])); return true;
    case GL_BLEND_EQUATION_ALPHA: a.integer(int32_t(cb.blendEquationAlpha[0])); return true;
    case GL_BLEND_SRC:
    case GL_BLEND_SRC_RGB: a.integer(int32_t(cb.blendSrcRGB[0])); return true;
    case GL_BLEND_DST:
    case GL_BLEND_DST_RGB: a.integer(int32_t(cb.blendDstRGB[0])); return true;
    case GL_BLEND_SRC_ALPHA: a.integer(int32_t(cb.blendSrcAlpha[0])); return true;
    case GL_BLEND_DST_ALPHA: a.integer(int32_t(cb.blendDstAlpha[0])); return true;
    case GL_BLEND_COLOR: colorAnswer(context, cb.blendColor, a); return true;
    case GL_COLOR_CLEAR_VALUE: {
        float colour[4];
        memcpy(colour, cb.clearColor, sizeof colour);
        colorAnswer(context, colour, a);
        return true;
    }
    case GL_INDEX_CLEAR_VALUE: a.real(cb.clearIndex); return true;
    case GL_ACCUM_CLEAR_VALUE: a.set(QUERY_TYPE_NORMALIZED, s.accum.clearValue, 4); return true;
    case GL_COLOR_WRITEMASK:
        a.kind = QUERY_TYPE_BOOLEAN;
        a.count = 4;
        for (int i = 0; i < 4; ++i) a.bytes[i] = (s.writeMasks.pendingColorMaskWord >> i) & 1;
        return true;
    case GL_CLIP_ORIGIN: a.integer(int32_t(s.clipControl.origin)); return true;
    case GL_CLIP_DEPTH_MODE: a.integer(int32_t(s.clipControl.depthMode)); return true;
    case GL_PATCH_VERTICES: a.integer(int32_t(s.patch.vertices)); return true;
    case GL_PATCH_DEFAULT_INNER_LEVEL: a.set(QUERY_TYPE_FLOAT, s.patch.defaultInnerLevel, 2); return true;
    case GL_PATCH_DEFAULT_OUTER_LEVEL: a.set(QUERY_TYPE_FLOAT, s.patch.defaultOuterLevel, 4); return true;
    default: return false;
    }
}

// Current values (a normal or colour waiting to be committed was taken in
// first).
bool answerCurrentValues(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case 0x0B00: a.set(QUERY_TYPE_NORMALIZED, &s.current.attribs[kCurrentAttribColor].x, 4); return true;
    case 0x0B02: a.set(QUERY_TYPE_NORMALIZED, &s.current.attribs[kCurrentAttribNormal].x, 3); return true;
    case 0x8459: {  // GL_CURRENT_SECONDARY_COLOR
        const CurrentAttribSlot& c = s.current.attribs[kCurrentAttribSecondaryColor];
        // Three components are set; the fourth reads as 1.
        const float values[4] = {c.x, c.y, c.z, 1.0f};
        a.set(QUERY_TYPE_NORMALIZED, values, 4);
        return true;
    }
    case 0x0B04: a.set(QUERY_TYPE_NORMALIZED, &s.current.rasterColor[0].x, 4); return true;
    case 0x845F: a.set(QUERY_TYPE_NORMALIZED, &s.current.rasterSecondaryColor[0].x, 4); return true;
    case 0x0B01: a.real(s.current.colorIndex); return true;
    case 0x8453: a.real(s.current.attribs[kCurrentAttribFogCoord].x); return true;
    case 0x0B09: a.real(s.current.rasterDistance); return true;
    case 0x0B08: a.boolean(s.current.rasterPosValid != 0); return true;
    case 0x0B43:
        a.boolean(reinterpret_cast<const uint8_t*>(&s.current.attribs[kCurrentAttribEdgeFlag])[0] != 0);
        return true;
    // GL_CURRENT_TEXTURE_COORDS and GL_CURRENT_RASTER_TEXTURE_COORDS of the
    // active unit: units past 7 keep none, refused as the texture matrix
    // queries refuse them.
    case 0x0B03:
    case 0x0B06: {
        const uint32_t unit = s.texture.activeUnit;
        if (unit >= uint32_t(kTexCoordUnits)) {
            a.error = kGLInvalidOperation;
            return true;
        }
        const CurrentAttribSlot& c =
            pname == 0x0B03 ? s.current.attribs[kCurrentAttribTexCoord0 + unit] : s.current.rasterTexCoords[unit];
        a.set(QUERY_TYPE_FLOAT, &c.x, 4);
        return true;
    }
    case 0x0B07: rasterPositionAnswer(context, a); return true;  // GL_CURRENT_RASTER_POSITION
    default: return false;
    }
}

// The window-system framebuffer answers the buffers as requested (its
// record holds them narrowed to the visual); a user framebuffer its own.
bool answerDrawReadBuffers(GLContext* context, uint32_t pname, Answer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_DRAW_BUFFER:
    case GL_DRAW_BUFFER0: {
        const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
        a.integer(int32_t(draw && draw->head.name != 0 ? draw->drawBuffers[0] : s.defaultBuffers.drawBuffer));
        return true;
    }
    case GL_READ_BUFFER: {
        const auto* read = static_cast<const FramebufferObject*>(context->readFramebuffer);
        a.integer(int32_t(read && read->head.name != 0 ? read->readBuffer : s.defaultBuffers.readBuffer));
        return true;
    }
    default: break;
    }
    if (pname >= GL_DRAW_BUFFER1 && pname <= GL_DRAW_BUFFER7) {
        const uint32_t index = pname - GL_DRAW_BUFFER0;
        const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
        const bool held = index < context->limits.maxDrawBuffers && index < kFramebufferColorAttachments && draw;
        a.integer(held ? int32_t(draw->drawBuffers[index]) : 0);
        return true;
    }
    return false;
}

// The paletted formats are images only where their extension is listed:
// elsewhere glCompressedTexImage2D refuses them, and a context lists no
// format it refuses; the ASTC formats likewise. The list names formats for
// general-purpose use only: the extensions of the one- and two-channel
// formats (RGTC, LATC) and the punch-through DXT1 format keep theirs out of
// it.
bool compressedFormatListed(const GLContext* context, uint32_t format) {
    switch (format) {
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT: return false;
    default: break;
    }
    if (format >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR && format <= GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR)
        return extIsEnabled(context, "GL_KHR_texture_compression_astc_ldr");
    const bool paletted = format >= GL_PALETTE4_RGB8_OES && format <= GL_PALETTE8_RGB5_A1_OES;
    return !paletted || extIsEnabled(context, "GL_OES_compressed_paletted_texture");
}

// The compressed texture formats the hardware layer offers that the context
// takes, written to list when it is not null (room for the hardware
// layer's whole list); none without its hook.
int32_t contextCompressedFormats(GLContext* context, uint32_t* list) {
    const int count =
        context->hooks.GetCompressedTextureFormats ? context->hooks.GetCompressedTextureFormats(context, nullptr) : 0;
    if (count <= 0) return 0;
    auto* all = static_cast<uint32_t*>(calloc(size_t(count), sizeof(uint32_t)));
    if (!all) return glRecordErrorIn(context, kGLOutOfMemory), 0;
    const int written = context->hooks.GetCompressedTextureFormats(context, all);
    const int32_t n = written < count ? (written > 0 ? written : 0) : count;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (compressedFormatListed(context, all[i])) {
            if (list) list[kept] = all[i];
            ++kept;
        }
    free(all);
    return kept;
}

int32_t compressedFormatCount(GLContext* context) { return contextCompressedFormats(context, nullptr); }

// The list goes from storage of its own length straight into the
// destination: the answer's scratch area holds 100 entries, and a hardware
// layer may offer more.
void answerCompressedFormats(GLContext* context, void* destination, QueryValueType type) {
    const int count =
        context->hooks.GetCompressedTextureFormats ? context->hooks.GetCompressedTextureFormats(context, nullptr) : 0;
    if (count <= 0) return;
    auto* list = static_cast<uint32_t*>(calloc(size_t(count), sizeof(uint32_t)));
    if (!list) return glRecordErrorIn(context, kGLOutOfMemory);
    const int32_t n = contextCompressedFormats(context, list);
    if (n > 0) queryConvertValues(context, QUERY_TYPE_INT, list, type, destination, n);
    free(list);
}

// The attachment the read framebuffer object's read buffer selects, when
// the framebuffer is complete and the attachment holds an image; else null.
const FramebufferAttachment* readAttachment(GLContext* context) {
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (!read || !checkFramebufferCompleteness(context, read) || read->status != GL_FRAMEBUFFER_COMPLETE)
        return nullptr;
    const uint32_t point = read->readBuffer - GL_COLOR_ATTACHMENT0;
    if (read->readBuffer == GL_NONE || point >= kFramebufferColorAttachments) return nullptr;
    const FramebufferAttachment& attachment = read->attachments[point];
    if (attachment.type != GL_TEXTURE && attachment.type != GL_RENDERBUFFER) return nullptr;
    return attachment.object ? &attachment : nullptr;
}

// The window has a read buffer to offer once drawables are attached (the
// draw drawable's buffers are the context's) and the read buffer asked for
// is not GL_NONE.
bool readBufferAvailable(const GLContext* context) {
    return context->drawBuffers && context->state.defaultBuffers.readBuffer != GL_NONE;
}

// The desktop sets always read RGBA bytes; GL ES reads what the read
// attachment holds, or RGBA bytes from the window.
void colorReadAnswer(GLContext* context, uint32_t pname, Answer& a) {
    const bool format = pname == GL_IMPLEMENTATION_COLOR_READ_FORMAT;
    if (context->api == kApiCore || context->api == kApiCompat) {
        a.integer(format ? GL_RGBA : GL_UNSIGNED_BYTE);
        return;
    }
    const auto* read = static_cast<const FramebufferObject*>(context->readFramebuffer);
    if (!read || read->head.name == 0) {
        if (!readBufferAvailable(context))
            a.error = kGLInvalidOperation;
        else
            a.integer(format ? GL_RGBA : GL_UNSIGNED_BYTE);
        return;
    }
    const FramebufferAttachment* attachment = readAttachment(context);
    if (!attachment) {
        a.error = kGLInvalidOperation;
        return;
    }
    if (!format) {
        a.integer(attachment->integer ? (attachment->signedInteger ? GL_INT : GL_UNSIGNED_INT) : GL_UNSIGNED_BYTE);
        return;
    }
    static constexpr int32_t kIntegerFormats[] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    static constexpr int32_t kFormats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const uint32_t n = formatComponentCount(FormatIndex(attachment->formatIndex));
    const uint32_t row = n >= 1 && n <= 3 ? n - 1 : 3;
    a.integer(attachment->integer ? kIntegerFormats[row] : kFormats[row]);
}

bool answerContext(GLContext* context, uint32_t pname, Answer& a) {
    const GLLimits& l = context->limits;
    const VisualConfig& v = context->visual;
    switch (pname) {
    case GL_NUM_SHADING_LANGUAGE_VERSIONS:
        if (glslVersionCount(context) == 0) return false;
        a.integer(int32_t(glslVersionCount(context)));
        return true;
    case GL_MAX_VIEWPORT_DIMS: {
        const uint32_t dims[2] = {l.maxViewportWidth, l.maxViewportHeight};
        a.set(QUERY_TYPE_INT, dims, 2);
        return true;
    }
    case GL_POINT_SIZE_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE: {
        const float range[2] = {l.pointSizeMin, l.pointSizeMax};
        a.set(QUERY_TYPE_FLOAT, range, 2);
        return true;
    }
    case GL_LINE_WIDTH_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE: {
        const float range[2] = {l.lineWidthMin, l.lineWidthMax};
        a.set(QUERY_TYPE_FLOAT, range, 2);
        return true;
    }
    case GL_VIEWPORT_BOUNDS_RANGE: {
        const float range[2] = {l.viewportBoundsMin, l.viewportBoundsMax};
        a.set(QUERY_TYPE_FLOAT, range, 2);
        return true;
    }
    case GL_MAX_TEXTURE_LOD_BIAS: a.real(float(l.maxTextureLodBias)); return true;
    // GL_ARB_texture_gather: every component of the four texels is gathered.
    case GL_MAX_PROGRAM_TEXTURE_GATHER_COMPONENTS_ARB:
        if (context->api != kApiCore && context->api != kApiCompat) return false;
        a.integer(4);
        return true;
    case GL_MAX_ELEMENT_INDEX:
        a.kind = QUERY_TYPE_INT64;
        a.count = 1;
        a.longs[0] = int64_t(l.maxElementIndex);
        return true;
    case GL_MAX_VERTEX_UNIFORM_VECTORS: a.integer(int32_t(l.maxVertexUniformComponents / 4)); return true;
    case GL_MAX_VARYING_VECTORS: a.integer(int32_t(l.maxVaryingComponents / 4)); return true;
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS: a.integer(int32_t(l.maxFragmentUniformComponents / 4)); return true;
    case GL_CONTEXT_FLAGS: {
        int32_t flags = int32_t(context->contextFlags & (kCtxFlagDebug | kCtxFlagNoError));
        if (context->forwardCompatible) flags |= GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT;
        a.integer(flags);
        return true;
    }
    case GL_RENDER_MODE: a.integer(int32_t(context->renderMode)); return true;
    // No reset is ever reported, whatever strategy the application asked for.
    case GL_RESET_NOTIFICATION_STRATEGY: a.integer(GL_NO_RESET_NOTIFICATION); return true;
    case GL_CONTEXT_RELEASE_BEHAVIOR: {
        const GLDevice* device = context->services.device;
        a.integer(device ? device->releaseBehaviorAnswer : GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH);
        return true;
    }
    case GL_DEBUG_LOGGED_MESSAGES: a.integer(context->debug.count); return true;
    // The bottom group counts as the first level.
    case GL_DEBUG_GROUP_STACK_DEPTH: a.integer(context->debug.depth + 1); return true;
    case GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH:
        a.integer(context->debug.first ? context->debug.first->length + 1 : 0);
        return true;
    // The list being compiled: 0 for both while none is open.
    case GL_LIST_MODE: a.integer(int32_t(context->listMode)); return true;
    case GL_LIST_INDEX: a.integer(int32_t(context->listName)); return true;
    // The window answers from its visual; a framebuffer object is capable
    // when its first colour attachment is sRGB-encoded (the encoding its
    // draws get with GL_FRAMEBUFFER_SRGB on).
    case GL_FRAMEBUFFER_SRGB_CAPABLE_EXT:
        if (!userDrawFramebuffer(context)) {
            a.integer(v.srgbCapable);
        } else {
            const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
            int32_t capable = 0;
            for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i) {
                if (!draw->attachments[i].type) continue;
                capable = draw->attachments[i].srgb;
                break;
            }
            a.integer(capable);
        }
        return true;
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT:
    case GL_IMPLEMENTATION_COLOR_READ_TYPE: colorReadAnswer(context, pname, a); return true;
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS: a.integer(compressedFormatCount(context)); return true;
    // Programs have the context's one binary format (an empty list was
    // answered before).
    case GL_PROGRAM_BINARY_FORMATS: a.set(QUERY_TYPE_INT, &kProgramBinaryFormat, 1); return true;
    case 0x0BB0: a.integer(int32_t(attribStackDepth(context))); return true;  // GL_ATTRIB_STACK_DEPTH
    case 0x0BB1:
        a.integer(int32_t(clientAttribStackDepth(context)));
        return true;  // GL_CLIENT_ATTRIB_STACK_DEPTH
    // The visual of the window framebuffer.
    // A framebuffer object answers from its attachments, the window from
    // the visual.
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
        if (userDrawFramebuffer(context)) {
            a.integer(getFramebufferChannelBits(context, pname));
            return true;
        }
        a.integer(pname == GL_RED_BITS     ? v.redBits
                  : pname == GL_GREEN_BITS ? v.greenBits
                  : pname == GL_BLUE_BITS  ? v.blueBits
                  : pname == GL_ALPHA_BITS ? v.alphaBits
                  : pname == GL_DEPTH_BITS ? v.depthBits
                                           : v.stencilBits);
        return true;
    case GL_RGBA_SIGNED_COMPONENTS_EXT: {
        int32_t components[4];
        getFramebufferSignedComponents(context, components);
        a.set(QUERY_TYPE_INT, components, 4);
        return true;
    }
    // GL_RGBA_INTEGER_MODE_EXT: whether the draw framebuffer holds an
    // integer colour buffer.
    case 0x8D9E: {
        const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
        a.boolean(fb && fb->head.name != 0 && fb->integerAttachment);
        return true;
    }
    case GL_PRIMITIVE_RESTART_FOR_PATCHES_SUPPORTED: a.boolean(l.limit198 != 0); return true;
    // Every visual is an RGBA one with fixed-point channels.
    case GL_INDEX_BITS:
    case GL_RGBA_FLOAT_MODE_ARB: a.integer(0); return true;
    case GL_ACCUM_RED_BITS: a.integer(v.accumRedBits); return true;
    case GL_ACCUM_GREEN_BITS: a.integer(v.accumGreenBits); return true;
    case GL_ACCUM_BLUE_BITS: a.integer(v.accumBlueBits); return true;
    case GL_ACCUM_ALPHA_BITS: a.integer(v.accumAlphaBits); return true;
    case GL_AUX_BUFFERS: a.integer(v.auxBuffers); return true;
    case GL_SAMPLE_BUFFERS:
        a.integer(userDrawFramebuffer(context) ? framebufferSampleCount(context) > 0 : v.sampleBuffers);
        return true;
    case GL_SAMPLES: a.integer(userDrawFramebuffer(context) ? framebufferSampleCount(context) : v.samples); return true;
    case GL_CONTEXT_ROBUST_ACCESS: a.integer(int32_t(context->contextFlags & 1)); return true;
    case GL_DOUBLEBUFFER: a.boolean(v.doubleBuffered != 0); return true;
    // Fixed answers.
    case GL_CURRENT_RASTER_INDEX: a.real(1.0f); return true;
    case GL_INDEX_MODE: a.boolean(false); return true;
    case GL_RGBA_MODE: a.boolean(true); return true;
    case GL_STEREO: a.boolean(false); return true;
    case GL_MAX_COLOR_ATTACHMENTS: a.integer(8); return true;
    case GL_MAX_SERVER_WAIT_TIMEOUT: a.integer(0); return true;
    case GL_MAX_SHADER_COMPILER_THREADS_KHR:
        if (!extIsEnabled(context, "GL_KHR_parallel_shader_compile")) return false;
        a.integer(int32_t(maxShaderCompilerThreads(context)));
        return true;
    // A fetching shader runs once per sample of a multisampled target, so a
    // discard drops the one sample.
    case kGlFragmentShaderDiscardsSamples:
        if (!extIsEnabled(context, "GL_EXT_shader_framebuffer_fetch") &&
            !extIsEnabled(context, "GL_EXT_shader_framebuffer_fetch_non_coherent"))
            return false;
        a.boolean(true);
        return true;
    case GL_SHADER_COMPILER: a.integer(1); return true;
    // The assembly programs' last compile (-1 when it succeeded).
    case GL_PROGRAM_ERROR_POSITION_ARB: a.integer(arbErrorPosition(context)); return true;
    default: return false;
    }
}

// The top entry of a matrix mode's stack and its depth; null without the
// stacks.
const MatrixStackEntry* stackTop(GLContext* context, int mode, uint32_t* depth) {
    const MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks || !stacks->stacks[mode].entries) return nullptr;
    *depth = stacks->stacks[mode].top + 1;
    return matrixCurrentEntry(context, mode);
}

void matrixAnswer(const MatrixStackEntry* entry, bool transposed, Answer& a) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = transposed ? entry->matrix[(i % 4) * 4 + i / 4] : entry->matrix[i];
    a.set(QUERY_TYPE_FLOAT, m, 16);
}

// The matrix stack the current matrix mode selects; -1 for none.
int currentMatrixStack(const GLContext* context) {
    switch (context->state.transform.matrixMode) {
    case GL_MODELVIEW: return kMatrixModelview;
    case GL_PROJECTION: return kMatrixProjection;
    case GL_TEXTURE:
        return context->state.texture.activeUnit < 8 ? kMatrixTexture0 + int(context->state.texture.activeUnit) : -1;
    case GL_COLOR: return kMatrixColor;
    default: return -1;
    }
}

bool answerMatrix(GLContext* context, uint32_t pname, Answer& a) {
    int mode = -1;
    bool transposed = false, depthOnly = false;
    switch (pname) {
    case GL_MODELVIEW_MATRIX: mode = kMatrixModelview; break;
    case GL_PROJECTION_MATRIX: mode = kMatrixProjection; break;
    case GL_COLOR_MATRIX: mode = kMatrixColor; break;
    case GL_TRANSPOSE_MODELVIEW_MATRIX: mode = kMatrixModelview, transposed = true; break;
    case GL_TRANSPOSE_PROJECTION_MATRIX: mode = kMatrixProjection, transposed = true; break;
    case GL_TRANSPOSE_COLOR_MATRIX: mode = kMatrixColor, transposed = true; break;
    case GL_MODELVIEW_STACK_DEPTH: mode = kMatrixModelview, depthOnly = true; break;
    case GL_PROJECTION_STACK_DEPTH: mode = kMatrixProjection, depthOnly = true; break;
    case GL_COLOR_MATRIX_STACK_DEPTH: mode = kMatrixColor, depthOnly = true; break;
    case GL_CURRENT_MATRIX_ARB: mode = currentMatrixStack(context); break;
    case GL_TRANSPOSE_CURRENT_MATRIX_ARB: mode = currentMatrixStack(context), transposed = true; break;
    case GL_CURRENT_MATRIX_STACK_DEPTH_ARB: mode = currentMatrixStack(context), depthOnly = true; break;
    case GL_TEXTURE_STACK_DEPTH:
    case GL_TEXTURE_MATRIX:
    case GL_TRANSPOSE_TEXTURE_MATRIX: {
        // Only units 0-7 have texture matrix stacks.
        const uint32_t unit = context->state.texture.activeUnit;
        if (unit >= 8) {
            a.error = kGLInvalidOperation;
            return true;
        }
        mode = kMatrixTexture0 + int(unit);
        transposed = pname == GL_TRANSPOSE_TEXTURE_MATRIX;
        depthOnly = pname == GL_TEXTURE_STACK_DEPTH;
        break;
    }
    default: return false;
    }
    uint32_t depth = 0;
    const MatrixStackEntry* top = mode >= 0 ? stackTop(context, mode, &depth) : nullptr;
    if (!top) return true;  // no stacks in this context: nothing to write
    if (depthOnly)
        a.integer(int32_t(depth));
    else
        matrixAnswer(top, transposed, a);
    return true;
}

uint32_t objectName(const void* object) { return object ? static_cast<const NamedObject*>(object)->name : 0; }

uint32_t genericBufferName(const GLContext* context, uint32_t kind) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers ? buffers->bindings[kind].name : 0;
}

// The object bound to a target of the active texture unit, by its slot.
const TextureObject* activeUnitTexture(const GLContext* context, TextureTargetIndex target) {
    const TextureContextState* textures = context->modules.textures;
    const uint32_t unit = context->state.texture.activeUnit;
    if (!textures || !textures->bindings || unit >= textures->unitCount) return nullptr;
    return static_cast<const TextureObject*>(textures->bindings[unit].slots[target]);
}

bool answerTextureBinding(GLContext* context, uint32_t pname, Answer& a) {
    TextureTargetIndex target = kTextureInvalid;
    switch (pname) {
    case GL_TEXTURE_BINDING_1D: target = kTexture1D; break;
    case GL_TEXTURE_BINDING_2D: target = kTexture2D; break;
    case GL_TEXTURE_BINDING_3D: target = kTexture3D; break;
    case GL_TEXTURE_BINDING_RECTANGLE: target = kTextureRectangle; break;
    case GL_TEXTURE_BINDING_CUBE_MAP: target = kTextureCubeMap; break;
    case GL_TEXTURE_BINDING_1D_ARRAY: target = kTexture1DArray; break;
    case GL_TEXTURE_BINDING_2D_ARRAY: target = kTexture2DArray; break;
    case GL_TEXTURE_BINDING_BUFFER: target = kTextureBuffer; break;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: target = kTexture2DMultisample; break;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: target = kTexture2DMultisampleArray; break;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY: target = kTextureCubeMapArray; break;
    case 0x8D67: target = kTextureExternal; break;  // GL_TEXTURE_BINDING_EXTERNAL_OES
    case GL_TEXTURE_BUFFER_FORMAT_ARB: {
        const TextureObject* t = activeUnitTexture(context, kTextureBuffer);
        const TextureImage* image = t && t->faceImages && t->levelCount ? t->faceImages[0] : nullptr;
        // Before any buffer gives it a format, a buffer texture has the
        // initial one: GL_LUMINANCE8 with the compatibility set, else GL_R8.
        if (image && image->internalFormat != 0 && image->formatIndex < kFormatEmpty)
            a.integer(int32_t(image->internalFormat));
        else
            a.integer(context->api == kApiCompat ? GL_LUMINANCE8 : GL_R8);
        return true;
    }
    case GL_TEXTURE_BUFFER_DATA_STORE_BINDING: {
        const TextureObject* t = activeUnitTexture(context, kTextureBuffer);
        a.integer(t && t->buffer ? int32_t(t->buffer->head.name) : 0);
        return true;
    }
    case GL_SAMPLER_BINDING: {
        const TextureContextState* textures = context->modules.textures;
        const uint32_t unit = context->state.texture.activeUnit;
        const bool held = textures && textures->bindings && unit < textures->unitCount;
        a.unsignedInt(held ? objectName(textures->bindings[unit].slots[kUnitSamplerSlot]) : 0);
        return true;
    }
    default: return false;
    }
    a.integer(int32_t(objectName(activeUnitTexture(context, target))));
    return true;
}

bool answerObjectBinding(GLContext* context, uint32_t pname, Answer& a) {
    const TransformFeedbackState* xfb = context->modules.transformFeedback;
    const TransformFeedbackObject* feedback = xfb ? xfb->bound : nullptr;
    switch (pname) {
    case GL_ARRAY_BUFFER_BINDING: a.integer(int32_t(genericBufferName(context, kBufferArray))); return true;
    case GL_PIXEL_PACK_BUFFER_BINDING: a.integer(int32_t(genericBufferName(context, kBufferPixelPack))); return true;
    case GL_PIXEL_UNPACK_BUFFER_BINDING:
        a.integer(int32_t(genericBufferName(context, kBufferPixelUnpack)));
        return true;
    case GL_TEXTURE_BUFFER: a.integer(int32_t(genericBufferName(context, kBufferTexture))); return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING: a.integer(int32_t(feedback ? feedback->buffer.name : 0)); return true;
    case GL_COPY_READ_BUFFER: a.integer(int32_t(genericBufferName(context, kBufferCopyRead))); return true;
    case GL_COPY_WRITE_BUFFER: a.integer(int32_t(genericBufferName(context, kBufferCopyWrite))); return true;
    case GL_QUERY_BUFFER_BINDING: a.integer(int32_t(genericBufferName(context, kBufferQuery))); return true;
    case GL_ATOMIC_COUNTER_BUFFER_BINDING:
        a.integer(int32_t(genericBufferName(context, kBufferAtomicCounter)));
        return true;
    case GL_PARAMETER_BUFFER_BINDING_ARB: a.unsignedInt(genericBufferName(context, kBufferParameter)); return true;
    case GL_DRAW_INDIRECT_BUFFER_BINDING: a.unsignedInt(genericBufferName(context, kBufferDrawIndirect)); return true;
    case GL_SHADER_STORAGE_BUFFER_BINDING: a.unsignedInt(genericBufferName(context, kBufferShaderStorage)); return true;
    case GL_DISPATCH_INDIRECT_BUFFER_BINDING:
        a.unsignedInt(genericBufferName(context, kBufferDispatchIndirect));
        return true;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: {
        const VertexArrayState* arrays = currentVertexArray(context);
        a.integer(arrays ? int32_t(arrays->elementBufferName) : 0);
        return true;
    }
    case GL_VERTEX_ARRAY_BINDING: {
        const VertexArrayContext* arrays = context->modules.vertexArrays;
        a.integer(arrays ? int32_t(arrays->boundVertexArrayName) : 0);
        return true;
    }
    case GL_DRAW_FRAMEBUFFER_BINDING: a.integer(int32_t(objectName(context->drawFramebuffer))); return true;
    case GL_READ_FRAMEBUFFER_BINDING: a.integer(int32_t(objectName(context->readFramebuffer))); return true;
    case GL_RENDERBUFFER_BINDING: {
        const FramebufferState* framebuffers = context->modules.framebuffers;
        a.integer(framebuffers ? int32_t(objectName(framebuffers->boundRenderbuffer)) : 0);
        return true;
    }
    case GL_TRANSFORM_FEEDBACK_BINDING: a.unsignedInt(objectName(feedback)); return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE: a.boolean(feedback && (feedback->head.state & kXfbActive)); return true;
    case GL_TRANSFORM_FEEDBACK_BUFFER_PAUSED: a.boolean(feedback && (feedback->head.state & kXfbPaused)); return true;
    case GL_CURRENT_PROGRAM: a.integer(int32_t(objectName(currentProgram(context)))); return true;
    case GL_PROGRAM_PIPELINE_BINDING:
        // Only integer requests take the pipeline.
        a.integer(int32_t(objectName(boundPipeline(context))));
        a.intOnly = true;
        return true;
    default: return answerTextureBinding(context, pname, a);
    }
}

bool answerSelection(GLContext* context, uint32_t pname, Answer& a) {
    switch (pname) {
    case GL_NAME_STACK_DEPTH: a.integer(int32_t(nameStackDepth(context))); return true;
    case GL_FEEDBACK_BUFFER_SIZE: a.integer(context->feedbackBuffer.size); return true;
    case GL_FEEDBACK_BUFFER_TYPE: a.integer(int32_t(context->feedbackBuffer.type)); return true;
    case GL_SELECTION_BUFFER_SIZE: a.integer(int32_t(selectionBufferSize(context))); return true;
    default: return false;
    }
}

// The legacy client arrays of the bound vertex array: records 0 vertex,
// 2 normal, 3 colour, 4 secondary colour, 5 fog coordinate, 6 edge flag,
// 7 colour index (and the GL ES 1 point sizes), 8 + the client unit the
// texture coordinates.
enum class ArrayField { Size, Type, Stride, Buffer };

struct ArrayRow {
    uint32_t pname;
    int record;
    ArrayField field;
};

constexpr int kTexCoordRecord = -1;  // 8 + the client active texture unit
// The colour arrays' type code of BGRA-ordered unsigned bytes.
constexpr uint32_t kBgraBytes = 0x1412;

constexpr ArrayRow kArrayRows[] = {
    {0x807A, 0, ArrayField::Size},
    {0x807B, 0, ArrayField::Type},
    {0x807C, 0, ArrayField::Stride},
    {0x807E, 2, ArrayField::Type},
    {0x807F, 2, ArrayField::Stride},
    {0x8081, 3, ArrayField::Size},
    {0x8082, 3, ArrayField::Type},
    {0x8083, 3, ArrayField::Stride},
    {0x8085, 7, ArrayField::Type},
    {0x8086, 7, ArrayField::Stride},
    {0x808C, 6, ArrayField::Stride},
    {0x8454, 5, ArrayField::Type},
    {0x8455, 5, ArrayField::Stride},
    {0x845A, 4, ArrayField::Size},
    {0x845B, 4, ArrayField::Type},
    {0x845C, 4, ArrayField::Stride},
    {0x8896, 0, ArrayField::Buffer},
    {0x8897, 2, ArrayField::Buffer},
    {0x8898, 3, ArrayField::Buffer},
    {0x8899, 7, ArrayField::Buffer},  // GL_INDEX_ARRAY_BUFFER_BINDING
    {0x889B, 6, ArrayField::Buffer},  // GL_EDGE_FLAG_ARRAY_BUFFER_BINDING
    {0x889C, 4, ArrayField::Buffer},
    {0x889D, 5, ArrayField::Buffer},
    {0x898A, 7, ArrayField::Type},
    {0x898B, 7, ArrayField::Stride},
    {0x8B9F, 7, ArrayField::Buffer},
    {0x8088, kTexCoordRecord, ArrayField::Size},
    {0x8089, kTexCoordRecord, ArrayField::Type},
    {0x808A, kTexCoordRecord, ArrayField::Stride},
    {0x889A, kTexCoordRecord, ArrayField::Buffer},
};

bool answerClientArray(GLContext* context, uint32_t pname, Answer& a) {
    const ArrayRow* row = nullptr;
    for (const ArrayRow& r : kArrayRows)
        if (r.pname == pname) row = &r;
    if (!row) {
        const VertexArrayContext* arrays = context->modules.vertexArrays;
        if (pname != 0x81A8 && pname != 0x81A9) return false;  // GL_ARRAY_ELEMENT_LOCK_FIRST/COUNT_EXT
        a.integer(arrays ? (pname == 0x81A8 ? arrays->lockedFirst : arrays->lockedCount) : 0);
        return true;
    }
    const VertexArrayState* state = currentVertexArray(context);
    if (!state) {
        a.integer(0);
        return true;
    }
    // The client unit is the context's (kept with its own vertex array
    // state), whichever vertex array is bound.
    const uint32_t clientUnit = context->modules.vertexArrays->defaultVertexArray.clientActiveTexture;
    const int record = row->record == kTexCoordRecord ? 8 + int(clientUnit % 8) : row->record;
    const VertexAttribArray& array = state->attribs[record];
    const bool bgra = array.type == kBgraBytes;
    switch (row->field) {
    case ArrayField::Size: a.integer(bgra ? int32_t(GL_BGRA) : int32_t(array.size)); break;
    case ArrayField::Type: a.integer(bgra ? int32_t(GL_UNSIGNED_BYTE) : int32_t(array.type)); break;
    case ArrayField::Stride: a.integer(int32_t(array.stride)); break;
    case ArrayField::Buffer:
        if (pname == 0x8B9F)
            a.unsignedInt(array.cachedBufferName);
        else
            a.integer(int32_t(array.cachedBufferName));
        break;
    }
    return true;
}

// Answers that do not depend on any state.
bool answerFixed(uint32_t pname, Answer& a) {
    switch (pname) {
    case GL_INDEX_MODE: a.boolean(false); return true;
    case GL_STEREO: a.boolean(false); return true;
    case GL_MAX_PROGRAM_MATRIX_STACK_DEPTH_ARB:
    case GL_MAX_PROGRAM_MATRICES_ARB: a.integer(16); return true;
    default: return false;
    }
}

// The answering groups in the order they are asked. Which group answers a
// pname depends on the pname alone (a group that declines a pname declines
// it whatever the state), except that a group may decline a pname it
// answered before; none answers a pname that an earlier group answers.
using Answerer = bool (*)(GLContext*, uint32_t, Answer&);
constexpr Answerer kAnswerers[] = {
    answerRasterState,
    answerLightingState,
    answerDepthStencilState,
    answerViewportState,
    answerEnableHintState,
    answerColorBufferState,
    answerCurrentValues,
    answerDrawReadBuffers,
    answerContext,
    answerPixelStore,
    [](GLContext* context, uint32_t pname, Answer& a) { return answerPixelMode(context, pname, a); },
    answerMatrix,
    answerObjectBinding,
    answerSelection,
    answerClientArray,
    [](GLContext*, uint32_t pname, Answer& a) { return answerFixed(pname, a); },
};
constexpr uint32_t kAnswererCount = sizeof kAnswerers / sizeof kAnswerers[0];

// Remembers, per pname, the group that answered it last: the groups before
// it declined it then and so decline it now. Shared by every context, one
// entry per slot (pname, group + 1), replaced by the last pname answered.
constexpr uint32_t kAnswerMemoSlots = 256;
std::atomic<uint64_t> g_answerMemo[kAnswerMemoSlots];

uint32_t memoSlot(uint32_t pname) { return (pname ^ (pname >> 8)) % kAnswerMemoSlots; }

// The groups asked in order, from the one that answered the pname before.
bool answerInOrder(GLContext* context, uint32_t pname, Answer& a) {
    std::atomic<uint64_t>& slot = g_answerMemo[memoSlot(pname)];
    const uint64_t memo = slot.load(std::memory_order_relaxed);
    if (uint32_t(memo) == pname) {
        const uint32_t group = uint32_t(memo >> 32) - 1;
        if (group < kAnswererCount && kAnswerers[group](context, pname, a)) return true;
    }
    for (uint32_t group = 0; group < kAnswererCount; ++group) {
        if (!kAnswerers[group](context, pname, a)) continue;
        slot.store(uint64_t(group + 1) << 32 | pname, std::memory_order_relaxed);
        return true;
    }
    return false;
}

// One value written straight in the kind asked for. These pnames follow
// rules of their own per request kind rather than the conversion's.
void writeRequested(QueryValueType type, void* destination, bool boolean, int64_t integer, double real) {
    switch (type) {
    case QUERY_TYPE_BOOLEAN: *static_cast<uint8_t*>(destination) = boolean ? 1 : 0; break;
    case QUERY_TYPE_INT: *static_cast<int32_t*>(destination) = int32_t(uint64_t(integer)); break;
    case QUERY_TYPE_INT64: *static_cast<int64_t*>(destination) = integer; break;
    case QUERY_TYPE_FLOAT: *static_cast<float*>(destination) = float(real); break;
    case QUERY_TYPE_DOUBLE: *static_cast<double*>(destination) = real; break;
    default: break;  // fixed point: nothing
    }
}

// A float truncated toward zero, held to the integer's range (NaN: 0).
template <typename T>
T saturatedInteger(float value) {
    if (value != value) return 0;
    const double v = double(value);
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(v);
}

// The context's internal timestamp query records the time now; its result
// is there at once.
void timestampAnswer(GLContext* context, void* destination, QueryValueType type) {
    if (type == QUERY_TYPE_FIXED) return;
    uint32_t kind = 0;
    queryTargetToIndex(GL_TIMESTAMP, &kind);
    queryCounterCommon(context, 0, GL_TIMESTAMP, nullptr, kind, true);
    const QueryState* queries = context->modules.queries;
    if (!queries || !queries->timestamp) return;  // out of memory, recorded
    int64_t time = 0;
    getQueryObjectResult(context, queries->timestamp, GL_QUERY_RESULT, nullptr, reinterpret_cast<uintptr_t>(&time),
                         QUERY_TYPE_INT64);
    writeRequested(type, destination, time != 0, time, double(time));
}

bool answerByRequest(GLContext* context, uint32_t pname, void* destination, QueryValueType type) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_BLEND_ADVANCED_COHERENT_KHR: {
        const uint8_t on = s.enables.blendAdvancedCoherent;
        writeRequested(type, destination, on != 0, on != 0, on != 0 ? 1.0 : 0.0);
        return true;
    }
    case GL_POLYGON_OFFSET_CLAMP_EXT: {
        const float clamp = s.polygon.offsetClamp;
        // Only a core-profile context answers doubles; booleans take the
        // low byte of the value as an unsigned integer.
        if (type == QUERY_TYPE_DOUBLE) {
            *static_cast<double*>(destination) = context->coreProfile ? double(clamp) : 0.0;
            return true;
        }
        if (type == QUERY_TYPE_INT) {
            *static_cast<int32_t*>(destination) = saturatedInteger<int32_t>(clamp);
            return true;
        }
        const int64_t truncated = saturatedInteger<int64_t>(clamp);
        writeRequested(type, destination, (uint64_t(truncated) & 0xFF) != 0, truncated, clamp);
        return true;
    }
    case GL_TIMESTAMP: timestampAnswer(context, destination, type); return true;
    case GL_UNIFORM_BUFFER_BINDING: {
        const uint32_t name = genericBufferName(context, kBufferUniform);
        if (type != QUERY_TYPE_DOUBLE && type != QUERY_TYPE_FIXED)
            writeRequested(type, destination, name != 0, int64_t(name), double(name));
        return true;
    }
    default: return false;
    }
}

// Quads left the core profile after GL 3.2, and with them the pname that
// says whether they follow the provoking-vertex convention.
bool pnameOfTheProfile(const GLContext* context, uint32_t pname) {
    if (pname != GL_QUADS_FOLLOW_PROVOKING_VERTEX_CONVENTION || context->api != kApiCore) return true;
    const GLDevice* device = context->services.device;
    return device && device->glMajor == 3 && device->glMinor == 2;
}

}  // namespace

void clampColor01(float* destination, const float* source) {
    for (int i = 0; i < 4; ++i) {
        const float c = source[i];
        destination[i] = c < 0 ? 0.0f : (c > 1 ? 1.0f : c);
    }
}

void implGetStateValue(GLContext* context, uint32_t pname, void* destination, QueryValueType type) {
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    // Vertices held back hold the last values given: drawn, they leave them
    // current, which is what the query must answer.
    flushPendingVertices(context);
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    stencilSelectEffectiveBackState(&context->state);
    if (!pnameOfTheProfile(context, pname)) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    uint32_t plainKind = 0;
    if (const void* value = plainAnswer(context, pname, &plainKind)) {
        // One integer asked as an integer, the commonest query, needs no
        // conversion.
        if (plainKind == QUERY_TYPE_INT && type == QUERY_TYPE_INT && destination)
            memcpy(destination, value, sizeof(int32_t));
        else
            queryConvertValues(context, plainKind, value, type, destination, 1);
        return;
    }
    if (pname == GL_COMPRESSED_TEXTURE_FORMATS) return answerCompressedFormats(context, destination, type);
    // An empty binary format list writes nothing; shaders have no binary
    // format.
    if (pname == GL_SHADER_BINARY_FORMATS ||
        (pname == GL_PROGRAM_BINARY_FORMATS && context->limits.numProgramBinaryFormats == 0))
        return;
    if (answerByRequest(context, pname, destination, type)) return;
    Answer a;
    bool known = answerInOrder(context, pname, a);
    if (!known && kCapabilityIndex.find(pname)) {
        a.boolean(implIsEnabled(context, pname) != 0);
        known = true;
    }
    if (!known) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (a.error) return glRecordErrorIn(context, a.error);
    if (a.count == 0) return;
    if (a.intOnly && type != QUERY_TYPE_INT) return;
    // One integer asked as an integer, the commonest query, needs no
    // conversion.
    if (a.kind == QUERY_TYPE_INT && type == QUERY_TYPE_INT && a.count == 1 && destination) {
        *static_cast<int32_t*>(destination) = a.ints[0];
        return;
    }
    queryConvertValues(context, a.kind, a.data(), type, destination, a.count);
}

void implGetBooleanv(GLContext* context, uint32_t pname, uint8_t* destination) {
    implGetStateValue(context, pname, destination, QUERY_TYPE_BOOLEAN);
}
void implGetIntegerv(GLContext* context, uint32_t pname, int32_t* destination) {
    implGetStateValue(context, pname, destination, QUERY_TYPE_INT);
}
void implGetInteger64v(GLContext* context, uint32_t pname, int64_t* destination) {
    implGetStateValue(context, pname, destination, QUERY_TYPE_INT64);
}
void implGetFloatv(GLContext* context, uint32_t pname, float* destination) {
    implGetStateValue(context, pname, destination, QUERY_TYPE_FLOAT);
}
void implGetDoublev(GLContext* context, uint32_t pname, double* destination) {
    implGetStateValue(context, pname, destination, QUERY_TYPE_DOUBLE);
}
void implGetFixedv(GLContext* context, uint32_t pname, int32_t* destination) {
    flushPendingVertices(context);
    implGetStateValue(context, pname, destination, QUERY_TYPE_FIXED);
}
