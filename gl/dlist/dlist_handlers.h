// The execute handlers of the opcode table (dlist_opcode_table.cpp). Each
// replays its command from the payload it is given and returns the address
// just past the payload, or null to end the list (after the Begin/End error
// of the handlers that check it).
#pragma once

#include <cstdint>

struct GLContext;

#define DLIST_HANDLER(name) const uint8_t* name(GLContext* context, const uint8_t* payload)

// Error nodes and the list commands (dlist_execute.cpp).
DLIST_HANDLER(dlExecNop);
DLIST_HANDLER(dlExecErrorInvalidValue);
DLIST_HANDLER(dlExecErrorInvalidEnum);
DLIST_HANDLER(dlExecErrorInvalidOperation);
DLIST_HANDLER(dlExecErrorTableTooLarge);
DLIST_HANDLER(dlExecCallList);
DLIST_HANDLER(dlExecCallLists);
DLIST_HANDLER(dlExecListBase);

// Primitive bounds and the edge flag (dlist_primitive_save.cpp).
DLIST_HANDLER(dlExecBegin);
DLIST_HANDLER(dlExecEdgeFlag);
DLIST_HANDLER(dlExecEnd);

// Compiled vertex blocks (dlist_vertex_block.cpp).
DLIST_HANDLER(dlExecVertexBlock);

// Attribute commands (dlist_attrib_save.cpp).
DLIST_HANDLER(dlExecColor3fv);
DLIST_HANDLER(dlExecColor4fv);
DLIST_HANDLER(dlExecColor4ubv);
DLIST_HANDLER(dlExecNormal3fv);
DLIST_HANDLER(dlExecTexCoord2fv);
DLIST_HANDLER(dlExecTexCoord3fv);
DLIST_HANDLER(dlExecTexCoord4fv);
DLIST_HANDLER(dlExecVertex2fv);
DLIST_HANDLER(dlExecVertex3fv);
DLIST_HANDLER(dlExecVertex4fv);
DLIST_HANDLER(dlExecMultiTexCoord2fv);
DLIST_HANDLER(dlExecMultiTexCoord3fv);
DLIST_HANDLER(dlExecMultiTexCoord4fv);
DLIST_HANDLER(dlExecFogCoordf);
DLIST_HANDLER(dlExecSecondaryColor3fv);
DLIST_HANDLER(dlExecVertexAttrib4fv);

// Index, raster-position, rectangle, primitive-state, selection, framebuffer,
// fragment and attribute-stack commands (dlist_state_save.cpp).
DLIST_HANDLER(dlExecIndexf);
DLIST_HANDLER(dlExecRasterPos2fv);
DLIST_HANDLER(dlExecRasterPos3fv);
DLIST_HANDLER(dlExecRasterPos4fv);
DLIST_HANDLER(dlExecRectf);
DLIST_HANDLER(dlExecClipPlane);
DLIST_HANDLER(dlExecColorMaterial);
DLIST_HANDLER(dlExecCullFace);
DLIST_HANDLER(dlExecFrontFace);
DLIST_HANDLER(dlExecHint);
DLIST_HANDLER(dlExecLineStipple);
DLIST_HANDLER(dlExecLineWidth);
DLIST_HANDLER(dlExecPointSize);
DLIST_HANDLER(dlExecPolygonMode);
DLIST_HANDLER(dlExecScissor);
DLIST_HANDLER(dlExecShadeModel);
DLIST_HANDLER(dlExecInitNames);
DLIST_HANDLER(dlExecLoadName);
DLIST_HANDLER(dlExecPassThrough);
DLIST_HANDLER(dlExecPopName);
DLIST_HANDLER(dlExecPushName);
DLIST_HANDLER(dlExecPolygonOffset);
DLIST_HANDLER(dlExecDrawBuffer);
DLIST_HANDLER(dlExecClear);
DLIST_HANDLER(dlExecClearAccum);
DLIST_HANDLER(dlExecClearIndex);
DLIST_HANDLER(dlExecClearColor);
DLIST_HANDLER(dlExecClearStencil);
DLIST_HANDLER(dlExecClearDepth);
DLIST_HANDLER(dlExecStencilMask);
DLIST_HANDLER(dlExecColorMask);
DLIST_HANDLER(dlExecDepthMask);
DLIST_HANDLER(dlExecIndexMask);
DLIST_HANDLER(dlExecAccum);
DLIST_HANDLER(dlExecPopAttrib);
DLIST_HANDLER(dlExecPushAttrib);
DLIST_HANDLER(dlExecAlphaFunc);
DLIST_HANDLER(dlExecBlendFunc);
DLIST_HANDLER(dlExecLogicOp);
DLIST_HANDLER(dlExecStencilFunc);
DLIST_HANDLER(dlExecStencilOp);
DLIST_HANDLER(dlExecDepthFunc);
DLIST_HANDLER(dlExecBlendColor);
DLIST_HANDLER(dlExecBlendEquation);
DLIST_HANDLER(dlExecBlendFuncSeparate);
DLIST_HANDLER(dlExecBlendEquationSeparate);
DLIST_HANDLER(dlExecStencilOpSeparate);
DLIST_HANDLER(dlExecStencilFuncSeparateATI);
DLIST_HANDLER(dlExecStencilMaskSeparate);

