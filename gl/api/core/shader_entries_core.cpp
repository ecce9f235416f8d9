// Entries of the shader and program object commands: names are looked up in
// the context's shader/program table before the checks (a name without an
// object counts as none), the checks run while the context asks for them,
// then the shader module does the work.
#include <GL/glcorearb.h>

#include <cstring>

#include "gl/api/core/core_entries.h"
#include "gl/api/core/entry_frame.h"
#include "gl/context/name_table.h"
#include "gl/draw/draw_commands.h"
#include "gl/shader/active_resource_queries.h"
#include "gl/shader/attribute_locations.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_binary.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"

namespace {

// The shader a name stands for, with the checks' order: name 0 or no
// object GL_INVALID_VALUE, another kind GL_INVALID_OPERATION. Null with the
// error recorded, or with checking off whenever no shader is there.
ShaderObject* checkedShader(GLContext* context, uint32_t name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindShader) return reinterpret_cast<ShaderObject*>(object);
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

ProgramObject* checkedProgram(GLContext* context, uint32_t name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindProgram) return reinterpret_cast<ProgramObject*>(object);
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// A location query's answer after a refusal.
GLint noLocation(GLContext* context, uint32_t code) {
    refuse(context, code);
    return -1;
}

}  // namespace

GLuint glCreateShader_core_body(GLContext* context, GLenum type) {
    if (entryChecks(context) && !isShaderType(type)) return refuseWith<GLuint>(context, kGLInvalidEnum);
    return implCreateShader(context, type);
}

GLuint glCreateShaderProgramv_core_body(GLContext* context, GLenum type, GLsizei count, const GLchar* const* strings) {
    if (entryChecks(context)) {
        if (!isShaderType(type)) return refuseWith<GLuint>(context, kGLInvalidEnum);
        if (count < 0) return refuseWith<GLuint>(context, kGLInvalidValue);
    }
    return implCreateShaderProgramv(context, type, count, strings, createShaderObject(context, type));
}

void glShaderSource_core_body(GLContext* context, GLuint name, GLsizei count, const GLchar* const* strings,
                              const GLint* lengths) {
    const bool checks = entryChecks(context);
    if (checks && (count < 0 || !strings)) return refuse(context, kGLInvalidValue);
    if (ShaderObject* shader = checkedShader(context, name, checks))
        implShaderSource(context, name, count, strings, lengths, shader);
}

void glCompileShader_core_body(GLContext* context, GLuint name) {
    if (ShaderObject* shader = checkedShader(context, name, entryChecks(context)))
        implCompileShader(context, name, shader);
}

void glDeleteShader_core_body(GLContext* context, GLuint name) {
    if (!name) return;
    if (ShaderObject* shader = checkedShader(context, name, entryChecks(context)))
        implDeleteShader(context, name, shader);
}

void glDeleteProgram_core_body(GLContext* context, GLuint name) {
    if (!name) return;
    if (ProgramObject* program = checkedProgram(context, name, entryChecks(context)))
        implDeleteProgram(context, name, program);
}

void glAttachShader_core_body(GLContext* context, GLuint programName, GLuint shaderName) {
    const bool checks = entryChecks(context);
    if (checks && (!programName || !shaderName)) return refuse(context, kGLInvalidValue);
    ShaderObject* shader = checkedShader(context, shaderName, checks);
    if (!shader) return;
    if (ProgramObject* program = checkedProgram(context, programName, checks))
        implAttachShader(context, program, shader);
}

void glDetachShader_core_body(GLContext* context, GLuint programName, GLuint shaderName) {
    const bool checks = entryChecks(context);
    if (checks && (!programName || !shaderName)) return refuse(context, kGLInvalidValue);
    ShaderObject* shader = checkedShader(context, shaderName, checks);
    if (!shader) return;
    if (ProgramObject* program = checkedProgram(context, programName, checks))
        implDetachShader(context, program, shader);
}

// A program that transform feedback is recording, or that is active in a
// transform-feedback object, cannot be relinked; no transform-feedback
// object records a program before glBeginTransformFeedback exists.
void glLinkProgram_core_body(GLContext* context, GLuint name) {
    const bool checks = entryChecks(context);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    if (checks && program->linkInfo->xfbActiveCount != 0) return refuse(context, kGLInvalidOperation);
    implLinkProgram(context, name, program);
}

// Bindable uniforms exist only in programs of the library's older
// languages; the post-link tables that carry them come with the uniform
// storages, so the buffer check has nothing to look at before them.
void glValidateProgram_core_body(GLContext* context, GLuint name) {
    if (!name) return;
    if (ProgramObject* program = checkedProgram(context, name, entryChecks(context)))
        implValidateProgram(context, name, program);
}

GLboolean glIsShader_core_body(GLContext* context, GLuint name) { return implIsShader(context, name); }

GLboolean glIsProgram_core_body(GLContext* context, GLuint name) { return implIsProgram(context, name); }

