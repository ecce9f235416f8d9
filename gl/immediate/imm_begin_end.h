// The glBegin and glEnd entries of the immediate-mode sets: they move the
// context's active dispatch copy into and out of the immediate-mode copy.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"

glsig::glBegin immBegin;
glsig::glEnd immEnd;
glsig::glBegin vcacheBegin;
glsig::glEnd vcacheEnd;
glsig::glBegin vcacheBeginCompare;
glsig::glEnd vcacheEndCompare;
// glEnd outside glBegin/glEnd: GL_INVALID_OPERATION.
glsig::glEnd immRejectEndOutside;
