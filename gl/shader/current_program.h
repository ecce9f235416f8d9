// The context's current GLSL program (glUseProgram).
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// glUseProgram: `program` is the record of `name`, null only for name 0.
// The program's mutex is held while its hardware code is prepared and the
// context marked, so that contexts sharing it never prepare it at once.
void implUseProgram(GLContext* context, uint32_t name, ProgramObject* program);
// Ends the context's use of its current program (context teardown): the
// program goes when its delete is pending and this was its last use.
void releaseCurrentProgram(GLContext* context);
