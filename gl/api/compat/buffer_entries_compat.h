// The compatibility set's buffer entries that differ from the core set's:
// a name need not come from glGenBuffers to be bound, binding an unused
// name makes its buffer.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBindBuffer, glBindBuffer_compat);
