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

void cullFace(GLContext* context, GLenum mode) {
    if (entryChecks(context) && !isFace(mode)) return refuse(context, kGLInvalidEnum);
    implCullFace(context, mode);
}

void frontFace(GLContext* context, GLenum mode) {
    if (entryChecks(context) && !isWinding(mode)) return refuse(context, kGLInvalidEnum);
    implFrontFace(context, mode);
}

// Forward-compatible contexts draw no wide lines.
void lineWidth(GLContext* context, GLfloat width) {
    if (entryChecks(context) && (!(width > 0) || (context->forwardCompatible && width > 1.0f)))
        return refuse(context, kGLInvalidValue);
    implLineWidth(context, width);
}

void pointSize(GLContext* context, GLfloat size) {
    if (entryChecks(context) && !(size > 0)) return refuse(context, kGLInvalidValue);
    implPointSize(context, size);
}

void shadeModel(GLContext* context, GLenum mode) {
    if (entryChecks(context) && !isShadeModel(mode)) return refuse(context, kGLInvalidEnum);
    implShadeModel(context, mode);
}

}  // namespace

void glCullFace_es_body(GLContext* context, GLenum mode) { cullFace(context, mode); }
void glFrontFace_es_body(GLContext* context, GLenum mode) { frontFace(context, mode); }
void glLineWidth_es_body(GLContext* context, GLfloat width) { lineWidth(context, width); }
void glPolygonOffset_es_body(GLContext* context, GLfloat factor, GLfloat units) {
    implPolygonOffset(context, factor, units);
}
void glDepthRangef_es_body(GLContext* context, GLfloat n, GLfloat f) { implDepthRangef(context, n, f); }
void glPointSize_es1_body(GLContext* context, GLfloat size) { pointSize(context, size); }
void glShadeModel_es1_body(GLContext* context, GLenum mode) { shadeModel(context, mode); }

// The face state decides which of the vertices still held back are drawn:
// they are drawn first, under the state in force when they were given.
void glCullFace_compat_body(GLContext* context, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && !isFace(mode)) return refuse(context, kGLInvalidEnum);
    compatFlushPendingVertices(context);
    implCullFace(context, mode);
}
void glFrontFace_compat_body(GLContext* context, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && !isWinding(mode)) return refuse(context, kGLInvalidEnum);
    compatFlushPendingVertices(context);
    implFrontFace(context, mode);
}
void glLineWidth_compat_body(GLContext* context, GLfloat width) { lineWidth(context, width); }
void glPolygonOffset_compat_body(GLContext* context, GLfloat factor, GLfloat units) {
    implPolygonOffset(context, factor, units);
}
void glDepthRangef_compat_body(GLContext* context, GLfloat n, GLfloat f) { implDepthRangef(context, n, f); }
void glDepthRange_compat_body(GLContext* context, GLdouble n, GLdouble f) { implDepthRange(context, n, f); }
void glPointSize_compat_body(GLContext* context, GLfloat size) { pointSize(context, size); }
void glShadeModel_compat_body(GLContext* context, GLenum mode) { shadeModel(context, mode); }
void glLineStipple_compat_body(GLContext* context, GLint factor, GLushort pattern) {
    implLineStipple(context, factor, pattern);
}
// The entry stores the faces' modes; the setter derives the rest.
void glPolygonMode_compat_body(GLContext* context, GLenum face, GLenum mode) {
    if (entryChecks(context) && (!isFace(face) || !isPolygonMode(mode))) return refuse(context, kGLInvalidEnum);
    PolygonState& p = context->state.polygon;
    if (face != GL_BACK) p.frontMode = mode;
    if (face != GL_FRONT) p.backMode = mode;
    implPolygonMode(context);
}
