// Entries of the program-interface, active-resource, subroutine and
// uniform-read commands: names are looked up in the context's
// shader/program table, the checks run in the order the GL gives them
// while the context asks for them, then gl/shader/ answers.
#include "gl/api/core/program_interface_entries_core.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/shader/active_resource_queries.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/program_resources.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/subroutine_selection.h"
#include "gl/shader/uniform_reads.h"
#include "gl/context/query_convert.h"

namespace {

// A refusal of a command with a result: the error, and the value the
// command returns after it.
template <typename Result>
Result refused(GLContext* context, uint32_t code, Result value) {
    refuse(context, code);
    return value;
}

// The program of a name: no object GL_INVALID_VALUE, another kind
// GL_INVALID_OPERATION (each while checking is on). Null when the call
// ends; unchecked, whenever no program is there.
ProgramObject* programNamed(GLContext* context, uint32_t name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindProgram) return reinterpret_cast<ProgramObject*>(object);
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

const ProgramLinkInfo* infoOf(const ProgramObject* p) { return p->linkInfo; }

uint32_t blockCount(const ProgramObject* p) {
    return infoOf(p) && infoOf(p)->uniformBlocks ? infoOf(p)->uniformBlockCount : 0;
}

uint32_t storageBlockCount(const ProgramObject* p) {
    return infoOf(p) && infoOf(p)->storageBlocks ? infoOf(p)->storageBlockCount : 0;
}

bool interfaceQueryable(uint32_t interface) {
    return (interface >= GL_UNIFORM && interface <= GL_SHADER_STORAGE_BLOCK) ||
           (interface >= GL_VERTEX_SUBROUTINE && interface <= GL_TRANSFORM_FEEDBACK_VARYING) ||
           interface == GL_ATOMIC_COUNTER_BUFFER || interface == GL_TRANSFORM_FEEDBACK_BUFFER;
}

bool subroutineUniformInterface(uint32_t interface) {
    return interface >= GL_VERTEX_SUBROUTINE_UNIFORM && interface <= GL_COMPUTE_SUBROUTINE_UNIFORM;
}

// glGetActiveAtomicCounterBufferiv's pnames and the resource property each
// stands for.
uint32_t atomicBufferProperty(uint32_t pname) {
    switch (pname) {
    case GL_ATOMIC_COUNTER_BUFFER_BINDING: return GL_BUFFER_BINDING;
    case GL_ATOMIC_COUNTER_BUFFER_DATA_SIZE: return GL_BUFFER_DATA_SIZE;
    case GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTERS: return GL_NUM_ACTIVE_VARIABLES;
    case GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTER_INDICES: return GL_ACTIVE_VARIABLES;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_VERTEX_SHADER: return GL_REFERENCED_BY_VERTEX_SHADER;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_TESS_CONTROL_SHADER: return GL_REFERENCED_BY_TESS_CONTROL_SHADER;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_TESS_EVALUATION_SHADER: return GL_REFERENCED_BY_TESS_EVALUATION_SHADER;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_GEOMETRY_SHADER: return GL_REFERENCED_BY_GEOMETRY_SHADER;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_FRAGMENT_SHADER: return GL_REFERENCED_BY_FRAGMENT_SHADER;
    case GL_ATOMIC_COUNTER_BUFFER_REFERENCED_BY_COMPUTE_SHADER: return GL_REFERENCED_BY_COMPUTE_SHADER;
    default: return 0;
    }
}

// The subroutine commands' common start: the program, then the stage of
// the shader type. Null when the call ends.
ProgramObject* subroutineProgram(GLContext* context, uint32_t name, uint32_t shaderType, int* stage) {
    const bool checks = entryChecks(context);
    if (checks && !name) {
        refuse(context, kGLInvalidValue);
        return nullptr;
    }
    ProgramObject* program = programNamed(context, name, checks);
    if (!program) return nullptr;
    *stage = subroutineStageOfShaderType(shaderType);
    if (*stage < 0) {
        if (checks) refuse(context, kGLInvalidEnum);
        return nullptr;
    }
    return program;
}

void readUniform(GLContext* context, GLuint program, GLint location, uint32_t valueKind, bool units, int32_t bufSize,
                 void* params) {
    getUniformValues(context, program, location, UniformReadKind{valueKind, units, bufSize}, params);
}

}  // namespace

// ---- Active uniforms and blocks -----------------------------------------------------

void glGetActiveUniform_core_body(GLContext* context, GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
                                  GLint* size, GLenum* type, GLchar* name) {
    implGetActiveUniform(context, program, index, bufSize, length, size, type, name);
}

void glGetUniformIndices_core_body(GLContext* context, GLuint name, GLsizei count, const GLchar* const* names,
                                   GLuint* indices) {
    const bool checks = entryChecks(context);
    if (checks && (!name || count <= 0 || !names || !indices)) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (program && names && indices) implGetUniformIndices(context, count, names, indices, program);
}

