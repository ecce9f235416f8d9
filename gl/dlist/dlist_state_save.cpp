// Index, raster-position, rectangle, primitive-state, selection, framebuffer,
// fragment and attribute-stack commands in display lists. Each save
// function executes its command first in GL_COMPILE_AND_EXECUTE mode, then
// records its arguments packed in their own widths (the index, raster and
// rectangle forms converted once to floats); nothing is checked while
// recording. The handlers replay through the command's live entry, which
// reports bad arguments each time the list runs; most of them refuse to run
// between glBegin and glEnd, which ends the list.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <tuple>

#include "gl/dlist/dlist_conversions.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

using dlfields::executing;
using dlfields::recordFields;
using dlfields::refusedInsideBeginEnd;
using dlfields::replayFields;

// ---- Colour index: ten forms, one float ---------------------------------------

#define INDEX_FORM(sfx, T)                                           \
    void glIndex##sfx##_save_body(GLContext* context, T c) {         \
        EXEC_FIRST(glIndex##sfx, c);                                 \
        recordFields(context, kDlIndexf, dlconv::plain(c));          \
    }                                                                \
    void glIndex##sfx##v_save_body(GLContext* context, const T* c) { \
        EXEC_FIRST(glIndex##sfx##v, c);                              \
        if (c) recordFields(context, kDlIndexf, dlconv::plain(*c));  \
    }
INDEX_FORM(d, GLdouble)
INDEX_FORM(f, GLfloat)
INDEX_FORM(i, GLint)
INDEX_FORM(s, GLshort)
INDEX_FORM(ub, GLubyte)

REPLAY_FIELDS(dlExecIndexf, glIndexf, false, GLfloat)

// ---- Raster positions: every form as the float vector of its size ------------

namespace {

// A null array has nothing to keep: nothing is recorded.
template <typename T>
void recordFloats(GLContext* context, DlistOpcode opcode, const T* in, uint32_t n) {
    if (!in) return;
    float v[4];
    for (uint32_t i = 0; i < n; ++i) v[i] = dlconv::plain(in[i]);
    dlistRecord(context, opcode, v, 4 * n);
}

template <typename Signature>
const uint8_t* replayVector(GLContext* context, int slot, const uint8_t* payload, uint32_t size) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    dlistExecEntry<Signature>(context, slot)(reinterpret_cast<const GLfloat*>(payload));
    return payload + size;
}

}  // namespace

#define RASTER2(sfx, T)                                                   \
    void glRasterPos2##sfx##_save_body(GLContext* context, T x, T y) {    \
        EXEC_FIRST(glRasterPos2##sfx, x, y);                              \
        const T in[2] = {x, y};                                           \
        recordFloats(context, kDlRasterPos2fv, in, 2);                    \
    }                                                                     \
    void glRasterPos2##sfx##v_save_body(GLContext* context, const T* v) { \
        EXEC_FIRST(glRasterPos2##sfx##v, v);                              \
        recordFloats(context, kDlRasterPos2fv, v, 2);                     \
    }
#define RASTER3(sfx, T)                                                     \
    void glRasterPos3##sfx##_save_body(GLContext* context, T x, T y, T z) { \
        EXEC_FIRST(glRasterPos3##sfx, x, y, z);                             \
        const T in[3] = {x, y, z};                                          \
        recordFloats(context, kDlRasterPos3fv, in, 3);                      \
    }                                                                       \
    void glRasterPos3##sfx##v_save_body(GLContext* context, const T* v) {   \
        EXEC_FIRST(glRasterPos3##sfx##v, v);                                \
        recordFloats(context, kDlRasterPos3fv, v, 3);                       \
    }
#define RASTER4(sfx, T)                                                          \
    void glRasterPos4##sfx##_save_body(GLContext* context, T x, T y, T z, T w) { \
        EXEC_FIRST(glRasterPos4##sfx, x, y, z, w);                               \
        const T in[4] = {x, y, z, w};                                            \
        recordFloats(context, kDlRasterPos4fv, in, 4);                           \
    }                                                                            \
    void glRasterPos4##sfx##v_save_body(GLContext* context, const T* v) {        \
        EXEC_FIRST(glRasterPos4##sfx##v, v);                                     \
        recordFloats(context, kDlRasterPos4fv, v, 4);                            \
    }
#define RASTER_FORMS(sfx, T) RASTER2(sfx, T) RASTER3(sfx, T) RASTER4(sfx, T)
RASTER_FORMS(d, GLdouble)
RASTER_FORMS(f, GLfloat)
RASTER_FORMS(i, GLint)
RASTER_FORMS(s, GLshort)

