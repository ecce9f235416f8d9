// Entries of the program-pipeline and program-binary commands,
// glProgramParameteri, and the GL_ARB_shader_objects commands that address
// shaders and programs by handle. Program names are looked up in the
// shader/program table and pipeline names in the pipeline table before the
// checks; with checking off an unknown name does nothing.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/program_entries_core.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_binary.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/objects/transform_feedback_object.h"

namespace {

constexpr GLbitfield kStageBitsRefused = 0xFFFF7000;

bool glesApi(const GLContext* context) { return context->api == kApiGles2 || context->api == kApiGles1; }

const TransformFeedbackObject* boundTransformFeedback(const GLContext* context) {
    const TransformFeedbackState* state = context->modules.transformFeedback;
    return state ? state->bound : nullptr;
}

// Capturing now: begun and not paused (state bits 0-1 equal 1).
bool transformFeedbackActiveUnpaused(const GLContext* context) {
    const TransformFeedbackObject* x = boundTransformFeedback(context);
    return x && (x->head.state & 3u) == 1u;
}

bool programIsTransformFeedbackSource(const GLContext* context, const ProgramObject* program) {
    const TransformFeedbackObject* x = boundTransformFeedback(context);
    return x && x->program == program;
}

// The program a name stands for, with the checks' order: no object
// GL_INVALID_VALUE, another kind GL_INVALID_OPERATION. Null with the error
// recorded, or with checking off whenever no program is there.
ProgramObject* checkedProgram(GLContext* context, GLuint name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && object->kind == kObjectKindProgram) return reinterpret_cast<ProgramObject*>(object);
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// A shader or program by handle (obj 0 or no object GL_INVALID_VALUE, any
// other kind GL_INVALID_OPERATION).
ShaderProgramHead* checkedObject(GLContext* context, GLhandleARB name, bool checks) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    if (object && (object->kind == kObjectKindShader || object->kind == kObjectKindProgram)) return object;
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// Pipeline names the checks of several commands share: a nonzero name must
// have been given out, and GL ES has no pipeline 0.
bool pipelineNameUsable(GLContext* context, GLuint pipeline) {
    if (pipeline && !pipelineNameGenerated(context, pipeline)) return false;
    return pipeline || !glesApi(context);
}

bool pipelineQueryKnown(GLenum pname) {
    switch (pname) {
    case GL_ACTIVE_PROGRAM:
    case GL_VERTEX_SHADER:
    case GL_FRAGMENT_SHADER:
    case GL_GEOMETRY_SHADER:
    case GL_TESS_CONTROL_SHADER:
    case GL_TESS_EVALUATION_SHADER:
    case GL_COMPUTE_SHADER:
    case GL_VALIDATE_STATUS:
    case GL_INFO_LOG_LENGTH: return true;
    default: return false;
    }
}

// glGetObjectParameter*ARB: the answer for a shader or program; false with
// the error recorded (checking on) for a pname of the other kind or an
// unknown one; `written` false where nothing is answered.
enum class ObjectKinds { Both, ShaderOnly, ProgramOnly, Unknown };

ObjectKinds objectPnameKinds(GLenum pname) {
    switch (pname) {
    case GL_OBJECT_TYPE_ARB:
    case GL_OBJECT_DELETE_STATUS_ARB:
    case GL_OBJECT_INFO_LOG_LENGTH_ARB:
    case GL_OBJECT_ACTIVE_ATTRIBUTES_ARB:
    case GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB: return ObjectKinds::Both;
    case GL_OBJECT_SUBTYPE_ARB:
    case GL_OBJECT_COMPILE_STATUS_ARB:
    case GL_OBJECT_SHADER_SOURCE_LENGTH_ARB: return ObjectKinds::ShaderOnly;
    case GL_OBJECT_LINK_STATUS_ARB:
    case GL_OBJECT_VALIDATE_STATUS_ARB:
    case GL_OBJECT_ATTACHED_OBJECTS_ARB:
    case GL_OBJECT_ACTIVE_UNIFORMS_ARB:
    case GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB: return ObjectKinds::ProgramOnly;
    default: return ObjectKinds::Unknown;
    }
}

bool shaderParameter(const ShaderObject* s, GLenum pname, GLint* value) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    switch (pname) {
    case GL_OBJECT_TYPE_ARB: *value = GL_SHADER_OBJECT_ARB; return true;
    case GL_OBJECT_SUBTYPE_ARB: *value = GLint(s->type); return true;
    case GL_OBJECT_DELETE_STATUS_ARB: *value = s->deletePending ? 1 : 0; return true;
    case GL_OBJECT_COMPILE_STATUS_ARB: *value = s->compileStatus; return true;
    case GL_OBJECT_INFO_LOG_LENGTH_ARB:
        *value = GLint(c.OGL_Compiler_GetInfoLogLength(s->compilerShader, 0));
        return true;
    case GL_OBJECT_SHADER_SOURCE_LENGTH_ARB:
        *value = GLint(c.OGL_Compiler_GetShaderSourceLength(s->compilerShader));
        return true;
    default: return false;  // the attribute queries answer nothing for a shader
    }
}

