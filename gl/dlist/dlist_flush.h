// The vertices an executed display list left pending (beginEndState 2).
#pragma once

struct GLContext;

// Draws them and leaves the pending state. Display lists hold back no
// vertices yet, so only the state changes.
void dlist_flush_vertices(GLContext* context);
