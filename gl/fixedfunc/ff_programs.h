// The fixed-function emulation as the state validation drives it: the vertex
// and fragment keys, the constants of the generated vertex program and the
// program selection.
#pragma once

#include <cstdint>

struct GLContext;

// Key builders: read the dirty bits the compare steps left; write none.
void ffBuildVertexKey(GLContext* context);
void ffUpdateFragmentKey(GLContext* context);
void ffUpdateVertexConstants(GLContext* context);
void ffUpdateFragmentConstants(GLContext* context);
void ffBuildFogKey(GLContext* context);
// Program selection from the keys (the compatibility variant serves board
// 18): the cached program of the key, generated and compiled on a miss,
// bound to the context's fixed-function program with its inputs and
// constants; a newly selected program marks the program group.
void ffSelectVertexProgram(GLContext* context);
void ffSelectVertexProgramCompat(GLContext* context);
void ffSelectFragmentProgram(GLContext* context);
