// Shader- and program-object operations the entry functions forward to.
// Each takes the current context first; the entries have checked the
// arguments their frame checks, and the names given are of objects of the
// right kind.
#pragma once

#include <cstdint>

#include "gl/shader/glsl_compiler_interface.h"

struct GLContext;
struct ShaderObject;
struct ProgramObject;
struct NameTable;

// ---- Shaders ------------------------------------------------------------------

// A new shader under a fresh name; 0 when none could be made (a type that is
// not a shader type records GL_INVALID_ENUM while checking is on).
uint32_t createShaderObject(GLContext* context, uint32_t type);
inline uint32_t implCreateShader(GLContext* context, uint32_t type) { return createShaderObject(context, type); }
void implShaderSource(GLContext* context, uint32_t name, int32_t count, const char* const* strings,
                      const int32_t* lengths, ShaderObject* shader);
void implCompileShader(GLContext* context, uint32_t name, ShaderObject* shader);
void implDeleteShader(GLContext* context, uint32_t name, ShaderObject* shader);
// The shader branch of the name table's delete callback: true when freed,
// false when the shader stays (attached somewhere) with its delete pending.
bool deleteShaderObject(GLContext* context, ShaderObject* shader);
void implGetShaderiv(GLContext* context, uint32_t name, uint32_t pname, int32_t* params, ShaderObject* shader);
void implGetShaderInfoLog(GLContext* context, uint32_t name, int32_t bufSize, int32_t* length, char* infoLog,
                          ShaderObject* shader);
void implGetShaderSource(GLContext* context, uint32_t name, int32_t bufSize, int32_t* length, char* source,
                         ShaderObject* shader);
bool implIsShader(GLContext* context, uint32_t name);
// The compiler library stays loaded for the life of the screen: no effect.
void implReleaseShaderCompiler(GLContext* context);
// The application's bound on the threads that compile and link for it.
// Compiles and links finish within their calls, so the bound is only kept
// for its query (GL_MAX_SHADER_COMPILER_THREADS_KHR, all bits set until the
// first call) and every compile and link reports itself complete.
void implMaxShaderCompilerThreads(GLContext* context, uint32_t count);
uint32_t maxShaderCompilerThreads(const GLContext* context);

// Reflected CRC-32 of a text including its terminator (length counts it);
// 0 for length 0.
uint32_t shaderSourceChecksum(const char* text, uint32_t length);
bool shaderCompileMatches(const ShaderObject* shader, const ShaderObject* candidate);
ShaderObject* findCompiledTwinShader(GLContext* context, const ShaderObject* shader, NameTable* table);
// The text of the tessellation-control shader a link inserts before a
// tessellation-evaluation shader that has none, for the context's current
// patch size, written into the caller's buffer: contexts link on their own
// threads, so no buffer is shared.
constexpr uint32_t kPassThroughTessControlBytes = 512;
void buildPassThroughTessControlShader(const GLContext* context, char (&text)[kPassThroughTessControlBytes]);

// ---- Programs -----------------------------------------------------------------

// createProgramObject and initGlslCompiler: gl/shader/context_modules.h.
uint32_t implCreateProgram(GLContext* context);
void implAttachShader(GLContext* context, ProgramObject* program, ShaderObject* shader);
void implDetachShader(GLContext* context, ProgramObject* program, ShaderObject* shader);
void implLinkProgram(GLContext* context, uint32_t name, ProgramObject* program);
void implValidateProgram(GLContext* context, uint32_t name, ProgramObject* program);
// Two active samplers of different targets name one texture unit: the
// program fails validation, and draws and glBegin refuse it.
bool programSamplersConflict(const ProgramObject* program);
void implDeleteProgram(GLContext* context, uint32_t name, ProgramObject* program);
bool implIsProgram(GLContext* context, uint32_t name);
uint32_t implCreateShaderProgramv(GLContext* context, uint32_t type, int32_t count, const char* const* strings,
                                  uint32_t shaderName);
void programSetInfoLog(ProgramObject* program, const char* text);
// The word GLSL's messages use for a shader type ("vertex", ...).
const char* shaderStageWord(uint32_t type);
void implGetProgramInfoLog(GLContext* context, ProgramObject* program, int32_t bufSize, int32_t* length, char* infoLog);
// glGetAttachedShaders: the names of the first min(maxCount, attached)
// shaders in slot order; count (when given) gets how many. A negative
// maxCount is GL_INVALID_VALUE whatever the checking state.
void implGetAttachedShaders(GLContext* context, ProgramObject* program, int32_t maxCount, int32_t* count,
                            uint32_t* shaders);
// glGetProgramiv's answers for a program; a pname it does not know or a
// stage the program lacks records the error while checking is on.
void programGetiv(GLContext* context, ProgramObject* program, uint32_t pname, int32_t* params);
// The program branch of the delete callback: true when freed, false while
// the program is in use (its delete is then pending).
bool deleteProgramObject(GLContext* context, ProgramObject* program);
// Stage presence from every attached shader; false for a compute shader
// linked with a vertex or fragment shader.
bool programUpdateStagePresence(ProgramObject* program);
// After a link: the latched stage flags and separable flag, and each stage's
// compiled binary fetched from the library; false for a failed link or
// without memory. A program linked before is marked relinked.
bool programFetchLinkedStages(GLContext* context, ProgramObject* program);
// GL_ARB_shader_objects: the current program's name for
// GL_PROGRAM_OBJECT_ARB, 0 for anything else.
uint32_t implGetHandleARB(GLContext* context, uint32_t pname);
// The info log of a shader (kind 0) or program (kind 1) by handle, copied as
// glGetProgramInfoLog copies.
void implGetInfoLogARB(GLContext* context, uint32_t handle, int32_t maxLength, int32_t* length, char* infoLog,
                       const void* object, OglCompilerHandle compilerHandle);

// The attached-shader array: a slot index, or shaderCapacity when none.
uint32_t programFindFreeShaderSlot(const ProgramObject* program);
uint32_t programFindShader(const ProgramObject* program, const ShaderObject* shader);
uint32_t programFindShaderOfType(const ProgramObject* program, uint32_t type);
ShaderObject* programFindAttachedShader(const ProgramObject* program, uint32_t type);
bool programHasShaderConflict(const GLContext* context, const ProgramObject* program, const ShaderObject* shader);
