// Opening the compiler libraries and binding their entry points.
#include "gl/shader/compiler_libraries.h"

#include "core/services/svc_library.h"

GlslCompilerEntryPoints g_compilerEntryPoints;

namespace {

template <class F>
void lookUp(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(svcGetProcAddress(handle, name));
}

}  // namespace

int bindGlslEntryPoints(void* handle) {
    GlslCompilerEntryPoints& e = g_compilerEntryPoints;
#define OGL_COMPILER_LOOKUP(result, name, params) lookUp(handle, e.name, #name);
    OGL_COMPILER_FUNCTIONS(OGL_COMPILER_LOOKUP)
#undef OGL_COMPILER_LOOKUP
#define OGL_COMPILER_CHECK(result, name, params) \
    if (!e.name) return 0;
    OGL_COMPILER_FUNCTIONS(OGL_COMPILER_CHECK)
#undef OGL_COMPILER_CHECK
    return 1;
}

int loadShaderCompilers() {
    GlslCompilerEntryPoints& e = g_compilerEntryPoints;
    e.glslLibraryHandle = svcLoadLibrary(kGlslCompilerLibrary);
    if (!e.glslLibraryHandle) return 0;
    if (!bindGlslEntryPoints(e.glslLibraryHandle)) return 0;
    e.arbLibraryHandle = svcLoadLibrary(kArbCompilerLibrary);
    if (!e.arbLibraryHandle) return 0;
    lookUp(e.arbLibraryHandle, e.__glCompilerDeleteProgramARB, "__glCompilerDeleteProgramARB");
    lookUp(e.arbLibraryHandle, e.__glCompilerCreateVertexProgramARB, "__glCompilerCreateVertexProgramARB");
    lookUp(e.arbLibraryHandle, e.__glCompilerCreateFragmentProgramARB, "__glCompilerCreateFragmentProgramARB");
    return e.__glCompilerDeleteProgramARB && e.__glCompilerCreateVertexProgramARB &&
           e.__glCompilerCreateFragmentProgramARB;
}

void* unloadShaderCompilers() {
    GlslCompilerEntryPoints& e = g_compilerEntryPoints;
    if (e.glslLibraryHandle) {
        svcFreeLibrary(e.glslLibraryHandle);
        e.glslLibraryHandle = nullptr;
    }
    if (!e.arbLibraryHandle) return nullptr;
    const int closed = svcFreeLibrary(e.arbLibraryHandle);
    e.arbLibraryHandle = nullptr;
    return reinterpret_cast<void*>(intptr_t(closed));
}
