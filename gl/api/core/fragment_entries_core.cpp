// Entries of the enables and the per-fragment state. The separate stencil
// forms write the state themselves (both faces or one, a negative reference
// as 0) and mark it; the rest check and call their setters. Whatever the
// gate, a buffer index past the draw buffers and a face that is no face
// change nothing, and the legacy capabilities are refused.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/fragment_entries_core.h"
#include "gl/api/enable_checks.h"
#include "gl/context/gl_extensions.h"
#include "gl/state/enables.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

bool isCompareFunc(GLenum v) { return v >= GL_NEVER && v <= GL_ALWAYS; }
bool isLogicOp(GLenum v) { return v >= GL_CLEAR && v <= GL_SET; }
bool isFace(GLenum v) { return v == GL_FRONT || v == GL_BACK || v == GL_FRONT_AND_BACK; }

bool isStencilOp(GLenum v) {
    switch (v) {
    case GL_ZERO:
    case GL_INVERT:
    case GL_KEEP:
    case GL_REPLACE:
    case GL_INCR:
    case GL_DECR:
    case GL_INCR_WRAP:
    case GL_DECR_WRAP: return true;
    default: return false;
    }
}

bool isBasicEquation(GLenum v) {
    return v == GL_FUNC_ADD || v == GL_MIN || v == GL_MAX || v == GL_FUNC_SUBTRACT || v == GL_FUNC_REVERSE_SUBTRACT;
}

bool isAdvancedEquation(GLenum v) {
    switch (v) {
    case GL_MULTIPLY_KHR:
    case GL_SCREEN_KHR:
    case GL_OVERLAY_KHR:
    case GL_DARKEN_KHR:
    case GL_LIGHTEN_KHR:
    case GL_COLORDODGE_KHR:
    case GL_COLORBURN_KHR:
    case GL_HARDLIGHT_KHR:
    case GL_SOFTLIGHT_KHR:
    case GL_DIFFERENCE_KHR:
    case GL_EXCLUSION_KHR:
    case GL_HSL_HUE_KHR:
    case GL_HSL_SATURATION_KHR:
    case GL_HSL_COLOR_KHR:
    case GL_HSL_LUMINOSITY_KHR: return true;
    default: return false;
    }
}

bool isEquation(GLenum v) { return isBasicEquation(v) || isAdvancedEquation(v); }

// The factors of a single source colour.
bool isPlainFactor(GLenum v) {
    switch (v) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_CONSTANT_COLOR:
    case GL_ONE_MINUS_CONSTANT_COLOR:
    case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA: return true;
    default: return false;
    }
}

// Both sides take every factor: the second-source ones and the saturated
// alpha serve the destination too (GL_ARB_blend_func_extended).
bool isDstFactor(GLenum v) {
    return isPlainFactor(v) || v == GL_SRC1_ALPHA || v == GL_SRC1_COLOR || v == GL_ONE_MINUS_SRC1_COLOR ||
           v == GL_ONE_MINUS_SRC1_ALPHA || v == GL_SRC_ALPHA_SATURATE;
}

bool isSrcFactor(GLenum v) { return isDstFactor(v); }

bool drawBufferExists(const GLContext* context, GLuint buffer) { return buffer < context->limits.maxDrawBuffers; }

// Checks of the indexed blend entries: the buffer first, then the values.
bool blendIndexAccepted(GLContext* context, GLuint buffer, bool valuesValid) {
    if (entryChecks(context)) {
        if (!drawBufferExists(context, buffer)) return refuse(context, kGLInvalidValue), false;
        if (!valuesValid) return refuse(context, kGLInvalidEnum), false;
    }
    return drawBufferExists(context, buffer);
}

// The faces a face enum selects: bit 0 front, bit 1 back; 0 for no face.
uint32_t facesOf(GLenum face) {
    return face == GL_FRONT ? 1u : face == GL_BACK ? 2u : face == GL_FRONT_AND_BACK ? 3u : 0u;
}

// Writes the separate stencil state of the faces selected and marks the
// front and back bits of what was written.
template <typename Write>
void writeStencilFaces(GLContext* context, uint32_t faces, Write write, uint32_t frontBit, uint32_t backBit) {
    StencilState& s = context->state.stencil;
    uint32_t bits = 0;
    if (faces & 1) {
        write(s.separate[0]);
        bits |= frontBit;
    }
    if (faces & 2) {
        write(s.separate[1]);
        bits |= backBit;
    }
    if (bits) stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, bits);
}

}  // namespace

void glEnable_core_body(GLContext* context, GLenum cap) { implEnableCore(context, cap); }

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glEnable_core);

void glDisable_core_body(GLContext* context, GLenum cap) { implDisableCore(context, cap); }

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glDisable_core);

