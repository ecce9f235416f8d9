// The vertex cache's current-value functions of the fixed-function
// attributes that GL ES 1.x sets outside vertex arrays: colour, normal and
// texture coordinates, in float, byte and GLfixed form. Each stores the
// attribute's current value; a value equal to the one held marks nothing.
#pragma once

#include "gl/dispatch/entry_function.h"

struct GLContext;

GL_ENTRY_FUNCTION(glColor4f, glColor4f_vcCurrent);
GL_ENTRY_FUNCTION(glColor4ub, glColor4ub_vcCurrent);
GL_ENTRY_FUNCTION(glNormal3f, glNormal3f_vcCurrent);
