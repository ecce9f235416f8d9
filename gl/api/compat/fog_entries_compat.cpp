// An integer fog colour maps 2^31 - 1 to 1.0, and stops at -1.0 below
// (compatColorFromInt).
#include "gl/api/compat/fog_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/compat/fragment_entries_compat.h"
#include "gl/fixedfunc/fog_state.h"

namespace {

bool isScalarFogParam(GLenum pname) {
    return pname == GL_FOG_INDEX || pname == GL_FOG_DENSITY || pname == GL_FOG_START || pname == GL_FOG_END ||
           pname == GL_FOG_MODE || pname == GL_FOG_COORD_SRC;
}

// Unchecked, a pname the scalar forms do not take is dropped here: their
// single value must never be read as a colour.
void fogScalar(GLContext* context, GLenum pname, float value) {
    if (insideBeginEnd(context)) return;
    if (!isScalarFogParam(pname)) return entryChecks(context) ? refuse(context, kGLInvalidEnum) : void();
    compatFlushPendingVertices(context);
    const float params[4] = {value, 0.0f, 0.0f, 0.0f};
    fogfv(context, pname, params);
}

}  // namespace

void glFogf_compat_body(GLContext* context, GLenum pname, GLfloat param) { fogScalar(context, pname, param); }

void glFogi_compat_body(GLContext* context, GLenum pname, GLint param) { fogScalar(context, pname, float(param)); }

void glFogfv_compat_body(GLContext* context, GLenum pname, const GLfloat* params) {
    if (insideBeginEnd(context)) return;
    if (!params) return;
    compatFlushPendingVertices(context);
    fogfv(context, pname, params);
}

void glFogiv_compat_body(GLContext* context, GLenum pname, const GLint* params) {
    if (insideBeginEnd(context)) return;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (pname == GL_FOG_COLOR) {
        if (!params) return;
        for (int i = 0; i < 4; ++i) values[i] = compatColorFromInt(params[i]);
    } else if (isScalarFogParam(pname)) {
        if (!params) return;
        values[0] = float(params[0]);
    } else {
        return entryChecks(context) ? refuse(context, kGLInvalidEnum) : void();
    }
    compatFlushPendingVertices(context);
    fogfv(context, pname, values);
}
