// The compatibility set's glActiveTexture (which unit the texture commands
// and the texture matrix stack address) and glClientActiveTexture (which
// texture-coordinate array the array commands address).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glActiveTexture, glActiveTexture_compat);
GL_ENTRY_FUNCTION(glClientActiveTexture, glClientActiveTexture_compat);
