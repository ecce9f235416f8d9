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

// The four components of a texture unit's coordinates (target GL_TEXTURE0
// + unit); a unit past the eight coordinate sets stores nothing.
void storeImmAttrib(GLContext* context, uint32_t target, const float* value);
void implColor4x(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha);
void implNormal3x(GLContext* context, int32_t nx, int32_t ny, int32_t nz);
void implMultiTexCoord4x(GLContext* context, uint32_t target, int32_t s, int32_t t, int32_t r, int32_t q);
