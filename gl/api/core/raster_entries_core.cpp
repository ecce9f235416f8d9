// Entries of the rasterization state. Float tests are ordered comparisons,
// so a NaN width or size reaches its setter. The array forms test
// first + count in 64 bits (a first near 2^32 cannot wrap to a small
// viewport), and whatever the gate a call naming viewports past the last
// changes nothing: the setters never see an index outside their arrays.
#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/raster_entries_core.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

// Boxes first .. first + count - 1 are all viewports of the context.
bool viewportsExist(const GLContext* context, GLuint first, GLsizei count) {
    return count >= 0 && uint64_t(first) + uint64_t(count) <= uint64_t(context->limits.maxViewports);
}

// Point parameters the core header leaves out.
constexpr GLenum kGlPointSizeMin = 0x8126;
constexpr GLenum kGlPointSizeMax = 0x8127;
constexpr GLenum kGlPointDistanceAttenuation = 0x8129;

// The hint targets in the order of the state's hint words; the legacy ones
// are taken only while the compatibility extension is on.
struct HintTarget {
    GLenum target;
    bool legacy;
};
constexpr HintTarget kHintTargets[8] = {
    {0x0C50, true},  // GL_PERSPECTIVE_CORRECTION_HINT
    {0x0C51, true},  // GL_POINT_SMOOTH_HINT
    {GL_LINE_SMOOTH_HINT, false},
    {GL_POLYGON_SMOOTH_HINT, false},
    {0x0C54, true},  // GL_FOG_HINT
    {0x8192, true},  // GL_GENERATE_MIPMAP_HINT
    {GL_TEXTURE_COMPRESSION_HINT, false},
    {GL_FRAGMENT_SHADER_DERIVATIVE_HINT, false},
};

void markPoint(GLContext* context, uint16_t bits) { stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, bits); }

// The point parameters the entries store themselves. values: the float
// value(s) (three for the attenuation), origin: the sprite origin as an
// integer. Returns after a refused value without storing anything.
void setPointParameter(GLContext* context, GLenum pname, const float* values, GLuint origin, bool vectorForm) {
    const bool checks = entryChecks(context);
    PointState& p = context->state.point;
    switch (pname) {
    case kGlPointSizeMin:
    case kGlPointSizeMax:
    case GL_POINT_FADE_THRESHOLD_SIZE: {
        const float value = values[0];
        if (checks && value < 0) return refuse(context, kGLInvalidValue);
        // The minimum is kept as given, as GL's queries and the programs'
        // point state read it back; sizes below the implementation's
        // smallest are its business where the size is used, as they are
        // with the initial minimum of 0.
        if (pname == kGlPointSizeMin) {
            p.sizeMin = value;
            markPoint(context, POINT_SIZE_MIN);
        } else if (pname == kGlPointSizeMax) {
            p.sizeMax = value < context->limits.pointSizeMax ? value : context->limits.pointSizeMax;
            markPoint(context, POINT_SIZE_MAX);
        } else {
            p.fadeThresholdSize = value;
            markPoint(context, POINT_FADE_THRESHOLD);
        }
        return;
    }
    case GL_POINT_SPRITE_COORD_ORIGIN:
        if (checks && origin != GL_LOWER_LEFT && origin != GL_UPPER_LEFT) return refuse(context, kGLInvalidValue);
        p.spriteCoordOrigin = origin;
        markPoint(context, POINT_SPRITE_ORIGIN);
        return;
    case kGlPointDistanceAttenuation:
        if (vectorForm) {
            for (int i = 0; i < 3; ++i) p.distanceAttenuation[i] = values[i];
            markPoint(context, POINT_DISTANCE_ATTENUATION);
            return;
        }
        break;
    default: break;
    }
    if (checks) refuse(context, kGLInvalidEnum);
}

// The float forms truncate the origin; a value no unsigned integer holds
// is no origin.
GLuint originFromFloat(float value) { return value >= 0 && value < 4294967296.0f ? GLuint(value) : 0; }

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

// With checks off an unknown target is ignored and the mode stored as given.
void glHint_core_body(GLContext* context, GLenum target, GLenum mode) {
    int slot = -1;
    for (int i = 0; i < 8; ++i)
        if (kHintTargets[i].target == target) slot = i;
    if (entryChecks(context)) {
        if (mode != GL_DONT_CARE && mode != GL_FASTEST && mode != GL_NICEST) return refuse(context, kGLInvalidEnum);
        if (slot < 0) return refuse(context, kGLInvalidEnum);
        if (kHintTargets[slot].legacy && !extIsEnabled(context, "GL_ARB_compatibility"))
            return refuse(context, kGLInvalidOperation);
    }
    if (slot < 0) return;
    context->state.hints.hints[slot] = mode;
    stateMark(context, DIRTY_HINTS, &StateDirtySet::hintBits, uint8_t(1u << slot));
}

// Core contexts take GL_FRONT_AND_BACK only; with checks off one face is
// stored alone and another value stores nothing. The setter runs whatever
// was stored.
void glPolygonMode_core_body(GLContext* context, GLenum face, GLenum mode) {
    if (entryChecks(context)) {
        if (face == GL_FRONT || face == GL_BACK) return refuse(context, kGLInvalidOperation);
        if (face != GL_FRONT_AND_BACK) return refuse(context, kGLInvalidEnum);
        if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) return refuse(context, kGLInvalidEnum);
    }
    PolygonState& p = context->state.polygon;
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK) p.frontMode = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK) p.backMode = mode;
    implPolygonMode(context);
}

void glPointParameterf_core_body(GLContext* context, GLenum pname, GLfloat param) {
    setPointParameter(context, pname, &param, originFromFloat(param), false);
}

void glPointParameterfv_core_body(GLContext* context, GLenum pname, const GLfloat* params) {
    if (!params) return;
    const float values[3] = {params[0], pname == kGlPointDistanceAttenuation ? params[1] : 0.0f,
                             pname == kGlPointDistanceAttenuation ? params[2] : 0.0f};
    setPointParameter(context, pname, values, originFromFloat(params[0]), true);
}

void glPointParameteri_core_body(GLContext* context, GLenum pname, GLint param) {
    const float value = float(param);
    setPointParameter(context, pname, &value, GLuint(param), false);
}

void glPointParameteriv_core_body(GLContext* context, GLenum pname, const GLint* params) {
    if (!params) return;
    const bool three = pname == kGlPointDistanceAttenuation;
    const float values[3] = {float(params[0]), three ? float(params[1]) : 0.0f, three ? float(params[2]) : 0.0f};
    setPointParameter(context, pname, values, GLuint(params[0]), true);
}