// Parameter-array commands (dlist_param_save.cpp).
DLIST_HANDLER(dlExecFogfv);
DLIST_HANDLER(dlExecFogiv);
DLIST_HANDLER(dlExecLightfv);
DLIST_HANDLER(dlExecLightiv);
DLIST_HANDLER(dlExecLightModelfv);
DLIST_HANDLER(dlExecLightModeliv);
DLIST_HANDLER(dlExecMaterialfv);
DLIST_HANDLER(dlExecMaterialiv);
DLIST_HANDLER(dlExecTexParameterfv);
DLIST_HANDLER(dlExecTexParameteriv);
DLIST_HANDLER(dlExecTexEnvfv);
DLIST_HANDLER(dlExecTexEnviv);
DLIST_HANDLER(dlExecTexGendv);
DLIST_HANDLER(dlExecTexGenfv);
DLIST_HANDLER(dlExecTexGeniv);
DLIST_HANDLER(dlExecColorTableParameterfv);
DLIST_HANDLER(dlExecColorTableParameteriv);
DLIST_HANDLER(dlExecConvolutionParameterfv);
DLIST_HANDLER(dlExecConvolutionParameteriv);

// Evaluator, pixel-transfer, texture-binding, matrix, viewport, enable,
// sample-coverage and point-parameter commands (dlist_transform_save.cpp);
// window positions (dlist_state_save.cpp).
DLIST_HANDLER(dlExecDisable);
DLIST_HANDLER(dlExecEnable);
DLIST_HANDLER(dlExecMap1f);
DLIST_HANDLER(dlExecMap1fOp79);
DLIST_HANDLER(dlExecMap2f);
DLIST_HANDLER(dlExecMap2fOp81);
DLIST_HANDLER(dlExecMapGrid1d);
DLIST_HANDLER(dlExecMapGrid1f);
DLIST_HANDLER(dlExecMapGrid2d);
DLIST_HANDLER(dlExecMapGrid2f);
DLIST_HANDLER(dlExecEvalCoord1dv);
DLIST_HANDLER(dlExecEvalCoord1fv);
DLIST_HANDLER(dlExecEvalCoord2dv);
DLIST_HANDLER(dlExecEvalCoord2fv);
DLIST_HANDLER(dlExecEvalMesh1);
DLIST_HANDLER(dlExecEvalPoint1);
DLIST_HANDLER(dlExecEvalMesh2);
DLIST_HANDLER(dlExecEvalPoint2);
DLIST_HANDLER(dlExecPixelZoom);
DLIST_HANDLER(dlExecPixelTransferf);
DLIST_HANDLER(dlExecPixelTransferi);
DLIST_HANDLER(dlExecPixelMapfv);
DLIST_HANDLER(dlExecPixelMapuiv);
DLIST_HANDLER(dlExecPixelMapusv);
DLIST_HANDLER(dlExecReadBuffer);
DLIST_HANDLER(dlExecCopyPixels);
DLIST_HANDLER(dlExecDepthRange);
DLIST_HANDLER(dlExecFrustum);
DLIST_HANDLER(dlExecLoadIdentity);
DLIST_HANDLER(dlExecLoadMatrixf);
DLIST_HANDLER(dlExecLoadMatrixd);
DLIST_HANDLER(dlExecMatrixMode);
DLIST_HANDLER(dlExecMultMatrixf);
DLIST_HANDLER(dlExecMultMatrixd);
DLIST_HANDLER(dlExecOrtho);
DLIST_HANDLER(dlExecPopMatrix);
DLIST_HANDLER(dlExecPushMatrix);
DLIST_HANDLER(dlExecRotated);
DLIST_HANDLER(dlExecRotatef);
DLIST_HANDLER(dlExecScaled);
DLIST_HANDLER(dlExecScalef);
DLIST_HANDLER(dlExecTranslated);
DLIST_HANDLER(dlExecTranslatef);
DLIST_HANDLER(dlExecViewport);
DLIST_HANDLER(dlExecBindTexture);
DLIST_HANDLER(dlExecPrioritizeTextures);
DLIST_HANDLER(dlExecActiveTexture);
DLIST_HANDLER(dlExecLoadTransposeMatrixf);
DLIST_HANDLER(dlExecLoadTransposeMatrixd);
DLIST_HANDLER(dlExecMultTransposeMatrixf);
DLIST_HANDLER(dlExecMultTransposeMatrixd);
DLIST_HANDLER(dlExecSampleCoverage);
DLIST_HANDLER(dlExecPointParameterfv);
DLIST_HANDLER(dlExecPointParameteriv);
DLIST_HANDLER(dlExecWindowPos2fv);
DLIST_HANDLER(dlExecWindowPos3fv);

