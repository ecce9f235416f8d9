// The compatibility set's begin entries of query objects: a query is made
// under any name (glBeginQueryIndexed refuses a name never generated from
// GL 4.5 on), and the held-back vertices are drawn once the checks pass.
// The other query commands are the core entries in the compatibility frame
// (shared_entries_compat.h).
#pragma once

#include "gl/api/compat/entry_frame_compat.h"

GL_ENTRY_FUNCTION(glBeginQuery, glBeginQuery_compat);
GL_ENTRY_FUNCTION(glBeginQueryIndexed, glBeginQueryIndexed_compat);
