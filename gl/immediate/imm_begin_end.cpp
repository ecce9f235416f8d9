// glBegin and glEnd. Vertices between them are the immediate-mode module's
// (and, with the vertex cache, the cache's); until those exist every set
// shares these entries, which keep the Begin/End state and the active copy.
#include "gl/immediate/imm_begin_end.h"

#include "gl/dri/dispatch_setup.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/state/state_dirty.h"

namespace {

constexpr GLenum kLastPrimitiveMode = 13;  // GL_PATCHES

void begin(GLContext* context, GLenum mode) {
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    if (mode > kLastPrimitiveMode) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    // The primitive the vertices inside belong to: the lazy validation of
    // glArrayElement keeps the inputs of this mode.
    if (context->drawPrimitive != mode) {
        context->drawPrimitive = mode;
        stateMark(context, DIRTY_PRIMITIVE, &StateDirtySet::primitiveBits, uint8_t(PRIMITIVE_MODE));
    }
    context->beginEnd = kBeginEndInside;
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchBegin);
}

void end(GLContext* context) {
    if (context->beginEnd != kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    context->beginEnd = kBeginEndOutside;
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchCompat);
}

}  // namespace

void immBegin_body(GLContext* context, GLenum mode) { begin(context, mode); }
void immEnd_body(GLContext* context) { end(context); }
void vcacheBegin_body(GLContext* context, GLenum mode) { begin(context, mode); }
void vcacheEnd_body(GLContext* context) { end(context); }
void vcacheBeginCompare_body(GLContext* context, GLenum mode) { begin(context, mode); }
void vcacheEndCompare_body(GLContext* context) { end(context); }

void immRejectEndOutside_body(GLContext* context) { glRecordErrorIn(context, kGLInvalidOperation); }
