// The program feeding transform feedback is found before any check, also
// while checks are off. Binding a name that was never generated, and
// drawing the old quad and polygon modes from a recorded object, are
// refused whatever the gate.
#include "gl/api/core/transform_feedback_entries_core.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/transform_feedback_rules.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_resources.h"
#include "gl/shader/shader_object.h"

namespace {

bool legacyMode(GLenum mode) { return mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON; }

TransformFeedbackObject* objectOf(GLContext* context, GLuint id) {
    void* object = nullptr;
    NameTable* table = context->names.transformFeedbacks;
    if (!id || !table || !nameTableLookup(context, table, id, &object)) return nullptr;
    return static_cast<TransformFeedbackObject*>(object);
}

}  // namespace

void glBeginTransformFeedback_core_body(GLContext* context, GLenum primitiveMode) {
    ProgramObject* source = transformFeedbackSourceProgram(context);
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context))
        if (const uint32_t error = transformFeedbackBeginError(primitiveMode, current, source))
            return refuse(context, error);
    implBeginTransformFeedback(context, primitiveMode, current, source);
}

void glEndTransformFeedback_core_body(GLContext* context) {
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context) && !(current && (current->head.state & kXfbActive)))
        return refuse(context, kGLInvalidOperation);
    implEndTransformFeedback(context, current);
}

void glPauseTransformFeedback_core_body(GLContext* context) {
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context) && !(current && (current->head.state & (kXfbActive | kXfbPaused)) == kXfbActive))
        return refuse(context, kGLInvalidOperation);
    implPauseTransformFeedback(context, current);
}

void glResumeTransformFeedback_core_body(GLContext* context) {
    ProgramObject* source = transformFeedbackSourceProgram(context);
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context) && !transformFeedbackMayResume(current, source))
        return refuse(context, kGLInvalidOperation);
    implResumeTransformFeedback(context, current);
}

void glGenTransformFeedbacks_core_body(GLContext* context, GLsizei n, GLuint* ids) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenTransformFeedbacks(context, n, ids);
}

void glDeleteTransformFeedbacks_core_body(GLContext* context, GLsizei n, const GLuint* ids) {
    if (!ids) return;
    if (entryChecks(context)) {
        if (n < 0) return refuse(context, kGLInvalidValue);
        for (GLsizei i = 0; i < n; ++i) {
            const TransformFeedbackObject* object = objectOf(context, ids[i]);
            if (object && (object->head.state & kXfbActive)) return refuse(context, kGLInvalidOperation);
        }
    }
    implDeleteTransformFeedbacks(context, n, ids);
}

GLboolean glIsTransformFeedback_core_body(GLContext* context, GLuint id) {
    return implIsTransformFeedback(context, id) ? GL_TRUE : GL_FALSE;
}

void glBindTransformFeedback_core_body(GLContext* context, GLenum target, GLuint id) {
    if (id && !nameGeneratedIn(context, context->names.transformFeedbacks, id))
        return refuse(context, kGLInvalidOperation);
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context)) {
        if (target != GL_TRANSFORM_FEEDBACK) return refuse(context, kGLInvalidEnum);
        if (current && (current->head.state & (kXfbActive | kXfbPaused)) == kXfbActive)
            return refuse(context, kGLInvalidOperation);
    }
    if (current && current->head.name == id) return;
    implBindTransformFeedback(context, target, id, current, objectOf(context, id));
}

void glTransformFeedbackVaryings_core_body(GLContext* context, GLuint program, GLsizei count,
                                           const GLchar* const* varyings, GLenum bufferMode) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (count < 0) return refuse(context, kGLInvalidValue);
        if (bufferMode != GL_INTERLEAVED_ATTRIBS && bufferMode != GL_SEPARATE_ATTRIBS)
            return refuse(context, kGLInvalidEnum);
        if (bufferMode == GL_SEPARATE_ATTRIBS && uint32_t(count) > context->limits.maxTransformFeedbackSeparateAttribs)
            return refuse(context, kGLInvalidValue);
    }
    ShaderProgramHead* object = program ? shaderProgramLookup(context, program) : nullptr;
    ProgramObject* target =
        object && object->kind == kObjectKindProgram ? reinterpret_cast<ProgramObject*>(object) : nullptr;
    if (checks && !target) return refuse(context, object ? kGLInvalidOperation : kGLInvalidValue);
    implTransformFeedbackVaryings(context, program, count, varyings, bufferMode, target);
}

// The three reads record their own errors; the two property reads run
// after a failed name read all the same.
void glGetTransformFeedbackVarying_core_body(GLContext* context, GLuint program, GLuint index, GLsizei bufSize,
                                             GLsizei* length, GLsizei* size, GLenum* type, GLchar* name) {
    implGetProgramResourceName(context, program, GL_TRANSFORM_FEEDBACK_VARYING, index, bufSize, length, name);
    const uint32_t arraySize = GL_ARRAY_SIZE;
    const uint32_t typeProp = GL_TYPE;
    implGetProgramResourceiv(context, program, GL_TRANSFORM_FEEDBACK_VARYING, index, 1, &arraySize, 1, nullptr, size);
    implGetProgramResourceiv(context, program, GL_TRANSFORM_FEEDBACK_VARYING, index, 1, &typeProp, 1, nullptr,
                             reinterpret_cast<int32_t*>(type));
}

void glDrawTransformFeedback_core_body(GLContext* context, GLenum mode, GLuint id) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    drawTransformFeedback(context, mode, id, 0, 1);
}

void glDrawTransformFeedbackStream_core_body(GLContext* context, GLenum mode, GLuint id, GLuint stream) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidOperation);
    drawTransformFeedback(context, mode, id, stream, 1);
}

void glDrawTransformFeedbackInstanced_core_body(GLContext* context, GLenum mode, GLuint id, GLsizei instancecount) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidEnum);
    drawTransformFeedback(context, mode, id, 0, instancecount);
}

void glDrawTransformFeedbackStreamInstanced_core_body(GLContext* context, GLenum mode, GLuint id, GLuint stream,
                                                      GLsizei instancecount) {
    if (legacyMode(mode)) return refuse(context, kGLInvalidEnum);
    drawTransformFeedback(context, mode, id, stream, instancecount);
}
