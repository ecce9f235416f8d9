// Compile mode: glNewList switches the context to its compile copy of the
// dispatch table, each recorded command appends a node from the pool, and
// glEndList flattens the chain, binds the list and switches back.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dlist/display_list_names.h"
#include "gl/dlist/dlist_execute.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_state.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/context/name_table.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/dlist/context_modules.h"
#include "gl/immediate/dispatch_setup.h"

#include <cstddef>
#include <cstring>

namespace {

// The vertex cache records nothing while a list is compiled.
void stopVertexCache(GLContext* context) {
    if (context->beginEnd == kBeginEndVcachePending) vcacheFlushVertices(context);
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = 0;
}

void clearChain(DlistCompileState* state) {
    state->head = state->tail = state->lastVertexBlock = nullptr;
    state->primitiveOpen = false;
}

// The commands GL allows between glBegin and glEnd: the vertex and its
// attributes, materials, evaluator coordinates and points, and list calls.
bool allowedInsidePrimitive(uint32_t opcode) {
    switch (opcode) {
    case kDlNop:
    case kDlErrorInvalidValue:
    case kDlErrorInvalidEnum:
    case kDlErrorInvalidOperation:
    case kDlErrorTableTooLarge:
    case kDlVertexBlock:
    case kDlVertexBlockContinuation:
    case kDlCallList:
    case kDlCallLists:
    case kDlBegin:  // nested: refused when executed, by glBegin itself
    case kDlEnd:
    case kDlColor3fv:
    case kDlColor4fv:
    case kDlColor4ubv:
    case kDlEdgeFlag:
    case kDlIndexf:
    case kDlNormal3fv:
    case kDlTexCoord2fv:
    case kDlTexCoord3fv:
    case kDlTexCoord4fv:
    case kDlVertex2fv:
    case kDlVertex3fv:
    case kDlVertex4fv:
    case kDlMaterialfv:
    case kDlMaterialiv:
    case kDlEvalCoord1dv:
    case kDlEvalCoord1fv:
    case kDlEvalCoord2dv:
    case kDlEvalCoord2fv:
    case kDlEvalPoint1:
    case kDlEvalPoint2:
    case kDlMultiTexCoord2fv:
    case kDlMultiTexCoord3fv:
    case kDlMultiTexCoord4fv:
    case kDlFogCoordf:
    case kDlSecondaryColor3fv:
    case kDlVertexAttrib4fv:
    case kDlVertexAttribL1d:
    case kDlVertexAttribL2d:
    case kDlVertexAttribL3d:
    case kDlVertexAttribL4d:
    case kDlVertexAttribL1dv:
    case kDlVertexAttribL2dv:
    case kDlVertexAttribL3dv:
    case kDlVertexAttribL4dv: return true;
    default: break;
    }
    // The packed attribute forms, vertex through secondary colour.
    return (opcode >= kDlVertexAttribP1ui && opcode <= kDlVertexAttribP4uiv) ||
           (opcode >= kDlVertexP2ui && opcode <= kDlSecondaryColorP3uiv);
}

}  // namespace

const DispatchTable* dlistLiveTable(GLContext* context) {
    const ContextDispatch& d = context->dispatch;
    uint32_t offset = d.dispatchOffset;
    if (offset == dispatchOffsetOf(context, &d.dispatchCompile)) {
        const DisplayListState* state = context->modules.displayLists;
        if (context->beginEnd != kBeginEndInside || !state || !state->compileInsideOffset)
            return context->execDispatch ? context->execDispatch : &d.dispatchCompat;
        offset = state->compileInsideOffset;
    }
    return reinterpret_cast<const DispatchTable*>(reinterpret_cast<const char*>(context) + offset -
                                                  offsetof(DispatchTable, slots));
}

void dlistKeepCompileCopy(GLContext* context) {
    ContextDispatch& d = context->dispatch;
    const uint32_t compile = dispatchOffsetOf(context, &d.dispatchCompile);
    if (d.dispatchOffset == compile) return;
    if (DisplayListState* state = context->modules.displayLists)
        state->compileInsideOffset = context->beginEnd == kBeginEndInside ? d.dispatchOffset : 0;
    d.dispatchOffset = compile;
}

void implNewList(GLContext* context, uint32_t list, uint32_t mode) {
    stopVertexCache(context);
    NameTable* table = context->names.displayLists;
    DisplayListState* state = context->modules.displayLists;
    if (!table || !state) return glRecordErrorIn(context, kGLOutOfMemory);
    // The name is in use from now on, whether or not a list is bound to it
    // in the end.
    if (!nameTableMarkUsed(context, table, list)) return glRecordErrorIn(context, kGLOutOfMemory);
    if (!state->nodes) state->nodes = blockPoolCreate(context);
    if (!state->nodes) return glRecordErrorIn(context, kGLOutOfMemory);
    ContextDispatch& d = context->dispatch;
    if (context->listMode) {
        // Unchecked, a second glNewList drops the open list and starts the
        // new one; the copy to go back to stays the one the first replaced.
        dlistReleaseChainBlocks(context, &state->compile);
        blockPoolReset(state->nodes);
    } else {
        d.savedDispatchOffset = d.dispatchOffset;
    }
    d.dispatchOffset = dispatchOffsetOf(context, &d.dispatchCompile);
    context->listMode = mode;
    context->listName = list;
    state->compileInsideOffset = 0;
    clearChain(&state->compile);
}

