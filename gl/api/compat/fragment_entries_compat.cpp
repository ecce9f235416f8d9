// The compatibility set's raster and per-fragment state entries that have
// checks or setters of their own: the alpha test, clip planes, the accum
// clear value, the stipple and the draw buffers (whose setters draw the
// held-back vertices themselves).
#include "gl/api/compat/fragment_entries_compat.h"

#include <GL/gl.h>

#include "gl/state/draw_read_buffers.h"
#include "gl/context/pending_values.h"
#include "gl/state/state_setters.h"

void compatFlushPendingVertices(GLContext* context) { flushPendingVertices(context); }

void glAlphaFunc_compat_body(GLContext* context, GLenum func, GLclampf ref) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && (func < GL_NEVER || func > GL_ALWAYS)) return refuse(context, kGLInvalidEnum);
    flushPendingVertices(context);
    implAlphaFunc(context, func, ref);
}

// Planes past the implementation's count are refused; unchecked they reach
// the setter, which keeps to the planes it stores.
void glClipPlane_compat_body(GLContext* context, GLenum plane, const GLdouble* equation) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && plane - GL_CLIP_PLANE0 >= context->limits.limit5)
        return refuse(context, kGLInvalidEnum);
    if (!equation) return;
    flushPendingVertices(context);
    implClipPlane(context, plane, equation);
}

void glClearAccum_compat_body(GLContext* context, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    implClearAccum(context, red, green, blue, alpha);
}

void glPolygonStipple_compat_body(GLContext* context, const GLubyte* mask) {
    if (!insideBeginEnd(context)) implPolygonStipple(context, mask);
}

void glDrawBuffer_compat_body(GLContext* context, GLenum mode) {
    if (!insideBeginEnd(context)) implDrawBuffer(context, mode);
}

void glDrawBuffers_compat_body(GLContext* context, GLsizei n, const GLenum* bufs) {
    if (!insideBeginEnd(context)) implDrawBuffers(context, n, bufs);
}
