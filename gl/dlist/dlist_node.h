// Compiling a display list: the node each recorded command becomes, the
// context's compile state, and glNewList and glEndList behind their entries.
//
// glNewList stores the offset of the context's compile copy of the dispatch
// table as the active one, so every command reaches its save function (or
// its compatibility entry, or nothing) without testing a flag; glEndList
// flattens the node chain into the list's block and restores the offset.
#pragma once

#include <cstdint>

struct GLContext;

// Frees what a node's payload owns (context, payload address).
using DlistNodeFunction = void (*)(GLContext* context, void* payload);

// Opcodes: indices into the opcode table (dlist_execute.h).
enum DlistOpcode : int16_t {
    kDlNop = 0,  // dropped when the list is flattened
    kDlErrorInvalidValue = 1,
    kDlErrorInvalidEnum = 2,
    kDlErrorInvalidOperation = 3,
    kDlErrorTableTooLarge = 4,
    kDlVertexBlock = 5,
    kDlCallList = 6,
    kDlCallLists = 7,
    kDlListBase = 8,
    kDlBegin = 9,
    kDlColor3fv = 11,
    kDlColor4fv = 12,
    kDlColor4ubv = 13,
    kDlEdgeFlag = 14,
    kDlEnd = 15,
    kDlIndexf = 16,
    kDlNormal3fv = 17,
    kDlRasterPos2fv = 18,
    kDlRasterPos3fv = 19,
    kDlRasterPos4fv = 20,
    kDlRectf = 21,
    kDlTexCoord2fv = 22,
    kDlTexCoord3fv = 23,
    kDlTexCoord4fv = 24,
    kDlVertex2fv = 25,
    kDlVertex3fv = 26,
    kDlVertex4fv = 27,
    kDlClipPlane = 28,
    kDlColorMaterial = 29,
    kDlCullFace = 30,
    kDlFogfv = 31,
    kDlFogiv = 32,
    kDlFrontFace = 33,
    kDlHint = 34,
    kDlLightfv = 35,
    kDlLightiv = 36,
    kDlLightModelfv = 37,
    kDlLightModeliv = 38,
    kDlLineStipple = 39,
    kDlLineWidth = 40,
    kDlMaterialfv = 41,
    kDlMaterialiv = 42,
    kDlPointSize = 43,
    kDlPolygonMode = 44,
    kDlScissor = 46,
    kDlShadeModel = 47,
    kDlTexParameterfv = 48,
    kDlTexParameteriv = 49,
    kDlTexEnvfv = 52,
    kDlTexEnviv = 53,
    kDlTexGendv = 54,
    kDlTexGenfv = 55,
    kDlTexGeniv = 56,
    kDlInitNames = 57,
    kDlLoadName = 58,
    kDlPassThrough = 59,
    kDlPopName = 60,
    kDlPushName = 61,
    kDlDrawBuffer = 62,
    kDlClear = 63,
    kDlClearAccum = 64,
    kDlClearIndex = 65,
    kDlClearColor = 66,
    kDlClearStencil = 67,
    kDlClearDepth = 68,
    kDlStencilMask = 69,
    kDlColorMask = 70,
    kDlDepthMask = 71,
    kDlIndexMask = 72,
    kDlAccum = 73,
    kDlDisable = 74,
    kDlEnable = 75,
    kDlPopAttrib = 76,
    kDlPushAttrib = 77,
    kDlMap1d = 78,
    kDlMap1f = 79,
    kDlMap2d = 80,
    kDlMap2f = 81,
    kDlMapGrid1d = 82,
    kDlMapGrid1f = 83,
    kDlMapGrid2d = 84,
    kDlMapGrid2f = 85,
    kDlEvalCoord1dv = 86,
    kDlEvalCoord1fv = 87,
    kDlEvalCoord2dv = 88,
    kDlEvalCoord2fv = 89,
    kDlEvalMesh1 = 90,
    kDlEvalPoint1 = 91,
    kDlEvalMesh2 = 92,
    kDlEvalPoint2 = 93,
    kDlAlphaFunc = 94,
    kDlBlendFunc = 95,
    kDlLogicOp = 96,
    kDlStencilFunc = 97,
    kDlStencilOp = 98,
    kDlDepthFunc = 99,
    kDlPixelZoom = 100,
    kDlPixelTransferf = 101,
    kDlPixelTransferi = 102,
    kDlPixelMapfv = 103,
    kDlPixelMapuiv = 104,
    kDlPixelMapusv = 105,
    kDlReadBuffer = 106,
    kDlCopyPixels = 107,
    kDlDepthRange = 109,
    kDlFrustum = 110,
    kDlLoadIdentity = 111,
    kDlLoadMatrixf = 112,
    kDlLoadMatrixd = 113,
    kDlMatrixMode = 114,
    kDlMultMatrixf = 115,
    kDlMultMatrixd = 116,
    kDlOrtho = 117,
    kDlPopMatrix = 118,
    kDlPushMatrix = 119,
    kDlRotated = 120,
    kDlRotatef = 121,
    kDlScaled = 122,
    kDlScalef = 123,
    kDlTranslated = 124,
    kDlTranslatef = 125,
    kDlViewport = 126,
    kDlBindTexture = 127,
    kDlPolygonOffset = 128,
    kDlPrioritizeTextures = 133,
    kDlBlendColor = 136,
    kDlBlendEquation = 137,
    kDlColorTableParameterfv = 139,
    kDlColorTableParameteriv = 140,
    kDlConvolutionParameterfv = 146,
    kDlConvolutionParameteriv = 147,
    kDlActiveTexture = 158,
    kDlMultiTexCoord2fv = 159,
    kDlMultiTexCoord3fv = 160,
    kDlMultiTexCoord4fv = 161,
    kDlLoadTransposeMatrixf = 162,
    kDlLoadTransposeMatrixd = 163,
    kDlMultTransposeMatrixf = 164,
    kDlMultTransposeMatrixd = 165,
    kDlSampleCoverage = 166,
    kDlBlendFuncSeparate = 173,
    kDlFogCoordf = 174,
    kDlPointParameterfv = 175,
    kDlPointParameteriv = 176,
    kDlSecondaryColor3fv = 177,
    kDlWindowPos2fv = 178,
    kDlWindowPos3fv = 179,
    kDlBlendEquationSeparate = 182,
    kDlStencilOpSeparate = 184,
    kDlStencilFuncSeparate = 185,
    kDlStencilMaskSeparate = 186,
    kDlUniform1f = 188,
    kDlUniform2f = 189,
    kDlUniform3f = 190,
    kDlUniform4f = 191,
    kDlUniform1i = 192,
    kDlUniform2i = 193,
    kDlUniform3i = 194,
    kDlUniform4i = 195,
    kDlUniform1fv = 196,
    kDlUniform2fv = 197,
    kDlUniform3fv = 198,
    kDlUniform4fv = 199,
    kDlUniform1iv = 200,
    kDlUniform2iv = 201,
    kDlUniform3iv = 202,
    kDlUniform4iv = 203,
    kDlUniformMatrix2fv = 204,
    kDlUniformMatrix3fv = 205,
    kDlUniformMatrix4fv = 206,
    kDlVertexAttrib4fv = 207,
    kDlUniformMatrix2x3fv = 208,
    kDlUniformMatrix2x4fv = 209,
    kDlUniformMatrix3x2fv = 210,
    kDlUniformMatrix3x4fv = 211,
    kDlUniformMatrix4x2fv = 212,
    kDlUniformMatrix4x3fv = 213,
    kDlUniform1ui = 222,
    kDlUniform2ui = 223,
    kDlUniform3ui = 224,
    kDlUniform4ui = 225,
    kDlUniform1uiv = 226,
    kDlUniform2uiv = 227,
    kDlUniform3uiv = 228,
    kDlUniform4uiv = 229,
    kDlVertexAttribDivisor = 252,
    kDlVertexAttribP1ui = 253,
    kDlVertexAttribP2ui = 255,
    kDlVertexAttribP3ui = 257,
    kDlVertexAttribP4ui = 259,
    kDlVertexP2ui = 261,
    kDlVertexP3ui = 263,
    kDlVertexP4ui = 265,
    kDlTexCoordP1ui = 267,
    kDlTexCoordP2ui = 269,
    kDlTexCoordP3ui = 271,
    kDlTexCoordP4ui = 273,
    kDlMultiTexCoordP1ui = 275,
    kDlMultiTexCoordP2ui = 277,
    kDlMultiTexCoordP3ui = 279,
    kDlMultiTexCoordP4ui = 281,
    kDlNormalP3ui = 283,
    kDlColorP3ui = 285,
    kDlColorP4ui = 287,
    kDlSecondaryColorP3ui = 289,
    kDlUniform1d = 296,
    kDlUniform2d = 297,
    kDlUniform3d = 298,
    kDlUniform4d = 299,
    kDlVertexBlockContinuation = 517,  // data appended to the block before it
};

