#include "gl/state/vertex_flush.h"

void dlist_flush_vertices(GLContext*) {}

void vcacheFlushVertices(GLContext*) {}
