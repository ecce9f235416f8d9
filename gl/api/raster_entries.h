// The entries of the rasterization setters in the GL ES and compatibility
// sets: the GL's enum and range checks while checks are on, then the
// shared setters. GL ES 1.x and 2.0-3.2 share the checks of the commands
// they both carry.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glCullFace, glCullFace_es);
GL_ENTRY_FUNCTION(glFrontFace, glFrontFace_es);
GL_ENTRY_FUNCTION(glLineWidth, glLineWidth_es);
GL_ENTRY_FUNCTION(glPolygonOffsetEXT, glPolygonOffset_es);
GL_ENTRY_FUNCTION(glDepthRangef, glDepthRangef_es);
GL_ENTRY_FUNCTION(glPointSize, glPointSize_es1);
GL_ENTRY_FUNCTION(glShadeModel, glShadeModel_es1);

GL_ENTRY_FUNCTION(glCullFace, glCullFace_compat);
GL_ENTRY_FUNCTION(glFrontFace, glFrontFace_compat);
GL_ENTRY_FUNCTION(glLineWidth, glLineWidth_compat);
GL_ENTRY_FUNCTION(glPolygonOffsetEXT, glPolygonOffset_compat);
GL_ENTRY_FUNCTION(glDepthRangef, glDepthRangef_compat);
GL_ENTRY_FUNCTION(glDepthRange, glDepthRange_compat);
GL_ENTRY_FUNCTION(glPointSize, glPointSize_compat);
GL_ENTRY_FUNCTION(glShadeModel, glShadeModel_compat);
GL_ENTRY_FUNCTION(glLineStipple, glLineStipple_compat);
GL_ENTRY_FUNCTION(glPolygonMode, glPolygonMode_compat);
