// The GL types the dispatch code is written in: those of the installed GL
// headers, so that every signature is the one applications are compiled with.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The one GL ES 1.x type the desktop headers lack (glSampleCoveragex).
typedef khronos_int32_t GLclampx;
