// The matrix-stack entries of the compatibility set. A null matrix pointer
// is dropped: the GL names no error for it, and reading it would fault.
#include "gl/api/compat/matrix_entries_compat.h"

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/fixedfunc/ff_matrix.h"

namespace {

// The frame of the entries without checks of their own: refused inside
// glBegin/glEnd, the held-back vertices drawn, then the operation.
template <typename Operation>
void framed(GLContext* context, Operation operation) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    operation();
}

template <typename T, typename Operation>
void framedMatrix(GLContext* context, const T* m, Operation operation) {
    if (insideBeginEnd(context) || !m) return;
    compatFlushPendingVertices(context);
    operation(context, m);
}

}  // namespace

void glFrustum_compat_body(GLContext* context, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                           GLdouble zNear, GLdouble zFar) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        // The extents as the matrix will see them: rounded to float.
        if (zNear <= 0.0 || zFar <= 0.0 || float(top - bottom) == 0.0f || float(zFar - zNear) == 0.0f ||
            float(right - left) == 0.0f)
            return refuse(context, kGLInvalidValue);
    }
    compatFlushPendingVertices(context);
    frustum(context, left, right, bottom, top, zNear, zFar);
}

void glOrtho_compat_body(GLContext* context, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                         GLdouble zNear, GLdouble zFar) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && (right - left == 0.0 || top - bottom == 0.0 || zFar - zNear == 0.0))
        return refuse(context, kGLInvalidValue);
    // ortho draws the held-back vertices itself, after its own test.
    ortho(context, left, right, bottom, top, zNear, zFar);
}

void glLoadIdentity_compat_body(GLContext* context) {
    framed(context, [&] { loadIdentity(context); });
}
void glMatrixMode_compat_body(GLContext* context, GLenum mode) {
    framed(context, [&] { matrixMode(context, mode); });
}
void glPopMatrix_compat_body(GLContext* context) {
    framed(context, [&] { popMatrix(context); });
}
void glPushMatrix_compat_body(GLContext* context) {
    framed(context, [&] { pushMatrix(context); });
}
void glRotated_compat_body(GLContext* context, GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    framed(context, [&] { rotated(context, angle, x, y, z); });
}
void glRotatef_compat_body(GLContext* context, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    framed(context, [&] { rotatef(context, angle, x, y, z); });
}
void glScaled_compat_body(GLContext* context, GLdouble x, GLdouble y, GLdouble z) {
    framed(context, [&] { scaled(context, x, y, z); });
}
void glScalef_compat_body(GLContext* context, GLfloat x, GLfloat y, GLfloat z) {
    framed(context, [&] { scalef(context, x, y, z); });
}
void glTranslated_compat_body(GLContext* context, GLdouble x, GLdouble y, GLdouble z) {
    framed(context, [&] { translated(context, x, y, z); });
}
void glTranslatef_compat_body(GLContext* context, GLfloat x, GLfloat y, GLfloat z) {
    framed(context, [&] { translatef(context, x, y, z); });
}

void glLoadMatrixf_compat_body(GLContext* context, const GLfloat* m) { framedMatrix(context, m, loadMatrixf); }
void glLoadMatrixd_compat_body(GLContext* context, const GLdouble* m) { framedMatrix(context, m, loadMatrixd); }
void glMultMatrixf_compat_body(GLContext* context, const GLfloat* m) { framedMatrix(context, m, multMatrixf); }
void glMultMatrixd_compat_body(GLContext* context, const GLdouble* m) { framedMatrix(context, m, multMatrixd); }
void glLoadTransposeMatrixf_compat_body(GLContext* context, const GLfloat* m) {
    framedMatrix(context, m, loadTransposeMatrixf);
}
void glLoadTransposeMatrixd_compat_body(GLContext* context, const GLdouble* m) {
    framedMatrix(context, m, loadTransposeMatrixd);
}
void glMultTransposeMatrixf_compat_body(GLContext* context, const GLfloat* m) {
    framedMatrix(context, m, multTransposeMatrixf);
}
void glMultTransposeMatrixd_compat_body(GLContext* context, const GLdouble* m) {
    framedMatrix(context, m, multTransposeMatrixd);
}
