// The compatibility set's raster and per-fragment state entries. Every one
// refuses a call between glBegin and glEnd. Most keep the core set's checks
// and setter: they draw the vertices held back first, except those whose
// state waits for the pending batch or needs no flush (masks, hints, clip
// control, indexed scissors, sample shading).
#pragma once

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/api/core/fragment_entries_core.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/raster_entries_core.h"
#include "gl/api/clear_entries.h"
#include "gl/api/core/core_entries.h"

COMPAT_FRAMED_ENTRY(glActiveStencilFaceEXT, glActiveStencilFace_compat, glActiveStencilFace_core, true);
GL_ENTRY_FUNCTION(glAlphaFunc, glAlphaFunc_compat);
COMPAT_FRAMED_ENTRY(glBlendColor, glBlendColor_compat, glBlendColor_core, true);
COMPAT_FRAMED_ENTRY(glBlendEquation, glBlendEquation_compat, glBlendEquation_core, true);
COMPAT_FRAMED_ENTRY(glBlendEquationSeparate, glBlendEquationSeparate_compat, glBlendEquationSeparate_core, true);
COMPAT_FRAMED_ENTRY(glBlendEquationSeparateiARB, glBlendEquationSeparatei_compat, glBlendEquationSeparatei_core, true);
COMPAT_FRAMED_ENTRY(glBlendEquationiARB, glBlendEquationi_compat, glBlendEquationi_core, true);
COMPAT_FRAMED_ENTRY(glBlendFunc, glBlendFunc_compat, glBlendFunc_core, true);
COMPAT_FRAMED_ENTRY(glBlendFuncSeparate, glBlendFuncSeparate_compat, glBlendFuncSeparate_core, true);
COMPAT_FRAMED_ENTRY(glBlendFuncSeparateiARB, glBlendFuncSeparatei_compat, glBlendFuncSeparatei_core, true);
COMPAT_FRAMED_ENTRY(glBlendFunciARB, glBlendFunci_compat, glBlendFunci_core, true);
COMPAT_FRAMED_ENTRY(glClampColorARB, glClampColor_compat, glClampColor_core, true);
GL_ENTRY_FUNCTION(glClearAccum, glClearAccum_compat);
COMPAT_FRAMED_ENTRY(glClearIndex, glClearIndex_compat, glClearIndex_core, true);
COMPAT_FRAMED_ENTRY(glClipControl, glClipControl_compat, glClipControl_core, false);
GL_ENTRY_FUNCTION(glClipPlane, glClipPlane_compat);
COMPAT_FRAMED_ENTRY(glColorMask, glColorMask_compat, glColorMask_core, false);
COMPAT_FRAMED_ENTRY(glColorMaski, glColorMaski_compat, glColorMaski_core, false);
COMPAT_FRAMED_ENTRY(glDepthBoundsEXT, glDepthBounds_compat, glDepthBounds_core, true);
COMPAT_FRAMED_ENTRY(glDepthFunc, glDepthFunc_compat, glDepthFunc_core, true);
COMPAT_FRAMED_ENTRY(glDepthMask, glDepthMask_compat, glDepthMask_core, false);
COMPAT_FRAMED_ENTRY(glDepthRangeArrayv, glDepthRangeArrayv_compat, glDepthRangeArrayv_core, true);
COMPAT_FRAMED_ENTRY(glDepthRangeIndexed, glDepthRangeIndexed_compat, glDepthRangeIndexed_core, true);
GL_ENTRY_FUNCTION(glDrawBuffer, glDrawBuffer_compat);
GL_ENTRY_FUNCTION(glDrawBuffers, glDrawBuffers_compat);
COMPAT_FRAMED_ENTRY(glHint, glHint_compat, glHint_core, false);
COMPAT_FRAMED_ENTRY(glIndexMask, glIndexMask_compat, glIndexMask_core, true);
COMPAT_FRAMED_ENTRY(glLogicOp, glLogicOp_compat, glLogicOp_core, true);
COMPAT_FRAMED_ENTRY(glMinSampleShadingARB, glMinSampleShading_compat, glMinSampleShading_core, false);
COMPAT_FRAMED_ENTRY(glNamedFramebufferDrawBuffer, glNamedFramebufferDrawBuffer_compat,
                    glNamedFramebufferDrawBuffer_core, true);
