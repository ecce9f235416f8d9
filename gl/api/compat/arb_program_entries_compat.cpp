#include "gl/api/compat/arb_program_entries_compat.h"

#include "gl/shader/arb_program.h"

void glProgramEnvParameters4fvEXT_compat_body(GLContext* context, GLenum target, GLuint index, GLsizei count,
                                              const GLfloat* params) {
    if (insideBeginEnd(context)) return;
    implProgramEnvParameters4fv(context, target, index, count, params);
}

void glProgramLocalParameters4fvEXT_compat_body(GLContext* context, GLenum target, GLuint index, GLsizei count,
                                                const GLfloat* params) {
    if (insideBeginEnd(context)) return;
    implProgramLocalParameters4fv(context, target, index, count, params);
}
