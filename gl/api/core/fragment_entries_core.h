// Core-profile entries of the capability enables and of the per-fragment
// state: stencil, depth, blending, logic op, write masks, colour clamps,
// sample coverage and masks, memory barriers and depth bounds; and of the
// pixel-store state. Each follows the frame of entry_frame.h; the setters are
// gl/state's (the pixel store gl/pixel's).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_HOT_ENTRY_FUNCTION(glEnable, glEnable_core);
GL_HOT_ENTRY_FUNCTION(glDisable, glDisable_core);
GL_ENTRY_FUNCTION(glIsEnabled, glIsEnabled_core);
GL_ENTRY_FUNCTION(glEnablei, glEnablei_core);
GL_ENTRY_FUNCTION(glDisablei, glDisablei_core);
GL_ENTRY_FUNCTION(glIsEnabledi, glIsEnabledi_core);

GL_ENTRY_FUNCTION(glStencilFunc, glStencilFunc_core);
GL_ENTRY_FUNCTION(glStencilOp, glStencilOp_core);
GL_ENTRY_FUNCTION(glStencilMask, glStencilMask_core);
GL_ENTRY_FUNCTION(glStencilFuncSeparateATI, glStencilFuncSeparate_core);
GL_ENTRY_FUNCTION(glStencilOpSeparate, glStencilOpSeparate_core);
GL_ENTRY_FUNCTION(glStencilMaskSeparate, glStencilMaskSeparate_core);
GL_ENTRY_FUNCTION(glActiveStencilFaceEXT, glActiveStencilFace_core);
GL_ENTRY_FUNCTION(glDepthFunc, glDepthFunc_core);
GL_ENTRY_FUNCTION(glDepthMask, glDepthMask_core);
GL_ENTRY_FUNCTION(glDepthBoundsEXT, glDepthBounds_core);
GL_ENTRY_FUNCTION(glColorMask, glColorMask_core);
GL_ENTRY_FUNCTION(glColorMaski, glColorMaski_core);
GL_ENTRY_FUNCTION(glIndexMask, glIndexMask_core);
GL_ENTRY_FUNCTION(glClearIndex, glClearIndex_core);
GL_ENTRY_FUNCTION(glLogicOp, glLogicOp_core);
GL_ENTRY_FUNCTION(glBlendColor, glBlendColor_core);
GL_ENTRY_FUNCTION(glBlendFunc, glBlendFunc_core);
GL_ENTRY_FUNCTION(glBlendFuncSeparate, glBlendFuncSeparate_core);
GL_ENTRY_FUNCTION(glBlendFunciARB, glBlendFunci_core);
GL_ENTRY_FUNCTION(glBlendFuncSeparateiARB, glBlendFuncSeparatei_core);
GL_ENTRY_FUNCTION(glBlendEquation, glBlendEquation_core);
GL_ENTRY_FUNCTION(glBlendEquationSeparate, glBlendEquationSeparate_core);
GL_ENTRY_FUNCTION(glBlendEquationiARB, glBlendEquationi_core);
GL_ENTRY_FUNCTION(glBlendEquationSeparateiARB, glBlendEquationSeparatei_core);
GL_ENTRY_FUNCTION(glClampColorARB, glClampColor_core);
GL_ENTRY_FUNCTION(glSampleCoverage, glSampleCoverage_core);
GL_ENTRY_FUNCTION(glSampleMaski, glSampleMaski_core);
GL_ENTRY_FUNCTION(glMinSampleShadingARB, glMinSampleShading_core);
GL_ENTRY_FUNCTION(glMemoryBarrier, glMemoryBarrier_core);
GL_ENTRY_FUNCTION(glMemoryBarrierByRegion, glMemoryBarrierByRegion_core);

GL_ENTRY_FUNCTION(glPixelStorei, glPixelStorei_core);
GL_ENTRY_FUNCTION(glPixelStoref, glPixelStoref_core);
