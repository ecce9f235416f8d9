// The GLSL front end of the simulated platform, loaded by path and called
// through the names the GL driver binds: compile, link, the logs and each
// stage's token stream.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>

#include <string>
#include <vector>

#include "gl/shader/glsl_compiler_interface.h"

namespace glsltest {

struct GlslLibrary {
    void* handle = nullptr;
#define GLSLTEST_POINTER(result, name, params) PFN_##name name = nullptr;
    OGL_COMPILER_FUNCTIONS(GLSLTEST_POINTER)
#undef GLSLTEST_POINTER

    explicit GlslLibrary(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
#define GLSLTEST_BIND(result, name, params) name = reinterpret_cast<PFN_##name>(dlsym(handle, #name));
        OGL_COMPILER_FUNCTIONS(GLSLTEST_BIND)
#undef GLSLTEST_BIND
    }
    ~GlslLibrary() {
        if (handle) dlclose(handle);
    }
    GlslLibrary(const GlslLibrary&) = delete;
    GlslLibrary& operator=(const GlslLibrary&) = delete;
};

// The complete library of the build, loaded once for the test program.
inline const GlslLibrary& library() {
    static GlslLibrary l(std::string(VANTA_LIB_DIR) + "/libtoviGLSLCompiler.so");
    return l;
}

constexpr uint32_t kVertex = 0, kGeometry = 1, kFragment = 2, kCompute = 3, kTessControl = 4, kTessEvaluation = 5;

inline std::string infoLog(OglCompilerHandle h, uint32_t kind) {
    const GlslLibrary& g = library();
    const uint32_t n = g.OGL_Compiler_GetInfoLogLength(h, kind);
    const char* text = g.OGL_Compiler_GetInfoLog(h, kind);
    return n && text ? std::string(text, n - 1) : std::string();
}

inline std::vector<uint32_t> stageTokens(const OglStageExecutable* e) {
    if (!e) return {};
    return std::vector<uint32_t>(e->words, e->words + e->length);
}

// One program of a vertex and a fragment shader, compiled and linked with
// the context flags given; the objects are deleted with it.
struct Program {
    OglCompilerHandle vs = 0, fs = 0, program = 0;
    uint32_t vsStatus = 0, fsStatus = 0, linkStatus = 0;
    std::string vsLog, fsLog, linkLog;
    std::vector<uint32_t> vertex, fragment;

    Program(const std::string& vsText, const std::string& fsText, bool core = false, bool es = false,
            ProgramLinkInfo* linkInfo = nullptr) {
        const GlslLibrary& g = library();
        program = g.OGL_Compiler_CreateProgram();
        const std::string* texts[2] = {&vsText, &fsText};
        OglCompilerHandle* handles[2] = {&vs, &fs};
        uint32_t* status[2] = {&vsStatus, &fsStatus};
        std::string* logs[2] = {&vsLog, &fsLog};
        for (int k = 0; k < 2; ++k) {
            if (texts[k]->empty()) continue;
            *handles[k] = g.OGL_Compiler_CreateShader(k == 0 ? kVertex : kFragment);
            g.OGL_Compiler_SetShaderSource(*handles[k], texts[k]->c_str(), core, es);
            *status[k] = g.OGL_Compiler_CompileShader(*handles[k], core, es);
            *logs[k] = infoLog(*handles[k], 0);
            g.OGL_Compiler_ProgramAttachShader(program, *handles[k]);
        }
        linkStatus = g.OGL_Compiler_LinkProgram(program, core, es, linkInfo);
        linkLog = infoLog(program, 1);
        if (linkStatus) {
            vertex = stageTokens(g.OGL_Compiler_GetBinVertexExecutable(program));
            fragment = stageTokens(g.OGL_Compiler_GetBinFragmentExecutable(program));
        }
    }
    ~Program() {
        const GlslLibrary& g = library();
        g.OGL_Compiler_DeleteProgram(program);
        if (vs) g.OGL_Compiler_DeleteShader(vs);
        if (fs) g.OGL_Compiler_DeleteShader(fs);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
};

// A program of any stages, compiled and linked (core flag off, desktop GL);
// the stage streams are kept by the driver's stage order.
struct StagedProgram {
    std::vector<OglCompilerHandle> shaders;
    OglCompilerHandle program = 0;
    bool compiled = true;
    uint32_t linkStatus = 0;
    std::string compileLog, linkLog;
    std::vector<uint32_t> streams[6];  // vertex, fragment, compute, geometry, control, evaluation

    // `interfaceMatch` as the driver asks for it when it merges the stages
    // of a program pipeline.
    StagedProgram(const std::vector<std::pair<uint32_t, std::string>>& sources, ProgramLinkInfo* linkInfo = nullptr,
                  bool separable = false, bool interfaceMatch = false) {
        const GlslLibrary& g = library();
        program = g.OGL_Compiler_CreateProgram();
        g.OGL_Compiler_SetProgramSeparable(program, separable ? 1 : 0);
        g.OGL_Compiler_SetProgramInterfaceMatch(program, interfaceMatch ? 1 : 0);
        for (auto& [stage, text] : sources) {
            const OglCompilerHandle h = g.OGL_Compiler_CreateShader(stage);
            shaders.push_back(h);
            g.OGL_Compiler_SetShaderSource(h, text.c_str(), 0, 0);
            if (!g.OGL_Compiler_CompileShader(h, 0, 0)) {
                compiled = false;
                compileLog += infoLog(h, 0);
            }
            g.OGL_Compiler_ProgramAttachShader(program, h);
        }
        linkStatus = g.OGL_Compiler_LinkProgram(program, 0, 0, linkInfo);
        linkLog = infoLog(program, 1);
        if (!linkStatus) return;
        streams[0] = stageTokens(g.OGL_Compiler_GetBinVertexExecutable(program));
        streams[1] = stageTokens(g.OGL_Compiler_GetBinFragmentExecutable(program));
        streams[2] = stageTokens(g.OGL_Compiler_GetBinComputerExecutable(program));
        streams[3] = stageTokens(g.OGL_Compiler_GetBinGeometryExecutable(program));
        streams[4] = stageTokens(g.OGL_Compiler_GetBinTessellationControlExecutable(program));
        streams[5] = stageTokens(g.OGL_Compiler_GetBinTessellationEvaluationExecutable(program));
    }
    ~StagedProgram() {
        const GlslLibrary& g = library();
        g.OGL_Compiler_DeleteProgram(program);
        for (OglCompilerHandle h : shaders) g.OGL_Compiler_DeleteShader(h);
    }
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;
};

}  // namespace glsltest
