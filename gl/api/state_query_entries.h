// The string, error and integer query entries the dispatch templates carry,
// per API set. The indexed integer and boolean queries are plain functions
// (gl/dispatch/unsupported_targets.h).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glGetString, glGetString_core);
GL_ENTRY_FUNCTION(glGetStringi, glGetStringi_core);
GL_ENTRY_FUNCTION(glGetError, glGetError_core);
GL_ENTRY_FUNCTION(glGetIntegerv, glGetIntegerv_core);
GL_ENTRY_FUNCTION(glGetString, glGetString_es1);
GL_ENTRY_FUNCTION(glGetString, glGetString_es2);
GL_ENTRY_FUNCTION(glGetInteger64i_v, glGetInteger64i_v_core);
GL_ENTRY_FUNCTION(glGetFloati_v, glGetFloati_v_core);
GL_ENTRY_FUNCTION(glGetDoublei_v, glGetDoublei_v_core);
