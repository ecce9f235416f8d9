#include "gl/shader/subroutine_selection.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/shader/uniform_values.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/state_dirty.h"

namespace {

// Copies a name cut to bufSize; nothing for a size of 0 or less.
void copyName(const char* source, int32_t bufSize, int32_t* length, char* name) {
    if (bufSize <= 0 && !length) return;
    const size_t l = source ? strlen(source) : 0;
    const int64_t n = bufSize <= 0 ? 0 : (int64_t(bufSize) < int64_t(l) + 1 ? bufSize : int64_t(l) + 1);
    if (name && n > 0) {
        memcpy(name, source, size_t(n - 1));
        name[n - 1] = 0;
    }
    if (length) *length = n > 0 ? int32_t(n - 1) : 0;
}

const LinkedSubroutineUniform* activeSubroutineUniform(const ProgramObject* program, uint32_t stage, uint32_t index) {
    const ProgramLinkInfo* info = program->linkInfo;
    const int32_t record = subroutineUniformRecord(info, stage, index);
    return record < 0 ? nullptr : &info->subroutineUniforms[record];
}

// The program that supplies a shader type's stage, with the checks of the
// selection commands; null when the call ends.
ProgramObject* selectionProgram(GLContext* context, uint32_t shaderType, int* stage) {
    const bool checks = glChecksArguments(context);
    *stage = subroutineStageOfShaderType(shaderType);
    if (*stage < 0) {
        if (checks) glRecordErrorIn(context, kGLInvalidEnum);
        return nullptr;
    }
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, uint32_t(*stage));
    if (!program || !program->linkInfo) {
        if (checks) glRecordErrorIn(context, kGLInvalidOperation);
        return nullptr;
    }
    return program;
}

}  // namespace

int subroutineStageOfShaderType(uint32_t shaderType) {
    switch (shaderType) {
    case GL_VERTEX_SHADER: return 0;
    case GL_FRAGMENT_SHADER: return 1;
    case GL_COMPUTE_SHADER: return 2;
    case GL_GEOMETRY_SHADER: return 3;
    case GL_TESS_CONTROL_SHADER: return 4;
    case GL_TESS_EVALUATION_SHADER: return 5;
    default: return -1;
    }
}

int32_t implGetSubroutineUniformLocation(GLContext*, const ProgramObject* program, uint32_t stage, const char* name) {
    uint32_t baseLength = 0, index = 0;
    bool hasIndex = false;
    if (!program->linkStatus || !name || !parseResourceArrayName(name, &baseLength, &index, &hasIndex)) return -1;
    int32_t location = -1;
    return findSubroutineUniformLocation(program, stage, name, baseLength, index, &location) ? location : -1;
}

void implGetActiveSubroutineName(GLContext*, const ProgramObject* program, uint32_t stage, uint32_t index,
                                 int32_t bufSize, int32_t* length, char* name) {
    uint32_t found = 0;
    if (!findSubroutineByIndex(program, stage, index, &found)) return;
    copyName(program->linkInfo->subroutines[found].name, bufSize, length, name);
}

void implGetActiveSubroutineUniformName(GLContext*, const ProgramObject* program, uint32_t stage, uint32_t index,
                                        int32_t bufSize, int32_t* length, char* name) {
    if (const LinkedSubroutineUniform* u = activeSubroutineUniform(program, stage, index))
        copyName(u->name, bufSize, length, name);
}

void implGetActiveSubroutineUniformiv(GLContext*, const ProgramObject* program, uint32_t stage, uint32_t index,
                                      uint32_t pname, int32_t* values) {
    const LinkedSubroutineUniform* u = values ? activeSubroutineUniform(program, stage, index) : nullptr;
    if (!u) return;
    switch (pname) {
    case GL_NUM_COMPATIBLE_SUBROUTINES: *values = int32_t(u->stageCompatibleCount[stage]); return;
    case GL_COMPATIBLE_SUBROUTINES:
        for (uint32_t k = 0; u->stageCompatible[stage] && k < u->stageCompatibleCount[stage]; ++k)
            values[k] = int32_t(u->stageCompatible[stage][k]);
        return;
    case GL_UNIFORM_SIZE: *values = int32_t(u->stageArraySize[stage]); return;
    case GL_UNIFORM_NAME_LENGTH: *values = int32_t(u->name ? strlen(u->name) : 0) + 1; return;
    default: return;
    }
}

bool programStageValue(const ProgramObject* program, uint32_t stage, uint32_t pname, int32_t* value) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (stage >= uint32_t(kLinkStageCount)) return false;
    const auto get = [info](const uint32_t* perStage, uint32_t s) { return info ? int32_t(perStage[s]) : 0; };
    switch (pname) {
    case GL_ACTIVE_SUBROUTINES: *value = get(info ? info->stageSubroutineCount : nullptr, stage); return true;
    case GL_ACTIVE_SUBROUTINE_UNIFORMS:
        *value = get(info ? info->stageSubroutineUniformCount : nullptr, stage);
        return true;
    case GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS:
        *value = get(info ? info->stageSubroutineUniformLocations : nullptr, stage);
        return true;
    case GL_ACTIVE_SUBROUTINE_MAX_LENGTH:
        *value = get(info ? info->subroutineMaxNameLength : nullptr, stage);
        return true;
    case GL_ACTIVE_SUBROUTINE_UNIFORM_MAX_LENGTH:
        *value = get(info ? info->subroutineUniformMaxNameLength : nullptr, stage);
        return true;
    default: return false;
    }
}

