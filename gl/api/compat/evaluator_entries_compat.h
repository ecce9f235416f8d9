// The compatibility set's evaluator commands: maps, grids, evaluated
// coordinates, points and meshes (gl/fixedfunc/evaluators.h does the work).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glMap1f, glMap1f_compat);
GL_ENTRY_FUNCTION(glMap1d, glMap1d_compat);
GL_ENTRY_FUNCTION(glMap2f, glMap2f_compat);
GL_ENTRY_FUNCTION(glMap2d, glMap2d_compat);
GL_ENTRY_FUNCTION(glMapGrid1f, glMapGrid1f_compat);
GL_ENTRY_FUNCTION(glMapGrid1d, glMapGrid1d_compat);
GL_ENTRY_FUNCTION(glMapGrid2f, glMapGrid2f_compat);
GL_ENTRY_FUNCTION(glMapGrid2d, glMapGrid2d_compat);
GL_ENTRY_FUNCTION(glEvalCoord1f, glEvalCoord1f_compat);
GL_ENTRY_FUNCTION(glEvalCoord1fv, glEvalCoord1fv_compat);
GL_ENTRY_FUNCTION(glEvalCoord1d, glEvalCoord1d_compat);
GL_ENTRY_FUNCTION(glEvalCoord1dv, glEvalCoord1dv_compat);
GL_ENTRY_FUNCTION(glEvalCoord2f, glEvalCoord2f_compat);
GL_ENTRY_FUNCTION(glEvalCoord2fv, glEvalCoord2fv_compat);
GL_ENTRY_FUNCTION(glEvalCoord2d, glEvalCoord2d_compat);
GL_ENTRY_FUNCTION(glEvalCoord2dv, glEvalCoord2dv_compat);
GL_ENTRY_FUNCTION(glEvalPoint1, glEvalPoint1_compat);
GL_ENTRY_FUNCTION(glEvalPoint2, glEvalPoint2_compat);
GL_ENTRY_FUNCTION(glEvalMesh1, glEvalMesh1_compat);
GL_ENTRY_FUNCTION(glEvalMesh2, glEvalMesh2_compat);
