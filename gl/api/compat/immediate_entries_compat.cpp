// The compatibility set's immediate-mode entries that do more than hand
// their arguments on: texture coordinates completed in the entry, the unit
// test of glMultiTexCoord, the rectangles and the double generic
// attributes.
#include "gl/api/compat/immediate_entries_compat.h"

#include <GL/gl.h>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/generic_attrib_setters.h"

namespace {

// Missing components: t = 0, r = 0, q = 1.
template <typename T>
void texCoord(GLContext* context, int count, const T* given) {
    if (!given) return;
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < count; ++i) v[i] = float(given[i]);
    storeImmAttrib(context, 0, v);
}

// A target outside GL_TEXTURE0..GL_TEXTURE7 is dropped, checks or not.
bool unitOf(GLContext* context, GLenum target, uint32_t* unit) {
    *unit = uint32_t(target) - uint32_t(GL_TEXTURE0);
    if (*unit <= 7) return true;
    if (entryChecks(context)) refuse(context, kGLInvalidEnum);
    return false;
}

template <typename T>
void multiTexCoord(GLContext* context, GLenum target, int count, const T* given) {
    uint32_t unit = 0;
    if (!unitOf(context, target, &unit) || !given) return;
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < count; ++i) v[i] = float(given[i]);
    storeImmAttrib(context, unit, v);
}

// A rectangle as the application would draw it: glBegin(GL_POLYGON), the
// four corners counter-clockwise from (x1, y1), glEnd. glBegin goes through
// the table the immediate mode issues its own commands through, the rest
// through the copy glBegin made active.
// Between glBegin and glEnd that glBegin refuses the rectangle
// (GL_INVALID_OPERATION), and the open primitive gets none of its corners
// nor its glEnd.
void rect(GLContext* context, float x1, float y1, float x2, float y2) {
    if (!context->execDispatch) return;
    const bool primitiveOpen = context->beginEnd == kBeginEndInside;
    reinterpret_cast<glsig::glBegin*>(context->execDispatch->slots[glslot::glBegin])(GL_POLYGON);
    if (primitiveOpen) return;
    const DispatchTable* inside = context->beginEnd == kBeginEndInside && context->imm.insideTable
                                      ? context->imm.insideTable
                                      : context->execDispatch;
    const auto vertex2f = reinterpret_cast<glsig::glVertex2f*>(inside->slots[glslot::glVertex2f]);
    vertex2f(x1, y1);
    vertex2f(x2, y1);
    vertex2f(x2, y2);
    vertex2f(x1, y2);
    reinterpret_cast<glsig::glEnd*>(inside->slots[glslot::glEnd])();
}

template <typename T>
void rectv(GLContext* context, const T* v1, const T* v2) {
    if (v1 && v2) rect(context, float(v1[0]), float(v1[1]), float(v2[0]), float(v2[1]));
}

bool doubleRefused(GLContext* context, GLuint index) {
    if (insideBeginEnd(context)) return true;
    if (entryChecks(context) && index >= context->limits.maxVertexAttribs) {
        refuse(context, kGLInvalidValue);
        return true;
    }
    return false;
}

}  // namespace

void glTexCoord1d_compat_body(GLContext* c, GLdouble s) { texCoord(c, 1, &s); }
void glTexCoord1dv_compat_body(GLContext* c, const GLdouble* v) { texCoord(c, 1, v); }
void glTexCoord1f_compat_body(GLContext* c, GLfloat s) { texCoord(c, 1, &s); }
void glTexCoord1fv_compat_body(GLContext* c, const GLfloat* v) { texCoord(c, 1, v); }
void glTexCoord1i_compat_body(GLContext* c, GLint s) { texCoord(c, 1, &s); }
void glTexCoord1iv_compat_body(GLContext* c, const GLint* v) { texCoord(c, 1, v); }
void glTexCoord4sv_compat_body(GLContext* c, const GLshort* v) { texCoord(c, 4, v); }