// One recorded command while a list is compiled, allocated with its payload
// in one piece from the context's node pool; the payload follows the
// header, 8-byte aligned.
struct DlistNode {
    DlistNode* next;
    DlistNodeFunction release;  // set only by compiled vertex blocks
    DlistNodeFunction reset;    // run for every list when the context loses current
    uint32_t payloadSize;
    int16_t opcode;
    uint32_t mode;  // primitive mode of a vertex block or its continuation
};
static_assert(sizeof(DlistNode) % 8 == 0, "payloads stay 8-byte aligned");

inline uint8_t* dlistNodePayload(DlistNode* node) { return reinterpret_cast<uint8_t*>(node + 1); }

// The chain of the list being compiled.
struct DlistCompileState {
    DlistNode* head;
    DlistNode* tail;
    DlistNode* lastVertexBlock;  // the block later vertices may join, or null
};

// The context's compile state (the list mode and name live in GLContext).
DlistCompileState* dlistCompileState(GLContext* context);

// glNewList once its entry accepted it; GL_OUT_OF_MEMORY (and no compile
// mode) when the node pool cannot be made.
void implNewList(GLContext* context, uint32_t list, uint32_t mode);
// glEndList once its entry accepted it.
void dlist_end_list(GLContext* context);

// A node with a payload of payloadSize bytes, its opcode and payload left to
// the caller; null, with GL_OUT_OF_MEMORY recorded, when there is no room
// (the caller then records nothing).
DlistNode* dlist_alloc_node(GLContext* context, uint64_t payloadSize);
// Links the node at the end of the chain.
void dlist_append_node(GLContext* context, DlistNode* node);
// Allocates, fills and appends a node; false when it could not be made.
bool dlistRecord(GLContext* context, DlistOpcode opcode, const void* payload, uint32_t payloadSize);

// Error nodes: the error is recorded each time the list executes.
void dlistSaveErrorInvalidValue(GLContext* context);
void dlistSaveErrorInvalidEnum(GLContext* context);
void dlistSaveErrorInvalidOperation(GLContext* context);
void dlistSaveErrorTableTooLarge(GLContext* context);
// The node of GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION or
// GL_TABLE_TOO_LARGE; nothing for any other value.
void dlistSaveError(GLContext* context, uint32_t error);

// Turns the vertices recorded between glBegin and glEnd into compiled vertex
// blocks before the list is flattened.
void dlistCloseVertexData(GLContext* context, DlistCompileState* state);
