// The string, error and integer query entries the dispatch templates carry,
// per API set.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"

glsig::glGetString glGetString_core;
glsig::glGetError glGetError_core;
glsig::glGetIntegerv glGetIntegerv_core;
glsig::glGetString glGetString_es1;
glsig::glGetString glGetString_es2;
