// The GLSL front end of the simulated platform. Shaders and programs are
// real objects (source, attachments, info logs) so that contexts can live
// and share them; compiling and linking report failure with a message in
// the info log, since this front end translates no GLSL.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include "gl/shader/glsl_compiler_interface.h"

namespace {

constexpr char kCompileMessage[] = "ERROR: this GLSL front end compiles no shaders\n";
constexpr char kLinkMessage[] = "ERROR: this GLSL front end links no programs\n";

struct Object {
    bool program = false;
    uint32_t stage = 0;
    std::string source;
    std::string infoLog;
    std::set<OglCompilerHandle> attached;
};

struct State {
    std::mutex lock;
    std::map<OglCompilerHandle, Object> objects;
    OglCompilerHandle next = 1;
    uint32_t users = 0;
    uint32_t lastError = 0;
};

State& state() {
    static State s;
    return s;
}

// Runs f on the object under the lock; `otherwise` when there is none.
template <class R, class F>
R with(OglCompilerHandle h, R otherwise, F f) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.objects.find(h);
    if (it == s.objects.end()) {
        s.lastError = 1;
        return otherwise;
    }
    return f(it->second);
}

OglCompilerHandle create(bool program, uint32_t stage) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const OglCompilerHandle h = s.next++;
    Object& o = s.objects[h];
    o.program = program;
    o.stage = stage;
    return h;
}

void destroy(OglCompilerHandle h) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.objects.erase(h);
    for (auto& entry : s.objects) entry.second.attached.erase(h);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t OGL_Compiler_Initialize(const OglCompilerLimits*) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.users;
    return 1;
}

__attribute__((visibility("default"))) void OGL_Compiler_Finalize(void) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.users && --s.users == 0) s.objects.clear();
}

__attribute__((visibility("default"))) OglCompilerHandle OGL_Compiler_CreateShader(uint32_t stage) {
    return stage <= 5 ? create(false, stage) : 0;
}

__attribute__((visibility("default"))) void OGL_Compiler_DeleteShader(OglCompilerHandle shader) { destroy(shader); }

__attribute__((visibility("default"))) bool OGL_Compiler_SetShaderSource(OglCompilerHandle shader, const char* text,
                                                                         uint32_t, uint32_t) {
    return with(shader, false, [&](Object& o) {
        o.source = text ? text : "";
        return true;
    });
}