void glGetActiveUniformsiv_core_body(GLContext* context, GLuint name, GLsizei count, const GLuint* indices,
                                     GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && (!name || count <= 0 || !indices || !params)) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (program && indices && params) implGetActiveUniformsiv(context, count, indices, pname, params, program);
}

void glGetActiveUniformName_core_body(GLContext* context, GLuint program, GLuint index, GLsizei bufSize,
                                      GLsizei* length, GLchar* name) {
    implGetProgramResourceName(context, program, GL_UNIFORM, index, bufSize, length, name);
}

GLuint glGetUniformBlockIndex_core_body(GLContext* context, GLuint name, const GLchar* blockName) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !blockName)) return refused(context, kGLInvalidValue, GL_INVALID_INDEX);
    const ProgramObject* program = programNamed(context, name, checks);
    return program ? implGetUniformBlockIndex(context, program, blockName) : GL_INVALID_INDEX;
}

void glGetActiveUniformBlockiv_core_body(GLContext* context, GLuint name, GLuint index, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !params)) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    if (index >= blockCount(program)) {
        if (checks) refuse(context, kGLInvalidValue);
        return;
    }
    const LinkedUniformBlock& b = infoOf(program)->uniformBlocks[index];
    int stage = -1;
    switch (pname) {
    case GL_UNIFORM_BLOCK_BINDING: *params = b.binding; return;
    case GL_UNIFORM_BLOCK_DATA_SIZE: *params = GLint(b.dataSize); return;
    case GL_UNIFORM_BLOCK_NAME_LENGTH: *params = GLint(b.name ? strlen(b.name) : 0) + 1; return;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS: *params = GLint(b.activeVariableCount); return;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES:
        for (uint32_t k = 0; b.activeVariables && k < b.activeVariableCount; ++k)
            params[k] = GLint(b.activeVariables[k]);
        return;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER: stage = 0; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER: stage = 1; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_COMPUTE_SHADER: stage = 2; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_GEOMETRY_SHADER: stage = 3; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_TESS_CONTROL_SHADER: stage = 4; break;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_TESS_EVALUATION_SHADER: stage = 5; break;
    default:
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    *params = b.stageUsed[stage] ? 1 : 0;
}

void glGetActiveUniformBlockName_core_body(GLContext* context, GLuint name, GLuint index, GLsizei bufSize,
                                           GLsizei* length, GLchar* blockName) {
    const bool checks = entryChecks(context);
    if (checks && (!name || bufSize < 0)) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    if (checks && index >= blockCount(program)) return refuse(context, kGLInvalidValue);
    implGetActiveUniformBlockName(context, program, index, bufSize, length, blockName);
}

void glUniformBlockBinding_core_body(GLContext* context, GLuint name, GLuint index, GLuint binding) {
    const bool checks = entryChecks(context);
    if (checks && (!name || binding >= context->limits.maxUniformBufferBindings))
        return refuse(context, kGLInvalidValue);
    ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    if (checks && index >= blockCount(program)) return refuse(context, kGLInvalidValue);
    implUniformBlockBinding(context, program, index, binding);
}

void glShaderStorageBlockBinding_core_body(GLContext* context, GLuint name, GLuint index, GLuint binding) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refuse(context, kGLInvalidValue);
    ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    if (checks && (index >= storageBlockCount(program) || binding >= context->limits.maxShaderStorageBufferBindings))
        return refuse(context, kGLInvalidValue);
    implShaderStorageBlockBinding(context, program, index, binding);
}

void glGetActiveAtomicCounterBufferiv_core_body(GLContext* context, GLuint name, GLuint index, GLenum pname,
                                                GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    const uint32_t prop = atomicBufferProperty(pname);
    if (!prop) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    if (params) getAtomicCounterBufferProps(context, program, index, 1, &prop, 8, nullptr, params);
}

// ---- Program-interface queries -------------------------------------------------------