#define MULTI_TEX_COORD_ENTRIES(n, suffix, T)                                                 \
    void glMultiTexCoord##n##suffix##v_compat_body(GLContext* c, GLenum target, const T* v) { \
        multiTexCoord(c, target, n, v);                                                       \
    }
MULTI_TEX_COORD_ENTRIES(1, d, GLdouble)
MULTI_TEX_COORD_ENTRIES(1, f, GLfloat)
MULTI_TEX_COORD_ENTRIES(1, i, GLint)
MULTI_TEX_COORD_ENTRIES(1, s, GLshort)
MULTI_TEX_COORD_ENTRIES(2, d, GLdouble)
MULTI_TEX_COORD_ENTRIES(2, f, GLfloat)
MULTI_TEX_COORD_ENTRIES(2, i, GLint)
MULTI_TEX_COORD_ENTRIES(2, s, GLshort)
MULTI_TEX_COORD_ENTRIES(3, d, GLdouble)
MULTI_TEX_COORD_ENTRIES(3, i, GLint)
MULTI_TEX_COORD_ENTRIES(3, f, GLfloat)
MULTI_TEX_COORD_ENTRIES(3, s, GLshort)
MULTI_TEX_COORD_ENTRIES(4, d, GLdouble)
MULTI_TEX_COORD_ENTRIES(4, i, GLint)
MULTI_TEX_COORD_ENTRIES(4, s, GLshort)
#undef MULTI_TEX_COORD_ENTRIES

// glMultiTexCoord4fv hands the application's array on as it is.
void glMultiTexCoord4fv_compat_body(GLContext* c, GLenum target, const GLfloat* v) {
    uint32_t unit = 0;
    if (unitOf(c, target, &unit) && v) storeImmAttrib(c, unit, v);
}

void glMultiTexCoord1d_compat_body(GLContext* c, GLenum target, GLdouble s) { multiTexCoord(c, target, 1, &s); }
void glMultiTexCoord1f_compat_body(GLContext* c, GLenum target, GLfloat s) { multiTexCoord(c, target, 1, &s); }
void glMultiTexCoord1i_compat_body(GLContext* c, GLenum target, GLint s) { multiTexCoord(c, target, 1, &s); }
void glMultiTexCoord1s_compat_body(GLContext* c, GLenum target, GLshort s) { multiTexCoord(c, target, 1, &s); }
void glMultiTexCoord2d_compat_body(GLContext* c, GLenum target, GLdouble s, GLdouble t) {
    const GLdouble v[] = {s, t};
    multiTexCoord(c, target, 2, v);
}
void glMultiTexCoord2f_compat_body(GLContext* c, GLenum target, GLfloat s, GLfloat t) {
    const GLfloat v[] = {s, t};
    multiTexCoord(c, target, 2, v);
}
void glMultiTexCoord2i_compat_body(GLContext* c, GLenum target, GLint s, GLint t) {
    const GLint v[] = {s, t};
    multiTexCoord(c, target, 2, v);
}
void glMultiTexCoord2s_compat_body(GLContext* c, GLenum target, GLshort s, GLshort t) {
    const GLshort v[] = {s, t};
    multiTexCoord(c, target, 2, v);
}
void glMultiTexCoord3d_compat_body(GLContext* c, GLenum target, GLdouble s, GLdouble t, GLdouble r) {
    const GLdouble v[] = {s, t, r};
    multiTexCoord(c, target, 3, v);
}
void glMultiTexCoord3f_compat_body(GLContext* c, GLenum target, GLfloat s, GLfloat t, GLfloat r) {
    const GLfloat v[] = {s, t, r};
    multiTexCoord(c, target, 3, v);
}
void glMultiTexCoord3i_compat_body(GLContext* c, GLenum target, GLint s, GLint t, GLint r) {
    const GLint v[] = {s, t, r};
    multiTexCoord(c, target, 3, v);
}
void glMultiTexCoord3s_compat_body(GLContext* c, GLenum target, GLshort s, GLshort t, GLshort r) {
    const GLshort v[] = {s, t, r};
    multiTexCoord(c, target, 3, v);
}
void glMultiTexCoord4d_compat_body(GLContext* c, GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q) {
    const GLdouble v[] = {s, t, r, q};
    multiTexCoord(c, target, 4, v);
}
void glMultiTexCoord4f_compat_body(GLContext* c, GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    const GLfloat v[] = {s, t, r, q};
    multiTexCoord(c, target, 4, v);
}
void glMultiTexCoord4i_compat_body(GLContext* c, GLenum target, GLint s, GLint t, GLint r, GLint q) {
    const GLint v[] = {s, t, r, q};
    multiTexCoord(c, target, 4, v);
}
void glMultiTexCoord4s_compat_body(GLContext* c, GLenum target, GLshort s, GLshort t, GLshort r, GLshort q) {
    const GLshort v[] = {s, t, r, q};
    multiTexCoord(c, target, 4, v);
}

