// GL ES state entries with checks of their own. The hint entries store the
// mode themselves and mark only the hint they serve; the fixed-point forms
// pass straight to their setters, which make the checks GL ES 1.x asks for.
#include "gl/api/es/fragment_entries_es.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/core/entry_frame.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

bool isCompareFunc(GLenum func) { return func >= GL_NEVER && func <= GL_ALWAYS; }
bool isHintMode(GLenum mode) { return mode == GL_DONT_CARE || mode == GL_FASTEST || mode == GL_NICEST; }

// The hint word of a target an API set serves; -1 for one it does not.
struct HintTarget {
    GLenum target;
    int word;
};
constexpr HintTarget kEs1Hints[] = {
    {GL_PERSPECTIVE_CORRECTION_HINT, 0}, {GL_POINT_SMOOTH_HINT, 1}, {GL_LINE_SMOOTH_HINT, 2}, {GL_FOG_HINT, 4},
    {GL_GENERATE_MIPMAP_HINT, 5},
};
constexpr HintTarget kEs2Hints[] = {{GL_GENERATE_MIPMAP_HINT, 5}, {GL_FRAGMENT_SHADER_DERIVATIVE_HINT, 7}};

template <size_t N>
int hintWord(const HintTarget (&served)[N], GLenum target) {
    for (const HintTarget& h : served)
        if (h.target == target) return h.word;
    return -1;
}

// The mode is checked before the target; unchecked, a target not served is
// ignored and any mode is stored.
template <size_t N>
void storeHint(GLContext* context, const HintTarget (&served)[N], GLenum target, GLenum mode) {
    const int word = hintWord(served, target);
    if (entryChecks(context)) {
        if (!isHintMode(mode)) return refuse(context, kGLInvalidEnum);
        if (word < 0) return refuse(context, kGLInvalidEnum);
    }
    if (word < 0) return;
    context->state.hints.hints[word] = mode;
    stateMark(context, DIRTY_HINTS, &StateDirtySet::hintBits, uint8_t(1u << word));
}

// GL ES 2.0-3.2 blend factors: the base set, and the dual-source factors
// as glBlendFunc's source.
bool isBaseFactor(GLenum f) {
    return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_SRC_ALPHA_SATURATE) ||
           (f >= GL_CONSTANT_COLOR && f <= GL_ONE_MINUS_CONSTANT_ALPHA);
}
bool isDualSourceFactor(GLenum f) {
    return f == GL_SRC1_ALPHA || f == GL_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_ALPHA;
}
// With GL_EXT_blend_func_extended the second source's factors are taken
// wherever a factor is.
bool dualSourceBlending(const GLContext* context) { return extIsEnabled(context, "GL_EXT_blend_func_extended") != 0; }
bool isSeparateEquation(GLenum mode) {
    return mode == GL_FUNC_ADD || mode == GL_MIN || mode == GL_MAX || mode == GL_FUNC_SUBTRACT ||
           mode == GL_FUNC_REVERSE_SUBTRACT;
}

}  // namespace

void glAlphaFunc_es1_body(GLContext* context, GLenum func, GLclampf ref) {
    if (entryChecks(context) && !isCompareFunc(func)) return refuse(context, kGLInvalidEnum);
    implAlphaFunc(context, func, ref);
}
void glAlphaFuncx_es1_body(GLContext* context, GLenum func, GLfixed ref) { implAlphaFuncx(context, func, ref); }
void glHint_es1_body(GLContext* context, GLenum target, GLenum mode) { storeHint(context, kEs1Hints, target, mode); }
void glClearColorx_es1_body(GLContext* context, GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha) {
    implClearColorx(context, red, green, blue, alpha);
}
void glClearDepthx_es1_body(GLContext* context, GLfixed depth) { implClearDepthx(context, depth); }
void glLineWidthx_es1_body(GLContext* context, GLfixed width) { implLineWidthx(context, width); }
void glPointParameterx_es1_body(GLContext* context, GLenum pname, GLfixed param) {
    implPointParameterx(context, pname, param);
}
void glPointParameterxv_es1_body(GLContext* context, GLenum pname, const GLfixed* params) {
    if (params) implPointParameterxv(context, pname, params);
}
void glPointSizex_es1_body(GLContext* context, GLfixed size) { implPointSizex(context, size); }
void glPolygonOffsetx_es1_body(GLContext* context, GLfixed factor, GLfixed units) {
    implPolygonOffsetx(context, factor, units);
}
// The invert flag is its low byte, as GLboolean is.
void glSampleCoveragex_es1_body(GLContext* context, GLclampx value, GLboolean invert) {
    implSampleCoveragex(context, value, uint8_t(invert));
}

void glBlendFunc_es2_body(GLContext* context, GLenum sfactor, GLenum dfactor) {
    if (entryChecks(context)) {
        const bool dual = dualSourceBlending(context);
        if (!(isBaseFactor(sfactor) || isDualSourceFactor(sfactor)) ||
            !(isBaseFactor(dfactor) || (dual && isDualSourceFactor(dfactor))))
            return refuse(context, kGLInvalidEnum);
    }
    implBlendFunc(context, sfactor, dfactor);
}
void glBlendFuncSeparate_es2_body(GLContext* context, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    if (entryChecks(context)) {
        const bool dual = dualSourceBlending(context);
        auto valid = [dual](GLenum f) { return isBaseFactor(f) || (dual && isDualSourceFactor(f)); };
        if (!valid(srcRGB) || !valid(srcAlpha) || !valid(dstRGB) || !valid(dstAlpha))
            return refuse(context, kGLInvalidEnum);
    }
    implBlendFuncSeparate(context, srcRGB, dstRGB, srcAlpha, dstAlpha);
}
void glBlendEquationSeparate_es2_body(GLContext* context, GLenum modeRGB, GLenum modeAlpha) {
    if (entryChecks(context) && (!isSeparateEquation(modeRGB) || !isSeparateEquation(modeAlpha)))
        return refuse(context, kGLInvalidEnum);
    implBlendEquationSeparate(context, modeRGB, modeAlpha);
}
void glHint_es2_body(GLContext* context, GLenum target, GLenum mode) { storeHint(context, kEs2Hints, target, mode); }

// The viewport array's depth ranges in single precision: the same checks as
// the desktop forms, each pair then set as the double-precision one is.
void glDepthRangeArrayfvOES_es2_body(GLContext* context, GLuint first, GLsizei count, const GLfloat* v) {
    const bool fits = count >= 0 && uint64_t(first) + uint64_t(count) <= uint64_t(context->limits.maxViewports);
    if (entryChecks(context) && !fits) return refuse(context, kGLInvalidValue);
    if (!fits || !v) return;
    for (GLsizei i = 0; i < count; ++i) implDepthRangeIndexed(context, first + uint32_t(i), v[2 * i], v[2 * i + 1]);
}
void glDepthRangeIndexedfOES_es2_body(GLContext* context, GLuint index, GLfloat n, GLfloat f) {
    const bool exists = index < context->limits.maxViewports;
    if (entryChecks(context) && !exists) return refuse(context, kGLInvalidValue);
    if (exists) implDepthRangeIndexed(context, index, n, f);
}

// A private command that answers 0 and does nothing.
GLint glPlayerCommand_es_body(GLContext*, GLenum, const void*) { return 0; }
