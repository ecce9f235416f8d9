// The fixed-function room's context initialisers and teardowns (and the calls
// of its name tables that creation and destruction make), which the loader
// face runs when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void matrixInitContext(GLContext* context);
void matrixFreeContext(GLContext* context);
void selectInitContext(GLContext* context);
void selectFreeContext(GLContext* context);
void fogInitState(GLContext* context);
void lightingInitState(GLContext* context);
void evalInitContext(GLContext* context);
void evalFreeContext(GLContext* context);
void ffVertexCreateContext(GLContext* context);
void ffFragmentCreateContext(GLContext* context);
void ffVertexFreeContext(GLContext* context);
void ffFragmentFreeContext(GLContext* context);
