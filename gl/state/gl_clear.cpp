// glClear and glClearBuffer at context level, and the render preamble.
#include "gl/context/gl_clear.h"

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/named_object.h"
#include "gl/context/pending_values.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/room_hooks.h"
#include "gl/state/state_validation.h"
#include "gl/state/gl_clear.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kGlRender = 0x1C00;
constexpr uint32_t kDepthBit = 0x100;
constexpr uint32_t kAccumBit = 0x200;
constexpr uint32_t kStencilBit = 0x400;
constexpr uint32_t kGlColor = 0x1800;
constexpr uint32_t kGlDepth = 0x1801;
constexpr uint32_t kGlStencil = 0x1802;
// Applications whose draw path byte glClear resets and whose pending values
// a clear leaves alone.
constexpr int32_t kWorkaroundSkipCommit = 18;

bool isObject(const void* framebuffer) {
    return framebuffer && static_cast<const NamedObject*>(framebuffer)->name != 0;
}

// A window clear: nothing to do on a window of no pixels.
bool drawableEmpty(const GLContext* context) {
    const DrawableRecord* draw = context->drawDrawable;
    return !draw || int64_t(draw->width) * draw->height == 0;
}

bool canRender(const GLContext* context) {
    return context->renderMode == kGlRender && !context->state.enables.rasterizerDiscard;
}

// Pending current-vertex values and write masks are parked only by the
// immediate-mode sets and the mask setters; a clear commits what they left.
void commitPending(GLContext* context) {
    if (context->pendingStateFlags) commitPendingCurrentState(context);
}

}  // namespace

bool ctxRenderPreamble(GLContext* context) {
    const bool complete = gRoomHooks.validateDrawables(context);
    // A clear needs the raster state only (scissors, masks, clear values).
    if (context->hwDirty.groups) validateState(context, VALIDATE_RASTER_STATE);
    return complete;
}

void implClear(GLContext* context, uint32_t mask) {
    // A glBegin/glEnd batch held back is drawn first: it came before.
    flushPendingVertices(context);
    const bool workaround = context->workaroundCode == kWorkaroundSkipCommit;
    if (workaround && context->drawPath[1]) context->drawPath[1] = 0;
    if (!canRender(context)) return;
    if (!isObject(context->drawFramebuffer)) {
        if (drawableEmpty(context)) return;
        if (!context->visual.hasStencilBuffer) mask &= ~kStencilBit;
        if (!context->visual.hasAccumBuffer) mask &= ~kAccumBit;
    }
    if (!workaround) commitPending(context);
    if (!ctxRenderPreamble(context)) return;
    if (!context->state.depth.writeMask) mask &= ~kDepthBit;
    if (context->hooks.Clear) context->hooks.Clear(context, mask);
}

void implClearBuffer(GLContext* context, uint32_t name, uint32_t buffer, int32_t drawBuffer, const void* value) {
    flushPendingVertices(context);
    void* framebuffer = name ? ctxLookupFramebuffer(context, name) : context->drawFramebuffer;
    const bool window = name == 0 && !isObject(framebuffer);
    if (context->state.enables.rasterizerDiscard) return;
    const bool missing = name != 0 && !framebuffer;
    if (glChecksArguments(context)) {
        if (missing) return glRecordErrorIn(context, kGLInvalidOperation);
        if (buffer == kGlColor) {
            if (drawBuffer < 0 || uint32_t(drawBuffer) >= context->limits.maxDrawBuffers)
                return glRecordErrorIn(context, kGLInvalidValue);
            if (!context->visual.rgbaMode) return glRecordErrorIn(context, kGLInvalidOperation);
        } else if (buffer != kGlDepth && buffer != kGlStencil) {
            return glRecordErrorIn(context, kGLInvalidEnum);
        } else if (drawBuffer != 0) {
            return glRecordErrorIn(context, kGLInvalidValue);
        }
    } else if (missing) {
        // Unchecked: a name without an object has nothing to clear.
        return;
    }
    if (name == 0 && drawableEmpty(context) && window) return;
    if (buffer == kGlDepth && !context->state.depth.writeMask) return;
    if (context->renderMode != kGlRender) return;
    commitPending(context);
    if (!ctxRenderPreamble(context)) return;
    if (context->hooks.ClearBuffer) context->hooks.ClearBuffer(context, framebuffer, buffer, drawBuffer, value);
}

void implClearBufferfi(GLContext* context, uint32_t buffer, int32_t drawBuffer, int32_t stencil, float depth) {
    if (context->state.enables.rasterizerDiscard || drawableEmpty(context)) return;
    if (context->renderMode != kGlRender) return;
    commitPending(context);
    if (!ctxRenderPreamble(context)) return;
    if (context->hooks.ClearBufferfi)
        context->hooks.ClearBufferfi(context, context->drawFramebuffer, buffer, drawBuffer, stencil, depth);
}

void implClearNamedFramebufferfi(GLContext* context, uint32_t framebuffer, uint32_t buffer, int32_t drawBuffer,
                                 int32_t stencil, void* record, float depth) {
    if (context->state.enables.rasterizerDiscard) return;
    if (framebuffer == 0 && drawableEmpty(context)) return;
    if (context->renderMode != kGlRender) return;
    commitPending(context);
    if (!ctxRenderPreamble(context)) return;
    if (context->hooks.ClearBufferfi) context->hooks.ClearBufferfi(context, record, buffer, drawBuffer, stencil, depth);
}
