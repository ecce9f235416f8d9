#include "gl/api/compat/list_entries_compat.h"

#include <GL/gl.h>

#include "gl/api/core/entry_frame.h"
#include "gl/dlist/display_list_names.h"
#include "gl/dlist/dlist_execute.h"
#include "gl/dlist/dlist_flush.h"
#include "gl/dlist/dlist_node.h"

void glNewList_compat_body(GLContext* context, GLuint list, GLenum mode) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return refuse(context, kGLInvalidEnum);
        if (context->listName != 0) return refuse(context, kGLInvalidOperation);
        if (list == 0) return refuse(context, kGLInvalidValue);
    }
    implNewList(context, list, mode);
}

void glEndList_compat_body(GLContext* context) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && context->listName == 0) return refuse(context, kGLInvalidOperation);
    dlist_end_list(context);
}

void glCallList_compat_body(GLContext* context, GLuint list) {
    if (entryChecks(context) && list == 0) return refuse(context, kGLInvalidValue);
    dlist_call_list(context, list);
}

void glCallLists_compat_body(GLContext* context, GLsizei n, GLenum type, const void* lists) {
    if (entryChecks(context)) {
        if (n < 0) return refuse(context, kGLInvalidValue);
        if (n == 0) return;
    }
    dlist_call_lists(context, n, type, lists);
}

void glDeleteLists_compat_body(GLContext* context, GLuint list, GLsizei range) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (range < 0) return refuse(context, kGLInvalidValue);
        if (range == 0) return;
    }
    if (context->beginEnd == kBeginEndListVerticesPending) dlist_flush_vertices(context);
    dlist_delete_lists(context, list, range);
}

GLuint glGenLists_compat_body(GLContext* context, GLsizei range) {
    if (insideBeginEnd(context)) return 0;
    if (entryChecks(context)) {
        if (range < 0) return refuseWith<GLuint>(context, kGLInvalidValue);
        if (range == 0) return 0;
    }
    return implGenLists(context, range);
}

void glListBase_compat_body(GLContext* context, GLuint base) {
    if (insideBeginEnd(context)) return;
    implListBase(context, base);
}
