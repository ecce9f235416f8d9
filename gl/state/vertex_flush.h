// Flushing vertices a context holds back before state they depend on
// changes: those gathered for a display list being compiled, and those in
// the vertex cache.
#pragma once

struct GLContext;

// Nothing is held back until display-list compilation and the vertex cache
// keep vertices; both return at once.
void dlist_flush_vertices(GLContext* context);
void vcacheFlushVertices(GLContext* context);
