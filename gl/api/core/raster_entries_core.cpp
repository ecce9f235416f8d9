// Entries of the rasterization state. Float tests are ordered comparisons,
// so a NaN width or size reaches its setter. The array forms test
// first + count in 64 bits (a first near 2^32 cannot wrap to a small
// viewport), and whatever the gate a call naming viewports past the last
// changes nothing: the setters never see an index outside their arrays.
#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/raster_entries_core.h"
#include "gl/state/state_setters.h"

namespace {

// Boxes first .. first + count - 1 are all viewports of the context.
bool viewportsExist(const GLContext* context, GLuint first, GLsizei count) {
    return count >= 0 && uint64_t(first) + uint64_t(count) <= uint64_t(context->limits.maxViewports);
}

}  // namespace

void glCullFace_core_body(GLContext* context, GLenum mode) {
    if (entryChecks(context) && mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK)
        return refuse(context, kGLInvalidEnum);
    implCullFace(context, mode);
}

void glFrontFace_core_body(GLContext* context, GLenum mode) {
    if (entryChecks(context) && mode != GL_CW && mode != GL_CCW) return refuse(context, kGLInvalidEnum);
    implFrontFace(context, mode);
}

void glLineWidth_core_body(GLContext* context, GLfloat width) {
    if (entryChecks(context) && (width <= 0 || (context->forwardCompatible && width > 1.0f)))
        return refuse(context, kGLInvalidValue);
    implLineWidth(context, width);
}

void glPointSize_core_body(GLContext* context, GLfloat size) {
    if (entryChecks(context) && size <= 0) return refuse(context, kGLInvalidValue);
    implPointSize(context, size);
}

void glPolygonOffset_core_body(GLContext* context, GLfloat factor, GLfloat units) {
    implPolygonOffset(context, factor, units);
}

void glPolygonOffsetClamp_core_body(GLContext* context, GLfloat factor, GLfloat units, GLfloat clamp) {
    implPolygonOffsetClamp(context, factor, units, clamp);
}

void glDepthRange_core_body(GLContext* context, GLdouble n, GLdouble f) { implDepthRange(context, n, f); }

void glDepthRangef_core_body(GLContext* context, GLfloat n, GLfloat f) { implDepthRangef(context, n, f); }

void glViewportArrayv_core_body(GLContext* context, GLuint first, GLsizei count, const GLfloat* v) {
    const bool fits = viewportsExist(context, first, count);
    if (entryChecks(context) && (!fits || count < 0)) return refuse(context, kGLInvalidValue);
    if (!fits || !v) return;
    implViewportArrayv(context, first, count, v);
}

void glViewportIndexedf_core_body(GLContext* context, GLuint index, GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    const bool exists = index < context->limits.maxViewports;
    if (entryChecks(context)) {
        if (!exists) return refuse(context, kGLInvalidValue);
        if (w < 0 || h < 0) return refuse(context, kGLInvalidValue);
    }
    if (exists) implViewportIndexedf(context, index, x, y, w, h);
}

void glViewportIndexedfv_core_body(GLContext* context, GLuint index, const GLfloat* v) {
    const bool exists = index < context->limits.maxViewports;
    if (entryChecks(context) && !exists) return refuse(context, kGLInvalidValue);
    if (!v) return;
    if (entryChecks(context) && (v[2] < 0 || v[3] < 0)) return refuse(context, kGLInvalidValue);
    if (exists) implViewportIndexedfv(context, index, v);
}

void glScissorArrayv_core_body(GLContext* context, GLuint first, GLsizei count, const GLint* v) {
    const bool fits = viewportsExist(context, first, count);
    if (entryChecks(context) && !fits) return refuse(context, kGLInvalidValue);
    if (!fits || (!v && count > 0)) return;
    implScissorArrayv(context, first, count, v);
}

void glScissorIndexed_core_body(GLContext* context, GLuint index, GLint left, GLint bottom, GLsizei width,
                                GLsizei height) {
    implScissorIndexed(context, index, left, bottom, width, height);
}

void glScissorIndexedv_core_body(GLContext* context, GLuint index, const GLint* v) {
    if (v) implScissorIndexedv(context, index, v);
}

void glDepthRangeArrayv_core_body(GLContext* context, GLuint first, GLsizei count, const GLdouble* v) {
    const bool fits = viewportsExist(context, first, count);
    if (entryChecks(context) && (!fits || count < 0)) return refuse(context, kGLInvalidValue);
    if (!fits || !v) return;
    implDepthRangeArrayv(context, first, count, v);
}

void glDepthRangeIndexed_core_body(GLContext* context, GLuint index, GLdouble n, GLdouble f) {
    const bool exists = index < context->limits.maxViewports;
    if (entryChecks(context) && !exists) return refuse(context, kGLInvalidValue);
    if (exists) implDepthRangeIndexed(context, index, n, f);
}

void glClipControl_core_body(GLContext* context, GLenum origin, GLenum depth) {
    if (entryChecks(context) && ((origin != GL_LOWER_LEFT && origin != GL_UPPER_LEFT) ||
                                 (depth != GL_NEGATIVE_ONE_TO_ONE && depth != GL_ZERO_TO_ONE)))
        return refuse(context, kGLInvalidEnum);
    implClipControl(context, origin, depth);
}
