// The GL ES 2.0-3.2 set's basic draws, pixel reads and pixel store. The
// draws leave every check to the draw path (so the old quad and polygon
// modes are not refused here); glDrawElements is the draw path's unchecked
// dispatch function itself, glReadnPixels the core set's entry.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDrawArrays, glDrawArrays_es2);
GL_ENTRY_FUNCTION(glReadPixels, glReadPixels_es2);
GL_ENTRY_FUNCTION(glPixelStorei, glPixelStorei_es2);
