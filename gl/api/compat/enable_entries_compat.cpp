// The compatibility set's enable entries: all are refused between glBegin
// and glEnd (whether or not checks are on), and
// glIsEnabled draws what is held back first.
#include "gl/api/core/entry_frame.h"
#include "gl/api/enable_checks.h"
#include "gl/api/enable_entries.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/name_table.h"
#include "gl/state/enables.h"
#include "gl/context/pending_values.h"

namespace {

// Name 0 is the context's default record; another name must name an object.
bool lookupVertexArray(GLContext* context, GLuint name, VertexArrayObject** vao) {
    *vao = nullptr;
    if (name == 0) return true;
    void* object = nullptr;
    if (context->names.vertexArrays && nameTableLookup(context, context->names.vertexArrays, name, &object))
        *vao = static_cast<VertexArrayObject*>(object);
    return *vao != nullptr;
}

// The direct-state-access forms: false when the call ends here.
bool vertexArrayAttribAccepted(GLContext* context, GLuint vaobj, GLuint index, VertexArrayObject** vao) {
    if (insideBeginEnd(context)) return false;
    const bool found = lookupVertexArray(context, vaobj, vao);
    if (entryChecks(context)) {
        if (!found) return refuse(context, kGLInvalidOperation), false;
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue), false;
    }
    return found;
}

}  // namespace

void glEnable_compat_body(GLContext* context, GLenum cap) {
    if (!insideBeginEnd(context)) implEnable(context, cap);
}
void glDisable_compat_body(GLContext* context, GLenum cap) {
    if (!insideBeginEnd(context)) implDisable(context, cap);
}
GLboolean glIsEnabled_compat_body(GLContext* context, GLenum cap) {
    if (insideBeginEnd(context)) return GL_FALSE;
    flushPendingVertices(context);
    return implIsEnabled(context, cap);
}
void glEnablei_compat_body(GLContext* context, GLenum cap, GLuint index) {
    if (!insideBeginEnd(context)) implEnableDisablei(context, cap, index, 1);
}
void glDisablei_compat_body(GLContext* context, GLenum cap, GLuint index) {
    if (!insideBeginEnd(context)) implEnableDisablei(context, cap, index, 0);
}
GLboolean glIsEnabledi_compat_body(GLContext* context, GLenum cap, GLuint index) {
    if (insideBeginEnd(context)) return GL_FALSE;
    return isEnabledIndexed(context, cap, index);
}
void glEnableClientState_compat_body(GLContext* context, GLenum array) {
    if (!insideBeginEnd(context)) implEnableClientState(context, array);
}
void glDisableClientState_compat_body(GLContext* context, GLenum array) {
    if (!insideBeginEnd(context)) implDisableClientState(context, array);
}
void glEnableVertexAttribArray_compat_body(GLContext* context, GLuint index) {
    if (!insideBeginEnd(context) && attribIndexAccepted(context, index)) implEnableVertexAttribArray(context, index);
}
void glDisableVertexAttribArray_compat_body(GLContext* context, GLuint index) {
    if (!insideBeginEnd(context) && attribIndexAccepted(context, index)) implDisableVertexAttribArray(context, index);
}
void glEnableVertexArrayAttrib_compat_body(GLContext* context, GLuint vaobj, GLuint index) {
    VertexArrayObject* vao = nullptr;
    if (vertexArrayAttribAccepted(context, vaobj, index, &vao)) implEnableVertexArrayAttrib(context, vaobj, index, vao);
}
void glDisableVertexArrayAttrib_compat_body(GLContext* context, GLuint vaobj, GLuint index) {
    VertexArrayObject* vao = nullptr;
    if (vertexArrayAttribAccepted(context, vaobj, index, &vao))
        implDisableVertexArrayAttrib(context, vaobj, index, vao);
}
