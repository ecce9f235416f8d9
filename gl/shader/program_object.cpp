// Program objects: creation, the attached-shader array, deletion, and
// glCreateShaderProgramv.
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/program_binary.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/shader/context_modules.h"

namespace {

void freeStageBinary(StageBinary& binary) {
    free(binary.data);
    binary = StageBinary{};
}

// The parts creation and deletion share: everything the record owns.
void freeProgramParts(ProgramObject* program) {
    if (program->linkInfo) {
        freeProgramLinkInfo(program->linkInfo);
        free(program->linkInfo);
    }
    free(program->attachedShaders);
    free(program->attribLocations);
    free(program->fragDataLocations);
    for (StageBinary* b : {&program->vertexBinary, &program->fragmentBinary, &program->tessControlBinary,
                           &program->tessEvalBinary, &program->geometryBinary, &program->computeBinary})
        freeStageBinary(*b);
    freeProgramBinaryInfo(program);
    free(program->binaryHeader);
    free(program->hwProgram);
    free(program->head.label.text);
    pthread_mutex_destroy(&program->mutex);
    free(program);
}

bool initProgramObject(GLContext* context, ProgramObject* program, uint32_t name) {
    program->kind = kObjectKindProgram;
    program->head.name = name;
    program->refCount = 0;
    program->initialising = 1;
    if (!resetProgramLocations(context, program)) return false;
    if (!program->internal) {
        program->attachedShaders = static_cast<ShaderObject**>(calloc(kShaderSlotsStep, sizeof(ShaderObject*)));
        if (!program->attachedShaders) return false;
        program->shaderCapacity = kShaderSlotsStep;
        program->geometryVerticesOut = 0;
        program->geometryInputType = GL_TRIANGLES;
        program->geometryOutputType = GL_TRIANGLE_STRIP;
        program->separable = 0;
        program->binaryInfo = nullptr;
        program->arbProgram = nullptr;
        program->linkInfo = static_cast<ProgramLinkInfo*>(calloc(1, sizeof(ProgramLinkInfo)));
        if (!program->linkInfo) return false;
        initProgramLinkInfo(program->linkInfo);
        program->compilerProgram = g_compilerEntryPoints.OGL_Compiler_CreateProgram();
        if (!program->compilerProgram) return false;
    }
    program->initialising = 0;
    return true;
}

ProgramObject* newProgramRecord(GLContext* context, uint32_t name, bool internal) {
    auto* program = static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject)));
    if (!program) return nullptr;
    program->internal = internal ? 1 : 0;
    program->fragDataLocationCount = context->limits.maxDrawBuffers;
    program->fragDataLocations =
        static_cast<int32_t*>(calloc(program->fragDataLocationCount ? program->fragDataLocationCount : 1, 4));
    pthread_mutex_init(&program->mutex, nullptr);
    if (!program->fragDataLocations || !initProgramObject(context, program, name)) {
        freeProgramParts(program);
        return nullptr;
    }
    return program;
}

// Frees a shader through the table's callback and clears its entry when the
// callback freed it (the entry may already be gone while a table is torn
// down).
void deleteShaderThroughTable(GLContext* context, ShaderObject* shader) {
    NameTable* table = context->names.shaderPrograms;
    const uint32_t name = shader->head.name;
    if (!deleteShaderObject(context, shader) || !table) return;
    if (nameTableObject(context, table, name) == shader) nameTableStore(context, table, name, nullptr);
}

void detachSlot(GLContext* context, ProgramObject* program, uint32_t slot) {
    ShaderObject* shader = program->attachedShaders[slot];
    program->attachedShaders[slot] = nullptr;
    --program->attachedCount;
    g_compilerEntryPoints.OGL_Compiler_ProgramDetachShader(program->compilerProgram, shader->compilerShader);
    if (shader->attachCount) --shader->attachCount;
    // A generated tessellation-control shader belongs to the link that made
    // it; a separable program keeps its own until it is deleted.
    if ((shader->deletePending && shader->attachCount == 0) || (shader->generated && !program->separable))
        deleteShaderThroughTable(context, shader);
}

}  // namespace

