// Core-profile entries of the rasterization state: culling and winding,
// line width, point size, polygon offset, depth ranges, the indexed and
// array forms of viewports, scissor boxes and depth ranges, clip control,
// hints, polygon modes and point parameters.
// Each follows the frame of entry_frame.h; the setters are gl/state's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glCullFace, glCullFace_core);
GL_ENTRY_FUNCTION(glFrontFace, glFrontFace_core);
GL_ENTRY_FUNCTION(glLineWidth, glLineWidth_core);
GL_ENTRY_FUNCTION(glPointSize, glPointSize_core);
GL_ENTRY_FUNCTION(glPolygonOffsetEXT, glPolygonOffset_core);
GL_ENTRY_FUNCTION(glPolygonOffsetClampEXT, glPolygonOffsetClamp_core);
GL_ENTRY_FUNCTION(glDepthRange, glDepthRange_core);
GL_ENTRY_FUNCTION(glDepthRangef, glDepthRangef_core);
GL_ENTRY_FUNCTION(glViewportArrayv, glViewportArrayv_core);
GL_ENTRY_FUNCTION(glViewportIndexedf, glViewportIndexedf_core);
GL_ENTRY_FUNCTION(glViewportIndexedfv, glViewportIndexedfv_core);
GL_ENTRY_FUNCTION(glScissorArrayv, glScissorArrayv_core);
GL_ENTRY_FUNCTION(glScissorIndexed, glScissorIndexed_core);
GL_ENTRY_FUNCTION(glScissorIndexedv, glScissorIndexedv_core);
GL_ENTRY_FUNCTION(glDepthRangeArrayv, glDepthRangeArrayv_core);
GL_ENTRY_FUNCTION(glDepthRangeIndexed, glDepthRangeIndexed_core);
GL_ENTRY_FUNCTION(glClipControl, glClipControl_core);
GL_ENTRY_FUNCTION(glHint, glHint_core);
GL_ENTRY_FUNCTION(glPolygonMode, glPolygonMode_core);
GL_ENTRY_FUNCTION(glPointParameterf, glPointParameterf_core);
GL_ENTRY_FUNCTION(glPointParameterfv, glPointParameterfv_core);
GL_ENTRY_FUNCTION(glPointParameteri, glPointParameteri_core);
GL_ENTRY_FUNCTION(glPointParameteriv, glPointParameteriv_core);
