// The first-call installers of the GL ES 1.x array and element draws: the
// ES 1.x template's glDrawArrays and glDrawElements entries pass their
// arguments to them unchanged.
#pragma once

#include "gl/dispatch/gl_types.h"

// Each call validates, writes the draw function chosen for the array layout
// into the compatibility copy's slot and calls it.
void drawArraysLazyInstall(GLenum mode, GLint first, GLsizei count);
void drawElementsLazyInstall(GLenum mode, GLsizei count, GLenum type, const void* indices);