void advanceProgramStateSerial(ProgramObject* program) {
    // Contexts of every share group draw from this one counter; the atomic
    // guards it. 0 is left to programs never linked.
    static std::atomic<uint32_t> last{0};
    uint32_t serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    if (serial == 0) serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
    program->stateSerial = serial;
}

uint32_t createProgramObject(GLContext* context, uint32_t slot) {
    if (slot > 0) {
        ProgramObject* program = newProgramRecord(context, slot, true);
        if (!program) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return 0;
        }
        if (ProgramObject* old = context->modules.fixedFunctionProgram) deleteProgramObject(context, old);
        context->modules.fixedFunctionProgram = program;
        return slot;
    }
    NameTable* table = context->names.shaderPrograms;
    if (!table || !glslCompilerOpen()) return 0;
    const uint32_t name = nameTableGen(context, table, 1);
    if (!name) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    ProgramObject* program = newProgramRecord(context, name, false);
    if (!program || !nameTableStore(context, table, name, program)) {
        // A library that makes no program leaves the same trace as memory
        // running out: no name.
        if (program) {
            g_compilerEntryPoints.OGL_Compiler_DeleteProgram(program->compilerProgram);
            freeProgramParts(program);
        }
        nameTableDeleteRange(context, table, name, 1);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    return name;
}

uint32_t implCreateProgram(GLContext* context) { return createProgramObject(context, 0); }

uint32_t programFindFreeShaderSlot(const ProgramObject* program) {
    for (uint32_t i = 0; i < program->shaderCapacity; ++i)
        if (!program->attachedShaders[i]) return i;
    return program->shaderCapacity;
}

uint32_t programFindShader(const ProgramObject* program, const ShaderObject* shader) {
    for (uint32_t i = 0; i < program->shaderCapacity; ++i)
        if (program->attachedShaders[i] == shader) return i;
    return program->shaderCapacity;
}

uint32_t programFindShaderOfType(const ProgramObject* program, uint32_t type) {
    for (uint32_t i = 0; i < program->shaderCapacity; ++i)
        if (program->attachedShaders[i] && program->attachedShaders[i]->type == type) return i;
    return program->shaderCapacity;
}

ShaderObject* programFindAttachedShader(const ProgramObject* program, uint32_t type) {
    const uint32_t i = programFindShaderOfType(program, type);
    return i < program->shaderCapacity ? program->attachedShaders[i] : nullptr;
}

bool programHasShaderConflict(const GLContext* context, const ProgramObject* program, const ShaderObject* shader) {
    // GL ES allows one shader per stage; desktop GL only refuses the same
    // shader twice.
    if (context->api == kApiGles1 || context->api == kApiGles2)
        return programFindShaderOfType(program, shader->type) < program->shaderCapacity;
    return programFindShader(program, shader) < program->shaderCapacity;
}

void implAttachShader(GLContext* context, ProgramObject* program, ShaderObject* shader) {
    if (glChecksArguments(context) && programHasShaderConflict(context, program, shader)) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    uint32_t slot = programFindFreeShaderSlot(program);
    if (slot == program->shaderCapacity) {
        const uint32_t capacity = program->shaderCapacity + kShaderSlotsStep;
        auto* grown = static_cast<ShaderObject**>(calloc(capacity, sizeof(ShaderObject*)));
        if (!grown) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        memcpy(grown, program->attachedShaders, program->shaderCapacity * sizeof(ShaderObject*));
        free(program->attachedShaders);
        program->attachedShaders = grown;
        program->shaderCapacity = capacity;
    }
    program->attachedShaders[slot] = shader;
    ++program->attachedCount;
    if (g_compilerEntryPoints.OGL_Compiler_ProgramAttachShader(program->compilerProgram, shader->compilerShader)) {
        ++shader->attachCount;
        return;
    }
    // The library refused: the entry goes again, so that no later detach
    // counts an attachment that never was.
    program->attachedShaders[slot] = nullptr;
    --program->attachedCount;
    glRecordErrorIn(context, kGLOutOfMemory);
}

