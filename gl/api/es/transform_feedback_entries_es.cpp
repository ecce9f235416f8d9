#include "gl/api/es/transform_feedback_entries_es.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/transform_feedback_rules.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"

void glBeginTransformFeedback_es2_body(GLContext* context, GLenum primitiveMode) {
    ProgramObject* source = transformFeedbackSourceProgram(context);
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context)) {
        if (transformFeedbackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (const uint32_t error = transformFeedbackBeginError(primitiveMode, current, source))
            return refuse(context, error);
    }
    implBeginTransformFeedback(context, primitiveMode, current, source);
}

void glEndTransformFeedback_es2_body(GLContext* context) {
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context)) {
        if (transformFeedbackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (!(current && (current->head.state & kXfbActive))) return refuse(context, kGLInvalidOperation);
    }
    implEndTransformFeedback(context, current);
}

void glResumeTransformFeedback_es2_body(GLContext* context) {
    ProgramObject* source = transformFeedbackSourceProgram(context);
    TransformFeedbackObject* current = currentTransformFeedback(context);
    if (entryChecks(context)) {
        if (transformFeedbackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (!transformFeedbackMayResume(current, source)) return refuse(context, kGLInvalidOperation);
    }
    implResumeTransformFeedback(context, current);
}

// A generated name without an object yet passes with none, and the binding
// makes it.
void glBindTransformFeedback_es2_body(GLContext* context, GLenum target, GLuint id) {
    TransformFeedbackObject* current = currentTransformFeedback(context);
    const bool checks = entryChecks(context);
    if (checks) {
        if (target != GL_TRANSFORM_FEEDBACK) return refuse(context, kGLInvalidEnum);
        if (current && (current->head.state & (kXfbActive | kXfbPaused)) == kXfbActive)
            return refuse(context, kGLInvalidOperation);
    }
    if (current && current->head.name == id) return;
    void* object = nullptr;
    NameTable* table = context->names.transformFeedbacks;
    if (id && !(table && nameTableLookup(context, table, id, &object))) object = nullptr;
    if (checks && id && !object && !nameGeneratedIn(context, table, id)) return refuse(context, kGLInvalidOperation);
    implBindTransformFeedback(context, target, id, current, static_cast<TransformFeedbackObject*>(object));
}

void glDrawTransformFeedback_es2_body(GLContext* context, GLenum mode, GLuint id) {
    drawTransformFeedback(context, mode, id, 0, 1);
}
