// The compiler libraries: the GLSL front end and the ARB program compiler
// are opened by file name when a screen is initialised and every entry
// point the driver calls is bound into one process-wide table. All other
// code calls the compilers through this table only.
#pragma once

#include "arbcompiler/arb_program_record.h"
#include "gl/shader/glsl_compiler_interface.h"

typedef uint32_t (*PFN___glCompilerDeleteProgramARB)(ArbProgramRecord* record);
typedef uint32_t (*PFN___glCompilerCreateVertexProgramARB)(ArbProgramRecord* record);
typedef uint32_t (*PFN___glCompilerCreateFragmentProgramARB)(ArbProgramRecord* record);

struct GlslCompilerEntryPoints {
    void* glslLibraryHandle;
    void* arbLibraryHandle;
#define OGL_COMPILER_MEMBER(result, name, params) PFN_##name name;
    OGL_COMPILER_FUNCTIONS(OGL_COMPILER_MEMBER)
#undef OGL_COMPILER_MEMBER
    PFN___glCompilerDeleteProgramARB __glCompilerDeleteProgramARB;
    PFN___glCompilerCreateVertexProgramARB __glCompilerCreateVertexProgramARB;
    PFN___glCompilerCreateFragmentProgramARB __glCompilerCreateFragmentProgramARB;
};

// File names the libraries are opened by (the library search path finds them).
constexpr char kGlslCompilerLibrary[] = "libtoviGLSLCompiler.so";
constexpr char kArbCompilerLibrary[] = "libtoviarb_compiler.so";

extern GlslCompilerEntryPoints g_compilerEntryPoints;

// Whether the GLSL library is open. The entry points keep their values when
// it closes, so a context that outlives its screen's libraries asks this
// before it calls the library.
inline bool glslCompilerOpen() { return g_compilerEntryPoints.glslLibraryHandle != nullptr; }

// 1 when both libraries are open and all 52 entry points are bound, else 0.
int loadShaderCompilers();
// Closes whichever library is open; the entry points keep their values.
// The result is that of closing the ARB library (null when it was not open).
void* unloadShaderCompilers();
// Looks up the 49 GLSL names in a library already open, all before any is
// checked; 1 when none is missing.
int bindGlslEntryPoints(void* handle);
