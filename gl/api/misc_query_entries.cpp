// Clip-plane, polygon-stipple and pointer queries of the core,
// compatibility and GL ES 1.x sets. The compatibility forms are refused
// between glBegin and glEnd; the bounded stipple read wants room for the
// image the pack state lays out (128 bytes under the default state).
#include <GL/gl.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/vertex_array_entries_core.h"
#include "gl/api/state_query_entries.h"
#include "gl/pixel/pixel_pack.h"
#include "gl/state/misc_queries.h"

namespace {

constexpr int32_t kStippleSide = 32;

bool clipPlaneExists(const GLContext* context, GLenum plane) {
    const uint32_t p = plane - GL_CLIP_PLANE0;
    return p < context->limits.limit5 && p < 8;
}

}  // namespace

// With checks off a plane past the stored ones writes nothing.
void glGetClipPlane_core_body(GLContext* context, GLenum plane, GLdouble* equation) {
    if (entryChecks(context) && !clipPlaneExists(context, plane)) return refuse(context, kGLInvalidEnum);
    implGetClipPlane(context, plane, equation);
}

void glGetnPolygonStipple_core_body(GLContext* context, GLsizei bufSize, GLubyte* pattern) {
    if (entryChecks(context) &&
        (bufSize < 0 ||
         uint64_t(bufSize) < packedImageBytes(context, kStippleSide, kStippleSide, GL_COLOR_INDEX, GL_BITMAP)))
        return refuse(context, kGLInvalidOperation);
    implGetnPolygonStipple(context, bufSize, pattern);
}

void glGetClipPlane_compat_body(GLContext* context, GLenum plane, GLdouble* equation) {
    if (insideBeginEnd(context)) return;
    glGetClipPlane_core_body(context, plane, equation);
}

void glGetPolygonStipple_compat_body(GLContext* context, GLubyte* mask) {
    if (insideBeginEnd(context)) return;
    implGetPolygonStipple(context, mask);
}

void glGetnPolygonStipple_compat_body(GLContext* context, GLsizei bufSize, GLubyte* pattern) {
    if (insideBeginEnd(context)) return;
    glGetnPolygonStipple_core_body(context, bufSize, pattern);
}

void glGetClipPlanef_es1_body(GLContext* context, GLenum plane, GLfloat* equation) {
    implGetClipPlanef(context, plane, equation);
}

void glGetClipPlanex_es1_body(GLContext* context, GLenum plane, GLfixed* equation) {
    implGetClipPlanex(context, plane, equation);
}

GLbitfield glQueryMatrixx_es1_body(GLContext* context, GLfixed* mantissa, GLint* exponent) {
    return implQueryMatrixx(context, mantissa, exponent);
}

// The core set's pname checks, refused between glBegin and glEnd.
void glGetPointerv_compat_body(GLContext* context, GLenum pname, void** params) {
    if (insideBeginEnd(context)) return;
    glGetPointerv_core_body(context, pname, params);
}
