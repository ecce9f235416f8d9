#include "gl/api/es/shader_entries_es.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_pipeline.h"
#include "gl/api/transform_feedback_rules.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"

namespace {

ShaderProgramHead* objectOf(GLContext* context, GLuint name) {
    return name ? shaderProgramLookup(context, name) : nullptr;
}

// The object a name has when it is of `kind`: a name without an object is
// GL_INVALID_VALUE, one of the other kind GL_INVALID_OPERATION (recorded
// while checking). Null when either failed.
ShaderProgramHead* ofKind(GLContext* context, GLuint name, uint32_t kind, bool checks) {
    ShaderProgramHead* object = objectOf(context, name);
    if (object && object->kind == kind) return object;
    if (checks) refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    return nullptr;
}

// A location query's answer after a refusal.
GLint noLocation(GLContext* context, uint32_t code) {
    refuse(context, code);
    return -1;
}

ShaderObject* asShader(ShaderProgramHead* object) { return reinterpret_cast<ShaderObject*>(object); }
ProgramObject* asProgram(ShaderProgramHead* object) { return reinterpret_cast<ProgramObject*>(object); }

// The EXT geometry-shader enumerants GL ES programs may be asked with.
GLenum coreProgramPname(GLenum pname) {
    switch (pname) {
    case GL_GEOMETRY_VERTICES_OUT_EXT: return GL_GEOMETRY_VERTICES_OUT;
    case GL_GEOMETRY_INPUT_TYPE_EXT: return GL_GEOMETRY_INPUT_TYPE;
    case GL_GEOMETRY_OUTPUT_TYPE_EXT: return GL_GEOMETRY_OUTPUT_TYPE;
    default: return pname;
    }
}

// The shader precisions of every stage: IEEE single precision for the
// float types, 32-bit two's complement for the integer types.
void implGetShaderPrecisionFormat(GLint* range, GLint* precision, bool isFloat) {
    if (range) {
        range[0] = isFloat ? 127 : 31;
        range[1] = isFloat ? 127 : 30;
    }
    if (precision) *precision = isFloat ? 23 : 0;
}

}  // namespace

GLuint glCreateShader_es2_body(GLContext* context, GLenum type) { return implCreateShader(context, type); }

void glDeleteProgram_es2_body(GLContext* context, GLuint name) {
    if (!name) return;
    if (ShaderProgramHead* object = ofKind(context, name, kObjectKindProgram, entryChecks(context)))
        implDeleteProgram(context, name, asProgram(object));
}

void glDeleteShader_es2_body(GLContext* context, GLuint name) {
    if (!name) return;
    if (ShaderProgramHead* object = ofKind(context, name, kObjectKindShader, entryChecks(context)))
        implDeleteShader(context, name, asShader(object));
}

void glShaderSource_es2_body(GLContext* context, GLuint name, GLsizei count, const GLchar* const* strings,
                             const GLint* lengths) {
    const bool checks = entryChecks(context);
    ShaderProgramHead* object = ofKind(context, name, kObjectKindShader, checks);
    if (!object) return;
    if (checks && count < 0) return refuse(context, kGLInvalidValue);
    // No text is no change, and no error.
    if (!strings || count < 0) return;
    implShaderSource(context, name, count, strings, lengths, asShader(object));
}

void glGetShaderSource_es2_body(GLContext* context, GLuint name, GLsizei bufSize, GLsizei* length, GLchar* source) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !source)) return refuse(context, kGLInvalidValue);
    ShaderProgramHead* object = ofKind(context, name, kObjectKindShader, checks);
    if (!object) return;
    if (checks && bufSize < 0) return refuse(context, kGLInvalidValue);
    implGetShaderSource(context, name, bufSize, length, source, asShader(object));
}

void glGetShaderPrecisionFormat_es2_body(GLContext* context, GLenum shadertype, GLenum precisiontype, GLint* range,
                                         GLint* precision) {
    if (entryChecks(context)) {
        if (shadertype != GL_VERTEX_SHADER && shadertype != GL_FRAGMENT_SHADER) return refuse(context, kGLInvalidEnum);
        if (precisiontype < GL_LOW_FLOAT || precisiontype > GL_HIGH_INT) return refuse(context, kGLInvalidEnum);
    }
    const bool isInteger = precisiontype >= GL_LOW_INT && precisiontype <= GL_HIGH_INT;
    implGetShaderPrecisionFormat(range, precision, !isInteger);
}

// A name without an object is GL_INVALID_VALUE even without checks: the
// query would otherwise answer nothing and say nothing.
void glGetProgramiv_es2_body(GLContext* context, GLuint name, GLenum pname, GLint* params) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !params)) return refuse(context, kGLInvalidValue);
    ShaderProgramHead* object = objectOf(context, name);
    if (!object) return refuse(context, kGLInvalidValue);
    if (object->kind != kObjectKindProgram) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    if (!params) return;
    programGetiv(context, asProgram(object), coreProgramPname(pname), params);
}

GLint glGetUniformLocation_es2_body(GLContext* context, GLuint name, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !text)) return noLocation(context, kGLInvalidValue);
    if (!text || strncmp(text, "gl_", 3) == 0) return -1;
    ShaderProgramHead* object = objectOf(context, name);
    if (!object) return checks ? noLocation(context, kGLInvalidValue) : -1;
    ProgramObject* program = object->kind == kObjectKindProgram ? asProgram(object) : nullptr;
    if (!program || !program->linkStatus || !program->linkInfo)
        return checks ? noLocation(context, kGLInvalidOperation) : -1;
    return implGetUniformLocation(context, program, text);
}

void glBindProgramPipeline_es2_body(GLContext* context, GLuint pipeline) {
    if (entryChecks(context)) {
        if (pipeline && !pipelineNameGenerated(context, pipeline)) return refuse(context, kGLInvalidOperation);
        const TransformFeedbackObject* feedback = currentTransformFeedback(context);
        if (feedback && (feedback->head.state & (kXfbActive | kXfbPaused)) == kXfbActive)
            return refuse(context, kGLInvalidOperation);
    }
    implBindProgramPipeline(context, pipeline);
}

void glGetShaderBinary_es2_body(GLContext*, GLuint, GLsizei*, GLsizei, GLenum*, void*, void*) {}