// Uniforms, integer and packed attributes and the divisor
// (dlist_uniform_save.cpp).
DLIST_HANDLER(dlExecUniform1f);
DLIST_HANDLER(dlExecUniform2f);
DLIST_HANDLER(dlExecUniform3f);
DLIST_HANDLER(dlExecUniform4f);
DLIST_HANDLER(dlExecUniform1i);
DLIST_HANDLER(dlExecUniform2i);
DLIST_HANDLER(dlExecUniform3i);
DLIST_HANDLER(dlExecUniform4i);
DLIST_HANDLER(dlExecUniform1fv);
DLIST_HANDLER(dlExecUniform2fv);
DLIST_HANDLER(dlExecUniform3fv);
DLIST_HANDLER(dlExecUniform4fv);
DLIST_HANDLER(dlExecUniform1iv);
DLIST_HANDLER(dlExecUniform2iv);
DLIST_HANDLER(dlExecUniform3iv);
DLIST_HANDLER(dlExecUniform4iv);
DLIST_HANDLER(dlExecUniformMatrix2fv);
DLIST_HANDLER(dlExecUniformMatrix3fv);
DLIST_HANDLER(dlExecUniformMatrix4fv);
DLIST_HANDLER(dlExecUniformMatrix2x3fv);
DLIST_HANDLER(dlExecUniformMatrix2x4fv);
DLIST_HANDLER(dlExecUniformMatrix3x2fv);
DLIST_HANDLER(dlExecUniformMatrix3x4fv);
DLIST_HANDLER(dlExecUniformMatrix4x2fv);
DLIST_HANDLER(dlExecUniformMatrix4x3fv);
DLIST_HANDLER(dlExecUniform1ui);
DLIST_HANDLER(dlExecUniform2ui);
DLIST_HANDLER(dlExecUniform3ui);
DLIST_HANDLER(dlExecUniform4ui);
DLIST_HANDLER(dlExecUniform1uiv);
DLIST_HANDLER(dlExecUniform2uiv);
DLIST_HANDLER(dlExecUniform3uiv);
DLIST_HANDLER(dlExecUniform4uiv);
DLIST_HANDLER(dlExecUniform1d);
DLIST_HANDLER(dlExecUniform2d);
DLIST_HANDLER(dlExecUniform3d);
DLIST_HANDLER(dlExecUniform4d);
DLIST_HANDLER(dlExecVertexAttribDivisor);
DLIST_HANDLER(dlExecVertexAttribP1ui);
DLIST_HANDLER(dlExecVertexAttribP2ui);
DLIST_HANDLER(dlExecVertexAttribP3ui);
DLIST_HANDLER(dlExecVertexAttribP4ui);
DLIST_HANDLER(dlExecVertexP2ui);
DLIST_HANDLER(dlExecVertexP3ui);
DLIST_HANDLER(dlExecVertexP4ui);
DLIST_HANDLER(dlExecTexCoordP1ui);
DLIST_HANDLER(dlExecTexCoordP2ui);
DLIST_HANDLER(dlExecTexCoordP3ui);
DLIST_HANDLER(dlExecTexCoordP4ui);
DLIST_HANDLER(dlExecMultiTexCoordP1ui);
DLIST_HANDLER(dlExecMultiTexCoordP2ui);
DLIST_HANDLER(dlExecMultiTexCoordP3ui);
DLIST_HANDLER(dlExecMultiTexCoordP4ui);
DLIST_HANDLER(dlExecNormalP3ui);
DLIST_HANDLER(dlExecColorP3ui);
DLIST_HANDLER(dlExecColorP4ui);
DLIST_HANDLER(dlExecSecondaryColorP3ui);

#undef DLIST_HANDLER
