// GL ES 1.x fixed-function entries. The setters pass their arguments on
// unchanged (GLfixed values as integers: the implementations convert); the
// light and material queries read the records themselves.
#include "gl/api/es/fixed_function_entries_es1.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/core/entry_frame.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/fog_state.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/immediate/current_value_setters.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/context/gl_state_block.h"
#include "gl/state/state_setters.h"

namespace {

bool scalarLightParam(GLenum pname) { return pname >= GL_SPOT_EXPONENT && pname <= GL_QUADRATIC_ATTENUATION; }
bool scalarLightModelParam(GLenum pname) {
    return pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE ||
           pname == GL_LIGHT_MODEL_COLOR_CONTROL;
}
bool scalarFogParam(GLenum pname) {
    return (pname >= GL_FOG_INDEX && pname <= GL_FOG_MODE) || pname == GL_FOG_COORD_SRC;
}
bool materialQueryParam(GLenum pname) {
    return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION ||
           pname == GL_SHININESS || pname == GL_COLOR_INDEXES;
}

// A scalar setter serves only its scalar names: refused while checking,
// ignored otherwise.
bool scalarServed(GLContext* context, bool served) {
    if (served) return true;
    if (entryChecks(context)) refuse(context, kGLInvalidEnum);
    return false;
}

void copyValues(const float* values, uint32_t n, GLfloat* out) {
    for (uint32_t i = 0; i < n; ++i) out[i] = values[i];
}

}  // namespace

void glLightf_es1_body(GLContext* context, GLenum light, GLenum pname, GLfloat param) {
    if (scalarServed(context, scalarLightParam(pname))) lightfv(context, light, pname, &param);
}
void glLightfv_es1_body(GLContext* context, GLenum light, GLenum pname, const GLfloat* params) {
    if (params) lightfv(context, light, pname, params);
}
void glLightx_es1_body(GLContext* context, GLenum light, GLenum pname, GLfixed param) {
    lightx(context, light, pname, param);
}
void glLightxv_es1_body(GLContext* context, GLenum light, GLenum pname, const GLfixed* params) {
    if (params) lightxv(context, light, pname, params);
}
void glLightModelf_es1_body(GLContext* context, GLenum pname, GLfloat param) {
    if (scalarServed(context, scalarLightModelParam(pname))) lightModelfv(context, pname, &param);
}
void glLightModelfv_es1_body(GLContext* context, GLenum pname, const GLfloat* params) {
    if (params) lightModelfv(context, pname, params);
}
void glLightModelx_es1_body(GLContext* context, GLenum pname, GLfixed param) { lightModelx(context, pname, param); }
void glLightModelxv_es1_body(GLContext* context, GLenum pname, const GLfixed* params) {
    if (params) lightModelxv(context, pname, params);
}
void glMaterialx_es1_body(GLContext* context, GLenum face, GLenum pname, GLfixed param) {
    materialx(context, face, pname, param);
}
void glMaterialxv_es1_body(GLContext* context, GLenum face, GLenum pname, const GLfixed* params) {
    if (params) materialxv(context, face, pname, params);
}

// The light's index (unsigned, so a light below GL_LIGHT0 fails too), then
// the name. Unchecked, a light past the records reads nothing.
void glGetLightfv_es1_body(GLContext* context, GLenum light, GLenum pname, GLfloat* params) {
    const uint32_t index = light - GL_LIGHT0;
    const bool knownName = pname >= GL_AMBIENT && pname <= GL_QUADRATIC_ATTENUATION;
    if (entryChecks(context) && (index >= uint32_t(kLights) || !knownName)) return refuse(context, kGLInvalidEnum);
    if (index >= uint32_t(kLights) || !knownName || !params) return;
    const float* values = nullptr;
    copyValues(values, lightParamValues(context, index, pname, &values), params);
}
void glGetLightxv_es1_body(GLContext* context, GLenum light, GLenum pname, GLfixed* params) {
    if (params) getLightxv(context, light, pname, params);
}

// An invalid face is refused whatever the name; GL_FRONT_AND_BACK and
// GL_AMBIENT_AND_DIFFUSE are not queries.
void glGetMaterialfv_es1_body(GLContext* context, GLenum face, GLenum pname, GLfloat* params) {
    const bool faceOk = face == GL_FRONT || face == GL_BACK;
    if (entryChecks(context) && (!faceOk || !materialQueryParam(pname))) return refuse(context, kGLInvalidEnum);
    if (!faceOk || !materialQueryParam(pname) || !params) return;
    const float* values = nullptr;
    copyValues(values, materialParamValues(context, face, pname, &values), params);
}
void glGetMaterialxv_es1_body(GLContext* context, GLenum face, GLenum pname, GLfixed* params) {
    if (params) getMaterialxv(context, face, pname, params);
}

