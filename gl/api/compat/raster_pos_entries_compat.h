// The compatibility set's raster-position and window-position commands. They
// are refused between glBegin and glEnd whatever the checks; the software
// rasterizer's raster-position code (gl/swrast/raster_pos.h) draws the
// held-back vertices and sets the position.
#pragma once

#include "gl/dispatch/entry_function.h"

#define RASTER_POS_COMPAT_ENTRIES(t)                                  \
    GL_ENTRY_FUNCTION(glRasterPos2##t, glRasterPos2##t##_compat);     \
    GL_ENTRY_FUNCTION(glRasterPos3##t, glRasterPos3##t##_compat);     \
    GL_ENTRY_FUNCTION(glRasterPos4##t, glRasterPos4##t##_compat);     \
    GL_ENTRY_FUNCTION(glRasterPos2##t##v, glRasterPos2##t##v_compat); \
    GL_ENTRY_FUNCTION(glRasterPos3##t##v, glRasterPos3##t##v_compat); \
    GL_ENTRY_FUNCTION(glRasterPos4##t##v, glRasterPos4##t##v_compat); \
    GL_ENTRY_FUNCTION(glWindowPos2##t, glWindowPos2##t##_compat);     \
    GL_ENTRY_FUNCTION(glWindowPos3##t, glWindowPos3##t##_compat);     \
    GL_ENTRY_FUNCTION(glWindowPos2##t##v, glWindowPos2##t##v_compat); \
    GL_ENTRY_FUNCTION(glWindowPos3##t##v, glWindowPos3##t##v_compat)

RASTER_POS_COMPAT_ENTRIES(d);
RASTER_POS_COMPAT_ENTRIES(f);
RASTER_POS_COMPAT_ENTRIES(i);
RASTER_POS_COMPAT_ENTRIES(s);

#undef RASTER_POS_COMPAT_ENTRIES
