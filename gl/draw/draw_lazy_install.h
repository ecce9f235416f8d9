// The first-call installers of the GL ES 1.x array and element draws: the
// ES 1.x template's glDrawArrays and glDrawElements entries pass their
// arguments to them unchanged.
#pragma once

#include "gl/dispatch/gl_types.h"

// On the first call after they are installed, validate, pick the fast draw
// function, write it into the live copy's slot and call it. Until the fast
// draw paths exist they do nothing.
void drawArraysLazyInstall(GLenum mode, GLint first, GLsizei count);
void drawElementsLazyInstall(GLenum mode, GLsizei count, GLenum type, const void* indices);
