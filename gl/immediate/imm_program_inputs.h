// Which vertex attributes the programs of a core or GL ES 2/3 context read,
// as the draw prologue asks it when the context marked it stale (the
// compatibility and GL ES 1 form is immValidateDrawPaths,
// gl/draw/immediate_buffer.h).
#pragma once

struct GLContext;

void immUpdateProgramInputMask(GLContext* context);
