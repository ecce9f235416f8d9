// The vertex cache's pending batch (beginEndState 3).
#pragma once

struct GLContext;

// Draws the glBegin/glEnd batch pending in the immediate buffer, writes its
// last values back as current values and resets the batch (the vertex
// cache, never switched on, records nothing).
void vcacheFlushVertices(GLContext* context);
