// The shader room's context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void initPipelineBindingState(GLContext* context);
void initProgramPipelineState(GLContext* context);
void freeProgramPipelineState(GLContext* context);
void initProgramState(GLContext* context);
void freeProgramState(GLContext* context);
void initArbProgramState(GLContext* context);
void freeArbProgramState(GLContext* context);
// Slot 0: a named program (its name returned); slot n > 0: the context's
// internal program n. 0 on failure.
uint32_t createProgramObject(GLContext* context, uint32_t slot);
// Hands the context's limits and language flags to the GLSL library: when
// the program state is set up and at every make-current.
void initGlslCompiler(GLContext* context);
void shareProgramNameTable(GLContext* context, GLContext* share);
void shareArbProgramNameTable(GLContext* context, GLContext* share);
bool deleteShaderOrProgram(GLContext* context, void* object);
bool deleteArbProgram(GLContext* context, void* program);