void glGetProgramInterfaceiv_core_body(GLContext* context, GLuint name, GLenum interface, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refuse(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return;
    if (checks) {
        if (!interfaceQueryable(interface)) return refuse(context, kGLInvalidEnum);
        if (pname != GL_ACTIVE_RESOURCES && pname != GL_MAX_NAME_LENGTH && pname != GL_MAX_NUM_ACTIVE_VARIABLES &&
            pname != GL_MAX_NUM_COMPATIBLE_SUBROUTINES)
            return refuse(context, kGLInvalidEnum);
        const bool buffers = interface == GL_ATOMIC_COUNTER_BUFFER || interface == GL_TRANSFORM_FEEDBACK_BUFFER;
        if (pname == GL_MAX_NAME_LENGTH && buffers) return refuse(context, kGLInvalidOperation);
        if (pname == GL_MAX_NUM_ACTIVE_VARIABLES && !buffers && interface != GL_UNIFORM_BLOCK &&
            interface != GL_SHADER_STORAGE_BLOCK)
            return refuse(context, kGLInvalidOperation);
        if (pname == GL_MAX_NUM_COMPATIBLE_SUBROUTINES && !subroutineUniformInterface(interface))
            return refuse(context, kGLInvalidOperation);
    }
    implGetProgramInterfaceiv(context, program, interface, pname, params);
}

GLuint glGetProgramResourceIndex_core_body(GLContext* context, GLuint name, GLenum interface, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refused(context, kGLInvalidValue, GL_INVALID_INDEX);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return GL_INVALID_INDEX;
    if (interface < GL_UNIFORM || interface > GL_TRANSFORM_FEEDBACK_VARYING || interface == GL_IS_PER_PATCH) {
        if (checks) refuse(context, kGLInvalidEnum);
        return GL_INVALID_INDEX;
    }
    return implGetProgramResourceIndex(context, program, interface, text);
}

void glGetProgramResourceName_core_body(GLContext* context, GLuint program, GLenum interface, GLuint index,
                                        GLsizei bufSize, GLsizei* length, GLchar* name) {
    implGetProgramResourceName(context, program, interface, index, bufSize, length, name);
}

void glGetProgramResourceiv_core_body(GLContext* context, GLuint program, GLenum interface, GLuint index,
                                      GLsizei propCount, const GLenum* props, GLsizei bufSize, GLsizei* length,
                                      GLint* params) {
    implGetProgramResourceiv(context, program, interface, index, propCount, props, bufSize, length, params);
}

GLint glGetProgramResourceLocation_core_body(GLContext* context, GLuint name, GLenum interface, const GLchar* text) {
    const bool checks = entryChecks(context);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return -1;
    if (!program->linkStatus) return checks ? refused(context, kGLInvalidOperation, -1) : -1;
    if (interface != GL_UNIFORM && interface != GL_PROGRAM_INPUT && interface != GL_PROGRAM_OUTPUT &&
        !subroutineUniformInterface(interface))
        return checks ? refused(context, kGLInvalidEnum, -1) : -1;
    return implGetProgramResourceLocation(context, program, interface, text);
}

GLint glGetProgramResourceLocationIndex_core_body(GLContext* context, GLuint name, GLenum interface,
                                                  const GLchar* text) {
    const bool checks = entryChecks(context);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return -1;
    if (!program->linkStatus) return checks ? refused(context, kGLInvalidOperation, -1) : -1;
    if (interface != GL_PROGRAM_OUTPUT) return checks ? refused(context, kGLInvalidEnum, -1) : -1;
    return implGetProgramResourceLocationIndex(context, program, interface, text);
}

// ---- Subroutines ----------------------------------------------------------------------

GLint glGetSubroutineUniformLocation_core_body(GLContext* context, GLuint name, GLenum shaderType, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refuseWith<GLint>(context, kGLInvalidValue);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return 0;
    if (!program->linkStatus && checks) return refused(context, kGLInvalidOperation, -1);
    const int stage = subroutineStageOfShaderType(shaderType);
    if (stage < 0) return checks ? refused(context, kGLInvalidEnum, -1) : -1;
    return implGetSubroutineUniformLocation(context, program, uint32_t(stage), text);
}

GLuint glGetSubroutineIndex_core_body(GLContext* context, GLuint name, GLenum shaderType, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && !name) return refused(context, kGLInvalidValue, GL_INVALID_INDEX);
    const ProgramObject* program = programNamed(context, name, checks);
    if (!program) return GL_INVALID_INDEX;
    const int stage = subroutineStageOfShaderType(shaderType);
    if (stage < 0) return checks ? refused(context, kGLInvalidEnum, GL_INVALID_INDEX) : GL_INVALID_INDEX;
    return implGetSubroutineIndex(program, uint32_t(stage), text);
}

void glGetActiveSubroutineUniformiv_core_body(GLContext* context, GLuint name, GLenum shaderType, GLuint index,
                                              GLenum pname, GLint* values) {
    int stage = -1;
    const ProgramObject* program = subroutineProgram(context, name, shaderType, &stage);
    if (!program) return;
    if (entryChecks(context)) {
        const ProgramLinkInfo* info = infoOf(program);
        if (!info || index >= info->stageSubroutineUniformCount[stage]) return refuse(context, kGLInvalidValue);
        if (pname != GL_UNIFORM_SIZE && pname != GL_UNIFORM_NAME_LENGTH && pname != GL_NUM_COMPATIBLE_SUBROUTINES &&
            pname != GL_COMPATIBLE_SUBROUTINES)
            return refuse(context, kGLInvalidEnum);
    }
    implGetActiveSubroutineUniformiv(context, program, uint32_t(stage), index, pname, values);
}

