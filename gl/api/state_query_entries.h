// The string, error and integer query entries the dispatch templates carry,
// per API set.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glGetString, glGetString_core);
GL_ENTRY_FUNCTION(glGetError, glGetError_core);
GL_ENTRY_FUNCTION(glGetIntegerv, glGetIntegerv_core);
GL_ENTRY_FUNCTION(glGetString, glGetString_es1);
GL_ENTRY_FUNCTION(glGetString, glGetString_es2);
