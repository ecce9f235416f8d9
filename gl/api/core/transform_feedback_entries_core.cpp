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
#include "gl/shader/transform_feedback_object.h"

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

void glCreateTransformFeedbacks_core_body(GLContext* context, GLsizei n, GLuint* ids) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    if (n < 0 || !ids) return;
    implCreateTransformFeedbacks(context, n, ids);
}

namespace {

// The direct-state-access buffer bindings: a transform-feedback or buffer
// name never generated is refused before the index.
bool bufferBindingNamesValid(GLContext* context, GLuint xfb, GLuint buffer) {
    if (xfb && !nameGeneratedIn(context, context->names.transformFeedbacks, xfb)) {
        refuse(context, kGLInvalidOperation);
        return false;
    }
    if (buffer && !nameGeneratedIn(context, context->names.buffers, buffer)) {
        refuse(context, kGLInvalidValue);
        return false;
    }
    return true;
}

uint32_t xfbBindingCount(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers ? buffers->indexedCounts[kBufferTransformFeedback] : 0;
}

// The object an object query reads: the default one for name 0, the
// object of a name, or a new object for a generated name that has none.
// Null (the error recorded while checking) when there is none to read.
TransformFeedbackObject* queriedObject(GLContext* context, GLuint xfb) {
    if (xfb == 0) {
        const TransformFeedbackState* state = context->modules.transformFeedback;
        return state ? state->defaultObject : nullptr;
    }
    if (TransformFeedbackObject* object = objectOf(context, xfb)) return object;
    const bool checks = entryChecks(context);
    // Unchecked, a name never generated gets its object all the same (the
    // name then counts as used); createTransformFeedbackObject records
    // GL_OUT_OF_MEMORY itself.
    if (checks && !nameGeneratedIn(context, context->names.transformFeedbacks, xfb)) {
        refuse(context, kGLInvalidOperation);
        return nullptr;
    }
    return createTransformFeedbackObject(context, xfb);
}

// The name test of the three object queries: a name that is not that of a
// live object (0 stands for the default one).
bool queryNameRefused(GLContext* context, GLuint xfb) {
    void* object = nullptr;
    NameTable* table = context->names.transformFeedbacks;
    if (xfb == 0 || (table && nameTableIsName(context, table, xfb, 0, &object))) return false;
    refuse(context, kGLInvalidOperation);
    return true;
}

}  // namespace

void glTransformFeedbackBufferBase_core_body(GLContext* context, GLuint xfb, GLuint index, GLuint buffer) {
    if (entryChecks(context)) {
        if (!bufferBindingNamesValid(context, xfb, buffer)) return;
        if (index >= xfbBindingCount(context)) return refuse(context, kGLInvalidValue);
    }
    implTransformFeedbackBufferBase(context, xfb, index, buffer);
}

void glTransformFeedbackBufferRange_core_body(GLContext* context, GLuint xfb, GLuint index, GLuint buffer,
                                              GLintptr offset, GLsizeiptr size) {
    if (entryChecks(context)) {
        if (!bufferBindingNamesValid(context, xfb, buffer)) return;
        if (index >= xfbBindingCount(context) || offset < 0 || size < 1 || offset % 4 || size % 4)
            return refuse(context, kGLInvalidValue);
    }
    implTransformFeedbackBufferRange(context, xfb, index, buffer, offset, size);
}

void glGetTransformFeedbackiv_core_body(GLContext* context, GLuint xfb, GLenum pname, GLint* param) {
    if (entryChecks(context)) {
        if (queryNameRefused(context, xfb)) return;
        if (pname != GL_TRANSFORM_FEEDBACK_PAUSED && pname != GL_TRANSFORM_FEEDBACK_ACTIVE)
            return refuse(context, kGLInvalidEnum);
    }
    if (!param) return;
    if (TransformFeedbackObject* object = queriedObject(context, xfb))
        implGetTransformFeedbackiv(context, xfb, pname, param, object);
}

void glGetTransformFeedbacki_v_core_body(GLContext* context, GLuint xfb, GLenum pname, GLuint index, GLint* param) {
    if (entryChecks(context)) {
        if (queryNameRefused(context, xfb)) return;
        if (pname != GL_TRANSFORM_FEEDBACK_BUFFER_BINDING) return refuse(context, kGLInvalidEnum);
        if (index >= context->limits.maxTransformFeedbackBuffers) return refuse(context, kGLInvalidValue);
    }
    if (!param) return;
    if (TransformFeedbackObject* object = queriedObject(context, xfb))
        implGetTransformFeedbacki_v(context, xfb, pname, index, param, object);
}

void glGetTransformFeedbacki64_v_core_body(GLContext* context, GLuint xfb, GLenum pname, GLuint index, GLint64* param) {
    if (entryChecks(context)) {
        if (queryNameRefused(context, xfb)) return;
        if (pname != GL_TRANSFORM_FEEDBACK_BUFFER_START && pname != GL_TRANSFORM_FEEDBACK_BUFFER_SIZE)
            return refuse(context, kGLInvalidEnum);
        if (index >= context->limits.maxTransformFeedbackBuffers) return refuse(context, kGLInvalidValue);
    }
    if (!param) return;
    if (TransformFeedbackObject* object = queriedObject(context, xfb))
        implGetTransformFeedbacki64_v(context, xfb, pname, index, param, object);
}
