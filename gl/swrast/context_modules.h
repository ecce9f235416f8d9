// The software rasterizer's context initialisers and teardowns (and the calls
// of its name tables that creation and destruction make), which the loader
// face runs when it makes and destroys a context.
#pragma once

#include "gl/context/name_table.h"

struct GLContext;

void swrast_create_context(GLContext* context);
void create_vertex_clip_state(GLContext* context);
void freeVertexClipState(GLContext* context);