GLboolean glIsEnabled_core_body(GLContext* context, GLenum cap) {
    if (clientArrayOutsideCore(context, cap)) {
        refuse(context, kGLInvalidEnum);
        return GL_FALSE;
    }
    return implIsEnabled(context, cap);
}

void glEnablei_core_body(GLContext* context, GLenum cap, GLuint index) { implEnableDisablei(context, cap, index, 1); }

void glDisablei_core_body(GLContext* context, GLenum cap, GLuint index) { implEnableDisablei(context, cap, index, 0); }

GLboolean glIsEnabledi_core_body(GLContext* context, GLenum cap, GLuint index) {
    return isEnabledIndexed(context, cap, index);
}

void glStencilFunc_core_body(GLContext* context, GLenum func, GLint ref, GLuint mask) {
    if (entryChecks(context) && !isCompareFunc(func)) return refuse(context, kGLInvalidEnum);
    implStencilFunc(context, func, ref, mask);
}

void glStencilOp_core_body(GLContext* context, GLenum fail, GLenum zfail, GLenum zpass) {
    if (entryChecks(context) && (!isStencilOp(fail) || !isStencilOp(zfail) || !isStencilOp(zpass)))
        return refuse(context, kGLInvalidEnum);
    implStencilOp(context, fail, zfail, zpass);
}

void glStencilMask_core_body(GLContext* context, GLuint mask) { implStencilMask(context, mask); }

// The slot carries glStencilFuncSeparateATI's parameter names; core calls
// arrive as (face, func, ref, mask).
void glStencilFuncSeparate_core_body(GLContext* context, GLenum face, GLenum func, GLint ref, GLuint mask) {
    if (entryChecks(context) && (!isCompareFunc(func) || !isFace(face))) return refuse(context, kGLInvalidEnum);
    const GLint value = std::max(ref, 0);
    writeStencilFaces(
        context, facesOf(face),
        [&](StencilFaceState& f) {
            f.func = func;
            f.ref = value;
            f.valueMask = mask;
        },
        FRAGMENT_STENCIL_FRONT_FUNC, FRAGMENT_STENCIL_BACK_FUNC);
}

void glStencilOpSeparate_core_body(GLContext* context, GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
    if (entryChecks(context) && (!isStencilOp(sfail) || !isStencilOp(dpfail) || !isStencilOp(dppass) || !isFace(face)))
        return refuse(context, kGLInvalidEnum);
    writeStencilFaces(
        context, facesOf(face),
        [&](StencilFaceState& f) {
            f.failOp = sfail;
            f.depthFailOp = dpfail;
            f.depthPassOp = dppass;
        },
        FRAGMENT_STENCIL_FRONT_OPS, FRAGMENT_STENCIL_BACK_OPS);
}

void glStencilMaskSeparate_core_body(GLContext* context, GLenum face, GLuint mask) {
    if (entryChecks(context) && !isFace(face)) return refuse(context, kGLInvalidEnum);
    writeStencilFaces(
        context, facesOf(face), [&](StencilFaceState& f) { f.writeMask = mask; }, FRAGMENT_STENCIL_FRONT_WRITE_MASK,
        FRAGMENT_STENCIL_BACK_WRITE_MASK);
}

void glActiveStencilFace_core_body(GLContext* context, GLenum face) {
    if (entryChecks(context) && face != GL_FRONT && face != GL_BACK) return refuse(context, kGLInvalidEnum);
    implActiveStencilFace(context, face);
}

void glDepthFunc_core_body(GLContext* context, GLenum func) {
    if (entryChecks(context) && !isCompareFunc(func)) return refuse(context, kGLInvalidEnum);
    implDepthFunc(context, func);
}

void glDepthMask_core_body(GLContext* context, GLboolean flag) { implDepthMask(context, flag); }

// The bounds are clamped to [0, 1] before the order test, whatever the gate;
// a NaN bound is taken as 1.
void glDepthBounds_core_body(GLContext* context, GLclampd zmin, GLclampd zmax) {
    auto clamp = [](double v) { return v < 0 ? 0.0 : (v <= 1 ? v : 1.0); };
    const double low = clamp(zmin), high = clamp(zmax);
    if (entryChecks(context) && low > high) return refuse(context, kGLInvalidValue);
    implDepthBounds(context, low, high);
}

void glColorMask_core_body(GLContext* context, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    implColorMask(context, r, g, b, a);
}

void glColorMaski_core_body(GLContext* context, GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    if (!drawBufferExists(context, index)) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return;
    }
    implColorMaski(context, index, r, g, b, a);
}

void glIndexMask_core_body(GLContext* context, GLuint mask) { implIndexMask(context, mask); }

void glClearIndex_core_body(GLContext* context, GLfloat c) { implClearIndex(context, c); }