void implDetachShader(GLContext* context, ProgramObject* program, ShaderObject* shader) {
    const uint32_t slot = programFindShader(program, shader);
    if (slot == program->shaderCapacity) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    detachSlot(context, program, slot);
}

void implDeleteProgram(GLContext* context, uint32_t name, ProgramObject*) {
    if (name) shaderProgramDeleteName(context, name);
}

bool implIsProgram(GLContext* context, uint32_t name) { return name && programLookup(context, name) != nullptr; }

bool deleteProgramObject(GLContext* context, ProgramObject* program) {
    if (program->refCount > 0) {
        program->deletePending = 1;
        return false;
    }
    // A generated program's stages belong to the fixed-function caches: only
    // its record goes (freeProgramParts frees it).
    if (program->hwProgram && !program->internal && context && context->hooks.Reserved159)
        context->hooks.Reserved159(context, &program->hwProgram);
    for (uint32_t slot = 0; program->attachedShaders && slot < program->shaderCapacity; ++slot)
        if (program->attachedShaders[slot]) detachSlot(context, program, slot);
    if (program->compilerProgram) g_compilerEntryPoints.OGL_Compiler_DeleteProgram(program->compilerProgram);
    // The storages of assembly and fixed-function program objects belong
    // to the modules that made them.
    if (context && programIsGlsl(program))
        for (auto& stage : program->uniformHolders)
            for (UniformStorageHolder*& holder : stage) {
                uniformStorageRelease(context, holder);
                holder = nullptr;
            }
    if (!program->internal && context && context->names.shaderPrograms)
        nameTableDeleteRange(context, context->names.shaderPrograms, program->head.name, 1);
    freeProgramParts(program);
    return true;
}

const char* shaderStageWord(uint32_t type) {
    switch (type) {
    case kGlVertexShader: return "vertex";
    case kGlFragmentShader: return "fragment";
    case kGlGeometryShader: return "geometry";
    case kGlTessControlShader: return "tessellation control";
    case kGlTessEvaluationShader: return "tessellation evaluation";
    default: return "compute";
    }
}

void programSetInfoLog(ProgramObject* program, const char* text) {
    g_compilerEntryPoints.OGL_Compiler_SetInfoLog(program->compilerProgram, text);
}

uint32_t implCreateShaderProgramv(GLContext* context, uint32_t type, int32_t count, const char* const* strings,
                                  uint32_t shaderName) {
    (void)type;
    if (!shaderName) return 0;
    ShaderObject* shader = shaderLookup(context, shaderName);
    if (!shader) return 0;
    implShaderSource(context, shaderName, count, strings, nullptr, shader);
    implCompileShader(context, shaderName, shader);
    const uint32_t name = createProgramObject(context, 0);
    ProgramObject* program = name ? programLookup(context, name) : nullptr;
    if (!program) {
        implDeleteShader(context, shaderName, shader);
        return 0;
    }
    program->separable = 1;
    if (shader->compileStatus) {
        implAttachShader(context, program, shader);
        implLinkProgram(context, name, program);
        implDetachShader(context, program, shader);
    } else {
        program->separable = 0;
    }
    int32_t logLength = 0;
    implGetShaderiv(context, shaderName, GL_INFO_LOG_LENGTH, &logLength, shader);
    if (logLength > 0) {
        if (char* log = static_cast<char*>(calloc(size_t(logLength), 1))) {
            implGetShaderInfoLog(context, shaderName, logLength, nullptr, log, shader);
            programSetInfoLog(program, log);
            free(log);
        } else {
            glRecordErrorIn(context, kGLOutOfMemory);
        }
    }
    implDeleteShader(context, shaderName, shader);
    return name;
}
