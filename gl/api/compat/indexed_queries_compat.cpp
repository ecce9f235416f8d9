// The compatibility-profile indexed integer and boolean queries; the other
// indexed forms are the core set's.
#include "gl/dispatch/unsupported_targets.h"
#include "gl/dri/gl_error.h"
#include "gl/state/indexed_queries.h"

void glGetIntegeri_v_compat(GLenum target, GLuint index, GLint* data) {
    if (GLContext* context = glCurrentContext()) implGetIntegerIndexedv(context, target, index, data);
}

void glGetBooleani_v_compat(GLenum target, GLuint index, GLboolean* data) {
    if (GLContext* context = glCurrentContext()) implGetBooleanIndexedv(context, target, index, data);
}
