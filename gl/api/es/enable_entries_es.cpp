// The GL ES sets' enable entries: everything passes through, but the GL ES
// 2.0-3.2 attribute arrays check their index and its indexed query answers
// the blend and scissor entries itself.
#include "gl/api/core/entry_frame.h"
#include "gl/api/enable_checks.h"
#include "gl/api/enable_entries.h"
#include "gl/state/enables.h"

void glEnable_es1_body(GLContext* context, GLenum cap) { implEnable(context, cap); }
void glDisable_es1_body(GLContext* context, GLenum cap) { implDisable(context, cap); }
GLboolean glIsEnabled_es1_body(GLContext* context, GLenum cap) { return implIsEnabled(context, cap); }
void glEnableClientState_es1_body(GLContext* context, GLenum array) { implEnableClientState(context, array); }
void glDisableClientState_es1_body(GLContext* context, GLenum array) { implDisableClientState(context, array); }

void glEnable_es2_body(GLContext* context, GLenum cap) { implEnable(context, cap); }
void glDisable_es2_body(GLContext* context, GLenum cap) { implDisable(context, cap); }
GLboolean glIsEnabled_es2_body(GLContext* context, GLenum cap) { return implIsEnabled(context, cap); }
void glEnablei_es2_body(GLContext* context, GLenum cap, GLuint index) { implEnableDisablei(context, cap, index, 1); }
void glDisablei_es2_body(GLContext* context, GLenum cap, GLuint index) { implEnableDisablei(context, cap, index, 0); }
GLboolean glIsEnabledi_es2_body(GLContext* context, GLenum cap, GLuint index) {
    return isEnabledIndexed(context, cap, index);
}
void glEnableVertexAttribArray_es2_body(GLContext* context, GLuint index) {
    if (attribIndexAccepted(context, index)) implEnableVertexAttribArray(context, index);
}
void glDisableVertexAttribArray_es2_body(GLContext* context, GLuint index) {
    if (attribIndexAccepted(context, index)) implDisableVertexAttribArray(context, index);
}
