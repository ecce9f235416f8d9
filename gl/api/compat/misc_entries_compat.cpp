#include "gl/api/compat/misc_entries_compat.h"

#include <GL/gl.h>

#include "gl/dlist/display_list_names.h"

GLboolean glIsList_compat_body(GLContext* context, GLuint list) {
    if (insideBeginEnd(context)) return GL_FALSE;
    return implIsList(context, list) ? GL_TRUE : GL_FALSE;
}