void uniformSubroutines(GLContext* context, uint32_t shaderType, int32_t count, const uint32_t* indices) {
    const bool checks = glChecksArguments(context);
    int stage = -1;
    ProgramObject* program = selectionProgram(context, shaderType, &stage);
    if (!program) return;
    ProgramLinkInfo* info = program->linkInfo;
    SubroutineSelection& selection = info->stageSubroutineSelection[stage];
    const uint32_t locations = info->stageSubroutineUniformLocations[stage];
    if (checks) {
        if (count < 0 || uint32_t(count) != locations) return glRecordErrorIn(context, kGLInvalidValue);
        // The application's array is read below: a missing one is refused
        // rather than read.
        if (count > 0 && !indices) return glRecordErrorIn(context, kGLInvalidValue);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t record = 0, found = 0;
            if (!findSubroutineUniformByLocation(program, uint32_t(stage), uint32_t(i), &record)) continue;
            const LinkedSubroutineUniform& u = info->subroutineUniforms[record];
            if (indices[i] > info->stageMaxSubroutineIndex[stage]) return glRecordErrorIn(context, kGLInvalidValue);
            bool compatible = false;
            for (uint32_t k = 0; u.stageCompatible[stage] && k < u.stageCompatibleCount[stage]; ++k)
                compatible = compatible || u.stageCompatible[stage][k] == indices[i];
            if (!compatible) return glRecordErrorIn(context, kGLInvalidOperation);
            if (!findSubroutineByIndex(program, uint32_t(stage), indices[i], &found))
                return glRecordErrorIn(context, kGLInvalidValue);
        }
    }
    // Unchecked, no more is stored than the stage has locations.
    if (count <= 0 || !indices || !selection.selectedIndices) return;
    const uint32_t n = uint32_t(count) < selection.length ? uint32_t(count) : selection.length;
    if (memcmp(selection.selectedIndices, indices, n * sizeof(uint32_t)) == 0) return;
    memcpy(selection.selectedIndices, indices, n * sizeof(uint32_t));
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceSubroutines);
    programStoreSubroutineSelection(context, program, true);
}

void getUniformSubroutine(GLContext* context, uint32_t shaderType, int32_t location, uint32_t* params) {
    const bool checks = glChecksArguments(context);
    int stage = -1;
    ProgramObject* program = selectionProgram(context, shaderType, &stage);
    if (!program) return;
    const ProgramLinkInfo* info = program->linkInfo;
    if (location < 0 || int64_t(location) >= int64_t(info->stageSubroutineUniformLocations[stage])) {
        if (checks) glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    if (!params) return;
    uint32_t record = 0;
    if (!findSubroutineUniformByLocation(program, uint32_t(stage), uint32_t(location), &record)) {
        *params = 0xFFFFFFFFu;
        return;
    }
    const SubroutineSelection& selection = info->stageSubroutineSelection[stage];
    if (selection.selectedIndices && uint32_t(location) < selection.length)
        *params = selection.selectedIndices[location];
}

void programStoreSubroutineSelection(GLContext* context, ProgramObject* program, bool flush) {
    ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    if (!info || !info->subroutineUniforms) return;
    bool changed = false;
    for (uint32_t i = 0; i < info->subroutineUniformCount; ++i) {
        const LinkedSubroutineUniform& u = info->subroutineUniforms[i];
        for (uint32_t k = 0; k < kLinkStageCount; ++k) {
            if (!u.stageActive[k] || u.stageSlot[k] >= kProgramStorageSlots) continue;
            UniformStorageHolder* holder = program->uniformHolders[k][u.stageSlot[k]];
            UniformStorage* storage = holder ? holder->storage : nullptr;
            const SubroutineSelection& sel = info->stageSubroutineSelection[k];
            const uint32_t elements = std::max(1u, u.stageArraySize[k]);
            if (!storage || !storage->words || !sel.selectedIndices || u.stageEndComponent[k] < 4ull * elements)
                continue;
            const uint64_t first = u.stageEndComponent[k] - 4ull * elements, words = storage->byteSize / 4;
            for (uint32_t e = 0; e < elements; ++e) {
                const uint64_t location = uint64_t(u.stageLocation[k]) + e, word = first + 4ull * e;
                if (location >= sel.length || word >= words) break;
                const uint32_t value = sel.selectedIndices[location];
                if (storage->words[word] == value) continue;
                if (flush && !changed) flushPendingVertices(context);
                storage->words[word] = value;
                if (storage->dirty) storage->dirty[word] = 1;
                uniformMarkHolderDirty(holder);
                changed = true;
            }
        }
    }
    if (changed) stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceUniformValues);
}
