// Render-mode changes. Leaving selection first writes the hit still
// pending, so the count answered includes it.
#include "gl/state/render_mode.h"

#include <GL/gl.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"

namespace {

int32_t leavingCount(GLContext* context) {
    switch (context->renderMode) {
    case GL_SELECT: selectWriteHitRecord(context); return selectionResult(context);
    case GL_FEEDBACK: {
        const FeedbackBufferState& f = context->feedbackBuffer;
        return f.overflow ? -1 : int32_t(f.position);
    }
    default: return 0;
    }
}

}  // namespace

int32_t implRenderMode(GLContext* context, uint32_t mode) {
    const int32_t result = leavingCount(context);
    if (mode == context->renderMode) return result;
    const bool checks = glChecksArguments(context);
    switch (mode) {
    case GL_FEEDBACK:
        if (checks && !context->feedbackBuffer.start) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return result;
        }
        context->feedbackBuffer.overflow = 0;
        context->feedbackBuffer.position = 0;
        break;
    case GL_SELECT:
        if (checks && !selectionBufferSet(context)) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return result;
        }
        selectEnter(context);
        break;
    case GL_RENDER: break;
    default:
        // Unchecked, a value that is no mode would stop every draw.
        return result;
    }
    context->renderMode = mode;
    stateMarkPixel(context, PIXEL_RENDER_MODE);
    armLazyDrawValidation(context);
    return result;
}
