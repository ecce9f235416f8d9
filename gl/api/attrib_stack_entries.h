// The compatibility set's attribute-stack entries: refused between glBegin
// and glEnd whatever the gate; with the checks on a push on a full stack
// records GL_STACK_OVERFLOW and a pop on an empty one GL_STACK_UNDERFLOW.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glPushAttrib, glPushAttrib_compat);
GL_ENTRY_FUNCTION(glPopAttrib, glPopAttrib_compat);
GL_ENTRY_FUNCTION(glPushClientAttrib, glPushClientAttrib_compat);
GL_ENTRY_FUNCTION(glPopClientAttrib, glPopClientAttrib_compat);
