// The interface of the GLSL front-end compiler library, libtoviGLSLCompiler:
// the 49 functions the driver binds by name, with their C signatures. The
// driver and any build of the library include this one header.
//
// Handles are 64-bit, 0 meaning failure. `core` and `es` are the core-only
// and GL ES language flags; an info-log `kind` is 0 for a shader, 1 for a
// program. Stage codes: 0 vertex, 1 geometry, 2 fragment, 3 compute,
// 4 tessellation control, 5 tessellation evaluation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/shader/program_link_info.h"

typedef uint64_t OglCompilerHandle;

// A linked stage's executable as the library hands it out. The driver reads
// only `length` and `words`; `length` counts 32-bit words and goes unchanged
// to the back end as the input length. The words belong to the library and
// stay valid until the program's next link or its deletion.
struct OglStageExecutable {
    uint32_t kind;
    uint32_t length;
    const uint32_t* words;
};
static_assert(sizeof(OglStageExecutable) == 16 && offsetof(OglStageExecutable, length) == 4 &&
              offsetof(OglStageExecutable, words) == 8);

// The limits and language flags the driver hands the library at every
// make-current: 312 bytes of little-endian 32-bit words, each limit named
// after the GL query that reports it. The record is zeroed before it is
// filled, so `reserved` always reads 0.
struct OglCompilerLimits {
    uint32_t version;  // always 8
    uint32_t maxVertexAttribs;
    uint32_t maxDrawBuffers;
    float maxTextureLodBias;
    int32_t minProgramTexelOffset;
    int32_t maxProgramTexelOffset;
    uint32_t maxGeometryTotalOutputComponents;
    uint32_t maxTransformFeedbackInterleavedComponents;
    uint32_t maxTransformFeedbackSeparateComponents;
    uint32_t maxVertexUniformBlocks;
    uint32_t maxFragmentUniformBlocks;
    uint32_t maxComputeUniformBlocks;
    uint32_t maxGeometryUniformBlocks;
    uint32_t maxTessControlUniformBlocks;
    uint32_t maxTessEvaluationUniformBlocks;
    uint32_t maxUniformBlockSize;
    uint32_t maxUniformBufferBindings;
    uint32_t maxVertexTextureImageUnits;
    uint32_t maxTextureImageUnits;
    uint32_t maxComputeTextureImageUnits;
    uint32_t maxGeometryTextureImageUnits;
    uint32_t maxTessControlTextureImageUnits;
    uint32_t maxTessEvaluationTextureImageUnits;
    uint32_t maxCombinedAtomicCounterBuffers;
    uint32_t maxAtomicCounterBufferBindings;
    uint32_t maxCombinedAtomicCounters;
    uint32_t maxShaderStorageBufferBindings;
    uint32_t maxUniformLocations;
    uint32_t maxVertexOutputComponents;
    uint32_t maxFragmentInputComponents;
    uint32_t maxTessControlInputComponents;
    uint32_t maxTessControlOutputComponents;
    uint32_t maxTessEvaluationInputComponents;
    uint32_t maxTessEvaluationOutputComponents;
    uint32_t maxGeometryInputComponents;
    uint32_t maxGeometryOutputComponents;
    uint32_t maxGeometryOutputVertices;
    uint32_t reserved;
    uint32_t maxCombinedTextureImageUnits;
    uint32_t maxComputeWorkGroupSize[3];
    uint32_t maxSubroutines;
    uint32_t maxSubroutineUniformLocations;
    // Language flags: A bit 3 marks desktop GL; the other bits tell the
    // library the board's language quirks.
    uint8_t flagsA;
    uint8_t flagsB;
    uint8_t unusedFlags[2];
    uint32_t maxImageUnits;
    uint32_t maxImageSamples;
    uint32_t maxVertexImageUniforms;
    uint32_t maxFragmentImageUniforms;
    uint32_t maxComputeImageUniforms;
    uint32_t maxGeometryImageUniforms;
    uint32_t maxTessControlImageUniforms;
    uint32_t maxTessEvaluationImageUniforms;
    uint32_t maxCombinedImageUniforms;
    uint32_t maxVertexAtomicCounterBuffers;
    uint32_t maxFragmentAtomicCounterBuffers;
    uint32_t maxComputeAtomicCounterBuffers;
    uint32_t maxGeometryAtomicCounterBuffers;
    uint32_t maxTessControlAtomicCounterBuffers;
    uint32_t maxTessEvaluationAtomicCounterBuffers;
    uint32_t maxVertexAtomicCounters;
    uint32_t maxFragmentAtomicCounters;
    uint32_t maxComputeAtomicCounters;
    uint32_t maxGeometryAtomicCounters;
    uint32_t maxTessControlAtomicCounters;
    uint32_t maxTessEvaluationAtomicCounters;
    uint32_t maxVertexUniformComponents;
    uint32_t maxFragmentUniformComponents;
    uint32_t maxComputeUniformComponents;
    uint32_t maxGeometryUniformComponents;
    uint32_t maxTessControlUniformComponents;
    uint32_t maxTessEvaluationUniformComponents;
    uint32_t maxVaryingComponents;
    uint32_t maxCombinedImageUnitsAndFragmentOutputs;
    uint32_t maxSamples;
    uint32_t maxPatchVertices;
    uint32_t maxCombinedClipAndCullDistances;
    uint32_t maxClipDistances;
};
static_assert(sizeof(OglCompilerLimits) == 312);
static_assert(offsetof(OglCompilerLimits, maxTextureLodBias) == 12 &&
              offsetof(OglCompilerLimits, maxTessEvaluationUniformBlocks) == 56 &&
              offsetof(OglCompilerLimits, maxVertexTextureImageUnits) == 68 &&
              offsetof(OglCompilerLimits, maxCombinedAtomicCounterBuffers) == 92 &&
              offsetof(OglCompilerLimits, maxVertexOutputComponents) == 112 &&
              offsetof(OglCompilerLimits, maxGeometryOutputVertices) == 144 &&
              offsetof(OglCompilerLimits, reserved) == 148 &&
              offsetof(OglCompilerLimits, maxComputeWorkGroupSize) == 156 &&
              offsetof(OglCompilerLimits, flagsA) == 176 && offsetof(OglCompilerLimits, flagsB) == 177 &&
              offsetof(OglCompilerLimits, maxImageUnits) == 180 &&
              offsetof(OglCompilerLimits, maxVertexImageUniforms) == 188 &&
              offsetof(OglCompilerLimits, maxVertexAtomicCounterBuffers) == 216 &&
              offsetof(OglCompilerLimits, maxVertexAtomicCounters) == 240 &&
              offsetof(OglCompilerLimits, maxVertexUniformComponents) == 264 &&
              offsetof(OglCompilerLimits, maxVaryingComponents) == 288 &&
              offsetof(OglCompilerLimits, maxPatchVertices) == 300 &&
              offsetof(OglCompilerLimits, maxClipDistances) == 308);

