// The lighting and material entries of the compatibility set.
#include "gl/api/compat/light_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <type_traits>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/context/query_convert.h"

namespace {

bool lightParam(GLenum pname) { return pname >= GL_AMBIENT && pname <= GL_QUADRATIC_ATTENUATION; }
bool scalarLightParam(GLenum pname) { return pname >= GL_SPOT_EXPONENT && pname <= GL_QUADRATIC_ATTENUATION; }
bool scalarLightModelParam(GLenum pname) {
    return pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE ||
           pname == GL_LIGHT_MODEL_COLOR_CONTROL;
}
bool materialColor(GLenum pname) {
    return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION ||
           pname == GL_AMBIENT_AND_DIFFUSE;
}

// A name the command does not take ends the call; with the checks on it is
// GL_INVALID_ENUM.
bool refusedName(GLContext* context, bool taken) {
    if (taken) return false;
    if (entryChecks(context)) refuse(context, kGLInvalidEnum);
    return true;
}

// n integers as floats: colours scaled, the rest as they are.
void convert(const GLint* in, float* out, int n, bool color) {
    for (int i = 0; i < n; ++i) out[i] = color ? compatColorFromInt(in[i]) : float(in[i]);
}

// The light or material values as the integer getters give them: colours
// scaled to the integer range, the rest rounded.
void writeInts(const float* values, uint32_t n, bool color, GLint* out) {
    queryConvertValues(nullptr, color ? QUERY_TYPE_NORMALIZED : QUERY_TYPE_FLOAT, values, QUERY_TYPE_INT, out,
                       int32_t(n));
}

template <typename Out>
void getLight(GLContext* context, GLenum light, GLenum pname, Out* out) {
    if (insideBeginEnd(context)) return;
    const uint32_t index = light - GL_LIGHT0;
    if (entryChecks(context) && (index >= uint32_t(kLights) || !lightParam(pname)))
        return refuse(context, kGLInvalidEnum);
    const float* values = nullptr;
    // Unchecked, a light past the records reads nothing.
    const uint32_t n = lightParamValues(context, index, pname, &values);
    if (!n || !out) return;
    if constexpr (std::is_same<Out, GLfloat>::value) {
        for (uint32_t i = 0; i < n; ++i) out[i] = values[i];
    } else {
        writeInts(values, n, pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR, out);
    }
}

template <typename Out>
void getMaterial(GLContext* context, GLenum face, GLenum pname, Out* out) {
    if (insideBeginEnd(context)) return;
    if (face != GL_FRONT && face != GL_BACK) {
        // Unchecked, another face reads nothing.
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    const float* values = nullptr;
    const uint32_t n = materialParamValues(context, face, pname, &values);
    if (!n) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!out) return;
    if constexpr (std::is_same<Out, GLfloat>::value) {
        for (uint32_t i = 0; i < n; ++i) out[i] = values[i];
    } else {
        writeInts(values, n, materialColor(pname), out);
    }
}

}  // namespace

void glColorMaterial_compat_body(GLContext* context, GLenum face, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        const bool faceOk = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
        if (!faceOk || !materialColor(mode)) return refuse(context, kGLInvalidEnum);
    }
    compatFlushPendingVertices(context);
    colorMaterial(context, face, mode);
}

void glLightf_compat_body(GLContext* context, GLenum light, GLenum pname, GLfloat param) {
    if (insideBeginEnd(context) || refusedName(context, scalarLightParam(pname))) return;
    compatFlushPendingVertices(context);
    lightfv(context, light, pname, &param);
}

void glLighti_compat_body(GLContext* context, GLenum light, GLenum pname, GLint param) {
    glLightf_compat_body(context, light, pname, float(param));
}

void glLightfv_compat_body(GLContext* context, GLenum light, GLenum pname, const GLfloat* params) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    lightfv(context, light, pname, params);
}

void glLightiv_compat_body(GLContext* context, GLenum light, GLenum pname, const GLint* params) {
    if (insideBeginEnd(context) || refusedName(context, lightParam(pname)) || !params) return;
    float values[4] = {};
    const int n = pname == GL_POSITION || pname <= GL_SPECULAR ? 4 : (pname == GL_SPOT_DIRECTION ? 3 : 1);
    convert(params, values, n, pname <= GL_SPECULAR);
    compatFlushPendingVertices(context);
    lightSetParam(context, light - GL_LIGHT0, pname, values);
}