const uint8_t* dlExecRasterPos2fv(GLContext* context, const uint8_t* payload) {
    return replayVector<glsig::glRasterPos2fv>(context, glslot::glRasterPos2fv, payload, 8);
}
const uint8_t* dlExecRasterPos3fv(GLContext* context, const uint8_t* payload) {
    return replayVector<glsig::glRasterPos3fv>(context, glslot::glRasterPos3fv, payload, 12);
}
const uint8_t* dlExecRasterPos4fv(GLContext* context, const uint8_t* payload) {
    return replayVector<glsig::glRasterPos4fv>(context, glslot::glRasterPos4fv, payload, 16);
}

// ---- Window positions: the float vector of two or three ----------------------

#define WINDOW_POS(sfx, T)                                                  \
    void glWindowPos2##sfx##_save_body(GLContext* context, T x, T y) {      \
        EXEC_FIRST(glWindowPos2##sfx, x, y);                                \
        const T in[2] = {x, y};                                             \
        recordFloats(context, kDlWindowPos2fv, in, 2);                      \
    }                                                                       \
    void glWindowPos2##sfx##v_save_body(GLContext* context, const T* v) {   \
        EXEC_FIRST(glWindowPos2##sfx##v, v);                                \
        recordFloats(context, kDlWindowPos2fv, v, 2);                       \
    }                                                                       \
    void glWindowPos3##sfx##_save_body(GLContext* context, T x, T y, T z) { \
        EXEC_FIRST(glWindowPos3##sfx, x, y, z);                             \
        const T in[3] = {x, y, z};                                          \
        recordFloats(context, kDlWindowPos3fv, in, 3);                      \
    }                                                                       \
    void glWindowPos3##sfx##v_save_body(GLContext* context, const T* v) {   \
        EXEC_FIRST(glWindowPos3##sfx##v, v);                                \
        recordFloats(context, kDlWindowPos3fv, v, 3);                       \
    }
WINDOW_POS(d, GLdouble)
WINDOW_POS(f, GLfloat)
WINDOW_POS(i, GLint)
WINDOW_POS(s, GLshort)

const uint8_t* dlExecWindowPos2fv(GLContext* context, const uint8_t* payload) {
    return replayVector<glsig::glWindowPos2fv>(context, glslot::glWindowPos2fv, payload, 8);
}
const uint8_t* dlExecWindowPos3fv(GLContext* context, const uint8_t* payload) {
    return replayVector<glsig::glWindowPos3fv>(context, glslot::glWindowPos3fv, payload, 12);
}

// ---- Rectangles: four floats; the vector forms take two corners --------------

#define RECT_FORM(sfx, T)                                                         \
    void glRect##sfx##_save_body(GLContext* context, T x1, T y1, T x2, T y2) {    \
        EXEC_FIRST(glRect##sfx, x1, y1, x2, y2);                                  \
        const T in[4] = {x1, y1, x2, y2};                                         \
        recordFloats(context, kDlRectf, in, 4);                                   \
    }                                                                             \
    void glRect##sfx##v_save_body(GLContext* context, const T* v1, const T* v2) { \
        EXEC_FIRST(glRect##sfx##v, v1, v2);                                       \
        if (!v1 || !v2) return;                                                   \
        const T in[4] = {v1[0], v1[1], v2[0], v2[1]};                             \
        recordFloats(context, kDlRectf, in, 4);                                   \
    }
RECT_FORM(d, GLdouble)
RECT_FORM(f, GLfloat)
RECT_FORM(i, GLint)
RECT_FORM(s, GLshort)

REPLAY_FIELDS(dlExecRectf, glRectf, false, GLfloat, GLfloat, GLfloat, GLfloat)

// ---- Primitive state ------------------------------------------------------------

void glClipPlane_save_body(GLContext* context, GLenum plane, const GLdouble* equation) {
    EXEC_FIRST(glClipPlane, plane, equation);
    if (!equation) return;
    uint8_t payload[40] = {};
    memcpy(payload, equation, 32);
    memcpy(payload + 32, &plane, 4);
    dlistRecord(context, kDlClipPlane, payload, sizeof payload);
}

const uint8_t* dlExecClipPlane(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    // The equation may sit on a 4-byte boundary in the block.
    GLdouble equation[4];
    memcpy(equation, payload, sizeof equation);
    uint32_t plane;
    memcpy(&plane, payload + 32, 4);
    DLIST_EXECUTE(glClipPlane, plane, equation);
    return payload + 40;
}