// X(result, name, parameters): the 49 names in the order the driver binds
// and checks them.
#define OGL_COMPILER_FUNCTIONS(X)                                                                                   \
    X(uint32_t, OGL_Compiler_Initialize, (const OglCompilerLimits* limits))                                         \
    X(void, OGL_Compiler_Finalize, (void))                                                                          \
    X(OglCompilerHandle, OGL_Compiler_CreateShader, (uint32_t stage))                                               \
    X(void, OGL_Compiler_DeleteShader, (OglCompilerHandle shader))                                                  \
    X(bool, OGL_Compiler_SetShaderSource, (OglCompilerHandle shader, const char* text, uint32_t core, uint32_t es)) \
    X(const char*, OGL_Compiler_GetShaderSource, (OglCompilerHandle shader))                                        \
    X(uint32_t, OGL_Compiler_GetShaderSourceLength, (OglCompilerHandle shader))                                     \
    X(uint32_t, OGL_Compiler_CompileShader, (OglCompilerHandle shader, uint32_t core, uint32_t es))                 \
    X(uint32_t, OGL_Compiler_CopyShaderObject, (OglCompilerHandle from, OglCompilerHandle to))                      \
    X(OglCompilerHandle, OGL_Compiler_CreateProgram, (void))                                                        \
    X(void, OGL_Compiler_DeleteProgram, (OglCompilerHandle program))                                                \
    X(bool, OGL_Compiler_ProgramAttachShader, (OglCompilerHandle program, OglCompilerHandle shader))                \
    X(void, OGL_Compiler_ProgramDetachShader, (OglCompilerHandle program, OglCompilerHandle shader))                \
    X(uint32_t, OGL_Compiler_ProgramGetNumAttachedShaders, (OglCompilerHandle program))                             \
    X(uint32_t, OGL_Compiler_ProgramGetAttachedShaders,                                                             \
      (OglCompilerHandle program, uint32_t capacity, OglCompilerHandle * shaders))                                  \
    X(uint32_t, OGL_Compiler_LinkProgram,                                                                           \
      (OglCompilerHandle program, uint32_t core, uint32_t es, ProgramLinkInfo * linkInfo))                          \
    X(bool, OGL_Compiler_GetBindingInfo, (OglCompilerHandle program, ProgramLinkInfo * linkInfo))                   \
    X(bool, OGL_Compiler_ValidateProgram, (OglCompilerHandle program))                                              \
    X(void, OGL_Compiler_ProgramParameteri, (OglCompilerHandle program, uint32_t selector, int32_t value))          \
    X(uint32_t, OGL_Compiler_GetLastError, (void))                                                                  \
    X(const char*, OGL_Compiler_GetCompleteErrorInfo, (void))                                                       \
    X(void, OGL_Compiler_SetInfoLog, (OglCompilerHandle program, const char* text))                                 \
    X(const char*, OGL_Compiler_GetInfoLog, (OglCompilerHandle object, uint32_t kind))                              \
    X(uint32_t, OGL_Compiler_GetInfoLogLength, (OglCompilerHandle object, uint32_t kind))                           \
    X(void, OGL_Compiler_SetXfbVaryings,                                                                            \
      (OglCompilerHandle program, uint32_t count, const char* const* names, uint32_t separate))                     \
    X(void, OGL_Compiler_SetProgramSeparable, (OglCompilerHandle program, uint32_t separable))                      \
    X(void, OGL_Compiler_SetProgramInterfaceMatch, (OglCompilerHandle program, uint32_t match))                     \
    X(void, OGL_Compiler_SetShaderContexMode, (OglCompilerHandle shader, uint32_t core))                            \
    X(void, OGL_Compiler_SetShaderFake, (OglCompilerHandle shader))                                                 \
    X(bool, OGL_Compiler_BindAttribLocation, (OglCompilerHandle program, uint32_t index, const char* name))         \
    X(bool, OGL_Compiler_BindFragDataLocation, (OglCompilerHandle program, uint32_t colour, const char* name))      \
    X(bool, OGL_Compiler_BindFragDataLocationIndexed,                                                               \
      (OglCompilerHandle program, uint32_t colour, uint32_t index, const char* name))                               \
    X(const OglStageExecutable*, OGL_Compiler_GetBinVertexExecutable, (OglCompilerHandle program))                  \
    X(const OglStageExecutable*, OGL_Compiler_GetBinFragmentExecutable, (OglCompilerHandle program))                \
    X(const OglStageExecutable*, OGL_Compiler_GetBinGeometryExecutable, (OglCompilerHandle program))                \
    X(const OglStageExecutable*, OGL_Compiler_GetBinComputerExecutable, (OglCompilerHandle program))                \
    X(const OglStageExecutable*, OGL_Compiler_GetBinTessellationControlExecutable, (OglCompilerHandle program))     \
    X(const OglStageExecutable*, OGL_Compiler_GetBinTessellationEvaluationExecutable, (OglCompilerHandle program))  \
    X(const OglStageExecutable*, OGL_Compiler_GetBinExecutableForCDT, (OglCompilerHandle program))                  \
    X(bool, OGL_Compiler_SetShaderBinary, (OglCompilerHandle shader, uint32_t size, const void* data))              \
    X(void, OGL_Compiler_GetShaderBinary, (OglCompilerHandle shader, uint32_t size, void* buffer))                  \
    X(uint32_t, OGL_Compiler_GetShaderBinaryLength, (OglCompilerHandle shader))                                     \
    X(void, OGL_Compiler_GetGsShaderPrimType, (OglCompilerHandle shader, uint32_t * words5))                        \
    X(void, OGL_Compiler_SetGsShaderPrimType, (OglCompilerHandle shader, const uint32_t* words5))                   \
    X(void, OGL_Compiler_GetTesShaderPrimType, (OglCompilerHandle shader, uint32_t * words3))                       \
    X(void, OGL_Compiler_SetTesShaderPrimType, (OglCompilerHandle shader, const uint32_t* words3))                  \
    X(uint32_t, OGL_Compiler_GetProgramBinaryLength, (OglCompilerHandle program))                                   \
    X(void, OGL_Compiler_GetProgramBinary, (OglCompilerHandle program, uint32_t size, void* buffer))                \
    X(bool, OGL_Compiler_SetProgramBinary, (OglCompilerHandle program, uint32_t size, const void* data))

#define OGL_COMPILER_TYPEDEF(result, name, params) typedef result(*PFN_##name) params;
OGL_COMPILER_FUNCTIONS(OGL_COMPILER_TYPEDEF)
#undef OGL_COMPILER_TYPEDEF

constexpr int kOglCompilerFunctionCount = 49;
