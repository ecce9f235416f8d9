// The state room's context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void attribStacksInit(GLContext* context);
void attribStacksFree(GLContext* context);
// The context copy (GLContextOps::copyContext): the attribute groups of mask
// from source to destination; 1, or 0 when it could not be made.
int ctxCopyState(GLContext* destination, GLContext* source, uint32_t mask);