__attribute__((visibility("default"))) const char* OGL_Compiler_GetShaderSource(OglCompilerHandle shader) {
    return with(shader, static_cast<const char*>(nullptr), [](Object& o) { return o.source.c_str(); });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_GetShaderSourceLength(OglCompilerHandle shader) {
    return with(shader, 0u, [](Object& o) { return uint32_t(o.source.size()); });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_CompileShader(OglCompilerHandle shader, uint32_t,
                                                                           uint32_t) {
    return with(shader, 0u, [](Object& o) {
        o.infoLog = kCompileMessage;
        return 0u;
    });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_CopyShaderObject(OglCompilerHandle from,
                                                                              OglCompilerHandle to) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto a = s.objects.find(from), b = s.objects.find(to);
    if (a == s.objects.end() || b == s.objects.end()) return 0;
    b->second.source = a->second.source;
    b->second.infoLog = a->second.infoLog;
    return 0;  // the copy holds no compiled shader
}

__attribute__((visibility("default"))) OglCompilerHandle OGL_Compiler_CreateProgram(void) { return create(true, 0); }

__attribute__((visibility("default"))) void OGL_Compiler_DeleteProgram(OglCompilerHandle program) { destroy(program); }

__attribute__((visibility("default"))) bool OGL_Compiler_ProgramAttachShader(OglCompilerHandle program,
                                                                             OglCompilerHandle shader) {
    return with(program, false, [&](Object& o) { return o.program && o.attached.insert(shader).second; });
}

__attribute__((visibility("default"))) void OGL_Compiler_ProgramDetachShader(OglCompilerHandle program,
                                                                             OglCompilerHandle shader) {
    with(program, 0, [&](Object& o) { return int(o.attached.erase(shader)); });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_ProgramGetNumAttachedShaders(OglCompilerHandle program) {
    return with(program, 0u, [](Object& o) { return uint32_t(o.attached.size()); });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_ProgramGetAttachedShaders(OglCompilerHandle program,
                                                                                       uint32_t capacity,
                                                                                       OglCompilerHandle* shaders) {
    return with(program, 0u, [&](Object& o) {
        uint32_t n = 0;
        for (OglCompilerHandle h : o.attached) {
            if (n >= capacity || !shaders) break;
            shaders[n++] = h;
        }
        return n;
    });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_LinkProgram(OglCompilerHandle program, uint32_t, uint32_t,
                                                                         ProgramLinkInfo*) {
    return with(program, 0u, [](Object& o) {
        o.infoLog = kLinkMessage;
        return 0u;
    });
}

__attribute__((visibility("default"))) bool OGL_Compiler_GetBindingInfo(OglCompilerHandle, ProgramLinkInfo*) {
    return false;
}

__attribute__((visibility("default"))) bool OGL_Compiler_ValidateProgram(OglCompilerHandle) { return false; }

__attribute__((visibility("default"))) void OGL_Compiler_ProgramParameteri(OglCompilerHandle, uint32_t, int32_t) {}

#ifndef VANTA_GLSL_WITHOUT_LAST_ERROR
__attribute__((visibility("default"))) uint32_t OGL_Compiler_GetLastError(void) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const uint32_t e = s.lastError;
    s.lastError = 0;
    return e;
}
#endif

__attribute__((visibility("default"))) const char* OGL_Compiler_GetCompleteErrorInfo(void) { return ""; }

__attribute__((visibility("default"))) void OGL_Compiler_SetInfoLog(OglCompilerHandle program, const char* text) {
    with(program, 0, [&](Object& o) {
        o.infoLog = text ? text : "";
        return 0;
    });
}

__attribute__((visibility("default"))) const char* OGL_Compiler_GetInfoLog(OglCompilerHandle object, uint32_t) {
    return with(object, static_cast<const char*>(nullptr), [](Object& o) { return o.infoLog.c_str(); });
}

__attribute__((visibility("default"))) uint32_t OGL_Compiler_GetInfoLogLength(OglCompilerHandle object, uint32_t) {
    return with(object, 0u, [](Object& o) { return o.infoLog.empty() ? 0u : uint32_t(o.infoLog.size() + 1); });
}

__attribute__((visibility("default"))) void OGL_Compiler_SetXfbVaryings(OglCompilerHandle, uint32_t, const char* const*,
                                                                        uint32_t) {}
__attribute__((visibility("default"))) void OGL_Compiler_SetProgramSeparable(OglCompilerHandle, uint32_t) {}
__attribute__((visibility("default"))) void OGL_Compiler_SetProgramInterfaceMatch(OglCompilerHandle, uint32_t) {}
__attribute__((visibility("default"))) void OGL_Compiler_SetShaderContexMode(OglCompilerHandle, uint32_t) {}
__attribute__((visibility("default"))) void OGL_Compiler_SetShaderFake(OglCompilerHandle) {}

__attribute__((visibility("default"))) bool OGL_Compiler_BindAttribLocation(OglCompilerHandle, uint32_t, const char*) {
    return true;
}
__attribute__((visibility("default"))) bool OGL_Compiler_BindFragDataLocation(OglCompilerHandle, uint32_t,
                                                                              const char*) {
    return true;
}
__attribute__((visibility("default"))) bool OGL_Compiler_BindFragDataLocationIndexed(OglCompilerHandle, uint32_t,
                                                                                     uint32_t, const char*) {
    return true;
}

// Nothing links, so no program has a stage executable.
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinVertexExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinFragmentExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinGeometryExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinComputerExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinTessellationControlExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinTessellationEvaluationExecutable(
    OglCompilerHandle) {
    return nullptr;
}
__attribute__((visibility("default"))) const OglStageExecutable* OGL_Compiler_GetBinExecutableForCDT(
    OglCompilerHandle) {
    return nullptr;
}

__attribute__((visibility("default"))) bool OGL_Compiler_SetShaderBinary(OglCompilerHandle, uint32_t, const void*) {
    return false;
}
__attribute__((visibility("default"))) void OGL_Compiler_GetShaderBinary(OglCompilerHandle, uint32_t, void*) {}
__attribute__((visibility("default"))) uint32_t OGL_Compiler_GetShaderBinaryLength(OglCompilerHandle) { return 0; }
__attribute__((visibility("default"))) void OGL_Compiler_GetGsShaderPrimType(OglCompilerHandle, uint32_t* words) {
    if (words) memset(words, 0, 5 * sizeof *words);
}
__attribute__((visibility("default"))) void OGL_Compiler_SetGsShaderPrimType(OglCompilerHandle, const uint32_t*) {}
__attribute__((visibility("default"))) void OGL_Compiler_GetTesShaderPrimType(OglCompilerHandle, uint32_t* words) {
    if (words) memset(words, 0, 3 * sizeof *words);
}
__attribute__((visibility("default"))) void OGL_Compiler_SetTesShaderPrimType(OglCompilerHandle, const uint32_t*) {}
__attribute__((visibility("default"))) uint32_t OGL_Compiler_GetProgramBinaryLength(OglCompilerHandle) { return 0; }
__attribute__((visibility("default"))) void OGL_Compiler_GetProgramBinary(OglCompilerHandle, uint32_t, void*) {}
__attribute__((visibility("default"))) bool OGL_Compiler_SetProgramBinary(OglCompilerHandle, uint32_t, const void*) {
    return false;
}

}  // extern "C"

// Every name the driver binds has the driver's signature.
#ifndef VANTA_GLSL_WITHOUT_LAST_ERROR
#define OGL_COMPILER_SIGNATURE_CHECK(result, name, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name);
OGL_COMPILER_FUNCTIONS(OGL_COMPILER_SIGNATURE_CHECK)
#undef OGL_COMPILER_SIGNATURE_CHECK
#endif
