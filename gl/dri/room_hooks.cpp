// The hooks through which the lower rooms reach the work of the higher ones.
// The loader face sees every room, so it fills them; constant data, set
// before any context exists.
#include "gl/context/pending_vertices.h"
#include "gl/dlist/dlist_flush.h"
#include "gl/draw/vcache_flush.h"

const PendingVertexHooks gPendingVertexHooks = {dlist_flush_vertices, vcacheFlushVertices};
