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

#undef DLIST_HANDLER
