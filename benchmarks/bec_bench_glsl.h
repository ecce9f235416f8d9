// What the back end's benchmarks that start from GLSL share: the GLSL front
// end of the build, loaded by path and called through the names the GL
// driver binds, and the sections of piglit's shader tests.
#pragma once

#include <string>
#include <vector>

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
    // The build's front end unless a path names another (a build to compare
    // with).
    explicit Glsl(const char* path = VANTA_LIB_DIR "/libtoviGLSLCompiler.so") {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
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

// The stages a piglit shader test may give, in the order of the pipeline:
// the section naming each, the front end's stage code and the row label.
struct GlslStage {
    const char* section;
    uint32_t code;
    const char* label;
};
inline constexpr GlslStage kGlslStages[] = {
    {"vertex shader", 0, "vertex"},
    {"tessellation control shader", 4, "tess control"},
    {"tessellation evaluation shader", 5, "tess eval"},
    {"geometry shader", 1, "geometry"},
    {"fragment shader", 2, "pixel"},
};
constexpr int kGlslStageCount = int(sizeof kGlslStages / sizeof kGlslStages[0]);

// The token streams of a linked program of the sources given per stage of
// kGlslStages (an empty source: the stage is absent); false when a compile or
// the link fails or a present stage has no stream, the compile logs added to
// log.
inline bool glslStageStreams(const Glsl& g, const std::string (&sources)[kGlslStageCount], bool es,
                             std::vector<uint32_t> (&streams)[kGlslStageCount], std::string& log) {
    const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
    OglCompilerHandle shaders[kGlslStageCount] = {};
    bool ok = true;
    for (int k = 0; k < kGlslStageCount; ++k) {
        if (sources[k].empty()) continue;
        shaders[k] = g.OGL_Compiler_CreateShader(kGlslStages[k].code);
        g.OGL_Compiler_SetShaderSource(shaders[k], sources[k].c_str(), 0, es);
        if (!g.OGL_Compiler_CompileShader(shaders[k], 0, es)) {
            ok = false;
            const char* text = g.OGL_Compiler_GetInfoLog(shaders[k], 0);
            if (text) log += text;
        }
        g.OGL_Compiler_ProgramAttachShader(program, shaders[k]);
    }
    ok = ok && g.OGL_Compiler_LinkProgram(program, 0, es, nullptr);
    auto words = [](const OglStageExecutable* e) {
        return e ? std::vector<uint32_t>(e->words, e->words + e->length) : std::vector<uint32_t>();
    };
    const OglStageExecutable* (*const getters[kGlslStageCount])(OglCompilerHandle) = {
        g.OGL_Compiler_GetBinVertexExecutable, g.OGL_Compiler_GetBinTessellationControlExecutable,
        g.OGL_Compiler_GetBinTessellationEvaluationExecutable, g.OGL_Compiler_GetBinGeometryExecutable,
        g.OGL_Compiler_GetBinFragmentExecutable};
    for (int k = 0; ok && k < kGlslStageCount; ++k) {
        if (sources[k].empty()) continue;
        streams[k] = words(getters[k](program));
        ok = !streams[k].empty();
    }
    g.OGL_Compiler_DeleteProgram(program);
    for (OglCompilerHandle h : shaders)
        if (h) g.OGL_Compiler_DeleteShader(h);
    return ok;
}

// The token stream of a linked compute program of the one source; false when
// it does not compile or link, the compile log added to log.
inline bool glslComputeStream(const Glsl& g, const std::string& source, bool es, std::vector<uint32_t>& stream,
                              std::string& log) {
    constexpr uint32_t kComputeStage = 3;
    const OglCompilerHandle program = g.OGL_Compiler_CreateProgram();
    const OglCompilerHandle shader = g.OGL_Compiler_CreateShader(kComputeStage);
    g.OGL_Compiler_SetShaderSource(shader, source.c_str(), 0, es);
    bool ok = g.OGL_Compiler_CompileShader(shader, 0, es);
    if (!ok) {
        const char* text = g.OGL_Compiler_GetInfoLog(shader, 0);
        if (text) log += text;
    }
    g.OGL_Compiler_ProgramAttachShader(program, shader);
    ok = ok && g.OGL_Compiler_LinkProgram(program, 0, es, nullptr);
    const OglStageExecutable* e = ok ? g.OGL_Compiler_GetBinComputerExecutable(program) : nullptr;
    stream = e ? std::vector<uint32_t>(e->words, e->words + e->length) : std::vector<uint32_t>();
    g.OGL_Compiler_DeleteProgram(program);
    g.OGL_Compiler_DeleteShader(shader);
    return !stream.empty();
}

// The vertex and pixel token streams of a linked program of the two
// sources (GLSL ES ones with es); false when either does not compile or the
// link fails, the compile logs added to log.
inline bool glslStreams(const Glsl& g, const std::string& vs, const std::string& fs, bool es,
                        std::vector<uint32_t>& vertex, std::vector<uint32_t>& pixel, std::string& log) {
    std::string sources[kGlslStageCount];
    sources[0] = vs;
    sources[kGlslStageCount - 1] = fs;
    std::vector<uint32_t> streams[kGlslStageCount];
    if (!glslStageStreams(g, sources, es, streams, log)) return false;
    vertex = std::move(streams[0]);
    pixel = std::move(streams[kGlslStageCount - 1]);
    return true;
}

}  // namespace becbench
