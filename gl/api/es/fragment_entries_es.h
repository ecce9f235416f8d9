// The GL ES sets' raster and per-fragment state entries of their own: the
// GL ES 1.x alpha test, hints and fixed-point forms, the GL ES 2.0-3.2 blend
// factor and equation checks, hints and single-precision depth ranges of the
// viewport array, and the private player command.
// The rest of these commands share the core set's entries.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glAlphaFunc, glAlphaFunc_es1);
GL_ENTRY_FUNCTION(glAlphaFuncx, glAlphaFuncx_es1);
GL_ENTRY_FUNCTION(glHint, glHint_es1);
GL_ENTRY_FUNCTION(glClearColorx, glClearColorx_es1);
GL_ENTRY_FUNCTION(glClearDepthx, glClearDepthx_es1);
GL_ENTRY_FUNCTION(glLineWidthx, glLineWidthx_es1);
GL_ENTRY_FUNCTION(glPointParameterx, glPointParameterx_es1);
GL_ENTRY_FUNCTION(glPointParameterxv, glPointParameterxv_es1);
GL_ENTRY_FUNCTION(glPointSizex, glPointSizex_es1);
GL_ENTRY_FUNCTION(glPolygonOffsetx, glPolygonOffsetx_es1);
GL_ENTRY_FUNCTION(glSampleCoveragex, glSampleCoveragex_es1);

GL_ENTRY_FUNCTION(glBlendFunc, glBlendFunc_es2);
GL_ENTRY_FUNCTION(glBlendFuncSeparate, glBlendFuncSeparate_es2);
GL_ENTRY_FUNCTION(glBlendEquationSeparate, glBlendEquationSeparate_es2);
GL_ENTRY_FUNCTION(glHint, glHint_es2);
GL_ENTRY_FUNCTION(glDepthRangeArrayfvOES, glDepthRangeArrayfvOES_es2);
GL_ENTRY_FUNCTION(glDepthRangeIndexedfOES, glDepthRangeIndexedfOES_es2);

GL_ENTRY_FUNCTION(glPlayerCommand, glPlayerCommand_es);