bool programParameter(const ProgramObject* p, GLenum pname, GLint* value) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const ProgramLinkInfo* info = p->linkInfo;
    switch (pname) {
    case GL_OBJECT_TYPE_ARB: *value = GL_PROGRAM_OBJECT_ARB; return true;
    case GL_OBJECT_DELETE_STATUS_ARB: *value = p->deletePending ? 1 : 0; return true;
    case GL_OBJECT_LINK_STATUS_ARB: *value = p->linkStatus; return true;
    case GL_OBJECT_VALIDATE_STATUS_ARB: *value = p->validateFlags == 0 ? 1 : 0; return true;
    case GL_OBJECT_INFO_LOG_LENGTH_ARB:
        *value = GLint(c.OGL_Compiler_GetInfoLogLength(p->compilerProgram, 1));
        return true;
    case GL_OBJECT_ATTACHED_OBJECTS_ARB: *value = GLint(p->attachedCount); return true;
    default: break;
    }
    if (!info) return false;
    switch (pname) {
    case GL_OBJECT_ACTIVE_UNIFORMS_ARB:
        *value = GLint(info->uniformRecordCount + info->samplerCount + info->uniformCount - info->hiddenUniformEnd);
        return true;
    case GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB:
        *value = GLint(info->samplerMaxNameLength > info->uniformMaxNameLength ? info->samplerMaxNameLength
                                                                               : info->uniformMaxNameLength);
        return true;
    case GL_OBJECT_ACTIVE_ATTRIBUTES_ARB: *value = GLint(info->attributeCount); return true;
    case GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB: *value = GLint(info->attributeMaxNameLength); return true;
    default: return false;
    }
}

// The value of glGetObjectParameter*ARB, or false when nothing is written.
bool objectParameter(GLContext* context, GLhandleARB obj, GLenum pname, GLint* value) {
    const bool checks = entryChecks(context);
    ShaderProgramHead* object = obj ? shaderProgramLookup(context, obj) : nullptr;
    if (!object) {
        if (checks) refuse(context, kGLInvalidValue);
        return false;
    }
    const bool shader = object->kind == kObjectKindShader;
    if (!shader && object->kind != kObjectKindProgram) return false;
    const ObjectKinds kinds = objectPnameKinds(pname);
    if (kinds == ObjectKinds::Unknown) {
        if (checks) refuse(context, kGLInvalidEnum);
        return false;
    }
    if ((kinds == ObjectKinds::ShaderOnly && !shader) || (kinds == ObjectKinds::ProgramOnly && shader)) {
        if (checks) refuse(context, kGLInvalidOperation);
        return false;
    }
    return shader ? shaderParameter(reinterpret_cast<ShaderObject*>(object), pname, value)
                  : programParameter(reinterpret_cast<ProgramObject*>(object), pname, value);
}

}  // namespace

// ---- Program binaries and parameters ---------------------------------------------

