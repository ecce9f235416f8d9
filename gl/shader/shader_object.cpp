// Shader objects: creation, deletion and the shader queries, and the lookups
// of the shader/program name table every operation of this folder uses.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/name_table.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"

namespace {

struct StageRow {
    uint32_t type;
    uint32_t code;
};
constexpr StageRow kStageCodes[] = {
    {kGlVertexShader, 0},  {kGlGeometryShader, 1},    {kGlFragmentShader, 2},
    {kGlComputeShader, 3}, {kGlTessControlShader, 4}, {kGlTessEvaluationShader, 5},
};

constexpr int32_t kBoardSourceDeduplication = 30;

// Gives the shader a library object of its stage; false when the library
// has none to give.
bool initShaderObject(ShaderObject* shader, uint32_t name, uint32_t type) {
    shader->refCount = 0;
    shader->kind = kObjectKindShader;
    shader->head.name = name;
    shader->type = type;
    shader->sourceChanged = 0;
    shader->sourceChecksum = 0;
    shader->extraWord0 = 0;
    shader->sourceVersion = shader->compiledVersion = kGlslDefaultVersion;
    shader->compilerShader = g_compilerEntryPoints.OGL_Compiler_CreateShader(shaderStageCode(type));
    return shader->compilerShader != 0;
}

}  // namespace

bool isShaderType(uint32_t type) {
    for (const StageRow& row : kStageCodes)
        if (row.type == type) return true;
    return false;
}

uint32_t shaderStageCode(uint32_t type) {
    for (const StageRow& row : kStageCodes)
        if (row.type == type) return row.code;
    return 0;
}

uint32_t compileFlagCoreOnly(const GLContext* context) {
    const bool compatibility = extIsEnabled(context, "GL_ARB_compatibility") != 0;
    return (context->coreProfile && !compatibility) || context->forwardCompatible ? 1 : 0;
}

uint32_t compileFlagEs(const GLContext* context) {
    return context->api == kApiGles1 || context->api == kApiGles2 ? 1 : 0;
}

bool shaderSourceDeduplicated(const GLContext* context) { return context->workaroundCode == kBoardSourceDeduplication; }

ShaderProgramHead* shaderProgramLookup(GLContext* context, uint32_t name) {
    NameTable* table = context->names.shaderPrograms;
    void* object = nullptr;
    if (!table || !nameTableLookup(context, table, name, &object)) return nullptr;
    return static_cast<ShaderProgramHead*>(object);
}

ShaderObject* shaderLookup(GLContext* context, uint32_t name) {
    ShaderProgramHead* object = shaderProgramLookup(context, name);
    return object && object->kind == kObjectKindShader ? reinterpret_cast<ShaderObject*>(object) : nullptr;
}

ProgramObject* programLookup(GLContext* context, uint32_t name) {
    ShaderProgramHead* object = shaderProgramLookup(context, name);
    return object && object->kind == kObjectKindProgram ? reinterpret_cast<ProgramObject*>(object) : nullptr;
}

void shaderProgramDeleteName(GLContext* context, uint32_t name) {
    NameTable* table = context->names.shaderPrograms;
    if (!table) return;
    NameTableHold hold(table);
    void* object = nullptr;
    if (!nameTableLookup(context, table, name, &object)) {
        nameTableDeleteRange(context, table, name, 1);
        return;
    }
    if (table->freeObject && table->freeObject(context, object)) nameTableStore(context, table, name, nullptr);
}

