// The flush entries every API set carries.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glFlush, glFlush_all);
GL_ENTRY_FUNCTION(glFinish, glFinish_all);
