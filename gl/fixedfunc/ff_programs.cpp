// The fog part of the fixed-function keys. The keys, programs and constants
// live in ff_vertex_*.cpp and ff_fragment_*.cpp; the material the colour
// material tracks is the lighting state's (lighting_state.cpp).
#include "gl/fixedfunc/ff_programs.h"

// The fog part of the keys is written by the key updates themselves.
void ffBuildFogKey(GLContext*) {}
