// The compatibility set's glActiveTexture: which unit the texture commands
// and the texture matrix stack address.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glActiveTexture, glActiveTexture_compat);