COMPAT_FRAMED_ENTRY(glNamedFramebufferDrawBuffers, glNamedFramebufferDrawBuffers_compat,
                    glNamedFramebufferDrawBuffers_core, true);
COMPAT_FRAMED_ENTRY(glNamedFramebufferReadBuffer, glNamedFramebufferReadBuffer_compat,
                    glNamedFramebufferReadBuffer_core, true);
COMPAT_FRAMED_ENTRY(glPointParameterf, glPointParameterf_compat, glPointParameterf_core, true);
COMPAT_FRAMED_ENTRY(glPointParameterfv, glPointParameterfv_compat, glPointParameterfv_core, true);
COMPAT_FRAMED_ENTRY(glPointParameteri, glPointParameteri_compat, glPointParameteri_core, true);
COMPAT_FRAMED_ENTRY(glPointParameteriv, glPointParameteriv_compat, glPointParameteriv_core, true);
COMPAT_FRAMED_ENTRY(glPolygonOffsetClampEXT, glPolygonOffsetClamp_compat, glPolygonOffsetClamp_core, true);
GL_ENTRY_FUNCTION(glPolygonStipple, glPolygonStipple_compat);
COMPAT_FRAMED_ENTRY(glProvokingVertexEXT, glProvokingVertex_compat, glProvokingVertex_core, true);
COMPAT_FRAMED_ENTRY(glReadBuffer, glReadBuffer_compat, glReadBuffer_core, true);
COMPAT_FRAMED_ENTRY(glSampleCoverage, glSampleCoverage_compat, glSampleCoverage_core, true);
COMPAT_FRAMED_ENTRY(glScissor, glScissor_compat, glScissor_core, true);
COMPAT_FRAMED_ENTRY(glScissorArrayv, glScissorArrayv_compat, glScissorArrayv_core, false);
COMPAT_FRAMED_ENTRY(glScissorIndexed, glScissorIndexed_compat, glScissorIndexed_core, false);
COMPAT_FRAMED_ENTRY(glScissorIndexedv, glScissorIndexedv_compat, glScissorIndexedv_core, false);
COMPAT_FRAMED_ENTRY(glStencilFunc, glStencilFunc_compat, glStencilFunc_core, true);
COMPAT_FRAMED_ENTRY(glStencilFuncSeparateATI, glStencilFuncSeparate_compat, glStencilFuncSeparate_core, true);
COMPAT_FRAMED_ENTRY(glStencilMask, glStencilMask_compat, glStencilMask_core, true);
COMPAT_FRAMED_ENTRY(glStencilMaskSeparate, glStencilMaskSeparate_compat, glStencilMaskSeparate_core, true);
COMPAT_FRAMED_ENTRY(glStencilOp, glStencilOp_compat, glStencilOp_core, true);
COMPAT_FRAMED_ENTRY(glStencilOpSeparate, glStencilOpSeparate_compat, glStencilOpSeparate_core, true);
COMPAT_FRAMED_ENTRY(glViewport, glViewport_compat, glViewport_core, true);
COMPAT_FRAMED_ENTRY(glViewportArrayv, glViewportArrayv_compat, glViewportArrayv_core, true);
COMPAT_FRAMED_ENTRY(glViewportIndexedf, glViewportIndexedf_compat, glViewportIndexedf_core, true);
COMPAT_FRAMED_ENTRY(glViewportIndexedfv, glViewportIndexedfv_compat, glViewportIndexedfv_core, true);
