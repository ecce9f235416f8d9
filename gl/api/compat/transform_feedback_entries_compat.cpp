#include "gl/api/compat/transform_feedback_entries_compat.h"

#include <GL/glcorearb.h>

#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/transform_feedback_rules.h"
#include "gl/objects/transform_feedback_object.h"

namespace {

TransformFeedbackObject* objectOf(GLContext* context, GLuint id) {
    void* object = nullptr;
    NameTable* table = context->names.transformFeedbacks;
    if (!id || !table || !nameTableLookup(context, table, id, &object)) return nullptr;
    return static_cast<TransformFeedbackObject*>(object);
}

}  // namespace

// Unchecked, a name never generated is bound all the same: the
// implementation makes its object, as a compatibility context may.
void glBindTransformFeedback_compat_body(GLContext* context, GLenum target, GLuint id) {
    if (insideBeginEnd(context)) return;
    TransformFeedbackObject* current = currentTransformFeedback(context);
    TransformFeedbackObject* object = objectOf(context, id);
    const bool checks = entryChecks(context);
    if (checks) {
        if (target != GL_TRANSFORM_FEEDBACK) return refuse(context, kGLInvalidEnum);
        if (current && (current->head.state & (kXfbActive | kXfbPaused)) == kXfbActive)
            return refuse(context, kGLInvalidOperation);
    }
    if (current && current->head.name == id) return;
    if (checks && id && !object && !nameGeneratedIn(context, context->names.transformFeedbacks, id))
        return refuse(context, kGLInvalidOperation);
    implBindTransformFeedback(context, target, id, current, object);
}

void glDrawTransformFeedback_compat_body(GLContext* context, GLenum mode, GLuint id) {
    if (insideBeginEnd(context)) return;
    drawTransformFeedback(context, mode, id, 0, 1);
}

void glDrawTransformFeedbackStream_compat_body(GLContext* context, GLenum mode, GLuint id, GLuint stream) {
    if (insideBeginEnd(context)) return;
    drawTransformFeedback(context, mode, id, stream, 1);
}

void glDrawTransformFeedbackInstanced_compat_body(GLContext* context, GLenum mode, GLuint id, GLsizei instancecount) {
    if (insideBeginEnd(context)) return;
    drawTransformFeedback(context, mode, id, 0, instancecount);
}

void glDrawTransformFeedbackStreamInstanced_compat_body(GLContext* context, GLenum mode, GLuint id, GLuint stream,
                                                        GLsizei instancecount) {
    if (insideBeginEnd(context)) return;
    drawTransformFeedback(context, mode, id, stream, instancecount);
}
