// The compatibility-profile generic attribute pointer (the enables are with
// the other enable entries). Unlike the core one it takes client arrays:
// only a bound vertex array object needs a buffer behind a pointer.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glVertexAttribPointerNV, glVertexAttribPointerNV_compat);
