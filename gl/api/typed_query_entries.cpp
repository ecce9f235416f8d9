// The typed state queries of the GL ES and compatibility sets: no pname is
// refused before the state query switch, which answers every set's pnames,
// refuses a query between glBegin and glEnd and an unknown pname.
#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/state/state_queries.h"

void glGetBooleanv_all_body(GLContext* context, GLenum pname, GLboolean* data) {
    if (data) implGetBooleanv(context, pname, data);
}
void glGetIntegerv_all_body(GLContext* context, GLenum pname, GLint* data) {
    if (data) implGetIntegerv(context, pname, data);
}
void glGetInteger64v_all_body(GLContext* context, GLenum pname, GLint64* data) {
    if (data) implGetInteger64v(context, pname, data);
}
void glGetFloatv_all_body(GLContext* context, GLenum pname, GLfloat* data) {
    if (data) implGetFloatv(context, pname, data);
}
void glGetDoublev_all_body(GLContext* context, GLenum pname, GLdouble* data) {
    if (data) implGetDoublev(context, pname, data);
}
void glGetFixedv_es1_body(GLContext* context, GLenum pname, GLfixed* params) {
    if (params) implGetFixedv(context, pname, params);
}
