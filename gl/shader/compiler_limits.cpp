// The limits record the GLSL library receives at every make-current: the
// context's limits, and two bytes of language flags by API, board and
// version.
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/compiler_limits.h"
#include "gl/shader/context_modules.h"

namespace {

// Flag bits a board adds whatever the version: {board, A, B}.
struct BoardFlags {
    int32_t board;
    uint8_t a, b;
};
constexpr BoardFlags kBoardFlags[] = {
    {2, 0, 0x04},  {3, 0, 0x04},  {5, 0x40, 0x02}, {7, 0x40, 0x02}, {8, 0x40, 0x02},
    {22, 0, 0x08}, {24, 0x20, 0}, {26, 0x20, 0},   {28, 0, 0x10},
};
constexpr uint8_t kFlagDesktop = 0x08;

}  // namespace

void compilerLanguageFlags(int32_t api, int32_t board, int32_t major, int32_t minor, uint8_t* a, uint8_t* b) {
    *a = api == kApiCore || api == kApiCompat ? kFlagDesktop : 0;
    *b = 0;
    for (const BoardFlags& row : kBoardFlags) {
        if (row.board != board) continue;
        *a |= row.a;
        *b |= row.b;
    }
    if (board == 7 && major > 2) {
        *a |= 0x02;
        *b |= 0x01;
    }
    if (board == 8 && major > 2) *a |= 0x2A;
    // GLSL 1.50 on these boards is compiled as the core language.
    if ((board == 8 || board == 9) && major == 3 && minor == 2) *a &= uint8_t(~kFlagDesktop);
}

