// The pixel path's context initialisers and teardowns (and the calls of its
// name tables that creation and destruction make), which the loader face runs
// when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void initPixelState(GLContext* context);
void freePixelMaps(GLContext* context);
void initPixelTransferState(GLContext* context);
void allocPixelScratch(GLContext* context);
void freePixelScratch(GLContext* context);
