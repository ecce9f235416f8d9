// The entries of the capability and array enables in the GL ES and
// compatibility sets. The GL ES 1.x set passes everything through; the GL ES
// 2.0-3.2 set checks attribute indices and answers the indexed query; the
// compatibility set also refuses the commands between glBegin and glEnd.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glEnable, glEnable_es1);
GL_ENTRY_FUNCTION(glDisable, glDisable_es1);
GL_ENTRY_FUNCTION(glIsEnabled, glIsEnabled_es1);
GL_ENTRY_FUNCTION(glEnableClientState, glEnableClientState_es1);
GL_ENTRY_FUNCTION(glDisableClientState, glDisableClientState_es1);

GL_ENTRY_FUNCTION(glEnable, glEnable_es2);
GL_ENTRY_FUNCTION(glDisable, glDisable_es2);
GL_ENTRY_FUNCTION(glIsEnabled, glIsEnabled_es2);
GL_ENTRY_FUNCTION(glEnablei, glEnablei_es2);
GL_ENTRY_FUNCTION(glDisablei, glDisablei_es2);
GL_ENTRY_FUNCTION(glIsEnabledi, glIsEnabledi_es2);
GL_ENTRY_FUNCTION(glEnableVertexAttribArray, glEnableVertexAttribArray_es2);
GL_ENTRY_FUNCTION(glDisableVertexAttribArray, glDisableVertexAttribArray_es2);

GL_ENTRY_FUNCTION(glEnable, glEnable_compat);
GL_ENTRY_FUNCTION(glDisable, glDisable_compat);
GL_ENTRY_FUNCTION(glIsEnabled, glIsEnabled_compat);
GL_ENTRY_FUNCTION(glEnablei, glEnablei_compat);
GL_ENTRY_FUNCTION(glDisablei, glDisablei_compat);
GL_ENTRY_FUNCTION(glIsEnabledi, glIsEnabledi_compat);
GL_ENTRY_FUNCTION(glEnableClientState, glEnableClientState_compat);
GL_ENTRY_FUNCTION(glDisableClientState, glDisableClientState_compat);
GL_ENTRY_FUNCTION(glEnableVertexAttribArray, glEnableVertexAttribArray_compat);
GL_ENTRY_FUNCTION(glDisableVertexAttribArray, glDisableVertexAttribArray_compat);
GL_ENTRY_FUNCTION(glEnableVertexArrayAttrib, glEnableVertexArrayAttrib_compat);
GL_ENTRY_FUNCTION(glDisableVertexArrayAttrib, glDisableVertexArrayAttrib_compat);
