// The draw path's context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void vaoInitContext(GLContext* context);
void vaoFreeContext(GLContext* context);
bool vaoFree(GLContext* context, void* vertexArray);
bool isVertexArray(GLContext* context, uint32_t name);
void immShutdown(GLContext* context);