// The scalar forms take the ambient colour's name too, as the common drivers
// do: the value is its first component, the others zero.
void glLightModelf_compat_body(GLContext* context, GLenum pname, GLfloat param) {
    const bool ambient = pname == GL_LIGHT_MODEL_AMBIENT;
    if (insideBeginEnd(context) || refusedName(context, ambient || scalarLightModelParam(pname))) return;
    compatFlushPendingVertices(context);
    const float values[4] = {param, 0.0f, 0.0f, 0.0f};
    lightModelfv(context, pname, values);
}

void glLightModeli_compat_body(GLContext* context, GLenum pname, GLint param) {
    if (pname != GL_LIGHT_MODEL_AMBIENT) return glLightModelf_compat_body(context, pname, float(param));
    if (insideBeginEnd(context)) return;
    float values[4] = {};
    convert(&param, values, 1, true);
    compatFlushPendingVertices(context);
    lightModelSetParam(context, pname, values);
}

void glLightModelfv_compat_body(GLContext* context, GLenum pname, const GLfloat* params) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    lightModelfv(context, pname, params);
}

void glLightModeliv_compat_body(GLContext* context, GLenum pname, const GLint* params) {
    const bool taken = pname == GL_LIGHT_MODEL_AMBIENT || scalarLightModelParam(pname);
    if (insideBeginEnd(context) || refusedName(context, taken) || !params) return;
    float values[4] = {};
    convert(params, values, pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1, pname == GL_LIGHT_MODEL_AMBIENT);
    compatFlushPendingVertices(context);
    lightModelSetParam(context, pname, values);
}

void glGetLightfv_compat_body(GLContext* context, GLenum light, GLenum pname, GLfloat* params) {
    getLight(context, light, pname, params);
}

void glGetLightiv_compat_body(GLContext* context, GLenum light, GLenum pname, GLint* params) {
    getLight(context, light, pname, params);
}

// glMaterial runs between glBegin and glEnd too: no Begin/End test, no
// flush here. The scalar forms take the colour and index names as well, as
// the common drivers do: the value is the first component and the others
// are zero, as from an array of which the caller gave the first element.
void glMaterialf_compat_body(GLContext* context, GLenum face, GLenum pname, GLfloat param) {
    if (pname == GL_SHININESS) return materialf(context, face, pname, param);
    if (refusedName(context, materialColor(pname) || pname == GL_COLOR_INDEXES)) return;
    const float values[4] = {param, 0.0f, 0.0f, 0.0f};
    materialfv(context, face, pname, values);
}

void glMateriali_compat_body(GLContext* context, GLenum face, GLenum pname, GLint param) {
    if (pname == GL_SHININESS) return materiali(context, face, pname, param);
    if (refusedName(context, materialColor(pname) || pname == GL_COLOR_INDEXES)) return;
    float values[4] = {};
    convert(&param, values, 1, materialColor(pname));
    materialiv(context, face, pname, values);
}

void glMaterialfv_compat_body(GLContext* context, GLenum face, GLenum pname, const GLfloat* params) {
    materialfv(context, face, pname, params);
}

void glMaterialiv_compat_body(GLContext* context, GLenum face, GLenum pname, const GLint* params) {
    const bool taken = materialColor(pname) || pname == GL_SHININESS || pname == GL_COLOR_INDEXES;
    if (refusedName(context, taken) || !params) return;
    float values[4] = {};
    convert(params, values, pname == GL_SHININESS ? 1 : (pname == GL_COLOR_INDEXES ? 3 : 4), materialColor(pname));
    materialiv(context, face, pname, values);
}

void glGetMaterialfv_compat_body(GLContext* context, GLenum face, GLenum pname, GLfloat* params) {
    getMaterial(context, face, pname, params);
}

void glGetMaterialiv_compat_body(GLContext* context, GLenum face, GLenum pname, GLint* params) {
    getMaterial(context, face, pname, params);
}