void glRectd_compat_body(GLContext* c, GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) {
    rect(c, float(x1), float(y1), float(x2), float(y2));
}
void glRectdv_compat_body(GLContext* c, const GLdouble* v1, const GLdouble* v2) { rectv(c, v1, v2); }
void glRectf_compat_body(GLContext* c, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) { rect(c, x1, y1, x2, y2); }
void glRectfv_compat_body(GLContext* c, const GLfloat* v1, const GLfloat* v2) { rectv(c, v1, v2); }
void glRecti_compat_body(GLContext* c, GLint x1, GLint y1, GLint x2, GLint y2) {
    rect(c, float(x1), float(y1), float(x2), float(y2));
}
void glRectiv_compat_body(GLContext* c, const GLint* v1, const GLint* v2) { rectv(c, v1, v2); }
void glRects_compat_body(GLContext* c, GLshort x1, GLshort y1, GLshort x2, GLshort y2) {
    rect(c, float(x1), float(y1), float(x2), float(y2));
}
void glRectsv_compat_body(GLContext* c, const GLshort* v1, const GLshort* v2) { rectv(c, v1, v2); }

void glVertexAttribL1d_compat_body(GLContext* c, GLuint index, GLdouble x) {
    if (!doubleRefused(c, index)) implVertexAttribL1d(c, index, x);
}
void glVertexAttribL2d_compat_body(GLContext* c, GLuint index, GLdouble x, GLdouble y) {
    if (!doubleRefused(c, index)) implVertexAttribL2d(c, index, x, y);
}
void glVertexAttribL3d_compat_body(GLContext* c, GLuint index, GLdouble x, GLdouble y, GLdouble z) {
    if (!doubleRefused(c, index)) implVertexAttribL3d(c, index, x, y, z);
}
void glVertexAttribL4d_compat_body(GLContext* c, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    if (!doubleRefused(c, index)) implVertexAttribL4d(c, index, x, y, z, w);
}
void glVertexAttribL1dv_compat_body(GLContext* c, GLuint index, const GLdouble* v) {
    if (!doubleRefused(c, index) && v) implVertexAttribL1dv(c, index, v);
}
void glVertexAttribL2dv_compat_body(GLContext* c, GLuint index, const GLdouble* v) {
    if (!doubleRefused(c, index) && v) implVertexAttribL2dv(c, index, v);
}
void glVertexAttribL3dv_compat_body(GLContext* c, GLuint index, const GLdouble* v) {
    if (!doubleRefused(c, index) && v) implVertexAttribL3dv(c, index, v);
}
void glVertexAttribL4dv_compat_body(GLContext* c, GLuint index, const GLdouble* v) {
    if (!doubleRefused(c, index) && v) implVertexAttribL4dv(c, index, v);
}
