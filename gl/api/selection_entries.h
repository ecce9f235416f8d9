// The compatibility set's render-mode, selection and feedback entries:
// refused between glBegin and glEnd whatever the gate.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glRenderMode, glRenderMode_compat);
GL_ENTRY_FUNCTION(glSelectBuffer, glSelectBuffer_compat);
GL_ENTRY_FUNCTION(glFeedbackBuffer, glFeedbackBuffer_compat);
GL_ENTRY_FUNCTION(glPassThrough, glPassThrough_compat);
GL_ENTRY_FUNCTION(glInitNames, glInitNames_compat);
GL_ENTRY_FUNCTION(glLoadName, glLoadName_compat);
GL_ENTRY_FUNCTION(glPopName, glPopName_compat);
GL_ENTRY_FUNCTION(glPushName, glPushName_compat);
