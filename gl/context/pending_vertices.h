// The vertices held back above the state: the last vertices of an executed
// display list and the vertex cache's open glBegin/glEnd batch. Every state
// change draws them first, with the state in force before it, so every room
// flushes them; the rooms that hold them (gl/dlist, gl/immediate and
// gl/draw) do the drawing through the hooks below.
#pragma once

#include "gl/context/gl_context.h"
#include "gl/context/room_hooks.h"

inline void flushListVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending) gRoomHooks.flushListVertices(context);
}
inline void flushVcacheVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndVcachePending) gRoomHooks.flushVcacheVertices(context);
}
// Inline: every setter asks it first, and almost always nothing is held
// back.
inline void flushPendingVertices(GLContext* context) {
    if (context->beginEnd == kBeginEndListVerticesPending)
        gRoomHooks.flushListVertices(context);
    else if (context->beginEnd == kBeginEndVcachePending)
        gRoomHooks.flushVcacheVertices(context);
}