void glFogf_es1_body(GLContext* context, GLenum pname, GLfloat param) {
    if (scalarServed(context, scalarFogParam(pname))) fogfv(context, pname, &param);
}
void glFogfv_es1_body(GLContext* context, GLenum pname, const GLfloat* params) {
    if (params) fogfv(context, pname, params);
}
void glFogx_es1_body(GLContext* context, GLenum pname, GLfixed param) { fogx(context, pname, param); }
void glFogxv_es1_body(GLContext* context, GLenum pname, const GLfixed* params) {
    if (params) fogxv(context, pname, params);
}

void glColor4x_es1_body(GLContext* context, GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha) {
    implColor4x(context, red, green, blue, alpha);
}
void glNormal3x_es1_body(GLContext* context, GLfixed nx, GLfixed ny, GLfixed nz) { implNormal3x(context, nx, ny, nz); }
void glMultiTexCoord4x_es1_body(GLContext* context, GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q) {
    implMultiTexCoord4x(context, target, s, t, r, q);
}

// Eight units whatever the device.
void glMultiTexCoord4f_es1_body(GLContext* context, GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    if (entryChecks(context) && target - GL_TEXTURE0 > 7u) return refuse(context, kGLInvalidEnum);
    const float v[4] = {s, t, r, q};
    storeImmAttrib(context, target - GL_TEXTURE0, v);
}

void glMatrixMode_es1_body(GLContext* context, GLenum mode) {
    // GL ES 1 has no colour matrix stack.
    if (mode == GL_COLOR) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    matrixMode(context, mode);
}
void glLoadIdentity_es1_body(GLContext* context) { loadIdentity(context); }
void glPushMatrix_es1_body(GLContext* context) { pushMatrix(context); }
void glPopMatrix_es1_body(GLContext* context) { popMatrix(context); }
void glLoadMatrixf_es1_body(GLContext* context, const GLfloat* m) {
    if (m) loadMatrixf(context, m);
}
void glLoadMatrixx_es1_body(GLContext* context, const GLfixed* m) {
    if (m) loadMatrixx(context, m);
}
void glMultMatrixf_es1_body(GLContext* context, const GLfloat* m) {
    if (m) multMatrixf(context, m);
}
void glMultMatrixx_es1_body(GLContext* context, const GLfixed* m) {
    if (m) multMatrixx(context, m);
}
void glRotatef_es1_body(GLContext* context, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    rotatef(context, angle, x, y, z);
}
void glRotatex_es1_body(GLContext* context, GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
    rotatex(context, angle, x, y, z);
}
void glScalef_es1_body(GLContext* context, GLfloat x, GLfloat y, GLfloat z) { scalef(context, x, y, z); }
void glScalex_es1_body(GLContext* context, GLfixed x, GLfixed y, GLfixed z) { scalex(context, x, y, z); }
void glTranslatef_es1_body(GLContext* context, GLfloat x, GLfloat y, GLfloat z) { translatef(context, x, y, z); }
void glTranslatex_es1_body(GLContext* context, GLfixed x, GLfixed y, GLfixed z) { translatex(context, x, y, z); }
void glFrustumf_es1_body(GLContext* context, GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f) {
    frustumf(context, l, r, b, t, n, f);
}
void glFrustumx_es1_body(GLContext* context, GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    frustumx(context, l, r, b, t, n, f);
}
void glOrthof_es1_body(GLContext* context, GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f) {
    orthof(context, l, r, b, t, n, f);
}
void glOrthox_es1_body(GLContext* context, GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    orthox(context, l, r, b, t, n, f);
}
void glClipPlanef_es1_body(GLContext* context, GLenum plane, const GLfloat* equation) {
    if (equation) implClipPlanef(context, plane, equation);
}
void glClipPlanex_es1_body(GLContext* context, GLenum plane, const GLfixed* equation) {
    if (equation) implClipPlanex(context, plane, equation);
}
void glDepthRangex_es1_body(GLContext* context, GLfixed n, GLfixed f) { implDepthRangex(context, n, f); }
