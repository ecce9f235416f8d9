// Rasterization setter entries: the checks the GL asks of each command,
// made only while the context checks its arguments, then the setter.
#include "gl/api/raster_entries.h"

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/api/core/entry_frame.h"
#include "gl/state/state_setters.h"

namespace {

bool isFace(GLenum mode) { return mode == GL_FRONT || mode == GL_BACK || mode == GL_FRONT_AND_BACK; }
bool isWinding(GLenum mode) { return mode == GL_CW || mode == GL_CCW; }
bool isShadeModel(GLenum mode) { return mode == GL_FLAT || mode == GL_SMOOTH; }
bool isPolygonMode(GLenum mode) { return mode == GL_POINT || mode == GL_LINE || mode == GL_FILL; }

// Each check records the command's error while the context checks its
// arguments and says whether the call goes on.
bool checked(GLContext* context, bool valid, uint32_t error) {
    if (!entryChecks(context) || valid) return true;
    refuse(context, error);
    return false;
}

bool faceChecked(GLContext* context, GLenum mode) { return checked(context, isFace(mode), kGLInvalidEnum); }
bool windingChecked(GLContext* context, GLenum mode) { return checked(context, isWinding(mode), kGLInvalidEnum); }
bool shadeModelChecked(GLContext* context, GLenum mode) { return checked(context, isShadeModel(mode), kGLInvalidEnum); }
// Forward-compatible contexts draw no wide lines.
bool lineWidthChecked(GLContext* context, GLfloat width) {
    return checked(context, width > 0 && !(context->forwardCompatible && width > 1.0f), kGLInvalidValue);
}
bool pointSizeChecked(GLContext* context, GLfloat size) { return checked(context, size > 0, kGLInvalidValue); }

template <typename... Args>
bool unchecked(GLContext*, Args...) {
    return true;
}

// The GL ES entries: the checks, then the setter.
template <auto Check, auto Set, typename... Args>
void checkedSet(GLContext* context, Args... args) {
    if (Check(context, args...)) Set(context, args...);
}

// The compatibility entries: refused between glBegin and glEnd; after the
// checks pass, the vertices a display list or the vertex cache still holds
// back are drawn under the state in force when they were given; then the
// setter.
template <auto Check, auto Set, typename... Args>
void compatSet(GLContext* context, Args... args) {
    if (insideBeginEnd(context) || !Check(context, args...)) return;
    compatFlushPendingVertices(context);
    Set(context, args...);
}

// The entry stores the faces' modes; the setter derives the rest.
bool polygonModeChecked(GLContext* context, GLenum face, GLenum mode) {
    return checked(context, isFace(face) && isPolygonMode(mode), kGLInvalidEnum);
}

void setPolygonMode(GLContext* context, GLenum face, GLenum mode) {
    PolygonState& p = context->state.polygon;
    if (face != GL_BACK) p.frontMode = mode;
    if (face != GL_FRONT) p.backMode = mode;
    implPolygonMode(context);
}

}  // namespace

void glCullFace_es_body(GLContext* context, GLenum mode) { checkedSet<faceChecked, implCullFace>(context, mode); }
void glFrontFace_es_body(GLContext* context, GLenum mode) { checkedSet<windingChecked, implFrontFace>(context, mode); }
void glLineWidth_es_body(GLContext* context, GLfloat width) {
    checkedSet<lineWidthChecked, implLineWidth>(context, width);
}
void glPolygonOffset_es_body(GLContext* context, GLfloat factor, GLfloat units) {
    implPolygonOffset(context, factor, units);
}
void glDepthRangef_es_body(GLContext* context, GLfloat n, GLfloat f) { implDepthRangef(context, n, f); }
void glPointSize_es1_body(GLContext* context, GLfloat size) {
    checkedSet<pointSizeChecked, implPointSize>(context, size);
}
void glShadeModel_es1_body(GLContext* context, GLenum mode) {
    checkedSet<shadeModelChecked, implShadeModel>(context, mode);
}

void glCullFace_compat_body(GLContext* context, GLenum mode) { compatSet<faceChecked, implCullFace>(context, mode); }
void glFrontFace_compat_body(GLContext* context, GLenum mode) {
    compatSet<windingChecked, implFrontFace>(context, mode);
}
void glLineWidth_compat_body(GLContext* context, GLfloat width) {
    compatSet<lineWidthChecked, implLineWidth>(context, width);
}
void glPolygonOffset_compat_body(GLContext* context, GLfloat factor, GLfloat units) {
    compatSet<unchecked<GLfloat, GLfloat>, implPolygonOffset>(context, factor, units);
}
void glDepthRangef_compat_body(GLContext* context, GLfloat n, GLfloat f) {
    compatSet<unchecked<GLfloat, GLfloat>, implDepthRangef>(context, n, f);
}
void glDepthRange_compat_body(GLContext* context, GLdouble n, GLdouble f) {
    compatSet<unchecked<GLdouble, GLdouble>, implDepthRange>(context, n, f);
}
void glPointSize_compat_body(GLContext* context, GLfloat size) {
    compatSet<pointSizeChecked, implPointSize>(context, size);
}
void glShadeModel_compat_body(GLContext* context, GLenum mode) {
    compatSet<shadeModelChecked, implShadeModel>(context, mode);
}
void glLineStipple_compat_body(GLContext* context, GLint factor, GLushort pattern) {
    compatSet<unchecked<GLint, GLushort>, implLineStipple>(context, factor, pattern);
}
void glPolygonMode_compat_body(GLContext* context, GLenum face, GLenum mode) {
    compatSet<polygonModeChecked, setPolygonMode>(context, face, mode);
}
