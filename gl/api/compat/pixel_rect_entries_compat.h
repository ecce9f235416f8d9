// The compatibility set's pixel rectangles that only it has: glDrawPixels,
// glCopyPixels (its copy type made a format), glBitmap and glAccum.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDrawPixels, glDrawPixels_compat);
GL_ENTRY_FUNCTION(glCopyPixels, glCopyPixels_compat);
GL_ENTRY_FUNCTION(glBitmap, glBitmap_compat);
GL_ENTRY_FUNCTION(glAccum, glAccum_compat);