SAVE_FIELDS(glColorMaterial, kDlColorMaterial, (GLenum face, GLenum mode), face, mode)
REPLAY_FIELDS(dlExecColorMaterial, glColorMaterial, true, GLenum, GLenum)
SAVE_FIELDS(glCullFace, kDlCullFace, (GLenum mode), mode)
REPLAY_FIELDS(dlExecCullFace, glCullFace, true, GLenum)
SAVE_FIELDS(glFrontFace, kDlFrontFace, (GLenum mode), mode)
REPLAY_FIELDS(dlExecFrontFace, glFrontFace, true, GLenum)
SAVE_FIELDS(glHint, kDlHint, (GLenum target, GLenum mode), target, mode)
REPLAY_FIELDS(dlExecHint, glHint, true, GLenum, GLenum)

void glLineStipple_save_body(GLContext* context, GLint factor, GLushort pattern) {
    EXEC_FIRST(glLineStipple, factor, pattern);
    // The factor as given (the implementation clamps it), the pattern and
    // two bytes nothing reads.
    recordFields(context, kDlLineStipple, factor, pattern, uint16_t(0));
}
const uint8_t* dlExecLineStipple(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const uint8_t* p = payload;
    const GLint factor = dlfields::take<GLint>(p);
    const GLushort pattern = dlfields::take<GLushort>(p);
    DLIST_EXECUTE(glLineStipple, factor, pattern);
    return payload + 8;
}

SAVE_FIELDS(glLineWidth, kDlLineWidth, (GLfloat width), width)
REPLAY_FIELDS(dlExecLineWidth, glLineWidth, true, GLfloat)
SAVE_FIELDS(glPointSize, kDlPointSize, (GLfloat size), size)
REPLAY_FIELDS(dlExecPointSize, glPointSize, true, GLfloat)
SAVE_FIELDS(glPolygonMode, kDlPolygonMode, (GLenum face, GLenum mode), face, mode)
REPLAY_FIELDS(dlExecPolygonMode, glPolygonMode, true, GLenum, GLenum)
SAVE_FIELDS(glScissor, kDlScissor, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
REPLAY_FIELDS(dlExecScissor, glScissor, true, GLint, GLint, GLsizei, GLsizei)
SAVE_FIELDS(glShadeModel, kDlShadeModel, (GLenum mode), mode)
REPLAY_FIELDS(dlExecShadeModel, glShadeModel, true, GLenum)
SAVE_FIELDS(glPolygonOffsetEXT, kDlPolygonOffset, (GLfloat factor, GLfloat units), factor, units)
REPLAY_FIELDS(dlExecPolygonOffset, glPolygonOffsetEXT, true, GLfloat, GLfloat)
SAVE_FIELDS(glPolygonOffsetClampEXT, kDlPolygonOffsetClamp, (GLfloat factor, GLfloat units, GLfloat clamp), factor,
            units, clamp)
REPLAY_FIELDS(dlExecPolygonOffsetClamp, glPolygonOffsetClampEXT, true, GLfloat, GLfloat, GLfloat)

// ---- Selection and feedback -------------------------------------------------------

SAVE_NO_ARGS(glInitNames, kDlInitNames, dlExecInitNames)
SAVE_FIELDS(glLoadName, kDlLoadName, (GLuint name), name)
REPLAY_FIELDS(dlExecLoadName, glLoadName, true, GLuint)
SAVE_FIELDS(glPassThrough, kDlPassThrough, (GLfloat token), token)
REPLAY_FIELDS(dlExecPassThrough, glPassThrough, true, GLfloat)
SAVE_NO_ARGS(glPopName, kDlPopName, dlExecPopName)
SAVE_FIELDS(glPushName, kDlPushName, (GLuint name), name)
REPLAY_FIELDS(dlExecPushName, glPushName, true, GLuint)

// ---- Buffers, clears and masks ----------------------------------------------------

SAVE_FIELDS(glDrawBuffer, kDlDrawBuffer, (GLenum mode), mode)
REPLAY_FIELDS(dlExecDrawBuffer, glDrawBuffer, true, GLenum)
SAVE_FIELDS(glClear, kDlClear, (GLbitfield mask), mask)
REPLAY_FIELDS(dlExecClear, glClear, true, GLbitfield)
SAVE_FIELDS(glClearAccum, kDlClearAccum, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
REPLAY_FIELDS(dlExecClearAccum, glClearAccum, true, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glClearIndex, kDlClearIndex, (GLfloat c), c)
REPLAY_FIELDS(dlExecClearIndex, glClearIndex, true, GLfloat)
SAVE_FIELDS(glClearColor, kDlClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
REPLAY_FIELDS(dlExecClearColor, glClearColor, true, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glClearStencil, kDlClearStencil, (GLint s), s)
REPLAY_FIELDS(dlExecClearStencil, glClearStencil, true, GLint)
SAVE_FIELDS(glClearDepth, kDlClearDepth, (GLdouble depth), depth)
REPLAY_FIELDS(dlExecClearDepth, glClearDepth, true, GLdouble)
SAVE_FIELDS(glStencilMask, kDlStencilMask, (GLuint mask), mask)
REPLAY_FIELDS(dlExecStencilMask, glStencilMask, true, GLuint)
SAVE_FIELDS(glColorMask, kDlColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), r, g, b, a)
REPLAY_FIELDS(dlExecColorMask, glColorMask, true, GLboolean, GLboolean, GLboolean, GLboolean)

void glDepthMask_save_body(GLContext* context, GLboolean flag) {
    EXEC_FIRST(glDepthMask, flag);
    recordFields(context, kDlDepthMask, flag, uint8_t(0), uint16_t(0));
}
const uint8_t* dlExecDepthMask(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glDepthMask, payload[0]);
    return payload + 4;
}

SAVE_FIELDS(glIndexMask, kDlIndexMask, (GLuint mask), mask)
REPLAY_FIELDS(dlExecIndexMask, glIndexMask, true, GLuint)
SAVE_FIELDS(glAccum, kDlAccum, (GLenum op, GLfloat value), op, value)
REPLAY_FIELDS(dlExecAccum, glAccum, true, GLenum, GLfloat)

// ---- The attribute stack -------------------------------------------------------------

SAVE_NO_ARGS(glPopAttrib, kDlPopAttrib, dlExecPopAttrib)
SAVE_FIELDS(glPushAttrib, kDlPushAttrib, (GLbitfield mask), mask)
REPLAY_FIELDS(dlExecPushAttrib, glPushAttrib, true, GLbitfield)

// ---- Fragment tests and blending -------------------------------------------------------

SAVE_FIELDS(glAlphaFunc, kDlAlphaFunc, (GLenum func, GLfloat ref), func, ref)
REPLAY_FIELDS(dlExecAlphaFunc, glAlphaFunc, true, GLenum, GLfloat)
SAVE_FIELDS(glBlendFunc, kDlBlendFunc, (GLenum sfactor, GLenum dfactor), sfactor, dfactor)
REPLAY_FIELDS(dlExecBlendFunc, glBlendFunc, true, GLenum, GLenum)
SAVE_FIELDS(glLogicOp, kDlLogicOp, (GLenum opcode), opcode)
REPLAY_FIELDS(dlExecLogicOp, glLogicOp, true, GLenum)
SAVE_FIELDS(glStencilFunc, kDlStencilFunc, (GLenum func, GLint ref, GLuint mask), func, ref, mask)
REPLAY_FIELDS(dlExecStencilFunc, glStencilFunc, true, GLenum, GLint, GLuint)
SAVE_FIELDS(glStencilOp, kDlStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), fail, zfail, zpass)
REPLAY_FIELDS(dlExecStencilOp, glStencilOp, true, GLenum, GLenum, GLenum)
SAVE_FIELDS(glDepthFunc, kDlDepthFunc, (GLenum func), func)
REPLAY_FIELDS(dlExecDepthFunc, glDepthFunc, true, GLenum)
SAVE_FIELDS(glBlendColor, kDlBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
REPLAY_FIELDS(dlExecBlendColor, glBlendColor, true, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glBlendEquation, kDlBlendEquation, (GLenum mode), mode)
REPLAY_FIELDS(dlExecBlendEquation, glBlendEquation, true, GLenum)
SAVE_FIELDS(glBlendFuncSeparate, kDlBlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),
            srcRGB, dstRGB, srcAlpha, dstAlpha)
