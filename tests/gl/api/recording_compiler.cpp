// The recording GLSL compiler library: generic recorders for every function,
// and the few whose answers depend on what they were given before.
#include "tests/gl/api/recording_compiler.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace apitest {

CompilerScript g_compilerScript;

namespace {

template <class T>
std::string fmt(T v) {
    if constexpr (std::is_same_v<T, const char*>)
        return v ? "\"" + std::string(v) + "\"" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return v ? "ptr" : "null";
    else
        return std::to_string(v);
}

template <class... A>
void log(const char* name, A... args) {
    std::string call;
    ((call += (call.empty() ? "" : ", ") + fmt(args)), ...);
    g_compilerScript.calls.push_back(std::string(name) + "(" + call + ")");
}

bool scripted(const char* name, uint64_t* value) {
    auto it = g_compilerScript.answers.find(name);
    if (it == g_compilerScript.answers.end()) return false;
    *value = it->second;
    return true;
}

template <class R>
R answer(const char* name) {
    uint64_t value = 1;
    const bool given = scripted(name, &value);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return given ? reinterpret_cast<R>(uintptr_t(value)) : nullptr;
    else
        return R(value);
}

template <class F, const char* Name>
struct Recorder;

template <class R, class... A, const char* Name>
struct Recorder<R (*)(A...), Name> {
    static R call(A... args) {
        log(Name, args...);
        return answer<R>(Name);
    }
};

#define RECORDER_NAME(result, name, params) constexpr char k_##name[] = #name;
OGL_COMPILER_FUNCTIONS(RECORDER_NAME)
#undef RECORDER_NAME

uint64_t fresh(const char* name) {
    uint64_t value = 0;
    return scripted(name, &value) ? value : g_compilerScript.nextHandle++;
}

uint32_t initialize(const OglCompilerLimits* limits) {
    log("OGL_Compiler_Initialize", limits);
    if (limits) g_compilerScript.lastLimits = *limits;
    return 1;
}

OglCompilerHandle createShader(uint32_t stage) {
    log("OGL_Compiler_CreateShader", stage);
    return fresh("OGL_Compiler_CreateShader");
}

OglCompilerHandle createProgram() {
    log("OGL_Compiler_CreateProgram");
    return fresh("OGL_Compiler_CreateProgram");
}

bool setShaderSource(OglCompilerHandle shader, const char* text, uint32_t core, uint32_t es) {
    log("OGL_Compiler_SetShaderSource", shader, text, core, es);
    const bool ok = answer<bool>("OGL_Compiler_SetShaderSource");
    if (ok) g_compilerScript.sources[shader] = text ? text : "";
    return ok;
}

const char* getShaderSource(OglCompilerHandle shader) {
    log("OGL_Compiler_GetShaderSource", shader);
    return g_compilerScript.sources[shader].c_str();
}

uint32_t getShaderSourceLength(OglCompilerHandle shader) {
    log("OGL_Compiler_GetShaderSourceLength", shader);
    return uint32_t(g_compilerScript.sources[shader].size());
}

const char* logOf(OglCompilerHandle object, uint32_t kind) {
    auto it = g_compilerScript.setLogs.find(object);
    if (it != g_compilerScript.setLogs.end()) return it->second.c_str();
    return kind ? g_compilerScript.programLog.c_str() : g_compilerScript.shaderLog.c_str();
}

const char* getInfoLog(OglCompilerHandle object, uint32_t kind) {
    log("OGL_Compiler_GetInfoLog", object, kind);
    return logOf(object, kind);
}

uint32_t getInfoLogLength(OglCompilerHandle object, uint32_t kind) {
    log("OGL_Compiler_GetInfoLogLength", object, kind);
    const size_t n = strlen(logOf(object, kind));
    return n ? uint32_t(n + 1) : 0;
}

void setInfoLog(OglCompilerHandle program, const char* text) {
    log("OGL_Compiler_SetInfoLog", program, text);
    g_compilerScript.setLogs[program] = text ? text : "";
}

uint32_t linkProgram(OglCompilerHandle program, uint32_t core, uint32_t es, ProgramLinkInfo* info) {
    log("OGL_Compiler_LinkProgram", program, core, es, info);
    if (info) info->uniformCount = g_compilerScript.linkedUniformCount;
    return answer<uint32_t>("OGL_Compiler_LinkProgram");
}

uint32_t getShaderBinaryLength(OglCompilerHandle shader) {
    log("OGL_Compiler_GetShaderBinaryLength", shader);
    return g_compilerScript.binaryLength;
}

void getShaderBinary(OglCompilerHandle shader, uint32_t size, void* buffer) {
    log("OGL_Compiler_GetShaderBinary", shader, size, buffer);
    if (buffer) memset(buffer, 0xB1, size);
}

}  // namespace

void bindRecordingCompiler() {
    g_compilerScript = CompilerScript{};
    GlslCompilerEntryPoints& e = g_compilerEntryPoints;
#define RECORDER_BIND(result, name, params) e.name = &Recorder<PFN_##name, k_##name>::call;
    OGL_COMPILER_FUNCTIONS(RECORDER_BIND)
#undef RECORDER_BIND
    e.OGL_Compiler_Initialize = initialize;
    e.OGL_Compiler_CreateShader = createShader;
    e.OGL_Compiler_CreateProgram = createProgram;
    e.OGL_Compiler_SetShaderSource = setShaderSource;
    e.OGL_Compiler_GetShaderSource = getShaderSource;
    e.OGL_Compiler_GetShaderSourceLength = getShaderSourceLength;
    e.OGL_Compiler_GetInfoLog = getInfoLog;
    e.OGL_Compiler_GetInfoLogLength = getInfoLogLength;
    e.OGL_Compiler_SetInfoLog = setInfoLog;
    e.OGL_Compiler_LinkProgram = linkProgram;
    e.OGL_Compiler_GetShaderBinaryLength = getShaderBinaryLength;
    e.OGL_Compiler_GetShaderBinary = getShaderBinary;
}

std::vector<std::string> callsFrom(const std::string& from) {
    const std::vector<std::string>& all = g_compilerScript.calls;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind(from, 0) == 0) return std::vector<std::string>(all.begin() + long(i), all.end());
    return {};
}

size_t g_failCallocBytes;

}  // namespace apitest

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    if (apitest::g_failCallocBytes && size == 1 && count == apitest::g_failCallocBytes) {
        apitest::g_failCallocBytes = 0;
        return nullptr;
    }
    return __real_calloc(count, size);
}
