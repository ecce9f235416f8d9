#include "gl/draw/vcache_flush.h"

void vcacheFlushVertices(GLContext*) {}
