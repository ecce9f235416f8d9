// The glBegin and glEnd entries of the immediate-mode sets: they move the
// context's active dispatch copy into and out of the immediate-mode copy.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBegin, immBegin);
GL_ENTRY_FUNCTION(glEnd, immEnd);
GL_ENTRY_FUNCTION(glBegin, vcacheBegin);
GL_ENTRY_FUNCTION(glEnd, vcacheEnd);
GL_ENTRY_FUNCTION(glBegin, vcacheBeginCompare);
GL_ENTRY_FUNCTION(glEnd, vcacheEndCompare);
// The live copy's glBegin while a kept batch is selected for replay.
GL_ENTRY_FUNCTION(glBegin, vcacheBeginReplay);
// glEnd outside glBegin/glEnd: GL_INVALID_OPERATION.
GL_ENTRY_FUNCTION(glEnd, immRejectEndOutside);
// The inside table's glEnd after a material change inside the primitive:
// puts the replaced entry back, ends the primitive and draws what is left,
// so that nothing stays pending.
GL_ENTRY_FUNCTION(glEnd, immEndAfterMaterialChange);