uint32_t createShaderObject(GLContext* context, uint32_t type) {
    if (glChecksArguments(context) && !isShaderType(type)) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return 0;
    }
    NameTable* table = context->names.shaderPrograms;
    if (!table || !glslCompilerOpen()) return 0;
    const uint32_t name = nameTableGen(context, table, 1);
    if (!name) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    auto* shader = static_cast<ShaderObject*>(calloc(1, sizeof(ShaderObject)));
    if (!shader) {
        nameTableDeleteRange(context, table, name, 1);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    // A library that makes no shader object leaves no GL error: the name is
    // simply 0.
    if (!initShaderObject(shader, name, type)) {
        free(shader);
        nameTableDeleteRange(context, table, name, 1);
        return 0;
    }
    if (!nameTableStore(context, table, name, shader)) {
        g_compilerEntryPoints.OGL_Compiler_DeleteShader(shader->compilerShader);
        free(shader);
        nameTableDeleteRange(context, table, name, 1);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    return name;
}

// A fresh library object for a compiled shader no program holds, so new
// source never disturbs a compiled result; the compile status stays until
// the next compile, and so does the compiled result: the fresh object takes
// it over, so that a program the shader is attached to later links what was
// compiled (new source counts only from the next compile). The old object
// goes only once the new one exists.
bool renewShaderObject(ShaderObject* shader) {
    const OglCompilerHandle fresh = g_compilerEntryPoints.OGL_Compiler_CreateShader(shaderStageCode(shader->type));
    if (!fresh) return false;
    if (shader->compileStatus && g_compilerEntryPoints.OGL_Compiler_CopyShaderObject)
        g_compilerEntryPoints.OGL_Compiler_CopyShaderObject(shader->compilerShader, fresh);
    g_compilerEntryPoints.OGL_Compiler_DeleteShader(shader->compilerShader);
    shader->compilerShader = fresh;
    shader->sourceChecksum = 0;
    shader->sourceChanged = 0;
    shader->extraWord0 = 0;
    return true;
}

void implDeleteShader(GLContext* context, uint32_t name, ShaderObject*) {
    if (name) shaderProgramDeleteName(context, name);
}

bool deleteShaderObject(GLContext* context, ShaderObject* shader) {
    if (shader->attachCount > 0) {
        shader->deletePending = 1;
        return false;
    }
    if (context && context->names.shaderPrograms)
        nameTableDeleteRange(context, context->names.shaderPrograms, shader->head.name, 1);
    if (shader->compilerShader) g_compilerEntryPoints.OGL_Compiler_DeleteShader(shader->compilerShader);
    free(shader->head.label.text);
    free(shader);
    return true;
}

void implGetShaderiv(GLContext* context, uint32_t, uint32_t pname, int32_t* params, ShaderObject* shader) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    switch (pname) {
    case GL_SHADER_TYPE: *params = int32_t(shader->type); return;
    case GL_DELETE_STATUS: *params = shader->deletePending; return;
    case GL_COMPILE_STATUS: *params = shader->compileStatus; return;
    case GL_COMPLETION_STATUS_KHR:
        // A compile is done when glCompileShader returns.
        if (!extIsEnabled(context, "GL_KHR_parallel_shader_compile")) break;
        *params = 1;
        return;
    case GL_INFO_LOG_LENGTH:
        *params = shader->compileRequested ? int32_t(c.OGL_Compiler_GetInfoLogLength(shader->compilerShader, 0)) : 0;
        return;
    case GL_SHADER_SOURCE_LENGTH: {
        const uint32_t length = c.OGL_Compiler_GetShaderSourceLength(shader->compilerShader);
        *params = length > 0 ? int32_t(length + 1) : 0;
        return;
    }
    default: break;
    }
    if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
}

void copyCompilerInfoLog(OglCompilerHandle object, uint32_t kind, bool made, int32_t bufSize, int32_t* length,
                         char* infoLog) {
    if (!infoLog) return;
    if (bufSize <= 0) {
        // Nothing fits, not even the terminator (a negative size arrives
        // only with checking off).
        if (length) *length = 0;
        return;
    }
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const int64_t total = made ? c.OGL_Compiler_GetInfoLogLength(object, kind) : 0;
    const int64_t n = total <= 0 ? 0 : (bufSize < total ? bufSize : total) - 1;
    const char* text = n > 0 ? c.OGL_Compiler_GetInfoLog(object, kind) : nullptr;
    // The library's text may be shorter than its length said; the rest of
    // the answer is zeros, never bytes beyond the text.
    const size_t available = text ? strnlen(text, size_t(n)) : 0;
    if (available) memcpy(infoLog, text, available);
    memset(infoLog + available, 0, size_t(n) - available + 1);
    if (length) *length = int32_t(n);
}

// The library's own messages: applications print what the compiler said.
void implGetShaderInfoLog(GLContext*, uint32_t, int32_t bufSize, int32_t* length, char* infoLog, ShaderObject* shader) {
    copyCompilerInfoLog(shader->compilerShader, 0, shader->compileRequested, bufSize, length, infoLog);
}

bool implIsShader(GLContext* context, uint32_t name) { return name && shaderLookup(context, name) != nullptr; }

void implReleaseShaderCompiler(GLContext*) {}

void implMaxShaderCompilerThreads(GLContext* context, uint32_t count) {
    if (ProgramState* state = context->modules.programs) state->maxCompilerThreads = count;
}

uint32_t maxShaderCompilerThreads(const GLContext* context) {
    const ProgramState* state = context->modules.programs;
    return state ? state->maxCompilerThreads : kAnyCompilerThreads;
}
