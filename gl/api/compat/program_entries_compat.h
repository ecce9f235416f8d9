// The compatibility set's glProgramParameteri: besides the separable flag
// and the binary hint it takes the three geometry parameters of
// GL_ARB_geometry_shader4, which it stores and hands to the compiler
// library. The value rules hold whatever the gate; only an unknown
// parameter name needs the checks.
#pragma once

#include "gl/api/compat/entry_frame_compat.h"

GL_ENTRY_FUNCTION(glProgramParameteri, glProgramParameteri_compat);
