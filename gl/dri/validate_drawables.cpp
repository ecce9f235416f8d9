// The render preamble's first half: the drawables of a context brought up
// to date before it renders, reads or blits.
#include "gl/context/gl_clear.h"

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/make_current.h"
#include "gl/context/named_object.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/dri/drawable.h"
#include "gl/dri/gl_clear.h"
#include "gl/dri/make_current.h"

namespace {

bool isObject(const void* framebuffer) {
    return framebuffer && static_cast<const NamedObject*>(framebuffer)->name != 0;
}

// The drawable's refresh: a fetch of the loader's buffers, which answers at
// once while the drawable's stamp is unchanged.
void refreshBuffers(DrawableRecord* drawable) {
    if (drawable && drawable->dri) driGetDrawableBuffers(drawable->dri);
}

void validateFramebuffers(GLContext* context) { validateFramebuffersComplete(context); }

}  // namespace

bool ctxValidateDrawables(GLContext* context) {
    const bool drawObject = isObject(context->drawFramebuffer);
    const bool readObject = isObject(context->readFramebuffer);
    bool eventsDone = false;
    if (drawObject && readObject) {
        validateFramebuffers(context);
    } else {
        refreshBuffers(context->drawDrawable);
        if (context->readDrawable != context->drawDrawable) refreshBuffers(context->readDrawable);
        if (drawObject || readObject) {
            validateFramebuffers(context);
        } else if (context->drawDrawable && context->drawBuffers && !driIsDummyDrawable(context->drawDrawable)) {
            ctxProcessEvents(context);
            eventsDone = true;
            // A valid window again: the default framebuffer is complete.
            context->status &= ~kCtxStatusIncompleteDefaultFramebuffer;
        } else {
            // No window, or only the dummy of a context made current without
            // surfaces: the default framebuffer is undefined.
            glRecordErrorIn(context, kGLInvalidFramebufferOperation);
            context->status |= kCtxStatusIncompleteDefaultFramebuffer;
        }
        if (!eventsDone && context->drawDrawable) ctxProcessEvents(context);
    }
    if (context->hooks.BeforeRender) context->hooks.BeforeRender(context);
    return !(context->status & kCtxStatusIncompleteDefaultFramebuffer);
}
