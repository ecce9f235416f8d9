// The indexed integer, boolean, 64-bit, float and double queries of the
// core-profile set, which the GL ES 2.0-3.2 set shares. The integer and
// boolean ones are plain functions: the slots of their EXT_draw_buffers2
// names forward to them (the dispatch library hands glGetIntegeri_v and
// glGetBooleani_v to those slots).
#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/state/indexed_queries.h"

void glGetIntegeri_v_core(GLenum target, GLuint index, GLint* data) {
    if (GLContext* context = glCurrentContext()) implGetIntegerIndexedv(context, target, index, data);
}

void glGetBooleani_v_core(GLenum target, GLuint index, GLboolean* data) {
    if (GLContext* context = glCurrentContext()) implGetBooleanIndexedv(context, target, index, data);
}

void glGetInteger64i_v_core_body(GLContext* context, GLenum target, GLuint index, GLint64* data) {
    implGetIndexedStateValue(context, target, index, data, QUERY_TYPE_INT64);
}

void glGetFloati_v_core_body(GLContext* context, GLenum target, GLuint index, GLfloat* data) {
    implGetIndexedStateValue(context, target, index, data, QUERY_TYPE_FLOAT);
}

void glGetDoublei_v_core_body(GLContext* context, GLenum target, GLuint index, GLdouble* data) {
    implGetIndexedStateValue(context, target, index, data, QUERY_TYPE_DOUBLE);
}
