// Evaluator entries. Maps and meshes are refused between glBegin and glEnd
// and draw the held-back vertices first; grids are taken there too (they
// only store the grid, and display lists replay them through these
// entries), evaluated coordinates and points are vertex commands. A map's
// stride must cover its components; the points are copied after the order
// and domain were accepted.
#include "gl/api/compat/evaluator_entries_compat.h"

#include <GL/gl.h>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/evaluators.h"

namespace {

template <typename T, typename Copy>
void map1(GLContext* context, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points, Copy copy) {
    if (insideBeginEnd(context)) return;
    const int32_t k = evalMapTargetComponents(target);
    if (entryChecks(context) && k > 0 && target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4 && stride < k)
        return refuse(context, kGLInvalidValue);
    compatFlushPendingVertices(context);
    if (!map1Impl(context, target, order, float(u1), float(u2))) return;
    if (stride < k) return;
    copy(context, target, stride, order, points);
}

template <typename T, typename Copy>
void map2(GLContext* context, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride,
          GLint vorder, const T* points, Copy copy) {
    if (insideBeginEnd(context)) return;
    const int32_t k = evalMapTargetComponents(target);
    if (entryChecks(context) && k > 0 && target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4 &&
        (ustride < k || vstride < k))
        return refuse(context, kGLInvalidValue);
    compatFlushPendingVertices(context);
    if (!map2Impl(context, target, uorder, vorder, float(u1), float(u2), float(v1), float(v2))) return;
    if (ustride < k || vstride < k) return;
    copy(context, target, ustride, uorder, vstride, vorder, points);
}

void grid1(GLContext* context, GLint n, float u1, float u2) {
    if (entryChecks(context) && n < 1) return refuse(context, kGLInvalidValue);
    compatFlushPendingVertices(context);
    mapGrid1f(context, n, u1, u2);
}

void grid2(GLContext* context, GLint un, float u1, float u2, GLint vn, float v1, float v2) {
    if (entryChecks(context) && (un < 1 || vn < 1)) return refuse(context, kGLInvalidValue);
    compatFlushPendingVertices(context);
    mapGrid2f(context, un, u1, u2, vn, v1, v2);
}

}  // namespace

void glMap1f_compat_body(GLContext* c, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                         const GLfloat* points) {
    map1(c, target, u1, u2, stride, order, points, map1f);
}
void glMap1d_compat_body(GLContext* c, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                         const GLdouble* points) {
    map1(c, target, u1, u2, stride, order, points, map1d);
}
void glMap2f_compat_body(GLContext* c, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                         GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
    map2(c, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, map2f);
}
void glMap2d_compat_body(GLContext* c, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                         GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
    map2(c, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, map2d);
}
void glMapGrid1f_compat_body(GLContext* c, GLint n, GLfloat u1, GLfloat u2) { grid1(c, n, u1, u2); }
void glMapGrid1d_compat_body(GLContext* c, GLint n, GLdouble u1, GLdouble u2) { grid1(c, n, float(u1), float(u2)); }
void glMapGrid2f_compat_body(GLContext* c, GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
    grid2(c, un, u1, u2, vn, v1, v2);
}
void glMapGrid2d_compat_body(GLContext* c, GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
    grid2(c, un, float(u1), float(u2), vn, float(v1), float(v2));
}
void glEvalCoord1f_compat_body(GLContext* c, GLfloat u) { evalCoord1Impl(c, u); }
void glEvalCoord1fv_compat_body(GLContext* c, const GLfloat* u) {
    if (u) evalCoord1Impl(c, u[0]);
}
void glEvalCoord1d_compat_body(GLContext* c, GLdouble u) { evalCoord1Impl(c, float(u)); }
void glEvalCoord1dv_compat_body(GLContext* c, const GLdouble* u) {
    if (u) evalCoord1Impl(c, float(u[0]));
}
void glEvalCoord2f_compat_body(GLContext* c, GLfloat u, GLfloat v) { evalCoord2Impl(c, u, v); }
void glEvalCoord2fv_compat_body(GLContext* c, const GLfloat* u) {
    if (u) evalCoord2Impl(c, u[0], u[1]);
}
void glEvalCoord2d_compat_body(GLContext* c, GLdouble u, GLdouble v) { evalCoord2Impl(c, float(u), float(v)); }
void glEvalCoord2dv_compat_body(GLContext* c, const GLdouble* u) {
    if (u) evalCoord2Impl(c, float(u[0]), float(u[1]));
}
void glEvalPoint1_compat_body(GLContext* c, GLint i) { evalPoint1(c, i); }
void glEvalPoint2_compat_body(GLContext* c, GLint i, GLint j) { evalPoint2(c, i, j); }
void glEvalMesh1_compat_body(GLContext* c, GLenum mode, GLint i1, GLint i2) {
    if (insideBeginEnd(c)) return;
    if (entryChecks(c) && mode != GL_POINT && mode != GL_LINE) return refuse(c, kGLInvalidEnum);
    compatFlushPendingVertices(c);
    evalMesh1(c, mode, i1, i2);
}
void glEvalMesh2_compat_body(GLContext* c, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    if (insideBeginEnd(c)) return;
    if (entryChecks(c) && mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) return refuse(c, kGLInvalidEnum);
    compatFlushPendingVertices(c);
    evalMesh2(c, mode, i1, i2, j1, j2);
}
