// The compatibility set's pixel zoom, pixel transfer and pixel map entries
// and the map queries (bounded forms included). The maps may come from, and
// the queries go to, a bound pixel buffer, the pointer then an offset into it.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glPixelZoom, glPixelZoom_compat);
GL_ENTRY_FUNCTION(glPixelTransferf, glPixelTransferf_compat);
GL_ENTRY_FUNCTION(glPixelTransferi, glPixelTransferi_compat);
GL_ENTRY_FUNCTION(glPixelMapfv, glPixelMapfv_compat);
GL_ENTRY_FUNCTION(glPixelMapuiv, glPixelMapuiv_compat);
GL_ENTRY_FUNCTION(glPixelMapusv, glPixelMapusv_compat);
GL_ENTRY_FUNCTION(glGetPixelMapfv, glGetPixelMapfv_compat);
GL_ENTRY_FUNCTION(glGetPixelMapuiv, glGetPixelMapuiv_compat);
GL_ENTRY_FUNCTION(glGetPixelMapusv, glGetPixelMapusv_compat);
GL_ENTRY_FUNCTION(glGetnPixelMapfvARB, glGetnPixelMapfvARB_compat);
GL_ENTRY_FUNCTION(glGetnPixelMapuivARB, glGetnPixelMapuivARB_compat);
GL_ENTRY_FUNCTION(glGetnPixelMapusvARB, glGetnPixelMapusvARB_compat);