REPLAY_FIELDS(dlExecBlendFuncSeparate, glBlendFuncSeparate, true, GLenum, GLenum, GLenum, GLenum)
SAVE_FIELDS(glBlendEquationSeparate, kDlBlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), modeRGB, modeAlpha)
REPLAY_FIELDS(dlExecBlendEquationSeparate, glBlendEquationSeparate, true, GLenum, GLenum)
SAVE_FIELDS(glStencilOpSeparate, kDlStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass), face,
            sfail, dpfail, dppass)
REPLAY_FIELDS(dlExecStencilOpSeparate, glStencilOpSeparate, true, GLenum, GLenum, GLenum, GLenum)
// glStencilFuncSeparate and its older form share the slot: the arguments are
// kept in the order given, and the entry reads the first as the face.
SAVE_FIELDS(glStencilFuncSeparateATI, kDlStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask), face,
            func, ref, mask)
REPLAY_FIELDS(dlExecStencilFuncSeparateATI, glStencilFuncSeparateATI, true, GLenum, GLenum, GLint, GLuint)
SAVE_FIELDS(glStencilMaskSeparate, kDlStencilMaskSeparate, (GLenum face, GLuint mask), face, mask)
REPLAY_FIELDS(dlExecStencilMaskSeparate, glStencilMaskSeparate, true, GLenum, GLuint)
