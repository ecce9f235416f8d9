#include "gl/api/compat/shader_query_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/api/core/core_entries.h"
#include "gl/api/core/program_interface_entries_core.h"
#include "gl/api/core/uniform_entries_core.h"
#include "gl/api/core/vertex_array_entries_core.h"
#include "gl/shader/shader_object.h"

namespace {

// The size and destination checks come first, as in the core entry.
bool positionValueAsked(GLContext* context, GLuint index, GLenum pname, const void* params) {
    return entryChecks(context) && index == 0 && pname == GL_CURRENT_VERTEX_ATTRIB && params &&
           context->limits.maxVertexAttribs > 0;
}

}  // namespace

void glGetVertexAttribfvNV_compat_body(GLContext* context, GLuint index, GLenum pname, GLfloat* params) {
    if (insideBeginEnd(context)) return;
    if (positionValueAsked(context, index, pname, params)) return refuse(context, kGLInvalidOperation);
    glGetVertexAttribfv_core_body(context, index, pname, params);
}

void glGetVertexAttribivNV_compat_body(GLContext* context, GLuint index, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    if (positionValueAsked(context, index, pname, params)) return refuse(context, kGLInvalidOperation);
    glGetVertexAttribiv_core_body(context, index, pname, params);
}

void glGetProgramiv_compat_body(GLContext* context, GLuint name, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && (!name || !params)) return refuse(context, kGLInvalidValue);
    if (name && !shaderProgramLookup(context, name)) return refuse(context, kGLInvalidValue);
    glGetProgramiv_core_body(context, name, pname, params);
}

GLint glGetAttribLocation_compat_body(GLContext* context, GLuint name, const GLchar* text) {
    if (insideBeginEnd(context)) return -1;
    if (entryChecks(context) && (!name || !text)) return refuse(context, kGLInvalidValue), -1;
    if (text && strncmp(text, "gl_", 3) == 0) return -1;
    return glGetAttribLocation_core_body(context, name, text);
}

GLint glGetUniformLocation_compat_body(GLContext* context, GLuint name, const GLchar* text) {
    if (insideBeginEnd(context)) return -1;
    return glGetUniformLocation_core_body(context, name, text);
}

GLint glGetFragDataLocation_compat_body(GLContext* context, GLuint name, const GLchar* text) {
    if (insideBeginEnd(context)) return -1;
    return glGetFragDataLocation_core_body(context, name, text);
}

GLint glGetFragDataIndex_compat_body(GLContext* context, GLuint name, const GLchar* text) {
    if (insideBeginEnd(context)) return -1;
    return glGetFragDataIndex_core_body(context, name, text);
}
