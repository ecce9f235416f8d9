// The display lists' context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void initDisplayListState(GLContext* context);
void freeDisplayListState(GLContext* context);
void shareDisplayListNameTable(GLContext* context, GLContext* share);
bool deleteDisplayList(GLContext* context, void* list);