void glGetProgramBinary_core_body(GLContext* context, GLuint name, GLsizei bufSize, GLsizei* length,
                                  GLenum* binaryFormat, void* binary) {
    const bool checks = entryChecks(context);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    if (checks) {
        if (!program->linkStatus) {
            if (length) *length = 0;
            return refuse(context, kGLInvalidOperation);
        }
        if (bufSize < 0) return refuse(context, kGLInvalidValue);
    }
    if (!length && !binaryFormat && !binary) return;
    if (!ensureProgramBinaryInfo(context, program)) return refuse(context, kGLOutOfMemory);
    const uint32_t total = getProgramBinaryLength(context, program);
    if (checks && int64_t(bufSize) < int64_t(total)) return refuse(context, kGLInvalidOperation);
    implGetProgramBinary(context, program, bufSize, length, binaryFormat, binary);
}

void glProgramBinary_core_body(GLContext* context, GLuint name, GLenum binaryFormat, const void* binary,
                               GLsizei length) {
    const bool checks = entryChecks(context);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    if (checks) {
        if (programIsTransformFeedbackSource(context, program)) return refuse(context, kGLInvalidOperation);
        if (!isProgramBinaryFormat(context, binaryFormat)) return refuse(context, kGLInvalidEnum);
        if (length < 0) return refuse(context, kGLInvalidValue);
    }
    implProgramBinary(context, program, binaryFormat, binary, length);
}

void glProgramParameteri_core_body(GLContext* context, GLuint name, GLenum pname, GLint value) {
    const bool checks = entryChecks(context);
    ProgramObject* program = checkedProgram(context, name, checks);
    if (!program) return;
    if (checks) {
        if (uint32_t(value) > 1) return refuse(context, kGLInvalidValue);
        if (pname != GL_PROGRAM_BINARY_RETRIEVABLE_HINT && pname != GL_PROGRAM_SEPARABLE)
            return refuse(context, kGLInvalidEnum);
    }
    if (pname == GL_PROGRAM_BINARY_RETRIEVABLE_HINT) program->binaryRetrievableHint = uint8_t(value);
    if (pname == GL_PROGRAM_SEPARABLE) program->separable = uint8_t(value);
}

// ---- Pipelines --------------------------------------------------------------------

void glUseProgramStages_core_body(GLContext* context, GLuint pipeline, GLbitfield stages, GLuint name) {
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    ProgramObject* program =
        object && object->kind == kObjectKindProgram ? reinterpret_cast<ProgramObject*>(object) : nullptr;
    if (entryChecks(context)) {
        // Capture only pins the stages of the pipeline in use: another one
        // may be changed meanwhile.
        const ProgramPipelineObject* bound = boundPipeline(context);
        if (bound && bound->head.name == pipeline && transformFeedbackActiveUnpaused(context))
            return refuse(context, kGLInvalidOperation);
        if (stages != GL_ALL_SHADER_BITS && (stages & kStageBitsRefused)) return refuse(context, kGLInvalidValue);
        if (name && !object) return refuse(context, kGLInvalidValue);
        if (name && (!program || !program->linkedSeparable || !program->linkStatus))
            return refuse(context, kGLInvalidOperation);
        if (!pipelineNameUsable(context, pipeline)) return refuse(context, kGLInvalidOperation);
    }
    implUseProgramStages(context, pipeline, stages, name, program);
}

void glActiveShaderProgram_core_body(GLContext* context, GLuint pipeline, GLuint name) {
    if (entryChecks(context)) {
        if (!pipelineNameUsable(context, pipeline)) return refuse(context, kGLInvalidOperation);
        ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
        if (name && !object) return refuse(context, kGLInvalidValue);
        if (name && (object->kind != kObjectKindProgram || !reinterpret_cast<ProgramObject*>(object)->linkStatus))
            return refuse(context, kGLInvalidOperation);
    }
    implActiveShaderProgram(context, pipeline, name);
}

