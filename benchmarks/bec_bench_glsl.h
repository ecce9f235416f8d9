// What the back end's benchmarks that start from GLSL share: the GLSL front
// end of the build, loaded by path and called through the names the GL
// driver binds, and the sections of piglit's shader tests.
#pragma once

#include <string>

#include <dlfcn.h>

#include "gl/shader/glsl_compiler_interface.h"

namespace becbench {

// The text of one section of a piglit shader test ("[vertex shader]"),
// empty when it has none.
inline std::string section(const std::string& text, const std::string& name) {
    const size_t at = text.find("\n[" + name + "]\n");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 4;
    const size_t end = text.find("\n[", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
}

struct Glsl {
    void* handle = nullptr;
#define BENCH_GLSL_POINTER(result, name, params) PFN_##name name = nullptr;
    OGL_COMPILER_FUNCTIONS(BENCH_GLSL_POINTER)
#undef BENCH_GLSL_POINTER
    Glsl() {
        handle = dlopen(VANTA_LIB_DIR "/libtoviGLSLCompiler.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
#define BENCH_GLSL_BIND(result, name, params) name = reinterpret_cast<PFN_##name>(dlsym(handle, #name));
        OGL_COMPILER_FUNCTIONS(BENCH_GLSL_BIND)
#undef BENCH_GLSL_BIND
    }
    ~Glsl() {
        if (handle) dlclose(handle);
    }
    Glsl(const Glsl&) = delete;
    Glsl& operator=(const Glsl&) = delete;
};

}  // namespace becbench