void dlist_end_list(GLContext* context) {
    DisplayListState* state = context->modules.displayLists;
    // Unchecked, glEndList may come with no list open: there is no copy to
    // go back to then.
    if (!state || !context->listMode) return;
    dlistCloseVertexData(context, &state->compile);
    const uint32_t name = context->listName;
    DlistRecord* record = dlist_finalize(context, &state->compile);
    if (state->nodes) blockPoolReset(state->nodes);
    clearChain(&state->compile);
    // Compile mode ends whether or not the list could be kept: an
    // application that ran out of memory can still go on drawing.
    ContextDispatch& d = context->dispatch;
    d.dispatchOffset = d.savedDispatchOffset;
    context->listMode = 0;
    context->listName = 0;
    // A glDeleteLists of the open list's name while compiling took the name
    // out of use: the list ended under it takes it back, so that the name
    // is a list and glGenLists never hands it out again.
    NameTable* table = context->names.displayLists;
    if (!record) {
        glRecordErrorIn(context, kGLOutOfMemory);
    } else if (!table || !nameTableMarkUsed(context, table, name) || !dlistBindRecord(context, name, record)) {
        deleteDisplayList(context, record);
        glRecordErrorIn(context, kGLOutOfMemory);
    }
    dlistRearmVertexCache(context);
}

DlistNode* dlist_alloc_node(GLContext* context, uint64_t payloadSize) {
    DisplayListState* state = context->modules.displayLists;
    const uint64_t size = sizeof(DlistNode) + payloadSize;
    // A payload sized from the application's count must not wrap the
    // pool's 32-bit request into a small block.
    void* at = state && state->nodes && size <= 0xFFFFFFF0u ? blockPoolAlloc(state->nodes, uint32_t(size)) : nullptr;
    if (!at) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    auto* node = static_cast<DlistNode*>(at);
    memset(node, 0, sizeof *node);
    node->payloadSize = uint32_t(payloadSize);
    return node;
}

void dlist_append_node(GLContext* context, DlistNode* node) {
    DlistCompileState* state = dlistCompileState(context);
    if (!state) return;
    if (node->opcode == kDlBegin) {
        state->primitiveOpen = true;
    } else if (node->opcode == kDlEnd) {
        state->primitiveOpen = false;
    } else if (state->primitiveOpen && !allowedInsidePrimitive(node->opcode)) {
        // The node's payload stays in the pool unused; the list keeps the
        // error in the command's place.
        node->opcode = kDlErrorInvalidOperation;
        node->payloadSize = 0;
    }
    if (state->tail)
        state->tail->next = node;
    else
        state->head = node;
    state->tail = node;
    if (node->opcode == kDlVertexBlock)
        state->lastVertexBlock = node;
    else if (node->opcode != kDlVertexBlockContinuation && node->opcode != kDlNop)
        state->lastVertexBlock = nullptr;
}

bool dlistRecord(GLContext* context, DlistOpcode opcode, const void* payload, uint32_t payloadSize) {
    DlistNode* node = dlist_alloc_node(context, payloadSize);
    if (!node) return false;
    node->opcode = opcode;
    if (payloadSize) memcpy(dlistNodePayload(node), payload, payloadSize);
    dlist_append_node(context, node);
    return true;
}

bool dlfields::recordParts(GLContext* context, DlistOpcode opcode, std::initializer_list<PayloadPart> parts) {
    uint64_t total = 0;
    for (const PayloadPart& part : parts) {
        if (part.bytes < 0 || uint64_t(part.bytes) > kMostPayloadBytes)
            return dlistSaveErrorInvalidValue(context), false;
        total += uint64_t(part.bytes);
    }
    total = (total + 3) & ~uint64_t(3);
    if (total > kMostPayloadBytes) return dlistSaveErrorInvalidValue(context), false;
    DlistNode* node = dlist_alloc_node(context, total);
    if (!node) return false;
    node->opcode = opcode;
    uint8_t* out = dlistNodePayload(node);
    memset(out, 0, size_t(total));
    for (const PayloadPart& part : parts) {
        if (part.data && part.bytes) memcpy(out, part.data, size_t(part.bytes));
        out += part.bytes;
    }
    dlist_append_node(context, node);
    return true;
}

void dlistSaveErrorInvalidValue(GLContext* context) { dlistRecord(context, kDlErrorInvalidValue, nullptr, 0); }
void dlistSaveErrorInvalidEnum(GLContext* context) { dlistRecord(context, kDlErrorInvalidEnum, nullptr, 0); }
void dlistSaveErrorInvalidOperation(GLContext* context) { dlistRecord(context, kDlErrorInvalidOperation, nullptr, 0); }
bool dlistCompilePrimitiveOpen(GLContext* context) {
    const DlistCompileState* state = dlistCompileState(context);
    return state && state->primitiveOpen;
}

void dlistSaveErrorBadNameOutsidePrimitive(GLContext* context) {
    dlistRecord(context, dlistCompilePrimitiveOpen(context) ? kDlErrorInvalidOperation : kDlErrorBadNameOrRefused,
                nullptr, 0);
}
void dlistSaveErrorTableTooLarge(GLContext* context) { dlistRecord(context, kDlErrorTableTooLarge, nullptr, 0); }

void dlistSaveError(GLContext* context, uint32_t error) {
    switch (error) {
    case GL_INVALID_ENUM: return dlistSaveErrorInvalidEnum(context);
    case GL_INVALID_VALUE: return dlistSaveErrorInvalidValue(context);
    case GL_INVALID_OPERATION: return dlistSaveErrorInvalidOperation(context);
    case GL_TABLE_TOO_LARGE: return dlistSaveErrorTableTooLarge(context);
    default: return;
    }
}
