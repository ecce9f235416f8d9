// The opcode table: the execute handler of every opcode a node may carry.
// Opcodes no save function of this driver records yet do nothing.
#include <cstddef>

#include "gl/dlist/dlist_execute.h"
#include "gl/dlist/dlist_handlers.h"

namespace {

struct OpcodeHandler {
    int16_t opcode;
    DlistExecHandler handler;
};

constexpr OpcodeHandler kHandlers[] = {
    {kDlNop, dlExecNop},
    {kDlErrorInvalidValue, dlExecErrorInvalidValue},
    {kDlErrorInvalidEnum, dlExecErrorInvalidEnum},
    {kDlErrorInvalidOperation, dlExecErrorInvalidOperation},
    {kDlErrorTableTooLarge, dlExecErrorTableTooLarge},
    {kDlCallList, dlExecCallList},
    {kDlCallLists, dlExecCallLists},
    {kDlListBase, dlExecListBase},
    {kDlVertexBlock, dlExecVertexBlock},
    {kDlBegin, dlExecBegin},
    {kDlColor3fv, dlExecColor3fv},
    {kDlColor4fv, dlExecColor4fv},
    {kDlColor4ubv, dlExecColor4ubv},
    {kDlEdgeFlag, dlExecEdgeFlag},
    {kDlEnd, dlExecEnd},
    {kDlNormal3fv, dlExecNormal3fv},
    {kDlTexCoord2fv, dlExecTexCoord2fv},
    {kDlTexCoord3fv, dlExecTexCoord3fv},
    {kDlTexCoord4fv, dlExecTexCoord4fv},
    {kDlVertex2fv, dlExecVertex2fv},
    {kDlVertex3fv, dlExecVertex3fv},
    {kDlVertex4fv, dlExecVertex4fv},
    {kDlMultiTexCoord2fv, dlExecMultiTexCoord2fv},
    {kDlMultiTexCoord3fv, dlExecMultiTexCoord3fv},
    {kDlMultiTexCoord4fv, dlExecMultiTexCoord4fv},
    {kDlFogCoordf, dlExecFogCoordf},
    {kDlSecondaryColor3fv, dlExecSecondaryColor3fv},
    {kDlVertexAttrib4fv, dlExecVertexAttrib4fv},
    {kDlIndexf, dlExecIndexf},
    {kDlRasterPos2fv, dlExecRasterPos2fv},
    {kDlRasterPos3fv, dlExecRasterPos3fv},
    {kDlRasterPos4fv, dlExecRasterPos4fv},
    {kDlRectf, dlExecRectf},
    {kDlClipPlane, dlExecClipPlane},
    {kDlColorMaterial, dlExecColorMaterial},
    {kDlCullFace, dlExecCullFace},
    {kDlFrontFace, dlExecFrontFace},
    {kDlHint, dlExecHint},
    {kDlLineStipple, dlExecLineStipple},
    {kDlLineWidth, dlExecLineWidth},
    {kDlPointSize, dlExecPointSize},
    {kDlPolygonMode, dlExecPolygonMode},
    {kDlScissor, dlExecScissor},
    {kDlShadeModel, dlExecShadeModel},
    {kDlInitNames, dlExecInitNames},
    {kDlLoadName, dlExecLoadName},
    {kDlPassThrough, dlExecPassThrough},
    {kDlPopName, dlExecPopName},
    {kDlPushName, dlExecPushName},
    {kDlPolygonOffset, dlExecPolygonOffset},
    {kDlDrawBuffer, dlExecDrawBuffer},
    {kDlClear, dlExecClear},
    {kDlClearAccum, dlExecClearAccum},
    {kDlClearIndex, dlExecClearIndex},
    {kDlClearColor, dlExecClearColor},
    {kDlClearStencil, dlExecClearStencil},
    {kDlClearDepth, dlExecClearDepth},
    {kDlStencilMask, dlExecStencilMask},
    {kDlColorMask, dlExecColorMask},
    {kDlDepthMask, dlExecDepthMask},
    {kDlIndexMask, dlExecIndexMask},
    {kDlAccum, dlExecAccum},
    {kDlPopAttrib, dlExecPopAttrib},
    {kDlPushAttrib, dlExecPushAttrib},
    {kDlAlphaFunc, dlExecAlphaFunc},
    {kDlBlendFunc, dlExecBlendFunc},
    {kDlLogicOp, dlExecLogicOp},
    {kDlStencilFunc, dlExecStencilFunc},
    {kDlStencilOp, dlExecStencilOp},
    {kDlDepthFunc, dlExecDepthFunc},
    {kDlBlendColor, dlExecBlendColor},
    {kDlBlendEquation, dlExecBlendEquation},
    {kDlBlendFuncSeparate, dlExecBlendFuncSeparate},
    {kDlBlendEquationSeparate, dlExecBlendEquationSeparate},
    {kDlStencilOpSeparate, dlExecStencilOpSeparate},
    {kDlStencilFuncSeparate, dlExecStencilFuncSeparateATI},
    {kDlStencilMaskSeparate, dlExecStencilMaskSeparate},
    {kDlFogfv, dlExecFogfv},
    {kDlFogiv, dlExecFogiv},
    {kDlLightfv, dlExecLightfv},
    {kDlLightiv, dlExecLightiv},
    {kDlLightModelfv, dlExecLightModelfv},
    {kDlLightModeliv, dlExecLightModeliv},
    {kDlMaterialfv, dlExecMaterialfv},
    {kDlMaterialiv, dlExecMaterialiv},
    {kDlTexParameterfv, dlExecTexParameterfv},
    {kDlTexParameteriv, dlExecTexParameteriv},
    {kDlTexEnvfv, dlExecTexEnvfv},
    {kDlTexEnviv, dlExecTexEnviv},
    {kDlTexGendv, dlExecTexGendv},
    {kDlTexGenfv, dlExecTexGenfv},
    {kDlTexGeniv, dlExecTexGeniv},
    {kDlColorTableParameterfv, dlExecColorTableParameterfv},
    {kDlColorTableParameteriv, dlExecColorTableParameteriv},
    {kDlConvolutionParameterfv, dlExecConvolutionParameterfv},
    {kDlConvolutionParameteriv, dlExecConvolutionParameteriv},
};

constexpr std::array<DlistExecHandler, kDlistOpcodeCount> makeTable() {
    std::array<DlistExecHandler, kDlistOpcodeCount> table{};
    for (auto& h : table) h = dlExecNop;
    for (const OpcodeHandler& h : kHandlers) table[std::size_t(h.opcode)] = h.handler;
    return table;
}

}  // namespace

constexpr std::array<DlistExecHandler, kDlistOpcodeCount> dlistOpcodeTable = makeTable();
