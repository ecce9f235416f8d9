#include "gl/api/es/private_entries_es.h"

#include "gl/api/core/entry_frame.h"
#include "gl/context/debug_output.h"
#include "gl/objects/perf_counters.h"

void glLabelObject_es2_body(GLContext* context, GLenum type, GLuint object, GLsizei length, const GLchar* label) {
    implLabelObject(context, type, object, length, label);
}

void glGenPerfCounters_es2_body(GLContext* context, GLsizei n, GLuint* counters) {
    implGenPerfCounters(context, n, counters);
}
void glDeletePerfCounters_es2_body(GLContext* context, GLsizei n, const GLuint* counters) {
    implDeletePerfCounters(context, n, counters);
}
void glBeginPerfCounter_es2_body(GLContext* context, GLuint counter, GLenum type, GLuint flags, void* data) {
    implBeginPerfCounter(context, counter, type, flags, data);
}
void glEndPerfCounter_es2_body(GLContext* context, GLuint counter) { implEndPerfCounter(context, counter); }
void glGetPerfCounter_es2_body(GLContext* context, GLuint counter, GLenum pname, void* data) {
    implGetPerfCounter(context, counter, pname, data);
}
