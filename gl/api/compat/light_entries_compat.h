// The compatibility set's lighting and material entries. The light and
// light-model setters are refused between glBegin and glEnd and draw the
// held-back vertices first; glMaterial is allowed between glBegin and glEnd
// (its setter draws what lighting needs drawn). Integer colours scale
// 2^31 - 1 to 1.0. The getters read the records themselves.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glColorMaterial, glColorMaterial_compat);
GL_ENTRY_FUNCTION(glLightf, glLightf_compat);
GL_ENTRY_FUNCTION(glLightfv, glLightfv_compat);
GL_ENTRY_FUNCTION(glLighti, glLighti_compat);
GL_ENTRY_FUNCTION(glLightiv, glLightiv_compat);
GL_ENTRY_FUNCTION(glLightModelf, glLightModelf_compat);
GL_ENTRY_FUNCTION(glLightModelfv, glLightModelfv_compat);
GL_ENTRY_FUNCTION(glLightModeli, glLightModeli_compat);
GL_ENTRY_FUNCTION(glLightModeliv, glLightModeliv_compat);
GL_ENTRY_FUNCTION(glGetLightfv, glGetLightfv_compat);
GL_ENTRY_FUNCTION(glGetLightiv, glGetLightiv_compat);
GL_ENTRY_FUNCTION(glMaterialf, glMaterialf_compat);
GL_ENTRY_FUNCTION(glMaterialfv, glMaterialfv_compat);
GL_ENTRY_FUNCTION(glMateriali, glMateriali_compat);
GL_ENTRY_FUNCTION(glMaterialiv, glMaterialiv_compat);
GL_ENTRY_FUNCTION(glGetMaterialfv, glGetMaterialfv_compat);
GL_ENTRY_FUNCTION(glGetMaterialiv, glGetMaterialiv_compat);
