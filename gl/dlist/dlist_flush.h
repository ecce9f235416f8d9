// The vertices an executed display list left pending (beginEndState 2).
#pragma once

struct GLContext;

// Draws them. Display lists hold back no vertices yet, so it returns at once.
void dlist_flush_vertices(GLContext* context);