void fillCompilerLimits(const GLContext* context, OglCompilerLimits* r) {
    // Zeroed whole first: the library must never read a word the driver
    // left unset.
    *r = OglCompilerLimits{};
    const GLLimits& l = context->limits;
    r->version = 8;
    r->maxVertexAttribs = l.maxVertexAttribs;
    r->maxDrawBuffers = l.maxDrawBuffers;
    r->maxTextureLodBias = float(l.maxTextureLodBias);
    r->minProgramTexelOffset = l.minProgramTexelOffset;
    r->maxProgramTexelOffset = l.maxProgramTexelOffset;
    r->maxGeometryTotalOutputComponents = l.maxGeometryTotalOutputComponents;
    r->maxTransformFeedbackInterleavedComponents = l.maxTransformFeedbackInterleavedComponents;
    r->maxTransformFeedbackSeparateComponents = l.maxTransformFeedbackSeparateComponents;
    r->maxVertexUniformBlocks = l.maxVertexUniformBlocks;
    r->maxFragmentUniformBlocks = l.maxFragmentUniformBlocks;
    r->maxComputeUniformBlocks = l.maxComputeUniformBlocks;
    r->maxGeometryUniformBlocks = l.maxGeometryUniformBlocks;
    r->maxTessControlUniformBlocks = l.maxTessControlUniformBlocks;
    r->maxTessEvaluationUniformBlocks = l.limit80;  // the stage limit kept between tessellation control and geometry
    r->maxUniformBlockSize = l.maxUniformBlockSize;
    r->maxUniformBufferBindings = l.maxUniformBufferBindings;
    r->maxVertexTextureImageUnits = l.maxVertexTextureImageUnits;
    r->maxTextureImageUnits = l.maxTextureImageUnits;
    r->maxComputeTextureImageUnits = l.maxComputeTextureImageUnits;
    r->maxGeometryTextureImageUnits = l.maxGeometryTextureImageUnits;
    r->maxTessControlTextureImageUnits = l.maxTessControlTextureImageUnits;
    r->maxTessEvaluationTextureImageUnits = l.maxTessEvaluationTextureImageUnits;
    r->maxCombinedAtomicCounterBuffers = l.maxCombinedAtomicCounterBuffers;
    r->maxAtomicCounterBufferBindings = l.maxAtomicCounterBufferBindings;
    r->maxCombinedAtomicCounters = l.maxCombinedAtomicCounters;
    r->maxShaderStorageBufferBindings = l.maxShaderStorageBufferBindings;
    r->maxUniformLocations = l.maxUniformLocations;
    r->maxVertexOutputComponents = l.maxVertexOutputComponents;
    r->maxFragmentInputComponents = l.maxFragmentInputComponents;
    r->maxTessControlInputComponents = l.maxTessControlInputComponents;
    r->maxTessControlOutputComponents = l.maxTessControlOutputComponents;
    r->maxTessEvaluationInputComponents = l.maxTessEvaluationInputComponents;
    r->maxTessEvaluationOutputComponents = l.maxTessEvaluationOutputComponents;
    r->maxGeometryInputComponents = l.maxGeometryInputComponents;
    r->maxGeometryOutputComponents = l.maxGeometryOutputComponents;
    r->maxGeometryOutputVertices = l.maxGeometryOutputVertices;
    r->maxCombinedTextureImageUnits = l.maxCombinedTextureImageUnits;
    // GL_MAX_COMPUTE_WORK_GROUP_SIZE x, y, z.
    r->maxComputeWorkGroupSize[0] = l.limit134;
    r->maxComputeWorkGroupSize[1] = l.limit135;
    r->maxComputeWorkGroupSize[2] = l.limit136;
    r->maxSubroutines = l.maxSubroutines;
    r->maxSubroutineUniformLocations = l.maxSubroutineUniformLocations;
    compilerLanguageFlags(context->api, context->workaroundCode, context->major, context->minor, &r->flagsA,
                          &r->flagsB);
    r->maxImageUnits = l.maxImageUnits;
    r->maxImageSamples = l.maxImageSamples;
    r->maxVertexImageUniforms = l.maxVertexImageUniforms;
    r->maxFragmentImageUniforms = l.maxFragmentImageUniforms;
    r->maxComputeImageUniforms = l.maxComputeImageUniforms;
    r->maxGeometryImageUniforms = l.maxGeometryImageUniforms;
    r->maxTessControlImageUniforms = l.maxTessControlImageUniforms;
    r->maxTessEvaluationImageUniforms = l.maxTessEvaluationImageUniforms;
    r->maxCombinedImageUniforms = l.maxCombinedImageUniforms;
    r->maxVertexAtomicCounterBuffers = l.maxVertexAtomicCounterBuffers;
    r->maxFragmentAtomicCounterBuffers = l.maxFragmentAtomicCounterBuffers;
    r->maxComputeAtomicCounterBuffers = l.maxComputeAtomicCounterBuffers;
    r->maxGeometryAtomicCounterBuffers = l.maxGeometryAtomicCounterBuffers;
    r->maxTessControlAtomicCounterBuffers = l.maxTessControlAtomicCounterBuffers;
    r->maxTessEvaluationAtomicCounterBuffers = l.maxTessEvaluationAtomicCounterBuffers;
    r->maxVertexAtomicCounters = l.maxVertexAtomicCounters;
    r->maxFragmentAtomicCounters = l.maxFragmentAtomicCounters;
    r->maxComputeAtomicCounters = l.limit116;  // GL_MAX_COMPUTE_ATOMIC_COUNTERS
    r->maxGeometryAtomicCounters = l.maxGeometryAtomicCounters;
    r->maxTessControlAtomicCounters = l.maxTessControlAtomicCounters;
    r->maxTessEvaluationAtomicCounters = l.maxTessEvaluationAtomicCounters;
    r->maxVertexUniformComponents = l.maxVertexUniformComponents;
    r->maxFragmentUniformComponents = l.maxFragmentUniformComponents;
    r->maxComputeUniformComponents = l.limit60;  // GL_MAX_COMPUTE_UNIFORM_COMPONENTS
    r->maxGeometryUniformComponents = l.maxGeometryUniformComponents;
    r->maxTessControlUniformComponents = l.maxTessControlUniformComponents;
    r->maxTessEvaluationUniformComponents = l.maxTessEvaluationUniformComponents;
    r->maxVaryingComponents = l.maxVaryingComponents;
    r->maxCombinedImageUnitsAndFragmentOutputs = l.maxCombinedShaderOutputResources;
    r->maxSamples = l.maxSamples;
    r->maxPatchVertices = l.maxPatchVertices;
    r->maxCombinedClipAndCullDistances = l.maxCombinedClipAndCullDistances;
    r->maxClipDistances = l.limit5;  // GL_MAX_CLIP_DISTANCES
}

void initGlslCompiler(GLContext* context) {
    if (!glslCompilerOpen()) return;
    OglCompilerLimits limits;
    fillCompilerLimits(context, &limits);
    g_compilerEntryPoints.OGL_Compiler_Initialize(&limits);
}
