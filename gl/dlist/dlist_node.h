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
    kDlPopAttrib = 76,
    kDlPushAttrib = 77,
    kDlAlphaFunc = 94,
    kDlBlendFunc = 95,
    kDlLogicOp = 96,
    kDlStencilFunc = 97,
    kDlStencilOp = 98,
    kDlDepthFunc = 99,
    kDlPolygonOffset = 128,
    kDlBlendColor = 136,
    kDlBlendEquation = 137,
    kDlColorTableParameterfv = 139,
    kDlColorTableParameteriv = 140,
    kDlConvolutionParameterfv = 146,
    kDlConvolutionParameteriv = 147,
    kDlMultiTexCoord2fv = 159,
    kDlMultiTexCoord3fv = 160,
    kDlMultiTexCoord4fv = 161,
    kDlBlendFuncSeparate = 173,
    kDlFogCoordf = 174,
    kDlSecondaryColor3fv = 177,
    kDlBlendEquationSeparate = 182,
    kDlStencilOpSeparate = 184,
    kDlStencilFuncSeparate = 185,
    kDlStencilMaskSeparate = 186,
    kDlVertexAttrib4fv = 207,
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
