// The GL ES 1.x set's fixed-function entries: lighting, materials, fog,
// shading and the current colour, normal and texture coordinates, the
// matrix stacks and their GLfixed forms, user clip planes and the GLfixed
// depth range. The scalar setters serve only their scalar parameter names;
// everything else is checked by the fixed-function emulation and the state
// layer.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glLightf, glLightf_es1);
GL_ENTRY_FUNCTION(glLightfv, glLightfv_es1);
GL_ENTRY_FUNCTION(glLightx, glLightx_es1);
GL_ENTRY_FUNCTION(glLightxv, glLightxv_es1);
GL_ENTRY_FUNCTION(glLightModelf, glLightModelf_es1);
GL_ENTRY_FUNCTION(glLightModelfv, glLightModelfv_es1);
GL_ENTRY_FUNCTION(glLightModelx, glLightModelx_es1);
GL_ENTRY_FUNCTION(glLightModelxv, glLightModelxv_es1);
GL_ENTRY_FUNCTION(glMaterialx, glMaterialx_es1);
GL_ENTRY_FUNCTION(glMaterialxv, glMaterialxv_es1);
GL_ENTRY_FUNCTION(glGetLightfv, glGetLightfv_es1);
GL_ENTRY_FUNCTION(glGetLightxv, glGetLightxv_es1);
GL_ENTRY_FUNCTION(glGetMaterialfv, glGetMaterialfv_es1);
GL_ENTRY_FUNCTION(glGetMaterialxv, glGetMaterialxv_es1);
GL_ENTRY_FUNCTION(glFogf, glFogf_es1);
GL_ENTRY_FUNCTION(glFogfv, glFogfv_es1);
GL_ENTRY_FUNCTION(glFogx, glFogx_es1);
GL_ENTRY_FUNCTION(glFogxv, glFogxv_es1);
GL_ENTRY_FUNCTION(glColor4x, glColor4x_es1);
GL_ENTRY_FUNCTION(glNormal3x, glNormal3x_es1);
GL_ENTRY_FUNCTION(glMultiTexCoord4f, glMultiTexCoord4f_es1);
GL_ENTRY_FUNCTION(glMultiTexCoord4x, glMultiTexCoord4x_es1);

GL_ENTRY_FUNCTION(glMatrixMode, glMatrixMode_es1);
GL_ENTRY_FUNCTION(glLoadIdentity, glLoadIdentity_es1);
GL_ENTRY_FUNCTION(glPushMatrix, glPushMatrix_es1);
GL_ENTRY_FUNCTION(glPopMatrix, glPopMatrix_es1);
GL_ENTRY_FUNCTION(glLoadMatrixf, glLoadMatrixf_es1);
GL_ENTRY_FUNCTION(glLoadMatrixx, glLoadMatrixx_es1);
GL_ENTRY_FUNCTION(glMultMatrixf, glMultMatrixf_es1);
GL_ENTRY_FUNCTION(glMultMatrixx, glMultMatrixx_es1);
GL_ENTRY_FUNCTION(glRotatef, glRotatef_es1);
GL_ENTRY_FUNCTION(glRotatex, glRotatex_es1);
GL_ENTRY_FUNCTION(glScalef, glScalef_es1);
GL_ENTRY_FUNCTION(glScalex, glScalex_es1);
GL_ENTRY_FUNCTION(glTranslatef, glTranslatef_es1);
GL_ENTRY_FUNCTION(glTranslatex, glTranslatex_es1);
GL_ENTRY_FUNCTION(glFrustumf, glFrustumf_es1);
GL_ENTRY_FUNCTION(glFrustumx, glFrustumx_es1);
GL_ENTRY_FUNCTION(glOrthof, glOrthof_es1);
GL_ENTRY_FUNCTION(glOrthox, glOrthox_es1);
GL_ENTRY_FUNCTION(glClipPlanef, glClipPlanef_es1);
GL_ENTRY_FUNCTION(glClipPlanex, glClipPlanex_es1);
GL_ENTRY_FUNCTION(glDepthRangex, glDepthRangex_es1);
