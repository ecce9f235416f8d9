// Render-mode, selection and feedback entries of the compatibility set. The
// name-stack commands draw the vertices held back before their checks, so
// those vertices are selected under the names in force when they were
// given; the stack checks run in every render mode.
#include <GL/gl.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/selection_entries.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "gl/context/pending_values.h"
#include "gl/state/render_mode.h"

namespace {

constexpr GLenum kFirstFeedbackType = GL_2D;
constexpr GLenum kLastFeedbackType = GL_4D_COLOR_TEXTURE;

}  // namespace

GLint glRenderMode_compat_body(GLContext* context, GLenum mode) {
    if (insideBeginEnd(context)) return 0;
    if (entryChecks(context)) {
        if (mode == GL_FEEDBACK && !context->feedbackBuffer.start)
            return refuseWith<GLint>(context, kGLInvalidOperation);
        if (mode == GL_SELECT && !selectionBufferSet(context)) return refuseWith<GLint>(context, kGLInvalidOperation);
        if (mode != GL_RENDER && mode != GL_FEEDBACK && mode != GL_SELECT)
            return refuseWith<GLint>(context, kGLInvalidEnum);
    }
    flushPendingVertices(context);
    return implRenderMode(context, mode);
}

void glSelectBuffer_compat_body(GLContext* context, GLsizei size, GLuint* buffer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (size < 0) return refuse(context, kGLInvalidValue);
        if (context->renderMode == GL_SELECT) return refuse(context, kGLInvalidOperation);
    }
    flushPendingVertices(context);
    selectBuffer(context, size, buffer);
}

void glFeedbackBuffer_compat_body(GLContext* context, GLsizei size, GLenum type, GLfloat* buffer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (type < kFirstFeedbackType || type > kLastFeedbackType) return refuse(context, kGLInvalidEnum);
        if (size < 0) return refuse(context, kGLInvalidValue);
        if (context->renderMode == GL_FEEDBACK) return refuse(context, kGLInvalidOperation);
    }
    flushPendingVertices(context);
    feedbackBuffer(context, size, type, buffer);
}

void glPassThrough_compat_body(GLContext* context, GLfloat token) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    passThrough(context, token);
}

void glInitNames_compat_body(GLContext* context) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    initNames(context);
}

void glLoadName_compat_body(GLContext* context, GLuint name) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && nameStackDepth(context) == 0) return refuse(context, kGLInvalidOperation);
    loadName(context, name);
}

void glPopName_compat_body(GLContext* context) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && nameStackDepth(context) == 0) return refuse(context, kGLStackUnderflow);
    popName(context);
}

void glPushName_compat_body(GLContext* context, GLuint name) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && nameStackDepth(context) >= context->limits.maxNameStackDepth) {
        // The push that does not fit still marks the selection as overflowed.
        selectSetOverflow(context);
        return refuse(context, kGLStackOverflow);
    }
    pushName(context, name);
}
