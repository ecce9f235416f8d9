// The compatibility set's fog entries: refused inside glBegin/glEnd, the
// pname checked where the command names it, the held-back vertices drawn,
// then the fog state's setter with the arguments as a float vector.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glFogf, glFogf_compat);
GL_ENTRY_FUNCTION(glFogi, glFogi_compat);
GL_ENTRY_FUNCTION(glFogfv, glFogfv_compat);
GL_ENTRY_FUNCTION(glFogiv, glFogiv_compat);
