// The interface of the GLSL front-end compiler library, libtoviGLSLCompiler:
// the 49 functions the driver binds by name, with their C signatures. The
// driver and any build of the library include this one header.
//
// Handles are 64-bit, 0 meaning failure. `core` and `es` are the core-only
// and GL ES language flags; an info-log `kind` is 0 for a shader, 1 for a
// program. Stage codes: 0 vertex, 1 geometry, 2 fragment, 3 compute,
// 4 tessellation control, 5 tessellation evaluation.
#pragma once

#include <cstdint>

typedef uint64_t OglCompilerHandle;

// A linked stage's executable as the library hands it out: two words, then
// `size` bytes of shader tokens.
struct OglStageExecutable {
    uint32_t kind;
    uint32_t size;
    uint32_t tokens[1];
};
static_assert(sizeof(uint32_t) * 2 == 8 && __builtin_offsetof(OglStageExecutable, tokens) == 8);

// X(result, name, parameters): the 49 names in the order the driver binds
// and checks them.
#define OGL_COMPILER_FUNCTIONS(X)                                                                                   \
    X(uint32_t, OGL_Compiler_Initialize, (const void* limits))                                                      \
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
    X(uint32_t, OGL_Compiler_LinkProgram, (OglCompilerHandle program, uint32_t core, uint32_t es, void* linkInfo))  \
    X(bool, OGL_Compiler_GetBindingInfo, (OglCompilerHandle program, void* linkInfo))                               \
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