void glLogicOp_core_body(GLContext* context, GLenum opcode) {
    if (entryChecks(context) && !isLogicOp(opcode)) return refuse(context, kGLInvalidEnum);
    implLogicOp(context, opcode);
}

void glBlendColor_core_body(GLContext* context, GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    implBlendColor(context, r, g, b, a);
}

void glBlendFunc_core_body(GLContext* context, GLenum sfactor, GLenum dfactor) {
    // The second-source factors serve both sides, as in the separate form.
    if (entryChecks(context) && (!isSrcFactor(sfactor) || !isDstFactor(dfactor)))
        return refuse(context, kGLInvalidEnum);
    implBlendFunc(context, sfactor, dfactor);
}

void glBlendFuncSeparate_core_body(GLContext* context, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    if (entryChecks(context) &&
        (!isSrcFactor(srcRGB) || !isSrcFactor(srcAlpha) || !isDstFactor(dstRGB) || !isDstFactor(dstAlpha)))
        return refuse(context, kGLInvalidEnum);
    implBlendFuncSeparate(context, srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void glBlendFunci_core_body(GLContext* context, GLuint buf, GLenum src, GLenum dst) {
    if (blendIndexAccepted(context, buf, isSrcFactor(src) && isDstFactor(dst))) implBlendFunci(context, buf, src, dst);
}

void glBlendFuncSeparatei_core_body(GLContext* context, GLuint buf, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha,
                                    GLenum dstAlpha) {
    const bool valid = isSrcFactor(srcRGB) && isSrcFactor(srcAlpha) && isDstFactor(dstRGB) && isDstFactor(dstAlpha);
    if (blendIndexAccepted(context, buf, valid))
        implBlendFuncSeparatei(context, buf, srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void glBlendEquation_core_body(GLContext* context, GLenum mode) {
    if (entryChecks(context) && !isEquation(mode)) return refuse(context, kGLInvalidEnum);
    implBlendEquation(context, mode);
}

void glBlendEquationSeparate_core_body(GLContext* context, GLenum modeRGB, GLenum modeAlpha) {
    if (entryChecks(context) && (!isBasicEquation(modeRGB) || !isBasicEquation(modeAlpha)))
        return refuse(context, kGLInvalidEnum);
    implBlendEquationSeparate(context, modeRGB, modeAlpha);
}

void glBlendEquationi_core_body(GLContext* context, GLuint buf, GLenum mode) {
    if (blendIndexAccepted(context, buf, isEquation(mode))) implBlendEquationi(context, buf, mode);
}

void glBlendEquationSeparatei_core_body(GLContext* context, GLuint buf, GLenum modeRGB, GLenum modeAlpha) {
    if (blendIndexAccepted(context, buf, isBasicEquation(modeRGB) && isBasicEquation(modeAlpha)))
        implBlendEquationSeparatei(context, buf, modeRGB, modeAlpha);
}

void glClampColor_core_body(GLContext* context, GLenum target, GLenum clamp) {
    if (entryChecks(context)) {
        const bool legacyAllowed = extIsEnabled(context, "GL_ARB_compatibility") && !context->forwardCompatible;
        const bool targetValid =
            target == GL_CLAMP_READ_COLOR ||
            ((target == GL_CLAMP_VERTEX_COLOR_ARB || target == GL_CLAMP_FRAGMENT_COLOR_ARB) && legacyAllowed);
        if (!targetValid) return refuse(context, kGLInvalidEnum);
        if (clamp != GL_FALSE && clamp != GL_TRUE && clamp != GL_FIXED_ONLY) return refuse(context, kGLInvalidEnum);
    }
    implClampColor(context, target, clamp);
}

void glSampleCoverage_core_body(GLContext* context, GLfloat value, GLboolean invert) {
    implSampleCoverage(context, value, invert);
}

void glSampleMaski_core_body(GLContext* context, GLuint maskNumber, GLbitfield mask) {
    if (maskNumber >= context->limits.maxSampleMaskWords) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return;
    }
    implSampleMaski(context, maskNumber, mask);
}

void glMinSampleShading_core_body(GLContext* context, GLfloat value) { implMinSampleShading(context, value); }

void glMemoryBarrier_core_body(GLContext* context, GLbitfield barriers) {
    if (entryChecks(context) && barriers != GL_ALL_BARRIER_BITS && (barriers & ~0xFFEFu))
        return refuse(context, kGLInvalidValue);
    implMemoryBarrier(context, barriers);
}

void glMemoryBarrierByRegion_core_body(GLContext* context, GLbitfield barriers) {
    if (entryChecks(context) && barriers != GL_ALL_BARRIER_BITS && (barriers & ~0x342Cu))
        return refuse(context, kGLInvalidValue);
    implMemoryBarrierByRegion(context, barriers);
}