void glBindProgramPipeline_core_body(GLContext* context, GLuint pipeline) {
    // Checked whatever the gate: binding makes the object of the name.
    if (!pipelineNameUsable(context, pipeline)) return refuse(context, kGLInvalidOperation);
    // A capture that is running keeps the stages it captures from, as
    // glUseProgram's does.
    if (entryChecks(context) && transformFeedbackActiveUnpaused(context)) return refuse(context, kGLInvalidOperation);
    implBindProgramPipeline(context, pipeline);
}

void glGenProgramPipelines_core_body(GLContext* context, GLsizei n, GLuint* pipelines) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenProgramPipelines(context, n, pipelines);
}

void glCreateProgramPipelines_core_body(GLContext* context, GLsizei n, GLuint* pipelines) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implCreateProgramPipelines(context, n, pipelines);
}

void glDeleteProgramPipelines_core_body(GLContext* context, GLsizei n, const GLuint* pipelines) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implDeleteProgramPipelines(context, n, pipelines);
}

GLboolean glIsProgramPipeline_core_body(GLContext* context, GLuint pipeline) {
    return implIsProgramPipeline(context, pipeline) ? GL_TRUE : GL_FALSE;
}

void glGetProgramPipelineiv_core_body(GLContext* context, GLuint pipeline, GLenum pname, GLint* params) {
    if (entryChecks(context)) {
        if (pipeline && !pipelineNameGenerated(context, pipeline)) return refuse(context, kGLInvalidOperation);
        if (!pipelineQueryKnown(pname)) return refuse(context, kGLInvalidEnum);
    }
    implGetProgramPipelineiv(context, pipeline, pname, params);
}

void glValidateProgramPipeline_core_body(GLContext* context, GLuint pipeline) {
    void* object = nullptr;
    if (context->names.pipelines && pipeline) nameTableLookup(context, context->names.pipelines, pipeline, &object);
    auto* record = static_cast<ProgramPipelineObject*>(object);
    if (entryChecks(context)) {
        if (pipeline && !pipelineNameGenerated(context, pipeline)) return refuse(context, kGLInvalidOperation);
        if (record && record->kind != kObjectKindPipeline) return refuse(context, kGLInvalidOperation);
    }
    if (record && record->kind != kObjectKindPipeline) return;
    implValidateProgramPipeline(context, pipeline, record);
}

void glGetProgramPipelineInfoLog_core_body(GLContext* context, GLuint pipeline, GLsizei bufSize, GLsizei* length,
                                           GLchar* infoLog) {
    if (entryChecks(context) && (!pipelineLookup(context, pipeline) || bufSize < 0))
        return refuse(context, kGLInvalidValue);
    implGetProgramPipelineInfoLog(context, pipeline, bufSize, length, infoLog);
}

// ---- Shader objects by handle ---------------------------------------------------------

void glDeleteObjectARB_core_body(GLContext* context, GLhandleARB obj) {
    if (checkedObject(context, obj, entryChecks(context))) shaderProgramDeleteName(context, obj);
}

GLhandleARB glGetHandleARB_core_body(GLContext* context, GLenum pname) { return implGetHandleARB(context, pname); }

void glGetInfoLogARB_core_body(GLContext* context, GLhandleARB obj, GLsizei maxLength, GLsizei* length,
                               GLcharARB* infoLog) {
    ShaderProgramHead* object = checkedObject(context, obj, entryChecks(context));
    if (!object) return;
    const OglCompilerHandle handle = object->kind == kObjectKindShader
                                         ? reinterpret_cast<ShaderObject*>(object)->compilerShader
                                         : reinterpret_cast<ProgramObject*>(object)->compilerProgram;
    implGetInfoLogARB(context, obj, maxLength, length, infoLog, object, handle);
}

void glGetObjectParameterivARB_core_body(GLContext* context, GLhandleARB obj, GLenum pname, GLint* params) {
    GLint value = 0;
    if (objectParameter(context, obj, pname, &value) && params) *params = value;
}

void glGetObjectParameterfvARB_core_body(GLContext* context, GLhandleARB obj, GLenum pname, GLfloat* params) {
    GLint value = 0;
    if (objectParameter(context, obj, pname, &value) && params) *params = GLfloat(value);
}
