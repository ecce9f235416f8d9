// glBegin and glEnd. Vertices between them are the immediate-mode module's
// (and, with the vertex cache, the cache's); until those exist every set
// shares these entries, which keep the Begin/End state and the active copy.
#include "gl/immediate/imm_begin_end.h"

#include "gl/dri/dispatch_setup.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"

namespace {

constexpr GLenum kLastPrimitiveMode = 13;  // GL_PATCHES

void begin(GLenum mode) {
    GLContext* context = glCurrentContext();
    if (!context) return;
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    if (mode > kLastPrimitiveMode) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    context->beginEnd = kBeginEndInside;
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchBegin);
}

void end() {
    GLContext* context = glCurrentContext();
    if (!context) return;
    if (context->beginEnd != kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    context->beginEnd = kBeginEndOutside;
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchCompat);
}

}  // namespace

void immBegin(GLenum mode) { begin(mode); }
void immEnd() { end(); }
void vcacheBegin(GLenum mode) { begin(mode); }
void vcacheEnd() { end(); }
void vcacheBeginCompare(GLenum mode) { begin(mode); }
void vcacheEndCompare() { end(); }

void immRejectEndOutside() {
    if (GLContext* context = glCurrentContext()) glRecordErrorIn(context, kGLInvalidOperation);
}
