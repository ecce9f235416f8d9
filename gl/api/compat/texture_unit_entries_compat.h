// The compatibility set's glActiveTexture (which unit the texture commands
// and the texture matrix stack address), glClientActiveTexture (which
// texture-coordinate array the array commands address) and glBindTexture,
// which binds any name: an unused one makes its texture, as in GL before
// the core profile.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glActiveTexture, glActiveTexture_compat);
GL_ENTRY_FUNCTION(glClientActiveTexture, glClientActiveTexture_compat);
GL_ENTRY_FUNCTION(glBindTexture, glBindTexture_compat);
