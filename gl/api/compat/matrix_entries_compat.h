// The compatibility set's matrix-stack entries: refused between glBegin and
// glEnd, the held-back vertices drawn, then the stack operation. Only
// glFrustum and glOrtho check their arguments here; the stack operations
// refuse what the stacks cannot do (unknown mode, full or empty stack,
// texture units past the stacks).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glFrustum, glFrustum_compat);
GL_ENTRY_FUNCTION(glLoadIdentity, glLoadIdentity_compat);
GL_ENTRY_FUNCTION(glLoadMatrixf, glLoadMatrixf_compat);
GL_ENTRY_FUNCTION(glLoadMatrixd, glLoadMatrixd_compat);
GL_ENTRY_FUNCTION(glMatrixMode, glMatrixMode_compat);
GL_ENTRY_FUNCTION(glMultMatrixf, glMultMatrixf_compat);
GL_ENTRY_FUNCTION(glMultMatrixd, glMultMatrixd_compat);
GL_ENTRY_FUNCTION(glOrtho, glOrtho_compat);
GL_ENTRY_FUNCTION(glPopMatrix, glPopMatrix_compat);
GL_ENTRY_FUNCTION(glPushMatrix, glPushMatrix_compat);
GL_ENTRY_FUNCTION(glRotated, glRotated_compat);
GL_ENTRY_FUNCTION(glRotatef, glRotatef_compat);
GL_ENTRY_FUNCTION(glScaled, glScaled_compat);
GL_ENTRY_FUNCTION(glScalef, glScalef_compat);
GL_ENTRY_FUNCTION(glTranslated, glTranslated_compat);
GL_ENTRY_FUNCTION(glTranslatef, glTranslatef_compat);
GL_ENTRY_FUNCTION(glLoadTransposeMatrixf, glLoadTransposeMatrixf_compat);
GL_ENTRY_FUNCTION(glLoadTransposeMatrixd, glLoadTransposeMatrixd_compat);
GL_ENTRY_FUNCTION(glMultTransposeMatrixf, glMultTransposeMatrixf_compat);
GL_ENTRY_FUNCTION(glMultTransposeMatrixd, glMultTransposeMatrixd_compat);