void glGetShaderiv_core_body(GLContext* context, GLuint name, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !params)) return refuse(context, kGLInvalidValue);
    ShaderObject* shader = checkedShader(context, name, checks);
    if (shader && params) implGetShaderiv(context, name, pname, params, shader);
}

void glGetShaderInfoLog_core_body(GLContext* context, GLuint name, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !infoLog)) return refuse(context, kGLInvalidValue);
    ShaderObject* shader = checkedShader(context, name, checks);
    if (!shader) return;
    if (checks && bufSize < 0) return refuse(context, kGLInvalidValue);
    implGetShaderInfoLog(context, name, bufSize, length, infoLog, shader);
}

void glGetShaderSource_core_body(GLContext* context, GLuint name, GLsizei bufSize, GLsizei* length, GLchar* source) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !source)) return refuse(context, kGLInvalidValue);
    if (ShaderObject* shader = checkedShader(context, name, checks))
        implGetShaderSource(context, name, bufSize, length, source, shader);
}

void glGetProgramiv_core_body(GLContext* context, GLuint name, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !params)) return refuse(context, kGLInvalidValue);
    // An unknown name is answered with silence, not an error.
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (!object || !params) return;
    if (object->kind != kObjectKindProgram) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    programGetiv(context, reinterpret_cast<ProgramObject*>(object), pname, params);
}

void glGetProgramInfoLog_core_body(GLContext* context, GLuint name, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !infoLog)) return refuse(context, kGLInvalidValue);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    if (checks && bufSize < 0) return refuse(context, kGLInvalidValue);
    implGetProgramInfoLog(context, program, bufSize, length, infoLog);
}

// Names of the built-in inputs ("gl_" first) can be neither asked for nor
// bound.
GLint glGetAttribLocation_core_body(GLContext* context, GLuint name, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (!name || !text) return noLocation(context, kGLInvalidValue);
        if (strncmp(text, "gl_", 3) == 0) return noLocation(context, kGLInvalidOperation);
    }
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program || !text) return -1;
    if (!program->linkStatus) {
        if (checks) refuse(context, kGLInvalidOperation);
        return -1;
    }
    return implGetAttribLocation(context, program, text);
}

void glBindAttribLocation_core_body(GLContext* context, GLuint name, GLuint index, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (!name || !text || index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
        if (strncmp(text, "gl_", 3) == 0) return refuse(context, kGLInvalidOperation);
    }
    ProgramObject* program = checkedProgram(context, name, checks);
    if (program && text) implBindAttribLocation(context, program, index, text);
}

void glGetAttachedShaders_core_body(GLContext* context, GLuint name, GLsizei maxCount, GLsizei* count,
                                    GLuint* shaders) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !shaders)) return refuse(context, kGLInvalidValue);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (program && shaders) implGetAttachedShaders(context, program, maxCount, count, shaders);
}

void glGetActiveAttrib_core_body(GLContext* context, GLuint name, GLuint index, GLsizei bufSize, GLsizei* length,
                                 GLint* size, GLenum* type, GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !size || !type || !text || bufSize < 0)) return refuse(context, kGLInvalidValue);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    const ProgramLinkInfo* info = program->linkInfo;
    const uint32_t attributes = info && info->attributes ? info->attributeCount : 0;
    if (checks && index >= attributes) return refuse(context, kGLInvalidValue);
    implGetActiveAttrib(context, program, index, bufSize, length, size, type, text);
}

namespace {

// The program of a fragment-output query, with its checks; null when the
// query answers -1. A built-in output ("gl_" first) is no user-defined
// output: its query answers -1 without an error, as any other name that
// names no output of the program; only the bindings refuse such names.
ProgramObject* fragDataProgram(GLContext* context, GLuint name, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !text)) return refuse(context, kGLInvalidValue), nullptr;
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program || !text) return nullptr;
    if (!program->linkedOnce || !program->linkStatus) {
        if (checks) refuse(context, kGLInvalidOperation);
        return nullptr;
    }
    return strncmp(text, "gl_", 3) == 0 ? nullptr : program;
}

// Hands a fragment-output binding to the library for the next link. Outputs
// of the last link already at that colour need none; a name that is no
// output of the last link binds nothing.
void bindFragData(GLContext* context, ProgramObject* program, GLuint color, const GLuint* index, const GLchar* text) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const auto bind = [&]() {
        return index ? c.OGL_Compiler_BindFragDataLocationIndexed(program->compilerProgram, color, *index, text)
                     : c.OGL_Compiler_BindFragDataLocation(program->compilerProgram, color, text);
    };
    const ProgramLinkInfo* info = program->linkInfo;
    if (!info || !info->fragmentOutputs) {
        if (!bind()) refuse(context, kGLInvalidValue);
        return;
    }
    for (uint32_t i = 0; i < info->fragmentOutputCount; ++i) {
        const LinkedFragmentOutput& o = info->fragmentOutputs[i];
        if (!o.name || strcmp(o.name, text) != 0 || o.location == int32_t(color)) continue;
        if (!bind()) return refuse(context, kGLInvalidValue);
    }
}

}  // namespace

