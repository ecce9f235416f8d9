// The vertex cache's pending batch (beginEndState 3).
#pragma once

struct GLContext;

// Draws the recorded batch (or finishes a replayed one), updates the current
// attributes and resets the batch. The vertex cache keeps no batch yet, so
// nothing is ever pending and it returns at once.
void vcacheFlushVertices(GLContext* context);
