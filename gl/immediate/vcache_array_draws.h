// Vertex-array draws through the vertex cache: a glDrawArrays or
// glDrawElements of fixed-function client arrays in a context whose cache
// is on becomes a batch of its own, recorded as a draw start (mode, first
// vertex, vertex count), one entry per array (its client address and page
// word) and a draw end, with the vertices' values in the batch's area as
// glBegin, glArrayElement for each element and glEnd would leave them. Such
// a batch is kept and replayed like any other: a later draw that the kept
// batch's entries expect is assembled again and compared word by word with
// the copy, and drawn from the copy when nothing changed.
#pragma once

#include <GL/gl.h>

struct GLContext;

// True when the cache took the draw (drawn, or refused with the error
// glBegin gives); false leaves it to the draw path.
bool vcacheDrawArrays(GLContext* context, GLenum mode, GLint first, GLsizei count);
bool vcacheDrawElements(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices);
