// The vertices held back above the state: the last vertices of an executed
// display list and the vertex cache's open glBegin/glEnd batch. Every state
// change draws them first, with the state in force before it, so every room
// flushes them; the rooms that hold them (gl/dlist, gl/immediate and
// gl/draw) do the drawing through the hooks below.
#pragma once

#include "gl/context/gl_context.h"

struct PendingVertexHooks {
    void (*flushListVertices)(GLContext* context);    // beginEnd kBeginEndListVerticesPending
    void (*flushVcacheVertices)(GLContext* context);  // beginEnd kBeginEndVcachePending
};
// Filled by the loader face (gl/dri/room_hooks.cpp) at load time, constant
// ever after, so read without a lock.
extern const PendingVertexHooks gPendingVertexHooks;

inline void flushListVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending) gPendingVertexHooks.flushListVertices(context);
}
inline void flushVcacheVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndVcachePending) gPendingVertexHooks.flushVcacheVertices(context);
}
// Inline: every setter asks it first, and almost always nothing is held
// back.
inline void flushPendingVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending)
        gPendingVertexHooks.flushListVertices(context);
    else if (context->beginEnd == kBeginEndVcachePending)
        gPendingVertexHooks.flushVcacheVertices(context);
}