void glGetActiveSubroutineUniformName_core_body(GLContext* context, GLuint name, GLenum shaderType, GLuint index,
                                                GLsizei bufSize, GLsizei* length, GLchar* text) {
    int stage = -1;
    const ProgramObject* program = subroutineProgram(context, name, shaderType, &stage);
    if (!program) return;
    const ProgramLinkInfo* info = infoOf(program);
    if (entryChecks(context) && (!info || index >= info->stageSubroutineUniformCount[stage]))
        return refuse(context, kGLInvalidValue);
    implGetActiveSubroutineUniformName(context, program, uint32_t(stage), index, bufSize, length, text);
}

void glGetActiveSubroutineName_core_body(GLContext* context, GLuint name, GLenum shaderType, GLuint index,
                                         GLsizei bufSize, GLsizei* length, GLchar* text) {
    int stage = -1;
    const ProgramObject* program = subroutineProgram(context, name, shaderType, &stage);
    if (!program) return;
    const ProgramLinkInfo* info = infoOf(program);
    if (entryChecks(context) && (!info || index >= info->stageSubroutineCount[stage]))
        return refuse(context, kGLInvalidValue);
    implGetActiveSubroutineName(context, program, uint32_t(stage), index, bufSize, length, text);
}

void glUniformSubroutinesuiv_core_body(GLContext* context, GLenum shaderType, GLsizei count, const GLuint* indices) {
    uniformSubroutines(context, shaderType, count, indices);
}

void glGetUniformSubroutineuiv_core_body(GLContext* context, GLenum shaderType, GLint location, GLuint* params) {
    getUniformSubroutine(context, shaderType, location, params);
}

void glGetProgramStageiv_core_body(GLContext* context, GLuint name, GLenum shaderType, GLenum pname, GLint* values) {
    int stage = -1;
    const ProgramObject* program = subroutineProgram(context, name, shaderType, &stage);
    if (!program) return;
    GLint value = 0;
    if (!programStageValue(program, uint32_t(stage), pname, &value)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (values) *values = value;
}

// ---- Uniform reads --------------------------------------------------------------------

void glGetUniformfv_core_body(GLContext* context, GLuint program, GLint location, GLfloat* params) {
    readUniform(context, program, location, QUERY_TYPE_FLOAT, false, -1, params);
}

void glGetUniformiv_core_body(GLContext* context, GLuint program, GLint location, GLint* params) {
    readUniform(context, program, location, QUERY_TYPE_INT, true, -1, params);
}

void glGetUniformuiv_core_body(GLContext* context, GLuint program, GLint location, GLuint* params) {
    readUniform(context, program, location, QUERY_TYPE_UINT, false, -1, params);
}

void glGetUniformdv_core_body(GLContext* context, GLuint program, GLint location, GLdouble* params) {
    readUniform(context, program, location, QUERY_TYPE_DOUBLE, false, -1, params);
}

// A negative bufSize reads as no room at all.
void glGetnUniformfv_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize, GLfloat* params) {
    readUniform(context, program, location, QUERY_TYPE_FLOAT, false, bufSize < 0 ? 0 : bufSize, params);
}

void glGetnUniformiv_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize, GLint* params) {
    readUniform(context, program, location, QUERY_TYPE_INT, true, bufSize < 0 ? 0 : bufSize, params);
}

void glGetnUniformuiv_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize, GLuint* params) {
    readUniform(context, program, location, QUERY_TYPE_UINT, false, bufSize < 0 ? 0 : bufSize, params);
}

void glGetnUniformdvARB_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize,
                                  GLdouble* params) {
    readUniform(context, program, location, QUERY_TYPE_DOUBLE, false, bufSize < 0 ? 0 : bufSize, params);
}

void glGetUniformi64vARB_core_body(GLContext* context, GLuint program, GLint location, GLint64* params) {
    readUniform(context, program, location, QUERY_TYPE_INT64, false, -1, params);
}

void glGetUniformui64vARB_core_body(GLContext* context, GLuint program, GLint location, GLuint64* params) {
    readUniform(context, program, location, QUERY_TYPE_UINT64, false, -1, params);
}

void glGetnUniformi64vARB_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize,
                                    GLint64* params) {
    readUniform(context, program, location, QUERY_TYPE_INT64, false, bufSize < 0 ? 0 : bufSize, params);
}

void glGetnUniformui64vARB_core_body(GLContext* context, GLuint program, GLint location, GLsizei bufSize,
                                     GLuint64* params) {
    readUniform(context, program, location, QUERY_TYPE_UINT64, false, bufSize < 0 ? 0 : bufSize, params);
}