GLint glGetFragDataLocation_core_body(GLContext* context, GLuint name, const GLchar* text) {
    const ProgramObject* program = fragDataProgram(context, name, text);
    return program ? implGetFragDataLocation(context, program, text) : -1;
}

GLint glGetFragDataIndex_core_body(GLContext* context, GLuint name, const GLchar* text) {
    const ProgramObject* program = fragDataProgram(context, name, text);
    return program ? implGetFragDataIndex(context, program, text) : -1;
}

// Both bindings act only while the context checks arguments: unchecked they
// bind nothing.
void glBindFragDataLocation_core_body(GLContext* context, GLuint name, GLuint color, const GLchar* text) {
    if (!entryChecks(context)) return;
    if (!name || !text || color >= context->limits.maxDrawBuffers) return refuse(context, kGLInvalidValue);
    if (strncmp(text, "gl_", 3) == 0) return refuse(context, kGLInvalidOperation);
    if (ProgramObject* program = checkedProgram(context, name, true))
        bindFragData(context, program, color, nullptr, text);
}

void glBindFragDataLocationIndexed_core_body(GLContext* context, GLuint name, GLuint color, GLuint index,
                                             const GLchar* text) {
    if (!entryChecks(context)) return;
    if (!text || index > 1 || !name) return refuse(context, kGLInvalidValue);
    // A second-source colour serves only the dual-source draw buffers.
    if ((index == 0 && color >= context->limits.maxDrawBuffers) ||
        (index == 1 && color >= context->limits.maxDualSourceDrawBuffers))
        return refuse(context, kGLInvalidValue);
    if (strncmp(text, "gl_", 3) == 0) return refuse(context, kGLInvalidOperation);
    if (ProgramObject* program = checkedProgram(context, name, true))
        bindFragData(context, program, color, &index, text);
}

void glPatchParameteri_core_body(GLContext* context, GLenum pname, GLint value) {
    if (entryChecks(context)) {
        if (pname != GL_PATCH_VERTICES) return refuse(context, kGLInvalidEnum);
        if (value <= 0 || uint32_t(value) > context->limits.maxPatchVertices) return refuse(context, kGLInvalidValue);
    }
    patchParameteri(context, pname, value);
}

namespace {

// Stores `count` levels when any differs (compared as floats) and marks
// them for both the hardware and the software rasterizer.
void storePatchLevels(GLContext* context, float* levels, const GLfloat* values, int count, uint8_t item) {
    bool same = true;
    for (int k = 0; k < count; ++k) same = same && levels[k] == values[k];
    if (same) return;
    for (int k = 0; k < count; ++k) levels[k] = values[k];
    stateMark(context, DIRTY_PATCH, &StateDirtySet::patchBits, item);
}

}  // namespace

void glPatchParameterfv_core_body(GLContext* context, GLenum pname, const GLfloat* values) {
    PatchState& patch = context->state.patch;
    if (pname == GL_PATCH_DEFAULT_INNER_LEVEL) {
        if (values) storePatchLevels(context, patch.defaultInnerLevel, values, 2, uint8_t(PATCH_INNER_LEVEL));
    } else if (pname == GL_PATCH_DEFAULT_OUTER_LEVEL) {
        if (values) storePatchLevels(context, patch.defaultOuterLevel, values, 4, uint8_t(PATCH_OUTER_LEVEL));
    } else if (entryChecks(context)) {
        refuse(context, kGLInvalidEnum);
    }
}

// The context offers no shader binary format, so a checked call ends at the
// format; unchecked, each shader takes its stage's record of the blob.
void glShaderBinary_core_body(GLContext* context, GLsizei count, const GLuint* shaders, GLenum binaryFormat,
                              const void* binary, GLsizei length) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (count < 0 || length < 0) return refuse(context, kGLInvalidValue);
        if (!isShaderBinaryFormat(context, binaryFormat)) return refuse(context, kGLInvalidEnum);
        uint32_t first = 0;
        if (binary && length >= 4) memcpy(&first, binary, 4);
        if (!binary || first != binaryFormat || !shaders) return refuse(context, kGLInvalidValue);
        for (GLsizei i = 0; i < count; ++i) {
            const ShaderObject* shader = checkedShader(context, shaders[i], true);
            if (!shader) return;
            for (GLsizei j = 0; j < i; ++j)
                if (const ShaderObject* other = shaderLookup(context, shaders[j]); other && other->type == shader->type)
                    return refuse(context, kGLInvalidOperation);
            if (length == 0) return;
        }
    }
    for (GLsizei i = 0; shaders && binary && i < count; ++i) {
        ShaderObject* shader = shaderLookup(context, shaders[i]);
        if (shader && !shaderBinaryToShader(shader, binary, uint32_t(length))) {
            if (checks) refuse(context, kGLInvalidOperation);
            return;
        }
    }
}
