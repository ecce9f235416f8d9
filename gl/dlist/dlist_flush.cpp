#include "gl/dlist/dlist_flush.h"

void dlist_flush_vertices(GLContext*) {}
